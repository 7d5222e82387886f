/*
 * Tests the notification names and the payloads sent through the notification centre. Names must
 * be fixed Latin-1 texts. Key-down, page-navigation and scroll payloads must survive a trip
 * through a userInfo map. Readers fall back to empty or default values when entries are missing or
 * mistyped, and scroll phase bitmasks decide whether a gesture is ending or has momentum.
 * Permission-setup requests are recognised only when their object is the value made by
 * permissionKindObject. Tests that post keep their observation handles in locals for the whole
 * test, and they check results as soon as post returns.
 */
#include "common/Notifications.h"
#include "support/SimFixture.h"

#include <QTest>

#include <limits>

using namespace quillora;

// These optional types are registered so they can be QTest data columns.
Q_DECLARE_METATYPE(std::optional<quint16>)
Q_DECLARE_METATYPE(std::optional<quint64>)
Q_DECLARE_METATYPE(std::optional<SetupPermissionKind>)

class TestNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesAreTheirFixedTexts()
    {
        // Each pair binds the returned name by reference and pairs it with the exact text
        // expected.
        const QList<std::pair<const QString&, const char*>> names{
            {Notifications::overlayKeyDown(), "Quillora.overlayKeyDown"},
            {Notifications::overlayScrollWheel(), "Quillora.overlayScrollWheel"},
            {Notifications::overlayNavigatePage(), "Quillora.overlayNavigatePage"},
            {Notifications::overlayWillShow(), "Quillora.overlayWillShow"},
            {Notifications::overlayWillHide(), "Quillora.overlayWillHide"},
            {Notifications::overlayDidHide(), "Quillora.overlayDidHide"},
            {Notifications::openSettingsRequested(), "Quillora.openSettingsRequested"},
            {Notifications::globalInputSafetyDidTrip(), "Quillora.globalInputSafetyDidTrip"},
            {Notifications::openPermissionSetupRequested(), "Quillora.openPermissionSetupRequested"},
        };
        for (const auto& [name, text] : names)
            QCOMPARE(name, QString::fromLatin1(text));
    }

    void payloadsSurviveAPostThroughTheCenter()
    {
        test::SimFixture f;
        OverlayKeyDownPayload keyDown;
        OverlayNavigatePagePayload page;
        OverlayScrollWheelPayload scroll;
        // The handles a, b and c keep the three observers registered until the test returns.
        auto a = f.notifications.observe(Notifications::overlayKeyDown(), nullptr, [&](const Notification& n) {
            keyDown = OverlayKeyDownPayload::read(n.userInfo);
        });
        auto b = f.notifications.observe(Notifications::overlayNavigatePage(), nullptr, [&](const Notification& n) {
            page = OverlayNavigatePagePayload::read(n.userInfo);
        });
        auto c = f.notifications.observe(Notifications::overlayScrollWheel(), nullptr, [&](const Notification& n) {
            scroll = OverlayScrollWheelPayload::read(n.userInfo);
        });

        // A key code of 0 is used on purpose: keyCode is optional, so a zero code must read back
        // as present rather than as absent.
        const OverlayKeyDownPayload sentKey{quint16(0), QStringLiteral("a")};
        // A negative delta checks that the sign survives the trip.
        const OverlayNavigatePagePayload sentPage{-1};
        OverlayScrollWheelPayload sentScroll;
        // The values -12.5, 0.25 and 4711.125 are exact in binary, so QCOMPARE can compare the
        // doubles exactly after the round trip.
        sentScroll.dx = -12.5;
        sentScroll.dy = 0.25;
        sentScroll.phase = ScrollPhase::changed;
        sentScroll.momentumPhase = ScrollPhase::began;
        sentScroll.isSwipe = false;
        sentScroll.precise = true;
        sentScroll.timestamp = 4711.125;
        f.notifications.post(Notifications::overlayKeyDown(), {}, sentKey.toUserInfo());
        f.notifications.post(Notifications::overlayNavigatePage(), {}, sentPage.toUserInfo());
        f.notifications.post(Notifications::overlayScrollWheel(), {}, sentScroll.toUserInfo());

        QCOMPARE(keyDown, sentKey);
        QCOMPARE(page, sentPage);
        QCOMPARE(scroll, sentScroll);
        // The seven keys are dx, dy, phase, momentumPhase, isSwipe, precise and timestamp.
        QCOMPARE(sentScroll.toUserInfo().size(), 7); // every key is always present
    }

    void keyDownReaderToleratesMissingAndMistypedValues_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<std::optional<quint16>>("keyCode");
        QTest::addColumn<QString>("characters");

        // A key code is accepted only as an integer from 0 to 65535, whether stored signed or
        // unsigned. Text and doubles are rejected even when their value is 51, and characters are
        // read only from a string.
        QTest::newRow("delete key as a plain int")
            << QVariantMap{{"keyCode", 51}, {"characters", QString()}} << std::optional<quint16>(51) << QString();
        QTest::newRow("largest key code")
            << QVariantMap{{"keyCode", 65535u}} << std::optional<quint16>(65535) << QString();
        // An out-of-range key code does not stop the characters being read: this row still yields
        // "x".
        QTest::newRow("key code beyond 16 bits")
            << QVariantMap{{"keyCode", 65536}, {"characters", "x"}} << std::optional<quint16>() << QString("x");
        QTest::newRow("negative key code") << QVariantMap{{"keyCode", -1}} << std::optional<quint16>() << QString();
        QTest::newRow("key code as text") << QVariantMap{{"keyCode", "51"}} << std::optional<quint16>() << QString();
        QTest::newRow("key code as double") << QVariantMap{{"keyCode", 51.0}} << std::optional<quint16>() << QString();
        QTest::newRow("characters as a number")
            << QVariantMap{{"keyCode", 0}, {"characters", 7}} << std::optional<quint16>(0) << QString();
        // With an empty map, the key code is absent and the characters are an empty string.
        QTest::newRow("empty payload") << QVariantMap{} << std::optional<quint16>() << QString();
    }

    void keyDownReaderToleratesMissingAndMistypedValues()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(std::optional<quint16>, keyCode);
        QFETCH(QString, characters);
        const auto payload = OverlayKeyDownPayload::read(userInfo);
        QCOMPARE(payload.keyCode, keyCode);
        QCOMPARE(payload.characters, characters);
    }

    void scrollReaderTakesDefaultsForUnreadableValues()
    {
        // Every entry has the wrong type or an unusable value. Booleans are not taken from 1 or
        // "true", and phases are not taken from -8 or text. The result is therefore the
        // default-constructed payload.
        const QVariantMap garbage{{"dx", "wide"},
                                  {"dy", true},
                                  {"phase", -8},
                                  {"momentumPhase", "4"},
                                  {"isSwipe", 1},
                                  {"precise", "true"},
                                  {"timestamp", QVariantList{1}}};
        QCOMPARE(OverlayScrollWheelPayload::read(garbage), OverlayScrollWheelPayload());
        QCOMPARE(OverlayScrollWheelPayload::read({}), OverlayScrollWheelPayload());

        // Whole numbers are numbers too.
        const auto wheel = OverlayScrollWheelPayload::read({{"dx", 3}, {"dy", qint64(-2)}, {"timestamp", 10u}});
        QCOMPARE(wheel.dx, 3.0);
        QCOMPARE(wheel.dy, -2.0);
        QCOMPARE(wheel.timestamp, 10.0);
    }

    void scrollPhaseBitsTellEndingAndMomentum_data()
    {
        QTest::addColumn<QVariant>("phase");
        QTest::addColumn<QVariant>("momentumPhase");
        QTest::addColumn<bool>("ending");
        QTest::addColumn<bool>("momentum");

        // As the rows show, a phase is ending when bit 8 or bit 16 is set, even alongside other
        // bits; 1, 4 and 32 alone are not ending. A nonzero momentumPhase such as 4 or 8 means
        // momentum, and 0 means none.
        QTest::newRow("absent phase is not ending") << QVariant() << QVariant() << false << false;
        QTest::newRow("began") << QVariant(1) << QVariant(0) << false << false;
        QTest::newRow("changed with momentum") << QVariant(4) << QVariant(4) << false << true;
        QTest::newRow("ended") << QVariant(8) << QVariant(0) << true << false;
        QTest::newRow("cancelled") << QVariant(16) << QVariant(0) << true << false;
        QTest::newRow("ended among other bits") << QVariant(8 | 4) << QVariant(0) << true << false;
        QTest::newRow("may begin") << QVariant(32) << QVariant(0) << false << false;
        QTest::newRow("momentum ending") << QVariant(0) << QVariant(8) << false << true;
    }

    void scrollPhaseBitsTellEndingAndMomentum()
    {
        QFETCH(QVariant, phase);
        QFETCH(QVariant, momentumPhase);
        QFETCH(bool, ending);
        QFETCH(bool, momentum);
        QVariantMap info;
        // An invalid QVariant in the table means the key is left out of the map, not stored as an
        // invalid value.
        if (phase.isValid())
            info.insert("phase", phase);
        if (momentumPhase.isValid())
            info.insert("momentumPhase", momentumPhase);
        const auto payload = OverlayScrollWheelPayload::read(info);
        QCOMPARE(payload.isEnding(), ending);
        QCOMPARE(payload.hasMomentum(), momentum);
    }

    void navigateDeltaReadsAsASignedIntegerOrZero_data()
    {
        QTest::addColumn<QVariant>("delta");
        QTest::addColumn<qint64>("expected");
        // A delta counts only if it is a signed or unsigned integer that fits in qint64. Missing
        // values, text, fractions and the largest quint64 all read as 0, so 0 also stands for "no
        // page move".
        QTest::newRow("previous") << QVariant(-1) << qint64(-1);
        QTest::newRow("next") << QVariant(qint64(1)) << qint64(1);
        QTest::newRow("unsigned next") << QVariant(1u) << qint64(1);
        QTest::newRow("missing") << QVariant() << qint64(0);
        QTest::newRow("text") << QVariant("1") << qint64(0);
        QTest::newRow("fraction") << QVariant(0.5) << qint64(0);
        QTest::newRow("too large for a signed value")
            << QVariant::fromValue(std::numeric_limits<quint64>::max()) << qint64(0);
    }

    void navigateDeltaReadsAsASignedIntegerOrZero()
    {
        QFETCH(QVariant, delta);
        QFETCH(qint64, expected);
        QVariantMap info;
        if (delta.isValid())
            info.insert("delta", delta);
        QCOMPARE(OverlayNavigatePagePayload::read(info).delta, expected);
    }

    void permissionRequestsCarryOnlyTheKindItself_data()
    {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<std::optional<SetupPermissionKind>>("kind");

        // There is one row per kind, named by its raw text, carrying the object that
        // permissionKindObject makes for it.
        for (const auto kind : allSetupPermissionKinds())
            QTest::addRow("%s", qPrintable(toString(kind)))
                << Notifications::permissionKindObject(kind) << std::optional<SetupPermissionKind>(kind);
        QTest::newRow("no object") << QVariant() << std::optional<SetupPermissionKind>();
        // The kind's text, a bare number and a list holding the text are all rejected. Only the
        // value from permissionKindObject reads back as a kind.
        QTest::newRow("the kind's text") << QVariant("accessibility") << std::optional<SetupPermissionKind>();
        QTest::newRow("the kind's number") << QVariant(2) << std::optional<SetupPermissionKind>();
        QTest::newRow("another object") << QVariant(QStringList{"accessibility"})
                                        << std::optional<SetupPermissionKind>();
    }

    void permissionRequestsCarryOnlyTheKindItself()
    {
        QFETCH(QVariant, object);
        QFETCH(std::optional<SetupPermissionKind>, kind);

        test::SimFixture f;
        QStringList requested;
        auto observation =
            f.notifications.observe(Notifications::openPermissionSetupRequested(), nullptr, [&](const Notification& n) {
                // Only recognised kinds are appended, so an unrecognised object leaves the list
                // empty.
                if (const auto k = Notifications::permissionKind(n.object))
                    requested.append(toString(*k));
            });
        // The request is posted with an object and no userInfo; the kind travels in the object
        // alone.
        f.notifications.post(Notifications::openPermissionSetupRequested(), object);
        QCOMPARE(requested, kind ? QStringList{toString(*kind)} : QStringList{});
    }

    void permissionKindsReadOnlyTheirExactRawTexts()
    {
        QStringList texts;
        for (const auto kind : allSetupPermissionKinds()) {
            texts.append(toString(kind));
            QCOMPARE(setupPermissionKindFromString(texts.last()), std::optional<SetupPermissionKind>(kind));
        }
        // The texts come out in the order given by allSetupPermissionKinds, and each one parses
        // back to its own kind.
        QCOMPARE(texts, (QStringList{"screenRecording", "inputMonitoring", "accessibility"}));
        // Parsing is case-sensitive and rejects the empty string.
        QVERIFY(!setupPermissionKindFromString(u"Accessibility"));
        QVERIFY(!setupPermissionKindFromString(u""));
        // title gives display text, which differs from the raw text that toString returns.
        QCOMPARE(title(SetupPermissionKind::inputMonitoring), QStringLiteral("Input Monitoring"));
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
