/*
 * Turns a Qt key event into the Mac keyboard's key code, modifier bits and unmodified characters.
 * Every lookup table is built once, on its first use, as a function-local static. A key is read
 * first by its scan code through the evdev table, and by its Qt key only when the scan code is
 * unknown. The ISO swap of the grave and section keys is applied before each table lookup, in both
 * directions, so the tables themselves hold the ANSI meaning. `keyEventInfo` joins the key code,
 * the held modifiers and the characters into one record.
 */
#include "input/QtKeyTranslation.h"

#include "input/KeyEventCodes.h"

#include <QHash>
#include <QKeyEvent>

namespace quillora::QtKeyTranslation {

namespace {

// Later `insert` calls overwrite earlier ones, so each Qt key must appear once across the letters
// and the rows for its code to be the one listed.
const QHash<int, quint16>& mainKeys()
{
    static const QHash<int, quint16> table = [] {
        QHash<int, quint16> t;
        // Letter i of this string gets virtual code i, so 'H' at index 4 gets 4. Qt's letter keys
        // equal their ASCII capitals, which is why the character itself serves as the key.
        const char* letters = "ASDFHGZXCV";
        for (int i = 0; i < 10; ++i)
            t.insert(letters[i], quint16(i));
        // Several Qt keys share one code: Tab and Backtab, Meta and Super_L, Insert and Help, and
        // each shifted symbol with its digit or punctuation key.
        const struct {
            int key;
            quint16 code;
        } rows[] = {
            {Qt::Key_B, 11},
            {Qt::Key_Q, 12},
            {Qt::Key_W, 13},
            {Qt::Key_E, 14},
            {Qt::Key_R, 15},
            {Qt::Key_Y, 16},
            {Qt::Key_T, 17},
            {Qt::Key_1, 18},
            {Qt::Key_2, 19},
            {Qt::Key_3, 20},
            {Qt::Key_4, 21},
            {Qt::Key_6, 22},
            {Qt::Key_5, 23},
            {Qt::Key_Equal, 24},
            {Qt::Key_9, 25},
            {Qt::Key_7, 26},
            {Qt::Key_Minus, 27},
            {Qt::Key_8, 28},
            {Qt::Key_0, 29},
            {Qt::Key_BracketRight, 30},
            {Qt::Key_O, 31},
            {Qt::Key_U, 32},
            {Qt::Key_BracketLeft, 33},
            {Qt::Key_I, 34},
            {Qt::Key_P, 35},
            {Qt::Key_Return, KeyCode::returnKey},
            {Qt::Key_L, 37},
            {Qt::Key_J, 38},
            {Qt::Key_Apostrophe, 39},
            {Qt::Key_K, 40},
            {Qt::Key_Semicolon, 41},
            {Qt::Key_Backslash, 42},
            {Qt::Key_Comma, 43},
            {Qt::Key_Slash, 44},
            {Qt::Key_N, 45},
            {Qt::Key_M, 46},
            {Qt::Key_Period, 47},
            {Qt::Key_Tab, KeyCode::tab},
            {Qt::Key_Backtab, KeyCode::tab},
            {Qt::Key_Space, KeyCode::space},
            {Qt::Key_QuoteLeft, 50},
            {Qt::Key_Backspace, KeyCode::deleteKey},
            {Qt::Key_Escape, KeyCode::escape},
            // Shifted symbols of the US layout, on the key that types them.
            {Qt::Key_Exclam, 18},
            {Qt::Key_At, 19},
            {Qt::Key_NumberSign, 20},
            {Qt::Key_Dollar, 21},
            {Qt::Key_AsciiCircum, 22},
            {Qt::Key_Percent, 23},
            {Qt::Key_Plus, 24},
            {Qt::Key_ParenLeft, 25},
            {Qt::Key_Ampersand, 26},
            {Qt::Key_Underscore, 27},
            {Qt::Key_Asterisk, 28},
            {Qt::Key_ParenRight, 29},
            {Qt::Key_BraceRight, 30},
            {Qt::Key_BraceLeft, 33},
            {Qt::Key_QuoteDbl, 39},
            {Qt::Key_Colon, 41},
            {Qt::Key_Bar, 42},
            {Qt::Key_Less, 43},
            {Qt::Key_Question, 44},
            {Qt::Key_Greater, 47},
            {Qt::Key_AsciiTilde, 50},
            // Modifier keys.
            {Qt::Key_Meta, 55},
            {Qt::Key_Super_L, 55},
            {Qt::Key_Super_R, 54},
            {Qt::Key_Shift, 56},
            {Qt::Key_CapsLock, 57},
            {Qt::Key_Alt, 58},
            {Qt::Key_Control, 59},
            {Qt::Key_AltGr, 61},
            // Keys of the ISO and JIS keyboards that type a character of their own.
            {Qt::Key_section, 10},
            {Qt::Key_yen, 93},
            {Qt::Key_Eisu_toggle, 102},
            {Qt::Key_Eisu_Shift, 102},
            {Qt::Key_Hiragana_Katakana, 104},
            {Qt::Key_Kana_Shift, 104},
            {Qt::Key_Kana_Lock, 104},
            // Editing, navigation and media keys.
            {Qt::Key_Clear, 71},
            {Qt::Key_VolumeUp, 72},
            {Qt::Key_VolumeDown, 73},
            {Qt::Key_VolumeMute, 74},
            {Qt::Key_Enter, KeyCode::keypadEnter},
            {Qt::Key_Insert, 114},
            {Qt::Key_Help, 114},
            {Qt::Key_Home, KeyCode::home},
            {Qt::Key_PageUp, KeyCode::pageUp},
            {Qt::Key_Delete, KeyCode::forwardDelete},
            {Qt::Key_End, KeyCode::end},
            {Qt::Key_PageDown, KeyCode::pageDown},
            {Qt::Key_Left, KeyCode::leftArrow},
            {Qt::Key_Right, KeyCode::rightArrow},
            {Qt::Key_Down, KeyCode::downArrow},
            {Qt::Key_Up, KeyCode::upArrow},
            // Function keys F1 to F20.
            {Qt::Key_F1, 122},
            {Qt::Key_F2, 120},
            {Qt::Key_F3, 99},
            {Qt::Key_F4, 118},
            {Qt::Key_F5, 96},
            {Qt::Key_F6, 97},
            {Qt::Key_F7, 98},
            {Qt::Key_F8, 100},
            {Qt::Key_F9, 101},
            {Qt::Key_F10, 109},
            {Qt::Key_F11, 103},
            {Qt::Key_F12, 111},
            {Qt::Key_F13, 105},
            {Qt::Key_F14, 107},
            {Qt::Key_F15, 113},
            {Qt::Key_F16, 106},
            {Qt::Key_F17, 64},
            {Qt::Key_F18, 79},
            {Qt::Key_F19, 80},
            {Qt::Key_F20, 90},
        };
        for (const auto& row : rows)
            t.insert(row.key, row.code);
        return t;
    }();
    return table;
}

// Consulted only when the event carries the keypad modifier. Period, Asterisk, Plus, Slash, Minus,
// Equal and the digits also appear in the main table with other codes, so this table must be
// searched first.
const QHash<int, quint16>& keypadKeys()
{
    static const QHash<int, quint16> table = {
        {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},
        {Qt::Key_Clear, 71},  {Qt::Key_Slash, 75},    {Qt::Key_Enter, KeyCode::keypadEnter},
        {Qt::Key_Minus, 78},  {Qt::Key_Equal, 81},    {Qt::Key_0, 82},
        {Qt::Key_1, 83},      {Qt::Key_2, 84},        {Qt::Key_3, 85},
        {Qt::Key_4, 86},      {Qt::Key_5, 87},        {Qt::Key_6, 88},
        {Qt::Key_7, 89},      {Qt::Key_8, 91},        {Qt::Key_9, 92},
    };
    return table;
}

// Scan codes as X11 and Wayland report them: the Linux input event code plus 8.
constexpr quint32 evdevOffset = 8;

// The two keys whose codes depend on the kind of keyboard: the key left of 1 (KEY_GRAVE) and the
// ISO key beside left Shift (KEY_102ND); and the grave and section keys' virtual key codes.
constexpr quint32 evdevGrave = 41;
constexpr quint32 evdev102nd = 86;
// The ISO swap returns these two virtual codes in place of the table's entries for evdev 41 and
// 86.
constexpr quint16 graveKey = 50;
constexpr quint16 isoSectionKey = 10;

// Linux input event code → virtual key code, by the key's place on the keyboard.
const QHash<quint32, quint16>& keysByEvdevCode()
{
    // clang-format off
    static const QHash<quint32, quint16> table = {
        {1, 53}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 23}, {7, 22}, {8, 26},
        {9, 28}, {10, 25}, {11, 29}, {12, 27}, {13, 24}, {14, 51}, {15, 48}, {16, 12},
        {17, 13}, {18, 14}, {19, 15}, {20, 17}, {21, 16}, {22, 32}, {23, 34}, {24, 31},
        {25, 35}, {26, 33}, {27, 30}, {28, 36}, {29, 59}, {30, 0}, {31, 1}, {32, 2},
        {33, 3}, {34, 5}, {35, 4}, {36, 38}, {37, 40}, {38, 37}, {39, 41}, {40, 39},
        {41, 50}, {42, 56}, {43, 42}, {44, 6}, {45, 7}, {46, 8}, {47, 9}, {48, 11},
        {49, 45}, {50, 46}, {51, 43}, {52, 47}, {53, 44}, {54, 60}, {55, 67}, {56, 58},
        {57, 49}, {58, 57}, {59, 122}, {60, 120}, {61, 99}, {62, 118}, {63, 96}, {64, 97},
        {65, 98}, {66, 100}, {67, 101}, {68, 109}, {69, 71}, {71, 89}, {72, 91}, {73, 92},
        {74, 78}, {75, 86}, {76, 87}, {77, 88}, {78, 69}, {79, 83}, {80, 84}, {81, 85},
        {82, 82}, {83, 65}, {86, 10}, {87, 103}, {88, 111}, {89, 94}, {96, 76}, {97, 62},
        {98, 75}, {100, 61}, {102, 115}, {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119},
        {108, 125}, {109, 121}, {110, 114}, {111, 117}, {113, 74}, {114, 73}, {115, 72}, {117, 81},
        // Kana and eisu, as the kernel reports a Japanese Mac keyboard's keys beside the space bar.
        {122, 104}, {123, 102}, {124, 93}, {125, 55}, {126, 54}, {183, 105}, {184, 107}, {185, 113},
        {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90}, {464, 63},
    };
    // clang-format on
    return table;
}

// Empty text, or text holding any control character, is not typed text. Control with a letter
// yields a control character, so the caller then falls back to the key's own character.
bool isTypedText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// Key_5 with the keypad modifier gives 87, and without it 23. A keypad key missing from the keypad
// table, such as Home, falls through to the main table.
std::optional<quint16> virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        const auto it = keypadKeys().constFind(qtKey);
        if (it != keypadKeys().cend())
            return *it;
    }
    const auto it = mainKeys().constFind(qtKey);
    if (it != mainKeys().cend())
        return *it;
    return std::nullopt;
}

// A scan code below the offset (0 included) has no evdev code, and the subtraction would wrap, so
// it gives none. For example, scan code 49 is evdev 41: 50 on ANSI through the table, but 10 on
// ISO.
std::optional<quint16> virtualKeyCodeOfScanCode(quint32 nativeScanCode, KeyboardPhysicalLayout board)
{
    if (nativeScanCode < evdevOffset)
        return std::nullopt;
    const quint32 evdevCode = nativeScanCode - evdevOffset;
    if (board == KeyboardPhysicalLayout::iso) {
        if (evdevCode == evdevGrave)
            return isoSectionKey;
        if (evdevCode == evdev102nd)
            return graveKey;
    }
    const auto it = keysByEvdevCode().constFind(evdevCode);
    if (it != keysByEvdevCode().cend())
        return *it;
    return std::nullopt;
}

// The inverse is always built from the ANSI table by adding the offset back. The ISO checks come
// first, so on ISO virtual 10 gives 49 and virtual 50 gives 94, while on ANSI virtual 10 gives 94
// and virtual 50 gives 49.
std::optional<quint32> nativeScanCode(quint16 virtualKeyCode, KeyboardPhysicalLayout board)
{
    static const QHash<quint16, quint32> inverse = [] {
        QHash<quint16, quint32> t;
        for (auto it = keysByEvdevCode().cbegin(); it != keysByEvdevCode().cend(); ++it)
            t.insert(it.value(), it.key() + evdevOffset);
        return t;
    }();
    if (board == KeyboardPhysicalLayout::iso) {
        if (virtualKeyCode == isoSectionKey)
            return evdevGrave + evdevOffset;
        if (virtualKeyCode == graveKey)
            return evdev102nd + evdevOffset;
    }
    const auto it = inverse.constFind(virtualKeyCode);
    if (it != inverse.cend())
        return *it;
    return std::nullopt;
}

// A scan code of 0, which synthesised events carry, fails the scan-code lookup and falls back to
// the Qt key, read as on a US layout.
std::optional<quint16> virtualKeyCode(const QKeyEvent& event, KeyboardPhysicalLayout board)
{
    if (const auto code = virtualKeyCodeOfScanCode(event.nativeScanCode(), board))
        return code;
    return virtualKeyCode(event.key(), event.modifiers());
}

// Caps Lock, Function and the keypad modifier never produce a bit, so the result stays within
// `fourModifierMask`.
quint64 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= ModifierFlag::shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= ModifierFlag::control;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= ModifierFlag::option;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= ModifierFlag::command;
    return flags;
}

// Both Alt keys mean Option and all three Meta/Super keys mean Command, matching the main table's
// modifier rows.
quint64 modifierFlagOfKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
        return ModifierFlag::shift;
    case Qt::Key_Control:
        return ModifierFlag::control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return ModifierFlag::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ModifierFlag::command;
    case Qt::Key_CapsLock:
        return ModifierFlag::capsLock;
    default:
        return 0;
    }
}

// Caps Lock's bit is masked out before it is merged, so the result carries only the four
// modifiers. Pressing Shift alone yields the Shift bit even if Qt's modifiers omit it, and
// releasing it clears the bit even if Qt still reports it. Event types other than press and
// release keep Qt's modifiers unchanged.
quint64 heldModifierFlags(const QKeyEvent& event)
{
    quint64 held = modifierFlags(event.modifiers());
    const quint64 own = modifierFlagOfKey(event.key()) & ModifierFlag::fourModifierMask;
    if (event.type() == QEvent::KeyPress)
        held |= own;
    else if (event.type() == QEvent::KeyRelease)
        held &= ~own;
    return held;
}

QString charactersIgnoringModifiers(const QKeyEvent& event)
{
    // With Control held the event's text is a control character, so the key's own character
    // serves while Control, Option or Command is down; otherwise the typed text follows the
    // keyboard layout.
    const QString text = event.text();
    const int key = event.key();
    // Space (0x20), DEL and everything below them are excluded, as are Qt's special keys, whose
    // values lie far above 0x110000, so arrows and function keys are never characters.
    const bool keyIsCharacter = key > 0x20 && key < 0x110000 && key != 0x7F;
    const bool chordHeld = (modifierFlags(event.modifiers()) & ModifierFlag::controlOptionCommandMask) != 0;
    // Control+K gives control-character text, so the key is used and "k" comes back. Option+E
    // gives the key's own "e" even when the layout types an accent. Shift+2 with no chord held
    // keeps the typed "@".
    if (isTypedText(text) && !(chordHeld && keyIsCharacter))
        return text;
    // Space with a chord held arrives here when its text is not typed text, and so yields empty.
    if (!keyIsCharacter)
        return {};
    // Qt names letter keys by their capital; without Shift the key types the small letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z && !event.modifiers().testFlag(Qt::ShiftModifier))
        return QString(QChar(key).toLower());
    // Non-letter keys such as Key_section are already their Unicode code point, so they convert
    // directly, and case is left as Qt reports it.
    const char32_t c = char32_t(key);
    return QString::fromUcs4(&c, 1);
}

std::optional<KeyEventInfo> keyEventInfo(const QKeyEvent& event)
{
    // The default ANSI board applies here, so an ISO keyboard's grave and section keys come
    // through under their ANSI codes.
    const auto code = virtualKeyCode(event);
    if (!code)
        return std::nullopt;
    KeyEventInfo info;
    info.keyCode = *code;
    // The record holds the modifiers as they are once this event has taken effect, not Qt's raw
    // ones, so a modifier key's own press already counts.
    info.modifierFlags = heldModifierFlags(event);
    info.isARepeat = event.isAutoRepeat();
    info.charactersIgnoringModifiers = charactersIgnoringModifiers(event);
    return info;
}

} // namespace quillora::QtKeyTranslation
