/*
 * Holds the tab switcher's model: per-browser caches of tab sections and paired windows, a recency
 * order, and the published sections, visible tabs, selection, search text and previews. While
 * monitoring, a recorder polls the frontmost supported browser and reads it in full when its front
 * tab changes or settles. A presentation runs prepare, per-browser reads on the scripting queue
 * answered through applyPresentationSnapshot and setStatus into publish, then planPreviewsIfReady
 * for captures, a sweep and web fetches, and ends with finishPresentation. Queued work posts back
 * through the scheduler; a QPointer drops answers for a destroyed store, and generation counters
 * drop those of an earlier recorder or presentation.
 */
#include "tabs/BrowserTabStore.h"

#include "base/TextServices.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "catalog/ApplicationItem.h"
#include "catalog/PinyinKey.h"
#include "catalog/SearchTextMatcher.h"
#include "platform/FileManager.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabCurlWebTransport.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabSnapshotBuilder.h"
#include "tabs/BrowserTabWebPreviewPolicy.h"
#include "tabs/BrowserWebApp.h"
#include "tabs/BrowserWindowMatcher.h"
#include "tabs/BrowserWindowOcclusion.h"
#include "windows/KeymapWindowProvider.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowListValues.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <utility>

namespace quillora {

// Logs at info level and above unless configured otherwise; the one message here is written when a
// close is abandoned.
Q_LOGGING_CATEGORY(lcBrowserTabs, "Quillora.BrowserTabs", QtInfoMsg)

BrowserTabStore::Snapshot BrowserTabStore::loadSnapshot(const BrowserTabScripting& scripting,
                                                        const platform::Platform& platform,
                                                        const SupportedBrowser& browser, platform::ProcessID processID)
{
    // The scripting layer checks the queue and that the process still is this browser before it
    // sends anything.
    const auto windows = scripting.snapshot(browser, processID);
    // A failed read ends here with the error and no windows; nothing is listed or matched.
    if (!windows.hasValue())
        return {windows.error(), {}};
    const QList<BrowserTabSection> sections =
        BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value());

    // One read of the list, split: the browser's own windows and every other process's.
    QList<DiscoveredWindow> own;
    QList<DiscoveredWindow> further;
    // One listing, split by owner: the browser's windows go to the matcher as its own, every other
    // process's as the rest.
    for (const DiscoveredWindow& window : WindowDiscoveryProvider(*platform.windowServer).allWindows())
        (window.processID == processID ? own : further).append(window);

    const platform::Workspace& workspace = *platform.workspace;
    // Gives the matcher the bundle of another window's process; a process that is gone, terminated
    // or without a bundle identifier answers none.
    const auto bundleIdentifierOfProcess = [&workspace](platform::ProcessID pid) -> std::optional<QString> {
        const auto app = workspace.runningApplication(pid);
        if (!app || app->isTerminated || app->bundleIdentifier.isEmpty())
            return std::nullopt;
        return app->bundleIdentifier;
    };
    // The sections and the pairing keyed by window id come from one moment, so a caller caches
    // both together.
    return {sections,
            BrowserWindowMatcher::match(sections, own, windowMatchTolerance, further, browser.bundleIdentifier,
                                        bundleIdentifierOfProcess)};
}

namespace {

/// The scripting a queued job uses: a copy, since the job may outlive the store. It points only
/// at platform objects and the queue, which outlive the store.
std::shared_ptr<const BrowserTabScripting> jobScripting(const BrowserTabScripting& scripting)
{
    // Each job captures the shared pointer, so the copy lives until the last step holding it has
    // run, whatever happens to the store meanwhile.
    return std::make_shared<const BrowserTabScripting>(scripting);
}

// With newlinesToo any QChar::isSpace counts, newlines and tabs included; without it only space
// and tab do, so a newline is content. Empty text is blank.
bool isBlank(const QString& text, bool newlinesToo)
{
    for (const QChar c : text) {
        const bool blank = newlinesToo ? c.isSpace() : (c == QLatin1Char(' ') || c == QLatin1Char('\t'));
        if (!blank)
            return false;
    }
    return true;
}

QList<BrowserTab> allTabs(const QList<BrowserTabSection>& sections)
{
    QList<BrowserTab> tabs;
    for (const BrowserTabSection& section : sections)
        tabs.append(section.tabs);
    return tabs;
}

bool isRegularBrowser(const std::optional<platform::RunningApplication>& app)
{
    // Only a live application with the regular activation policy passes; accessory and background
    // processes are left out. The bundle identifier is not checked here.
    return app && !app->isTerminated && app->activationPolicy == platform::ActivationPolicy::Regular;
}

} // namespace

// Without an injected transport the store builds its own curl transport and hands it to the
// fetcher, so m_webTransport must be constructed before m_webFetcher, which dereferences it. A
// preview directory given in the services wins over the workspace's default.
BrowserTabStore::BrowserTabStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                                 std::function<bool()> backgroundCaptureEnabled,
                                 std::function<bool()> webPreviewsEnabled, const Services& services, QObject* parent)
    : QObject(parent),
      m_appStore(appStore),
      m_centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      m_backgroundCaptureEnabled(std::move(backgroundCaptureEnabled)),
      m_webPreviewsEnabled(std::move(webPreviewsEnabled)),
      m_services(services),
      m_scripting(services.platform, services.scriptingQueue),
      m_cache(std::make_unique<BrowserTabPreviewCache>(
          services.previewDirectory ? services.previewDirectory
                                    : BrowserTabPreviewCache::defaultDirectory(*services.platform.workspace),
          services.scheduler, services.clock, services.queueMode)),
      m_webTransport(services.webTransport ? nullptr
                                           : std::make_unique<BrowserTabCurlWebTransport>(services.scheduler)),
      m_webFetcher(std::make_unique<BrowserTabWebPreviewFetcher>(
          services.webTransport ? *services.webTransport : *m_webTransport, services.scheduler, services.clock,
          services.queueMode)),
      m_captureQueue(QString::fromLatin1(captureQueueLabel), 1, services.scheduler, services.queueMode),
      m_residency(*services.platform.accessibility, *services.platform.permissions, *services.platform.processes),
      m_pinyinQueue(QString::fromLatin1(pinyinQueueLabel), 1, services.scheduler, services.queueMode)
{ }

// Each posted step holds only a QPointer to the store, so after this runs they find it null and
// return.
BrowserTabStore::~BrowserTabStore()
{
    // Answers still on their way find the store gone and are dropped.
    stopMonitoring();
}

// The published sections flattened in section then tab order, not the recency order of the visible
// tabs.
QList<BrowserTab> BrowserTabStore::tabs() const
{
    return allTabs(m_sections);
}

std::optional<BrowserTab> BrowserTabStore::selectedTab() const
{
    // Looked up among the visible tabs only: a selected id that the search filtered out gives
    // none.
    if (!m_selectedTabID)
        return std::nullopt;
    for (const BrowserTab& tab : m_visibleTabs) {
        if (tab.id == *m_selectedTabID)
            return tab;
    }
    return std::nullopt;
}

bool BrowserTabStore::clearSearch()
{
    // Reports whether anything was cleared, so a caller can tell a no-op apart.
    if (m_searchText.isEmpty())
        return false;
    setSearchText(QString());
    return true;
}

void BrowserTabStore::cancelSweep(const std::optional<QString>& windowKey)
{
    // Dropping the handle right after cancel makes a non-null m_sweep mean a sweep is running; the
    // progress callback in startSweep checks it to ignore late reports.
    if (m_sweep) {
        m_sweep->cancel(windowKey);
        m_sweep.reset();
    }
    if (m_sweepProgress)
        setSweepProgress(std::nullopt);
}

// Monitoring and the background recorder

std::optional<QString> BrowserTabStore::frontWindowSignature(const platform::WindowServer& windowServer,
                                                             platform::ProcessID processID)
{
    // On-screen windows only, desktop elements excluded; the window list comes front to back, so
    // the first match below is the process's front window.
    const auto info = windowServer.copyWindowInfo(
        platform::WindowServer::ListOptionOnScreenOnly | platform::WindowServer::ListExcludeDesktopElements, 0);
    // A failed copy, or an answer that is not a list, gives none, which the recorder compares like
    // any other signature.
    if (!info || info->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& item : info->toList()) {
        const QVariantMap entry = item.toMap();
        const auto owner = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowOwnerPID")));
        const auto layer = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowLayer")));
        // Skips other processes' windows and every window off layer 0, the normal window layer, so
        // menus and panels do not count.
        if (!owner || *owner != processID || !layer || *layer != 0)
            continue;
        const auto number = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowNumber")));
        const QVariant name = entry.value(QStringLiteral("kCGWindowName"));
        // Window number and title joined by '|': window 4210 titled "Inbox" gives "4210|Inbox". A
        // missing number reads 0 and a non-string title as empty, so a tab change that alters the
        // window title alters the signature.
        return QStringLiteral("%1|%2")
            .arg(number.value_or(0))
            .arg(name.typeId() == QMetaType::QString ? name.toString() : QString());
    }
    // None when the process shows no normal window on screen.
    return std::nullopt;
}

void BrowserTabStore::startMonitoring()
{
    // A second call would connect the signals twice; the flag makes later calls return.
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;
    platform::Workspace* workspace = m_services.platform.workspace;
    // Connected with this as context, so the connections also end with the store; stopMonitoring
    // disconnects them sooner.
    m_workspaceConnections.append(connect(workspace, &platform::Workspace::didActivateApplication, this,
                                          [this](const platform::RunningApplication& application) {
                                              // An activation without an application carries none.
                                              if (application.processID == 0)
                                                  handleActivation(std::nullopt);
                                              else
                                                  handleActivation(application);
                                          }));
    m_workspaceConnections.append(
        connect(workspace, &platform::Workspace::didTerminateApplication, this, &BrowserTabStore::handleTermination));
    // Handles the application already in front, so a browser frontmost when monitoring starts is
    // recorded without waiting for the next activation.
    handleActivation(workspace->frontmostApplication());
}

void BrowserTabStore::stopMonitoring()
{
    // Every step is a no-op when nothing runs, so this may be called repeatedly, and from the
    // destructor.
    m_isMonitoring = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_workspaceConnections))
        disconnect(connection);
    m_workspaceConnections.clear();
    stopRecorder();
    cancelSweep(std::nullopt);
}

void BrowserTabStore::handleActivation(const std::optional<platform::RunningApplication>& application)
{
    // The program's own panels come and go in front of the browser without leaving it.
    if (!application || application->processID == m_services.platform.workspace->currentApplication().processID)
        return;
    // Removed first, then put in front, so the list holds each bundle once, most recent first;
    // resolveTargets ranks browsers by it.
    if (const auto browser = SupportedBrowser::matching(application->bundleIdentifier)) {
        m_recentBrowserBundleIDs.removeAll(browser->bundleIdentifier);
        m_recentBrowserBundleIDs.prepend(browser->bundleIdentifier);
        // Moving from one supported browser to another restarts the recorder on the new one
        // without the leave-time read below.
        startRecorder(*browser, *application);
        return;
    }
    // Read the state the user left the browser in, unless it was read just now.
    if (m_recorder.browser && m_recorder.application
        && m_services.clock.uptime() - m_recorder.lastRecordedAt > leaveRecordInterval)
        record(*m_recorder.browser, *m_recorder.application);
    // record took the generation before this bumps it; its answer is still stored, as explained in
    // record.
    stopRecorder();
}

void BrowserTabStore::handleTermination(const platform::RunningApplication& application)
{
    // An application without a bundle identifier has no entry in the per-browser caches.
    if (!application.bundleIdentifier.isEmpty()) {
        m_sectionsByBrowser.remove(application.bundleIdentifier);
        m_capturableWindowsByBrowser.remove(application.bundleIdentifier);
    }
    // Recency entries are dropped by process id; the caches above are keyed by bundle instead.
    m_recency.remove(application.processID);
}

void BrowserTabStore::startRecorder(const SupportedBrowser& browser, const platform::RunningApplication& application)
{
    // Stopping first bumps the generation and cancels an earlier timer, so at most one recorder
    // runs.
    stopRecorder();
    if (!m_isMonitoring)
        return;
    m_recorder.browser = browser;
    m_recorder.application = application;
    // A permission granted earlier in this run skips the check; the set is only ever added to
    // here.
    if (m_grantedAutomationBundleIDs.contains(browser.bundleIdentifier)) {
        beginPolling(browser, application);
        return;
    }
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    // Never asks: the recorder must not put a consent prompt in front of the user.
    m_services.scriptingQueue.async([self, main, scripting, browser, application] {
        // Any answer other than granted leaves the recorder idle until the browser is activated
        // again.
        if (scripting->automationPermission(browser, application.processID, false)
            != BrowserTabScripting::AutomationPermission::granted)
            return;
        main->post([self, browser, application] {
            if (!self)
                return;
            self->m_grantedAutomationBundleIDs.insert(browser.bundleIdentifier);
            // beginPolling re-checks the recorder, which may have moved on while this answer
            // travelled.
            self->beginPolling(browser, application);
        });
    });
}

// A timer already set also refuses the start, so two grants for one activation make one timer.
void BrowserTabStore::beginPolling(const SupportedBrowser& browser, const platform::RunningApplication& application)
{
    // The recorder may have moved on to another browser, or stopped, while permission was asked.
    if (m_recorder.browser != browser || !m_recorder.application
        || m_recorder.application->processID != application.processID || m_recorder.timer)
        return;
    QPointer<BrowserTabStore> self(this);
    // The timer holds only a QPointer, so a tick after the store is gone does nothing;
    // stopRecorder cancels it.
    m_recorder.timer = m_services.scheduler.repeating(m_recorderPollInterval, [self] {
        if (self)
            self->pollRecorder();
    });
    // Polls once now instead of waiting a full interval.
    pollRecorder();
}

void BrowserTabStore::pollRecorder()
{
    // Skips while a presentation runs, leaving the scripting queue to it, and while an earlier
    // check is still out, so a slow browser does not stack up reads.
    if (!m_recorder.browser || !m_recorder.application || m_isPresenting || m_recorder.isCheckingActivity)
        return;
    const SupportedBrowser browser = *m_recorder.browser;
    const platform::RunningApplication application = *m_recorder.application;
    // A browser that quit or went to the background is not asked; the timer keeps firing and tries
    // again later.
    if (hasTerminated(application.processID) || !isFrontmost(application.processID))
        return;
    m_recorder.isCheckingActivity = true;
    // stopRecorder bumps the counter, so an answer from an earlier recorder is dropped below; the
    // reset state has already cleared isCheckingActivity.
    const quint64 generation = m_recorderGeneration;
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    m_services.scriptingQueue.async([self, main, scripting, browser, application, generation] {
        const auto read = scripting->frontTabActivity(browser, application.processID);
        // A failed read becomes none, which counts as a change from any known activity.
        std::optional<BrowserTabActivity> activity;
        if (read.hasValue())
            activity = read.value();
        main->post([self, browser, application, generation, activity] {
            if (!self || generation != self->m_recorderGeneration)
                return;
            self->m_recorder.isCheckingActivity = false;
            // Re-checked on arrival: the switcher may have opened, or the user left the browser,
            // while the read ran.
            if (!self->m_isPresenting && self->isFrontmost(application.processID))
                self->applyRecorderActivity(activity, browser, application);
        });
    });
}

void BrowserTabStore::applyRecorderActivity(const std::optional<BrowserTabActivity>& activity,
                                            const SupportedBrowser& browser,
                                            const platform::RunningApplication& application)
{
    // None after none is no change; a failed read after a successful one is.
    const bool changed = activity != m_recorder.activity;
    m_recorder.activity = activity;

    // The switch counts at once, from the cached tabs, before the browser is read again.
    if (changed && activity) {
        // By scripting id when the activity carries one, else by window id and 1-based index.
        const auto matches = [&](const BrowserTab& tab) {
            return activity->scriptingID ? tab.scriptingID == activity->scriptingID
                                         : tab.windowID == activity->windowID && tab.tabIndex == activity->tabIndex;
        };
        // The cached sections of the last full read may be stale: a tab not found here is counted
        // later, when record sees it active.
        const QList<BrowserTab> cached = allTabs(m_sectionsByBrowser.value(browser.bundleIdentifier));
        const auto tab = std::find_if(cached.cbegin(), cached.cend(), matches);
        if (tab != cached.cend())
            m_recency.recordUse(*tab, application.processID);
    }

    // The front window's number and title are compared as well; a change there, or in the
    // activity, starts a delayed full read.
    const auto signature = frontWindowSignature(*m_services.platform.windowServer, application.processID);
    // Nothing changed: a full read still runs once m_recorderRefreshInterval has passed since the
    // last, unless a settle read is pending.
    if (!changed && signature == m_recorder.signature) {
        if (!m_recorder.pendingWorkItem
            && m_services.clock.uptime() - m_recorder.lastRecordedAt >= m_recorderRefreshInterval)
            record(browser, application);
        return;
    }

    // Rapid changes keep postponing the full read until the front tab stays put.
    m_recorder.signature = signature;
    // Each change cancels the pending read and posts a new one, so changes at 0 s and 0.2 s with a
    // settle delay d give one read at 0.2 s + d.
    if (m_recorder.pendingWorkItem)
        m_recorder.pendingWorkItem->cancel();
    QPointer<BrowserTabStore> self(this);
    m_recorder.pendingWorkItem = m_services.scheduler.postAfter(m_recorderSettleDelay, [self, browser, application] {
        if (!self)
            return;
        // Cleared before reading, so the refresh check sees no pending item.
        self->m_recorder.pendingWorkItem.reset();
        self->record(browser, application);
    });
}

void BrowserTabStore::record(const SupportedBrowser& browser, const platform::RunningApplication& application)
{
    // One read at a time; none while presenting and none for a process that has quit.
    if (m_recorder.isRecording || m_isPresenting || hasTerminated(application.processID))
        return;
    m_recorder.isRecording = true;
    // Stamped when the read starts, so the refresh and leave intervals count from the start of a
    // read, not from its answer.
    m_recorder.lastRecordedAt = m_services.clock.uptime();
    const quint64 generation = m_recorderGeneration;
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    const platform::Platform* platform = &m_services.platform;
    m_services.scriptingQueue.async([self, main, scripting, platform, browser, application, generation] {
        // Blocks the scripting queue until the browser has answered.
        const Snapshot snapshot = loadSnapshot(*scripting, *platform, browser, application.processID);
        main->post([self, snapshot, browser, application, generation] {
            if (!self)
                return;
            // After a stop the state was emptied already; the answer itself is still worth keeping
            // (the read made on leaving a browser arrives after the stop).
            if (generation == self->m_recorderGeneration)
                self->m_recorder.isRecording = false;
            const platform::ProcessID processID = application.processID;
            // Dropped while presenting, after the process quit, or when the read failed; the
            // caches then keep their earlier content.
            if (self->m_isPresenting || self->hasTerminated(processID) || !snapshot.sections.hasValue())
                return;
            const QList<BrowserTabSection>& sections = snapshot.sections.value();
            // Both caches and the recency are updated from this one read.
            self->m_capturableWindowsByBrowser.insert(browser.bundleIdentifier, snapshot.windows);
            self->m_sectionsByBrowser.insert(browser.bundleIdentifier, sections);
            // Recency is reconciled against every tab just read for this process.
            self->m_recency.reconcile(allTabs(sections), processID);
            // The first reported window's active tab counts as used, and only while the browser is
            // still in front.
            if (!sections.isEmpty() && self->isFrontmost(processID)) {
                if (const auto active = sections.first().activeTab())
                    self->m_recency.recordUse(*active, processID);
            }
            // Captures each paired on-screen window's active tab for the preview cache.
            self->captureVisibleTabs(sections, browser);
        });
    });
}

void BrowserTabStore::stopRecorder()
{
    // Bumping the generation makes every answer still on its way to this recorder stale.
    ++m_recorderGeneration;
    if (m_recorder.timer)
        m_recorder.timer->cancel();
    if (m_recorder.pendingWorkItem)
        m_recorder.pendingWorkItem->cancel();
    // lastRecordedAt survives the reset, so leaving a browser soon after its last read does not
    // read it again, even across a stop and start.
    const double lastRecordedAt = m_recorder.lastRecordedAt;
    m_recorder = RecorderState();
    m_recorder.lastRecordedAt = lastRecordedAt;
}

bool BrowserTabStore::hasTerminated(platform::ProcessID processID) const
{
    const auto app = m_services.platform.workspace->runningApplication(processID);
    // An unknown process counts as terminated.
    return !app || app->isTerminated;
}

bool BrowserTabStore::isFrontmost(platform::ProcessID processID) const
{
    const auto front = m_services.platform.workspace->frontmostApplication();
    // False when no application is in front.
    return front && front->processID == processID;
}

// Presentation

void BrowserTabStore::prepare()
{
    // A new generation makes answers meant for an earlier presentation fail the checks in
    // setStatus, the planning answer and the sweep.
    ++m_presentationGeneration;
    m_isPresenting = true;
    m_userMovedSelection = false;
    // A frozen copy orders this presentation's grid, so the recorder's uses do not reorder tabs
    // under the user; only the front browser's active tab is added to it, before the user moves.
    m_presentationRecency = m_recency;

    const platform::Workspace& workspace = *m_services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    m_presentationFrontmostProcessID.reset();
    // Kept only when the front application is a supported browser; its active tab then becomes the
    // most recent.
    if (frontmost && SupportedBrowser::matching(frontmost->bundleIdentifier))
        m_presentationFrontmostProcessID = frontmost->processID;

    m_hasPlannedPreviews = false;
    // Cleared directly, not through setSearchText, so no filter runs over the earlier
    // presentation's tabs.
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    setHasScreenCaptureAccess(m_services.platform.permissions->canCaptureScreen());

    // record would return at once while presenting, so a pending settle read is cancelled here
    // rather than left to fire.
    if (m_recorder.pendingWorkItem) {
        m_recorder.pendingWorkItem->cancel();
        m_recorder.pendingWorkItem.reset();
    }
    cancelSweep(std::nullopt);

    // Only browsers read during this presentation count as fresh; preview planning and icon
    // fetches skip the cached sections of the others.
    m_freshBundleIDs.clear();
    m_keptWindow.reset();
    setHibernatedTabIDs({});
    setPlayingTabIDs({});

    m_targets.clear();
    QStringList order;
    QHash<QString, BrowserInfo> infos;
    // Every target starts loading; infos takes each bundle's name and icon once.
    for (const auto& [browser, application] : resolveTargets()) {
        m_targets.append({browser, application, TargetStatus::loading});
        order.append(browser.bundleIdentifier);
        if (!infos.contains(browser.bundleIdentifier)) {
            // Falls back to the bundle identifier without a localized name, and to a null icon
            // without a bundle path.
            const QString name =
                application.localizedName.isEmpty() ? browser.bundleIdentifier : application.localizedName;
            const QImage icon =
                application.bundlePath.isEmpty() ? QImage() : workspace.iconForFile(application.bundlePath);
            infos.insert(browser.bundleIdentifier, {name, icon});
        }
    }
    setBrowserOrder(order);
    setBrowsers(infos);
    updateTargetSummaries();

    if (!m_targets.isEmpty()) {
        // Shows the cached sections of every loading browser at once, selection reset, before any
        // read has answered.
        publishMergedSections(true);
        updateLoadState();
        // The reads go out after the first publish, so the grid is filled while they run.
        refreshForPresentation();
    } else {
        // An empty publish resets the selection and drops every preview.
        publish({}, true);
        setLoadState(LoadState::noBrowser);
        // No browser to wait for.
        planPreviewsIfReady();
    }
}

QList<std::pair<SupportedBrowser, platform::RunningApplication>> BrowserTabStore::resolveTargets() const
{
    const platform::Workspace& workspace = *m_services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    // A supported regular browser in front is the only target; other running browsers are not
    // read.
    if (isRegularBrowser(frontmost)) {
        if (const auto browser = SupportedBrowser::matching(frontmost->bundleIdentifier))
            return {{*browser, *frontmost}};
    }

    QList<platform::RunningApplication> running;
    // Otherwise every running regular browser, one application per table entry: the first running
    // instance found wins.
    for (const platform::RunningApplication& app : workspace.runningApplications()) {
        if (isRegularBrowser(app))
            running.append(app);
    }
    const QList<SupportedBrowser>& table = SupportedBrowser::all();
    QList<std::pair<SupportedBrowser, platform::RunningApplication>> targets;
    for (const SupportedBrowser& browser : table) {
        for (const platform::RunningApplication& app : running) {
            if (app.bundleIdentifier == browser.bundleIdentifier) {
                targets.append({browser, app});
                break;
            }
        }
    }
    // Most recently activated first; the others in table order.
    const auto rank = [&](const SupportedBrowser& browser) {
        // The place in the recent list, or the list's size plus the table row for browsers never
        // activated: with recent [B, A] and table [A, B, C], B ranks 0, A 1 and C 2 + 2 = 4.
        const qsizetype recent = m_recentBrowserBundleIDs.indexOf(browser.bundleIdentifier);
        if (recent >= 0)
            return recent;
        const qsizetype row = table.indexOf(browser);
        return m_recentBrowserBundleIDs.size() + (row >= 0 ? row : table.size());
    };
    // stable_sort keeps table order among equal ranks.
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return targets;
}

void BrowserTabStore::refreshForPresentation()
{
    // Answers carry this generation, so a later presentation can reject them.
    const quint64 generation = m_presentationGeneration;
    ConsentList browsers;
    for (const PresentationTarget& target : m_targets)
        browsers.append({target.browser, target.application.processID});

    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    const platform::Platform* platform = &m_services.platform;
    // One block asks the browsers one at a time; each answer goes back as soon as it is ready,
    // so a slow browser does not hold back the others' tabs.
    m_services.scriptingQueue.async([self, main, scripting, platform, browsers, generation] {
        // Browsers that would need a prompt, asked together in one later job.
        ConsentList consent;
        for (const auto& [browser, processID] : browsers) {
            // The permission test re-checks that the process still is this browser.
            const auto permission = scripting->automationPermission(browser, processID, false);
            // A granted browser is read at once and its answer posted before the next browser is
            // asked.
            if (permission == BrowserTabScripting::AutomationPermission::granted) {
                const Snapshot snapshot = loadSnapshot(*scripting, *platform, browser, processID);
                main->post([self, snapshot, browser, generation] {
                    if (!self)
                        return;
                    // Recorded even for a stale presentation: the permission itself still holds.
                    self->m_grantedAutomationBundleIDs.insert(browser.bundleIdentifier);
                    self->applyPresentationSnapshot(snapshot.sections, snapshot.windows, browser, generation);
                });
            } else if (permission == BrowserTabScripting::AutomationPermission::consentRequired) {
                // Its status stays loading: the user is asked once, after the last browser.
                consent.append({browser, processID});
            } else {
                // Anything neither granted, consent-required nor not-running is shown as denied.
                const TargetStatus status = permission == BrowserTabScripting::AutomationPermission::notRunning
                    ? TargetStatus::notRunning
                    : TargetStatus::denied;
                main->post([self, status, browser, generation] {
                    if (self)
                        self->setStatus(status, browser, generation);
                });
            }
        }
        // Nothing to ask: the loop's posts have settled every target.
        if (consent.isEmpty())
            return;
        main->post([self, consent, generation] {
            // A presentation that ended meanwhile gets no prompt.
            if (!self || generation != self->m_presentationGeneration)
                return;
            if (self->onAutomationPromptWillAppear)
                self->onAutomationPromptWillAppear();
            // The callback may have destroyed the store's owner.
            if (self)
                self->requestAutomationPermission(consent);
        });
    });
}

void BrowserTabStore::applyPresentationSnapshot(const BrowserTabScriptingResult<QList<BrowserTabSection>>& result,
                                                const QHash<QString, DiscoveredWindow>& windows,
                                                const SupportedBrowser& browser, quint64 generation)
{
    if (!result.hasValue()) {
        const BrowserTabScriptingError& error = result.error();
        // notRunning and automationDenied map to their own statuses; every other error kind to
        // failed.
        const TargetStatus status = error.kind == BrowserTabScriptingError::Kind::notRunning ? TargetStatus::notRunning
            : error.kind == BrowserTabScriptingError::Kind::automationDenied                 ? TargetStatus::denied
                                                                                             : TargetStatus::failed;
        setStatus(status, browser, generation);
        return;
    }
    const QList<BrowserTabSection>& sections = result.value();
    // A late answer still refreshes what the next presentation shows first.
    m_capturableWindowsByBrowser.insert(browser.bundleIdentifier, windows);
    m_sectionsByBrowser.insert(browser.bundleIdentifier, sections);
    // Marks the browser as read during this presentation, for preview planning and icon fetches.
    m_freshBundleIDs.insert(browser.bundleIdentifier);
    // Past this point only the presentation that asked is updated.
    if (!m_isPresenting || generation != m_presentationGeneration)
        return;

    // The first target of this browser; the break stops after it.
    for (const PresentationTarget& target : std::as_const(m_targets)) {
        if (target.browser != browser)
            continue;
        const platform::ProcessID processID = target.application.processID;
        m_recency.reconcile(allTabs(sections), processID);
        // The tab the user was looking at in the frontmost browser is the most recent one.
        if (!sections.isEmpty() && m_presentationFrontmostProcessID == processID) {
            // In the browser that was in front when the switcher opened, the first section's
            // active tab becomes most recent.
            if (const auto active = sections.first().activeTab()) {
                m_recency.recordUse(*active, processID);
                // The presentation copy changes only until the user moves the selection, so the
                // grid stays put once they act.
                if (!m_userMovedSelection)
                    m_presentationRecency.recordUse(*active, processID);
            }
        }
        break;
    }
    captureVisibleTabs(sections, browser);
    // Marking the target loaded is what republishes the merged sections.
    setStatus(TargetStatus::loaded, browser, generation);
}

void BrowserTabStore::setStatus(TargetStatus status, const SupportedBrowser& browser, quint64 generation)
{
    // A status for an ended or later presentation is ignored.
    if (!m_isPresenting || generation != m_presentationGeneration)
        return;
    const auto target = std::find_if(m_targets.begin(), m_targets.end(),
                                     [&](const PresentationTarget& t) { return t.browser == browser; });
    if (target == m_targets.end())
        return;
    target->status = status;
    updateTargetSummaries();
    // The selection is reset to the first tab only until the user has moved it.
    publishMergedSections(!m_userMovedSelection);
    updateLoadState();
    // Preview planning starts once the last target has left loading.
    planPreviewsIfReady();
}

QStringList BrowserTabStore::targetNames(TargetStatus status) const
{
    QStringList names;
    for (const PresentationTarget& target : m_targets) {
        if (target.status != status)
            continue;
        const auto info = m_browsers.constFind(target.browser.bundleIdentifier);
        // In target order, with the name from browsers, or the bundle identifier when none was
        // recorded.
        names.append(info != m_browsers.cend() ? info->name : target.browser.bundleIdentifier);
    }
    return names;
}

void BrowserTabStore::updateTargetSummaries()
{
    setDeniedBrowserNames(targetNames(TargetStatus::denied));
    setFailedBrowserNames(targetNames(TargetStatus::failed));
}

void BrowserTabStore::updateLoadState()
{
    const auto any = [this](TargetStatus status) {
        return std::any_of(m_targets.cbegin(), m_targets.cend(),
                           [status](const PresentationTarget& t) { return t.status == status; });
    };
    // all_of is true for an empty target list, so no targets gives noBrowser.
    const bool allGone = std::all_of(m_targets.cbegin(), m_targets.cend(),
                                     [](const PresentationTarget& t) { return t.status == TargetStatus::notRunning; });
    // The order decides: any tab shown makes it ready; otherwise all gone, then loading, denied
    // and failed, else empty. One browser loaded with no windows and one denied gives
    // automationDenied.
    if (!m_sections.isEmpty())
        setLoadState(LoadState::ready);
    else if (allGone)
        setLoadState(LoadState::noBrowser);
    else if (any(TargetStatus::loading))
        setLoadState(LoadState::loading);
    else if (any(TargetStatus::denied))
        setLoadState(LoadState::automationDenied);
    else if (any(TargetStatus::failed))
        setLoadState(LoadState::failed);
    else
        setLoadState(LoadState::empty);
}

void BrowserTabStore::requestAutomationPermission(const ConsentList& browsers)
{
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    // The prompt holds the scripting queue until the user answers; later scripting waits behind.
    m_services.scriptingQueue.async([self, main, scripting, browsers] {
        QStringList granted;
        // Asked one browser after another, each with prompting allowed.
        for (const auto& [browser, processID] : browsers) {
            if (scripting->automationPermission(browser, processID, true)
                == BrowserTabScripting::AutomationPermission::granted)
                granted.append(browser.bundleIdentifier);
        }
        // Nothing is posted when no browser was granted.
        if (granted.isEmpty())
            return;
        main->post([self, granted] {
            if (!self)
                return;
            for (const QString& bundleIdentifier : granted)
                self->m_grantedAutomationBundleIDs.insert(bundleIdentifier);
            // The store does not read the granted browsers itself; that is left to whoever set the
            // callback.
            if (self->onAutomationGranted)
                self->onAutomationGranted();
        });
    });
}

void BrowserTabStore::finishPresentation()
{
    // With the flag off, setPreview, setStatus and the planning answer drop whatever still
    // arrives.
    m_isPresenting = false;
    // The bump invalidates answers that captured the old generation, web fetches and the sweep
    // included.
    ++m_presentationGeneration;
    setSelectedTabID(std::nullopt);
    m_presentationFrontmostProcessID.reset();
    cancelSweep(std::nullopt);
    // A kept window not yet taken by activate is forgotten, so no tab is put back.
    m_keptWindow.reset();
    dropQueuedWebRequests();
    // Pending pictures are dropped; a posted flush would discard them anyway once not presenting.
    m_pendingPreviewUpdates.clear();
}

// Switching to a tab and closing tabs

namespace {

/// Where a chosen tab stands now, from a fresh read of its browser.
struct FreshPosition {
    bool readSucceeded = false;
    /// The chosen tab, found again.
    std::optional<BrowserTab> tab;
    /// Whatever tab stands at the chosen tab's old place now.
    std::optional<BrowserTab> occupant;
};

// Ids are rebuilt with the builder the presented sections came from, so an unchanged tab gets the
// same id.
FreshPosition freshPosition(const BrowserTabScripting& scripting, const SupportedBrowser& browser,
                            platform::ProcessID processID, const BrowserTab& chosen)
{
    const auto windows = scripting.snapshot(browser, processID);
    // A failed read leaves readSucceeded false, which closeInBrowser takes as a reason to close
    // nothing.
    if (!windows.hasValue())
        return {};
    FreshPosition position;
    position.readSucceeded = true;
    const QList<BrowserTab> tabs =
        allTabs(BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value()));
    for (const BrowserTab& tab : tabs) {
        if (!position.tab && tab.id == chosen.id)
            position.tab = tab;
        // The old place is the same window id and 1-based index; the tab standing there may be the
        // chosen one itself.
        if (!position.occupant && tab.windowID == chosen.windowID && tab.tabIndex == chosen.tabIndex)
            position.occupant = tab;
    }
    // A Chromium tab keeps its scripting id when dragged to another window; its id names the
    // window and so changes.
    if (!position.tab && chosen.scriptingID) {
        // Only for a tab with a scripting id that was not found by its id.
        for (const BrowserTab& tab : tabs) {
            if (tab.scriptingID == chosen.scriptingID) {
                position.tab = tab;
                break;
            }
        }
    }
    return position;
}

} // namespace

std::optional<platform::RunningApplication> BrowserTabStore::runningApplication(const QString& bundleIdentifier) const
{
    // A browser of this presentation answers with the process it was read from, or none once that
    // process has ended, without looking for another instance.
    for (const PresentationTarget& target : m_targets) {
        if (target.browser.bundleIdentifier != bundleIdentifier)
            continue;
        if (hasTerminated(target.application.processID))
            return std::nullopt;
        return target.application;
    }
    // For a bundle outside the targets, the first running regular application with that bundle
    // identifier.
    for (const platform::RunningApplication& app : m_services.platform.workspace->runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier && isRegularBrowser(app))
            return app;
    }
    return std::nullopt;
}

void BrowserTabStore::prepareToActivate(const BrowserTab& tab)
{
    const auto application = runningApplication(tab.bundleIdentifier);
    const auto browser = SupportedBrowser::matching(tab.bundleIdentifier);
    // The tab's window key goes to the sweep only while the browser still runs; otherwise every
    // window is treated alike.
    cancelSweep(application ? std::optional<QString>(BrowserTabPreviewSweep::windowKey(tab)) : std::nullopt);
    // The sweep leaves the tab's window on whatever it selected there last; the switch puts it
    // back on its earlier tab should the tab not be chosen in that window after all.
    m_keptWindow.reset();
    if (!application || !browser)
        return;
    // Remembers the window's active tab index from the presented sections, so activate can select
    // it again should the switch go elsewhere.
    for (const BrowserTabSection& section : std::as_const(m_sections)) {
        if (section.bundleIdentifier != tab.bundleIdentifier || section.windowID != tab.windowID)
            continue;
        // A window without an active tab keeps nothing.
        if (const auto active = section.activeTab())
            m_keptWindow = KeptWindow{*browser, tab.windowID, active->tabIndex, application->processID};
        break;
    }
}

bool BrowserTabStore::activate(const BrowserTab& tab)
{
    const auto browser = SupportedBrowser::matching(tab.bundleIdentifier);
    // False means nothing was queued; true only that the switch was queued, not that it succeeded.
    if (!browser)
        return false;
    const auto application = runningApplication(tab.bundleIdentifier);
    if (!application)
        return false;
    // Read on the main thread before the job, so the setting in force when the user chose is used.
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    const bool isAppWindow = std::any_of(m_sections.cbegin(), m_sections.cend(), [&](const BrowserTabSection& s) {
        return s.bundleIdentifier == tab.bundleIdentifier && s.windowID == tab.windowID && s.isApp;
    });
    // Loads the installed web apps from disk on each switch and matches the tab against them.
    const auto webApp = BrowserWebApp::matching(
        tab.url, tab.displayTitle(), BrowserWebApp::loadInstalled(*m_services.platform.fileManager), isAppWindow);
    const std::optional<QString> webAppBundle = webApp ? std::optional<QString>(webApp->bundlePath) : std::nullopt;

    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    const SupportedBrowser b = *browser;
    const platform::RunningApplication app = *application;
    // Taken and cleared at once, so the earlier tab is restored by at most one switch.
    const std::optional<KeptWindow> kept = std::exchange(m_keptWindow, std::nullopt);
    m_services.scriptingQueue.async([self, main, scripting, tab, b, app, isAppWindow, webAppBundle, centerPointer,
                                     kept] {
        const FreshPosition fresh = freshPosition(*scripting, b, app.processID, tab);
        // The place from the fresh read wins; without one the presented place is used.
        const QString windowID = fresh.tab ? fresh.tab->windowID : tab.windowID;
        const qint64 tabIndex = fresh.tab ? fresh.tab->tabIndex : tab.tabIndex;
        const auto outcome = scripting->perform(b, app.processID, [&](const BrowserTabAppleEvents& events) {
            BrowserTabScripting::selectTab(events, b.family, windowID, tabIndex);
            using Events = BrowserTabAppleEvents;
            const auto window = BrowserTabScripting::windowReference(windowID);
            // Bringing the window before the browser's others only helps; the tab is chosen.
            try {
                events.send(platform::fourCharCode("setd"), Events::property(platform::fourCharCode("pidx"), window),
                            platform::AppleEventDescriptor::int32(1));
            } catch (const BrowserTabScriptingError&) { }
            return true;
        });
        // Success means the selection was performed; a failed window-order step does not count
        // against it.
        const bool succeeded = outcome.hasValue();
        // Restores the kept window's earlier tab when the switch failed or landed in another
        // window; when the tab is in the kept window its selection stands. A failed restore is not
        // reported.
        if (kept && (!succeeded || windowID != kept->windowID)) {
            scripting->perform(kept->browser, kept->processID, [&](const BrowserTabAppleEvents& events) {
                BrowserTabScripting::selectTab(events, kept->browser.family, kept->windowID, kept->originalTabIndex);
                return true;
            });
        }
        // Completion runs on the main queue, and only while the store exists.
        main->post([self, succeeded, tab, b, app, windowID, isAppWindow, webAppBundle, centerPointer] {
            if (self)
                self->completeSwitch(succeeded, tab, b, app, windowID, isAppWindow, webAppBundle, centerPointer);
        });
    });
    return true;
}

void BrowserTabStore::completeSwitch(bool succeeded, const BrowserTab& tab, const SupportedBrowser& browser,
                                     const platform::RunningApplication& application, const QString& windowID,
                                     bool isAppWindow, const std::optional<QString>& webAppBundle, bool centerPointer)
{
    // Only a performed switch counts as a use.
    if (succeeded)
        m_recency.recordUse(tab, application.processID);

    const platform::Workspace& workspace = *m_services.platform.workspace;
    std::optional<DiscoveredWindow> window;
    std::optional<platform::RunningApplication> owner;
    // The paired window-server window of the tab's current window, and the process that owns it.
    const auto windows = m_capturableWindowsByBrowser.constFind(browser.bundleIdentifier);
    if (windows != m_capturableWindowsByBrowser.cend()) {
        if (const auto found = windows->constFind(windowID); found != windows->cend()) {
            window = *found;
            owner = workspace.runningApplication(found->processID);
        }
    }

    // A web app's window belongs to a small application of its own: opening it shows the window.
    const QString shimPrefix = browser.bundleIdentifier + QStringLiteral(".app.");
    // A window owned by an application whose bundle starts with "<browser bundle>.app." belongs to
    // a web app's own small application; opening that shows the window instead of raising the
    // browser.
    if (owner && owner->bundleIdentifier.startsWith(shimPrefix) && !owner->bundlePath.isEmpty()) {
        openWebApp(owner->bundlePath);
        return;
    }
    // Otherwise an app-mode window matched to an installed web app opens through that app's
    // bundle.
    if (isAppWindow && webAppBundle) {
        openWebApp(*webAppBundle);
        return;
    }
    // Raises the window's owner, or the browser when no window was paired, and the window itself
    // when its number is known.
    bringToFront(owner.value_or(application), window ? std::optional<quint32>(window->id) : std::nullopt,
                 centerPointer);
    // The recorder's next poll sees the front window as new, and the browser is read once the
    // switch has settled.
    m_recorder.signature.reset();
    QPointer<BrowserTabStore> self(this);
    // Runs whether or not the switch succeeded; the delay lets the read see the browser after the
    // switch.
    m_services.scheduler.postAfter(switchRecordDelay, [self, browser, application] {
        if (self)
            self->record(browser, application);
    });
}

void BrowserTabStore::openWebApp(const QString& bundlePath)
{
    platform::OpenConfiguration configuration;
    // Activates the web app, keeps it out of recent items and reuses a running instance rather
    // than starting a second.
    configuration.activates = true;
    configuration.addsToRecentItems = false;
    configuration.createsNewApplicationInstance = false;
    m_services.platform.workspace->openApplication(bundlePath, configuration, {});
    // The next poll then treats the front window as new.
    m_recorder.signature.reset();
}

void BrowserTabStore::bringToFront(const platform::RunningApplication& application, std::optional<quint32> windowID,
                                   bool centerPointer)
{
    // A quit application is not activated.
    if (hasTerminated(application.processID))
        return;
    KeymapWindowProvider* provider = m_services.windowProvider;
    // Without a window number or a window provider, only the application is activated below.
    if (windowID && provider) {
        if (const auto item = ApplicationItem::resolve(application, m_appStore.apps())) {
            for (const KeymapWindow& window : provider->windows(application, *item)) {
                // Compared with the number from the pairing; a window the provider does not list
                // falls through to plain activation.
                if (window.windowID == windowID) {
                    // The road activates the application itself, retries and centres the pointer.
                    provider->activate(window, application, centerPointer);
                    return;
                }
            }
        }
    }
    // Activates the application only; no particular window is raised.
    if (m_services.applicationActivation)
        m_services.applicationActivation->activate(application);
}

void BrowserTabStore::close(const QString& tabID)
{
    // Only a presented tab can be closed; an unknown id does nothing.
    const QList<BrowserTab> presented = tabs();
    const auto tab =
        std::find_if(presented.cbegin(), presented.cend(), [&](const BrowserTab& t) { return t.id == tabID; });
    if (tab == presented.cend())
        return;
    const auto browser = SupportedBrowser::matching(tab->bundleIdentifier);
    if (!browser)
        return;
    const BrowserTab closed = *tab;
    // The card disappears at once; the browser is asked afterwards.
    removePresentedTab(closed);
    if (!m_sweep) {
        closeInBrowser(closed, *browser);
        return;
    }
    // The close goes out once the sweep has put every window back on its earlier tab: closing
    // first would shift the indexes the sweep restores.
    QPointer<BrowserTabStore> self(this);
    const SupportedBrowser b = *browser;
    // The store may be gone by the time the sweep calls back, hence the QPointer.
    m_sweep->cancel(std::nullopt, [self, closed, b] {
        if (self)
            self->closeInBrowser(closed, b);
    });
    // The handle and progress are dropped at once, as in cancelSweep, while the sweep finishes
    // restoring on its own.
    m_sweep.reset();
    setSweepProgress(std::nullopt);
}

void BrowserTabStore::removePresentedTab(const BrowserTab& tab)
{
    const auto cached = m_sectionsByBrowser.constFind(tab.bundleIdentifier);
    // A browser without cached sections has nothing to remove.
    if (cached == m_sectionsByBrowser.cend())
        return;
    QList<BrowserTabSection> sections;
    // Sections are copied and rebuilt; a window left without tabs is dropped, the other windows
    // stay as they were.
    for (BrowserTabSection section : *cached) {
        if (section.windowID == tab.windowID) {
            section.tabs.removeIf([&](const BrowserTab& t) { return t.id == tab.id; });
            if (section.tabs.isEmpty())
                continue;
        }
        sections.append(section);
    }
    m_sectionsByBrowser.insert(tab.bundleIdentifier, sections);
    // The closed tab also leaves the hibernated and playing sets.
    QSet<QString> hibernated = m_hibernatedTabIDs;
    hibernated.remove(tab.id);
    setHibernatedTabIDs(hibernated);
    QSet<QString> playing = m_playingTabIDs;
    playing.remove(tab.id);
    setPlayingTabIDs(playing);
    // Counts as the user acting: later publishes keep the selection, and the frozen order stops
    // changing.
    m_userMovedSelection = true;
    // Published without reset: the selection stays unless it was the closed tab, in which case
    // applyFilter picks the first visible tab.
    publishMergedSections(false);
    updateLoadState();
}

void BrowserTabStore::closeInBrowser(const BrowserTab& tab, const SupportedBrowser& browser)
{
    const auto application = runningApplication(browser.bundleIdentifier);
    // A browser no longer running is not asked.
    if (!application)
        return;
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const auto scripting = jobScripting(m_scripting);
    const platform::ProcessID processID = application->processID;
    m_services.scriptingQueue.async([self, main, scripting, tab, browser, processID] {
        const FreshPosition fresh = freshPosition(*scripting, browser, processID, tab);
        // Closing is not undone: when the tab was not found again, the tab now at its old place
        // is closed only when it plainly is the same page. A Chromium tab would have been found
        // by its id, so it is gone already. Without a fresh read nothing is closed: the card may
        // come from a read made while the browser was still loading, and its place may hold
        // another tab by now. The tab stays open.
        const auto samePage = [&](const BrowserTab& other) {
            // When either tab has an address the addresses decide, so a tab with one never matches
            // a tab without; when neither has one, the titles decide.
            return tab.url || other.url ? tab.url == other.url : tab.title == other.title;
        };
        // Sends when the tab was found again, or, for a tab without a scripting id, when its old
        // place holds the same page.
        const bool send =
            fresh.readSucceeded && (fresh.tab || (!tab.scriptingID && fresh.occupant && samePage(*fresh.occupant)));
        if (!fresh.readSucceeded)
            qCInfo(lcBrowserTabs, "A tab of %s was left open: its windows could not be read again before the close",
                   qPrintable(browser.bundleIdentifier));
        if (send) {
            // The found place wins over the presented one, which earlier closes may have shifted.
            const QString windowID = fresh.tab ? fresh.tab->windowID : tab.windowID;
            const qint64 tabIndex = fresh.tab ? fresh.tab->tabIndex : tab.tabIndex;
            scripting->perform(browser, processID, [&](const BrowserTabAppleEvents& events) {
                // tabAddress turns the window id and index into the reference the close event
                // names.
                const auto [window, index] = BrowserTabScripting::tabAddress(windowID, tabIndex);
                events.send(platform::fourCharCode("clos"),
                            BrowserTabAppleEvents::tab(BrowserTabScripting::tabClass(browser.family), index, window));
                return true;
            });
        }
        // The recorder's next poll sees the front window as new and reads the browser again,
        // whether or not anything was sent.
        main->post([self] {
            if (self)
                self->m_recorder.signature.reset();
        });
    });
}

// Publishing

void BrowserTabStore::publishMergedSections(bool resetSelection)
{
    QList<BrowserTabSection> merged;
    for (const PresentationTarget& target : std::as_const(m_targets)) {
        // Loading browsers show their cached sections while their read is out; denied, failed and
        // gone browsers show nothing. Sections follow target order.
        if (target.status == TargetStatus::loading || target.status == TargetStatus::loaded)
            merged.append(m_sectionsByBrowser.value(target.browser.bundleIdentifier));
    }
    publish(merged, resetSelection);
}

void BrowserTabStore::publish(const QList<BrowserTabSection>& sections, bool resetSelection)
{
    // With resetSelection the current selection is not preferred, so applyFilter selects the first
    // visible tab.
    const std::optional<QString> preferred = resetSelection ? std::nullopt : m_selectedTabID;
    const QList<BrowserTab> tabs = allTabs(sections);
    // Exact comparison, bounds included; unchanged sections keep the domain grouping and emit
    // nothing.
    if (sections != m_sections) {
        setSections(sections);
        m_domainSections = BrowserTabDomainSection::grouping(sections);
    }

    // Recency is looked up by each target browser's process.
    QHash<QString, platform::ProcessID> processIDs;
    for (const PresentationTarget& target : std::as_const(m_targets))
        processIDs.insert(target.browser.bundleIdentifier, target.application.processID);
    // Ordered by the presentation's frozen recency, not the live one.
    QList<BrowserTab> ordered = m_presentationRecency.ordered(tabs, processIDs);
    // The prepared search data is rebuilt only when the ordered list changes.
    if (ordered != m_orderedTabs) {
        // Folding the titles is the costly part of a search: done once per change of the tabs.
        m_preparedTabs = BrowserTabFilter::Prepared(ordered);
        m_orderedTabs = std::move(ordered);
    }

    m_presentedTabIDs.clear();
    QHash<QString, BrowserTabPreview> previews;
    QList<BrowserTab> missing;
    // A preview comes from the memory cache, else stays as already published, else the tab is
    // queued for a disk load; published previews of tabs no longer shown are dropped.
    for (const BrowserTab& tab : tabs) {
        m_presentedTabIDs.insert(tab.id);
        if (const auto cached = memoryPreview(tab))
            previews.insert(tab.id, *cached);
        else if (const auto published = m_previews.constFind(tab.id); published != m_previews.cend())
            previews.insert(tab.id, *published);
        else
            missing.append(tab);
    }
    setPreviews(previews);

    applyFilter(preferred);

    // Outside a presentation the lists are updated without fetching icons, pinyin keys or disk
    // previews.
    if (m_isPresenting) {
        fetchDomainIcons();
        warmPinyinKeys(tabs);
        loadDiskPreviews(missing);
    }
}

void BrowserTabStore::warmPinyinKeys(const QList<BrowserTab>& tabs)
{
    QStringList titles;
    for (const BrowserTab& tab : tabs) {
        QString title = tab.displayTitle();
        // Only titles with Han characters need pinyin keys.
        if (SearchTextMatcher::containsHan(title))
            titles.append(std::move(title));
    }
    if (titles.isEmpty())
        return;
    // Keys are made on the pinyin queue ahead of a search; their results are not kept here.
    m_pinyinQueue.async([titles] {
        for (const QString& title : titles)
            PinyinKey::make(title);
    });
}

void BrowserTabStore::applyFilter(const std::optional<QString>& preferredSelection)
{
    // Surrounding spaces are ignored: a query of spaces shows every tab in recency order.
    const QString query = m_searchText.trimmed();
    // Matching also sees the playing set; planPreviewsIfReady refilters when that set arrives.
    QList<BrowserTab> candidates =
        query.isEmpty() ? m_orderedTabs : m_preparedTabs.matching(SearchTextMatcher::Query(query), m_playingTabIDs);
    setVisibleTabs(candidates);

    // The preferred tab keeps the selection while it is visible; otherwise the first visible tab,
    // or none.
    if (preferredSelection) {
        for (const BrowserTab& tab : std::as_const(m_visibleTabs)) {
            if (tab.id == *preferredSelection) {
                setSelectedTabID(tab.id);
                return;
            }
        }
    }
    setSelectedTabID(m_visibleTabs.isEmpty() ? std::nullopt : std::optional<QString>(m_visibleTabs.first().id));
}

// Search and selection

void BrowserTabStore::handleTextInput(const WindowSwitcherTextInput& input)
{
    QString text = m_searchText;
    switch (input.kind) {
    case WindowSwitcherTextInput::Kind::insert:
        // Whitespace typed into an empty field is ignored, newlines included.
        if (text.isEmpty() && isBlank(input.text, true))
            return;
        text += input.text;
        break;
    case WindowSwitcherTextInput::Kind::deleteBackward: {
        if (text.isEmpty())
            return;
        // One user-perceived character: an emoji or a letter with its accents goes as a whole.
        const QStringList clusters = TextServices::graphemeClusters(text);
        text.chop(clusters.isEmpty() ? 1 : clusters.last().size());
        break;
    }
    case WindowSwitcherTextInput::Kind::clear:
        text.clear();
        break;
    }
    setSearchText(text);
}

void BrowserTabStore::setSearchText(const QString& text)
{
    // No change, no signal and no refilter.
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Text with more than spaces and tabs selects the best match and counts as the user acting;
    // blank text keeps the current selection.
    if (!isBlank(text, false)) {
        m_userMovedSelection = true;
        applyFilter(std::nullopt);
    } else {
        applyFilter(m_selectedTabID);
    }
}

void BrowserTabStore::select(const QString& tabID)
{
    // An id that is not visible is ignored and the selection stays.
    for (const BrowserTab& tab : std::as_const(m_visibleTabs)) {
        if (tab.id == tabID) {
            m_userMovedSelection = true;
            setSelectedTabID(tabID);
            return;
        }
    }
}

void BrowserTabStore::move(BrowserTabGridDirection direction, int columns)
{
    const qsizetype n = m_visibleTabs.size();
    if (n == 0)
        return;
    // Starts from the first tab when nothing is selected or the selected id is not visible.
    qsizetype position = 0;
    if (m_selectedTabID) {
        for (qsizetype i = 0; i < n; ++i) {
            if (m_visibleTabs[i].id == *m_selectedTabID) {
                position = i;
                break;
            }
        }
    }
    // Fewer than two columns is one column, so up and down move by one.
    const qsizetype c = columns < 2 ? 1 : columns;
    switch (direction) {
    case BrowserTabGridDirection::previous:
        // previous and next wrap around the list; up and down never do.
        position = (position - 1 + n) % n;
        break;
    case BrowserTabGridDirection::next:
        position = (position + 1) % n;
        break;
    case BrowserTabGridDirection::up:
        // Up from the first row stays put.
        if (position >= c)
            position -= c;
        break;
    case BrowserTabGridDirection::down: {
        // A column the shorter last row lacks lands on the last tab.
        const qsizetype lastRowStart = ((n - 1) / c) * c;
        if (position < lastRowStart)
            position = std::min(position + c, n - 1);
        break;
    }
    }
    // Even a move that stays in place counts as the user acting.
    m_userMovedSelection = true;
    setSelectedTabID(m_visibleTabs[position].id);
}

// The tab previews plug in here.

std::optional<BrowserTabPreview> BrowserTabStore::memoryPreview(const BrowserTab& tab)
{
    return m_cache->memoryPreview(tab);
}

void BrowserTabStore::loadDiskPreviews(const QList<BrowserTab>& tabs)
{
    QPointer<BrowserTabStore> guard(this);
    for (const BrowserTab& tab : tabs) {
        // Each tab loads on its own; the QPointer drops answers after the store is gone, and
        // setPreview drops them after the presentation.
        m_cache->loadDiskPreview(tab, [guard, tab](const BrowserTabPreview& preview) {
            if (guard)
                guard->setPreview(preview, tab);
        });
    }
}

namespace {

int previewRank(BrowserTabPreview::Kind kind)
{
    // Capture ranks 2, page image 1, icon 0; a higher rank is a better picture.
    switch (kind) {
    case BrowserTabPreview::Kind::capture:
        return 2;
    case BrowserTabPreview::Kind::pageImage:
        return 1;
    case BrowserTabPreview::Kind::icon:
        break;
    }
    return 0;
}

} // namespace

void BrowserTabStore::setPreview(const BrowserTabPreview& preview, const BrowserTab& tab)
{
    // A picture arriving after the presentation is dropped.
    if (!m_isPresenting)
        return;
    const int rank = previewRank(preview.kind);
    // Tabs of one browser showing one address share their pictures (the URL preview key).
    const bool hasAddress = tab.url && !tab.url->isEmpty();
    // Offered to the tab itself and to every presented tab of the same browser with the same
    // non-empty address.
    bool accepted = false;
    for (const BrowserTabSection& section : std::as_const(m_sections)) {
        for (const BrowserTab& other : section.tabs) {
            const bool itself = other.id == tab.id;
            if (!itself && !(hasAddress && other.url == tab.url && other.bundleIdentifier == tab.bundleIdentifier))
                continue;
            // The pending picture counts before the published one, so pictures arriving in one
            // turn are ranked against each other.
            std::optional<int> current;
            if (const auto pending = m_pendingPreviewUpdates.constFind(other.id);
                pending != m_pendingPreviewUpdates.cend())
                current = previewRank(pending->kind);
            else if (const auto shown = m_previews.constFind(other.id); shown != m_previews.cend())
                current = previewRank(shown->kind);
            // A tab's own new capture always wins; a web picture never replaces a better one; a
            // picture shared from another tab must be strictly better than what the tab has.
            const bool accept = !current
                || (itself ? preview.kind == BrowserTabPreview::Kind::capture || rank >= *current : rank > *current);
            // A tab with no picture takes any; its own capture always replaces; its own picture
            // replaces an equal or lower rank; a shared one needs a strictly higher rank. With a
            // page image shown, a shared capture replaces it, a shared page image does not.
            if (accept) {
                m_pendingPreviewUpdates.insert(other.id, preview);
                accepted = true;
            }
        }
    }
    // Several accepted pictures in one turn share one flush.
    if (accepted)
        schedulePreviewFlush();
}

void BrowserTabStore::schedulePreviewFlush()
{
    // At most one flush is posted at a time.
    if (m_isPreviewFlushScheduled || m_pendingPreviewUpdates.isEmpty())
        return;
    m_isPreviewFlushScheduled = true;
    QPointer<BrowserTabStore> self(this);
    // Every picture accepted in this turn of the main queue is published in one change.
    m_services.scheduler.post([self] {
        if (!self)
            return;
        self->m_isPreviewFlushScheduled = false;
        // A flush after the presentation ended throws the pending pictures away.
        if (!self->m_isPresenting) {
            self->m_pendingPreviewUpdates.clear();
            return;
        }
        // Pictures are told apart by identity: comparing their pixels with the published ones
        // would cost far more than publishing a picture that happens to look the same.
        QHash<QString, BrowserTabPreview> previews = self->m_previews;
        bool changed = false;
        for (auto it = self->m_pendingPreviewUpdates.cbegin(); it != self->m_pendingPreviewUpdates.cend(); ++it) {
            // Tabs no longer presented, such as a closed one, are skipped.
            if (!self->m_presentedTabIDs.contains(it.key()))
                continue;
            const auto shown = previews.constFind(it.key());
            // Same kind and same QImage cacheKey means the same picture, which is not republished.
            if (shown != previews.cend() && shown->kind == it->kind && shown->image.cacheKey() == it->image.cacheKey())
                continue;
            previews.insert(it.key(), it.value());
            changed = true;
        }
        self->m_pendingPreviewUpdates.clear();
        if (changed) {
            self->m_previews = std::move(previews);
            // One previewsChanged for the whole batch.
            Q_EMIT self->previewsChanged();
        }
    });
}

void BrowserTabStore::captureVisibleTabs(const QList<BrowserTabSection>& sections, const SupportedBrowser& browser)
{
    KeymapWindowProvider* provider = m_services.windowProvider;
    // Needs a window provider and screen-capture permission; without them nothing is captured.
    if (!provider || !m_services.platform.permissions->canCaptureScreen())
        return;
    // The paired windows of this browser as they stand now; a window not paired or not on screen
    // is skipped.
    const QHash<QString, DiscoveredWindow> windows = m_capturableWindowsByBrowser.value(browser.bundleIdentifier);
    QPointer<BrowserTabStore> self(this);
    const QSizeF size = m_previewSize;
    for (const BrowserTabSection& section : sections) {
        const auto active = section.activeTab();
        if (!active)
            continue;
        const auto window = windows.constFind(section.windowID);
        if (window == windows.cend() || !window->isOnscreen)
            continue;
        // Not tied to the presentation: `setPreview` drops a picture that arrives after it.
        const BrowserTab tab = *active;
        const quint32 number = window->id;
        // Runs on the capture queue; the answer comes back in this object's context.
        m_captureQueue.run<std::optional<QImage>>(
            [provider, number, size] { return provider->previewImage(number, size); }, this,
            [self, tab](std::optional<QImage> image) {
                if (!self || !image)
                    return;
                // Stored in the cache even when setPreview drops it, so a later presentation can
                // use it.
                self->m_cache->storeCapture(*image, tab);
                self->setPreview(BrowserTabPreview::capture(*image), tab);
            });
    }
}

namespace {

/// What the residency split hands back to the main thread.
struct PlannedSweep {
    QSet<QString> hibernated;
    QSet<QString> playing;
    // Resident candidates in order, up to the cap.
    QList<BrowserTabPreviewSweep::Target> targets;
    /// Candidates that are not resident, or past the cap.
    QList<BrowserTab> web;
};

bool isPrivateSection(const BrowserTabSection& section)
{
    // The first tab's flag stands for the whole window; an empty section counts as not private.
    return !section.tabs.isEmpty() && section.tabs.first().isPrivate;
}

} // namespace

void BrowserTabStore::planPreviewsIfReady()
{
    // Runs once per presentation, after every target has left loading.
    if (!m_isPresenting || m_hasPlannedPreviews)
        return;
    if (std::any_of(m_targets.cbegin(), m_targets.cend(),
                    [](const PresentationTarget& t) { return t.status == TargetStatus::loading; }))
        return;
    m_hasPlannedPreviews = true;
    const bool hasAccess = m_services.platform.permissions->canCaptureScreen();
    // The background sweep needs both capture permission and the setting.
    const bool sweepAllowed = hasAccess && m_backgroundCaptureEnabled && m_backgroundCaptureEnabled();

    QSet<quint32> covered;
    if (sweepAllowed) {
        // On-screen windows of every browser are checked for full cover; with the sweep off
        // nothing counts as covered.
        QSet<quint32> onScreen;
        for (const auto& windows : std::as_const(m_capturableWindowsByBrowser)) {
            for (const DiscoveredWindow& window : windows) {
                if (window.isOnscreen)
                    onScreen.insert(window.id);
            }
        }
        // The program's own panel is in front of everything right now.
        covered = BrowserWindowOcclusion::fullyCoveredWindowIDs(
            onScreen, BrowserWindowOcclusion::currentLayers(*m_services.platform.windowServer),
            m_services.platform.workspace->currentApplication().processID);
    }

    QList<BrowserTabPreviewSweep::Target> candidates;
    QList<BrowserTab> web;
    QList<BrowserTabSection> fresh;
    QHash<QString, platform::ProcessID> processIDs;
    QSet<QString> lookedUp;
    for (const BrowserTabSection& section : std::as_const(m_sections)) {
        // Only browsers read during this presentation; the cached sections of the others are left
        // alone.
        if (!m_freshBundleIDs.contains(section.bundleIdentifier))
            continue;
        fresh.append(section);
        // A private window's pages are neither swept nor sent over the network.
        if (isPrivateSection(section))
            continue;
        const QString& bundle = section.bundleIdentifier;
        // Each bundle's running process is looked up once and handed to the residency check.
        if (!lookedUp.contains(bundle)) {
            lookedUp.insert(bundle);
            if (const auto application = runningApplication(bundle))
                processIDs.insert(bundle, application->processID);
        }
        const auto windows = m_capturableWindowsByBrowser.constFind(bundle);
        std::optional<DiscoveredWindow> window;
        if (windows != m_capturableWindowsByBrowser.cend()) {
            if (const auto found = windows->constFind(section.windowID); found != windows->cend())
                window = *found;
        }
        const bool onScreen = window && window->isOnscreen;
        // A window is sweepable only when on screen and not fully covered.
        const bool sweepable = sweepAllowed && onScreen && !covered.contains(window->id);
        const auto active = section.activeTab();
        // The tab to select again after the sweep; 1 when the window reported no active tab.
        const int originalTabIndex = active ? int(active->tabIndex) : 1;
        for (const BrowserTab& tab : section.tabs) {
            // A tab that already has a capture needs nothing.
            if (m_cache->hasCapture(tab))
                continue;
            // The visible capture takes care of it.
            if (tab.isActiveInWindow && onScreen && hasAccess)
                continue;
            // An inactive tab in a sweepable window becomes a sweep candidate when its browser is
            // supported and running; every other tab, an active one in an off-screen window
            // included, goes to the web list.
            if (!tab.isActiveInWindow && sweepable) {
                const auto browser = SupportedBrowser::matching(bundle);
                const auto running = runningApplication(bundle);
                if (browser && running) {
                    candidates.append({tab, *browser, running->processID, window->id, originalTabIndex});
                    continue;
                }
            }
            web.append(tab);
        }
    }
    // The web list is fetched now; candidates the residency check rejects follow later.
    if (m_webPreviewsEnabled && m_webPreviewsEnabled())
        fetchWebPreviews(web);

    const quint64 generation = m_presentationGeneration;
    const int maximum = m_maximumSweepTargets;
    // Copied by value into the job, which reads it on the capture queue.
    const BrowserTabResidency residency = m_residency;
    QPointer<BrowserTabStore> self(this);
    m_captureQueue.run<PlannedSweep>(
        [residency, fresh, processIDs, candidates, maximum] {
            const BrowserTabResidency::Classification classes = residency.classify(fresh, processIDs);
            PlannedSweep plan{classes.hibernated, classes.playing, {}, {}};
            // Only resident tabs are swept: selecting a hibernated one would wake it.
            for (const BrowserTabPreviewSweep::Target& candidate : candidates) {
                // Only the first maximum resident candidates are swept; the rest, and every
                // candidate not classed resident, go to the web.
                if (classes.resident.contains(candidate.tab.id) && plan.targets.size() < maximum)
                    plan.targets.append(candidate);
                else
                    plan.web.append(candidate.tab);
            }
            return plan;
        },
        this,
        [self, generation](PlannedSweep plan) {
            // A plan for an ended or later presentation is dropped.
            if (!self || !self->m_isPresenting || generation != self->m_presentationGeneration)
                return;
            // Restricted to tabs still presented, so tabs closed meanwhile drop out.
            self->setHibernatedTabIDs(plan.hibernated.intersect(self->m_presentedTabIDs));
            self->setPlayingTabIDs(plan.playing.intersect(self->m_presentedTabIDs));
            // "playing" finds playing tabs: a search under way sees the new set.
            if (!self->m_searchText.isEmpty())
                self->applyFilter(self->m_selectedTabID);
            // The rejected candidates go to the web, when web previews are on.
            if (self->m_webPreviewsEnabled && self->m_webPreviewsEnabled())
                self->fetchWebPreviews(plan.web);
            // A sweep starts only when some candidate survived the residency check and the cap.
            if (!plan.targets.isEmpty())
                self->startSweep(plan.targets, generation);
        });
}

void BrowserTabStore::fetchWebPreviews(const QList<BrowserTab>& tabs)
{
    const quint64 generation = m_presentationGeneration;
    const double now = m_services.clock.wallTime();
    QSet<QString> asked;
    QPointer<BrowserTabStore> self(this);
    for (const BrowserTab& tab : tabs) {
        // Tabs sharing a preview key are fetched once per call.
        const auto key = tab.urlPreviewKey();
        // The cache decides, given the current wall time, whether this tab needs a web picture.
        if (!key || asked.contains(*key) || !m_cache->needsWebPreview(tab, now))
            continue;
        asked.insert(*key);
        const QString urlKey = *key;
        m_webFetcher->fetch(
            urlKey, *tab.url, false,
            [self, generation, urlKey, tab](const std::optional<BrowserTabWebPreviewFetcher::Preview>& preview) {
                if (!self || !preview)
                    return;
                // Kept for the next presentation even when this one is over.
                self->m_cache->storeWebPreview(preview->image, preview->kind, urlKey);
                if (generation != self->m_presentationGeneration)
                    return;
                // Page images and icons become previews of their own kind for the tab that asked;
                // setPreview shares them with same-address tabs.
                self->setPreview(preview->kind == BrowserTabPreviewCache::WebKind::pageImage
                                     ? BrowserTabPreview::pageImage(preview->image)
                                     : BrowserTabPreview::icon(preview->image),
                                 tab);
            });
    }
}

void BrowserTabStore::fetchDomainIcons()
{
    QSet<BrowserTabDomainSection::Key> keys;
    for (const BrowserTabDomainSection& section : std::as_const(m_domainSections))
        keys.insert(section.id);
    bool dropped = false;
    // Icons of domain sections no longer shown are dropped, with one signal for all of them.
    for (auto it = m_domainIcons.begin(); it != m_domainIcons.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            it = m_domainIcons.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        Q_EMIT domainIconsChanged();
    // With web previews off, cached icons stay and nothing new is fetched.
    if (!m_webPreviewsEnabled || !m_webPreviewsEnabled())
        return;
    QPointer<BrowserTabStore> self(this);
    for (const BrowserTabDomainSection& section : std::as_const(m_domainSections)) {
        if (m_domainIcons.contains(section.id))
            continue;
        std::optional<QUrl> origin;
        // The first fresh, non-private tab with a usable icon origin picks the section's origin; a
        // section without one gets no icon.
        for (const BrowserTab& tab : section.tabs) {
            if (tab.isPrivate || !m_freshBundleIDs.contains(tab.bundleIdentifier))
                continue;
            if ((origin = BrowserTabWebPreviewPolicy::iconOrigin(tab.url)))
                break;
        }
        if (!origin)
            continue;
        const BrowserTabDomainSection::Key key = section.id;
        m_webFetcher->fetchIcon(origin->toString(), [self, key](const QImage& icon) {
            // An empty icon, a gone store or an ended presentation is ignored.
            if (!self || icon.isNull() || !self->m_isPresenting)
                return;
            // The section may have disappeared while the icon was fetched.
            const bool exists =
                std::any_of(self->m_domainSections.cbegin(), self->m_domainSections.cend(),
                            [&key](const BrowserTabDomainSection& section) { return section.id == key; });
            if (!exists)
                return;
            self->m_domainIcons.insert(key, icon);
            Q_EMIT self->domainIconsChanged();
        });
    }
}

void BrowserTabStore::startSweep(const QList<BrowserTabPreviewSweep::Target>& targets, quint64 generation)
{
    // An earlier sweep is cancelled first, so at most one runs.
    cancelSweep(std::nullopt);
    if (!m_services.windowProvider)
        return;
    QPointer<BrowserTabStore> self(this);
    // An answer counts only for the store and presentation that started the sweep.
    const auto current = [self, generation] { return self && generation == self->m_presentationGeneration; };
    m_sweep = BrowserTabPreviewSweep::create(
        m_scripting, *m_services.windowProvider, targets, m_previewSize,
        [self, current](const BrowserTab& tab, const QImage& image) {
            if (!self)
                return;
            // Captures go to the cache even for a stale presentation.
            self->m_cache->storeCapture(image, tab);
            if (current())
                self->setPreview(BrowserTabPreview::capture(image), tab);
        },
        [self, current](const BrowserTabPreviewSweep::Progress& progress) {
            // Progress arriving after cancelSweep dropped the handle is ignored.
            if (current() && self->m_sweep)
                self->setSweepProgress(progress);
        },
        [self, current] {
            // Completion clears the handle and the progress shown.
            if (!current())
                return;
            self->m_sweep.reset();
            self->setSweepProgress(std::nullopt);
        });
    // Shows 0 of n before start, so progress appears before the first capture.
    setSweepProgress(BrowserTabPreviewSweep::Progress{0, int(targets.size())});
    m_sweep->start();
}

void BrowserTabStore::dropQueuedWebRequests()
{
    // Drops the fetcher's queued requests; requests already sent still answer, and their callbacks
    // check the generation.
    m_webFetcher->dropQueuedRequests();
}

// Publishing setters

#define QUILLORA_PUBLISH(setter, member, signal, ...)                                                                  \
    void BrowserTabStore::setter(__VA_ARGS__ value)                                                                    \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
    }

// Each setter assigns and emits its signal only on a real change, so publishing the same value
// twice emits once.
QUILLORA_PUBLISH(setSections, m_sections, sectionsChanged, const QList<BrowserTabSection>&)
QUILLORA_PUBLISH(setVisibleTabs, m_visibleTabs, visibleTabsChanged, const QList<BrowserTab>&)
QUILLORA_PUBLISH(setPreviews, m_previews, previewsChanged, const QHash<QString, BrowserTabPreview>&)
QUILLORA_PUBLISH(setSelectedTabID, m_selectedTabID, selectedTabIDChanged, const std::optional<QString>&)
QUILLORA_PUBLISH(setLoadState, m_loadState, loadStateChanged, LoadState)
QUILLORA_PUBLISH(setBrowserOrder, m_browserOrder, browserOrderChanged, const QStringList&)
QUILLORA_PUBLISH(setBrowsers, m_browsers, browsersChanged, const QHash<QString, BrowserInfo>&)
QUILLORA_PUBLISH(setDeniedBrowserNames, m_deniedBrowserNames, deniedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setFailedBrowserNames, m_failedBrowserNames, failedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setHasScreenCaptureAccess, m_hasScreenCaptureAccess, hasScreenCaptureAccessChanged, bool)
QUILLORA_PUBLISH(setSweepProgress, m_sweepProgress, sweepProgressChanged,
                 const std::optional<BrowserTabPreviewSweep::Progress>&)
QUILLORA_PUBLISH(setHibernatedTabIDs, m_hibernatedTabIDs, hibernatedTabIDsChanged, const QSet<QString>&)
QUILLORA_PUBLISH(setPlayingTabIDs, m_playingTabIDs, playingTabIDsChanged, const QSet<QString>&)

#undef QUILLORA_PUBLISH

} // namespace quillora
