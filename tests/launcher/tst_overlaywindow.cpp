/*
 * Checks OverlayWindowController: which screen the panel covers, fades timed from the settings,
 * the order of the hide announcements, alpha driven by a pinch, the keyAction decision table, and
 * how key, wheel and gesture events become notifications. RootView is the panel's content in these
 * tests: it records the keys that get past the controller and holds a search field. PanelFixture
 * builds the controller over a simulated two-screen desktop and logs onClose and five overlay
 * notifications, reading a scroll payload from every notification. Tests drive fades by advancing
 * the scheduler and then compare the log, the window's alpha, frame and focus, and the pending
 * timers.
 */
#include "common/Notifications.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "support/SimFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace quillora;

namespace {

using KeyAction = OverlayWindowController::KeyAction;

// The root view stand-in: remembers the keys that reach it, holds a search field.
class RootView : public QWidget {
public:
    RootView()
    {
        // StrongFocus lets the view take focus when the panel is presented, which the focus checks
        // depend on.
        setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addStretch();
    }
    // The text of each non-modifier key press that reached the view rather than being taken by the
    // controller.
    QStringList keys;
    QLineEdit* field;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Modifier keys on their own are flag changes, not keys; only the others are counted.
        if (event->key() < Qt::Key_Shift || event->key() > Qt::Key_ScrollLock)
            keys.append(QKeySequence(event->keyCombination()).toString());
    }
};

// The launcher panel on a two-screen desktop with every notification logged.
struct PanelFixture {
    PanelFixture()
    {
        // The tests expect the main screen at (0, 0, 1728, 1117) and the second at (1728, 0, 2560,
        // 1440).
        test::addSecondDisplay(f.desktop.displays());

        root = new RootView;
        controller = std::make_unique<OverlayWindowController>(root, settings, f.platform(), f.scheduler, f.scheduler,
                                                               f.notifications);
        controller->onClose = [this] { log.append(QStringLiteral("onClose")); };
        for (const QString& name :
             {Notifications::overlayWillHide(), Notifications::overlayDidHide(), Notifications::overlayKeyDown(),
              Notifications::overlayNavigatePage(), Notifications::overlayScrollWheel()}) {
            observations.push_back(f.notifications.observe(name, nullptr, [this](const Notification& n) {
                QString entry = n.name.mid(QStringLiteral("Quillora.").size());
                if (n.name == Notifications::overlayKeyDown()) {
                    const auto p = OverlayKeyDownPayload::read(n.userInfo);
                    // A missing key code prints as 65535, so a logged 0 really means a key code of
                    // 0.
                    entry += QStringLiteral(" %1 \"%2\"").arg(p.keyCode.value_or(0xFFFF)).arg(p.characters);
                } else if (n.name == Notifications::overlayNavigatePage()) {
                    entry += QStringLiteral(" %1").arg(OverlayNavigatePagePayload::read(n.userInfo).delta);
                }
                // A payload is read for every logged notification, not only scroll ones, so
                // indexes into scrolls match indexes into log.
                scrolls.append(OverlayScrollWheelPayload::read(n.userInfo));
                log.append(entry);
            }));
        }
    }
    // The fixture allocated the root view itself and frees it here.
    ~PanelFixture() { delete root; }

    OverlayWindow& window() { return controller->window(); }
    void showAndSettle()
    {
        controller->show();
        // Waiting the full duration finishes the fade-in; clearing the log leaves only what the
        // test itself causes.
        f.scheduler.advance(duration);
        log.clear();
    }

    test::SimFixture f;
    SettingsStore settings{f.defaults};
    // The fade time the tests wait for when the settings are left as they are.
    double duration = 0.22;
    RootView* root;
    std::unique_ptr<OverlayWindowController> controller;
    std::vector<NotificationCenter::Observation> observations;
    QStringList log;
    QList<OverlayScrollWheelPayload> scrolls;
};

} // namespace

// Lets keyDecisions_data hold KeyAction values in a QTest column.
Q_DECLARE_METATYPE(KeyAction)

class TestOverlayWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showCoversTheWholeScreenUnderThePointer_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("second display, menu bar included") << QPointF(3000, 5) << QRectF(1728, 0, 2560, 1440);
        // x 1728 is the first column of the right-hand display, so the seam belongs to it.
        QTest::newRow("on the seam: the display to the right") << QPointF(1728, 500) << QRectF(1728, 0, 2560, 1440);
        QTest::newRow("built-in display") << QPointF(100, 100) << QRectF(0, 0, 1728, 1117);
        // y 1300 is below both displays, so the main screen is used.
        QTest::newRow("below every display: the main one") << QPointF(100, 1300) << QRectF(0, 0, 1728, 1117);
    }
    void showCoversTheWholeScreenUnderThePointer()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QRectF, frame);
        PanelFixture p;
        p.f.desktop.displays().movePointer(pointer);
        p.controller->show();
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().frame(), frame);
        // Presenting hands focus to the root view so keys reach the controller's handling.
        QCOMPARE(p.window().focusWidget(), p.root);
    }

    void showOnAGivenScreenOrKeepsTheFrameWithoutScreens()
    {
        PanelFixture p;
        p.f.desktop.displays().movePointer(QPointF(3000, 5));
        // An explicit screen wins over the one under the pointer.
        p.controller->show(p.f.desktop.displays().screens().first());
        QCOMPARE(p.window().frame(), QRectF(0, 0, 1728, 1117));
        p.controller->hide(false);
        p.f.scheduler.advance(1);

        // With no screens at all the panel still shows, keeping the frame it had.
        p.f.desktop.displays().setScreens({});
        p.controller->show();
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().frame(), QRectF(0, 0, 1728, 1117));
    }

    void fadesInOverTheAnimationDuration()
    {
        PanelFixture p;
        // The duration is read at every fade, so a change takes effect at the next show or hide.
        p.settings.setAnimationDuration(0.5); // read at every fade
        p.controller->show();
        QCOMPARE(p.window().alpha(), 0.0);
        p.f.scheduler.advance(0.25);
        // Halfway through the time the alpha is within 0.02 of one half.
        QVERIFY(qAbs(p.window().alpha() - 0.5) < 0.02); // the ease-in-ease-out curve is symmetric
        p.f.scheduler.advance(0.25);
        QCOMPARE(p.window().alpha(), 1.0);
        QCOMPARE(p.f.scheduler.pendingCount(), 0);

        // A stored duration that is no time at all fades at once rather than never.
        for (double odd : {-1.0, qQNaN(), qInf()}) {
            p.settings.setAnimationDuration(odd);
            p.controller->hide(false);
            // For these values the fade must finish on the tasks already pending rather than after
            // some span of time.
            p.f.scheduler.runPending();
            QVERIFY(!p.window().isVisible());
            p.controller->show();
            p.f.scheduler.runPending();
            QCOMPARE(p.window().alpha(), 1.0);
        }
    }

    void hideFadesOutThenClosesAndAnnounces()
    {
        PanelFixture p;
        p.showAndSettle();
        p.controller->hide(true);
        // hide(true) announces at once, before any fading.
        QCOMPARE(p.log, QStringList{QStringLiteral("overlayWillHide")});
        // Halfway through the 0.22 s fade the panel is still shown at a partial alpha.
        p.f.scheduler.advance(0.11);
        QVERIFY(p.window().isVisible());
        QVERIFY(p.window().alpha() > 0 && p.window().alpha() < 1);
        p.f.scheduler.advance(0.11);
        // The panel closes first and did-hide is posted after it.
        QCOMPARE(p.log,
                 (QStringList{QStringLiteral("overlayWillHide"), QStringLiteral("onClose"),
                              QStringLiteral("overlayDidHide")}));
        QVERIFY(!p.window().isVisible());
        QCOMPARE(p.window().alpha(), 0.0);

        // Hidden: a further hide says nothing and closes nothing.
        p.log.clear();
        p.controller->hide(true);
        p.f.scheduler.advance(1);
        QVERIFY(p.log.isEmpty());
        // A hide on a hidden panel starts no fade and leaves nothing scheduled.
        QCOMPARE(p.f.scheduler.pendingCount(), 0);
    }

    void hideWithoutAnnouncementLeavesItToTheCaller()
    {
        PanelFixture p;
        p.showAndSettle();
        p.controller->hide(false);
        // hide(false) skips the will-hide announcement, but the close and did-hide still follow.
        QVERIFY(p.log.isEmpty());
        p.f.scheduler.advance(0.22);
        QCOMPARE(p.log, (QStringList{QStringLiteral("onClose"), QStringLiteral("overlayDidHide")}));
    }

    void didHideIsPostedEvenWhenTheControllerIsGone()
    {
        PanelFixture p;
        p.showAndSettle();
        p.controller->hide(false);
        // The controller is destroyed mid-fade: onClose no longer fires, but did-hide still comes
        // once the fade time has passed.
        p.controller.reset();
        p.f.scheduler.advance(0.22);
        QCOMPARE(p.log, QStringList{QStringLiteral("overlayDidHide")});
    }

    void aShowDuringTheFadeOutStaysShown()
    {
        PanelFixture p;
        p.showAndSettle();
        p.controller->hide(false);
        p.f.scheduler.advance(0.1);
        const double faded = p.window().alpha();
        // A show during the fade-out takes it over and fades in from the alpha reached so far.
        p.controller->show();
        QCOMPARE(p.window().alpha(), faded); // fades in from where it was
        p.f.scheduler.advance(1);
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().alpha(), 1.0);
        QVERIFY(p.log.isEmpty()); // no close, no did-hide for the superseded fade-out

        p.controller->hide(false);
        p.f.scheduler.advance(1);
        QCOMPARE(p.log, (QStringList{QStringLiteral("onClose"), QStringLiteral("overlayDidHide")}));
    }

    // Alpha on a hidden panel: values are clamped, and the panel is ordered in only above the
    // 0.001 threshold, which itself does not count.
    void interactiveAlphaOnAHiddenPanel_data()
    {
        QTest::addColumn<double>("alpha");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("shownAlpha");
        QTest::newRow("above one is one") << 1.7 << true << 1.0;
        QTest::newRow("below zero orders nothing in") << -0.3 << false << 0.0;
        QTest::newRow("0.0005 orders nothing in") << 0.0005 << false << 0.0;
        QTest::newRow("exactly the threshold orders nothing in") << 0.001 << false << 0.0;
        QTest::newRow("just above the threshold orders in") << 0.0011 << true << 0.0011;
        QTest::newRow("not a number orders nothing in") << qQNaN() << false << 0.0;
    }
    void interactiveAlphaOnAHiddenPanel()
    {
        QFETCH(double, alpha);
        QFETCH(bool, visible);
        QFETCH(double, shownAlpha);
        PanelFixture p;
        p.f.desktop.displays().movePointer(QPointF(3000, 700));
        p.controller->setInteractiveAlpha(alpha);
        QCOMPARE(p.window().isVisible(), visible);
        QCOMPARE(p.window().alpha(), shownAlpha);
        // Only a step that really presents the panel marks it as presented interactively.
        QCOMPARE(p.controller->didPresentInteractively(), visible);
        QCOMPARE(p.window().frame(), QRectF(1728, 0, 2560, 1440)); // placed in every case
        if (visible)
            QCOMPARE(p.window().focusWidget(), p.root);
        // Interactive alpha is set directly; no fade is scheduled.
        QCOMPARE(p.f.scheduler.pendingCount(), 0);
    }

    void interactiveStepsAfterTheFirstOnlySetAlpha()
    {
        PanelFixture p;
        p.controller->setInteractiveAlpha(0.3);
        // Focus moved to the field after the first step.
        p.root->field->setFocus();
        p.controller->setInteractiveAlpha(0.6);
        QCOMPARE(p.window().focusWidget(), p.root->field); // not presented again
        p.controller->setInteractiveAlpha(0.0005);
        // Once presented, a step below the threshold keeps the panel shown at that alpha rather
        // than hiding it.
        QVERIFY(p.window().isVisible()); // stays ordered in at that alpha
        QCOMPARE(p.window().alpha(), 0.0005);
        p.controller->show();
        // A regular show clears the interactive mark.
        QVERIFY(!p.controller->didPresentInteractively());

        // A pinch that takes over a fade-out keeps the panel.
        p.f.scheduler.advance(1);
        p.controller->hide(false);
        p.f.scheduler.advance(0.1);
        // An interactive step during a fade-out cancels it: no close and no did-hide follow, and
        // the alpha stays as set.
        p.controller->setInteractiveAlpha(0.5);
        p.f.scheduler.advance(1);
        QVERIFY(p.window().isVisible());
        QCOMPARE(p.window().alpha(), 0.5);
        QVERIFY(p.log.isEmpty());
    }

    // The rows cover Escape and the arrows even while the field edits, modifier combinations,
    // typed text, Delete with and without characters, swallowed keys, and keys outside the panel.
    void keyDecisions_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qulonglong>("flags");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<bool>("rootFocused");
        QTest::addColumn<KeyAction>("action");
        const qulonglong control = 0x40000, option = 0x80000, command = 0x100000, shift = 0x20000;
        const QString esc(QChar(0x1B)), left(QChar(0xF702)), up(QChar(0xF700)), f5(QChar(0xF708));
        QTest::newRow("Escape in the panel hides") << 53 << 0ull << esc << true << true << KeyAction::hide;
        QTest::newRow("Escape while the field edits hides") << 53 << 0ull << esc << true << false << KeyAction::hide;
        QTest::newRow("Escape elsewhere passes") << 53 << 0ull << esc << false << true << KeyAction::pass;
        QTest::newRow("Left pages back") << 123 << 0ull << left << true << true << KeyAction::navigatePrevious;
        QTest::newRow("Left while the field edits")
            << 123 << 0ull << left << true << false << KeyAction::navigatePrevious;
        QTest::newRow("Right with every modifier") << 124 << (control | option | command | shift)
                                                   << QString(QChar(0xF703)) << true << true << KeyAction::navigateNext;
        QTest::newRow("Left elsewhere passes") << 123 << 0ull << left << false << true << KeyAction::pass;
        // With all three of Control, Option and Command a letter is left to others, while Command
        // alone or Control-Option still types.
        QTest::newRow("Control-Option-Command letter passes")
            << 0 << (control | option | command) << "a" << true << true << KeyAction::pass;
        QTest::newRow("Command letter is typed") << 0 << command << "a" << true << true << KeyAction::postKeyDown;
        QTest::newRow("Control-Option letter is typed")
            << 0 << (control | option) << "a" << true << true << KeyAction::postKeyDown;
        // When the field has focus a plain letter passes on to it instead of being posted.
        QTest::newRow("letter while the field edits passes") << 0 << 0ull << "a" << true << false << KeyAction::pass;
        QTest::newRow("space is typed") << 49 << 0ull << " " << true << true << KeyAction::postKeyDown;
        QTest::newRow("non-Latin text is typed") << 0xFFFF << 0ull << "微" << true << true << KeyAction::postKeyDown;
        QTest::newRow("Delete posts its code")
            << 51 << 0ull << QString(QChar(0x7F)) << true << true << KeyAction::postKeyDown;
        QTest::newRow("Delete without characters too")
            << 51 << 0ull << QString() << true << true << KeyAction::postKeyDown;
        QTest::newRow("Return is swallowed") << 36 << 0ull << "\r" << true << true << KeyAction::consume;
        QTest::newRow("Tab is swallowed") << 48 << 0ull << "\t" << true << true << KeyAction::consume;
        QTest::newRow("Up is swallowed") << 126 << 0ull << up << true << true << KeyAction::consume;
        QTest::newRow("F5 is swallowed") << 96 << 0ull << f5 << true << true << KeyAction::consume;
        // A line separator anywhere in the characters makes the whole key swallowed.
        QTest::newRow("a newline inside text is swallowed")
            << 0 << 0ull << "a\u2028" << true << true << KeyAction::consume;
        QTest::newRow("no characters is swallowed") << 0 << 0ull << QString() << true << true << KeyAction::consume;
    }
    void keyDecisions()
    {
        QFETCH(int, keyCode);
        QFETCH(qulonglong, flags);
        QFETCH(QString, characters);
        QFETCH(bool, inPanel);
        QFETCH(bool, rootFocused);
        QFETCH(KeyAction, action);
        const OverlayWindowController::KeyDown key{quint16(keyCode), flags, characters, inPanel, rootFocused};
        // keyAction is static, so the table is checked without a panel; enums are compared as
        // ints.
        QCOMPARE(int(OverlayWindowController::keyAction(key)), int(action));
    }

    void keysReachingTheRootViewBecomeNotifications()
    {
        PanelFixture p;
        p.showAndSettle();
        QTest::keyClick(p.root, Qt::Key_A);
        // Qt's Meta modifier is the one the controller takes as Command here.
        QTest::keyClick(p.root, Qt::Key_A, Qt::MetaModifier); // Command-A types "a"
        QTest::keyClick(p.root, Qt::Key_Space);
        // Backspace is posted as key code 51 with no characters.
        QTest::keyClick(p.root, Qt::Key_Backspace);
        QTest::keyClick(p.root, Qt::Key_Return);
        QTest::keyClick(p.root, Qt::Key_Up);
        QTest::keyClick(p.root, Qt::Key_F5);
        QTest::keyClick(p.root, Qt::Key_Left);
        QCOMPARE(p.log,
                 (QStringList{QStringLiteral("overlayKeyDown 0 \"a\""), QStringLiteral("overlayKeyDown 0 \"a\""),
                              QStringLiteral("overlayKeyDown 49 \" \""), QStringLiteral("overlayKeyDown 51 \"\""),
                              QStringLiteral("overlayNavigatePage -1")}));
        QVERIFY(p.root->keys.isEmpty()); // every one of them was swallowed

        // Control, Option and Command together pass to the root view untouched, and nothing is
        // logged.
        QTest::keyClick(p.root, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        QCOMPARE(p.root->keys, QStringList{QStringLiteral("Meta+Ctrl+Alt+K")}); // passed on unchanged
        QCOMPARE(p.log.size(), 5);
    }

    void theFocusedFieldGetsItsKeysButNotTheArrowsOrEscape()
    {
        PanelFixture p;
        p.showAndSettle();
        p.root->field->setFocus();
        // Typed letters reach the focused field.
        QTest::keyClicks(p.root->field, QStringLiteral("ab"));
        QCOMPARE(p.root->field->text(), QStringLiteral("ab"));
        QTest::keyClick(p.root->field, Qt::Key_Left);
        // The cursor stays at 2 because the controller took the arrow.
        QCOMPARE(p.root->field->cursorPosition(), 2); // the arrow paged instead of moving the cursor
        QTest::keyClick(p.root->field, Qt::Key_Escape);
        // Escape from the field hides with the announcement, as hide(true) does.
        QCOMPARE(p.log, (QStringList{QStringLiteral("overlayNavigatePage -1"), QStringLiteral("overlayWillHide")}));
        p.f.scheduler.advance(0.22);
        QVERIFY(!p.window().isVisible());
    }

    void keysOfOtherWindowsPassUntouched()
    {
        PanelFixture p;
        // A separate top-level widget that never belongs to the panel.
        QLineEdit other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QTest::keyClick(&other, Qt::Key_Left);
        QTest::keyClicks(&other, QStringLiteral("x"));
        QCOMPARE(other.text(), QStringLiteral("x"));
        QVERIFY(p.log.isEmpty());
    }

    void scrollEventsBecomePayloads()
    {
        PanelFixture p;
        p.showAndSettle();
        const QPointF pos(100, 100);
        // The pixel delta gives a precise payload's dx and dy, and the angle delta goes unused.
        QWheelEvent trackpad(pos, pos, QPoint(-30, 2), QPoint(-90, 6), Qt::NoButton, {}, Qt::ScrollUpdate, false);
        // A timestamp of 12345 ms becomes 12.345 s in the payload.
        trackpad.setTimestamp(12345);
        QVERIFY(QApplication::sendEvent(p.root, &trackpad));
        // Without a pixel delta the angle delta is used, giving a wheel payload with dx 120.
        QWheelEvent wheel(pos, pos, QPoint(), QPoint(120, 0), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.root, &wheel);
        QWheelEvent momentum(pos, pos, QPoint(-8, 0), QPoint(-24, 0), Qt::NoButton, {}, Qt::ScrollMomentum, false);
        QApplication::sendEvent(p.root, &momentum);
        QWheelEvent ended(pos, pos, QPoint(0, 0), QPoint(0, 0), Qt::NoButton, {}, Qt::ScrollEnd, false);
        QApplication::sendEvent(p.root, &ended);

        const auto* device = QPointingDevice::primaryPointingDevice();
        // A magnify gesture is consumed without any notification.
        QNativeGestureEvent magnify(Qt::ZoomNativeGesture, device, 2, pos, pos, pos, 0.1, QPointF(), 1);
        QApplication::sendEvent(p.root, &magnify);
        // A three-finger swipe becomes a payload marked isSwipe, carrying its delta as dx.
        QNativeGestureEvent swipe(Qt::SwipeNativeGesture, device, 3, pos, pos, pos, 0, QPointF(-1, 0), 2);
        QApplication::sendEvent(p.root, &swipe);

        // Five entries: the trackpad, wheel, momentum and end events and the swipe, in that order.
        QCOMPARE(p.log.size(), 5); // the magnify was swallowed without a word
        QCOMPARE(p.scrolls[0].precise, true);
        QCOMPARE(p.scrolls[0].dx, -30.0);
        QCOMPARE(p.scrolls[0].dy, 2.0);
        QCOMPARE(p.scrolls[0].phase, std::optional<quint64>(ScrollPhase::changed));
        QCOMPARE(p.scrolls[0].timestamp, 12.345);
        QCOMPARE(p.scrolls[1].precise, false);
        QCOMPARE(p.scrolls[1].dx, 120.0);
        QCOMPARE(p.scrolls[1].phase, std::optional<quint64>(ScrollPhase::none));
        QVERIFY(p.scrolls[2].hasMomentum());
        QVERIFY(p.scrolls[3].isEnding());
        QCOMPARE(p.scrolls[4].isSwipe, true);
        QCOMPARE(p.scrolls[4].dx, -1.0);
    }
};

QTEST_MAIN(TestOverlayWindow)
#include "tst_overlaywindow.moc"
