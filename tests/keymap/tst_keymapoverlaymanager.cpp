/*
 * Tests the Keymap overlay manager end to end on a simulated desktop: warming, preparing and
 * showing the panel, hiding it, its key handling, held-key peeks, modifier and Caps Lock keys,
 * screen choice and opening favourites. Each test builds a Keymap fixture and calls make() before
 * anything that reaches the manager, since m(), model(), panel() and window() all dereference it.
 * Keys go through send(), which reports a key as swallowed when no event reaches the target. Time
 * moves only through the simulated scheduler, and work queues run in manual mode, so every test
 * drives its own timing and checks the model, the overlay window, recorded desktop actions and the
 * performance log's session summaries.
 */
#include "catalog/AppIconCache.h"
#include "common/UpdateController.h"
#include "input/KeyEventCodes.h"
#include "input/QtKeyTranslation.h"
#include "input/SettingsStore.h"
#include "keymap/IMETextField.h"
#include "keymap/KeyPressStateStore.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapAppPickerView.h"
#include "keymap/KeymapKeyPopover.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapPreviewState.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/OverlayWindow.h"
#include "platform/sim/SimInputSources.h"

#include "support/BundleFixture.h"
#include "support/KeymapModelFixture.h"
#include "support/ShippedInterface.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

using Type = QEvent::Type;

/// Counts the key events that reach a widget, after the panel's key handling let them through.
struct Arrivals : QObject {
    // Returning false passes every event on to the watched object, so counting never changes what
    // is delivered; only presses and releases are counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++count;
        return false;
    }
    // Stays 0 when no key event got through; send() reads that as swallowed.
    int count = 0;
};

/// A Keymap manager on a simulated desktop with "Notes" (two windows) running and "Mail" (two
/// windows) in front, the icon and thumbnail queues run by hand, in English.
struct Keymap {
    // All simulated permissions are granted before anything launches. Mail is activated after
    // Notes so it is the application in front, which tests that show with no target expect as the
    // active application.
    Keymap()
    {
        x.f.desktop.permissions().setAll(true);
        notes = x.launchWithWindows(QStringLiteral("Notes"), 2);
        mail = x.launchWithWindows(QStringLiteral("Mail"), 2);
        x.scenario.activate(mail);
    }

    // Clears the active window that show() set to the panel, so the next test does not start with
    // a window from this fixture marked active.
    ~Keymap()
    {
        if (QApplication::activeWindow())
            QApplication::setActiveWindow(nullptr);
    }

    /// `keyReleaseSettleTime`: as on X11, where a release may be half of a repeat (none: the
    /// test platform's, where releases are real at once).
    KeymapOverlayManager& make(std::optional<double> keyReleaseSettleTime = std::nullopt)
    {
        // Replaces any earlier manager. Manual work-queue mode means icon and preview work runs
        // only when a test calls runAll() on a queue. The settle time, when given, is set after
        // construction and before anything is shown.
        manager = std::make_unique<KeymapOverlayManager>(
            settings, x.appStore, updates, interface.localization(),
            KeymapOverlayManager::Services{x.f.platform(), x.f.scheduler, x.f.scheduler, x.f.notifications, icons,
                                           x.provider, x.s.activation, x.s.profile, WorkQueue::Mode::Manual});
        if (keyReleaseSettleTime)
            manager->setKeyReleaseSettleTime(*keyReleaseSettleTime);
        return *manager;
    }

    /// Lets time pass up to `uptime` in small steps, with the held preview's captures done as
    /// they come.
    void runUntil(double uptime)
    {
        // The 1e-9 margin stops floating-point drift from adding one extra tiny step. Steps are at
        // most 0.02 s: going from 0 to 0.05 takes 0.02, 0.02 and 0.01. After each step the
        // prefetch and refresh queues run, then the due scheduler tasks, so work that falls due in
        // a step is finished within it.
        while (x.f.scheduler.uptime() < uptime - 1e-9) {
            x.f.scheduler.advance(std::min(0.02, uptime - x.f.scheduler.uptime()));
            manager->model().directPreviewPrefetchQueue().runAll();
            manager->model().previewRefreshQueue().runAll();
            x.f.scheduler.runPending();
        }
    }

    KeymapOverlayManager& m() { return *manager; }
    KeymapModel& model() { return manager->model(); }
    KeymapWindowController& panel() { return manager->windowController(); }
    OverlayWindow& window() { return panel().window(); }

    /// Shows the Keymap for the application in front, as the menu does, with the panel as the
    /// key window.
    void show(std::optional<KeymapMode> mode = std::nullopt)
    {
        // No screen and no target, so the manager picks them itself. Making the panel the active
        // window gives it the keyboard, and running pending tasks lets its deferred work finish;
        // after this, mode changes are allowed to animate.
        manager->show(std::nullopt, std::nullopt, mode);
        QApplication::setActiveWindow(&window());
        x.f.scheduler.runPending();
    }

    /// Delivers a key event with the key's position, as the window system reports it, to the
    /// panel's focused widget (or `to`); true when the panel swallowed it.
    bool send(Type type, quint16 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false, QWidget* to = nullptr)
    {
        // Falls back to the hosting view when nothing in the panel has focus, so the event always
        // has a widget to go to.
        QWidget* target = to ? to : window().focusWidget();
        if (!target)
            target = panel().hostingView();
        Arrivals arrivals;
        target->installEventFilter(&arrivals);
        // The event carries Qt::Key_unknown and no text, so the key is named only by its native
        // scan code, taken from the key code; a code with no scan code sends 0.
        QKeyEvent event(type, Qt::Key_unknown, modifiers, QtKeyTranslation::nativeScanCode(code).value_or(0), 0, 0,
                        QString(), repeat);
        // The filter is removed right after delivery, so it counts exactly this one event.
        QApplication::sendEvent(target, &event);
        target->removeEventFilter(&arrivals);
        return arrivals.count == 0;
    }

    /// The performance log's records so far.
    QList<QJsonObject> records()
    {
        // Runs the writer's queue first so every record written so far is in the file before it is
        // read. An unopenable file yields an empty list.
        x.s.writer.queue().runAll();
        QFile file(*x.s.writer.logFilePath());
        QList<QJsonObject> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // Each line holds one JSON object. Empty pieces, such as the one after a trailing newline,
        // are skipped.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    /// The reasons of the session summaries written so far.
    QStringList endings()
    {
        // Only "keymap_session_summary" records count, each giving its reason (for example
        // "dismissed" or "replaced"), in the order they were written.
        QStringList reasons;
        for (const QJsonObject& record : records())
            if (record.value(QStringLiteral("event")).toString() == QStringLiteral("keymap_session_summary"))
                reasons << record.value(QStringLiteral("reason")).toString();
        return reasons;
    }
    /// The show stages of the open session, in the order of their names.
    QStringList stages()
    {
        // Ending the profile session is a side effect, so a test can call this only once per
        // session. QJsonObject keeps its keys sorted, which gives the name order. Each "show_" key
        // loses its five-character prefix and its last three characters: a key such as
        // "show_present_ms" becomes "present".
        QStringList names;
        const QJsonObject summary = x.s.endProfileSession();
        for (const QString& key : summary.keys())
            if (key.startsWith(QStringLiteral("show_")))
                names << key.mid(5).chopped(3);
        return names;
    }

    /// The key of the current page's window titled `title`; 0 when none.
    quint16 keyOfWindow(const QString& title) const
    {
        // Scans the current page and returns the first matching window's key code. Callers check
        // for 0 before using the result.
        const KeymapModel::Page& windows = manager->model().windowsByKeyCode();
        for (auto it = windows.cbegin(); it != windows.cend(); ++it)
            if (it.value().title == title)
                return it.key();
        return 0;
    }

    /// Installs "Paint" in the catalog (not running); its bundle's path.
    QString installPaint()
    {
        // Points the simulated file manager at the fixture's Apps folder, adds the bundle, then
        // refreshes the store and runs the catalog queue and pending tasks, so Paint is in the
        // store before this returns.
        x.f.desktop.fileManager().setApplicationDirectories({bundles.path(QStringLiteral("Apps"))});
        const QString path = bundles.addApp(QStringLiteral("Apps/Paint.app"), QStringLiteral("com.example.paint"),
                                            QStringLiteral("Paint"));
        x.appStore.refresh();
        x.catalogQueue.runAll();
        x.f.scheduler.runPending();
        return path;
    }
    // Takes the first application in the store; one test checks that it is Paint. QList::value
    // returns a default item when the store is empty.
    ApplicationItem paint() const { return x.appStore.apps().value(0); }

    int captures() const
    {
        // Counts recorded window captures. Comparing counts taken at different times shows whether
        // a preview was refreshed.
        return int(x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("capture-window")).size());
    }

    // Members are built in declaration order, so the fixtures come first and the objects that use
    // them follow.
    test::ShippedInterface interface;
    test::KeymapModelFixture x;
    // Built after x because it reads x's defaults.
    SettingsStore settings{x.f.defaults};
    // The icon queue is manual as well; preparingAsksForEveryIconThePanelMayShow runs it by hand.
    AppIconCache icons{*x.f.platform().workspace, x.f.scheduler, WorkQueue::Mode::Manual};
    UpdateController updates{x.f.desktop.updater(), false, {}};
    test::BundleFixture bundles;
    // Declared after everything it holds references to (settings, updates, icons, the
    // localization), so it is destroyed before any of them.
    std::unique_ptr<KeymapOverlayManager> manager;
    // Filled in by the constructor from the launched applications.
    test::ScenarioApp mail, notes;
};

constexpr quint16 keyA = 0;
// The time a release waits for its repeat's press, as on X11.
constexpr double x11SettleTime = 0.05;

/// How a window system reports a key held past its repeat delay.
enum class Repeats {
    markedPairs, ///< a release and a press, both marked as repeats
    unmarkedPairs, ///< a release and a press a moment later, neither marked
    pressesOnly, ///< presses alone, not marked (X11 with detectable auto-repeat)
};
constexpr quint16 keyF5 = 96;
constexpr quint16 keyHome = KeyCode::home;

} // namespace

// Qt Test runs every private slot as a test and each `_data` slot as its table. Each test makes
// its own Keymap, so no manager, settings or log carries over from one test to the next.
class TestKeymapOverlayManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // prepared "none" skips preparing and "nothing" prepares for no target. A prepared
    // presentation is reused only when the target and mode match, and then only the "present" and
    // "total" stages run. Any mismatch, such as preparing for Mail and showing for Notes, or
    // asking for apps mode, runs prelayout, prepare and present again. Showing a panel that was
    // never warmed adds a "warm" stage.
    void aPreparedPresentationServesOnlyTheSameTarget_data()
    {
        QTest::addColumn<bool>("warmFirst");
        QTest::addColumn<QString>("prepared"); // "none", "nothing" (no target) or an application
        QTest::addColumn<QString>("shown"); // "nothing" (no target) or an application
        QTest::addColumn<bool>("withMode");
        QTest::addColumn<QStringList>("stages");
        QTest::addColumn<QString>("activeApp");

        // Lists are in sorted name order because that is how stages() returns them.
        const QStringList reused{"present", "total"};
        const QStringList again{"prelayout", "prepare", "present", "total"};
        QTest::newRow("prepared for Mail, shown for Mail") << true << "Mail"
                                                           << "Mail" << false << reused << "Mail";
        QTest::newRow("prepared for Mail, shown for Notes") << true << "Mail"
                                                            << "Notes" << false << again << "Notes";
        QTest::newRow("prepared for Mail, shown for Mail in apps mode") << true << "Mail"
                                                                        << "Mail" << true << again << "Mail";
        QTest::newRow("prepared and shown without a target") << true << "nothing"
                                                             << "nothing" << false << reused << "Mail";
        QTest::newRow("prepared for Notes, shown without a target") << true << "Notes"
                                                                    << "nothing" << false << again << "Mail";
        QTest::newRow("nothing prepared") << true << "none"
                                          << "Notes" << false << again << "Notes";
        QTest::newRow("never warmed, nothing prepared")
            << false << "none"
            << "Notes" << false << QStringList{"prelayout", "prepare", "present", "total", "warm"} << "Notes";
        QTest::newRow("never warmed, prepared for Mail: preparing warmed it") << false << "Mail"
                                                                              << "Mail" << false << reused << "Mail";
    }

    void aPreparedPresentationServesOnlyTheSameTarget()
    {
        QFETCH(bool, warmFirst);
        QFETCH(QString, prepared);
        QFETCH(QString, shown);
        QFETCH(bool, withMode);
        QFETCH(QStringList, stages);
        QFETCH(QString, activeApp);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        // Maps a row's name to a running application; "nothing" and "none" map to no target.
        const auto target = [&k](const QString& name) -> std::optional<platform::RunningApplication> {
            if (name == QStringLiteral("Mail"))
                return k.mail.running;
            if (name == QStringLiteral("Notes"))
                return k.notes.running;
            return std::nullopt;
        };
        if (warmFirst)
            m.warm();
        QCOMPARE(m.isWarmed(), warmFirst);
        // Preparing records the target's process identifier, or none when preparing for no target.
        if (prepared != QStringLiteral("none")) {
            m.prepareForShow(target(prepared));
            QVERIFY(m.hasPreparedShow());
            QCOMPARE(m.preparedTargetProcessIdentifier(),
                     target(prepared) ? std::optional(target(prepared)->processID) : std::nullopt);
        }

        // Showing uses up the prepared state whether it matched or not, as the checks below show.
        m.show(std::nullopt, target(shown), withMode ? std::optional(KeymapMode::apps) : std::nullopt);
        QVERIFY(m.isVisible());
        QVERIFY(m.isWarmed());
        QVERIFY(!m.hasPreparedShow());
        QCOMPARE(m.preparedTargetProcessIdentifier(), std::nullopt);
        // With no target the active application is the one in front, which is Mail.
        QCOMPARE(m.model().activeApplicationName(), activeApp);
        QCOMPARE(toString(m.model().mode()), toString(withMode ? KeymapMode::apps : KeymapMode::windows));
        QVERIFY(m.model().isPresented());
        QVERIFY(k.window().isVisible());
        QCOMPARE(k.window().alpha(), 1.0);
        QVERIFY(!k.window().ignoresMouseEvents());
        // Mode changes animate from the next turn on.
        QVERIFY(!m.model().allowsModeAnimation());
        k.x.f.scheduler.runPending();
        QVERIFY(m.model().allowsModeAnimation());
        // This ends the profile session, so it comes last.
        QCOMPARE(k.stages(), stages);
    }

    // A warm lays the panel out only when it is hidden and idle. Rows that are showing or prepared
    // leave it untouched, and "off" disables the Keymap so the manager drops its window
    // controller.
    void warmingLaysThePanelOutHiddenUnlessBusy_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("warms");
        QTest::newRow("hidden") << "hidden" << true;
        QTest::newRow("showing") << "showing" << false;
        QTest::newRow("prepared") << "prepared" << false;
        QTest::newRow("switched off") << "off" << false;
    }

    void warmingLaysThePanelOutHiddenUnlessBusy()
    {
        QFETCH(QString, state);
        QFETCH(bool, warms);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        // No window controller exists before the first warm or show.
        QVERIFY(!m.existingWindowController());
        if (state != QStringLiteral("off")) {
            m.warm();
            QVERIFY(m.isWarmed());
            // Laid out at the size of the screen under the pointer, yet never on screen.
            QCOMPARE(k.panel().hostingView()->size(), QSize(1728, 1117));
            QVERIFY(!k.window().isVisible());
            QCOMPARE(k.window().alpha(), 0.0);
            QVERIFY(k.window().ignoresMouseEvents());
        }
        // Each state is set up after the first warm and before Notes comes to the front.
        if (state == QStringLiteral("showing"))
            k.show();
        if (state == QStringLiteral("prepared"))
            m.prepareForShow(k.notes.running);
        if (state == QStringLiteral("off"))
            k.settings.setKeymapEnabled(false);

        // Another application in front: a warm that runs prepares the panel for no target.
        k.x.scenario.activate(k.notes);
        m.warm();
        // A warm that runs prepares for the application in front, now Notes. In the "prepared" row
        // Notes comes from prepareForShow(notes), not from this warm; while showing, the name
        // stays Mail.
        QCOMPARE(m.model().activeApplicationName() == QStringLiteral("Notes"), warms || state == "prepared");
        // Turning the Keymap off clears the warmed state and removes the controller.
        QCOMPARE(m.isWarmed(), state != QStringLiteral("off"));
        if (state == QStringLiteral("off"))
            QVERIFY(!m.existingWindowController());
    }

    // preparedFor is the active application once all the steps have run. Only an untouched warm
    // goes on to take Notes; a preparation or show for Mail in the meantime stops it, and so does
    // switching the Keymap off, so the name stays Mail.
    void aWarmInStepsGoesOnOnlyWhileThePanelIsIdle_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("preparedFor");
        QTest::newRow("nothing: prepared for the application in front") << "nothing" << "Notes";
        QTest::newRow("prepared for a showing") << "prepared" << "Mail";
        QTest::newRow("shown") << "shown" << "Mail";
        QTest::newRow("switched off") << "off" << "Mail";
    }

    void aWarmInStepsGoesOnOnlyWhileThePanelIsIdle()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, preparedFor);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        // The first warm lays everything out for Mail, so the stepped warm below works on a panel
        // that is already built.
        m.warm(); // Mail in front
        // A later warm, with another application in front: the panel's first step runs at once,
        // the others each on a turn of their own.
        k.x.scenario.activate(k.notes);
        m.warmInSteps();
        if (meanwhile == QStringLiteral("prepared"))
            m.prepareForShow(k.mail.running);
        if (meanwhile == QStringLiteral("shown"))
            m.show(std::nullopt, k.mail.running, std::nullopt);
        if (meanwhile == QStringLiteral("off"))
            k.settings.setKeymapEnabled(false);
        int turns = 0;
        // runNext() runs one task and returns false once nothing is left, so turns counts the
        // turns the steps took.
        while (k.x.f.scheduler.runNext())
            ++turns;

        QCOMPARE(m.model().activeApplicationName(), preparedFor);
        QCOMPARE(m.hasPreparedShow(), meanwhile == QStringLiteral("prepared"));
        // Only a panel that was shown becomes opaque and takes the mouse; every other row leaves
        // it invisible to the pointer.
        QCOMPARE(k.window().alpha(), meanwhile == QStringLiteral("shown") ? 1.0 : 0.0);
        QCOMPARE(k.window().ignoresMouseEvents(), meanwhile != QStringLiteral("shown"));
        if (meanwhile == QStringLiteral("nothing")) {
            // The model, the layout, the caches and the icons: never all on one turn.
            QVERIFY(turns > 3);
            QCOMPARE(k.panel().hostingView()->size(), QSize(1728, 1117));
            QVERIFY(!k.window().isVisible());
        }
    }

    // The setting is turned off before make(), so the manager never builds a panel.
    // prepareForShow() and show() then change nothing: there is no window controller, no profile
    // session and no visibility signal.
    void aKeymapSwitchedOffNeitherPreparesNorShows()
    {
        Keymap k;
        k.settings.setKeymapEnabled(false);
        KeymapOverlayManager& m = k.make();
        QSignalSpy visibility(&m, &KeymapOverlayManager::isVisibleChanged);
        m.prepareForShow(k.mail.running);
        m.show(std::nullopt, k.mail.running, KeymapMode::apps);
        QVERIFY(!m.isWarmed());
        QVERIFY(!m.hasPreparedShow());
        QVERIFY(!m.isVisible());
        QVERIFY(!m.existingWindowController());
        QVERIFY(!k.x.s.profile.hasSession());
        QCOMPARE(visibility.count(), 0);
    }

    // A hide writes a summary only when a session is open, and reports not-visible only when it
    // actually hides something. The screen-capture prompt also ends a session left open with no
    // panel showing, and reports once even while hidden.
    void hidingClearsThePreparedStateAndEndsOnlyAShowingSession_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("endings");
        QTest::addColumn<int>("visibilityReports"); // of false: one per hide
        QTest::newRow("hide while hidden") << false << false << QStringList() << 0;
        QTest::newRow("hide while showing") << false << true << QStringList{"dismissed"} << 1;
        QTest::newRow("prompt while hidden") << true << false << QStringList{"screen_capture_prompt"} << 1;
        QTest::newRow("prompt while showing") << true << true << QStringList{"screen_capture_prompt"} << 1;
    }

    void hidingClearsThePreparedStateAndEndsOnlyAShowingSession()
    {
        QFETCH(bool, prompt);
        QFETCH(bool, visible);
        QFETCH(QStringList, endings);
        QFETCH(int, visibilityReports);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        if (visible) {
            k.show();
            // Caps Lock is on in the event taps before the key goes down, so the model records it
            // as on; the checks after the hide show it survives.
            k.x.f.desktop.eventTaps().setCurrentModifierFlags(ModifierFlag::capsLock);
            QVERIFY(k.send(Type::KeyPress, keyA));
            // An open picker and a pressed key give the hide something to clear.
            m.model().setAppPickerPresented(true);
        } else {
            // A session left open by a panel that closed itself (Escape).
            k.x.s.profile.beginKeymapShow(true);
        }
        // Preparing after the setup means the hide must also clear a preparation made while the
        // panel was showing or hidden.
        m.prepareForShow(k.mail.running);
        // The previews' generation is noted here so the check below shows that the hide moved it
        // on.
        const quint64 thumbnails = m.model().windowPreviews().generation();
        QSignalSpy visibility(&m, &KeymapOverlayManager::isVisibleChanged);

        prompt ? m.hideForScreenCaptureSystemPrompt() : m.hide();
        QVERIFY(!m.isVisible());
        QVERIFY(!m.hasPreparedShow());
        QCOMPARE(m.preparedTargetProcessIdentifier(), std::nullopt);
        QVERIFY(!m.model().isPresented());
        QVERIFY(m.model().windowPreviews().generation() > thumbnails);
        QCOMPARE(visibility.count(), visibilityReports);
        for (const QList<QVariant>& report : std::as_const(visibility))
            QCOMPARE(report.first().toBool(), false);
        QCOMPARE(k.endings(), endings);
        // The profile session stays open only when no summary was written, as in "hide while
        // hidden".
        QCOMPARE(k.x.s.profile.hasSession(), endings.isEmpty());
        if (visible) {
            QVERIFY(!k.window().isVisible());
            QCOMPARE(k.window().alpha(), 0.0);
            QVERIFY(k.window().ignoresMouseEvents());
            QVERIFY(!m.model().isAppPickerPresented());
            // The hide releases every drawn key and closes the picker, but keeps the Caps Lock
            // flag.
            QVERIFY(m.model().keyPressStates().pressedKeyCodes().isEmpty());
            QVERIFY(m.model().isCapsLockOn());
        }
    }

    // A screen asked for wins. Without one, the screen under the pointer is used, and the main
    // screen when the pointer is off every screen. With no screens at all, the window keeps its
    // frame.
    void showingPicksTheScreen_data()
    {
        QTest::addColumn<QString>("asked"); // "second" or "none"
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QString>("expected"); // "main", "second" or "unchanged"
        QTest::newRow("the screen asked for") << "second" << QPointF(10, 10) << "second";
        QTest::newRow("the screen under the pointer") << "none" << QPointF(2000, 300) << "second";
        QTest::newRow("pointer off every screen: the main one") << "none" << QPointF(-500, -500) << "main";
        QTest::newRow("no screen at all: the frame stays") << "none" << QPointF(10, 10) << "unchanged";
    }

    void showingPicksTheScreen()
    {
        QFETCH(QString, asked);
        QFETCH(QPointF, pointer);
        QFETCH(QString, expected);
        Keymap k;
        sim::SimDisplays& displays = k.x.f.desktop.displays();
        // The main screen is the first of the simulated displays, taken before the second one is
        // added.
        const platform::Screen main = displays.screens().first();
        const platform::Screen second = test::addSecondDisplay(displays);
        KeymapOverlayManager& m = k.make();
        // A known frame before showing, so the "unchanged" row can compare against it.
        k.window().setFrame(QRectF(5, 5, 640, 480));
        const QRectF before = k.window().frame();
        displays.movePointer(pointer);
        if (expected == QStringLiteral("unchanged"))
            displays.setScreens({});
        m.show(asked == QStringLiteral("second") ? std::optional(second) : std::nullopt, std::nullopt, std::nullopt);
        const QRectF frame = expected == QStringLiteral("main") ? main.frame
            : expected == QStringLiteral("second")              ? second.frame
                                                                : before;
        QCOMPARE(k.window().frame(), frame);
        QVERIFY(m.isVisible());
    }

    // On an ISO keyboard the key left of 1 is the section key and the grave key sits beside left
    // Shift: each lights its own key on the ISO board drawn.
    void anIsoKeyboardsKeysLightTheirOwnKeys()
    {
        Keymap k;
        k.x.f.desktop.inputSources().setKeyboardType(sim::SimInputSources::isoKeyboardType);
        KeymapOverlayManager& m = k.make();
        k.show(KeymapMode::favorites);
        QVERIFY(m.model().layout().physicalLayout == KeyboardPhysicalLayout::iso);
        // Sends the raw scan code straight to the panel and reads the pressed set between press
        // and release, so every call leaves no key down.
        const auto pressedBy = [&](quint32 scanCode) {
            QWidget* target = k.window().focusWidget() ? k.window().focusWidget() : k.panel().hostingView();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, {}, scanCode, 0, 0);
            QApplication::sendEvent(target, &down);
            const QList<quint16> pressed = m.model().keyPressStates().pressedKeyCodes().values();
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, {}, scanCode, 0, 0);
            QApplication::sendEvent(target, &up);
            return pressed;
        };
        QCOMPARE(pressedBy(49), QList<quint16>{10}); // left of 1
        QCOMPARE(pressedBy(94), QList<quint16>{50}); // beside left Shift
    }

    // The scene is empty for a plain panel, "picker" for an open app picker, or "composing" for an
    // input method with text in progress. swallowed says whether the press was kept from the
    // focused widget, pressed whether the board drew the key down, and stillShowing whether the
    // panel survived. Plain letters and Shift-letters are the panel's. Command and Control
    // combinations, function keys, keys missing from the board and the ISO key go on while still
    // drawn. Repeats are always swallowed. Escape hides. An open popover or a composing input
    // method takes keys away from the board completely.
    void thePanelsKeys_data()
    {
        QTest::addColumn<QString>("scene"); // "", "picker" or "composing"
        QTest::addColumn<int>("code");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("swallowed");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("stillShowing");

        const Qt::KeyboardModifiers none;
        QTest::newRow("a letter") << "" << int(keyA) << none << false << true << true << true;
        QTest::newRow("Tab") << "" << int(KeyCode::tab) << none << false << true << true << true;
        QTest::newRow("Return") << "" << int(KeyCode::returnKey) << none << false << true << true << true;
        QTest::newRow("the key of the ISO keyboard") << "" << 10 << none << false << false << true << true;
        QTest::newRow("a function key goes on") << "" << int(keyF5) << none << false << false << true << true;
        QTest::newRow("a key not on the board goes on") << "" << int(keyHome) << none << false << false << true << true;
        QTest::newRow("Command-letter goes on")
            << "" << int(keyA) << Qt::KeyboardModifiers(Qt::MetaModifier) << false << false << true << true;
        QTest::newRow("Control-letter goes on")
            << "" << int(keyA) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false << true << true;
        QTest::newRow("Shift-letter is the panel's")
            << "" << int(keyA) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << true << true << true;
        QTest::newRow("a repeat, even with Command")
            << "" << int(keyA) << Qt::KeyboardModifiers(Qt::MetaModifier) << true << true << true << true;
        QTest::newRow("Escape") << "" << int(KeyCode::escape) << none << false << true << true << false;
        QTest::newRow("Option-Escape") << "" << int(KeyCode::escape) << Qt::KeyboardModifiers(Qt::AltModifier) << false
                                       << true << true << false;
        QTest::newRow("a popover open: a letter goes to it")
            << "picker" << int(keyA) << none << false << false << false << true;
        QTest::newRow("a popover open: Escape goes to it")
            << "picker" << int(KeyCode::escape) << none << false << false << false << true;
        QTest::newRow("an input method composing: a letter goes to it")
            << "composing" << int(keyA) << none << false << false << false << true;
        QTest::newRow("an input method composing: Space goes to it")
            << "composing" << int(KeyCode::space) << none << false << false << false << true;
    }

    void thePanelsKeys()
    {
        QFETCH(QString, scene);
        QFETCH(int, code);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, swallowed);
        QFETCH(bool, pressed);
        QFETCH(bool, stillShowing);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show(KeymapMode::favorites); // no key stands for anything: nothing jumps
        if (scene == QStringLiteral("picker"))
            m.model().setAppPickerPresented(true);
        std::unique_ptr<IMETextField> field;
        if (scene == QStringLiteral("composing")) {
            // The field is a child of the hosting view and takes focus, so send() delivers to it.
            field =
                std::make_unique<IMETextField>(*k.x.f.platform().application, k.x.f.scheduler, k.panel().hostingView());
            field->show();
            field->setFocus();
            // A preedit with no commit leaves the field composing, which the next line checks.
            QInputMethodEvent preedit(QStringLiteral("ka"), {});
            QApplication::sendEvent(field.get(), &preedit);
            QVERIFY(field->isComposing());
        }

        QCOMPARE(k.send(Type::KeyPress, quint16(code), modifiers, repeat), swallowed);
        QCOMPARE(m.model().keyPressStates().pressedKeyCodes().contains(quint16(code)), pressed);
        QCOMPARE(m.isVisible(), stillShowing);
        QCOMPARE(k.window().isVisible(), stillShowing);
        // The key-up releases the key, and goes on: nothing stands behind it.
        QVERIFY(!k.send(Type::KeyRelease, quint16(code), modifiers, false,
                        stillShowing ? nullptr : k.panel().hostingView()));
        QVERIFY(!m.model().keyPressStates().pressedKeyCodes().contains(quint16(code)));
        // Every event looked at is timed, each once.
        if (stillShowing)
            QCOMPARE(k.x.s.endProfileSession().value(QStringLiteral("key_handler_ms_count")).toInt(), 2);
    }

    void spaceTogglesTheModeAndTheArrowsTurnThePage()
    {
        Keymap k;
        // Sixty windows need more than one page, so the arrows have a page to turn to.
        const test::ScenarioApp many = k.x.launchWithWindows(QStringLiteral("Files"), 60);
        k.x.scenario.activate(many);
        KeymapOverlayManager& m = k.make();
        k.show();
        QCOMPARE(toString(m.model().mode()), toString(KeymapMode::windows));
        QVERIFY(m.model().windowPages().size() >= 2);
        QVERIFY(k.send(Type::KeyPress, KeyCode::rightArrow));
        QCOMPARE(m.model().windowPageIndex(), 1);
        QVERIFY(k.send(Type::KeyPress, KeyCode::leftArrow));
        QCOMPARE(m.model().windowPageIndex(), 0);
        // At the first page the arrow is still the panel's.
        QVERIFY(k.send(Type::KeyPress, KeyCode::leftArrow));
        QCOMPARE(m.model().windowPageIndex(), 0);

        // Space switches windows mode to apps mode.
        QVERIFY(k.send(Type::KeyPress, KeyCode::space));
        QCOMPARE(toString(m.model().mode()), toString(KeymapMode::apps));
        // Space's key-up is not a tap.
        QVERIFY(!k.send(Type::KeyRelease, KeyCode::space));
        QVERIFY(m.isVisible());
        // Outside windows mode the arrows page nothing, yet stay the panel's.
        QVERIFY(k.send(Type::KeyPress, KeyCode::rightArrow));
        QCOMPARE(m.model().windowPageIndex(), 0);
    }

    // Press and release on a window's key, with no hold, jump to that window: the panel hides and
    // the session ends as "dismissed".
    void aTapJumpsAndHides()
    {
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show();
        const quint16 key = k.keyOfWindow(QStringLiteral("Mail 1"));
        QVERIFY(key != 0);
        QVERIFY(k.send(Type::KeyPress, key));
        QVERIFY(k.send(Type::KeyRelease, key));
        QVERIFY(!m.isVisible());
        QVERIFY(!k.window().isVisible());
        QCOMPARE(k.endings(), QStringList{"dismissed"});
    }

    // A key held on a real keyboard repeats after the repeat delay, reported in each of the ways
    // window systems do, and a peek begins, refreshes and ends without a jump; the drawn key
    // stays down throughout.
    void holdingAKeyThroughItsRepeats_data()
    {
        // Each style is combined with each rate, giving nine rows named such as "marked pairs, 0.5
        // s, 30/s".
        QTest::addColumn<int>("repeats");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("rate"); // per second
        const std::pair<const char*, Repeats> styles[] = {{"marked pairs", Repeats::markedPairs},
                                                          {"unmarked pairs", Repeats::unmarkedPairs},
                                                          {"presses only", Repeats::pressesOnly}};
        const std::tuple<const char*, double, double> rates[] = {
            {"0.25 s, 30/s (repeats before the peek)", 0.25, 30},
            {"0.5 s, 30/s", 0.5, 30},
            {"0.66 s, 25/s", 0.66, 25},
        };
        for (const auto& [style, repeats] : styles)
            for (const auto& [name, delay, rate] : rates)
                QTest::addRow("%s, %s", style, name) << int(repeats) << delay << rate;
    }

    void holdingAKeyThroughItsRepeats()
    {
        QFETCH(int, repeats);
        QFETCH(double, delay);
        QFETCH(double, rate);
        Keymap k;
        // The X11 settle time makes a release wait 0.05 s to see whether a press follows, which
        // each repeat style has to get through.
        KeymapOverlayManager& m = k.make(x11SettleTime);
        k.show();
        const quint16 key = k.keyOfWindow(QStringLiteral("Mail 2"));
        QVERIFY(key != 0);
        // The spy counts how often the key's drawn state changes. A count of 1 while held and 2
        // after release shows that the repeats never redrew the key.
        QSignalSpy drawn(m.model().keyPressStates().state(key), &KeyPressState::isPressedChanged);
        // Held by reference, so each check sees the current peek.
        const std::optional<KeymapHeldPreview>& shown = m.model().previewState().preview();
        const double start = k.x.f.scheduler.uptime();
        const double heldFor = 1.2;

        QVERIFY(k.send(Type::KeyPress, key));
        int capturesAtPeek = -1;
        // The first repeat comes at the delay and the rest every 1/rate seconds up to the hold
        // time. With 0.5 s and 30/s that is t = 0.5, 0.533 and so on, about 21 repeats before 1.2
        // s.
        for (double t = delay; t < heldFor; t += 1.0 / rate) {
            // Runs once, just before the first repeat that falls after the hold threshold. Time is
            // brought to just past the threshold to check that the peek began and to note the
            // captures so far, so the later check can prove the picture was refreshed.
            if (capturesAtPeek < 0 && t > KeymapModel::holdThreshold + 0.01) {
                k.runUntil(start + KeymapModel::holdThreshold + 0.01);
                QVERIFY(shown && shown->keyCode == key);
                capturesAtPeek = k.captures();
            }
            k.runUntil(start + t);
            switch (Repeats(repeats)) {
            case Repeats::markedPairs:
                QVERIFY(k.send(Type::KeyRelease, key, {}, true));
                QVERIFY(k.send(Type::KeyPress, key, {}, true));
                break;
            case Repeats::unmarkedPairs:
                QVERIFY(k.send(Type::KeyRelease, key));
                // The press follows 1 ms after the release, well within the 0.05 s settle time, so
                // the unmarked release counts as part of a repeat.
                k.runUntil(start + t + 0.001);
                QVERIFY(k.send(Type::KeyPress, key));
                break;
            case Repeats::pressesOnly:
                QVERIFY(k.send(Type::KeyPress, key));
                break;
            }
            QVERIFY(m.isVisible());
        }
        k.runUntil(start + heldFor);
        QVERIFY(shown && shown->keyCode == key);
        QVERIFY2(k.captures() > capturesAtPeek, "the peek's picture is refreshed while the key is held");
        QCOMPARE(drawn.count(), 1);

        // The real release ends the peek, and nothing jumps.
        QVERIFY(k.send(Type::KeyRelease, key));
        // Runs past the settle time with a margin, so the real release is confirmed.
        k.runUntil(start + heldFor + x11SettleTime + 0.1);
        QVERIFY(!shown);
        QVERIFY(m.isVisible());
        // No accessibility action was recorded, so nothing jumped.
        QVERIFY(k.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-action")).isEmpty());
        QCOMPARE(drawn.count(), 2);
        QVERIFY(!m.model().keyPressStates().pressedKeyCodes().contains(key));
    }

    // A quick tap jumps, also when its release is confirmed only after the peek came due.
    void aTapJumpsOnAKeyboardThatRepeats_data()
    {
        // Both releases come before the hold threshold. The second is confirmed only after the
        // settle time, which ends past the threshold.
        QTest::addColumn<double>("releasedAfter");
        QTest::newRow("a quick tap") << 0.1;
        QTest::newRow("released just before the peek") << KeymapModel::holdThreshold - 0.01;
    }

    void aTapJumpsOnAKeyboardThatRepeats()
    {
        QFETCH(double, releasedAfter);
        Keymap k;
        KeymapOverlayManager& m = k.make(x11SettleTime);
        k.show();
        const quint16 key = k.keyOfWindow(QStringLiteral("Mail 1"));
        const double start = k.x.f.scheduler.uptime();
        QVERIFY(k.send(Type::KeyPress, key));
        k.runUntil(start + releasedAfter);
        QVERIFY(k.send(Type::KeyRelease, key));
        // Past the threshold, no peek has begun, because the release came first even though it is
        // not yet confirmed.
        k.runUntil(start + KeymapModel::holdThreshold + 0.02);
        QVERIFY(!m.model().previewState().preview());
        // Once the settle time has passed the tap counts: the panel hides and an accessibility
        // action is recorded.
        k.runUntil(start + releasedAfter + x11SettleTime + 0.1);
        QVERIFY(!m.isVisible());
        QCOMPARE(k.endings(), QStringList{"dismissed"});
        QVERIFY(!k.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-action")).isEmpty());
    }

    // held is the modifier state reported with the key down. Right Control has no key of its own
    // on the board, so nothing is drawn for it; Function reports no Qt modifier but is still
    // drawn.
    void modifierKeys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Qt::KeyboardModifiers>("held"); // with the key down
        QTest::addColumn<bool>("drawnPressed");
        const auto mod = [](Qt::KeyboardModifier m) { return Qt::KeyboardModifiers(m); };
        QTest::newRow("left Command") << 55 << mod(Qt::MetaModifier) << true;
        QTest::newRow("right Command") << 54 << mod(Qt::MetaModifier) << true;
        QTest::newRow("left Shift") << 56 << mod(Qt::ShiftModifier) << true;
        QTest::newRow("right Shift") << 60 << mod(Qt::ShiftModifier) << true;
        QTest::newRow("left Option") << 58 << mod(Qt::AltModifier) << true;
        QTest::newRow("right Option") << 61 << mod(Qt::AltModifier) << true;
        QTest::newRow("left Control") << 59 << mod(Qt::ControlModifier) << true;
        QTest::newRow("right Control: no key of its own") << 62 << mod(Qt::ControlModifier) << false;
        QTest::newRow("Function") << 63 << Qt::KeyboardModifiers() << true;
    }

    void modifierKeys()
    {
        QFETCH(int, code);
        QFETCH(Qt::KeyboardModifiers, held);
        QFETCH(bool, drawnPressed);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show();
        const KeyPressStateStore& keys = m.model().keyPressStates();
        // Modifier keys always go on, whatever they change.
        QVERIFY(!k.send(Type::KeyPress, quint16(code), held));
        QCOMPARE(keys.pressedKeyCodes(), drawnPressed ? QSet<quint16>{quint16(code)} : QSet<quint16>());
        // A modifier key never turns the Caps Lock flag on.
        QVERIFY(!m.model().isCapsLockOn());
        QVERIFY(!k.send(Type::KeyRelease, quint16(code)));
        QVERIFY(keys.pressedKeyCodes().isEmpty());
    }

    // Caps Lock follows the event taps' modifier flags, not the key events. The release with the
    // flag still on changes nothing, so two signals mean one for on and one for off, and the key
    // itself is never drawn down.
    void capsLockChangesOnlyItsFlag()
    {
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show();
        QSignalSpy flag(&m.model(), &KeymapModel::isCapsLockOnChanged);
        k.x.f.desktop.eventTaps().setCurrentModifierFlags(ModifierFlag::capsLock);
        QVERIFY(!k.send(Type::KeyPress, 57));
        QVERIFY(!k.send(Type::KeyRelease, 57)); // still on: written once
        QVERIFY(m.model().isCapsLockOn());
        k.x.f.desktop.eventTaps().setCurrentModifierFlags(0);
        QVERIFY(!k.send(Type::KeyPress, 57));
        QVERIFY(!m.model().isCapsLockOn());
        QCOMPARE(flag.count(), 2);
        QVERIFY(m.model().keyPressStates().pressedKeyCodes().isEmpty());
    }

    void escapeClosesThePanelAndEndsTheHeldPreviewButNotTheSession()
    {
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show();
        const quint16 key = k.keyOfWindow(QStringLiteral("Mail 2"));
        QVERIFY(k.send(Type::KeyPress, key));
        // Runs the prefetch and then advances to the hold threshold, so the peek of this key is
        // revealed.
        m.model().directPreviewPrefetchQueue().runAll();
        k.x.f.scheduler.advance(KeymapModel::holdThreshold);
        QCOMPARE(m.model().holdTracking().revealedHoldKeyCode, std::optional(key));
        // Advancing by the refresh delay and running the refresh queue makes the first capture.
        k.x.f.scheduler.advance(KeymapModel::previewRefreshDelay);
        m.model().previewRefreshQueue().runAll();
        QVERIFY(k.captures() > 0);

        QSignalSpy visibility(&m, &KeymapOverlayManager::isVisibleChanged);
        QVERIFY(k.send(Type::KeyPress, KeyCode::escape));
        QVERIFY(!m.isVisible());
        QCOMPARE(visibility.count(), 1);
        QVERIFY(!k.window().isVisible());
        QVERIFY(k.window().ignoresMouseEvents());
        QVERIFY(!m.model().isPresented());
        // Escape leaves the profile session open and writes no summary.
        QVERIFY(k.x.s.profile.hasSession());
        QCOMPARE(k.endings(), QStringList());
        // The held key stays down (only a key-up reaching the panel releases it), but its
        // preview captures nothing more with the panel gone.
        QVERIFY(m.model().keyPressStates().pressedKeyCodes().contains(key));
        QCOMPARE(m.model().holdTracking().revealedHoldKeyCode, std::nullopt);
        const int captures = k.captures();
        // Ten refresh intervals with the queue run each time; the capture count must not move.
        for (int i = 0; i < 10; ++i) {
            k.x.f.scheduler.advance(KeymapModel::previewRefreshInterval);
            m.model().previewRefreshQueue().runAll();
        }
        QCOMPARE(k.captures(), captures);

        // The next showing closes the session Escape left open.
        k.show();
        QCOMPARE(k.endings(), QStringList{"replaced"});
        QVERIFY(m.model().keyPressStates().pressedKeyCodes().isEmpty());
    }

    // The panel hides when the keyboard goes to a window outside it, or to none, unless a popover
    // is open. A window of the panel's own keeps it.
    void losingTheKeyboard_data()
    {
        QTest::addColumn<QString>("next"); // "own", "other" or "none"
        QTest::addColumn<bool>("popover");
        QTest::addColumn<bool>("hides");
        QTest::newRow("a window of the panel's own") << "own" << false << false;
        QTest::newRow("another window") << "other" << false << true;
        QTest::newRow("no window at all") << "none" << false << true;
        QTest::newRow("another window while a popover is open") << "other" << true << false;
    }

    void losingTheKeyboard()
    {
        QFETCH(QString, next);
        QFETCH(bool, popover);
        QFETCH(bool, hides);
        Keymap k;
        KeymapOverlayManager& m = k.make();
        k.show();
        m.model().setAppPickerPresented(popover);
        // A tool window parented to the panel's window stands for a window of the panel's own.
        QWidget own(&k.window(), Qt::Tool);
        QWidget other;
        QWidget* key = next == QStringLiteral("own") ? &own : next == QStringLiteral("other") ? &other : nullptr;
        if (key)
            key->show();
        // With a null key, no window is active at all.
        QApplication::setActiveWindow(key);
        // The hide is decided a turn later, so the panel is still showing here.
        QVERIFY(m.isVisible()); // a turn later
        k.x.f.scheduler.runPending();
        QCOMPARE(m.isVisible(), !hides);
        QCOMPARE(k.endings(), hides ? QStringList{"dismissed"} : QStringList());
    }

    // Centring is recorded as "warp-pointer x,y". 600,500 is the centre of Paint's Canvas frame
    // (200, 200, 800, 600): 200 + 800/2 and 200 + 600/2. A refused activation still opens Paint,
    // at the cost of one launch. With no favourite on the key, nothing happens and the panel
    // stays.
    void openingAFavouriteWhileTheShortcutIsHeld_data()
    {
        QTest::addColumn<QString>("scene"); // "running", "not running", "refused" or "no favourite"
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("launches");
        QTest::addColumn<QStringList>("pointer");
        const QStringList centred{"warp-pointer 600,500"};
        QTest::newRow("running: brought forward, pointer centred") << "running" << true << 0 << centred;
        QTest::newRow("not running: launched, pointer centred on its new window")
            << "not running" << true << 1 << QStringList{"warp-pointer 864,577"};
        QTest::newRow("activation refused: opened, pointer centred") << "refused" << true << 1 << centred;
        QTest::newRow("no favourite on the key") << "no favourite" << false << 0 << QStringList();
    }

    void openingAFavouriteWhileTheShortcutIsHeld()
    {
        QFETCH(QString, scene);
        QFETCH(bool, opened);
        QFETCH(int, launches);
        QFETCH(QStringList, pointer);
        Keymap k;
        sim::SimWorkspace& workspace = k.x.f.desktop.workspace();
        const QString path = k.installPaint();
        QCOMPARE(k.paint().name, QStringLiteral("Paint"));
        // Every scene but "not running" starts Paint with a Canvas window; "refused" also turns
        // off cooperative activation and has the workspace refuse Paint.
        if (scene != QStringLiteral("not running")) {
            platform::RunningApplication paint;
            paint.bundleIdentifier = QStringLiteral("com.example.paint");
            paint.localizedName = QStringLiteral("Paint");
            paint.bundlePath = path;
            const auto pid = workspace.launch(paint);
            sim::SimAccessibility::WindowSpec spec;
            spec.title = QStringLiteral("Canvas");
            spec.frame = QRectF(200, 200, 800, 600);
            k.x.scenario.ax().openWindow(pid, spec);
            if (scene == QStringLiteral("refused")) {
                workspace.setSupportsCooperativeActivation(false);
                workspace.refuseActivation(pid);
            }
        }
        // Turns on pointer centring, which the warp-pointer checks rely on.
        k.settings.setCenterPointerOnSwitch(true);
        KeymapOverlayManager& m = k.make();
        const quint16 key = 35; // P
        if (scene != QStringLiteral("no favourite"))
            m.model().assignFavorite(k.paint(), key);
        k.show(KeymapMode::favorites);
        // While the Keymap shows, this program is the active one.
        workspace.setFrontmost(workspace.currentApplication().processID);
        // Clears the recorder, so only actions that follow the opening are counted.
        k.x.f.desktop.recorder().clear();

        QCOMPARE(m.openFavoriteApp(key), opened);
        QCOMPARE(m.isVisible(), !opened);
        QCOMPARE(k.endings(), opened ? QStringList{"dismissed"} : QStringList());
        // The panel is gone; the launch and the centring run out.
        for (int step = 0; step < 400; ++step) {
            workspace.waitForCompletions();
            if (k.x.f.scheduler.pendingCount() == 0)
                break;
            k.x.f.scheduler.advance(k.x.f.scheduler.nextDueIn());
        }
        const QStringList actions = k.x.f.desktop.recorder().actions();
        QCOMPARE(actions.filter(QStringLiteral("open-application")).size(), launches);
        if (opened)
            QCOMPARE(workspace.frontmostApplication()->localizedName, QStringLiteral("Paint"));
        QCOMPARE(k.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("warp-pointer")), pointer);
    }

    // With a key's favourite picker open, what is typed in it stays there: no key jumps to a
    // favourite (not even the letter of a key that has one), hides the panel or chooses a row,
    // except Space on the focused row, which chooses it as a button would. The panel stays.
    void keysTypedInThePickerStayThere()
    {
        Keymap k;
        k.installPaint();
        KeymapOverlayManager& m = k.make();
        m.model().assignFavorite(k.paint(), keyA);
        k.show(KeymapMode::favorites);
        // Clicking the board's key for S opens its favourite picker. That key has no favourite;
        // only A holds Paint.
        auto* board = k.panel().hostingView()->findChild<KeyboardBoardView*>();
        QVERIFY(board);
        const quint16 keyS = 1;
        KeyboardKeyView* keyView = nullptr;
        for (const KeyboardKeySpec& spec : m.model().layout().keys) {
            if (spec.keyCode == keyS) {
                board->handleClick(spec);
                keyView = board->keyView(spec.id);
            }
        }
        QVERIFY(keyView && keyView->popover());
        auto* picker = qobject_cast<KeymapAppPickerView*>(keyView->popover()->content());
        QVERIFY(picker);
        // Pending tasks and Qt events run so the picker's search field gets focus.
        k.x.f.scheduler.runPending();
        QCoreApplication::processEvents();
        IMETextField* field = picker->searchField();
        QVERIFY(field->hasFocus());
        k.x.f.desktop.recorder().clear();

        // Advances by the jump delay, so any jump that had been scheduled would have run before
        // the checks.
        const auto stays = [&] {
            k.x.f.scheduler.advance(KeymapModel::jumpDelay);
            return m.isVisible() && m.model().isAppPickerPresented()
                && k.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-application")).isEmpty()
                && !m.model().favoriteAppIDsByKeyCode().contains(keyS);
        };
        QTest::keyClick(field, 'a');
        QCOMPARE(field->text(), QStringLiteral("a"));
        QVERIFY(stays());
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Right}) {
            QTest::keyClick(field, key);
            QVERIFY2(stays(), qPrintable(QKeySequence(key).toString()));
            QVERIFY(field->hasFocus());
        }
        // Backspace removes the typed "a", and Tab moves focus from the field to the list.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Tab);
        QWidget* list = picker->listView();
        QVERIFY(list->hasFocus());
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Enter, Qt::Key_End}) {
            QTest::keyClick(list, key);
            QVERIFY2(stays(), qPrintable(QKeySequence(key).toString()));
            QVERIFY(list->hasFocus());
        }

        // Space chooses the focused row, which assigns Paint to S and closes the picker, as the
        // checks show.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(m.model().favoriteAppIDsByKeyCode().value(keyS), k.paint().id);
        QVERIFY(!m.model().isAppPickerPresented());
        // Waits the jump delay again: choosing a row does not jump.
        k.x.f.scheduler.advance(KeymapModel::jumpDelay);
        QVERIFY(m.isVisible());
        QVERIFY(k.x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("open-application")).isEmpty());
    }

    // Preparing asks for the icons of the running applications and of every favourite, even in
    // windows mode, which draws no favourites. The icon queue is manual, so it is run here before
    // the cache is checked.
    void preparingAsksForEveryIconThePanelMayShow()
    {
        Keymap k;
        k.installPaint();
        KeymapOverlayManager& m = k.make();
        m.model().assignFavorite(k.paint(), 35);
        // Windows mode draws no favourite, yet the favourite's icon is asked for ahead.
        m.prepareForShow(k.mail.running);
        QCOMPARE(toString(m.model().mode()), toString(KeymapMode::windows));
        k.icons.queue().runAll();
        k.x.f.scheduler.runPending();
        for (const QString& id : {k.mail.item.id, k.notes.item.id, k.paint().id})
            QVERIFY2(k.icons.cache().contains(id), qPrintable(id));
    }
};

QTEST_MAIN(TestKeymapOverlayManager)
#include "tst_keymapoverlaymanager.moc"
