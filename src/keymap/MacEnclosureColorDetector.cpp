/*
 * Guesses the enclosure colour by matching the upper-cased model identifier against fixed
 * identifier lists and prefixes, then looking for colour words in the model number. A text not
 * handed in is read from the hardware through the two readers at the end. `resolve` turns a finish
 * into a colour and reads the machine only for the automatic finish. The two helpers test for
 * colour words and strip zero characters from registry text.
 */
#include "keymap/MacEnclosureColorDetector.h"

#include "platform/HardwareInfo.h"

#include <QStringDecoder>
#include <QStringList>

namespace quillora {

namespace {

const QStringList& macBookAirIdentifiers()
{
    static const QStringList ids{QStringLiteral("MAC14,2"), QStringLiteral("MAC15,12"), QStringLiteral("MAC15,13"),
                                 QStringLiteral("MAC16,12"), QStringLiteral("MAC16,13")};
    return ids;
}

// The MacBook Pros that come in space black or silver; older ones are all space gray.
const QStringList& recentMacBookProIdentifiers()
{
    static const QStringList ids{QStringLiteral("MAC15,3"),  QStringLiteral("MAC15,6"), QStringLiteral("MAC15,7"),
                                 QStringLiteral("MAC15,8"),  QStringLiteral("MAC15,9"), QStringLiteral("MAC15,10"),
                                 QStringLiteral("MAC15,11"), QStringLiteral("MAC16,1"), QStringLiteral("MAC16,5"),
                                 QStringLiteral("MAC16,6"),  QStringLiteral("MAC16,7"), QStringLiteral("MAC16,8")};
    return ids;
}

// Stops at the first word found; an empty word list gives false.
bool containsAny(const QString& text, std::initializer_list<QStringView> words)
{
    for (const QStringView word : words)
        if (text.contains(word))
            return true;
    return false;
}

// Strips zero characters from the two ends only, so zeros inside stay. For example "\0AB\0\0"
// becomes "AB", and a text made only of zeros becomes empty because `begin` reaches `end`.
QString trimmedOfZeros(QString text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QChar(0))
        ++begin;
    while (end > begin && text.at(end - 1) == QChar(0))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

MacEnclosureColor MacEnclosureColorDetector::infer(const std::optional<QString>& modelIdentifier,
                                                   const std::optional<QString>& modelNumber) const
{
    // When the identifier is absent and the hardware read also fails, the id is empty: it matches
    // no list or prefix and falls through to space black. Upper-casing lets "Mac15,12" match
    // "MAC15,12".
    const QString id = (modelIdentifier ? modelIdentifier : hardwareModelIdentifier()).value_or(QString()).toUpper();
    // Slashes are dropped so that one inside a colour word does not hide the word.
    const QString number =
        (modelNumber ? modelNumber : hardwareModelNumber()).value_or(QString()).toUpper().remove(u'/');

    // Any id containing "AIR" counts as well as the listed ones. Midnight is checked before
    // starlight, and a number with neither word is midnight.
    if (id.contains(u"AIR") || macBookAirIdentifiers().contains(id)) {
        if (number.contains(u"MIDNIGHT"))
            return MacEnclosureColor::midnight;
        if (number.contains(u"STARLIGHT"))
            return MacEnclosureColor::starlight;
        return MacEnclosureColor::midnight;
    }
    // A number with no silver word, including an empty one, gives space black.
    if (recentMacBookProIdentifiers().contains(id) || id.startsWith(u"MACBOOKPRO18"))
        return containsAny(number, {u"SILVER", u"SLVR"}) ? MacEnclosureColor::silver : MacEnclosureColor::spaceBlack;
    // Tested after the recent Pros, so only the other MacBook identifiers get space gray here.
    if (id.startsWith(u"MACBOOK"))
        return MacEnclosureColor::spaceGray;
    if (id.startsWith(u"IMAC"))
        return MacEnclosureColor::silver;
    return MacEnclosureColor::spaceBlack;
}

std::optional<MacEnclosureColor> MacEnclosureColorDetector::resolve(KeyboardFinish finish) const
{
    // Only the automatic finish reads the machine; every other finish is matched by name.
    if (finish == KeyboardFinish::automatic)
        return infer();
    for (const MacEnclosureColor color : allMacEnclosureColors())
        if (keyboardFinish(color) == finish)
            return color;
    // Reached for any finish that no enclosure colour maps to.
    return std::nullopt; // glass
}

std::optional<QString> MacEnclosureColorDetector::hardwareModelIdentifier() const
{
    const std::optional<QByteArray> bytes = m_hardware.systemValue(platform::HardwareInfo::modelSystemValue);
    if (!bytes)
        return std::nullopt;
    // The text stops at the first zero byte; when there is none, the whole value is used.
    const qsizetype zero = bytes->indexOf('\0');
    return QString::fromUtf8(zero < 0 ? *bytes : bytes->left(zero));
}

std::optional<QString> MacEnclosureColorDetector::hardwareModelNumber() const
{
    const auto property = m_hardware.registryProperty(QString::fromLatin1(platform::HardwareInfo::platformExpertClass),
                                                      QString::fromLatin1(platform::HardwareInfo::modelNumberProperty));
    if (!property)
        return std::nullopt;
    switch (property->type) {
    case platform::RegistryProperty::Type::data: {
        // Unlike the identifier, invalid UTF-8 is refused rather than replaced.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(property->data);
        if (decoder.hasError())
            return std::nullopt;
        return trimmedOfZeros(text).trimmed();
    }
    case platform::RegistryProperty::Type::text:
        // A text property is not trimmed of white space, unlike data.
        return trimmedOfZeros(property->text);
    case platform::RegistryProperty::Type::other:
        break;
    }
    return std::nullopt;
}

} // namespace quillora
