#pragma once

#include "common/KeyboardLegend.h"
#include "platform/InputSources.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillora {

/// Reads the legends of the drawn keyboard's printable keys from the current keyboard input
/// source, so that a French, German or Japanese source shows its own characters. Holds no state:
/// every call asks the system again, so legends follow the source that is current at the time a
/// layout is built. Main thread.
class KeyboardLabelProvider {
public:
    explicit KeyboardLabelProvider(platform::InputSources& inputSources)
        : m_inputSources(inputSources)
    { }

    /// The current keyboard layout source when it has Unicode key-layout data, else the current
    /// ASCII-capable one (which may be absent, or lack the data too).
    std::optional<platform::KeyboardInputSource> keyboardInputSource() const;

    /// What `keyCode` types through the source above with `modifiers` (0 for the key alone, 2 with
    /// Shift), as the key shows on its own, with control characters trimmed from both ends. Empty
    /// when there is no source or no layout data, when the translation fails, and when the key
    /// types nothing.
    QString translatedCharacter(quint16 keyCode, quint32 modifiers) const;

    /// The legend of an ANSI US keyboard for `keyCode` (letters in upper case); empty for codes
    /// outside the printable keys.
    static QString fallbackLabel(quint16 keyCode);

    /// The legend of the printable key `keyCode`: what the source types, the shifted character as
    /// secondary where it differs, one upper-case letter where Shift only changes the case, and
    /// the fallback label where the source types nothing.
    KeyboardLegend legend(quint16 keyCode) const;

private:
    platform::InputSources& m_inputSources;
};

} // namespace quillora
