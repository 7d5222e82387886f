/*
 * Tests QtKeyTranslation, which turns Qt key events into Mac virtual key codes and modifier flags.
 * A code is looked up from the Qt key plus the keypad modifier, or from the event's native scan
 * code. When the scan code is 0 or names no Mac key, the lookup falls back to the Qt key. The
 * tests also check that the scan code mapping depends on the physical board (ANSI, ISO, JIS) and
 * round-trips through nativeScanCode for every key of a drawn KeyboardLayout. The remaining checks
 * cover keyEventInfo's modifier flags and unmodified characters, and the modifier flags held while
 * a modifier key itself is pressed or released.
 */
#include "common/KeyboardLayout.h"
#include "input/KeyEventCodes.h"
#include "input/QtKeyTranslation.h"
#include "support/InputTestSupport.h"
#include "support/SimFixture.h"

#include <QKeyEvent>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

class TestQtKeyTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Expected Mac codes per Qt key; -1 stands for no code. The keypad modifier changes a key's
    // code (5 gives 23, keypad 5 gives 87) but leaves the left arrow at 123. Backspace maps to Mac
    // Delete (51), Delete to Forward Delete (117), and Backtab to Tab (48).
    void virtualKeyCodes_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("code");
        QTest::newRow("A") << int(Qt::Key_A) << false << 0;
        QTest::newRow("K") << int(Qt::Key_K) << false << 40;
        QTest::newRow("Q") << int(Qt::Key_Q) << false << 12;
        QTest::newRow("Z") << int(Qt::Key_Z) << false << 6;
        QTest::newRow("5") << int(Qt::Key_5) << false << 23;
        QTest::newRow("exclamation mark on the 1 key") << int(Qt::Key_Exclam) << false << 18;
        QTest::newRow("Return") << int(Qt::Key_Return) << false << 36;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << 76;
        QTest::newRow("Backspace is Delete") << int(Qt::Key_Backspace) << false << 51;
        QTest::newRow("Delete is Forward Delete") << int(Qt::Key_Delete) << false << 117;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << 53;
        QTest::newRow("Backtab is Tab") << int(Qt::Key_Backtab) << false << 48;
        QTest::newRow("F5") << int(Qt::Key_F5) << false << 96;
        QTest::newRow("F17") << int(Qt::Key_F17) << false << 64;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << true << 87;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << true << 78;
        QTest::newRow("left arrow with keypad flag") << int(Qt::Key_Left) << true << 123;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << false << 121;
        QTest::newRow("Command") << int(Qt::Key_Meta) << false << 55;
        QTest::newRow("no Mac key") << int(Qt::Key_Launch0) << false << -1;
    }

    void virtualKeyCodes()
    {
        QFETCH(int, qtKey);
        QFETCH(bool, keypad);
        QFETCH(int, code);
        const auto actual = QtKeyTranslation::virtualKeyCode(qtKey, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        // The optional result is flattened to -1 when empty so that one int column covers both
        // cases.
        QCOMPARE(actual ? int(*actual) : -1, code);
    }

    // The scan code wins over the Qt key. Scan code 38 with Key_Q still gives 0, the A position,
    // and 52 with Key_Y gives 6. Scan codes 0 and 255 fall back to the Qt key (K gives 40). A Qt
    // key with no Mac counterpart and no usable scan code gives no code at all.
    void keysAreReadByTheirPosition_data()
    {
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("code");
        QTest::newRow("the A key typing Q on a French layout") << quint32(38) << int(Qt::Key_Q) << 0;
        QTest::newRow("the Z key typing Y on a German layout") << quint32(52) << int(Qt::Key_Y) << 6;
        QTest::newRow("right Shift") << quint32(62) << int(Qt::Key_Shift) << 60;
        QTest::newRow("right Control") << quint32(105) << int(Qt::Key_Control) << 62;
        QTest::newRow("right Option") << quint32(108) << int(Qt::Key_AltGr) << 61;
        QTest::newRow("right Command") << quint32(134) << int(Qt::Key_Meta) << 54;
        QTest::newRow("the ISO key beside left Shift, the board not given") << quint32(94) << int(Qt::Key_Less) << 10;
        QTest::newRow("JIS yen") << quint32(132) << int(Qt::Key_yen) << 93;
        QTest::newRow("JIS underscore") << quint32(97) << int(Qt::Key_Backslash) << 94;
        QTest::newRow("eisu") << quint32(131) << int(Qt::Key_Eisu_toggle) << 102;
        QTest::newRow("kana") << quint32(130) << int(Qt::Key_Hiragana_Katakana) << 104;
        QTest::newRow("Function") << quint32(472) << int(Qt::Key_unknown) << 63;
        QTest::newRow("a scan code of no Mac key: by what it types") << quint32(255) << int(Qt::Key_K) << 40;
        QTest::newRow("no scan code (a made event): by what it types") << quint32(0) << int(Qt::Key_K) << 40;
        QTest::newRow("no scan code, no Mac key") << quint32(0) << int(Qt::Key_Launch0) << -1;
    }

    void keysAreReadByTheirPosition()
    {
        QFETCH(quint32, scanCode);
        QFETCH(int, qtKey);
        QFETCH(int, code);
        // The arguments after the modifiers are the native scan code, native virtual key and
        // native modifiers; only the scan code is set.
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier, scanCode, 0, 0);
        const auto actual = QtKeyTranslation::virtualKeyCode(event);
        QCOMPARE(actual ? int(*actual) : -1, code);
        // keyEventInfo must report the same key code that virtualKeyCode found for the event.
        if (code >= 0)
            QCOMPARE(QtKeyTranslation::keyEventInfo(event)->keyCode, quint16(code));
    }

    // The key left of 1 and the key beside left Shift, read on each kind of board: an ISO board
    // has its grave key beside Shift and the section key in the corner.
    void theCornerKeysFollowTheBoard_data()
    {
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<KeyboardPhysicalLayout>("board");
        QTest::addColumn<int>("code");
        QTest::newRow("left of 1, ANSI: grave") << quint32(49) << KeyboardPhysicalLayout::ansi << 50;
        QTest::newRow("left of 1, JIS: grave") << quint32(49) << KeyboardPhysicalLayout::jis << 50;
        QTest::newRow("left of 1, ISO: section") << quint32(49) << KeyboardPhysicalLayout::iso << 10;
        QTest::newRow("beside left Shift, ISO: grave") << quint32(94) << KeyboardPhysicalLayout::iso << 50;
        QTest::newRow("another key, ISO: unchanged") << quint32(38) << KeyboardPhysicalLayout::iso << 0;
    }

    // Scan code 49 reads as 50 on ANSI and JIS boards but as 10 on ISO; 94 reads as 50 on ISO.
    // Without a board, 94 reads as 10 (see keysAreReadByTheirPosition). nativeScanCode must turn
    // each code back into the same scan code for that board.
    void theCornerKeysFollowTheBoard()
    {
        QFETCH(quint32, scanCode);
        QFETCH(KeyboardPhysicalLayout, board);
        QFETCH(int, code);
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, scanCode, 0, 0);
        QCOMPARE(QtKeyTranslation::virtualKeyCode(event, board), std::optional<quint16>(code));
        QCOMPARE(QtKeyTranslation::nativeScanCode(quint16(code), board), std::optional<quint32>(scanCode));
    }

    void everyKeyOfEveryDrawnKeyboardHasAPosition()
    {
        // The fixture supplies the platform input sources that KeyboardLayout needs to build its
        // keys.
        test::SimFixture f;
        for (const KeyboardPhysicalLayout physical :
             {KeyboardPhysicalLayout::ansi, KeyboardPhysicalLayout::iso, KeyboardPhysicalLayout::jis}) {
            const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, *f.platform().inputSources);
            for (const KeyboardKeySpec& key : layout.keys) {
                if (!key.keyCode)
                    continue; // Touch ID
                const auto scanCode = QtKeyTranslation::nativeScanCode(*key.keyCode, physical);
                QVERIFY2(scanCode, qPrintable(key.id));
                // Going from key code to scan code and back must return the original code on each
                // of the three boards.
                QCOMPARE(QtKeyTranslation::virtualKeyCodeOfScanCode(*scanCode, physical), key.keyCode);
            }
        }
        // A key code of no known key gives no scan code when no board is given.
        QCOMPARE(QtKeyTranslation::nativeScanCode(0xFFFF), std::nullopt);
    }

    // The rows map Control to Control, Alt to Option, Meta to Command and Shift to Shift. Even
    // when Control makes the event text a control character ("\x0b"), the unmodified characters
    // are still "k". With Shift, the capital or shifted symbol is kept, and F5 has no characters
    // at all.
    void keyEvents_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<QString>("characters");
        QTest::newRow("plain letter") << int(Qt::Key_K) << 0 << "k" << quint64(0) << "k";
        QTest::newRow("Control gives a control character")
            << int(Qt::Key_K) << int(Qt::ControlModifier) << "\x0b" << Control << "k";
        QTest::newRow("Option and Command read the key")
            << int(Qt::Key_K) << int(Qt::AltModifier | Qt::MetaModifier) << "k" << (Option | Command) << "k";
        QTest::newRow("Shift and Command read the capital")
            << int(Qt::Key_K) << int(Qt::ShiftModifier | Qt::MetaModifier) << "K" << (Shift | Command) << "K";
        QTest::newRow("Shift keeps the typed text")
            << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "!" << Shift << "!";
        QTest::newRow("layout letter") << int(Qt::Key_Odiaeresis) << 0 << "ö" << quint64(0) << "ö";
        QTest::newRow("key without characters") << int(Qt::Key_F5) << 0 << "" << quint64(0) << "";
    }

    void keyEvents()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(quint64, flags);
        QFETCH(QString, characters);
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers), text);
        const auto info = QtKeyTranslation::keyEventInfo(event);
        // Key_Odiaeresis must give no info at all, so this row checks that and stops before the
        // flag comparisons.
        if (qtKey == Qt::Key_Odiaeresis) {
            QVERIFY(!info); // no US key types it, so no key code
            return;
        }
        QVERIFY(info);
        QCOMPARE(info->modifierFlags, flags);
        QCOMPARE(info->charactersIgnoringModifiers, characters);
    }

    // Whether or not the reported modifiers already include the key's own modifier, a press must
    // add it and a release must remove it. So Meta pressed with Control gives Control | Command
    // either way, and Alt released with Shift gives Shift. Caps Lock adds nothing.
    void heldModifiersOfModifierKeys_data()
    {
        QTest::addColumn<bool>("press");
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("reported");
        QTest::addColumn<quint64>("held");
        QTest::newRow("press reported before")
            << true << int(Qt::Key_Meta) << int(Qt::ControlModifier) << (Control | Command);
        QTest::newRow("press reported after")
            << true << int(Qt::Key_Meta) << int(Qt::ControlModifier | Qt::MetaModifier) << (Control | Command);
        QTest::newRow("release reported before")
            << false << int(Qt::Key_Alt) << int(Qt::AltModifier | Qt::ShiftModifier) << Shift;
        QTest::newRow("release reported after") << false << int(Qt::Key_Alt) << int(Qt::ShiftModifier) << Shift;
        QTest::newRow("Caps Lock is no modifier of a shortcut")
            << true << int(Qt::Key_CapsLock) << int(Qt::ControlModifier) << Control;
    }

    void heldModifiersOfModifierKeys()
    {
        QFETCH(bool, press);
        QFETCH(int, qtKey);
        QFETCH(int, reported);
        QFETCH(quint64, held);
        const QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::KeyboardModifiers(reported));
        // The expected value is compared as raw Mac modifier flags, combined with the same
        // operators as in the data rows.
        QCOMPARE(QtKeyTranslation::heldModifierFlags(event), held);
    }
};

// QTEST_MAIN supplies main(). The moc include is required because this Q_OBJECT class lives in the
// .cpp file.
QTEST_MAIN(TestQtKeyTranslation)
#include "tst_qtkeytranslation.moc"
