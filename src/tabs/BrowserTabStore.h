#pragma once

#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "platform/Types.h"
#include "tabs/BrowserTabActivity.h"
#include "tabs/BrowserTabDomainSection.h"
#include "tabs/BrowserTabFilter.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabPreview.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabPreviewSweep.h"
#include "tabs/BrowserTabRecency.h"
#include "tabs/BrowserTabResidency.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/BrowserTabSection.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"
#include "tabs/SupportedBrowser.h"
#include "windows/DiscoveredWindow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>

namespace quillora {

class AppStore;
class ApplicationActivation;
class Clock;
class KeymapWindowProvider;
struct WindowSwitcherTextInput;

namespace platform {
struct Platform;
class WindowServer;
} // namespace platform

/// The tab switcher's model: the tabs of the presented browsers, the search and selection over
/// them, and what the panel shows instead of cards while the browsers are read. Main thread only;
/// Apple events run on the scripting queue and their answers come back on the main thread, each
/// tagged with the presentation that asked, so that an answer arriving after the panel closed (or
/// reopened) only refreshes the per-browser caches.
class BrowserTabStore : public QObject {
    Q_OBJECT
public:
    /// One browser read in full: its windows as sections, and the window-server window of each
    /// scripted window that could be paired, keyed by the browser's window id.
    struct Snapshot {
        BrowserTabScriptingResult<QList<BrowserTabSection>> sections;
        /// Empty when `sections` failed.
        QHash<QString, DiscoveredWindow> windows;
    };

    /// What the panel shows as a whole, by precedence (see `updateLoadState`).
    enum class LoadState { idle, loading, ready, empty, noBrowser, automationDenied, failed };

    /// A presented browser as the panel names it.
    struct BrowserInfo {
        QString name;
        /// Null when the application has no icon.
        QImage icon;

        bool operator==(const BrowserInfo&) const = default;
    };

    /// What the store needs of the process. The scripting queue belongs to the store's owner (it
    /// is shared with the tab previews); `queueMode` applies to the queues the store makes itself.
    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        Clock& clock;
        /// "Quillora.BrowserTabs.Scripting", width 1.
        WorkQueue& scriptingQueue;
        WorkQueue::Mode queueMode = WorkQueue::Mode::Threads;
        /// The process's window activation road and application activation, which a switch
        /// brings the tab's window forward with. A store without them brings nothing forward.
        KeymapWindowProvider* windowProvider = nullptr;
        ApplicationActivation* applicationActivation = nullptr;
        /// The preview cache's folder: unset for its default folder, an empty text for memory
        /// alone (tests give a temporary folder).
        std::optional<QString> previewDirectory = std::nullopt;
        /// Where web pictures are fetched from; unset for real HTTP (the simulated desktop serves
        /// its pages itself). Must outlive the store.
        BrowserTabWebTransport* webTransport = nullptr;
    };

    /// Tolerance in points of the pairing by bounds: what a browser reports and what the window
    /// server lists differ by a few points of framing.
    static constexpr double windowMatchTolerance = 6;

    static constexpr const char* captureQueueLabel = "Quillora.BrowserTabs.Capture";
    static constexpr const char* pinyinQueueLabel = "Quillora.BrowserTabs.Pinyin";

    /// Starts nothing: no observer, timer or read runs until a presentation (or monitoring).
    BrowserTabStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                    std::function<bool()> backgroundCaptureEnabled, std::function<bool()> webPreviewsEnabled,
                    const Services& services, QObject* parent = nullptr);
    ~BrowserTabStore() override;

    /// Reads every window and tab of the browser running as `processID` and pairs the windows with
    /// the window server's. `notRunning`, with nothing sent, when that process is not a running
    /// regular application with exactly the browser's bundle identifier (a process id may by now
    /// belong to another application); a scripting failure is returned as it came. Touches no
    /// store state. Runs on the scripting queue (stops the process anywhere else) and blocks
    /// while the browser answers.
    static Snapshot loadSnapshot(const BrowserTabScripting& scripting, const platform::Platform& platform,
                                 const SupportedBrowser& browser, platform::ProcessID processID);

    /// "<window number>|<window name>" of the front ordinary window (layer 0) that `processID`
    /// owns in the on-screen list, front to back; a missing number reads as 0, a missing name as
    /// empty. None when the process shows no such window or the list cannot be read. A change
    /// means the user went to another window or the front window's title changed.
    static std::optional<QString> frontWindowSignature(const platform::WindowServer& windowServer,
                                                       platform::ProcessID processID);

    /// Follows application activations and terminations to keep the tab recency order current
    /// while a supported browser is in front (see the recorder below). Starting twice is harmless.
    void startMonitoring();
    /// Stops following the workspace and the recorder, and cancels a capture sweep. Idempotent.
    void stopMonitoring();
    bool isMonitoring() const { return m_isMonitoring; }
    /// The live most-recently-used order of the tabs, which the next presentation freezes.
    const BrowserTabRecency& recency() const { return m_recency; }
    /// Supported browsers by last activation, latest first, each once.
    const QStringList& recentBrowserBundleIDs() const { return m_recentBrowserBundleIDs; }

    // Published state. Each change signal fires only when the value really changed.
    const QList<BrowserTabSection>& sections() const { return m_sections; }
    const QList<BrowserTab>& visibleTabs() const { return m_visibleTabs; }
    const QHash<BrowserTabDomainSection::Key, QImage>& domainIcons() const { return m_domainIcons; }
    const QString& searchText() const { return m_searchText; }
    /// A newly delivered picture counts as a change even when it looks like the one it replaces.
    const QHash<QString, BrowserTabPreview>& previews() const { return m_previews; }
    const std::optional<QString>& selectedTabID() const { return m_selectedTabID; }
    LoadState loadState() const { return m_loadState; }
    const QStringList& browserOrder() const { return m_browserOrder; }
    const QHash<QString, BrowserInfo>& browsers() const { return m_browsers; }
    const QStringList& deniedBrowserNames() const { return m_deniedBrowserNames; }
    const QStringList& failedBrowserNames() const { return m_failedBrowserNames; }
    bool hasScreenCaptureAccess() const { return m_hasScreenCaptureAccess; }
    const std::optional<BrowserTabPreviewSweep::Progress>& sweepProgress() const { return m_sweepProgress; }
    const QSet<QString>& hibernatedTabIDs() const { return m_hibernatedTabIDs; }
    const QSet<QString>& playingTabIDs() const { return m_playingTabIDs; }

    /// The overlay manager hides the panel on the first (the system's consent prompt must not be
    /// covered) and shows it again on the second.
    std::function<void()> onAutomationPromptWillAppear;
    std::function<void()> onAutomationGranted;

    /// The tabs of `sections`, section by section, each in tab order.
    QList<BrowserTab> tabs() const;
    /// The visible tab that is selected; none when the selection is none or filtered out.
    std::optional<BrowserTab> selectedTab() const;

    /// The pictures of the tabs, in memory and on disk.
    BrowserTabPreviewCache& previewCache() { return *m_cache; }
    /// Fetches the web pictures of the tabs that cannot be captured.
    BrowserTabWebPreviewFetcher& webFetcher() { return *m_webFetcher; }
    /// "Quillora.BrowserTabs.Capture": the captures of the visible tabs run here.
    WorkQueue& captureQueue() { return m_captureQueue; }

    /// Empties a non-empty search (Escape does that before it cancels the switcher). False, and
    /// nothing changes, when the search is already empty.
    bool clearSearch();

    /// Stops a running capture sweep, leaving the window `windowKey` ("<bundle>|<window id>") on
    /// the tab it shows now; the others go back to their earlier tabs.
    void cancelSweep(const std::optional<QString>& windowKey);

    /// Starts a presentation, just before the panel shows: shows at once what is cached for the
    /// browsers to present and asks each of them afresh.
    void prepare();
    /// Ends it, when the panel hides: every answer still on its way is now stale.
    void finishPresentation();
    /// Before the panel hides for a switch to `tab`: stops a capture sweep, leaving the tab's own
    /// window on the tab it shows (the switch is about to change it).
    void prepareToActivate(const BrowserTab& tab);
    /// Switches the browser to `tab` (found afresh, it may have moved since the panel filled) and
    /// brings its window forward, or opens the installed web app its window belongs to. False,
    /// with nothing sent, when the tab's browser is unsupported or not running.
    bool activate(const BrowserTab& tab);
    /// Takes the presented tab `tabID` off the panel at once and closes it in its browser.
    /// Nothing for an unknown tab or an unsupported browser.
    void close(const QString& tabID);

    /// Every picture of a tab arrives here: ranks `preview` (capture over page image over icon) for
    /// `tab` and for the other tabs of its browser showing its address, and queues the accepted
    /// pictures for the next flush. Nothing outside a presentation.
    void setPreview(const BrowserTabPreview& preview, const BrowserTab& tab);

    /// Recomputes `loadState` from the sections and the presented browsers' statuses.
    void updateLoadState();
    /// The capture sweep reports its progress here while it runs, and none when it ends.
    void setSweepProgress(const std::optional<BrowserTabPreviewSweep::Progress>& value);
    /// The tab previews publish each tab's picture here.
    void setPreviews(const QHash<QString, BrowserTabPreview>& value);

    /// A key press in the search field.
    void handleTextInput(const WindowSwitcherTextInput& input);
    /// A non-blank change selects the best match and makes the selection the user's; a blank one
    /// keeps the selected tab when it is visible.
    void setSearchText(const QString& text);
    /// Selects the visible tab `tabID`; anything else is ignored.
    void select(const QString& tabID);
    /// Moves the selection through `visibleTabs` laid out in `columns` columns (below 2: one).
    void move(BrowserTabGridDirection direction, int columns);

Q_SIGNALS:
    void sectionsChanged();
    void visibleTabsChanged();
    void domainIconsChanged();
    void searchTextChanged();
    void previewsChanged();
    void selectedTabIDChanged();
    void loadStateChanged();
    void browserOrderChanged();
    void browsersChanged();
    void deniedBrowserNamesChanged();
    void failedBrowserNamesChanged();
    void hasScreenCaptureAccessChanged();
    void sweepProgressChanged();
    void hibernatedTabIDsChanged();
    void playingTabIDsChanged();

private:
    enum class TargetStatus { loading, loaded, denied, failed, notRunning };

    struct PresentationTarget {
        SupportedBrowser browser;
        platform::RunningApplication application;
        TargetStatus status = TargetStatus::loading;
    };

    /// The background recorder's state.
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

    /// The window whose tab stays selected when a sweep is cancelled for a switch.
    struct KeptWindow {
        SupportedBrowser browser;
        QString windowID;
        int originalTabIndex = 1;
        platform::ProcessID processID = 0;
    };

    using ConsentList = QList<std::pair<SupportedBrowser, platform::ProcessID>>;

    QList<std::pair<SupportedBrowser, platform::RunningApplication>> resolveTargets() const;
    void refreshForPresentation();
    void applyPresentationSnapshot(const BrowserTabScriptingResult<QList<BrowserTabSection>>& result,
                                   const QHash<QString, DiscoveredWindow>& windows, const SupportedBrowser& browser,
                                   quint64 generation);
    void setStatus(TargetStatus status, const SupportedBrowser& browser, quint64 generation);
    QStringList targetNames(TargetStatus status) const;
    void updateTargetSummaries();
    void requestAutomationPermission(const ConsentList& browsers);

    // The background recorder: while a supported browser is frontmost its front tab is polled; a
    // new front tab counts as used at once (from the cached tabs) and, once it stayed for the
    // settle delay, the browser is read in full.
    void handleActivation(const std::optional<platform::RunningApplication>& application);
    void handleTermination(const platform::RunningApplication& application);
    void startRecorder(const SupportedBrowser& browser, const platform::RunningApplication& application);
    void beginPolling(const SupportedBrowser& browser, const platform::RunningApplication& application);
    void pollRecorder();
    void applyRecorderActivity(const std::optional<BrowserTabActivity>& activity, const SupportedBrowser& browser,
                               const platform::RunningApplication& application);
    void record(const SupportedBrowser& browser, const platform::RunningApplication& application);
    void stopRecorder();
    bool hasTerminated(platform::ProcessID processID) const;

    std::optional<platform::RunningApplication> runningApplication(const QString& bundleIdentifier) const;
    void completeSwitch(bool succeeded, const BrowserTab& tab, const SupportedBrowser& browser,
                        const platform::RunningApplication& application, const QString& windowID, bool isAppWindow,
                        const std::optional<QString>& webAppBundle, bool centerPointer);
    void openWebApp(const QString& bundlePath);
    void bringToFront(const platform::RunningApplication& application, std::optional<quint32> windowID,
                      bool centerPointer);
    void removePresentedTab(const BrowserTab& tab);
    void closeInBrowser(const BrowserTab& tab, const SupportedBrowser& browser);
    bool isFrontmost(platform::ProcessID processID) const;

    void publishMergedSections(bool resetSelection);
    void publish(const QList<BrowserTabSection>& sections, bool resetSelection);
    void applyFilter(const std::optional<QString>& preferredSelection);
    void warmPinyinKeys(const QList<BrowserTab>& tabs);

    // The tab previews: captures, the planning of the sweep and of the web pictures, the ranked
    // delivery, and the domain icons.
    std::optional<BrowserTabPreview> memoryPreview(const BrowserTab& tab);
    void loadDiskPreviews(const QList<BrowserTab>& tabs);
    /// Publishes the accepted pictures once per turn of the main queue.
    void schedulePreviewFlush();
    void captureVisibleTabs(const QList<BrowserTabSection>& sections, const SupportedBrowser& browser);
    /// Once per presentation, when every browser has answered: the tabs without a cached capture
    /// go to the sweep (resident tabs in uncovered on-screen windows, at most 80) or to the web.
    void planPreviewsIfReady();
    /// Asks the web for the tabs whose cached web picture is missing or stale, each address once.
    void fetchWebPreviews(const QList<BrowserTab>& tabs);
    /// Replaces any running capture sweep by one over `targets` for the presentation `generation`:
    /// its captures go to the preview cache, and to the cards while that presentation lasts.
    void startSweep(const QList<BrowserTabPreviewSweep::Target>& targets, quint64 generation);
    void fetchDomainIcons();
    void dropQueuedWebRequests();

    // Publishing setters: each emits its signal only on a real change.
    void setSections(const QList<BrowserTabSection>& value);
    void setVisibleTabs(const QList<BrowserTab>& value);
    void setSelectedTabID(const std::optional<QString>& value);
    void setLoadState(LoadState value);
    void setBrowserOrder(const QStringList& value);
    void setBrowsers(const QHash<QString, BrowserInfo>& value);
    void setDeniedBrowserNames(const QStringList& value);
    void setFailedBrowserNames(const QStringList& value);
    void setHasScreenCaptureAccess(bool value);
    void setHibernatedTabIDs(const QSet<QString>& value);
    void setPlayingTabIDs(const QSet<QString>& value);

    QList<BrowserTabSection> m_sections;
    QList<BrowserTab> m_visibleTabs;
    QHash<BrowserTabDomainSection::Key, QImage> m_domainIcons;
    QString m_searchText;
    QHash<QString, BrowserTabPreview> m_previews;
    std::optional<QString> m_selectedTabID;
    LoadState m_loadState = LoadState::idle;
    QStringList m_browserOrder;
    QHash<QString, BrowserInfo> m_browsers;
    QStringList m_deniedBrowserNames;
    QStringList m_failedBrowserNames;
    bool m_hasScreenCaptureAccess = false;
    std::optional<BrowserTabPreviewSweep::Progress> m_sweepProgress;
    QSet<QString> m_hibernatedTabIDs;
    QSet<QString> m_playingTabIDs;

    AppStore& m_appStore;
    std::function<bool()> m_centerPointerOnSwitch;
    std::function<bool()> m_backgroundCaptureEnabled;
    std::function<bool()> m_webPreviewsEnabled;
    Services m_services;
    BrowserTabScripting m_scripting;
    std::unique_ptr<BrowserTabPreviewCache> m_cache;
    std::unique_ptr<BrowserTabWebTransport> m_webTransport;
    std::unique_ptr<BrowserTabWebPreviewFetcher> m_webFetcher;
    WorkQueue m_captureQueue;
    BrowserTabResidency m_residency;
    /// Builds the pinyin keys of Chinese titles before the user types.
    WorkQueue m_pinyinQueue;
    QSizeF m_previewSize{720, 450};
    int m_maximumSweepTargets = 80;
    std::shared_ptr<BrowserTabPreviewSweep> m_sweep;
    QHash<QString, QList<BrowserTabSection>> m_sectionsByBrowser;
    QHash<QString, QHash<QString, DiscoveredWindow>> m_capturableWindowsByBrowser;
    QStringList m_recentBrowserBundleIDs;
    QList<PresentationTarget> m_targets;
    QSet<QString> m_presentedTabIDs;
    QHash<QString, BrowserTabPreview> m_pendingPreviewUpdates;
    bool m_isPreviewFlushScheduled = false;
    bool m_hasPlannedPreviews = false;
    QSet<QString> m_freshBundleIDs;
    std::optional<KeptWindow> m_keptWindow;
    bool m_isPresenting = false;
    bool m_userMovedSelection = false;
    quint64 m_presentationGeneration = 0;
    bool m_isMonitoring = false;
    QList<QMetaObject::Connection> m_workspaceConnections;
    QSet<QString> m_grantedAutomationBundleIDs;
    RecorderState m_recorder;
    quint64 m_recorderGeneration = 0;
    BrowserTabRecency m_recency;
    BrowserTabRecency m_presentationRecency;
    std::optional<platform::ProcessID> m_presentationFrontmostProcessID;
    QList<BrowserTab> m_orderedTabs;
    /// `m_orderedTabs` folded for the search; rebuilt only when they change.
    BrowserTabFilter::Prepared m_preparedTabs;
    QList<BrowserTabDomainSection> m_domainSections;
    double m_recorderPollInterval = 1.0;
    double m_recorderSettleDelay = 0.8;
    double m_recorderRefreshInterval = 20.0;
    /// Seconds after a switch before the recorder reads the browser again.
    static constexpr double switchRecordDelay = 0.7;
    /// Leaving a browser reads it once more, unless the last read started at most this long ago.
    static constexpr double leaveRecordInterval = 2.0;
};

} // namespace quillora
