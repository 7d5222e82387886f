#pragma once

#include "launcher/ValueAnimator.h"
#include "platform/GlobalEventMonitors.h"
#include "platform/Types.h"
#include "switcher/WindowSwitcherDirection.h"
#include "switcher/WindowSwitcherTextInput.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QKeyEvent;
class QWidget;

namespace quillora {

class Clock;
class LocalEventMonitor;
class OverlayWindow;
class Scheduler;

namespace platform {
struct Platform;
}

/// The panel both switchers show: a borderless, transparent overlay over one screen that hosts
/// the switcher's root view and turns the keys pressed while it is the key window into
/// callbacks. Tab and the left and right arrows cycle, Return commits, Escape cancels, the up and
/// down arrows and typed text go to optional handlers, and a click in another application
/// cancels. It fades in and out in 0.04 s on the scheduler and keeps no selection of its own.
///
/// Main thread only.
class WindowSwitcherWindowController : public QObject {
    Q_OBJECT
public:
    /// What the panel reports. Fixed at construction; owners capture themselves weakly.
    struct Callbacks {
        /// Tab (when `handlesTabKey`), Shift-Tab, and the left and right arrows.
        std::function<void(WindowSwitcherDirection)> onCycle;
        /// Return or keypad Enter.
        std::function<void()> onCommit;
        /// Escape (unless `onEscape` took it) and any mouse-down in another application.
        std::function<void()> onCancel;
        /// The four modifier bits held after each modifier change while the panel is key.
        std::function<void(quint64 modifierFlags)> onModifierFlagsChanged = [](quint64) {};
        /// Tab cycles only when true; it is swallowed either way.
        bool handlesTabKey = true;
        /// Optional: the down (true) and up (false) arrows; without it they go on to the view.
        std::function<void(bool down)> onVerticalArrow;
        /// Optional: asked first on Escape; true means it dealt with the key.
        std::function<bool()> onEscape;
        /// Optional: typed text; without it typing goes on to the view.
        std::function<void(const WindowSwitcherTextInput&)> onTextInput;
    };

    /// Builds the panel around `rootView` (which it takes over) over the main screen's frame
    /// (1280 by 800 at the origin without one), ordered out at alpha 0, and installs the key
    /// monitor and the monitor of clicks in other applications. A monitor the system refuses is
    /// left out; the panel works without it.
    WindowSwitcherWindowController(QWidget* rootView, Callbacks callbacks, platform::Platform& platform,
                                   Scheduler& scheduler, const Clock& clock, QObject* parent = nullptr);
    ~WindowSwitcherWindowController() override;

    OverlayWindow& window() const { return *m_window; }
    /// The panel's content view; it holds the root view and takes the keyboard focus.
    QWidget* hostingView() const { return m_hostingView; }

    /// Puts the panel over the whole frame of `screen` (none: the screen under the pointer, else
    /// the main screen; no screen at all: where it was), makes it key and fades it in from 0.
    /// A fade-out still running is abandoned, completion included.
    void show(const std::optional<platform::Screen>& screen = std::nullopt);

    /// Fades the panel out and orders it out, then calls `completion`; at once for a panel that
    /// is already hidden. A `show` or `hideImmediately` before the fade ends drops the completion.
    void hide(std::function<void()> completion);

    /// Orders the panel out now, without animation; a running fade-out and its completion are
    /// dropped.
    void hideImmediately();

    /// Whether the key monitor and the outside-click monitor are installed.
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }
    bool hasOutsideClickMonitor() const { return m_outsideClickMonitor != 0; }

    /// What a key press types into a search field: Delete deletes backward, or clears the field
    /// with Option or Command; other keys with Control or Command type nothing, and neither do
    /// empty characters or characters holding a private-use scalar (the arrows and function
    /// keys), a control character or a line break. Otherwise the characters as given.
    static std::optional<WindowSwitcherTextInput> textInput(quint16 keyCode, quint64 modifierFlags,
                                                            const QString& characters);

    /// Length of both fades, in seconds.
    static constexpr double fadeDuration = 0.04;

private:
    bool handleKeyEvent(QObject* receiver, QEvent* event);
    bool handleKeyDown(const QKeyEvent& event);
    std::optional<platform::Screen> screenContainingMouse() const;

    const Callbacks m_callbacks;
    platform::Platform& m_platform;
    QPointer<QWidget> m_hostingView;
    std::unique_ptr<OverlayWindow> m_window;
    ValueAnimator m_fade;
    std::unique_ptr<LocalEventMonitor> m_keyMonitor;
    platform::GlobalEventMonitors::MonitorRef m_outsideClickMonitor = 0;
    /// The fade-out now running; a counter rather than a UUID, as only this controller compares it.
    std::optional<quint64> m_activeHideGeneration;
    quint64 m_lastHideGeneration = 0;
};

} // namespace quillora
