#pragma once

#include "platform/Types.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quillora::platform {

/// The running applications and the frontmost one. Signals are delivered on the main thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<RunningApplication> runningApplications() const = 0;
    /// The application that receives key events; none while the desktop has no front application.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) const = 0;
    /// This program itself.
    virtual RunningApplication currentApplication() const = 0;

Q_SIGNALS:
    /// Another (or this) application became the active one.
    void didActivateApplication(const quillora::platform::RunningApplication& application);
    void didLaunchApplication(const quillora::platform::RunningApplication& application);
    void didTerminateApplication(const quillora::platform::RunningApplication& application);
};

} // namespace quillora::platform
