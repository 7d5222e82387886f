#include "keymap/KeyRightClickMonitor.h"

#include "input/LocalEventMonitor.h"

#include <QMouseEvent>
#include <QWindow>

namespace quillora {

KeyRightClickMonitor::KeyRightClickMonitor(QWidget& widget, bool isEnabled, std::function<void()> onRightClick)
    : QObject(&widget),
      m_widget(&widget),
      m_isEnabled(isEnabled),
      m_onRightClick(std::move(onRightClick))
{
    windowMaybeChanged();
}

KeyRightClickMonitor::~KeyRightClickMonitor()
{
    stopMonitoring();
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
}

bool KeyRightClickMonitor::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        windowMaybeChanged();
    return false;
}

void KeyRightClickMonitor::windowMaybeChanged()
{
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    QWidget* window = nullptr;
    if (m_widget) {
        for (QWidget* w = m_widget; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
        if (m_widget->window() != m_widget)
            window = m_widget->window();
    }
    if (window == m_window && (m_monitor != nullptr) == (window != nullptr))
        return;
    stopMonitoring();
    m_window = window;
    if (!window)
        return;
    // The monitor lives in this object, which goes with the widget, so it never outlives either.
    m_monitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::MouseButtonPress}, [this](QObject* receiver, QEvent* event) {
            if (isRightClickInside(receiver, event)) {
                // A copy runs: the action may take down the widget, and this object with it.
                if (const std::function<void()> action = m_onRightClick)
                    action();
            }
            return false; // the right-click still reaches what is under the pointer
        });
}

void KeyRightClickMonitor::stopMonitoring()
{
    m_monitor.reset();
    m_window = nullptr;
}

bool KeyRightClickMonitor::isRightClickInside(QObject* receiver, QEvent* event) const
{
    // A press is delivered first to its window, then to the widget under the pointer and perhaps
    // its parents: only the window's copy counts, so that each press is reported at most once. A
    // quick second press also makes a double-click event, which is not a second press.
    if (!m_isEnabled || !m_widget || !receiver->isWindowType())
        return false;
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (mouse.button() != Qt::RightButton)
        return false;
    QWidget* window = m_widget->window();
    if (window == m_widget || receiver != window->windowHandle())
        return false;
    // The window's event is in the window's own coordinates, which are its top-level widget's.
    const QRectF frame(m_widget->mapTo(window, QPointF(0, 0)), QSizeF(m_widget->size()));
    return frame.contains(mouse.position());
}

} // namespace quillora
