#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <initializer_list>

namespace quillora {

/// An application-local event monitor: sees every event of the chosen types that is delivered
/// to any object of the program on the main thread, before the object does, and may swallow
/// it. Installed on construction, removed on destruction. Main thread only.
///
/// The handler may destroy the monitor (for instance by ending the recording it serves), and
/// the receiver too: an event whose receiver is gone goes no further.
class LocalEventMonitor final : public QObject {
    Q_OBJECT
public:
    /// Answers true to swallow the event, false to let it go on to `receiver`.
    using Handler = std::function<bool(QObject* receiver, QEvent* event)>;

    LocalEventMonitor(std::initializer_list<QEvent::Type> types, Handler handler, QObject* parent = nullptr);
    ~LocalEventMonitor() override;

    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    quint64 m_typeBits[4] = {0, 0, 0, 0}; // event types below 256, as a bit set
    QList<QEvent::Type> m_otherTypes;
    Handler m_handler;
};

} // namespace quillora
