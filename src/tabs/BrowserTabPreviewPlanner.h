#pragma once

#include "tabs/BrowserTabPreview.h"
#include "tabs/BrowserTabPreviewSweep.h"
#include "tabs/BrowserTabResidency.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class BrowserTabPreviewCache;
class BrowserTabWebPreviewFetcher;
class BrowserTabWebTransport;
class WorkQueue;
struct BrowserTab;
struct BrowserTabSection;
struct BrowserTabStoreState;
struct SupportedBrowser;

/// The pictures of the presented tabs: captures of the tabs on screen, the planning of the
/// capture sweep and of the web pictures once every browser has answered, the ranked delivery to
/// the cards once per turn of the main queue, and the site icons of the domain sections. Main
/// thread; captures, the residency split and the web run on their own queues.
class BrowserTabPreviewPlanner : public QObject {
public:
    BrowserTabPreviewPlanner(BrowserTabStoreState& state, std::function<bool()> backgroundCaptureEnabled,
                             std::function<bool()> webPreviewsEnabled);
    ~BrowserTabPreviewPlanner() override;

    /// Called when the playing tabs are known, so that a search under way sees them.
    std::function<void()> onPlayingTabsKnown;

    BrowserTabPreviewCache& cache() { return *m_cache; }
    BrowserTabWebPreviewFetcher& webFetcher() { return *m_webFetcher; }
    WorkQueue& captureQueue() { return *m_captureQueue; }

    /// A new presentation plans its previews afresh.
    void beginPresentation() { m_hasPlannedPreviews = false; }
    /// The presentation ended: queued web requests and pictures not yet published are dropped.
    void finishPresentation();

    std::optional<BrowserTabPreview> memoryPreview(const BrowserTab& tab);
    /// Reads the pictures of `tabs` from the disk cache; each arrives through `setPreview`.
    void loadDiskPreviews(const QList<BrowserTab>& tabs);
    /// Ranks `preview` (capture over page image over icon) for `tab` and for the other tabs of its
    /// browser showing its address, and queues the accepted pictures for the next flush. Nothing
    /// outside a presentation.
    void setPreview(const BrowserTabPreview& preview, const BrowserTab& tab);
    /// Captures the window of each section's active tab that is on screen.
    void captureVisibleTabs(const QList<BrowserTabSection>& sections, const SupportedBrowser& browser);
    /// Once per presentation, when every browser has answered: the tabs without a cached capture
    /// go to the sweep (resident tabs in uncovered on-screen windows, at most 80) or to the web.
    void planPreviewsIfReady();
    /// Keeps the icons of the domain sections still shown and asks for the missing ones.
    void fetchDomainIcons();

    bool isSweeping() const { return m_sweep != nullptr; }
    /// Stops a running capture sweep, leaving the window `windowKey` on the tab it shows now; the
    /// others go back to their earlier tabs, after which `completion` (when given) runs.
    void cancelSweep(const std::optional<QString>& windowKey, std::function<void()> completion = {});

private:
    /// Publishes the accepted pictures once per turn of the main queue.
    void schedulePreviewFlush();
    /// Asks the web for the tabs whose cached web picture is missing or stale, each address once.
    void fetchWebPreviews(const QList<BrowserTab>& tabs);
    /// Replaces any running capture sweep by one over `targets` for the presentation `generation`:
    /// its captures go to the preview cache, and to the cards while that presentation lasts.
    void startSweep(const QList<BrowserTabPreviewSweep::Target>& targets, quint64 generation);
    bool webPreviewsEnabled() const;

    BrowserTabStoreState& m_state;
    std::function<bool()> m_backgroundCaptureEnabled;
    std::function<bool()> m_webPreviewsEnabled;
    std::unique_ptr<BrowserTabPreviewCache> m_cache;
    std::unique_ptr<BrowserTabWebTransport> m_webTransport;
    std::unique_ptr<BrowserTabWebPreviewFetcher> m_webFetcher;
    std::unique_ptr<WorkQueue> m_captureQueue;
    BrowserTabResidency m_residency;
    QSizeF m_previewSize{720, 450};
    int m_maximumSweepTargets = 80;
    std::shared_ptr<BrowserTabPreviewSweep> m_sweep;
    QHash<QString, BrowserTabPreview> m_pendingPreviewUpdates;
    bool m_isPreviewFlushScheduled = false;
    bool m_hasPlannedPreviews = false;
};

} // namespace quillora
