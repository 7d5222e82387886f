/*
 * Tests the onboarding tour window. They check how its controller resumes or restarts the stored
 * step, sizes and centres a frameless window, closes through the title bar or a key, moves
 * keyboard focus with a ring, and retitles after a language change. Each test builds a
 * TourFixture, which connects a simulated desktop, in-memory settings, a permission monitor with a
 * no-op guide, and the controller, whose close callback counts calls. Tests drive the controller
 * through show, close and progress moves, then read the stored resume value, the window geometry
 * and the close count. Language tests install a shared localization and clear it again; init also
 * clears it before every test.
 */
#include "common/AppLocalization.h"
#include "common/OnboardingProgress.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissionMonitor.h"
#include "input/SettingsStore.h"
#include "setup/FocusRing.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "setup/ToggleSwitch.h"
#include "setup/WindowTitleBar.h"
#include "support/SimFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace quillora;

namespace {

// Permission guide whose show and close do nothing, so the monitor in the fixture never opens a
// guide panel during window tests.
class NoGuide final : public SetupPermissionGuiding {
public:
    void show(SetupPermissionKind) override { }
    void close() override { }
};

/// A simulated desktop, settings on its in-memory defaults and a tour window controller that
/// counts its closes. `stored` is put under the resume key before the settings read it.
struct TourFixture {
    // Order matters here: the resume value is written to the defaults before SettingsStore is
    // built from them, and the monitor and controller come after the objects they are handed. The
    // probe queue is manual, so no permission probe runs unless a test drains it. The close
    // callback captures this, so closes counts on this fixture object.
    explicit TourFixture(const QVariant& stored = {})
    {
        // An invalid QVariant, the default argument, leaves the resume key absent; this is the
        // "empty defaults" row.
        if (stored.isValid())
            sim.defaults.setValue(OnboardingProgress::resumeStepKey(), stored);
        settings = std::make_unique<SettingsStore>(sim.defaults);
        SetupPermissionMonitorOptions options;
        options.probeQueueMode = WorkQueue::Mode::Manual;
        monitor = std::make_unique<SetupPermissionMonitor>(sim.platform(), sim.scheduler, guide, options);
        controller = std::make_unique<OnboardingWindowController>(*settings, *monitor, *sim.platform().application,
                                                                  sim.scheduler, sim.scheduler, [this] { ++closes; });
    }

    QVariant storedStep() const { return sim.defaults.value(OnboardingProgress::resumeStepKey()); }
    QWidget& window() const { return controller->window(); }
    // Uses the window's current frame size, moved so its centre is the centre of its screen's
    // available area, as the position every show must produce.
    QPoint centredTopLeft() const
    {
        QRect frame = window().geometry();
        frame.moveCenter(window().screen()->availableGeometry().center());
        return frame.topLeft();
    }

    test::SimFixture sim;
    NoGuide guide;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SetupPermissionMonitor> monitor;
    std::unique_ptr<OnboardingWindowController> controller;
    // Raised by the controller's close callback; tests check that each close is reported exactly
    // once.
    int closes = 0;
};

} // namespace

class TestOnboardingWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Drops any shared localization left by an earlier test, so titles read the default English
    // copy.
    void init() { AppLocalization::setShared(nullptr); }

    // stored is what the defaults hold before construction, storedBeforeShow what they must still
    // hold after it, and page the step the first show must land on. Only the exact lower-case
    // names of resumable steps resume; a wrong case, another word or a number starts at welcome.
    void firstShowStartsOrResumes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("storedBeforeShow");
        QTest::addColumn<QString>("page");

        QTest::newRow("empty defaults") << QVariant() << QVariant() << "welcome";
        QTest::newRow("permissions resumes") << QVariant("permissions") << QVariant("permissions") << "permissions";
        QTest::newRow("launcher resumes") << QVariant("launcher") << QVariant("launcher") << "launcher";
        QTest::newRow("wrong case") << QVariant("Permissions") << QVariant("Permissions") << "welcome";
        QTest::newRow("another word") << QVariant("finished") << QVariant("finished") << "welcome";
        QTest::newRow("a number") << QVariant(3) << QVariant(3) << "welcome";
    }

    void firstShowStartsOrResumes()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, storedBeforeShow);
        QFETCH(QString, page);

        TourFixture tour(stored);
        // Building the window reads the progress but writes nothing.
        QCOMPARE(tour.storedStep(), storedBeforeShow);
        QVERIFY(!tour.window().isVisible());

        // show() either resumes or starts at welcome, marks the tour in progress, writes the page
        // under the resume key and activates the application; the next four checks cover each of
        // these.
        tour.controller->show();
        QCOMPARE(toString(tour.controller->progress().step()), page);
        QVERIFY(tour.controller->progress().isInProgress());
        // An unrecognized stored value such as "finished" or 3 is overwritten with "welcome" here.
        QCOMPARE(tour.storedStep(), QVariant(page));
        QVERIFY(tour.window().isVisible());
        QVERIFY(tour.sim.platform().application->isActive());
    }

    // Finishing and then closing removes the resume key, so the next show starts afresh at welcome
    // even though this tour began at "ready".
    void finishedTourStartsOverOnNextShow()
    {
        TourFixture tour(QVariant("ready"));
        tour.controller->show();
        tour.controller->progress().finish();
        tour.controller->close();
        QVERIFY(!tour.storedStep().isValid());

        tour.controller->show();
        QCOMPARE(toString(tour.controller->progress().step()), QStringLiteral("welcome"));
        QCOMPARE(tour.storedStep(), QVariant("welcome"));
    }

    void windowShapeAndPlacement()
    {
        TourFixture tour;
        QWidget& window = tour.window();
        // No frame of the window system: the window draws its own title bar, and the pages
        // (720 by 700) run up under it.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // The fixed height is the 700 of the page plus the title bar's height. Equal minimum and
        // maximum sizes make the window non-resizable.
        QCOMPARE(window.size(), QSize(720, 700 + WindowTitleBar::height));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(tour.controller->view().geometry(), QRect(0, WindowTitleBar::height, 720, 700));
        QCOMPARE(tour.controller->titleBar().geometry(), QRect(0, 0, 720, WindowTitleBar::height));
        QCOMPARE(tour.controller->titleBar().title(), QStringLiteral("Welcome to Quillora"));
        QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));

        tour.controller->show();
        // The first show centres the window on its screen's available area.
        QCOMPARE(window.pos(), tour.centredTopLeft());

        // Showing while open centres again, keeps it open and keeps the page.
        tour.controller->progress().move(OnboardingStep::windows);
        // Offsets the window by (140, 90) so that recentring on the second show can be observed.
        window.move(window.pos() + QPoint(140, 90));
        tour.controller->show();
        QCOMPARE(window.pos(), tour.centredTopLeft());
        QVERIFY(window.isVisible());
        QCOMPARE(toString(tour.controller->progress().step()), QStringLiteral("windows"));
        QCOMPARE(tour.closes, 0);
    }

    // Both the title bar and the page background act as drag handles for the window.
    void titleBarClosesAndDragsTheWindow_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("title bar") << "bar";
        QTest::newRow("page background") << "page";
    }

    void titleBarClosesAndDragsTheWindow()
    {
        QFETCH(QString, where);
        TourFixture tour;
        tour.controller->show();
        QWidget& window = tour.window();
        QWidget* grip = where == QLatin1String("bar") ? static_cast<QWidget*>(&tour.controller->titleBar())
                                                      : static_cast<QWidget*>(&tour.controller->view());
        // Press points are in each grip's own coordinates: inside the 720-wide bar, or on the page
        // at (20, 300).
        const QPoint start = where == QLatin1String("bar") ? QPoint(360, 14) : QPoint(20, 300);
        const QPoint before = window.pos();
        // Where the window system offers no move of its own (as here), the window follows.
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        // A move of (60, 40) with the left button reported as held. The window must follow by
        // exactly that offset.
        QMouseEvent drag(QEvent::MouseMove, QPointF(start + QPoint(60, 40)),
                         QPointF(grip->mapToGlobal(start + QPoint(60, 40))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(grip, &drag);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(60, 40));
        QCOMPARE(window.pos(), before + QPoint(60, 40));

        QAbstractButton* close = tour.controller->titleBar().closeButton();
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        // buttonRect(0) is the first button slot of the title bar, and the close button must cover
        // its centre.
        QVERIFY(QRectF(close->geometry()).contains(tour.controller->titleBar().buttonRect(0).center()));
        // Clicking close hides the window and fires the close callback once.
        close->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(tour.closes, 1);
    }

    void commandWClosesTheTour()
    {
        TourFixture tour;
        tour.controller->show();
        QWidget& window = tour.window();
        // Key clicks go to the window handle, so the window has to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // W with ControlModifier leaves the window open; only W with MetaModifier closes it.
        QTest::keyClick(window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(window.isVisible());
        QTest::keyClick(window.windowHandle(), Qt::Key_W, Qt::MetaModifier);
        QVERIFY(!window.isVisible());
        QCOMPARE(tour.closes, 1);
        QVERIFY(tour.controller->progress().isInProgress()); // as the close button leaves it
    }

    void tabWalksThePageInReadingOrderWithItsRing()
    {
        // Resuming at the launcher step gives a page with two switches and a trackpad settings
        // button among its stops.
        TourFixture tour(QVariant("launcher"));
        tour.controller->show();
        TitledWindow& window = tour.controller->window();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        OnboardingView& view = tour.controller->view();
        // Top to bottom; the hidden secondary button and the window's buttons are no stops.
        const QList<QWidget*> stops{view.fourFingerSwitch(), view.fiveFingerSwitch(), view.trackpadSettingsButton(),
                                    view.primaryButton(), view.backButton()};
        QCOMPARE(QApplication::focusWidget(), stops.first());
        // The window took the focus by itself: no ring yet.
        QVERIFY(!window.focusRing().control());
        // Captured before any ring is drawn, as the baseline for the pixel comparison below.
        const QImage before = window.grab().toImage();

        // Starting on the first stop, each Tab moves one stop on. i % size wraps the fifth press
        // to index 0, so the five presses visit the four later stops and return to the four-finger
        // switch. Focus moved by the keyboard does get the ring.
        for (int i = 1; i <= stops.size(); ++i) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            QWidget* control = stops.at(i % stops.size());
            QCOMPARE(QApplication::focusWidget(), control);
            QCOMPARE(window.focusRing().control(), control);
        }
        // Shift+Tab from the first stop wraps back to the back button, which carries the ring.
        QTest::keyClick(window.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(window.focusRing().control(), stops.last());

        // The ring is drawn just outside the control, in the accent colour over the background.
        QWidget* back = view.backButton();
        const QImage after = window.grab().toImage();
        const QRect onWindow(back->mapTo(&window, QPoint(0, 0)), back->size());
        // A point 2 pixels above the back button's top edge, in window coordinates, where the ring
        // should show.
        const QPoint outside(onWindow.center().x(), onWindow.top() - 2);
        const QColor accent = window.palette().color(QPalette::Highlight);
        // Sum of the absolute channel differences, from 0 for equal colours up to 765.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The point is scaled by the device pixel ratio, because grab() returns an image at device
        // resolution.
        const QColor ring = after.pixelColor(outside * after.devicePixelRatio());
        const QColor plain = before.pixelColor(outside * before.devicePixelRatio());
        // The ring pixel must be more than 60 closer to the accent than the same pixel was before
        // focus. On failure, the message shows both colours.
        QVERIFY2(distance(ring, accent) < distance(plain, accent) - 60,
                 qPrintable(QStringLiteral("%1 then %2").arg(plain.name(), ring.name())));
    }

    void closingKeepsTheTourAndReportsOnce()
    {
        TourFixture tour;
        tour.controller->show();
        tour.controller->progress().move(OnboardingStep::keymap);
        QWidget* const window = &tour.window();

        // Spies on every write to the defaults from here on; closing and reopening must write
        // nothing.
        QSignalSpy writes(&tour.sim.defaults, &UserDefaults::valueChanged);
        tour.controller->close();
        QCOMPARE(tour.closes, 1);
        QVERIFY(!window->isVisible());

        tour.controller->show();
        QCOMPARE(&tour.window(), window); // the same window, kept while hidden
        QVERIFY(window->isVisible());
        // The step moved to before closing is still the current one after reopening.
        QCOMPARE(toString(tour.controller->progress().step()), QStringLiteral("keymap"));
        QCOMPARE(tour.storedStep(), QVariant("keymap"));
        QCOMPARE(writes.count(), 0);
        QCOMPARE(tour.closes, 1);
    }

    void languageChangeRetitlesOnNextTurn_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("hidden") << false;
    }

    // A language change does not retitle the window at once. The new title arrives when the
    // scheduler runs its pending work, whether the window is open or hidden.
    void languageChangeRetitlesOnNextTurn()
    {
        QFETCH(bool, open);
        // A separate simulated defaults store backs the localization, so its writes stay out of
        // the tour's settings.
        test::SimFixture languageSim;
        AppLocalization localization(languageSim.defaults);
        AppLocalization::setShared(&localization);
        {
            TourFixture tour;
            QCOMPARE(tour.window().windowTitle(), QStringLiteral("Welcome to Quillora"));
            if (open)
                tour.controller->show();

            localization.setLanguage(AppLanguage::German);
            QCOMPARE(tour.window().windowTitle(), QStringLiteral("Welcome to Quillora"));
            // Running the pending work applies the German title queued by setLanguage.
            tour.sim.scheduler.runPending();
            QCOMPARE(tour.window().windowTitle(), localized(SetupCopy::welcomeTitle));
            QVERIFY(tour.window().windowTitle() != QStringLiteral("Welcome to Quillora"));
        }
        AppLocalization::setShared(nullptr);
    }

    // Destroying the controller with a retitle queued must leave that work harmless. A later
    // language change must then queue nothing, so the controller stops listening once it is gone.
    void pendingRetitleDoesNotOutliveTheController()
    {
        test::SimFixture languageSim;
        AppLocalization localization(languageSim.defaults);
        AppLocalization::setShared(&localization);
        TourFixture tour;
        localization.setLanguage(AppLanguage::German);
        tour.controller.reset();
        tour.sim.scheduler.runPending(); // must not touch the destroyed controller
        localization.setLanguage(AppLanguage::Japanese);
        QCOMPARE(tour.sim.scheduler.pendingCount(), 0);
        AppLocalization::setShared(nullptr);
    }
};

QTEST_MAIN(TestOnboardingWindow)
#include "tst_onboardingwindow.moc"
