/*
 * Gathers pictures for the tab cards of a presentation from four sources: the preview cache
 * (memory and disk), captures of the windows on screen, a background capture sweep of inactive
 * tabs, and web fetches of page images and icons. Every picture goes through `setPreview`, which
 * ranks it against what each matching tab already has, and `schedulePreviewFlush`, which publishes
 * all accepted pictures in one change per turn of the main queue. `planPreviewsIfReady` runs once
 * per presentation after every target has stopped loading. It splits uncaptured tabs between the
 * sweep and the web, and the residency classification on the capture queue settles which
 * candidates are swept. Callbacks hold the planner through a `QPointer` and compare
 * `presentationGeneration` so that results arriving late are dropped.
 */
#include "tabs/BrowserTabPreviewPlanner.h"

#include "base/WorkQueue.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "tabs/BrowserTabCurlWebTransport.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabStoreState.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"
#include "tabs/BrowserTabWebPreviewPolicy.h"
#include "tabs/BrowserWindowOcclusion.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillora {

namespace {

// Maps a kind to a rank for `setPreview`: capture 2, page image 1, icon 0. A higher rank is the
// better picture.
int previewRank(BrowserTabPreview::Kind kind)
{
    switch (kind) {
    case BrowserTabPreview::Kind::capture:
        return 2;
    case BrowserTabPreview::Kind::pageImage:
        return 1;
    case BrowserTabPreview::Kind::icon:
        break;
    }
    return 0;
}

/// What the residency split hands back to the main thread.
struct PlannedSweep {
    // Tab ids from the residency classification. They are intersected with the presented tab ids
    // on the main thread.
    QSet<QString> hibernated;
    QSet<QString> playing;
    // Resident candidates, kept in candidate order, up to the sweep maximum.
    QList<BrowserTabPreviewSweep::Target> targets;
    /// Candidates that are not resident, or past the cap.
    QList<BrowserTab> web;
};

// Judges the section by its first tab only. An empty section counts as not private.
bool isPrivateSection(const BrowserTabSection& section)
{
    return !section.tabs.isEmpty() && section.tabs.first().isPrivate;
}

} // namespace

// A directory or web transport given in the services replaces the default one. With an injected
// transport `m_webTransport` stays null and the fetcher uses the injected one. `m_webTransport` is
// declared before `m_webFetcher`, so it is already built when the fetcher dereferences it.
BrowserTabPreviewPlanner::BrowserTabPreviewPlanner(BrowserTabStoreState& state,
                                                   std::function<bool()> backgroundCaptureEnabled,
                                                   std::function<bool()> webPreviewsEnabled)
    : m_state(state),
      m_backgroundCaptureEnabled(std::move(backgroundCaptureEnabled)),
      m_webPreviewsEnabled(std::move(webPreviewsEnabled)),
      m_cache(std::make_unique<BrowserTabPreviewCache>(
          state.services.previewDirectory
              ? state.services.previewDirectory
              : BrowserTabPreviewCache::defaultDirectory(*state.services.platform.workspace),
          state.services.scheduler, state.services.clock, state.services.queueMode)),
      m_webTransport(state.services.webTransport
                         ? nullptr
                         : std::make_unique<BrowserTabCurlWebTransport>(state.services.scheduler)),
      m_webFetcher(std::make_unique<BrowserTabWebPreviewFetcher>(
          state.services.webTransport ? *state.services.webTransport : *m_webTransport, state.services.scheduler,
          state.services.clock, state.services.queueMode)),
      m_captureQueue(std::make_unique<WorkQueue>(QString::fromLatin1(BrowserTabStore::captureQueueLabel), 1,
                                                 state.services.scheduler, state.services.queueMode)),
      m_residency(*state.services.platform.accessibility, *state.services.platform.permissions,
                  *state.services.platform.processes)
{ }

BrowserTabPreviewPlanner::~BrowserTabPreviewPlanner() = default;

bool BrowserTabPreviewPlanner::webPreviewsEnabled() const
{
    // False when no callback was given. The callback is asked on every call, so a change of
    // setting takes effect at the next fetch.
    return m_webPreviewsEnabled && m_webPreviewsEnabled();
}

void BrowserTabPreviewPlanner::finishPresentation()
{
    // `m_isPreviewFlushScheduled` is left alone. A flush already posted then finds nothing
    // pending, or finds the presentation over, and publishes nothing.
    m_webFetcher->dropQueuedRequests();
    m_pendingPreviewUpdates.clear();
}

std::optional<BrowserTabPreview> BrowserTabPreviewPlanner::memoryPreview(const BrowserTab& tab)
{
    return m_cache->memoryPreview(tab);
}

void BrowserTabPreviewPlanner::loadDiskPreviews(const QList<BrowserTab>& tabs)
{
    // The completions can run after the planner is destroyed, so each one checks the guard. Each
    // completion holds its own copy of the tab.
    QPointer<BrowserTabPreviewPlanner> guard(this);
    for (const BrowserTab& tab : tabs) {
        m_cache->loadDiskPreview(tab, [guard, tab](const BrowserTabPreview& preview) {
            if (guard)
                guard->setPreview(preview, tab);
        });
    }
}

void BrowserTabPreviewPlanner::setPreview(const BrowserTabPreview& preview, const BrowserTab& tab)
{
    // Outside a presentation nothing is queued, so a late disk or capture result is simply
    // dropped.
    if (!m_state.isPresenting)
        return;
    const int rank = previewRank(preview.kind);
    // Tabs of one browser showing one address share their pictures (the URL preview key).
    const bool hasAddress = tab.url && !tab.url->isEmpty();
    bool accepted = false;
    for (const BrowserTabSection& section : std::as_const(m_state.sections)) {
        for (const BrowserTab& other : section.tabs) {
            // Sharing needs the same full URL and the same browser bundle identifier. Equal tab
            // ids always match.
            const bool itself = other.id == tab.id;
            if (!itself && !(hasAddress && other.url == tab.url && other.bundleIdentifier == tab.bundleIdentifier))
                continue;
            // Pending updates are consulted before published ones. Several pictures arriving in
            // one turn therefore compete against the best one accepted so far.
            std::optional<int> current;
            if (const auto pending = m_pendingPreviewUpdates.constFind(other.id);
                pending != m_pendingPreviewUpdates.cend())
                current = previewRank(pending->kind);
            else if (const auto shown = m_state.previews.constFind(other.id); shown != m_state.previews.cend())
                current = previewRank(shown->kind);
            // A tab's own new capture always wins; a web picture never replaces a better one; a
            // picture shared from another tab must be strictly better than what the tab has.
            const bool accept = !current
                || (itself ? preview.kind == BrowserTabPreview::Kind::capture || rank >= *current : rank > *current);
            // Example: a tab showing a page image (rank 1) receives its own icon (rank 0). It is
            // not a capture and 0 >= 1 is false, so it is rejected. The same icon offered to
            // another tab that has nothing is accepted because `current` is empty. A page image
            // shared with a tab already showing a page image is rejected, since 1 > 1 is false.
            if (accept) {
                m_pendingPreviewUpdates.insert(other.id, preview);
                accepted = true;
            }
        }
    }
    // A flush is posted only when at least one tab took the picture.
    if (accepted)
        schedulePreviewFlush();
}

void BrowserTabPreviewPlanner::schedulePreviewFlush()
{
    // At most one flush is posted at a time. Pictures accepted before it runs join the same flush.
    if (m_isPreviewFlushScheduled || m_pendingPreviewUpdates.isEmpty())
        return;
    m_isPreviewFlushScheduled = true;
    QPointer<BrowserTabPreviewPlanner> self(this);
    // Every picture accepted in this turn of the main queue is published in one change.
    m_state.services.scheduler.post([self] {
        if (!self)
            return;
        // The flag is cleared before publishing, so a picture accepted after this point posts a
        // new flush.
        self->m_isPreviewFlushScheduled = false;
        BrowserTabStoreState& state = self->m_state;
        if (!state.isPresenting) {
            self->m_pendingPreviewUpdates.clear();
            return;
        }
        // Pictures are told apart by identity: comparing their pixels with the published ones
        // would cost far more than publishing a picture that happens to look the same.
        QHash<QString, BrowserTabPreview> previews = state.previews;
        bool changed = false;
        for (auto it = self->m_pendingPreviewUpdates.cbegin(); it != self->m_pendingPreviewUpdates.cend(); ++it) {
            // Tabs no longer presented are skipped. They still leave the pending map when it is
            // cleared below.
            if (!state.presentedTabIDs.contains(it.key()))
                continue;
            const auto shown = previews.constFind(it.key());
            // `cacheKey` is shared by `QImage` copies of the same data. A re-delivered image of
            // the same kind is therefore skipped without comparing any pixels.
            if (shown != previews.cend() && shown->kind == it->kind && shown->image.cacheKey() == it->image.cacheKey())
                continue;
            previews.insert(it.key(), it.value());
            changed = true;
        }
        self->m_pendingPreviewUpdates.clear();
        if (changed) {
            // The whole map is replaced once, so listeners get a single `previewsChanged` for the
            // batch.
            state.previews = std::move(previews);
            Q_EMIT state.store.previewsChanged();
        }
    });
}

void BrowserTabPreviewPlanner::captureVisibleTabs(const QList<BrowserTabSection>& sections,
                                                  const SupportedBrowser& browser)
{
    // With no window provider or no screen capture permission, nothing is captured.
    KeymapWindowProvider* provider = m_state.services.windowProvider;
    if (!provider || !m_state.services.platform.permissions->canCaptureScreen())
        return;
    // The browser's windows are copied by value. An unknown browser yields an empty hash, and no
    // section is captured.
    const QHash<QString, DiscoveredWindow> windows = m_state.capturableWindowsByBrowser.value(browser.bundleIdentifier);
    QPointer<BrowserTabPreviewPlanner> self(this);
    // The size is copied so that the background closure never reads the planner.
    const QSizeF size = m_previewSize;
    for (const BrowserTabSection& section : sections) {
        const auto active = section.activeTab();
        if (!active)
            continue;
        const auto window = windows.constFind(section.windowID);
        if (window == windows.cend() || !window->isOnscreen)
            continue;
        // Not tied to the presentation: `setPreview` drops a picture that arrives after it.
        const BrowserTab tab = *active;
        const quint32 number = window->id;
        // The producer runs on the capture queue and touches only the provider, number and size.
        // The result comes back on the main thread, where a missing image is ignored. The capture
        // is stored in the cache before it is offered to the cards.
        m_captureQueue->run<std::optional<QImage>>(
            [provider, number, size] { return provider->previewImage(number, size); }, this,
            [self, tab](std::optional<QImage> image) {
                if (!self || !image)
                    return;
                self->m_cache->storeCapture(*image, tab);
                self->setPreview(BrowserTabPreview::capture(*image), tab);
            });
    }
}

void BrowserTabPreviewPlanner::planPreviewsIfReady()
{
    using TargetStatus = BrowserTabStoreState::TargetStatus;
    // Runs once per presentation until `beginPresentation` clears the flag. While any target is
    // still loading, it returns without setting the flag, so a later call can plan.
    if (!m_state.isPresenting || m_hasPlannedPreviews)
        return;
    if (std::any_of(m_state.targets.cbegin(), m_state.targets.cend(),
                    [](const BrowserTabStoreState::PresentationTarget& t) { return t.status == TargetStatus::loading; }))
        return;
    m_hasPlannedPreviews = true;
    const platform::Platform& platform = m_state.services.platform;
    const bool hasAccess = platform.permissions->canCaptureScreen();
    // The sweep needs both the capture permission and the background-capture callback returning
    // true. Without a callback, no sweep runs.
    const bool sweepAllowed = hasAccess && m_backgroundCaptureEnabled && m_backgroundCaptureEnabled();

    // Stays empty when the sweep is not allowed, so no window counts as covered.
    QSet<quint32> covered;
    if (sweepAllowed) {
        QSet<quint32> onScreen;
        for (const auto& windows : std::as_const(m_state.capturableWindowsByBrowser)) {
            for (const DiscoveredWindow& window : windows) {
                if (window.isOnscreen)
                    onScreen.insert(window.id);
            }
        }
        // The program's own panel is in front of everything right now.
        covered = BrowserWindowOcclusion::fullyCoveredWindowIDs(
            onScreen, BrowserWindowOcclusion::currentLayers(*platform.windowServer),
            platform.workspace->currentApplication().processID);
    }

    QList<BrowserTabPreviewSweep::Target> candidates;
    QList<BrowserTab> web;
    // Private sections are added here before the private check below. The residency split
    // therefore also classifies their tabs as hibernated or playing.
    QList<BrowserTabSection> fresh;
    QHash<QString, platform::ProcessID> processIDs;
    QSet<QString> lookedUp;
    for (const BrowserTabSection& section : std::as_const(m_state.sections)) {
        if (!m_state.freshBundleIDs.contains(section.bundleIdentifier))
            continue;
        fresh.append(section);
        // A private window's pages are neither swept nor sent over the network.
        if (isPrivateSection(section))
            continue;
        const QString& bundle = section.bundleIdentifier;
        // Each bundle's running application is looked up once, even when it is not running. A
        // bundle that is not running gets no process id.
        if (!lookedUp.contains(bundle)) {
            lookedUp.insert(bundle);
            if (const auto application = m_state.runningApplication(bundle))
                processIDs.insert(bundle, application->processID);
        }
        const auto windows = m_state.capturableWindowsByBrowser.constFind(bundle);
        std::optional<DiscoveredWindow> window;
        if (windows != m_state.capturableWindowsByBrowser.cend()) {
            if (const auto found = windows->constFind(section.windowID); found != windows->cend())
                window = *found;
        }
        const bool onScreen = window && window->isOnscreen;
        // `covered.contains(window->id)` is evaluated only after `onScreen`, which guarantees the
        // window is present.
        const bool sweepable = sweepAllowed && onScreen && !covered.contains(window->id);
        const auto active = section.activeTab();
        // The active tab's index is recorded in each candidate, with 1 used when the section has
        // no active tab.
        const int originalTabIndex = active ? int(active->tabIndex) : 1;
        for (const BrowserTab& tab : section.tabs) {
            // A cached capture in memory or on disk keeps the tab out of both the sweep and the
            // web.
            if (m_cache->hasCapture(tab))
                continue;
            // The visible capture takes care of it.
            if (tab.isActiveInWindow && onScreen && hasAccess)
                continue;
            if (!tab.isActiveInWindow && sweepable) {
                const auto browser = SupportedBrowser::matching(bundle);
                const auto running = m_state.runningApplication(bundle);
                // An inactive tab becomes a sweep candidate only if its browser is supported and
                // running. Otherwise it goes to the web.
                if (browser && running) {
                    candidates.append({tab, *browser, running->processID, window->id, originalTabIndex});
                    continue;
                }
            }
            web.append(tab);
        }
    }
    // Tabs that are not candidates are fetched at once. Candidates that turn out not to be swept
    // are fetched once the classification returns.
    if (webPreviewsEnabled())
        fetchWebPreviews(web);

    // The generation is captured so that the result of a superseded presentation is discarded.
    const quint64 generation = m_state.presentationGeneration;
    const int maximum = m_maximumSweepTargets;
    // The residency object, sections, process ids and candidates are all copied into the
    // background closure, which never touches the planner.
    const BrowserTabResidency residency = m_residency;
    QPointer<BrowserTabPreviewPlanner> self(this);
    m_captureQueue->run<PlannedSweep>(
        [residency, fresh, processIDs, candidates, maximum] {
            const BrowserTabResidency::Classification classes = residency.classify(fresh, processIDs);
            PlannedSweep plan{classes.hibernated, classes.playing, {}, {}};
            // Only resident tabs are swept: selecting a hibernated one would wake it.
            for (const BrowserTabPreviewSweep::Target& candidate : candidates) {
                // Example: with a maximum of 80 and 100 resident candidates, the first 80 become
                // targets and the other 20 go to the web. Hibernated candidates always go to the
                // web.
                if (classes.resident.contains(candidate.tab.id) && plan.targets.size() < maximum)
                    plan.targets.append(candidate);
                else
                    plan.web.append(candidate.tab);
            }
            return plan;
        },
        this,
        [self, generation](PlannedSweep plan) {
            if (!self)
                return;
            BrowserTabStoreState& state = self->m_state;
            // Dropped if the presentation ended or a newer one began while the split ran.
            if (!state.isPresenting || generation != state.presentationGeneration)
                return;
            // Only presented tabs are kept in the hibernated and playing sets.
            state.setHibernatedTabIDs(plan.hibernated.intersect(state.presentedTabIDs));
            state.setPlayingTabIDs(plan.playing.intersect(state.presentedTabIDs));
            if (self->onPlayingTabsKnown)
                self->onPlayingTabsKnown();
            if (self->webPreviewsEnabled())
                self->fetchWebPreviews(plan.web);
            // A sweep starts only when at least one target remains.
            if (!plan.targets.isEmpty())
                self->startSweep(plan.targets, generation);
        });
}

void BrowserTabPreviewPlanner::fetchWebPreviews(const QList<BrowserTab>& tabs)
{
    // `now` is read once, so every tab in the call is judged at the same moment. `asked` limits
    // the call to one request per URL key.
    const quint64 generation = m_state.presentationGeneration;
    const double now = m_state.services.clock.wallTime();
    QSet<QString> asked;
    QPointer<BrowserTabPreviewPlanner> self(this);
    for (const BrowserTab& tab : tabs) {
        const auto key = tab.urlPreviewKey();
        if (!key || asked.contains(*key) || !m_cache->needsWebPreview(tab, now))
            continue;
        asked.insert(*key);
        const QString urlKey = *key;
        m_webFetcher->fetch(
            urlKey, *tab.url, false,
            [self, generation, urlKey, tab](const std::optional<BrowserTabWebPreviewFetcher::Preview>& preview) {
                if (!self || !preview)
                    return;
                // Kept for the next presentation even when this one is over.
                self->m_cache->storeWebPreview(preview->image, preview->kind, urlKey);
                // Only the generation is checked here. `setPreview` itself drops the picture when
                // no presentation is running.
                if (generation != self->m_state.presentationGeneration)
                    return;
                // The fetcher's kind picks the card kind: a page image stays a page image, and
                // anything else becomes an icon.
                self->setPreview(preview->kind == BrowserTabPreviewCache::WebKind::pageImage
                                     ? BrowserTabPreview::pageImage(preview->image)
                                     : BrowserTabPreview::icon(preview->image),
                                 tab);
            });
    }
}

void BrowserTabPreviewPlanner::fetchDomainIcons()
{
    // Icons of sections that are no longer shown are dropped first, even when web previews are
    // disabled. One `domainIconsChanged` covers all removals.
    QSet<BrowserTabDomainSection::Key> keys;
    for (const BrowserTabDomainSection& section : std::as_const(m_state.domainSections))
        keys.insert(section.id);
    bool dropped = false;
    for (auto it = m_state.domainIcons.begin(); it != m_state.domainIcons.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            it = m_state.domainIcons.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        Q_EMIT m_state.store.domainIconsChanged();
    if (!webPreviewsEnabled())
        return;
    QPointer<BrowserTabPreviewPlanner> self(this);
    for (const BrowserTabDomainSection& section : std::as_const(m_state.domainSections)) {
        // A section that already has an icon is not asked again.
        if (m_state.domainIcons.contains(section.id))
            continue;
        std::optional<QUrl> origin;
        // The origin comes from the first non-private tab of a fresh browser whose URL yields an
        // icon origin. Without one, the section gets no request.
        for (const BrowserTab& tab : section.tabs) {
            if (tab.isPrivate || !m_state.freshBundleIDs.contains(tab.bundleIdentifier))
                continue;
            if ((origin = BrowserTabWebPreviewPolicy::iconOrigin(tab.url)))
                break;
        }
        if (!origin)
            continue;
        const BrowserTabDomainSection::Key key = section.id;
        m_webFetcher->fetchIcon(origin->toString(), [self, key](const QImage& icon) {
            // A null icon, an ended presentation or a section that is gone by the time the icon
            // arrives leaves the icons unchanged.
            if (!self || icon.isNull() || !self->m_state.isPresenting)
                return;
            BrowserTabStoreState& state = self->m_state;
            const bool exists =
                std::any_of(state.domainSections.cbegin(), state.domainSections.cend(),
                            [&key](const BrowserTabDomainSection& section) { return section.id == key; });
            if (!exists)
                return;
            state.domainIcons.insert(key, icon);
            Q_EMIT state.store.domainIconsChanged();
        });
    }
}

void BrowserTabPreviewPlanner::startSweep(const QList<BrowserTabPreviewSweep::Target>& targets, quint64 generation)
{
    // Any running sweep is cancelled with no window kept, so every window goes back to its earlier
    // tab, and its progress is cleared. Without a window provider, the method stops after this.
    cancelSweep(std::nullopt);
    if (!m_state.services.windowProvider)
        return;
    QPointer<BrowserTabPreviewPlanner> self(this);
    // True only while the planner lives and the presentation that started the sweep is still the
    // current one.
    const auto current = [self, generation] {
        return self && generation == self->m_state.presentationGeneration;
    };
    m_sweep = BrowserTabPreviewSweep::create(
        m_state.scripting, *m_state.services.windowProvider, targets, m_previewSize,
        [self, current](const BrowserTab& tab, const QImage& image) {
            // Captures are cached even for an old presentation. They reach the cards only while it
            // is current.
            if (!self)
                return;
            self->m_cache->storeCapture(image, tab);
            if (current())
                self->setPreview(BrowserTabPreview::capture(image), tab);
        },
        [self, current](const BrowserTabPreviewSweep::Progress& progress) {
            // Progress is ignored once `m_sweep` has been reset by a cancel or finish.
            if (current() && self->m_sweep)
                self->m_state.setSweepProgress(progress);
        },
        [self, current] {
            // Only the current presentation's sweep clears `m_sweep` and the progress. A stale
            // finish leaves a newer sweep untouched.
            if (!current())
                return;
            self->m_sweep.reset();
            self->m_state.setSweepProgress(std::nullopt);
        });
    // Progress starts at 0 of the target count before the sweep starts.
    m_state.setSweepProgress(BrowserTabPreviewSweep::Progress{0, int(targets.size())});
    m_sweep->start();
}

void BrowserTabPreviewPlanner::cancelSweep(const std::optional<QString>& windowKey, std::function<void()> completion)
{
    // `m_sweep` is reset right after the cancel, so `isSweeping` is false at once. The completion
    // is handed to the sweep, and with no sweep running it is not called.
    if (m_sweep) {
        m_sweep->cancel(windowKey, std::move(completion));
        m_sweep.reset();
    }
    // Progress is set only when present, so no redundant change is published.
    if (m_state.sweepProgress)
        m_state.setSweepProgress(std::nullopt);
}

} // namespace quillora
