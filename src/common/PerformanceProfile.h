#pragma once

#include "base/Scheduler.h"
#include "common/KeymapMode.h"
#include "platform/Types.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillora {

class PerformanceLogWriter;

/// Recorder of one Keymap session at a time, from the moment the Keymap starts to show until it
/// hides: the stages of showing, the main thread's tick intervals while the panel is visible, the
/// Keymap's own key handling, mode changes, preview publishing and window captures. Each session
/// writes two records to the performance log: "keymap_session_start" when the panel becomes visible
/// and "keymap_session_summary" when the session ends.
///
/// Every recording call may come from any thread and does nothing while no session is open.
/// `beginKeymapShow`, `didShow` and `endKeymapSession` belong to the main thread, which also owns
/// the tick monitor. Lists are capped, so a long session costs bounded memory and work.
class PerformanceProfile {
public:
    static constexpr int frameSampleLimit = 7200;
    static constexpr int frameSampleReserve = 1200;
    static constexpr int keyEventLimit = 1024;
    static constexpr int keyEventReserve = 64;
    static constexpr int captureLimit = 1024;
    static constexpr int captureReserve = 32;

    /// What the start record says about the program and the system.
    struct BuildInfo {
        QString version = QStringLiteral("development");
        QString build = QStringLiteral("development");
        QString systemVersion;

        /// This program's version (else "development") and the system's human-readable version.
        static BuildInfo current();

        bool operator==(const BuildInfo&) const = default;
    };

    PerformanceProfile(Scheduler& scheduler, Clock& clock, PerformanceLogWriter& writer,
                       BuildInfo buildInfo = BuildInfo::current());
    ~PerformanceProfile();

    PerformanceProfile(const PerformanceProfile&) = delete;
    PerformanceProfile& operator=(const PerformanceProfile&) = delete;

    /// A Keymap show starts; a session still open is ended first with the reason "replaced".
    /// `wasWarmed`: the panel already existed. Main thread.
    void beginKeymapShow(bool wasWarmed);
    /// One stage of showing took `duration` seconds; a second value for a stage replaces the first.
    void recordShowStage(const QString& stage, double duration);
    /// The panel became visible in `mode` on `screen` (none: unknown). Writes the start record and
    /// starts sampling main-thread ticks at the screen's rate (at least 30 per second). Main thread.
    void didShow(KeymapMode mode, const std::optional<platform::Screen>& screen);
    /// Handling one key event took `duration` seconds.
    void recordKeyEvent(double duration);
    void recordModeChange();
    void recordPreviewPublish();
    /// A window capture took `duration` seconds and produced `pixelCount` (width × height) pixels.
    void recordPreviewCapture(double duration, double pixelCount);
    void recordPreviewCaptureFailure();
    /// Ends the session (if one is open) and writes its summary with `reason`. Main thread.
    void endKeymapSession(const QString& reason);

    bool hasSession() const;

    /// Rounds to two decimals, halves away from zero.
    static double roundedToTwoDecimals(double value);
    /// The value at `fraction` of `sorted` (ascending, not empty): index (n − 1) × fraction rounded
    /// halves away from zero, kept within the list.
    static double percentile(double fraction, const std::vector<double>& sorted);
    /// Adds prefix + "_count", "_average", "_p50", "_p95", "_p99" and "_max" for `values`; nothing
    /// for an empty list.
    static void addStatistics(std::vector<double> values, const QString& prefix, QVariantMap& record);

private:
    struct Session {
        QUuid id;
        double startedAt = 0;
        bool wasWarmed = false;
        quint64 signpostID = 0;
        QString mode = QStringLiteral("unknown");
        std::map<QString, double> showStagesMS;
        std::optional<double> visibleAt;
        std::vector<double> frameIntervalsMS;
        bool frameSamplesTruncated = false;
        std::vector<double> keyEventDurationsMS;
        qint64 modeChangeCount = 0;
        std::vector<double> previewCaptureDurationsMS;
        std::vector<double> previewCapturePixelCounts;
        qint64 previewCaptureFailures = 0;
        qint64 previewPublishCount = 0;
    };

    void startFrameMonitoring(int refreshRate);
    void stopFrameMonitoring();
    void frameTick();
    QString timestamp() const;
    QVariantMap startRecord(const Session& session, const std::optional<platform::Screen>& screen, int fps) const;
    QVariantMap summaryRecord(const Session& session, const QString& reason, double now) const;

    Scheduler& m_scheduler;
    Clock& m_clock;
    PerformanceLogWriter& m_writer;
    BuildInfo m_buildInfo;

    mutable std::mutex m_lock; // guards m_session alone
    std::optional<Session> m_session;

    // Main thread only.
    ScheduledHandle m_frameTimer;
    std::optional<double> m_lastFrameTick;
    quint64 m_nextSignpostID = 1;
};

} // namespace quillora
