// The program's resident memory once it idles after a later start on the demo desktop, with the
// tab switcher's shortcut (Control-Option-Tab), with none, and with one that is cleared in the
// settings once the program idles: the tab panel, and the memory its first frame paints into, are
// kept only for someone who can open the tab switcher. Each case runs in a process of its own, so
// that none inherits another's heap. The density is Qt's: run it with QT_SCALE_FACTOR=2 for a
// Retina screen's. `--run with|without|cleared` runs one case.
#include "BenchSupport.h"
#include "ProgramMemory.h"
#include "app/Program.h"
#include "base/QtScheduler.h"
#include "base/UserDefaults.h"
#include "input/SettingsStore.h"
#include "platform/native/NativeVideoPlayback.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "tabs/BrowserTabGridView.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace quillora;
using bench::runUntil;
using bench::statusKilobytes;

namespace {

enum class Case { with, without, cleared };

int runOnce(int argc, char** argv, Case which)
{
    QTemporaryDir folder;
    bench::useOwnFoldersOffscreen(folder);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString defaultsPath = folder.filePath(QStringLiteral("defaults.cbor"));
    {
        // A later start (the tour was offered before), so that global input runs at once.
        UserDefaults earlier(defaultsPath);
        earlier.setBool(QStringLiteral("didPresentInitialOnboarding"), true);
        if (which == Case::without)
            earlier.setData(QStringLiteral("browserTabSwitcherShortcut"), "null"); // cleared in the settings
        earlier.flush();
    }

    QtScheduler scheduler;
    native::NativeVideoPlayback videoPlayback;
    Program program(
        scheduler, scheduler,
        {QStringLiteral(QUILLORA_SOURCE_DIR "/resources/demo/scenario.json"), defaultsPath, {}, &videoPlayback, false});
    program.start();

    // Idle: the Keymap's late warming and the tab panel's preparation time are past, the panel's
    // memory (when it was built) is ready, and a little more time has gone by for what follows.
    constexpr double kSettleSeconds = 2;
    constexpr double kLimitSeconds = 60;
    const double idleAfter =
        std::max(AppState::keymapLateWarmDelay, BrowserTabSwitcherOverlayManager::PreparationDelay) + kSettleSeconds;
    QElapsedTimer clock;
    clock.start();
    const auto tabSwitcher = [&]() -> BrowserTabSwitcherOverlayManager* {
        if (!program.isBuilt() || !program.app()->appState().didStart())
            return nullptr;
        return &program.app()->appState().browserTabSwitcherOverlayManager();
    };
    const bool settled = runUntil(
        [&] {
            const BrowserTabSwitcherOverlayManager* manager = tabSwitcher();
            return manager && double(clock.elapsed()) / 1000 > idleAfter
                && !(manager->gridView() && manager->gridView()->isPreparingMemory());
        },
        kLimitSeconds);
    if (settled && which == Case::cleared) {
        program.app()->appState().settings().setBrowserTabSwitcherShortcut(std::nullopt);
        const double clearedAt = double(clock.elapsed()) / 1000;
        runUntil([&] { return double(clock.elapsed()) / 1000 > clearedAt + kSettleSeconds; }, kLimitSeconds);
    }

    const long rss = statusKilobytes("VmRSS");
    const bool running = program.isBuilt() && program.app()->appState().isGlobalInputRunning();
    const bool built = tabSwitcher() && tabSwitcher()->existingWindowController() != nullptr;
    const double ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    const char* shortcut = which == Case::with ? "with the tab switcher's shortcut"
        : which == Case::without               ? "without the tab switcher's shortcut"
                                               : "with the tab switcher's shortcut cleared once idle";
    std::printf("idle memory %s at %gx: %.1f MB resident after %.1f s (tab panel %s%s)%s\n", shortcut, ratio,
                double(rss) / 1024, double(clock.elapsed()) / 1000, built ? "built" : "not built",
                running ? "" : ", global input off", settled ? "" : " [did not settle]");
    return settled && running ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) != "--run")
            continue;
        const QByteArray which(argv[i + 1]);
        return runOnce(argc, argv, which == "with" ? Case::with : which == "without" ? Case::without : Case::cleared);
    }
    const QByteArray self = QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).absoluteFilePath());
    int status = 0;
    for (const char* which : {"with", "without", "cleared"}) {
        std::fflush(stdout);
        const QByteArray command = "'" + self + "' --run " + which;
        status |= std::system(command.constData());
    }
    return status == 0 ? 0 : 1;
}
