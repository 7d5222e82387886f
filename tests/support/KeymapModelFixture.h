#pragma once

#include "base/WorkQueue.h"
#include "catalog/AppStore.h"
#include "keymap/KeymapModel.h"
#include "support/WindowServiceFixture.h"
#include "windows/KeymapWindowProvider.h"

#include <memory>

namespace quillora::test {

/// A Keymap model on a simulated desktop: the window service, an empty catalog (running
/// applications resolve from their bundles), the performance profile and manual thumbnail
/// queues. The model is made by `makeModel`, so that a test can set the desktop up first.
struct KeymapModelFixture {
    KeymapModelFixture();

    /// The model over `defaults` (none: the desktop's in-memory ones).
    KeymapModel& makeModel(UserDefaults* defaults = nullptr);
    /// Runs the thumbnail queues and the main queue until nothing is left to do now.
    void settlePreviews();
    /// Launches `name` with `windowCount` windows titled "<name> 1", "<name> 2", ...
    ScenarioApp launchWithWindows(const QString& name, int windowCount);
    /// Launches `name` with `windowCount` windows in front, makes the model and prepares it.
    ScenarioApp prepareFront(const QString& name, int windowCount);
    /// The key of the current page's window titled `title`; 0 when none.
    quint16 keyOfWindow(const QString& title) const;
    /// The key of the running application named `name`; 0 when none.
    quint16 keyOfApp(const QString& name) const;

    WindowServiceFixture s;
    SimFixture& f = s.f;
    WindowScenario& scenario = s.scenario;
    KeymapWindowProvider provider{f.platform(), f.scheduler, f.scheduler, s.profile, s.activation};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, f.scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{f.defaults, f.platform(), catalogQueue};
    std::unique_ptr<KeymapModel> model;
    /// What the model's pointer-centring callback answers.
    bool centerPointerOnSwitch = false;
};

} // namespace quillora::test
