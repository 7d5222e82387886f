#pragma once

#include "base/WorkQueue.h"

#include <QVariantMap>

namespace quillora {

class Clock;
class NotificationCenter;
class Scheduler;
class UserDefaults;

namespace platform {
struct Platform;
}

/// What the program's entry hands the shell: the desktop's services, the main queue and its
/// clock, the process's notification centre and the standard user defaults. Everything here
/// outlives the shell.
struct ShellEnvironment {
    platform::Platform& platform;
    Scheduler& scheduler;
    Clock& clock;
    NotificationCenter& notifications;
    /// The standard user defaults: the settings, the catalog order and the tour's records.
    UserDefaults& defaults;
    /// How the shell's background queues run; tests run them by hand.
    WorkQueue::Mode workQueueMode = WorkQueue::Mode::Threads;
    /// The program's own bundle information (version, identifier, update feed); empty when the
    /// program has none.
    QVariantMap bundleInfo = {};
};

} // namespace quillora
