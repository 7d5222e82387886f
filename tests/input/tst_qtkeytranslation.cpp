#include "input/KeyEventCodes.h"
#include "input/QtKeyTranslation.h"
#include "support/InputTestSupport.h"

#include <QKeyEvent>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

class TestQtKeyTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(actual ? int(*actual) : -1, code);
    }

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
        if (qtKey == Qt::Key_Odiaeresis) {
            QVERIFY(!info); // no US key types it, so no key code
            return;
        }
        QVERIFY(info);
        QCOMPARE(info->modifierFlags, flags);
        QCOMPARE(info->charactersIgnoringModifiers, characters);
    }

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
        QCOMPARE(QtKeyTranslation::heldModifierFlags(event), held);
    }
};

QTEST_MAIN(TestQtKeyTranslation)
#include "tst_qtkeytranslation.moc"
