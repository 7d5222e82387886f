#include "common/AppLanguage.h"
#include "keymap/KeymapAccessibilityLink.h"
#include "keymap/KeymapHeaderContent.h"
#include "keymap/KeymapHeaderLayout.h"

#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include "common/Notifications.h"

#include <QTest>

using namespace quillora;

using Toggle = KeymapHeaderContent::Toggle;
Q_DECLARE_METATYPE(KeymapMode)
Q_DECLARE_METATYPE(AppLanguage)
Q_DECLARE_METATYPE(KeymapHeaderContent::Toggle)

class TestKeymapHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutPutsTheToggleBesideThePillAsTallAsIt()
    {
        const KeymapHeaderLayout layout;
        const QSizeF pill(310, 44);
        QCOMPARE(layout.sizeThatFits({}), QSizeF(0, 0));
        QVERIFY(layout.placeSubviews(QRectF(0, 0, 100, 100), {}).isEmpty());

        // Without a toggle (apps or zen mode) the header is exactly the pill.
        QCOMPARE(layout.sizeThatFits({pill}), pill);
        const auto alone = layout.placeSubviews(QRectF(5, 7, 400, 60), {pill});
        QCOMPARE(alone.value(0), std::optional<QRectF>(QRectF(5, 7, 310, 44)));

        // A toggle adds the spacing and a square of the pill's height, whatever its own ideal size.
        const QList<QSizeF> two{pill, QSizeF(20, 90), QSizeF(30, 30)};
        QCOMPARE(layout.sizeThatFits(two), QSizeF(310 + 8 + 44, 44));
        const auto frames = layout.placeSubviews(QRectF(5, 7, 400, 60), two);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[1], std::optional<QRectF>(QRectF(5 + 310 + 8, 7, 44, 44)));
        QVERIFY(!frames[2].has_value());
    }

    void detailCountsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one running") << KeymapMode::apps << qint64(1) << AppLanguage::EnglishUS
                                     << QStringLiteral("1 app running");
        QTest::newRow("two running") << KeymapMode::apps << qint64(2) << AppLanguage::EnglishUS
                                     << QStringLiteral("2 apps running");
        QTest::newRow("none running") << KeymapMode::apps << qint64(0) << AppLanguage::EnglishUS
                                      << QStringLiteral("0 apps running");
        QTest::newRow("one assigned") << KeymapMode::favorites << qint64(1) << AppLanguage::EnglishUS
                                      << QStringLiteral("1 app assigned");
        QTest::newRow("many assigned") << KeymapMode::favorites << qint64(12) << AppLanguage::EnglishUS
                                       << QStringLiteral("12 apps assigned");
        QTest::newRow("one window") << KeymapMode::windows << qint64(1) << AppLanguage::EnglishUS
                                    << QStringLiteral("1 window");
        QTest::newRow("three windows") << KeymapMode::windows << qint64(3) << AppLanguage::EnglishUS
                                       << QStringLiteral("3 windows");
        // Counts beyond 32 bits are not cut short.
        QTest::newRow("64-bit") << KeymapMode::windows << qint64(5000000000) << AppLanguage::EnglishUS
                                << QStringLiteral("5000000000 windows");
        QTest::newRow("zen") << KeymapMode::zen << qint64(4) << AppLanguage::EnglishUS
                             << QStringLiteral("No assignments");
        QTest::newRow("german") << KeymapMode::apps << qint64(2) << AppLanguage::German
                                << QStringLiteral("2 Apps aktiv");
        QTest::newRow("german zen") << KeymapMode::zen << qint64(0) << AppLanguage::German
                                    << QStringLiteral("Keine Zuweisungen");
    }

    void detailCountsInTheInterfaceLanguage()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(qint64, count);
        QFETCH(AppLanguage, language);
        QFETCH(QString, expected);
        test::ShippedInterface interface;
        interface.localization().setLanguage(language);
        QCOMPARE(KeymapHeaderContent::detailText(mode, count), expected);
    }

    void pageIndicatorAndToggleFollowTheMode()
    {
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 0, 1), QString());
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 0, 2), QStringLiteral("1 / 2"));
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::windows, 1, 2), QStringLiteral("2 / 2"));
        QCOMPARE(KeymapHeaderContent::pageIndicatorText(KeymapMode::apps, 0, 3), QString());

        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::windows, false, false), Toggle::windowPreviews);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, true, true), Toggle::fullFavoriteKeyboard);
        // Without the transparent frame there is no full-keyboard toggle, whatever the bindings.
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, false, true), Toggle::none);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::favorites, true, false), Toggle::none);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::apps, true, true), Toggle::none);
        QCOMPARE(KeymapHeaderContent::toggleFor(KeymapMode::zen, true, true), Toggle::none);
    }

    void contentFollowsTheModel()
    {
        test::ShippedInterface interface;
        test::KeymapModelFixture x;
        x.prepareFront(QStringLiteral("Notes"), 2);
        KeymapModel& model = *x.model;
        QVERIFY(model.mode() == KeymapMode::windows);

        KeymapHeaderContent windows = KeymapHeaderContent::of(model, false);
        QCOMPARE(windows.iconSymbol, QString()); // the application's icon
        QCOMPARE(windows.title, QStringLiteral("Notes"));
        QCOMPARE(windows.detail, QStringLiteral("2 windows"));
        QCOMPARE(windows.pageIndicator, QString());
        QCOMPARE(windows.toggle, Toggle::windowPreviews);
        QCOMPARE(windows.nextModeTitle, title(KeymapMode::apps));

        model.selectMode(KeymapMode::zen);
        const KeymapHeaderContent zen = KeymapHeaderContent::of(model, true);
        QCOMPARE(zen.iconSymbol, QStringLiteral("leaf"));
        QCOMPARE(zen.title, title(KeymapMode::zen));
        QCOMPARE(zen.detail, QStringLiteral("No assignments"));
        QCOMPARE(zen.toggle, Toggle::none);
    }
    void accessibilityWarningAsksOpensTheSettingsAndHides_data()
    {
        QTest::addColumn<bool>("firstAddressRefused");
        QTest::addColumn<QStringList>("opened");
        const QString older =
            QStringLiteral("open-url x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
        const QString newer = QStringLiteral(
            "open-url x-apple.systempreferences:com.apple.Settings.PrivacySecurity.extension?Privacy_Accessibility");
        QTest::newRow("first address opens") << false << QStringList{older};
        QTest::newRow("first address refused") << true << QStringList{older, newer};
    }

    void accessibilityWarningAsksOpensTheSettingsAndHides()
    {
        QFETCH(bool, firstAddressRefused);
        QFETCH(QStringList, opened);
        test::KeymapModelFixture x;
        x.f.desktop.permissions().setAccessibility(false);
        KeymapModel& model = x.makeModel();
        QVERIFY(KeymapHeaderContent::of(model, false).showsAccessibilityWarning);
        int requests = 0;
        const auto observation = x.f.notifications.observe(Notifications::openPermissionSetupRequested(), nullptr,
                                                           [&requests](const Notification&) { ++requests; });
        if (firstAddressRefused)
            x.f.desktop.urlOpener().setRefusedPrefixes(
                {QStringLiteral("x-apple.systempreferences:com.apple.preference.security")});
        int dismissals = 0;
        KeymapAccessibilityLink::activate(model, *x.f.platform().urlOpener, [&dismissals] { ++dismissals; });
        QCOMPARE(requests, 1);
        QCOMPARE(x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")), opened);
        QCOMPARE(dismissals, 1);
    }
};

QTEST_MAIN(TestKeymapHeader)
#include "tst_keymapheader.moc"
