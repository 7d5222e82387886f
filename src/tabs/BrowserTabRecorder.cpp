/*
 * Records browser tab use in the background. Workspace activations start or stop one recorder for
 * the frontmost supported browser. Once automation permission is known to be granted, the recorder
 * polls the front tab on the scripting queue every poll interval. A new front tab is counted from
 * the cached sections at once. A changed tab or front-window signature schedules a full read after
 * the settle delay, and an unchanged state is still read in full once the refresh interval has
 * passed. Every asynchronous answer is posted back through the main scheduler, is dropped if the
 * recorder object is gone, and is checked against m_recorderGeneration, which each stopRecorder
 * raises.
 */
#include "tabs/BrowserTabRecorder.h"

#include "base/WorkQueue.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabStoreState.h"
#include "windows/WindowListValues.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace quillora {

BrowserTabRecorder::BrowserTabRecorder(BrowserTabStoreState& state, BrowserTabPreviewPlanner& previews)
    : m_state(state), m_previews(previews)
{ }

std::optional<QString> BrowserTabRecorder::frontWindowSignature(const platform::WindowServer& windowServer,
                                                                platform::ProcessID processID)
{
    const auto info = windowServer.copyWindowInfo(
        platform::WindowServer::ListOptionOnScreenOnly | platform::WindowServer::ListExcludeDesktopElements, 0);
    // A missing list, or one that is not a variant list, gives none rather than an empty
    // signature.
    if (!info || info->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& item : info->toList()) {
        const QVariantMap entry = item.toMap();
        const auto owner = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowOwnerPID")));
        const auto layer = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowLayer")));
        // Layer 0 keeps only ordinary windows of this process. The first one that passes is used
        // even when its number is missing.
        if (!owner || *owner != processID || !layer || *layer != 0)
            continue;
        const auto number = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowNumber")));
        const QVariant name = entry.value(QStringLiteral("kCGWindowName"));
        // For example, window number 42 named "Docs" gives "42|Docs".
        return QStringLiteral("%1|%2")
            .arg(number.value_or(0))
            .arg(name.typeId() == QMetaType::QString ? name.toString() : QString());
    }
    return std::nullopt;
}

void BrowserTabRecorder::startMonitoring()
{
    // Without this guard, a second start would connect both signals again and handle each
    // activation twice.
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;
    platform::Workspace* workspace = m_state.services.platform.workspace;
    m_workspaceConnections.append(connect(workspace, &platform::Workspace::didActivateApplication, this,
                                          [this](const platform::RunningApplication& application) {
                                              // An activation without an application carries none.
                                              if (application.processID == 0)
                                                  handleActivation(std::nullopt);
                                              else
                                                  handleActivation(application);
                                          }));
    m_workspaceConnections.append(connect(workspace, &platform::Workspace::didTerminateApplication, this,
                                          [this](const platform::RunningApplication& application) {
                                              handleTermination(application);
                                          }));
    // The application already in front is handled as if it had just been activated, so a browser
    // that is frontmost at start is recorded without waiting for the next switch.
    handleActivation(workspace->frontmostApplication());
}

void BrowserTabRecorder::stopMonitoring()
{
    // Once this is false, startRecorder sets up nothing. stopRecorder below empties the recorder,
    // so a permission answer still on its way finds no matching browser in beginPolling.
    m_isMonitoring = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_workspaceConnections))
        disconnect(connection);
    m_workspaceConnections.clear();
    stopRecorder();
}

void BrowserTabRecorder::handleActivation(const std::optional<platform::RunningApplication>& application)
{
    // The program's own panels come and go in front of the browser without leaving it.
    if (!application
        || application->processID == m_state.services.platform.workspace->currentApplication().processID)
        return;
    // The browser moves to the front of recentBrowserBundleIDs; removeAll runs first, so it
    // appears there once. startRecorder then also stops whatever recorder ran before.
    if (const auto browser = SupportedBrowser::matching(application->bundleIdentifier)) {
        m_state.recentBrowserBundleIDs.removeAll(browser->bundleIdentifier);
        m_state.recentBrowserBundleIDs.prepend(browser->bundleIdentifier);
        startRecorder(*browser, *application);
        return;
    }
    // Read the state the user left the browser in, unless it was read just now.
    if (m_recorder.browser && m_recorder.application
        && m_state.services.clock.uptime() - m_recorder.lastRecordedAt > leaveRecordInterval)
        record(*m_recorder.browser, *m_recorder.application);
    // A leave-read started just above still lands after this stop, because record keeps an answer
    // even when the generation has moved on.
    stopRecorder();
}

void BrowserTabRecorder::handleTermination(const platform::RunningApplication& application)
{
    // An empty bundle identifier removes no cached sections or windows. The process's recency is
    // dropped either way.
    if (!application.bundleIdentifier.isEmpty()) {
        m_state.sectionsByBrowser.remove(application.bundleIdentifier);
        m_state.capturableWindowsByBrowser.remove(application.bundleIdentifier);
    }
    m_state.recency.remove(application.processID);
}

void BrowserTabRecorder::startRecorder(const SupportedBrowser& browser,
                                       const platform::RunningApplication& application)
{
    // Stopping first raises the generation, so the previous recorder's queued answers are ignored.
    stopRecorder();
    if (!m_isMonitoring)
        return;
    m_recorder.browser = browser;
    m_recorder.application = application;
    // A bundle already in the granted set skips the permission query and starts polling at once.
    if (m_state.grantedAutomationBundleIDs.contains(browser.bundleIdentifier)) {
        beginPolling(browser, application);
        return;
    }
    // The query runs on the scripting queue and the result is posted back to the main thread. The
    // QPointer catches the recorder being destroyed in between.
    QPointer<BrowserTabRecorder> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    // Never asks: the recorder must not put a consent prompt in front of the user.
    m_state.services.scriptingQueue.async([self, main, scripting, browser, application] {
        // Any answer other than granted just returns. The recorder stays set up with no timer, so
        // nothing is polled until a later activation calls startRecorder again.
        if (scripting->automationPermission(browser, application.processID, false)
            != BrowserTabScripting::AutomationPermission::granted)
            return;
        main->post([self, browser, application] {
            if (!self)
                return;
            self->m_state.grantedAutomationBundleIDs.insert(browser.bundleIdentifier);
            self->beginPolling(browser, application);
        });
    });
}

void BrowserTabRecorder::beginPolling(const SupportedBrowser& browser,
                                      const platform::RunningApplication& application)
{
    // The recorder may have moved on to another browser, or stopped, while permission was asked.
    if (m_recorder.browser != browser || !m_recorder.application
        || m_recorder.application->processID != application.processID || m_recorder.timer)
        return;
    // The repeating callback holds only a QPointer, so a firing after destruction does nothing.
    QPointer<BrowserTabRecorder> self(this);
    m_recorder.timer = m_state.services.scheduler.repeating(m_recorderPollInterval, [self] {
        if (self)
            self->pollRecorder();
    });
    // The first poll runs at once instead of one interval later.
    pollRecorder();
}

void BrowserTabRecorder::pollRecorder()
{
    // isCheckingActivity keeps at most one front-tab query in flight. A presentation skips polls
    // but leaves the timer running.
    if (!m_recorder.browser || !m_recorder.application || m_state.isPresenting || m_recorder.isCheckingActivity)
        return;
    const SupportedBrowser browser = *m_recorder.browser;
    const platform::RunningApplication application = *m_recorder.application;
    // The timer may fire after another application came to the front and before handleActivation
    // stops the recorder. Such polls are skipped.
    if (m_state.hasTerminated(application.processID) || !m_state.isFrontmost(application.processID))
        return;
    m_recorder.isCheckingActivity = true;
    const quint64 generation = m_recorderGeneration;
    QPointer<BrowserTabRecorder> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    m_state.services.scriptingQueue.async([self, main, scripting, browser, application, generation] {
        const auto read = scripting->frontTabActivity(browser, application.processID);
        std::optional<BrowserTabActivity> activity;
        // A failed read becomes no activity. That still counts as a change when an activity was
        // known before.
        if (read.hasValue())
            activity = read.value();
        main->post([self, browser, application, generation, activity] {
            // An answer for a recorder that has since been stopped is dropped whole. The new
            // recorder's isCheckingActivity is left untouched.
            if (!self || generation != self->m_recorderGeneration)
                return;
            self->m_recorder.isCheckingActivity = false;
            if (!self->m_state.isPresenting && self->m_state.isFrontmost(application.processID))
                self->applyRecorderActivity(activity, browser, application);
        });
    });
}

void BrowserTabRecorder::applyRecorderActivity(const std::optional<BrowserTabActivity>& activity,
                                               const SupportedBrowser& browser,
                                               const platform::RunningApplication& application)
{
    // The optional comparison counts none-to-some, some-to-none and a different activity all as
    // changes.
    const bool changed = activity != m_recorder.activity;
    m_recorder.activity = activity;

    // The switch counts at once, from the cached tabs, before the browser is read again.
    if (changed && activity) {
        // A tab with a scripting id is matched by that id; otherwise it is matched by window id
        // and tab index.
        const auto matches = [&](const BrowserTab& tab) {
            return activity->scriptingID ? tab.scriptingID == activity->scriptingID
                                         : tab.windowID == activity->windowID && tab.tabIndex == activity->tabIndex;
        };
        const QList<BrowserTab> cached =
            BrowserTabSnapshotLoader::allTabs(m_state.sectionsByBrowser.value(browser.bundleIdentifier));
        const auto tab = std::find_if(cached.cbegin(), cached.cend(), matches);
        // A tab not yet in the cache, such as one just opened, is not counted here. The full read
        // after the settle delay stamps the active tab instead.
        if (tab != cached.cend())
            m_state.recency.recordUse(*tab, application.processID);
    }

    const auto signature = frontWindowSignature(*m_state.services.platform.windowServer, application.processID);
    // With nothing changed, a full read starts only when no settle read is pending and the latest
    // read started at least the refresh interval ago. With the defaults, an untouched front
    // browser is read about every 20 seconds.
    if (!changed && signature == m_recorder.signature) {
        if (!m_recorder.pendingWorkItem
            && m_state.services.clock.uptime() - m_recorder.lastRecordedAt >= m_recorderRefreshInterval)
            record(browser, application);
        return;
    }

    // Rapid changes keep postponing the full read until the front tab stays put.
    m_recorder.signature = signature;
    // Cancelling the earlier settle read restarts the delay, so only the last of several quick
    // changes leads to a read.
    if (m_recorder.pendingWorkItem)
        m_recorder.pendingWorkItem->cancel();
    QPointer<BrowserTabRecorder> self(this);
    m_recorder.pendingWorkItem =
        m_state.services.scheduler.postAfter(m_recorderSettleDelay, [self, browser, application] {
            if (!self)
                return;
            // The handle is cleared before reading, so the unchanged-state path in
            // applyRecorderActivity may schedule refresh reads again.
            self->m_recorder.pendingWorkItem.reset();
            self->record(browser, application);
        });
}

void BrowserTabRecorder::record(const SupportedBrowser& browser, const platform::RunningApplication& application)
{
    // isRecording allows one full read at a time. lastRecordedAt is stamped when the read starts,
    // not when it answers.
    if (m_recorder.isRecording || m_state.isPresenting || m_state.hasTerminated(application.processID))
        return;
    m_recorder.isRecording = true;
    m_recorder.lastRecordedAt = m_state.services.clock.uptime();
    const quint64 generation = m_recorderGeneration;
    QPointer<BrowserTabRecorder> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    const platform::Platform* platform = &m_state.services.platform;
    m_state.services.scriptingQueue.async([self, main, scripting, platform, browser, application, generation] {
        const BrowserTabSnapshot snapshot =
            BrowserTabSnapshotLoader::load(*scripting, *platform, browser, application.processID);
        main->post([self, snapshot, browser, application, generation] {
            if (!self)
                return;
            // After a stop the state was emptied already; the answer itself is still worth keeping
            // (the read made on leaving a browser arrives after the stop).
            if (generation == self->m_recorderGeneration)
                self->m_recorder.isRecording = false;
            BrowserTabStoreState& state = self->m_state;
            const platform::ProcessID processID = application.processID;
            // A failed read leaves the caches and recency as they were. A successful read with no
            // sections empties them and, through reconcile, forgets this browser's uses.
            if (state.isPresenting || state.hasTerminated(processID) || !snapshot.sections.hasValue())
                return;
            const QList<BrowserTabSection>& sections = snapshot.sections.value();
            state.capturableWindowsByBrowser.insert(browser.bundleIdentifier, snapshot.windows);
            state.sectionsByBrowser.insert(browser.bundleIdentifier, sections);
            // reconcile runs before recordUse, so the active tab's fresh stamp is not dropped,
            // while uses of tabs that are gone are.
            state.recency.reconcile(BrowserTabSnapshotLoader::allTabs(sections), processID);
            if (!sections.isEmpty() && state.isFrontmost(processID)) {
                // Only the first section's active tab counts, and only while the browser is still
                // frontmost. A read made on leaving the browser therefore stamps no use.
                if (const auto active = sections.first().activeTab())
                    state.recency.recordUse(*active, processID);
            }
            self->m_previews.captureVisibleTabs(sections, browser);
        });
    });
}

void BrowserTabRecorder::cancelPendingRead()
{
    // Unlike stopRecorder, this keeps the timer and the generation, so polling carries on.
    if (m_recorder.pendingWorkItem) {
        m_recorder.pendingWorkItem->cancel();
        m_recorder.pendingWorkItem.reset();
    }
}

void BrowserTabRecorder::stopRecorder()
{
    // Raising the generation is what makes answers already queued or running for the old recorder
    // be ignored.
    ++m_recorderGeneration;
    if (m_recorder.timer)
        m_recorder.timer->cancel();
    if (m_recorder.pendingWorkItem)
        m_recorder.pendingWorkItem->cancel();
    // lastRecordedAt survives the reset, so the refresh and leave-read checks of the next recorder
    // still measure from the latest read, even when that read was of another browser.
    const double lastRecordedAt = m_recorder.lastRecordedAt;
    m_recorder = RecorderState();
    m_recorder.lastRecordedAt = lastRecordedAt;
}

} // namespace quillora
