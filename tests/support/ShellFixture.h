#pragma once

#include "app/SimWebTransport.h"
#include "common/AppLocalization.h"
#include "shell/AppState.h"
#include "shell/ShellEnvironment.h"
#include "support/AppBuilders.h"
#include "support/SimFixture.h"

#include <QTest>

#include <memory>

namespace quillora::test {

/// The simulated desktop with the shell's environment on it: background queues run by hand, all
/// permissions granted, a frontmost application that is not a permission interface, and the
/// desktop's own web in place of the network.
struct ShellFixture : SimFixture {
    ShellFixture()
        : localization(defaults,
                       AppLocalization::Options{QString(), QStringList{QStringLiteral("en")}, QStringLiteral("en")})
    {
        desktop.permissions().setAll(true);
        finder = desktop.workspace().launch(
            runningApplication(QStringLiteral("com.apple.finder"), QStringLiteral("Finder"), QString()));
        desktop.workspace().setFrontmost(finder);
    }

    ShellEnvironment environment()
    {
        return {platform(), scheduler, scheduler, notifications, defaults, WorkQueue::Mode::Manual, {}, &webTransport};
    }

    /// A later launch: the tour was offered before and is not unfinished.
    void tourAlreadyOffered() { defaults.setBool(QStringLiteral("didPresentInitialOnboarding"), true); }

    /// The root, built on this desktop.
    AppState& makeState()
    {
        state = std::make_unique<AppState>(environment(), localization);
        return *state;
    }

    /// A later launch, started, with everything queued for the start delivered.
    AppState& startedState()
    {
        tourAlreadyOffered();
        makeState().start();
        scheduler.runPending();
        return *state;
    }

    /// Brings an application with `bundleIdentifier` (none: without one) to the front and
    /// delivers the activation.
    platform::ProcessID bringToFront(const QString& bundleIdentifier)
    {
        const auto pid =
            desktop.workspace().launch(runningApplication(bundleIdentifier, QStringLiteral("App"), QString()));
        desktop.workspace().setFrontmost(pid);
        scheduler.runPending();
        return pid;
    }

    AppLocalization localization;
    /// What the tab switcher's previews fetch is served by the desktop: tests never reach the
    /// network.
    SimWebTransport webTransport{desktop.webServer(), scheduler};
    platform::ProcessID finder = 0;
    std::unique_ptr<AppState> state;
};

} // namespace quillora::test
