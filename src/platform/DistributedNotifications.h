#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>

namespace quillora::platform {

/// The system's distributed notification center: notifications other processes post by name,
/// each with a dictionary of plain values (texts, numbers, Booleans). Any local process may post
/// any name with any values, so a receiver checks every key's presence and type. Main thread.
class DistributedNotifications {
public:
    /// Identifies one observation; 0 is never handed out.
    using ObserverToken = quint64;
    /// Receives a notification's user information; an empty dictionary when it carried none.
    using Handler = std::function<void(const QVariantMap& userInfo)>;

    virtual ~DistributedNotifications() = default;

    /// Observes `name` from any sender; `handler` runs on the main thread for each notification
    /// until `removeObserver`.
    virtual ObserverToken addObserver(const QString& name, Handler handler) = 0;
    /// Ends the observation; an unknown or already removed token is ignored.
    virtual void removeObserver(ObserverToken token) = 0;
};

} // namespace quillora::platform
