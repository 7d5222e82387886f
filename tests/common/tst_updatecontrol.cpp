/*
 * Tests the update controls against a simulated updater. UpdateStartupPolicy decides from the
 * build kind and the bundle information whether an updater may start at all. UpdateController
 * starts the updater, keeps the version on offer and drives installation. QuilloraUpdateButton
 * shows that state and turns a click into installNow. Each test builds a SimFixture whose desktop
 * updater records its actions as strings, so expected call sequences are compared as string lists.
 * Updates are announced through deliverUpdate on the simulated updater; the controller's change
 * signals then let the button follow without being polled.
 */
#include "common/QuilloraUpdateButton.h"
#include "common/UpdateController.h"
#include "common/UpdateStartupPolicy.h"
#include "support/SimFixture.h"
#include "support/TranslatedInterface.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace quillora;

namespace {

// Taken from platform::Updater itself, so the test maps use exactly the key the policy looks up.
const QString feedKey = QString::fromLatin1(platform::Updater::feedAddressKey);
// Per the table below, only a boolean true under this key blocks the start; text or a number under
// it is ignored.
const QString localDevelopmentKey = QStringLiteral("QuilloraLocalDevelopment");

// The smallest bundle information the policy accepts: a release map holding only a non-empty
// string feed address.
QVariantMap releaseInfo()
{
    return {{feedKey, QStringLiteral("https://updates.example.invalid/appcast.xml")}};
}

platform::UpdateItem item(const QString& version)
{
    return {version, version + QStringLiteral(".1")};
}

} // namespace

class TestUpdateControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // canStart is true only for a non-debug build whose map holds a non-empty feed address stored
    // as a string, with no local-development flag set to boolean true. A QUrl under the feed key,
    // an empty string, a missing key or an empty map all refuse.
    void startupPolicy_data()
    {
        QTest::addColumn<bool>("isDebugBuild");
        QTest::addColumn<QVariantMap>("bundleInfo");
        QTest::addColumn<bool>("canStart");
        const QString feed = QStringLiteral("https://updates.example.invalid/appcast.xml");
        QTest::newRow("release build with a feed") << false << QVariantMap{{feedKey, feed}} << true;
        QTest::newRow("debug build") << true << QVariantMap{{feedKey, feed}} << false;
        QTest::newRow("local development true")
            << false << QVariantMap{{feedKey, feed}, {localDevelopmentKey, true}} << false;
        QTest::newRow("local development false")
            << false << QVariantMap{{feedKey, feed}, {localDevelopmentKey, false}} << true;
        QTest::newRow("local development as text does not count")
            << false << QVariantMap{{feedKey, feed}, {localDevelopmentKey, QStringLiteral("YES")}} << true;
        QTest::newRow("local development as number does not count")
            << false << QVariantMap{{feedKey, feed}, {localDevelopmentKey, 1}} << true;
        QTest::newRow("empty feed address") << false << QVariantMap{{feedKey, QString()}} << false;
        QTest::newRow("feed address of another type")
            << false << QVariantMap{{feedKey, QVariant::fromValue(QUrl(feed))}} << false;
        QTest::newRow("no feed address") << false << QVariantMap{{localDevelopmentKey, false}} << false;
        QTest::newRow("no bundle information") << false << QVariantMap() << false;
    }

    // The policy is a pure function of its two arguments, so no fixture is needed.
    void startupPolicy()
    {
        QFETCH(bool, isDebugBuild);
        QFETCH(QVariantMap, bundleInfo);
        QFETCH(bool, canStart);
        QCOMPARE(UpdateStartupPolicy::canStart(isDebugBuild, bundleInfo), canStart);
    }

    // calls is the recorder's full action list after one user-requested check. With automatic
    // checks on, the background check is recorded before the user check; a refused policy records
    // nothing; a failed start records only the failure and then no checks at all.
    void startingTheUpdater_data()
    {
        QTest::addColumn<QVariantMap>("bundleInfo");
        QTest::addColumn<bool>("automaticChecks");
        QTest::addColumn<bool>("startSucceeds");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("hasUpdater");
        QTest::newRow("allowed, automatic checks on")
            << releaseInfo() << true << true
            << QStringList{"updater-start", "updater-check-background", "updater-check-user"} << true;
        QTest::newRow("allowed, automatic checks off")
            << releaseInfo() << false << true << QStringList{"updater-start", "updater-check-user"} << true;
        QTest::newRow("refused by the policy") << QVariantMap() << true << true << QStringList() << false;
        QTest::newRow("updater cannot start")
            << releaseInfo() << true << false << QStringList{"updater-start failed"} << false;
    }

    void startingTheUpdater()
    {
        QFETCH(QVariantMap, bundleInfo);
        QFETCH(bool, automaticChecks);
        QFETCH(bool, startSucceeds);
        QFETCH(QStringList, calls);
        QFETCH(bool, hasUpdater);

        test::SimFixture f;
        auto& updater = f.desktop.updater();
        updater.setAutomaticallyChecksForUpdates(automaticChecks);
        // Set before the controller is built, since the constructor is what starts the updater.
        updater.setStartSucceeds(startSucceeds);
        UpdateController controller(*f.platform().updater, false, bundleInfo);
        controller.checkForUpdates(); // the settings form's "Check for Updates"
        QCOMPARE(f.desktop.recorder().actions(), calls);
        // The updater controller exists, and the controller is installed as the updater's
        // delegate, exactly when the start was allowed and succeeded.
        QCOMPARE(controller.updaterController() != nullptr, hasUpdater);
        QCOMPARE(updater.delegate() == &controller, hasUpdater);
        // No update has been delivered, so whatever happened at start-up nothing is ready or
        // installing.
        QVERIFY(!controller.readyVersion());
        QVERIFY(!controller.isInstalling());
        QVERIFY(!controller.hasImmediateInstall());
    }

    // Each delivered update replaces the ready version and emits readyVersionChanged and
    // immediateInstallHandlerChanged once. The recorder is cleared before installNow so the
    // comparison sees only the install call, which names the newest version.
    void callbacksPublishTheVersionAndTheAction()
    {
        test::SimFixture f;
        auto& updater = f.desktop.updater();
        UpdateController controller(updater, false, releaseInfo());
        QSignalSpy version(&controller, &UpdateController::readyVersionChanged);
        QSignalSpy handler(&controller, &UpdateController::immediateInstallHandlerChanged);

        // deliverUpdate returns whether the announcement reached the controller; compare the
        // unverified case below, where it returns false.
        QVERIFY(updater.deliverUpdate(item(QStringLiteral("2.4.1"))));
        QCOMPARE(controller.readyVersion(), std::optional<QString>(QStringLiteral("2.4.1")));
        QVERIFY(controller.hasImmediateInstall());
        QCOMPARE(version.count(), 1);
        QCOMPARE(handler.count(), 1);

        // A second announcement replaces both: installing now installs the newer one.
        QVERIFY(updater.deliverUpdate(item(QStringLiteral("2.5.0"))));
        QCOMPARE(controller.readyVersion(), std::optional<QString>(QStringLiteral("2.5.0")));
        QCOMPARE(handler.count(), 2);
        f.desktop.recorder().clear();
        controller.installNow();
        QCOMPARE(f.desktop.recorder().actions(), QStringList{"updater-install-now 2.5.0"});
    }

    // installNow does nothing while no update is on offer, and only the first call after one
    // arrives asks the updater for an immediate install; isInstallingChanged fires once.
    void installNowRunsOnce()
    {
        test::SimFixture f;
        auto& updater = f.desktop.updater();
        UpdateController controller(updater, false, releaseInfo());
        QSignalSpy installing(&controller, &UpdateController::isInstallingChanged);
        controller.installNow(); // nothing on offer yet
        QVERIFY(!controller.isInstalling());
        QCOMPARE(updater.immediateInstallCount(), 0);

        updater.deliverUpdate(item(QStringLiteral("2.4.1")));
        controller.installNow();
        controller.installNow();
        QCOMPARE(updater.immediateInstallCount(), 1);
        QVERIFY(controller.isInstalling());
        QCOMPARE(installing.count(), 1);
    }

    void frameworkInstallingMarksTheInstall()
    {
        test::SimFixture f;
        auto& updater = f.desktop.updater();
        UpdateController controller(updater, false, releaseInfo());
        updater.deliverUpdate(item(QStringLiteral("2.4.1")));
        // The updater beginning the install on its own marks the controller as installing, so a
        // later installNow is not passed on.
        updater.beginInstalling(item(QStringLiteral("2.4.1")));
        QVERIFY(controller.isInstalling());
        controller.installNow(); // the framework is at it already
        QCOMPARE(updater.immediateInstallCount(), 0);
    }

    void unverifiedUpdatesNeverReachTheController()
    {
        test::SimFixture f;
        auto& updater = f.desktop.updater();
        UpdateController controller(updater, false, releaseInfo());
        // The false second argument delivers the update as unverified: it is discarded by the
        // updater before the controller hears of it.
        QVERIFY(!updater.deliverUpdate(item(QStringLiteral("6.6.6")), false));
        QVERIFY(!controller.readyVersion());
        QVERIFY(!controller.hasImmediateInstall());
        QCOMPARE(f.desktop.recorder().actions().last(), QStringLiteral("updater-discard-unverified 6.6.6"));
    }

    void buttonFollowsTheController()
    {
        test::SimFixture f;
        auto& updater = f.desktop.updater();
        UpdateController controller(updater, false, releaseInfo());
        QWidget window;
        // Parented to window, which owns and deletes it.
        auto* button = new QuilloraUpdateButton(controller, &window);
        window.show();
        // Hidden while no update is ready, even inside a shown window.
        QVERIFY(!button->isVisible());

        updater.deliverUpdate(item(QStringLiteral("2.4.1")));
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Update"));
        QCOMPARE(button->toolTip(), QStringLiteral("Install Quillora 2.4.1 and relaunch"));

        // The click runs installNow: the label switches to "Installing…" and the button disables,
        // so the second click adds no second install.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Installing…"));
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(updater.immediateInstallCount(), 1);
    }

    // An empty version falls back to a generic tooltip. Placeholder-like text inside the version
    // is inserted literally and not expanded again.
    void tooltipTexts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("known version") << "3.0"
                                       << "Install Quillora 3.0 and relaunch";
        QTest::newRow("no display version") << ""
                                            << "Install the downloaded update and relaunch Quillora";
        QTest::newRow("placeholder in the version is kept as is") << "1.0 %@ %lld"
                                                                  << "Install Quillora 1.0 %@ %lld and relaunch";
    }

    void tooltipTexts()
    {
        QFETCH(QString, version);
        QFETCH(QString, tooltip);
        test::SimFixture f;
        UpdateController controller(f.desktop.updater(), false, releaseInfo());
        QuilloraUpdateButton button(controller);
        f.desktop.updater().deliverUpdate(item(version));
        // helpText and toolTip carry the same text.
        QCOMPARE(button.helpText(), tooltip);
        QCOMPARE(button.toolTip(), tooltip);
    }

    void textsFollowTheInterfaceLanguage()
    {
        // A strings-file table of "source" = "translation"; pairs; the %@ in the translated
        // template takes the version.
        test::TranslatedInterface german(QByteArrayLiteral(
            "\"Update\" = \"Aktualisieren\";\n\"Installing…\" = \"Wird installiert …\";\n"
            "\"Install Quillora %@ and relaunch\" = \"Quillora %@ installieren und neu starten\";\n"));
        test::SimFixture f;
        UpdateController controller(f.desktop.updater(), false, releaseInfo());
        QuilloraUpdateButton button(controller);
        f.desktop.updater().deliverUpdate(item(QStringLiteral("2.4.1")));
        QCOMPARE(button.text(), QStringLiteral("Aktualisieren"));
        QCOMPARE(button.toolTip(), QStringLiteral("Quillora 2.4.1 installieren und neu starten"));
        controller.installNow();
        QCOMPARE(button.text(), QStringLiteral("Wird installiert …"));
    }

    void buttonDrawsATintedRoundedLabel()
    {
        test::SimFixture f;
        UpdateController controller(f.desktop.updater(), false, releaseInfo());
        QuilloraUpdateButton button(controller);
        QPalette palette = button.palette();
        // A known accent colour, so the tint can be checked by its blue channel.
        palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
        button.setPalette(palette);
        f.desktop.updater().deliverUpdate(item(QStringLiteral("2.4.1")));
        button.resize(button.sizeHint());

        const QFontMetricsF metrics(button.labelFont());
        // The size hint is the label's advance rounded up plus 8 on each side, and its line height
        // rounded up plus 4 above and below.
        QCOMPARE(button.width(), qCeil(metrics.horizontalAdvance(QStringLiteral("Update"))) + 8 + 8);
        QCOMPARE(button.height(), qCeil(metrics.height()) + 4 + 4);
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Pixel (0, 0) lies outside the rounded corner, so nothing is painted there.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // the rounded corner
        // x = 3 is inside the 8-wide left padding at mid-height: only the background tint shows,
        // the accent at about 31 of 255 alpha, with a tolerance of 2.
        const QColor padding = image.pixelColor(3, button.height() / 2);
        QVERIFY2(qAbs(padding.alpha() - 31) <= 2, qPrintable(QString::number(padding.alpha())));
        QCOMPARE(padding.blue(), 255);
        int accentInk = 0; // the label is drawn in the accent colour
        // Scans only the label area inside the padding, counting nearly opaque pixels; more than
        // 20 of them show the label was drawn there.
        for (int x = 8; x < button.width() - 8; ++x)
            for (int y = 4; y < button.height() - 4; ++y)
                if (image.pixelColor(x, y).alpha() > 200)
                    ++accentInk;
        QVERIFY(accentInk > 20);
    }
};

QTEST_MAIN(TestUpdateControl)
#include "tst_updatecontrol.moc"
