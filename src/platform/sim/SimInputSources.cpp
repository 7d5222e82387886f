#include "platform/sim/SimInputSources.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillora::sim {

using platform::KeyboardInputSource;

namespace {

const QString kKeys = QStringLiteral("keys");
const QString kPlain = QStringLiteral("plain");
const QString kShifted = QStringLiteral("shifted");
const QString kDead = QStringLiteral("dead");

// The US layout by key code. Return, Tab and Space type what the real layout types, so that a
// layout's control characters reach the program as they would.
QHash<quint16, SimInputSources::Key> unitedStatesKeys()
{
    return {
        {0, {"a", "A"}},  {1, {"s", "S"}},  {2, {"d", "D"}},   {3, {"f", "F"}},  {4, {"h", "H"}},  {5, {"g", "G"}},
        {6, {"z", "Z"}},  {7, {"x", "X"}},  {8, {"c", "C"}},   {9, {"v", "V"}},  {11, {"b", "B"}}, {12, {"q", "Q"}},
        {13, {"w", "W"}}, {14, {"e", "E"}}, {15, {"r", "R"}},  {16, {"y", "Y"}}, {17, {"t", "T"}}, {18, {"1", "!"}},
        {19, {"2", "@"}}, {20, {"3", "#"}}, {21, {"4", "$"}},  {22, {"6", "^"}}, {23, {"5", "%"}}, {24, {"=", "+"}},
        {25, {"9", "("}}, {26, {"7", "&"}}, {27, {"-", "_"}},  {28, {"8", "*"}}, {29, {"0", ")"}}, {30, {"]", "}"}},
        {31, {"o", "O"}}, {32, {"u", "U"}}, {33, {"[", "{"}},  {34, {"i", "I"}}, {35, {"p", "P"}}, {36, {"\r", "\r"}},
        {37, {"l", "L"}}, {38, {"j", "J"}}, {39, {"'", "\""}}, {40, {"k", "K"}}, {41, {";", ":"}}, {42, {"\\", "|"}},
        {43, {",", "<"}}, {44, {"/", "?"}}, {45, {"n", "N"}},  {46, {"m", "M"}}, {47, {".", ">"}}, {48, {"\t", "\t"}},
        {49, {" ", " "}}, {50, {"`", "~"}},
    };
}

// Replaces the given keys of `keys`.
QHash<quint16, SimInputSources::Key> with(QHash<quint16, SimInputSources::Key> keys,
                                          const QHash<quint16, SimInputSources::Key>& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        keys.insert(it.key(), it.value());
    return keys;
}

} // namespace

KeyboardInputSource SimInputSources::layoutSource(const QString& identifier, const QHash<quint16, Key>& keys)
{
    QJsonObject table;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QJsonObject key{{kPlain, it->plain}, {kShifted, it->shifted}};
        if (it->dead)
            key.insert(kDead, true);
        table.insert(QString::number(it.key()), key);
    }
    return {identifier, QJsonDocument(QJsonObject{{kKeys, table}}).toJson(QJsonDocument::Compact)};
}

KeyboardInputSource SimInputSources::unitedStates()
{
    return layoutSource(QStringLiteral("com.apple.keylayout.US"), unitedStatesKeys());
}

KeyboardInputSource SimInputSources::german()
{
    return layoutSource(
        QStringLiteral("com.apple.keylayout.German"),
        with(unitedStatesKeys(),
             {
                 {6, {"y", "Y"}},  {10, {"^", "°", true}}, {16, {"z", "Z"}}, {19, {"2", "\""}}, {20, {"3", "§"}},
                 {22, {"6", "&"}}, {24, {"´", "`", true}}, {25, {"9", ")"}}, {26, {"7", "/"}},  {27, {"ß", "?"}},
                 {28, {"8", "("}}, {29, {"0", "="}},       {30, {"+", "*"}}, {33, {"ü", "Ü"}},  {39, {"ä", "Ä"}},
                 {41, {"ö", "Ö"}}, {42, {"#", "'"}},       {43, {",", ";"}}, {44, {"-", "_"}},  {47, {".", ":"}},
                 {50, {"<", ">"}},
             }));
}

KeyboardInputSource SimInputSources::french()
{
    return layoutSource(
        QStringLiteral("com.apple.keylayout.French"),
        with(unitedStatesKeys(),
             {
                 {0, {"q", "Q"}},  {6, {"w", "W"}},  {10, {"@", "#"}},  {12, {"a", "A"}},       {13, {"z", "Z"}},
                 {18, {"&", "1"}}, {19, {"é", "2"}}, {20, {"\"", "3"}}, {21, {"'", "4"}},       {22, {"§", "6"}},
                 {23, {"(", "5"}}, {24, {"-", "_"}}, {25, {"ç", "9"}},  {26, {"è", "7"}},       {27, {")", "°"}},
                 {28, {"!", "8"}}, {29, {"à", "0"}}, {30, {"$", "*"}},  {33, {"^", "¨", true}}, {39, {"ù", "%"}},
                 {41, {"m", "M"}}, {42, {"`", "£"}}, {43, {";", "."}},  {44, {"=", "+"}},       {46, {",", "?"}},
                 {47, {":", "/"}}, {50, {"<", ">"}},
             }));
}

KeyboardInputSource SimInputSources::japanese()
{
    auto keys = with(unitedStatesKeys(),
                     {
                         {19, {"2", "\""}},
                         {22, {"6", "&"}},
                         {24, {"^", "~"}},
                         {25, {"9", ")"}},
                         {26, {"7", "'"}},
                         {27, {"-", "="}},
                         {28, {"8", "("}},
                         {29, {"0", "0"}},
                         {30, {"[", "{"}},
                         {33, {"@", "`"}},
                         {39, {":", "*"}},
                         {41, {";", "+"}},
                         {42, {"]", "}"}},
                         {93, {"¥", "|"}},
                         {94, {"_", "_"}},
                     });
    keys.remove(50); // a JIS keyboard has no key there
    return layoutSource(QStringLiteral("com.apple.inputmethod.Kotoeri.RomajiTyping.Roman"), keys);
}

KeyboardInputSource SimInputSources::withoutKeyLayoutData()
{
    return {QStringLiteral("com.quillora.sim.keylayout.WithoutUnicodeData"), std::nullopt};
}

KeyboardInputSource SimInputSources::carriageReturnOnA()
{
    return layoutSource(QStringLiteral("com.quillora.sim.keylayout.CarriageReturnOnA"),
                        with(unitedStatesKeys(), {{0, {"\r", "\r"}}}));
}

SimInputSources::SimInputSources()
    : m_keyboardLayout(unitedStates()),
      m_asciiCapable(m_keyboardLayout)
{ }

std::optional<KeyboardInputSource> SimInputSources::currentKeyboardLayoutInputSource()
{
    return m_keyboardLayout;
}

std::optional<KeyboardInputSource> SimInputSources::currentASCIICapableKeyboardLayoutInputSource()
{
    return m_asciiCapable;
}

void SimInputSources::setCurrentSources(std::optional<KeyboardInputSource> keyboardLayout,
                                        std::optional<KeyboardInputSource> asciiCapable)
{
    m_keyboardLayout = std::move(keyboardLayout);
    m_asciiCapable = std::move(asciiCapable);
}

SimInputSources::KeyTranslation SimInputSources::translateKey(const QByteArray& keyLayoutData, quint16 keyCode,
                                                              quint16 keyAction, quint32 modifierState,
                                                              quint32 /*keyboardType*/, quint32 /*options*/,
                                                              quint32* deadKeyState, int maxLength)
{
    if (!m_parsed || m_parsed->data != keyLayoutData) {
        const QJsonDocument document = QJsonDocument::fromJson(keyLayoutData);
        const QJsonValue keys = document.object().value(kKeys);
        m_parsed = ParsedLayout{keyLayoutData, document.isObject() && keys.isObject(), keys.toObject()};
    }
    if (!m_parsed->valid || !deadKeyState)
        return {paramErr, {}};
    const QJsonObject key = m_parsed->keys.value(QString::number(keyCode)).toObject();
    // The simulated layouts know the plain and the shifted key only; other states type nothing.
    QString text = modifierState == noModifierState ? key.value(kPlain).toString()
        : modifierState == shiftModifierState       ? key.value(kShifted).toString()
                                                    : QString();
    if (keyAction != keyActionDisplay) {
        if (key.value(kDead).toBool() && !text.isEmpty() && *deadKeyState == 0) {
            *deadKeyState = text.at(0).unicode();
            return {noErr, {}};
        }
        // The pending accent is typed before the key (no composed characters in the simulation).
        if (*deadKeyState != 0) {
            text.prepend(QChar(char16_t(*deadKeyState)));
            *deadKeyState = 0;
        }
    }
    if (text.size() > maxLength)
        return {outputBufferTooSmallErr, {}};
    return {noErr, text};
}

quint32 SimInputSources::layoutType(quint32 keyboardType)
{
    switch (keyboardType) {
    case ansiKeyboardType:
        return ansiLayoutType;
    case isoKeyboardType:
        return isoLayoutType;
    case jisKeyboardType:
        return jisLayoutType;
    default:
        return unknownLayoutType;
    }
}

} // namespace quillora::sim
