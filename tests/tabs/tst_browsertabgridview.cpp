/*
 * Tests the browser tab grid's pure placement helpers directly, then its live behaviour through a
 * BrowserTabGridScene that supplies simulated browsers, a tab store, a manually advanced scheduler
 * and the view. A scene test adds browser windows, presents or shows the view at a panel size, and
 * reads the computed layout. It then changes the store (search text, selection, sweep progress)
 * and calls settle() so the view reacts before anything is read back. Eased scrolls and backdrop
 * fades finish only when the scheduler is advanced by ScrollDuration or BackdropDuration. Clicks
 * end up in the scene's log as action names such as "cancel", "choose …", "close …" and
 * "automation settings".
 */
#include "common/SymbolImages.h"
#include "support/BrowserTabGridFixture.h"
#include "support/Rendering.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridView.h"

#include <QTest>

using namespace quillora;
using namespace quillora::test;
using sim::SimAppleEvents;
using sim::SimBrowser;
using LoadState = BrowserTabStore::LoadState;
using Scene = BrowserTabGridScene;
namespace G = BrowserTabGridGeometry;

// Registering these types lets statusTable_data use LoadState and optional strings as QTest data
// columns that QFETCH can read back.
Q_DECLARE_METATYPE(quillora::BrowserTabStore::LoadState)
Q_DECLARE_METATYPE(std::optional<QString>)

/// The grid view's layout, scrolling, clicks and the texts it shows; what it paints and what
/// assistive technology meets have tests of their own.
class TestBrowserTabGridView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pure helpers need no view: count texts, browser ordering, name joining and sweep
    // progress.
    void pureTexts()
    {
        // Two sections holding two and one tabs give a total of three, which every count text
        // below uses as its denominator.
        const QList<BrowserTabSection> sections{{SafariID, "1", 0, {}, {BrowserTab{}, BrowserTab{}}, false},
                                                {ChromeID, "2", 0, {}, {BrowserTab{}}, false}};
        // An absent or blank search text shows only the total; a non-blank one shows
        // visible/total, so " git" with one visible tab gives "1/3".
        QCOMPARE(BrowserTabGridPlacement::tabCountText(sections, 1, QString()), QString("3"));
        QCOMPARE(BrowserTabGridPlacement::tabCountText(sections, 1, " \t "), QString("3"));
        QCOMPARE(BrowserTabGridPlacement::tabCountText(sections, 1, " git"), QString("1/3"));
        // With no tab visible, the fraction is expected even though the text is only a newline.
        QCOMPARE(BrowserTabGridPlacement::tabCountText(sections, 0, "\n"), QString("0/3"));

        // Only browsers that gave a window, in the presentation's order.
        QCOMPARE(BrowserTabGridPlacement::presentedBrowserIDs(sections, {"com.other", ChromeID, SafariID}),
                 QStringList({ChromeID, SafariID}));

        // joinedNames takes its conjunction from the locale, so the same two names join with "and"
        // in English and "und" in German.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German);
        QCOMPARE(BrowserTabGridPlacement::joinedNames({"Safari", "Chrome"}, english), QString("Safari and Chrome"));
        QCOMPARE(BrowserTabGridPlacement::joinedNames({"Safari", "Chrome"}, german), QString("Safari und Chrome"));
        // One name comes back unchanged, and an empty list gives an empty string rather than a
        // stray conjunction.
        QCOMPARE(BrowserTabGridPlacement::joinedNames({"Safari"}, english), QString("Safari"));
        QCOMPARE(BrowserTabGridPlacement::joinedNames({}, english), QString());

        // Progress holds completed then total: 3 of 12 reads "3/12" and fills a quarter of the
        // bar.
        BrowserTabPreviewSweep::Progress sweep{3, 12};
        QCOMPARE(BrowserTabGridPlacement::sweepCountText(sweep), QString("3/12"));
        QCOMPARE(BrowserTabGridPlacement::sweepFraction(sweep), 0.25);
        // A completed count past the total is clamped: 14 of 12 reads "12/12" and the fraction
        // stops at 1.0.
        sweep = {14, 12};
        QCOMPARE(BrowserTabGridPlacement::sweepCountText(sweep), QString("12/12"));
        QCOMPARE(BrowserTabGridPlacement::sweepFraction(sweep), 1.0);
        // A zero total gives a fraction of 0.0 instead of dividing by zero.
        sweep = {0, 0};
        QCOMPARE(BrowserTabGridPlacement::sweepFraction(sweep), 0.0);
    }

    // The eleven tabs a to k fill rows a–e, f–j and k when there are five columns; rowID names a
    // row by the id of its first tab.
    void rowID_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("row");
        // e is at index 4, and 4 / 5 puts it in row 0, which starts with a.
        QTest::newRow("first of its row") << "e" << 5 << "a";
        // g is at index 6, in row 1, which starts at index 5 with f.
        QTest::newRow("second row") << "g" << 5 << "f";
        // k at index 10 starts the short third row by itself.
        QTest::newRow("short last row") << "k" << 5 << "k";
        QTest::newRow("one column") << "c" << 1 << "c";
        // A column count of zero is treated as one, so every tab is its own row and no division by
        // zero happens.
        QTest::newRow("no columns counts as one") << "c" << 0 << "c";
        // A tab id not in the list comes back unchanged as its own row id.
        QTest::newRow("not visible: itself") << "z" << 5 << "z";
    }

    // Builds the eleven tabs with only their ids set, since rowID looks only at ids, order and the
    // column count.
    void rowID()
    {
        QFETCH(QString, tab);
        QFETCH(int, columns);
        QFETCH(QString, row);
        QList<BrowserTab> tabs;
        for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) {
            BrowserTab t;
            t.id = id;
            tabs.append(t);
        }
        QCOMPARE(BrowserTabGridView::rowID(tab, tabs, columns), row);
    }

    // The arguments are row, grid top, card width, viewport height, the current offset where
    // needed, and the maximum offset.
    void scrollTargets()
    {
        // Card 216: rows 229 high, 251 apart; a viewport of 500 under a grid starting at 100.
        const double max = 2000;
        // Row 0 would centre at 100 + 114.5 − 250 = −35.5, which clamps up to 0.
        QCOMPARE(G::centredOffset(0, 100, 216, 500, max), 0.0);
        // Row 4 starts at 100 + 1004 = 1104, and its centre 1218.5 minus half the viewport gives
        // 968.5.
        QCOMPARE(G::centredOffset(4, 100, 216, 500, max), 100 + 4 * 251 + 229 / 2.0 - 250);
        // Row 20 would centre far beyond the limit, so the result clamps down to the maximum of
        // 300.
        QCOMPARE(G::centredOffset(20, 100, 216, 500, 300), 300.0);
        // A row below: just far enough that its bottom meets the viewport's.
        QCOMPARE(G::revealingOffset(3, 100, 216, 500, 0, max), 100 + 3 * 251 + 229 - 500.0);
        // A row above: its top meets the viewport's.
        QCOMPARE(G::revealingOffset(1, 100, 216, 500, 900, max), 100 + 251.0);
        // A row in view: no movement.
        QCOMPARE(G::revealingOffset(1, 100, 216, 500, 300, max), 300.0);
        // Taller than the viewport: its top.
        QCOMPARE(G::revealingOffset(2, 100, 216, 200, 0, max), 100 + 2 * 251.0);
        // Content of 300 inside a viewport of 500 cannot scroll, so the maximum offset is 0, not a
        // negative number.
        QCOMPARE(G::maximumOffset(300, 500), 0.0);
    }

    // At 1440 × 900, twelve tabs fit five columns of 216: 5 × 216 + 4 × 22 = 1168 wide, and three
    // rows give 3 × 229 + 2 × 22 = 731 high.
    void wideScreenWithTwelveTabs()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present(QSize(1440, 900));
        const auto& l = s.layout();
        QCOMPARE(l.columns, 5);
        QCOMPARE(l.cardWidth, 216.0);
        // The preview picture is 135 high on a 216-wide card, a 16:10 proportion.
        QCOMPARE(BrowserTabCard::pictureHeight(l.cardWidth), 135.0);
        QCOMPARE(l.content.grid.size(), QSizeF(1168, 731));
        QCOMPARE(l.countText, QString("12"));
        // reportedColumns records each column count the view reports, so one entry means the first
        // layout reported once.
        QCOMPARE(s.reportedColumns, QList<int>{5});
        // Centred under the search bar, which keeps 44 points above and 22 below.
        QCOMPARE(l.searchBar, QRectF((1440 - 372) / 2.0, 44, 372, G::searchBarHeight));
        // The scrolling viewport starts 22 below the search bar, so grid content never slides
        // under the bar.
        QCOMPARE(l.viewport.top(), l.searchBar.bottom() + 22);
        QCOMPARE(l.content.grid.center().x(), 720.0);
        QCOMPARE(l.content.header.top(), 24.0);
        QCOMPARE(l.content.grid.top(), l.content.header.bottom() + 26);
        // The content reaches at least the panel height less 100 and ends 48 below the grid, which
        // leaves a bottom margin when scrolled to the end.
        QVERIFY(l.content.height >= 900 - 100);
        QCOMPARE(l.content.height, l.content.grid.bottom() + 48);
        // Each cell: the heading slot, 12 points, then the card, which fills the rest.
        const QRectF cell = s.view->cellRect(s.idOf("Page 7"));
        QCOMPARE(cell.left(), l.content.grid.left() + 216 + 22);
        QCOMPARE(G::cardRect(cell).height(), BrowserTabCard::size(216).height());

        // A narrower panel: fewer columns, reported again.
        s.view->resize(1000, 900);
        s.settle();
        QCOMPARE(s.reportedColumns, (QList<int>{5, 3}));
    }

    // Thirty-seven titles give enough rows that the selected tab can lie well below the first
    // screen.
    void searching()
    {
        Scene s;
        s.safari({window(thirtySevenTitles())});
        s.present(QSize(1440, 900));
        const int columns = s.layout().columns;
        QCOMPARE(s.layout().countText, QString("37"));
        // Scrolled away from the top first.
        s.view->scrollTo(400);

        // Filtering changes neither columns nor card width, since they follow the panel width, so
        // nothing new is reported.
        s.search("git");
        QCOMPARE(s.store->visibleTabs().size(), 4);
        QCOMPARE(s.layout().countText, QString("4/37"));
        QCOMPARE(s.layout().columns, columns);
        QCOMPARE(s.layout().cardWidth, 216.0);
        QCOMPARE(s.reportedColumns, QList<int>{columns});
        // A new search text jumps straight to offset 0 without easing, even from 400.
        QCOMPARE(s.view->scrollOffset(), 0.0);
        QVERIFY(!s.view->isScrollAnimating());

        // Back to empty: every tab, and an eased scroll to the selected one's row, far below.
        const QString selected = *s.store->selectedTabID();
        // Clearing the search keeps the same selected tab and eases toward its row, which
        // completes only once the scheduler passes ScrollDuration.
        s.search(QString());
        QCOMPARE(s.layout().countText, QString("37"));
        QCOMPARE(*s.store->selectedTabID(), selected);
        QVERIFY(s.view->isScrollAnimating());
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        QVERIFY(!s.view->isScrollAnimating());
        QVERIFY(s.view->scrollOffset() > 0);
        QVERIFY(s.layout().viewport.contains(s.selectedCell()));

        // Spaces alone count as no search, so the plain total shows again.
        s.search("   ");
        QCOMPARE(s.layout().countText, QString("37"));
    }

    // First checks the plain case: a search moves a scrolled grid back to the top.
    void searchScrollsToTopOnlyIfStillShown()
    {
        Scene s;
        s.safari({window(thirtySevenTitles())});
        s.present(QSize(1440, 900));
        s.view->scrollTo(400);
        s.search("Page");
        QCOMPARE(s.view->scrollOffset(), 0.0);

        // The selection moves after the view saw the new text but before its deferred jump to
        // the top: the jump is dropped, and the selection's own scroll follows instead.
        s.view->scrollTo(400);
        // The store is changed directly here, so the view's reactions stay pending until settle()
        // runs them.
        s.store->setSearchText("Page ");
        const QString last = s.store->visibleTabs().last().id;
        // The posted lambda captures the scene by reference and runs during settle(), after the
        // view has seen the new text.
        s.scheduler.post([&] { s.store->select(last); });
        s.settle();
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        // Ending past 400 shows the dropped top jump did not win; the eased scroll to the last tab
        // did.
        QVERIFY(s.view->scrollOffset() > 400);
        QVERIFY(s.layout().viewport.contains(s.selectedCell()));
    }

    void keepsSelectionInView()
    {
        Scene s;
        // Sixty tabs in five columns make twelve rows, far taller than the 900-point panel.
        s.safari({window(numbered(60))});
        s.present(QSize(1440, 900));
        QCOMPARE(s.view->scrollOffset(), 0.0);

        // Below the visible area: just far enough, eased over 0.12 s.
        s.store->select(s.idOf("Page 22"));
        s.settle();
        QVERIFY(s.view->isScrollAnimating());
        // Halfway through the duration the scroll is still easing, so the move is animated rather
        // than instant.
        s.scheduler.advance(BrowserTabGridView::ScrollDuration / 2);
        QVERIFY(s.view->isScrollAnimating());
        s.scheduler.advance(BrowserTabGridView::ScrollDuration / 2);
        QVERIFY(!s.view->isScrollAnimating());
        // near() allows for rounding in the eased position; the row's bottom should sit on the
        // viewport's bottom.
        QVERIFY(near(s.selectedCell().bottom(), s.layout().viewport.bottom()));

        // Within view: no movement.
        const double offset = s.view->scrollOffset();
        // Page 17 is in row 3, already fully visible after the last scroll, so the offset must not
        // change.
        s.store->select(s.idOf("Page 17"));
        s.settle();
        QVERIFY(!s.view->isScrollAnimating());
        QCOMPARE(s.view->scrollOffset(), offset);

        // Above: its top meets the viewport's.
        s.store->select(s.idOf("Page 1"));
        s.settle();
        s.scheduler.advance(BrowserTabGridView::ScrollDuration);
        QVERIFY(near(s.selectedCell().top(), s.layout().viewport.top()));

        // Coming on screen again centres the selected row at once.
        s.store->select(s.idOf("Page 33"));
        s.settle();
        s.view->hide();
        s.settle();
        s.view->show();
        s.settle();
        QVERIFY(!s.view->isScrollAnimating());
        QVERIFY(near(s.selectedCell().center().y(), s.layout().viewport.center().y()));
    }

    void withoutSelectionNeverScrolls()
    {
        Scene s;
        s.safari({window(numbered(60))});
        s.present(QSize(1440, 900));
        s.view->scrollTo(700);
        // Finishing the presentation leaves no selected tab, so nothing pulls the offset away from
        // 700.
        s.store->finishPresentation();
        s.settle();
        QCOMPARE(s.store->selectedTabID(), std::nullopt);
        QCOMPARE(s.view->scrollOffset(), 700.0);
        QVERIFY(!s.view->isScrollAnimating());
        // A new search text still starts at the top.
        s.search("zzz");
        QCOMPARE(s.view->scrollOffset(), 0.0);
    }

    void searchWithoutMatches()
    {
        Scene s;
        s.safari({window(numbered(12))});
        s.present(QSize(1440, 900));
        // With no matches there is no load status, only the no-matching message above an empty
        // grid.
        s.search("nothing like it");
        const auto& l = s.layout();
        QVERIFY(!l.status);
        QVERIFY(l.content.noMatching);
        QCOMPARE(l.countText, QString("0/12"));
        // The empty grid keeps one row's height, 229 for 216-wide cards, so the layout below it
        // does not collapse.
        QCOMPARE(l.content.grid.height(), G::rowHeight(216));
        QVERIFY(l.content.grid.top() > l.content.noMatching->bottom());
        // With nothing visible, no cards are built at all.
        QVERIFY(s.view->builtTabIDs().isEmpty());
        // Clicking the empty grid area cancels, just as the backdrop does.
        s.click(s.view->contentToPanel(l.content.grid).center());
        QCOMPARE(s.log, QStringList{"cancel"});
    }

    // Two browsers give the generic title; a single browser gives its own name.
    void header_data()
    {
        QTest::addColumn<bool>("twoBrowsers");
        QTest::addColumn<QString>("title");
        QTest::newRow("two browsers") << true << "Browser Tabs";
        QTest::newRow("one browser") << false << "Chrome";
    }

    // Safari is added only in the two-browser case, so Chrome is always present and is the only
    // browser in the one-browser case.
    void header()
    {
        QFETCH(bool, twoBrowsers);
        QFETCH(QString, title);
        Scene s;
        if (twoBrowsers)
            s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        s.present();
        const auto& l = s.layout();
        QCOMPARE(l.title, title);
        // Each browser with a window gets a 28-point icon, and the second overlaps the first by 6
        // points.
        QCOMPARE(l.header.icons.size(), twoBrowsers ? 2 : 1);
        for (const QRectF& icon : l.header.icons)
            QCOMPARE(icon.size(), QSizeF(28, 28));
        if (twoBrowsers)
            QCOMPARE(l.header.icons[1].left() - l.header.icons[0].right(), -6.0);
        // Icons, title, count, 10 apart.
        QCOMPARE(l.header.title.left(), l.header.icons.last().right() + 10);
        QCOMPARE(l.header.count.left(), l.header.title.right() + 10);
        // At the default presentation width the header is centred at 720, half of 1440.
        QCOMPARE(l.header.rect.center().x(), 720.0);

        // What is drawn: the first icon's colour where only it lies.
        const QImage image = test::rendered(*s.view);
        const QRectF first = s.view->contentToPanel(l.header.icons.first());
        const QColor colour = image.pixelColor(first.center().toPoint() - QPoint(6, 0));
        // The first icon is expected blue when Safari is present and red when Chrome stands alone.
        QCOMPARE(colour, twoBrowsers ? QColor(Qt::blue) : QColor(Qt::red));
    }

    // Each row gives the expected symbol, title, optional detail and whether a button to
    // automation settings is offered.
    void statusTable_data()
    {
        QTest::addColumn<LoadState>("state");
        QTest::addColumn<std::optional<QString>>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<bool>("button");
        const std::optional<QString> none;
        // Idle and loading share the loading title and show no symbol.
        QTest::newRow("idle") << LoadState::idle << none << "Loading tabs…" << none << false;
        QTest::newRow("loading") << LoadState::loading << none << "Loading tabs…" << none << false;
        QTest::newRow("empty") << LoadState::empty << std::optional<QString>("rectangle.on.rectangle.slash")
                               << "No open tabs" << none << false;
        QTest::newRow("no browser") << LoadState::noBrowser << std::optional<QString>("safari")
                                    << "No supported browser is running"
                                    << std::optional<QString>(
                                           "Open Safari, Chrome, Edge, Brave, or Vivaldi, then try again.")
                                    << false;
        // Only the automation-denied state offers the settings button, and its texts name the
        // denied browsers.
        QTest::newRow("automation denied")
            << LoadState::automationDenied << std::optional<QString>("lock.shield")
            << "Allow Quillora to control Safari and Chrome"
            << std::optional<QString>(
                   "Turn on Safari and Chrome under Quillora in System Settings › Privacy & Security › Automation.")
            << true;
        // The failure title names the browser from the second list passed to statusFor.
        QTest::newRow("failed") << LoadState::failed << std::optional<QString>("exclamationmark.triangle")
                                << "Couldn’t read tabs from Edge" << none << false;
    }

    void statusTable()
    {
        QFETCH(LoadState, state);
        QFETCH(std::optional<QString>, symbol);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, detail);
        QFETCH(bool, button);
        // Installs a US English localization as the shared one so the texts come out in the
        // expected language.
        UserDefaults defaults;
        AppLocalization localization(defaults);
        localization.setLanguage(AppLanguage::EnglishUS);
        AppLocalization::setShared(&localization);
        const auto status =
            BrowserTabGridPlacement::statusFor(state, {"Safari", "Chrome"}, {"Edge"}, localization.locale());
        // The shared pointer is reset before the local localization is destroyed, so nothing keeps
        // a pointer to it after this test.
        AppLocalization::setShared(nullptr);
        QVERIFY(status);
        QCOMPARE(status->symbol, symbol);
        QCOMPARE(status->title, title);
        QCOMPARE(status->detail, detail);
        QCOMPARE(status->offersAutomationSettings, button);
        // Every symbol named has a drawing.
        if (symbol)
            QVERIFY(SymbolImages::contains(*symbol));
        // The ready state has no status panel, so statusFor returns an empty optional.
        QVERIFY(!BrowserTabGridPlacement::statusFor(LoadState::ready, {}, {}, localization.locale()));
    }

    void automationDenied()
    {
        Scene s;
        SimBrowser& safari = s.safari({window({"Reading"})});
        SimBrowser& chrome = s.chrome({window({"Inbox"})});
        // Both browsers refuse automation, so no tabs can be read and the full status panel
        // replaces the grid.
        s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
        s.desktop.appleEvents().setAutomation(chrome.processID(), SimAppleEvents::Automation::refused);
        s.present();
        const auto& l = s.layout();
        QVERIFY(l.status);
        QCOMPARE(l.status->title, QString("Allow Quillora to control Safari and Chrome"));
        // The panel is 420 wide, at least 220 high, and centred in the 1440 × 900 panel.
        QCOMPARE(l.statusParts.panel.width(), 420.0);
        QVERIFY(l.statusParts.panel.height() >= 220);
        QCOMPARE(l.statusParts.panel.center(), QPointF(720, 450));
        QVERIFY(l.statusParts.button);
        // The panel's button opens automation settings and does not cancel.
        s.click(l.statusParts.button->center());
        QCOMPARE(s.log, QStringList{"automation settings"});
    }

    void deniedNoticeBesideTabs()
    {
        Scene s;
        SimBrowser& safari = s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        // Only Safari refuses, so Chrome's tabs still load and the refusal shows as a notice
        // instead of a status panel.
        s.desktop.appleEvents().setAutomation(safari.processID(), SimAppleEvents::Automation::refused);
        s.present();
        const auto& l = s.layout();
        QVERIFY(!l.status);
        QCOMPARE(l.title, QString("Chrome"));
        QVERIFY(l.deniedNotice);
        QCOMPARE(l.deniedText, QString("Allow Quillora to control Safari"));
        // The notice sits between the header and the grid.
        QVERIFY(l.content.deniedNotice->top() > l.content.header.bottom());
        QVERIFY(l.content.grid.top() > l.content.deniedNotice->bottom());
        // The notice's third item leads to automation settings, like the full panel's button.
        s.click(s.view->contentToPanel(l.deniedNotice->items[2]).center());
        QCOMPARE(s.log, QStringList{"automation settings"});
    }

    // Each row pairs a click target with the log it must produce; an empty log means the click was
    // absorbed.
    void clicks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("log");
        // The search bar and the status panel absorb clicks; every other spot outside a card
        // cancels.
        QTest::newRow("search bar") << "search bar" << QStringList{};
        QTest::newRow("status panel") << "status panel" << QStringList{};
        QTest::newRow("backdrop") << "backdrop" << QStringList{"cancel"};
        QTest::newRow("backdrop beside a status panel") << "status backdrop" << QStringList{"cancel"};
        QTest::newRow("header") << "header" << QStringList{"cancel"};
        QTest::newRow("site heading") << "heading" << QStringList{"cancel"};
        QTest::newRow("empty grid space") << "empty grid" << QStringList{"cancel"};
        QTest::newRow("between cards") << "gap" << QStringList{"cancel"};
        QTest::newRow("card") << "card" << QStringList{"choose Page 2"};
        QTest::newRow("card's close button") << "close" << QStringList{"close Page 2"};
        // The sweep capsule does not take clicks, so a click on it reaches the backdrop and
        // cancels.
        QTest::newRow("sweep capsule lets clicks through") << "sweep" << QStringList{"cancel"};
    }

    void clicks()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, log);
        Scene s;
        s.safari({window(numbered(7))});
        // Status targets only show the view without presenting, so the store stays loading and a
        // status panel appears.
        if (target.startsWith("status"))
            s.show(QSize(1440, 900)); // nothing presented yet: loading
        else
            s.present();
        const auto& l = s.layout();
        // With seven tabs in five columns, Page 2 is row 0, column 1, and Page 7 is row 1, column
        // 1.
        const QRectF page2 = s.view->cellRect(s.idOf("Page 2"));
        QPointF point;
        if (target == "search bar")
            point = l.searchBar.center();
        else if (target == "status panel")
            point = l.statusParts.panel.topLeft() + QPointF(40, 40);
        else if (target == "status backdrop")
            point = l.statusParts.panel.topLeft() - QPointF(20, 20);
        else if (target == "backdrop")
            point = QPointF(10, 10);
        else if (target == "header")
            point = s.view->contentToPanel(l.header.title).center();
        else if (target == "heading")
            point = G::headingSlot(page2).topLeft() + QPointF(12, 12);
        else if (target == "empty grid")
            point = s.view->cellRect(s.idOf("Page 7")).center() + QPointF(2 * (216 + 22), 0);
        else if (target == "gap")
            point = QPointF(page2.right() + 11, page2.center().y());
        else if (target == "card" || target == "close")
            point = G::cardRect(page2).center();
        else if (target == "sweep") {
            // The sweep must have started and its fade-in finished before the capsule is clicked.
            s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 12});
            s.settle();
            s.scheduler.advance(BrowserTabGridView::BackdropDuration);
            point = l.sweepParts.capsule.center();
        }
        // The pointer first hovers the card so its close button is present before that spot is
        // clicked.
        if (target == "close") {
            QTest::mouseMove(s.view.get(), point.toPoint());
            QVERIFY(s.view->card(s.idOf("Page 2"))->isHovered());
            // The close button's rectangle is relative to the card's top left, here for a
            // left-to-right card.
            point = G::cardRect(page2).topLeft() + BrowserTabCard::closeButtonRect(216, Qt::LeftToRight).center();
        }
        s.click(point);
        QCOMPARE(s.log, log);
    }

    void clearButtonClearsTheSearch()
    {
        Scene s;
        s.safari({window(numbered(7))});
        s.present();
        // The clear button exists only while there is search text.
        QVERIFY(!s.layout().searchBarParts.clearButton);
        s.search("Page");
        QVERIFY(s.layout().searchBarParts.clearButton);
        s.click(s.layout().searchBarParts.clearButton->center());
        // The clear button empties the search and logs nothing, so the grid stays open.
        QCOMPARE(s.store->searchText(), QString());
        QVERIFY(s.log.isEmpty());
    }

    void sweep_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<QString>("count");
        QTest::newRow("under way") << 3 << "3/12";
        QTest::newRow("beyond the total") << 14 << "12/12";
    }

    // While a preview sweep runs, the backdrop darkens from 0.72 to 0.88 over BackdropDuration.
    void sweep()
    {
        QFETCH(int, completed);
        QFETCH(QString, count);
        Scene s;
        s.safari({window(numbered(12))});
        s.present();
        QCOMPARE(s.view->currentBackdropOpacity(), 0.72);
        s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{completed, 12});
        s.settle();
        s.scheduler.advance(BrowserTabGridView::BackdropDuration);
        QCOMPARE(s.view->currentBackdropOpacity(), 0.88);
        const auto& l = s.layout();
        QVERIFY(l.sweep);
        QCOMPARE(BrowserTabGridPlacement::sweepCountText(*l.sweep), count);
        // The capsule sits 28 above the panel's bottom edge, centred at 720, and its first item is
        // 90 wide.
        QCOMPARE(l.sweepParts.capsule.bottom(), 900.0 - 28);
        QCOMPARE(l.sweepParts.capsule.center().x(), 720.0);
        QCOMPARE(l.sweepParts.items.first().width(), 90.0);

        const QImage image = test::rendered(*s.view);
        // The rendered backdrop's alpha is round(0.88 × 255) = 224 away from any content.
        QCOMPARE(image.pixelColor(5, 5).alpha(), qRound(0.88 * 255));

        // The sweep ends: the backdrop lightens and the capsule fades.
        s.store->setSweepProgress(std::nullopt);
        s.settle();
        s.scheduler.advance(BrowserTabGridView::BackdropDuration);
        QCOMPARE(s.view->currentBackdropOpacity(), 0.72);
        QCOMPARE(s.view->sweepOpacity(), 0.0);
    }

    void arabic()
    {
        // Twelve Safari tabs plus one Chrome tab make thirteen, which the count text below divides
        // by.
        Scene s(AppLanguage::Arabic);
        s.safari({window(numbered(12))});
        s.chrome({window({"Inbox"})});
        s.present();
        const auto& l = s.layout();
        QCOMPARE(l.direction, Qt::RightToLeft);
        QCOMPARE(l.title, QString("علامات تبويب المتصفح"));
        // Header mirrored: the icons first at the right, then the title, then the count.
        QVERIFY(l.header.icons.first().left() > l.header.icons.last().left());
        QVERIFY(l.header.icons.last().left() > l.header.title.right());
        QVERIFY(l.header.count.right() < l.header.title.left());
        // Search bar mirrored: the glass at the right, the placeholder to its left.
        QVERIFY(l.searchBarParts.glass.center().x() > l.searchBar.center().x());
        QVERIFY(l.searchBarParts.placeholder.right() < l.searchBarParts.glass.left());
        // The grid keeps its order: the first tab at the top left; the cards' insides follow the
        // language.
        const QString first = s.store->visibleTabs().first().id;
        const QString second = s.store->visibleTabs()[1].id;
        // Cell placement is not mirrored: the second tab sits one card and gap to the right of the
        // first.
        QCOMPARE(s.view->cellRect(first).left(), l.content.grid.left());
        QCOMPARE(s.view->cellRect(second).left(), l.content.grid.left() + l.cardWidth + 22);
        // Only each card's inside follows the right-to-left direction.
        QCOMPARE(s.view->card(first)->layoutDirection(), Qt::RightToLeft);

        s.store->setSweepProgress(BrowserTabPreviewSweep::Progress{3, 13});
        s.search("zzz");
        // No tab matches "zzz", so the count reads zero of thirteen.
        QCOMPARE(s.layout().countText, QString("0/13"));
        // The sweep's bar stands first, at the right.
        QVERIFY(s.layout().sweepParts.items[0].left() > s.layout().sweepParts.items[1].right());
    }

    // A language change takes effect after settle(): German changes the title, and Arabic switches
    // the direction.
    void languageChangeRedraws()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.chrome({window({"Inbox"})});
        s.present();
        QCOMPARE(s.layout().title, QString("Browser Tabs"));
        s.localization.setLanguage(AppLanguage::German);
        s.settle();
        QCOMPARE(s.layout().title, QString("Browser-Tabs"));
        QCOMPARE(s.layout().direction, Qt::LeftToRight);
        s.localization.setLanguage(AppLanguage::Arabic);
        s.settle();
        QCOMPARE(s.layout().direction, Qt::RightToLeft);
    }

    void buildsOnlyRowsInView()
    {
        Scene s;
        // Three hundred tabs make sixty rows, far more than fit on one screen.
        s.safari({window(numbered(300))});
        s.present(QSize(1440, 900));
        const QList<BrowserTab>& tabs = s.store->visibleTabs();
        QStringList built = s.view->builtTabIDs();
        QVERIFY(built.contains(tabs.first().id));
        QVERIFY(!built.contains(tabs.last().id));
        // Fewer than 5 × 6 cards are built, so only the rows near the viewport exist.
        QVERIFY(built.size() < 5 * 6);
        // A huge offset ends at the bottom of the grid, where the last tab's card is built and the
        // first tab's is not.
        s.view->scrollTo(1e9);
        built = s.view->builtTabIDs();
        QVERIFY(built.contains(tabs.last().id));
        QVERIFY(!built.contains(tabs.first().id));
        // What shows is exactly what is built: every built cell meets the viewport.
        for (const QString& id : built)
            QVERIFY(s.view->cellRect(id).intersects(s.layout().viewport));
        // Hidden, the view keeps no cards.
        s.view->hide();
        // Once hidden and settled, the view drops every built card.
        s.settle();
        QVERIFY(s.view->builtTabIDs().isEmpty());
    }

    void longSearchTextKeepsItsEnd()
    {
        Scene s;
        s.safari({window({"Reading"})});
        s.present();
        // Two hundred letters followed by tag-like text test trimming from the front and keeping
        // the text character for character.
        const QString typed = QString(200, QLatin1Char('a')) + "<b>end</b>";
        s.search(typed);
        const auto& l = s.layout();
        // The shown text keeps the typed end and fits the text room, so the front is what gets
        // cut.
        QVERIFY(l.shownSearchText.endsWith("<b>end</b>"));
        QVERIFY(l.shownSearchText.size() < typed.size());
        QVERIFY(l.searchBarParts.text.width() <= l.searchBarParts.textRoom);
        // The clear button stays to the right of the caret, even with a long text.
        QVERIFY(l.searchBarParts.clearButton->left() > l.searchBarParts.caret.right());
    }
};

// QTEST_MAIN supplies main(), and including the moc output is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestBrowserTabGridView)
#include "tst_browsertabgridview.moc"
