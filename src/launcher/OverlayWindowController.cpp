/*
 * Builds an OverlayWindow around the given root view, places it over one screen and drives its
 * alpha through a ValueAnimator whose callback writes each new value straight to the window. show,
 * hide and setInteractiveAlpha share m_generation: each of them can bump it, and the delayed
 * completion that hide schedules orders the window out only if the counter has not moved since.
 * Two LocalEventMonitor instances hand key presses and wheel or native-gesture events to handleKey
 * and handleScroll. These leave widgets outside the panel alone and turn the rest into
 * notifications, with keyAction's ordered rules choosing what each key does.
 */
#include "launcher/OverlayWindowController.h"

#include "base/NotificationCenter.h"
#include "base/Scheduler.h"
#include "common/Notifications.h"
#include "input/KeyEventCodes.h"
#include "input/LocalEventMonitor.h"
#include "input/QtKeyTranslation.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "launcher/TypedText.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillora {

Q_LOGGING_CATEGORY(lcLauncherPanel, "Quillora.LauncherPanel")

namespace {

// Keys the Mac keyboard has no code for are reported with this one.
constexpr quint16 noKeyCode = 0xFFFF;

// Maps Qt's scroll phase to the ScrollPhase bits. Momentum maps to none here because handleScroll
// reports momentum separately in momentumPhase.
quint64 phaseBits(Qt::ScrollPhase phase)
{
    switch (phase) {
    case Qt::ScrollBegin:
        return ScrollPhase::began;
    case Qt::ScrollUpdate:
        return ScrollPhase::changed;
    case Qt::ScrollEnd:
        return ScrollPhase::ended;
    case Qt::NoScrollPhase:
    case Qt::ScrollMomentum:
        return ScrollPhase::none;
    }
    // Reached only for a phase value outside the enumerated cases.
    return ScrollPhase::none;
}

} // namespace

// The order of the rules decides the outcome. Arrows navigate before the focus check, so they page
// even while a text field is editing. Example: 'a' with the root view focused gives postKeyDown,
// while 'a' with a field focused gives pass and reaches the field. A key whose characters are
// control or private-use characters, other than Delete, gives consume.
OverlayWindowController::KeyAction OverlayWindowController::keyAction(const KeyDown& key)
{
    // Escape outside the panel falls through to the next rule and passes.
    if (key.keyCode == KeyCode::escape && key.isInPanel)
        return KeyAction::hide;
    if (!key.isInPanel)
        return KeyAction::pass;
    if (key.keyCode == KeyCode::leftArrow)
        return KeyAction::navigatePrevious;
    if (key.keyCode == KeyCode::rightArrow)
        return KeyAction::navigateNext;
    // All three of Control, Option and Command, not any one of them.
    if ((key.modifierFlags & ModifierFlag::controlOptionCommandMask) == ModifierFlag::controlOptionCommandMask)
        return KeyAction::pass;
    // While a child widget such as a text field has focus, every remaining key goes to that
    // widget.
    if (!key.rootViewHasFocus)
        return KeyAction::pass;
    if (!key.characters.isEmpty() && TypedText::isPrintable(key.characters))
        return KeyAction::postKeyDown;
    // Delete is posted whatever its characters are, since isPrintable alone would reject it.
    if (key.keyCode == KeyCode::deleteKey)
        return KeyAction::postKeyDown;
    // Any other key in the panel is swallowed so that it reaches no widget.
    return KeyAction::consume;
}

OverlayWindowController::OverlayWindowController(QWidget* rootView, const SettingsStore& settings,
                                                 platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                                 NotificationCenter& notifications, QObject* parent)
    : QObject(parent),
      m_hostingView(rootView),
      m_settings(settings),
      m_platform(platform),
      m_scheduler(scheduler),
      m_notifications(notifications),
      m_fade(scheduler, clock)
{
    // Fallback frame used only when the platform reports no screens.
    QRectF initial(0, 0, 1280, 800);
    const QList<platform::Screen> screens = m_platform.displays->screens();
    if (!screens.isEmpty())
        initial = screens.first().frame;
    // The window starts ordered out at alpha 0; show or setInteractiveAlpha brings it in.
    m_window = std::make_unique<OverlayWindow>(initial);
    m_window->setContentView(rootView);
    m_window->setAlpha(0);
    // From here on, every value the fade produces, including jumps, becomes the window's alpha.
    m_fade.setOnValue([this](double alpha) { m_window->setAlpha(alpha); });

    // The monitors hold the controller only as long as it exists: they go with it.
    // The window-level copy of an event comes before the widget delivery; only the widget's
    // delivery is looked at, so each event is judged once.
    m_keyMonitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::KeyPress}, [this](QObject* receiver, QEvent* event) {
            // Returning true stops the event there; the decision belongs to handleKey.
            return receiver->isWidgetType() && handleKey(static_cast<QWidget*>(receiver), event);
        });
    m_scrollMonitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::Wheel, QEvent::NativeGesture},
        [this](QObject* receiver, QEvent* event) {
            return receiver->isWidgetType() && handleScroll(static_cast<QWidget*>(receiver), event);
        });
}

// The monitors go first so that no event reaches a controller being torn down. The fade then stops
// so that no pending frame or end callback writes to the window.
OverlayWindowController::~OverlayWindowController()
{
    m_keyMonitor.reset();
    m_scrollMonitor.reset();
    m_fade.stop();
    // The root view belongs to whoever made it; the panel must not take it down.
    if (m_hostingView)
        m_window->setContentView(nullptr);
}

// When the pointer lies on no screen's frame, the first listed screen is used instead.
std::optional<platform::Screen> OverlayWindowController::screenContainingMouse() const
{
    const QList<platform::Screen> screens = m_platform.displays->screens();
    if (auto screen = platform::screenContaining(screens, m_platform.pointer->location()))
        return screen;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

// Example: NaN or -1 seconds gives 0. animateEased then only schedules its end, with no frames in
// between.
double OverlayWindowController::fadeDuration() const
{
    const double seconds = m_settings.animationDuration();
    // A stored duration that is not a time at all must not keep the panel from ever settling.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Besides the frame, the window and the fade both take the screen's maximum refresh rate. The fade
// clamps that rate to 1...240 and uses 60 below 1.
void OverlayWindowController::place(const std::optional<platform::Screen>& screen)
{
    const std::optional<platform::Screen> target = screen ? screen : screenContainingMouse();
    // With no screen at all, the window stays where it was.
    if (!target)
        return;
    m_window->setFrame(target->frame);
    m_window->setFramesPerSecond(target->maximumFramesPerSecond);
    m_fade.setFramesPerSecond(target->maximumFramesPerSecond);
}

void OverlayWindowController::present()
{
    // Focus is given only after the window is key, because a widget takes focus only in an active
    // window.
    m_window->makeKeyAndOrderFront();
    if (m_hostingView)
        m_hostingView->setFocus(Qt::OtherFocusReason);
}

void OverlayWindowController::show(const std::optional<platform::Screen>& screen)
{
    // Bumping the generation makes any pending hide completion stale, so it neither orders the
    // window out nor calls onClose.
    ++m_generation;
    m_didPresentInteractively = false;
    place(screen);
    // A show during a fade-out continues from the current alpha; only a window that is not visible
    // restarts from 0.
    if (!m_window->isVisible())
        m_fade.jump(0);
    present();
    // Eases from whatever alpha the window has up to 1.
    m_fade.animateEased(1, fadeDuration());
}

void OverlayWindowController::hide(bool postNotification)
{
    // A window not on screen gets no notifications at all, not even overlayDidHide.
    if (!m_window->isVisible())
        return;
    if (postNotification)
        m_notifications.post(Notifications::overlayWillHide());
    // The captured generation lets the delayed block tell whether a later show or pinch has taken
    // over.
    const quint64 generation = ++m_generation;
    const double duration = fadeDuration();
    m_fade.animateEased(0, duration);
    QPointer<OverlayWindowController> self(this);
    NotificationCenter* notifications = &m_notifications;
    // Scheduled for the same duration as the fade, so the window is ordered out once its alpha
    // reaches 0. The QPointer makes the block skip the controller's part if the controller is
    // gone.
    m_scheduler.postAfter(duration, [self, generation, notifications] {
        if (self) {
            // A show or a pinch that came after this hide owns the panel now.
            if (self->m_generation != generation)
                return;
            self->m_window->orderOut();
            self->m_didPresentInteractively = false;
            if (self->onClose)
                self->onClose();
        }
        // Posted even when the controller no longer exists, but not when a later generation
        // superseded this hide, because of the return above.
        notifications->post(Notifications::overlayDidHide());
    });
}

void OverlayWindowController::setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen)
{
    // NaN or infinity counts as 0. Example: 1.7 becomes 1 and -0.2 becomes 0.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    // The window is placed even when the check below then returns, so a hidden window still moves
    // to the pointer's screen.
    place(screen);
    // Example: 0.0005 on a hidden window does nothing, so a pinch that barely starts never orders
    // the panel in.
    if (alpha <= interactiveThreshold && !m_window->isVisible())
        return;
    // The fingers drive the alpha now; a fade still running would fight them.
    if (m_fade.isRunning()) {
        m_fade.stop();
        ++m_generation;
    }
    // Only the first step above the threshold presents the window. show and the hide completion
    // reset the flag, so the next pinch presents again.
    if (!m_didPresentInteractively && alpha > interactiveThreshold) {
        m_didPresentInteractively = true;
        m_fade.jump(alpha);
        present();
    } else {
        m_fade.jump(alpha);
    }
}

bool OverlayWindowController::handleKey(QWidget* receiver, QEvent* event)
{
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Modifier keys change the flags; they are no key-down of their own.
    if (QtKeyTranslation::modifierFlagOfKey(keyEvent->key()) != 0)
        return false;
    KeyDown key;
    // Keys that the translation cannot map get noKeyCode, which the arrow, Escape and Delete rules
    // do not match.
    key.keyCode = QtKeyTranslation::virtualKeyCode(keyEvent->key(), keyEvent->modifiers()).value_or(noKeyCode);
    key.modifierFlags = QtKeyTranslation::modifierFlags(keyEvent->modifiers());
    // Compares the receiver's top-level window with the panel.
    key.isInPanel = receiver->window() == m_window.get();
    if (!key.isInPanel)
        return false; // another window of the program: not the launcher's business
    key.characters = QtKeyTranslation::charactersIgnoringModifiers(*keyEvent);
    QWidget* focus = m_window->focusWidget();
    // Only the root view itself counts; focus on any child, such as a line edit, makes this false.
    key.rootViewHasFocus = focus && focus == m_hostingView;

    switch (keyAction(key)) {
    case KeyAction::hide:
        hide(true);
        return true;
    case KeyAction::navigatePrevious:
        // The payload -1 pages back and +1 pages forward.
        m_notifications.post(Notifications::overlayNavigatePage(), {}, OverlayNavigatePagePayload{-1}.toUserInfo());
        return true;
    case KeyAction::navigateNext:
        m_notifications.post(Notifications::overlayNavigatePage(), {}, OverlayNavigatePagePayload{1}.toUserInfo());
        return true;
    case KeyAction::pass:
        return false;
    case KeyAction::postKeyDown:
        m_notifications.post(Notifications::overlayKeyDown(), {},
                             OverlayKeyDownPayload{key.keyCode, key.characters}.toUserInfo());
        return true;
    case KeyAction::consume:
        return true;
    }
    // Reached only for a value outside the enum.
    return true;
}

// Every wheel or gesture event inside the panel is swallowed, including gesture types that post
// nothing.
bool OverlayWindowController::handleScroll(QWidget* receiver, QEvent* event)
{
    if (receiver->window() != m_window.get())
        return false;
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        OverlayScrollWheelPayload payload;
        // A non-null pixel delta marks trackpad-style precise scrolling.
        payload.precise = !wheel->pixelDelta().isNull();
        // A wheel notch reports 120 (eighths of a degree); a trackpad reports points.
        const QPointF delta = payload.precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta());
        payload.dx = delta.x();
        payload.dy = delta.y();
        payload.phase = phaseBits(wheel->phase());
        // Momentum events report ScrollPhase::none as phase and changed as momentumPhase.
        payload.momentumPhase = wheel->phase() == Qt::ScrollMomentum ? ScrollPhase::changed : ScrollPhase::none;
        payload.isSwipe = false;
        // Qt timestamps are in milliseconds. Example: 1500 becomes 1.5 seconds.
        payload.timestamp = double(wheel->timestamp()) / 1000.0;
        postScroll(payload);
        return true;
    }
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::SwipeNativeGesture) {
        OverlayScrollWheelPayload payload;
        payload.dx = gesture->delta().x();
        payload.dy = gesture->delta().y();
        // Swipes carry no phase; isSwipe tells the receiver how to read dx and dy.
        payload.phase = ScrollPhase::none;
        payload.isSwipe = true;
        payload.timestamp = double(gesture->timestamp()) / 1000.0;
        postScroll(payload);
    }
    // Pinches, rotations and the begin and end of gestures over the panel go nowhere.
    return true;
}

void OverlayWindowController::postScroll(const OverlayScrollWheelPayload& payload)
{
    m_notifications.post(Notifications::overlayScrollWheel(), {}, payload.toUserInfo());
}

} // namespace quillora
