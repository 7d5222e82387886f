/*
 * Drives AppState end to end through a ShellFixture. The fixture's simulated desktop records each
 * platform call as a line of text, and its scheduler runs the main queue's turns by hand, so a
 * test can check what was created, in what order, and what the desktop was asked to do. The
 * helpers at the top read that record and turn overlay notifications into recorded actions, so
 * posts fall among the desktop calls. Tests build the state with makeState or startedState, drive
 * it through settings, permissions, frontmost applications, hot keys and notifications, and call
 * runPending or advance so deferred work lands before they assert. HeldSelection blocks one
 * browser Apple event on a worker thread, so the last test can quit in the middle of a sweep.
 */
#include "base/PixelMemory.h"
#include "catalog/AppStore.h"
#include "common/Notifications.h"
#include "common/OnboardingProgress.h"
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsMonitor.h"
#include "gestures/GestureManager.h"
#include "gestures/MultitouchSupportListener.h"
#include "input/GlobalInputRecoveryController.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapHotkeyMonitor.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "launcher/LaunchpadHotkeyMonitor.h"
#include "launcher/OverlayManager.h"
#include "platform/Platform.h"
#include "platform/VideoPlayback.h"
#include "setup/OnboardingWindowController.h"
#include "setup/SettingsView.h"
#include "setup/SettingsWindowController.h"
#include "shell/AppState.h"
#include "shell/PanelMemoryReturn.h"
#include "support/ShellFixture.h"
#include "switcher/WindowSwitcherHotkeyMonitor.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "tabs/BrowserTabStore.h"
#include "tabs/BrowserTabSwitcherHotkeyMonitor.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

using namespace quillora;
using test::ShellFixture;

namespace {

// Returns the second space-separated field of the most recent "activation-policy " action, so
// "activation-policy regular" gives "regular". When no policy was recorded it returns an empty
// string, which differs from both "regular" and "accessory", so a comparison against either fails.
QString lastPolicy(ShellFixture& f)
{
    const QStringList policies = f.desktop.recorder().actionsWithPrefix(QStringLiteral("activation-policy "));
    return policies.isEmpty() ? QString() : policies.last().section(u' ', 1);
}

// Checks the creation log before touching the accessor, so asking whether the settings window
// shows never creates its controller. The controller is made on first use, and building it here
// would add an entry that the creation-log comparisons would then see.
bool settingsShows(AppState& state)
{
    return state.creationLog().contains(QStringLiteral("settingsWindowController"))
        && state.settingsWindowController().window().isVisible();
}

// Option-Command-Space. Tests that need the launcher's hot key registered store toJson's form of
// it under "launchpadShortcut" before the state is built.
HotKeyShortcut optionCommandSpace()
{
    return HotKeyShortcut{KeyCode::space, ModifierFlag::option | ModifierFlag::command, QStringLiteral("Space")};
}

/// Records the launcher's announcements into the desktop's recorder, so that they fall into
/// place among the desktop actions ("post Quillora.overlayWillHide").
std::vector<NotificationCenter::Observation> recordAnnouncements(ShellFixture& f)
{
    // The caller keeps the returned vector in a local (announcements) for as long as posts should
    // be recorded. Each lambda captures the fixture by reference, so the vector must not outlive
    // f.
    std::vector<NotificationCenter::Observation> observations;
    for (const QString& name :
         {Notifications::overlayWillShow(), Notifications::overlayWillHide(), Notifications::overlayDidHide()}) {
        // Each of the three overlay notifications is recorded as "post " followed by its name, so
        // the text matches the expected lists, such as "post Quillora.overlayWillHide".
        observations.push_back(f.notifications.observe(name, nullptr, [&f](const Notification& note) {
            f.desktop.recorder().record(QStringLiteral("post ") + note.name);
        }));
    }
    return observations;
}

/// The recorded actions without the desktop's handle numbers ("unregister-hotkey k2" reads
/// "unregister-hotkey").
QStringList withoutHandles(const QStringList& actions)
{
    // Matches a space, one lowercase letter and digits that are followed by a space or the end of
    // the line. "unregister-hotkey k2" loses " k2", while "register-hotkey 49 0x900 QLpd/1" keeps
    // every field, since none of them is a lowercase letter followed only by digits. The
    // expression is static, so it is compiled once.
    static const QRegularExpression handle(QStringLiteral(" [a-z][0-9]+(?= |$)"));
    QStringList result;
    // Takes each action by value, so remove edits a copy and the caller's list stays as it was.
    for (QString action : actions)
        result << action.remove(handle);
    return result;
}

/// The recorded actions without the Accessibility observers of the window switcher's window
/// monitoring, which follows whichever application comes to the front.
QStringList withoutWindowObservers(const QStringList& actions)
{
    QStringList result;
    // Drops every action that begins with "ax-observer", whatever follows, for example
    // "ax-observer-release" with a process ID.
    for (const QString& action : actions)
        if (!action.startsWith(QLatin1String("ax-observer")))
            result << action;
    return result;
}

bool tourShows(AppState& state)
{
    // Applies the same guard as settingsShows, for the onboarding controller, so the check never
    // creates the tour window.
    return state.creationLog().contains(QStringLiteral("onboardingWindowController"))
        && state.onboardingWindowController().window().isVisible();
}

/// A Chrome whose first tab selection is held in the browser until the test lets it go, and then
/// answered with an error: a sweep step that waits for its Apple event.
struct HeldSelection final : sim::SimAppleEventTarget {
    // Wraps the simulated browser. Each event except the held one is passed to it unchanged.
    explicit HeldSelection(std::shared_ptr<sim::SimBrowser> b)
        : browser(std::move(b))
    { }

    // Runs on whichever thread delivers the Apple event, which in the threaded test is a work
    // queue, not the main thread. The first event with ID "setd" sets held, notifies and then
    // blocks until release. It then answers with an error instead of forwarding, so the browser
    // never sees that event. Any later "setd" event and every other event go straight to the
    // browser.
    platform::AppleEvents::Event handle(const platform::AppleEvents::Event& event) override
    {
        if (event.eventID == platform::fourCharCode("setd")) {
            std::unique_lock lock(mutex);
            if (!held) {
                held = true;
                changed.notify_all();
                // A wait with a predicate returns at once if release already ran and keeps waiting
                // through spurious wake-ups. The mutex is free while the thread blocks, so isHeld
                // and release can still take it.
                changed.wait(lock, [this] { return released; });
                // After release the step gets errAENoSuchObject, so the sweep sees a failed
                // selection rather than the browser's normal answer.
                return errorReply(platform::AppleEvents::errAENoSuchObject);
            }
        }
        return browser->handle(event);
    }

    // The test polls this from the main thread; the lock pairs with the write in handle on the
    // worker thread.
    bool isHeld()
    {
        const std::lock_guard lock(mutex);
        return held;
    }

    // Sets released under the lock and notifies after unlocking, so the woken handler can take the
    // mutex straight away. The flag, not the notification, decides when the wait in handle ends.
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    std::shared_ptr<sim::SimBrowser> browser;
    std::mutex mutex;
    std::condition_variable changed;
    // Set on the first held event and never reset, so at most one event is held.
    bool held = false;
    // Set by release; this ends the wait in handle and is what the quitting test finally checks.
    bool released = false;
};

} // namespace

// Qt Test slots, each with a fresh ShellFixture. A slot named X_data adds the rows, and QTest runs
// X once per row with QFETCH reading that row's columns.
class TestAppState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Construction

    void createsItsObjectsInOrderAndTheRestOnFirstUse()
    {
        ShellFixture f;
        // makeState builds the AppState without starting it, so only the objects made at
        // construction appear in the log.
        AppState& state = f.makeState();
        // The Keymap's manager takes the shared services, made just before it; the window
        // switcher's manager comes right after it.
        const QStringList constructed{"settings",
                                      "appStore",
                                      "setupPermissions",
                                      "updateController",
                                      "loginItemController",
                                      "overlayManager",
                                      "performanceProfile",
                                      "applicationActivation",
                                      "windowProvider",
                                      "keymapOverlayManager",
                                      "windowSwitcherOverlayManager",
                                      "browserTabSwitcherOverlayManager",
                                      "gestureManager"};
        // An exact comparison: an object made earlier, later or in addition to these would fail
        // here.
        QCOMPARE(state.creationLog(), constructed);
        // Nothing runs before start: no permission polling, no global input.
        QVERIFY(!state.setupPermissions().isStarted());
        QVERIFY(!state.globalInputSafety().isEnabled());

        // start on its own only queues work; runPending runs the queued turns, so the first
        // permission evaluation and the tour's opening both happen before the next comparison.
        state.start();
        f.scheduler.runPending();
        // The first evaluation after start creates the recovery controller; the tour window is
        // made when the first launch opens it.
        const QStringList afterStart = constructed + QStringList{"globalInputRecovery", "onboardingWindowController"};
        QCOMPARE(state.creationLog(), afterStart);

        // Two showSettings calls and a second globalInputRecovery access add exactly one entry.
        // The settings controller is made on its first use, and the recovery controller already
        // exists.
        state.showSettings();
        state.showSettings();
        state.globalInputRecovery();
        QCOMPARE(state.creationLog(), afterStart + QStringList{"settingsWindowController"});
    }

    void appliesTheStoredLoginItemChoiceAtOnceAndOnlyItsChanges()
    {
        ShellFixture f;
        // The stored choice is false while the desktop reports the item enabled, so construction
        // alone unregisters it. take then empties the record for the next check.
        f.defaults.setBool(QStringLiteral("runAtLogin"), false);
        f.desktop.loginItems().setStatus(platform::LoginItemStatus::enabled);
        AppState& state = f.makeState();
        QCOMPARE(f.desktop.recorder().take(), QStringList{"login-item unregister"});

        // Setting true twice records a single register: only a change of value reaches the login
        // items.
        state.settings().setRunAtLogin(true);
        state.settings().setRunAtLogin(true);
        QCOMPARE(f.desktop.recorder().take(), QStringList{"login-item register"});
    }

    void anIncompletePlatformIsRefusedBeforeAnythingIsCreated()
    {
        ShellFixture f;
        // The fixture's bundle is complete, so the failure below comes only from the two cleared
        // members.
        QCOMPARE(platform::missingMembers(f.platform()), QStringList());
        // Every member is a pointer: an empty bundle names each of them, once.
        const QStringList all = platform::missingMembers(platform::Platform{});
        // Counts pointer-sized slots. With every member a pointer, sizeof(Platform) /
        // sizeof(void*) is the member count; for example, 12 members of 8 bytes give 96 / 8 = 12
        // names.
        QCOMPARE(all.size(), int(sizeof(platform::Platform) / sizeof(void*)));
        // Putting the names into a set checks that none repeats: a duplicate would make the set
        // smaller than the list.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());

        platform::Platform incomplete = f.platform();
        // Two members are cleared, so the message has to name both, in one string.
        incomplete.processes = nullptr;
        incomplete.eventTaps = nullptr;
        // Built by hand instead of through the fixture, because the fixture's own platform is
        // complete. Manual mode keeps background work queued until a test runs it.
        const ShellEnvironment environment{incomplete,      f.scheduler, f.scheduler,
                                           f.notifications, f.defaults,  WorkQueue::Mode::Manual};
        QString message;
        try {
            // The constructor throws std::logic_error before anything else is made. If no
            // exception came, message would stay empty and the comparison would fail.
            AppState state(environment, f.localization);
        } catch (const std::logic_error& error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, QStringLiteral("AppState: the platform bundle has no processes, eventTaps"));
    }

    void settingsLanguageDrivesTheInterfaceLanguage()
    {
        ShellFixture f;
        AppState& state = f.makeState();
        // The setting reaches the localization at once, with no turn run; German reads as the code
        // "de".
        state.settings().setLanguage(AppLanguage::German);
        QCOMPARE(toString(f.localization.language()), QStringLiteral("de"));
    }

    // Start-up

    void launchDecidesBetweenTourAndSettings_data()
    {
        // offeredBefore marks the tour as already offered, resumeStep is a saved tour page (empty
        // for none), and permissionMissing denies Accessibility only.
        QTest::addColumn<bool>("offeredBefore");
        QTest::addColumn<QString>("resumeStep");
        QTest::addColumn<bool>("permissionMissing");
        QTest::addColumn<bool>("expectTour");
        QTest::addColumn<bool>("expectSettings");

        QTest::newRow("first launch, all granted: tour") << false << QString() << false << true << false;
        QTest::newRow("first launch, permission missing: tour only") << false << QString() << true << true << false;
        QTest::newRow("later launch, permission missing: settings") << true << QString() << true << false << true;
        QTest::newRow("later launch, all granted: nothing") << true << QString() << false << false << false;
        // A saved resume step reopens the tour even on a later launch, and even with a permission
        // missing, instead of opening settings.
        QTest::newRow("later launch, tour unfinished: tour")
            << true << QStringLiteral("windows") << true << true << false;
        // A saved step reopens the tour with every permission granted too.
        QTest::newRow("later launch, tour on the launcher: tour")
            << true << QStringLiteral("launcher") << false << true << false;
    }

    void launchDecidesBetweenTourAndSettings()
    {
        QFETCH(bool, offeredBefore);
        QFETCH(QString, resumeStep);
        QFETCH(bool, permissionMissing);
        QFETCH(bool, expectTour);
        QFETCH(bool, expectSettings);

        ShellFixture f;
        // tourAlreadyOffered makes this a later launch. The resume step is stored under the tour's
        // own key only when the row gives one.
        if (offeredBefore)
            f.tourAlreadyOffered();
        if (!resumeStep.isEmpty())
            f.defaults.setString(OnboardingProgress::resumeStepKey(), resumeStep);
        f.desktop.permissions().setAccessibility(!permissionMissing);
        AppState& state = f.makeState();

        state.start();
        // start records the initial tour as presented whatever it decides, so every row reads true
        // here.
        QCOMPARE(f.defaults.boolValue(QStringLiteral("didPresentInitialOnboarding")), std::optional<bool>(true));
        // Whether the tour will show is decided inside start, before either window opens.
        QCOMPARE(state.showingOnboarding(), expectTour);
        QVERIFY(!settingsShows(state) && !tourShows(state)); // the windows open on the next turn

        // The next turn opens whichever window start chose; no row opens both.
        f.scheduler.runPending();
        QCOMPARE(tourShows(state), expectTour);
        QCOMPARE(settingsShows(state), expectSettings);
        if (expectTour) // an unfinished tour reopens on its page, a first one on welcome
            QCOMPARE(toString(state.settings().onboardingProgress().step()),
                     resumeStep.isEmpty() ? QStringLiteral("welcome") : resumeStep);
        // Either way the stretch of missing permissions counts as presented.
        QCOMPARE(state.permissionPresentationState().presentedCurrentIncompleteEpisode, permissionMissing);
    }

    void aTourClosedBeforeTheLaunchShowedItStaysClosed()
    {
        ShellFixture f;
        AppState& state = f.makeState();
        state.start();
        // runNext runs one queued turn and returns whether there was one, so part of the launch's
        // work is still pending when the menu opens the tour.
        QVERIFY(f.scheduler.runNext());
        // Opened from the menu while the launch still prepares it, and closed again.
        state.showOnboarding();
        QVERIFY(tourShows(state));
        // The tour is closed before the rest of the launch runs. runPending must then leave it
        // closed, and global input starts as it does after any closed tour.
        state.onboardingWindowController().close();
        f.scheduler.runPending();
        QVERIFY(!tourShows(state));
        QVERIFY(!state.showingOnboarding());
        QVERIFY(state.isGlobalInputRunning());
    }

    void globalInputStaysOffUntilTheTourCloses()
    {
        ShellFixture f;
        AppState& state = f.makeState();
        state.start();
        // A first launch opens the tour, and while it shows, global input and its safety gate both
        // stay off.
        f.scheduler.runPending();
        QVERIFY(tourShows(state));
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!state.globalInputSafety().isEnabled());

        // Closing the tour restarts global input synchronously; no runPending is needed before the
        // checks.
        state.onboardingWindowController().close();
        QVERIFY(!state.showingOnboarding());
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(state.globalInputSafety().isEnabled());
    }

    void commandWClosesTheFrontWindowOnly()
    {
        ShellFixture f;
        AppState& state = f.makeState();
        state.start();
        f.scheduler.runPending();
        QVERIFY(tourShows(state));
        state.showSettings();
        QWidget& settings = state.settingsWindowController().window();
        QWidget& tour = state.onboardingWindowController().window();
        // Waits for the window system to make the settings window active, so the key click on its
        // handle is handled as a press in the front window.
        QVERIFY(QTest::qWaitForWindowActive(&settings));

        // The settings window is in front: it closes, the tour stays.
        QTest::keyClick(settings.windowHandle(), Qt::Key_W, Qt::MetaModifier);
        QVERIFY(!settingsShows(state));
        QVERIFY(!state.showingSettings());
        QVERIFY(tourShows(state));

        // The tour has to be activated and waited for before the second click, or the shortcut
        // would go to whichever window was active.
        tour.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tour));
        QTest::keyClick(tour.windowHandle(), Qt::Key_W, Qt::MetaModifier);
        QVERIFY(!tourShows(state));
        QVERIFY(!state.showingOnboarding());
        // As the close buttons would: input runs again and the program is back in the menu bar.
        QVERIFY(state.isGlobalInputRunning());
        // With both windows closed, the policy goes back to accessory, the same as when the
        // windows are closed by their buttons.
        QCOMPARE(lastPolicy(f), QStringLiteral("accessory"));
    }

    void startRunsOnce()
    {
        ShellFixture f;
        f.tourAlreadyOffered();
        f.desktop.permissions().setAccessibility(false);
        AppState& state = f.makeState();
        state.start();
        f.scheduler.runPending();
        QVERIFY(settingsShows(state));
        state.settingsWindowController().window().close();
        // Clearing the record after the first start lets the second start be checked for doing
        // nothing at all.
        f.desktop.recorder().clear();

        // The permission is still missing, yet the second start neither reopens settings nor makes
        // any desktop call.
        state.start();
        f.scheduler.runPending();
        QVERIFY(!settingsShows(state));
        QCOMPARE(f.desktop.recorder().actions(), QStringList());
    }

    void settingsAreOfferedOncePerStretchOfMissingPermissions()
    {
        ShellFixture f;
        f.desktop.permissions().setAccessibility(false);
        // startedState gives a state that is already started. Here settings show at launch because
        // Accessibility is missing, which marks the stretch as presented.
        AppState& state = f.startedState();
        auto& permissions = f.desktop.permissions();
        QVERIFY(settingsShows(state));
        state.settingsWindowController().window().close();

        // Still incomplete: not offered again, also after the window closed.
        permissions.setInputMonitoring(false);
        state.setupPermissions().refresh();
        f.scheduler.runPending();
        QVERIFY(!settingsShows(state));

        // Complete once, then a permission lost: a new stretch, offered again.
        permissions.setAll(true);
        state.setupPermissions().refresh();
        f.scheduler.runPending();
        QVERIFY(!state.permissionPresentationState().presentedCurrentIncompleteEpisode);
        permissions.setAccessibility(false);
        state.setupPermissions().refresh();
        QVERIFY(!settingsShows(state)); // delivered on the main queue
        f.scheduler.runPending();
        QVERIFY(settingsShows(state));
    }

    void permissionLostBeforeStartOrDuringTheTourOpensNoSettings()
    {
        ShellFixture f;
        f.tourAlreadyOffered();
        AppState& state = f.makeState();
        // Before start, a refresh that finds a permission missing marks the stretch presented
        // without opening any window.
        f.desktop.permissions().setAccessibility(false);
        state.setupPermissions().refresh();
        f.scheduler.runPending();
        QVERIFY(!settingsShows(state));
        QVERIFY(state.permissionPresentationState().presentedCurrentIncompleteEpisode);

        // A second fixture covers the first launch, independent of f.
        ShellFixture g;
        AppState& touring = g.makeState(); // first launch: the tour opens
        touring.start();
        g.scheduler.runPending();
        // During the tour, losing Screen Recording still counts the stretch as presented; settings
        // stay closed and the tour stays open.
        g.desktop.permissions().setScreenRecording(false);
        touring.setupPermissions().refresh();
        g.scheduler.runPending();
        QVERIFY(tourShows(touring));
        QVERIFY(!settingsShows(touring));
        QVERIFY(touring.permissionPresentationState().presentedCurrentIncompleteEpisode);
    }

    // Global input

    void globalInputNeedsAccessibilityAndInputMonitoringOnly_data()
    {
        // Screen Recording varies too, to show it has no say in whether global input runs.
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("inputMonitoring");
        QTest::addColumn<bool>("screenRecording");
        QTest::addColumn<bool>("expectRunning");
        QTest::newRow("all granted") << true << true << true << true;
        QTest::newRow("screen recording denied") << true << true << false << true;
        QTest::newRow("accessibility denied") << false << true << true << false;
        QTest::newRow("input monitoring denied") << true << false << true << false;
    }

    void globalInputNeedsAccessibilityAndInputMonitoringOnly()
    {
        QFETCH(bool, accessibility);
        QFETCH(bool, inputMonitoring);
        QFETCH(bool, screenRecording);
        QFETCH(bool, expectRunning);
        ShellFixture f;
        f.desktop.permissions().setAccessibility(accessibility);
        f.desktop.permissions().setInputMonitoring(inputMonitoring);
        f.desktop.permissions().setScreenRecording(screenRecording);
        AppState& state = f.startedState();
        if (settingsShows(state)) // the window of an incomplete launch plays no part
            state.settingsWindowController().window().close();
        // Evaluated again after the launch's window is closed, so the result depends only on the
        // permissions.
        state.updateGlobalInputMonitoring();
        QCOMPARE(state.isGlobalInputRunning(), expectRunning);
        QCOMPARE(state.globalInputSafety().isEnabled(), expectRunning);
    }

    void permissionInterfaceInFrontStopsGlobalInput_data()
    {
        QTest::addColumn<QString>("bundleIdentifier");
        // Each of these permission interfaces, once in front, must stop global input.
        for (const char* id :
             {"com.apple.systempreferences", "com.apple.SecurityAgent", "com.apple.UserNotificationCenter",
              "com.apple.loginwindow", "com.apple.CoreServicesUIAgent"})
            QTest::newRow(id) << QString::fromLatin1(id);
        // An application with no bundle identifier in front is treated like a permission
        // interface.
        QTest::newRow("an application without a bundle identifier") << QString();
    }

    void permissionInterfaceInFrontStopsGlobalInput()
    {
        QFETCH(QString, bundleIdentifier);
        ShellFixture f;
        // A launcher shortcut is stored, so its hot key is registered and its removal shows among
        // the stopping actions.
        f.defaults.setData(QStringLiteral("launchpadShortcut"), optionCommandSpace().toJson());
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());
        // The launcher shows before announcements are recorded and the record is cleared, so only
        // what stopping does remains.
        state.overlayManager().show();
        auto announcements = recordAnnouncements(f);
        f.desktop.recorder().clear();

        // Stopped in order: the shortcut monitors (the launcher's hot key, the Keymap's tap, the
        // window switcher's tap, the tab switcher's hot key), then the window switcher's window monitoring (it was
        // following the application just brought forward), then the overlays, the launcher last.
        const auto pid = f.bringToFront(bundleIdentifier);
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!state.globalInputSafety().isEnabled());
        QVERIFY(!state.overlayManager().isVisible());
        // Handle numbers are stripped first; the comparison then starts at the first
        // unregister-hotkey and covers every action from there on.
        QStringList actions = withoutHandles(f.desktop.recorder().take());
        actions = actions.mid(actions.indexOf(QStringLiteral("unregister-hotkey")));
        QCOMPARE(actions,
                 (QStringList{"unregister-hotkey", "remove-hotkey-handler", "disable-tap", "remove-tap", "disable-tap",
                              "remove-tap", "unregister-hotkey", "remove-hotkey-handler",
                              QStringLiteral("ax-observer-release %1").arg(pid), "post Quillora.overlayWillHide"}));

        // Terminating the interface and bringing an ordinary application forward restarts global
        // input and registers the launcher's hot key again.
        f.desktop.workspace().terminate(pid);
        f.bringToFront(QStringLiteral("com.apple.Safari"));
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(state.globalInputSafety().isEnabled());
        QVERIFY(state.launchpadHotkeyMonitor().isHotKeyRegistered());
    }

    void theLauncherShortcutRunsWithGlobalInput()
    {
        ShellFixture f;
        f.defaults.setData(
            QStringLiteral("launchpadShortcut"),
            HotKeyShortcut{KeyCode::space, ModifierFlag::option | ModifierFlag::command, "Space"}.toJson());
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());
        // The launcher's monitor is not made at construction; it appears once global input has
        // started.
        QVERIFY(state.creationLog().contains(QStringLiteral("launchpadHotkeyMonitor")));
        QVERIFY(state.launchpadHotkeyMonitor().isHotKeyRegistered());
        state.overlayManager().show();
        QVERIFY(state.overlayManager().isVisible());

        // Stopping global input removes the hot key and closes the launcher.
        QStringList announced;
        // announced collects the names of overlayWillHide posts; exactly one entry means the
        // launcher was hidden once, through its manager.
        auto observation = f.notifications.observe(Notifications::overlayWillHide(), nullptr,
                                                   [&](const Notification& n) { announced << n.name; });
        const auto pid = f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!state.launchpadHotkeyMonitor().isHotKeyRegistered());
        QVERIFY(!state.overlayManager().isVisible());
        QCOMPARE(announced, QStringList{Notifications::overlayWillHide()});

        // The login window has to be terminated as well as replaced in front, and then the hot key
        // is registered again.
        f.desktop.workspace().terminate(pid);
        f.bringToFront(QStringLiteral("com.apple.Safari"));
        QVERIFY(state.launchpadHotkeyMonitor().isHotKeyRegistered());
    }

    // The Keymap's shortcut (Control-Command alone, acting when let go) comes and goes with
    // global input; the monitor is made once.
    void theKeymapShortcutRunsWithGlobalInput()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());
        // The Keymap's monitor is created right after the launcher's, when global input first
        // starts.
        const QStringList created = state.creationLog();
        QCOMPARE(created.indexOf(QStringLiteral("keymapHotkeyMonitor")),
                 created.indexOf(QStringLiteral("launchpadHotkeyMonitor")) + 1);
        KeymapHotkeyMonitor& monitor = state.keymapHotkeyMonitor();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        // Presses Control-Command and lets go, each step on its own turn. The Keymap toggles on
        // release, so one call shows it and the next hides it.
        const auto pressAndRelease = [&f] {
            f.desktop.eventTaps().flagsChanged(ModifierFlag::control | ModifierFlag::command);
            f.scheduler.runPending();
            f.desktop.eventTaps().flagsChanged(0);
            f.scheduler.runPending();
        };

        // Two rounds show that the same monitor stops and starts again; the final count checks it
        // was made once.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(monitor.isStarted());
            QVERIFY(monitor.hasEventTap());
            pressAndRelease();
            QVERIFY(keymap.isVisible());
            pressAndRelease();
            QVERIFY(!keymap.isVisible());

            // Off: the tap goes, and a Keymap on screen closes with the rest.
            pressAndRelease();
            QVERIFY(keymap.isVisible());
            // A permission interface in front stops global input: the monitor's tap goes and the
            // visible Keymap hides.
            const auto pid = f.bringToFront(QStringLiteral("com.apple.systempreferences"));
            QVERIFY(!state.isGlobalInputRunning());
            QVERIFY(!monitor.isStarted());
            QVERIFY(!monitor.hasEventTap());
            QVERIFY(!keymap.isVisible());
            // With no tap, the modifier changes reach nothing and the Keymap stays hidden.
            pressAndRelease();
            QVERIFY(!keymap.isVisible());

            // The ordinary application in front starts input again; runPending lets the monitor's
            // restart land before the next round.
            f.desktop.workspace().terminate(pid);
            f.bringToFront(QStringLiteral("com.apple.Safari"));
            f.scheduler.runPending();
        }
        QCOMPARE(state.creationLog().count(QStringLiteral("keymapHotkeyMonitor")), 1);
    }

    // The trackpad listener starts with global input, and the gesture manager's pinch stands in
    // on every start when the trackpad library cannot be loaded. Switching off suspends the
    // listener first, then stops the gesture manager.
    void theTrackpadFollowsGlobalInput_data()
    {
        QTest::addColumn<bool>("libraryPresent");
        QTest::newRow("trackpad library present") << true;
        QTest::newRow("trackpad library absent") << false;
    }

    void theTrackpadFollowsGlobalInput()
    {
        QFETCH(bool, libraryPresent);
        ShellFixture f;
        // The library's presence is set before start. connectTrackpad adds one device whose
        // callback registrations are counted below.
        f.desktop.multitouch().setFrameworkPresent(libraryPresent);
        const auto trackpad = f.desktop.multitouch().connectTrackpad(true, 1);
        f.tourAlreadyOffered();
        AppState& state = f.makeState();
        state.start();
        f.scheduler.runPending();
        QVERIFY(state.isGlobalInputRunning());
        const QStringList created = state.creationLog();
        // The listener is created right after the keyboard controls monitor.
        QCOMPARE(created.indexOf(QStringLiteral("multitouchListener")),
                 created.indexOf(QStringLiteral("keyboardControlsMonitor")) + 1);
        MultitouchSupportListener& listener = state.multitouchListener();
        GestureManager& gestures = state.gestureManager();

        for (int round = 0; round < 2; ++round) {
            // On: the listener (or, failing that, the gesture manager), then the suppressor's tap,
            // ahead of the shortcut monitors.
            QCOMPARE(listener.isStarted(), libraryPresent);
            // Exactly one of the two runs: the listener when the library loads, the gesture
            // manager otherwise.
            QCOMPARE(gestures.didStart(), !libraryPresent);
            // One callback registration on the trackpad with the library, none without it.
            QCOMPARE(f.desktop.multitouch().callbackCount(trackpad), libraryPresent ? 1 : 0);
            QVERIFY(listener.windowSwitcherInputSuppressor().hasEventTap());
            f.desktop.recorder().clear();

            // Off: the suppressor's tap goes first, then the gesture manager's monitors.
            const auto pid = f.bringToFront(QStringLiteral("com.apple.loginwindow"));
            QVERIFY(!state.isGlobalInputRunning());
            QVERIFY(!gestures.didStart());
            QVERIFY(gestures.windowControllers().empty());
            QVERIFY(!listener.windowSwitcherInputSuppressor().hasEventTap());
            QStringList off = f.desktop.recorder().take();
            // Window-observer actions are dropped with removeIf here; this is the same test as
            // withoutWindowObservers.
            off.removeIf([](const QString& line) { return line.startsWith(QLatin1String("ax-observer")); });
            // Only the first actions are checked: the suppressor tap's disable and remove and,
            // without the library, the gesture manager's two monitor removals.
            QStringList expectedFirst{"disable-tap", "remove-tap"};
            if (!libraryPresent)
                expectedFirst << "remove-gesture-monitor"
                              << "remove-gesture-monitor";
            QCOMPARE(withoutHandles(off.mid(0, expectedFirst.size())), expectedFirst);

            // On again: a running listener answers at once; a missing library is tried again.
            f.desktop.workspace().terminate(pid);
            f.bringToFront(QStringLiteral("com.apple.Safari"));
            QVERIFY(state.isGlobalInputRunning());
            QStringList on = withoutHandles(f.desktop.recorder().take());
            // Returns the index of the first action starting with prefix, or -1 when there is
            // none. Because -1 is below any index, each "comes before" check below holds when the
            // earlier action is missing.
            const auto first = [&on](const QString& prefix) {
                for (qsizetype i = 0; i < on.size(); ++i)
                    if (on[i].startsWith(prefix))
                        return i;
                return qsizetype(-1);
            };
            // A failed open is recorded on every start without the library, so it is tried again.
            // The row with the library records no action starting "mt-open /", so the running
            // listener is not opened anew.
            const qsizetype open = first(QStringLiteral("mt-open failed"));
            QCOMPARE(open >= 0, !libraryPresent);
            QCOMPARE(first(QStringLiteral("mt-open /")), qsizetype(-1));
            const qsizetype monitor = first(QStringLiteral("add-gesture-monitor local"));
            // The suppressor's tap is found by its exact creation text; the other taps are created
            // with different text.
            const qsizetype suppressor = first(QStringLiteral("create-tap session head default 0x84000e0"));
            const qsizetype hotKey = first(QStringLiteral("register-hotkey"));
            // Order on restart: any failed open and any gesture monitor come before the
            // suppressor's tap, and that tap comes before the first hot key registration, if there
            // is one.
            QVERIFY(suppressor >= 0);
            QVERIFY(open < suppressor);
            QCOMPARE(monitor >= 0, !libraryPresent);
            QVERIFY(monitor < suppressor);
            QVERIFY(hotKey < 0 || suppressor < hotKey);
        }
    }

    void keyboardControlsComeBackWithGlobalInput_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("the tour") << "tour";
        QTest::newRow("System Settings in front") << "System Settings";
        // A timed-out tap stops global input; the program becoming active brings it back.
        QTest::newRow("a tap time-out, then the program becomes active") << "trip";
    }

    void keyboardControlsComeBackWithGlobalInput()
    {
        QFETCH(QString, interruption);
        ShellFixture f;
        // windowManagementEnabled turns the keyboard controls on, so they hold an event tap once
        // global input runs.
        f.defaults.setBool(QStringLiteral("windowManagementEnabled"), true);
        AppState& state = f.startedState();
        KeyboardControlsMonitor& controls = state.keyboardControlsMonitor();
        QVERIFY(controls.hasEventTap());
        // Started first, ahead of the shortcut monitors.
        const QStringList created = state.creationLog();
        QVERIFY(created.indexOf(QStringLiteral("keyboardControlsMonitor"))
                < created.indexOf(QStringLiteral("launchpadHotkeyMonitor")));

        // Global input goes off: the controls drop their tap and their subscriptions.
        platform::ProcessID systemSettings = 0;
        if (interruption == QLatin1String("tour")) {
            state.showOnboarding();
        } else if (interruption == QLatin1String("System Settings")) {
            systemSettings = f.bringToFront(QStringLiteral("com.apple.systempreferences"));
        } else {
            // The safety logs a critical message naming the tap. ignoreMessage both silences it
            // and requires it, so the test fails if the message never comes.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("tap=KeyboardControls")));
            // Timing out the controls' own tap trips the safety; global input stops once
            // runPending delivers the announcement.
            f.desktop.eventTaps().timeOut(controls.eventTap());
            f.scheduler.runPending();
        }
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!controls.hasEventTap());
        QVERIFY(!controls.isSubscribed());

        // And back on, with no setting or permission changed in between.
        if (interruption == QLatin1String("tour")) {
            state.onboardingWindowController().close();
        } else if (interruption == QLatin1String("System Settings")) {
            f.desktop.workspace().terminate(systemSettings);
            f.bringToFront(QStringLiteral("com.apple.Safari"));
        } else {
            f.desktop.application().becomeActive();
        }
        // Lets any deferred restart land; the three rows share the checks that follow.
        f.scheduler.runPending();
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(controls.hasEventTap());
        // Delivering a key down returns the tap that took it; a match with eventTap() shows that
        // the restarted controls receive keys again.
        QCOMPARE(f.desktop.eventTaps().keyDown(38, ModifierFlag::option | ModifierFlag::command), controls.eventTap());
    }

    void noFrontmostApplicationKeepsGlobalInputOff()
    {
        ShellFixture f;
        // Leaves no application in front, which alone disallows global input even with every
        // permission granted.
        f.desktop.workspace().setFrontmost(0);
        AppState& state = f.startedState();
        QVERIFY(!state.allowsGlobalInputMonitoring());
        QVERIFY(!state.isGlobalInputRunning());
    }

    void configuringAPermissionStopsGlobalInputUntilTheUserReturns()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());

        // The request carries the permission kind wrapped by permissionKindObject. The state
        // enters configuring mode, stops global input and opens exactly one URL.
        f.notifications.post(Notifications::openPermissionSetupRequested(),
                             Notifications::permissionKindObject(SetupPermissionKind::accessibility));
        QVERIFY(state.setupPermissions().isConfiguringPermissions());
        QVERIFY(!state.isGlobalInputRunning());
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")).size(), 1);

        // System Settings comes forward, then the user comes back to the program.
        f.bringToFront(QStringLiteral("com.apple.systempreferences"));
        f.desktop.application().becomeActive();
        f.scheduler.runPending();
        QVERIFY(!state.setupPermissions().isConfiguringPermissions());
        QVERIFY(state.isGlobalInputRunning());
    }

    void permissionRequestsNeedAPermissionKind_data()
    {
        QTest::addColumn<QVariant>("object");
        // Objects that are not a wrapped permission kind: nothing, the kind's raw text and a
        // number. Each of them is ignored.
        QTest::newRow("no object") << QVariant();
        QTest::newRow("a kind's raw text") << QVariant(QStringLiteral("accessibility"));
        QTest::newRow("a number") << QVariant(2);
    }

    void permissionRequestsNeedAPermissionKind()
    {
        QFETCH(QVariant, object);
        ShellFixture f;
        AppState& state = f.startedState();
        // The request is dropped without configuring mode and without opening any URL.
        f.notifications.post(Notifications::openPermissionSetupRequested(), object);
        QVERIFY(!state.setupPermissions().isConfiguringPermissions());
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-url")), QStringList());
    }

    void aTripStopsGlobalInputAndBecomingActiveStartsItAgain_data()
    {
        QTest::addColumn<quint32>("eventType");
        QTest::addColumn<bool>("expectRecovery");
        // A tap disabled by time-out schedules a recovery; one disabled by user input waits for
        // the program to become active.
        QTest::newRow("time-out") << KeyEventType::tapDisabledByTimeout << true;
        QTest::newRow("user input") << KeyEventType::tapDisabledByUserInput << false;
    }

    void aTripStopsGlobalInputAndBecomingActiveStartsItAgain()
    {
        QFETCH(quint32, eventType);
        QFETCH(bool, expectRecovery);
        ShellFixture f;
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Input suspended: tap=Launcher")));
        // trip posts its announcement; global input stops only when runPending delivers it on a
        // later turn.
        state.globalInputSafety().trip(eventType, QStringLiteral("Launcher"));
        QVERIFY(state.isGlobalInputRunning()); // the announcement comes on a later turn
        f.scheduler.runPending();
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!state.globalInputSafety().isEnabled());
        QCOMPARE(state.globalInputRecovery().hasPendingRecovery(), expectRecovery);

        // becomeActive starts global input synchronously, clears the failure and drops any pending
        // recovery.
        f.desktop.application().becomeActive();
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(state.globalInputSafety().isEnabled());
        QCOMPARE(state.globalInputSafety().failure(), std::nullopt);
        QVERIFY(!state.globalInputRecovery().hasPendingRecovery());
    }

    void aTimeOutRecoversByItselfWhileGlobalInputIsAllowed()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Input suspended")));
        state.globalInputSafety().trip(KeyEventType::tapDisabledByTimeout, QStringLiteral("Keymap"));
        f.scheduler.runPending();
        QVERIFY(!state.isGlobalInputRunning());

        // The recovery logs this info message when it runs. Advancing one second is enough for it,
        // and it counts as one consecutive attempt.
        QTest::ignoreMessage(QtInfoMsg, "Recovering global input after event-tap timeout");
        f.scheduler.advance(1.0);
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(state.globalInputSafety().isEnabled());
        QCOMPARE(state.globalInputRecovery().consecutiveAttempts(), 1);
    }

    void aTimeOutIsNotRecoveredWhileAPermissionInterfaceIsInFront()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Input suspended")));
        state.globalInputSafety().trip(KeyEventType::tapDisabledByTimeout, QStringLiteral("Keymap"));
        f.scheduler.runPending();
        // SecurityAgent in front disallows global input, which drops the pending recovery. Forty
        // seconds later nothing has restarted and the failure is still a time-out.
        f.bringToFront(QStringLiteral("com.apple.SecurityAgent"));
        QVERIFY(!state.globalInputRecovery().hasPendingRecovery());
        f.scheduler.advance(40.0);
        QVERIFY(!state.isGlobalInputRunning());
        QCOMPARE(state.globalInputSafety().failure(), std::optional(GlobalInputSafety::FailureReason::timeout));
    }

    void anUnchangedEvaluationOnlyUpdatesRecovery()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Input suspended")));
        state.globalInputSafety().trip(KeyEventType::tapDisabledByTimeout, QStringLiteral("Keymap"));
        f.scheduler.runPending();
        QVERIFY(state.globalInputRecovery().hasPendingRecovery());
        f.desktop.recorder().clear();

        // Still off, now also not allowed: the pending recovery goes, nothing else happens.
        SetupPermissionSnapshot withoutAccessibility = state.setupPermissions().snapshot();
        withoutAccessibility.accessibility = false;
        state.updateGlobalInputMonitoring(withoutAccessibility, false);
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!state.globalInputRecovery().hasPendingRecovery());

        // Allowed again but still failed: the recovery is scheduled again.
        state.updateGlobalInputMonitoring();
        QVERIFY(state.globalInputRecovery().hasPendingRecovery());
        QCOMPARE(f.desktop.recorder().actions(), QStringList());
    }

    // Own windows and the activation policy

    void activationPolicyFollowsTheIconAndTheOwnWindows_data()
    {
        QTest::addColumn<bool>("showMenuBarIcon");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<bool>("tourOpen");
        QTest::addColumn<QString>("expected");
        // Eight rows from the three bits of row, with 4 the icon, 2 settings and 1 the tour. For
        // example, row 5 is icon on, settings closed and tour open, and expects regular. Only row
        // 4, icon on and both closed, expects accessory.
        for (int row = 0; row < 8; ++row) {
            const bool icon = row & 4, settings = row & 2, tour = row & 1;
            const QString name = QStringLiteral("icon %1, settings %2, tour %3")
                                     .arg(icon ? "on" : "off", settings ? "open" : "closed", tour ? "open" : "closed");
            QTest::newRow(qPrintable(name))
                << icon << settings << tour
                << (icon && !settings && !tour ? QStringLiteral("accessory") : QStringLiteral("regular"));
        }
    }

    void activationPolicyFollowsTheIconAndTheOwnWindows()
    {
        QFETCH(bool, showMenuBarIcon);
        QFETCH(bool, settingsOpen);
        QFETCH(bool, tourOpen);
        QFETCH(QString, expected);
        ShellFixture f;
        AppState& state = f.startedState();
        state.settings().setShowMenuBarIcon(showMenuBarIcon);
        if (settingsOpen)
            state.showSettings();
        if (tourOpen)
            state.showOnboarding();
        // Lets the windows' deferred work land before the last policy is read.
        f.scheduler.runPending();
        QCOMPARE(lastPolicy(f), expected);

        // Set on every call, changed or not.
        f.desktop.recorder().clear();
        state.updateActivationPolicy();
        QCOMPARE(f.desktop.recorder().actions(), QStringList{"activation-policy " + expected});
    }

    void closingTheWindowsRestoresTheAccessoryPolicy()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        // A started state with the icon shown and no window open runs as an accessory.
        QCOMPARE(lastPolicy(f), QStringLiteral("accessory"));
        state.showSettings();
        state.showOnboarding();
        // Closing settings while the tour still shows keeps regular; closing the tour too returns
        // to accessory.
        state.settingsWindowController().window().close();
        QCOMPARE(lastPolicy(f), QStringLiteral("regular")); // the tour still shows
        state.onboardingWindowController().close();
        QCOMPARE(lastPolicy(f), QStringLiteral("accessory"));
    }

    void showSettingsAppliesTheIconAndBringsTheWindowForward()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        f.desktop.recorder().clear();
        // showSettings records the regular policy and the activation synchronously; the icon
        // follows later.
        state.showSettings();
        // The icon is drawn off the main thread and set on a later turn of the main queue.
        QCOMPARE(withoutWindowObservers(f.desktop.recorder().actions()),
                 (QStringList{"activation-policy regular", "activate-app ignoring-other-apps"}));
        // Loops until neither the catalog queue nor the main queue ran anything, since drawing on
        // one queues the icon's delivery on the other; the sum is zero only when both were idle.
        while (state.catalogQueue().runAll() + f.scheduler.runPending() > 0) { }
        // The icon, set at 1024x1024, comes after both queues were drained.
        QCOMPARE(withoutWindowObservers(f.desktop.recorder().actions()),
                 (QStringList{"activation-policy regular", "activate-app ignoring-other-apps",
                              "application-icon 1024x1024"}));
        QVERIFY(state.showingSettings());
        QVERIFY(settingsShows(state));
        QVERIFY(f.desktop.application().isActive());
        // The settings window leaves global input running.
        QVERIFY(state.isGlobalInputRunning());
    }

    void settingsWindowHostsTheFormKeptForTheWholeRun()
    {
        ShellFixture f;
        // Accessibility missing at launch opens settings, so the window and its form exist without
        // a showSettings call.
        f.desktop.permissions().setAccessibility(false);
        AppState& state = f.startedState();
        QVERIFY(settingsShows(state));
        SettingsWindowController& controller = state.settingsWindowController();
        // qobject_cast gives null unless the root view is a SettingsView; the next check fails on
        // null.
        auto* form = qobject_cast<SettingsView*>(&controller.rootView());
        QVERIFY(form);
        QCOMPARE(controller.window().windowTitle(), QStringLiteral("Settings"));
        // The entry handed no bundle information here.
        QCOMPARE(form->versionLabel()->text(), QStringLiteral("Version —"));
        QVERIFY(form->isSectionShown(SettingsView::Section::getStarted));

        // The form's "Get Started" opens the tour; the settings window stays.
        form->getStartedButton()->click();
        QVERIFY(tourShows(state));
        QVERIFY(settingsShows(state));
        QCOMPARE(lastPolicy(f), QStringLiteral("regular"));

        // Closed and shown again: the same window where it was.
        controller.window().move(140, 90);
        const QPoint where = controller.window().pos();
        controller.window().close();
        QVERIFY(!state.showingSettings());
        state.showSettings();
        QCOMPARE(&state.settingsWindowController(), &controller);
        QVERIFY(settingsShows(state));
        QCOMPARE(controller.window().pos(), where);
    }

    void programIconPrefersTheDesktopsIconOverThePackagedArtwork()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        // A 64x32 red bundle icon is set on the desktop. The shown icon is 1024x1024, red at its
        // centre, and transparent at pixel (2, 2) in the corner.
        QImage bundleIcon(64, 32, QImage::Format_ARGB32_Premultiplied);
        bundleIcon.fill(Qt::red);
        f.desktop.application().setBundleIconImage(bundleIcon);
        state.showSettings();
        while (state.catalogQueue().runAll() + f.scheduler.runPending() > 0) { }
        const QImage shown = f.desktop.application().shownIconImage();
        QCOMPARE(shown.size(), QSize(1024, 1024));
        QCOMPARE(QColor(shown.pixel(512, 512)), QColor(Qt::red));
        QCOMPARE(qAlpha(shown.pixel(2, 2)), 0); // clipped to the rounded square
    }

    // Overlay exclusion

    void overlaysMakeWayForEachOther_data()
    {
        // reaction indexes the reactions array in the test; the other columns say which overlays
        // that event makes give way. No row makes the overlay that caused it give way; for
        // example, row 0 leaves the window switcher shown.
        QTest::addColumn<int>("reaction");
        QTest::addColumn<bool>("closesTheLauncher");
        QTest::addColumn<bool>("cancelsTheWindowSwitcher");
        QTest::addColumn<bool>("hidesTheKeymap");
        QTest::addColumn<bool>("cancelsTheTabSwitcher");
        QTest::newRow("window switcher shown") << 0 << true << false << true << true;
        QTest::newRow("tab switcher about to show") << 1 << true << true << true << false;
        QTest::newRow("Keymap shown (its own monitor closes the launcher)") << 2 << false << true << false << true;
        QTest::newRow("launcher about to show") << 3 << false << true << true << true;
    }

    void overlaysMakeWayForEachOther()
    {
        QFETCH(int, reaction);
        QFETCH(bool, closesTheLauncher);
        QFETCH(bool, cancelsTheWindowSwitcher);
        QFETCH(bool, hidesTheKeymap);
        QFETCH(bool, cancelsTheTabSwitcher);
        // Indexed by the reaction column: 0 window switcher shown, 1 tab switcher about to show, 2
        // Keymap shown, 3 launcher about to show.
        const std::function<void(AppState&)> reactions[] = {
            [](AppState& s) { s.windowSwitcherDidShow(); },
            [](AppState& s) { s.browserTabSwitcherWillShow(); },
            [](AppState& s) { s.keymapDidShow(); },
            [](AppState& s) { s.launcherWillShow(); },
        };
        ShellFixture f;
        AppState& state = f.startedState();
        auto announcements = recordAnnouncements(f);
        WindowSwitcherOverlayManager& switcher = state.windowSwitcherOverlayManager();
        // All four overlays are shown first, the window switcher with a turn to appear. The record
        // is then cleared, so it holds only what the reaction does.
        switcher.show(WindowSwitcherDirection::forward);
        f.scheduler.runPending();
        BrowserTabSwitcherOverlayManager& tabSwitcher = state.browserTabSwitcherOverlayManager();
        tabSwitcher.show();
        state.overlayManager().show();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        keymap.show(std::nullopt, std::nullopt, std::nullopt);
        f.desktop.recorder().clear();

        // The reaction acts synchronously; no runPending comes before the checks.
        reactions[reaction](state);
        QCOMPARE(state.overlayManager().isVisible(), !closesTheLauncher);
        QCOMPARE(switcher.isVisible(), !cancelsTheWindowSwitcher);
        QCOMPARE(keymap.isVisible(), !hidesTheKeymap);
        QCOMPARE(tabSwitcher.isVisible(), !cancelsTheTabSwitcher);
        // Closed through its manager: announced at once.
        QCOMPARE(f.desktop.recorder().take(),
                 closesTheLauncher ? QStringList{"post Quillora.overlayWillHide"} : QStringList());

        // A launcher that does not show is left alone: nothing is announced.
        state.overlayManager().hide();
        f.scheduler.advance(1);
        f.desktop.recorder().clear();
        reactions[reaction](state);
        QCOMPARE(f.desktop.recorder().take(), QStringList());
    }

    void theWindowSwitcherShowingClosesTheLauncherOnTheNextTurn()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        auto announcements = recordAnnouncements(f);
        state.overlayManager().show();
        f.scheduler.runPending();
        f.desktop.recorder().clear();

        // Showing the window switcher leaves the launcher up until the next turn, which closes it
        // with exactly one overlayWillHide.
        state.windowSwitcherOverlayManager().show(WindowSwitcherDirection::forward);
        QVERIFY(state.overlayManager().isVisible());
        f.scheduler.runPending();
        QVERIFY(!state.overlayManager().isVisible());
        QVERIFY(state.windowSwitcherOverlayManager().isVisible());
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("post")),
                 QStringList{"post Quillora.overlayWillHide"});
    }

    void theKeymapAndTheLauncherCloseEachOther()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        OverlayManager& launcher = state.overlayManager();

        // The launcher showing hides the Keymap on the next turn.
        keymap.show(std::nullopt, std::nullopt, std::nullopt);
        f.scheduler.runPending();
        // The launcher showing leaves the Keymap up until runPending.
        launcher.show();
        QVERIFY(keymap.isVisible());
        f.scheduler.runPending();
        QVERIFY(!keymap.isVisible());
        QVERIFY(launcher.isVisible());

        // The launcher's shortcut hides the Keymap before the launcher shows.
        launcher.hide();
        f.scheduler.advance(1);
        keymap.show(std::nullopt, std::nullopt, std::nullopt);
        f.scheduler.runPending();
        QVERIFY(state.launchpadHotkeyMonitor().hideKeymap);
        state.launchpadHotkeyMonitor().hideKeymap();
        QVERIFY(!keymap.isVisible());
    }

    void theKeymapShowingCancelsTheWindowSwitcherOnTheNextTurn()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        WindowSwitcherOverlayManager& switcher = state.windowSwitcherOverlayManager();
        switcher.show(WindowSwitcherDirection::forward);
        f.scheduler.runPending();
        // The Keymap showing leaves the switcher up until the next turn, which cancels it.
        state.keymapOverlayManager().show(std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(switcher.isVisible());
        f.scheduler.runPending();
        QVERIFY(!switcher.isVisible());
        // The Keymap hiding changes nothing.
        switcher.show(WindowSwitcherDirection::forward);
        f.scheduler.runPending();
        state.keymapOverlayManager().hide();
        f.scheduler.runPending();
        QVERIFY(switcher.isVisible());
    }

    void theKeymapIsWarmedAtStartUpUnlessBusyOrOff_data()
    {
        QTest::addColumn<QString>("scene"); // "hidden", "showing" or "off"
        QTest::addColumn<QList<bool>>("warms"); // start's turn, after 0.6 s, with the first applications
        QTest::newRow("hidden: every time") << "hidden" << QList<bool>{true, true, true};
        QTest::newRow("showing: only before it shows") << "showing" << QList<bool>{true, false, false};
        QTest::newRow("switched off: never") << "off" << QList<bool>{false, false, false};
    }

    void theKeymapIsWarmedAtStartUpUnlessBusyOrOff()
    {
        QFETCH(QString, scene);
        QFETCH(QList<bool>, warms);
        ShellFixture f;
        f.tourAlreadyOffered();
        if (scene == QStringLiteral("off"))
            f.defaults.setBool(QStringLiteral("keymapEnabled"), false);
        // The state is built but not started, so no warm has happened yet.
        AppState& state = f.makeState();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        // A warm prepares the Keymap for whatever is in front then: another application in front
        // before each step tells whether the step warmed it.
        const auto inFront = [&f](const QString& name) {
            const auto pid = f.desktop.workspace().launch(
                test::runningApplication(QStringLiteral("com.example.") + name.toLower(), name,
                                         QStringLiteral("/Applications/%1.app").arg(name)));
            f.desktop.workspace().setFrontmost(pid);
        };
        const auto warmedFor = [&keymap](const QString& name) {
            return keymap.model().activeApplicationName() == name;
        };

        inFront(QStringLiteral("One"));
        state.start();
        QVERIFY(!warmedFor(QStringLiteral("One"))); // nothing at once
        // The setting's current value and the start-up's own turn.
        f.scheduler.runPending();
        QCOMPARE(warmedFor(QStringLiteral("One")), warms[0]);
        QCOMPARE(keymap.isWarmed(), warms[0]);
        // In the showing row the Keymap appears after the first warm, so the two later moments
        // find it busy and skip.
        if (scene == QStringLiteral("showing")) {
            keymap.show(std::nullopt, std::nullopt, std::nullopt);
            f.scheduler.runPending();
        }

        inFront(QStringLiteral("Two"));
        // Advancing to just short of keymapLateWarmDelay does nothing; the last 0.01 s reaches it
        // and the late warm runs.
        f.scheduler.advance(AppState::keymapLateWarmDelay - 0.01);
        QVERIFY(!warmedFor(QStringLiteral("Two")));
        f.scheduler.advance(0.01);
        QCOMPARE(warmedFor(QStringLiteral("Two")), warms[1]);

        // Only the first list with applications in it counts.
        inFront(QStringLiteral("Three"));
        // An empty list is ignored and does not use up the chance.
        Q_EMIT state.appStore().appsChanged({});
        f.scheduler.runPending();
        QVERIFY(!warmedFor(QStringLiteral("Three")));
        // One default item is enough: the list only has to be non-empty. The first such list
        // warms, and a later one for "Four" does not.
        const QList<ApplicationItem> apps{ApplicationItem{}};
        Q_EMIT state.appStore().appsChanged(apps);
        f.scheduler.runPending();
        QCOMPARE(warmedFor(QStringLiteral("Three")), warms[2]);
        inFront(QStringLiteral("Four"));
        Q_EMIT state.appStore().appsChanged(apps);
        f.scheduler.runPending();
        QVERIFY(!warmedFor(QStringLiteral("Four")));
    }

    void switchingTheKeymapOnWarmsIt()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        // Advancing one second first lets the start-up's timed warm pass, so any later name can
        // only come from the setting's changes.
        f.scheduler.advance(1);
        const auto inFront = [&f](const QString& name) {
            const auto pid = f.desktop.workspace().launch(
                test::runningApplication(QStringLiteral("com.example.") + name.toLower(), name,
                                         QStringLiteral("/Applications/%1.app").arg(name)));
            f.desktop.workspace().setFrontmost(pid);
        };
        inFront(QStringLiteral("Off"));
        // Switching off warms nothing; switching on warms for the front application on the next
        // turn, not at once.
        state.settings().setKeymapEnabled(false);
        f.scheduler.runPending();
        QVERIFY(keymap.model().activeApplicationName() != QStringLiteral("Off"));
        inFront(QStringLiteral("On"));
        state.settings().setKeymapEnabled(true);
        QVERIFY(keymap.model().activeApplicationName() != QStringLiteral("On")); // on the next turn
        f.scheduler.runPending();
        QCOMPARE(keymap.model().activeApplicationName(), QStringLiteral("On"));
    }

    void globalInputStoppingHidesTheKeymap()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        KeymapOverlayManager& keymap = state.keymapOverlayManager();
        keymap.show(std::nullopt, std::nullopt, std::nullopt);
        f.scheduler.runPending();
        QVERIFY(keymap.isVisible());
        // Stopping global input hides the visible Keymap in the same call, with no runPending
        // needed.
        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!keymap.isVisible());
    }

    void anotherOverlayShowingCancelsTheTabSwitcherOnTheNextTurn_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::newRow("the launcher") << "launcher";
        QTest::newRow("the window switcher") << "window switcher";
        QTest::newRow("the Keymap") << "Keymap";
    }

    void anotherOverlayShowingCancelsTheTabSwitcherOnTheNextTurn()
    {
        QFETCH(QString, overlay);
        ShellFixture f;
        AppState& state = f.startedState();
        BrowserTabSwitcherOverlayManager& tabSwitcher = state.browserTabSwitcherOverlayManager();
        // Each other overlay showing leaves the tab switcher up until runPending, which cancels
        // it.
        tabSwitcher.show();
        if (overlay == "launcher")
            state.overlayManager().show();
        else if (overlay == "Keymap")
            state.keymapOverlayManager().show(std::nullopt, std::nullopt, std::nullopt);
        else
            state.windowSwitcherOverlayManager().show(WindowSwitcherDirection::forward);
        QVERIFY(tabSwitcher.isVisible());
        f.scheduler.runPending();
        QVERIFY(!tabSwitcher.isVisible());
    }

    // The tab switcher's shortcut closes the launcher (announced) and the window switcher at
    // once, inside the press, and shows the tab switcher.
    void theTabSwitcherShortcutMakesTheOthersGiveWay()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QVERIFY(state.browserTabSwitcherHotkeyMonitor().isHotKeyRegistered()); // Control-Option-Tab
        state.windowSwitcherOverlayManager().show(WindowSwitcherDirection::forward);
        f.scheduler.runPending();
        state.overlayManager().show();
        f.scheduler.runPending();
        auto announcements = recordAnnouncements(f);
        f.desktop.recorder().clear();

        // The press goes through the simulated hot keys with Carbon modifier bits converted from
        // Control-Option. The state reacts inside the press, so the checks need no runPending.
        f.desktop.hotKeys().press(KeyCode::tab,
                                  HotKeyController::carbonModifiers(ModifierFlag::control | ModifierFlag::option));
        QVERIFY(!state.overlayManager().isVisible());
        QVERIFY(!state.windowSwitcherOverlayManager().isVisible());
        QVERIFY(state.browserTabSwitcherOverlayManager().isVisible());
        // Only the launcher posts a hide; the window switcher is cancelled without one.
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("post")),
                 QStringList{"post Quillora.overlayWillHide"});
        // Showing it makes no one else give way in turn.
        f.scheduler.runPending();
        QVERIFY(state.browserTabSwitcherOverlayManager().isVisible());
    }

    void globalInputStartsAndStopsTheTabSwitcher()
    {
        ShellFixture f;
        f.defaults.setData(QStringLiteral("launchpadShortcut"), optionCommandSpace().toJson());
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());
        // Made when global input first starts, after the other shortcut monitors.
        const QStringList created = state.creationLog();
        const qsizetype keyboard = created.indexOf(QStringLiteral("keyboardControlsMonitor"));
        // mid(keyboard, 6) takes six names starting at the keyboard controls monitor, which must
        // appear in exactly this order.
        QCOMPARE(
            created.mid(keyboard, 6),
            (QStringList{"keyboardControlsMonitor", "multitouchListener", "launchpadHotkeyMonitor",
                         "keymapHotkeyMonitor", "windowSwitcherHotkeyMonitor", "browserTabSwitcherHotkeyMonitor"}));
        BrowserTabSwitcherHotkeyMonitor& monitor = state.browserTabSwitcherHotkeyMonitor();
        BrowserTabSwitcherOverlayManager& tabSwitcher = state.browserTabSwitcherOverlayManager();
        QVERIFY(monitor.isHotKeyRegistered());
        QVERIFY(tabSwitcher.store().isMonitoring());
        tabSwitcher.show();

        // Stopping unregisters the tab switcher's hot key, hides the switcher and stops its
        // store's monitoring.
        const auto pid = f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!monitor.isStarted());
        QVERIFY(!monitor.isHotKeyRegistered());
        QVERIFY(!tabSwitcher.isVisible());
        QVERIFY(!tabSwitcher.store().isMonitoring());

        f.desktop.workspace().terminate(pid);
        f.desktop.recorder().clear();
        // The comparison that follows is exact once handles and window observers are dropped. The
        // launcher's hot key is registered, torn down and registered again, and the Keymap's tap
        // is removed and created again, as their settings deliveries land.
        f.bringToFront(QStringLiteral("com.apple.Safari"));
        // Started in order, the tab switcher's key on the turn after its monitor starts: the
        // trackpad's input suppressor, the launcher's hot key, the Keymap's tap, the window
        // switcher's tap, then the window monitoring; the launcher and the Keymap apply their
        // settings deliveries, then the tab switcher.
        QCOMPARE(withoutHandles(withoutWindowObservers(f.desktop.recorder().actions())),
                 (QStringList{
                     "create-tap session head default 0x84000e0", "enable-tap", "install-hotkey-handler keyb/5 keyb/6",
                     "register-hotkey 49 0x900 QLpd/1", "create-tap session head default 0x1c00", "enable-tap",
                     "create-tap session head default 0x1c00", "enable-tap", "unregister-hotkey",
                     "remove-hotkey-handler", "install-hotkey-handler keyb/5 keyb/6", "register-hotkey 49 0x900 QLpd/1",
                     "disable-tap", "remove-tap", "create-tap session head default 0x1c00", "enable-tap",
                     "install-hotkey-handler keyb/5 keyb/6", "register-hotkey 48 0x1800 QTab/1"}));
        QVERIFY(monitor.isHotKeyRegistered());
        QVERIFY(tabSwitcher.store().isMonitoring());
        // Restarting reuses the monitor; it is never made a second time.
        QCOMPARE(state.creationLog().count(QStringLiteral("browserTabSwitcherHotkeyMonitor")), 1);
    }

    // The tab panel and its memory are kept only for someone who can open the tab switcher: not
    // while the tour keeps global input off or without a usable shortcut. It is built a while
    // after its shortcut can open it, and let go when the shortcut is cleared or global input
    // stops.
    void theTabPanelIsBuiltAheadOnlyWhileItsShortcutCanOpenIt()
    {
        // The wait between the shortcut becoming able to open the tab switcher and its panel being
        // built.
        constexpr double delay = BrowserTabSwitcherOverlayManager::PreparationDelay;
        ShellFixture f;
        AppState& state = f.makeState();
        state.start();
        f.scheduler.runPending();
        QVERIFY(tourShows(state));
        BrowserTabSwitcherOverlayManager& tabSwitcher = state.browserTabSwitcherOverlayManager();
        // Reads whether a window controller exists, without creating one.
        const auto built = [&] { return tabSwitcher.existingWindowController() != nullptr; };
        // Three delays pass with the tour open and nothing is built, because the tour keeps global
        // input off.
        f.scheduler.advance(3 * delay);
        QVERIFY(!built());

        state.onboardingWindowController().close();
        f.scheduler.runPending();
        // Monitoring starts with global input, and the panel comes one delay later, without
        // showing.
        QVERIFY(tabSwitcher.isMonitoring());
        QVERIFY(!built());
        f.scheduler.advance(delay);
        QVERIFY(built());
        QVERIFY(!tabSwitcher.isVisible());

        // Clearing the shortcut lets the built panel go once the turn runs, and nothing is built
        // while it stays cleared.
        const std::optional<HotKeyShortcut> shortcut = state.settings().browserTabSwitcherShortcut();
        state.settings().setBrowserTabSwitcherShortcut(std::nullopt);
        f.scheduler.runPending();
        QVERIFY(!built());
        f.scheduler.advance(3 * delay);
        QVERIFY(!built());

        // Restoring the saved shortcut builds the panel again after one delay; stopping global
        // input then lets it go in the same call.
        state.settings().setBrowserTabSwitcherShortcut(shortcut);
        f.scheduler.runPending();
        f.scheduler.advance(delay);
        QVERIFY(built());
        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!built());
    }

    void whatThePanelsFreedGoesBackOnceTheyHaveClosed_data()
    {
        QTest::addColumn<QString>("panel");
        // One row per panel, with the tour as the fifth.
        for (const char* panel : {"launcher", "Keymap", "window switcher", "tab switcher", "tour"})
            QTest::newRow(panel) << QString::fromLatin1(panel);
    }

    // Once the last panel (or the tour) has been closed a while (not before), the memory kept for
    // reuse goes back to the system; here the spare pixels of a large picture show it.
    void whatThePanelsFreedGoesBackOnceTheyHaveClosed()
    {
        QFETCH(QString, panel);
        ShellFixture f;
        AppState& state = f.startedState();
        // Empties the reuse pool first, so spareBytes counts only what this test leaves behind.
        PixelMemory::releaseSpare();
        // showing(true) opens the chosen panel and showing(false) closes it; any name besides the
        // four overlays falls through to the tour.
        const std::function<void(bool)> showing =
            panel == QLatin1String("launcher") ? std::function<void(bool)>([&](bool show) {
                show ? state.overlayManager().show() : state.overlayManager().hide();
            })
            : panel == QLatin1String("Keymap") ? [&](bool show) {
                show ? state.keymapOverlayManager().show(std::nullopt, std::nullopt, std::nullopt)
                     : state.keymapOverlayManager().hide();
            }
            : panel == QLatin1String("window switcher") ? [&](bool show) {
                show ? state.windowSwitcherOverlayManager().show(WindowSwitcherDirection::forward, std::nullopt)
                     : state.windowSwitcherOverlayManager().cancel();
            }
            : panel == QLatin1String("tab switcher") ? [&](bool show) {
                show ? state.browserTabSwitcherOverlayManager().show() : state.browserTabSwitcherOverlayManager().cancel();
            }
            : std::function<void(bool)>([&](bool show) {
                show ? state.showOnboarding() : state.onboardingWindowController().close();
            });
        showing(true);
        f.scheduler.runPending();
        // An 800x600 picture at four bytes per pixel, 1,920,000 bytes, is taken and dropped at
        // once, leaving its memory spare.
        PixelMemory::image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied); // kept for reuse once gone
        QVERIFY(PixelMemory::spareBytes() > 0);
        f.scheduler.advance(2 * PanelMemoryReturn::DefaultDelay);
        QVERIFY(PixelMemory::spareBytes() > 0); // shown all the while

        // One second after closing, the memory is still held; DefaultDelay more returns it.
        showing(false);
        f.scheduler.advance(1); // its fade, if any, is over
        QVERIFY(PixelMemory::spareBytes() > 0);
        f.scheduler.advance(PanelMemoryReturn::DefaultDelay);
        QCOMPARE(PixelMemory::spareBytes(), 0);
    }

    // The tour's clips run down a moment after their page went: while the tour is paged through,
    // what they freed goes back as the last one goes. After the tour closed, it goes back with
    // what the tour freed, and never while a panel shows: a panel opened right after the tour
    // holds it off until that panel has been closed a while.
    void clipsThatRanDownLateGiveTheirMemoryBackAsThePanelsDo()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        PixelMemory::releaseSpare();
        // The state sets onPlayersGone on the desktop's video playback; the test calls it directly
        // to act as the clips running down.
        platform::VideoPlayback* playback = f.desktop.platform().videoPlayback;
        QVERIFY(playback->onPlayersGone);
        state.showOnboarding();
        f.scheduler.runPending();
        PixelMemory::image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied); // kept for reuse once gone
        QVERIFY(PixelMemory::spareBytes() > 0);
        // While the tour shows and no panel is up, the clips going returns the spare memory at
        // once.
        playback->onPlayersGone();
        QCOMPARE(PixelMemory::spareBytes(), 0);

        // Half a second after the tour closes, the window switcher shows. Clips going then, and
        // two delays after that, still leave the memory held.
        state.onboardingWindowController().close();
        f.scheduler.advance(0.5);
        state.windowSwitcherOverlayManager().show(WindowSwitcherDirection::forward, std::nullopt);
        f.scheduler.runPending();
        PixelMemory::image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied); // kept for reuse once gone
        QVERIFY(PixelMemory::spareBytes() > 0);
        playback->onPlayersGone();
        f.scheduler.advance(2 * PanelMemoryReturn::DefaultDelay);
        QVERIFY(PixelMemory::spareBytes() > 0); // the switcher shows

        // Cancelling the switcher and waiting one second plus DefaultDelay finally returns it.
        state.windowSwitcherOverlayManager().cancel();
        f.scheduler.advance(1 + PanelMemoryReturn::DefaultDelay);
        QCOMPARE(PixelMemory::spareBytes(), 0);
    }

    void theProgramsOwnWindowsCancelTheSwitchers_data()
    {
        QTest::addColumn<bool>("tour");
        QTest::newRow("settings") << false;
        QTest::newRow("tour") << true;
    }

    void theProgramsOwnWindowsCancelTheSwitchers()
    {
        QFETCH(bool, tour);
        ShellFixture f;
        AppState& state = f.startedState();
        WindowSwitcherOverlayManager& switcher = state.windowSwitcherOverlayManager();
        // Showing either of the program's windows cancels both switchers synchronously.
        switcher.show(WindowSwitcherDirection::forward);
        state.browserTabSwitcherOverlayManager().show();
        tour ? state.showOnboarding() : state.showSettings();
        QVERIFY(!switcher.isVisible());
        QVERIFY(!state.browserTabSwitcherOverlayManager().isVisible());
        // A presentation only prepared is dropped too.
        f.scheduler.advance(1);
        switcher.prepareForPresentation(WindowSwitcherDirection::forward);
        tour ? state.showOnboarding() : state.showSettings();
        QCOMPARE(switcher.primedDirection(), std::nullopt);
    }

    void globalInputStartsAndStopsTheWindowSwitcher()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        QVERIFY(state.isGlobalInputRunning());
        WindowSwitcherOverlayManager& switcher = state.windowSwitcherOverlayManager();
        QVERIFY(switcher.store().isMonitoring());
        QVERIFY(state.windowSwitcherHotkeyMonitor().hasEventTap());

        // Starts a presentation from a gesture, whose progress must be cleared when input stops.
        switcher.showForGesture();
        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!state.isGlobalInputRunning());
        QVERIFY(!switcher.store().isMonitoring());
        QVERIFY(!state.windowSwitcherHotkeyMonitor().hasEventTap());
        QVERIFY(!switcher.isVisible());
        QCOMPARE(switcher.gestureState().progress(), std::nullopt);

        // Primed while stopped (a hot key in flight): stopping again drops it and finishes its
        // presentation.
        f.bringToFront(QStringLiteral("com.example.editor"));
        QVERIFY(state.isGlobalInputRunning());
        QVERIFY(switcher.store().isMonitoring());
        // Primed backward while running, then stopped: the primed direction, the selection and the
        // presentation catalog are all cleared.
        switcher.prepareForPresentation(WindowSwitcherDirection::backward);
        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QCOMPARE(switcher.primedDirection(), std::nullopt);
        QCOMPARE(switcher.store().selectedWindowID(), std::nullopt);
        QCOMPARE(switcher.store().presentationCatalog().itemIDs, std::nullopt);

        // A quick switch waiting for the first list is dropped the same way.
        f.bringToFront(QStringLiteral("com.example.editor"));
        // quickSwitch returns true and waits for the first window list; stopping drops the wait
        // and the catalog.
        QVERIFY(switcher.quickSwitch(WindowSwitcherDirection::forward));
        QVERIFY(switcher.quickSwitchPending());
        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        QVERIFY(!switcher.quickSwitchPending());
        QCOMPARE(switcher.store().presentationCatalog().itemIDs, std::nullopt);
    }

    // Deep links

    void deepLinksOpenTheSettingsOnTheNextTurn_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("host, any capitalisation") << QStringLiteral("QUILLORA://Settings") << true;
        QTest::newRow("path") << QStringLiteral("quillora:///settings") << true;
        QTest::newRow("path, capitals") << QStringLiteral("quillora:///SETTINGS") << true;
        // Only the first target counts, and its name and value are matched without regard to case.
        QTest::newRow("first target is settings") << QStringLiteral("quillora://open?target=settings&target=x") << true;
        QTest::newRow("target name and value in capitals") << QStringLiteral("quillora://open?TARGET=Settings") << true;
        QTest::newRow("other host") << QStringLiteral("quillora://other") << false;
        QTest::newRow("other target") << QStringLiteral("quillora://open?target=keymap") << false;
        QTest::newRow("settings only as the second target")
            << QStringLiteral("quillora://open?target=x&target=settings") << false;
        // A target without a value does not match.
        QTest::newRow("target without value") << QStringLiteral("quillora://open?target") << false;
        QTest::newRow("other scheme") << QStringLiteral("https://settings/settings?target=settings") << false;
        QTest::newRow("no scheme") << QStringLiteral("settings") << false;
        // A path of exactly /settings, in any case, opens under any host; a longer path does not.
        QTest::newRow("any host with the settings path") << QStringLiteral("quillora://open/Settings") << true;
        QTest::newRow("settings deeper in the path") << QStringLiteral("quillora://open/settings/more") << false;
    }

    void deepLinksOpenTheSettingsOnTheNextTurn()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        ShellFixture f;
        AppState& state = f.startedState();
        // handleDeepLink never opens the window at once; runPending lets the queued turn decide.
        state.handleDeepLink(QUrl(url));
        QVERIFY(!state.showingSettings());
        f.scheduler.runPending();
        QCOMPARE(state.showingSettings(), opens);
    }

    void featuresAskForTheSettingsThroughTheNotification()
    {
        ShellFixture f;
        AppState& state = f.startedState();
        // Like a deep link, the request opens the window only on the next turn.
        f.notifications.post(Notifications::openSettingsRequested());
        QVERIFY(!state.showingSettings());
        f.scheduler.runPending();
        QVERIFY(settingsShows(state));
    }

    // Quitting while a step of the tab previews' capture sweep waits for its browser: the step
    // finishes with everything it reads still there, and nothing queued after it runs. The
    // browser answers once the queued work is let go, which is when the shell's end reaches the
    // scripting queue.
    void quittingWhileASweepStepWaitsForItsBrowser()
    {
        ShellFixture f;
        f.tourAlreadyOffered();
        // Threads mode runs the work queues on real threads, so the browser event can block one of
        // them while the main thread goes on. The state is built by hand to change that mode.
        ShellEnvironment environment = f.environment();
        environment.workQueueMode = WorkQueue::Mode::Threads;
        f.state = std::make_unique<AppState>(environment, f.localization);
        f.state->start();
        f.scheduler.runPending();

        // A regular-policy process is launched and paired with a simulated browser of the chromium
        // family, which answers its Apple events.
        platform::RunningApplication app;
        app.bundleIdentifier = QStringLiteral("com.google.Chrome");
        app.localizedName = QStringLiteral("Chrome");
        app.activationPolicy = platform::ActivationPolicy::Regular;
        const auto pid = f.desktop.workspace().launch(app);
        auto chrome = std::make_shared<sim::SimBrowser>(sim::SimBrowser::Family::chromium, pid);
        // Two windows side by side, each with a tab behind its active one: the sweep visits both.
        for (const int left : {0, 860}) {
            sim::SimBrowser::Window window;
            window.bounds = QRect(left, 60, 820, 600);
            for (const QString& title : {QStringLiteral("Front %1").arg(left), QStringLiteral("Behind %1").arg(left)}) {
                sim::SimBrowser::Tab tab;
                tab.name = title;
                // The URL ends in the title without spaces; for example, "Behind 860" ends the URL
                // in "Behind860".
                tab.url = QStringLiteral("https://example.com/") + QString(title).remove(' ');
                window.tabs.append(tab);
            }
            f.desktop.showTabStrip(*chrome, f.desktop.openBrowserWindow(*chrome, window));
        }
        // HeldSelection takes this process's Apple events before the browser, so the sweep's first
        // selection blocks.
        const auto held = std::make_shared<HeldSelection>(chrome);
        f.desktop.appleEvents().addTarget(pid, held);

        f.state->browserTabSwitcherOverlayManager().show();
        // Runs main-queue turns and polls for up to 20 seconds until the sweep's worker thread is
        // blocked in handle.
        QTRY_VERIFY_WITH_TIMEOUT((f.scheduler.runPending(), held->isHeld()), 20000);

        // Work queued behind the held step lets the browser answer when it is dropped.
        struct Release {
            // Calls release on the target when destroyed. Copying is deleted, so only one object's
            // destructor releases.
            explicit Release(std::shared_ptr<HeldSelection> t)
                : target(std::move(t))
            { }
            Release(const Release&) = delete;
            Release& operator=(const Release&) = delete;
            ~Release() { target->release(); }
            std::shared_ptr<HeldSelection> target;
        };
        // The empty task owns the Release through a shared_ptr. Its destructor, not its body, lets
        // the browser answer, so the hold ends once the queue destroys the task.
        f.state->browserTabScriptingQueue().async([release = std::make_shared<Release>(held)] {});
        // Destroys the state while the worker is still blocked in the browser's event.
        f.state.reset();
        // Five seconds of timed work; released being true shows the queued task was destroyed and
        // the handler let go.
        f.scheduler.advance(5);
        QVERIFY(held->released);
    }
};

// QTEST_MAIN supplies main, creating the application object the widget tests need and running
// every slot.
QTEST_MAIN(TestAppState)
#include "tst_appstate.moc"
