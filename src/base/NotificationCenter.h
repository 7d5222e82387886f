#pragma once

#include "base/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace quillora {

/// One process-local notification: a name, an optional object and a payload dictionary.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

/// Process-local notifications by name. A post on the main thread reaches the observers before
/// `post` returns (in the order they were added); a post from another thread is handed to the
/// main thread through the scheduler.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    /// Ends one observation when destroyed or reset.
    class Observation {
    public:
        Observation() = default;
        explicit Observation(std::shared_ptr<bool> alive)
            : m_alive(std::move(alive))
        { }
        Observation(Observation&&) = default;
        Observation& operator=(Observation&& other) noexcept
        {
            reset();
            m_alive = std::move(other.m_alive);
            return *this;
        }
        ~Observation() { reset(); }
        void reset()
        {
            if (m_alive)
                *m_alive = false;
            m_alive.reset();
        }
        bool isActive() const { return m_alive && *m_alive; }

    private:
        std::shared_ptr<bool> m_alive;
    };

    explicit NotificationCenter(Scheduler& scheduler)
        : m_scheduler(scheduler)
    { }

    /// Observes `name`; `context`, when given, ends the observation when it is destroyed.
    [[nodiscard]] Observation observe(const QString& name, QObject* context, Handler handler);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    int observerCount(const QString& name) const;

private:
    struct Entry {
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        std::shared_ptr<bool> alive;
        Handler handler;
    };

    void deliver(const Notification& note);

    Scheduler& m_scheduler;
    std::vector<Entry> m_entries;
};

} // namespace quillora
