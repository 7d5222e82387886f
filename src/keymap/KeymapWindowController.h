#pragma once

#include "keymap/PhysicalKeyState.h"
#include "platform/Types.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QKeyEvent;
class QWidget;

namespace quillora {

class Clock;
class KeymapModel;
class LocalEventMonitor;
class OverlayWindow;
class PerformanceProfile;
class Scheduler;

namespace platform {
struct Platform;
}

/// The Keymap's panel: a borderless overlay over one whole screen that hosts the root view,
/// turns the keys pressed while it shows into the model's key states and into the owner's key
/// callbacks, and reports when the focus goes to a window that is not its own.
///
/// The panel is built hidden (alpha 0, letting the mouse through) and is never destroyed while
/// its owner lives; showing and hiding only order it in and out. Main thread only.
class KeymapWindowController : public QObject {
    Q_OBJECT
public:
    /// A key went down or up in the panel; true when the owner handled it.
    using KeyHandler = std::function<bool(quint16 keyCode)>;

    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        const Clock& clock;
        /// Every key event the panel looks at is timed there.
        PerformanceProfile& performanceProfile;
        /// How long a key's release may wait for the press that makes it half of a repeat
        /// (`PhysicalKeyState`).
        double keyReleaseSettleTime = PhysicalKeyState::hostSettleTime();
    };

    /// One key event as the panel's key handling reads it.
    struct KeyEvent {
        enum class Type { keyDown, keyUp, flagsChanged, other };
        Type type = Type::keyDown;
        quint16 keyCode = 0;
        /// The modifier-flag bits held once the event has taken effect (Caps Lock included).
        quint64 modifierFlags = 0;
        bool isARepeat = false;
        /// When the window system saw the key, in milliseconds; 0 when unknown.
        quint64 timestamp = 0;
        /// The event belongs to the panel's window.
        bool isInPanel = true;
    };

    /// Alpha above which the panel counts as showing.
    static constexpr double visibleAlpha = 0.01;

    /// The panel around `rootView` (which it takes over) over the main screen's frame (1280 by
    /// 800 at the origin without a screen), hidden, with its key monitor and focus watch.
    KeymapWindowController(QWidget* rootView, KeymapModel& model, KeyHandler onKeyCode, KeyHandler onKeyUp,
                           const Services& services, QObject* parent = nullptr);
    ~KeymapWindowController() override;

    OverlayWindow& window() const { return *m_window; }
    /// The panel's content view: holds the root view and takes the keyboard focus.
    QWidget* hostingView() const { return m_hostingView; }

    /// Called when the panel closed itself (Escape).
    std::function<void()> onClose;
    /// Called when the focus went to a window that is not the panel's own.
    std::function<void()> onFocusLost;

    /// Puts the hidden panel over the screen under the pointer (else the main screen; with no
    /// screen where it is), polishes its views and lays them out at that size as a showing
    /// would, delivering the moves and resizes a hidden window keeps back. Nothing is drawn and
    /// the panel stays hidden and lets the mouse through.
    void layoutHidden();

    /// Device pixels per point the panel's views are drawn at on screen.
    double screenPixelRatio() const;

    /// Lays out the hosting view at the panel's current size.
    void layoutHostingView();

    /// Puts the panel over the whole frame of `screen` (none: the screen under the pointer, else
    /// the main screen; no screen at all: where it was), resets the pressed keys, the hold and
    /// the Caps Lock flag, orders it in at alpha 0 and gives it the keyboard. The screen used.
    std::optional<platform::Screen> beginShow(const std::optional<platform::Screen>& screen);

    /// The first screen whose frame holds the pointer, else the main screen, else none.
    std::optional<platform::Screen> screenContainingMouse() const;

    /// Hides the panel: lets the mouse through, alpha 0, ordered out.
    void orderOut();

    /// The panel is on screen above alpha 0.01.
    bool isShowing() const;

    /// The key handling's steps for one event; true swallows it. Times itself.
    ///
    /// A held key's repeats never reach the owner's callbacks, marked as repeats or not: a press
    /// of a key that is down is swallowed, and a release that may be half of a repeat is
    /// answered only once it proves real (`PhysicalKeyState`); the drawn key stays pressed
    /// meanwhile, so it does not flicker.
    bool handleLocalKeyEvent(const KeyEvent& event);

    /// The keys the panel holds to be down.
    const PhysicalKeyState& physicalKeys() const { return m_physicalKeys; }
    void setKeyReleaseSettleTime(double seconds) { m_physicalKeys.setSettleTime(seconds); }

    /// Sets the drawn modifier key's pressed state from `flags`; Caps Lock sets only the model's
    /// Caps Lock flag (when it changed); other keys, right Control among them, change nothing.
    void updateModifierPressedState(quint16 keyCode, quint64 flags);

    /// The panel stopped being the key window: one main-queue turn later, while it still shows
    /// and no popover is open, reports `onFocusLost` unless the key window then is the panel or
    /// a window of its own (one whose parent chain reaches the panel).
    void windowDidResignKey();

    /// How the panel reads a Qt key event delivered to `receiver`.
    KeyEvent keyEvent(const QKeyEvent& event, const QObject* receiver) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleQtKeyEvent(QObject* receiver, QEvent* event);
    bool handleKeyEventSteps(const KeyEvent& event);
    /// A key went up for real: it is drawn released and handed to the owner.
    bool keyWentUp(quint16 keyCode);

    KeymapModel& m_model;
    KeyHandler m_onKeyCode;
    KeyHandler m_onKeyUp;
    Services m_services;
    std::unique_ptr<OverlayWindow> m_window;
    QPointer<QWidget> m_hostingView;
    std::unique_ptr<LocalEventMonitor> m_keyMonitor;
    PhysicalKeyState m_physicalKeys;
};

} // namespace quillora
