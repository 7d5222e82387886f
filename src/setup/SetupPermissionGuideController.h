#pragma once

#include "base/Scheduler.h"
#include "common/SetupPermissionGuiding.h"
#include "setup/PermissionGuidePanel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QVariantList>

#include <optional>

namespace quillora {

namespace platform {
class Application;
struct Platform;
} // namespace platform

/// The floating permission guide: a small panel that follows the settings application's main
/// window while it is in front (30 times a second), hides while another application is, and
/// offers the program's bundle to drag into the permission list. One for the whole run; the
/// permission monitor shows and closes it.
///
/// It closes itself when the settings window stays missing (0.6 s while the panel shows, 6 s
/// while it does not yet), 600 s after tracking first started, or on its back button. Delays and
/// the tracking timer go through the scheduler and hold the controller weakly. Main thread.
class SetupPermissionGuideController final : public QObject, public SetupPermissionGuiding {
    Q_OBJECT
public:
    /// The settings application's main window as the window list reports it (top-left origin).
    struct SettingsWindow {
        quint32 id = 0;
        QRectF frame;
        bool operator==(const SettingsWindow&) const = default;
    };

    static QString settingsBundleIdentifier() { return QStringLiteral("com.apple.systempreferences"); }
    static constexpr double firstPlacementDelay = 1.2;
    static constexpr double reactivationPlacementDelay = 0.4;
    static constexpr double trackingInterval = 1.0 / 30;
    static constexpr double trackingLimit = 600;
    static constexpr double missingLimitWhileVisible = 0.6;
    static constexpr double missingLimitWhileHidden = 6.0;
    static constexpr double minimumWindowWidth = 300;
    static constexpr double minimumWindowHeight = 200;

    SetupPermissionGuideController(platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                   QObject* parent = nullptr);
    ~SetupPermissionGuideController() override;

    void show(SetupPermissionKind permission) override;
    void close() override;

    /// The panel while a guide exists (shown or not).
    PermissionGuidePanel* panel() const { return m_panel; }
    bool isTracking() const { return m_trackingTimer.isValid(); }
    bool hasPendingPlacement() const { return m_pendingPresentation.isValid(); }
    std::optional<quint32> trackedWindowID() const { return m_trackedWindowID; }

    void schedulePlacement(double delay);
    void startTracking();
    void pauseTracking();
    /// One tracking step.
    void track();
    /// The main window: the tracked one while it still qualifies, else the best of the
    /// on-screen list. An unreadable list counts as empty.
    std::optional<SettingsWindow> settingsWindow() const;

    /// The largest qualifying window of `list` (front to back), the frontmost on equal areas:
    /// owned by one of `processIDs`, on layer 0, not reported off screen, with a number and
    /// bounds of at least 300 × 200. Entries are outside input.
    static std::optional<SettingsWindow> mainSettingsWindow(const QVariantList& list, const QSet<qint32>& processIDs);
    /// The panel's place beside the window `settings` on a screen whose visible frame is
    /// `visible`, both with a bottom-left origin (y up): below the window, else inside its lower
    /// part, else to its right, else to its left, else at the bottom of the screen.
    static QRectF frame(const QRectF& settings, const QRectF& visible);
    /// The program's icon, 32 points drawn at 64 × 64 pixels: the packaged artwork, else the
    /// application's icon image, else empty.
    static QImage appIcon(const platform::Application* application);

private:
    bool settingsIsFrontmost() const;

    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    QPointer<PermissionGuidePanel> m_panel;
    QMetaObject::Connection m_activationObserver;
    ScheduledHandle m_pendingPresentation;
    ScheduledHandle m_trackingTimer;
    std::optional<quint32> m_trackedWindowID;
    std::optional<double> m_missingWindowSince;
    std::optional<double> m_trackingStartedAt;
};

} // namespace quillora
