#pragma once

#include "app/SimWebTransport.h"
#include "base/UserDefaults.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "support/BrowserScriptingFixture.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabRecency.h"
#include "tabs/BrowserTabStore.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"
#include "windows/KeymapWindowProvider.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillora::test {

/// A tab store over a simulated desktop with Finder in front, wired to the window activation road.
/// The scripting queue and the main queue are manual: `settle` lets the browsers answer and the
/// answers arrive, `wait` moves time.
struct BrowserTabStoreFixture : BrowserScriptingFixture {
    static inline const SupportedBrowser Safari{QStringLiteral("com.apple.Safari"), BrowserScriptingFamily::safari};
    static inline const SupportedBrowser Chrome{QStringLiteral("com.google.Chrome"), BrowserScriptingFamily::chromium};

    BrowserTabStoreFixture()
    {
        platform::RunningApplication finder;
        finder.bundleIdentifier = QStringLiteral("com.apple.finder");
        finder.localizedName = QStringLiteral("Finder");
        finderPid = desktop.workspace().launch(finder);
        desktop.workspace().setFrontmost(finderPid);
        desktop.accessibility().setTimeSource([this] { return scheduler.uptime(); });
        store = std::make_unique<BrowserTabStore>(
            appStore, [this] { return centerPointer; }, [this] { return backgroundCapture; },
            [this] { return webPreviews; },
            BrowserTabStore::Services{desktop.platform(), scheduler, scheduler, queue, WorkQueue::Mode::Manual,
                                      &windowProvider, &activation,
                                      // Previews in memory alone: tests never touch the user's cache folder.
                                      QString(), &webTransport});
    }

    /// A window of tabs titled `titles`, each at "https://example.com/<title>"; `ids` are the
    /// Chromium tab ids.
    static sim::SimBrowser::Window window(const QStringList& titles, int activeTab = 1, const QStringList& ids = {})
    {
        sim::SimBrowser::Window w;
        w.bounds = QRect(100, 80, 900, 700);
        w.activeTab = activeTab;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            sim::SimBrowser::Tab tab;
            tab.name = titles[i];
            tab.url = QStringLiteral("https://example.com/") + titles[i];
            if (i < ids.size())
                tab.id = ids[i];
            w.tabs.append(tab);
        }
        return w;
    }

    /// Launches `browser` as "/Applications/<name>.app" on `desktop` with `windows`, which are
    /// added to `opened` when given.
    static sim::SimBrowser& open(sim::SimDesktop& desktop, const SupportedBrowser& browser,
                                 const QList<sim::SimBrowser::Window>& windows, const QString& name,
                                 QList<sim::SimDesktop::OpenedBrowserWindow>* opened = nullptr)
    {
        sim::SimBrowser& b =
            desktop.launchBrowser(browser.bundleIdentifier,
                                  browser.family == BrowserScriptingFamily::chromium ? sim::SimBrowser::Family::chromium
                                                                                     : sim::SimBrowser::Family::safari,
                                  name, QStringLiteral("/Applications/%1.app").arg(name));
        for (const sim::SimBrowser::Window& w : windows) {
            const auto window = desktop.openBrowserWindow(b, w);
            if (browser.family == BrowserScriptingFamily::chromium)
                desktop.showTabStrip(b, window);
            if (opened)
                opened->append(window);
        }
        return b;
    }
    sim::SimBrowser& open(const SupportedBrowser& browser, const QList<sim::SimBrowser::Window>& windows,
                          const QString& name)
    {
        return open(desktop, browser, windows, name, &opened);
    }
    sim::SimBrowser& safari(const QList<sim::SimBrowser::Window>& windows = {})
    {
        return open(Safari, windows, QStringLiteral("Safari"));
    }
    sim::SimBrowser& chrome(const QList<sim::SimBrowser::Window>& windows = {})
    {
        return open(Chrome, windows, QStringLiteral("Chrome"));
    }

    /// Lets the browsers answer, the captures, the residency and the web pictures run, and the
    /// answers arrive, without moving time.
    void settle()
    {
        while (queue.runAll() + store->captureQueue().runAll() + store->webFetcher().workQueue().runAll()
                   + store->previewCache().diskQueue().runAll() + scheduler.runPending()
               > 0) { }
    }

    /// Moves time by `seconds`, stopping at each item that falls due so that the browsers answer
    /// at once, at that very time.
    void wait(double seconds)
    {
        const double end = scheduler.uptime() + seconds;
        settle();
        for (;;) {
            const double left = end - scheduler.uptime();
            if (left <= 1e-9)
                break;
            const double next = scheduler.nextDueIn();
            scheduler.advance(next >= 0 && next < left ? next : left);
            settle();
        }
    }

    /// The tab of the store's tabs titled `title`.
    std::optional<BrowserTab> tab(const QString& title) const
    {
        for (const BrowserTab& t : store->tabs())
            if (t.title == title)
                return t;
        return std::nullopt;
    }

    /// The title of the selected tab; empty when none is selected.
    QString selectedTitle() const
    {
        const auto tab = store->selectedTab();
        return tab ? tab->title : QString();
    }

    /// Selects the visible tab titled `title`.
    void selectTitle(const QString& title)
    {
        for (const BrowserTab& tab : store->visibleTabs()) {
            if (tab.title == title)
                store->select(tab.id);
        }
    }

    QStringList visibleTitles() const
    {
        QStringList titles;
        for (const BrowserTab& t : store->visibleTabs())
            titles.append(t.title);
        return titles;
    }

    platform::ProcessID finderPid = 0;
    bool centerPointer = false;
    /// The settings "browserTabBackgroundCapture" and "browserTabWebPreviews".
    bool backgroundCapture = false;
    bool webPreviews = false;
    /// The web, served by the simulated desktop.
    quillora::SimWebTransport webTransport{desktop.webServer(), scheduler};
    QList<sim::SimDesktop::OpenedBrowserWindow> opened;
    UserDefaults defaults;
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{defaults, desktop.platform(), catalogQueue};
    QTemporaryDir logDir;
    PerformanceLogWriter logWriter{logDir.path(), scheduler, WorkQueue::Mode::Manual};
    PerformanceProfile profile{scheduler, scheduler, logWriter, PerformanceProfile::BuildInfo{}};
    ApplicationActivation activation{desktop.workspace(), scheduler, scheduler};
    KeymapWindowProvider windowProvider{desktop.platform(), scheduler, scheduler, profile, activation};
    std::unique_ptr<BrowserTabStore> store;
};

/// Every change signal of a store, counted.
struct StoreSignals {
    explicit StoreSignals(BrowserTabStore& store)
    {
        const QList<void (BrowserTabStore::*)()> all{
            &BrowserTabStore::sectionsChanged,           &BrowserTabStore::visibleTabsChanged,
            &BrowserTabStore::domainIconsChanged,        &BrowserTabStore::searchTextChanged,
            &BrowserTabStore::previewsChanged,           &BrowserTabStore::selectedTabIDChanged,
            &BrowserTabStore::loadStateChanged,          &BrowserTabStore::browserOrderChanged,
            &BrowserTabStore::browsersChanged,           &BrowserTabStore::deniedBrowserNamesChanged,
            &BrowserTabStore::failedBrowserNamesChanged, &BrowserTabStore::hasScreenCaptureAccessChanged,
            &BrowserTabStore::sweepProgressChanged,      &BrowserTabStore::hibernatedTabIDsChanged,
            &BrowserTabStore::playingTabIDsChanged};
        for (const auto signal : all)
            spies.push_back(std::make_unique<QSignalSpy>(&store, signal));
    }
    int total() const
    {
        int count = 0;
        for (const auto& spy : spies)
            count += spy->count();
        return count;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace quillora::test
