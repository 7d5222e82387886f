// Cost of the keyboard controls' tap callback: it sees every key typed anywhere on the machine,
// so each event must be decided at once. A recorded stream of ordinary typing mixed with the
// controls' own chords (modifier changes, held keys with repeats) is replayed through the
// simulated desktop's taps, and the time per event is reported alone and together with the work
// the callback queues to the main thread. The same stream typed on the demo's host keyboard
// (XInput 2 raw key events as the X connection hands them over) measures the way from the X event
// to the first tap's callback.
#include "BenchSupport.h"
#include "app/HostKeyPlaces.h"
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsMonitor.h"
#include "input/GlobalInputSafety.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHostGrabs.h"
#include "platform/sim/SimHostKeyFeed.h"
#include "support/NoPermissionGuide.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quillora;
using bench::median;
using platform::EventTaps;

namespace {

struct RecordedEvent {
    quint32 type = EventTaps::keyDown;
    quint16 keyCode = 0;
    quint64 flags = 0;
    bool isAutorepeat = false;
};

void press(std::vector<RecordedEvent>& stream, quint16 key, quint64 flags, int repeats = 0)
{
    stream.push_back({EventTaps::keyDown, key, flags, false});
    for (int i = 0; i < repeats; ++i)
        stream.push_back({EventTaps::keyDown, key, flags, true});
    stream.push_back({EventTaps::keyUp, key, flags, false});
}

void chord(std::vector<RecordedEvent>& stream, quint64 modifiers, quint16 key, int repeats = 0)
{
    stream.push_back({EventTaps::flagsChanged, 0, modifiers, false});
    press(stream, key, modifiers, repeats);
    stream.push_back({EventTaps::flagsChanged, 0, 0, false});
}

// A few sentences of typing with capitals, then the controls: a brightness key held, a track key,
// window moves and a resize, and a shortcut of another program that passes.
std::vector<RecordedEvent> recordedStream()
{
    using namespace ModifierFlag;
    const quint16 letters[] = {4, 14, 37, 37, 31, 49, 13, 31, 15, 37, 2,  49, 17,
                               4, 34, 1,  49, 34, 1,  49, 0,  49, 17, 14, 1,  17};
    std::vector<RecordedEvent> stream;
    for (int sentence = 0; sentence < 8; ++sentence) {
        chord(stream, shift, letters[sentence % 26]);
        for (const quint16 key : letters)
            press(stream, key, 0);
    }
    chord(stream, control, 34, 12); // Control+I held: brighter per repeat
    chord(stream, control, 35, 6); // Control+P held: play/pause once
    chord(stream, option | command, 37, 3); // move right
    chord(stream, control | option | command, 38); // narrower
    chord(stream, control | option, 37); // next display
    chord(stream, command, 8); // Command+C passes
    return stream;
}

// The X connection's raw key events that type `stream` on a PC keyboard: each change of the
// modifiers presses or lets go of their keys one by one, a repeated key down is the host's repeat.
std::vector<QByteArray> hostStream(const std::vector<RecordedEvent>& stream, quint8 xinputOpcode)
{
    const auto raw = [xinputOpcode](bool isPress, quint16 keyCode) {
        QByteArray bytes(36, '\0');
        bytes[0] = char(35);
        bytes[1] = char(xinputOpcode);
        const quint16 type = isPress ? 13 : 14;
        const quint32 detail = QtKeyTranslation::nativeScanCode(keyCode).value_or(0);
        std::memcpy(bytes.data() + 8, &type, sizeof type);
        std::memcpy(bytes.data() + 16, &detail, sizeof detail);
        return bytes;
    };
    const std::pair<quint64, quint16> modifierKeys[] = {{ModifierFlag::shift, 56},
                                                        {ModifierFlag::control, 59},
                                                        {ModifierFlag::option, 58},
                                                        {ModifierFlag::command, 55}};
    std::vector<QByteArray> events;
    quint64 held = 0;
    for (const RecordedEvent& e : stream) {
        if (e.type == EventTaps::flagsChanged) {
            for (const auto& [flag, key] : modifierKeys)
                if ((held & flag) != (e.flags & flag))
                    events.push_back(raw(e.flags & flag, key));
            held = e.flags;
        } else {
            events.push_back(raw(e.type == EventTaps::keyDown, e.keyCode));
        }
    }
    return events;
}

// The first tap in line: notes how long each event took from the X connection to it.
struct ArrivalTap {
    QElapsedTimer clock;
    qint64 sent = 0;
    std::vector<double> microseconds;

    static EventTaps::Verdict callback(EventTaps::TapRef, quint32, const EventTaps::Event&, void* userInfo)
    {
        auto* self = static_cast<ArrivalTap*>(userInfo);
        self->microseconds.push_back(double(self->clock.nsecsElapsed() - self->sent) / 1e3);
        return EventTaps::Verdict::pass;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    NotificationCenter notifications(scheduler);
    UserDefaults defaults;
    SettingsStore settings(defaults);
    settings.setWindowManagementEnabled(true);
    settings.setVolumeBrightnessEnabled(true);
    GlobalInputSafety safety(scheduler, notifications);
    safety.setEnabled(true);
    NoPermissionGuide guide;
    SetupPermissionMonitorOptions options;
    options.probeQueueMode = WorkQueue::Mode::Manual;
    SetupPermissionMonitor permissions(desktop.platform(), scheduler, guide, options);
    KeyboardControlsMonitor monitor(settings, safety, desktop.platform(), scheduler, scheduler);
    int outletCalls = 0;
    monitor.outlets.adjust = [&](WindowGrid::Direction, bool, bool) { ++outletCalls; };
    monitor.outlets.post = [&](SystemMediaKey::Action) { ++outletCalls; };
    monitor.outlets.showHints = [&](std::optional<KeyboardControlsMode>) { ++outletCalls; };
    monitor.start(permissions);
    scheduler.runPending();
    if (!monitor.hasEventTap()) {
        std::fprintf(stderr, "no tap\n");
        return 1;
    }

    const std::vector<RecordedEvent> stream = recordedStream();
    sim::SimEventTaps& taps = desktop.eventTaps();
    int swallowed = 0;
    auto replay = [&] {
        for (const RecordedEvent& e : stream)
            swallowed += taps.type(e.type, e.keyCode, e.flags, e.isAutorepeat) != 0;
    };
    for (int i = 0; i < 20; ++i) { // warm up
        replay();
        scheduler.runPending();
    }

    constexpr int rounds = 200;
    std::vector<double> tapOnly;
    std::vector<double> withQueuedWork;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        replay();
        const qint64 tapNanoseconds = timer.nsecsElapsed();
        scheduler.runPending();
        const qint64 allNanoseconds = timer.nsecsElapsed();
        tapOnly.push_back(double(tapNanoseconds) / 1e3 / double(stream.size()));
        withQueuedWork.push_back(double(allNanoseconds) / 1e3 / double(stream.size()));
    }
    std::printf("recorded stream: %zu events (key downs, key ups, modifier changes), %d of them swallowed per replay\n",
                stream.size(), swallowed / (rounds + 20));
    std::printf("tap callback alone:              median %6.3f us per event, best %6.3f us\n", median(tapOnly),
                *std::min_element(tapOnly.begin(), tapOnly.end()));
    std::printf("with the queued main-queue work: median %6.3f us per event, best %6.3f us (target 100 us)\n",
                median(withQueuedWork), *std::min_element(withQueuedWork.begin(), withQueuedWork.end()));

    // The demo's host keyboard: the stream as raw X events, read and typed into the taps by the
    // feed, timed from the event in hand to the first callback (the program's taps follow it).
    constexpr quint8 xinputOpcode = 131;
    const std::vector<QByteArray> hostEvents = hostStream(stream, xinputOpcode);
    sim::SimHostGrabs grabs;
    sim::SimHostKeyFeed feed(taps, grabs, scheduler, hostKeyPlaces(*desktop.platform().inputSources));
    ArrivalTap arrival;
    const EventTaps::TapRef first =
        taps.createTap(EventTaps::Location::session, EventTaps::Placement::headInsert, EventTaps::Options::listenOnly,
                       EventTaps::keyboardMask, &ArrivalTap::callback, &arrival);
    taps.enableTap(first);
    arrival.clock.start();
    std::vector<double> hostRounds;
    std::vector<double> hostThroughEveryTap;
    for (int i = 0; i < rounds + 20; ++i) {
        arrival.microseconds.clear();
        const qint64 roundStart = arrival.clock.nsecsElapsed();
        for (const QByteArray& event : hostEvents) {
            arrival.sent = arrival.clock.nsecsElapsed();
            if (const auto key = sim::SimHostKeyFeed::rawKey(event.constData(), xinputOpcode))
                key->isPress ? feed.press(key->hostKeyCode) : feed.release(key->hostKeyCode);
        }
        const qint64 roundNanoseconds = arrival.clock.nsecsElapsed() - roundStart;
        scheduler.runPending();
        if (i < 20) // warming up
            continue;
        hostRounds.push_back(median(arrival.microseconds));
        hostThroughEveryTap.push_back(double(roundNanoseconds) / 1e3 / double(hostEvents.size()));
    }
    std::printf("host keyboard: %zu raw X events per replay, %zu reached the taps\n", hostEvents.size(),
                arrival.microseconds.size());
    std::printf("host X event to the first tap's callback: median %6.3f us per event, worst round %6.3f us "
                "(target 100 us)\n",
                median(hostRounds), *std::max_element(hostRounds.begin(), hostRounds.end()));
    std::printf("host X event through every tap (the controls' callback included): median %6.3f us per event\n",
                median(hostThroughEveryTap));
    return outletCalls > 0 ? 0 : 1;
}
