#pragma once

#include "input/HotKeyShortcut.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QMouseEvent;

namespace quillora {

class LocalEventMonitor;
class Scheduler;

/// The invisible recorder of a shortcut. While it is shown in a window it takes the keyboard
/// focus and captures every key press of the program: each candidate shortcut, confirmation
/// (Return, Enter), clearing (Delete, Forward Delete), cancellation (Escape, a click elsewhere,
/// its window or the focus leaving) and invalid key press goes to its owner through the
/// callbacks. Clicks pass through it to whatever lies beneath (the owner's button).
///
/// A shortcut needs Control, Option or Command, or is a function key (Shift allowed). Pressing
/// two or more modifiers reports the modifier-only chord at once; the chord grows while
/// modifiers are added and keeps its largest form until all are released, so a key pressed
/// after releasing part of a chord still carries the whole chord.
///
/// `onCancel` is called at most once in the recorder's life. Main thread only.
class HotKeyRecorderNSView : public QWidget {
    Q_OBJECT
public:
    explicit HotKeyRecorderNSView(Scheduler& scheduler, QWidget* parent = nullptr);
    ~HotKeyRecorderNSView() override;

    /// A candidate shortcut was pressed.
    std::function<void(const HotKeyShortcut&)> onShortcut;
    /// Recording is to be abandoned.
    std::function<void()> onCancel;
    /// The user asked to remove the shortcut; none: Delete and Forward Delete do nothing.
    std::function<void()> onClear;
    /// The user confirmed the candidate.
    std::function<void()> onConfirm;
    /// A key press that cannot be a shortcut.
    std::function<void()> onInvalid;

    bool hasMouseMonitor() const { return m_mouseMonitor != nullptr; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }
    bool isCancelling() const { return m_isCancelling; }
    /// The largest set of the four modifiers held since all modifiers were last released.
    quint64 recordedModifierFlags() const { return m_recordedModifierFlags; }

    /// Asks, on a later main-thread turn, for the keyboard focus in its window (if it is in one).
    void requestFocusLater();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isInWindow() const;
    void willLeaveWindow();
    void didEnterWindow();
    void cancel();
    /// Runs one of the owner's callbacks (none: nothing). The owner may remove the recorder from
    /// it, so every call is the last thing a handler does with the recorder.
    template <typename Callback, typename... Args>
    void callOwner(const Callback& callback, const Args&... args);
    bool handleKeyMonitorEvent(QEvent* event);
    void handleFlagsChanged(quint64 held);
    void handleKeyDown(const QKeyEvent& event);
    void handleMouseDown(QObject* receiver, const QMouseEvent& event);

    Scheduler& m_scheduler;
    std::unique_ptr<LocalEventMonitor> m_mouseMonitor;
    std::unique_ptr<LocalEventMonitor> m_keyMonitor;
    QMetaObject::Connection m_resignKeyObservation;
    bool m_isCancelling = false;
    quint64 m_recordedModifierFlags = 0;
    /// The held modifiers of the last modifier event handled: a let-through event reaches the
    /// monitor once per object it is delivered to, and counts once.
    quint64 m_lastHeldModifiers = 0;
    /// The last mouse press fell inside the recorder's frame (on the control beneath it).
    bool m_clickInsideFrame = false;
};

} // namespace quillora
