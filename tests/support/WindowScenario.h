#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/sim/SimAccessibility.h"
#include "support/SimFixture.h"

#include <QRectF>
#include <QString>

namespace quillora::test {

/// A running application of the simulated desktop with its catalog record.
struct ScenarioApp {
    platform::RunningApplication running;
    ApplicationItem item;

    platform::ProcessID pid() const { return running.processID; }
};

/// Builds running applications with windows on a fixture's desktop, and times the desktop's
/// delayed focus changes by the fixture's manual scheduler.
class WindowScenario {
public:
    explicit WindowScenario(SimFixture& fixture);

    sim::SimAccessibility& ax() { return m_fixture.desktop.accessibility(); }
    sim::SimWindowServer& windowServer() { return m_fixture.desktop.windowServer(); }

    /// Launches a regular application; with an empty bundle identifier, one is made from the
    /// name ("com.example.<name>").
    ScenarioApp launch(const QString& name, const QString& bundleIdentifier = {});
    /// Makes the application the frontmost one.
    void activate(const ScenarioApp& app);

    /// Opens a standard window titled `title` with that frame, listed by the window server too.
    sim::SimAccessibility::OpenedWindow open(const ScenarioApp& app, const QString& title,
                                             const QRectF& frame = QRectF(200, 150, 900, 600));
    sim::SimAccessibility::OpenedWindow open(const ScenarioApp& app, const sim::SimAccessibility::WindowSpec& spec);

private:
    SimFixture& m_fixture;
};

} // namespace quillora::test
