/*
 * Checks that the login-item controller registers or unregisters only when the simulated system
 * status calls for it, and that a refused registration is silent and gets retried on the next
 * call. Each case builds its own SimFixture, sets the simulated login-item status, wraps the
 * platform's login items in a LoginItemController, and compares the actions the fixture's recorder
 * logged.
 */
#include "common/LoginItemController.h"
#include "support/SimFixture.h"

#include <QTest>

using namespace quillora;
using platform::LoginItemStatus;

// The status must be a registered metatype before it can be a QTest data column.
Q_DECLARE_METATYPE(platform::LoginItemStatus)

class TestLoginItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Enabling registers unless the item is already enabled. Disabling unregisters only from the
    // enabled state, so the other three statuses record nothing.
    void callsFollowTheSystemStatus_data()
    {
        QTest::addColumn<LoginItemStatus>("status");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("calls");

        const QStringList none;
        const QStringList reg{"login-item register"};
        const QStringList unreg{"login-item unregister"};
        QTest::newRow("enable while enabled") << LoginItemStatus::enabled << true << none;
        QTest::newRow("enable while not registered") << LoginItemStatus::notRegistered << true << reg;
        // A pending approval does not count as enabled, so enabling registers again rather than
        // waiting.
        QTest::newRow("enable while waiting for approval asks again")
            << LoginItemStatus::requiresApproval << true << reg;
        QTest::newRow("enable while not found") << LoginItemStatus::notFound << true << reg;
        QTest::newRow("disable while enabled") << LoginItemStatus::enabled << false << unreg;
        QTest::newRow("disable while not registered") << LoginItemStatus::notRegistered << false << none;
        QTest::newRow("disable while waiting for approval") << LoginItemStatus::requiresApproval << false << none;
        QTest::newRow("disable while not found") << LoginItemStatus::notFound << false << none;
    }

    void callsFollowTheSystemStatus()
    {
        QFETCH(LoginItemStatus, status);
        QFETCH(bool, enable);
        QFETCH(QStringList, calls);

        test::SimFixture f;
        f.desktop.loginItems().setStatus(status);
        LoginItemController controller(*f.platform().loginItems);
        controller.setEnabled(enable);
        // An empty expected list means the controller made no system call at all.
        QCOMPARE(f.desktop.recorder().actions(), calls);
    }

    void aRefusalIsQuietAndTheNextCallTriesAgain()
    {
        test::SimFixture f;
        auto& items = f.desktop.loginItems();
        LoginItemController controller(*f.platform().loginItems);

        // While failing, registration is refused and the status stays notRegistered. The
        // controller raises nothing, and the test goes straight on.
        items.setFailing(true);
        controller.setEnabled(true);
        QCOMPARE(items.status(), LoginItemStatus::notRegistered);

        items.setFailing(false);
        // With approval required, a successful register leaves the status at requiresApproval
        // instead of enabled.
        items.setRequiresApproval(true);
        controller.setEnabled(true);
        QCOMPARE(items.status(), LoginItemStatus::requiresApproval);
        controller.setEnabled(true); // still waiting for approval: asked again
        // The refused attempt is still recorded, which makes three registers: the failed one, the
        // one awaiting approval, and the repeat.
        QCOMPARE(f.desktop.recorder().take(),
                 (QStringList{"login-item register", "login-item register", "login-item register"}));
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
