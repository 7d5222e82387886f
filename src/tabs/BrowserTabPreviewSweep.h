#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/SupportedBrowser.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class KeymapWindowProvider;
class WorkQueue;

/// Captures browser tabs that are not on screen: one target at a time it selects the tab in its
/// window by an Apple event, waits until the browser has painted it, captures the window and
/// hands the picture over; at the end, or when cancelled, it selects again in every window it
/// touched the tab that was active there before.
///
/// All of its state lives on the scripting queue, where it holds the queue for one short step at
/// a time and waits between steps with timed posts, so other scripting work runs in between. The
/// callbacks and a cancel's completion run on the main thread. Queued steps hold the sweep, so it
/// lives until its chain has run out; create it with `create`.
class BrowserTabPreviewSweep : public std::enable_shared_from_this<BrowserTabPreviewSweep> {
public:
    struct Progress {
        int completed = 0;
        int total = 0;

        bool operator==(const Progress&) const = default;
    };

    struct Target {
        BrowserTab tab;
        SupportedBrowser browser;
        platform::ProcessID processID = 0;
        /// The window-server number of the tab's window, for the capture.
        quint32 captureWindowID = 0;
        /// 1-based index of the tab that was active in the window when the sweep was planned:
        /// the window goes back to it.
        int originalTabIndex = 1;

        bool operator==(const Target&) const = default;
    };

    /// 16 × 12 bytes of grey, row after row; empty when none could be made.
    using Fingerprint = QByteArray;

    using CaptureHandler = std::function<void(const BrowserTab&, const QImage&)>;
    using ProgressHandler = std::function<void(const Progress&)>;
    using FinishHandler = std::function<void()>;

    static constexpr int fingerprintWidth = 16;
    static constexpr int fingerprintHeight = 12;
    /// The share of a capture's height dropped from the top before fingerprinting: the browser's
    /// own toolbar looks the same on every tab.
    static constexpr double fingerprintTopCut = 0.22;
    /// Mean byte difference below which two fingerprints show the same picture.
    static constexpr double similarityThreshold = 1.5;
    /// Seconds waited after a capture that still showed the window's previous picture.
    static constexpr double retryDelay = 0.5;
    /// Seconds between painting the selected tab and capturing it, by family.
    static constexpr double chromiumSettleDelay = 0.2;
    static constexpr double safariSettleDelay = 0.45;

    /// Captures go through `windows` (`KeymapWindowProvider::previewImage`), and events through a
    /// copy of `scripting` on its queue. `windows` must outlive every step that runs: its owner
    /// stops the scripting queue (`WorkQueue::stop`) before it destroys `windows`, which drops
    /// the steps still queued or delayed.
    static std::shared_ptr<BrowserTabPreviewSweep> create(const BrowserTabScripting& scripting,
                                                          const KeymapWindowProvider& windows, QList<Target> targets,
                                                          const QSizeF& previewSize, CaptureHandler onCapture,
                                                          ProgressHandler onProgress, FinishHandler onFinish);

    /// "<bundle identifier>|<window id>": one browser window.
    static QString windowKey(const BrowserTab& tab);

    /// Queues a progress report (0 of the targets) and the first target. Call once; any thread.
    void start();
    /// Queues the stop: the first cancel restores every touched window except `keepingWindowKey`
    /// (which stays on the tab the sweep last selected there); then `completion`, when given, runs
    /// on the main thread, also when the sweep had stopped already. A cancelled sweep never
    /// calls `onFinish`. Any thread.
    void cancel(const std::optional<QString>& keepingWindowKey, std::function<void()> completion = {});

    /// The capture below its top 22 %, shrunk to 16 × 12 grey.
    static Fingerprint fingerprint(const QImage& image);
    /// False when `a` is empty or the lengths differ; else whether the mean byte difference is
    /// below `similarityThreshold`.
    static bool isSimilar(const Fingerprint& a, const Fingerprint& b);

    const QList<Target>& targets() const { return m_targets; }
    double maximumLoadingWait() const { return m_maximumLoadingWait; }
    double loadingPollInterval() const { return m_loadingPollInterval; }

private:
    BrowserTabPreviewSweep(const BrowserTabScripting& scripting, const KeymapWindowProvider& windows,
                           QList<Target> targets, const QSizeF& previewSize, CaptureHandler onCapture,
                           ProgressHandler onProgress, FinishHandler onFinish);

    void runNext();
    void reportProgress();
    void advance();
    void waitForPaint(const Target& target, double waited);
    void capture(const Target& target, bool isRetry);
    void restoreTabs(const std::optional<QString>& except);
    /// Selects the tab at `tabIndex` in the target's window; false when nothing could be sent or
    /// the event failed. Stops the process off the scripting queue.
    bool select(const Target& target, qint64 tabIndex) const;
    std::optional<bool> isLoading(const Target& target) const;
    std::optional<QImage> captureWindow(const Target& target) const;
    /// Runs `work` on the main thread.
    void toMain(std::function<void()> work) const;
    /// Queues `step` on the scripting queue, after `seconds` when above 0.
    void queueStep(double seconds, std::function<void(BrowserTabPreviewSweep&)> step);

    /// A copy: the store that made the sweep may be gone before the last queued step runs.
    const BrowserTabScripting m_scripting;
    const KeymapWindowProvider& m_windows;
    WorkQueue& m_queue;
    const QList<Target> m_targets;
    const QSizeF m_previewSize;
    const CaptureHandler m_onCapture;
    const ProgressHandler m_onProgress;
    const FinishHandler m_onFinish;
    qsizetype m_nextIndex = 0;
    bool m_isStopped = false;
    QHash<QString, Target> m_touchedWindows;
    QHash<QString, Fingerprint> m_lastFingerprint;
    const double m_maximumLoadingWait = 1.5;
    const double m_loadingPollInterval = 0.15;
};

} // namespace quillora
