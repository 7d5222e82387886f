/*
 * Tests the launcher's root view: filtering that keeps the user's order, search edits driven by
 * key-down notifications, focus on show and reset on hide, page dots and backdrop clicks, the
 * column's geometry, page clamping, paging by notifications, launching, and the delete
 * confirmation. RootFixture builds one view over a LauncherFixture catalog and counts the view's
 * hide requests through its callback. Tests drive the view by posting notifications through the
 * fixture's notification centre and by advancing the simulated scheduler, so timing is explicit.
 * Store changes such as refreshCatalog, deleteApp or trashing reach the grid only after the
 * fixture refreshes or settles.
 */
#include "common/Notifications.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/OverlayPageIndicator.h"
#include "launcher/OverlayRootLayout.h"
#include "launcher/OverlayRootView.h"
#include "launcher/SearchBarView.h"
#include "support/LauncherFixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

// The launcher's root view over a catalog, shown in a window of the built-in display's size.
struct RootFixture {
    explicit RootFixture(const QStringList& names)
        : launcher(names)
    {
        // The hide callback only counts requests, so tests compare hideRequests to see when a
        // click or a launch asked the launcher to go away.
        root = std::make_unique<OverlayRootView>(
            launcher.settings, launcher.store, [this] { ++hideRequests; }, launcher.services());
        root->resize(1728, 1117);
        root->show();
        launcher.f.scheduler.advance(0.05); // the appearance focus
        // Unfocusing after the appearance focus has already run means each test starts with the
        // field unfocused; the typing rows depend on that to see whether a key focuses it.
        root->setSearchFocused(false);
    }

    // Many applications, to get several pages: "App 001", "App 002", ...
    static QStringList numbered(int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names.append(QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0')));
        return names;
    }

    void post(const QString& name, const QVariantMap& userInfo = {})
    {
        launcher.f.notifications.post(name, {}, userInfo);
    }
    void type(const QString& characters, quint16 keyCode = 0)
    {
        // Keys arrive as the launcher receives them: an overlayKeyDown notification carrying the
        // key code and characters, not a key event sent to a widget.
        post(Notifications::overlayKeyDown(), OverlayKeyDownPayload{keyCode, characters}.toUserInfo());
    }
    QStringList shown() const { return launcher.names(root->grid().apps()); }

    test::LauncherFixture launcher;
    std::unique_ptr<OverlayRootView> root;
    int hideRequests = 0;
};

} // namespace

class TestLauncherRootView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchKeepsTheUsersOrder()
    {
        test::LauncherFixture launcher({"Notes", "Maps", "Mail", "Calendar", "Music"});
        // The user's order: Music, Mail, Maps, Notes, Calendar.
        launcher.setUserOrder({"com.example.5", "com.example.3", "com.example.2", "com.example.1", "com.example.4"});
        // The store only picks up the user order on refresh, so apps() is read afterwards.
        launcher.refreshCatalog();
        const QList<ApplicationItem> apps = launcher.store.apps();
        QCOMPARE(launcher.names(apps), (QStringList{"Music", "Mail", "Maps", "Notes", "Calendar"}));

        // A query of only spaces filters nothing and leaves the order untouched.
        QCOMPARE(launcher.names(OverlayRootView::filter(apps, "  ")), launcher.names(apps));
        // "ma" scores Maps (and Mail) above Music, yet the order stays the user's.
        QCOMPARE(launcher.names(OverlayRootView::filter(apps, "ma")), (QStringList{"Mail", "Maps"}));
        // Each word must match on its own: Music and Maps contain both "s" and "m", while Mail
        // lacks the "s", and Notes and Calendar lack the "m".
        QCOMPARE(launcher.names(OverlayRootView::filter(apps, "s m")), (QStringList{"Music", "Maps"})); // both words
        QCOMPARE(launcher.names(OverlayRootView::filter(apps, "ml")), (QStringList{"Mail"})); // letters in order
        QCOMPARE(launcher.names(OverlayRootView::filter(apps, "com.example")), QStringList()); // ids are not searched
    }

    void theViewFiltersAsTheSearchChanges()
    {
        RootFixture r({"Notes", "Maps", "Mail", "计算器"});
        // Reordering is offered only while the whole, unfiltered list is shown.
        QVERIFY(r.root->allowsReorder());
        QVERIFY(r.root->grid().allowReorder());
        r.root->setSearchText(QStringLiteral("jsq")); // pinyin initials
        QCOMPARE(r.shown(), QStringList{"计算器"});
        QVERIFY(!r.root->grid().allowReorder());
        // Setting the line edit directly must flow back into the view's search text, the binding
        // from field to view.
        r.root->searchBar().field()->setText(QStringLiteral(" \n")); // typed into the field itself
        QCOMPARE(r.root->searchText(), QStringLiteral(" \n"));
        // Spaces and newlines count as no search, so all four show and reordering comes back.
        QCOMPARE(r.shown().size(), 4);
        QVERIFY(r.root->grid().allowReorder());
    }

    void typing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("focusedAfter");
        // The delete rows are told apart by this key code, since three of them carry no characters
        // at all.
        const int del = 51;
        QTest::newRow("a letter appends and focuses") << "ma" << false << 0 << "p"
                                                      << "map" << true;
        QTest::newRow("a space appends") << "ma" << false << 49 << " "
                                         << "ma " << true;
        QTest::newRow("newlines around are trimmed") << "" << false << 0 << "\r\nno\n"
                                                     << "no" << true;
        // A lone return, once trimmed, leaves nothing to type, so neither the text nor the focus
        // changes.
        QTest::newRow("only newlines change nothing") << "ma" << false << 36 << "\r"
                                                      << "ma" << false;
        QTest::newRow("a control character is refused") << "ma" << false << 48 << "a\tb"
                                                        << "ma" << false;
        QTest::newRow("an escape character is refused") << "ma" << false << 0 << "\x1b"
                                                        << "ma" << false;
        QTest::newRow("delete removes the last character") << "map" << false << del << "\x7f"
                                                           << "ma" << true;
        // The "e" plus a combining acute accent forms one visible letter, so a single delete
        // removes both code points and leaves "caf".
        QTest::newRow("delete removes a whole accented letter") << "cafe\u0301" << false << del << ""
                                                                << "caf" << true;
        // The flag is two regional-indicator code points; one delete removes the pair, leaving
        // "a".
        QTest::newRow("delete removes a whole flag") << "a🇫🇷" << false << del << ""
                                                     << "a" << true;
        QTest::newRow("delete on an empty search only focuses") << "" << false << del << ""
                                                                << "" << true;
        // While the field has focus it handles its own keys, so the posted key-down must not add a
        // second "p".
        QTest::newRow("the focused field takes its own keys") << "ma" << true << 0 << "p"
                                                              << "ma" << true;
    }
    void typing()
    {
        QFETCH(QString, before);
        QFETCH(bool, focused);
        QFETCH(int, keyCode);
        QFETCH(QString, characters);
        QFETCH(QString, after);
        QFETCH(bool, focusedAfter);
        // Ninety applications give several pages, so a return to the first page is visible.
        RootFixture r(RootFixture::numbered(90));
        r.root->setSearchText(before);
        r.root->setSearchFocused(focused);
        // Starting from the last page lets the final check tell "stayed" from "went back to 0".
        r.root->pageState().setPageIndex(r.root->pageCount() - 1);
        const int page = r.root->pageIndex();
        r.type(characters, quint16(keyCode));
        QCOMPARE(r.root->searchText(), after);
        QCOMPARE(r.root->searchFocused(), focusedAfter);
        QCOMPARE(r.root->searchBar().text(), after);
        // Any change of the search returns to the first page at once.
        QCOMPARE(r.root->pageIndex(), after == before ? page : 0);
    }

    void showFocusesAndHideResets()
    {
        RootFixture r(RootFixture::numbered(90));
        r.post(Notifications::overlayWillShow());
        QVERIFY(!r.root->searchFocused()); // on the next turn of the main queue
        // The focus is scheduled rather than applied, so only running the pending work moves it
        // into the field.
        r.launcher.f.scheduler.runPending();
        QVERIFY(r.root->searchFocused());

        r.root->setSearchText(QStringLiteral("App"));
        r.root->pageState().setPageIndex(2);
        // A confirmation is opened before hiding to check that the hide reset leaves it open.
        r.root->requestDelete(r.launcher.store.apps().first());
        r.post(Notifications::overlayDidHide());
        QCOMPARE(r.root->searchText(), QString());
        QVERIFY(!r.root->searchFocused());
        QCOMPARE(r.root->pageIndex(), 0);
        QVERIFY(r.root->deleteConfirmation()); // an open confirmation stays
    }

    void pageDots()
    {
        RootFixture r(RootFixture::numbered(30));
        OverlayRootLayout one = OverlayRootLayout::make(QSizeF(1728, 1117), 40, 1);
        // Even with one page the dot row keeps its 28-point height, so the grid doesn't move when
        // a second page appears.
        QCOMPARE(one.dotRow.height(), 28.0);
        QVERIFY(one.indicator.isEmpty());
        QVERIFY(!r.root->pageIndicator().isVisible());

        // Adding App 031 to App 090 brings the catalog to 90 entries, which the view spreads over
        // three pages.
        for (const QString& name : RootFixture::numbered(90).mid(30))
            r.launcher.addApp(name);
        r.launcher.refreshCatalog();
        QCOMPARE(r.root->pageCount(), 3);
        OverlayPageIndicator& dots = r.root->pageIndicator();
        QVERIFY(dots.isVisible());
        QCOMPARE(dots.count(), 3);
        // Width is a 12-point inset on each side, three 16-point dots and two 10-point gaps: 12 +
        // 48 + 20 + 12 = 92, the same 92 the layout test expects.
        QCOMPARE(dots.size(), QSize(12 + 3 * 16 + 2 * 10 + 12, 16));

        // A click on the third dot turns to it with the ease-in-out; between dots nothing.
        QTest::mouseClick(&dots, Qt::LeftButton, {}, OverlayPageIndicator::dotRect(2, dots.size()).center().toPoint());
        QCOMPARE(r.root->pageIndex(), 2);
        QCOMPARE(dots.current(), 2);
        // The first dot spans x 12 to 28, so x 33 falls in the gap before the second dot: no page
        // change and no hide request.
        QTest::mouseClick(&dots, Qt::LeftButton, {}, QPoint(12 + 16 + 5, 8));
        QCOMPARE(r.root->pageIndex(), 2);
        QCOMPARE(r.hideRequests, 0);

        // The row's side insets and everything else of the backdrop close the launcher.
        const QPoint besideDots = dots.geometry().topLeft() - QPoint(10, 0);
        // Ten points left of the indicator is still inside the dot row but outside the dots, so
        // the click counts as backdrop.
        QTest::mouseClick(r.root.get(), Qt::LeftButton, {}, besideDots);
        QCOMPARE(r.hideRequests, 1);
        QTest::mouseClick(r.root.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(r.hideRequests, 2);
        QTest::mouseClick(&r.root->grid(), Qt::LeftButton, {}, QPoint(5, 5)); // the grid's empty space
        QCOMPARE(r.hideRequests, 3);
    }

    void layoutOfTheColumn()
    {
        const OverlayRootLayout layout = OverlayRootLayout::make(QSizeF(1728, 1117), 40, 3);
        // The bar is 372 wide and centred, so x = (1728 - 372) / 2 = 678; its top is 44 + 18 + 2 =
        // 64.
        QCOMPARE(layout.searchBar, QRectF((1728 - 372) / 2.0, 44 + 18 + 2, 372, 40));
        // The dot row starts 18 below the bar's bottom: 64 + 40 + 18 = 122.
        QCOMPARE(layout.dotRow.top(), 64 + 40 + 18.0);
        // Three dots make the indicator 92 wide; it sits 6 below the row's top, which centres 16
        // in the row's 28.
        QCOMPARE(layout.indicator, QRectF((1728 - 92) / 2.0, 122 + 6, 92, 16));
        // The grid is inset 36 on each side and starts 18 below the 28-point dot row (122 + 28 +
        // 18 = 168), leaving 1117 - 168 - 34 = 915 in height.
        QCOMPARE(layout.gridArea, QRectF(36, 122 + 28 + 18, 1728 - 72, 1117 - 168 - 34));
    }

    void shrinkingListFallsBackToItsLastPage()
    {
        RootFixture r(RootFixture::numbered(90));
        r.root->pageState().setPageIndex(2);
        const auto apps = r.launcher.store.apps();
        for (int i = 0; i < 50; ++i)
            QVERIFY(!r.launcher.store.deleteApp(apps[i]));
        r.launcher.settle();
        QCOMPARE(r.root->pageCount(), 1);
        // With the list down to one page, the index falls from 2 back to the last page that
        // remains, here 0.
        QCOMPARE(r.root->pageIndex(), 0);
    }

    void pageKeysAndScrollsReachThePaging()
    {
        RootFixture r(RootFixture::numbered(90));
        // The paging works from the grid widget's actual width, compared as a double.
        QCOMPARE(r.root->paging().gridWidth(), r.root->grid().width() * 1.0);
        // A navigate-page payload of 1 turns one page forward from page 0.
        r.post(Notifications::overlayNavigatePage(), OverlayNavigatePagePayload{1}.toUserInfo());
        QCOMPARE(r.root->pageIndex(), 1);
        OverlayScrollWheelPayload wheel;
        wheel.dx = -120;
        wheel.phase = ScrollPhase::none;
        // A horizontal wheel step of -120 with no gesture phase turns one more page forward, to
        // the last of the three.
        r.post(Notifications::overlayScrollWheel(), wheel.toUserInfo());
        QCOMPARE(r.root->pageIndex(), 2);
        QCOMPARE(r.root->pageIndicator().current(), 2);
        // The strip springs to the page shown.
        r.launcher.f.scheduler.advance(2);
        // Two seconds is enough for the spring to settle with no leftover drag offset, the 0 in
        // stripShift.
        QCOMPARE(r.root->grid().displayedStripShift(), r.root->grid().gridLayout().stripShift(2, 0));
    }

    void launchOpensThenHides()
    {
        RootFixture r({"Notes", "Maps"});
        // Ids follow the order of the names given, so com.example.2 is Maps.
        QWidget* cell = r.root->grid().cellWidget(QStringLiteral("com.example.2"));
        QVERIFY(cell);
        r.launcher.f.desktop.recorder().clear();
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        // The click opens the bundle as a file URL; the open is recorded once, and the view then
        // asks to hide.
        QCOMPARE(r.launcher.f.desktop.recorder().actionsWithPrefix("open-url"),
                 QStringList{"open-url " + QUrl::fromLocalFile(r.launcher.tree.path("Apps/Maps.app")).toString()});
        QCOMPARE(r.hideRequests, 1);
    }

    void deleteAsksFirstAndBeepsOnFailure()
    {
        // The markup in the name checks that the alert shows names as plain text, not as rich
        // text.
        RootFixture r({"Notes", "<b>Maps</b>", "Mail"});
        ApplicationItem maps;
        for (const ApplicationItem& app : r.launcher.store.apps())
            if (app.name == QStringLiteral("<b>Maps</b>"))
                maps = app;
        QVERIFY(!maps.id.isEmpty());

        r.root->requestDelete(maps);
        QMessageBox* alert = r.root->deleteConfirmation();
        QVERIFY(alert);
        QCOMPARE(r.root->pendingDelete(), std::optional<ApplicationItem>(maps));
        QCOMPARE(alert->text(), QStringLiteral("Move “<b>Maps</b>” to Trash?"));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(alert->informativeText(), QStringLiteral("This will remove the app from your Mac."));
        QCOMPARE(alert->buttons().size(), 2);
        QPushButton* trash = nullptr;
        QPushButton* cancel = nullptr;
        // Buttons are picked by role rather than position, so their order in the box doesn't
        // matter.
        for (QAbstractButton* b : alert->buttons()) {
            if (alert->buttonRole(b) == QMessageBox::DestructiveRole)
                trash = static_cast<QPushButton*>(b);
            else if (alert->buttonRole(b) == QMessageBox::RejectRole)
                cancel = static_cast<QPushButton*>(b);
        }
        QVERIFY(trash && cancel);
        QCOMPARE(trash->text(), QStringLiteral("Move to Trash"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));

        // Cancel: nothing goes.
        cancel->click();
        // Cancel clears both the pending item and the alert without touching the catalog.
        QVERIFY(!r.root->pendingDelete());
        QVERIFY(!r.root->deleteConfirmation());
        QCOMPARE(r.launcher.store.apps().size(), 3);

        // Confirmed: the application goes to the Trash and the grid shows the shorter list.
        r.root->requestDelete(maps);
        r.launcher.f.desktop.recorder().clear();
        for (QAbstractButton* b : r.root->deleteConfirmation()->buttons())
            if (r.root->deleteConfirmation()->buttonRole(b) == QMessageBox::DestructiveRole)
                b->click();
        r.launcher.settle();
        QCOMPARE(r.shown(), (QStringList{"Mail", "Notes"}));
        QVERIFY(r.launcher.f.desktop.recorder().actionsWithPrefix("beep").isEmpty());

        // A refused move: only a beep.
        const ApplicationItem notes = r.launcher.store.apps().last();
        QCOMPARE(notes.name, QStringLiteral("Notes"));
        // The simulated file manager refuses to trash this one bundle, with error 13.
        r.launcher.f.desktop.fileManager().failTrashing(notes.bundlePath(),
                                                        platform::FileError{13, "Permission denied"});
        r.root->requestDelete(notes);
        for (QAbstractButton* b : r.root->deleteConfirmation()->buttons())
            if (r.root->deleteConfirmation()->buttonRole(b) == QMessageBox::DestructiveRole)
                b->click();
        r.launcher.settle();
        // A refused move gives exactly one beep; the list stays as it was and the alert still
        // closes.
        QCOMPARE(r.launcher.f.desktop.recorder().actionsWithPrefix("beep"), QStringList{"beep"});
        QCOMPARE(r.shown(), (QStringList{"Mail", "Notes"}));
        QVERIFY(!r.root->deleteConfirmation());
    }
};

QTEST_MAIN(TestLauncherRootView)
#include "tst_launcherrootview.moc"
