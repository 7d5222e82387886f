#pragma once

#include "launcher/ValueAnimator.h"
#include "platform/Types.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class QEvent;

namespace quillora {

class Clock;
class LocalEventMonitor;
class NotificationCenter;
class OverlayWindow;
class Scheduler;
class SettingsStore;
struct OverlayScrollWheelPayload;

namespace platform {
struct Platform;
}

Q_DECLARE_LOGGING_CATEGORY(lcLauncherPanel)

/// Builds the launcher's panel around its root view, shows it over a whole screen, fades it in
/// and out, lets a trackpad pinch fade it step by step, and turns the key and scroll input that
/// reaches the panel into the launcher's notifications ("Quillora.overlayKeyDown",
/// "Quillora.overlayNavigatePage", "Quillora.overlayScrollWheel").
///
/// The fades run on the scheduler. A later show, hide or pinch step supersedes a fade still
/// running: the earlier fade-out then neither orders the panel out nor reports a close, so a
/// show that arrives during a fade-out stays shown. Main thread only.
class OverlayWindowController : public QObject {
    Q_OBJECT
public:
    /// What the key monitor does with one key-down event.
    enum class KeyAction {
        /// Escape: hide with the announcement; the key is swallowed.
        hide,
        /// Left or Right Arrow: page by -1 or +1; swallowed.
        navigatePrevious,
        navigateNext,
        /// The key goes on to its widget unchanged.
        pass,
        /// Typed text (or Delete) for the launcher; swallowed.
        postKeyDown,
        /// Swallowed without a word.
        consume,
    };

    /// One key-down as the key monitor reads it.
    struct KeyDown {
        quint16 keyCode = 0;
        quint64 modifierFlags = 0;
        /// Characters ignoring modifiers; empty when the key types none.
        QString characters;
        /// The event belongs to the launcher panel.
        bool isInPanel = true;
        /// The panel's keyboard focus is its root view itself (no text field is editing).
        bool rootViewHasFocus = true;
    };

    /// The key monitor's rules, in their order.
    static KeyAction keyAction(const KeyDown& key);

    /// The launcher panel around `rootView`, ordered out at alpha 0 on the main screen, with its
    /// two monitors installed. The settings' "animationDuration" is read at every fade.
    OverlayWindowController(QWidget* rootView, const SettingsStore& settings, platform::Platform& platform,
                            Scheduler& scheduler, const Clock& clock, NotificationCenter& notifications,
                            QObject* parent = nullptr);
    ~OverlayWindowController() override;

    OverlayWindow& window() const { return *m_window; }
    QWidget* hostingView() const { return m_hostingView; }

    /// Places the panel over the whole frame of `screen` (none: the screen under the pointer),
    /// orders it in, gives it the keyboard and fades it in from wherever its alpha is.
    void show(const std::optional<platform::Screen>& screen = std::nullopt);

    /// Fades a visible panel out, announcing it first when `postNotification`; after the fade the
    /// panel is ordered out, `onClose` runs and "Quillora.overlayDidHide" is posted (the last
    /// also when the controller is gone by then). Nothing at all for a panel not on screen.
    void hide(bool postNotification);

    /// One step of a pinch-driven fade: `alpha` clamped to 0...1, no animation. The first value
    /// above 0.001 orders the panel in; a tiny value never orders in a hidden panel.
    void setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen = std::nullopt);

    /// Called after every completed fade-out.
    std::function<void()> onClose;

    bool didPresentInteractively() const { return m_didPresentInteractively; }

    /// The first screen whose frame holds the pointer, else the main screen, else none.
    std::optional<platform::Screen> screenContainingMouse() const;

    /// Below this, an interactive alpha counts as nothing.
    static constexpr double interactiveThreshold = 0.001;

private:
    void place(const std::optional<platform::Screen>& screen);
    void present();
    double fadeDuration() const;
    bool handleKey(QWidget* receiver, QEvent* event);
    bool handleScroll(QWidget* receiver, QEvent* event);
    void postScroll(const OverlayScrollWheelPayload& payload);

    QPointer<QWidget> m_hostingView;
    std::unique_ptr<OverlayWindow> m_window;
    const SettingsStore& m_settings;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    NotificationCenter& m_notifications;
    ValueAnimator m_fade;
    /// Counts shows, hides and interactive takeovers; a fade-out completes only as the latest.
    quint64 m_generation = 0;
    bool m_didPresentInteractively = false;
    std::unique_ptr<LocalEventMonitor> m_keyMonitor;
    std::unique_ptr<LocalEventMonitor> m_scrollMonitor;
};

} // namespace quillora
