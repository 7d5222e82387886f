/*
 * Pins a guide panel beside the settings application's window while the user grants a permission;
 * the panel carries the program's bundle to drag and a button that goes back. After `show` builds
 * the panel, a delayed placement starts tracking. Each tracking turn looks for the largest normal
 * window of the settings application and places the panel next to it, on the screen that holds
 * most of that window. Tracking pauses, and the panel hides, whenever another application comes to
 * the front; it starts again when the settings application does. `close` undoes all of it and also
 * ends the guide once the time limit has passed or the settings window has stayed missing too
 * long.
 */
#include "setup/SetupPermissionGuideController.h"

#include "platform/Application.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "setup/PermissionGuidePanel.h"
#include "setup/SetupPermissionGuideView.h"
#include "windows/WindowListValues.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include <limits>

namespace quillora {

namespace {

// The window list and the displays have their origin at the top-left of the first screen, y
// down; the placement works with the origin at its bottom-left, y up. The flip is its own
// inverse.
QRectF flipped(const QRectF& rect, const QRectF& firstScreen)
{
    // For example, with a first screen from y 0 to 900 the axis is 900. A rect at y 100 with
    // height 50 becomes y 750, and flipping that gives 100 again.
    const qreal axis = firstScreen.top() + firstScreen.bottom();
    return QRectF(rect.x(), axis - rect.bottom(), rect.width(), rect.height());
}

qreal area(const QRectF& rect)
{
    // Rects that do not overlap intersect to an empty rect, which counts as area 0 here.
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// The screen that holds most of the window; the earlier one on ties, so the first when none does.
qsizetype screenIndex(const QList<platform::Screen>& screens, const QRectF& window)
{
    qsizetype best = 0;
    // Starting below zero lets a screen with no overlap win, so the result is always a valid index
    // when the list is not empty.
    qreal bestArea = -1;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const qreal shared = area(screens[i].frame.intersected(window));
        if (shared > bestArea) {
            best = i;
            bestArea = shared;
        }
    }
    return best;
}

QVariantList listOf(const std::optional<QVariant>& info)
{
    // A missing answer or one of another shape reads as an empty list, which finds no window.
    if (!info || info->typeId() != QMetaType::QVariantList)
        return {};
    return info->toList();
}

// `inner` lies entirely inside `outer`, edges included.
bool holds(const QRectF& outer, const QRectF& inner)
{
    // Because this compares edges rather than using contains(), it holds for y-up and y-down rects
    // alike.
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
        && inner.bottom() <= outer.bottom();
}

} // namespace

SetupPermissionGuideController::SetupPermissionGuideController(platform::Platform& platform, Scheduler& scheduler,
                                                               const Clock& clock, QObject* parent)
    : QObject(parent),
      m_platform(platform),
      m_scheduler(scheduler),
      m_clock(clock)
{ }

SetupPermissionGuideController::~SetupPermissionGuideController()
{
    close();
}

void SetupPermissionGuideController::show(SetupPermissionKind permission)
{
    // Only one guide is open at a time: a second show first tears down the first guide's panel,
    // timers and observer.
    close();
    const QString bundlePath = m_platform.workspace->currentApplication().bundlePath;
    // The drag hands the settings application a bundle; a bare executable is nothing it accepts.
    if (bundlePath.isEmpty() || QFileInfo(bundlePath).suffix() != QLatin1String("app"))
        return;

    // Guards the back button, which can be pressed after the controller is gone while the panel
    // still waits for deletion.
    QPointer<SetupPermissionGuideController> self(this);
    auto* view = new SetupPermissionGuideView(permission, QUrl::fromLocalFile(bundlePath),
                                              appIcon(m_platform.application), [self] {
                                                  if (!self)
                                                      return;
                                                  self->close();
                                                  if (self->m_platform.application)
                                                      self->m_platform.application->activate(true);
                                              });
    m_panel = new PermissionGuidePanel(view);
    // This is only a starting frame; the panel stays hidden until the first tracking turn finds
    // the settings window.
    m_panel->setFrame(QRect(QPoint(0, 0), SetupPermissionGuideView::defaultSize));

    m_activationObserver =
        connect(m_platform.workspace, &platform::Workspace::didActivateApplication, this,
                [this](const platform::RunningApplication& application) {
                    // A foreground switch to the settings application resumes tracking after a
                    // short delay. Any other application hides the panel, but the guide stays
                    // open.
                    if (application.processID != 0 && application.bundleIdentifier == settingsBundleIdentifier())
                        schedulePlacement(reactivationPlacementDelay);
                    else
                        pauseTracking();
                });
    schedulePlacement(firstPlacementDelay);
}

void SetupPermissionGuideController::schedulePlacement(double delay)
{
    // Only the latest request counts, so repeated activations cannot start tracking twice.
    m_pendingPresentation.cancel();
    QPointer<SetupPermissionGuideController> self(this);
    m_pendingPresentation = m_scheduler.postAfter(delay, [self] {
        if (!self)
            return;
        // Clears the handle before tracking, because tracking may close the guide, which cancels
        // this same handle.
        self->m_pendingPresentation = {};
        self->startTracking();
    });
}

bool SetupPermissionGuideController::settingsIsFrontmost() const
{
    const auto front = m_platform.workspace->frontmostApplication();
    return front && front->bundleIdentifier == settingsBundleIdentifier();
}

void SetupPermissionGuideController::startTracking()
{
    // A running timer means tracking already goes on, so a repeated request does nothing.
    if (!m_panel || m_trackingTimer.isValid() || !settingsIsFrontmost())
        return;
    // Set only once per guide: pauses do not reset it, so the time limit counts from the first
    // start until close.
    if (!m_trackingStartedAt)
        m_trackingStartedAt = m_clock.uptime();
    track();
    // The first turn can already close the guide, and then no timer may be started.
    if (!m_panel)
        return;
    QPointer<SetupPermissionGuideController> self(this);
    m_trackingTimer = m_scheduler.repeating(trackingInterval, [self] {
        if (self)
            self->track();
    });
}

void SetupPermissionGuideController::pauseTracking()
{
    if (m_panel)
        m_panel->hide();
    m_trackingTimer.cancel();
    // The start time and the missing-window time are kept, so a resumed guide goes on counting
    // both.
    m_trackingTimer = {};
}

void SetupPermissionGuideController::track()
{
    if (!m_panel)
        return;
    const double now = m_clock.uptime();
    // The guide closes itself after trackingLimit seconds of uptime have passed since tracking
    // first began.
    if (m_trackingStartedAt && now - *m_trackingStartedAt > trackingLimit) {
        close();
        return;
    }
    if (!settingsIsFrontmost()) {
        pauseTracking();
        return;
    }
    const auto window = settingsWindow();
    if (!window) {
        if (!m_missingWindowSince)
            m_missingWindowSince = now;
        // The settings application may still be opening its window before the panel first shows.
        const double limit = m_panel->isVisible() ? missingLimitWhileVisible : missingLimitWhileHidden;
        if (now - *m_missingWindowSince > limit)
            close();
        return;
    }
    m_missingWindowSince.reset();
    // Later turns ask for this window by number first, so the panel stays with the same window
    // when several qualify.
    m_trackedWindowID = window->id;

    const QList<platform::Screen> screens = m_platform.displays->screens();
    if (screens.isEmpty())
        return;
    // The flip axis is always the first screen, whichever screen the window is on.
    const QRectF firstScreen = screens.first().frame;
    const platform::Screen& screen = screens[screenIndex(screens, window->frame)];
    const QRectF target =
        flipped(frame(flipped(window->frame, firstScreen), flipped(screen.visibleFrame, firstScreen)), firstScreen);
    const QRect geometry = target.toRect();
    // Only a real change moves the panel.
    if (m_panel->frame() != geometry)
        m_panel->setFrame(geometry);
    if (!m_panel->isVisible()) {
        m_panel->show();
        m_panel->raise();
    }
}

std::optional<SetupPermissionGuideController::SettingsWindow> SetupPermissionGuideController::settingsWindow() const
{
    // Settings processes are matched by bundle identifier, so every running instance counts.
    QSet<qint32> processIDs;
    for (const auto& application : m_platform.workspace->runningApplications())
        if (application.bundleIdentifier == settingsBundleIdentifier())
            processIDs.insert(qint32(application.processID));
    const platform::WindowServer& server = *m_platform.windowServer;
    // When the tracked window is no longer found, the search falls back to all on-screen windows.
    if (m_trackedWindowID) {
        const auto tracked = mainSettingsWindow(
            listOf(server.copyWindowInfo(platform::WindowServer::ListOptionIncludingWindow, *m_trackedWindowID)),
            processIDs);
        if (tracked)
            return tracked;
    }
    return mainSettingsWindow(
        listOf(server.copyWindowInfo(
            platform::WindowServer::ListOptionOnScreenOnly | platform::WindowServer::ListExcludeDesktopElements, 0)),
        processIDs);
}

std::optional<SetupPermissionGuideController::SettingsWindow>
SetupPermissionGuideController::mainSettingsWindow(const QVariantList& list, const QSet<qint32>& processIDs)
{
    std::optional<SettingsWindow> best;
    qreal bestArea = -1;
    for (const QVariant& value : list) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = value.toMap();
        const auto owner = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowOwnerPID")));
        // Process IDs beyond 32 bits cannot match a key of the set, so they are skipped rather
        // than cut down.
        if (!owner || *owner < std::numeric_limits<qint32>::min() || *owner > std::numeric_limits<qint32>::max()
            || !processIDs.contains(qint32(*owner)))
            continue;
        const auto layer = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowLayer")));
        if (!layer || *layer != 0)
            continue;
        const QVariant onscreen = entry.value(QStringLiteral("kCGWindowIsOnscreen"));
        // An entry without this key counts as on screen; only an explicit false is left out.
        if (onscreen.typeId() == QMetaType::Bool && !onscreen.toBool())
            continue;
        const auto number = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowNumber")));
        // The window number must fit in 32 bits unsigned, the type of the tracked ID.
        if (!number || *number < 0 || *number > std::numeric_limits<quint32>::max())
            continue;
        const auto bounds = WindowListValues::bounds(entry.value(QStringLiteral("kCGWindowBounds")));
        if (!bounds || bounds->width() < minimumWindowWidth || bounds->height() < minimumWindowHeight)
            continue;
        const qreal size = area(*bounds);
        // On equal areas the earlier entry in the list wins.
        if (size > bestArea) {
            best = SettingsWindow{quint32(*number), *bounds};
            bestArea = size;
        }
    }
    return best;
}

QRectF SetupPermissionGuideController::frame(const QRectF& settings, const QRectF& visible)
{
    // Rectangles here have y up: top() is the bottom edge (minY), bottom() the top edge (maxY).
    const qreal minX = settings.left(), maxX = settings.right(), minY = settings.top();
    // The panel is at most 520 by 144, and smaller with a 12-point margin on each side when the
    // visible area is small.
    const qreal w = std::min<qreal>(520, std::max<qreal>(0, visible.width() - 24));
    const qreal h = std::min<qreal>(144, std::max<qreal>(0, visible.height() - 24));
    // For example, with the window from x 100 to 800 on a visible area from 0 to 1440, w is 520
    // and x is min(275, 268), so 268; the two clamps leave it there.
    qreal x = std::min(minX + 175, maxX - w - 12);
    x = std::max(x, visible.left() + 12);
    // The right-edge clamp comes last, so on a very narrow visible area it wins over the left
    // margin.
    x = std::min(x, visible.right() - w - 12);

    // First choice: 10 points below the window's lower edge.
    const QRectF below(x, minY - h - 10, w, h);
    if (holds(visible, below))
        return below;
    const QRectF inside(x, minY + 12, w, h);
    // Second choice: inside the window, 12 points up from its lower edge, but only while the panel
    // stays within the window's lowest 30%.
    if (holds(visible, inside) && holds(settings, inside) && inside.bottom() <= minY + 0.3 * settings.height())
        return inside;
    // For the side positions, the window's lower edge is clamped so that the panel stays 12 points
    // inside the visible area.
    const qreal ys = std::min(std::max(minY, visible.top() + 12), visible.bottom() - h - 12);
    const QRectF right(maxX + 10, ys, w, h);
    if (holds(visible, right))
        return right;
    const QRectF left(minX - w - 10, ys, w, h);
    if (holds(visible, left))
        return left;
    // When nothing fits, the panel sits 12 points above the visible area's lower edge, at the
    // clamped x.
    return QRectF(x, visible.top() + 12, w, h);
}

QImage SetupPermissionGuideController::appIcon(const platform::Application* application)
{
    // The resource bundle carries no icon file of its own: the packaged artwork stands in for it.
    QImage chosen;
    // The packaged artwork comes first. The running application's icon is used only when the
    // artwork cannot be read.
    QSvgRenderer artwork(QStringLiteral(":/icons/AppIcon.svg"));
    if (artwork.isValid()) {
        chosen = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        chosen.fill(Qt::transparent);
        QPainter painter(&chosen);
        artwork.render(&painter, QRectF(0, 0, 64, 64));
    } else if (const auto image = application ? application->applicationIconImage() : std::nullopt;
               image && !image->isNull()) {
        // Keeping the aspect ratio means a non-square icon comes out smaller than 64 on one side.
        chosen = image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        chosen = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        chosen.fill(Qt::transparent);
    }
    // 64 pixels for 32 points: sharp on a two-pixel screen.
    chosen.setDevicePixelRatio(2);
    return chosen;
}

void SetupPermissionGuideController::close()
{
    // Every step here is safe to run twice, so the destructor and show can call it without
    // checking state.
    m_trackingTimer.cancel();
    m_trackingTimer = {};
    m_trackedWindowID.reset();
    m_trackingStartedAt.reset();
    m_missingWindowSince.reset();
    m_pendingPresentation.cancel();
    m_pendingPresentation = {};
    if (m_panel) {
        m_panel->hide();
        // Later: the back button that asked for the close is the panel's own child.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    // With no observer left, activations of the settings application do not bring back a closed
    // guide.
    disconnect(m_activationObserver);
    m_activationObserver = {};
}

} // namespace quillora
