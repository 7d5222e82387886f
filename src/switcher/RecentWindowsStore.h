#pragma once

#include "base/CancellationToken.h"
#include "base/LruCache.h"
#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "platform/Types.h"
#include "switcher/RecentItemOrder.h"
#include "switcher/RecentWindow.h"
#include "switcher/WindowSwitcherDirection.h"
#include "switcher/WindowSwitcherPresentationCatalog.h"
#include "switcher/WindowSwitcherSelectionState.h"
#include "windows/RunningApplicationState.h"
#include "windows/WindowDiscoveryProvider.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace quillora {

class ActiveWindowEventMonitor;
class AppStore;
class KeymapWindowProvider;

namespace platform {
struct Platform;
}

/// The model behind the window switcher: the switchable windows of all regular applications in
/// most-recently-used order, the selected window, the window previews and the load state the
/// switcher shows. A presentation runs from `prepare` to `finishPresentation`; the list, its
/// previews and the recency order outlive it, so the next one opens at once with what is known
/// while a fresh list is read. Monitoring (an `ActiveWindowEventMonitor`) keeps the list fresh
/// while global input runs, independently of presentations.
///
/// Only the store writes its published state. Main thread only; window lists are read on the
/// discovery queue and previews captured on the preview queue, and their results come back to
/// the main thread.
class RecentWindowsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quillora::RecentWindow> windows READ windows NOTIFY windowsChanged)
    Q_PROPERTY(QHash<quint32, QImage> previewImages READ previewImages NOTIFY previewImagesChanged)
    Q_PROPERTY(std::optional<quint32> selectedWindowID READ selectedWindowID NOTIFY selectedWindowIDChanged)
    Q_PROPERTY(quillora::RecentWindowsStore::LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(bool hasScreenCaptureAccess READ hasScreenCaptureAccess NOTIFY hasScreenCaptureAccessChanged)

public:
    /// What the switcher's rail shows while it has no cards, or that it has some. Never back to
    /// `idle` once a presentation was prepared.
    enum class LoadState {
        /// Nothing prepared since the store was made.
        idle,
        /// Prepared with Accessibility granted; no window known yet.
        loading,
        /// At least one window is shown.
        ready,
        /// Accessibility is not granted: no window can be listed.
        missingAccessibility,
        /// The latest list has no window.
        empty,
    };
    Q_ENUM(LoadState)

    static constexpr const char* discoveryQueueLabel = "Quillora.WindowSwitcher.Discovery";
    static constexpr const char* previewQueueLabel = "Quillora.WindowSwitcher.Previews";
    /// Previews captured at the same time, at most.
    static constexpr int previewQueueWidth = 3;
    static constexpr qsizetype previewCacheCountLimit = 64;
    /// 96 MiB.
    static constexpr qint64 previewCacheCostLimit = 0x6000000;
    /// Seconds after which a cached preview is captured again.
    static constexpr double previewRefreshInterval = 5;
    /// The largest picture asked of the window service.
    static constexpr QSizeF previewMaximumSize{760, 480};
    /// Seconds between `activate` and the raise: the switcher's panel is gone by then, so the
    /// raised window gets the keyboard focus rather than losing it to the closing panel.
    static constexpr double activationDelay = 0.04;
    /// Seconds of uptime a window may be missing from the lists before the recency order
    /// forgets it: a window that is gone only briefly (a Space change, a relaunch) keeps its place.
    static constexpr double recentOrderGracePeriod = 30;

    /// `centerPointerOnSwitch` is asked at each activation whether to centre the pointer on the
    /// activated window. `windowProvider` is the program's one window service. Every argument
    /// outlives the store.
    RecentWindowsStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch, platform::Platform& platform,
                       Scheduler& scheduler, const Clock& clock, KeymapWindowProvider& windowProvider,
                       WorkQueue::Mode queueMode = WorkQueue::Mode::Threads, QObject* parent = nullptr);
    /// Stops the monitor and drops queued preview work.
    ~RecentWindowsStore() override;

    RecentWindowsStore(const RecentWindowsStore&) = delete;
    RecentWindowsStore& operator=(const RecentWindowsStore&) = delete;

    /// The windows shown, most recently used first.
    const QList<RecentWindow>& windows() const { return m_windows; }
    /// Preview images by window number.
    const QHash<quint32, QImage>& previewImages() const { return m_previewImages; }
    std::optional<quint32> selectedWindowID() const { return m_selectedWindowID; }
    LoadState loadState() const { return m_loadState; }
    /// Whether Screen Recording was granted at the last test; previews are captured only then.
    bool hasScreenCaptureAccess() const { return m_hasScreenCaptureAccess; }

    /// The first shown window with `selectedWindowID`; none without one.
    std::optional<RecentWindow> selectedWindow() const;
    /// The window that was active when the presentation was prepared; when it is also the
    /// selection, committing has nothing to switch to.
    std::optional<quint32> activeWindowIDForPresentation() const { return m_activeWindowIDForPresentation; }

    /// Switches monitoring on: one monitor, whose first refresh comes on the next main-queue turn.
    /// Nothing when already on.
    void startMonitoring();
    /// Stops preview work (every time) and, when monitoring is on, the monitor, which is dropped.
    /// The published state stays as it is.
    void stopMonitoring();

    /// Begins a presentation: +1 for a forward keyboard presentation, -1 for a backward one, 0
    /// for the trackpad. Publishes the cached list with its selection at once (when Accessibility
    /// is granted), then asks for a fresh list, starting monitoring when it is off.
    void prepare(int selectionOffset);
    /// Moves the selection one step (wrapping in keyboard use).
    void cycleSelection(WindowSwitcherDirection direction);
    /// Selects the shown window with that number; an unknown number changes and publishes nothing.
    void select(quint32 windowID);
    /// Selects the card `offset` cards from the first (clamped to the list), or, before any
    /// window is known, keeps the offset for the list to come. True when the selection moved to
    /// another window.
    bool selectGestureOffset(int offset);
    /// Switches to `window`: makes it the most recent at once and raises it `activationDelay`
    /// seconds later, centring the pointer on it when the setting says so now. False, and
    /// nothing else, when its application has quit.
    bool activate(const RecentWindow& window);
    /// Ends the presentation: preview capture stops, the selection and the kept card order go;
    /// the list, its previews and the recency order stay. Monitoring goes on.
    void finishPresentation();

    // The state behind the published properties, for the switcher's views and for diagnosis.
    bool isMonitoring() const { return m_isMonitoring; }
    /// Present while monitoring.
    const ActiveWindowEventMonitor* activeWindowEventMonitor() const { return m_activeWindowEventMonitor.get(); }
    bool isPreviewCaptureEnabled() const { return m_isPreviewCaptureEnabled; }
    /// Raised whenever preview capture is switched on or off; captures of an older generation
    /// are dropped.
    quint64 previewCaptureGeneration() const { return m_previewCaptureGeneration; }
    /// The token the preview queue's operations run under; cancelled (and replaced) whenever
    /// preview work stops, which drops every operation not yet started.
    CancellationToken previewWorkToken() const { return m_previewWorkToken; }
    const WindowSwitcherSelectionState& selection() const { return m_selection; }
    const WindowSwitcherPresentationCatalog<quint32>& presentationCatalog() const { return m_presentationCatalog; }
    const RecentItemOrder<quint32>& recentOrder() const { return m_recentOrder; }
    std::optional<platform::ProcessID> presentationProcessID() const { return m_presentationProcessID; }
    bool isAwaitingPresentationSnapshot() const { return m_isAwaitingPresentationSnapshot; }
    /// A read is running or waiting on the discovery queue, and another one is wanted after it.
    bool isMonitorRefreshInFlight() const { return m_monitorRefreshInFlight; }
    bool isMonitorRefreshPending() const { return m_monitorRefreshPending; }
    /// Where window lists are read ("Quillora.WindowSwitcher.Discovery", serial).
    WorkQueue& discoveryQueue() { return m_discoveryQueue; }
    /// Where previews are captured ("Quillora.WindowSwitcher.Previews", three at a time).
    WorkQueue& previewQueue() { return m_previewQueue; }

    /// The rank of a window the window server does not list: behind every listed one.
    static constexpr qint64 unlistedRank = std::numeric_limits<qint64>::max();
    /// A window of a list being read, with its position in the window server's front-to-back list.
    struct RankedWindow {
        qint64 rank = unlistedRank;
        RecentWindow window;
    };
    /// Front to back: by rank, then by application name, then by title, both compared as the
    /// user's language sorts them, ignoring case; windows equal in all three keep their order.
    static QList<RecentWindow> frontToBack(QList<RankedWindow> windows);

    /// Reads a fresh list of the switchable windows of every regular running application, front
    /// to back: by the window server's position (windows it does not list go last), then by
    /// application name and title, ignoring case. `installedApps` resolve the running
    /// applications; a window without a window-server number is left out, as is a window only
    /// the window server knows that cannot be captured. Reads no state of the store, only the
    /// workspace, the window server and Accessibility; slow, so it runs on the discovery queue
    /// (any thread will do).
    QList<RecentWindow> discoverWindows(const QList<ApplicationItem>& installedApps) const;

    /// Merges a freshly read list (front to back) into the shown one: the active window becomes
    /// the most recent, windows missing for `recentOrderGracePeriod` are forgotten, the list is
    /// put in recency order (or kept in the presented order while the switcher shows), and it is
    /// published with its previews and selection only when a shown field changed. Where a
    /// number occurs twice, its first window counts. The refresh calls it with every list it
    /// reads. Main thread.
    void applyMonitorSnapshot(const QList<RecentWindow>& snapshot);

Q_SIGNALS:
    void windowsChanged(const QList<quillora::RecentWindow>& windows);
    void previewImagesChanged(const QHash<quint32, QImage>& previewImages);
    /// Emitted on every publication of the selection, also when the window stays the same.
    void selectedWindowIDChanged(std::optional<quint32> selectedWindowID);
    void loadStateChanged(quillora::RecentWindowsStore::LoadState loadState);
    void hasScreenCaptureAccessChanged(bool hasScreenCaptureAccess);

private:
    void publishSelection();
    void setSelectedWindowID(std::optional<quint32> windowID);
    void setLoadState(LoadState state);
    void setHasScreenCaptureAccess(bool granted);
    /// Raises the capture generation, switches capture off and drops queued and in-flight preview work.
    void stopPreviewCapture();

    /// Reads a fresh list on the discovery queue and merges it on the main thread; at most one
    /// read runs, and requests made meanwhile collapse into one more read after it.
    void requestMonitorRefresh();
    /// The number of the application's front window: the window service's answer, else one of
    /// its shown windows (the only one, or the front on-screen one).
    std::optional<quint32> frontmostWindowID(const std::optional<platform::RunningApplication>& application) const;
    /// Records the frontmost application's active window in `snapshot` as the most recent; during
    /// a presentation only for the first list after prepare.
    void observeActiveWindow(const QList<RecentWindow>& snapshot);
    /// Whether `windows` equals `list` in every field the switcher shows or keys previews by.
    bool matchesSnapshot(const QList<RecentWindow>& list) const;
    /// Moves the window active at prepare to the front of the cached list and the recency order.
    void promoteActiveWindowInCachedSnapshot();
    /// Queues a capture for each window of `windows` (the selected one first) that has no cached
    /// picture, or, with `refreshCachedImages`, whose picture is `previewRefreshInterval` old;
    /// at most one capture per preview key is in flight. Only while capture is enabled and
    /// Screen Recording was granted at the last test.
    void schedulePreviewRefresh(const QList<RecentWindow>& windows, bool refreshCachedImages);
    /// One capture on the preview queue, whose clean-up removes `token` after it, cancelled or not.
    void queuePreviewCapture(const RecentWindow& window, const QString& key, const QUuid& token, quint64 generation);
    /// Takes a captured picture when the request is still current and the number still has `key`.
    void deliverPreview(const RecentWindow& window, const QString& key, const QUuid& token, quint64 generation,
                        const QImage& picture);

    // Published.
    QList<RecentWindow> m_windows;
    QHash<quint32, QImage> m_previewImages;
    std::optional<quint32> m_selectedWindowID;
    LoadState m_loadState = LoadState::idle;
    bool m_hasScreenCaptureAccess = false;

    AppStore& m_appStore;
    const std::function<bool()> m_centerPointerOnSwitch;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    KeymapWindowProvider& m_windowProvider;
    RunningApplicationState m_applications;
    // What a read on the discovery queue uses is declared before the queue, whose destruction
    // waits for a running read.
    WindowDiscoveryProvider m_discovery;
    WorkQueue m_discoveryQueue;
    /// Cancelled (and replaced) when monitoring stops: a read of the stopped monitoring is
    /// dropped, even when monitoring has started again by the time it arrives.
    CancellationToken m_discoveryToken;
    WorkQueue m_previewQueue;
    CancellationToken m_previewWorkToken;
    /// Pictures are stored without a cost, so only the count limit evicts.
    LruCache<QString, QImage> m_previewCache{previewCacheCountLimit, previewCacheCostLimit};
    std::unique_ptr<ActiveWindowEventMonitor> m_activeWindowEventMonitor;
    bool m_isMonitoring = false;
    bool m_monitorRefreshInFlight = false;
    bool m_monitorRefreshPending = false;
    bool m_isPreviewCaptureEnabled = false;
    quint64 m_previewCaptureGeneration = 0;
    /// Wall time of the last capture, by preview key.
    QHash<QString, double> m_previewLastCapturedAt;
    /// The one capture in flight per preview key.
    QHash<QString, QUuid> m_previewRequestsInFlight;
    WindowSwitcherSelectionState m_selection;
    WindowSwitcherPresentationCatalog<quint32> m_presentationCatalog;
    RecentItemOrder<quint32> m_recentOrder;
    std::optional<quint32> m_activeWindowIDForPresentation;
    std::optional<platform::ProcessID> m_presentationProcessID;
    bool m_isAwaitingPresentationSnapshot = false;
};

} // namespace quillora
