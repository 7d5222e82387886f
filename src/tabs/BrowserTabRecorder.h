#pragma once

#include "base/Scheduler.h"
#include "platform/Types.h"
#include "tabs/BrowserTabActivity.h"
#include "tabs/SupportedBrowser.h"

#include <QList>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>

namespace quillora {

class BrowserTabPreviewPlanner;
struct BrowserTabStoreState;

namespace platform {
class WindowServer;
}

/// Keeps the tab recency order current in the background: follows application activations and
/// terminations, and while a supported browser is frontmost polls its front tab. A new front tab
/// counts as used at once (from the cached tabs) and, once it stayed for the settle delay, the
/// browser is read in full. Main thread; the reads run on the scripting queue.
class BrowserTabRecorder : public QObject {
public:
    BrowserTabRecorder(BrowserTabStoreState& state, BrowserTabPreviewPlanner& previews);

    /// "<window number>|<window name>" of the front ordinary window (layer 0) that `processID`
    /// owns in the on-screen list, front to back; a missing number reads as 0, a missing name as
    /// empty. None when the process shows no such window or the list cannot be read. A change
    /// means the user went to another window or the front window's title changed.
    static std::optional<QString> frontWindowSignature(const platform::WindowServer& windowServer,
                                                       platform::ProcessID processID);

    /// Starts following the workspace; starting twice is harmless.
    void startMonitoring();
    /// Stops following the workspace and the recorder. Idempotent.
    void stopMonitoring();
    bool isMonitoring() const { return m_isMonitoring; }

    /// Reads `browser` in full on the scripting queue, unless a read is under way, a presentation
    /// runs or the browser quit; the answer refreshes the cached tabs and the recency order.
    void record(const SupportedBrowser& browser, const platform::RunningApplication& application);
    /// Cancels the settle delay before a full read (a presentation reads the browsers itself).
    void cancelPendingRead();
    /// The next poll sees the front window as new (after a switch or a close).
    void forgetFrontWindow() { m_recorder.signature.reset(); }

private:
    struct RecorderState {
        std::optional<ScheduledHandle> timer;
        std::optional<SupportedBrowser> browser;
        std::optional<platform::RunningApplication> application;
        std::optional<QString> signature;
        /// Uptime of the latest full read started.
        double lastRecordedAt = -std::numeric_limits<double>::infinity();
        /// The settle delay before a new front tab is read.
        std::optional<ScheduledHandle> pendingWorkItem;
        bool isRecording = false;
        std::optional<BrowserTabActivity> activity;
        bool isCheckingActivity = false;
    };

    void handleActivation(const std::optional<platform::RunningApplication>& application);
    void handleTermination(const platform::RunningApplication& application);
    void startRecorder(const SupportedBrowser& browser, const platform::RunningApplication& application);
    void beginPolling(const SupportedBrowser& browser, const platform::RunningApplication& application);
    void pollRecorder();
    void applyRecorderActivity(const std::optional<BrowserTabActivity>& activity, const SupportedBrowser& browser,
                               const platform::RunningApplication& application);
    void stopRecorder();

    BrowserTabStoreState& m_state;
    BrowserTabPreviewPlanner& m_previews;
    bool m_isMonitoring = false;
    QList<QMetaObject::Connection> m_workspaceConnections;
    RecorderState m_recorder;
    quint64 m_recorderGeneration = 0;
    double m_recorderPollInterval = 1.0;
    double m_recorderSettleDelay = 0.8;
    double m_recorderRefreshInterval = 20.0;
    /// Leaving a browser reads it once more, unless the last read started at most this long ago.
    static constexpr double leaveRecordInterval = 2.0;
};

} // namespace quillora
