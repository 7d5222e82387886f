/*
 * Checks how the applier turns top-edge Keymap swipe events into Keymap, launcher and haptic
 * actions. SwipeFixture wires a simulated launcher, a recording Keymap, the input gate, haptics on
 * the manual clock, the step that turns touch frames into events, and the applier. play moves the
 * clock to each frame's time, passes the frame through the step, and hands the resulting events
 * straight to the applier. Keymap calls and launcher announcements go into one shared log, so each
 * test compares a single ordered list together with the pulse count and the Keymap's final
 * visibility.
 */
#include "gestures/GestureHapticFeedback.h"
#include "gestures/TopEdgeKeymapSwipeApplier.h"
#include "gestures/TopEdgeKeymapSwipeStep.h"
#include "input/GlobalInputSafety.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "support/LauncherAnnouncements.h"
#include "support/LauncherFixture.h"
#include "support/TouchFrames.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quillora;
using test::eventsText;
using test::touchAt;

namespace {

using Event = TopEdgeKeymapSwipeEvent;
using Events = QList<Event>;
using Region = TopEdgeKeymapSwipeRegion;
using Touches = QList<MTTouch>;

/// The Keymap as the trackpad sees it; what it is asked to do goes to a shared log.
class RecordingKeymap : public KeymapOverlayControl {
public:
    // The log is held by reference and must outlive this object; the fixture declares its log
    // before the Keymap, so the log is built first and destroyed last.
    explicit RecordingKeymap(QStringList& log)
        : m_log(log)
    { }

    bool isVisible() const override { return m_visible; }
    // No expected log contains "prepare", so any call to this on the tested paths fails the
    // comparisons.
    void prepareForShow(const std::optional<platform::RunningApplication>&) override { m_log << "prepare"; }
    void show(const std::optional<platform::Screen>& screen,
              const std::optional<platform::RunningApplication>& targetApplication,
              std::optional<KeymapMode> initialMode) override
    {
        // The swipe leaves the screen and the application to the Keymap.
        QVERIFY(!screen && !targetApplication);
        // The entry reads, for example, "show windows" or "show apps", which are the strings the
        // tables expect.
        m_log << QStringLiteral("show %1").arg(initialMode ? toString(*initialMode) : QStringLiteral("(no mode)"));
        // This goes through setVisible, so isVisibleChanged fires at show time; one test hooks
        // that signal to check the launcher's state at that moment.
        setVisible(true);
    }
    void hide() override
    {
        m_log << "hide";
        setVisible(false);
    }
    // This always declines.
    bool openFavoriteApp(quint16) override { return false; }

    // It is public so a test can close the Keymap from outside the applier, as Escape would,
    // without logging "hide".
    void setVisible(bool visible)
    {
        m_visible = visible;
        Q_EMIT isVisibleChanged(visible);
    }

private:
    QStringList& m_log;
    bool m_visible = false;
};

/// A frame of the swipe: the records at `time` (seconds from the start).
struct Frame {
    // This is an offset from the fixture's start time, not an absolute scheduler time.
    double time = 0;
    Touches touches;
};
using Frames = QList<Frame>;

// Two fingers 0.1 apart around `meanX` at height `y`; the top band starts at y 0.985.
Touches pair(double y, double meanX = 0.25)
{
    // With the default meanX of 0.25, the fingers sit at x 0.2 and 0.3, which the tables expect to
    // open windows; a meanX of 0.5 or 0.8 opens apps.
    return {touchAt(1, float(meanX - 0.05), float(y)), touchAt(2, float(meanX + 0.05), float(y))};
}
// 0.99 lies inside the band that starts at 0.985; the rows then pull the fingers down to 0.96 or
// lower, out of the band.
constexpr double landing = 0.99;

/// The launcher and its catalog on the simulated desktop, the Keymap's stand-in, an open gate,
/// the Keymap swipe's own haptics on the manual clock, and both halves of the swipe: frames go
/// through the queue's step, and what it returns straight to the applier (the listener's hop to
/// the main thread, without the hop).
struct SwipeFixture {
    // The haptics follow the manual scheduler, so pulse timing tracks advance(). The gate is
    // opened so swipes pass by default; only the "gate" row closes it.
    SwipeFixture()
        : launcher(l.settings, l.store, l.services())
    {
        l.f.desktop.haptics().setClock(&l.f.scheduler);
        safety.setEnabled(true);
    }

    /// Plays the frames, each at its own time, and returns the events of each frame.
    QStringList play(const Frames& frames)
    {
        QStringList perFrame;
        for (const Frame& frame : frames) {
            // This moves the clock to start plus the frame time. For example, with start 0, uptime
            // 0.1 and a frame at 0.2, it advances 0.1. max keeps the step from going negative when
            // the clock is already past that point.
            l.f.scheduler.advance(std::max(0.0, start + frame.time - l.f.scheduler.uptime()));
            // The step receives frame.time directly, so the recognizer times grace periods on the
            // frames' offsets, not on scheduler uptime.
            const Events events = step.handle(frame.touches, frame.time);
            // The events are applied synchronously, in the order the step produced them.
            applier.applyTopEdgeKeymapSwipeEvents(events);
            perFrame << eventsText(events);
        }
        // This flushes work the applier or launcher scheduled, so the log and pulses are complete
        // before anything is compared.
        l.f.scheduler.runPending();
        return perFrame;
    }

    // Returns the number of pulses if all of them use the alignment pattern, or -1 if any does
    // not, so a wrong pattern fails every expected count.
    int pulses()
    {
        int count = 0;
        for (const auto& pulse : l.f.desktop.haptics().pulses()) {
            if (pulse.pattern != platform::HapticPattern::alignment)
                return -1;
            ++count;
        }
        return count;
    }

    test::LauncherFixture l;
    OverlayManager launcher;
    QStringList log;
    // A unique_ptr lets the "keymap" row reset it, which leaves the fixture with no Keymap.
    std::unique_ptr<RecordingKeymap> keymap = std::make_unique<RecordingKeymap>(log);
    GlobalInputSafety safety{l.f.scheduler, l.f.notifications};
    GestureHapticFeedback haptics{l.f.desktop.haptics(), l.f.scheduler, l.f.scheduler};
    TopEdgeKeymapSwipeStep step{l.settings};
    // It relies on settings, safety, haptics, launcher and keymap, all declared above it and so
    // constructed first.
    TopEdgeKeymapSwipeApplier applier{l.settings, safety, haptics, &launcher, keymap.get()};
    // The launcher's will-show and will-hide announcements land in the same log, which checks that
    // the launcher hides before the Keymap shows.
    std::vector<NotificationCenter::Observation> observations =
        test::logLauncherAnnouncements(l.f.notifications, log, "launcher will show", "launcher will hide");
    // This is initialised last, after construction-time work; frame times are offsets from it.
    const double start = l.f.scheduler.uptime();
};

} // namespace

// Registering Frame lets QList<Frame> serve as a QTest data column.
Q_DECLARE_METATYPE(Frame)

class TestTopEdgeKeymapSwipeApplier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void swipes_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("pulses");
        QTest::addColumn<bool>("keymapVisible");

        const QStringList opensOnWindows{"launcher will hide", "show windows"};
        QTest::newRow("down the left half: windows")
            << Frames{{0, pair(landing)}, {0.1, pair(0.96)}} << opensOnWindows << 1 << true;
        QTest::newRow("down the middle: apps") << Frames{{0, pair(landing, 0.5)}, {0.1, pair(0.96, 0.5)}}
                                               << QStringList{"launcher will hide", "show apps"} << 1 << true;
        QTest::newRow("lifting leaves the Keymap open")
            << Frames{{0, pair(landing)}, {0.1, pair(0.96)}, {0.2, {}}} << opensOnWindows << 1 << true;
        // At 0.95 the fingers move back up and the Keymap hides; the two pulses are one for the
        // show and one for the hide. The later drop to 0.85 does not reopen it.
        QTest::newRow("back up: hidden once, down again does not reopen")
            << Frames{{0, pair(landing)}, {0.1, pair(0.96)}, {0.2, pair(0.93)},
                      {0.3, pair(0.95)},  {0.4, pair(0.85)}, {0.5, pair(0.9)}}
            << QStringList{"launcher will hide", "show windows", "hide"} << 2 << false;
        // The hide at 0.12 comes 0.02 s after the show at 0.1, and only one pulse is counted.
        QTest::newRow("dismissed within 0.03 s: one pulse")
            << Frames{{0, pair(landing)}, {0.1, pair(0.94)}, {0.12, pair(0.96)}}
            << QStringList{"launcher will hide", "show windows", "hide"} << 1 << false;
        // After the lift at 0.3, a fresh landing at 1 s with meanX 0.8 opens apps; there are three
        // pulses: show, hide and show.
        QTest::newRow("a new swipe after the lift opens again")
            << Frames{{0, pair(landing)}, {0.1, pair(0.94)},       {0.2, pair(0.96)},
                      {0.3, {}},          {1, pair(landing, 0.8)}, {1.1, pair(0.96, 0.8)}}
            << QStringList{"launcher will hide", "show windows", "hide", "launcher will hide", "show apps"} << 3
            << true;
        // The fingers land at 0.988 inside the band and first move up to 0.995, so the later drop
        // opens nothing.
        QTest::newRow("up first: nothing until the lift")
            << Frames{{0, pair(0.988)}, {0.05, pair(0.995)}, {0.1, pair(0.9)}} << QStringList{} << 0 << false;
        // From 0.99 to 0.95 the fingers drop 0.04 while their mean moves 0.05 sideways, from 0.25
        // to 0.3.
        QTest::newRow("more sideways than down: nothing until the lift")
            << Frames{{0, pair(landing)}, {0.05, pair(0.95, 0.3)}, {0.1, pair(0.9, 0.3)}} << QStringList{} << 0
            << false;
        // The 0.6 s rest in the band exceeds 0.5 s, so the drop at 0.7 opens nothing.
        QTest::newRow("resting more than 0.5 s first")
            << Frames{{0, pair(landing)}, {0.6, pair(landing)}, {0.7, pair(0.9)}} << QStringList{} << 0 << false;
    }

    void swipes()
    {
        QFETCH(Frames, frames);
        QFETCH(QStringList, log);
        QFETCH(int, pulses);
        QFETCH(bool, keymapVisible);
        SwipeFixture t;
        t.play(frames);
        QCOMPARE(t.log, log);
        QCOMPARE(t.pulses(), pulses);
        QCOMPARE(t.keymap->isVisible(), keymapVisible);
    }

    // The connection records the launcher's visibility at the moment the Keymap's visibility
    // changes, proving the launcher was already hidden before the show.
    void aVisibleLauncherMakesWayBeforeTheKeymapShows()
    {
        SwipeFixture t;
        t.launcher.show();
        t.l.f.scheduler.runPending();
        QVERIFY(t.launcher.isVisible());
        bool launcherVisibleAtShow = true;
        QObject::connect(t.keymap.get(), &KeymapOverlayControl::isVisibleChanged, t.keymap.get(),
                         [&] { launcherVisibleAtShow = t.launcher.isVisible(); });
        // This drops the launcher's own "will show" entry, so only the swipe's effects are
        // compared.
        t.log.clear();

        t.play({{0, pair(landing)}, {0.1, pair(0.96)}});
        QCOMPARE(t.log, (QStringList{"launcher will hide", "show windows"}));
        QVERIFY(!launcherVisibleAtShow);
        // One second is enough for the launcher to finish hiding, after which its window's alpha
        // is 0.
        t.l.f.scheduler.advance(1);
        QVERIFY(!t.launcher.isVisible());
        QCOMPARE(t.launcher.existingWindowController()->window().alpha(), 0.0);
    }

    void blockedSwipesDoNothing_data()
    {
        QTest::addColumn<QString>("block");
        QTest::newRow("Keymap switched off") << "keymapEnabled";
        QTest::newRow("swipe switched off") << "enableKeymapSwipe";
        QTest::newRow("a shortcut being recorded") << "recorder";
        QTest::newRow("gate closed") << "gate";
        QTest::newRow("Keymap gone") << "keymap";
    }

    void blockedSwipesDoNothing()
    {
        QFETCH(QString, block);
        SwipeFixture t;
        if (block == "keymapEnabled")
            t.l.settings.setKeymapEnabled(false);
        else if (block == "enableKeymapSwipe")
            t.l.settings.setEnableKeymapSwipe(false);
        else if (block == "recorder")
            t.l.settings.setIsRecordingLaunchpadShortcut(true);
        else if (block == "gate")
            t.safety.setEnabled(false);
        else
            t.keymap.reset();

        // The frames cover a show, a back-up dismissal and a lift; with any block in place, none
        // of it may log or pulse.
        t.play({{0, pair(landing)}, {0.1, pair(0.96)}, {0.2, pair(0.93)}, {0.3, pair(0.95)}, {0.4, {}}});
        // Events that slipped past the queue's check (a setting changed on their way) meet the
        // applier's own.
        t.applier.applyTopEdgeKeymapSwipeEvents({Event::began(Region::leftHalf), Event::dismissed(), Event::ended()});
        QCOMPARE(t.log, QStringList());
        QCOMPARE(t.pulses(), 0);
    }

    void switchingOffMidSwipeEndsItAndLeavesTheKeymapOpen_data()
    {
        QTest::addColumn<QString>("block");
        QTest::newRow("Keymap switched off") << "keymapEnabled";
        QTest::newRow("swipe switched off") << "enableKeymapSwipe";
        QTest::newRow("a shortcut being recorded") << "recorder";
    }

    void switchingOffMidSwipeEndsItAndLeavesTheKeymapOpen()
    {
        QFETCH(QString, block);
        SwipeFixture t;
        // The landing frame yields no event, and the drop to 0.96 yields began(leftHalf).
        QCOMPARE(t.play({{0, pair(landing)}, {0.1, pair(0.96)}}), (QStringList{"", "began(leftHalf)"}));
        if (block == "keymapEnabled")
            t.l.settings.setKeymapEnabled(false);
        else if (block == "enableKeymapSwipe")
            t.l.settings.setEnableKeymapSwipe(false);
        else
            t.l.settings.setIsRecordingKeymapShortcut(true);

        // Pushing back up would dismiss; the reset ends the swipe instead, once.
        QCOMPARE(t.play({{0.2, pair(0.98)}, {0.3, pair(0.99)}}), (QStringList{"ended", ""}));
        // The reset has cleared the recognizer, so the later push back up is not treated as a
        // dismissal.
        QVERIFY(!t.step.recognizer().didBegin());
        QVERIFY(t.keymap->isVisible());
        QCOMPARE(t.log, (QStringList{"launcher will hide", "show windows"}));

        // Switched on again with the fingers still down below the band: they must lift first.
        t.l.settings.setKeymapEnabled(true);
        t.l.settings.setEnableKeymapSwipe(true);
        t.l.settings.setIsRecordingKeymapShortcut(false);
        // The 0.9 frame is still the old touch, so nothing begins; only the landing after the lift
        // at 0.5 begins again at 0.7.
        QCOMPARE(t.play({{0.4, pair(0.9)}, {0.5, {}}, {0.6, pair(landing)}, {0.7, pair(0.96)}}),
                 (QStringList{"", "", "", "began(leftHalf)"}));
    }

    void aKeymapClosedMeanwhileIsNotHiddenAgain()
    {
        SwipeFixture t;
        // The events are applied directly, without the step, so no frames are needed.
        t.applier.applyTopEdgeKeymapSwipeEvents({Event::began(Region::rightHalf)});
        t.keymap->setVisible(false); // Escape, say
        // Advancing one second puts the dismissal far from the show, so the single pulse shows
        // that the dismissal made none and logged no "hide".
        t.l.f.scheduler.advance(1);
        t.applier.applyTopEdgeKeymapSwipeEvents({Event::dismissed(), Event::ended()});
        QCOMPARE(t.log, (QStringList{"launcher will hide", "show apps"}));
        QCOMPARE(t.pulses(), 1);
    }
};

QTEST_MAIN(TestTopEdgeKeymapSwipeApplier)
#include "tst_topedgekeymapswipeapplier.moc"
