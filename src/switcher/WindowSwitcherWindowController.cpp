/*
 * Shows the switcher's content in an overlay panel that fades in and out, and turns the panel's
 * keys into the owner's callbacks. The constructor builds the panel, a key monitor for the program
 * and a mouse-down monitor that cancels. show places the panel on a screen and fades it in; hide
 * fades it out and orders it away, tagging each fade with a generation so that a later show or
 * hideImmediately drops its completion. handleKeyEvent keeps one delivery per key, handleKeyDown
 * maps key codes to commit, cycle, escape and arrows, and textInput decides what any other key
 * types.
 */
#include "switcher/WindowSwitcherWindowController.h"

#include "base/Scheduler.h"
#include "input/KeyEventCodes.h"
#include "input/LocalEventMonitor.h"
#include "input/QtKeyTranslation.h"
#include "launcher/OverlayWindow.h"
#include "launcher/TypedText.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QWidget>

namespace quillora {

WindowSwitcherWindowController::WindowSwitcherWindowController(QWidget* rootView, Callbacks callbacks,
                                                               platform::Platform& platform, Scheduler& scheduler,
                                                               const Clock& clock, QObject* parent)
    : QObject(parent),
      m_callbacks(std::move(callbacks)),
      m_platform(platform),
      m_fade(scheduler, clock)
{
    // A default size for when no screen is listed; show moves the panel onto a real screen's
    // frame.
    QRectF contentRect(0, 0, 1280, 800);
    const QList<platform::Screen> screens = m_platform.displays->screens();
    if (!screens.isEmpty())
        contentRect = screens.first().frame;
    m_window = std::make_unique<OverlayWindow>(contentRect);
    m_hostingView = OverlayWindow::makeHostingView(rootView);
    m_window->setContentView(m_hostingView);
    // The panel starts fully transparent; from here on only the fade sets its alpha.
    m_window->setAlpha(0);
    m_fade.setOnValue([this](double alpha) { m_window->setAlpha(alpha); });

    // The monitors hold a weak pointer, so a callback arriving after destruction does nothing and
    // lets the event go on.
    QPointer<WindowSwitcherWindowController> self(this);
    m_keyMonitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease},
        [self](QObject* receiver, QEvent* event) { return self && self->handleKeyEvent(receiver, event); });

    m_outsideClickMonitor = m_platform.globalEventMonitors->addGlobalMonitor(
        platform::GlobalEventMonitors::mouseDownMask, [self](const platform::GlobalEventMonitors::Event&) {
            if (!self)
                return;
            // A copy: the owner may end this controller from inside the callback.
            if (const auto onCancel = self->m_callbacks.onCancel)
                onCancel();
        });
}

WindowSwitcherWindowController::~WindowSwitcherWindowController()
{
    // The key monitor goes first, so no key reaches a controller being torn down; a monitor id of
    // 0 means no click monitor was added.
    m_keyMonitor.reset();
    if (m_outsideClickMonitor != 0)
        m_platform.globalEventMonitors->removeMonitor(m_outsideClickMonitor);
    m_fade.stop();
}

std::optional<platform::Screen> WindowSwitcherWindowController::screenContainingMouse() const
{
    return platform::screenContaining(m_platform.displays->screens(), m_platform.pointer->location());
}

void WindowSwitcherWindowController::show(const std::optional<platform::Screen>& screen)
{
    // Clearing the active generation makes a running hide's fade skip both ordering out and its
    // completion.
    m_activeHideGeneration.reset();
    // The screen asked for, else the one under the pointer, else the first; with no screen at all
    // the panel keeps its frame.
    std::optional<platform::Screen> target = screen ? screen : screenContainingMouse();
    if (!target) {
        const QList<platform::Screen> screens = m_platform.displays->screens();
        if (!screens.isEmpty())
            target = screens.first();
    }
    if (target) {
        m_window->setFrame(target->frame);
        m_window->setFramesPerSecond(target->maximumFramesPerSecond);
        m_fade.setFramesPerSecond(target->maximumFramesPerSecond);
    }
    // Restarting at 0 means a show during a half-done hide (say at alpha 0.4) fades in from
    // transparent again.
    m_fade.jump(0);
    m_window->setIgnoresMouseEvents(false);
    m_window->orderFrontRegardless();
    m_window->makeKeyAndOrderFront();
    // Focus matters because handleKeyEvent only counts keys delivered to the focused widget.
    if (m_hostingView) {
        m_hostingView->setFocus(Qt::OtherFocusReason);
        if (QLayout* layout = m_window->layout())
            layout->activate();
    }
    m_fade.animateEased(1, fadeDuration, {}, easeOut);
}

void WindowSwitcherWindowController::hide(std::function<void()> completion)
{
    // Already hidden and transparent: the completion runs at once, with no fade.
    if (!m_window->isVisible() && m_window->alpha() <= 0.01) {
        if (completion)
            completion();
        return;
    }
    // Example: hide (generation 1), show, hide (generation 2): generation 1's end finds 2 active
    // and returns, so only the second hide orders out and completes.
    const quint64 generation = ++m_lastHideGeneration;
    m_activeHideGeneration = generation;
    // Clicks pass through the panel while it fades out.
    m_window->setIgnoresMouseEvents(true);
    QPointer<WindowSwitcherWindowController> self(this);
    m_fade.animateEased(
        0, fadeDuration,
        [self, generation, completion = std::move(completion)] {
            // A show or an immediate hide since then owns the panel: this fade ends here.
            if (!self || self->m_activeHideGeneration != generation)
                return;
            self->m_window->orderOut();
            self->m_activeHideGeneration.reset();
            if (completion)
                completion();
        },
        easeOut);
}

void WindowSwitcherWindowController::hideImmediately()
{
    // No completion is taken, and any pending hide's completion is dropped.
    m_activeHideGeneration.reset();
    m_window->setIgnoresMouseEvents(true);
    m_fade.jump(0);
    m_window->orderOut();
}

bool WindowSwitcherWindowController::handleKeyEvent(QObject* receiver, QEvent* event)
{
    // Keys count only while the panel is the active window.
    if (QApplication::activeWindow() != m_window.get())
        return false;
    // The window system hands each key to the panel's window, then to its focused widget, and a
    // key that widget leaves goes on up to its parents: only the focused widget's delivery is
    // looked at, so that each key counts once. Keys of the program's other windows are theirs;
    // those of no window at all are the panel's.
    if (receiver->isWindowType())
        return false;
    // The focused widget, or the window itself when nothing has focus.
    if (receiver->isWidgetType() && receiver != (m_window->focusWidget() ? m_window->focusWidget() : m_window.get()))
        return false;

    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (QtKeyTranslation::modifierFlagOfKey(key.key()) != 0) {
        // A modifier going down or up: the flags changed. It always goes on.
        if (const auto onChanged = m_callbacks.onModifierFlagsChanged; onChanged && !key.isAutoRepeat())
            onChanged(QtKeyTranslation::heldModifierFlags(key));
        return false;
    }
    // Releases of other keys do nothing.
    if (event->type() != QEvent::KeyPress)
        return false;
    return handleKeyDown(key);
}

bool WindowSwitcherWindowController::handleKeyDown(const QKeyEvent& event)
{
    // A copy: a callback may end this controller, and nothing of it is touched after one ran.
    const Callbacks callbacks = m_callbacks;
    // A key with no virtual code gets a value matching no case and goes on to text input.
    const quint16 keyCode = QtKeyTranslation::virtualKeyCode(event.key(), event.modifiers()).value_or(0xFFFF);
    const quint64 flags = QtKeyTranslation::heldModifierFlags(event);
    // Unset callbacks are skipped.
    const auto call = [](const auto& callback, auto... arguments) {
        if (callback)
            callback(arguments...);
    };
    switch (keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        call(callbacks.onCommit);
        return true;
    case KeyCode::tab:
        // Qt reports Shift-Tab as a key of its own, which translates to Tab with Shift held.
        if (callbacks.handlesTabKey)
            call(callbacks.onCycle,
                 (flags & ModifierFlag::shift) || event.key() == Qt::Key_Backtab ? WindowSwitcherDirection::backward
                                                                                 : WindowSwitcherDirection::forward);
        // Tab is consumed even without handlesTabKey, so it neither types nor moves focus.
        return true;
    case KeyCode::escape:
        // onEscape returns true when it used the key; otherwise Escape cancels.
        if (!callbacks.onEscape || !callbacks.onEscape())
            call(callbacks.onCancel);
        return true;
    case KeyCode::leftArrow:
        call(callbacks.onCycle, WindowSwitcherDirection::backward);
        return true;
    case KeyCode::rightArrow:
        call(callbacks.onCycle, WindowSwitcherDirection::forward);
        return true;
    case KeyCode::downArrow:
    case KeyCode::upArrow:
        // Without a handler the vertical arrows are not consumed and go on.
        if (!callbacks.onVerticalArrow)
            return false;
        // True for down, false for up.
        callbacks.onVerticalArrow(keyCode == KeyCode::downArrow);
        return true;
    default:
        break;
    }
    // Without a text handler, other keys go on unconsumed.
    if (!callbacks.onTextInput)
        return false;
    const auto input = textInput(keyCode, flags, event.text());
    if (!input)
        return false;
    callbacks.onTextInput(*input);
    return true;
}

std::optional<WindowSwitcherTextInput> WindowSwitcherWindowController::textInput(quint16 keyCode, quint64 modifierFlags,
                                                                                 const QString& characters)
{
    // Delete clears the field with Option or Command; otherwise it deletes one character backward.
    if (keyCode == KeyCode::deleteKey) {
        if (modifierFlags & (ModifierFlag::option | ModifierFlag::command))
            return WindowSwitcherTextInput::clear();
        return WindowSwitcherTextInput::deleteBackward(); // Control changes nothing here
    }
    // Other keys with Control or Command type nothing and go on.
    if (modifierFlags & (ModifierFlag::control | ModifierFlag::command))
        return std::nullopt;
    // Arrows and function keys report private-use characters; Return, Tab and Escape control ones.
    if (characters.isEmpty() || !TypedText::isPrintable(characters))
        return std::nullopt;
    // Example: "a" with Shift held inserts "a" as typed.
    return WindowSwitcherTextInput::insert(characters);
}

} // namespace quillora
