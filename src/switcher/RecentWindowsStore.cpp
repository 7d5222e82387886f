#include "switcher/RecentWindowsStore.h"

#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "switcher/ActiveWindowEventMonitor.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <algorithm>

namespace quillora {

namespace {

QList<quint32> idsOf(const QList<RecentWindow>& windows)
{
    QList<quint32> ids;
    ids.reserve(windows.size());
    for (const RecentWindow& window : windows)
        ids.append(window.id);
    return ids;
}

} // namespace

RecentWindowsStore::RecentWindowsStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                                       platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                       KeymapWindowProvider& windowProvider, WorkQueue::Mode queueMode, QObject* parent)
    : QObject(parent),
      m_appStore(appStore),
      m_centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      m_platform(platform),
      m_scheduler(scheduler),
      m_clock(clock),
      m_windowProvider(windowProvider),
      m_applications(*platform.workspace),
      m_discoveryQueue(QString::fromLatin1(discoveryQueueLabel), 1, scheduler, queueMode),
      m_previewQueue(QString::fromLatin1(previewQueueLabel), previewQueueWidth, scheduler, queueMode)
{ }

RecentWindowsStore::~RecentWindowsStore()
{
    m_activeWindowEventMonitor.reset();
    m_previewWorkToken.cancel();
}

std::optional<RecentWindow> RecentWindowsStore::selectedWindow() const
{
    if (!m_selectedWindowID)
        return std::nullopt;
    for (const RecentWindow& window : m_windows)
        if (window.id == *m_selectedWindowID)
            return window;
    return std::nullopt;
}

// ---- published state ----

void RecentWindowsStore::publishSelection()
{
    const std::optional<qint64> index = m_selection.selectedIndex;
    if (index && *index >= 0 && *index < m_windows.size())
        setSelectedWindowID(m_windows[*index].id);
    else
        setSelectedWindowID(std::nullopt);
}

void RecentWindowsStore::setSelectedWindowID(std::optional<quint32> windowID)
{
    // Announced also when unchanged: a publication of the selection is what the rail follows.
    m_selectedWindowID = windowID;
    Q_EMIT selectedWindowIDChanged(windowID);
}

void RecentWindowsStore::setLoadState(LoadState state)
{
    if (m_loadState == state)
        return;
    m_loadState = state;
    Q_EMIT loadStateChanged(state);
}

void RecentWindowsStore::setHasScreenCaptureAccess(bool granted)
{
    if (m_hasScreenCaptureAccess == granted)
        return;
    m_hasScreenCaptureAccess = granted;
    Q_EMIT hasScreenCaptureAccessChanged(granted);
}

// ---- monitoring ----

void RecentWindowsStore::startMonitoring()
{
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;
    m_activeWindowEventMonitor = std::make_unique<ActiveWindowEventMonitor>(
        [self = QPointer<RecentWindowsStore>(this)] {
            if (self)
                self->requestMonitorRefresh();
        },
        m_platform, m_scheduler);
    m_activeWindowEventMonitor->start();
}

void RecentWindowsStore::stopMonitoring()
{
    stopPreviewCapture();
    if (!m_isMonitoring && !m_activeWindowEventMonitor)
        return;
    m_isMonitoring = false;
    m_monitorRefreshInFlight = false;
    m_monitorRefreshPending = false;
    if (m_activeWindowEventMonitor)
        m_activeWindowEventMonitor->stop();
    m_activeWindowEventMonitor.reset();
}

void RecentWindowsStore::stopPreviewCapture()
{
    ++m_previewCaptureGeneration;
    m_isPreviewCaptureEnabled = false;
    m_previewWorkToken.cancel();
    m_previewWorkToken = CancellationToken();
    m_previewRequestsInFlight.clear();
}

// ---- presentation ----

void RecentWindowsStore::prepare(int selectionOffset)
{
    // A second prepare without a finish belongs to the same presentation and keeps its generation.
    if (!m_isPreviewCaptureEnabled) {
        ++m_previewCaptureGeneration;
        m_isPreviewCaptureEnabled = true;
    }

    const std::optional<platform::RunningApplication> front = m_platform.workspace->frontmostApplication();
    m_presentationProcessID =
        front ? std::optional<platform::ProcessID>(front->processID) : std::optional<platform::ProcessID>();
    m_activeWindowIDForPresentation = frontmostWindowID(front);
    promoteActiveWindowInCachedSnapshot();

    m_presentationCatalog.itemIDs = idsOf(m_windows);
    m_isAwaitingPresentationSnapshot = true;

    m_selection = WindowSwitcherSelectionState{0, std::nullopt, (selectionOffset > 0) - (selectionOffset < 0),
                                               selectionOffset == 0};
    setSelectedWindowID(std::nullopt);
    setHasScreenCaptureAccess(m_platform.permissions->canCaptureScreen());

    const bool trusted = m_platform.permissions->isAccessibilityTrusted();
    if (!m_windows.isEmpty() && trusted) {
        // The cached list, its selection and its previews show at once, before a fresh list.
        m_selection.updateWindowCount(m_windows.size());
        publishSelection();
        setLoadState(LoadState::ready);
        schedulePreviewRefresh(m_windows, true);
    } else {
        setLoadState(trusted ? LoadState::loading : LoadState::missingAccessibility);
    }

    if (m_isMonitoring)
        requestMonitorRefresh();
    else
        startMonitoring(); // its monitor asks for the first refresh itself
}

void RecentWindowsStore::cycleSelection(WindowSwitcherDirection direction)
{
    m_selection.cycle(direction);
    publishSelection();
}

void RecentWindowsStore::select(quint32 windowID)
{
    const auto it = std::find_if(m_windows.cbegin(), m_windows.cend(),
                                 [windowID](const RecentWindow& window) { return window.id == windowID; });
    if (it == m_windows.cend())
        return;
    const qint64 index = it - m_windows.cbegin();
    if (index < m_selection.windowCount)
        m_selection.selectedIndex = index;
    publishSelection();
}

bool RecentWindowsStore::selectGestureOffset(int offset)
{
    const std::optional<quint32> before = m_selectedWindowID;
    const qint64 wanted = std::max(offset, 0);
    m_selection.clampsToCurrentOrigin = true;
    // With no window yet the offset waits for the count to come.
    m_selection.pendingOffset = wanted;
    if (m_selection.windowCount > 0)
        m_selection.selectedIndex = std::min(m_selection.windowCount - 1, wanted);
    publishSelection();
    return m_selectedWindowID && before != m_selectedWindowID;
}

bool RecentWindowsStore::activate(const RecentWindow& window)
{
    if (m_applications.isTerminated(window.runningApplication))
        return false;
    // The setting counts as it is now, not as it may be when the raise runs.
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    m_scheduler.postAfter(activationDelay,
                          [self = QPointer<RecentWindowsStore>(this), keymapWindow = window.keymapWindow,
                           application = window.runningApplication, centerPointer] {
                              if (self)
                                  self->m_windowProvider.activate(keymapWindow, application, centerPointer);
                          });

    m_recentOrder.record(window.id, idsOf(m_windows));
    return true;
}

void RecentWindowsStore::finishPresentation()
{
    stopPreviewCapture();
    m_presentationCatalog.itemIDs.reset();
    m_activeWindowIDForPresentation.reset();
    m_presentationProcessID.reset();
    m_isAwaitingPresentationSnapshot = false;
    m_selection = WindowSwitcherSelectionState();
    setSelectedWindowID(std::nullopt);
    setLoadState(m_windows.isEmpty() ? LoadState::empty : LoadState::ready);
}

// ---- window lists, the active window and previews ----
// Reading window lists, finding an application's front window, merging and capturing are not
// built yet: a refresh reads nothing, no front window is found, and the promotion and the
// preview step leave the state as it is.

void RecentWindowsStore::requestMonitorRefresh()
{
    if (!m_isMonitoring)
        return;
}

std::optional<quint32>
RecentWindowsStore::frontmostWindowID(const std::optional<platform::RunningApplication>& /*application*/) const
{
    return std::nullopt;
}

void RecentWindowsStore::promoteActiveWindowInCachedSnapshot()
{ }

void RecentWindowsStore::schedulePreviewRefresh(const QList<RecentWindow>& /*windows*/, bool /*refreshCachedImages*/)
{ }

} // namespace quillora
