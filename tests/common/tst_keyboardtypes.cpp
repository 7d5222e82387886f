/*
 * Checks the keyboard finish and legend style enumerations and the layout's table of alphanumeric
 * key codes. Each enumeration is walked through its all-values list, turned to text and parsed
 * back, which ties the round trip to the exact texts and their order. Texts that differ in case or
 * spacing, or are unknown, must parse to nothing. The key code table is checked row by row against
 * fixed codes, then as a whole for its size and for distinct codes.
 */
#include "common/KeyboardFinish.h"
#include "common/KeyboardLayout.h"
#include "common/KeyboardLegendStyle.h"

#include <QTest>

#include <set>

using namespace quillora;

class TestKeyboardTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finishesAndStylesReadOnlyTheirExactRawTexts()
    {
        QStringList finishes;
        for (const auto finish : allKeyboardFinishes()) {
            finishes.append(toString(finish));
            // Parsing the text just produced must give back the same value, so every listed finish
            // has a text that reads back to it.
            QCOMPARE(keyboardFinishFromString(finishes.last()), std::optional<KeyboardFinish>(finish));
        }
        // Comparing the collected list checks both the texts and the order the all-values list
        // returns them in.
        QCOMPARE(finishes,
                 (QStringList{"automatic", "spaceBlack", "silver", "spaceGray", "midnight", "starlight", "glass"}));
        QStringList styles;
        for (const auto style : allKeyboardLegendStyles()) {
            styles.append(toString(style));
            QCOMPARE(keyboardLegendStyleFromString(styles.last()), std::optional<KeyboardLegendStyle>(style));
        }
        QCOMPARE(styles, (QStringList{"modern", "classic"}));

        // Parsing is exact: other case, a space between words, a leading space, an unknown name
        // and the empty text all give no value.
        for (const auto* text : {"SpaceBlack", "space black", "gold", " silver", ""})
            QVERIFY2(!keyboardFinishFromString(QString::fromLatin1(text)), text);
        for (const auto* text : {"Modern", "classic ", "retro"})
            QVERIFY2(!keyboardLegendStyleFromString(QString::fromLatin1(text)), text);

        // Display names are not the raw texts: the camel-case words are split and capitalized.
        QCOMPARE(displayName(KeyboardFinish::spaceBlack), QStringLiteral("Space Black"));
        QCOMPARE(displayName(KeyboardFinish::spaceGray), QStringLiteral("Space Gray"));
        QCOMPARE(displayName(KeyboardLegendStyle::classic), QStringLiteral("Classic"));
    }

    // Row names mark where the codes leave alphabetical order, e.g. 'h' has 4 and 'b' has 11, with
    // 10 held by no character; -1 marks a character the table must not hold.
    void alphanumericTableHoldsTheAnsiKeyCodes_data()
    {
        QTest::addColumn<QChar>("character");
        QTest::addColumn<int>("keyCode");
        QTest::newRow("a") << QChar(u'a') << 0;
        QTest::newRow("h before g") << QChar(u'h') << 4;
        QTest::newRow("b skips 10") << QChar(u'b') << 11;
        QTest::newRow("6 before 5") << QChar(u'6') << 22;
        QTest::newRow("9 before 7") << QChar(u'9') << 25;
        QTest::newRow("0") << QChar(u'0') << 29;
        QTest::newRow("k") << QChar(u'k') << 40;
        QTest::newRow("m last") << QChar(u'm') << 46;
        QTest::newRow("upper-case A has no entry") << QChar(u'A') << -1;
        QTest::newRow("punctuation has no entry") << QChar(u';') << -1;
        QTest::newRow("accented letter has no entry") << QChar(u'é') << -1;
    }

    void alphanumericTableHoldsTheAnsiKeyCodes()
    {
        QFETCH(QChar, character);
        QFETCH(int, keyCode);
        const auto& table = KeyboardLayout::alphanumericKeyCodesByCharacter();
        // Absent characters become -1 here so the absent rows can share the int column with real
        // codes.
        QCOMPARE(table.contains(character) ? int(table.value(character)) : -1, keyCode);
    }

    void alphanumericTableCoversLettersAndDigitsOnce()
    {
        const auto& table = KeyboardLayout::alphanumericKeyCodesByCharacter();
        // 36 is the ten digits plus the 26 lower-case letters.
        QCOMPARE(table.size(), 36);
        std::set<quint16> codes;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            // Every key must be a digit or a lower-case letter, so with 36 entries each of those
            // characters appears exactly once.
            QVERIFY(it.key().isDigit() || (it.key() >= u'a' && it.key() <= u'z'));
            codes.insert(it.value());
        }
        QCOMPARE(codes.size(), size_t(36)); // no two characters share a key
    }
};

QTEST_GUILESS_MAIN(TestKeyboardTypes)
#include "tst_keyboardtypes.moc"
