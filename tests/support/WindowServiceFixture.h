#pragma once

#include "catalog/ApplicationActivation.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "support/SimFixture.h"
#include "support/WindowScenario.h"
#include "windows/KeymapWindowProvider.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace quillora::test {

/// The window service on a simulated desktop: a scenario builder, a performance profile that
/// logs to a temporary folder, application activation, and the provider.
struct WindowServiceFixture {
    WindowServiceFixture();

    /// Ends the profile's open session and returns its summary record (empty when none).
    QJsonObject endProfileSession();

    SimFixture f;
    WindowScenario scenario{f};
    QTemporaryDir logDir;
    PerformanceLogWriter writer;
    PerformanceProfile profile;
    ApplicationActivation activation;
    KeymapWindowProvider provider;
};

} // namespace quillora::test
