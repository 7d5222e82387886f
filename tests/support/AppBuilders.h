#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Types.h"

#include <QStringList>

namespace quillora::test {

/// A running application as the workspace would report it (pid 0: the sim picks one on launch).
inline platform::RunningApplication
runningApplication(const QString& bundleIdentifier, const QString& name, const QString& bundlePath,
                   platform::ProcessID pid = 0, platform::ActivationPolicy policy = platform::ActivationPolicy::Regular)
{
    platform::RunningApplication app;
    app.processID = pid;
    app.bundleIdentifier = bundleIdentifier;
    app.localizedName = name;
    app.bundlePath = bundlePath;
    app.activationPolicy = policy;
    return app;
}

/// The records' names, in order (for comparing whole lists).
inline QStringList namesOf(const QList<ApplicationItem>& apps)
{
    QStringList out;
    for (const ApplicationItem& app : apps)
        out << app.name;
    return out;
}

} // namespace quillora::test
