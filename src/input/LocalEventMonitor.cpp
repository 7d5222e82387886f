#include "input/LocalEventMonitor.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillora {

LocalEventMonitor::LocalEventMonitor(std::initializer_list<QEvent::Type> types, Handler handler, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler))
{
    for (QEvent::Type type : types) {
        const int t = int(type);
        if (t >= 0 && t < 256)
            m_typeBits[t / 64] |= quint64(1) << (t % 64);
        else
            m_otherTypes.append(type);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

LocalEventMonitor::~LocalEventMonitor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalEventMonitor::eventFilter(QObject* receiver, QEvent* event)
{
    // Every event of the program passes here; the type test keeps that cheap.
    const int t = int(event->type());
    const bool wanted =
        (t >= 0 && t < 256) ? (m_typeBits[t / 64] >> (t % 64)) & 1 : m_otherTypes.contains(event->type());
    if (!wanted || !m_handler)
        return false;
    // A copy, because the handler may destroy this monitor and with it `m_handler`.
    const Handler handler = m_handler;
    // It may also destroy the receiver (a recorder its owner removes when a chord completes it):
    // Qt would then deliver the event to the deleted object, so the event ends here.
    const QPointer<QObject> target(receiver);
    if (!handler(receiver, event) && target)
        return false;
    // A swallowed event counts as handled: otherwise Qt offers an unaccepted key, wheel or
    // mouse event to the receiver's parents, and the monitor would see it again.
    event->accept();
    return true;
}

} // namespace quillora
