#pragma once

#include "platform/Types.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class QMenu;

namespace quillora::platform {

/// This program as an application of the desktop: how it takes part in the Dock and the
/// application switcher (its activation policy), becoming the active application, its icon, and
/// the events the desktop sends it (launch finished, reopen, URLs to open). Main thread only;
/// signals are delivered on the main thread.
class Application : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ActivationPolicy activationPolicy() const = 0;
    /// Sets the policy; the desktop shows or removes the Dock icon and the application menu to
    /// match. Returns false when the desktop refused the change.
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;

    /// Whether this program is the active application.
    virtual bool isActive() const = 0;
    /// Makes this program the active application; with `ignoringOtherApps` also when another
    /// application is active and the user did not ask for the switch.
    virtual void activate(bool ignoringOtherApps) = 0;

    /// The image the desktop knows as this program's icon (from its bundle); none when it has
    /// none.
    virtual std::optional<QImage> applicationIconImage() const = 0;
    /// Replaces the icon the desktop shows for this program while it runs (Dock, switcher,
    /// window title bars).
    virtual void setApplicationIconImage(const QImage& image) = 0;

    /// The application menu the desktop shows while this program is a regular application; not
    /// owned, and it must outlive the application object or be replaced first (null: none).
    virtual void setMainMenu(QMenu* menu) = 0;

Q_SIGNALS:
    /// The desktop finished launching this program. Sent once.
    void didFinishLaunching();
    /// This program became the active application (it was not before).
    void didBecomeActive();
    /// The user opened this program again while it runs (for instance from the file manager).
    /// `hasVisibleWindows`: whether a window of the program is on screen.
    void reopenRequested(bool hasVisibleWindows);
    /// URLs of this program's scheme to open, in the order the desktop received them.
    void openUrlsRequested(const QList<QUrl>& urls);
};

} // namespace quillora::platform
