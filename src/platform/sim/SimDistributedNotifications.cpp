#include "platform/sim/SimDistributedNotifications.h"

namespace quillora::sim {

SimDistributedNotifications::ObserverToken SimDistributedNotifications::addObserver(const QString& name,
                                                                                    Handler handler)
{
    const ObserverToken token = m_nextToken++;
    m_observers.insert(token, {name, std::move(handler)});
    return token;
}

void SimDistributedNotifications::removeObserver(ObserverToken token)
{
    m_observers.remove(token);
}

void SimDistributedNotifications::post(const QString& name, const QVariantMap& userInfo)
{
    // A handler may add or remove observers; only those in place when the post began are called,
    // and only while they still are.
    const QList<ObserverToken> tokens = m_observers.keys();
    for (const ObserverToken token : tokens) {
        const auto it = m_observers.constFind(token);
        if (it == m_observers.constEnd() || it->name != name)
            continue;
        const Handler handler = it->handler;
        handler(userInfo);
    }
}

int SimDistributedNotifications::observerCount(const QString& name) const
{
    int count = 0;
    for (const Observer& observer : m_observers)
        count += observer.name == name ? 1 : 0;
    return count;
}

} // namespace quillora::sim
