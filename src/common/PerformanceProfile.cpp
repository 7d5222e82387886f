/*
 * Collects timings for one keymap session at a time and writes two log records per session: a
 * start record when the keymap becomes visible and a summary when the session ends.
 * beginKeymapShow ends any running session as "replaced" and opens a new one. didShow stamps the
 * mode and visible time, writes the start record and starts a repeating main-thread timer whose
 * tick gaps become frame samples. The record methods add counts and durations only while a session
 * exists. m_lock guards the session, and records are built from a copy, or from the taken session,
 * after the lock is released.
 */
#include "common/PerformanceProfile.h"

#include "common/PerformanceLogWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillora {

namespace {

// The session intervals are for profiling; they show only when debug output of the category is switched on.
Q_LOGGING_CATEGORY(lcPerformance, "Quillora.Performance", QtInfoMsg)

const QString kSignpostName = QStringLiteral("Keymap Session");

} // namespace

// The version keeps its default when the application has none set, and build is not filled here.
PerformanceProfile::BuildInfo PerformanceProfile::BuildInfo::current()
{
    BuildInfo info;
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        info.version = version;
    info.systemVersion = QSysInfo::prettyProductName();
    return info;
}

PerformanceProfile::PerformanceProfile(Scheduler& scheduler, Clock& clock, PerformanceLogWriter& writer,
                                       BuildInfo buildInfo)
    : m_scheduler(scheduler),
      m_clock(clock),
      m_writer(writer),
      m_buildInfo(std::move(buildInfo))
{ }

// Cancelling keeps the timer's callback, which captures this, from running after destruction.
PerformanceProfile::~PerformanceProfile()
{
    m_frameTimer.cancel();
}

bool PerformanceProfile::hasSession() const
{
    std::lock_guard lock(m_lock);
    return m_session.has_value();
}

void PerformanceProfile::beginKeymapShow(bool wasWarmed)
{
    // Writes the previous session's summary with reason "replaced" and stops its timer; with no
    // session, it only stops the timer.
    endKeymapSession(QStringLiteral("replaced"));

    // The signpost id pairs this begin debug line with the matching end line in endKeymapSession.
    const quint64 signpostID = m_nextSignpostID++;
    qCDebug(lcPerformance, "begin %s %llu", qUtf8Printable(kSignpostName), static_cast<unsigned long long>(signpostID));

    Session session;
    session.id = QUuid::createUuid();
    session.startedAt = m_clock.uptime();
    session.wasWarmed = wasWarmed;
    session.signpostID = signpostID;
    session.frameIntervalsMS.reserve(frameSampleReserve);
    session.keyEventDurationsMS.reserve(keyEventReserve);
    session.previewCaptureDurationsMS.reserve(captureReserve);
    session.previewCapturePixelCounts.reserve(captureReserve);

    // The session is built before locking, so the lock is held only for the move.
    std::lock_guard lock(m_lock);
    m_session = std::move(session);
}

void PerformanceProfile::recordShowStage(const QString& stage, double duration)
{
    std::lock_guard lock(m_lock);
    // Durations arrive in seconds and are stored in milliseconds, so 0.0125 becomes 12.5. A
    // repeated stage overwrites its earlier value.
    if (m_session)
        m_session->showStagesMS[stage] = duration * 1000;
}

void PerformanceProfile::didShow(KeymapMode mode, const std::optional<platform::Screen>& screen)
{
    const double now = m_clock.uptime();
    std::optional<Session> copy;
    {
        std::lock_guard lock(m_lock);
        if (m_session) {
            m_session->mode = toString(mode);
            m_session->visibleAt = now;
            // The copy lets the start record be built and appended without holding m_lock.
            copy = m_session;
        }
    }
    if (!copy)
        return;
    // The screen's rate is rounded, so 119.88 gives 120; with no screen, 60 is assumed.
    const int fps = screen ? static_cast<int>(std::lround(screen->maximumFramesPerSecond)) : 60;
    m_writer.append(startRecord(*copy, screen, fps));
    // startFrameMonitoring aborts off the main thread, so didShow with a session must run there.
    startFrameMonitoring(fps);
}

void PerformanceProfile::recordKeyEvent(double duration)
{
    std::lock_guard lock(m_lock);
    // Key events past keyEventLimit are dropped with no flag, unlike frame samples.
    if (m_session && m_session->keyEventDurationsMS.size() < static_cast<size_t>(keyEventLimit))
        m_session->keyEventDurationsMS.push_back(duration * 1000);
}

void PerformanceProfile::recordModeChange()
{
    std::lock_guard lock(m_lock);
    if (m_session)
        ++m_session->modeChangeCount;
}

void PerformanceProfile::recordPreviewPublish()
{
    std::lock_guard lock(m_lock);
    if (m_session)
        ++m_session->previewPublishCount;
}

void PerformanceProfile::recordPreviewCapture(double duration, double pixelCount)
{
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    // Durations and pixel counts are capped separately against the same limit, so the two lists
    // can differ in length only if one was already full.
    if (m_session->previewCaptureDurationsMS.size() < static_cast<size_t>(captureLimit))
        m_session->previewCaptureDurationsMS.push_back(duration * 1000);
    if (m_session->previewCapturePixelCounts.size() < static_cast<size_t>(captureLimit))
        m_session->previewCapturePixelCounts.push_back(pixelCount);
}

void PerformanceProfile::recordPreviewCaptureFailure()
{
    std::lock_guard lock(m_lock);
    if (m_session)
        ++m_session->previewCaptureFailures;
}

void PerformanceProfile::endKeymapSession(const QString& reason)
{
    // The timer is stopped even when there is no session to end.
    stopFrameMonitoring();
    std::optional<Session> session;
    {
        std::lock_guard lock(m_lock);
        // Swapping leaves m_session empty, so a second end call finds nothing and each summary is
        // written once, while later recorders become no-ops.
        session.swap(m_session);
    }
    if (!session)
        return;
    qCDebug(lcPerformance, "end %s %llu", qUtf8Printable(kSignpostName),
            static_cast<unsigned long long>(session->signpostID));
    const double now = m_clock.uptime();
    m_writer.append(summaryRecord(*session, reason, now));
}

void PerformanceProfile::startFrameMonitoring(int refreshRate)
{
    if (!m_scheduler.isMainThread())
        qFatal("PerformanceProfile: frame monitoring must start on the main thread");
    stopFrameMonitoring();
    m_lastFrameTick = m_clock.uptime();
    // The interval follows the refresh rate but is never longer than 1/30 s: a rate of 120 gives
    // about 8.3 ms, and a rate of 24 is raised to 30, giving about 33.3 ms.
    const double interval = 1.0 / std::max(refreshRate, 30);
    m_frameTimer = m_scheduler.repeating(interval, [this] { frameTick(); });
}

void PerformanceProfile::stopFrameMonitoring()
{
    m_frameTimer.cancel();
    m_frameTimer = ScheduledHandle();
    m_lastFrameTick.reset();
}

void PerformanceProfile::frameTick()
{
    const double now = m_clock.uptime();
    // When the last tick was reset, this tick only restarts the measurement and yields no sample.
    if (!m_lastFrameTick) {
        m_lastFrameTick = now;
        return;
    }
    // The gap since the previous tick in milliseconds, so ticks at 10.000 s and 10.030 s give 30.
    const double sample = (now - *m_lastFrameTick) * 1000;
    m_lastFrameTick = now;
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    // Once frameSampleLimit samples exist, later ones are discarded and the summary reports
    // frame_samples_truncated.
    if (m_session->frameIntervalsMS.size() >= static_cast<size_t>(frameSampleLimit))
        m_session->frameSamplesTruncated = true;
    else
        m_session->frameIntervalsMS.push_back(sample);
}

double PerformanceProfile::roundedToTwoDecimals(double value)
{
    // For example, 3.14159 becomes 3.14.
    return std::round(value * 100) / 100;
}

double PerformanceProfile::percentile(double fraction, const std::vector<double>& sorted)
{
    if (sorted.empty())
        return 0;
    // Picks a zero-based nearest rank. With 10 sorted values, p95 picks llround(9 × 0.95) =
    // llround(8.55) = 9, the largest, and p50 picks llround(4.5) = 5. The clamp keeps the index in
    // range for any fraction.
    const auto last = static_cast<long long>(sorted.size()) - 1;
    const long long index = std::clamp(std::llround(static_cast<double>(last) * fraction), 0LL, last);
    return sorted[static_cast<size_t>(index)];
}

// values is taken by value and sorted here, so the session's vectors stay in arrival order. An
// empty list adds no keys, so a summary can lack a whole prefix's fields.
void PerformanceProfile::addStatistics(std::vector<double> values, const QString& prefix, QVariantMap& record)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    record.insert(prefix + QStringLiteral("_count"), static_cast<qint64>(values.size()));
    record.insert(prefix + QStringLiteral("_average"), roundedToTwoDecimals(sum / static_cast<double>(values.size())));
    record.insert(prefix + QStringLiteral("_p50"), roundedToTwoDecimals(percentile(0.5, values)));
    record.insert(prefix + QStringLiteral("_p95"), roundedToTwoDecimals(percentile(0.95, values)));
    record.insert(prefix + QStringLiteral("_p99"), roundedToTwoDecimals(percentile(0.99, values)));
    record.insert(prefix + QStringLiteral("_max"), roundedToTwoDecimals(values.back()));
}

QString PerformanceProfile::timestamp() const
{
    // Wall time in seconds is floored to whole milliseconds and formatted as an ISO date in UTC.
    const auto msecs = static_cast<qint64>(std::floor(m_clock.wallTime() * 1000));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODate);
}

QVariantMap PerformanceProfile::startRecord(const Session& session, const std::optional<platform::Screen>& screen,
                                            int fps) const
{
    QVariantMap record;
    record.insert(QStringLiteral("event"), QStringLiteral("keymap_session_start"));
    record.insert(QStringLiteral("session_id"), session.id.toString(QUuid::WithoutBraces).toUpper());
    record.insert(QStringLiteral("timestamp"), timestamp());
    record.insert(QStringLiteral("version"), m_buildInfo.version);
    record.insert(QStringLiteral("build"), m_buildInfo.build);
    // The system's product name is stored under the key "macos" whatever the platform.
    record.insert(QStringLiteral("macos"), m_buildInfo.systemVersion);
    record.insert(QStringLiteral("mode"), session.mode);
    record.insert(QStringLiteral("was_warmed"), session.wasWarmed);
    if (screen) {
        record.insert(QStringLiteral("display_width_points"), screen->frame.width());
        record.insert(QStringLiteral("display_height_points"), screen->frame.height());
        record.insert(QStringLiteral("display_scale"), screen->backingScaleFactor);
    } else {
        // With no screen, the size is written as zero and the scale as 1, both as integers.
        record.insert(QStringLiteral("display_width_points"), qint64(0));
        record.insert(QStringLiteral("display_height_points"), qint64(0));
        record.insert(QStringLiteral("display_scale"), qint64(1));
    }
    record.insert(QStringLiteral("display_max_fps"), qint64(fps));
    return record;
}

QVariantMap PerformanceProfile::summaryRecord(const Session& session, const QString& reason, double now) const
{
    QVariantMap record;
    record.insert(QStringLiteral("event"), QStringLiteral("keymap_session_summary"));
    record.insert(QStringLiteral("session_id"), session.id.toString(QUuid::WithoutBraces).toUpper());
    record.insert(QStringLiteral("timestamp"), timestamp());
    record.insert(QStringLiteral("reason"), reason);
    record.insert(QStringLiteral("mode"), session.mode);
    record.insert(QStringLiteral("was_warmed"), session.wasWarmed);
    // Session time counts from beginKeymapShow, and visible time from didShow. Visible time is
    // zero when didShow never ran, for example when a session is replaced first.
    record.insert(QStringLiteral("session_duration_ms"), (now - session.startedAt) * 1000);
    if (session.visibleAt)
        record.insert(QStringLiteral("visible_duration_ms"), (now - *session.visibleAt) * 1000);
    else
        record.insert(QStringLiteral("visible_duration_ms"), qint64(0));
    record.insert(QStringLiteral("mode_change_count"), session.modeChangeCount);
    record.insert(QStringLiteral("preview_publish_count"), session.previewPublishCount);
    record.insert(QStringLiteral("preview_capture_failure_count"), session.previewCaptureFailures);
    record.insert(QStringLiteral("frame_sample_count"), static_cast<qint64>(session.frameIntervalsMS.size()));
    record.insert(QStringLiteral("frame_samples_truncated"), session.frameSamplesTruncated);

    for (const auto& [stage, milliseconds] : session.showStagesMS)
        record.insert(QStringLiteral("show_") + stage + QStringLiteral("_ms"), roundedToTwoDecimals(milliseconds));

    addStatistics(session.frameIntervalsMS, QStringLiteral("main_tick_ms"), record);
    // Counts intervals strictly above the limit, so a sample of exactly 25 ms is not counted in
    // the over-25 field.
    const auto countOver = [&](double limit) {
        return static_cast<qint64>(std::count_if(session.frameIntervalsMS.begin(), session.frameIntervalsMS.end(),
                                                 [limit](double sample) { return sample > limit; }));
    };
    record.insert(QStringLiteral("main_tick_over_25ms_count"), countOver(25));
    record.insert(QStringLiteral("main_tick_over_50ms_count"), countOver(50));
    record.insert(QStringLiteral("main_tick_over_100ms_count"), countOver(100));

    addStatistics(session.keyEventDurationsMS, QStringLiteral("key_handler_ms"), record);
    addStatistics(session.previewCaptureDurationsMS, QStringLiteral("preview_capture_ms"), record);
    std::vector<double> megapixels;
    megapixels.reserve(session.previewCapturePixelCounts.size());
    for (double pixels : session.previewCapturePixelCounts)
        megapixels.push_back(pixels / 1'000'000);
    addStatistics(std::move(megapixels), QStringLiteral("preview_megapixels"), record);
    return record;
}

} // namespace quillora
