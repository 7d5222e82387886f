#pragma once

#include "base/WorkQueue.h"

#include <QVariantMap>

namespace quillora {

class BrowserTabWebTransport;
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
    /// Where the tab switcher's previews fetch web pictures; unset for real HTTP. The demo
    /// desktop serves its browsers' pages itself.
    BrowserTabWebTransport* webTransport = nullptr;
};

} // namespace quillora
