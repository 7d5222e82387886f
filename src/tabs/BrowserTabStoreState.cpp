/*
 * Implements the tab store's shared state: queries about running browsers that check the
 * presentation's targets before the workspace, a copy of the scripting for queued jobs, and
 * setters that publish a value. Every setter is generated by one macro, so each follows the same
 * order: compare, assign, then emit the store's signal. Listeners therefore read the new value
 * already stored, and an equal value emits nothing.
 */
#include "tabs/BrowserTabStoreState.h"

#include "platform/Platform.h"
#include "platform/Workspace.h"

namespace quillora {

// In these initializers `services` names the constructor parameter, which shadows the member.
BrowserTabStoreState::BrowserTabStoreState(BrowserTabStore& store, const BrowserTabStore::Services& services)
    : store(store), services(services), scripting(services.platform, services.scriptingQueue)
{ }

std::shared_ptr<const BrowserTabScripting> BrowserTabStoreState::jobScripting() const
{
    // Each call makes a fresh shared copy, so a job keeps its own scripting whatever happens to
    // this one.
    return std::make_shared<const BrowserTabScripting>(scripting);
}

bool BrowserTabStoreState::isRegularBrowser(const std::optional<platform::RunningApplication>& application)
{
    // The optional is tested first, so the member reads only happen on a present application.
    return application && !application->isTerminated
        && application->activationPolicy == platform::ActivationPolicy::Regular;
}

std::optional<platform::RunningApplication>
BrowserTabStoreState::runningApplication(const QString& bundleIdentifier) const
{
    // A presented target decides alone: the first one with this bundle identifier yields its
    // recorded application, or nothing if that process has since terminated, with no fallback to
    // another running instance.
    for (const PresentationTarget& target : targets) {
        if (target.browser.bundleIdentifier != bundleIdentifier)
            continue;
        if (hasTerminated(target.application.processID))
            return std::nullopt;
        return target.application;
    }
    // Reached only when no target matches; the first regular, unterminated instance in the
    // workspace's list wins.
    for (const platform::RunningApplication& app : services.platform.workspace->runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier && isRegularBrowser(app))
            return app;
    }
    return std::nullopt;
}

bool BrowserTabStoreState::hasTerminated(platform::ProcessID processID) const
{
    const auto app = services.platform.workspace->runningApplication(processID);
    // A process the workspace no longer reports counts as terminated too.
    return !app || app->isTerminated;
}

bool BrowserTabStoreState::isFrontmost(platform::ProcessID processID) const
{
    const auto front = services.platform.workspace->frontmostApplication();
    // With no frontmost application, every process ID gives false.
    return front && front->processID == processID;
}

// The value's type comes last and variadic because types like QHash<QString, BrowserInfo> contain
// commas that would otherwise split into separate macro arguments.
#define QUILLORA_PUBLISH(setter, member, signal, ...)                                                                  \
    void BrowserTabStoreState::setter(__VA_ARGS__ value)                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT store.signal();                                                                                         \
    }

QUILLORA_PUBLISH(setSections, sections, sectionsChanged, const QList<BrowserTabSection>&)
QUILLORA_PUBLISH(setVisibleTabs, visibleTabs, visibleTabsChanged, const QList<BrowserTab>&)
QUILLORA_PUBLISH(setPreviews, previews, previewsChanged, const QHash<QString, BrowserTabPreview>&)
QUILLORA_PUBLISH(setSelectedTabID, selectedTabID, selectedTabIDChanged, const std::optional<QString>&)
QUILLORA_PUBLISH(setLoadState, loadState, loadStateChanged, BrowserTabStore::LoadState)
QUILLORA_PUBLISH(setBrowserOrder, browserOrder, browserOrderChanged, const QStringList&)
QUILLORA_PUBLISH(setBrowsers, browsers, browsersChanged, const QHash<QString, BrowserTabStore::BrowserInfo>&)
QUILLORA_PUBLISH(setDeniedBrowserNames, deniedBrowserNames, deniedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setFailedBrowserNames, failedBrowserNames, failedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setHasScreenCaptureAccess, hasScreenCaptureAccess, hasScreenCaptureAccessChanged, bool)
QUILLORA_PUBLISH(setSweepProgress, sweepProgress, sweepProgressChanged,
                 const std::optional<BrowserTabPreviewSweep::Progress>&)
QUILLORA_PUBLISH(setHibernatedTabIDs, hibernatedTabIDs, hibernatedTabIDsChanged, const QSet<QString>&)
QUILLORA_PUBLISH(setPlayingTabIDs, playingTabIDs, playingTabIDsChanged, const QSet<QString>&)

#undef QUILLORA_PUBLISH

} // namespace quillora
