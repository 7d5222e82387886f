// The program's resident memory while its panels come and go, as someone who uses it all day has
// them: after a later start on the demo desktop, the window switcher (Option-Tab, held, then
// Escape), the Keymap (Control-Command pressed and let go, twice) and the tab switcher
// (Control-Option-Tab, twice) are shown one after the other through their shortcuts on the
// simulated desktop, round after round. It prints the figure when the program idles before any
// panel, each panel's figure while it shows for the first time and once it has closed, the figure
// at idle after the first round and after later ones, and how much the idle figure grew from the
// fifth round to the last. Each density (1x and 2x, Qt's QT_SCALE_FACTOR) runs in a process of
// its own, so that neither inherits the other's heap. "Idle" is three seconds after the last
// panel closed, when nothing shows. The allocator's own figures follow each line: what the
// program holds of the C library's heaps and what lies free in them, then the pictures that keep
// their pixels apart (window captures and their copies) and what is kept of those for reuse. Run
// it with MALLOC_ARENA_MAX=1 to see how much of a growth is the library's per-thread heaps.
//
// Usage: bench_panelmemory [--rounds N]     (40 by default; at least 5)
//        bench_panelmemory --run 1|2 [--rounds N]  one density in this process
#include "RunningProgram.h"
#include "base/PixelMemory.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/OverlayWindow.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventTaps.h"
#include "platform/sim/SimHotKeys.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace quillora;

namespace {

// How long a panel shows in a round (as a quick look does), and how long the program is left
// alone after a panel closed and before an idle figure is read (its fade, the release of what it
// let go, and the background work it started, such as captures still coming in).
constexpr double kShownSeconds = 0.5;
constexpr double kClosedSeconds = 0.3;
constexpr double kFirstShowingSeconds = 1.5;
constexpr double kIdleSeconds = 3;
constexpr double kLimitSeconds = 60;

/// "123.4 MB (allocator: 56.7 MB in use, 8.9 MB free in its heaps; pictures: 12.3 MB, 4.5 MB
/// spare)": resident memory, then what the program has allocated from the C library, what lies
/// free in the library's heaps (resident or not), and the large pictures that keep their pixels
/// apart from those heaps, with what is kept for reuse of theirs.
std::string memoryFigure()
{
    char text[200];
    const double rss = bench::residentMegabytes();
    const double pictures = double(PixelMemory::heldBytes()) / (1 << 20);
    const double spare = double(PixelMemory::spareBytes()) / (1 << 20);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    const double inUse = double(info.uordblks + info.hblkhd) / (1 << 20);
    const double free = double(info.fordblks) / (1 << 20);
    std::snprintf(text, sizeof text,
                  "%.1f MB (allocator: %.1f MB in use, %.1f MB free in its heaps; pictures: %.1f MB, %.1f MB spare)",
                  rss, inUse, free, pictures, spare);
#else
    std::snprintf(text, sizeof text, "%.1f MB (pictures: %.1f MB, %.1f MB spare)", rss, pictures, spare);
#endif
    return text;
}

/// One panel: how its shortcut shows and closes it, and whether it shows.
struct Panel {
    const char* name;
    std::function<void()> show;
    std::function<void()> close;
    std::function<bool()> isVisible;
    /// Whether its window is off the screen (a fade has ended).
    std::function<bool()> isOffScreen;
};

bool offScreen(const WindowSwitcherWindowController* controller)
{
    return !controller || !controller->window().isVisible();
}

std::vector<Panel> panels(bench::RunningProgram& running)
{
    sim::SimDesktop& desktop = *running.program().desktop();
    AppState& state = *running.appState();
    sim::SimEventTaps& keys = desktop.eventTaps();
    WindowSwitcherOverlayManager& switcher = state.windowSwitcherOverlayManager();
    KeymapOverlayManager& keymap = state.keymapOverlayManager();
    BrowserTabSwitcherOverlayManager& tabs = state.browserTabSwitcherOverlayManager();

    // The Keymap's shortcut is Control-Command alone: pressed and let go, it shows the Keymap,
    // and again it hides it.
    const auto keymapChord = [&keys] {
        keys.flagsChanged(ModifierFlag::control);
        keys.flagsChanged(ModifierFlag::control | ModifierFlag::command);
        keys.flagsChanged(ModifierFlag::control);
        keys.flagsChanged(0);
    };
    const auto tabChord = [&desktop] {
        const quint32 carbon = HotKeyController::carbonModifiers(ModifierFlag::control | ModifierFlag::option);
        desktop.hotKeys().press(KeyCode::tab, carbon);
        desktop.hotKeys().release(KeyCode::tab, carbon);
    };
    return {
        {"window switcher",
         [&keys] {
             // Option stays held while the rail shows.
             keys.flagsChanged(ModifierFlag::option);
             keys.keyDown(KeyCode::tab, ModifierFlag::option);
             keys.keyUp(KeyCode::tab, ModifierFlag::option);
         },
         [&keys] {
             keys.keyDown(KeyCode::escape, ModifierFlag::option);
             keys.keyUp(KeyCode::escape, ModifierFlag::option);
             keys.flagsChanged(0);
         },
         [&switcher] { return switcher.isVisible(); },
         [&switcher] { return offScreen(switcher.existingWindowController()); }},
        {"Keymap", keymapChord, keymapChord, [&keymap] { return keymap.isVisible(); },
         [&keymap] {
             const KeymapWindowController* controller = keymap.existingWindowController();
             return !controller || !controller->window().isVisible();
         }},
        {"tab switcher", tabChord, tabChord, [&tabs] { return tabs.isVisible(); },
         [&tabs] { return offScreen(tabs.existingWindowController()); }},
    };
}

/// Shows `panel` through its shortcut and waits until it shows, then `seconds` more.
bool showPanel(const Panel& panel, double seconds)
{
    panel.show();
    const bool shown = bench::runUntil(panel.isVisible, kLimitSeconds);
    bench::runFor(seconds);
    return shown;
}

/// Closes `panel` through its shortcut and waits until it is off the screen, then `seconds` more.
bool closePanel(const Panel& panel, double seconds)
{
    panel.close();
    const bool closed = bench::runUntil([&] { return !panel.isVisible() && panel.isOffScreen(); }, kLimitSeconds);
    bench::runFor(seconds);
    return closed;
}

int runOnce(int argc, char** argv, int rounds)
{
    bench::RunningProgram running(argc, argv);
    const double ratio = bench::screenPixelRatio();

    // Idle as the idle-memory benchmark has it: the Keymap warmed, the tab panel made ready.
    const double idleAfter =
        std::max(AppState::keymapLateWarmDelay, BrowserTabSwitcherOverlayManager::PreparationDelay) + kIdleSeconds;
    const bool settled = bench::runUntil(
        [&] {
            AppState* state = running.appState();
            if (!state || running.seconds() <= idleAfter || !state->isGlobalInputRunning())
                return false;
            const BrowserTabGridView* grid = state->browserTabSwitcherOverlayManager().gridView();
            return !(grid && grid->isPreparingMemory());
        },
        kLimitSeconds);
    if (!settled) {
        std::printf("panel memory at %gx: the program did not start [did not settle]\n", ratio);
        return 1;
    }
    std::printf("panel memory at %gx: idle before any panel %s\n", ratio, memoryFigure().c_str());

    const std::vector<Panel> all = panels(running);
    bool ok = true;
    for (const Panel& panel : all) {
        ok = showPanel(panel, kFirstShowingSeconds) && ok;
        const std::string shown = memoryFigure();
        ok = closePanel(panel, kIdleSeconds) && ok;
        std::printf("  %s at %gx: %s after its first showing, %s after it closes\n", panel.name, ratio, shown.c_str(),
                    memoryFigure().c_str());
    }
    std::printf("  every panel shown once at %gx: idle %s\n", ratio, memoryFigure().c_str());

    double atFifth = 0;
    for (int round = 2; round <= rounds; ++round) {
        for (const Panel& panel : all) {
            ok = showPanel(panel, kShownSeconds) && ok;
            ok = closePanel(panel, kClosedSeconds) && ok;
        }
        const bool reported = round == 5 || round == 10 || round == 20 || round == rounds;
        if (!reported)
            continue;
        bench::runFor(kIdleSeconds);
        if (round == 5)
            atFifth = bench::residentMegabytes();
        std::printf("  round %d at %gx: idle %s\n", round, ratio, memoryFigure().c_str());
    }
    std::printf("panel memory at %gx: idle grew %+.1f MB from round 5 to round %d%s\n", ratio,
                bench::residentMegabytes() - atFifth, rounds, ok ? "" : " [a panel did not show or close]");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Each line as it comes: a run takes minutes, and its output often goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(5, QByteArray(argv[i + 1]).toInt());
    const QByteArray density = bench::runArgument(argc, argv);
    if (!density.isEmpty())
        return runOnce(argc, argv, rounds);
    const QByteArray roundsArgument = " --rounds " + QByteArray::number(rounds);
    return bench::runSeparately(
               argv,
               {{"1" + roundsArgument, {{"QT_SCALE_FACTOR", "1"}}}, {"2" + roundsArgument, {{"QT_SCALE_FACTOR", "2"}}}})
        ? 0
        : 1;
}
