#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/Types.h"
#include "windows/AccessibilityReader.h"
#include "windows/AccessibilityWindowDescriptor.h"
#include "windows/DiscoveredWindow.h"
#include "windows/KeymapWindow.h"
#include "windows/PointerCentring.h"
#include "windows/RetryChain.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowActivation.h"
#include "windows/WindowCapture.h"
#include "windows/WindowDiscoveryProvider.h"
#include "windows/WindowListing.h"
#include "windows/WindowPairing.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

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
/// capturing a window's image. The entry the rest of the program uses; each job is done by one
/// part: Accessibility calls and the rule for applications that stop answering
/// (`AccessibilityReader`), listing and the front window (`WindowListing`, pairing with the
/// window server's list through `WindowPairing`), the activation road (`WindowActivation`),
/// pointer centring (`PointerCentring`) and capture (`WindowCapture`).
///
/// One instance serves the whole program (the composition root owns it). Listing, the front
/// window and capture are re-entrant and may run on any thread; activation and pointer centring
/// belong to the main thread.
class KeymapWindowProvider {
public:
    /// One Accessibility window during a listing.
    using AccessibilityWindowDescriptor = quillora::AccessibilityWindowDescriptor;

    /// Seconds an Accessibility call waits for an application's answer.
    static constexpr float AccessibilityMessagingTimeout = AccessibilityReader::MessagingTimeout;

    /// The listing's capturable test asks for this size.
    static constexpr QSizeF CapturableTestSize = WindowListing::CapturableTestSize;

    /// Attempts of one activation: the first and at most 15 retries.
    static constexpr int ActivationAttempts = WindowActivation::Attempts;
    /// Seconds before each retry of an activation and each step of pointer centring.
    static constexpr double RetryDelay = RetryChain::Delay;
    /// Attempts the pointer centring is given, by the activation and by every other caller.
    static constexpr int PointerCentringAttempts = PointerCentring::Attempts;
    /// A menu walk step deeper than this finds nothing.
    static constexpr int MenuWalkDepthLimit = WindowActivation::MenuWalkDepthLimit;

    /// Captures are recorded in `performanceProfile` (which keeps them only while a Keymap
    /// session is open); the activation road brings applications forward through
    /// `applicationActivation`.
    KeymapWindowProvider(platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                         PerformanceProfile& performanceProfile, ApplicationActivation& applicationActivation);

    KeymapWindowProvider(const KeymapWindowProvider&) = delete;
    KeymapWindowProvider& operator=(const KeymapWindowProvider&) = delete;

    /// The switchable windows of a running application (`WindowListing::windows`).
    QList<KeymapWindow> windows(const platform::RunningApplication& runningApplication, const ApplicationItem& app,
                                const std::optional<QList<DiscoveredWindow>>& discoveredWindows = std::nullopt,
                                bool requiresFallbackPreview = false) const;

    /// The window-server number of the application's front window (`WindowListing::frontmostWindowID`).
    std::optional<quint32>
    frontmostWindowID(const ApplicationItem& app,
                      const std::optional<platform::RunningApplication>& runningApplication = std::nullopt) const;

    /// The image of one window, shrunk to fit `maximumSize` (`WindowCapture::previewImage`).
    std::optional<QImage> previewImage(quint32 windowID, const QSizeF& maximumSize) const;

    /// Brings `window` to the front with the keyboard focus, then, when asked, centres the pointer
    /// on it (`WindowActivation::activate`). Main thread.
    void activate(const KeymapWindow& window, const platform::RunningApplication& runningApplication,
                  bool centerPointer);

    /// Centres the pointer on the application's front window once it is ready
    /// (`PointerCentring::centerPointerOnFrontmostWindow`). Main thread.
    void centerPointerOnFrontmostWindow(const platform::RunningApplication& application, int remainingAttempts);

    /// Whether the Keymap has asked for Screen Recording access in this process (it asks once).
    bool didRequestScreenCaptureAccess() const { return m_capture.didRequestScreenCaptureAccess(); }
    void setDidRequestScreenCaptureAccess() { m_capture.setDidRequestScreenCaptureAccess(); }

    // Pure steps of the listing, usable on their own.

    static QHash<int, DiscoveredWindow>
    matchWindowServerCandidates(const QList<AccessibilityWindowDescriptor>& descriptors,
                                const QList<DiscoveredWindow>& candidates)
    {
        return WindowPairing::matchWindowServerCandidates(descriptors, candidates);
    }

    static std::optional<DiscoveredWindow> bestWindowCandidate(const QString& title, const std::optional<QRectF>& frame,
                                                               const QList<DiscoveredWindow>& candidates)
    {
        return WindowPairing::bestWindowCandidate(title, frame, candidates);
    }

    static QImage downsamplePreview(const QImage& image, const QSizeF& maximumSize)
    {
        return WindowCapture::downsamplePreview(image, maximumSize);
    }

    static QString identityBase(const std::optional<QString>& identifier, const std::optional<QString>& document,
                                const QString& title, int index)
    {
        return WindowListing::identityBase(identifier, document, title, index);
    }

    static QString accessibilityWindowTitle(const QString& title, const QString& appName, int index)
    {
        return WindowListing::accessibilityWindowTitle(title, appName, index);
    }

private:
    // Each part is made after the parts it uses, and so goes before them.
    AccessibilityReader m_reader;
    RunningApplicationState m_applications;
    WindowDiscoveryProvider m_discovery;
    WindowCapture m_capture;
    WindowListing m_listing;
    PointerCentring m_pointerCentring;
    WindowActivation m_activation;
};

} // namespace quillora
