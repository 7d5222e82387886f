#pragma once

#include "platform/Types.h"

namespace quillora::test {

/// A running application as the workspace would report it (pid 0: the sim picks one on launch).
inline platform::RunningApplication runningApplication(const QString& bundleIdentifier, const QString& name,
                                                       const QString& bundlePath, platform::ProcessID pid = 0,
                                                       platform::ActivationPolicy policy = platform::ActivationPolicy::Regular)
{
    platform::RunningApplication app;
    app.processID = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.localizedName = name;
    app.bundlePath = bundlePath;
    app.activationPolicy = policy;
    return app;
}

} // namespace quillora::test
