#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Accessibility.h"
#include "platform/Types.h"
#include "windows/DiscoveredWindow.h"
#include "windows/KeymapWindow.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowMenuItemDescriptor.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillora {

class ApplicationActivation;
class Clock;
class PerformanceProfile;
class Scheduler;

namespace platform {
struct Platform;
}

/// The window operations of other applications: listing an application's switchable windows,
/// finding its front window, bringing a window to the front, centring the pointer on it and
/// capturing a window's image.
///
/// Windows come from two sources that share no identifier: the window server's list and each
/// application's Accessibility tree. A listing pairs them by the window number that an element
/// reports (when the system offers that lookup), else by title and frame, else in order.
///
/// Accessibility calls are synchronous messages to other applications. So that one application
/// that stopped answering cannot hold the program for long, the provider bounds every call with
/// a messaging time-out (`AccessibilityMessagingTimeout`, set on the system-wide element when
/// the provider is made), and it notes which applications last failed to answer in time.
///
/// Activation and pointer centring are chains of short attempts 0.05 s apart on the main
/// queue; nothing waits and nothing cancels a running chain. An application that lets a call of
/// a chain run out of time ends that chain at once, so that a hung application costs the main
/// thread one time-out rather than one per attempt.
///
/// One instance serves the whole program (the composition root owns it). Listing, the front
/// window and capture are re-entrant and may run on any thread; activation and pointer centring
/// belong to the main thread.
class KeymapWindowProvider {
public:
    /// One Accessibility window during a listing.
    struct AccessibilityWindowDescriptor {
        /// Position among the application's accepted windows, from 0.
        int index = 0;
        platform::AccessibilityElement element;
        /// "AXTitle", trimmed; empty when absent.
        QString title;
        /// "AXDocument" as read.
        std::optional<QString> document;
        std::optional<QRectF> frame;
        /// The window-server number the element reports.
        std::optional<quint32> windowServerID;

        bool operator==(const AccessibilityWindowDescriptor&) const = default;
    };

    /// Seconds an Accessibility call waits for an application's answer.
    static constexpr float AccessibilityMessagingTimeout = 0.5f;

    /// The listing's capturable test asks for this size.
    static constexpr QSizeF CapturableTestSize{1, 1};

    /// Attempts of one activation: the first and at most 15 retries.
    static constexpr int ActivationAttempts = 16;
    /// Seconds before each retry of an activation and each step of pointer centring.
    static constexpr double RetryDelay = 0.05;
    /// Attempts the pointer centring is given, by the activation and by every other caller.
    static constexpr int PointerCentringAttempts = 40;
    /// A menu walk step deeper than this finds nothing.
    static constexpr int MenuWalkDepthLimit = 4;

    /// Captures are recorded in `performanceProfile` (which keeps them only while a Keymap
    /// session is open); the activation road brings applications forward through
    /// `applicationActivation`.
    KeymapWindowProvider(platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                         PerformanceProfile& performanceProfile, ApplicationActivation& applicationActivation);

    KeymapWindowProvider(const KeymapWindowProvider&) = delete;
    KeymapWindowProvider& operator=(const KeymapWindowProvider&) = delete;

    /// The switchable windows of a running application: its accepted Accessibility windows in
    /// their order, then its off-screen window-server windows that no Accessibility window
    /// accounts for. `discoveredWindows` are the application's window-server windows when the
    /// caller has read them already (none: read here). With `requiresFallbackPreview`, a
    /// window-server window is only listed when it can be captured. Empty for a hidden
    /// application, without Accessibility, or when the application does not answer.
    QList<KeymapWindow> windows(const platform::RunningApplication& runningApplication, const ApplicationItem& app,
                                const std::optional<QList<DiscoveredWindow>>& discoveredWindows = std::nullopt,
                                bool requiresFallbackPreview = false) const;

    /// The window-server number of the application's front window. Without `runningApplication`
    /// the application is looked up among the running ones.
    std::optional<quint32> frontmostWindowID(
        const ApplicationItem& app,
        const std::optional<platform::RunningApplication>& runningApplication = std::nullopt) const;

    /// The image of one window without its shadow, shrunk to fit `maximumSize` (never enlarged).
    /// None without the Screen Recording permission (never asked for here) or when the window
    /// cannot be captured. Each capture is recorded in the performance profile with its
    /// duration (from before the permission check to after the shrinking) and pixel count, each
    /// failure as a failure.
    std::optional<QImage> previewImage(quint32 windowID, const QSizeF& maximumSize) const;

    /// Brings `window` of `runningApplication` to the front with the keyboard focus: activates the
    /// application, un-minimises, focuses and raises the window, checks that it became the
    /// application's focused window, falls back to the menu item that carries its title, and
    /// tries again every 0.05 s, 16 attempts in all; then, when asked, centres the pointer on it.
    /// Reports nothing. Main thread.
    void activate(const KeymapWindow& window, const platform::RunningApplication& runningApplication,
                  bool centerPointer);

    /// Centres the pointer on the application's front window once that window is focused,
    /// un-minimised and on screen; looks for it every 0.05 s, `remainingAttempts` steps at most
    /// for each of finding the window and waiting for it. Main thread.
    void centerPointerOnFrontmostWindow(const platform::RunningApplication& application, int remainingAttempts);

    /// Whether the Keymap has asked for Screen Recording access in this process (it asks once).
    bool didRequestScreenCaptureAccess() const { return m_didRequestScreenCaptureAccess; }
    void setDidRequestScreenCaptureAccess() { m_didRequestScreenCaptureAccess = true; }

    // Pure steps of the listing, usable on their own.

    /// Pairs descriptors (in index order) with candidates (in list order, one per number):
    /// by reported number, then by title and frame, then the rest in order. Keyed by descriptor
    /// index.
    static QHash<int, DiscoveredWindow> matchWindowServerCandidates(
        const QList<AccessibilityWindowDescriptor>& descriptors, const QList<DiscoveredWindow>& candidates);

    /// The candidate with the lowest title penalty plus frame distance; the earliest on ties.
    static std::optional<DiscoveredWindow> bestWindowCandidate(const QString& title, const std::optional<QRectF>& frame,
                                                               const QList<DiscoveredWindow>& candidates);

    /// Shrinks `image` to fit `maximumSize`, keeping its aspect ratio up to whole pixels; an
    /// image that fits already comes back unchanged.
    static QImage downsamplePreview(const QImage& image, const QSizeF& maximumSize);

    /// The listing's `id` and `title` rules for an Accessibility window.
    static QString identityBase(const std::optional<QString>& identifier, const std::optional<QString>& document,
                                const QString& title, int index);
    static QString accessibilityWindowTitle(const QString& title, const QString& appName, int index);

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

    // Activation.
    void activateWindowWhenReady(const Activation& activation);
    void retryWindowActivationIfNeeded(const Activation& activation);
    std::optional<platform::AccessibilityElement> refreshedAccessibilityElement(
        const KeymapWindow& window, const platform::RunningApplication& application) const;
    RaiseResult raise(const platform::AccessibilityElement& element);
    bool activationReachedSelectedWindow(const KeymapWindow& window, const platform::AccessibilityElement& element,
                                         const platform::RunningApplication& application) const;
    bool activateUsingWindowMenu(const KeymapWindow& window, const platform::RunningApplication& application);
    QList<MenuItem> menuItems(const platform::AccessibilityElement& element, int depth) const;
    QList<MenuItem> visitMenuElement(const platform::AccessibilityElement& element, int depth) const;

    // Pointer centring.
    void centerPointerWhenReady(const platform::AccessibilityElement& window, std::optional<quint32> windowID,
                                const platform::RunningApplication& application, int remainingAttempts);
    std::optional<QRectF> visibleFrame(const platform::AccessibilityElement& window, std::optional<quint32> windowID,
                                       const platform::RunningApplication& application) const;
    void movePointer(const QRectF& frame);

    /// Runs `step` on the main queue after `RetryDelay`, unless this provider is gone by then.
    void later(std::function<void()> step);

    // Accessibility reading primitives.
    std::optional<QVariant> copyAttribute(const QString& attribute, const platform::AccessibilityElement& element) const;
    template <typename T>
    std::optional<T> attribute(const QString& name, const platform::AccessibilityElement& element) const;
    std::optional<QRectF> accessibilityFrame(const platform::AccessibilityElement& element) const;
    std::optional<platform::AccessibilityElement> focusedWindow(const platform::AccessibilityElement& application) const;
    std::optional<quint32> copyWindowServerID(const platform::AccessibilityElement& window) const;
    platform::AccessibilityError setAttribute(const platform::AccessibilityElement& element, const QString& attribute,
                                              const QVariant& value);
    platform::AccessibilityError performAction(const platform::AccessibilityElement& element, const QString& action);
    /// Notes whether the element's application answered the last call in time.
    void noteAnswer(const platform::AccessibilityElement& element, platform::AccessibilityError error) const;
    /// Whether the application's last Accessibility call ran out of time.
    bool hasStoppedAnswering(platform::ProcessID pid) const;

    // Running-application state, read live from the workspace.
    bool isTerminated(const platform::RunningApplication& application) const;
    bool isHidden(const platform::RunningApplication& application) const;
    bool isActive(const platform::RunningApplication& application) const;
    std::optional<platform::RunningApplication> runningApplication(const ApplicationItem& app) const;

    std::optional<AccessibilityWindowDescriptor> acceptedDescriptor(const platform::AccessibilityElement& element,
                                                                    int index,
                                                                    const std::optional<QString>& bundleIdentifier) const;
    QList<KeymapWindow> makeAccessibilityWindows(const ApplicationItem& app,
                                                 const QList<AccessibilityWindowDescriptor>& descriptors,
                                                 const QHash<int, DiscoveredWindow>& matchedCandidates) const;
    QList<KeymapWindow> windowServerFallbacks(const ApplicationItem& app, const QList<DiscoveredWindow>& candidates,
                                              const QSet<quint32>& used, bool requiresFallbackPreview) const;

    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    PerformanceProfile& m_performanceProfile;
    ApplicationActivation& m_applicationActivation;
    WindowDiscoveryProvider m_discovery;

    mutable std::once_flag m_lookupResolved;
    mutable platform::Accessibility::WindowNumberLookup m_copyWindowServerID;

    mutable QMutex m_answersMutex;
    mutable QHash<platform::ProcessID, bool> m_timedOut;

    std::atomic<bool> m_didRequestScreenCaptureAccess{false};
    /// Scheduled steps hold a weak reference and do nothing once the provider is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace quillora
