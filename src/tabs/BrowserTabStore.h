#pragma once

#include "base/WorkQueue.h"
#include "platform/Types.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabDomainKey.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabPreview.h"
#include "tabs/BrowserTabPreviewSweep.h"
#include "tabs/BrowserTabSection.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/SupportedBrowser.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class AppStore;
class ApplicationActivation;
class BrowserTabClosing;
class BrowserTabLoadStatus;
class BrowserTabPresentation;
class BrowserTabPreviewCache;
class BrowserTabPreviewPlanner;
class BrowserTabPublisher;
class BrowserTabRecency;
class BrowserTabRecorder;
class BrowserTabSwitching;
class BrowserTabWebPreviewFetcher;
class BrowserTabWebTransport;
class Clock;
class KeymapWindowProvider;
struct BrowserTabStoreState;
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
///
/// The entry the rest of the program uses; each job is done by one part over the state they share
/// (`BrowserTabStoreState`): the presentation of the browsers (`BrowserTabPresentation`), their
/// statuses and the load state (`BrowserTabLoadStatus`), filling the panel with the search and the
/// selection (`BrowserTabPublisher`), the background recorder (`BrowserTabRecorder`), switching
/// (`BrowserTabSwitching`), closing (`BrowserTabClosing`), reading a browser
/// (`BrowserTabSnapshotLoader`) and the previews (`BrowserTabPreviewPlanner`).
class BrowserTabStore : public QObject {
    Q_OBJECT
public:
    /// One browser read in full (`BrowserTabSnapshotLoader::load`).
    using Snapshot = BrowserTabSnapshot;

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
    static constexpr double windowMatchTolerance = BrowserTabSnapshotLoader::windowMatchTolerance;

    static constexpr const char* captureQueueLabel = "Quillora.BrowserTabs.Capture";
    static constexpr const char* pinyinQueueLabel = "Quillora.BrowserTabs.Pinyin";

    /// Starts nothing: no observer, timer or read runs until a presentation (or monitoring).
    BrowserTabStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                    std::function<bool()> backgroundCaptureEnabled, std::function<bool()> webPreviewsEnabled,
                    const Services& services, QObject* parent = nullptr);
    ~BrowserTabStore() override;

    /// Reads every window and tab of the browser running as `processID` and pairs the windows with
    /// the window server's (`BrowserTabSnapshotLoader::load`). Touches no store state. Runs on the
    /// scripting queue and blocks while the browser answers.
    static Snapshot loadSnapshot(const BrowserTabScripting& scripting, const platform::Platform& platform,
                                 const SupportedBrowser& browser, platform::ProcessID processID);

    /// The front window of `processID` as the recorder tells a change of it
    /// (`BrowserTabRecorder::frontWindowSignature`).
    static std::optional<QString> frontWindowSignature(const platform::WindowServer& windowServer,
                                                       platform::ProcessID processID);

    /// Follows application activations and terminations to keep the tab recency order current
    /// while a supported browser is in front (`BrowserTabRecorder`). Starting twice is harmless.
    void startMonitoring();
    /// Stops following the workspace and the recorder, and cancels a capture sweep. Idempotent.
    void stopMonitoring();
    bool isMonitoring() const;
    /// The live most-recently-used order of the tabs, which the next presentation freezes.
    const BrowserTabRecency& recency() const;
    /// Supported browsers by last activation, latest first, each once.
    const QStringList& recentBrowserBundleIDs() const;

    // Published state. Each change signal fires only when the value really changed.
    const QList<BrowserTabSection>& sections() const;
    const QList<BrowserTab>& visibleTabs() const;
    const QHash<BrowserTabDomainKey, QImage>& domainIcons() const;
    const QString& searchText() const;
    /// A newly delivered picture counts as a change even when it looks like the one it replaces.
    const QHash<QString, BrowserTabPreview>& previews() const;
    const std::optional<QString>& selectedTabID() const;
    LoadState loadState() const;
    const QStringList& browserOrder() const;
    const QHash<QString, BrowserInfo>& browsers() const;
    const QStringList& deniedBrowserNames() const;
    const QStringList& failedBrowserNames() const;
    bool hasScreenCaptureAccess() const;
    const std::optional<BrowserTabPreviewSweep::Progress>& sweepProgress() const;
    const QSet<QString>& hibernatedTabIDs() const;
    const QSet<QString>& playingTabIDs() const;

    /// The overlay manager hides the panel on the first (the system's consent prompt must not be
    /// covered) and shows it again on the second.
    std::function<void()> onAutomationPromptWillAppear;
    std::function<void()> onAutomationGranted;

    /// The tabs of `sections`, section by section, each in tab order.
    QList<BrowserTab> tabs() const;
    /// The visible tab that is selected; none when the selection is none or filtered out.
    std::optional<BrowserTab> selectedTab() const;

    /// The pictures of the tabs, in memory and on disk.
    BrowserTabPreviewCache& previewCache();
    /// Fetches the web pictures of the tabs that cannot be captured.
    BrowserTabWebPreviewFetcher& webFetcher();
    /// "Quillora.BrowserTabs.Capture": the captures of the visible tabs run here.
    WorkQueue& captureQueue();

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
    // Each part is made after the parts it uses, and so goes before them.
    std::unique_ptr<BrowserTabStoreState> m_state;
    std::unique_ptr<BrowserTabPreviewPlanner> m_previews;
    std::unique_ptr<BrowserTabPublisher> m_publisher;
    std::unique_ptr<BrowserTabLoadStatus> m_status;
    std::unique_ptr<BrowserTabRecorder> m_recorder;
    std::unique_ptr<BrowserTabPresentation> m_presentation;
    std::unique_ptr<BrowserTabSwitching> m_switching;
    std::unique_ptr<BrowserTabClosing> m_closing;
};

} // namespace quillora
