/*
 * Loads the user's settings from a user-defaults store, keeps them as members and writes every one
 * of them back after each assignment. A table in `Fields` pairs each stored key with a member
 * pointer and a kind: a plain typed value, a leniently read Boolean, or a shortcut with a fallback
 * and an optional extra rule. The constructor creates the onboarding progress, loads each table
 * entry, publishes atomic copies for off-thread readers, then saves. Setters go through `assign`,
 * which emits `willChange`, stores and publishes the value, saves, then emits the setting's
 * signal. Recorder flags use `assignRecorderFlag` instead: they are never saved, and they raise
 * `isRecordingHotkeyChanged` only when the combined flag flips.
 */
#include "input/SettingsStore.h"

#include "base/UserDefaults.h"
#include "common/OnboardingProgress.h"
#include "input/KeyEventCodes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <bit>
#include <variant>
#include <vector>

namespace quillora {

namespace {

using Shortcut = SettingsStore::Shortcut;

// Stored forms, as `save` writes them.
QVariant storedForm(bool value)
{
    return value;
}
QVariant storedForm(double value)
{
    return value;
}
QVariant storedForm(KeyboardFinish value)
{
    // Enumerations are stored as their text, which `Fields::read` later parses back with the
    // matching fromString function.
    return toString(value);
}
QVariant storedForm(KeyboardLegendStyle value)
{
    return toString(value);
}
QVariant storedForm(AppLanguage value)
{
    return toString(value);
}
QVariant storedForm(const Shortcut& value)
{
    // A present shortcut is stored as its JSON bytes. No shortcut is stored as the literal bytes
    // of JSON null, which `loadShortcut` reads back as a deliberate "none" rather than as a
    // missing value.
    return value ? value->toJson() : QByteArrayLiteral("null");
}

/// The user defaults' own reading of a Boolean, lenient the way the system's is: a number is
/// true when it is not zero, a text when it starts (after blanks, a sign and zeros) with Y, T or
/// a digit 1 to 9. Anything else, or nothing, is false.
bool lenientBool(const UserDefaults& defaults, const QString& key)
{
    const QVariant value = defaults.value(key);
    // Only these four value types are interpreted; a value of any other type lands in default and
    // reads false.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double:
        // Any nonzero number counts as true, so 0.5 and -1 are both true.
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString();
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        while (i < text.size() && text.at(i) == u'0')
            ++i;
        // Traced: "  -007" skips two blanks, the sign and two zeros and stops on '7', giving true;
        // "000" runs off the end, giving false; " +0x" stops on 'x', giving false.
        if (i == text.size())
            return false;
        const QChar c = text.at(i);
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    default:
        return false;
    }
}

/// Whether a loaded shortcut may be used at all: a modifier chord needs at least two bits, a key
/// needs Control, Option or Command unless it is a function key.
bool isUsable(const HotKeyShortcut& shortcut)
{
    // Counts the set bits in the raw modifier mask, so a chord of two modifiers passes while a
    // single modifier held alone is rejected.
    if (shortcut.isModifierOnly())
        return std::popcount(shortcut.modifierRawValue) >= 2;
    return shortcut.isValidKeyShortcut();
}

// The window switcher's extra load rule: it rejects modifier-only chords and any key shortcut
// without the Command modifier.
bool hasKeyAndCommandModifier(const HotKeyShortcut& shortcut)
{
    return !shortcut.isModifierOnly() && shortcut.hasCommandModifier();
}

// The browser tab switcher's extra load rule. For key shortcuts it repeats the `isUsable` test; it
// additionally rejects the modifier-only chords that `isUsable` would let through.
bool hasKeyAndCommandModifierOrFunctionKey(const HotKeyShortcut& shortcut)
{
    return shortcut.isValidKeyShortcut();
}

/// Reads a stored optional shortcut. A stored JSON null is a deliberate "no shortcut" and beats
/// the fallback; missing, undecodable or unusable data gives the fallback.
Shortcut loadShortcut(const UserDefaults& defaults, const QString& key, const Shortcut& fallback)
{
    // With no raw data stored under the key, the fallback is returned.
    const auto data = defaults.dataValue(key);
    if (!data)
        return fallback;
    // The document parser takes only arrays and objects at the top; wrapping the data lets the
    // literal null through while anything that is not exactly one JSON value still fails.
    QJsonParseError error;
    // Traced: stored `null` becomes `[null]`, one null element, so the result is no shortcut;
    // `1,2` becomes `[1,2]`, two elements, so the fallback; `{}{}` becomes `[{}{}]`, which fails
    // to parse, so the fallback.
    const QJsonDocument document = QJsonDocument::fromJson('[' + *data + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return fallback;
    const QJsonValue value = document.array().first();
    if (value.isNull())
        return std::nullopt;
    // A stored number, string, Boolean or array gives the fallback, not an error.
    if (!value.isObject())
        return fallback;
    const auto shortcut = HotKeyShortcut::fromJsonObject(value.toObject());
    // Rejected both when the object does not decode into a shortcut and when the decoded shortcut
    // fails `isUsable`.
    if (!shortcut || !isUsable(*shortcut))
        return fallback;
    return shortcut;
}

} // namespace

// The settings in load and save order. A setting's default is the value its member is given
// where it is declared; shortcuts name their fallback and, for the switchers, the extra rule a
// loaded shortcut must pass.
struct SettingsStore::Fields {
    // Covers settings whose stored value is read by one of the `read` overloads below, chosen by
    // `T`.
    template <typename T>
    struct Plain {
        const char* key;
        T SettingsStore::*member;
    };
    // Booleans read through `lenientBool` instead of the user defaults' typed Boolean read.
    struct LenientBool {
        const char* key;
        bool SettingsStore::*member;
    };
    struct ShortcutSetting {
        const char* key;
        Shortcut SettingsStore::*member;
        // Called on every load, so each store gets a fresh fallback value.
        Shortcut (*fallback)();
        // Left null when the shortcut needs no rule beyond `isUsable`.
        bool (*keep)(const HotKeyShortcut&) = nullptr;
    };
    using Field = std::variant<Plain<bool>, Plain<double>, Plain<KeyboardFinish>, Plain<KeyboardLegendStyle>,
                               Plain<AppLanguage>, LenientBool, ShortcutSetting>;

    // Built once on first use. Its order is the load order and the order `persistedKeys` returns.
    static const std::vector<Field>& all()
    {
        static const std::vector<Field> fields{
            Plain<bool>{"enableFourFinger", &SettingsStore::m_enableFourFinger},
            Plain<bool>{"enableFiveFinger", &SettingsStore::m_enableFiveFinger},
            Plain<bool>{"enablePinchIn", &SettingsStore::m_enablePinchIn},
            Plain<bool>{"enablePinchOut", &SettingsStore::m_enablePinchOut},
            Plain<double>{"pinchThreshold", &SettingsStore::m_pinchThreshold},
            Plain<double>{"debounceInterval", &SettingsStore::m_debounceInterval},
            Plain<double>{"animationDuration", &SettingsStore::m_animationDuration},
            Plain<bool>{"volumeBrightnessEnabled", &SettingsStore::m_volumeBrightnessEnabled},
            Plain<bool>{"windowManagementEnabled", &SettingsStore::m_windowManagementEnabled},
            Plain<bool>{"showKeyboardControlHints", &SettingsStore::m_showKeyboardControlHints},
            Plain<bool>{"keymapEnabled", &SettingsStore::m_keymapEnabled},
            Plain<bool>{"enableKeymapSwipe", &SettingsStore::m_enableKeymapSwipe},
            ShortcutSetting{"keymapShortcut", &SettingsStore::m_keymapShortcut, &defaultKeymapShortcut},
            ShortcutSetting{"launchpadShortcut", &SettingsStore::m_launchpadShortcut, &defaultLaunchpadShortcut},
            ShortcutSetting{"windowSwitcherShortcut", &SettingsStore::m_windowSwitcherShortcut,
                            &defaultWindowSwitcherShortcut, &hasKeyAndCommandModifier},
            ShortcutSetting{"browserTabSwitcherShortcut", &SettingsStore::m_browserTabSwitcherShortcut,
                            &defaultBrowserTabSwitcherShortcut, &hasKeyAndCommandModifierOrFunctionKey},
            Plain<bool>{"browserTabBackgroundCapture", &SettingsStore::m_browserTabBackgroundCapture},
            Plain<bool>{"browserTabWebPreviews", &SettingsStore::m_browserTabWebPreviews},
            Plain<bool>{"enableWindowSwitcherSwipe", &SettingsStore::m_enableWindowSwitcherSwipe},
            Plain<double>{"windowSwitcherSwipeBuiltInDetectionArea",
                          &SettingsStore::m_windowSwitcherSwipeBuiltInDetectionArea},
            Plain<double>{"windowSwitcherSwipeExternalDetectionArea",
                          &SettingsStore::m_windowSwitcherSwipeExternalDetectionArea},
            Plain<double>{"windowSwitcherSwipeToleranceDuration",
                          &SettingsStore::m_windowSwitcherSwipeToleranceDuration},
            Plain<double>{"windowSwitcherSwipeTriggerOffsetThreshold",
                          &SettingsStore::m_windowSwitcherSwipeTriggerOffsetThreshold},
            Plain<double>{"windowSwitcherSwipeStepWidth", &SettingsStore::m_windowSwitcherSwipeStepWidth},
            Plain<bool>{"centerPointerOnSwitch", &SettingsStore::m_centerPointerOnSwitch},
            Plain<bool>{"showKeymapWindowPreviews", &SettingsStore::m_showKeymapWindowPreviews},
            Plain<KeyboardFinish>{"keyboardFinish", &SettingsStore::m_keyboardFinish},
            LenientBool{"transparentKeyboardFrame", &SettingsStore::m_transparentKeyboardFrame},
            Plain<KeyboardLegendStyle>{"keyboardLegendStyle", &SettingsStore::m_keyboardLegendStyle},
            Plain<bool>{"runAtLogin", &SettingsStore::m_runAtLogin},
            Plain<bool>{"showMenuBarIcon", &SettingsStore::m_showMenuBarIcon},
            Plain<AppLanguage>{"language", &SettingsStore::m_language},
        };
        return fields;
    }

    static QString keyOf(const Field& field)
    {
        // Works on every alternative because each one has a `key` member of the same type.
        return std::visit([](const auto& f) { return QString::fromLatin1(f.key); }, field);
    }

    // A stored value of another type, or a text that names no case, keeps the default.
    static std::optional<bool> read(const UserDefaults& d, const Plain<bool>& f) { return d.boolValue(f.key); }
    // The overload is picked from the alternative's type inside `load`'s visitor; `LenientBool`
    // and `ShortcutSetting` never reach these.
    static std::optional<double> read(const UserDefaults& d, const Plain<double>& f) { return d.doubleValue(f.key); }
    static std::optional<KeyboardFinish> read(const UserDefaults& d, const Plain<KeyboardFinish>& f)
    {
        return keyboardFinishFromString(d.stringValue(f.key).value_or(QString()));
    }
    static std::optional<KeyboardLegendStyle> read(const UserDefaults& d, const Plain<KeyboardLegendStyle>& f)
    {
        return keyboardLegendStyleFromString(d.stringValue(f.key).value_or(QString()));
    }
    static std::optional<AppLanguage> read(const UserDefaults& d, const Plain<AppLanguage>& f)
    {
        return appLanguageFromString(d.stringValue(f.key).value_or(QString()));
    }

    // Dispatches at compile time on the alternative held, so adding a new kind to `Field` needs a
    // branch here and a `storedForm` overload.
    static void load(SettingsStore& store, const Field& field)
    {
        const UserDefaults& d = store.m_defaults;
        std::visit(
            [&](const auto& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, LenientBool>) {
                    // Unlike a plain setting, this always overwrites the member: a missing or
                    // unreadable value gives false, the same as the member's declared default.
                    store.*f.member = lenientBool(d, QString::fromLatin1(f.key));
                } else if constexpr (std::is_same_v<F, ShortcutSetting>) {
                    const Shortcut fallback = f.fallback();
                    Shortcut loaded = loadShortcut(d, QString::fromLatin1(f.key), fallback);
                    // The extra rule is checked only when a shortcut was loaded, so a stored null
                    // still leaves a switcher with no shortcut. If the fallback itself was
                    // returned, replacing it with the fallback changes nothing.
                    if (loaded && f.keep && !f.keep(*loaded))
                        loaded = fallback;
                    store.*f.member = loaded;
                } else {
                    // When `read` gives nothing, the member keeps its declared default.
                    if (const auto value = read(d, f))
                        store.*f.member = *value;
                }
            },
            field);
    }

    static QVariant stored(const SettingsStore& store, const Field& field)
    {
        // The `storedForm` overload follows the member's type, so a `LenientBool` member is saved
        // as a plain Boolean.
        return std::visit([&](const auto& f) { return storedForm(store.*f.member); }, field);
    }
};

// The steps run in order: progress object, load, publish, save. Off-thread readers thus see the
// loaded values, and the first save writes every key, defaults included.
SettingsStore::SettingsStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults)
{
    // Parented to the store, so Qt's object ownership deletes it together with the store.
    m_onboardingProgress = new OnboardingProgress(m_defaults, this);
    for (const auto& field : Fields::all())
        Fields::load(*this, field);
    // Without this call, the atomic copies would keep the zero and false values they are declared
    // with, not the loaded settings.
    publishSharedReads();
    save();
}

// The onboarding progress is not deleted here; its QObject parent takes care of it.
SettingsStore::~SettingsStore() = default;

// Static, so callers can list the keys without building a store.
QStringList SettingsStore::persistedKeys()
{
    QStringList keys;
    for (const auto& field : Fields::all())
        keys.append(Fields::keyOf(field));
    return keys;
}

void SettingsStore::save()
{
    // QVariantMap orders its entries by key, so the table's order is not kept in what `setValues`
    // receives.
    QVariantMap values;
    for (const auto& field : Fields::all())
        values.insert(Fields::keyOf(field), Fields::stored(*this, field));
    m_defaults.setValues(values);
}

SettingsStore::Shortcut SettingsStore::defaultKeymapShortcut()
{
    // A modifier-only chord of Control and Command, so no key has to be pressed.
    return HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, ModifierFlag::control | ModifierFlag::command,
                          QString()};
}

SettingsStore::Shortcut SettingsStore::defaultLaunchpadShortcut()
{
    // No launchpad shortcut by default; saving it writes JSON null.
    return std::nullopt;
}

SettingsStore::Shortcut SettingsStore::defaultWindowSwitcherShortcut()
{
    return HotKeyShortcut{KeyCode::tab, ModifierFlag::option, QStringLiteral("Tab")};
}

SettingsStore::Shortcut SettingsStore::defaultBrowserTabSwitcherShortcut()
{
    // Same key as the window switcher's default, with Control added to Option.
    return HotKeyShortcut{KeyCode::tab, ModifierFlag::control | ModifierFlag::option, QStringLiteral("Tab")};
}

bool SettingsStore::isTouchCountAllowed(int touchCount) const
{
    // Reads the atomic copies, not the members, which is what allows any thread to call it; a
    // three-finger pinch, for example, always gives false.
    switch (touchCount) {
    case 4:
        return m_shared.enableFourFinger.load(std::memory_order_relaxed);
    case 5:
        return m_shared.enableFiveFinger.load(std::memory_order_relaxed);
    default:
        return false;
    }
}

bool SettingsStore::isRecordingHotkey() const
{
    // One atomic holding the OR of the four recorder flags, refreshed by `publishSharedReads`.
    return m_shared.isRecordingHotkey.load(std::memory_order_relaxed);
}

void SettingsStore::publishSharedReads()
{
    // Relaxed order makes each value a separate atomic with no ordering between them, so a reader
    // may see one updated value next to an older one.
    constexpr auto order = std::memory_order_relaxed;
    // The four- and five-finger copies serve `isTouchCountAllowed`; their public getters read the
    // plain members instead.
    m_shared.enableFourFinger.store(m_enableFourFinger, order);
    m_shared.enableFiveFinger.store(m_enableFiveFinger, order);
    m_shared.enablePinchIn.store(m_enablePinchIn, order);
    m_shared.enablePinchOut.store(m_enablePinchOut, order);
    m_shared.pinchThreshold.store(m_pinchThreshold, order);
    m_shared.debounceInterval.store(m_debounceInterval, order);
    m_shared.keymapEnabled.store(m_keymapEnabled, order);
    m_shared.enableKeymapSwipe.store(m_enableKeymapSwipe, order);
    // Traced: while only the keymap recorder is active, this stores true; it returns to false only
    // when all four flags are false.
    m_shared.isRecordingHotkey.store(m_isRecordingKeymapShortcut || m_isRecordingLaunchpadShortcut
                                         || m_isRecordingWindowSwitcherShortcut
                                         || m_isRecordingBrowserTabSwitcherShortcut,
                                     order);
    m_shared.enableWindowSwitcherSwipe.store(m_enableWindowSwitcherSwipe, order);
    m_shared.windowSwitcherSwipeBuiltInDetectionArea.store(m_windowSwitcherSwipeBuiltInDetectionArea, order);
    m_shared.windowSwitcherSwipeExternalDetectionArea.store(m_windowSwitcherSwipeExternalDetectionArea, order);
    m_shared.windowSwitcherSwipeToleranceDuration.store(m_windowSwitcherSwipeToleranceDuration, order);
    m_shared.windowSwitcherSwipeTriggerOffsetThreshold.store(m_windowSwitcherSwipeTriggerOffsetThreshold, order);
    m_shared.windowSwitcherSwipeStepWidth.store(m_windowSwitcherSwipeStepWidth, order);
}

template <typename T, typename Argument>
void SettingsStore::assign(T& field, const T& value, void (SettingsStore::*changed)(Argument))
{
    // Saved also when nothing changed: every assignment leaves all settings in the defaults.
    const bool differs = !(field == value);
    if (differs) {
        // Emitted before the member changes, so a handler still reads the old value.
        Q_EMIT willChange();
        field = value;
        // Published before the save and before the setting's signal, so off-thread readers already
        // see the new value when listeners run.
        publishSharedReads();
    }
    // Runs even for an unchanged value, writing all 32 settings again.
    save();
    if (differs)
        Q_EMIT(this->*changed)(field);
}

// Unlike `assign`, this never saves, and it returns early without emitting `willChange` when the
// flag already holds the value.
void SettingsStore::assignRecorderFlag(bool& flag, bool value, void (SettingsStore::*changed)(bool))
{
    if (flag == value)
        return;
    // Captured before the flag changes so the combined state can be compared afterwards. Traced:
    // two recorders active and one stops, the combined flag stays true, and no
    // `isRecordingHotkeyChanged` is emitted.
    const bool wasRecording = isRecordingHotkey();
    Q_EMIT willChange();
    flag = value;
    publishSharedReads();
    Q_EMIT(this->*changed)(flag);
    if (isRecordingHotkey() != wasRecording)
        Q_EMIT isRecordingHotkeyChanged(isRecordingHotkey());
}

// Each setter below hands its member and its change signal to `assign`; none of them checks
// ranges.
void SettingsStore::setEnableFourFinger(bool value)
{
    assign(m_enableFourFinger, value, &SettingsStore::enableFourFingerChanged);
}
void SettingsStore::setEnableFiveFinger(bool value)
{
    assign(m_enableFiveFinger, value, &SettingsStore::enableFiveFingerChanged);
}
void SettingsStore::setEnablePinchIn(bool value)
{
    assign(m_enablePinchIn, value, &SettingsStore::enablePinchInChanged);
}
void SettingsStore::setEnablePinchOut(bool value)
{
    assign(m_enablePinchOut, value, &SettingsStore::enablePinchOutChanged);
}
void SettingsStore::setPinchThreshold(double value)
{
    assign(m_pinchThreshold, value, &SettingsStore::pinchThresholdChanged);
}
void SettingsStore::setDebounceInterval(double value)
{
    assign(m_debounceInterval, value, &SettingsStore::debounceIntervalChanged);
}
void SettingsStore::setAnimationDuration(double value)
{
    assign(m_animationDuration, value, &SettingsStore::animationDurationChanged);
}
void SettingsStore::setVolumeBrightnessEnabled(bool value)
{
    assign(m_volumeBrightnessEnabled, value, &SettingsStore::volumeBrightnessEnabledChanged);
}
void SettingsStore::setWindowManagementEnabled(bool value)
{
    assign(m_windowManagementEnabled, value, &SettingsStore::windowManagementEnabledChanged);
}
void SettingsStore::setShowKeyboardControlHints(bool value)
{
    assign(m_showKeyboardControlHints, value, &SettingsStore::showKeyboardControlHintsChanged);
}
void SettingsStore::setKeymapEnabled(bool value)
{
    assign(m_keymapEnabled, value, &SettingsStore::keymapEnabledChanged);
}
void SettingsStore::setEnableKeymapSwipe(bool value)
{
    assign(m_enableKeymapSwipe, value, &SettingsStore::enableKeymapSwipeChanged);
}
// The value is stored as given; `isUsable` and the switchers' extra rules apply only when
// shortcuts are loaded.
void SettingsStore::setKeymapShortcut(const Shortcut& value)
{
    assign(m_keymapShortcut, value, &SettingsStore::keymapShortcutChanged);
}
void SettingsStore::setLaunchpadShortcut(const Shortcut& value)
{
    assign(m_launchpadShortcut, value, &SettingsStore::launchpadShortcutChanged);
}
void SettingsStore::setWindowSwitcherShortcut(const Shortcut& value)
{
    assign(m_windowSwitcherShortcut, value, &SettingsStore::windowSwitcherShortcutChanged);
}
void SettingsStore::setBrowserTabSwitcherShortcut(const Shortcut& value)
{
    assign(m_browserTabSwitcherShortcut, value, &SettingsStore::browserTabSwitcherShortcutChanged);
}
void SettingsStore::setBrowserTabBackgroundCapture(bool value)
{
    assign(m_browserTabBackgroundCapture, value, &SettingsStore::browserTabBackgroundCaptureChanged);
}
void SettingsStore::setBrowserTabWebPreviews(bool value)
{
    assign(m_browserTabWebPreviews, value, &SettingsStore::browserTabWebPreviewsChanged);
}
void SettingsStore::setEnableWindowSwitcherSwipe(bool value)
{
    assign(m_enableWindowSwitcherSwipe, value, &SettingsStore::enableWindowSwitcherSwipeChanged);
}
void SettingsStore::setWindowSwitcherSwipeBuiltInDetectionArea(double value)
{
    assign(m_windowSwitcherSwipeBuiltInDetectionArea, value,
           &SettingsStore::windowSwitcherSwipeBuiltInDetectionAreaChanged);
}
void SettingsStore::setWindowSwitcherSwipeExternalDetectionArea(double value)
{
    assign(m_windowSwitcherSwipeExternalDetectionArea, value,
           &SettingsStore::windowSwitcherSwipeExternalDetectionAreaChanged);
}
void SettingsStore::setWindowSwitcherSwipeToleranceDuration(double value)
{
    assign(m_windowSwitcherSwipeToleranceDuration, value, &SettingsStore::windowSwitcherSwipeToleranceDurationChanged);
}
void SettingsStore::setWindowSwitcherSwipeTriggerOffsetThreshold(double value)
{
    assign(m_windowSwitcherSwipeTriggerOffsetThreshold, value,
           &SettingsStore::windowSwitcherSwipeTriggerOffsetThresholdChanged);
}
void SettingsStore::setWindowSwitcherSwipeStepWidth(double value)
{
    assign(m_windowSwitcherSwipeStepWidth, value, &SettingsStore::windowSwitcherSwipeStepWidthChanged);
}
void SettingsStore::setCenterPointerOnSwitch(bool value)
{
    assign(m_centerPointerOnSwitch, value, &SettingsStore::centerPointerOnSwitchChanged);
}
void SettingsStore::setShowKeymapWindowPreviews(bool value)
{
    assign(m_showKeymapWindowPreviews, value, &SettingsStore::showKeymapWindowPreviewsChanged);
}
void SettingsStore::setKeyboardFinish(KeyboardFinish value)
{
    assign(m_keyboardFinish, value, &SettingsStore::keyboardFinishChanged);
}
void SettingsStore::setTransparentKeyboardFrame(bool value)
{
    // Read leniently on load but saved as a plain Boolean.
    assign(m_transparentKeyboardFrame, value, &SettingsStore::transparentKeyboardFrameChanged);
}
void SettingsStore::setKeyboardLegendStyle(KeyboardLegendStyle value)
{
    assign(m_keyboardLegendStyle, value, &SettingsStore::keyboardLegendStyleChanged);
}
void SettingsStore::setRunAtLogin(bool value)
{
    assign(m_runAtLogin, value, &SettingsStore::runAtLoginChanged);
}
void SettingsStore::setShowMenuBarIcon(bool value)
{
    assign(m_showMenuBarIcon, value, &SettingsStore::showMenuBarIconChanged);
}
void SettingsStore::setLanguage(AppLanguage value)
{
    // Runs first, so the callback comes after the save and after `languageChanged`.
    assign(m_language, value, &SettingsStore::languageChanged);
    // Also for an unchanged language: the localization stores it again and decides itself
    // whether anything needs to be republished.
    if (onLanguageChange)
        onLanguageChange(value);
}

// Recorder flags only feed `isRecordingHotkey` and their own signals; nothing here reaches the
// user defaults.
void SettingsStore::setIsRecordingKeymapShortcut(bool value)
{
    assignRecorderFlag(m_isRecordingKeymapShortcut, value, &SettingsStore::isRecordingKeymapShortcutChanged);
}
void SettingsStore::setIsRecordingLaunchpadShortcut(bool value)
{
    assignRecorderFlag(m_isRecordingLaunchpadShortcut, value, &SettingsStore::isRecordingLaunchpadShortcutChanged);
}
void SettingsStore::setIsRecordingWindowSwitcherShortcut(bool value)
{
    assignRecorderFlag(m_isRecordingWindowSwitcherShortcut, value,
                       &SettingsStore::isRecordingWindowSwitcherShortcutChanged);
}
void SettingsStore::setIsRecordingBrowserTabSwitcherShortcut(bool value)
{
    assignRecorderFlag(m_isRecordingBrowserTabSwitcherShortcut, value,
                       &SettingsStore::isRecordingBrowserTabSwitcherShortcutChanged);
}

} // namespace quillora
