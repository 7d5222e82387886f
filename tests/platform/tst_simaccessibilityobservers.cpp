/*
 * Exercises the simulated accessibility layer of SimDesktop. Observers are created per process and
 * registered for named notifications on that process's application element. They hear
 * postNotification only while attached to the main run loop, and the tests read its result as the
 * number of observers called. Further tests cover the errors registration returns and an observer
 * released during another observer's callback. The last test checks that the workspace announces
 * hiding and unhiding only when the hidden state actually changes.
 */
#include "platform/sim/SimDesktop.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using platform::Accessibility;
using platform::AccessibilityError;

namespace {

// Logs each call into the QStringList given as the reference value.
void logging(Accessibility::ObserverRef observer, const platform::AccessibilityElement& element,
             const QString& notification, void* refcon)
{
    // Each entry holds the observer ref, the element's process ID and the notification name, so
    // the test can check exactly which observer heard what.
    static_cast<QStringList*>(refcon)->append(
        QStringLiteral("o%1 %2 %3").arg(observer).arg(element.processID()).arg(notification));
}

// The observer it is handed as reference value releases itself, through the desktop below.
sim::SimAccessibility* releasingAx = nullptr;
void releasing(Accessibility::ObserverRef, const platform::AccessibilityElement&, const QString&, void* refcon)
{
    // refcon must point to an ObserverRef, because refcon already carries the ref. releasingAx
    // must be set before any notification reaches this callback.
    releasingAx->releaseObserver(*static_cast<Accessibility::ObserverRef*>(refcon));
}

// Launches an application under name, with a bundle identifier built from the lowercased name, and
// returns its process ID.
platform::ProcessID launch(sim::SimDesktop& desktop, const QString& name)
{
    platform::RunningApplication app;
    app.localizedName = name;
    app.bundleIdentifier = QStringLiteral("com.example.") + name.toLower();
    return desktop.workspace().launch(app);
}

} // namespace

class TestSimAccessibilityObservers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notificationsReachAttachedRegisteredObservers()
    {
        sim::SimDesktop desktop;
        auto& ax = desktop.accessibility();
        const auto pid = launch(desktop, QStringLiteral("Mail"));
        QStringList seen;
        Accessibility::ObserverRef observer = 0;
        QCOMPARE(ax.createObserver(pid, &logging, &observer), AccessibilityError::Success);
        const auto app = ax.createApplication(pid);
        QCOMPARE(ax.addNotification(observer, app, QStringLiteral("AXWindowCreated"), &seen),
                 AccessibilityError::Success);

        // Not on the run loop yet: silent.
        QCOMPARE(ax.postNotification(pid, QStringLiteral("AXWindowCreated")), 0);
        // Attaching starts delivery, but only notifications registered by name are delivered, so
        // the focus change reaches no one.
        ax.addObserverToMainRunLoop(observer);
        QCOMPARE(ax.postNotification(pid, QStringLiteral("AXWindowCreated")), 1);
        QCOMPARE(ax.postNotification(pid, QStringLiteral("AXFocusedWindowChanged")), 0); // not registered
        QCOMPARE(seen, QStringList{QStringLiteral("o%1 %2 AXWindowCreated").arg(observer).arg(pid)});
        // Detaching silences the observer again without releasing it.
        ax.removeObserverFromMainRunLoop(observer);
        QCOMPARE(ax.postNotification(pid, QStringLiteral("AXWindowCreated")), 0);

        ax.releaseObserver(observer);
        ax.releaseObserver(observer); // unknown by now: ignored
        // After one release the live count is zero, while the created count still records the
        // observer that was made.
        QCOMPARE(ax.liveObserverCount(), 0);
        QCOMPARE(ax.createdObserverCount(), 1);
    }

    // Registration is checked against the element's process, the element's kind, rejections
    // arranged per process with setNotificationRejected, and the accessibility permission. Each
    // check returns its own error.
    void registrationsFailAsTheSystemWould()
    {
        sim::SimDesktop desktop;
        auto& ax = desktop.accessibility();
        const auto pid = launch(desktop, QStringLiteral("Mail"));
        const auto other = launch(desktop, QStringLiteral("Notes"));
        QStringList seen;
        Accessibility::ObserverRef observer = 0;
        QCOMPARE(ax.createObserver(pid, &logging, &observer), AccessibilityError::Success);
        // A window element of pid, used to show that a window does not accept this notification.
        const auto window = ax.element(ax.openWindow(pid, {}).element);
        const QString created = QStringLiteral("AXWindowCreated");

        QCOMPARE(ax.addNotification(observer, ax.createApplication(other), created, &seen),
                 AccessibilityError::IllegalArgument); // another process's element
        QCOMPARE(ax.addNotification(observer, window, created, &seen), AccessibilityError::NotificationUnsupported);
        ax.setNotificationRejected(pid, created, AccessibilityError::CannotComplete);
        QCOMPARE(ax.addNotification(observer, ax.createApplication(pid), created, &seen),
                 AccessibilityError::CannotComplete);
        desktop.permissions().setAccessibility(false);
        QCOMPARE(ax.addNotification(observer, ax.createApplication(pid), QStringLiteral("AXMainWindowChanged"), &seen),
                 AccessibilityError::APIDisabled);

        // An arranged creation failure leaves the out-reference at zero and adds no live observer,
        // so pid still has exactly one.
        ax.setObserverCreationFailure(AccessibilityError::Failure);
        Accessibility::ObserverRef refused = 0;
        QCOMPARE(ax.createObserver(pid, &logging, &refused), AccessibilityError::Failure);
        QCOMPARE(refused, 0u);
        QCOMPARE(ax.liveObserverCount(pid), 1);
    }

    void anObserverReleasedDuringANotificationHearsNoMore()
    {
        sim::SimDesktop desktop;
        auto& ax = desktop.accessibility();
        // Must be set before any delivery, since the releasing callback dereferences it.
        releasingAx = &ax;
        const auto pid = launch(desktop, QStringLiteral("Mail"));
        Accessibility::ObserverRef first = 0;
        Accessibility::ObserverRef second = 0;
        QCOMPARE(ax.createObserver(pid, &releasing, &first), AccessibilityError::Success);
        QCOMPARE(ax.createObserver(pid, &releasing, &second), AccessibilityError::Success);
        // The first observer's callback releases the second one.
        ax.addNotification(first, ax.createApplication(pid), QStringLiteral("AXWindowCreated"), &second);
        ax.addNotification(second, ax.createApplication(pid), QStringLiteral("AXWindowCreated"), &second);
        ax.addObserverToMainRunLoop(first);
        ax.addObserverToMainRunLoop(second);
        // Both callbacks release the second observer. A count of 1 relies on the first being
        // called before the second, so the second, released mid-delivery, is skipped.
        QCOMPARE(ax.postNotification(pid, QStringLiteral("AXWindowCreated")), 1);
        QCOMPARE(ax.liveObserverCount(), 1);
    }

    // setHidden emits only when a running process changes hidden state, and the emitted
    // application already carries its new state.
    void hidingIsAnnouncedOncePerChange()
    {
        sim::SimDesktop desktop;
        auto& workspace = desktop.workspace();
        const auto pid = launch(desktop, QStringLiteral("Mail"));
        QSignalSpy hidden(&workspace, &platform::Workspace::didHideApplication);
        QSignalSpy shown(&workspace, &platform::Workspace::didUnhideApplication);
        workspace.setHidden(pid, true);
        workspace.setHidden(pid, true);
        workspace.setHidden(pid + 100, true); // not running
        QCOMPARE(hidden.size(), 1);
        QVERIFY(hidden.first().first().value<platform::RunningApplication>().isHidden);
        workspace.setHidden(pid, false);
        QCOMPARE(shown.size(), 1);
        QVERIFY(workspace.runningApplication(pid)->isHidden == false);
    }
};

QTEST_GUILESS_MAIN(TestSimAccessibilityObservers)
#include "tst_simaccessibilityobservers.moc"
