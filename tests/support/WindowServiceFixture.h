#pragma once

#include "catalog/ApplicationActivation.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "support/SimFixture.h"
#include "support/WindowScenario.h"
#include "windows/AccessibilityReader.h"
#include "windows/PointerCentring.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowActivation.h"
#include "windows/WindowCapture.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowListing.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace quillora::test {

/// The window service on a simulated desktop: a scenario builder, a performance profile that
/// logs to a temporary folder, application activation, and the parts of the window service,
/// wired to each other as `KeymapWindowProvider` wires them.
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
    AccessibilityReader reader;
    RunningApplicationState applications;
    WindowDiscoveryProvider discovery;
    WindowCapture capture;
    WindowListing listing;
    PointerCentring pointerCentring;
    WindowActivation windowActivation;
};

} // namespace quillora::test
