#pragma once

#include "platform/Types.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillora::platform {

/// The running applications and the frontmost one, application activation, opening and revealing
/// bundles, and file icons. Signals are delivered on the main thread; members are called on the
/// main thread unless their comment says otherwise.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The four reads below may be made from any thread: the window listing, which runs on the
    // switchers' work queues, asks whether an application is hidden, terminated or in front.

    virtual QList<RunningApplication> runningApplications() const = 0;
    /// The application that receives key events; none while the desktop has no front application.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) const = 0;
    /// This program itself.
    virtual RunningApplication currentApplication() const = 0;

    /// Whether the desktop offers cooperative activation (an active program yields the front to
    /// another, which then activates "from" it). Older systems only know plain activation.
    virtual bool supportsCooperativeActivation() const = 0;
    /// Activates this program itself, without options (the cooperative form).
    virtual void activateCurrentApplication() = 0;
    /// Lets `target` take the front from this program when it next asks to activate.
    virtual void yieldActivation(ProcessID target) = 0;
    /// Asks `target` to come forward on behalf of `source` (the cooperative request). False when
    /// the desktop refuses, for instance because `source` is not active, or `target` is gone.
    virtual bool activateApplicationFrom(ProcessID target, ProcessID source, ActivationOptions options) = 0;
    /// Asks `target` to come forward. False when refused or when `target` is gone.
    virtual bool activateApplication(ProcessID target, ActivationOptions options) = 0;

    /// Receives the running application an open launched or brought forward, or none with the
    /// error when opening failed.
    using OpenApplicationCompletion =
        std::function<void(std::optional<RunningApplication> application, std::optional<FileError> error)>;

    /// Opens the application bundle at `bundlePath` (a running instance is brought forward
    /// unless the configuration asks for a new one). Returns at once; `completion` runs once,
    /// on any thread.
    virtual void openApplication(const QString& bundlePath, const OpenConfiguration& configuration,
                                 OpenApplicationCompletion completion) = 0;
    /// Asks another running application to quit, as the user's Quit command would (it may ask
    /// to save, or refuse); never a forced end. False when `target` is not running.
    virtual bool terminateApplication(ProcessID target) = 0;
    /// Shows the file manager with `paths` selected.
    virtual void activateFileViewerSelecting(const QStringList& paths) = 0;

    /// The icon of the file at `path`: an application bundle's own icon, else the generic icon
    /// of its kind. Never null, also for a path where nothing exists. Callable from any thread.
    virtual QImage iconForFile(const QString& path) const = 0;
    /// The generic icon of application bundles. Callable from any thread.
    virtual QImage genericApplicationIcon() const = 0;

    /// Whether the user asked the system for reduced motion (the accessibility display setting).
    virtual bool accessibilityDisplayShouldReduceMotion() const = 0;

Q_SIGNALS:
    /// Another (or this) application became the active one. The desktop does not always say
    /// which: a record with process id 0 means the activation came without a usable
    /// application, and receivers that need one ask for the frontmost application instead.
    void didActivateApplication(const quillora::platform::RunningApplication& application);
    void didLaunchApplication(const quillora::platform::RunningApplication& application);
    void didTerminateApplication(const quillora::platform::RunningApplication& application);
    void didHideApplication(const quillora::platform::RunningApplication& application);
    void didUnhideApplication(const quillora::platform::RunningApplication& application);
    /// The user switched to another desktop space (Space).
    void activeSpaceDidChange();
    /// The accessibility display settings changed (reduced motion among them); read them again.
    void accessibilityDisplayOptionsDidChange();
};

} // namespace quillora::platform
