#pragma once

#include "platform/DistributedNotifications.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace quillora::sim {

/// The simulated desktop's distributed notification center: a test or the demo posts a
/// notification, which reaches every observer of its name at once, in the order they came.
class SimDistributedNotifications final : public platform::DistributedNotifications {
public:
    ObserverToken addObserver(const QString& name, Handler handler) override;
    void removeObserver(ObserverToken token) override;

    // Scenario API.
    /// Posts `name` with `userInfo` as another process would: any keys, of any type.
    void post(const QString& name, const QVariantMap& userInfo = {});
    /// How many observations of `name` are in place.
    int observerCount(const QString& name) const;

private:
    struct Observer {
        QString name;
        Handler handler;
    };
    QMap<ObserverToken, Observer> m_observers;
    ObserverToken m_nextToken = 1;
};

} // namespace quillora::sim
