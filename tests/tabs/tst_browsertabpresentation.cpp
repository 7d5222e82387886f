/*
 * Tests BrowserTabStore end to end against a simulated desktop. Scene launches simulated browsers
 * and prepare() starts a presentation. The test decides when the scripting queue and scheduler
 * run, so it can check what the store publishes before, during and after the browsers answer. The
 * slots cover which browsers are asked, the load state and denied or failed names each outcome
 * leaves, and when the consent hook fires. They also cover how late answers are cached, ordering
 * and keeping the selection, search editing and grid movement, and that an unchanged desktop
 * publishes nothing, checked through the counted signals.
 */
#include "support/BrowserTabStoreFixture.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using platform::AppleEventDescriptor;
using sim::SimAppleEvents;
using sim::SimBrowser;
using Input = WindowSwitcherTextInput;
using LoadState = BrowserTabStore::LoadState;

Q_DECLARE_METATYPE(quillora::WindowSwitcherTextInput)
Q_DECLARE_METATYPE(quillora::BrowserTabGridDirection)
Q_DECLARE_METATYPE(quillora::BrowserTabStore::LoadState)

namespace {

const SupportedBrowser Safari = test::BrowserTabStoreFixture::Safari;
const SupportedBrowser Chrome = test::BrowserTabStoreFixture::Chrome;

// Forwards to the fixture. activeTab is 1-based, so window({"Alpha", "Beta", "Gamma"}, 2) has Beta
// active; ids fixes the tab ids when given.
SimBrowser::Window window(const QStringList& titles, int activeTab = 1, const QStringList& ids = {})
{
    return test::BrowserTabStoreFixture::window(titles, activeTab, ids);
}

/// A desktop with browsers to present and a store over it; the scripting queue is manual, so a
/// test decides when the browsers answer (`settle`).
struct Scene : test::BrowserTabStoreFixture {
    // Title of the selected tab, or an empty string when nothing is selected.
    QString selectedTitle() const
    {
        const auto tab = store->selectedTab();
        return tab ? tab->title : QString();
    }
    // Selects each visible tab with this title in turn, so with duplicate titles the last one ends
    // selected. A title that is not visible changes nothing.
    void selectTitle(const QString& title)
    {
        for (const BrowserTab& tab : store->visibleTabs()) {
            if (tab.title == title)
                store->select(tab.id);
        }
    }
};

/// Every change signal of the store, counted.
struct Signals {
    // One spy per listed signal, attached at construction, so only emissions after this point
    // count. QSignalSpy is a QObject and cannot be copied, hence the unique_ptr.
    explicit Signals(BrowserTabStore& store)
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
    // Sum of emissions over all spies; zero means the store published nothing.
    int total() const
    {
        int count = 0;
        for (const auto& spy : spies)
            count += spy->count();
        return count;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

class TestBrowserTabPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A store just built shows nothing, is idle and has started no scripting or scheduled work.
    void freshStorePublishesNothing()
    {
        Scene s;
        Signals spies(*s.store);
        QVERIFY(s.store->sections().isEmpty());
        QVERIFY(s.store->visibleTabs().isEmpty());
        QVERIFY(s.store->tabs().isEmpty());
        QVERIFY(s.store->previews().isEmpty());
        QVERIFY(s.store->browserOrder().isEmpty());
        QVERIFY(s.store->browsers().isEmpty());
        QCOMPARE(s.store->loadState(), LoadState::idle);
        QCOMPARE(s.store->selectedTabID(), std::nullopt);
        QVERIFY(!s.store->selectedTab());
        QCOMPARE(s.store->hasScreenCaptureAccess(), false);
        QCOMPARE(s.store->sweepProgress(), std::nullopt);

        // Nothing was started either.
        QCOMPARE(s.queue.pendingCount(), 0);
        QCOMPARE(s.scheduler.pendingCount(), 0);

        // Clearing an already empty search reports false and emits nothing. Once text is set,
        // clearing reports true and empties it.
        QCOMPARE(s.store->clearSearch(), false);
        QCOMPARE(spies.total(), 0);
        s.store->setSearchText("abc");
        QCOMPARE(s.store->clearSearch(), true);
        QCOMPARE(s.store->searchText(), QString());
    }

    // The scene name picks which browsers run; expected lists the titles shown after settling.
    void targets_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("frontmost browser alone") << "chrome front" << QStringList{"Chrome 1"};
        QTest::newRow("all running, table order") << "finder front" << QStringList{"Safari 1", "Chrome 1"};
        QTest::newRow("first instance of a browser") << "two chromes" << QStringList{"Chrome 1"};
        QTest::newRow("none running") << "none" << QStringList{};
    }

    // Which browsers are asked shows in the tabs they answer with.
    void targets()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, expected);
        Scene s;
        // Two Chrome instances with one window each; only the first instance's tab may appear.
        if (scene == "two chromes") {
            s.chrome({window({"Chrome 1"})});
            s.chrome({window({"Chrome 2"})});
        } else if (scene != "none") {
            // Chrome is launched first: the table, not the launch order, decides.
            SimBrowser& chrome = s.chrome({window({"Chrome 1"})});
            s.safari({window({"Safari 1"})});
            // With a supported browser frontmost only it is asked; otherwise every running browser
            // is asked and shown in table order.
            if (scene == "chrome front")
                s.desktop.workspace().setFrontmost(chrome.processID());
        }
        s.store->prepare();
        s.settle();
        QCOMPARE(s.visibleTitles(), expected);
        // Nothing to ask gives noBrowser, anything else ready; browserOrder has one entry per
        // browser asked.
        QCOMPARE(s.store->loadState(), expected.isEmpty() ? LoadState::noBrowser : LoadState::ready);
        QCOMPARE(s.store->browserOrder().size(), scene == "finder front" ? 2 : scene == "none" ? 0 : 1);
    }

    // whilePresenting is the state right after prepare(), before any browser answers; settled is
    // the state once the queue and scheduler have run.
    void statuses_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<LoadState>("whilePresenting");
        QTest::addColumn<LoadState>("settled");
        QTest::addColumn<QStringList>("denied");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("no windows") << "chrome empty" << LoadState::loading << LoadState::empty << QStringList{}
                                    << QStringList{};
        QTest::newRow("denied beside tabs")
            << "safari denied" << LoadState::ready << LoadState::ready << QStringList{"Safari"} << QStringList{};
        QTest::newRow("all denied") << "all denied" << LoadState::loading << LoadState::automationDenied
                                    << QStringList{"Safari", "Chrome"} << QStringList{};
        QTest::newRow("failed") << "chrome fails" << LoadState::loading << LoadState::failed << QStringList{}
                                << QStringList{"Chrome"};
        // Replies the program cannot read fail the browser's read alike, however they are malformed.
        QTest::newRow("error number that is no number") << "chrome answers no number" << LoadState::loading
                                                        << LoadState::failed << QStringList{} << QStringList{"Chrome"};
        QTest::newRow("reply nested 100000 lists deep") << "chrome answers too deep" << LoadState::loading
                                                        << LoadState::failed << QStringList{} << QStringList{"Chrome"};
        QTest::newRow("quit meanwhile") << "chrome quits" << LoadState::loading << LoadState::noBrowser << QStringList{}
                                        << QStringList{};
        QTest::newRow("all waiting for consent")
            << "consent" << LoadState::loading << LoadState::loading << QStringList{} << QStringList{};
    }

    void statuses()
    {
        QFETCH(QString, scene);
        QFETCH(LoadState, whilePresenting);
        QFETCH(LoadState, settled);
        QFETCH(QStringList, denied);
        QFETCH(QStringList, failed);
        Scene s;
        auto& events = s.desktop.appleEvents();
        if (scene.startsWith("chrome ")) {
            SimBrowser& chrome =
                s.chrome(scene == "chrome empty" ? QList<SimBrowser::Window>{} : QList{window({"Inbox"})});
            if (scene == "chrome fails")
                chrome.setReadError(platform::fourCharCode("pnam"), -1712);
            if (scene.startsWith("chrome answers")) {
                // A reply queued for Chrome's process: either an error-number parameter holding
                // text, or a direct result nested 100001 lists deep.
                auto reply = sim::SimAppleEventTarget::reply();
                if (scene == "chrome answers no number") {
                    reply.setParameter(platform::fourCharCode("errn"), AppleEventDescriptor::text("none"));
                } else {
                    AppleEventDescriptor deep = AppleEventDescriptor::list();
                    // Each pass moves the previous list into a new one-item list. Starting from
                    // one list, 100000 passes give a depth of 100001 without recursion in the
                    // test.
                    for (int i = 0; i < 100000; ++i) {
                        std::vector<AppleEventDescriptor> items;
                        items.push_back(std::move(deep));
                        deep = AppleEventDescriptor::list(std::move(items));
                    }
                    reply.setParameter(platform::fourCharCode("----"), deep);
                }
                events.enqueueReply(chrome.processID(), reply);
            }
            s.store->prepare();
            // Chrome terminates after being asked but before its answer is processed. The settled
            // state is then noBrowser and neither name list contains it.
            if (scene == "chrome quits")
                s.desktop.workspace().terminate(chrome.processID());
        } else {
            SimBrowser& safari = s.safari({window({"Reading"})});
            SimBrowser& chrome = s.chrome({window({"Inbox"})});
            events.setAutomation(safari.processID(),
                                 scene == "consent" ? SimAppleEvents::Automation::consentRequired
                                                    : SimAppleEvents::Automation::refused);
            if (scene != "safari denied")
                events.setAutomation(chrome.processID(),
                                     scene == "consent" ? SimAppleEvents::Automation::consentRequired
                                                        : SimAppleEvents::Automation::refused);
            // The tabs of an earlier read show while the browsers are asked again.
            if (scene == "safari denied") {
                // This first read, with Safari refused, caches Chrome's tabs. The second prepare()
                // shows them at once, so the state is ready rather than loading.
                s.store->prepare();
                s.settle();
            }
            s.store->prepare();
        }
        QCOMPARE(s.store->loadState(), whilePresenting);
        // The hook is set after prepare() and before anything runs. Only the consent scene expects
        // it, and just once although both browsers need consent.
        int prompts = 0;
        s.store->onAutomationPromptWillAppear = [&] { ++prompts; };
        s.queue.runAll();
        s.scheduler.runPending();
        QCOMPARE(s.store->loadState(), settled);
        QCOMPARE(s.store->deniedBrowserNames(), denied);
        QCOMPARE(s.store->failedBrowserNames(), failed);
        QCOMPARE(prompts, scene == "consent" ? 1 : 0);
    }

    // A granted prompt, a refused one, and a presentation that ends after the queue ran but before
    // the store settles.
    void consentIsAskedOncePerPresentation_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("finishFirst");
        QTest::newRow("granted") << true << false;
        QTest::newRow("refused") << false << false;
        QTest::newRow("presentation over before the prompt") << true << true;
    }

    void consentIsAskedOncePerPresentation()
    {
        QFETCH(bool, allow);
        QFETCH(bool, finishFirst);
        Scene s;
        auto& events = s.desktop.appleEvents();
        SimBrowser& safari = s.safari({window({"Reading"})});
        SimBrowser& chrome = s.chrome({window({"Inbox"})});
        for (const SimBrowser* b : {&safari, &chrome}) {
            events.setAutomation(b->processID(), SimAppleEvents::Automation::consentRequired);
            events.setConsentAnswer(b->processID(), allow);
        }
        QStringList order;
        int granted = 0;
        // The automation prompts the simulated desktop has shown so far, in order.
        const auto prompts = [&] { return s.desktop.recorder().actionsWithPrefix("automation-prompt"); };
        // Records how many prompts existed when the hook fires; the expected "0 prompts" requires
        // it to fire before the first one.
        s.store->onAutomationPromptWillAppear = [&] {
            order.append(QString("will appear, %1 prompts").arg(prompts().size()));
        };
        s.store->onAutomationGranted = [&] { ++granted; };

        s.store->prepare();
        s.queue.runAll();
        if (finishFirst)
            s.store->finishPresentation();
        s.settle();

        QCOMPARE(order, finishFirst ? QStringList{} : QStringList{"will appear, 0 prompts"});
        const QStringList asked{QString("automation-prompt %1").arg(safari.processID()),
                                QString("automation-prompt %1").arg(chrome.processID())};
        // Both browsers are prompted, Safari first, within one presentation, and the grant hook
        // runs once for both. Ending the presentation first prevents the hook, the prompts and the
        // grant.
        QCOMPARE(prompts(), finishFirst ? QStringList{} : asked);
        QCOMPARE(granted, allow && !finishFirst ? 1 : 0);
    }

    void staleAnswersOnlyRefreshTheCaches_data()
    {
        QTest::addColumn<bool>("newerPresentation");
        QTest::newRow("after the panel closed") << false;
        QTest::newRow("after a newer presentation") << true;
    }

    void staleAnswersOnlyRefreshTheCaches()
    {
        QFETCH(bool, newerPresentation);
        Scene s;
        s.chrome({window({"Inbox", "News"})});
        s.store->prepare();
        s.queue.runAll();
        if (newerPresentation)
            s.store->prepare();
        else
            s.store->finishPresentation();
        // The queue ran while the first presentation was current, but the scheduler runs only
        // after it has ended or been replaced. The answers then show nothing and the state stays
        // loading.
        s.scheduler.runPending();
        QCOMPARE(s.visibleTitles(), QStringList{});
        QCOMPARE(s.store->loadState(), LoadState::loading);

        // The next presentation shows them before any browser answers.
        s.store->prepare();
        QCOMPARE(s.visibleTitles(), (QStringList{"Inbox", "News"}));
        QCOMPARE(s.store->loadState(), LoadState::ready);
        QCOMPARE(s.selectedTitle(), QString("Inbox"));
    }

    void frontmostActiveTabComesFirst_data()
    {
        QTest::addColumn<bool>("userMoved");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the browser's active tab") << false << QStringList{"Gamma", "Beta", "Alpha"};
        QTest::newRow("the user moved first") << true << QStringList{"Beta", "Alpha", "Gamma"};
    }

    void frontmostActiveTabComesFirst()
    {
        QFETCH(bool, userMoved);
        QFETCH(QStringList, expected);
        Scene s;
        const QStringList ids{"11", "12", "13"};
        // Fixed ids keep tab identity when the window is reopened below. Beta is active, and as
        // the frontmost browser's active tab it is shown first.
        SimBrowser& chrome = s.chrome({window({"Alpha", "Beta", "Gamma"}, 2, ids)});
        s.desktop.workspace().setFrontmost(chrome.processID());
        s.store->prepare();
        s.settle();
        QCOMPARE(s.visibleTitles(), (QStringList{"Beta", "Alpha", "Gamma"}));
        s.store->finishPresentation();

        // The user goes to another tab; the frozen order still has Beta first until Chrome answers.
        chrome.closeWindow(chrome.windows().first().id);
        // The reopened window has Gamma active but the same tab ids.
        s.desktop.openBrowserWindow(chrome, window({"Alpha", "Beta", "Gamma"}, 3, ids));
        s.store->prepare();
        QCOMPARE(s.visibleTitles(), (QStringList{"Beta", "Alpha", "Gamma"}));
        // Moving the selection before Chrome answers keeps the frozen order; without it, the
        // answer puts the newly active Gamma first.
        if (userMoved)
            s.store->move(BrowserTabGridDirection::next, 3);
        s.settle();
        QCOMPARE(s.visibleTitles(), expected);
    }

    void textInput_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("after");
        QTest::newRow("space into empty") << "" << Input::insert(" ") << "";
        QTest::newRow("tab and newline into empty") << "" << Input::insert("\t\n") << "";
        QTest::newRow("nothing into empty") << "" << Input::insert("") << "";
        QTest::newRow("space after text") << "a" << Input::insert(" ") << "a ";
        QTest::newRow("letters") << "a" << Input::insert("bc") << "abc";
        QTest::newRow("delete") << "ab" << Input::deleteBackward() << "a";
        QTest::newRow("delete on empty") << "" << Input::deleteBackward() << "";
        QTest::newRow("delete an emoji") << QString("hi\U0001F44D\U0001F3FD") << Input::deleteBackward() << "hi";
        QTest::newRow("delete a flag") << QString("x\U0001F1EB\U0001F1F7") << Input::deleteBackward() << "x";
        QTest::newRow("delete an accented letter") << QString("cafe\u0301") << Input::deleteBackward() << "caf";
        QTest::newRow("clear") << "abc" << Input::clear() << "";
    }

    void textInput()
    {
        QFETCH(QString, before);
        QFETCH(Input, input);
        QFETCH(QString, after);
        Scene s;
        s.store->setSearchText(before);
        QSignalSpy changes(s.store.get(), &BrowserTabStore::searchTextChanged);
        s.store->handleTextInput(input);
        QCOMPARE(s.store->searchText(), after);
        // searchTextChanged fires exactly when the text changes, never for a no-op.
        QCOMPARE(changes.count(), before == after ? 0 : 1);
    }

    // A non-blank change always selects the best match, even over the user's own choice.
    void typingSelectsTheBestMatch()
    {
        Scene s;
        s.chrome({window({"Notes", "Atlas", "Blog"})});
        s.store->prepare();
        s.settle();
        s.store->handleTextInput(Input::insert("a"));
        QCOMPARE(s.selectedTitle(), s.visibleTitles().first());
        const QString best = s.selectedTitle();
        s.selectTitle(s.visibleTitles().last());
        QVERIFY(s.selectedTitle() != best);
        // Appending a space still changes the text, so the user's pick of the last tab is replaced
        // by the best match again.
        s.store->handleTextInput(Input::insert(" "));
        QCOMPARE(s.store->searchText(), QString("a "));
        QCOMPARE(s.selectedTitle(), best);
    }

    void laterAnswersAndTheSelection_data()
    {
        QTest::addColumn<bool>("userMoved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("selection not moved: first tab") << false << "Reading";
        QTest::newRow("moved to a tab: it stays") << true << "Recipes";
    }

    // Chrome is read while Safari's answer is shown and the user acts.
    void laterAnswersAndTheSelection()
    {
        QFETCH(bool, userMoved);
        QFETCH(QString, expected);
        Scene s;
        s.safari({window({"Reading", "Recipes"})});
        SimBrowser& chrome = s.chrome({window({"Inbox"})});
        // The handler acts on Chrome's first handled event only. It lets the scheduler publish
        // Safari's answer mid-read and, in one row, has the user pick a tab.
        bool acted = false;
        chrome.setOnEventHandled([&](const platform::AppleEvents::Event&) {
            if (acted)
                return;
            acted = true;
            s.scheduler.runPending();
            QCOMPARE(s.visibleTitles(), (QStringList{"Reading", "Recipes"}));
            if (userMoved)
                s.selectTitle("Recipes");
        });
        s.store->prepare();
        s.settle();
        QVERIFY(acted);
        // Chrome's tab is appended after Safari's; a tab the user picked stays selected, otherwise
        // the first tab is.
        QCOMPARE(s.visibleTitles(), (QStringList{"Reading", "Recipes", "Inbox"}));
        QCOMPARE(s.selectedTitle(), expected);
    }

    void clearingTheSearchAndTheSelection()
    {
        Scene s;
        s.chrome({window({"Alpha", "Beta", "Gamma"})});
        s.store->prepare();
        s.settle();

        // The user picks Gamma during a search; clearing the search keeps that pick because Gamma
        // is still visible.
        s.store->setSearchText("a");
        s.selectTitle("Gamma");
        s.store->handleTextInput(Input::clear());
        QCOMPARE(s.visibleTitles(), (QStringList{"Alpha", "Beta", "Gamma"}));
        QCOMPARE(s.selectedTitle(), QString("Gamma"));

        // No tab matches, so the selection is emptied, and moving in any direction then changes
        // nothing and emits no signal.
        s.store->setSearchText("zzzz");
        QVERIFY(s.store->visibleTabs().isEmpty());
        QCOMPARE(s.store->selectedTabID(), std::nullopt);
        Signals spies(*s.store);
        for (auto direction : {BrowserTabGridDirection::previous, BrowserTabGridDirection::next,
                               BrowserTabGridDirection::up, BrowserTabGridDirection::down})
            s.store->move(direction, 3);
        QCOMPARE(spies.total(), 0);

        // Clearing with no selection selects the first tab.
        s.store->handleTextInput(Input::clear());
        QCOMPARE(s.selectedTitle(), QString("Alpha"));
    }

    // Seven tabs in three columns form rows t0–t2, t3–t5 and t6. Down from t1 lands on t4, while
    // down from t4 has no t7 and goes to the last tab t6. Up or down at the grid's edge stays put,
    // and next and previous wrap. Zero columns moves like one column. Without a selection, next
    // gives t1 and previous t6.
    void move_data()
    {
        QTest::addColumn<int>("from"); // -1: no selection
        QTest::addColumn<BrowserTabGridDirection>("direction");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("to");
        using D = BrowserTabGridDirection;
        QTest::newRow("down into the short last row") << 1 << D::down << 3 << 4;
        QTest::newRow("down to the last tab") << 4 << D::down << 3 << 6;
        QTest::newRow("down in the last row") << 6 << D::down << 3 << 6;
        QTest::newRow("up") << 5 << D::up << 3 << 2;
        QTest::newRow("up in the first row") << 2 << D::up << 3 << 2;
        QTest::newRow("next wraps") << 6 << D::next << 3 << 0;
        QTest::newRow("previous wraps") << 0 << D::previous << 3 << 6;
        QTest::newRow("no columns: down one") << 2 << D::down << 0 << 3;
        QTest::newRow("one column: up one") << 2 << D::up << 1 << 1;
        QTest::newRow("no selection: next") << -1 << D::next << 3 << 1;
        QTest::newRow("no selection: previous") << -1 << D::previous << 3 << 6;
    }

    void move()
    {
        QFETCH(int, from);
        QFETCH(BrowserTabGridDirection, direction);
        QFETCH(int, columns);
        QFETCH(int, to);
        Scene s;
        s.chrome({window({"t0", "t1", "t2", "t3", "t4", "t5", "t6"})});
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->visibleTabs().size(), 7);
        // Row -1 ends the presentation instead of choosing a tab.
        if (from >= 0)
            s.store->select(s.store->visibleTabs()[from].id);
        else
            s.store->finishPresentation();
        s.store->move(direction, columns);
        QCOMPARE(s.selectedTitle(), QString("t%1").arg(to));
    }

    void identicalAnswersPublishNothing()
    {
        Scene s;
        // Each presentation captures the visible tabs afresh, and a new capture is a new picture.
        s.desktop.permissions().setScreenRecording(false);
        s.safari({window({"Reading"})});
        s.chrome({window({"Inbox", "News"}), window({"Docs"})});
        // The first read publishes four tabs; the spies are attached only afterwards.
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->tabs().size(), 4);
        Signals spies(*s.store);
        s.store->prepare();
        s.settle();
        // A second read of the same desktop must emit none of the counted signals; QVERIFY2 names
        // any signal that fired.
        for (const auto& spy : spies.spies)
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
    }
};

// Runs the slots under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestBrowserTabPresentation)
#include "tst_browsertabpresentation.moc"
