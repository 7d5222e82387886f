#pragma once

// The desktop the window benchmarks list: 40 running applications with 5 windows each (200 in
// all), long titles that the window server elides, one window of each application off screen.

#include "support/WindowServiceFixture.h"
#include "windows/KeymapWindowProvider.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace quillora::bench {

struct ManyWindowsDesktop : test::WindowServiceFixture {
    static constexpr int Applications = 40;
    static constexpr int WindowsPerApplication = 5;

    // The entry other code lists windows through.
    KeymapWindowProvider provider{f.platform(), f.scheduler, f.scheduler, profile, activation};
    QList<test::ScenarioApp> apps;

    /// `numberLookup`: whether Accessibility tells window numbers, or windows are matched by
    /// title and frame.
    explicit ManyWindowsDesktop(bool numberLookup)
    {
        f.desktop.accessibility().setWindowNumberLookupAvailable(numberLookup);
        for (int a = 0; a < Applications; ++a) {
            const auto app = scenario.launch(QStringLiteral("Application %1").arg(a));
            apps << app;
            for (int w = 0; w < WindowsPerApplication; ++w) {
                sim::SimAccessibility::WindowSpec spec;
                spec.title = QStringLiteral("Quarterly report %1 – draft %2 for the planning meeting").arg(a).arg(w);
                spec.frame = QRectF(40 * w, 30 * w + 25, 1200 - 60 * w, 800 - 40 * w);
                // Window servers elide long names; the matcher has to see through that.
                spec.listedName = QString::fromUtf8("Quarterly report %1 – draft %2 for the…").arg(a).arg(w);
                if (w == 4)
                    spec.onscreen = false;
                scenario.open(app, spec);
            }
        }
    }
};

} // namespace quillora::bench
