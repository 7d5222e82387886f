/*
 * Switches the panel to a chosen browser tab in two steps. prepareToActivate stops a preview sweep
 * and notes, in the shared state's keptWindow, which tab the target window shows now. activate
 * takes that note and, on the scripting queue, finds where the tab is now, selects it, and puts
 * the kept window back on its old tab when the switch failed or landed elsewhere. The outcome
 * returns to the main thread in completeSwitch, which records the use, then opens a web app or
 * brings the window forward, and later has the recorder read the browser again. Each posted step
 * is guarded by a QPointer, so it is skipped once this object is gone.
 */
#include "tabs/BrowserTabSwitching.h"

#include "base/WorkQueue.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "catalog/ApplicationItem.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabRecorder.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabStoreState.h"
#include "tabs/BrowserWebApp.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillora {

// All references are held, not owned, so their objects must outlive this one; an empty
// centerPointerOnSwitch counts as false in activate.
BrowserTabSwitching::BrowserTabSwitching(BrowserTabStoreState& state, AppStore& appStore,
                                         std::function<bool()> centerPointerOnSwitch,
                                         BrowserTabPreviewPlanner& previews, BrowserTabRecorder& recorder)
    : m_state(state),
      m_appStore(appStore),
      m_centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      m_previews(previews),
      m_recorder(recorder)
{ }

void BrowserTabSwitching::prepareToActivate(const BrowserTab& tab)
{
    const auto application = m_state.runningApplication(tab.bundleIdentifier);
    const auto browser = SupportedBrowser::matching(tab.bundleIdentifier);
    // The window key goes to cancelSweep only while the tab's application runs; otherwise nullopt
    // is passed.
    m_previews.cancelSweep(application ? std::optional<QString>(BrowserTabPreviewSweep::windowKey(tab))
                                       : std::nullopt);
    // The sweep leaves the tab's window on whatever it selected there last; the switch puts it
    // back on its earlier tab should the tab not be chosen in that window after all.
    m_state.keptWindow.reset();
    // keptWindow was cleared above, so an unsupported or stopped browser leaves no stale note from
    // an earlier tab for activate to restore.
    if (!application || !browser)
        return;
    // Only the first section for the tab's bundle and window counts, and a note is kept only when
    // that section has an active tab.
    for (const BrowserTabSection& section : std::as_const(m_state.sections)) {
        if (section.bundleIdentifier != tab.bundleIdentifier || section.windowID != tab.windowID)
            continue;
        if (const auto active = section.activeTab())
            m_state.keptWindow =
                BrowserTabStoreState::KeptWindow{*browser, tab.windowID, active->tabIndex, application->processID};
        break;
    }
}

bool BrowserTabSwitching::activate(const BrowserTab& tab)
{
    const auto browser = SupportedBrowser::matching(tab.bundleIdentifier);
    if (!browser)
        return false;
    const auto application = m_state.runningApplication(tab.bundleIdentifier);
    if (!application)
        return false;
    // Read now, on the main thread, so the queued work uses a fixed value.
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    const QList<BrowserTabSection>& sections = m_state.sections;
    // The window counts as an app window when any section for this bundle and window is marked
    // isApp.
    const bool isAppWindow = std::any_of(sections.cbegin(), sections.cend(), [&](const BrowserTabSection& s) {
        return s.bundleIdentifier == tab.bundleIdentifier && s.windowID == tab.windowID && s.isApp;
    });
    // The installed web apps are loaded again on every activation.
    const auto webApp = BrowserWebApp::matching(tab.url, tab.displayTitle(),
                                                BrowserWebApp::loadInstalled(*m_state.services.platform.fileManager),
                                                isAppWindow);
    const std::optional<QString> webAppBundle = webApp ? std::optional<QString>(webApp->bundlePath) : std::nullopt;

    // Guards the final post: completeSwitch runs only if this object still exists on that later
    // main-thread turn.
    QPointer<BrowserTabSwitching> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    const SupportedBrowser b = *browser;
    const platform::RunningApplication app = *application;
    // Taking the note clears it in the state, so one prepareToActivate serves at most one
    // activate.
    const std::optional<BrowserTabStoreState::KeptWindow> kept = std::exchange(m_state.keptWindow, std::nullopt);
    m_state.services.scriptingQueue.async([self, main, scripting, tab, b, app, isAppWindow, webAppBundle,
                                           centerPointer, kept] {
        // The tab may have moved since the panel filled; without a fresh position the panel's
        // window and index are used.
        const BrowserTabSnapshotLoader::FreshPosition fresh =
            BrowserTabSnapshotLoader::freshPosition(*scripting, b, app.processID, tab);
        const QString windowID = fresh.tab ? fresh.tab->windowID : tab.windowID;
        const qint64 tabIndex = fresh.tab ? fresh.tab->tabIndex : tab.tabIndex;
        // Only an error in selecting the tab leaves the outcome without a value. Errors from the
        // window-order request are caught, so they never count as a failure.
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
        const bool succeeded = outcome.hasValue();
        // Example: the note says window W1 showed tab 3. If the tab is now found in W2, or
        // selection failed, W1 is set back to tab 3. If it succeeded in W1, W1 keeps the new tab.
        // The restore's own result is ignored.
        if (kept && (!succeeded || windowID != kept->windowID)) {
            scripting->perform(kept->browser, kept->processID, [&](const BrowserTabAppleEvents& events) {
                BrowserTabScripting::selectTab(events, kept->browser.family, kept->windowID, kept->originalTabIndex);
                return true;
            });
        }
        // The resolved windowID is passed on, not tab.windowID, so the window looked up later is
        // the one the tab is in now.
        main->post([self, succeeded, tab, b, app, windowID, isAppWindow, webAppBundle, centerPointer] {
            if (self)
                self->completeSwitch(succeeded, tab, b, app, windowID, isAppWindow, webAppBundle, centerPointer);
        });
    });
    // True only means the work was queued; success is known later in completeSwitch.
    return true;
}

void BrowserTabSwitching::completeSwitch(bool succeeded, const BrowserTab& tab, const SupportedBrowser& browser,
                                         const platform::RunningApplication& application, const QString& windowID,
                                         bool isAppWindow, const std::optional<QString>& webAppBundle,
                                         bool centerPointer)
{
    // Use is recorded only on success. The window is still brought forward after a failure.
    if (succeeded)
        m_state.recency.recordUse(tab, application.processID);

    const platform::Workspace& workspace = *m_state.services.platform.workspace;
    std::optional<DiscoveredWindow> window;
    std::optional<platform::RunningApplication> owner;
    // The discovered window is looked up by browser bundle, then by window ID. Its owner is the
    // application running that window's process, which can differ from the browser.
    const auto windows = m_state.capturableWindowsByBrowser.constFind(browser.bundleIdentifier);
    if (windows != m_state.capturableWindowsByBrowser.cend()) {
        if (const auto found = windows->constFind(windowID); found != windows->cend()) {
            window = *found;
            owner = workspace.runningApplication(found->processID);
        }
    }

    // A web app's window belongs to a small application of its own: opening it shows the window.
    const QString shimPrefix = browser.bundleIdentifier + QStringLiteral(".app.");
    // Example: for browser bundle "b", an owner with bundle "b.app.x" and a bundle path is opened
    // as its own application instead of being activated.
    if (owner && owner->bundleIdentifier.startsWith(shimPrefix) && !owner->bundlePath.isEmpty()) {
        openWebApp(owner->bundlePath);
        return;
    }
    // When the window's owner is not such an app but the window is marked as an app and an
    // installed web app matched, that bundle is opened.
    if (isAppWindow && webAppBundle) {
        openWebApp(*webAppBundle);
        return;
    }
    // Otherwise the owner is activated, or the browser when no owner was found, aiming at the
    // discovered window's ID when there is one.
    bringToFront(owner.value_or(application), window ? std::optional<quint32>(window->id) : std::nullopt,
                 centerPointer);
    // The recorder's next poll sees the front window as new, and the browser is read once the
    // switch has settled.
    m_recorder.forgetFrontWindow();
    QPointer<BrowserTabSwitching> self(this);
    // This delayed read happens only on the bring-to-front path; the web-app paths return before
    // it.
    m_state.services.scheduler.postAfter(switchRecordDelay, [self, browser, application] {
        if (self)
            self->m_recorder.record(browser, application);
    });
}

// Opens the bundle in front, reusing a running instance and not adding it to recent items; the
// last argument is an empty completion.
void BrowserTabSwitching::openWebApp(const QString& bundlePath)
{
    platform::OpenConfiguration configuration;
    configuration.activates = true;
    configuration.addsToRecentItems = false;
    configuration.createsNewApplicationInstance = false;
    m_state.services.platform.workspace->openApplication(bundlePath, configuration, {});
    m_recorder.forgetFrontWindow();
}

void BrowserTabSwitching::bringToFront(const platform::RunningApplication& application,
                                       std::optional<quint32> windowID, bool centerPointer)
{
    // A process the state has seen terminate is not activated at all.
    if (m_state.hasTerminated(application.processID))
        return;
    KeymapWindowProvider* provider = m_state.services.windowProvider;
    // Window-level activation needs a window ID, a provider, an application item resolved from the
    // app store, and a provider window with that ID. If any of these is missing, it falls back to
    // application-level activation. When that is unavailable too, nothing happens.
    if (windowID && provider) {
        if (const auto item = ApplicationItem::resolve(application, m_appStore.apps())) {
            for (const KeymapWindow& window : provider->windows(application, *item)) {
                if (window.windowID == windowID) {
                    // The road activates the application itself, retries and centres the pointer.
                    provider->activate(window, application, centerPointer);
                    return;
                }
            }
        }
    }
    if (m_state.services.applicationActivation)
        m_state.services.applicationActivation->activate(application);
}

} // namespace quillora
