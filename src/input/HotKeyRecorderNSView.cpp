#include "input/HotKeyRecorderNSView.h"

#include "base/Scheduler.h"
#include "input/KeyEventCodes.h"
#include "input/LocalEventMonitor.h"
#include "input/QtKeyTranslation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <bit>

namespace quillora {

namespace {

/// The top-level window an event's receiver belongs to; null for other receivers.
QWindow* windowOf(QObject* receiver)
{
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return window;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window()->windowHandle();
    return nullptr;
}

} // namespace

template <typename Callback, typename... Args>
void HotKeyRecorderNSView::callOwner(const Callback& callback, const Args&... args)
{
    // Removing the recorder destroys the callback being run (and what it captured): a copy runs.
    if (const Callback copy = callback)
        copy(args...);
}

HotKeyRecorderNSView::HotKeyRecorderNSView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      m_scheduler(scheduler)
{
    setFocusPolicy(Qt::StrongFocus);
    // Clicks go through to whatever is drawn beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(QRect());
}

HotKeyRecorderNSView::~HotKeyRecorderNSView()
{
    willLeaveWindow();
}

bool HotKeyRecorderNSView::isInWindow() const
{
    return isVisible();
}

bool HotKeyRecorderNSView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::ParentAboutToChange:
        willLeaveWindow();
        break;
    case QEvent::Show:
        didEnterWindow();
        break;
    case QEvent::ParentChange:
        if (isInWindow())
            didEnterWindow();
        break;
    case QEvent::ShortcutOverride:
        // Every key press belongs to the recorder, shortcuts of menus included.
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void HotKeyRecorderNSView::keyPressEvent(QKeyEvent* event)
{
    // The key monitor has dealt with it; nothing travels on to the parents.
    event->accept();
}

void HotKeyRecorderNSView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!isInWindow() || !hasMouseMonitor())
        return;
    if (m_clickInsideFrame && event->reason() == Qt::MouseFocusReason) {
        // The control beneath took the focus with the click that passed through the recorder:
        // that click is not a click elsewhere, so recording goes on with the focus taken back.
        m_clickInsideFrame = false;
        requestFocusLater();
        return;
    }
    cancel();
}

void HotKeyRecorderNSView::willLeaveWindow()
{
    m_mouseMonitor.reset();
    QObject::disconnect(m_resignKeyObservation);
    m_keyMonitor.reset();
    m_recordedModifierFlags = 0;
    m_lastHeldModifiers = 0;
    m_clickInsideFrame = false;
}

void HotKeyRecorderNSView::didEnterWindow()
{
    if (!isInWindow())
        return;
    if (!m_mouseMonitor) {
        m_mouseMonitor = std::make_unique<LocalEventMonitor>(
            std::initializer_list<QEvent::Type>{QEvent::MouseButtonPress}, [this](QObject* receiver, QEvent* event) {
                handleMouseDown(receiver, static_cast<const QMouseEvent&>(*event));
                return false; // the click goes on to its target
            });
        if (QWindow* window = this->window()->windowHandle()) {
            m_resignKeyObservation = connect(window, &QWindow::activeChanged, this, [this, window] {
                if (!window->isActive())
                    cancel();
            });
        }
    }
    if (!m_keyMonitor) {
        m_recordedModifierFlags = 0;
        m_lastHeldModifiers = 0;
        m_keyMonitor = std::make_unique<LocalEventMonitor>(
            std::initializer_list<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride},
            [this](QObject*, QEvent* event) { return handleKeyMonitorEvent(event); });
    }
    requestFocusLater();
}

void HotKeyRecorderNSView::requestFocusLater()
{
    m_scheduler.post([self = QPointer<HotKeyRecorderNSView>(this)] {
        if (self && self->isInWindow())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void HotKeyRecorderNSView::cancel()
{
    if (m_isCancelling)
        return;
    m_isCancelling = true;
    callOwner(onCancel);
}

bool HotKeyRecorderNSView::handleKeyMonitorEvent(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Swallowed, so that no menu or shortcut of the program acts on the key.
        event->accept();
        return true;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (QtKeyTranslation::modifierFlagOfKey(key.key()) != 0) {
        // A modifier going down or up: the Mac's flags-changed event, always let through.
        if (!key.isAutoRepeat())
            handleFlagsChanged(QtKeyTranslation::heldModifierFlags(key) & ModifierFlag::fourModifierMask);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    handleKeyDown(key);
    return true; // no key press reaches any window or menu while recording
}

void HotKeyRecorderNSView::handleFlagsChanged(quint64 held)
{
    if (held == m_lastHeldModifiers)
        return;
    m_lastHeldModifiers = held;
    if (held == 0) {
        m_recordedModifierFlags = 0;
        return;
    }
    if ((m_recordedModifierFlags & held) != m_recordedModifierFlags)
        return; // part of the chord was released: keep the chord at its largest
    m_recordedModifierFlags = held;
    if (std::popcount(held) >= 2)
        callOwner(onShortcut, HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, held, QString()});
}

void HotKeyRecorderNSView::handleKeyDown(const QKeyEvent& event)
{
    if (event.isAutoRepeat())
        return;
    const auto info = QtKeyTranslation::keyEventInfo(event);
    if (!info) {
        // A key the Mac keyboard does not have cannot be a shortcut.
        callOwner(onInvalid);
        return;
    }
    switch (info->keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        callOwner(onConfirm);
        return;
    case KeyCode::deleteKey:
    case KeyCode::forwardDelete:
        callOwner(onClear);
        return;
    case KeyCode::escape:
        cancel();
        return;
    default:
        break;
    }
    const quint64 mods = (info->modifierFlags | m_recordedModifierFlags) & ModifierFlag::fourModifierMask;
    const HotKeyShortcut candidate{info->keyCode, mods, HotKeyShortcut::label(*info)};
    if (candidate.isValidKeyShortcut()) {
        callOwner(onShortcut, candidate);
        return;
    }
    callOwner(onInvalid);
}

void HotKeyRecorderNSView::handleMouseDown(QObject* receiver, const QMouseEvent& event)
{
    if (m_isCancelling)
        return;
    QWindow* target = windowOf(receiver);
    if (!target)
        return;
    // Only a click inside the recorder's own frame, in its own window, keeps recording going.
    const QRect frame(mapToGlobal(QPoint(0, 0)), size());
    m_clickInsideFrame = target == window()->windowHandle() && frame.contains(event.globalPosition().toPoint());
    if (!m_clickInsideFrame)
        cancel();
}

} // namespace quillora
