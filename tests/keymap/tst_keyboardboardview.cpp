/*
 * Drives a KeyboardBoardView inside a real top-level panel widget over a keymap model from the
 * test fixture, using synthesized pointer and key events as well as direct calls. The Board
 * fixture builds the model, board and panel, records dismissals and hidden windows through the
 * board's callbacks, and offers helpers to find key views, click them through the window and list
 * open popovers. Tests cover what key clicks do in each mode and which keys they post as hardware
 * events, the mode cycle on the space bar, and popovers with their placement. Those popovers are
 * the favourite picker, a window's or app's menu and the hide confirmation. Rendering is covered
 * too: shadows, partial repaints, and a cached layer compared pixel for pixel with a freshly drawn
 * board. The fixture's scheduler only runs deferred work when a test advances it.
 */
#include "keymap/HardwareKeyPoster.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapAppPickerView.h"
#include "keymap/KeymapKeyActionMenu.h"
#include "keymap/KeymapKeyPopover.h"
#include "keymap/KeymapPopoverButton.h"
#include "keymap/KeymapWindowHideConfirmation.h"
#include "keymap/KeymapWindowMiniPreview.h"
#include "keymap/KeymapWindowMiniPreviewLayer.h"
#include "keymap/KeymapWindowPreviewState.h"

#include "catalog/AppIconCache.h"
#include "support/KeymapModelFixture.h"
#include "support/Rendering.h"

#include <QPaintEvent>
#include <QTest>

#include <memory>

using namespace quillora;
using platform::EventTaps;
using Posted = sim::SimEventTaps::PostedKey;

namespace {

// The layout's full board size; each geometry below keeps this aspect ratio by setting the height
// to the width times fullHeight over fullWidth.
constexpr double fullWidth = KeyboardBoardView::BoardWidth;
constexpr double fullHeight = KeyboardBoardView::BoardHeight;

/// A board on a model prepared with Mail in front (two windows), in a panel of its own.
struct Board : test::KeymapModelFixture {
    // windowCount sets how many Mail windows are opened in front; the tests look up the windows
    // titled Mail 1 and Mail 2.
    explicit Board(int windowCount = 2)
    {
        mail = prepareFront(QStringLiteral("Mail"), windowCount);
        model->setPresented(true);
        // Small, so that the many repaints of a test stay cheap.
        panel.resize(1100, 600);
        // The board takes the model, app store and icon cache, plus the platform's application,
        // hardware info and event taps, and the scheduler in two places. Clicks therefore post
        // through the event taps that clicks() reads back.
        board = new KeyboardBoardView({*model, appStore, icons, *f.platform().application, *f.platform().hardwareInfo,
                                       *f.platform().eventTaps, f.scheduler, f.scheduler},
                                      &panel);
        board->setGeometry(QRect(QPoint(0, 0), panel.size()));
        // Places the board at (100, 200) inside the 1100 by 600 panel; thumbnailArea relies on
        // this offset.
        board->setBoardGeometry(QRectF(100, 200, 909, 909 * fullHeight / fullWidth));
        board->setOverlaySize(panel.size());
        // The callbacks only count and record, so tests assert on dismissals and hidden titles
        // instead of real effects.
        board->setOnDismiss([this] { ++dismissals; });
        board->setOnHideWindowFromKeymap([this](const KeymapWindow& window) { hidden << window.title; });
        // The panel must be on screen before synthesized pointer events reach it; qFatal stops the
        // whole run if it never appears.
        panel.show();
        // Pointer events reach a window once it is on screen.
        if (!QTest::qWaitForWindowExposed(&panel))
            qFatal("the panel never came on screen");
    }

    // Ends the run with qFatal instead of returning null, since every caller uses the view
    // directly.
    KeyboardKeyView& key(const QString& id) const
    {
        KeyboardKeyView* view = board->keyView(id);
        if (!view)
            qFatal("no key %s", qPrintable(id));
        return *view;
    }
    // Linear search over the layout in which the first key with the code wins; without a match,
    // qFatal ends the process.
    KeyboardKeyView& keyWithCode(quint16 code) const
    {
        for (const KeyboardKeySpec& spec : model->layout().keys)
            if (spec.keyCode == code)
                return key(spec.id);
        qFatal("no key with code %d", code);
    }
    // Through the panel's window, as the pointer would. A press outside an open popover closes
    // it and is then handed on (posted) to what lies under the pointer, before the release.
    void click(KeyboardKeyView& view, Qt::MouseButton button = Qt::LeftButton)
    {
        // (6, 6) lies inside the key's top-left corner. processEvents lets the hand-on described
        // above finish before the release arrives.
        const QPoint point = view.mapTo(&panel, QPoint(6, 6));
        QTest::mousePress(panel.windowHandle(), button, {}, point);
        QCoreApplication::processEvents();
        QTest::mouseRelease(panel.windowHandle(), button, {}, point);
    }
    void rightClick(KeyboardKeyView& view) { click(view, Qt::RightButton); }
    template <typename Content>
    Content* popoverOf(KeyboardKeyView& view) const
    {
        // Null when no popover is open or its content is of another type, so a test can assert
        // which kind opened.
        return view.popover() ? qobject_cast<Content*>(view.popover()->content()) : nullptr;
    }
    /// The keys with an open popover.
    QStringList openPopovers() const
    {
        QStringList ids;
        for (const KeyboardKeySpec& spec : model->layout().keys)
            if (board->keyView(spec.id)->popover())
                ids << spec.id;
        return ids;
    }
    // Every page is a copy of the current window bindings; only the number of pages matters to the
    // tests.
    void setPages(int count)
    {
        QList<KeymapModel::Page> pages;
        for (int i = 0; i < count; ++i)
            pages << model->windowsByKeyCode();
        model->setWindowPages(pages);
    }
    // Clicks the button at the matching entry's index, taking buttons() to run parallel to the
    // layout's entries; an entry that is not in the layout clicks nothing.
    void choose(KeymapKeyActionMenu* menu, KeymapKeyActionMenu::Entry entry)
    {
        for (qsizetype i = 0; i < menu->currentLayout().entries.size(); ++i)
            if (menu->currentLayout().entries[i].entry == entry)
                QTest::mouseClick(menu->buttons()[i], Qt::LeftButton);
    }

    // All members exist before the constructor body runs, which hands icons and panel to the
    // board.
    AppIconCache icons{*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual};
    test::ScenarioApp mail;
    QWidget panel;
    // The panel owns the board as its Qt parent, so the fixture keeps only a raw pointer.
    KeyboardBoardView* board = nullptr;
    int dismissals = 0;
    QStringList hidden;
};

// ANSI key codes.
constexpr quint16 keyA = 0;
constexpr quint16 keyS = 1;
constexpr quint16 keyF5 = 96;
constexpr quint16 keyRight = 124;
constexpr quint16 keyLeft = 123;
// Codes recognised by clicks(). It turns them into the Touch ID key view and into the key bound to
// Mail 1.
constexpr quint16 touchIDKey = 0xFFFF;
constexpr quint16 windowKey = 0xFFFE;

} // namespace

class TestKeyboardBoardView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // scaled(frame, 1.0) leaves every layout frame unchanged. At 0.5 every coordinate halves, so
    // (400, 700, 220, 219) becomes (200, 350, 110, 109.5), and each key view sits on its scaled
    // frame rounded by toRect.
    void geometry()
    {
        Board b;
        for (const KeyboardKeySpec& spec : b.model->layout().keys)
            QCOMPARE(KeyboardBoardView::scaled(spec.frame, 1.0), spec.frame);
        const QRectF key(400, 700, 220, 219);
        QCOMPARE(KeyboardBoardView::scaled(key, 0.5), QRectF(200, 350, 110, 109.5));
        // The key views sit where the board puts them.
        b.board->setBoardGeometry(QRectF(0, 0, fullWidth / 2, fullHeight / 2));
        for (const KeyboardKeySpec& spec : b.model->layout().keys)
            QCOMPARE(b.key(spec.id).geometry(), KeyboardBoardView::scaled(spec.frame, 0.5).toRect());

        // The chassis corner radius follows the board width: 11 at 1817.5 and 7 at 727. A
        // transparent frame removes the chassis widget, and turning that off gives the board a
        // chassis again.
        b.board->setBoardGeometry(QRectF(0, 0, 1817.5, 1817.5 * fullHeight / fullWidth));
        QCOMPARE(b.board->chassis()->chassisCornerRadius(), 11.0);
        b.board->setBoardGeometry(QRectF(0, 0, 727, 727 * fullHeight / fullWidth));
        QCOMPARE(b.board->chassis()->chassisCornerRadius(), 7.0);
        b.board->setTransparentKeyboardFrame(true);
        QVERIFY(!b.board->chassis());
        b.board->setTransparentKeyboardFrame(false);
        QVERIFY(b.board->chassis());
    }

    // Every mode shares three rows. Escape (53) dismisses once. F5 posts a hardware down and up of
    // F5 without dismissing. The Touch ID key does nothing.
    void clicks_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<int>("pages");
        // The key clicked; two stand-ins: the Touch ID key, which has no code, and the key of the
        // window "Mail 1".
        QTest::addColumn<quint16>("code");
        QTest::addColumn<int>("dismissals");
        QTest::addColumn<KeymapMode>("modeAfter");
        QTest::addColumn<int>("pageAfter");
        QTest::addColumn<QList<quint16>>("posted"); // down and up
        QTest::addColumn<QString>("pickerOn"); // the key whose favourite picker opens

        const QList<quint16> none;
        const QList<KeymapMode> modes{KeymapMode::windows, KeymapMode::apps, KeymapMode::favorites, KeymapMode::zen};
        for (KeymapMode mode : modes) {
            const QByteArray name = toString(mode).toUtf8();
            QTest::addRow("%s: escape", name.constData())
                << mode << 1 << quint16(53) << 1 << mode << 0 << none << QString();
            QTest::addRow("%s: F5", name.constData())
                << mode << 1 << keyF5 << 0 << mode << 0 << QList<quint16>{keyF5, keyF5} << QString();
            QTest::addRow("%s: touch id", name.constData())
                << mode << 1 << touchIDKey << 0 << mode << 0 << none << QString();
        }
        // Right turns the page only in windows mode with more than one page. In every other row it
        // posts nothing and does not dismiss, except in favourites, where it opens the picker on
        // the right-arrow key.
        QTest::newRow("windows, two pages: right turns the page")
            << KeymapMode::windows << 2 << keyRight << 0 << KeymapMode::windows << 1 << none << QString();
        QTest::newRow("windows, one page: right is a key")
            << KeymapMode::windows << 1 << keyRight << 0 << KeymapMode::windows << 0 << none << QString();
        QTest::newRow("windows, one page: left is a key")
            << KeymapMode::windows << 1 << keyLeft << 0 << KeymapMode::windows << 0 << none << QString();
        // A key bound to a window jumps there and dismisses the panel once.
        QTest::newRow("windows: a bound letter jumps")
            << KeymapMode::windows << 1 << windowKey << 1 << KeymapMode::windows << 0 << none << QString();
        QTest::newRow("apps, two pages: right is a key")
            << KeymapMode::apps << 2 << keyRight << 0 << KeymapMode::apps << 0 << none << QString();
        QTest::newRow("favorites: right opens its picker")
            << KeymapMode::favorites << 2 << keyRight << 0 << KeymapMode::favorites << 0 << none
            << QStringLiteral("right-arrow");
        QTest::newRow("zen: a letter does nothing")
            << KeymapMode::zen << 1 << keyA << 0 << KeymapMode::zen << 0 << none << QString();
    }

    void clicks()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(int, pages);
        QFETCH(quint16, code);
        QFETCH(int, dismissals);
        QFETCH(KeymapMode, modeAfter);
        QFETCH(int, pageAfter);
        QFETCH(QList<quint16>, posted);
        QFETCH(QString, pickerOn);
        Board b;
        // Pages are set before the mode so the page index starts at 0 in every row.
        b.setPages(pages);
        b.model->selectMode(mode);

        if (code == windowKey)
            code = b.keyOfWindow(QStringLiteral("Mail 1"));
        KeyboardKeyView& clicked = code == touchIDKey ? b.key(QStringLiteral("touch-id")) : b.keyWithCode(code);
        if (code == touchIDKey)
            b.board->handleClick(clicked.inputs().spec); // not clickable: the board ignores it all the same
        else
            b.click(clicked);

        QCOMPARE(b.dismissals, dismissals);
        QCOMPARE(toString(b.model->mode()), toString(modeAfter));
        QCOMPARE(b.model->windowPageIndex(), pageAfter);
        QList<quint16> codes;
        // Every posted event must come from the HID system source at the HID location; only the
        // codes go into the comparison.
        for (const Posted& key : b.f.desktop.eventTaps().postedKeys()) {
            QCOMPARE(key.state, EventTaps::SourceState::hidSystem);
            QCOMPARE(key.location, EventTaps::Location::hid);
            codes << key.keyCode;
        }
        QCOMPARE(codes, posted);
        // The first posted event is the key down and the second the key up.
        if (!posted.isEmpty()) {
            QVERIFY(b.f.desktop.eventTaps().postedKeys()[0].keyDown);
            QVERIFY(!b.f.desktop.eventTaps().postedKeys()[1].keyDown);
        }
        // The only popover left open is the picker the row expects, if any.
        QCOMPARE(b.openPopovers(), pickerOn.isEmpty() ? QStringList() : QStringList{pickerOn});
    }

    // Space cycles from windows to apps to favourites and back to windows, skipping zen. From zen
    // it also goes to windows, and space never dismisses.
    void spaceCyclesEveryMode()
    {
        Board b;
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            seen << toString(b.model->mode());
            b.click(b.key(QStringLiteral("space")));
        }
        QCOMPARE(seen, (QStringList{"windows", "apps", "favorites", "windows"}));
        b.model->selectMode(KeymapMode::zen);
        b.click(b.key(QStringLiteral("space")));
        QCOMPARE(toString(b.model->mode()), QStringLiteral("windows"));
        QCOMPARE(b.dismissals, 0);
    }

    // When the event taps refuse key-down events, postClick still posts the key up. The refused
    // down is only recorded.
    void postingWhatCanBeMade()
    {
        test::SimFixture f;
        f.desktop.eventTaps().setKeyboardEventRefusal([](quint16, bool keyDown) { return keyDown; });
        HardwareKeyPoster::postClick(f.desktop.eventTaps(), 97);
        QCOMPARE(f.desktop.eventTaps().postedKeys(),
                 (QList<Posted>{{EventTaps::SourceState::hidSystem, EventTaps::Location::hid, 97, false}}));
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("post-key")),
                 (QStringList{"post-key refused down 97", "post-key hid hid-system up 97"}));
    }

    // A click in favourites opens a picker on that key and raises the model's picker flag. A click
    // on another key moves the single picker there. Switching mode clears the selections, closes
    // the picker and lowers the flag.
    void favoritePickers()
    {
        Board b;
        b.model->selectMode(KeymapMode::favorites);
        b.click(b.keyWithCode(keyA));
        QVERIFY(b.popoverOf<KeymapAppPickerView>(b.keyWithCode(keyA)));
        QVERIFY(b.model->isAppPickerPresented());
        b.click(b.keyWithCode(keyS));
        QCOMPARE(b.openPopovers(), QStringList{b.keyWithCode(keyS).inputs().spec.id});
        QCOMPARE(b.popoverOf<KeymapAppPickerView>(b.keyWithCode(keyS))->keyCode(), keyS);

        b.model->selectMode(KeymapMode::windows);
        QCOMPARE(b.board->selections(), KeyboardBoardView::Selections());
        QVERIFY(b.openPopovers().isEmpty());
        QVERIFY(!b.model->isAppPickerPresented());

        // Dismissed by the user: the selection goes, and the model hears of it.
        b.model->selectMode(KeymapMode::favorites);
        b.click(b.keyWithCode(keyA));
        // Escape sent to the popover is a dismissal by the user.
        QTest::keyClick(b.keyWithCode(keyA).popover(), Qt::Key_Escape);
        QVERIFY(!b.board->selections().favorite);
        QVERIFY(!b.model->isAppPickerPresented());
        QVERIFY(b.openPopovers().isEmpty());
    }

    // A popover opens below its key while it fits there, else above it; always inside the
    // panel, in the Keymap's dark look. The same for the picker, a window's menu and the hide
    // confirmation.
    void keyPopoversStayInThePanel_data()
    {
        // A code of -1 means the key of Mail 2 in windows mode. panelEndsUnderTheKey shrinks the
        // panel to end 40 px below that key, so a popover cannot fit beneath it. The picker rows
        // expect the popover above on the two lowest rows even in the full panel.
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("panelEndsUnderTheKey");
        QTest::addColumn<bool>("confirmHide");
        QTest::addColumn<bool>("above");
        QTest::newRow("the picker on the bottom letter row") << KeymapMode::favorites << 6 << false << false << true; // Z
        QTest::newRow("the picker on the modifier row") << KeymapMode::favorites << 55 << false << false << true; // Command
        QTest::newRow("a window's menu with room below") << KeymapMode::windows << -1 << false << false << false;
        QTest::newRow("a window's menu without") << KeymapMode::windows << -1 << true << false << true;
        QTest::newRow("the hide confirmation without") << KeymapMode::windows << -1 << true << true << true;
    }

    void keyPopoversStayInThePanel()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(int, code);
        QFETCH(bool, panelEndsUnderTheKey);
        QFETCH(bool, confirmHide);
        QFETCH(bool, above);
        Board b;
        b.model->selectMode(mode);
        KeyboardKeyView& key = b.keyWithCode(code < 0 ? b.keyOfWindow(QStringLiteral("Mail 2")) : quint16(code));
        // The new height is the key's bottom edge in panel coordinates plus 40.
        if (panelEndsUnderTheKey)
            b.panel.resize(b.panel.width(), key.mapTo(&b.panel, QPoint(0, key.height())).y() + 40);
        if (mode == KeymapMode::favorites) {
            b.click(key);
        } else {
            b.rightClick(key);
            if (confirmHide)
                b.choose(b.popoverOf<KeymapKeyActionMenu>(key), KeymapKeyActionMenu::Entry::Hide);
        }
        KeymapKeyPopover* popover = key.popover();
        QVERIFY(popover);
        QVERIFY(!confirmHide || b.popoverOf<KeymapWindowHideConfirmation>(key));
        const QRect panel(b.panel.mapToGlobal(QPoint(0, 0)), b.panel.size());
        const QRect keyRect(key.mapToGlobal(QPoint(0, 0)), key.size());
        // A popover must stay within 8 px of every panel edge.
        const QRect room = panel.adjusted(8, 8, -8, -8);
        QVERIFY(room.contains(popover->geometry()));
        QCOMPARE(popover->currentGeometry().opensAbove, above);
        // The popover opens below exactly when its height fits between the key's bottom edge and
        // the bottom of the room.
        QCOMPARE(popover->geometry().height() <= room.bottom() - keyRect.bottom(), !above);
        // Below the key, the popover starts on the pixel after the key's bottom, since QRect
        // bottom is inclusive. Above it, the popover ends on the pixel before the key's top, which
        // is checked only when it fits there; otherwise it only has to stay inside the room.
        if (!above)
            QCOMPARE(popover->geometry().top(), keyRect.bottom() + 1);
        else if (popover->geometry().height() <= keyRect.top() - room.top())
            QCOMPARE(popover->geometry().bottom(), keyRect.top() - 1);

        // Dark behind light text, the content too.
        for (const QWidget* widget : {static_cast<QWidget*>(popover), popover->content()}) {
            QVERIFY(widget->palette().color(QPalette::Window).lightnessF() < 0.3);
            QVERIFY(widget->palette().color(QPalette::WindowText).lightnessF() > 0.8);
        }
        // Rendered onto a transparent image, so the centre pixel shows the popover's own fill,
        // which must be nearly opaque (alpha above 200) and dark.
        QImage image(popover->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        popover->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor middle = image.pixelColor(image.rect().center());
        QVERIFY2(middle.alpha() > 200 && middle.lightnessF() < 0.3, qPrintable(middle.name(QColor::HexArgb)));
    }

    // Right-clicking a key with no window opens nothing. On the key of Mail 2 it opens a menu
    // titled with the window and raises the picker flag.
    void windowMenuAndHideConfirmation()
    {
        Board b;
        const quint16 code = b.keyOfWindow(QStringLiteral("Mail 2"));
        KeyboardKeyView& key = b.keyWithCode(code);
        // A key without a window opens nothing.
        KeyboardKeyView* unboundKey = nullptr;
        // Picks the first printable key with a code that no window in the current page is bound
        // to.
        for (const KeyboardKeySpec& spec : b.model->layout().keys)
            if (!unboundKey && spec.kind.kindCase() == KeyboardKeySpec::Kind::Case::printable && spec.keyCode
                && !b.model->windowsByKeyCode().contains(*spec.keyCode))
                unboundKey = &b.key(spec.id);
        KeyboardKeyView& unbound = *unboundKey;
        b.rightClick(unbound);
        QVERIFY(b.openPopovers().isEmpty());

        b.rightClick(key);
        auto* menu = b.popoverOf<KeymapKeyActionMenu>(key);
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Mail 2"));
        QVERIFY(b.model->isAppPickerPresented());

        b.choose(menu, KeymapKeyActionMenu::Entry::Hide);
        auto* confirmation = b.popoverOf<KeymapWindowHideConfirmation>(key);
        QVERIFY(confirmation);
        QVERIFY(b.hidden.isEmpty());
        // Cancel goes back to the menu without hiding and clears the confirming selection.
        QTest::mouseClick(&confirmation->cancelButton(), Qt::LeftButton);
        QVERIFY(b.popoverOf<KeymapKeyActionMenu>(key));
        QVERIFY(!b.board->selections().confirmingWindowHide);

        b.choose(b.popoverOf<KeymapKeyActionMenu>(key), KeymapKeyActionMenu::Entry::Hide);
        // Hide calls the hide callback once with the title, then closes the popover, clears the
        // selections and lowers the flag without dismissing.
        QTest::mouseClick(&b.popoverOf<KeymapWindowHideConfirmation>(key)->hideButton(), Qt::LeftButton);
        QCOMPARE(b.hidden, QStringList{"Mail 2"});
        QVERIFY(!key.popover());
        QCOMPARE(b.board->selections(), KeyboardBoardView::Selections());
        QVERIFY(!b.model->isAppPickerPresented());
        QCOMPARE(b.dismissals, 0);

        // With a menu open, a click on another window's key closes the menu and jumps there.
        b.rightClick(key);
        QVERIFY(key.popover());
        b.click(b.keyWithCode(b.keyOfWindow(QStringLiteral("Mail 1"))));
        QVERIFY(b.openPopovers().isEmpty());
        QCOMPARE(b.board->selections(), KeyboardBoardView::Selections());
        // The jump to the other window counts as the one dismissal.
        QCOMPARE(b.dismissals, 1);
    }

    // Turning the window page while the hide confirmation is open clears every selection, closes
    // the popover and lowers the picker flag.
    void pageChangeClosesTheMenu()
    {
        Board b;
        b.setPages(2);
        const quint16 code = b.keyOfWindow(QStringLiteral("Mail 2"));
        b.rightClick(b.keyWithCode(code));
        b.choose(b.popoverOf<KeymapKeyActionMenu>(b.keyWithCode(code)), KeymapKeyActionMenu::Entry::Hide);
        QVERIFY(b.board->selections().confirmingWindowHide);
        QVERIFY(b.model->moveWindowPage(1));
        QCOMPARE(b.board->selections(), KeyboardBoardView::Selections());
        QVERIFY(b.openPopovers().isEmpty());
        QVERIFY(!b.model->isAppPickerPresented());
    }

    void appMenuActsThroughTheModel_data()
    {
        // The menu entry is carried as an int and cast back in the test; action is the recorder
        // prefix that the chosen entry must produce.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("action"); // recorded once the jump ran, naming Notes
        QTest::newRow("open") << int(KeymapKeyActionMenu::Entry::Open) << "open-application";
        QTest::newRow("quit") << int(KeymapKeyActionMenu::Entry::Quit) << "terminate-request";
    }

    // An app's menu has only two entries, with no Hide. Choosing one closes it and dismisses once.
    // After two scheduler steps, the recorder holds exactly one matching action naming Notes: its
    // bundle path for open and its pid for quit.
    void appMenuActsThroughTheModel()
    {
        QFETCH(int, entry);
        QFETCH(QString, action);
        Board b;
        const auto notes = b.launchWithWindows(QStringLiteral("Notes"), 1);
        b.model->refreshRunningAppsBindings();
        b.model->selectMode(KeymapMode::apps);
        KeyboardKeyView& key = b.keyWithCode(b.keyOfApp(QStringLiteral("Notes")));
        b.rightClick(key);
        auto* menu = b.popoverOf<KeymapKeyActionMenu>(key);
        QVERIFY(menu);
        QCOMPARE(menu->currentLayout().entries.size(), 2); // no Hide for an application
        // Cleared so that only actions caused by the choice are counted.
        b.f.desktop.recorder().clear();
        b.choose(menu, KeymapKeyActionMenu::Entry(entry));
        QVERIFY(!key.popover());
        QVERIFY(!b.board->selections().app);
        QCOMPARE(b.dismissals, 1);
        b.f.scheduler.advance(2);
        const QStringList actions = b.f.desktop.recorder().actionsWithPrefix(action);
        const QString notesName =
            action == QStringLiteral("open-application") ? QStringLiteral("/Notes.app") : QString::number(notes.pid());
        // On failure the message lists every recorded action.
        QVERIFY2(actions.size() == 1 && actions.first().contains(notesName),
                 qPrintable(b.f.desktop.recorder().actions().join(QLatin1Char('\n'))));
    }

    // Hiding the board lowers the picker flag even while a menu is open on one of its keys.
    void pickerFlagFollowsTheBoardOffScreen()
    {
        Board b;
        b.rightClick(b.keyWithCode(b.keyOfWindow(QStringLiteral("Mail 1"))));
        QVERIFY(b.model->isAppPickerPresented());
        b.board->hide();
        QVERIFY(!b.model->isAppPickerPresented());
        // Shown again, the board opens nothing by itself.
        b.board->show();
        QVERIFY(b.openPopovers().isEmpty());
        QVERIFY(!b.model->isAppPickerPresented());
    }

    // On the three opaque finishes a key darkens the case just below it; glass keys leave that
    // spot identical to the bare case.
    void capsCastTheirShadowsOnTheCase_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<KeyboardFinish>("finish");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("a letter on silver") << "home-row-letter-0" << KeyboardFinish::silver << true;
        QTest::newRow("the space bar on starlight") << "space" << KeyboardFinish::starlight << true;
        QTest::newRow("a bound letter on space gray") << "q-row-letter-0" << KeyboardFinish::spaceGray << true;
        QTest::newRow("glass keys cast none") << "home-row-letter-0" << KeyboardFinish::glass << false;
    }

    void capsCastTheirShadowsOnTheCase()
    {
        QFETCH(QString, key);
        QFETCH(KeyboardFinish, finish);
        QFETCH(bool, shadow);
        Board b;
        // Previews are switched off and refreshed before rendering, as in the layer test, so the
        // image holds only the board and its keys.
        b.model->setWindowPreviewsEnabled(false);
        b.model->refreshWindowPreviewsIfPresented();
        b.board->setBoardGeometry(QRectF(20, 20, 1060, 1060 * fullHeight / fullWidth));
        b.board->setKeyboardFinish(finish);
        constexpr qreal ratio = 1;
        const QImage image = test::rendered(*b.board, ratio);
        const auto at = [&](const QPointF& point) { return image.pixelColor((point * ratio).toPoint()); };
        // The bare case, left of every key, and just below the key's face.
        const QRectF outline = b.board->boardGeometry();
        // The bare-case sample sits 6 px inside the board's left edge at mid-height. The other
        // sample sits 1.5 px under the key face's bottom, at its centre. A shadow must make that
        // second point at least 20 lightness levels darker.
        const QColor bare = at(QPointF(outline.left() + 6, outline.center().y()));
        const QRect face = b.key(key).geometry();
        const QColor below = at(QPointF(face.center().x(), face.bottom() + 1.5));
        if (shadow)
            QVERIFY2(bare.lightness() - below.lightness() >= 20,
                     qPrintable(QStringLiteral("%1 below the key, %2 on the case").arg(below.name(), bare.name())));
        else
            QCOMPARE(below, bare);
    }

    // Once the layer has been built, hovering a key may repaint only inside that key's paint
    // bounds. The filter sums every paint region the board receives.
    void hoverRepaintsOnlyTheKey()
    {
        Board b;
        test::rendered(*b.board); // the layer is made
        QCoreApplication::processEvents();
        QRegion repainted;
        struct Spy : QObject {
            QRegion* region;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    *region += static_cast<QPaintEvent*>(event)->region();
                // Returning false lets each paint proceed; the filter only observes.
                return false;
            }
        } spy;
        spy.region = &repainted;
        b.board->installEventFilter(&spy);
        KeyboardKeyView& key = b.keyWithCode(keyA);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&key, &enter);
        // One scheduler step runs what the hover scheduled, and processEvents then delivers the
        // resulting paints.
        b.f.scheduler.advance(1);
        QCoreApplication::processEvents(); // what is pending
        QVERIFY(!repainted.isEmpty());
        QVERIFY(KeyboardBoardView::paintBounds(key).contains(repainted.boundingRect()));
    }

    // Each row changes the board one way after its layer was drawn. The board must then render
    // exactly like a new board drawn in the same state, and rows at ratio 2 repeat the check at
    // two device pixels per point.
    void layerShowsWhatDrawingAfreshShows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("a window bound to another key") << "bind" << 1.0;
        QTest::newRow("a key hovered") << "hover" << 1.0;
        QTest::newRow("a key hovered and left") << "hover and leave" << 1.0;
        QTest::newRow("a key pressed on the keyboard") << "press" << 1.0;
        QTest::newRow("a key pressed and released") << "press and release" << 1.0;
        QTest::newRow("another finish") << "finish" << 1.0;
        QTest::newRow("caps lock on") << "caps lock" << 1.0;
        QTest::newRow("another mode") << "mode" << 1.0;
        QTest::newRow("another mode, at two pixels per point") << "mode" << 2.0;
        QTest::newRow("the board moved") << "move" << 1.0;
        QTest::newRow("another mode, drawn ahead in thin bands") << "mode in bands" << 1.0;
        QTest::newRow("another mode, drawn ahead in thin bands at two pixels per point") << "mode in bands" << 2.0;
        // A change of mode that swaps in the layer drawn ahead while nothing happened.
        QTest::newRow("another mode drawn ahead") << "ahead" << 1.0;
        QTest::newRow("another mode drawn ahead, at two pixels per point") << "ahead" << 2.0;
        QTest::newRow("another mode drawn ahead, a key under the pointer") << "ahead hover" << 1.0;
        QTest::newRow("back to a mode drawn ahead whose bindings changed since") << "ahead back" << 1.0;
        QTest::newRow("a mode drawn ahead, then another finish") << "ahead finish" << 1.0;
    }

    void layerShowsWhatDrawingAfreshShows()
    {
        QFETCH(QString, change);
        QFETCH(qreal, ratio);
        Board b;
        b.model->setWindowPreviewsEnabled(false);
        b.model->refreshWindowPreviewsIfPresented();
        test::rendered(*b.board, ratio); // the layer as it was
        KeyboardKeyView& key = b.keyWithCode(keyS);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QEvent leave(QEvent::Leave);
        // Also binds S to the window at the lowest key code, so the S key changes what it shows.
        const auto bindAnotherKey = [&] {
            KeymapModel::Page page = b.model->windowsByKeyCode();
            page.insert(keyS, page.begin().value());
            b.model->setWindowPages({page});
        };
        // As the panel changes mode with a fade.
        const auto fadeTo = [&](KeymapMode mode) {
            b.board->beginCrossFade(mode);
            b.model->selectMode(mode);
            b.board->startCrossFade();
        };
        // Records what the fresh board must replay itself: a hover that is still active, and the
        // glass finish.
        bool hovered = change.startsWith(QLatin1String("hover"));
        bool glass = change == QLatin1String("finish");
        if (change == QLatin1String("bind")) {
            bindAnotherKey();
        } else if (change.startsWith(QLatin1String("ahead"))) {
            if (change.endsWith(QLatin1String("hover"))) {
                QCoreApplication::sendEvent(&key, &enter);
                hovered = true;
            }
            b.f.scheduler.advance(1);
            // After one idle scheduler step the apps layer is already drawn ahead.
            QVERIFY(b.board->isDrawnAhead(KeymapMode::apps));
            fadeTo(KeymapMode::apps);
            QVERIFY(!b.board->crossFadeRegion().isEmpty());
            if (change == QLatin1String("ahead")) {
                // Nothing left to draw: the first frame of the fade only copies.
                QVERIFY(b.board->layerToRedraw().isEmpty());
            }
            b.f.scheduler.advance(1);
            b.board->endCrossFade();
            if (change.endsWith(QLatin1String("back"))) {
                // The windows' layer kept from before, with a key it shows otherwise now.
                b.f.scheduler.advance(1);
                bindAnotherKey();
                fadeTo(KeymapMode::windows);
                // The windows layer kept from before is out of date after the new binding, so
                // fading back must redraw part of it.
                QVERIFY(!b.board->layerToRedraw().isEmpty());
                b.board->endCrossFade();
            } else if (change.endsWith(QLatin1String("finish"))) {
                // After the switch to apps, the finish changes to glass; one more step redraws the
                // windows layer ahead in glass, so the fade back has nothing left to draw.
                b.f.scheduler.advance(1);
                b.board->setKeyboardFinish(KeyboardFinish::glass);
                glass = true;
                b.f.scheduler.advance(1);
                QVERIFY(b.board->isDrawnAhead(KeymapMode::windows));
                fadeTo(KeymapMode::windows);
                QVERIFY(b.board->layerToRedraw().isEmpty());
                b.board->endCrossFade();
            }
        } else if (change.startsWith(QLatin1String("hover"))) {
            QCoreApplication::sendEvent(&key, &enter);
            b.f.scheduler.advance(1);
            if (change.endsWith(QLatin1String("leave"))) {
                // Rendered while hovered, so that the leave must undo a hover that was actually
                // drawn.
                test::rendered(*b.board, ratio);
                QCoreApplication::sendEvent(&key, &leave);
                b.f.scheduler.advance(1);
            }
        } else if (change.startsWith(QLatin1String("press"))) {
            b.model->keyPressStates().setPressed(true, keyS);
            if (change.endsWith(QLatin1String("release"))) {
                test::rendered(*b.board, ratio);
                b.model->keyPressStates().setPressed(false, keyS);
            }
        } else if (change == QLatin1String("finish")) {
            b.board->setKeyboardFinish(KeyboardFinish::glass);
        } else if (change == QLatin1String("caps lock")) {
            b.model->setCapsLockOn(true);
        } else if (change == QLatin1String("mode")) {
            b.model->selectMode(KeymapMode::apps);
        } else if (change == QLatin1String("mode in bands")) {
            // Bands of an odd height, so that their edges cut through keys and shadows.
            b.model->selectMode(KeymapMode::apps);
            int bands = 0;
            // prepareLayerBand returns true once the last 7 px band is drawn. More than 10 bands
            // shows the work was split, and the bound of 1000 makes sure the loop ends.
            while (!b.board->prepareLayerBand(ratio, 7))
                QVERIFY(++bands < 1000);
            QVERIFY(bands > 10);
        } else {
            // The remaining change, move, shifts the board by (13, 7) inside its widget.
            b.board->setBoardGeometry(b.board->boardGeometry().translated(13, 7));
        }
        const QImage kept = test::rendered(*b.board, ratio);

        // A board that draws everything for the first time, in the same state.
        KeyboardBoardView fresh({*b.model, b.appStore, b.icons, *b.f.platform().application,
                                 *b.f.platform().hardwareInfo, *b.f.platform().eventTaps, b.f.scheduler, b.f.scheduler},
                                &b.panel);
        fresh.setGeometry(b.board->geometry());
        fresh.setKeyboardFinish(glass ? KeyboardFinish::glass : KeyboardFinish::automatic);
        fresh.setBoardGeometry(b.board->boardGeometry());
        fresh.setOverlaySize(b.panel.size());
        fresh.show();
        if (hovered && !change.endsWith(QLatin1String("leave"))) {
            QCoreApplication::sendEvent(fresh.keyView(key.inputs().spec.id), &enter);
            b.f.scheduler.advance(1);
        }
        // No pixel may differ between the kept layer's rendering and the fresh drawing.
        QCOMPARE(test::largestDifference(kept, test::rendered(fresh, ratio)), 0);
    }

    // The preview state stores the panel rectangle in board coordinates divided by the scale. With
    // the board at (100, 200) in the 1100 by 600 panel, that is (-100, -200, 1100, 600) divided by
    // s.
    void thumbnailArea()
    {
        Board b;
        KeymapWindowPreviewState& previews = b.model->windowPreviews();
        const double s = b.board->currentScale();
        QCOMPARE(previews.boardBounds(), QRectF(-100 / s, -200 / s, 1100 / s, 600 / s));

        // Moving the board within the panel stores a new area and refreshes the thumbnails.
        quint64 generation = previews.generation();
        // Moving the board widget to (30, 40) adds to that offset, giving (-130, -240), and the
        // generation changes so the thumbnails refresh.
        b.board->move(30, 40);
        QCOMPARE(previews.boardBounds(), QRectF(-130 / s, -240 / s, 1100 / s, 600 / s));
        QVERIFY(previews.generation() != generation);
        // Asked again with nothing changed: nothing.
        generation = previews.generation();
        // The same overlay size and the same widget size change nothing, and the generation stays
        // put.
        b.board->setOverlaySize(QSizeF(1100, 600));
        b.board->resize(b.board->size());
        QCOMPARE(previews.generation(), generation);
        // An empty panel is never stored.
        b.board->setOverlaySize(QSizeF(0, 600));
        QCOMPARE(previews.boardBounds(), QRectF(-130 / s, -240 / s, 1100 / s, 600 / s));
        QCOMPARE(previews.generation(), generation);
        // A resized panel is a new area.
        b.board->setOverlaySize(QSizeF(1000, 500));
        QCOMPARE(previews.boardBounds().size(), QSizeF(1000 / s, 500 / s));
        QVERIFY(previews.generation() != generation);
        // With an empty first argument, thumbnailArea has no area to return.
        QCOMPARE(KeyboardBoardView::thumbnailArea({}, QSizeF(10, 10), 0), std::nullopt);
    }

    // The thumbnail layer exists only in windows mode, and when present it covers the whole board
    // widget.
    void thumbnailLayerOnlyInWindowsMode()
    {
        Board b;
        QVERIFY(b.board->thumbnailLayer());
        for (KeymapMode mode : {KeymapMode::apps, KeymapMode::favorites, KeymapMode::zen}) {
            b.model->selectMode(mode);
            QVERIFY(!b.board->thumbnailLayer());
        }
        b.model->selectMode(KeymapMode::windows);
        QVERIFY(b.board->thumbnailLayer());
        // Its thumbnails open their window through the model and hide the panel.
        b.settlePreviews();
        const auto previews = b.board->thumbnailLayer()->previews();
        QVERIFY(!previews.isEmpty());
        QCOMPARE(b.board->thumbnailLayer()->geometry(), b.board->rect());
        // Subtracting the preview's position turns the frame centre into the preview's own
        // coordinates for the click, which must dismiss once.
        QTest::mouseClick(previews.first(), Qt::LeftButton, {},
                          (previews.first()->frame().center() - QPointF(previews.first()->pos())).toPoint());
        QCOMPARE(b.dismissals, 1);
    }
};

// A full QApplication, since the tests show widgets and send them pointer events.
QTEST_MAIN(TestKeyboardBoardView)
#include "tst_keyboardboardview.moc"
