/*
 * Runs one showing of the tab panel. prepare resets the per-presentation state, picks the browsers
 * to ask and starts refresh. refresh asks each browser on the scripting queue and posts every
 * answer back to the main thread, where applySnapshot or the load status records it; finish ends
 * the showing. Each presentation bumps presentationGeneration, and every posted answer carries the
 * generation it was asked in, so answers arriving after finish or a later prepare are dropped.
 * Browsers needing consent are asked together once, after the rest, through
 * requestAutomationPermission.
 */
#include "tabs/BrowserTabPresentation.h"

#include "base/WorkQueue.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "tabs/BrowserTabLoadStatus.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabPublisher.h"
#include "tabs/BrowserTabRecorder.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabStoreState.h"

#include <QPointer>

#include <algorithm>

namespace quillora {

using TargetStatus = BrowserTabTargetStatus;
using LoadState = BrowserTabStore::LoadState;

BrowserTabPresentation::BrowserTabPresentation(BrowserTabStoreState& state, BrowserTabPublisher& publisher,
                                               BrowserTabLoadStatus& status, BrowserTabPreviewPlanner& previews,
                                               BrowserTabRecorder& recorder)
    : m_state(state), m_publisher(publisher), m_status(status), m_previews(previews), m_recorder(recorder)
{ }

void BrowserTabPresentation::prepare()
{
    // Bumping the generation first makes every answer still in flight from the last presentation
    // stale.
    ++m_state.presentationGeneration;
    m_state.isPresenting = true;
    m_state.userMovedSelection = false;
    // A copy taken now; applySnapshot records uses into it only while the user has not moved the
    // selection, while recency itself takes every use.
    m_state.presentationRecency = m_state.recency;

    const platform::Workspace& workspace = *m_state.services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    m_state.presentationFrontmostProcessID.reset();
    // The frontmost process is remembered only when it is a supported browser; applySnapshot makes
    // its active tab the most recent.
    if (frontmost && SupportedBrowser::matching(frontmost->bundleIdentifier))
        m_state.presentationFrontmostProcessID = frontmost->processID;

    m_previews.beginPresentation();
    // The signal is emitted only when the search text actually changed.
    if (!m_state.searchText.isEmpty()) {
        m_state.searchText.clear();
        Q_EMIT m_state.store.searchTextChanged();
    }
    m_state.setHasScreenCaptureAccess(m_state.services.platform.permissions->canCaptureScreen());

    // Work left from an earlier presentation is cancelled before the targets are rebuilt.
    m_recorder.cancelPendingRead();
    m_previews.cancelSweep(std::nullopt);

    m_state.freshBundleIDs.clear();
    m_state.keptWindow.reset();
    m_state.setHibernatedTabIDs({});
    m_state.setPlayingTabIDs({});

    m_state.targets.clear();
    QStringList order;
    QHash<QString, BrowserTabStore::BrowserInfo> infos;
    for (const auto& [browser, application] : resolveTargets()) {
        m_state.targets.append({browser, application, TargetStatus::loading});
        order.append(browser.bundleIdentifier);
        // Only the first target of a bundle identifier gives its name and icon; a missing
        // localized name falls back to the identifier and a missing bundle path to an empty icon.
        if (!infos.contains(browser.bundleIdentifier)) {
            const QString name =
                application.localizedName.isEmpty() ? browser.bundleIdentifier : application.localizedName;
            const QImage icon =
                application.bundlePath.isEmpty() ? QImage() : workspace.iconForFile(application.bundlePath);
            infos.insert(browser.bundleIdentifier, {name, icon});
        }
    }
    m_state.setBrowserOrder(order);
    m_state.setBrowsers(infos);
    m_status.updateTargetSummaries();

    // With targets, each starts as loading and refresh fills them in as answers arrive; with none,
    // nothing will answer, so the empty publish, noBrowser and preview planning happen at once.
    if (!m_state.targets.isEmpty()) {
        m_publisher.publishMergedSections(true);
        m_status.updateLoadState();
        refresh();
    } else {
        m_publisher.publish({}, true);
        m_state.setLoadState(LoadState::noBrowser);
        // No browser to wait for.
        m_previews.planPreviewsIfReady();
    }
}

QList<std::pair<SupportedBrowser, platform::RunningApplication>> BrowserTabPresentation::resolveTargets() const
{
    const platform::Workspace& workspace = *m_state.services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    // A regular supported browser in front is the only target; otherwise each supported browser
    // gets the first running regular application with its bundle identifier.
    if (BrowserTabStoreState::isRegularBrowser(frontmost)) {
        if (const auto browser = SupportedBrowser::matching(frontmost->bundleIdentifier))
            return {{*browser, *frontmost}};
    }

    QList<platform::RunningApplication> running;
    for (const platform::RunningApplication& app : workspace.runningApplications()) {
        if (BrowserTabStoreState::isRegularBrowser(app))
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
    const QStringList& recent = m_state.recentBrowserBundleIDs;
    // Example: with recent = [B] and table [A, B, C], B ranks 0, A ranks 1 + 0 = 1 and C ranks 1 +
    // 2 = 3, giving B, A, C. A browser missing from the table ranks after every other, and
    // stable_sort keeps equal ranks in table order.
    const auto rank = [&](const SupportedBrowser& browser) {
        const qsizetype index = recent.indexOf(browser.bundleIdentifier);
        if (index >= 0)
            return index;
        const qsizetype row = table.indexOf(browser);
        return recent.size() + (row >= 0 ? row : table.size());
    };
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return targets;
}

void BrowserTabPresentation::refresh()
{
    // Captured now so every answer is checked against the presentation that asked for it.
    const quint64 generation = m_state.presentationGeneration;
    ConsentList browsers;
    for (const BrowserTabStoreState::PresentationTarget& target : m_state.targets)
        browsers.append({target.browser, target.application.processID});

    // Each posted block checks this pointer, which becomes null once this object is destroyed.
    QPointer<BrowserTabPresentation> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    const platform::Platform* platform = &m_state.services.platform;
    // One block asks the browsers one at a time; each answer goes back as soon as it is ready,
    // so a slow browser does not hold back the others' tabs.
    m_state.services.scriptingQueue.async([self, main, scripting, platform, browsers, generation] {
        ConsentList consent;
        for (const auto& [browser, processID] : browsers) {
            // The permission test re-checks that the process still is this browser.
            const auto permission = scripting->automationPermission(browser, processID, false);
            if (permission == BrowserTabScripting::AutomationPermission::granted) {
                const BrowserTabSnapshot snapshot =
                    BrowserTabSnapshotLoader::load(*scripting, *platform, browser, processID);
                main->post([self, snapshot, browser, generation] {
                    if (!self)
                        return;
                    self->m_state.grantedAutomationBundleIDs.insert(browser.bundleIdentifier);
                    self->applySnapshot(snapshot.sections, snapshot.windows, browser, generation);
                });
            } else if (permission == BrowserTabScripting::AutomationPermission::consentRequired) {
                // Its status stays loading: the user is asked once, after the last browser.
                consent.append({browser, processID});
            } else {
                // Any permission other than granted, consentRequired and notRunning counts as
                // denied.
                const TargetStatus status = permission == BrowserTabScripting::AutomationPermission::notRunning
                    ? TargetStatus::notRunning
                    : TargetStatus::denied;
                main->post([self, status, browser, generation] {
                    if (self)
                        self->m_status.setStatus(status, browser, generation);
                });
            }
        }
        // Without browsers awaiting consent there is nothing more to post.
        if (consent.isEmpty())
            return;
        main->post([self, consent, generation] {
            // No prompt is shown for a presentation that ended or was replaced.
            if (!self || generation != self->m_state.presentationGeneration)
                return;
            if (self->m_state.store.onAutomationPromptWillAppear)
                self->m_state.store.onAutomationPromptWillAppear();
            // The callback may have destroyed the store's owner.
            if (self)
                self->requestAutomationPermission(consent);
        });
    });
}

void BrowserTabPresentation::applySnapshot(const BrowserTabScriptingResult<QList<BrowserTabSection>>& result,
                                           const QHash<QString, DiscoveredWindow>& windows,
                                           const SupportedBrowser& browser, quint64 generation)
{
    // An error ends this browser's part: notRunning and automationDenied map to their statuses,
    // any other kind to failed.
    if (!result.hasValue()) {
        const BrowserTabScriptingError& error = result.error();
        const TargetStatus status = error.kind == BrowserTabScriptingError::Kind::notRunning ? TargetStatus::notRunning
            : error.kind == BrowserTabScriptingError::Kind::automationDenied                 ? TargetStatus::denied
                                                                                             : TargetStatus::failed;
        m_status.setStatus(status, browser, generation);
        return;
    }
    const QList<BrowserTabSection>& sections = result.value();
    // A late answer still refreshes what the next presentation shows first.
    m_state.capturableWindowsByBrowser.insert(browser.bundleIdentifier, windows);
    m_state.sectionsByBrowser.insert(browser.bundleIdentifier, sections);
    m_state.freshBundleIDs.insert(browser.bundleIdentifier);
    // From here on the answer applies only to the presentation now shown.
    if (!m_state.isPresenting || generation != m_state.presentationGeneration)
        return;

    for (const BrowserTabStoreState::PresentationTarget& target : std::as_const(m_state.targets)) {
        if (target.browser != browser)
            continue;
        const platform::ProcessID processID = target.application.processID;
        // Because of the break, only the first target of this browser reconciles recency.
        m_state.recency.reconcile(BrowserTabSnapshotLoader::allTabs(sections), processID);
        // The tab the user was looking at in the frontmost browser is the most recent one.
        if (!sections.isEmpty() && m_state.presentationFrontmostProcessID == processID) {
            if (const auto active = sections.first().activeTab()) {
                m_state.recency.recordUse(*active, processID);
                if (!m_state.userMovedSelection)
                    m_state.presentationRecency.recordUse(*active, processID);
            }
        }
        break;
    }
    m_previews.captureVisibleTabs(sections, browser);
    // Loaded is set last, so setStatus republishes and recomputes the load state after this
    // browser's sections are stored.
    m_status.setStatus(TargetStatus::loaded, browser, generation);
}

void BrowserTabPresentation::requestAutomationPermission(const ConsentList& browsers)
{
    QPointer<BrowserTabPresentation> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    // The prompt holds the scripting queue until the user answers; later scripting waits behind.
    m_state.services.scriptingQueue.async([self, main, scripting, browsers] {
        // Only browsers the user granted are reported back; if none were, nothing is posted and
        // their targets stay loading.
        QStringList granted;
        for (const auto& [browser, processID] : browsers) {
            if (scripting->automationPermission(browser, processID, true)
                == BrowserTabScripting::AutomationPermission::granted)
                granted.append(browser.bundleIdentifier);
        }
        if (granted.isEmpty())
            return;
        main->post([self, granted] {
            if (!self)
                return;
            for (const QString& bundleIdentifier : granted)
                self->m_state.grantedAutomationBundleIDs.insert(bundleIdentifier);
            // No generation check is made here, so grants are recorded even after the presentation
            // ended; no snapshot is loaded, the owner is only told.
            if (self->m_state.store.onAutomationGranted)
                self->m_state.store.onAutomationGranted();
        });
    });
}

void BrowserTabPresentation::finish()
{
    // Bumping the generation again makes every answer still in flight stale before any next
    // prepare.
    m_state.isPresenting = false;
    ++m_state.presentationGeneration;
    m_state.setSelectedTabID(std::nullopt);
    m_state.presentationFrontmostProcessID.reset();
    m_previews.cancelSweep(std::nullopt);
    m_state.keptWindow.reset();
    m_previews.finishPresentation();
}

} // namespace quillora
