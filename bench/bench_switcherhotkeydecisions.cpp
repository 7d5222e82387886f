// Time per key event of the window switcher shortcut's decisions over a typing stream: ordinary
// typing with Shift, interleaved with Option-Tab switches (cycling, Shift reversing, Escape).
// These decisions run inside the shortcut's event tap for every key the user types.
#include "BenchSupport.h"
#include "input/GlobalInputSafety.h"
#include "input/KeyEventCodes.h"
#include "support/WindowSwitcherManagerFixture.h"
#include "switcher/WindowSwitcherHotKeyState.h"
#include "switcher/WindowSwitcherHotkeyMonitor.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

struct Event {
    quint32 type;
    quint16 keyCode;
    quint64 flags;
};

std::vector<Event> typingStream()
{
    using namespace KeyEventType;
    std::vector<Event> events;
    const quint64 shift = ModifierFlag::shift;
    const quint64 option = ModifierFlag::option;
    for (int round = 0; round < 500; ++round) {
        // A word, its first letter shifted.
        events.push_back({flagsChanged, 56, shift});
        for (quint16 key : {quint16(0), quint16(1), quint16(2), quint16(3), quint16(5), quint16(49)}) {
            events.push_back({keyDown, key, key == 0 ? shift : 0});
            events.push_back({keyUp, key, key == 0 ? shift : 0});
            if (key == 0)
                events.push_back({flagsChanged, 56, 0});
        }
        // A switch: Option-Tab, Tab, Shift-Tab, then released or cancelled.
        events.push_back({flagsChanged, 58, option});
        events.push_back({keyDown, KeyCode::tab, option});
        events.push_back({keyUp, KeyCode::tab, option});
        events.push_back({keyDown, KeyCode::tab, option});
        events.push_back({keyUp, KeyCode::tab, option});
        events.push_back({flagsChanged, 56, option | shift});
        events.push_back({keyDown, KeyCode::tab, option | shift});
        events.push_back({keyUp, KeyCode::tab, option | shift});
        events.push_back({flagsChanged, 56, option});
        if (round % 4 == 0) {
            events.push_back({keyDown, KeyCode::escape, option});
            events.push_back({keyUp, KeyCode::escape, option});
        }
        events.push_back({flagsChanged, 58, 0});
    }
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::vector<Event> events = typingStream();
    const HotKeyShortcut optionTab{KeyCode::tab, ModifierFlag::option, QStringLiteral("Tab")};
    WindowSwitcherHotKeyState state;
    int begins = 0;
    const std::vector<double> times = bench::sortedTimes(3, 30, [&] {
        for (const Event& e : events) {
            const auto decision = state.handle(e.type, e.keyCode, e.flags, optionTab);
            begins += decision.kind == WindowSwitcherHotKeyState::Decision::Kind::begin;
        }
    });
    const double perEvent = times[times.size() / 2] * 1e3 / double(events.size());
    std::printf("%zu events per pass, %d switches begun in all\n", events.size(), begins);
    std::printf("%-46s median %8.4f µs per event (target under 100 µs), best pass %6.3f ms, worst %6.3f ms\n",
                "decision per key event", perEvent, times.front(), times.back());

    // The whole callback: the monitor's handling on the real switcher manager. The main-queue
    // work it queues runs between passes, outside the timing, with the gate closed so that
    // nothing is shown.
    test::WindowSwitcherManagerFixture fixture;
    fixture.s.f.desktop.permissions().setAll(true);
    GlobalInputSafety safety(fixture.s.f.scheduler, fixture.s.f.notifications);
    safety.setEnabled(true);
    fixture.settings.setWindowSwitcherShortcut(optionTab);
    WindowSwitcherHotkeyMonitor monitor(fixture.settings, fixture.manager.get(), nullptr, nullptr, safety,
                                        fixture.s.f.platform(), fixture.s.f.scheduler);
    const std::vector<double> handled = bench::sortedTimes(
        3, 30,
        [&] {
            for (const Event& e : events)
                monitor.handleEvent(e.type, platform::EventTaps::Event{e.keyCode, e.flags, false, {}});
        },
        [&](int) {
            safety.setEnabled(false);
            fixture.s.f.scheduler.runPending();
            safety.setEnabled(true);
        });
    std::printf("%-46s median %8.4f µs per event (target under 100 µs)\n", "monitor handling per key event",
                handled[handled.size() / 2] * 1e3 / double(events.size()));
    return 0;
}
