// Cost of the switcher's input suppressor tap: while it is installed it sees every pointer move,
// drag and scroll of the session, so each event must be decided at once and without allocating.
// A stream of trackpad motion and scrolling is replayed through the simulated desktop's taps
// with the suppressor idle, suppressing a swipe and in the momentum tail; the time per event and
// the heap allocations made while replaying are reported.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "input/GlobalInputSafety.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/WindowSwitcherCursorController.h"
#include "switcher/WindowSwitcherInputSuppressor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::atomic<long long> allocations{0};
}

// Counts the heap allocations of the whole process (Qt's containers call malloc directly, the
// C++ runtime's operator new does too), so that the replay can show it makes none.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    ++allocations;
    return __libc_realloc(p, size);
}
}

using namespace quillora;
using bench::median;
using platform::EventTaps;

namespace {

struct RecordedEvent {
    quint32 type = EventTaps::mouseMoved;
    EventTaps::Event event;
};

// Pointer moves and drags with each button, then scrolling as a trackpad gives it: vertical
// reading, sideways swipes, diagonals, and wheel clicks that fill only the line deltas.
std::vector<RecordedEvent> recordedStream()
{
    std::vector<RecordedEvent> stream;
    const quint32 motion[] = {EventTaps::mouseMoved, EventTaps::leftMouseDragged, EventTaps::rightMouseDragged,
                              EventTaps::otherMouseDragged};
    for (int i = 0; i < 400; ++i)
        stream.push_back({motion[(i / 50) % 4], {}});
    for (int i = 0; i < 400; ++i) {
        EventTaps::Event event;
        const double t = (i % 40) / 4.0;
        switch ((i / 40) % 4) {
        case 0:
            event.scroll = {.fixedPtAxis1 = t, .pointAxis1 = t * 10};
            break;
        case 1:
            event.scroll = {.fixedPtAxis2 = -t, .pointAxis2 = -t * 10};
            break;
        case 2:
            event.scroll = {.fixedPtAxis1 = t, .fixedPtAxis2 = t, .pointAxis1 = t * 8, .pointAxis2 = t * 9};
            break;
        default:
            event.scroll = {.lineAxis1 = double(i % 3), .lineAxis2 = double(i % 2)};
            break;
        }
        stream.push_back({EventTaps::scrollWheel, event});
    }
    return stream;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    NotificationCenter notifications(scheduler);
    GlobalInputSafety safety(scheduler, notifications);
    safety.setEnabled(true);
    WindowSwitcherInputSuppressor suppressor(
        std::make_unique<WindowSwitcherCursorController>(*desktop.platform().pointer), safety,
        *desktop.platform().eventTaps, scheduler);
    suppressor.start();
    if (!suppressor.hasEventTap()) {
        std::fprintf(stderr, "no tap\n");
        return 1;
    }

    {
        // The counter must see Qt's allocations, or its zero would prove nothing.
        const long long before = allocations;
        const QString probe(64, QLatin1Char('x'));
        if (allocations == before) {
            std::fprintf(stderr, "the allocation counter does not see the heap\n");
            return 1;
        }
    }

    const std::vector<RecordedEvent> stream = recordedStream();
    sim::SimEventTaps& taps = desktop.eventTaps();
    long long swallowed = 0;
    auto replay = [&] {
        for (const RecordedEvent& e : stream)
            swallowed += taps.post(e.type, e.event) != 0;
    };

    struct Phase {
        const char* name;
        void (*enter)(WindowSwitcherInputSuppressor&);
    };
    const Phase phases[] = {
        {"idle", [](WindowSwitcherInputSuppressor&) {}},
        {"suppressing", [](WindowSwitcherInputSuppressor& s) { s.beginSuppression(); }},
        {"momentum tail", [](WindowSwitcherInputSuppressor& s) { s.endSuppressionAfterMomentum(); }},
    };
    std::printf("stream: %zu events (400 pointer moves and drags, 400 scrolls)\n", stream.size());
    constexpr int rounds = 200;
    for (const Phase& phase : phases) {
        phase.enter(suppressor);
        for (int i = 0; i < 20; ++i) // warm up
            replay();
        swallowed = 0;
        std::vector<double> perEvent;
        perEvent.reserve(rounds);
        const long long allocationsBefore = allocations;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            replay();
            perEvent.push_back(double(timer.nsecsElapsed()) / 1e3 / double(stream.size()));
        }
        const long long allocated = allocations - allocationsBefore;
        std::printf("%-14s median %6.3f us per event, best %6.3f us (target 100 us); %lld swallowed per replay; "
                    "%lld heap allocations in %d replays\n",
                    phase.name, median(perEvent), *std::min_element(perEvent.begin(), perEvent.end()),
                    swallowed / rounds, allocated, rounds);
    }
    suppressor.endSuppressionAfterMomentum();
    scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
    return 0;
}
