/*
 * Tests MacEnclosureColorDetector, which guesses an enclosure colour from a model identifier and a
 * model number. On every call it reads whichever of the two it is not handed from a simulated
 * SimHardwareInfo. Table rows fix the identifier and number rules and the decoding of the platform
 * expert's model-number property and of the hw.model system value. They also cover how each
 * KeyboardFinish resolves to a colour and the English and German display names. Colours are
 * compared through nameOf so a failure prints a readable name instead of an enum number.
 */
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "keymap/MacEnclosureColor.h"
#include "keymap/MacEnclosureColorDetector.h"
#include "platform/sim/SimHardwareInfo.h"

#include <QTest>

using namespace quillora;
using platform::RegistryProperty;

Q_DECLARE_METATYPE(quillora::MacEnclosureColor)
Q_DECLARE_METATYPE(quillora::KeyboardFinish)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<quillora::platform::RegistryProperty>)
Q_DECLARE_METATYPE(std::optional<quillora::MacEnclosureColor>)

namespace {

// Colours print by name when a comparison fails.
QString nameOf(std::optional<MacEnclosureColor> color)
{
    // An empty optional prints as none; otherwise the colour goes through its keyboard finish, so
    // the names seen in failures are finish names such as spaceBlack.
    return color ? toString(keyboardFinish(*color)) : QStringLiteral("none");
}

} // namespace

class TestMacEnclosureColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An Air identifier defaults to midnight and turns starlight only when the number names
    // starlight alone. A listed Pro defaults to spaceBlack and turns silver on SILVER, or on SLVR
    // for Pro 18. Older Pro and other MacBook identifiers give spaceGray whatever the number says,
    // iMac gives silver, and anything else falls to spaceBlack.
    void infersTheColourFromIdentifierAndNumber_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("number");
        QTest::addColumn<MacEnclosureColor>("expected");
        using C = MacEnclosureColor;
        QTest::newRow("AIR in the identifier, no number") << "MacBookAir10,1"
                                                          << "" << C::midnight;
        QTest::newRow("listed Air, no colour word") << "MAC14,2"
                                                    << "MLY33LL/A" << C::midnight;
        QTest::newRow("Air, starlight") << "MAC15,13"
                                        << "Z160 STARLIGHT" << C::starlight;
        // With both words present midnight wins, so a number listing both never reads as
        // starlight.
        QTest::newRow("Air, both words") << "MAC16,12"
                                         << "STARLIGHT MIDNIGHT" << C::midnight;
        QTest::newRow("Air in mixed case, lower-case word") << "Mac14,2"
                                                            << "starlight" << C::starlight;
        QTest::newRow("Air, word split by a slash") << "Mac15,12"
                                                    << "STAR/LIGHT" << C::starlight;
        QTest::newRow("listed Pro, no number") << "MAC15,6"
                                               << "" << C::spaceBlack;
        QTest::newRow("listed Pro in mixed case, silver") << "Mac16,5"
                                                          << "Z1FE SILVER" << C::silver;
        QTest::newRow("Pro 18, SLVR") << "MacBookPro18,3"
                                      << "Z15G SLVR" << C::silver;
        QTest::newRow("Pro 18, SLVR split by a slash") << "MacBookPro18,1"
                                                       << "SL/VR" << C::silver;
        QTest::newRow("Pro 18 without a colour word") << "MacBookPro18,2"
                                                      << "MK193LL/A" << C::spaceBlack;
        QTest::newRow("older Pro ignores the number") << "MacBookPro16,1"
                                                      << "SILVER" << C::spaceGray;
        QTest::newRow("other MacBook ignores the number") << "MacBook10,1"
                                                          << "MIDNIGHT" << C::spaceGray;
        QTest::newRow("iMac") << "iMac21,1"
                              << "" << C::silver;
        // Mac14,3 has the same form as the listed identifiers but is not among them, so it falls
        // to the spaceBlack default like the desktop and empty rows.
        QTest::newRow("unlisted identifier of another form") << "Mac14,3"
                                                             << "SILVER" << C::spaceBlack;
        QTest::newRow("desktop") << "Macmini9,1"
                                 << "STARLIGHT" << C::spaceBlack;
        QTest::newRow("both empty") << ""
                                    << "" << C::spaceBlack;
    }

    void infersTheColourFromIdentifierAndNumber()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, number);
        QFETCH(MacEnclosureColor, expected);
        // The hardware says iMac, which would give silver; the both-empty row still expects
        // spaceBlack, so an empty given identifier is used as given and never replaced by the
        // hardware's.
        sim::SimHardwareInfo hardware; // the machine is an iMac, but given texts are not read again
        hardware.setModelIdentifier(QStringLiteral("iMac21,1"));
        QCOMPARE(nameOf(MacEnclosureColorDetector(hardware).infer(identifier, number)), nameOf(expected));
    }

    void readsWhatItIsNotGivenAndKeepsNothing()
    {
        sim::SimHardwareInfo hardware;
        const MacEnclosureColorDetector detector(hardware);
        QCOMPARE(nameOf(detector.infer()), QStringLiteral("spaceBlack")); // nothing readable

        hardware.setModelIdentifier(QStringLiteral("Mac15,13"));
        hardware.setModelNumber(RegistryProperty::fromData(QByteArrayLiteral("MXCU3LL/A STARLIGHT")));
        QCOMPARE(nameOf(detector.infer()), QStringLiteral("starlight"));
        // A given identifier overrides the hardware's while the number is still read; iMac24,1
        // gives silver regardless.
        QCOMPARE(nameOf(detector.infer(QStringLiteral("iMac24,1"))), QStringLiteral("silver"));
        // std::nullopt means the identifier is read (Mac15,13), but an empty QString number is
        // taken as given, so the STARLIGHT on the hardware is not seen and the result is midnight.
        QCOMPARE(nameOf(detector.infer(std::nullopt, QString())), QStringLiteral("midnight"));

        // A later guess sees the machine as it is then.
        hardware.setModelIdentifier(QStringLiteral("MacBookPro14,1"));
        // The same detector now answers spaceGray, so it keeps neither the identifier nor the
        // number between calls.
        QCOMPARE(nameOf(detector.infer()), QStringLiteral("spaceGray"));
    }

    void resolvesEachFinishForDrawing()
    {
        sim::SimHardwareInfo hardware;
        hardware.setModelIdentifier(QStringLiteral("Mac14,2"));
        hardware.setModelNumber(RegistryProperty::fromText(QStringLiteral("STARLIGHT")));
        const MacEnclosureColorDetector detector(hardware);
        QStringList resolved;
        for (const KeyboardFinish finish : allKeyboardFinishes())
            resolved.append(nameOf(detector.resolve(finish)));
        // Finishes resolve in allKeyboardFinishes order; the first follows the detected colour
        // (starlight, from Mac14,2 with STARLIGHT) and the last maps to no colour, which nameOf
        // prints as none.
        QCOMPARE(resolved,
                 (QStringList{"starlight", "spaceBlack", "silver", "spaceGray", "midnight", "starlight", "none"}));
    }

    void readsTheModelNumber_data()
    {
        QTest::addColumn<std::optional<RegistryProperty>>("property");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto data = [](const QByteArray& bytes) { return std::optional(RegistryProperty::fromData(bytes)); };
        const auto text = [](const QString& t) { return std::optional(RegistryProperty::fromText(t)); };
        const std::optional<QString> none;
        // Explicit lengths keep the embedded zero bytes; a QByteArray built from a plain literal
        // would stop at the first zero.
        QTest::newRow("data with zero bytes and a line break")
            << data(QByteArray("\0\0MLY33LL/A\n\0\0", 15)) << std::optional(QStringLiteral("MLY33LL/A"));
        QTest::newRow("data with spaces inside zeros")
            << data(QByteArray(" Z15G SLVR \r\n\0", 14)) << std::optional(QStringLiteral("Z15G SLVR"));
        // Data is trimmed of zeros and whitespace only at its ends; a zero between characters
        // stays in the string.
        QTest::newRow("data with a zero inside keeps it")
            << data(QByteArray("AB\0CD\0", 6)) << std::optional(QString::fromUtf16(u"AB\0CD", 5));
        QTest::newRow("empty data") << data(QByteArray()) << std::optional(QString());
        // Bytes that fail to decode, including a character cut off at the end, give none rather
        // than a repaired string, unlike the model identifier below.
        QTest::newRow("undecodable data") << data(QByteArray("MLY\xff\xfe", 5)) << none;
        QTest::newRow("data cut inside a character") << data(QByteArray("MID\xc3", 4)) << none;
        // Text drops only its outer zero characters and keeps the spaces that data would lose.
        QTest::newRow("text keeps its spaces")
            << text(QString::fromUtf16(u"\0 MLY33LL/A \0\0", 14)) << std::optional(QStringLiteral(" MLY33LL/A "));
        // A default RegistryProperty is neither data nor text and yields none, the same as no
        // property at all.
        QTest::newRow("another type") << std::optional(RegistryProperty{}) << none;
        QTest::newRow("no property") << std::optional<RegistryProperty>() << none;
    }

    void readsTheModelNumber()
    {
        QFETCH(std::optional<RegistryProperty>, property);
        QFETCH(std::optional<QString>, expected);
        sim::SimHardwareInfo hardware;
        hardware.setModelNumber(property);
        QCOMPARE(MacEnclosureColorDetector(hardware).hardwareModelNumber(), expected);
    }

    void noPlatformExpertGivesNoModelNumber()
    {
        sim::SimHardwareInfo hardware;
        QCOMPARE(MacEnclosureColorDetector(hardware).hardwareModelNumber(), std::optional<QString>());
        // The property on another entry is not the platform expert's.
        hardware.setRegistryProperty(QStringLiteral("IOUSBHostDevice"), QStringLiteral("model-number"),
                                     RegistryProperty::fromText(QStringLiteral("SILVER")));
        QCOMPARE(MacEnclosureColorDetector(hardware).hardwareModelNumber(), std::optional<QString>());
    }

    void readsTheModelIdentifier_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("zero-terminated") << std::optional(QByteArray("Mac15,6\0", 8))
                                         << std::optional(QStringLiteral("Mac15,6"));
        // The value ends at its first zero byte, so whatever follows is dropped; with no zero
        // byte, as in the next row, the whole value is kept.
        QTest::newRow("ends at the first zero")
            << std::optional(QByteArray("Mac14,2\0junk\0", 13)) << std::optional(QStringLiteral("Mac14,2"));
        QTest::newRow("no zero at all") << std::optional(QByteArray("MacBookPro18,3"))
                                        << std::optional(QStringLiteral("MacBookPro18,3"));
        // The literal is split after the escape because \xff14 would be read as one hex escape;
        // nine bytes cover the trailing zero. The bad byte becomes U+FFFD instead of failing the
        // read.
        QTest::newRow("invalid byte is repaired") << std::optional(QByteArray("Mac\xff"
                                                                              "14,2\0",
                                                                              9))
                                                  << std::optional(QString::fromUtf16(u"Mac\uFFFD14,2"));
        // Zero size gives none here, while empty model-number data gives an empty string.
        QTest::newRow("zero size") << std::optional(QByteArray()) << none;
        QTest::newRow("read fails") << std::optional<QByteArray>() << none;
    }

    void readsTheModelIdentifier()
    {
        QFETCH(std::optional<QByteArray>, bytes);
        QFETCH(std::optional<QString>, expected);
        sim::SimHardwareInfo hardware;
        hardware.setSystemValue("hw.model", bytes);
        QCOMPARE(MacEnclosureColorDetector(hardware).hardwareModelIdentifier(), expected);
    }

    void colourNamesAreTheFinishNames()
    {
        QStringList names;
        for (const MacEnclosureColor color : allMacEnclosureColors())
            names.append(displayName(color));
        QCOMPARE(names, (QStringList{"Space Black", "Silver", "Space Gray", "Midnight", "Starlight"}));

        UserDefaults defaults;
        AppLocalization::Options german;
        german.preferredLanguages = QStringList{QStringLiteral("de")};
        AppLocalization localization(defaults, german);
        AppLocalization::setShared(&localization);
        const QString midnight = displayName(MacEnclosureColor::midnight);
        const QString glass = displayName(KeyboardFinish::glass);
        // The shared pointer is cleared before comparing, since a failing QCOMPARE returns at once
        // and would otherwise leave it pointing at the local localization after it is destroyed.
        AppLocalization::setShared(nullptr);
        QCOMPARE(midnight, QStringLiteral("Mitternacht"));
        QCOMPARE(glass, QStringLiteral("Glas"));
    }
};

QTEST_GUILESS_MAIN(TestMacEnclosureColor)
#include "tst_macenclosurecolor.moc"
