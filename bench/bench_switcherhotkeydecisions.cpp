// Time per key event of the window switcher shortcut's decisions over a typing stream: ordinary
// typing with Shift, interleaved with Option-Tab switches (cycling, Shift reversing, Escape).
// These decisions run inside the shortcut's event tap for every key the user types.
#include "BenchSupport.h"
#include "input/KeyEventCodes.h"
#include "switcher/WindowSwitcherHotKeyState.h"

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

int main()
{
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
    return 0;
}
