#include "input/HotKeyToggleState.h"

#include "input/KeyEventCodes.h"

#include <bit>

namespace quillora {

using Kind = HotKeyToggleState::Decision::Kind;
using Decision = HotKeyToggleState::Decision;

namespace {

Decision toggle(bool isOverlayVisible, bool consume)
{
    if (isOverlayVisible)
        return {consume ? Kind::hideAndConsume : Kind::hideAndPass};
    return {consume ? Kind::showAndConsume : Kind::showAndPass};
}

} // namespace

bool Decision::consumes() const
{
    switch (kind) {
    case Kind::consume:
    case Kind::prepareAndConsume:
    case Kind::showAndConsume:
    case Kind::hideAndConsume:
        return true;
    default:
        return false;
    }
}

QString Decision::toString() const
{
    switch (kind) {
    case Kind::pass:
        return QStringLiteral("pass");
    case Kind::consume:
        return QStringLiteral("consume");
    case Kind::prepareAndConsume:
        return QStringLiteral("prepareAndConsume");
    case Kind::prepareAndPass:
        return QStringLiteral("prepareAndPass");
    case Kind::showAndConsume:
        return QStringLiteral("showAndConsume");
    case Kind::showAndPass:
        return QStringLiteral("showAndPass");
    case Kind::hideAndConsume:
        return QStringLiteral("hideAndConsume");
    case Kind::hideAndPass:
        return QStringLiteral("hideAndPass");
    case Kind::heldKey:
        return QStringLiteral("heldKey(%1)").arg(keyCode);
    }
    return {};
}

void HotKeyToggleState::beginPress()
{
    consumingPrimary = true;
    didPerformHeldAction = false;
    consumedHeldKeyCodes.clear();
}

Decision HotKeyToggleState::endPress(bool isOverlayVisible, bool consume)
{
    consumingPrimary = false;
    // A press during which the owner acted on another key was a hold, not a toggle.
    if (didPerformHeldAction) {
        didPerformHeldAction = false;
        return {consume ? Kind::consume : Kind::pass};
    }
    return toggle(isOverlayVisible, consume);
}

Decision HotKeyToggleState::handle(quint32 type, quint16 keyCode, quint64 flags, bool isOverlayVisible)
{
    if (!shortcut)
        return {Kind::pass};

    const quint64 held = flags & ModifierFlag::fourModifierMask;
    // Caps Lock and the other flag bits never take part, on either side.
    const quint64 m = shortcut->modifierRawValue & ModifierFlag::fourModifierMask;
    const bool modifierOnly = shortcut->isModifierOnly();

    if (modifierOnly && type == KeyEventType::flagsChanged) {
        // Only stray bits (Caps Lock, Function) beside fewer than two modifiers would leave a
        // chord of nothing, held all the time, or of one modifier: neither is a shortcut anybody
        // recorded, and either would take over ordinary typing. Such a value never presses.
        if (std::popcount(m) < 2)
            return {Kind::pass};
        const bool allHeld = (held & m) == m;
        if (allHeld) {
            if (consumingPrimary)
                return {Kind::pass};
            beginPress();
            return {invokesOnKeyUp && !isOverlayVisible ? Kind::prepareAndPass : Kind::pass};
        }
        if (!consumingPrimary)
            return {Kind::pass};
        return endPress(isOverlayVisible, false);
    }

    const bool isShortcutKey = !modifierOnly && keyCode == shortcut->keyCode;
    if (isShortcutKey && type == KeyEventType::keyDown && held == m) {
        if (consumingPrimary)
            return {Kind::consume}; // an auto-repeat of the same press
        if (invokesOnKeyUp) {
            beginPress();
            return {isOverlayVisible ? Kind::consume : Kind::prepareAndConsume};
        }
        consumingPrimary = true;
        return toggle(isOverlayVisible, true);
    }

    if (type == KeyEventType::keyUp) {
        if (isShortcutKey && consumingPrimary) {
            if (invokesOnKeyUp)
                return endPress(isOverlayVisible, true);
            // The press already acted on its key down.
            consumingPrimary = false;
            didPerformHeldAction = false;
            return {Kind::consume};
        }
        // A key acted on during a press keeps its key up swallowed, even after the press ended.
        if (consumedHeldKeyCodes.remove(keyCode))
            return {Kind::consume};
        return {Kind::pass};
    }

    if (!invokesOnKeyUp)
        return {Kind::pass};
    if (type == KeyEventType::keyDown && consumingPrimary) {
        if (consumedHeldKeyCodes.contains(keyCode))
            return {Kind::consume};
        return Decision::heldKey(keyCode);
    }
    return {Kind::pass};
}

Decision HotKeyToggleState::handleCarbonPhase(HotKeyController::Phase phase, bool primaryKeyIsDown,
                                              bool isOverlayVisible)
{
    if (phase == HotKeyController::Phase::pressed) {
        if (consumingPrimary)
            return {Kind::consume};
        beginPress();
        return {invokesOnKeyUp && !isOverlayVisible ? Kind::prepareAndConsume : Kind::consume};
    }
    if (primaryKeyIsDown)
        return {Kind::consume}; // the press goes on until the key itself comes up
    if (!consumingPrimary)
        return {Kind::pass};
    return endPress(isOverlayVisible, true);
}

void HotKeyToggleState::setShortcut(std::optional<HotKeyShortcut> newShortcut)
{
    shortcut = std::move(newShortcut);
    resetPress();
}

void HotKeyToggleState::resetPress()
{
    consumingPrimary = false;
    didPerformHeldAction = false;
    consumedHeldKeyCodes.clear();
}

void HotKeyToggleState::recordHeldAction(quint16 keyCode)
{
    if (!consumingPrimary)
        return;
    didPerformHeldAction = true;
    consumedHeldKeyCodes.insert(keyCode);
}

} // namespace quillora
