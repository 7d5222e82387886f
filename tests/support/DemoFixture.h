#pragma once

#include "input/HotKeyShortcut.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "support/ShellFixture.h"
#include "switcher/RecentWindowsStore.h"
#include "switcher/WindowSwitcherOverlayManager.h"

#include <memory>

namespace quillora::test {

/// The program as `make run` builds it, on the demo desktop, after a first run (the tour was
/// offered then), with the launcher shortcut `stored`; `prepare` adjusts the settings before the
/// program starts.
struct DemoFixture : ShellFixture {
    explicit DemoFixture(const HotKeyShortcut& stored, const std::function<void(UserDefaults&)>& prepare = {})
    {
        desktop.loadScenario(sourcePath(QStringLiteral("resources/demo/scenario.json")));
        tourAlreadyOffered();
        defaults.setData(QStringLiteral("launchpadShortcut"), stored.toJson());
        if (prepare)
            prepare(defaults);
        app = std::make_unique<QuilloraApp>(environment());
        desktop.application().finishLaunching();
        scheduler.runPending();
    }

    OverlayManager& launcher() { return app->appState().overlayManager(); }
    WindowSwitcherOverlayManager& switcher() { return app->appState().windowSwitcherOverlayManager(); }
    /// Lets the main queue and the switcher's background queues run until nothing is left.
    void settle()
    {
        RecentWindowsStore& store = switcher().store();
        do
            scheduler.runPending();
        while (store.discoveryQueue().runAll() + store.previewQueue().runAll() > 0);
        scheduler.runPending();
    }

    std::unique_ptr<QuilloraApp> app;
};

} // namespace quillora::test
