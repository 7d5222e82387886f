#include "support/BrowserTabStoreFixture.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using platform::AppleEventDescriptor;
using sim::SimAppleEvents;
using sim::SimBrowser;
using LoadState = BrowserTabStore::LoadState;

Q_DECLARE_METATYPE(quillora::BrowserTabStore::LoadState)

namespace {

const SupportedBrowser Safari = test::BrowserTabStoreFixture::Safari;
const SupportedBrowser Chrome = test::BrowserTabStoreFixture::Chrome;

SimBrowser::Window window(const QStringList& titles, int activeTab = 1, const QStringList& ids = {})
{
    return test::BrowserTabStoreFixture::window(titles, activeTab, ids);
}

/// A desktop with browsers to present and a store over it; the scripting queue is manual, so a
/// test decides when the browsers answer (`settle`).
using Scene = test::BrowserTabStoreFixture;
using Signals = test::StoreSignals;

} // namespace

class TestBrowserTabPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

        QCOMPARE(s.store->clearSearch(), false);
        QCOMPARE(spies.total(), 0);
        s.store->setSearchText("abc");
        QCOMPARE(s.store->clearSearch(), true);
        QCOMPARE(s.store->searchText(), QString());
    }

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
        if (scene == "two chromes") {
            s.chrome({window({"Chrome 1"})});
            s.chrome({window({"Chrome 2"})});
        } else if (scene != "none") {
            // Chrome is launched first: the table, not the launch order, decides.
            SimBrowser& chrome = s.chrome({window({"Chrome 1"})});
            s.safari({window({"Safari 1"})});
            if (scene == "chrome front")
                s.desktop.workspace().setFrontmost(chrome.processID());
        }
        s.store->prepare();
        s.settle();
        QCOMPARE(s.visibleTitles(), expected);
        QCOMPARE(s.store->loadState(), expected.isEmpty() ? LoadState::noBrowser : LoadState::ready);
        QCOMPARE(s.store->browserOrder().size(), scene == "finder front" ? 2 : scene == "none" ? 0 : 1);
    }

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
                auto reply = sim::SimAppleEventTarget::reply();
                if (scene == "chrome answers no number") {
                    reply.setParameter(platform::fourCharCode("errn"), AppleEventDescriptor::text("none"));
                } else {
                    AppleEventDescriptor deep = AppleEventDescriptor::list();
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
                s.store->prepare();
                s.settle();
            }
            s.store->prepare();
        }
        QCOMPARE(s.store->loadState(), whilePresenting);
        int prompts = 0;
        s.store->onAutomationPromptWillAppear = [&] { ++prompts; };
        s.queue.runAll();
        s.scheduler.runPending();
        QCOMPARE(s.store->loadState(), settled);
        QCOMPARE(s.store->deniedBrowserNames(), denied);
        QCOMPARE(s.store->failedBrowserNames(), failed);
        QCOMPARE(prompts, scene == "consent" ? 1 : 0);
    }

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
        const auto prompts = [&] { return s.desktop.recorder().actionsWithPrefix("automation-prompt"); };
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
        SimBrowser& chrome = s.chrome({window({"Alpha", "Beta", "Gamma"}, 2, ids)});
        s.desktop.workspace().setFrontmost(chrome.processID());
        s.store->prepare();
        s.settle();
        QCOMPARE(s.visibleTitles(), (QStringList{"Beta", "Alpha", "Gamma"}));
        s.store->finishPresentation();

        // The user goes to another tab; the frozen order still has Beta first until Chrome answers.
        chrome.closeWindow(chrome.windows().first().id);
        s.desktop.openBrowserWindow(chrome, window({"Alpha", "Beta", "Gamma"}, 3, ids));
        s.store->prepare();
        QCOMPARE(s.visibleTitles(), (QStringList{"Beta", "Alpha", "Gamma"}));
        if (userMoved)
            s.store->move(BrowserTabGridDirection::next, 3);
        s.settle();
        QCOMPARE(s.visibleTitles(), expected);
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabPresentation)
#include "tst_browsertabpresentation.moc"
