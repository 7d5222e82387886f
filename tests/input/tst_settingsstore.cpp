/*
 * Checks that the settings store fills empty user defaults with one value per owned key, and that
 * it replaces stored values it cannot use with its default and writes that default back. It also
 * checks that every assignment rewrites all owned keys. Each test builds an in-memory UserDefaults
 * and constructs a SettingsStore on it, since construction does the loading and the repair. The
 * test then reads back through the store's typed getters, through its Qt properties, or from the
 * defaults directly. A second store built on the same defaults plays the next launch. Further
 * tests cover change signals, recorder flags that are never saved, reads from another thread while
 * the main thread writes, the language hand-over and a restart through a file.
 */
#include "base/UserDefaults.h"
#include "common/OnboardingProgress.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <thread>

using namespace quillora;
using Shortcut = SettingsStore::Shortcut;

// Lets the optional shortcut travel inside a QVariant. The data-driven columns need this, and so
// does reading a shortcut back with store.property(...).value<Shortcut>().
Q_DECLARE_METATYPE(Shortcut)

namespace {

// Modifier masks, combined with | into a shortcut's modifier set; the rows below show which
// combinations each shortcut key accepts.
constexpr quint64 kShift = ModifierFlag::shift;
constexpr quint64 kControl = ModifierFlag::control;
constexpr quint64 kOption = ModifierFlag::option;
constexpr quint64 kCommand = ModifierFlag::command;
// Key code for a shortcut made of modifiers alone, with no ordinary key; these shortcuts carry an
// empty label here.
constexpr quint32 kModifierOnly = HotKeyShortcut::modifierOnlyKeyCode;
// Plain key codes used in the rows below: F5 for a key that may stand without any modifier, and A
// for a letter.
constexpr quint32 kF5 = 96;
constexpr quint32 kA = 0;

// Always returns an engaged optional; build an empty Shortcut for the no-shortcut case.
Shortcut shortcut(quint32 keyCode, quint64 modifiers, const QString& label = {})
{
    return HotKeyShortcut{keyCode, modifiers, label};
}

// The three shortcuts the store writes into empty defaults. The keymap and both switchers also
// fall back to these when a stored value is rejected.
const Shortcut kControlCommand = shortcut(kModifierOnly, kControl | kCommand);
const Shortcut kOptionTab = shortcut(KeyCode::tab, kOption, "Tab");
const Shortcut kControlOptionTab = shortcut(KeyCode::tab, kControl | kOption, "Tab");

/// The optional shortcut a data value holds, read back independently of the store.
QString describe(const Shortcut& value)
{
    // Comparing JSON text instead of the values gives QCOMPARE two readable strings on failure,
    // and an absent shortcut reads as none.
    return value ? QString::fromUtf8(value->toJson()) : QStringLiteral("none");
}

/// Every key the store owns, with the value it writes into empty user defaults.
QVariantMap standardValues()
{
    // Shortcut keys hold JSON as QByteArray, with null meaning no shortcut; the other values keep
    // their QVariant type. sameStoredValue checks that type exactly, so a 0.092 stored as text
    // would not match here. The map must name the same 32 keys as persistedKeys.
    return {
        {"enableFourFinger", false},
        {"enableFiveFinger", false},
        {"enablePinchIn", true},
        {"enablePinchOut", true},
        {"pinchThreshold", 0.092},
        {"debounceInterval", 0.35},
        {"animationDuration", 0.22},
        {"volumeBrightnessEnabled", false},
        {"windowManagementEnabled", false},
        {"showKeyboardControlHints", true},
        {"keymapEnabled", true},
        {"enableKeymapSwipe", true},
        {"keymapShortcut", QByteArray(R"({"keyCode":4294967295,"keyLabel":"","modifierRawValue":1310720})")},
        {"launchpadShortcut", QByteArray("null")},
        {"windowSwitcherShortcut", QByteArray(R"({"keyCode":48,"keyLabel":"Tab","modifierRawValue":524288})")},
        {"browserTabSwitcherShortcut", QByteArray(R"({"keyCode":48,"keyLabel":"Tab","modifierRawValue":786432})")},
        {"browserTabBackgroundCapture", true},
        {"browserTabWebPreviews", true},
        {"enableWindowSwitcherSwipe", true},
        {"windowSwitcherSwipeBuiltInDetectionArea", 0.03},
        {"windowSwitcherSwipeExternalDetectionArea", 0.06},
        {"windowSwitcherSwipeToleranceDuration", 0.5},
        {"windowSwitcherSwipeTriggerOffsetThreshold", 0.065},
        {"windowSwitcherSwipeStepWidth", 0.095},
        {"centerPointerOnSwitch", false},
        {"showKeymapWindowPreviews", true},
        {"keyboardFinish", "automatic"},
        {"transparentKeyboardFrame", false},
        {"keyboardLegendStyle", "modern"},
        {"runAtLogin", true},
        {"showMenuBarIcon", true},
        {"language", "system"},
    };
}

/// Compares a stored value with the expected one; shortcut data by its JSON meaning, since
/// member order carries none.
bool sameStoredValue(const QVariant& stored, const QVariant& expected)
{
    // Shortcut data is compared as parsed JSON, so member order and spacing do not matter, but the
    // stored value must itself be data and not text.
    if (expected.typeId() == QMetaType::QByteArray) {
        if (stored.typeId() != QMetaType::QByteArray)
            return false;
        // Wrapping both sides in brackets lets a bare null parse as a one-element array document.
        const auto a = QJsonDocument::fromJson('[' + stored.toByteArray() + ']');
        const auto b = QJsonDocument::fromJson('[' + expected.toByteArray() + ']');
        // The isNull check keeps two unreadable inputs from passing, since two null documents
        // would compare equal.
        return !a.isNull() && a == b;
    }
    // Type must match as well as value: QVariant compares an int 1 equal to a double 1.0, and this
    // check tells them apart.
    return stored.typeId() == expected.typeId() && stored == expected;
}

} // namespace

// Each slot builds its own defaults and store, so no test sees another test's writes.
class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Constructing the store on empty defaults must write exactly the owned keys with their
    // standard values, and the typed getters must agree with what was written.
    void emptyDefaultsGetEveryKeyWithItsDefault()
    {
        UserDefaults defaults;
        SettingsStore store(defaults);

        const QVariantMap expected = standardValues();
        const QStringList keys = SettingsStore::persistedKeys();
        // The list and the map are compared as sets, because the table order is checked in its own
        // test.
        QCOMPARE(keys.size(), 32);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(expected.keyBegin(), expected.keyEnd()));
        // Nothing else is written: the tour's own key stays absent.
        QCOMPARE(defaults.keys().size(), 32);
        // QVERIFY2 names the failing key, which the loop would otherwise not report.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(sameStoredValue(defaults.value(it.key()), it.value()), qPrintable(it.key()));

        // The store returns the parsed forms of the JSON written above: the keymap chord, no
        // launcher shortcut, and Tab with its two modifier sets.
        QCOMPARE(describe(store.keymapShortcut()), describe(kControlCommand));
        QCOMPARE(describe(store.launchpadShortcut()), describe(std::nullopt));
        QCOMPARE(describe(store.windowSwitcherShortcut()), describe(kOptionTab));
        QCOMPARE(describe(store.browserTabSwitcherShortcut()), describe(kControlOptionTab));
        QCOMPARE(store.pinchThreshold(), 0.092);
        QVERIFY(store.runAtLogin());
        QCOMPARE(toString(store.language()), QStringLiteral("system"));
    }

    // persistedKeys keeps the order of the store's table. mid(10, 8) takes the entries at indexes
    // 10 to 17, which is the keymap and shortcut block, in the same order standardValues lists
    // them. The map itself sorts its keys.
    void keysAreLoadedInTheirTableOrder()
    {
        QCOMPARE(SettingsStore::persistedKeys().mid(10, 8),
                 (QStringList{"keymapEnabled", "enableKeymapSwipe", "keymapShortcut", "launchpadShortcut",
                              "windowSwitcherShortcut", "browserTabSwitcherShortcut", "browserTabBackgroundCapture",
                              "browserTabWebPreviews"}));
        QCOMPARE(SettingsStore::persistedKeys().first(), QStringLiteral("enableFourFinger"));
        QCOMPARE(SettingsStore::persistedKeys().last(), QStringLiteral("language"));
    }

    // Each row stores one raw value under a shortcut key and names the shortcut the store must
    // load. A rejected value loads the key's standard shortcut for the keymap and both switchers,
    // and no shortcut for the launcher.
    void storedShortcutsLoadOrFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Shortcut>("loaded");

        // Encodes the way the store writes, with null for none, so accepted rows round-trip
        // through the very encoding the loader reads.
        const auto json = [](const Shortcut& s) { return QVariant(s ? s->toJson() : QByteArray("null")); };
        const Shortcut none;

        QTest::newRow("keymap: null means no shortcut") << "keymapShortcut" << json(none) << none;
        // Whitespace around the null is still read as no shortcut.
        QTest::newRow("keymap: null with blanks") << "keymapShortcut" << QVariant(QByteArray(" null\n")) << none;
        // A keymap chord of modifiers alone needs at least two modifier bits. Shift alone is
        // rejected, while Shift with Option is kept.
        QTest::newRow("keymap: Shift alone is one modifier")
            << "keymapShortcut" << json(shortcut(kModifierOnly, kShift)) << kControlCommand;
        QTest::newRow("keymap: Shift-Option chord")
            << "keymapShortcut" << json(shortcut(kModifierOnly, kShift | kOption))
            << shortcut(kModifierOnly, kShift | kOption);
        // The bits are counted over the whole modifier value, so Shift with Caps Lock also counts
        // as two.
        QTest::newRow("keymap: chord counted over the whole value")
            << "keymapShortcut" << json(shortcut(kModifierOnly, kShift | ModifierFlag::capsLock))
            << shortcut(kModifierOnly, kShift | ModifierFlag::capsLock);
        QTest::newRow("keymap: no modifiers at all")
            << "keymapShortcut" << json(shortcut(kModifierOnly, 0)) << kControlCommand;
        QTest::newRow("keymap: Command-K")
            << "keymapShortcut" << json(shortcut(40, kCommand, "K")) << shortcut(40, kCommand, "K");
        // Every malformed form below loads the standard keymap shortcut. That covers bytes that
        // are not JSON, an object missing keyLabel, a negative keyCode, an array, two top-level
        // values, the same text stored as a string instead of data, and empty data.
        QTest::newRow("keymap: not JSON")
            << "keymapShortcut" << QVariant(QByteArray("\x01\x02garbage")) << kControlCommand;
        QTest::newRow("keymap: JSON without keyLabel")
            << "keymapShortcut" << QVariant(QByteArray(R"({"keyCode":40,"modifierRawValue":1048576})"))
            << kControlCommand;
        QTest::newRow("keymap: negative key code")
            << "keymapShortcut" << QVariant(QByteArray(R"({"keyCode":-1,"modifierRawValue":1048576,"keyLabel":"K"})"))
            << kControlCommand;
        QTest::newRow("keymap: a JSON array") << "keymapShortcut" << QVariant(QByteArray("[null]")) << kControlCommand;
        QTest::newRow("keymap: two values") << "keymapShortcut" << QVariant(QByteArray("null,null")) << kControlCommand;
        QTest::newRow("keymap: stored as text, not data")
            << "keymapShortcut" << QVariant(QString("null")) << kControlCommand;
        QTest::newRow("keymap: empty data") << "keymapShortcut" << QVariant(QByteArray()) << kControlCommand;

        // For the launcher, a letter with Shift only is refused. F5 alone, Control-Space and a
        // modifier chord are all accepted.
        QTest::newRow("launcher: Shift-A has no command modifier")
            << "launchpadShortcut" << json(shortcut(kA, kShift, "A")) << none;
        QTest::newRow("launcher: F5 alone")
            << "launchpadShortcut" << json(shortcut(kF5, 0, "F5")) << shortcut(kF5, 0, "F5");
        QTest::newRow("launcher: Control-Space")
            << "launchpadShortcut" << json(shortcut(49, kControl, "Space")) << shortcut(49, kControl, "Space");
        QTest::newRow("launcher: modifier chord")
            << "launchpadShortcut" << json(shortcut(kModifierOnly, kOption | kCommand))
            << shortcut(kModifierOnly, kOption | kCommand);
        QTest::newRow("launcher: unreadable") << "launchpadShortcut" << QVariant(QByteArray("{")) << none;

        QTest::newRow("window switcher: null") << "windowSwitcherShortcut" << json(none) << none;
        // The window switcher keeps only shortcuts like Command-Tab; F5 alone, a Control-Option
        // chord and Shift-Tab all fall back to Option-Tab.
        QTest::newRow("window switcher: F5 alone")
            << "windowSwitcherShortcut" << json(shortcut(kF5, 0, "F5")) << kOptionTab;
        QTest::newRow("window switcher: Control-Option chord")
            << "windowSwitcherShortcut" << json(shortcut(kModifierOnly, kControl | kOption)) << kOptionTab;
        QTest::newRow("window switcher: Command-Tab")
            << "windowSwitcherShortcut" << json(shortcut(KeyCode::tab, kCommand, "Tab"))
            << shortcut(KeyCode::tab, kCommand, "Tab");
        QTest::newRow("window switcher: Shift-Tab")
            << "windowSwitcherShortcut" << json(shortcut(KeyCode::tab, kShift, "Tab")) << kOptionTab;

        QTest::newRow("tab switcher: null") << "browserTabSwitcherShortcut" << json(none) << none;
        // The tab switcher accepts F5 with or without Shift, but falls back to Control-Option-Tab
        // for Shift-Tab and for a chord of modifiers alone.
        QTest::newRow("tab switcher: F5 alone")
            << "browserTabSwitcherShortcut" << json(shortcut(kF5, 0, "F5")) << shortcut(kF5, 0, "F5");
        QTest::newRow("tab switcher: Shift-F5")
            << "browserTabSwitcherShortcut" << json(shortcut(kF5, kShift, "F5")) << shortcut(kF5, kShift, "F5");
        QTest::newRow("tab switcher: Shift-Tab")
            << "browserTabSwitcherShortcut" << json(shortcut(KeyCode::tab, kShift, "Tab")) << kControlOptionTab;
        QTest::newRow("tab switcher: modifier chord")
            << "browserTabSwitcherShortcut" << json(shortcut(kModifierOnly, kControl | kOption)) << kControlOptionTab;
    }

    // Beyond the loaded value, the defaults must now hold that value's JSON. A rejected input is
    // therefore overwritten with its fallback, and a second store reads the same shortcut back.
    void storedShortcutsLoadOrFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(Shortcut, loaded);

        UserDefaults defaults;
        defaults.setValue(key, stored);
        SettingsStore store(defaults);

        // Reads through the Qt property named like the key; the persisted key names double as
        // property names.
        QCOMPARE(describe(store.property(qPrintable(key)).value<Shortcut>()), describe(loaded));
        // What was loaded is what the defaults hold from now on, so the next start agrees.
        QVERIFY(sameStoredValue(defaults.value(key), loaded ? loaded->toJson() : QByteArray("null")));
        SettingsStore again(defaults);
        QCOMPARE(describe(again.property(qPrintable(key)).value<Shortcut>()), describe(loaded));
    }

    // Rows pair a stored value with what the store must leave in the defaults. A wrong type, or
    // enum text it does not know, is replaced by the default. A whole number for a double is kept
    // as a number: a stored 1 comes back as 1.0, not 0.092. Enum text is matched case-sensitively,
    // so SpaceBlack and DE are rejected.
    void unusableValuesReadAsDefaultsAndAreWrittenBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("written");

        QTest::newRow("threshold as text") << "pinchThreshold" << QVariant("0.5") << QVariant(0.092);
        QTest::newRow("threshold as a whole number") << "pinchThreshold" << QVariant(1) << QVariant(1.0);
        QTest::newRow("duration as a Boolean") << "animationDuration" << QVariant(true) << QVariant(0.22);
        QTest::newRow("switch as text") << "enablePinchIn" << QVariant("false") << QVariant(true);
        QTest::newRow("switch as a number") << "runAtLogin" << QVariant(0) << QVariant(true);
        QTest::newRow("switch as a list") << "keymapEnabled" << QVariant(QStringList{"no"}) << QVariant(true);
        QTest::newRow("unknown finish") << "keyboardFinish" << QVariant("gold") << QVariant("automatic");
        QTest::newRow("finish in another case") << "keyboardFinish" << QVariant("SpaceBlack") << QVariant("automatic");
        QTest::newRow("finish as data") << "keyboardFinish" << QVariant(QByteArray("glass")) << QVariant("automatic");
        QTest::newRow("known finish") << "keyboardFinish" << QVariant("midnight") << QVariant("midnight");
        QTest::newRow("unknown legend style") << "keyboardLegendStyle" << QVariant("retro") << QVariant("modern");
        QTest::newRow("classic legend style") << "keyboardLegendStyle" << QVariant("classic") << QVariant("classic");
        QTest::newRow("German") << "language" << QVariant("de") << QVariant("de");
        QTest::newRow("Chinese (Simplified)") << "language" << QVariant("zh-Hans") << QVariant("zh-Hans");
        QTest::newRow("unknown language") << "language" << QVariant("tlh") << QVariant("system");
        QTest::newRow("language in another case") << "language" << QVariant("DE") << QVariant("system");
        QTest::newRow("language as a number") << "language" << QVariant(7) << QVariant("system");
        // The frame switch is read the lenient way the system reads Booleans.
        QTest::newRow("frame as YES") << "transparentKeyboardFrame" << QVariant("YES") << QVariant(true);
        QTest::newRow("frame as true") << "transparentKeyboardFrame" << QVariant(" true") << QVariant(true);
        QTest::newRow("frame as 1") << "transparentKeyboardFrame" << QVariant(1) << QVariant(true);
        QTest::newRow("frame as 0.5") << "transparentKeyboardFrame" << QVariant(0.5) << QVariant(true);
        // 007 reads as true and 0 as false, while the same 1 stored as data is not read and leaves
        // the default false.
        QTest::newRow("frame as 007") << "transparentKeyboardFrame" << QVariant("007") << QVariant(true);
        QTest::newRow("frame as no") << "transparentKeyboardFrame" << QVariant("no") << QVariant(false);
        QTest::newRow("frame as 0") << "transparentKeyboardFrame" << QVariant("0") << QVariant(false);
        QTest::newRow("frame as data") << "transparentKeyboardFrame" << QVariant(QByteArray("1")) << QVariant(false);
    }

    // The defaults are checked for every row. The property is also checked for Bool and Double
    // rows, because the enum-backed properties hold the enum value in their QVariant and not the
    // stored text.
    void unusableValuesReadAsDefaultsAndAreWrittenBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, written);

        UserDefaults defaults;
        defaults.setValue(key, stored);
        SettingsStore store(defaults);
        // The failure message prints what the defaults actually hold.
        QVERIFY2(sameStoredValue(defaults.value(key), written), qPrintable(defaults.value(key).toString()));
        if (written.typeId() == QMetaType::Bool || written.typeId() == QMetaType::Double)
            QCOMPARE(store.property(qPrintable(key)), written);
    }

    // Each row assigns one property after the defaults were emptied. The single write must bring
    // back all 32 owned keys and leave the foreign appOrder key alone, which makes the 33 keys
    // counted.
    void everyAssignmentWritesAllKeys_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // Assigning a switch its current value still triggers the full write.
        QTest::newRow("a switch to its current value") << "runAtLogin" << QVariant(true);
        QTest::newRow("a switch to a new value") << "enableFourFinger" << QVariant(true);
        QTest::newRow("a slider step") << "windowSwitcherSwipeStepWidth" << QVariant(0.12);
        QTest::newRow("a finish") << "keyboardFinish" << QVariant::fromValue(KeyboardFinish::glass);
        QTest::newRow("a legend style") << "keyboardLegendStyle" << QVariant::fromValue(KeyboardLegendStyle::classic);
        QTest::newRow("a language") << "language" << QVariant::fromValue(AppLanguage::French);
        QTest::newRow("a shortcut") << "launchpadShortcut" << QVariant::fromValue(shortcut(49, kOption, "Space"));
        QTest::newRow("no shortcut") << "keymapShortcut" << QVariant::fromValue(Shortcut());
    }

    void everyAssignmentWritesAllKeys()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);

        UserDefaults defaults;
        SettingsStore store(defaults);
        // Emptying the defaults behind the store's back shows that an assignment saves the store's
        // whole state, not only the changed key. pinchThreshold reappears without being assigned.
        for (const auto& key : defaults.keys())
            defaults.remove(key);
        defaults.setString("appOrder", "not ours"); // other owners' keys are left alone

        QVERIFY(store.setProperty(qPrintable(property), value));
        QCOMPARE(defaults.keys().size(), 33);
        QCOMPARE(defaults.stringValue("appOrder"), std::optional<QString>("not ours"));
        QVERIFY(sameStoredValue(defaults.value("pinchThreshold"), 0.092));
        // The property reads back the assigned value, enums and optional shortcuts included.
        QCOMPARE(store.property(qPrintable(property)), value);

        // And what was written is what the next start reads.
        SettingsStore next(defaults);
        QCOMPARE(next.property(qPrintable(property)), value);
    }

    // An assignment that changes the value emits willChange and pinchThresholdChanged once each,
    // the latter carrying the new value. By the time the change signal arrives, the defaults
    // already hold that value.
    void changesAreAnnouncedOnceStoredAndSaved()
    {
        UserDefaults defaults;
        SettingsStore store(defaults);
        QSignalSpy will(&store, &SettingsStore::willChange);
        QSignalSpy changed(&store, &SettingsStore::pinchThresholdChanged);
        double savedWhenAnnounced = 0;
        // The lambda reads the defaults from inside the change signal; value_or(-1) turns a
        // missing key into a value that no assignment uses.
        connect(&store, &SettingsStore::pinchThresholdChanged, this,
                [&] { savedWhenAnnounced = defaults.doubleValue("pinchThreshold").value_or(-1); });

        store.setPinchThreshold(0.1);
        QCOMPARE(will.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toDouble(), 0.1);
        QCOMPARE(savedWhenAnnounced, 0.1);

        store.setPinchThreshold(0.1); // saved again, nothing to announce
        QCOMPARE(will.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // The four recording flags are transient. Setting them emits no UserDefaults::valueChanged and
    // adds no key, and isRecordingHotkey is true while any one of them is set.
    void recorderFlagsAreNeverSaved()
    {
        UserDefaults defaults;
        SettingsStore store(defaults);
        QSignalSpy writes(&defaults, &UserDefaults::valueChanged);
        QSignalSpy recording(&store, &SettingsStore::isRecordingHotkeyChanged);

        QVERIFY(!store.isRecordingHotkey());
        store.setIsRecordingKeymapShortcut(true);
        QVERIFY(store.isRecordingHotkey());
        store.setIsRecordingBrowserTabSwitcherShortcut(true);
        store.setIsRecordingKeymapShortcut(false);
        QVERIFY(store.isRecordingHotkey()); // one flag is still up
        store.setIsRecordingBrowserTabSwitcherShortcut(false);
        QVERIFY(!store.isRecordingHotkey());
        store.setIsRecordingLaunchpadShortcut(true);
        store.setIsRecordingWindowSwitcherShortcut(true);

        // The combined flag changes three times. It rises with the first keymap flag, falls when
        // the browser flag drops last, and rises again for the launcher. Raising a second flag
        // while one is already up emits nothing.
        QCOMPARE(recording.count(), 3);
        QCOMPARE(recording.at(0).first().toBool(), true);
        QCOMPARE(recording.at(1).first().toBool(), false);
        QCOMPARE(writes.count(), 0);
        QCOMPARE(defaults.keys().size(), 32);

        // Every launch starts with no recorder active.
        SettingsStore next(defaults);
        QVERIFY(!next.isRecordingHotkey());
    }

    // isTouchCountAllowed admits only 4 and 5 fingers, each only while its own switch is on. Other
    // counts are refused even with both switches on.
    void touchCountsFollowTheirOwnSwitch_data()
    {
        QTest::addColumn<bool>("four");
        QTest::addColumn<bool>("five");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("allowed");
        // Both switches on, yet 2, 3 and 6 are still refused.
        QTest::newRow("three fingers never") << true << true << 3 << false;
        QTest::newRow("two fingers never") << true << true << 2 << false;
        QTest::newRow("six fingers never") << true << true << 6 << false;
        QTest::newRow("four with four enabled") << true << false << 4 << true;
        QTest::newRow("four with only five enabled") << false << true << 4 << false;
        QTest::newRow("five with only five enabled") << false << true << 5 << true;
        QTest::newRow("five with only four enabled") << true << false << 5 << false;
    }

    void touchCountsFollowTheirOwnSwitch()
    {
        QFETCH(bool, four);
        QFETCH(bool, five);
        QFETCH(int, count);
        QFETCH(bool, allowed);
        UserDefaults defaults;
        SettingsStore store(defaults);
        store.setEnableFourFinger(four);
        store.setEnableFiveFinger(five);
        QCOMPARE(store.isTouchCountAllowed(count), allowed);
    }

    // The trackpad's queues read these settings on every frame while the settings form writes
    // them on the main thread: each read is a whole value that was stored, in the order stored.
    void trackpadReadsFollowMainThreadWritesFromAnyThread()
    {
        // Values set on the defaults before construction must be visible to another thread before
        // any assignment happens.
        UserDefaults defaults;
        defaults.setDouble(QStringLiteral("pinchThreshold"), 0.25);
        defaults.setBool(QStringLiteral("enableFiveFinger"), true);
        SettingsStore store(defaults);

        // What was loaded is there for another thread before any assignment.
        double loadedThreshold = 0;
        bool loadedFive = false;
        // join makes the thread's reads finish before the checks read the captured locals.
        std::thread([&] {
            loadedThreshold = store.pinchThreshold();
            loadedFive = store.isTouchCountAllowed(5);
        }).join();
        QCOMPARE(loadedThreshold, 0.25);
        QVERIFY(loadedFive);

        // threshold(i) and step(i) give each round a distinct double that the reader maps back to
        // its round. A read of 0.137 rounds to index 37, and threshold(37) must reproduce 0.137
        // bit for bit, or the read mixed parts of two stored values.
        constexpr int rounds = 400;
        const auto threshold = [](int i) { return 0.1 + i / 1000.0; };
        const auto step = [](int i) { return 0.001 * i; };
        struct Seen {
            bool tornValue = false;
            bool wentBack = false;
        } seen;

        // Calls every getter the trackpad side uses in a tight loop. Only three of the values are
        // checked; the rest are read to race with the writes.
        std::thread reader([&] {
            int lastIndex = -1;
            for (;;) {
                const double t = store.pinchThreshold();
                const double width = store.windowSwitcherSwipeStepWidth();
                const double debounce = store.debounceInterval();
                store.enablePinchIn();
                store.enablePinchOut();
                store.keymapEnabled();
                store.enableKeymapSwipe();
                store.enableWindowSwitcherSwipe();
                store.windowSwitcherSwipeBuiltInDetectionArea();
                store.windowSwitcherSwipeExternalDetectionArea();
                store.windowSwitcherSwipeToleranceDuration();
                store.windowSwitcherSwipeTriggerOffsetThreshold();
                store.isTouchCountAllowed(4);
                store.isRecordingHotkey();
                // 0.25 is the loaded value, seen before the writer's first round, so it is
                // skipped. Any other value must map to an index no lower than the last one seen,
                // or the reads went back in time.
                if (t != 0.25) {
                    const int index = int(std::lround((t - 0.1) * 1000));
                    if (threshold(index) != t)
                        seen.tornValue = true;
                    if (index < lastIndex)
                        seen.wentBack = true;
                    lastIndex = index;
                }
                // 0.095 is the loaded step width. The debounce alternates between 0.35 and 0.5, so
                // any third value counts as torn.
                if (width != 0.095 && step(int(std::lround(width * 1000))) != width)
                    seen.tornValue = true;
                if (debounce != 0.35 && debounce != 0.5)
                    seen.tornValue = true;
                // The reader leaves only when it sees the final state: round 400's threshold and
                // width, the launcher recorder up (400 % 5 is 0), pinch-in off and four fingers
                // allowed. Until every one of these writes becomes visible, it keeps looping.
                if (t == threshold(rounds) && width == step(rounds) && store.isRecordingHotkey()
                    && !store.enablePinchIn() && store.isTouchCountAllowed(4))
                    return;
            }
        });
        // The main thread writes a new value to every checked setting each round. The debounce and
        // switches alternate, and the recorder flag is raised every fifth round.
        for (int i = 1; i <= rounds; ++i) {
            store.setPinchThreshold(threshold(i));
            store.setWindowSwitcherSwipeStepWidth(step(i));
            store.setDebounceInterval(i % 2 ? 0.5 : 0.35);
            store.setEnablePinchIn(i % 2 == 1);
            store.setEnableFourFinger(i % 3 == 1);
            store.setIsRecordingLaunchpadShortcut(i % 5 == 0);
        }
        // These two writes settle the switches the reader waits for, whatever the last round left.
        store.setEnablePinchIn(false);
        store.setEnableFourFinger(true);
        reader.join();
        QVERIFY(!seen.tornValue);
        QVERIFY(!seen.wentBack);
        QCOMPARE(store.pinchThreshold(), threshold(rounds));
        QVERIFY(store.isRecordingHotkey());
    }

    // onLanguageChange runs on every setLanguage call, even with an unchanged value, and only
    // after saving. It does not run for other settings: two German assignments give two
    // hand-overs, and the threshold gives none.
    void languageIsHandedOverAfterSaving()
    {
        UserDefaults defaults;
        SettingsStore store(defaults);
        QStringList handedOver;
        store.onLanguageChange = [&](AppLanguage language) {
            // The settings are already saved when the localization takes over.
            QCOMPARE(defaults.stringValue("language"), std::optional<QString>(toString(language)));
            handedOver.append(toString(language));
        };
        store.setLanguage(AppLanguage::German);
        store.setLanguage(AppLanguage::German); // the localization decides whether to republish
        store.setPinchThreshold(0.2);
        QCOMPARE(handedOver, (QStringList{"de", "de"}));

        // A store without the hand-over (not on the standard defaults) just saves.
        UserDefaults other;
        SettingsStore plain(other);
        plain.setLanguage(AppLanguage::Japanese);
        QCOMPARE(other.stringValue("language"), std::optional<QString>("ja"));
    }

    // The onboarding progress works on the same UserDefaults object as the store. A resume step
    // written before construction therefore makes the tour show as in progress, at that step.
    void tourProgressSharesTheStoresDefaults()
    {
        UserDefaults defaults;
        defaults.setString("onboardingResumeStep", "permissions");
        SettingsStore store(defaults);
        QCOMPARE(&store.onboardingProgress().defaults(), &defaults);
        QVERIFY(store.onboardingProgress().isInProgress());
        QCOMPARE(toString(store.onboardingProgress().step()), QStringLiteral("permissions"));
    }

    // Settings written through a file-backed UserDefaults must load the same into a new store on a
    // new UserDefaults at that path. The inner scope ends the first store and defaults before the
    // file is opened again. A null window switcher stays null instead of falling back to
    // Option-Tab.
    void settingsSurviveARestartThroughTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.cbor");
        {
            UserDefaults defaults(path);
            SettingsStore store(defaults);
            store.setKeyboardFinish(KeyboardFinish::starlight);
            store.setLaunchpadShortcut(shortcut(49, kControl | kOption, "Space"));
            store.setWindowSwitcherShortcut(std::nullopt);
            store.setDebounceInterval(0.5);
            store.setTransparentKeyboardFrame(true);
        }
        UserDefaults defaults(path);
        SettingsStore store(defaults);
        QCOMPARE(toString(store.keyboardFinish()), QStringLiteral("starlight"));
        QCOMPARE(describe(store.launchpadShortcut()), describe(shortcut(49, kControl | kOption, "Space")));
        QCOMPARE(describe(store.windowSwitcherShortcut()), describe(std::nullopt));
        QCOMPARE(store.debounceInterval(), 0.5);
        QVERIFY(store.transparentKeyboardFrame());
    }
};

// Runs on a QCoreApplication; no widgets are involved in these tests.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
