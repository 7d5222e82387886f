/*
 * Builds the complete key list of the drawn keyboard for the ANSI, ISO or JIS geometry in the
 * classic or modern legend style. A private builder walks the six rows from top to bottom,
 * appending keys with fixed frames on the board, so the list comes out in reading order. Printable
 * keys get their legends from KeyboardLabelProvider while the list is built. Static tables also
 * give the ANSI alphanumeric key codes and a preferred order of key codes for bindings.
 */
#include "common/KeyboardLayout.h"

#include "common/KeyboardLabelProvider.h"
#include "platform/InputSources.h"

#include <array>

namespace quillora {

namespace {

using Kind = KeyboardKeySpec::Kind;

// Board geometry: standard keys are 220 by 219 on a pitch of 244 across and 243 down, from a
// margin of 64. The rows' right ends differ by a unit or so, as on the real keyboard.
constexpr double kKeyWidth = 220;
constexpr double kKeyHeight = 219;
constexpr double kPitch = 244;
// Row tops step down by 243 (64, 307, 550, 793, 1036, 1279), leaving a 24-unit gap below each
// 219-high key.
constexpr double kFunctionRowY = 64;
constexpr double kNumberRowY = 307;
constexpr double kQRowY = 550;
constexpr double kHomeRowY = 793;
constexpr double kZRowY = 1036;
constexpr double kModifierRowY = 1279;

// Builds the keys of one geometry and style, row by row.
class KeyboardLayoutBuilder {
public:
    // The label provider keeps a reference to inputSources, so inputSources must outlive the
    // builder, which is used only while a layout is built.
    KeyboardLayoutBuilder(KeyboardPhysicalLayout physicalLayout, KeyboardLegendStyle legendStyle,
                          platform::InputSources& inputSources)
        : m_physicalLayout(physicalLayout),
          m_legendStyle(legendStyle),
          m_labels(inputSources)
    { }

    QList<KeyboardKeySpec> build()
    {
        // A capacity hint equal to the largest count, JIS with 81 keys; ANSI makes 78 and ISO 79.
        m_keys.reserve(81);
        functionRow();
        numberRow();
        qRow();
        homeRow();
        zRow();
        modifierRow();
        // Moving out leaves m_keys empty, so build is meant to be called once per builder.
        return std::move(m_keys);
    }

private:
    void functionRow()
    {
        struct FunctionKey {
            quint16 keyCode;
            const char* symbol;
        };
        // Entry i becomes F(i+1): its macOS key code and the symbol image name the function key is
        // drawn with.
        static constexpr std::array<FunctionKey, 12> functionKeys{{
            {122, "sun.min"},
            {120, "sun.max"},
            {99, "rectangle.3.group"},
            {118, "magnifyingglass"},
            {96, "microphone"},
            {97, "moon"},
            {98, "backward"},
            {100, "playpause"},
            {101, "forward"},
            {109, "speaker"},
            {103, "speaker.wave.1"},
            {111, "speaker.wave.3"},
        }};
        // Escape is 334 wide from the margin, so F1 starts at 64 + 334 + 24 = 422.
        append(QStringLiteral("escape"), 53, {64, kFunctionRowY, 334, kKeyHeight}, Kind::plain(Kind::Case::escape),
               KeyboardLegend{QStringLiteral("esc"), std::nullopt});
        for (int i = 0; i < int(functionKeys.size()); ++i) {
            const QString number = QString::number(i + 1);
            // For example, i = 0 gives id "f1", label "F1" and x = 422, and i = 11 gives "f12" at
            // 422 + 244 × 11 = 3106.
            append(QStringLiteral("f") + number, functionKeys[i].keyCode,
                   {422 + kPitch * i, kFunctionRowY, kKeyWidth, kKeyHeight},
                   Kind::function(QString::fromLatin1(functionKeys[i].symbol), QStringLiteral("F") + number),
                   std::nullopt);
        }
        // Touch ID is the only key without a key code; its frame runs from 3350 to 3570.
        append(QStringLiteral("touch-id"), std::nullopt, {3350, kFunctionRowY, kKeyWidth, kKeyHeight},
               Kind::plain(Kind::Case::touchID), std::nullopt);
    }

    void numberRow()
    {
        // The three tables differ only at the ends: ISO starts with 10 instead of 50, and JIS
        // drops the leading key and adds 93 at the end.
        static constexpr std::array<quint16, 13> ansi{50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24};
        static constexpr std::array<quint16, 13> iso{10, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24};
        static constexpr std::array<quint16, 13> jis{18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 93};
        // Any geometry other than iso or jis uses the ANSI codes.
        const auto& codes = m_physicalLayout == KeyboardPhysicalLayout::iso ? iso
            : m_physicalLayout == KeyboardPhysicalLayout::jis               ? jis
                                                                            : ansi;
        for (int i = 0; i < int(codes.size()); ++i)
            printable(QStringLiteral("number-%1").arg(i), codes[i], 64 + kPitch * i, kNumberRowY);
        append(QStringLiteral("delete"), 51, {3236, kNumberRowY, 335, kKeyHeight}, Kind::plain(Kind::Case::deleteKey),
               byStyle(QStringLiteral("delete"), QStringLiteral("\u232B")));
    }

    void qRow()
    {
        static constexpr std::array<quint16, 10> letters{12, 13, 14, 15, 17, 16, 32, 34, 31, 35};
        // Tab is 311 wide, so the first letter starts at 64 + 311 + 24 = 399.
        append(QStringLiteral("tab"), 48, {64, kQRowY, 311, kKeyHeight}, Kind::plain(Kind::Case::tab),
               byStyle(QStringLiteral("tab"), QStringLiteral("\u21E5")));
        for (int i = 0; i < int(letters.size()); ++i)
            printable(QStringLiteral("q-row-letter-%1").arg(i), letters[i], 399 + kPitch * i, kQRowY);
        // The brackets continue the letters' pitch: 399 + 244 × 10 = 2839, then 3083.
        printable(QStringLiteral("left-bracket"), 33, 2839, kQRowY);
        printable(QStringLiteral("right-bracket"), 30, 3083, kQRowY);
        if (m_physicalLayout == KeyboardPhysicalLayout::iso) {
            // The tall return reaches down through the home row.
            append(QStringLiteral("return-iso"), 36, {3327, kQRowY, 243.5, 461}, Kind::plain(Kind::Case::returnKey),
                   returnLegend());
        } else {
            // JIS keeps the ANSI arrangement here.
            printable(QStringLiteral("q-row-backslash"), 42, 3327, kQRowY, 243.5);
        }
    }

    void homeRow()
    {
        static constexpr std::array<quint16, 9> letters{0, 1, 2, 3, 5, 4, 38, 40, 37};
        // Caps lock is 387 wide, so the first letter starts at 64 + 387 + 24 = 475.
        append(QStringLiteral("caps-lock"), 57, {64, kHomeRowY, 387, kKeyHeight}, Kind::plain(Kind::Case::capsLock),
               byStyle(QStringLiteral("caps lock"), QStringLiteral("\u21EA")));
        for (int i = 0; i < int(letters.size()); ++i)
            printable(QStringLiteral("home-row-letter-%1").arg(i), letters[i], 475 + kPitch * i, kHomeRowY);
        // These continue the letters' pitch: 475 + 244 × 9 = 2671, then 2915.
        printable(QStringLiteral("semicolon"), 41, 2671, kHomeRowY);
        printable(QStringLiteral("quote"), 39, 2915, kHomeRowY);
        // Key code 42 sits here on ISO and at the end of the row above elsewhere. On the other
        // layouts, a wide return fills 3159 to 3571.
        if (m_physicalLayout == KeyboardPhysicalLayout::iso) {
            // The rest of the row is covered by the tall return of the row above.
            printable(QStringLiteral("home-row-backslash"), 42, 3159, kHomeRowY);
        } else {
            append(QStringLiteral("return-horizontal"), 36, {3159, kHomeRowY, 412, kKeyHeight},
                   Kind::plain(Kind::Case::returnKey), returnLegend());
        }
    }

    void zRow()
    {
        static constexpr std::array<quint16, 7> letters{6, 7, 8, 9, 11, 45, 46};
        const auto shiftLegend = byStyle(QStringLiteral("shift"), QStringLiteral("\u21E7"));
        // The ANSI left shift is 518 wide, so Z starts at 64 + 518 + 24 = 606. ISO and JIS use 274
        // and fit one more key at 64 + 274 + 24 = 362.
        const bool ansi = m_physicalLayout == KeyboardPhysicalLayout::ansi;
        append(QStringLiteral("left-shift"), 56, {64, kZRowY, ansi ? 518.0 : 274.0, kKeyHeight},
               Kind::plain(Kind::Case::shift), shiftLegend);
        // ISO's extra key takes code 50, which ANSI puts first in the number row; ISO's number row
        // starts with 10 instead.
        if (m_physicalLayout == KeyboardPhysicalLayout::iso)
            printable(QStringLiteral("iso-extra"), 50, 362, kZRowY);
        else if (m_physicalLayout == KeyboardPhysicalLayout::jis)
            printable(QStringLiteral("jis-underscore"), 94, 362, kZRowY);
        for (int i = 0; i < int(letters.size()); ++i)
            printable(QStringLiteral("z-row-letter-%1").arg(i), letters[i], 606 + kPitch * i, kZRowY);
        // These continue the Z row's pitch from 606 + 244 × 7 = 2314.
        printable(QStringLiteral("comma"), 43, 2314, kZRowY);
        printable(QStringLiteral("period"), 47, 2558, kZRowY);
        printable(QStringLiteral("slash"), 44, 2802, kZRowY);
        // Right shift starts one pitch after slash, at 3046, and both shift keys share the same
        // legend.
        append(QStringLiteral("right-shift"), 60, {3046, kZRowY, 523, kKeyHeight}, Kind::plain(Kind::Case::shift),
               shiftLegend);
    }

    void modifierRow()
    {
        const QString control = QStringLiteral("\u2303");
        const QString option = QStringLiteral("\u2325");
        const QString command = QStringLiteral("\u2318");
        modifier(QStringLiteral("fn"), 63, 64, kKeyWidth, QStringLiteral("fn"), QStringLiteral("globe"));
        modifier(QStringLiteral("control"), 59, 308, kKeyWidth, QStringLiteral("control"), control);
        modifier(QStringLiteral("option"), 58, 552, kKeyWidth, QStringLiteral("option"), option);
        // Command is 277 wide, so the next key starts at 796 + 277 + 24 = 1097.
        modifier(QStringLiteral("command"), 55, 796, 277, QStringLiteral("command"), command);
        if (m_physicalLayout != KeyboardPhysicalLayout::jis) {
            // The space bar runs from 1097 to 2294. Right command follows at 2318, and right
            // option at 2618 + 1 = 2619, leaving room for the arrows at 2863.
            append(QStringLiteral("space"), 49, {1097, kModifierRowY, 1197, kKeyHeight}, Kind::plain(Kind::Case::space),
                   std::nullopt);
            modifier(QStringLiteral("right-command"), 54, 2318, 277, QStringLiteral("command"), command);
            modifier(QStringLiteral("right-option"), 61, 2619, kKeyWidth, QStringLiteral("option"), option);
        } else {
            // Eisu and kana flank a short space bar and push the right modifiers over.
            modifier(QStringLiteral("eisu"), 102, 1097, kKeyWidth, QStringLiteral("\u82F1\u6570"), std::nullopt);
            append(QStringLiteral("space"), 49, {1341, kModifierRowY, 708, kKeyHeight}, Kind::plain(Kind::Case::space),
                   std::nullopt);
            modifier(QStringLiteral("kana"), 104, 2073, kKeyWidth, QStringLiteral("\u304B\u306A"), std::nullopt);
            modifier(QStringLiteral("right-command"), 54, 2317, 277, QStringLiteral("command"), command);
            modifier(QStringLiteral("right-option"), 61, 2618, 157, QStringLiteral("option"), option);
        }
        // The arrow cluster: half-height left and right keys, up and down sharing one key's
        // space. U+FE0E keeps the triangles in their text form (◀ and ▶ would otherwise turn
        // into emoji); the up arrow is drawn as it stands.
        arrow(QStringLiteral("left-arrow"), 123, {2863, 1396, kKeyWidth, 102}, QStringLiteral("\u25C0\uFE0E"));
        arrow(QStringLiteral("up-arrow"), 126, {3107, kModifierRowY, kKeyWidth, 106}, QStringLiteral("\u25B2"));
        arrow(QStringLiteral("down-arrow"), 125, {3107, 1389, kKeyWidth, 109}, QStringLiteral("\u25BC\uFE0E"));
        arrow(QStringLiteral("right-arrow"), 124, {3351, 1396, kKeyWidth, 102}, QStringLiteral("\u25B6\uFE0E"));
    }

    // A key whose legend is the word in the classic style and the symbol in the modern one.
    KeyboardLegend byStyle(const QString& word, const QString& symbol) const
    {
        // Any style other than classic takes the symbol.
        return {m_legendStyle == KeyboardLegendStyle::classic ? word : symbol, std::nullopt};
    }

    KeyboardLegend returnLegend() const { return byStyle(QStringLiteral("return"), QStringLiteral("\u21A9")); }

    void printable(const QString& id, quint16 keyCode, double x, double y, double width = kKeyWidth)
    {
        // The legend is read from the input source that is current at build time, so a layout
        // keeps those legends until it is built again.
        append(id, keyCode, {x, y, width, kKeyHeight}, Kind::plain(Kind::Case::printable), m_labels.legend(keyCode));
    }

    void modifier(const QString& id, quint16 keyCode, double x, double width, const QString& label,
                  const std::optional<QString>& symbol)
    {
        append(id, keyCode, {x, kModifierRowY, width, kKeyHeight}, Kind::modifier(label, symbol), std::nullopt);
    }

    void arrow(const QString& id, quint16 keyCode, const QRectF& frame, const QString& symbol)
    {
        append(id, keyCode, frame, Kind::arrow(symbol), std::nullopt);
    }

    void append(const QString& id, std::optional<quint16> keyCode, const QRectF& frame, const Kind& kind,
                std::optional<KeyboardLegend> legend)
    {
        // Keys are appended in call order, which becomes the order of the layout's keys.
        m_keys.append(KeyboardKeySpec{id, keyCode, frame, kind, std::move(legend)});
    }

    KeyboardPhysicalLayout m_physicalLayout;
    KeyboardLegendStyle m_legendStyle;
    KeyboardLabelProvider m_labels;
    QList<KeyboardKeySpec> m_keys;
};

} // namespace

KeyboardLayout::KeyboardLayout(KeyboardPhysicalLayout physicalLayout, KeyboardLegendStyle legendStyle,
                               platform::InputSources& inputSources)
    : physicalLayout(physicalLayout),
      legendStyle(legendStyle),
      keys(KeyboardLayoutBuilder(physicalLayout, legendStyle, inputSources).build())
{ }

const QHash<QChar, quint16>& KeyboardLayout::alphanumericKeyCodesByCharacter()
{
    // The standard ANSI key codes of the Mac keyboard: they name key positions, not characters,
    // which is why the table does not follow the alphabet.
    static const QHash<QChar, quint16> table{
        {u'a', 0},  {u's', 1},  {u'd', 2},  {u'f', 3},  {u'h', 4},  {u'g', 5},  {u'z', 6},  {u'x', 7},  {u'c', 8},
        {u'v', 9},  {u'b', 11}, {u'q', 12}, {u'w', 13}, {u'e', 14}, {u'r', 15}, {u'y', 16}, {u't', 17}, {u'1', 18},
        {u'2', 19}, {u'3', 20}, {u'4', 21}, {u'6', 22}, {u'5', 23}, {u'9', 25}, {u'7', 26}, {u'8', 28}, {u'0', 29},
        {u'o', 31}, {u'u', 32}, {u'i', 34}, {u'p', 35}, {u'l', 37}, {u'j', 38}, {u'k', 40}, {u'n', 45}, {u'm', 46},
    };
    return table;
}

const QSet<quint16>& KeyboardLayout::alphanumericKeyCodes()
{
    // Built once from the table's values; a QHash iterator yields values, so the set holds the 36
    // key codes.
    static const QSet<quint16> codes = [] {
        const auto& byCharacter = alphanumericKeyCodesByCharacter();
        return QSet<quint16>(byCharacter.cbegin(), byCharacter.cend());
    }();
    return codes;
}

const QList<quint16>& KeyboardLayout::preferredBindingKeyCodes()
{
    // On an ANSI keyboard: J K L H ; F D S A G V B N M, Q to P, Z X C, 1 to 0, then
    // - = [ ] \ ' , . / and the grave accent.
    static const QList<quint16> codes{38, 40, 37, 4,  41, 3,  2,  1,  0,  5,  9,  11, 45, 46, 12, 13,
                                      14, 15, 17, 16, 32, 34, 31, 35, 6,  7,  8,  18, 19, 20, 21, 23,
                                      22, 26, 28, 25, 29, 27, 24, 33, 30, 42, 39, 43, 47, 44, 50};
    // The 47 codes include punctuation keys, so this list reaches beyond alphanumericKeyCodes.
    return codes;
}

} // namespace quillora
