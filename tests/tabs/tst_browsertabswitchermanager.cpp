#include "common/Notifications.h"
#include "support/BrowserTabSwitcherFixture.h"
#include "tabs/BrowserTabGridView.h"

#include <QPointer>
#include <QTest>

using namespace quillora;
using sim::SimAppleEvents;
using sim::SimBrowser;

namespace {

/// Chrome with one window of tabs T1 to T20, Finder in front, and the switcher on top of it,
/// monitoring (as it does while its shortcut can open it) unless told otherwise.
struct Switcher : test::BrowserTabSwitcherFixture {
    explicit Switcher(bool monitoring = true)
    {
        QStringList titles;
        QStringList ids;
        for (int i = 1; i <= 20; ++i) {
            titles.append(QStringLiteral("T%1").arg(i));
            ids.append(QString::number(10 + i));
        }
        browser = &chrome({window(titles, 1, ids)});
        if (monitoring)
            manager->startMonitoring();
    }

    void show()
    {
        manager->show();
        settlePanel();
    }

    /// Where the view shows `title`'s card, in the panel.
    QPoint cardCentre(const QString& title) const
    {
        return manager->gridView()->cellRect(tab(title)->id).center().toPoint();
    }

    void click(QPoint point)
    {
        QTest::mouseClick(manager->gridView(), Qt::LeftButton, {}, point);
        settle();
    }

    bool panelIsBuilt() const { return manager->existingWindowController() != nullptr; }

    SimBrowser* browser = nullptr;
};

} // namespace

class TestBrowserTabSwitcherManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The panel and its memory are kept only while someone can open the switcher: built, hidden,
    // a while after monitoring starts, and let go when it stops. Without monitoring the panel is
    // made when it shows and let go once it has closed.
    void panelIsBuiltAheadOnlyWhileMonitoring()
    {
        constexpr double delay = BrowserTabSwitcherOverlayManager::PreparationDelay;
        Switcher s(false);
        s.wait(10 * delay);
        QVERIFY(!s.panelIsBuilt());

        s.manager->startMonitoring();
        QVERIFY(s.tabs().isMonitoring());
        s.wait(delay - 1);
        s.manager->startMonitoring(); // a second start neither builds at once nor puts it off
        QVERIFY(!s.panelIsBuilt());
        s.wait(1);
        QVERIFY(s.panelIsBuilt());
        QPointer<BrowserTabGridView> grid = s.manager->gridView();
        QVERIFY(grid->isPreparingMemory());
        s.wait(delay);
        QVERIFY(!grid->isPreparingMemory());
        QVERIFY(!s.panelShows());
        QVERIFY(s.log.isEmpty());

        // Stopped: the panel goes on the next turn, its grid with it.
        s.manager->stopMonitoring();
        QVERIFY(!s.tabs().isMonitoring());
        QVERIFY(!s.manager->isMonitoring());
        s.settle();
        QVERIFY(!s.panelIsBuilt());
        QVERIFY(!grid);
        QCOMPARE(s.manager->gridView(), nullptr);

        // Stopped before the delay: nothing is built.
        s.manager->startMonitoring();
        s.wait(delay / 2);
        s.manager->stopMonitoring();
        s.wait(10 * delay);
        QVERIFY(!s.panelIsBuilt());

        // First use without monitoring makes the panel; closing lets it go.
        s.show();
        QVERIFY(s.panelShows());
        QVERIFY(s.tabs().selectedTab());
        s.manager->cancel();
        s.wait(1);
        QVERIFY(!s.panelIsBuilt());
        QCOMPARE(s.log, (QStringList{"shown", "hidden"}));
    }

    void aPanelShownWhenMonitoringStopsGoesOnceClosed_data()
    {
        QTest::addColumn<QString>("close");
        QTest::newRow("faded out after the stop") << "fade";
        QTest::newRow("fading when it stops") << "fading";
        QTest::newRow("a tab chosen with Return") << "Return";
        QTest::newRow("a tab clicked") << "click";
        QTest::newRow("shown again during the fade") << "show again";
    }

    // A panel on screen, or fading out, is never pulled from under its presentation: it goes
    // on a later turn once it has closed and ended the presentation, and the next showing builds
    // it afresh.
    void aPanelShownWhenMonitoringStopsGoesOnceClosed()
    {
        QFETCH(QString, close);
        Switcher s;
        s.wait(BrowserTabSwitcherOverlayManager::PreparationDelay);
        s.show();
        QPointer<BrowserTabGridView> grid = s.manager->gridView();
        QVERIFY(grid);

        if (close == "fading") {
            s.manager->cancel();
            s.manager->stopMonitoring();
        } else {
            s.manager->stopMonitoring();
            s.settle();
            QVERIFY(s.panelShows());
            s.press(Qt::Key_T, {}, "t"); // the panel still works
            QCOMPARE(s.tabs().searchText(), QStringLiteral("t"));
            if (close == "Return") {
                s.tabs().select(s.tab("T4")->id);
                QTest::simulateEvent(s.panel().windowHandle(), true, Qt::Key_Return, {}, "\r", false);
            } else if (close == "click") {
                QTest::mouseClick(grid, Qt::LeftButton, {}, s.cardCentre("T4"));
            } else {
                s.manager->cancel();
            }
        }
        if (close == "show again") {
            // The fade's end is dropped and the new presentation keeps the panel.
            s.manager->show();
            s.settlePanel();
            QVERIFY(s.panelShows());
            QVERIFY(grid);
            s.manager->cancel();
        }
        // Never inside the close itself; and a fade runs to its end.
        QVERIFY(grid);
        if (close != "Return" && close != "click") {
            s.scheduler.advance(WindowSwitcherWindowController::fadeDuration / 2);
            QVERIFY(grid);
            QVERIFY(s.panel().isVisible());
        }
        s.wait(1);
        QVERIFY(!grid);
        QVERIFY(!s.panelIsBuilt());
        QCOMPARE(s.tabs().selectedTabID(), std::nullopt); // the presentation ended
        if (close == "Return" || close == "click")
            QCOMPARE(s.browser->windows().first().activeTab, 4);

        // Shown again, the panel is made afresh and works as before.
        s.show();
        QVERIFY(s.panelShows());
        s.click(s.cardCentre("T7"));
        QVERIFY(!s.manager->isVisible());
        QCOMPARE(s.browser->windows().first().activeTab, 7);
    }

    // Each show is a presentation of its own: the browsers are read afresh, the search starts
    // empty and a tab is selected; each hide ends it.
    void showAndCancelFramePresentations()
    {
        Switcher s;
        QCOMPARE(s.manager->existingWindowController(), nullptr); // built on first use
        QCOMPARE(s.manager->gridColumns(), 1); // until the grid reports; a row is one card then
        s.show();
        QVERIFY(s.manager->isVisible());
        QVERIFY(s.panelShows());
        QVERIFY(!s.reads().isEmpty());
        QVERIFY(s.tabs().selectedTab());
        s.press(Qt::Key_T, {}, "t");
        QCOMPARE(s.tabs().searchText(), QStringLiteral("t"));

        // The fade: hidden at once as far as the others can tell, the presentation ends with it.
        s.manager->cancel();
        QVERIFY(!s.manager->isVisible());
        QVERIFY(s.tabs().selectedTabID());
        s.wait(WindowSwitcherWindowController::fadeDuration);
        QVERIFY(!s.panelShows());
        QCOMPARE(s.tabs().selectedTabID(), std::nullopt);

        const qsizetype readsBefore = s.reads().size();
        s.show();
        QVERIFY(s.reads().size() > readsBefore);
        QCOMPARE(s.tabs().searchText(), QString());
        QVERIFY(s.tabs().selectedTab());
        QCOMPARE(s.log, (QStringList{"shown", "hidden", "shown"}));

        // A show during the fade keeps the new presentation: the fade's end is dropped.
        s.manager->cancel();
        s.manager->show();
        s.settlePanel();
        QVERIFY(s.panelShows());
        QVERIFY(s.tabs().selectedTab());

        // Cancelling a hidden switcher changes nothing.
        s.manager->cancel();
        s.wait(1);
        s.log.clear();
        s.manager->cancel();
        QVERIFY(s.log.isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("characters");
        // The selection's move in visible tabs; "columns" stands for the grid's column count.
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("searchAfter");
        QTest::addColumn<bool>("visibleAfter");

        const int none = Qt::NoModifier;
        QTest::newRow("Tab: next") << "" << int(Qt::Key_Tab) << none << "\t"
                                   << "+1"
                                   << "" << true;
        QTest::newRow("Shift-Tab: previous") << "" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << ""
                                             << "-1"
                                             << "" << true;
        QTest::newRow("Right: next") << "" << int(Qt::Key_Right) << none << ""
                                     << "+1"
                                     << "" << true;
        QTest::newRow("Left: previous") << "" << int(Qt::Key_Left) << none << ""
                                        << "-1"
                                        << "" << true;
        QTest::newRow("Down: a row") << "" << int(Qt::Key_Down) << none << ""
                                     << "+columns"
                                     << "" << true;
        QTest::newRow("Up: a row") << "" << int(Qt::Key_Up) << none << ""
                                   << "-columns"
                                   << "" << true;
        QTest::newRow("typing filters") << "T" << int(Qt::Key_8) << none << "8"
                                        << "T8"
                                        << "T8" << true;
        QTest::newRow("Delete deletes backward") << "T8" << int(Qt::Key_Backspace) << none << "\b"
                                                 << ""
                                                 << "T" << true;
        QTest::newRow("Escape with a search clears it") << "T8" << int(Qt::Key_Escape) << none << "\x1b"
                                                        << ""
                                                        << "" << true;
        QTest::newRow("Escape with no search hides") << "" << int(Qt::Key_Escape) << none << "\x1b"
                                                     << ""
                                                     << "" << false;
    }

    void keys()
    {
        QFETCH(QString, search);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, characters);
        QFETCH(QString, move);
        QFETCH(QString, searchAfter);
        QFETCH(bool, visibleAfter);

        Switcher s;
        s.show();
        s.tabs().setSearchText(search);
        s.settle();
        const int columns = s.manager->gridColumns();
        // The grid reported its columns when it came on screen; the panel is wide enough for rows.
        QCOMPARE(columns, s.manager->gridView()->layout().columns);
        QVERIFY(columns > 1);
        // From the middle of the second row, so that no move wraps.
        if (search.isEmpty())
            s.tabs().select(s.tabs().visibleTabs().at(columns + 1).id);
        const qsizetype before = s.selectedIndex();

        s.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers), characters);
        QCOMPARE(s.manager->isVisible(), visibleAfter);
        if (!visibleAfter)
            return;
        QCOMPARE(s.tabs().searchText(), searchAfter);
        if (move.startsWith(QLatin1Char('+')) || move.startsWith(QLatin1Char('-'))) {
            const int sign = move.startsWith(QLatin1Char('+')) ? 1 : -1;
            const int step = move.mid(1) == QLatin1String("columns") ? columns : move.mid(1).toInt();
            QCOMPARE(s.selectedIndex(), before + sign * step);
        } else if (!move.isEmpty()) {
            QCOMPARE(s.selectedTitle(), move);
        }
    }

    void choosing_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("Return") << false;
        QTest::newRow("a click on a card") << true;
    }

    // The panel goes at once, with no fade, before the switch sends anything; then the browser
    // switches.
    void choosing()
    {
        QFETCH(bool, click);
        Switcher s;
        s.show();
        s.desktop.recorder().clear();
        if (click) {
            QTest::mouseClick(s.manager->gridView(), Qt::LeftButton, {}, s.cardCentre("T4"));
        } else {
            s.tabs().select(s.tab("T4")->id);
            QTest::simulateEvent(s.panel().windowHandle(), true, Qt::Key_Return, {}, "\r", false);
        }
        QVERIFY(!s.manager->isVisible());
        QVERIFY(!s.panel().isVisible());
        QCOMPARE(s.panel().alpha(), 0.0);
        QVERIFY(s.panel().ignoresMouseEvents());
        QCOMPARE(s.tabs().selectedTabID(), std::nullopt); // the presentation ended
        QVERIFY(s.switches().isEmpty());

        s.settle();
        QCOMPARE(s.switches().size(), 2); // the tab, then its window's place
        QVERIFY2(s.switches().first().contains("acTI"), qPrintable(s.switches().first()));
        QCOMPARE(s.browser->windows().first().activeTab, 4);
        QCOMPARE(s.log, (QStringList{"shown", "hidden"}));
    }

    void aSwitchThatCannotStartAsksForTheSettings()
    {
        Switcher s;
        int requests = 0;
        auto observation = s.notifications.observe(Notifications::openSettingsRequested(), nullptr,
                                                   [&](const Notification&) { ++requests; });
        s.show();
        s.desktop.workspace().terminate(s.browser->processID());
        s.press(Qt::Key_Return, {}, "\r");
        QVERIFY(!s.manager->isVisible());
        QCOMPARE(requests, 1);
        QVERIFY(s.switches().isEmpty());
    }

    void automationPrompt_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("granted: back with a fresh presentation") << true;
        QTest::newRow("refused: stays hidden") << false;
    }

    void automationPrompt()
    {
        QFETCH(bool, allow);
        Switcher s;
        auto& events = s.desktop.appleEvents();
        events.setAutomation(s.browser->processID(), SimAppleEvents::Automation::consentRequired);
        events.setConsentAnswer(s.browser->processID(), allow);

        s.manager->show();
        QCoreApplication::processEvents();
        // The reads find consent missing; the prompt is about to come: the panel goes at once.
        s.queue.runAll();
        s.scheduler.runPending();
        QVERIFY(!s.manager->isVisible());
        QVERIFY(!s.panel().isVisible());
        QCOMPARE(s.manager->reopensAfterAutomationGrant(), true);

        s.settle();
        QCOMPARE(s.desktop.recorder().actionsWithPrefix("automation-prompt").size(), 1);
        QCOMPARE(s.manager->isVisible(), allow);
        QCOMPARE(s.manager->reopensAfterAutomationGrant(), !allow);
        if (allow) {
            s.settlePanel();
            QVERIFY(s.panelShows());
            QVERIFY(s.tabs().selectedTab()); // read again now that access is granted
            QCOMPARE(s.log, (QStringList{"shown", "hidden", "shown"}));
        } else {
            s.manager->cancel();
            QCOMPARE(s.manager->reopensAfterAutomationGrant(), false);
            QCOMPARE(s.log, (QStringList{"shown", "hidden"}));
        }
    }

    // The store's two hooks as the manager answers them outside the prompt's usual course.
    void automationHooksOnlyActWhereTheyShould()
    {
        Switcher s;
        // A prompt while hidden does not mark a re-open.
        s.tabs().onAutomationPromptWillAppear();
        QCOMPARE(s.manager->reopensAfterAutomationGrant(), false);
        s.tabs().onAutomationGranted();
        QVERIFY(!s.manager->isVisible());

        // A grant while visible only clears the mark.
        s.show();
        s.tabs().onAutomationPromptWillAppear();
        s.manager->show();
        s.settlePanel();
        QCOMPARE(s.manager->reopensAfterAutomationGrant(), false); // the show cleared it
        s.log.clear();
        s.tabs().onAutomationGranted();
        QVERIFY(s.manager->isVisible());
        QVERIFY(s.log.isEmpty());
    }

    void automationSettingsButton()
    {
        Switcher s;
        s.desktop.appleEvents().setAutomation(s.browser->processID(), SimAppleEvents::Automation::refused);
        s.show();
        QCOMPARE(s.tabs().loadState(), BrowserTabStore::LoadState::automationDenied);
        const BrowserTabGridPlacement& layout = s.manager->gridView()->layout();
        QVERIFY(layout.status && layout.status->offersAutomationSettings);
        s.desktop.recorder().clear();
        QVERIFY(layout.statusParts.button);
        s.click(layout.statusParts.button->center().toPoint());
        QVERIFY(!s.manager->isVisible());
        QVERIFY(!s.panel().isVisible());
        QCOMPARE(s.desktop.recorder().actionsWithPrefix("open-url"),
                 QStringList{"open-url x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"});
    }

    // The store reads the settings when it needs them, and reads them as off once they are gone.
    void storeReadsTheSettingsWhileTheyLast()
    {
        Switcher s;
        auto settings = std::make_unique<SettingsStore>(s.defaults);
        settings->setCenterPointerOnSwitch(true);
        BrowserTabSwitcherOverlayManager manager(*settings, s.appStore, s.services());
        const auto switchTo = [&](const QString& title) {
            manager.store().prepare();
            s.settle();
            std::optional<BrowserTab> tab;
            for (const BrowserTab& t : manager.store().tabs())
                if (t.title == title)
                    tab = t;
            manager.store().finishPresentation();
            QVERIFY(tab && manager.store().activate(*tab));
            s.settle();
        };
        switchTo("T3");
        s.wait(1);
        QCOMPARE(s.desktop.displays().location(), QPointF(550, 430)); // the window's centre
        settings.reset();
        s.desktop.displays().warp(QPointF(10, 10));
        switchTo("T5");
        s.wait(1);
        QCOMPARE(s.desktop.displays().location(), QPointF(10, 10));
    }
};

QTEST_MAIN(TestBrowserTabSwitcherManager)
#include "tst_browsertabswitchermanager.moc"
