/*
 * Simulates a scriptable browser of the Chromium or Safari family that answers core Apple events.
 * handle passes each event to answerEvent, which dispatches getd, setd and clos under m_mutex;
 * resolve turns an object specifier into Refs, positions in m_windows and their tabs, on which
 * read, setData and close act. Windows change through the scenario calls (addWindow, updateWindow,
 * closeWindow) and through events; the observers are copied under the lock and called after it is
 * released. Selecting a tab can keep the window's earlier picture for m_paintDelay seconds on the
 * injected clock, so windowPicture shows a browser that paints late.
 */
#include "platform/sim/SimBrowser.h"

#include "base/PixelMemory.h"

#include <QPainter>

#include <algorithm>
#include <tuple>

namespace quillora::sim {

using platform::AppleEventDescriptor;
using platform::AppleEvents;
using platform::fourCharCode;
using platform::OSStatus;

/// An element the browser found: the application, a window, or a tab of a window (0-based
/// positions in the current state).
struct SimBrowser::Ref {
    // What a resolved specifier names; window and tab are 0-based indices into m_windows and that
    // window's tabs, valid only while the state is unchanged, and -1 where they do not apply.
    enum class Kind { application, window, tab };
    Kind kind = Kind::application;
    int window = -1;
    int tab = -1;
};

struct SimBrowser::Resolved {
    // Non-plural results hold exactly one Ref; plural results hold every element and may be empty.
    QList<Ref> refs;
    bool plural = false; ///< "every" element: reads answer lists
};

SimBrowser::SimBrowser(Family family, platform::ProcessID processID)
    : m_family(family),
      m_processID(processID)
{ }

qint32 SimBrowser::addWindow(Window window)
{
    QMutexLocker lock(&m_mutex);
    // An ID of 0 asks for the next free one; m_nextWindowID stays above every ID seen, so adding a
    // window with ID 7 and then one with 0 gives the second ID 8.
    if (window.id == 0)
        window.id = m_nextWindowID;
    m_nextWindowID = std::max(m_nextWindowID, window.id + 1);
    // Only Chromium tabs get generated string IDs; Safari tabs keep whatever ID they came with,
    // because ID lookups only match Chromium tabs.
    if (m_family == Family::chromium)
        for (auto& tab : window.tabs)
            if (tab.id.isEmpty())
                tab.id = QString::number(m_nextTabID++);
    m_windows.append(window);
    return window.id;
}

void SimBrowser::closeWindow(qint32 id)
{
    QMutexLocker lock(&m_mutex);
    // Removes every window with that ID; neither observer is called for scenario changes.
    m_windows.removeIf([id](const Window& w) { return w.id == id; });
}

QList<SimBrowser::Window> SimBrowser::windows() const
{
    QMutexLocker lock(&m_mutex);
    return m_windows;
}

bool SimBrowser::updateWindow(qint32 id, const std::function<void(Window&)>& change)
{
    QMutexLocker lock(&m_mutex);
    for (Window& window : m_windows) {
        if (window.id == id) {
            // `change` runs while m_mutex is held, and QMutex is not recursive, so it must not
            // call back into this browser.
            change(window);
            return true;
        }
    }
    return false;
}

void SimBrowser::setTimeSource(std::function<double()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
}

void SimBrowser::setPaintDelay(double seconds)
{
    QMutexLocker lock(&m_mutex);
    m_paintDelay = seconds;
}

double SimBrowser::now() const
{
    // Without a time source the clock stays at 0, so positive loading deadlines and paint delays
    // never run out.
    return m_now ? m_now() : 0.0;
}

bool SimBrowser::isLoading(const Tab& tab) const
{
    // A tab is loading while its flag is set, until the clock reaches loadingUntil if it has one;
    // without a deadline it loads until the flag is cleared.
    return tab.loading && !(tab.loadingUntil && now() >= *tab.loadingUntil);
}

QImage SimBrowser::tabPicture(const Tab& tab, const QSize& size)
{
    // Order of choice: the tab's own picture, scaled and converted to premultiplied ARGB, then a
    // drawn page in its colour, then a grey page derived from the name.
    if (size.isEmpty())
        return {};
    if (!tab.picture.isNull())
        return tab.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (tab.pageColour)
        return pagePicture(*tab.pageColour, size, tab.pageVariant);
    // A toolbar band like every page's, then four stripes whose greys follow from the name, so
    // that two pages rarely look alike.
    QImage image = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    const int top = size.height() / 8;
    const size_t hash = qHash(tab.name, 7);
    for (int i = 0; i < 4; ++i) {
        // Each stripe takes the next byte of the name's hash and maps 0..255 onto greys 20..235;
        // the +1 on the width covers rounding gaps between stripes.
        const int grey = 20 + int((hash >> (i * 8)) & 0xff) * 215 / 255;
        painter.fillRect(QRect(size.width() * i / 4, top, size.width() / 4 + 1, size.height() - top),
                         QColor(grey, grey, grey));
    }
    return image;
}

QImage SimBrowser::pagePicture(const QColor& colour, const QSize& size, int variant)
{
    QImage image = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(QRect(0, 0, w, h / 12), QColor(226, 226, 230));
    painter.fillRect(QRect(w / 5, h / 40, w * 3 / 5, h / 24), QColor(250, 250, 250));
    painter.fillRect(QRect(0, h / 12, w, h * 3 / 10), colour);
    painter.setBrush(colour.lighter(150));
    painter.setPen(Qt::NoPen);
    // The variant moves the circle across the band: variant % 5 puts its centre at 2/8 to 6/8 of
    // the width.
    painter.drawEllipse(QPoint(w * (2 + variant % 5) / 8, h / 12 + h * 3 / 20), h / 9, h / 9);
    const QColor ink = colour.darker(220);
    for (int line = 0; line < 7; ++line) {
        const int length = w * (50 + (line * 37 + variant * 13) % 40) / 100;
        painter.fillRect(QRect(w / 12, h * 44 / 100 + line * h / 14, length, h / 40),
                         line == 0 ? ink : QColor(190, 190, 196));
    }
    return image;
}

QImage SimBrowser::shownPicture(const Window& window, const QSize& size) const
{
    const auto painting = m_paintings.constFind(window.id);
    // Within the delay after a selection the picture kept from before is shown, scaled to the size
    // asked for, or a null image if there was none.
    if (painting != m_paintings.cend() && now() < painting->selectedAt + m_paintDelay)
        return painting->before.isNull() ? QImage() : painting->before.scaled(size);
    // activeTab is 1-based; 0 or a position past the last tab shows nothing.
    if (window.activeTab < 1 || window.activeTab > window.tabs.size())
        return {};
    return tabPicture(window.tabs[window.activeTab - 1], size);
}

QImage SimBrowser::windowPicture(qint32 id, const QSize& size) const
{
    QMutexLocker lock(&m_mutex);
    for (const Window& window : m_windows)
        if (window.id == id)
            return shownPicture(window, size);
    return {};
}

// Called with m_mutex held; `index` is 1-based and already checked against the window's tabs by
// the caller.
void SimBrowser::select(Window& window, int index)
{
    // The picture from before a selection shows only while a late-painting browser has not
    // painted the new tab yet; past that it is never looked at again, and a window's whole
    // picture is too large to keep for nothing.
    const double time = now();
    // Paintings whose delay has run out are dropped on every selection, whatever the window.
    m_paintings.removeIf(
        [this, time](const auto& painting) { return time >= painting.value().selectedAt + m_paintDelay; });
    if (m_paintDelay > 0)
        m_paintings.insert(window.id, Painting{time, shownPicture(window, window.bounds.size())});
    window.activeTab = index;
    Tab& tab = window.tabs[index - 1];
    // A Chromium tab set to load on selection starts loading once, e.g. at clock 10 with 2 seconds
    // it loads until 12, and the setting is then cleared.
    if (m_family == Family::chromium && tab.loadsWhenSelected) {
        tab.loading = true;
        tab.loadingUntil = now() + *tab.loadsWhenSelected;
        tab.loadsWhenSelected.reset();
    }
}

quint32 SimBrowser::tabClass() const
{
    return m_family == Family::chromium ? fourCharCode("CrTb") : fourCharCode("bTab");
}

void SimBrowser::setReadError(quint32 property, OSStatus status)
{
    QMutexLocker lock(&m_mutex);
    // noErr clears the arranged error for that property.
    if (status == AppleEvents::noErr)
        m_readErrors.remove(property);
    else
        m_readErrors.insert(property, status);
}

void SimBrowser::setOnEventHandled(std::function<void(const AppleEvents::Event&)> observer)
{
    QMutexLocker lock(&m_mutex);
    m_onEventHandled = std::move(observer);
}

AppleEventDescriptor SimBrowser::quickDrawRectangle(const QRect& bounds)
{
    // QuickDraw order is top, left, bottom, right in 16 bits; bottom and right come from y +
    // height and x + width because QRect's bottom() and right() are one less, e.g. QRect(10, 20,
    // 100, 50) gives 20, 10, 70, 110.
    const qint16 edges[4] = {qint16(bounds.top()), qint16(bounds.left()), qint16(bounds.y() + bounds.height()),
                             qint16(bounds.x() + bounds.width())};
    return AppleEventDescriptor::fromData(AppleEventDescriptor::typeQDRectangle,
                                          QByteArray(reinterpret_cast<const char*>(edges), sizeof edges));
}

void SimBrowser::setOnWindowsChanged(std::function<void(const QStringList&)> observer)
{
    QMutexLocker lock(&m_mutex);
    m_onWindowsChanged = std::move(observer);
}

AppleEvents::Event SimBrowser::handle(const AppleEvents::Event& event)
{
    bool changed = false;
    QStringList closedTabs;
    // answerEvent takes and releases m_mutex itself; the observers are copied under the lock and
    // called outside it, so they may call back into the browser.
    const auto answer = answerEvent(event, changed, closedTabs);
    std::function<void(const AppleEvents::Event&)> observer;
    std::function<void(const QStringList&)> windowsChanged;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_onEventHandled;
        if (changed)
            windowsChanged = m_onWindowsChanged;
    }
    // The windows observer runs first and only for events that changed state, getting the names of
    // tabs a close removed.
    if (windowsChanged)
        windowsChanged(closedTabs);
    if (observer)
        observer(event);
    return answer;
}

AppleEvents::Event SimBrowser::answerEvent(const AppleEvents::Event& event, bool& changed, QStringList& closedTabs)
{
    const auto object = event.parameter(fourCharCode("----"));
    // The class is checked before the direct object, so a non-core event without one still answers
    // -1708.
    if (event.eventClass != fourCharCode("core"))
        return errorReply(AppleEvents::errAEEventNotHandled);
    if (!object)
        return errorReply(AppleEvents::errAEParamMissed);

    QMutexLocker lock(&m_mutex);
    OSStatus status = AppleEvents::errAEEventNotHandled;
    AppleEventDescriptor result;
    if (event.eventID == fourCharCode("getd")) {
        status = getData(*object, result);
    } else if (event.eventID == fourCharCode("setd")) {
        const auto value = event.parameter(fourCharCode("data"));
        // A setd without a "data" parameter fails before anything is resolved.
        status = value ? setData(*object, *value) : AppleEvents::errAEParamMissed;
    } else if (event.eventID == fourCharCode("clos")) {
        status = close(*object, closedTabs);
    }
    if (status != AppleEvents::noErr)
        return errorReply(status);
    // Every successful setd or clos counts as a change, even a write that leaves the state as it
    // was.
    changed = event.eventID != fourCharCode("getd");
    auto answer = reply();
    if (event.eventID == fourCharCode("getd"))
        answer.setParameter(fourCharCode("----"), result);
    return answer;
}

OSStatus SimBrowser::resolve(const AppleEventDescriptor& object, Resolved& out) const
{
    // A null descriptor names the application itself and ends the recursion over containers.
    out = {};
    if (object.descriptorType() == AppleEventDescriptor::typeNull) {
        out.refs.append(Ref{});
        return AppleEvents::noErr;
    }
    const auto parts = specifier(object);
    // A descriptor that is neither null nor an object specifier is a coercion failure.
    if (!parts)
        return AppleEvents::errAECoercionFail;
    const auto& key = parts->keyData;

    Resolved container;
    // The container is resolved first; its error, if any, is the answer.
    if (const OSStatus status = resolve(parts->container, container); status != AppleEvents::noErr)
        return status;
    // Nested "every" (tabs of every window) is not part of what the program asks.
    if (container.plural || container.refs.size() != 1)
        return AppleEvents::errAENoSuchObject;
    const Ref& parent = container.refs.first();

    // The property form resolves only Safari's current tab of a window; any other property is no
    // element.
    if (parts->keyForm == fourCharCode("prop")) {
        // The only property that is itself an element: Safari's current tab of a window.
        if (m_family == Family::safari && parent.kind == Ref::Kind::window
            && key.typeCodeValue() == fourCharCode("cTab")) {
            const Window& w = m_windows[parent.window];
            if (w.activeTab < 1 || w.activeTab > w.tabs.size())
                return AppleEvents::errAENoSuchObject;
            out.refs.append(Ref{Ref::Kind::tab, parent.window, w.activeTab - 1});
            return AppleEvents::noErr;
        }
        return AppleEvents::errAENoSuchObject;
    }

    QList<Ref> elements;
    if (parent.kind == Ref::Kind::application && parts->desiredClass == fourCharCode("cwin")) {
        for (int i = 0; i < m_windows.size(); ++i)
            elements.append(Ref{Ref::Kind::window, i, -1});
    } else if (parent.kind == Ref::Kind::window && parts->desiredClass == tabClass()) {
        for (int i = 0; i < m_windows[parent.window].tabs.size(); ++i)
            elements.append(Ref{Ref::Kind::tab, parent.window, i});
    } else {
        return AppleEvents::errAENoSuchObject;
    }

    if (parts->keyForm == fourCharCode("indx")) {
        if (key.descriptorType() == AppleEventDescriptor::typeAbsoluteOrdinal) {
            // The only absolute ordinal accepted is "all "; other ordinals such as first or last
            // are answered as no such object.
            if (key.typeCodeValue() != fourCharCode("all "))
                return AppleEvents::errAENoSuchObject;
            out.refs = elements;
            out.plural = true;
            return AppleEvents::noErr;
        }
        const auto index = key.int32Value();
        if (!index)
            return AppleEvents::errAECoercionFail;
        // Negative positions count from the back, as in the event manager's index form.
        const qint64 position = *index < 0 ? qint64(elements.size()) + *index + 1 : *index;
        if (position < 1 || position > elements.size())
            return AppleEvents::errAENoSuchObject;
        out.refs.append(elements[int(position - 1)]);
        return AppleEvents::noErr;
    }
    if (parts->keyForm == fourCharCode("ID  ")) {
        for (const Ref& ref : elements) {
            // Windows match on their integer ID, tabs on their string ID; a Safari tab never
            // matches by ID.
            const bool matches = ref.kind == Ref::Kind::window
                ? key.int32Value() == m_windows[ref.window].id
                : m_family == Family::chromium && key.stringValue() == m_windows[ref.window].tabs[ref.tab].id;
            if (matches) {
                out.refs.append(ref);
                return AppleEvents::noErr;
            }
        }
        return AppleEvents::errAENoSuchObject;
    }
    return AppleEvents::errAENoSuchObject;
}

AppleEventDescriptor SimBrowser::specifierOf(const Ref& ref) const
{
    // The inverse of resolve: windows are named by ID and tabs by 1-based index within their
    // window, so a tab specifier still resolves after other windows move.
    if (ref.kind == Ref::Kind::application)
        return AppleEventDescriptor::null();
    const auto window = AppleEventDescriptor::objectSpecifier(fourCharCode("cwin"), fourCharCode("ID  "),
                                                              AppleEventDescriptor::int32(m_windows[ref.window].id),
                                                              AppleEventDescriptor::null());
    if (ref.kind == Ref::Kind::window)
        return window;
    return AppleEventDescriptor::objectSpecifier(tabClass(), fourCharCode("indx"),
                                                 AppleEventDescriptor::int32(ref.tab + 1), window);
}

OSStatus SimBrowser::read(const Ref& ref, quint32 property, AppleEventDescriptor& out) const
{
    const bool chromium = m_family == Family::chromium;
    const auto missingValue = AppleEventDescriptor::typeCode(fourCharCode("msng"));
    // An arranged read error answers for that property on every element, before any value is
    // looked up.
    if (const OSStatus error = m_readErrors.value(property, AppleEvents::noErr); error != AppleEvents::noErr)
        return error;
    if (ref.kind == Ref::Kind::window) {
        const Window& w = m_windows[ref.window];
        // Canned replies for a property take precedence over the computed values.
        if (const auto reply = w.replies.find(property); reply != w.replies.end())
            out = *reply;
        else if (property == fourCharCode("ID  "))
            out = AppleEventDescriptor::int32(w.id);
        else if (property == fourCharCode("pbnd"))
            out = AppleEventDescriptor::list({AppleEventDescriptor::int32(w.bounds.left()),
                                              AppleEventDescriptor::int32(w.bounds.top()),
                                              AppleEventDescriptor::int32(w.bounds.x() + w.bounds.width()),
                                              AppleEventDescriptor::int32(w.bounds.y() + w.bounds.height())});
        else if (property == fourCharCode("pidx"))
            out = AppleEventDescriptor::int32(ref.window + 1);
        else if (chromium && property == fourCharCode("acTI"))
            out = AppleEventDescriptor::int32(w.activeTab);
        else if (chromium && property == fourCharCode("mode"))
            out = AppleEventDescriptor::text(w.mode);
        else if (!chromium && property == fourCharCode("cTab")) {
            if (w.activeTab < 1 || w.activeTab > w.tabs.size())
                return AppleEvents::errAENoSuchObject;
            out = specifierOf(Ref{Ref::Kind::tab, ref.window, w.activeTab - 1});
        } else
            return AppleEvents::errAENoSuchObject;
        return AppleEvents::noErr;
    }
    if (ref.kind == Ref::Kind::tab) {
        const Tab& t = m_windows[ref.window].tabs[ref.tab];
        // Chromium and Safari name the tab's address property differently.
        const quint32 address = chromium ? fourCharCode("URL ") : fourCharCode("pURL");
        if (const auto reply = t.replies.find(property); reply != t.replies.end())
            out = *reply;
        else if (property == fourCharCode("pnam"))
            out = AppleEventDescriptor::text(t.name);
        else if (property == address)
            out = t.url ? AppleEventDescriptor::text(*t.url) : missingValue;
        else if (chromium && property == fourCharCode("ID  "))
            out = AppleEventDescriptor::text(t.id);
        else if (chromium && property == fourCharCode("ldng"))
            out = AppleEventDescriptor::boolean(isLoading(t));
        else if (!chromium && property == fourCharCode("pidx"))
            out = AppleEventDescriptor::int32(ref.tab + 1);
        else if (!chromium && property == fourCharCode("wpid"))
            out = t.contentProcessID ? AppleEventDescriptor::int32(*t.contentProcessID) : missingValue;
        else
            return AppleEvents::errAENoSuchObject;
        return AppleEvents::noErr;
    }
    return AppleEvents::errAENoSuchObject;
}

OSStatus SimBrowser::getData(const AppleEventDescriptor& object, AppleEventDescriptor& out) const
{
    // A property is read on each element its container names; anything else is an element, and
    // answers its own specifier.
    const auto parts = specifier(object);
    // A property is read on each element its container names; any other specifier resolves to
    // elements that answer their own specifiers.
    const bool isProperty = parts && parts->keyForm == fourCharCode("prop");
    const auto property = isProperty ? parts->keyData.typeCodeValue() : std::nullopt;
    if (isProperty && !property)
        return AppleEvents::errAECoercionFail;

    Resolved resolved;
    if (const OSStatus status = resolve(isProperty ? parts->container : object, resolved); status != AppleEvents::noErr)
        return status;
    std::vector<AppleEventDescriptor> values;
    for (const Ref& ref : resolved.refs) {
        AppleEventDescriptor value;
        if (isProperty) {
            if (const OSStatus status = read(ref, *property, value); status != AppleEvents::noErr)
                return status;
        } else {
            // The application itself has no specifier to answer, so getting it is no such object.
            if (ref.kind == Ref::Kind::application)
                return AppleEvents::errAENoSuchObject;
            value = specifierOf(ref);
        }
        values.push_back(value);
    }
    // Plural results always answer a list, an empty one when there are no elements; a single
    // element answers its value alone.
    if (resolved.plural)
        out = AppleEventDescriptor::list(std::move(values));
    else if (!values.empty())
        out = values.front();
    return AppleEvents::noErr;
}

OSStatus SimBrowser::setData(const AppleEventDescriptor& object, const AppleEventDescriptor& value)
{
    const auto parts = specifier(object);
    // Only property writes are allowed, and only on one window; everything else is write denied.
    if (!parts || parts->keyForm != fourCharCode("prop") || !parts->keyData.typeCodeValue())
        return AppleEvents::errAEWriteDenied;
    const quint32 property = *parts->keyData.typeCodeValue();

    Resolved container;
    if (const OSStatus status = resolve(parts->container, container); status != AppleEvents::noErr)
        return status;
    if (container.plural || container.refs.size() != 1 || container.refs.first().kind != Ref::Kind::window)
        return AppleEvents::errAEWriteDenied;
    const int windowIndex = container.refs.first().window;
    Window& window = m_windows[windowIndex];

    if (m_family == Family::chromium && property == fourCharCode("acTI")) {
        const auto index = value.int32Value();
        if (!index)
            return AppleEvents::errAECoercionFail;
        // Chromium's active tab index is 1-based and must name an existing tab.
        if (*index < 1 || *index > window.tabs.size())
            return AppleEvents::errAENoSuchObject;
        select(window, *index);
        return AppleEvents::noErr;
    }
    if (m_family == Family::safari && property == fourCharCode("cTab")) {
        Resolved tab;
        if (const OSStatus status = resolve(value, tab); status != AppleEvents::noErr)
            return status;
        // The new current tab must be a single tab of the same window; a tab of another window is
        // a coercion failure.
        if (tab.plural || tab.refs.size() != 1 || tab.refs.first().kind != Ref::Kind::tab
            || tab.refs.first().window != windowIndex)
            return AppleEvents::errAECoercionFail;
        select(window, tab.refs.first().tab + 1);
        return AppleEvents::noErr;
    }
    if (property == fourCharCode("pidx")) {
        const auto index = value.int32Value();
        if (!index)
            return AppleEvents::errAECoercionFail;
        // The new position is clamped to the window list, e.g. with three windows 0 moves to the
        // front and 9 to the back.
        const int target = std::clamp(*index, 1, int(m_windows.size())) - 1;
        m_windows.move(windowIndex, target);
        return AppleEvents::noErr;
    }
    return AppleEvents::errAEWriteDenied;
}

OSStatus SimBrowser::close(const AppleEventDescriptor& object, QStringList& closedTabs)
{
    Resolved resolved;
    if (const OSStatus status = resolve(object, resolved); status != AppleEvents::noErr)
        return status;
    // Every Ref must be a tab before anything is removed, so closing a window or the application
    // changes nothing.
    QList<Ref> tabs = resolved.refs;
    for (const Ref& ref : tabs)
        if (ref.kind != Ref::Kind::tab)
            return AppleEvents::errAEEventNotHandled;
    // Back to front, so that the positions of the tabs still to close stay valid.
    std::sort(tabs.begin(), tabs.end(),
              [](const Ref& a, const Ref& b) { return std::tie(a.window, a.tab) > std::tie(b.window, b.tab); });
    for (const Ref& ref : tabs) {
        Window& window = m_windows[ref.window];
        // Prepending while walking back to front leaves closedTabs in front-to-back order.
        closedTabs.prepend(window.tabs.takeAt(ref.tab).name);
        // Closing a tab before the active one shifts it down, e.g. active 3 and closing tab 1
        // gives 2; closing the active tab keeps its number, so the next tab becomes active, or the
        // last one through the clamp.
        if (ref.tab + 1 < window.activeTab)
            --window.activeTab;
        window.activeTab = std::clamp(window.activeTab, 1, std::max(1, int(window.tabs.size())));
        // A window that lost its last tab is removed with it.
        if (window.tabs.isEmpty())
            m_windows.removeAt(ref.window);
    }
    return AppleEvents::noErr;
}

} // namespace quillora::sim
