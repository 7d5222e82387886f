/*
 * Builds simulated applications and their windows on a SimFixture's desktop. launch registers a
 * running application with the workspace and pairs it with a matching catalog record; activate and
 * open then address it by its process id. The accessibility simulation reads time from the
 * fixture's manual scheduler, so its timed behaviour moves only when the test advances that
 * scheduler.
 */
#include "support/WindowScenario.h"

namespace quillora::test {

WindowScenario::WindowScenario(SimFixture& fixture)
    : m_fixture(fixture)
{
    ManualScheduler* scheduler = &fixture.scheduler;
    ax().setTimeSource([scheduler] { return scheduler->uptime(); });
}

ScenarioApp WindowScenario::launch(const QString& name, const QString& bundleIdentifier)
{
    platform::RunningApplication running;
    running.localizedName = name;
    // Example: "Text Edit" with no identifier becomes "com.example.textedit".
    running.bundleIdentifier = bundleIdentifier.isEmpty()
        ? QStringLiteral("com.example.") + name.toLower().remove(QLatin1Char(' '))
        : bundleIdentifier;
    running.bundlePath = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    // The workspace assigns the process id, so it is stored before the record is copied into the
    // result.
    running.processID = m_fixture.desktop.workspace().launch(running);

    ApplicationItem item;
    item.id = running.bundleIdentifier;
    item.name = name;
    item.bundleIdentifier = running.bundleIdentifier;
    // The catalog record points at the same bundle path the running application reports.
    item.url = QUrl::fromLocalFile(running.bundlePath);
    return ScenarioApp{running, item};
}

void WindowScenario::activate(const ScenarioApp& app)
{
    m_fixture.desktop.workspace().setFrontmost(app.pid());
}

sim::SimAccessibility::OpenedWindow WindowScenario::open(const ScenarioApp& app, const QString& title,
                                                         const QRectF& frame)
{
    sim::SimAccessibility::WindowSpec spec;
    spec.title = title;
    spec.frame = frame;
    return open(app, spec);
}

sim::SimAccessibility::OpenedWindow WindowScenario::open(const ScenarioApp& app,
                                                         const sim::SimAccessibility::WindowSpec& spec)
{
    return ax().openWindow(app.pid(), spec);
}

} // namespace quillora::test
