/*
 * Keeps the switcher's window list fresh and ordered by recency. requestMonitorRefresh reads a
 * list on the discovery queue through discoverWindows, and applyMonitorSnapshot merges it on the
 * main thread through the recency order and the presentation catalog, publishing only on change.
 * prepare opens a presentation by promoting the active window and showing the cached list before
 * asking for a fresh one; finishPresentation closes it. Previews are queued by
 * schedulePreviewRefresh and queuePreviewCapture and accepted by deliverPreview only while the
 * capture generation, the in-flight token and the preview key still match. The monitoring flags,
 * the discovery token and the preview generation are state that the stop calls reset.
 */
#include "switcher/RecentWindowsStore.h"

#include "base/TextServices.h"
#include "catalog/AppStore.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "switcher/ActiveWindowEventMonitor.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace quillora {

namespace {

// Window numbers in list order, repeats included; this is the order handed to the recency order
// and the presentation catalog.
QList<quint32> idsOf(const QList<RecentWindow>& windows)
{
    QList<quint32> ids;
    ids.reserve(windows.size());
    for (const RecentWindow& window : windows)
        ids.append(window.id);
    return ids;
}

} // namespace

// The discovery queue gets width 1, so reads run one at a time; the preview queue runs up to
// previewQueueWidth captures. Both queues use the caller's queueMode.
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
      m_discovery(*platform.windowServer),
      m_discoveryQueue(QString::fromLatin1(discoveryQueueLabel), 1, scheduler, queueMode),
      m_previewQueue(QString::fromLatin1(previewQueueLabel), previewQueueWidth, scheduler, queueMode)
{ }

// The monitor goes first, so it can ask for no more refreshes; then both tokens are cancelled,
// which drops preview and discovery work not yet started.
RecentWindowsStore::~RecentWindowsStore()
{
    m_activeWindowEventMonitor.reset();
    m_previewWorkToken.cancel();
    m_discoveryToken.cancel();
}

// Linear search; the result is also none when the selected number has since left the list.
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
    // An index outside 0..count-1 publishes no selection rather than a stale one, e.g. index 3 of
    // a 3-window list.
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

// Unlike the selection, the load state is announced only on a real change.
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
    // Without this guard a second call would replace the running monitor.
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
    // Runs before the guard, so preview work stops on every call, even when monitoring is already
    // off.
    stopPreviewCapture();
    if (!m_isMonitoring && !m_activeWindowEventMonitor)
        return;
    m_isMonitoring = false;
    // Clearing both flags means a read still queued is neither waited for nor followed by another;
    // its result is dropped by the cancelled token and by the isMonitoring check in its reply.
    m_monitorRefreshInFlight = false;
    m_monitorRefreshPending = false;
    m_discoveryToken.cancel();
    // Needed because the old token stays cancelled, and reads made after a later startMonitoring
    // must not be dropped.
    m_discoveryToken = CancellationToken();
    if (m_activeWindowEventMonitor)
        m_activeWindowEventMonitor->stop();
    m_activeWindowEventMonitor.reset();
}

void RecentWindowsStore::stopPreviewCapture()
{
    // Raising the generation makes the deliveries of captures already running fail
    // deliverPreview's generation check.
    ++m_previewCaptureGeneration;
    m_isPreviewCaptureEnabled = false;
    m_previewWorkToken.cancel();
    // Replaced so that the next presentation's captures run under a token that is not cancelled.
    m_previewWorkToken = CancellationToken();
    // Clearing lets the next presentation request every window again; a late clean-up of an old
    // request finds a different token and leaves the new entry alone.
    m_previewRequestsInFlight.clear();
}

// ---- presentation ----

void RecentWindowsStore::prepare(int selectionOffset)
{
    // A second prepare without a finish belongs to the same presentation and keeps its generation.
    if (!m_isPreviewCaptureEnabled) {
        ++m_previewCaptureGeneration;
        // Capture turns on here, which schedulePreviewRefresh and deliverPreview both require.
        m_isPreviewCaptureEnabled = true;
    }

    const std::optional<platform::RunningApplication> front = m_platform.workspace->frontmostApplication();
    m_presentationProcessID =
        front ? std::optional<platform::ProcessID>(front->processID) : std::optional<platform::ProcessID>();
    // Recorded so that observeActiveWindow can ignore the first fresh list when another
    // application has come forward since.
    m_activeWindowIDForPresentation = frontmostWindowID(front);
    // Moves that window to the head of the cached list before it is published, so the cards shown
    // at once already start with it.
    promoteActiveWindowInCachedSnapshot();

    // Pins the catalog to the cached order; reconcile in applyMonitorSnapshot then keeps the cards
    // in this order while the switcher shows.
    m_presentationCatalog.itemIDs = idsOf(m_windows);
    // Marks the next merged list as the presentation's first: it may still reorder recency, and it
    // places the selection by the pending offset.
    m_isAwaitingPresentationSnapshot = true;

    // The third value is the sign of selectionOffset, e.g. 2 gives 1, -1 gives -1 and 0 gives 0;
    // the last value is true only for a trackpad presentation.
    m_selection = WindowSwitcherSelectionState{0, std::nullopt, (selectionOffset > 0) - (selectionOffset < 0),
                                               selectionOffset == 0};
    setSelectedWindowID(std::nullopt);
    // Screen Recording is tested for each presentation; schedulePreviewRefresh queues nothing
    // while it is not granted.
    setHasScreenCaptureAccess(m_platform.permissions->canCaptureScreen());

    const bool trusted = m_platform.permissions->isAccessibilityTrusted();
    // Without Accessibility the cached list is not shown, even when it holds windows, and the rail
    // shows missingAccessibility.
    if (!m_windows.isEmpty() && trusted) {
        // The cached list, its selection and its previews show at once, before a fresh list.
        m_selection.updateWindowCount(m_windows.size());
        publishSelection();
        setLoadState(LoadState::ready);
        // true: cached pictures older than previewRefreshInterval are captured again for this
        // presentation.
        schedulePreviewRefresh(m_windows, true);
    } else {
        setLoadState(trusted ? LoadState::loading : LoadState::missingAccessibility);
    }

    // With monitoring already on, a fresh list is asked for directly; requestMonitorRefresh folds
    // this request into a read already in flight.
    if (m_isMonitoring)
        requestMonitorRefresh();
    else
        startMonitoring(); // its monitor asks for the first refresh itself
}

void RecentWindowsStore::cycleSelection(WindowSwitcherDirection direction)
{
    // The selection state decides how the step wraps; the result is published even when the index
    // stays the same.
    m_selection.cycle(direction);
    publishSelection();
}

void RecentWindowsStore::select(quint32 windowID)
{
    // The first window with that number counts, as in applyMonitorSnapshot's handling of repeats.
    const auto it = std::find_if(m_windows.cbegin(), m_windows.cend(),
                                 [windowID](const RecentWindow& window) { return window.id == windowID; });
    if (it == m_windows.cend())
        return;
    const qint64 index = it - m_windows.cbegin();
    // An index the selection state does not yet count is ignored, and the old selection is
    // published again.
    if (index < m_selection.windowCount)
        m_selection.selectedIndex = index;
    publishSelection();
}

bool RecentWindowsStore::selectGestureOffset(int offset)
{
    const std::optional<quint32> before = m_selectedWindowID;
    // A negative offset counts as 0, which selects the first card.
    const qint64 wanted = std::max(offset, 0);
    m_selection.clampsToCurrentOrigin = true;
    // With no window yet the offset waits for the count to come.
    m_selection.pendingOffset = wanted;
    if (m_selection.windowCount > 0)
        m_selection.selectedIndex = std::min(m_selection.windowCount - 1, wanted);
    publishSelection();
    // False when nothing is selected or the same window stays selected, e.g. after a repeated
    // offset.
    return m_selectedWindowID && before != m_selectedWindowID;
}

bool RecentWindowsStore::activate(const RecentWindow& window)
{
    // A window whose application has quit is neither raised nor recorded as recent.
    if (m_applications.isTerminated(window.runningApplication))
        return false;
    // The setting counts as it is now, not as it may be when the raise runs.
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    // The task carries its own copies of the window-service record and the application, so later
    // list changes cannot affect it, and the guarded pointer drops the raise when the store is
    // gone.
    m_scheduler.postAfter(activationDelay,
                          [self = QPointer<RecentWindowsStore>(this), keymapWindow = window.keymapWindow,
                           application = window.runningApplication, centerPointer] {
                              if (self)
                                  self->m_windowProvider.activate(keymapWindow, application, centerPointer);
                          });

    // Recorded at once, not when the raise runs, against the numbers shown now.
    m_recentOrder.record(window.id, idsOf(m_windows));
    return true;
}

void RecentWindowsStore::finishPresentation()
{
    // Stopping capture first means captures still running are dropped when they deliver.
    stopPreviewCapture();
    m_presentationCatalog.itemIDs.reset();
    m_activeWindowIDForPresentation.reset();
    m_presentationProcessID.reset();
    m_isAwaitingPresentationSnapshot = false;
    m_selection = WindowSwitcherSelectionState();
    setSelectedWindowID(std::nullopt);
    // A list read during the presentation may have emptied m_windows, so the state follows the
    // list instead of returning to idle or loading.
    setLoadState(m_windows.isEmpty() ? LoadState::empty : LoadState::ready);
}

// ---- window lists and the active window ----

void RecentWindowsStore::requestMonitorRefresh()
{
    // A request made while monitoring is off, from an old monitor or before start, does nothing.
    if (!m_isMonitoring)
        return;
    if (m_monitorRefreshInFlight) {
        // Any number of requests during one read collapse into one more read after it.
        m_monitorRefreshPending = true;
        return;
    }
    m_monitorRefreshInFlight = true;
    // Screen Recording is tested again only while a presentation is capturing previews.
    if (m_isPreviewCaptureEnabled)
        setHasScreenCaptureAccess(m_platform.permissions->canCaptureScreen());
    // Taken on the main thread, so the read on the discovery queue never touches the app store.
    QList<ApplicationItem> installedApps = m_appStore.apps();

    // Without Accessibility no read is queued: the in-flight flag is cleared at once, and a
    // pending request is served right away by another pass.
    if (!m_platform.permissions->isAccessibilityTrusted()) {
        m_monitorRefreshInFlight = false;
        if (m_isMonitoring) {
            setLoadState(LoadState::missingAccessibility);
            if (m_monitorRefreshPending) {
                m_monitorRefreshPending = false;
                requestMonitorRefresh();
            }
        }
        return;
    }

    // The queue's destruction waits for a running read, so the read may use the store; the
    // result is dropped when the store is gone or monitoring stopped meanwhile.
    m_discoveryQueue.run<QList<RecentWindow>>(
        [this, installedApps = std::move(installedApps)] { return discoverWindows(installedApps); }, this,
        [this](QList<RecentWindow> snapshot) {
            if (!m_isMonitoring)
                return;
            m_monitorRefreshInFlight = false;
            // Merged before the pending request is served, so the next read starts from the
            // updated list.
            applyMonitorSnapshot(snapshot);
            if (m_monitorRefreshPending) {
                m_monitorRefreshPending = false;
                requestMonitorRefresh();
            }
        },
        m_discoveryToken);
}

QList<RecentWindow> RecentWindowsStore::discoverWindows(const QList<ApplicationItem>& installedApps) const
{
    // The window server's list is read once and shared by all applications.
    const QList<DiscoveredWindow> serverWindows = m_discovery.allWindows();
    QHash<quint32, qsizetype> rankOf;
    QHash<platform::ProcessID, QList<DiscoveredWindow>> windowsByProcess;
    rankOf.reserve(serverWindows.size());
    for (qsizetype rank = 0; rank < serverWindows.size(); ++rank) {
        const DiscoveredWindow& window = serverWindows[rank];
        // The first position wins, so a number the server lists twice keeps its front-most rank.
        if (!rankOf.contains(window.id))
            rankOf.insert(window.id, rank);
        // Every listed window, repeats included, is grouped under its process for the window
        // service.
        windowsByProcess[window.processID].append(window);
    }

    QList<RankedWindow> ranked;
    ranked.reserve(serverWindows.size());
    for (const platform::RunningApplication& running : m_platform.workspace->runningApplications()) {
        // Applications with any other activation policy, or already terminated, add no windows.
        if (running.activationPolicy != platform::ActivationPolicy::Regular || running.isTerminated)
            continue;
        const std::optional<ApplicationItem> item = ApplicationItem::resolve(running, installedApps);
        // A running application that matches no installed app is skipped.
        if (!item)
            continue;
        const QList<DiscoveredWindow> ownWindows = windowsByProcess.value(running.processID);
        for (const KeymapWindow& listed : m_windowProvider.windows(running, *item, ownWindows, true)) {
            // A window without a server number cannot be ranked, matched to a frame or keyed for
            // previews, so it is left out.
            if (!listed.windowID)
                continue;
            const quint32 number = *listed.windowID;
            // Starts with a zero frame and off screen; this stays when the server does not list
            // the number for this process.
            RecentWindow window{number, listed.title, *item, QRectF(), false, listed, running};
            const auto own = std::find_if(ownWindows.cbegin(), ownWindows.cend(),
                                          [number](const DiscoveredWindow& w) { return w.id == number; });
            if (own != ownWindows.cend()) {
                window.frame = own->frame;
                window.isOnscreen = own->isOnscreen;
            }
            const auto rank = rankOf.constFind(number);
            // E.g. a window at position 2 of the server list ranks 2; a window missing from it
            // ranks unlistedRank and sorts behind every listed one.
            ranked.append(RankedWindow{rank != rankOf.cend() ? qint64(*rank) : unlistedRank, std::move(window)});
        }
    }

    return frontToBack(std::move(ranked));
}

QList<RecentWindow> RecentWindowsStore::frontToBack(QList<RankedWindow> windows)
{
    // Ranks tie only for windows the window server does not list, so the collation is rare.
    std::stable_sort(windows.begin(), windows.end(), [](const RankedWindow& a, const RankedWindow& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // A non-zero name comparison decides; a tie falls through to the titles, e.g. "alpha"
        // sorts before "Beta" whatever their case.
        if (const int byName = TextServices::localizedCaseInsensitiveCompare(a.window.app.name, b.window.app.name))
            return byName < 0;
        return TextServices::localizedCaseInsensitiveCompare(a.window.title, b.window.title) < 0;
    });
    QList<RecentWindow> sorted;
    sorted.reserve(windows.size());
    for (RankedWindow& entry : windows)
        sorted.append(std::move(entry.window));
    return sorted;
}

std::optional<quint32>
RecentWindowsStore::frontmostWindowID(const std::optional<platform::RunningApplication>& application) const
{
    // There is no front window to name without Accessibility, without an application, or when that
    // application has quit.
    if (!m_platform.permissions->isAccessibilityTrusted() || !application || m_applications.isTerminated(*application))
        return std::nullopt;
    // The window service's answer wins when the application resolves to an installed app.
    if (const std::optional<ApplicationItem> item = ApplicationItem::resolve(*application, m_appStore.apps()))
        if (const std::optional<quint32> number = m_windowProvider.frontmostWindowID(*item, *application))
            return number;

    // The window service found none: one of the process's shown windows stands in.
    QList<quint32> shown;
    // The fallback uses the shown list, not a fresh read.
    for (const RecentWindow& window : m_windows)
        if (window.runningApplication.processID == application->processID)
            shown.append(window.id);
    // No shown window gives none; exactly one is taken as the front without asking the server.
    if (shown.size() <= 1)
        return shown.isEmpty() ? std::nullopt : std::optional<quint32>(shown.first());
    // With several shown windows, the first on-screen window in the provider's list for that
    // process that is also shown wins; none when no shown window is on screen.
    for (const DiscoveredWindow& window : m_discovery.windows(application->processID))
        if (window.isOnscreen && shown.contains(window.id))
            return window.id;
    return std::nullopt;
}

void RecentWindowsStore::observeActiveWindow(const QList<RecentWindow>& snapshot)
{
    // While the switcher shows, only its first fresh list may reorder the recency.
    if (m_isPreviewCaptureEnabled && !m_isAwaitingPresentationSnapshot)
        return;
    // The frontmost application is read at merge time, not at prepare.
    const std::optional<platform::RunningApplication> front = m_platform.workspace->frontmostApplication();
    if (!front || m_applications.isTerminated(*front))
        return;
    if (m_isAwaitingPresentationSnapshot && m_presentationProcessID && *m_presentationProcessID != front->processID)
        return; // another application came forward since prepare

    std::optional<quint32> active;
    if (const std::optional<ApplicationItem> item = ApplicationItem::resolve(*front, m_appStore.apps()))
        active = m_windowProvider.frontmostWindowID(*item);
    // Fallback from the fresh list: the front process's first on-screen window wins, else its only
    // window. E.g. two off-screen windows give none, and recency is left alone.
    if (!active) {
        const RecentWindow* only = nullptr;
        int frontWindows = 0;
        for (const RecentWindow& window : snapshot) {
            if (window.runningApplication.processID != front->processID)
                continue;
            if (window.isOnscreen) {
                active = window.id;
                break;
            }
            only = &window;
            ++frontWindows;
        }
        if (!active && frontWindows == 1)
            active = only->id;
        if (!active)
            return;
    }
    // An active number that is not in this list records nothing.
    if (std::none_of(snapshot.cbegin(), snapshot.cend(), [&active](const RecentWindow& w) { return w.id == *active; }))
        return;

    // Only the presentation's first list may correct the window treated as active at prepare.
    if (m_isAwaitingPresentationSnapshot)
        m_activeWindowIDForPresentation = active;
    // The order handed to record is the shown numbers, then the list's new numbers in list order.
    QList<quint32> preserving = idsOf(m_windows);
    const QSet<quint32> shown(preserving.cbegin(), preserving.cend());
    for (const RecentWindow& window : snapshot)
        if (!shown.contains(window.id))
            preserving.append(window.id);
    m_recentOrder.record(*active, preserving);
}

// ---- merging ----

void RecentWindowsStore::applyMonitorSnapshot(const QList<RecentWindow>& listed)
{
    // A number belongs to one window; should a list repeat one, its first window counts, as in
    // the presentation catalog and the window listing.
    QSet<quint32> available;
    available.reserve(listed.size());
    QList<RecentWindow> unique;
    bool repeats = false;
    for (const RecentWindow& window : listed) {
        if (available.contains(window.id)) {
            repeats = true;
            continue;
        }
        available.insert(window.id);
        unique.append(window);
    }
    // A copy without repeats is made only when a repeat was found; otherwise the caller's list is
    // used as it is.
    const QList<RecentWindow>& snapshot = repeats ? unique : listed;

    // Recency is updated before the list is ordered, so the active window already leads the list
    // built below.
    observeActiveWindow(snapshot);
    // Forgetting is measured in uptime against the numbers of this list.
    m_recentOrder.prune(available, m_clock.uptime(), recentOrderGracePeriod);

    QHash<quint32, qsizetype> snapshotIndex;
    snapshotIndex.reserve(snapshot.size());
    for (qsizetype i = 0; i < snapshot.size(); ++i)
        snapshotIndex.insert(snapshot[i].id, i);
    QList<RecentWindow> recency;
    recency.reserve(snapshot.size());
    // Builds the snapshot's windows in the order the recency order gives for the snapshot's
    // numbers, passing along the window that was active at prepare.
    for (const quint32 id : m_recentOrder.orderedItemIDs(idsOf(snapshot), m_activeWindowIDForPresentation))
        recency.append(snapshot[snapshotIndex.value(id)]);
    // While a presentation has pinned item numbers, reconcile keeps the shown order; otherwise the
    // recency order is taken.
    const QList<RecentWindow> merged =
        m_presentationCatalog.reconcile(m_windows, recency, [](const RecentWindow& window) { return window.id; });

    QHash<quint32, qsizetype> previousIndex;
    previousIndex.reserve(m_windows.size());
    // Keeps the first position of each number in the old list, matching the handling of repeats
    // above.
    for (qsizetype i = 0; i < m_windows.size(); ++i)
        if (!previousIndex.contains(m_windows[i].id))
            previousIndex.insert(m_windows[i].id, i);
    QStringList mergedKeys;
    mergedKeys.reserve(merged.size());
    for (const RecentWindow& window : merged) {
        mergedKeys.append(window.previewCacheKey());
        // The same window of the same process that looks different now: its preview is stale.
        const auto previous = previousIndex.constFind(window.id);
        if (previous == previousIndex.cend())
            continue;
        const RecentWindow& shown = m_windows[*previous];
        // A changed title, frame or on-screen flag under the same key drops only the capture time,
        // so the next refreshing pass treats the picture as stale.
        if ((shown.title != window.title || shown.frame != window.frame || shown.isOnscreen != window.isOnscreen)
            && shown.previewCacheKey() == mergedKeys.last())
            m_previewLastCapturedAt.remove(mergedKeys.last());
    }
    const QSet<QString> keptKeys(mergedKeys.cbegin(), mergedKeys.cend());
    // Capture times for keys no longer listed are dropped; the picture cache itself is left to its
    // own count limit.
    m_previewLastCapturedAt.removeIf([&keptKeys](const auto& entry) { return !keptKeys.contains(entry.key()); });

    const std::optional<quint32> selectedBefore = m_selectedWindowID;
    const bool wasAwaitingPresentationSnapshot = m_isAwaitingPresentationSnapshot;
    // An unchanged list publishes nothing: no window, preview or selection signal.
    if (!matchesSnapshot(merged)) {
        QHash<quint32, QImage> images;
        images.reserve(merged.size());
        for (qsizetype i = 0; i < merged.size(); ++i) {
            const RecentWindow& window = merged[i];
            // A cached picture for the exact key comes first.
            if (std::optional<QImage> cached = m_previewCache.value(mergedKeys[i])) {
                images.insert(window.id, *cached);
                continue;
            }
            // The picture shown for the same number of the same process until a capture replaces it.
            const auto previous = previousIndex.constFind(window.id);
            // Otherwise the old picture for that number carries over only within the same process,
            // so a number reused by another process shows no picture.
            if (previous != previousIndex.cend()
                && m_windows[*previous].runningApplication.processID == window.runningApplication.processID)
                if (const auto image = m_previewImages.constFind(window.id); image != m_previewImages.cend())
                    images.insert(window.id, *image);
        }
        m_windows = merged;
        // Pictures of numbers no longer listed are dropped here.
        m_previewImages = std::move(images);
        Q_EMIT windowsChanged(m_windows);
        Q_EMIT previewImagesChanged(m_previewImages);

        m_selection.updateWindowCount(m_windows.size());
        // Under an open switcher the selection stays on its window; the first list of a
        // presentation places it by the pending offset instead.
        if (selectedBefore && !wasAwaitingPresentationSnapshot) {
            const auto selected = std::find_if(m_windows.cbegin(), m_windows.cend(), [&](const RecentWindow& window) {
                return window.id == *selectedBefore;
            });
            const qint64 position = selected - m_windows.cbegin();
            // When the selected window has left the list, the index stays where the count update
            // put it.
            if (selected != m_windows.cend() && position < m_selection.windowCount)
                m_selection.selectedIndex = position;
        }
        publishSelection();
    }
    // Runs also for an unchanged list, so the first read still turns loading into ready or empty.
    setLoadState(merged.isEmpty() ? LoadState::empty : LoadState::ready);
    // Cleared on every merge, so only the first list after prepare counts as the presentation's.
    m_isAwaitingPresentationSnapshot = false;
    // Captures only missing pictures, not stale cached ones; queues nothing while no presentation
    // captures.
    schedulePreviewRefresh(m_windows, false);
}

bool RecentWindowsStore::matchesSnapshot(const QList<RecentWindow>& list) const
{
    // Lists of different lengths compare unequal; the app is compared only by id, and the
    // window-service record only through the preview key.
    return std::equal(m_windows.cbegin(), m_windows.cend(), list.cbegin(), list.cend(),
                      [](const RecentWindow& a, const RecentWindow& b) {
                          return a.id == b.id && a.title == b.title && a.app.id == b.app.id && a.frame == b.frame
                              && a.isOnscreen == b.isOnscreen && a.previewCacheKey() == b.previewCacheKey();
                      });
}

void RecentWindowsStore::promoteActiveWindowInCachedSnapshot()
{
    if (!m_activeWindowIDForPresentation)
        return;
    const quint32 active = *m_activeWindowIDForPresentation;
    const auto found = std::find_if(m_windows.cbegin(), m_windows.cend(),
                                    [active](const RecentWindow& window) { return window.id == active; });
    if (found == m_windows.cend())
        return;
    const qsizetype position = found - m_windows.cbegin();
    // Recorded even when the window is already first, so the recency order agrees with the cached
    // list.
    m_recentOrder.record(active, idsOf(m_windows));
    if (position > 0) {
        // E.g. with the active window at index 2 of [A, B, C], the list becomes [C, A, B] and is
        // announced.
        m_windows.move(position, 0);
        Q_EMIT windowsChanged(m_windows);
    }
}

// ---- previews ----

void RecentWindowsStore::schedulePreviewRefresh(const QList<RecentWindow>& windows, bool refreshCachedImages)
{
    if (!m_isPreviewCaptureEnabled || !m_hasScreenCaptureAccess)
        return;
    // The selected window's picture is asked for first: it is the card the user looks at.
    QList<RecentWindow> ordered = windows;
    if (m_selectedWindowID) {
        const quint32 selected = *m_selectedWindowID;
        const auto found = std::find_if(ordered.cbegin(), ordered.cend(),
                                        [selected](const RecentWindow& window) { return window.id == selected; });
        if (found != ordered.cend())
            ordered.move(found - ordered.cbegin(), 0);
    }
    // Wall time, because capture times are stored in it.
    const double now = m_clock.wallTime();
    // Read once, so every capture queued in this pass carries the generation current now.
    const quint64 generation = m_previewCaptureGeneration;
    for (const RecentWindow& window : std::as_const(ordered)) {
        const QString key = window.previewCacheKey();
        const bool cached = m_previewCache.contains(key);
        const auto last = m_previewLastCapturedAt.constFind(key);
        // Stale means never captured, or captured at least previewRefreshInterval seconds ago,
        // e.g. 7 s ago against the 5 s interval.
        const bool stale = last == m_previewLastCapturedAt.cend() || now - *last >= previewRefreshInterval;
        // A cached picture is kept unless this pass refreshes cached pictures and it is stale; an
        // uncached window is always captured.
        if (cached && !(refreshCachedImages && stale))
            continue;
        if (m_previewRequestsInFlight.contains(key))
            continue;
        // A fresh token ties the later clean-up and delivery to this one request.
        const QUuid token = QUuid::createUuid();
        m_previewRequestsInFlight.insert(key, token);
        queuePreviewCapture(window, key, token, generation);
    }
}

void RecentWindowsStore::queuePreviewCapture(const RecentWindow& window, const QString& key, const QUuid& token,
                                             quint64 generation)
{
    // The capture reads only what it carries; the provider outlives the store and its queue.
    const QPointer<RecentWindowsStore> self(this);
    const KeymapWindowProvider* provider = &m_windowProvider;
    Scheduler* main = &m_scheduler;
    // A copy of the current token: stopPreviewCapture cancels it before replacing the member, so
    // this capture sees the cancellation.
    const CancellationToken cancelled = m_previewWorkToken;
    m_previewQueue.async([self, provider, main, cancelled, window, key, token, generation] {
        // Checked again after the slow capture, so a picture finished after a stop is not posted.
        if (!cancelled.isCancelled()) {
            std::optional<QImage> picture = provider->previewImage(window.id, previewMaximumSize);
            if (picture && !picture->isNull() && !cancelled.isCancelled())
                main->post([self, key, token, window, generation, picture = std::move(*picture)] {
                    if (self)
                        self->deliverPreview(window, key, token, generation, picture);
                });
        }
        // Posted after the delivery, so it always runs after it.
        main->post([self, key, token] {
            // Only this request's entry is removed; a newer request for the key has another token
            // and stays.
            if (self && self->m_previewRequestsInFlight.value(key) == token)
                self->m_previewRequestsInFlight.remove(key);
        });
    });
}

void RecentWindowsStore::deliverPreview(const RecentWindow& window, const QString& key, const QUuid& token,
                                        quint64 generation, const QImage& picture)
{
    // Drops a capture from an earlier presentation, or one that finished after a stop.
    if (!m_isPreviewCaptureEnabled || m_previewCaptureGeneration != generation)
        return;
    // Also dropped when its in-flight entry was cleared or replaced by a newer request.
    if (m_previewRequestsInFlight.value(key) != token)
        return;
    // The number may now belong to another window record (another process or window identity).
    const auto shown = std::find_if(m_windows.cbegin(), m_windows.cend(),
                                    [&window](const RecentWindow& candidate) { return candidate.id == window.id; });
    if (shown == m_windows.cend() || shown->previewCacheKey() != key)
        return;
    // The cache is written only after the key check, so a picture never lands under a key the
    // number no longer has.
    m_previewCache.insert(key, picture);
    m_previewLastCapturedAt.insert(key, m_clock.wallTime());
    // The published images are keyed by window number, while the cache and the capture times are
    // keyed by preview key.
    m_previewImages.insert(window.id, picture);
    Q_EMIT previewImagesChanged(m_previewImages);
}

} // namespace quillora
