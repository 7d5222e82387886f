#pragma once

#include "platform/HotKeys.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillora::platform {

/// One keyboard input source as the text input sources service reports it. A value: it owns
/// nothing in the system and needs no release.
struct KeyboardInputSource {
    /// The source's identifier ("com.apple.keylayout.US" and the like); for logs.
    QString identifier;
    /// The source's Unicode key-layout data, as bytes to hand back to `translateKey`. None when
    /// the source has no such property (older layouts, some input methods).
    std::optional<QByteArray> unicodeKeyLayoutData;

    bool operator==(const KeyboardInputSource&) const = default;
};

/// The system's keyboard input sources and the translation of key codes into the characters the
/// current layout prints. Every call is made on the main thread.
///
/// Ownership: a backend hands out copies (the source's identifier and its layout bytes) and, in
/// every case, releases the source it obtained from a copy call before it returns. The layout
/// data is read from the source as a property, without a copy: it belongs to the source and goes
/// away with it, so a backend releases only what it copied and never the layout data itself
/// (releasing it too would free it twice).
class InputSources {
public:
    static constexpr OSStatus noErr = 0;
    static constexpr OSStatus paramErr = -50;
    /// The translated text is longer than the room the caller gave.
    static constexpr OSStatus outputBufferTooSmallErr = -25340;

    /// Key actions of a translation: a key going down, and the text shown for a key on its own
    /// (a dead key shows its accent instead of waiting for the next key).
    static constexpr quint16 keyActionDown = 0;
    static constexpr quint16 keyActionDisplay = 3;

    /// Modifier states of a translation: the classic event modifier bits shifted right by eight.
    static constexpr quint32 noModifierState = 0;
    static constexpr quint32 shiftModifierState = 2;

    /// Layout types of a hardware keyboard type.
    static constexpr quint32 ansiLayoutType = fourCharCode("ANSI");
    static constexpr quint32 isoLayoutType = fourCharCode("ISO ");
    static constexpr quint32 jisLayoutType = fourCharCode("JIS ");
    /// The layout type of a keyboard type the system does not know.
    static constexpr quint32 unknownLayoutType = fourCharCode("????");

    /// The result of one translation: the status and the UTF-16 units produced (never more than
    /// the room given; empty on failure and when the key produces nothing).
    struct KeyTranslation {
        OSStatus status = noErr;
        QString characters;

        bool operator==(const KeyTranslation&) const = default;
    };

    virtual ~InputSources() = default;

    /// The keyboard layout the user types with now; none when the system reports none.
    virtual std::optional<KeyboardInputSource> currentKeyboardLayoutInputSource() = 0;

    /// The current keyboard layout that can type ASCII (the one used for shortcuts while an input
    /// method or a non-Latin layout is selected); none when the system reports none.
    virtual std::optional<KeyboardInputSource> currentASCIICapableKeyboardLayoutInputSource() = 0;

    /// Translates `keyCode` with `modifierState` through `keyLayoutData` (a source's
    /// `unicodeKeyLayoutData`) for the hardware `keyboardType`, with `keyAction` and `options`
    /// (0 for none). `deadKeyState` carries a pending dead key from one call to the next: 0 for
    /// none; a key-down of a dead key sets it and produces nothing. Produces at most `maxLength`
    /// UTF-16 units; a longer text fails with outputBufferTooSmallErr. Data that is not a key
    /// layout fails with paramErr.
    virtual KeyTranslation translateKey(const QByteArray& keyLayoutData, quint16 keyCode, quint16 keyAction,
                                        quint32 modifierState, quint32 keyboardType, quint32 options,
                                        quint32* deadKeyState, int maxLength) = 0;

    /// The hardware keyboard type of the keyboard last used.
    virtual quint32 keyboardType() = 0;

    /// The layout type (ansiLayoutType, isoLayoutType, jisLayoutType, or unknownLayoutType) of a
    /// hardware keyboard type.
    virtual quint32 layoutType(quint32 keyboardType) = 0;
};

} // namespace quillora::platform
