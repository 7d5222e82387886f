#pragma once

#include "platform/AccessibilityElement.h"
#include "platform/Types.h"
#include "windows/KeymapWindow.h"
#include "windows/RetryChain.h"
#include "windows/WindowMenuItemDescriptor.h"

#include <QList>

#include <optional>
#include <utility>

namespace quillora {

class AccessibilityReader;
class ApplicationActivation;
class PointerCentring;
class RunningApplicationState;
class Scheduler;
class WindowListing;

/// The activation road: brings one window of another application to the front with the
/// keyboard focus. A chain of short attempts `RetryChain::Delay` apart on the main queue;
/// nothing waits and nothing cancels a running chain. An application that lets a call of the
/// chain run out of time ends it at once, so that a hung application costs the main thread one
/// time-out rather than one per attempt. Main thread.
class WindowActivation {
public:
    /// Attempts of one activation: the first and at most 15 retries.
    static constexpr int Attempts = 16;
    /// A menu walk step deeper than this finds nothing.
    static constexpr int MenuWalkDepthLimit = 4;

    /// Applications are brought forward through `applicationActivation`; a stale element is
    /// found again through `listing`, by the window's number; `pointerCentring` follows a
    /// window that was reached, when asked.
    WindowActivation(AccessibilityReader& reader, const RunningApplicationState& applications,
                     const WindowListing& listing, PointerCentring& pointerCentring,
                     ApplicationActivation& applicationActivation, Scheduler& scheduler);

    WindowActivation(const WindowActivation&) = delete;
    WindowActivation& operator=(const WindowActivation&) = delete;

    /// Brings `window` of `runningApplication` to the front with the keyboard focus: activates the
    /// application, un-minimises, focuses and raises the window, checks that it became the
    /// application's focused window, falls back to the menu item that carries its title, and
    /// tries again every 0.05 s, 16 attempts in all; then, when asked, centres the pointer on it.
    /// Reports nothing.
    void activate(const KeymapWindow& window, const platform::RunningApplication& runningApplication,
                  bool centerPointer);

private:
    /// The state one activation attempt hands to the next.
    struct Activation {
        KeymapWindow window;
        platform::RunningApplication application;
        bool centerPointer = false;
        int remainingAttempts = 0;
        bool prefersRefreshedElement = false;
        bool didPressWindowMenuItem = false;
    };
    /// The outcome of the raise steps.
    enum class RaiseResult { Raised, Failed, NotAnswered };
    using MenuItem = std::pair<platform::AccessibilityElement, WindowMenuItemDescriptor>;

    void activateWindowWhenReady(const Activation& activation);
    void retryWindowActivationIfNeeded(const Activation& activation);
    std::optional<platform::AccessibilityElement>
    refreshedAccessibilityElement(const KeymapWindow& window, const platform::RunningApplication& application) const;
    RaiseResult raise(const platform::AccessibilityElement& element);
    bool activationReachedSelectedWindow(const KeymapWindow& window, const platform::AccessibilityElement& element,
                                         const platform::RunningApplication& application) const;
    bool activateUsingWindowMenu(const KeymapWindow& window, const platform::RunningApplication& application);
    QList<MenuItem> menuItems(const platform::AccessibilityElement& element, int depth) const;
    QList<MenuItem> visitMenuElement(const platform::AccessibilityElement& element, int depth) const;

    AccessibilityReader& m_reader;
    const RunningApplicationState& m_applications;
    const WindowListing& m_listing;
    PointerCentring& m_pointerCentring;
    ApplicationActivation& m_applicationActivation;
    RetryChain m_steps;
};

} // namespace quillora
