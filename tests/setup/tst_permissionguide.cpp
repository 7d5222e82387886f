/*
 * Tests the permission guide controller. They cover where its panel sits next to the system
 * settings window, which window-list entry it picks, how it follows, hides and returns with that
 * window, when it gives up, and what the panel shows. Placement and window choice call the static
 * frame and mainSettingsWindow functions directly on data rows. The other tests use GuideFixture,
 * which opens the privacy pane, asks the guide to show, and advances a simulated scheduler to step
 * through time. The settings window appears a delay after the pane opens, but the panel only shows
 * from about 1.2 s after the request, so tests advance past that before checking it.
 */
#include "common/SetupPermissionMonitor.h"
#include "setup/PermissionGuideDragChip.h"
#include "setup/PermissionGuidePanel.h"
#include "setup/SetupPermissionGuideController.h"
#include "setup/SetupPermissionGuideView.h"
#include "support/SimFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace quillora;
using Controller = SetupPermissionGuideController;

namespace {

// Pane address that request() opens first, so the simulated settings application shows its window
// after the fixture's delay.
const QUrl
    kPrivacyPane(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));

// Builds one window-list entry that passes every check by default: layer 0, on screen, with a
// number, an owner process and bounds given as a nested map of X, Y, Width and Height.
QVariantMap windowEntry(qint64 number, qint64 pid, const QRectF& bounds)
{
    return {{QStringLiteral("kCGWindowNumber"), number},
            {QStringLiteral("kCGWindowOwnerPID"), pid},
            {QStringLiteral("kCGWindowLayer"), 0},
            {QStringLiteral("kCGWindowIsOnscreen"), true},
            {QStringLiteral("kCGWindowBounds"),
             QVariantMap{{QStringLiteral("X"), bounds.x()},
                         {QStringLiteral("Y"), bounds.y()},
                         {QStringLiteral("Width"), bounds.width()},
                         {QStringLiteral("Height"), bounds.height()}}}};
}

/// The standard screen, the settings application showing its window `windowDelay` seconds after
/// a pane opens (by default 800 × 600 in the middle of the visible frame: the panel's place
/// below it is (639, 887) in window-server coordinates), and the guide.
struct GuideFixture {
    // windowDelay is how long after a pane opens the simulated settings window appears. A very
    // large value, such as 1000 s, means it never appears during a test.
    explicit GuideFixture(double windowDelay = 0.5)
        : guide(sim.platform(), sim.scheduler, sim.scheduler)
    {
        settings().setWindowDelay(&sim.scheduler, windowDelay);
    }

    sim::SimSystemSettings& settings() { return sim.desktop.systemSettings(); }
    // Opens the pane before asking the guide, so the window delay and the guide's timing both
    // start at the request.
    void request(SetupPermissionKind kind = SetupPermissionKind::accessibility)
    {
        sim.platform().urlOpener->open(kPrivacyPane);
        guide.show(kind);
    }
    // panel() becomes null once the guide gives up or closes, so both helpers check it before use.
    bool panelShows() const { return guide.panel() && guide.panel()->isVisible(); }
    QRect panelGeometry() const { return guide.panel() ? guide.panel()->frame() : QRect(); }
    // Launches a second application in the simulated workspace and returns its process id, used
    // for frontmost changes and covering windows.
    platform::ProcessID launchEditor()
    {
        platform::RunningApplication editor;
        editor.bundleIdentifier = QStringLiteral("com.example.editor");
        editor.localizedName = QStringLiteral("Editor");
        return sim.desktop.workspace().launch(editor);
    }

    test::SimFixture sim;
    Controller guide;
};

// Panel frame, 520 by 144, under the default 800 by 600 settings window, in Qt's y-down
// coordinates.
const QRect kBelowDefaultWindow(639, 887, 520, 144);

} // namespace

class TestPermissionGuide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void windowChoice_data();
    void windowChoice();
    void trackedWindowStaysFollowed();
    void appearsAfterRequestAndFollowsWindow();
    void hidesForOtherApplicationsAndReturns();
    void missingWindowLimits_data();
    void missingWindowLimits();
    void closesAfterTimeLimit();
    void secondRequestReplacesGuide();
    void backButtonClosesAndActivatesProgram();
    void grantClosesGuide();
    void noGuideOutsideApplicationBundle_data();
    void noGuideOutsideApplicationBundle();
    void panelContentDragAndFocus();
    void panelCastsAShadowAndItsChevronPointsBack_data();
    void panelCastsAShadowAndItsChevronPointsBack();
    void followsWindowOntoSecondDisplay();
};

// Each row gives the settings window, the visible frame and the expected panel frame. Under an
// 800-wide window, x is the window's left plus 175 (464 gives 639, 100 gives 275). Below a window,
// the panel ends 10 under it: 240 − 10 − 144 = 86.
void TestPermissionGuide::placement_data()
{
    QTest::addColumn<QRectF>("settings");
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QRectF>("expected");
    // Bottom-left origin, y up.
    const QRectF large(0, 0, 1728, 1080);
    QTest::newRow("below a window in the middle") << QRectF(464, 240, 800, 600) << large << QRectF(639, 86, 520, 144);
    // A window reaching the screen bottom leaves no room below, so the panel goes inside it, 12
    // above the bottom of the visible frame.
    QTest::newRow("inside a tall window on the bottom")
        << QRectF(464, 0, 800, 600) << large << QRectF(639, 12, 520, 144);
    QTest::newRow("exactly 480 high: still inside") << QRectF(464, 0, 800, 520) << large << QRectF(639, 12, 520, 144);
    // Too low for inside: the panel goes 10 right of the window, 900 + 10 = 910.
    QTest::newRow("too low for inside: right") << QRectF(100, 0, 800, 500) << large << QRectF(910, 12, 520, 144);
    // No room on the right: 10 left of the window, 900 − 10 − 520 = 370.
    QTest::newRow("no room right: left") << QRectF(900, 0, 800, 500) << large << QRectF(370, 12, 520, 144);
    QTest::newRow("no room anywhere: bottom of the screen")
        << QRectF(0, 0, 1728, 500) << large << QRectF(175, 12, 520, 144);
    // The width shrinks to 500 − 24 = 476 with 12 on each side, and y is 300 − 10 − 144 = 146.
    QTest::newRow("narrow screen: visible width less 24")
        << QRectF(0, 300, 500, 400) << QRectF(0, 0, 500, 800) << QRectF(12, 146, 476, 144);
    // x is pulled in to 1728 − 12 − 520 = 1196 so the panel stays on the screen.
    QTest::newRow("window right of the screen: kept inside it")
        << QRectF(1600, 400, 800, 600) << large << QRectF(1196, 246, 520, 144);
    QTest::newRow("tiny screen: an empty panel")
        << QRectF(0, 0, 400, 300) << QRectF(0, 0, 10, 10) << QRectF(-2, 12, 0, 0);
}

void TestPermissionGuide::placement()
{
    QFETCH(QRectF, settings);
    QFETCH(QRectF, visible);
    QFETCH(QRectF, expected);
    // frame is static, so these rows need no fixture or timing.
    QCOMPARE(Controller::frame(settings, visible), expected);
}

void TestPermissionGuide::windowChoice_data()
{
    QTest::addColumn<QVariantList>("list");
    // mainSettingsWindow is given process ids 42 and 44. Entries owned by 43, or with an owner in
    // another type or beyond 32 bits, never qualify.
    QTest::addColumn<qint64>("expected"); // window number, 0 for none

    const QRectF frame(100, 100, 800, 600);
    auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap entry = windowEntry(7, 42, frame);
        entry.insert(key, value);
        return entry;
    };
    auto without = [&](const QString& key) {
        QVariantMap entry = windowEntry(7, 42, frame);
        entry.remove(key);
        return entry;
    };
    QTest::newRow("qualifies") << QVariantList{windowEntry(7, 42, frame)} << qint64(7);
    // Size limits are inclusive: 300 wide and 200 high pass, 299 or 199 fail.
    QTest::newRow("narrower than 300") << QVariantList{windowEntry(7, 42, QRectF(0, 0, 299, 600))} << qint64(0);
    QTest::newRow("lower than 200") << QVariantList{windowEntry(7, 42, QRectF(0, 0, 800, 199))} << qint64(0);
    QTest::newRow("exactly 300 by 200") << QVariantList{windowEntry(7, 42, QRectF(0, 0, 300, 200))} << qint64(7);
    QTest::newRow("another layer") << QVariantList{with(QStringLiteral("kCGWindowLayer"), 3)} << qint64(0);
    // The layer must be present and 0.
    QTest::newRow("no layer") << QVariantList{without(QStringLiteral("kCGWindowLayer"))} << qint64(0);
    QTest::newRow("off screen") << QVariantList{with(QStringLiteral("kCGWindowIsOnscreen"), false)} << qint64(0);
    // The on-screen flag rejects an entry only when it is the boolean false; a missing flag or one
    // of another type is accepted.
    QTest::newRow("no on-screen flag") << QVariantList{without(QStringLiteral("kCGWindowIsOnscreen"))} << qint64(7);
    QTest::newRow("on-screen flag of another type")
        << QVariantList{with(QStringLiteral("kCGWindowIsOnscreen"), QStringLiteral("no"))} << qint64(7);
    QTest::newRow("another owner") << QVariantList{windowEntry(7, 43, frame)} << qint64(0);
    QTest::newRow("owner as text") << QVariantList{with(QStringLiteral("kCGWindowOwnerPID"), QStringLiteral("42"))}
                                   << qint64(0);
    QTest::newRow("owner beyond 32 bits")
        << QVariantList{with(QStringLiteral("kCGWindowOwnerPID"), qint64(42) + (qint64(1) << 32))} << qint64(0);
    // The window number must be present and not negative, and the bounds must be a map of finite
    // numbers.
    QTest::newRow("no number") << QVariantList{without(QStringLiteral("kCGWindowNumber"))} << qint64(0);
    QTest::newRow("negative number") << QVariantList{with(QStringLiteral("kCGWindowNumber"), -5)} << qint64(0);
    QTest::newRow("bounds as text") << QVariantList{with(QStringLiteral("kCGWindowBounds"), QStringLiteral("big"))}
                                    << qint64(0);
    QTest::newRow("bounds not finite") << QVariantList{with(QStringLiteral("kCGWindowBounds"),
                                                            QVariantMap{{QStringLiteral("X"), 0},
                                                                        {QStringLiteral("Y"), 0},
                                                                        {QStringLiteral("Width"), std::nan("")},
                                                                        {QStringLiteral("Height"), 600}})}
                                       << qint64(0);
    // Entries that are not maps are skipped rather than failing the whole list.
    QTest::newRow("entry not a dictionary") << QVariantList{QStringLiteral("window"), 12} << qint64(0);
    // The largest area wins whatever the order: 900 × 700 = 630000 beats 800 × 600 = 480000, so 8
    // is chosen.
    QTest::newRow("larger one behind wins")
        << QVariantList{windowEntry(7, 42, frame), windowEntry(8, 42, QRectF(0, 0, 900, 700))} << qint64(8);
    // Both areas are 480000; on a tie the earlier entry, 7, is kept.
    QTest::newRow("equal areas: the front one")
        << QVariantList{windowEntry(7, 42, QRectF(0, 0, 600, 800)), windowEntry(8, 42, frame)} << qint64(7);
    // Entry 7 is larger but owned by 43, outside the given ids; entry 8, owned by 44, is the one
    // taken.
    QTest::newRow("second process of the application")
        << QVariantList{windowEntry(7, 43, QRectF(0, 0, 1000, 800)), windowEntry(8, 44, frame)} << qint64(8);
}

void TestPermissionGuide::windowChoice()
{
    QFETCH(QVariantList, list);
    QFETCH(qint64, expected);
    // The result's id is the window number; 0 stands for no result in the comparison.
    const auto window = Controller::mainSettingsWindow(list, {42, 44});
    QCOMPARE(window ? qint64(window->id) : 0, expected);
}

void TestPermissionGuide::trackedWindowStaysFollowed()
{
    // Once a window is tracked, a larger qualifying window brought in front does not take over.
    // The guide switches only when the tracked window stops qualifying.
    GuideFixture f;
    f.request();
    f.sim.scheduler.advance(1.25);
    QVERIFY(f.panelShows());
    const quint32 first = f.settings().windowNumber();
    QCOMPARE(f.guide.trackedWindowID(), std::optional<quint32>(first));

    sim::SimWindowServer::Window larger;
    larger.ownerPID = f.settings().processID();
    larger.bounds = QRectF(0, 40, 1200, 900);
    const quint32 second = f.sim.desktop.windowServer().addWindow(larger);
    f.sim.desktop.windowServer().bringToFront(second);
    f.sim.scheduler.advance(0.1);
    QCOMPARE(f.guide.trackedWindowID(), std::optional<quint32>(first));
    // The panel still sits under the first window, not the larger one.
    QCOMPARE(f.panelGeometry(), kBelowDefaultWindow);

    // Once the tracked one no longer qualifies (reported off screen), the larger one is followed.
    f.sim.desktop.windowServer().setOnscreen(first, false);
    f.sim.scheduler.advance(0.1);
    QCOMPARE(f.guide.trackedWindowID(), std::optional<quint32>(second));
}

void TestPermissionGuide::appearsAfterRequestAndFollowsWindow()
{
    GuideFixture f;
    f.request();
    QVERIFY(f.guide.panel());
    // The panel object exists at once but stays hidden until between 1.19 s and 1.21 s after the
    // request, though the window appeared at 0.5 s.
    f.sim.scheduler.advance(1.19);
    QVERIFY(!f.panelShows());
    f.sim.scheduler.advance(0.02);
    QVERIFY(f.panelShows());
    QCOMPARE(f.panelGeometry(), kBelowDefaultWindow);

    f.settings().moveWindow(QRectF(100, 100, 800, 600));
    // One follow step of 1/30 s is enough to move the panel after the window moves: x becomes 100
    // + 175 = 275.
    f.sim.scheduler.advance(1.0 / 30);
    QCOMPARE(f.panelGeometry(), QRect(275, 710, 520, 144));

    // Covered by another application's window, the settings window is still the one followed.
    sim::SimWindowServer::Window cover;
    cover.ownerPID = f.launchEditor();
    cover.bounds = QRectF(0, 40, 1700, 1000);
    f.sim.desktop.windowServer().bringToFront(f.sim.desktop.windowServer().addWindow(cover));
    f.settings().moveWindow(QRectF(100, 200, 800, 600));
    f.sim.scheduler.advance(1.0 / 30);
    // Moving the window down by 100 moves the panel's y from 710 to 810.
    QCOMPARE(f.panelGeometry(), QRect(275, 810, 520, 144));
}

void TestPermissionGuide::hidesForOtherApplicationsAndReturns()
{
    GuideFixture f;
    f.request();
    f.sim.scheduler.advance(1.25);
    QVERIFY(f.panelShows());

    // Bringing another application to the front hides the panel at once and stops tracking, but
    // keeps the panel for later.
    f.sim.desktop.workspace().setFrontmost(f.launchEditor());
    QVERIFY(!f.panelShows());
    QVERIFY(!f.guide.isTracking());
    QVERIFY(f.guide.panel());

    f.settings().moveWindow(QRectF(100, 100, 800, 600));
    // While paused, window moves do not bring the panel back, however long the wait.
    f.sim.scheduler.advance(5);
    QVERIFY(!f.panelShows());

    // Reactivating settings shows the panel again after about 0.4 s, placed at the moved window.
    f.settings().activate();
    f.sim.scheduler.advance(0.39);
    QVERIFY(!f.panelShows());
    f.sim.scheduler.advance(0.02);
    QVERIFY(f.panelShows());
    QCOMPARE(f.panelGeometry(), QRect(275, 710, 520, 144));

    // An activation the desktop reports without an application pauses as well.
    f.sim.desktop.workspace().setFrontmostWithoutApplication(f.settings().processID());
    QVERIFY(!f.panelShows());
}

void TestPermissionGuide::missingWindowLimits_data()
{
    QTest::addColumn<double>("windowDelay");
    QTest::addColumn<bool>("closeWindowOnceShown");
    QTest::addColumn<double>("stillThereAt"); // seconds after the request
    QTest::addColumn<double>("goneAt");
    // Never shown: 6.0 s from the first step at 1.2 s.
    QTest::newRow("never appears") << 1000.0 << false << 7.15 << 7.3;
    // Shown, then closed at 1.5 s: 0.6 s from the first step that misses it.
    QTest::newRow("closed while the panel shows") << 0.5 << true << 2.1 << 2.2;
}

void TestPermissionGuide::missingWindowLimits()
{
    QFETCH(double, windowDelay);
    QFETCH(bool, closeWindowOnceShown);
    QFETCH(double, stillThereAt);
    QFETCH(double, goneAt);
    GuideFixture f(windowDelay);
    f.request();
    f.sim.scheduler.advance(1.5);
    if (closeWindowOnceShown) {
        QVERIFY(f.panelShows());
        f.settings().closeWindow();
    }
    // stillThereAt and goneAt are absolute times after the request: the panel must still exist
    // just before the limit and be gone just after it.
    f.sim.scheduler.advance(stillThereAt - 1.5);
    QVERIFY(f.guide.panel());
    f.sim.scheduler.advance(goneAt - stillThereAt);
    // Giving up removes the panel, stops tracking and leaves no placement pending.
    QVERIFY(!f.guide.panel());
    QVERIFY(!f.guide.isTracking());
    QVERIFY(!f.guide.hasPendingPlacement());
}

void TestPermissionGuide::closesAfterTimeLimit()
{
    // A window that takes 5 s to show is still followed; the limit counts from the first step.
    GuideFixture f(5.0);
    f.request();
    f.sim.scheduler.advance(5.1);
    QVERIFY(f.panelShows());
    // trackingLimit + 1.2 is the deadline measured from the request. Subtracting the 5.1 s already
    // spent lands 0.1 s before it; the next 0.2 s crosses it.
    f.sim.scheduler.advance(Controller::trackingLimit + 1.2 - 5.1 - 0.1);
    QVERIFY(f.panelShows());
    f.sim.scheduler.advance(0.2);
    QVERIFY(!f.guide.panel());
}

void TestPermissionGuide::secondRequestReplacesGuide()
{
    GuideFixture f;
    f.request(SetupPermissionKind::accessibility);
    f.sim.scheduler.advance(1.25);
    QPointer<PermissionGuidePanel> first = f.guide.panel();
    QVERIFY(first && first->isVisible());

    // A second request replaces the panel at once: the old one hides and is deleted later, and the
    // new one waits the same 1.2 s before showing.
    f.request(SetupPermissionKind::inputMonitoring);
    QVERIFY(f.guide.panel() && f.guide.panel() != first);
    QVERIFY(!first->isVisible());
    // Runs deferred deletions so that the QPointer to the old panel clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    f.sim.scheduler.advance(1.19);
    QVERIFY(!f.panelShows());
    f.sim.scheduler.advance(0.02);
    QVERIFY(f.panelShows());
    auto* view = qobject_cast<SetupPermissionGuideView*>(f.guide.panel()->content());
    QVERIFY(view->permission() == SetupPermissionKind::inputMonitoring);
}

void TestPermissionGuide::backButtonClosesAndActivatesProgram()
{
    GuideFixture f;
    f.request();
    f.sim.scheduler.advance(1.25);
    auto* view = qobject_cast<SetupPermissionGuideView*>(f.guide.panel()->content());
    // Clearing the recorder leaves only the desktop actions caused by the click.
    f.sim.desktop.recorder().clear();
    view->backButton()->click();
    QVERIFY(!f.guide.panel());
    // No scheduled work remains once the guide has closed.
    QCOMPARE(f.sim.scheduler.pendingCount(), 0);
    // Back activates this program while ignoring other applications, which makes it frontmost.
    QVERIFY(f.sim.desktop.recorder().actions().contains(QStringLiteral("activate-app ignoring-other-apps")));
    QCOMPARE(f.sim.platform().workspace->frontmostApplication()->processID,
             f.sim.platform().workspace->currentApplication().processID);
    // Deletes the closed panel before the fixture is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPermissionGuide::grantClosesGuide()
{
    GuideFixture f;
    // A real monitor drives the fixture's guide here. Accessibility starts denied, so the request
    // opens the guide, and the first poll after the grant closes it.
    f.sim.desktop.permissions().setAccessibility(false);
    SetupPermissionMonitorOptions options;
    // Manual probe mode keeps probes off a background queue during the test.
    options.probeQueueMode = WorkQueue::Mode::Manual;
    SetupPermissionMonitor monitor(f.sim.platform(), f.sim.scheduler, f.guide, options);
    monitor.start();
    monitor.request(SetupPermissionKind::accessibility);
    f.sim.scheduler.advance(1.25);
    QVERIFY(f.panelShows());
    f.sim.desktop.permissions().setAccessibility(true);
    f.sim.scheduler.advance(SetupPermissionMonitor::pollInterval);
    QVERIFY(!f.guide.panel());
    monitor.stop();
}

// Only a path ending in lower-case .app counts as a bundle. No path, a bare executable, capitals
// and a longer extension all suppress the guide.
void TestPermissionGuide::noGuideOutsideApplicationBundle_data()
{
    QTest::addColumn<QString>("bundlePath");
    QTest::newRow("no bundle") << QString();
    QTest::newRow("bare executable") << QStringLiteral("/usr/local/bin/quillora");
    QTest::newRow("extension in capitals") << QStringLiteral("/Applications/Quillora.APP");
    QTest::newRow("another extension") << QStringLiteral("/Applications/Quillora.appx");
}

void TestPermissionGuide::noGuideOutsideApplicationBundle()
{
    QFETCH(QString, bundlePath);
    GuideFixture f;
    f.request();
    f.sim.scheduler.advance(1.25);
    QVERIFY(f.panelShows());
    auto current = f.sim.platform().workspace->currentApplication();
    current.bundlePath = bundlePath;
    f.sim.desktop.workspace().setCurrentApplication(current);
    // The new request closes the panel already shown, opens none without a bundle, and leaves
    // nothing scheduled.
    f.request();
    QVERIFY(!f.guide.panel());
    f.sim.scheduler.advance(2);
    QVERIFY(!f.guide.panel());
    QCOMPARE(f.sim.scheduler.pendingCount(), 0);
}

void TestPermissionGuide::panelContentDragAndFocus()
{
    GuideFixture f;
    f.request(SetupPermissionKind::screenRecording);
    f.sim.scheduler.advance(1.25);
    PermissionGuidePanel* panel = f.guide.panel();
    QVERIFY(panel->isVisible());
    // The panel neither accepts focus nor activates when shown, so activation stays with the
    // settings window.
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(QApplication::activeWindow() != panel);

    auto* view = qobject_cast<SetupPermissionGuideView*>(panel->content());
    QCOMPARE(view->instructionLabel()->text(),
             QStringLiteral("Drag Quillora into the list to allow Screen Recording."));
    QCOMPARE(view->backButton()->accessibleName(), QStringLiteral("Back"));
    QCOMPARE(view->backButton()->size(), QSize(26, 32));
    auto* chip = qobject_cast<PermissionGuideDragChip*>(view->dragChip());
    // makeMimeData returns an owned object. The chip drags this application's bundle as a local
    // file URL.
    std::unique_ptr<QMimeData> data(chip->makeMimeData());
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/Applications/Quillora.app"))});
    QVERIFY(data->urls().first().isLocalFile());

    // The icon is 64 pixels with a device pixel ratio of 2, which is 32 device-independent units.
    const QImage icon = Controller::appIcon(f.sim.platform().application);
    QCOMPARE(icon.size(), QSize(64, 64));
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(32, 32));
}

void TestPermissionGuide::panelCastsAShadowAndItsChevronPointsBack_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestPermissionGuide::panelCastsAShadowAndItsChevronPointsBack()
{
    QFETCH(Qt::LayoutDirection, direction);
    GuideFixture f;
    f.request();
    f.sim.scheduler.advance(1.25);
    PermissionGuidePanel* panel = f.guide.panel();
    auto* view = qobject_cast<SetupPermissionGuideView*>(panel->content());
    const QImage leftward = view->backButton()->icon().pixmap(QSize(16, 16)).toImage();
    // The icon has to be asymmetric, or comparing it with its mirror image would prove nothing.
    QVERIFY(leftward != leftward.mirrored(true, false)); // it has a direction to lose
    view->setLayoutDirection(direction);

    // The card keeps its place; the window reaches beyond it for the shadow.
    QCOMPARE(panel->frame(), kBelowDefaultWindow);
    // The widget's geometry is the card frame grown by the shadow margins, and the view sits at
    // the frame's offset inside it.
    QCOMPARE(panel->geometry(), kBelowDefaultWindow.marginsAdded(PermissionGuidePanel::shadowMargins()));
    QCOMPARE(view->geometry(), QRect(QPoint(panel->frame().topLeft() - panel->geometry().topLeft()),
                                     SetupPermissionGuideView::defaultSize));
    // Renders into a transparent premultiplied image, so alpha shows exactly where the shadow is
    // drawn.
    QImage picture(panel->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    panel->render(&picture);
    const QRect card = view->geometry();
    // Under the card's lower edge the shadow is darkest; the far corners stay clear.
    QVERIFY(qAlpha(picture.pixel(card.center().x(), card.bottom() + 4)) > 20);
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(picture.pixel(picture.width() - 1, 0)), 0);

    // Back points against the reading direction: left, or right when reading right to left.
    const QImage chevron = view->backButton()->icon().pixmap(QSize(16, 16)).toImage();
    if (direction == Qt::LeftToRight)
        QCOMPARE(chevron, leftward);
    else
        QCOMPARE(chevron, leftward.mirrored(true, false));
}

void TestPermissionGuide::followsWindowOntoSecondDisplay()
{
    GuideFixture f;
    // Adds a second display to the simulated desktop and returns its frames.
    const platform::Screen second = test::addSecondDisplay(f.sim.desktop.displays());
    f.request();
    f.sim.scheduler.advance(1.25);
    // Mostly on the second display: the panel keeps inside that display's visible frame.
    const QRectF window(second.frame.x() + 1900, second.frame.y() + 200, 800, 600);
    f.settings().moveWindow(window);
    f.sim.scheduler.advance(0.1);
    const QRect geometry = f.panelGeometry();
    // The whole panel must lie within the second display's visible frame.
    QVERIFY(second.visibleFrame.contains(QRectF(geometry)));
    // right() + 1 turns QRect's inclusive right into an edge, which sits 12 inside the visible
    // frame's right.
    QCOMPARE(geometry.right() + 1, int(second.visibleFrame.right()) - 12);
    // The panel's top is 10 below the window's bottom in Qt's y-down coordinates.
    QCOMPARE(geometry.top(), int(window.bottom()) + 10);
}

QTEST_MAIN(TestPermissionGuide)
#include "tst_permissionguide.moc"
