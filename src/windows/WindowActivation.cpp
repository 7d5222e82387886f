/*
 * Brings a chosen window of another application to the front through the accessibility interface.
 * `activate` makes the first attempt at once. Each further attempt goes through
 * `retryWindowActivationIfNeeded`, which waits the chain's delay, activates the application again
 * and hands a copy of the `Activation` with one fewer attempt to `activateWindowWhenReady`. An
 * attempt finds an element for the window, raises it, checks through the focused window whether it
 * took, and may fall back to pressing a menu item that matches the window's title. When the reader
 * reports after any call that the process stopped answering, the chain ends.
 */
#include "windows/WindowActivation.h"

#include "catalog/ApplicationActivation.h"
#include "windows/AccessibilityReader.h"
#include "windows/PointerCentring.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowListing.h"
#include "windows/WindowMenuActivationPolicy.h"

namespace quillora {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::RunningApplication;

WindowActivation::WindowActivation(AccessibilityReader& reader, const RunningApplicationState& applications,
                                   const WindowListing& listing, PointerCentring& pointerCentring,
                                   ApplicationActivation& applicationActivation, Scheduler& scheduler)
    : m_reader(reader),
      m_applications(applications),
      m_listing(listing),
      m_pointerCentring(pointerCentring),
      m_applicationActivation(applicationActivation),
      m_steps(scheduler)
{ }

WindowActivation::RaiseResult WindowActivation::raise(const AccessibilityElement& element)
{
    // The three writes only ask; whether they took is read from the focused window afterwards.
    const platform::ProcessID pid = element.processID();
    // Each write is followed by the answer check, so a hung process ends the raise at its first
    // time-out instead of after all three writes and the action.
    for (const auto& [attribute, value] :
         {std::pair{QStringLiteral("AXMinimized"), false}, std::pair{QStringLiteral("AXMain"), true},
          std::pair{QStringLiteral("AXFocused"), true}}) {
        m_reader.setAttribute(element, attribute, value);
        if (m_reader.hasStoppedAnswering(pid))
            return RaiseResult::NotAnswered;
    }
    const AccessibilityError raised = m_reader.performAction(element, QStringLiteral("AXRaise"));
    if (m_reader.hasStoppedAnswering(pid))
        return RaiseResult::NotAnswered;
    // Failed only means the action returned an error; the caller still reads the focused window
    // before treating the attempt as a miss.
    return raised == AccessibilityError::Success ? RaiseResult::Raised : RaiseResult::Failed;
}

void WindowActivation::activate(const KeymapWindow& window, const RunningApplication& runningApplication,
                                bool centerPointer)
{
    // Checked both before and after activating, because the process may quit while it is brought
    // forward, and the rest of the attempt would only call a dead process.
    if (m_applications.isTerminated(runningApplication))
        return;
    m_applicationActivation.activate(runningApplication);
    if (m_applications.isTerminated(runningApplication))
        return;

    // The chain starts with the full count, no menu item pressed, and retries set to prefer a
    // freshly listed element over the stored one.
    Activation next{window, runningApplication, centerPointer, Attempts, true, false};
    // The first attempt uses the element the window came with and asks the listing only when it
    // has none.
    std::optional<AccessibilityElement> element = window.accessibilityElement;
    if (!element)
        element = refreshedAccessibilityElement(window, runningApplication);
    if (!element) {
        // No element and no answer from the process: a retry would meet the same time-out, so the
        // chain ends here.
        if (m_reader.hasStoppedAnswering(runningApplication.processID))
            return;
        next.didPressWindowMenuItem = activateUsingWindowMenu(window, runningApplication);
        retryWindowActivationIfNeeded(next);
        return;
    }

    const RaiseResult raised = raise(*element);
    if (raised == RaiseResult::NotAnswered)
        return;
    const bool reached = activationReachedSelectedWindow(window, *element, runningApplication);
    // The menu is tried only when the raise action errored and the window is not focused; a raise
    // that succeeded but has not taken yet is left to the retries.
    next.didPressWindowMenuItem =
        raised == RaiseResult::Failed && !reached && activateUsingWindowMenu(window, runningApplication);
    // A reached window ends the chain at once, and only then is the pointer centred.
    if (reached) {
        if (centerPointer)
            m_pointerCentring.centerPointerWhenReady(*element, window.windowID, runningApplication,
                                                     PointerCentring::Attempts);
        return;
    }
    retryWindowActivationIfNeeded(next);
}

void WindowActivation::retryWindowActivationIfNeeded(const Activation& activation)
{
    // The step copies the activation and captures `this`; because `m_steps` is a member, the step
    // does nothing once this object is gone.
    m_steps.later([this, activation] {
        if (m_applications.isTerminated(activation.application))
            return;
        m_applicationActivation.activate(activation.application);
        Activation attempt = activation;
        // Trace: the first retry runs with 15 remaining, and the attempt that runs with 1
        // schedules no more, so there are 16 attempts in all.
        --attempt.remainingAttempts;
        activateWindowWhenReady(attempt);
    });
}

void WindowActivation::activateWindowWhenReady(const Activation& activation)
{
    const RunningApplication& application = activation.application;
    if (m_applications.isTerminated(application))
        return;

    std::optional<AccessibilityElement> element;
    // From the first retry on, a freshly listed element wins; the stored one is the fallback when
    // the window number no longer appears in the listing.
    if (activation.prefersRefreshedElement) {
        element = refreshedAccessibilityElement(activation.window, application);
        if (!element)
            element = activation.window.accessibilityElement;
    } else {
        element = activation.window.accessibilityElement;
        if (!element)
            element = refreshedAccessibilityElement(activation.window, application);
    }

    Activation next = activation;
    next.prefersRefreshedElement = true;
    if (!element) {
        if (m_reader.hasStoppedAnswering(application.processID))
            return;
        // Once a menu item has been pressed in this chain, later attempts without an element do
        // not press one again.
        next.didPressWindowMenuItem =
            activation.didPressWindowMenuItem || activateUsingWindowMenu(activation.window, application);
        // The attempt that runs with one remaining is the last: it may still press the menu, but
        // it schedules nothing.
        if (activation.remainingAttempts < 2)
            return;
        retryWindowActivationIfNeeded(next);
        return;
    }

    const RaiseResult raised = raise(*element);
    if (raised == RaiseResult::NotAnswered)
        return;
    const bool reached = activationReachedSelectedWindow(activation.window, *element, application);
    // A pressed item stays recorded for the rest of the chain; otherwise a successful raise or a
    // reached window records none, and only a failed raise that missed tries the menu.
    if (activation.didPressWindowMenuItem)
        next.didPressWindowMenuItem = true;
    else if (raised == RaiseResult::Raised || reached)
        next.didPressWindowMenuItem = false;
    else
        next.didPressWindowMenuItem = activateUsingWindowMenu(activation.window, application);

    if (reached && activation.centerPointer)
        m_pointerCentring.centerPointerWhenReady(*element, activation.window.windowID, application,
                                                 PointerCentring::Attempts);
    // The chain stops on success or after the last attempt; pointer centring, when started above,
    // runs on its own.
    if (activation.remainingAttempts < 2 || reached)
        return;
    retryWindowActivationIfNeeded(next);
}

std::optional<AccessibilityElement>
WindowActivation::refreshedAccessibilityElement(const KeymapWindow& window, const RunningApplication& application) const
{
    // Without a window number nothing in the listing can be matched, so no listing is read.
    if (!window.windowID)
        return std::nullopt;
    // The listing is read afresh for this application; the element of the entry with the same
    // window number is returned.
    for (const auto& listed : m_listing.windows(application, window.app, std::nullopt, false))
        if (listed.windowID == window.windowID)
            return listed.accessibilityElement;
    return std::nullopt;
}

bool WindowActivation::activationReachedSelectedWindow(const KeymapWindow& window, const AccessibilityElement& element,
                                                       const RunningApplication& application) const
{
    // Focus inside an application that is not frontmost does not count as reached.
    if (!m_applications.isActive(application))
        return false;
    const AccessibilityElement app = m_reader.application(application.processID);
    if (const auto focused = m_reader.focusedWindow(app)) {
        // When the window has a number and the focused window reports one, the numbers decide;
        // otherwise the focused element is compared with the one that was raised.
        if (window.windowID)
            if (const auto number = m_reader.copyWindowServerID(*focused))
                return *number == *window.windowID;
        return *focused == element;
    }
    // When the application reports no focused window, only a window without a number can still
    // count, through its own focused attribute.
    return !window.windowID && m_reader.attribute<bool>(QStringLiteral("AXFocused"), element).value_or(false);
}

QList<WindowActivation::MenuItem> WindowActivation::visitMenuElement(const AccessibilityElement& element,
                                                                     int depth) const
{
    QList<MenuItem> found;
    const auto role = m_reader.attribute<QString>(QStringLiteral("AXRole"), element);
    // An enabled item is recorded before its descendants, so the list comes out in depth-first
    // order; a missing enabled attribute counts as enabled.
    if (role == QLatin1String("AXMenuItem")
        && m_reader.attribute<bool>(QStringLiteral("AXEnabled"), element).value_or(true)) {
        WindowMenuItemDescriptor descriptor;
        descriptor.title = m_reader.attribute<QString>(QStringLiteral("AXTitle"), element).value_or(QString());
        descriptor.identifier = m_reader.attribute<QString>(QStringLiteral("AXIdentifier"), element);
        found.append({element, descriptor});
    }
    // Items nest under menus, so the walk goes on one level deeper through this element's children
    // whatever its role.
    found.append(menuItems(element, depth + 1));
    return found;
}

QList<WindowActivation::MenuItem> WindowActivation::menuItems(const AccessibilityElement& element, int depth) const
{
    // Depth grows by one per level, so elements nested beyond the limit are not read, which bounds
    // the accessibility calls of one walk.
    if (depth > MenuWalkDepthLimit)
        return {};
    QList<MenuItem> found;
    const auto children = m_reader.attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), element);
    for (const auto& child : children.value_or(QList<AccessibilityElement>()))
        found.append(visitMenuElement(child, depth));
    return found;
}

bool WindowActivation::activateUsingWindowMenu(const KeymapWindow& window, const RunningApplication& application)
{
    // Menus act on the application in front; pressing an item of another would do nothing
    // visible, or the wrong thing.
    if (window.title.isEmpty() || !m_applications.isActive(application))
        return false;
    // The menu bar is read from the application element, so a missing bar or unreadable list of
    // menus ends the fallback without pressing anything.
    const AccessibilityElement app = m_reader.application(application.processID);
    const auto menuBar = m_reader.attribute<AccessibilityElement>(QStringLiteral("AXMenuBar"), app);
    if (!menuBar)
        return false;
    const auto menus = m_reader.attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), *menuBar);
    if (!menus)
        return false;

    // Elements and descriptors are kept in parallel lists, so an index pair chosen from the
    // descriptors names the element to press.
    QList<QList<MenuItem>> groups;
    QList<QList<WindowMenuItemDescriptor>> descriptors;
    for (const auto& menu : *menus) {
        QList<MenuItem> group;
        const auto children = m_reader.attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), menu);
        for (const auto& child : children.value_or(QList<AccessibilityElement>()))
            group.append(visitMenuElement(child, 0));
        QList<WindowMenuItemDescriptor> groupDescriptors;
        groupDescriptors.reserve(group.size());
        for (const auto& item : group)
            groupDescriptors.append(item.second);
        groups.append(group);
        descriptors.append(groupDescriptors);
    }

    std::optional<QString> currentTitle;
    if (const auto focused = m_reader.focusedWindow(app))
        currentTitle = m_reader.attribute<QString>(QStringLiteral("AXTitle"), *focused);

    const auto chosen = WindowMenuActivationPolicy::selection(window.title, currentTitle, descriptors);
    // The selection is checked against the lists before indexing, so an out-of-range choice
    // presses nothing.
    if (!chosen || chosen->groupIndex < 0 || chosen->groupIndex >= groups.size() || chosen->itemIndex < 0
        || chosen->itemIndex >= groups[chosen->groupIndex].size())
        return false;
    // Only the press's own result is reported; whether the window came forward is left to the
    // focus check of the next attempt.
    return m_reader.performAction(groups[chosen->groupIndex][chosen->itemIndex].first, QStringLiteral("AXPress"))
        == AccessibilityError::Success;
}

} // namespace quillora
