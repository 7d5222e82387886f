#pragma once

#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/sim/SimDesktop.h"

#include <QString>

namespace quillora::test {

/// A fresh simulated desktop with one screen, a manual scheduler (also the clock), a notification
/// center on it and in-memory user defaults. Each test makes its own.
struct SimFixture {
    SimFixture()
        : notifications(scheduler)
    {
        sim::SimDesktop::addStandardScreen(desktop.displays());
    }

    platform::Platform& platform() { return desktop.platform(); }

    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    NotificationCenter notifications;
    UserDefaults defaults;
};

/// Adds a second display, 2560 by 1440 at 60 Hz, to the right of the standard built-in one and
/// returns it.
platform::Screen addSecondDisplay(sim::SimDisplays& displays);

/// Absolute path of a file in the source tree (resources, shared fixtures).
QString sourcePath(const QString& relative);

} // namespace quillora::test
