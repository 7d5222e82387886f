// The program's resident memory through the first-run tour, its clips played by this machine's own
// media back end: on the welcome page, on the first clip page once its clip plays, after 100 page
// changes between the two first clip pages (with the highest figure seen on the way), and once the
// tour has closed and the program idles. The page changes come 0.4 s apart in one run and 50 ms
// apart in another. A third run closes the tour on its welcome page, before any clip played: closing
// the tour starts the program's shortcuts, which take memory of their own, so that run tells what
// the clips leave behind. Each run is a process of its own, so that none inherits another's heap,
// and sets the allocator up as the program's entry does.
//
// Offscreen by default; `--on-display` runs on the display there is ($DISPLAY), as the program does.
// `--run welcome|slow|fast` runs one case.
#include "BenchSupport.h"
#include "RunningProgram.h"
#include "app/Program.h"
#include "base/FreedMemory.h"
#include "base/QtScheduler.h"
#include "platform/native/NativeVideoPlayback.h"
#include "setup/OnboardingVideoView.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace quillora;
using bench::residentMegabytes;
using bench::runFor;
using bench::runUntil;

namespace {

enum class Case { welcome, slow, fast };

constexpr int kPageChanges = 100;
/// Time for what a moment sets off (a page's first frames, a player let go of) to settle.
constexpr double kSettleSeconds = 2;
constexpr double kLimitSeconds = 120;

native::NativeVideoPlayer* clipPlayer(const OnboardingView& view)
{
    OnboardingVideoView* video = view.videoView();
    return video ? static_cast<native::NativeVideoPlayer*>(video->player()) : nullptr;
}

/// Waits until the clip of the page shown has shown `frames` more frames; false when it cannot
/// play.
bool clipPlays(const OnboardingView& view, int frames)
{
    native::NativeVideoPlayer* player = clipPlayer(view);
    if (!player)
        return false;
    const int until = player->framesShown() + frames;
    return runUntil([&] { return clipPlayer(view) != player || player->framesShown() >= until || player->hasFailed(); },
                    kLimitSeconds)
           && clipPlayer(view) == player && !player->hasFailed();
}

int runOnce(int argc, char** argv, Case which, bool onDisplay)
{
    // Allocator settings come before any thread, as in the program's entry.
    FreedMemory::limitRetainedHeaps();
    QTemporaryDir folder;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    bench::useOwnFoldersOffscreen(folder);
    if (onDisplay) {
        if (platform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", platform);
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // A first start: the tour shows.
    QtScheduler scheduler;
    native::NativeVideoPlayback playback;
    Program program(scheduler, scheduler,
                    {QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"),
                     folder.filePath(QStringLiteral("defaults.cbor")), {}, &playback, false});
    program.start();
    const auto tourShows = [&] {
        return program.isBuilt() && program.app()->appState().showingOnboarding()
               && program.app()->appState().onboardingWindowController().window().isVisible();
    };
    if (!runUntil(tourShows, kLimitSeconds)) {
        std::fprintf(stderr, "bench_tourmemory: the tour did not show\n");
        return 1;
    }
    OnboardingWindowController& tour = program.app()->appState().onboardingWindowController();
    OnboardingView& view = tour.view();
    runFor(kSettleSeconds);
    const double welcome = residentMegabytes();

    const double interval = which == Case::fast ? 0.05 : 0.4;
    const char* name = which == Case::welcome ? "tour closed on its welcome page"
        : which == Case::slow                 ? "tour paged every 0.4 s"
                                              : "tour paged every 50 ms";
    std::printf("%s: welcome page %.1f MB", name, welcome);
    bool played = true;
    if (which != Case::welcome) {
        view.primaryButton()->click();
        played = clipPlays(view, 15);
        runFor(kSettleSeconds);
        const double firstClip = residentMegabytes();

        // Between the Keymap's page and the window switcher's, with Continue and Back.
        double highest = firstClip;
        int made = 0;
        QTimer pace;
        pace.setInterval(int(interval * 1000));
        QObject::connect(&pace, &QTimer::timeout, [&] {
            (made % 2 == 0 ? view.primaryButton() : view.backButton())->click();
            highest = std::max(highest, residentMegabytes());
            if (++made == kPageChanges) {
                pace.stop();
                QCoreApplication::exit(0);
            }
        });
        pace.start();
        QApplication::exec();
        // The players let go of are gone, and the page's own clip plays.
        runUntil([&] { return playback.retiredPlayers() == 0; }, kLimitSeconds);
        played = clipPlays(view, 15) && played;
        runFor(kSettleSeconds);
        const double paged = residentMegabytes();
        std::printf(", first clip page %.1f MB, after %d page changes %.1f MB (%+.1f MB; highest on the way %.1f MB)",
                    firstClip, kPageChanges, paged, paged - firstClip, std::max(highest, paged));
    }

    // Closed as its close button closes it; then the program idles, its shortcuts on: the Keymap's
    // late warming and the tab panel's preparation are past.
    tour.close();
    const double idleAfter =
        std::max(AppState::keymapLateWarmDelay, BrowserTabSwitcherOverlayManager::PreparationDelay) + kSettleSeconds;
    QElapsedTimer clock;
    clock.start();
    const bool idle = runUntil(
        [&] {
            if (playback.retiredPlayers() > 0 || double(clock.elapsed()) / 1000 < idleAfter)
                return false;
            const BrowserTabSwitcherOverlayManager& tabs = program.app()->appState().browserTabSwitcherOverlayManager();
            return !(tabs.gridView() && tabs.gridView()->isPreparingMemory());
        },
        kLimitSeconds);
    const double closed = residentMegabytes();
    std::printf(", tour closed %.1f MB (%+.1f MB over the welcome page)%s%s\n", closed, closed - welcome,
                played ? "" : " [the clips did not play]", idle ? "" : " [did not settle]");
    return played && idle ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool onDisplay = false;
    for (int i = 1; i < argc; ++i)
        onDisplay = onDisplay || QByteArray(argv[i]) == "--on-display";
    const QByteArray which = bench::runArgument(argc, argv);
    if (!which.isEmpty())
        return runOnce(argc, argv, which == "welcome" ? Case::welcome : which == "fast" ? Case::fast : Case::slow,
                       onDisplay);
    QList<bench::SeparateRun> runs;
    for (const char* each : {"welcome", "slow", "fast"})
        runs.append({QByteArray(each) + (onDisplay ? " --on-display" : ""), {}});
    return bench::runSeparately(argv, runs) ? 0 : 1;
}
