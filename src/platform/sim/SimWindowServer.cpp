/*
 * Simulates the desktop's window list and window captures. Windows sit in one front-to-back list
 * under m_mutex; scenario calls add, reorder and change them, and copyWindowInfo turns each into a
 * dictionary. createImage renders one window, from its content function, its image or a drawn
 * placeholder, framed and scaled. Every capture passes a CaptureGate, which counts captures
 * running together and, while captures are held, parks each in a numbered turn until a test
 * releases it.
 */
#include "platform/sim/SimWindowServer.h"

#include "base/PixelMemory.h"

#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimRecorder.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace quillora::sim {

namespace {

// ShadowMargin is the points added on each side of a framed capture; BackingScale is the pixels
// per point unless nominal resolution is asked for.
constexpr double ShadowMargin = 20.0;
constexpr double BackingScale = 2.0;

/// What a window without an image of its own shows: a light page under a title bar in its
/// application's colour, with a few blocks of content, so previews of the demo desktop look
/// like windows. The colour follows the owner's name, the blocks the window's number, so the
/// same window always draws the same.
QImage drawnContent(const SimWindowServer::Window& window)
{
    const QSize size = window.bounds.size().toSize();
    if (size.isEmpty())
        return {};
    // A string hash kept in 0..359: starting from 7, each character c turns h into (h × 131 + c ×
    // 17) mod 360, so the name "A" (65) gives (917 + 1105) mod 360 = 222.
    int hue = 7;
    for (const QChar c : window.ownerName)
        hue = (hue * 131 + c.unicode() * 17) % 360;
    const QColor accent = QColor::fromHsv(hue, 150, 210);
    QImage content = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
    content.fill(QColor(246, 246, 248));
    QPainter painter(&content);
    const double w = size.width();
    const double h = size.height();
    // The bar is 28 pixels high, or a quarter of the height in windows under 112 pixels.
    const double bar = std::min(28.0, h / 4);
    painter.fillRect(QRectF(0, 0, w, bar), accent);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(14 + i * 18, bar / 2), bar / 5, bar / 5);
    // A sidebar, a heading and lines of text of lengths that differ from window to window.
    const double pad = std::max(8.0, w / 40);
    const double side = w / 5;
    painter.setBrush(accent.lighter(165));
    painter.drawRect(QRectF(0, bar, side, h - bar));
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(side + pad, bar + pad, (w - side) * 0.45, h / 14), 4, 4);
    painter.setBrush(QColor(205, 205, 212));
    const double line = std::max(4.0, h / 40);
    for (int i = 0; i < 8; ++i) {
        const double top = bar + pad * 2 + h / 14 + i * line * 2;
        // Stops before a line would enter the bottom padding, so short windows get fewer than
        // eight lines.
        if (top + line > h - pad)
            break;
        const double fraction = 0.5 + 0.4 * ((window.number * 7 + quint32(i) * 13) % 10) / 10.0;
        painter.drawRoundedRect(QRectF(side + pad, top, (w - side - 2 * pad) * fraction, line), 2, 2);
    }
    return content;
}

} // namespace

class SimWindowServer::CaptureGate {
public:
    explicit CaptureGate(const SimWindowServer& server)
        : m_server(server)
    {
        std::unique_lock lock(server.m_gateMutex);
        // Counted before any wait, so held captures count as running and the peak includes them.
        ++server.m_runningCaptures;
        server.m_mostConcurrentCaptures = std::max(server.m_mostConcurrentCaptures, server.m_runningCaptures);
        if (!server.m_holdsCaptures)
            return;
        // Turns are numbered in arrival order, and a capture passes once m_releasedCaptures
        // exceeds its turn, so releases free the earliest first.
        const quint64 turn = server.m_nextHeldCapture++;
        server.m_gateChanged.notify_all();
        // Switching holding off also lets it pass, whatever its turn; the wait drops m_gateMutex
        // meanwhile.
        server.m_gateChanged.wait(lock, [&] { return !server.m_holdsCaptures || turn < server.m_releasedCaptures; });
    }
    ~CaptureGate()
    {
        std::lock_guard lock(m_server.m_gateMutex);
        --m_server.m_runningCaptures;
    }
    CaptureGate(const CaptureGate&) = delete;
    CaptureGate& operator=(const CaptureGate&) = delete;

private:
    const SimWindowServer& m_server;
};

SimWindowServer::SimWindowServer(SimRecorder& recorder, const SimPermissions& permissions)
    : m_recorder(recorder),
      m_permissions(permissions)
{ }

// Keys are written base first, optional ones only when set, then overrides, then removals, so
// removedKeys beats everything and overrides replace any base key.
QVariantMap SimWindowServer::entry(const Window& window, bool withNames) const
{
    QVariantMap e;
    e.insert(QStringLiteral("kCGWindowNumber"), qint64(window.number));
    e.insert(QStringLiteral("kCGWindowOwnerPID"), qint64(window.ownerPID));
    e.insert(QStringLiteral("kCGWindowLayer"), window.layer);
    QVariantMap bounds;
    bounds.insert(QStringLiteral("X"), window.bounds.x());
    bounds.insert(QStringLiteral("Y"), window.bounds.y());
    bounds.insert(QStringLiteral("Width"), window.bounds.width());
    bounds.insert(QStringLiteral("Height"), window.bounds.height());
    e.insert(QStringLiteral("kCGWindowBounds"), bounds);
    if (window.alpha)
        e.insert(QStringLiteral("kCGWindowAlpha"), *window.alpha);
    if (window.isOnscreen)
        e.insert(QStringLiteral("kCGWindowIsOnscreen"), *window.isOnscreen);
    if (!window.ownerName.isEmpty())
        e.insert(QStringLiteral("kCGWindowOwnerName"), window.ownerName);
    e.insert(QStringLiteral("kCGWindowSharingState"), 1);
    e.insert(QStringLiteral("kCGWindowStoreType"), 1);
    // Other applications' window names are withheld from a process that may not record the
    // screen.
    if (window.name && withNames)
        e.insert(QStringLiteral("kCGWindowName"), *window.name);
    for (auto it = window.overrides.begin(); it != window.overrides.end(); ++it)
        e.insert(it.key(), it.value());
    for (const auto& key : window.removedKeys)
        e.remove(key);
    return e;
}

// Checked in order: an unavailable list gives no value, a raw value is returned as given, and only
// then is the list built. The permission is read once, so all entries of one answer agree about
// names.
std::optional<QVariant> SimWindowServer::copyWindowInfo(quint32 listOptions, quint32 relativeToWindow) const
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return std::nullopt;
    if (m_raw)
        return m_raw;
    const bool withNames = m_permissions.canCaptureScreen();
    QVariantList list;
    // The one-window read names its window and ignores the other options.
    if (listOptions & ListOptionIncludingWindow) {
        const int index = indexOf(relativeToWindow);
        if (index >= 0)
            list.append(entry(m_windows[index], withNames));
        return QVariant(list);
    }
    list.reserve(m_windows.size());
    for (const auto& window : m_windows) {
        if ((listOptions & ListOptionOnScreenOnly) && !window.isOnscreen.value_or(false))
            continue;
        // Desktop elements (the wallpaper, desktop icons) sit on the layers below the ordinary one.
        if ((listOptions & ListExcludeDesktopElements) && window.layer < 0)
            continue;
        list.append(entry(window, withNames));
    }
    return QVariant(list);
}

QImage SimWindowServer::createImage(const QRectF& screenBounds, quint32 listOption, quint32 windowID,
                                    quint32 imageOptions) const
{
    Q_UNUSED(screenBounds)
    m_recorder.record(QStringLiteral("capture-window %1").arg(windowID));
    // The gate comes after recording and before every check, so even a capture that will fail
    // waits while captures are held.
    const CaptureGate gate(*this);
    if (!m_permissions.canCaptureScreen() || !(listOption & ListOptionIncludingWindow))
        return {};
    QMutexLocker lock(&m_mutex);
    const int index = indexOf(windowID);
    if (index < 0 || !m_windows[index].capturable)
        return {};
    // A copy lets the content function run after the lock is released, so a slow drawing blocks no
    // other window-server call.
    const Window window = m_windows[index];
    lock.unlock(); // drawing needs no lock
    const QSize pointSize = window.bounds.size().toSize();
    // A content function that returns a null image falls through to the drawn placeholder, just as
    // a null stored image does.
    QImage content = window.content ? window.content(pointSize) : window.image;
    if (content.isNull())
        content = drawnContent(window);
    if (content.isNull())
        return {};
    const double margin = (imageOptions & ImageBoundsIgnoreFraming) ? 0.0 : ShadowMargin;
    const double scale = (imageOptions & ImageNominalResolution) ? 1.0 : BackingScale;
    // Unframed and at nominal resolution, the content comes back as is, at its own size, which for
    // a stored image need not match the bounds.
    if (margin == 0.0 && scale == 1.0)
        return content;
    // (content + 2 × margin) × scale: a 400 × 300 window, framed at backing scale, gives 440 × 340
    // × 2 = 880 × 680 pixels.
    const QSize size((QSizeF(content.size()) + QSizeF(2 * margin, 2 * margin)).toSize() * scale);
    QImage image = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), QColor(0, 0, 0, 40));
    painter.drawImage(QRectF(QPointF(margin, margin) * scale, QSizeF(content.size()) * scale), content);
    return image;
}

bool SimWindowServer::requestScreenCaptureAccess()
{
    m_recorder.record(QStringLiteral("request-screen-capture-access"));
    return m_permissions.canCaptureScreen();
}

int SimWindowServer::indexOf(quint32 number) const
{
    for (int i = 0; i < m_windows.size(); ++i)
        if (m_windows[i].number == number)
            return i;
    return -1;
}

quint32 SimWindowServer::addWindow(Window window)
{
    QMutexLocker lock(&m_mutex);
    // A number of 0 asks for a fresh one. An explicit number pushes the counter past it, so adding
    // 500 makes the next fresh number 501 when the counter was lower. A number already listed is
    // appended again, and lookups then find the front copy.
    if (window.number == 0)
        window.number = m_nextNumber++;
    m_nextNumber = std::max(m_nextNumber, window.number + 1);
    m_windows.append(window);
    return window.number;
}

bool SimWindowServer::removeWindow(quint32 number)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOf(number);
    if (index < 0)
        return false;
    m_windows.removeAt(index);
    return true;
}

void SimWindowServer::removeWindows(platform::ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    m_windows.removeIf([pid](const Window& w) { return w.ownerPID == pid; });
}

std::optional<SimWindowServer::Window> SimWindowServer::window(quint32 number) const
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOf(number);
    if (index < 0)
        return std::nullopt;
    return m_windows[index];
}

QList<SimWindowServer::Window> SimWindowServer::windows() const
{
    QMutexLocker lock(&m_mutex);
    return m_windows;
}

bool SimWindowServer::updateWindow(quint32 number, const std::function<void(Window&)>& change)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOf(number);
    if (index < 0)
        return false;
    // The change runs while m_mutex is held, so it must not call the window server itself.
    change(m_windows[index]);
    m_windows[index].number = number;
    return true;
}

bool SimWindowServer::bringToFront(quint32 number)
{
    QMutexLocker lock(&m_mutex);
    const int index = indexOf(number);
    if (index <= 0)
        return false;
    m_windows.move(index, 0);
    return true;
}

void SimWindowServer::bringApplicationToFront(platform::ProcessID pid)
{
    QMutexLocker lock(&m_mutex);
    // The stable partition keeps each group's order: the process's windows in front, the rest
    // behind them as they were.
    std::stable_partition(m_windows.begin(), m_windows.end(), [pid](const Window& w) { return w.ownerPID == pid; });
}

void SimWindowServer::setOnscreen(quint32 number, bool onscreen)
{
    updateWindow(number, [onscreen](Window& w) { w.isOnscreen = onscreen; });
}

QRectF SimWindowServer::newWindowFrame(const QSizeF& size, const QList<platform::Screen>& screens) const
{
    // The desktop's cascading offset between a window and the next.
    constexpr double step = 22;
    const QRectF area = screens.isEmpty() ? QRectF(0, 0, 1440, 900) : screens.first().visibleFrame;
    QRectF frame(QPointF(), size.boundedTo(area.size()));
    frame.moveCenter(area.center());
    QList<QPointF> taken;
    {
        QMutexLocker lock(&m_mutex);
        for (const Window& window : m_windows)
            if (window.layer == 0 && window.isOnscreen.value_or(false))
                taken.append(window.bounds.topLeft());
    }
    // Each window takes one spot at most, so the search ends; on a desktop crowded enough to
    // come back to the corner twice the window sits on another, as it would there.
    bool wrapped = false;
    // Runs at most one more time than there are taken corners: with 3 taken, 4 tries.
    for (qsizetype tries = 0; tries <= taken.size() && taken.contains(frame.topLeft()); ++tries) {
        const QRectF next = frame.translated(step, step);
        // A step counts only when the whole shifted frame stays inside the area. Otherwise the
        // frame jumps once to the top-left corner, and the next miss stops the search where it is.
        if (area.contains(next)) {
            frame = next;
        } else if (!wrapped) {
            frame.moveTopLeft(area.topLeft());
            wrapped = true;
        } else {
            break;
        }
    }
    return frame;
}

void SimWindowServer::setBounds(quint32 number, const QRectF& bounds)
{
    updateWindow(number, [&bounds](Window& w) { w.bounds = bounds; });
}

void SimWindowServer::setImage(quint32 number, const QImage& image)
{
    updateWindow(number, [&image](Window& w) { w.image = image; });
}

void SimWindowServer::setContent(quint32 number, std::function<QImage(const QSize&)> content)
{
    updateWindow(number, [&content](Window& w) { w.content = std::move(content); });
}

void SimWindowServer::setCapturable(quint32 number, bool capturable)
{
    updateWindow(number, [capturable](Window& w) { w.capturable = capturable; });
}

void SimWindowServer::setListUnavailable(bool unavailable)
{
    QMutexLocker lock(&m_mutex);
    m_unavailable = unavailable;
}

void SimWindowServer::setRawList(std::optional<QVariant> raw)
{
    QMutexLocker lock(&m_mutex);
    m_raw = std::move(raw);
}

void SimWindowServer::setHoldsCaptures(bool holds)
{
    std::lock_guard lock(m_gateMutex);
    m_holdsCaptures = holds;
    // Switching off releases every turn taken so far; a capture that arrives later does not wait
    // at all.
    if (!holds)
        m_releasedCaptures = m_nextHeldCapture;
    m_gateChanged.notify_all();
}

bool SimWindowServer::waitForHeldCaptures(int count, int timeoutMs) const
{
    std::unique_lock lock(m_gateMutex);
    return m_gateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_nextHeldCapture - m_releasedCaptures >= quint64(count); });
}

void SimWindowServer::releaseHeldCaptures(int count)
{
    std::lock_guard lock(m_gateMutex);
    // Negative counts release nothing, and releases are capped at the turns taken, so none carry
    // over to captures that arrive later.
    m_releasedCaptures = std::min(m_releasedCaptures + quint64(std::max(count, 0)), m_nextHeldCapture);
    m_gateChanged.notify_all();
}

int SimWindowServer::mostConcurrentCaptures() const
{
    std::lock_guard lock(m_gateMutex);
    return m_mostConcurrentCaptures;
}

} // namespace quillora::sim
