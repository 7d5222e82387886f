#include "tabs/BrowserTabClosing.h"

#include "base/WorkQueue.h"
#include "tabs/BrowserTabLoadStatus.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabPublisher.h"
#include "tabs/BrowserTabRecorder.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabStoreState.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace quillora {

Q_LOGGING_CATEGORY(lcBrowserTabs, "Quillora.BrowserTabs", QtInfoMsg)

BrowserTabClosing::BrowserTabClosing(BrowserTabStoreState& state, BrowserTabPublisher& publisher,
                                     BrowserTabLoadStatus& status, BrowserTabPreviewPlanner& previews,
                                     BrowserTabRecorder& recorder)
    : m_state(state), m_publisher(publisher), m_status(status), m_previews(previews), m_recorder(recorder)
{ }

void BrowserTabClosing::close(const QString& tabID)
{
    const QList<BrowserTab> presented = m_publisher.tabs();
    const auto tab =
        std::find_if(presented.cbegin(), presented.cend(), [&](const BrowserTab& t) { return t.id == tabID; });
    if (tab == presented.cend())
        return;
    const auto browser = SupportedBrowser::matching(tab->bundleIdentifier);
    if (!browser)
        return;
    const BrowserTab closed = *tab;
    removePresentedTab(closed);
    if (!m_previews.isSweeping()) {
        closeInBrowser(closed, *browser);
        return;
    }
    // The close goes out once the sweep has put every window back on its earlier tab: closing
    // first would shift the indexes the sweep restores.
    QPointer<BrowserTabClosing> self(this);
    const SupportedBrowser b = *browser;
    m_previews.cancelSweep(std::nullopt, [self, closed, b] {
        if (self)
            self->closeInBrowser(closed, b);
    });
}

void BrowserTabClosing::removePresentedTab(const BrowserTab& tab)
{
    const auto cached = m_state.sectionsByBrowser.constFind(tab.bundleIdentifier);
    if (cached == m_state.sectionsByBrowser.cend())
        return;
    QList<BrowserTabSection> sections;
    for (BrowserTabSection section : *cached) {
        if (section.windowID == tab.windowID) {
            section.tabs.removeIf([&](const BrowserTab& t) { return t.id == tab.id; });
            if (section.tabs.isEmpty())
                continue;
        }
        sections.append(section);
    }
    m_state.sectionsByBrowser.insert(tab.bundleIdentifier, sections);
    QSet<QString> hibernated = m_state.hibernatedTabIDs;
    hibernated.remove(tab.id);
    m_state.setHibernatedTabIDs(hibernated);
    QSet<QString> playing = m_state.playingTabIDs;
    playing.remove(tab.id);
    m_state.setPlayingTabIDs(playing);
    m_state.userMovedSelection = true;
    m_publisher.publishMergedSections(false);
    m_status.updateLoadState();
}

void BrowserTabClosing::closeInBrowser(const BrowserTab& tab, const SupportedBrowser& browser)
{
    const auto application = m_state.runningApplication(browser.bundleIdentifier);
    if (!application)
        return;
    QPointer<BrowserTabClosing> self(this);
    Scheduler* main = &m_state.services.scheduler;
    const auto scripting = m_state.jobScripting();
    const platform::ProcessID processID = application->processID;
    m_state.services.scriptingQueue.async([self, main, scripting, tab, browser, processID] {
        const BrowserTabSnapshotLoader::FreshPosition fresh =
            BrowserTabSnapshotLoader::freshPosition(*scripting, browser, processID, tab);
        // Closing is not undone: when the tab was not found again, the tab now at its old place
        // is closed only when it plainly is the same page. A Chromium tab would have been found
        // by its id, so it is gone already. Without a fresh read nothing is closed: the card may
        // come from a read made while the browser was still loading, and its place may hold
        // another tab by now. The tab stays open.
        const auto samePage = [&](const BrowserTab& other) {
            return tab.url || other.url ? tab.url == other.url : tab.title == other.title;
        };
        const bool send =
            fresh.readSucceeded && (fresh.tab || (!tab.scriptingID && fresh.occupant && samePage(*fresh.occupant)));
        if (!fresh.readSucceeded)
            qCInfo(lcBrowserTabs, "A tab of %s was left open: its windows could not be read again before the close",
                   qPrintable(browser.bundleIdentifier));
        if (send) {
            const QString windowID = fresh.tab ? fresh.tab->windowID : tab.windowID;
            const qint64 tabIndex = fresh.tab ? fresh.tab->tabIndex : tab.tabIndex;
            scripting->perform(browser, processID, [&](const BrowserTabAppleEvents& events) {
                const auto [window, index] = BrowserTabScripting::tabAddress(windowID, tabIndex);
                events.send(platform::fourCharCode("clos"),
                            BrowserTabAppleEvents::tab(BrowserTabScripting::tabClass(browser.family), index, window));
                return true;
            });
        }
        main->post([self] {
            if (self)
                self->m_recorder.forgetFrontWindow();
        });
    });
}

} // namespace quillora
