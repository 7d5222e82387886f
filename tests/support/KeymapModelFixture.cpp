/*
 * Builds and drives a Keymap model for tests. `makeModel` gathers the fixture's platform, window
 * provider, activation, profile, notifications and scheduler into the model's services with manual
 * queues. `launchWithWindows` and `prepareFront` set up the simulated desktop, and
 * `settlePreviews` drains the queues. `keyOfWindow` and `keyOfApp` search the model's key maps by
 * label. `settlePreviews`, `keyOfWindow` and `keyOfApp` dereference `model`, so `makeModel`
 * (directly or through `prepareFront`) must run before them.
 */
#include "support/KeymapModelFixture.h"

namespace quillora::test {

KeymapModelFixture::KeymapModelFixture() = default;

KeymapModel& KeymapModelFixture::makeModel(UserDefaults* defaults)
{
    const KeymapModel::Services services{f.platform(),    provider,    s.activation, s.profile,
                                         f.notifications, f.scheduler, f.scheduler,  WorkQueue::Mode::Manual};
    // Each call replaces the previous model. The callback reads `centerPointerOnSwitch` when the
    // model asks, so a test may change it after the model exists.
    model = std::make_unique<KeymapModel>(
        appStore, defaults ? *defaults : f.defaults, [this] { return centerPointerOnSwitch; }, KeymapModel::OpenApplication(), services);
    return *model;
}

void KeymapModelFixture::settlePreviews()
{
    // A round drains the main queue and both thumbnail queues, since work on one can post work to
    // another. The loop stops at the first round that ran nothing, and after 20 rounds in any
    // case.
    for (int round = 0; round < 20; ++round) {
        const int ran = f.scheduler.runPending() + model->windowPreviews().layoutQueue().runAll()
            + model->windowPreviews().captureQueue().runAll();
        if (ran == 0)
            return;
    }
}

ScenarioApp KeymapModelFixture::launchWithWindows(const QString& name, int windowCount)
{
    const ScenarioApp app = scenario.launch(name);
    // Offsets repeat every 20 windows: window 3 sits at (130, 130), and window 21 lands where
    // window 1 does, at (110, 110).
    for (int i = 1; i <= windowCount; ++i)
        scenario.open(app, QStringLiteral("%1 %2").arg(name).arg(i),
                      QRectF(100 + 10 * (i % 20), 100 + 10 * (i % 20), 800, 600));
    return app;
}

ScenarioApp KeymapModelFixture::prepareFront(const QString& name, int windowCount)
{
    const ScenarioApp app = launchWithWindows(name, windowCount);
    scenario.activate(app);
    makeModel().prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
    return app;
}

namespace {

// Walks the bindings in map order and returns the key of the first entry whose label equals
// `wanted`, or 0 when none does.
template <typename Bindings, typename Label>
quint16 keyLabelled(const Bindings& bindings, Label label, const QString& wanted)
{
    for (auto it = bindings.begin(); it != bindings.end(); ++it)
        if (label(*it) == wanted)
            return it.key();
    return 0;
}

} // namespace

quint16 KeymapModelFixture::keyOfWindow(const QString& title) const
{
    return keyLabelled(
        model->windowsByKeyCode(), [](const KeymapWindow& window) { return window.title; }, title);
}

quint16 KeymapModelFixture::keyOfApp(const QString& name) const
{
    return keyLabelled(
        model->appsByKeyCode(), [](const ApplicationItem& app) { return app.name; }, name);
}

} // namespace quillora::test
