#pragma once

#include "platform/InputSources.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillora::sim {

/// The keyboard input sources of the simulated desktop: the current keyboard layout, the current
/// ASCII-capable layout and the hardware keyboard type, each set by the scenario. A simulated
/// layout knows what each key types alone and with Shift; its key-layout data is that table as
/// JSON, which `translateKey` reads back. It starts with the US layout on an ANSI keyboard.
class SimInputSources final : public platform::InputSources {
public:
    /// Hardware keyboard types of the simulated Macs, one per layout type.
    static constexpr quint32 ansiKeyboardType = 40;
    static constexpr quint32 isoKeyboardType = 41;
    static constexpr quint32 jisKeyboardType = 42;

    /// What one key of a simulated layout types alone and with Shift. A dead key types nothing
    /// when it goes down but waits for the next key; shown on its own it gives its accent.
    struct Key {
        QString plain;
        QString shifted;
        bool dead = false;
    };

    /// A layout source with Unicode key-layout data for `keys` (key code → what it types).
    static platform::KeyboardInputSource layoutSource(const QString& identifier, const QHash<quint16, Key>& keys);

    /// US English.
    static platform::KeyboardInputSource unitedStates();
    /// German (QWERTZ, ISO keyboards).
    static platform::KeyboardInputSource german();
    /// French (AZERTY), with a dead circumflex key.
    static platform::KeyboardInputSource french();
    /// Japanese Roman typing on a JIS keyboard (yen key, underscore key).
    static platform::KeyboardInputSource japanese();
    /// A source that has no Unicode key-layout data at all.
    static platform::KeyboardInputSource withoutKeyLayoutData();
    /// US English, except that the A key types a carriage return.
    static platform::KeyboardInputSource carriageReturnOnA();

    SimInputSources();

    std::optional<platform::KeyboardInputSource> currentKeyboardLayoutInputSource() override;
    std::optional<platform::KeyboardInputSource> currentASCIICapableKeyboardLayoutInputSource() override;
    KeyTranslation translateKey(const QByteArray& keyLayoutData, quint16 keyCode, quint16 keyAction,
                                quint32 modifierState, quint32 keyboardType, quint32 options, quint32* deadKeyState,
                                int maxLength) override;
    quint32 keyboardType() override { return m_keyboardType; }
    quint32 layoutType(quint32 keyboardType) override;

    // Scenario API.
    /// The current keyboard layout and the current ASCII-capable layout; none for either means
    /// the system reports none.
    void setCurrentSources(std::optional<platform::KeyboardInputSource> keyboardLayout,
                           std::optional<platform::KeyboardInputSource> asciiCapable);
    /// Any number: the three above, or one the system does not know.
    void setKeyboardType(quint32 type) { m_keyboardType = type; }

private:
    /// The last key-layout data read and its key table; a keyboard's legends translate every
    /// key twice with the same data, which is read once.
    struct ParsedLayout {
        QByteArray data;
        bool valid = false;
        QJsonObject keys;
    };

    std::optional<ParsedLayout> m_parsed;
    std::optional<platform::KeyboardInputSource> m_keyboardLayout;
    std::optional<platform::KeyboardInputSource> m_asciiCapable;
    quint32 m_keyboardType = ansiKeyboardType;
};

} // namespace quillora::sim
