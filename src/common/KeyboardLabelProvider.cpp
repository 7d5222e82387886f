/*
 * Turns macOS virtual key codes into keycap legends. It asks the platform input sources to
 * translate each key with and without Shift, and falls back to a fixed US table when the source
 * types nothing. Each translatedCharacter call resolves keyboardInputSource again, so legend's two
 * lookups may each query the system afresh.
 */
#include "common/KeyboardLabelProvider.h"

#include "base/TextServices.h"

#include <QHash>
#include <QLocale>

namespace quillora {

namespace {

// Room for one key's text: enough for any layout's ligatures and composed sequences.
constexpr int kMaxTranslatedLength = 8;

// Checks whole code points by iterating UCS-4, so a letter outside the Basic Multilingual Plane is
// tested as one character rather than as two surrogate halves.
bool containsLetter(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if (TextServices::isLetter(c))
            return true;
    return false;
}

} // namespace

std::optional<platform::KeyboardInputSource> KeyboardLabelProvider::keyboardInputSource() const
{
    auto source = m_inputSources.currentKeyboardLayoutInputSource();
    // The current layout is used only when it carries Unicode key-layout data. Otherwise the
    // ASCII-capable source is returned as it comes, and it may lack the data too, which is why
    // translatedCharacter checks again.
    if (source && source->unicodeKeyLayoutData)
        return source;
    return m_inputSources.currentASCIICapableKeyboardLayoutInputSource();
}

QString KeyboardLabelProvider::translatedCharacter(quint16 keyCode, quint32 modifiers) const
{
    const auto source = keyboardInputSource();
    if (!source || !source->unicodeKeyLayoutData || source->unicodeKeyLayoutData->isEmpty())
        return {};
    // A fresh dead-key state per call: a dead key must show its accent, never wait for the next
    // key of another translation.
    quint32 deadKeyState = 0;
    // Asks for the display action with the given modifiers and the system's keyboard type, and
    // allows at most kMaxTranslatedLength characters of output.
    const auto translation =
        m_inputSources.translateKey(*source->unicodeKeyLayoutData, keyCode, platform::InputSources::keyActionDisplay,
                                    modifiers, m_inputSources.keyboardType(), 0, &deadKeyState, kMaxTranslatedLength);
    // A failed status and an empty result are treated alike: both give an empty string, which
    // legend takes as a cue to use the fallback label.
    if (translation.status != platform::InputSources::noErr || translation.characters.isEmpty())
        return {};
    // The result is cut to kMaxTranslatedLength before control characters are trimmed, so whatever
    // survives trimming is never longer than that.
    return TextServices::trimmedControlCharacters(translation.characters.left(kMaxTranslatedLength));
}

QString KeyboardLabelProvider::fallbackLabel(quint16 keyCode)
{
    static const QHash<quint16, QString> labels{
        {0, QStringLiteral("A")},  {1, QStringLiteral("S")},   {2, QStringLiteral("D")},  {3, QStringLiteral("F")},
        {4, QStringLiteral("H")},  {5, QStringLiteral("G")},   {6, QStringLiteral("Z")},  {7, QStringLiteral("X")},
        {8, QStringLiteral("C")},  {9, QStringLiteral("V")},   {10, QStringLiteral("§")}, {11, QStringLiteral("B")},
        {12, QStringLiteral("Q")}, {13, QStringLiteral("W")},  {14, QStringLiteral("E")}, {15, QStringLiteral("R")},
        {16, QStringLiteral("Y")}, {17, QStringLiteral("T")},  {18, QStringLiteral("1")}, {19, QStringLiteral("2")},
        {20, QStringLiteral("3")}, {21, QStringLiteral("4")},  {22, QStringLiteral("6")}, {23, QStringLiteral("5")},
        {24, QStringLiteral("=")}, {25, QStringLiteral("9")},  {26, QStringLiteral("7")}, {27, QStringLiteral("-")},
        {28, QStringLiteral("8")}, {29, QStringLiteral("0")},  {30, QStringLiteral("]")}, {31, QStringLiteral("O")},
        {32, QStringLiteral("U")}, {33, QStringLiteral("[")},  {34, QStringLiteral("I")}, {35, QStringLiteral("P")},
        {37, QStringLiteral("L")}, {38, QStringLiteral("J")},  {39, QStringLiteral("'")}, {40, QStringLiteral("K")},
        {41, QStringLiteral(";")}, {42, QStringLiteral("\\")}, {43, QStringLiteral(",")}, {44, QStringLiteral("/")},
        {45, QStringLiteral("N")}, {46, QStringLiteral("M")},  {47, QStringLiteral(".")}, {50, QStringLiteral("`")},
        {93, QStringLiteral("¥")}, {94, QStringLiteral("_")},
    };
    // For a code with no entry, value() gives an empty QString; for example, 36 (return) and 48
    // (tab) are absent.
    return labels.value(keyCode);
}

KeyboardLegend KeyboardLabelProvider::legend(quint16 keyCode) const
{
    // Both translations run before anything is decided, even when the plain one turns out empty.
    const QString plain = translatedCharacter(keyCode, platform::InputSources::noModifierState);
    const QString shifted = translatedCharacter(keyCode, platform::InputSources::shiftModifierState);
    // Only the unshifted translation decides on the fallback, so a key that types something only
    // with Shift still shows the fallback label.
    if (plain.isEmpty())
        return {fallbackLabel(keyCode), std::nullopt};
    // A letter key that Shift only capitalises shows one capital, as printed keycaps do. The C
    // locale keeps a Turkish user's "i" from turning into "İ".
    if (TextServices::equalsIgnoringCase(shifted, plain) && containsLetter(plain))
        return {TextServices::upper(plain, QLocale::c()), std::nullopt};
    // Continuing the example, "1" with "!" becomes a primary and a secondary legend. A key whose
    // shifted text is empty or the same as its plain text shows only the plain text.
    if (!shifted.isEmpty() && shifted != plain)
        return {plain, shifted};
    return {plain, std::nullopt};
}

} // namespace quillora
