/*
 * Checks HotKeyShortcut, a stored hot key made of a 32-bit key code, a modifier mask and a display
 * label. Each `_data` slot fills rows that its matching slot fetches and checks. The rows cover
 * JSON writing and strict reading, keycap and spoken rendering, and function-key detection. They
 * also cover matching against a live event and deriving labels from a KeyEventInfo. The row names
 * state which key each numeric key code is. Only the locale test changes global state, and it
 * restores that state before it checks anything.
 */
#include "input/HotKeyShortcut.h"
#include "input/KeyEventCodes.h"
#include "support/InputTestSupport.h"
#include "support/TranslatedInterface.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora;
using namespace quillora::test;

namespace {

// Sentinel key code for a chord of modifiers alone. The "largest key code" row shows it is
// 4294967295, the top quint32 value, so it round-trips through JSON like any other code.
constexpr quint32 modifierOnly = HotKeyShortcut::modifierOnlyKeyCode;

// The label defaults to empty, which the modifier-only and function-key rows rely on. An empty
// label is still written as "keyLabel":"" and still yields a keycap.
HotKeyShortcut shortcut(quint32 keyCode, quint64 mods, const QString& label = {})
{
    return HotKeyShortcut{keyCode, mods, label};
}

} // namespace

class TestHotKeyShortcut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a shortcut with the exact bytes toJson must produce: compact, with members in
    // name order. modifierRawValue is the plain OR of the flag bits. For example, Option alone is
    // 524288 and Control|Option is 786432, so Control contributes 262144.
    void jsonRoundTrip_data()
    {
        QTest::addColumn<HotKeyShortcut>("value");
        QTest::addColumn<QByteArray>("expectedJson");
        QTest::newRow("Option-Tab") << shortcut(48, Option, QStringLiteral("Tab"))
                                    << QByteArray(R"({"keyCode":48,"keyLabel":"Tab","modifierRawValue":524288})");
        QTest::newRow("Control-Option-Tab")
            << shortcut(48, Control | Option, QStringLiteral("Tab"))
            << QByteArray(R"({"keyCode":48,"keyLabel":"Tab","modifierRawValue":786432})");
        QTest::newRow("modifier-only Control-Command")
            << shortcut(modifierOnly, Control | Command)
            << QByteArray(R"({"keyCode":4294967295,"keyLabel":"","modifierRawValue":1310720})");
        // The expected bytes come from a UTF-8 source literal, so the non-ASCII label must be
        // written as raw UTF-8 and not escaped.
        QTest::newRow("Hyper with a non-ASCII label")
            << shortcut(41, ModifierFlag::hyper, QStringLiteral("Ö"))
            << QByteArray(R"({"keyCode":41,"keyLabel":"Ö","modifierRawValue":1966080})");
    }

    void jsonRoundTrip()
    {
        QFETCH(HotKeyShortcut, value);
        QFETCH(QByteArray, expectedJson);
        // Writing is checked first, then those same bytes are read back, so the row fails if
        // either direction drifts.
        const QByteArray json = value.toJson();
        QCOMPARE(json, expectedJson);
        QCOMPARE(HotKeyShortcut::fromJson(json), std::optional<HotKeyShortcut>(value));
    }

    // Reading ignores member order and unknown members, and it takes 48.0 as the integer 48. Any
    // of the following yields an empty optional rather than a partial or default shortcut: an
    // absent member, a value of the wrong JSON type, or a negative, fractional or out-of-range
    // number. The same holds for a top-level value that is not an object, or bytes that are not
    // JSON at all.
    void jsonReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<HotKeyShortcut>>("expected");
        const std::optional<HotKeyShortcut> none;
        const auto tab = std::optional<HotKeyShortcut>(shortcut(48, Option, QStringLiteral("Tab")));

        QTest::newRow("extra member ignored")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":524288,"keyLabel":"Tab","extra":[1,2]})") << tab;
        QTest::newRow("members in another order")
            << QByteArray(R"({"keyLabel":"Tab","modifierRawValue":524288,"keyCode":48})") << tab;
        QTest::newRow("integral number with a decimal point")
            << QByteArray(R"({"keyCode":48.0,"modifierRawValue":524288,"keyLabel":"Tab"})") << tab;
        // 4294967295 is the largest accepted keyCode and equals modifierOnly, so a stored
        // modifier-only chord reads back. The next value up, 4294967296, is rejected further down.
        QTest::newRow("largest key code") << QByteArray(R"({"keyCode":4294967295,"modifierRawValue":0,"keyLabel":""})")
                                          << std::optional<HotKeyShortcut>(shortcut(modifierOnly, 0));
        // 589824 is Option's 524288 plus the CapsLock bit, since the expected shortcut is
        // Option|CapsLock. The reader keeps such bits instead of masking them, so code using a
        // loaded shortcut must tolerate them.
        QTest::newRow("stray modifier bits kept")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":589824,"keyLabel":"Tab"})")
            << std::optional<HotKeyShortcut>(shortcut(48, Option | CapsLock, QStringLiteral("Tab")));

        QTest::newRow("keyLabel missing") << QByteArray(R"({"keyCode":48,"modifierRawValue":524288})") << none;
        QTest::newRow("keyCode missing") << QByteArray(R"({"modifierRawValue":524288,"keyLabel":"Tab"})") << none;
        QTest::newRow("modifierRawValue missing") << QByteArray(R"({"keyCode":48,"keyLabel":"Tab"})") << none;
        QTest::newRow("keyCode negative")
            << QByteArray(R"({"keyCode":-1,"modifierRawValue":524288,"keyLabel":"Tab"})") << none;
        QTest::newRow("keyCode beyond 32 bits")
            << QByteArray(R"({"keyCode":4294967296,"modifierRawValue":524288,"keyLabel":"Tab"})") << none;
        QTest::newRow("keyCode fractional")
            << QByteArray(R"({"keyCode":48.5,"modifierRawValue":524288,"keyLabel":"Tab"})") << none;
        QTest::newRow("keyCode as text") << QByteArray(R"({"keyCode":"48","modifierRawValue":524288,"keyLabel":"Tab"})")
                                         << none;
        QTest::newRow("keyCode null") << QByteArray(R"({"keyCode":null,"modifierRawValue":524288,"keyLabel":"Tab"})")
                                      << none;
        QTest::newRow("modifierRawValue negative")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":-524288,"keyLabel":"Tab"})") << none;
        QTest::newRow("modifierRawValue fractional")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":0.5,"keyLabel":"Tab"})") << none;
        // 1e20 is larger than the biggest quint64 (about 1.8e19), so it has to be rejected rather
        // than clamped or wrapped.
        QTest::newRow("modifierRawValue beyond 64 bits")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":1e20,"keyLabel":"Tab"})") << none;
        QTest::newRow("modifierRawValue as Boolean")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":true,"keyLabel":"Tab"})") << none;
        QTest::newRow("keyLabel as number")
            << QByteArray(R"({"keyCode":48,"modifierRawValue":524288,"keyLabel":7})") << none;
        QTest::newRow("JSON null") << QByteArray("null") << none;
        QTest::newRow("array") << QByteArray("[48,524288,\"Tab\"]") << none;
        QTest::newRow("truncated") << QByteArray(R"({"keyCode":48,"modifierRawValue")") << none;
        QTest::newRow("empty") << QByteArray() << none;
    }

    void jsonReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<HotKeyShortcut>, expected);
        QCOMPARE(HotKeyShortcut::fromJson(json), expected);
    }

    // Keycaps list one symbol per modifier followed by the label, and the spoken text joins the
    // same parts with single spaces. Modifiers always come out in the order Control, Option,
    // Shift, Command, whatever order the flags were ORed in. The hyper mask collapses to a single
    // star and the single word Hyper.
    void keycapsAndSpokenText_data()
    {
        QTest::addColumn<HotKeyShortcut>("value");
        QTest::addColumn<QStringList>("keycaps");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("Hyper modifier-only is one star")
            << shortcut(modifierOnly, ModifierFlag::hyper) << QStringList{"✦"} << QStringLiteral("Hyper");
        QTest::newRow("Hyper-K") << shortcut(40, ModifierFlag::hyper, QStringLiteral("K")) << QStringList{"✦", "K"}
                                 << QStringLiteral("Hyper K");
        QTest::newRow("Control-Command modifier-only")
            << shortcut(modifierOnly, Command | Control) << QStringList{"⌃", "⌘"} << QStringLiteral("Control Command");
        QTest::newRow("Shift-F5") << shortcut(96, Shift, QStringLiteral("F5")) << QStringList{"⇧", "F5"}
                                  << QStringLiteral("Shift F5");
        QTest::newRow("all but Shift in fixed order")
            << shortcut(49, Command | Option | Control, QStringLiteral("Space")) << QStringList{"⌃", "⌥", "⌘", "Space"}
            << QStringLiteral("Control Option Command Space");
        QTest::newRow("Shift-Option-Command keeps order")
            << shortcut(37, Command | Shift | Option, QStringLiteral("L")) << QStringList{"⌥", "⇧", "⌘", "L"}
            << QStringLiteral("Option Shift Command L");
        // With an empty label the last keycap is an empty string and the spoken text ends with the
        // joining space. This shows the label is appended as it is, without a check for emptiness.
        QTest::newRow("empty label still gets a keycap")
            << shortcut(40, Control) << QStringList{"⌃", ""} << QStringLiteral("Control ");
        // Caps Lock set beside the hyper mask does not stop Hyper being recognised, so that bit is
        // set aside before the comparison rather than demanding an exact mask.
        QTest::newRow("Caps Lock bit ignored, Hyper still recognised")
            << shortcut(40, ModifierFlag::hyper | CapsLock, QStringLiteral("K")) << QStringList{"✦", "K"}
            << QStringLiteral("Hyper K");
        // A label that spells a modifier name is shown and spoken verbatim, never turned into a
        // symbol or treated as a modifier.
        QTest::newRow("label is not looked up") << shortcut(8, Command, QStringLiteral("Command"))
                                                << QStringList{"⌘", "Command"} << QStringLiteral("Command Command");
    }

    void keycapsAndSpokenText()
    {
        QFETCH(HotKeyShortcut, value);
        QFETCH(QStringList, keycaps);
        QFETCH(QString, spoken);
        QCOMPARE(value.displayComponents(), keycaps);
        QCOMPARE(value.accessibilityDescription(), spoken);
    }

    // The table maps Command and Hyper, and also maps Befehl onward. The expected text shows that
    // only modifier words are translated, and each only once, so Befehl never becomes nie. The
    // label Command stays untranslated, and Control, which has no entry, keeps its English word.
    void spokenWordsFollowTheInterfaceLanguage()
    {
        test::TranslatedInterface german(QByteArrayLiteral("\"Command\" = \"Befehl\";\n\"Hyper\" = \"Hyper-Taste\";\n"
                                                           "\"Befehl\" = \"nie\";\n"));
        QCOMPARE((HotKeyShortcut{8, Control | Command, QStringLiteral("Command")}).accessibilityDescription(),
                 QStringLiteral("Control Befehl Command"));
        QCOMPARE((HotKeyShortcut{40, Hyper, QStringLiteral("K")}).accessibilityDescription(),
                 QStringLiteral("Hyper-Taste K"));
    }

    // Detection compares the whole 32-bit key code against the twenty F-key codes, and modifiers
    // play no part. A code whose low 16 bits equal an F-key code but with higher bits set does not
    // count, and the modifier-only sentinel never does.
    void functionKeys_data()
    {
        QTest::addColumn<HotKeyShortcut>("value");
        QTest::addColumn<bool>("isFunctionKey");
        QTest::newRow("F17 (64)") << shortcut(64, 0) << true;
        QTest::newRow("F1 (122)") << shortcut(122, 0) << true;
        QTest::newRow("F20 (90) with Shift") << shortcut(90, Shift) << true;
        QTest::newRow("Escape (53)") << shortcut(53, 0) << false;
        QTest::newRow("F-key code in the high bits") << shortcut(0x10000 + 64, 0) << false;
        QTest::newRow("modifier-only") << shortcut(modifierOnly, Control | Command) << false;
    }

    void functionKeys()
    {
        QFETCH(HotKeyShortcut, value);
        QFETCH(bool, isFunctionKey);
        QCOMPARE(value.isFunctionKey(), isFunctionKey);
    }

    // The table runs from F1 to F20, so index n holds the code of F(n+1): index 4 is F5 (96) and
    // index 16 is F17 (64). Both agree with the codes used in the function-key and label rows.
    void functionKeyTableIsTheTwentyFKeys()
    {
        QCOMPARE(HotKeyShortcut::functionKeyCodes().size(), 20);
        QCOMPARE(HotKeyShortcut::functionKeyCodeTable()[4], quint16(96)); // F5
        QCOMPARE(HotKeyShortcut::functionKeyCodeTable()[16], quint16(64)); // F17
    }

    // An event matches when its key equals the shortcut key and it carries exactly the shortcut's
    // Control, Option and Command. Shift may be added, while Caps Lock, Function and low device
    // bits such as 0x20 are set aside. A shortcut whose only modifier is Shift, or a modifier-only
    // one, never matches.
    void windowSwitcherMatch_data()
    {
        QTest::addColumn<HotKeyShortcut>("value");
        QTest::addColumn<int>("eventKeyCode");
        QTest::addColumn<quint64>("eventFlags");
        QTest::addColumn<bool>("matches");
        const auto optionTab = shortcut(48, Option, QStringLiteral("Tab"));
        QTest::newRow("Tab with Option") << optionTab << 48 << Option << true;
        QTest::newRow("Shift tolerated") << optionTab << 48 << (Option | Shift) << true;
        QTest::newRow("Caps Lock ignored") << optionTab << 48 << (Option | CapsLock) << true;
        QTest::newRow("Function and device bits ignored")
            << optionTab << 48 << (Option | ModifierFlag::function | 0x20) << true;
        QTest::newRow("extra Command") << optionTab << 48 << (Option | Command) << false;
        QTest::newRow("extra Control") << optionTab << 48 << (Option | Control) << false;
        QTest::newRow("Control instead of Option") << optionTab << 48 << Control << false;
        QTest::newRow("no modifier") << optionTab << 48 << quint64(0) << false;
        QTest::newRow("other key") << optionTab << 49 << Option << false;
        // The event holds Option but lacks Control, so a required modifier that is absent fails
        // just as an extra one does.
        QTest::newRow("Control-Option-Tab needs both") << shortcut(48, Control | Option) << 48 << Option << false;
        QTest::newRow("Control-Option-Tab with Shift")
            << shortcut(48, Control | Option) << 48 << (Control | Option | Shift) << true;
        QTest::newRow("Shift-Tab shortcut never matches") << shortcut(48, Shift) << 48 << Shift << false;
        QTest::newRow("modifier-only never matches")
            << shortcut(modifierOnly, Option | Command) << 0xFFFF << (Option | Command) << false;
    }

    void windowSwitcherMatch()
    {
        QFETCH(HotKeyShortcut, value);
        QFETCH(int, eventKeyCode);
        QFETCH(quint64, eventFlags);
        QFETCH(bool, matches);
        // The int column is narrowed to quint16 because event key codes are 16-bit, while the
        // stored code is 32-bit.
        QCOMPARE(value.matchesWindowSwitcher(quint16(eventKeyCode), eventFlags), matches);
    }

    // Keys whose character is invisible or absent get a name from their key code, including Tab
    // and Space even though they carry characters. Other keys get charactersIgnoringModifiers
    // upper-cased with full case mapping, so one character may become two, as ß becomes SS.
    // Symbols pass through unchanged, and a code with no characters and no name gets the generic
    // Key.
    void keyLabels_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("label");
        QTest::newRow("Tab") << 48 << QStringLiteral("\t") << QStringLiteral("Tab");
        QTest::newRow("Space") << 49 << QStringLiteral(" ") << QStringLiteral("Space");
        QTest::newRow("Home") << 115 << QString() << QStringLiteral("Home");
        QTest::newRow("Page Up") << 116 << QString() << QStringLiteral("Page Up");
        QTest::newRow("End") << 119 << QString() << QStringLiteral("End");
        QTest::newRow("Page Down") << 121 << QString() << QStringLiteral("Page Down");
        QTest::newRow("left arrow") << 123 << QString() << QStringLiteral("←");
        QTest::newRow("right arrow") << 124 << QString() << QStringLiteral("→");
        QTest::newRow("down arrow") << 125 << QString() << QStringLiteral("↓");
        QTest::newRow("up arrow") << 126 << QString() << QStringLiteral("↑");
        QTest::newRow("F1") << 122 << QString() << QStringLiteral("F1");
        QTest::newRow("F13") << 105 << QString() << QStringLiteral("F13");
        QTest::newRow("F20") << 90 << QString() << QStringLiteral("F20");
        QTest::newRow("A on a US layout") << 0 << QStringLiteral("a") << QStringLiteral("A");
        QTest::newRow("full case mapping") << 27 << QStringLiteral("ß") << QStringLiteral("SS");
        QTest::newRow("accented letter") << 41 << QStringLiteral("é") << QStringLiteral("É");
        QTest::newRow("symbol unchanged") << 24 << QStringLiteral("=") << QStringLiteral("=");
        QTest::newRow("no characters") << 10 << QString() << QStringLiteral("Key");
    }

    void keyLabels()
    {
        QFETCH(int, keyCode);
        QFETCH(QString, characters);
        QFETCH(QString, label);
        // Only the key code and characters are filled in; every other KeyEventInfo member keeps
        // its default, so label() must not depend on them.
        KeyEventInfo event;
        event.keyCode = quint16(keyCode);
        event.charactersIgnoringModifiers = characters;
        QCOMPARE(HotKeyShortcut::label(event), label);
    }

    void labelsDoNotFollowTheLocale()
    {
        // A Turkish locale would upper-case "i" to a dotted capital; labels must not change
        // with the interface language.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        KeyEventInfo event;
        event.keyCode = 34;
        event.charactersIgnoringModifiers = QStringLiteral("i");
        const QString label = HotKeyShortcut::label(event);
        // The locale is restored before QCOMPARE because a failing QCOMPARE returns from the slot
        // at once. That would leave the Turkish default in force for every later test function.
        QLocale::setDefault(saved);
        QCOMPARE(label, QStringLiteral("I"));
    }
};

QTEST_MAIN(TestHotKeyShortcut)
#include "tst_hotkeyshortcut.moc"
