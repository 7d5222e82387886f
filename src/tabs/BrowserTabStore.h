#pragma once

#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "platform/Types.h"
#include "tabs/BrowserTabActivity.h"
#include "tabs/BrowserTabDomainSection.h"
#include "tabs/BrowserTabFilter.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabPreview.h"
#include "tabs/BrowserTabPreviewSweep.h"
#include "tabs/BrowserTabRecency.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabScriptingResult.h"
#include "tabs/BrowserTabSection.h"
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
class Clock;
struct WindowSwitcherTextInput;

namespace platform {
struct Platform;
}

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

    // Published state. Each change signal fires only when the value really changed.
    const QList<BrowserTabSection>& sections() const { return m_sections; }
    const QList<BrowserTab>& visibleTabs() const { return m_visibleTabs; }
    const QHash<BrowserTabDomainSection::Key, QImage>& domainIcons() const { return m_domainIcons; }
    const QString& searchText() const { return m_searchText; }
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

    void publishMergedSections(bool resetSelection);
    void publish(const QList<BrowserTabSection>& sections, bool resetSelection);
    void applyFilter(const std::optional<QString>& preferredSelection);
    void warmPinyinKeys(const QList<BrowserTab>& tabs);

    // Where the tab previews plug in; until then nothing is captured, cached or fetched.
    std::optional<BrowserTabPreview> memoryPreview(const BrowserTab& tab) const;
    void loadDiskPreviews(const QList<BrowserTab>& tabs);
    void captureVisibleTabs(const QList<BrowserTabSection>& sections, const SupportedBrowser& browser);
    void planPreviewsIfReady();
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
    // The preview cache and the web fetcher join here with the tab previews.
    WorkQueue m_captureQueue;
    /// Builds the pinyin keys of Chinese titles before the user types.
    WorkQueue m_pinyinQueue;
    QSizeF m_previewSize{720, 450};
    int m_maximumSweepTargets = 80;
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
};

} // namespace quillora
