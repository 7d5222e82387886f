/*
 * Holds observer entries in a vector, each with a shared alive flag also owned by the returned
 * Observation and an optional guarded context. `post` delivers at once on the main thread and
 * otherwise queues a copy of the notification on the scheduler, capturing `this`. `deliver` prunes
 * dead entries, then calls matching handlers from a snapshot.
 */
#include "base/NotificationCenter.h"

#include <algorithm>

namespace quillora {

NotificationCenter::Observation NotificationCenter::observe(const QString& name, QObject* context, Handler handler)
{
    auto alive = std::make_shared<bool>(true);
    // `hasContext` is needed because a null QPointer alone cannot tell a destroyed context from
    // one never given.
    m_entries.push_back(Entry{name, QPointer<QObject>(context), context != nullptr, alive, std::move(handler)});
    return Observation(alive);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    Notification note{name, object, userInfo};
    if (m_scheduler.isMainThread()) {
        deliver(note);
        return;
    }
    m_scheduler.post([this, note] { deliver(note); });
}

void NotificationCenter::deliver(const Notification& note)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry& e) { return !*e.alive || (e.hasContext && e.context.isNull()); }),
                    m_entries.end());
    // Handlers may add or end observations while we deliver; work from a snapshot.
    std::vector<Entry> targets;
    for (const auto& e : m_entries)
        if (e.name == note.name)
            targets.push_back(e);
    // Checked again because an earlier handler may end an observation or destroy its context
    // during this delivery, and that handler is then skipped.
    for (const auto& e : targets)
        if (*e.alive && !(e.hasContext && e.context.isNull()))
            e.handler(note);
}

int NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.name == name && *e.alive && !(e.hasContext && e.context.isNull());
    }));
}

} // namespace quillora
