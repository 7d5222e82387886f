/*
 * Moves the pointer onto an application's window once that window is focused, not minimised and on
 * screen, checking once per step of a RetryChain. centerPointerOnFrontmostWindow waits for a
 * focused window and hands it to centerPointerWhenReady. That method asks visibleFrame for a frame
 * at each step and warps the pointer when one comes. A chain ends on success, on a timed-out call,
 * when the application terminates, or when its attempts run out.
 */
#include "windows/PointerCentring.h"

#include "platform/Pointer.h"
#include "windows/AccessibilityReader.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowPairing.h"
#include "windows/WindowPointerMover.h"

namespace quillora {

using platform::AccessibilityElement;
using platform::RunningApplication;

PointerCentring::PointerCentring(const AccessibilityReader& reader, const RunningApplicationState& applications,
                                 const WindowDiscoveryProvider& discovery, const platform::Displays& displays,
                                 platform::Pointer& pointer, Scheduler& scheduler)
    : m_reader(reader),
      m_applications(applications),
      m_discovery(discovery),
      m_displays(displays),
      m_pointer(pointer),
      m_steps(scheduler)
{ }

void PointerCentring::centerPointerOnFrontmostWindow(const RunningApplication& application, int remainingAttempts)
{
    // Every step runs later through m_steps, so even the first look waits one delay. With
    // remainingAttempts 40, at most 40 steps look for the window, since a count of 1 schedules no
    // further step.
    m_steps.later([this, application, remainingAttempts] {
        const AccessibilityElement app = m_reader.application(application.processID);
        const auto focused = m_reader.focusedWindow(app);
        if (!focused) {
            if (m_reader.hasStoppedAnswering(application.processID))
                return;
            if (remainingAttempts >= 2 && !m_applications.isTerminated(application))
                centerPointerOnFrontmostWindow(application, remainingAttempts - 1);
            return;
        }
        // The count is passed on undecremented, so finding the window and waiting for it each get
        // up to remainingAttempts steps.
        centerPointerWhenReady(*focused, std::nullopt, application, remainingAttempts);
    });
}

void PointerCentring::centerPointerWhenReady(const AccessibilityElement& window, std::optional<quint32> windowID,
                                             const RunningApplication& application, int remainingAttempts)
{
    m_steps.later([this, window, windowID, application, remainingAttempts] {
        const AccessibilityElement app = m_reader.application(application.processID);
        // The focused window is read again each step so that the current front window is measured;
        // when none is reported, the given window is used.
        const AccessibilityElement measured = m_reader.focusedWindow(app).value_or(window);
        if (const auto frame = visibleFrame(measured, windowID, application)) {
            movePointer(*frame);
            return;
        }
        if (m_reader.hasStoppedAnswering(application.processID))
            return;
        if (remainingAttempts >= 2 && !m_applications.isTerminated(application))
            centerPointerWhenReady(window, windowID, application, remainingAttempts - 1);
    });
}

void PointerCentring::movePointer(const QRectF& frame)
{
    const QPointF point = WindowPointerMover::destination(frame, WindowPointerMover::activeDisplayBounds(m_displays));
    m_pointer.warp(point);
    m_pointer.postMouseMoved(point);
}

std::optional<QRectF> PointerCentring::visibleFrame(const AccessibilityElement& window, std::optional<quint32> windowID,
                                                    const RunningApplication& application) const
{
    // An inactive application or a minimised window is not ready yet; a failed AXMinimized read
    // counts as not minimised.
    if (!m_applications.isActive(application))
        return std::nullopt;
    if (m_reader.attribute<bool>(QStringLiteral("AXMinimized"), window).value_or(false))
        return std::nullopt;
    const std::optional<QRectF> axFrame = m_reader.accessibilityFrame(window);
    const QList<DiscoveredWindow> listed = m_discovery.windows(application.processID);
    auto numbered = [&listed](quint32 number) -> std::optional<DiscoveredWindow> {
        for (const auto& w : listed)
            if (w.id == number)
                return w;
        return std::nullopt;
    };
    auto title = [this, &window] {
        return m_reader.attribute<QString>(QStringLiteral("AXTitle"), window).value_or(QString());
    };
    // An off-screen entry is not ready; an on-screen one yields the Accessibility frame when that
    // was read, else the list's frame.
    auto whenOnscreen = [&axFrame](const DiscoveredWindow& entry) -> std::optional<QRectF> {
        if (!entry.isOnscreen)
            return std::nullopt;
        return axFrame ? axFrame : std::optional<QRectF>(entry.frame);
    };

    std::optional<DiscoveredWindow> entry;
    // Without a requested number, the window is found by the number it reports, else as the best
    // title-and-frame match among on-screen entries only.
    if (!windowID) {
        if (const auto own = m_reader.copyWindowServerID(window)) {
            entry = numbered(*own);
        } else {
            QList<DiscoveredWindow> onscreen;
            for (const auto& w : listed)
                if (w.isOnscreen)
                    onscreen.append(w);
            entry = WindowPairing::bestWindowCandidate(title(), axFrame, onscreen);
        }
    } else {
        // With a requested number, the measured window must be that window: its own number, or its
        // best match over all entries, must equal windowID; a focused window reporting 12 while 7
        // was asked stays not ready.
        entry = numbered(*windowID);
        std::optional<quint32> own = m_reader.copyWindowServerID(window);
        if (!own)
            if (const auto best = WindowPairing::bestWindowCandidate(title(), axFrame, listed))
                own = best->id;
        // Another window is in front (or this one cannot be told apart): not yet.
        if (!own || *own != *windowID)
            return std::nullopt;
    }
    // With no list entry, as when the number is absent from the list, only the Accessibility frame
    // is left to use.
    if (entry)
        return whenOnscreen(*entry);

    // Known to Accessibility alone: its own frame, when that shows on a display.
    if (axFrame && WindowPointerMover::intersectsActiveDisplay(*axFrame, m_displays))
        return axFrame;
    return std::nullopt;
}

} // namespace quillora
