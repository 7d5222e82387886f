// The program's resident memory once it idles after a later start on the demo desktop, with the
// tab switcher's shortcut (Control-Option-Tab), with none, and with one that is cleared in the
// settings once the program idles: the tab panel, and the memory its first frame paints into, are
// kept only for someone who can open the tab switcher. Each case runs in a process of its own, so
// that none inherits another's heap. The density is Qt's: run it with QT_SCALE_FACTOR=2 for a
// Retina screen's. `--run with|without|cleared` runs one case.
#include "RunningProgram.h"
#include "input/SettingsStore.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <algorithm>
#include <cstdio>

using namespace quillora;

namespace {

enum class Case { with, without, cleared };

int runOnce(int argc, char** argv, Case which)
{
    bench::RunningProgram running(argc, argv, [which](UserDefaults& earlier) {
        if (which == Case::without)
            earlier.setData(QStringLiteral("browserTabSwitcherShortcut"), "null"); // cleared in the settings
    });

    // Idle: the Keymap's late warming and the tab panel's preparation time are past, the panel's
    // memory (when it was built) is ready, and a little more time has gone by for what follows.
    constexpr double kSettleSeconds = 2;
    constexpr double kLimitSeconds = 60;
    const double idleAfter =
        std::max(AppState::keymapLateWarmDelay, BrowserTabSwitcherOverlayManager::PreparationDelay) + kSettleSeconds;
    const auto tabSwitcher = [&]() -> BrowserTabSwitcherOverlayManager* {
        AppState* state = running.appState();
        return state ? &state->browserTabSwitcherOverlayManager() : nullptr;
    };
    const bool settled = bench::runUntil(
        [&] {
            const BrowserTabSwitcherOverlayManager* manager = tabSwitcher();
            return manager && running.seconds() > idleAfter
                && !(manager->gridView() && manager->gridView()->isPreparingMemory());
        },
        kLimitSeconds);
    if (settled && which == Case::cleared) {
        running.appState()->settings().setBrowserTabSwitcherShortcut(std::nullopt);
        bench::runFor(kSettleSeconds);
    }

    const double rss = bench::residentMegabytes();
    const bool runningInput = running.appState() && running.appState()->isGlobalInputRunning();
    const bool built = tabSwitcher() && tabSwitcher()->existingWindowController() != nullptr;
    const char* shortcut = which == Case::with ? "with the tab switcher's shortcut"
        : which == Case::without               ? "without the tab switcher's shortcut"
                                               : "with the tab switcher's shortcut cleared once idle";
    std::printf("idle memory %s at %gx: %.1f MB resident after %.1f s (tab panel %s%s)%s\n", shortcut,
                bench::screenPixelRatio(), rss, running.seconds(), built ? "built" : "not built",
                runningInput ? "" : ", global input off", settled ? "" : " [did not settle]");
    return settled && runningInput ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray which = bench::runArgument(argc, argv);
    if (!which.isEmpty())
        return runOnce(argc, argv, which == "with" ? Case::with : which == "without" ? Case::without : Case::cleared);
    return bench::runSeparately(argv, {{"with", {}}, {"without", {}}, {"cleared", {}}}) ? 0 : 1;
}
