/*
 * Reads one browser through its scripting and turns the answer into sections and window pairings,
 * and reads it again to find where a chosen tab stands now. load runs the snapshot read, the
 * builder, one window-server listing split by process, and the matcher, in that order.
 * freshPosition runs the read and the builder again and searches the new tabs by id, by the old
 * place and by scripting id. Both block the calling thread while the browser answers and keep no
 * state.
 */
#include "tabs/BrowserTabSnapshotLoader.h"

#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabSnapshotBuilder.h"
#include "tabs/BrowserWindowMatcher.h"
#include "tabs/SupportedBrowser.h"
#include "windows/WindowDiscoveryProvider.h"

namespace quillora::BrowserTabSnapshotLoader {

BrowserTabSnapshot load(const BrowserTabScripting& scripting, const platform::Platform& platform,
                        const SupportedBrowser& browser, platform::ProcessID processID)
{
    // The scripting layer checks the queue and that the process still is this browser before it
    // sends anything.
    const auto windows = scripting.snapshot(browser, processID);
    // A failed read returns the error with an empty window map; nothing is listed or matched.
    if (!windows.hasValue())
        return {windows.error(), {}};
    const QList<BrowserTabSection> sections =
        BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value());

    // One read of the list, split: the browser's own windows and every other process's.
    QList<DiscoveredWindow> own;
    QList<DiscoveredWindow> further;
    // Listing once and splitting gives both groups from the same moment of the window server.
    for (const DiscoveredWindow& window : WindowDiscoveryProvider(*platform.windowServer).allWindows())
        (window.processID == processID ? own : further).append(window);

    const platform::Workspace& workspace = *platform.workspace;
    // Lets the matcher ask which bundle another window's process runs; a missing or terminated
    // process, or one without a bundle identifier, answers none.
    const auto bundleIdentifierOfProcess = [&workspace](platform::ProcessID pid) -> std::optional<QString> {
        const auto app = workspace.runningApplication(pid);
        if (!app || app->isTerminated || app->bundleIdentifier.isEmpty())
            return std::nullopt;
        return app->bundleIdentifier;
    };
    // The matcher's result is keyed by the browser's window id; a window it could not pair has no
    // entry.
    return {sections,
            BrowserWindowMatcher::match(sections, own, windowMatchTolerance, further, browser.bundleIdentifier,
                                        bundleIdentifierOfProcess)};
}

FreshPosition freshPosition(const BrowserTabScripting& scripting, const SupportedBrowser& browser,
                            platform::ProcessID processID, const BrowserTab& chosen)
{
    const auto windows = scripting.snapshot(browser, processID);
    // A failed read leaves readSucceeded false, with no tab and no occupant.
    if (!windows.hasValue())
        return {};
    FreshPosition position;
    position.readSucceeded = true;
    // Rebuilt with the same builder the presented sections came from, so an unchanged tab gets
    // exactly its old id.
    const QList<BrowserTab> tabs =
        allTabs(BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value()));
    for (const BrowserTab& tab : tabs) {
        // The first match wins for each field; within one read ids do not repeat, since repeated
        // keys get a '#n' suffix.
        if (!position.tab && tab.id == chosen.id)
            position.tab = tab;
        // The old place is the same window id and 1-based tabIndex: after an earlier tab closed,
        // the tab that moved into the place is found here, and it may be the chosen tab itself.
        if (!position.occupant && tab.windowID == chosen.windowID && tab.tabIndex == chosen.tabIndex)
            position.occupant = tab;
    }
    // A Chromium tab keeps its scripting id when dragged to another window; its id names the
    // window and so changes.
    if (!position.tab && chosen.scriptingID) {
        // Only reached for a tab not found by its id that carries a scripting id.
        for (const BrowserTab& tab : tabs) {
            if (tab.scriptingID == chosen.scriptingID) {
                position.tab = tab;
                break;
            }
        }
    }
    return position;
}

// Concatenated in section order, each window's tabs in tab order.
QList<BrowserTab> allTabs(const QList<BrowserTabSection>& sections)
{
    QList<BrowserTab> tabs;
    for (const BrowserTabSection& section : sections)
        tabs.append(section.tabs);
    return tabs;
}

} // namespace quillora::BrowserTabSnapshotLoader
