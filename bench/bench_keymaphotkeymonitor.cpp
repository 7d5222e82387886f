// Time per event of the Keymap shortcut's tap callback over 100,000 synthetic key and modifier
// events: ordinary typing with Shift, the default Control-Command chord pressed and let go, and
// favourites opened while it is held; then the same with a key shortcut (Control-Option-K) whose
// hot key another application holds, so that the tap alone decides on the shortcut's key. The
// system switches off a tap whose callback is slow, so every figure must stay well under 100 µs.
// Preparations are queued and dropped again by the release within the same pass, as they are
// when the main queue has no turn between the press and the release.
#include "BenchSupport.h"
#include "input/GlobalInputSafety.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapHotkeyMonitor.h"
#include "keymap/KeymapOverlayControl.h"
#include "support/SimFixture.h"

#include <QApplication>
#include <QSet>

#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

constexpr std::size_t eventCount = 100000;

struct Event {
    quint32 type;
    quint16 keyCode;
    quint64 flags;
    bool isAutorepeat = false;
};

// The Keymap without its panel: showing and hiding only flip the visibility, and two keys have
// favourites.
class CountingKeymap final : public KeymapOverlayControl {
public:
    bool isVisible() const override { return m_visible; }
    void prepareForShow(const std::optional<platform::RunningApplication>&) override { ++prepares; }
    void show(const std::optional<platform::Screen>&, const std::optional<platform::RunningApplication>&,
              std::optional<KeymapMode>) override
    {
        ++shows;
        m_visible = true;
    }
    void hide() override
    {
        ++hides;
        m_visible = false;
    }
    bool openFavoriteApp(quint16 keyCode) override
    {
        const bool has = keyCode == 1 || keyCode == 2;
        favorites += has;
        return has;
    }

    int prepares = 0;
    int shows = 0;
    int hides = 0;
    int favorites = 0;

private:
    bool m_visible = false;
};

// Typing, a press of the shortcut (the chord, or K with Control-Option), and a favourite opened
// while it is held, repeated up to `eventCount` events.
std::vector<Event> eventStream(bool keyShortcut)
{
    using namespace KeyEventType;
    const quint64 shift = ModifierFlag::shift;
    const quint64 held =
        keyShortcut ? ModifierFlag::control | ModifierFlag::option : ModifierFlag::control | ModifierFlag::command;
    const quint16 keyK = 40;
    std::vector<Event> round;
    // A word, its first letter shifted.
    round.push_back({flagsChanged, 56, shift});
    for (quint16 key : {quint16(4), quint16(14), quint16(37), quint16(37), quint16(31), quint16(49)}) {
        round.push_back({keyDown, key, key == 4 ? shift : 0});
        round.push_back({keyUp, key, key == 4 ? shift : 0});
        if (key == 4)
            round.push_back({flagsChanged, 56, 0});
    }
    // The shortcut pressed and let go.
    const auto press = [&] {
        round.push_back({flagsChanged, 59, ModifierFlag::control});
        round.push_back({flagsChanged, keyShortcut ? quint16(58) : quint16(55), held});
        if (keyShortcut)
            round.push_back({keyDown, keyK, held});
    };
    const auto release = [&] {
        if (keyShortcut)
            round.push_back({keyUp, keyK, held});
        round.push_back({flagsChanged, 59, ModifierFlag::control});
        round.push_back({flagsChanged, 59, 0});
    };
    press();
    release();
    // Held again, a favourite key with its repeats, and a key without a favourite.
    press();
    round.push_back({keyDown, 1, held});
    round.push_back({keyDown, 1, held, true});
    round.push_back({keyDown, 1, held, true});
    round.push_back({keyUp, 1, held});
    round.push_back({keyDown, 3, held});
    round.push_back({keyUp, 3, held});
    release();

    std::vector<Event> events;
    events.reserve(eventCount);
    while (events.size() < eventCount)
        for (const Event& e : round)
            if (events.size() < eventCount)
                events.push_back(e);
    return events;
}

void measure(const char* label, bool keyShortcut)
{
    test::SimFixture f;
    f.desktop.permissions().setAll(true);
    SettingsStore settings(f.defaults);
    if (keyShortcut) {
        settings.setKeymapShortcut(HotKeyShortcut{40, ModifierFlag::control | ModifierFlag::option, "K"});
        f.desktop.hotKeys().occupy(40, HotKeyController::carbonModifiers(ModifierFlag::control | ModifierFlag::option),
                                   QStringLiteral("Other App"));
    }
    GlobalInputSafety safety(f.scheduler, f.notifications);
    safety.setEnabled(true);
    CountingKeymap keymap;
    KeymapHotkeyMonitor monitor(settings, &keymap, nullptr, safety, f.platform(), f.scheduler);
    monitor.start();
    f.scheduler.runPending();
    if (!monitor.hasEventTap()) {
        std::fprintf(stderr, "bench_keymaphotkeymonitor: no tap was installed\n");
        return;
    }

    const std::vector<Event> events = eventStream(keyShortcut);
    std::size_t swallowed = 0;
    // Each event goes through the simulated session's taps into the monitor's callback. The work
    // the callback queues (preparing, showing, hiding) runs between passes, outside the timing.
    const std::vector<double> times = bench::sortedTimes(
        3, 21,
        [&] {
            for (const Event& e : events)
                swallowed += f.desktop.eventTaps().type(e.type, e.keyCode, e.flags, e.isAutorepeat) != 0;
        },
        [&](int) { f.scheduler.runPending(); });
    f.scheduler.runPending();
    const double perEvent = times[times.size() / 2] * 1e3 / double(events.size());
    std::printf("%-44s median %8.4f µs per event (target under 100 µs), best pass %7.3f ms, worst %7.3f ms\n", label,
                perEvent, times.front(), times.back());
    std::printf("%-44s %zu events per pass; in all %zu swallowed, %d prepares, %d shows, %d hides, %d favourites\n", "",
                events.size(), swallowed, keymap.prepares, keymap.shows, keymap.hides, keymap.favorites);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    measure("tap callback, Control-Command chord", false);
    measure("tap callback, Control-Option-K (tap alone)", true);
    return 0;
}
