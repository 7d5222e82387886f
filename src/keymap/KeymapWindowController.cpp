#include "keymap/KeymapWindowController.h"

#include "base/Scheduler.h"
#include "common/PerformanceProfile.h"
#include "input/KeyEventCodes.h"
#include "input/LocalEventMonitor.h"
#include "input/QtKeyTranslation.h"
#include "keymap/IMETextField.h"
#include "keymap/KeymapModel.h"
#include "launcher/OverlayWindow.h"
#include "platform/Displays.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>

#include <algorithm>

namespace quillora {

namespace {

// Keys the Mac keyboard has no code for are read with this one: no key of the board has it.
constexpr quint16 noKeyCode = 0xFFFF;

// The modifier-flag bit a modifier key stands for, by its key code; 0 for other keys.
quint64 modifierBitOfKey(quint16 keyCode)
{
    switch (keyCode) {
    case 54: // right Command
    case 55:
        return ModifierFlag::command;
    case 56:
    case 60: // right Shift
        return ModifierFlag::shift;
    case 58:
    case 61: // right Option
        return ModifierFlag::option;
    case 59:
    case 62: // right Control
        return ModifierFlag::control;
    case 63:
        return ModifierFlag::function;
    case 57:
        return ModifierFlag::capsLock;
    default:
        return 0;
    }
}

// The keys of the drawn keyboard the panel keeps to itself; the function row, Escape and the
// keys it does not draw go on to the system.
bool isSwallowedKind(KeyboardKeySpec::Kind::Case kind)
{
    using Case = KeyboardKeySpec::Kind::Case;
    switch (kind) {
    case Case::modifier:
    case Case::arrow:
    case Case::printable:
    case Case::tab:
    case Case::capsLock:
    case Case::shift:
    case Case::deleteKey:
    case Case::returnKey:
        return true;
    case Case::function:
    case Case::escape:
    case Case::touchID:
    case Case::space:
        return false;
    }
    return false;
}

// A hidden window keeps back the moves and resizes of its views until it shows, and a view lays
// out what it holds as it hears of its own size: they are delivered here, each view before its
// children, as a showing would, and not again when it shows.
void deliverPendingGeometry(QWidget& widget)
{
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
        QMoveEvent event(widget.pos(), widget.pos());
        QCoreApplication::sendEvent(&widget, &event);
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &event);
    }
    // A view may make or remove children as it lays out.
    QList<QPointer<QWidget>> children;
    for (QObject* child : widget.children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            children << static_cast<QWidget*>(child);
    for (const QPointer<QWidget>& child : std::as_const(children))
        if (child)
            deliverPendingGeometry(*child);
}

} // namespace

KeymapWindowController::KeymapWindowController(QWidget* rootView, KeymapModel& model, KeyHandler onKeyCode,
                                               KeyHandler onKeyUp, const Services& services, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_onKeyCode(std::move(onKeyCode)),
      m_onKeyUp(std::move(onKeyUp)),
      m_services(services),
      m_physicalKeys(services.scheduler, services.keyReleaseSettleTime)
{
    m_physicalKeys.onRelease = [this](quint16 keyCode) { keyWentUp(keyCode); };
    QRectF frame(0, 0, 1280, 800);
    const QList<platform::Screen> screens = m_services.platform.displays->screens();
    if (!screens.isEmpty())
        frame = screens.first().frame;
    m_window = std::make_unique<OverlayWindow>(frame);
    m_hostingView = OverlayWindow::makeHostingView(rootView);
    m_window->setContentView(m_hostingView);
    m_window->setIgnoresMouseEvents(true);
    m_window->setAlpha(0);

    QPointer<KeymapWindowController> self(this);
    m_keyMonitor = std::make_unique<LocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease},
        [self](QObject* receiver, QEvent* event) { return self && self->handleQtKeyEvent(receiver, event); });
    m_window->installEventFilter(this);
}

KeymapWindowController::~KeymapWindowController()
{
    m_keyMonitor.reset();
    m_window->removeEventFilter(this);
}

std::optional<platform::Screen> KeymapWindowController::screenContainingMouse() const
{
    const QList<platform::Screen> screens = m_services.platform.displays->screens();
    if (auto screen = platform::screenContaining(screens, m_services.platform.pointer->location()))
        return screen;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

void KeymapWindowController::layoutHostingView()
{
    if (QLayout* layout = m_window->layout())
        layout->activate();
    if (m_hostingView && m_hostingView->layout())
        m_hostingView->layout()->activate();
}

void KeymapWindowController::layoutHidden()
{
    if (const auto screen = screenContainingMouse())
        m_window->setGeometry(screen->frame.toAlignedRect());
    m_window->setAlpha(0);
    m_window->setIgnoresMouseEvents(true);
    m_window->ensurePolished();
    layoutHostingView();
    deliverPendingGeometry(*m_window);
}

double KeymapWindowController::screenPixelRatio() const
{
    return m_window->devicePixelRatioF();
}

std::optional<platform::Screen> KeymapWindowController::beginShow(const std::optional<platform::Screen>& screen)
{
    m_model.keyPressStates().reset();
    m_physicalKeys.reset();
    m_model.cancelHoldTracking();
    m_model.setCapsLockOn((m_services.platform.eventTaps->currentModifierFlags() & ModifierFlag::capsLock) != 0);

    const std::optional<platform::Screen> target = screen ? screen : screenContainingMouse();
    if (target) {
        m_window->setFrame(target->frame);
        m_window->setFramesPerSecond(target->maximumFramesPerSecond);
    }
    m_window->setAlpha(0);
    m_window->setIgnoresMouseEvents(false);
    m_window->orderFrontRegardless();
    m_window->makeKeyAndOrderFront();
    if (m_hostingView)
        m_hostingView->setFocus(Qt::OtherFocusReason);
    layoutHostingView();
    return target;
}

void KeymapWindowController::orderOut()
{
    // Keys held now are not the next showing's; a release still waiting is dropped.
    m_physicalKeys.reset();
    m_window->setIgnoresMouseEvents(true);
    m_window->setAlpha(0);
    m_window->orderOut();
}

bool KeymapWindowController::isShowing() const
{
    return m_window->isVisible() && m_window->alpha() > visibleAlpha;
}

KeymapWindowController::KeyEvent KeymapWindowController::keyEvent(const QKeyEvent& event, const QObject* receiver) const
{
    KeyEvent key;
    // Read on the board drawn, so that the key pressed lights its own key on an ISO keyboard too.
    key.keyCode = QtKeyTranslation::virtualKeyCode(event, m_model.layout().physicalLayout).value_or(noKeyCode);
    key.isARepeat = event.isAutoRepeat();
    key.timestamp = event.timestamp();
    const auto* widget = receiver && receiver->isWidgetType() ? static_cast<const QWidget*>(receiver) : nullptr;
    key.isInPanel = widget && widget->window() == m_window.get();

    // A modifier key going down or up changes the flags; its own bit follows the event, as Qt
    // reports it inconsistently. Caps Lock is a state the keyboard keeps, read from the system.
    const quint64 ownBit = modifierBitOfKey(key.keyCode);
    const bool isModifierKey = ownBit != 0 || QtKeyTranslation::modifierFlagOfKey(event.key()) != 0;
    quint64 flags = QtKeyTranslation::modifierFlags(event.modifiers());
    if (ownBit != ModifierFlag::capsLock) {
        if (event.type() == QEvent::KeyPress)
            flags |= ownBit;
        else
            flags &= ~ownBit;
    }
    flags |= m_services.platform.eventTaps->currentModifierFlags() & ModifierFlag::capsLock;
    key.modifierFlags = flags;

    if (isModifierKey)
        key.type = KeyEvent::Type::flagsChanged;
    else if (event.type() == QEvent::KeyPress)
        key.type = KeyEvent::Type::keyDown;
    else if (event.type() == QEvent::KeyRelease)
        key.type = KeyEvent::Type::keyUp;
    else
        key.type = KeyEvent::Type::other;
    return key;
}

bool KeymapWindowController::handleQtKeyEvent(QObject* receiver, QEvent* event)
{
    // The window system hands each key to a window, then to its focused widget, and a key that
    // widget leaves goes on up to its parents: only the focused widget's delivery is looked at,
    // so that each key counts once.
    if (!receiver->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(receiver);
    QWidget* top = widget->window();
    if (widget != (top->focusWidget() ? top->focusWidget() : top))
        return false;
    return handleLocalKeyEvent(keyEvent(static_cast<const QKeyEvent&>(*event), receiver));
}

bool KeymapWindowController::handleLocalKeyEvent(const KeyEvent& event)
{
    const Clock& clock = m_services.clock;
    PerformanceProfile& profile = m_services.performanceProfile;
    const double start = clock.uptime();
    const bool swallow = handleKeyEventSteps(event);
    profile.recordKeyEvent(clock.uptime() - start);
    return swallow;
}

bool KeymapWindowController::handleKeyEventSteps(const KeyEvent& event)
{
    // A popover of the board takes every key: typing, Escape and composition.
    if (m_model.isAppPickerPresented())
        return false;
    QWidget* keyWindow = QApplication::activeWindow();
    if (keyWindow && keyWindow != m_window.get())
        return false;
    // An input method composing in a field keeps its keys.
    const auto* field = qobject_cast<const IMETextField*>((keyWindow ? keyWindow : m_window.get())->focusWidget());
    if (field && field->isComposing())
        return false;

    bool isARepeat = event.isARepeat;
    switch (event.type) {
    case KeyEvent::Type::keyDown: {
        const bool wasShowing = isShowing();
        if (m_physicalKeys.press(event.keyCode, event.isARepeat, event.timestamp) == PhysicalKeyState::Press::repeat) {
            isARepeat = true;
            m_model.holdKeyIsStillDown(event.keyCode);
        }
        // Another key's release settled on the way may have jumped and closed the panel.
        if (wasShowing && !isShowing())
            return false;
        m_model.keyPressStates().setPressed(true, event.keyCode);
        break;
    }
    case KeyEvent::Type::keyUp:
        switch (m_physicalKeys.release(event.keyCode, event.isARepeat, event.timestamp)) {
        case PhysicalKeyState::Release::now:
            return keyWentUp(event.keyCode);
        case PhysicalKeyState::Release::pending:
            m_model.holdKeyMayBeUp(event.keyCode);
            break;
        case PhysicalKeyState::Release::repeat:
            break;
        }
        // Kept while the key is held, as its later release will be.
        return m_model.isHolding(event.keyCode);
    case KeyEvent::Type::flagsChanged:
        updateModifierPressedState(event.keyCode, event.modifierFlags);
        return false;
    case KeyEvent::Type::other:
        return false;
    }

    if (event.keyCode == KeyCode::escape && isShowing()) {
        // Escape closes the panel by itself, not through the owner's hide: the pressed keys,
        // the Caps Lock flag and the open session stay until the next showing. The hold ends
        // here though, so that a held key's preview stops capturing with nothing on screen.
        orderOut();
        m_model.cancelHoldTracking();
        if (const auto close = onClose)
            close();
        return true;
    }
    if (!event.isInPanel)
        return false;
    if (isARepeat)
        return true;
    if (event.modifierFlags & ModifierFlag::controlOptionCommandMask)
        return false;
    if (m_onKeyCode && m_onKeyCode(event.keyCode))
        return true;
    const QList<KeyboardKeySpec>& keys = m_model.layout().keys;
    return std::any_of(keys.cbegin(), keys.cend(), [&event](const KeyboardKeySpec& key) {
        return key.keyCode == event.keyCode && isSwallowedKind(key.kind.kindCase());
    });
}

bool KeymapWindowController::keyWentUp(quint16 keyCode)
{
    m_model.keyPressStates().setPressed(false, keyCode);
    return m_onKeyUp && m_onKeyUp(keyCode);
}

void KeymapWindowController::updateModifierPressedState(quint16 keyCode, quint64 flags)
{
    if (keyCode == 57) {
        const bool on = (flags & ModifierFlag::capsLock) != 0;
        if (on != m_model.isCapsLockOn())
            m_model.setCapsLockOn(on);
        return;
    }
    // Right Control is not drawn as a key of its own.
    if (keyCode == 62)
        return;
    const quint64 bit = modifierBitOfKey(keyCode);
    if (bit == 0)
        return;
    m_model.keyPressStates().setPressed((flags & bit) != 0, keyCode);
}

void KeymapWindowController::windowDidResignKey()
{
    QPointer<KeymapWindowController> self(this);
    m_services.scheduler.post([self] {
        if (!self || !self->isShowing() || self->m_model.isAppPickerPresented())
            return;
        // The panel itself, or a window of its own (a child window, or one it is the parent of).
        for (QWidget* window = QApplication::activeWindow(); window; window = window->parentWidget())
            if (window == self->m_window.get())
                return;
        if (const auto lost = self->onFocusLost)
            lost();
    });
}

bool KeymapWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::WindowDeactivate)
        windowDidResignKey();
    return QObject::eventFilter(watched, event);
}

} // namespace quillora
