#include "tabs/BrowserTabStore.h"

#include "base/TextServices.h"
#include "catalog/PinyinKey.h"
#include "catalog/SearchTextMatcher.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabQtWebTransport.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabSnapshotBuilder.h"
#include "tabs/BrowserWindowMatcher.h"
#include "windows/WindowDiscoveryProvider.h"

#include <QPointer>

#include <algorithm>

namespace quillora {

BrowserTabStore::Snapshot BrowserTabStore::loadSnapshot(const BrowserTabScripting& scripting,
                                                        const platform::Platform& platform,
                                                        const SupportedBrowser& browser, platform::ProcessID processID)
{
    // The scripting layer checks the queue and that the process still is this browser before it
    // sends anything.
    const auto windows = scripting.snapshot(browser, processID);
    if (!windows.hasValue())
        return {windows.error(), {}};
    const QList<BrowserTabSection> sections =
        BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value());

    // One read of the list, split: the browser's own windows and every other process's.
    QList<DiscoveredWindow> own;
    QList<DiscoveredWindow> further;
    for (const DiscoveredWindow& window : WindowDiscoveryProvider(*platform.windowServer).allWindows())
        (window.processID == processID ? own : further).append(window);

    const platform::Workspace& workspace = *platform.workspace;
    const auto bundleIdentifierOfProcess = [&workspace](platform::ProcessID pid) -> std::optional<QString> {
        const auto app = workspace.runningApplication(pid);
        if (!app || app->isTerminated || app->bundleIdentifier.isEmpty())
            return std::nullopt;
        return app->bundleIdentifier;
    };
    return {sections,
            BrowserWindowMatcher::match(sections, own, windowMatchTolerance, further, browser.bundleIdentifier,
                                        bundleIdentifierOfProcess)};
}

namespace {

bool isBlank(const QString& text, bool newlinesToo)
{
    for (const QChar c : text) {
        const bool blank = newlinesToo ? c.isSpace() : (c == QLatin1Char(' ') || c == QLatin1Char('\t'));
        if (!blank)
            return false;
    }
    return true;
}

QList<BrowserTab> allTabs(const QList<BrowserTabSection>& sections)
{
    QList<BrowserTab> tabs;
    for (const BrowserTabSection& section : sections)
        tabs.append(section.tabs);
    return tabs;
}

bool isRegularBrowser(const std::optional<platform::RunningApplication>& app)
{
    return app && !app->isTerminated && app->activationPolicy == platform::ActivationPolicy::Regular;
}

} // namespace

BrowserTabStore::BrowserTabStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                                 std::function<bool()> backgroundCaptureEnabled,
                                 std::function<bool()> webPreviewsEnabled, const Services& services, QObject* parent)
    : QObject(parent),
      m_appStore(appStore),
      m_centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      m_backgroundCaptureEnabled(std::move(backgroundCaptureEnabled)),
      m_webPreviewsEnabled(std::move(webPreviewsEnabled)),
      m_services(services),
      m_scripting(services.platform, services.scriptingQueue),
      m_cache(std::make_unique<BrowserTabPreviewCache>(
          services.previewDirectory ? services.previewDirectory
                                    : BrowserTabPreviewCache::defaultDirectory(*services.platform.workspace),
          services.scheduler, services.clock, services.queueMode)),
      m_webTransport(std::make_unique<BrowserTabQtWebTransport>()),
      m_webFetcher(std::make_unique<BrowserTabWebPreviewFetcher>(*m_webTransport, services.scheduler, services.clock,
                                                                 services.queueMode)),
      m_captureQueue(QString::fromLatin1(captureQueueLabel), 1, services.scheduler, services.queueMode),
      m_pinyinQueue(QString::fromLatin1(pinyinQueueLabel), 1, services.scheduler, services.queueMode)
{ }

BrowserTabStore::~BrowserTabStore()
{
    // Answers still on their way find the store gone and are dropped.
    cancelSweep(std::nullopt);
}

QList<BrowserTab> BrowserTabStore::tabs() const
{
    return allTabs(m_sections);
}

std::optional<BrowserTab> BrowserTabStore::selectedTab() const
{
    if (!m_selectedTabID)
        return std::nullopt;
    for (const BrowserTab& tab : m_visibleTabs) {
        if (tab.id == *m_selectedTabID)
            return tab;
    }
    return std::nullopt;
}

bool BrowserTabStore::clearSearch()
{
    if (m_searchText.isEmpty())
        return false;
    setSearchText(QString());
    return true;
}

void BrowserTabStore::cancelSweep(const std::optional<QString>& windowKey)
{
    // The sweep itself comes with the capture previews; until then only its progress exists.
    Q_UNUSED(windowKey);
    if (m_sweepProgress)
        setSweepProgress(std::nullopt);
}

// Presentation

void BrowserTabStore::prepare()
{
    ++m_presentationGeneration;
    m_isPresenting = true;
    m_userMovedSelection = false;
    m_presentationRecency = m_recency;

    const platform::Workspace& workspace = *m_services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    m_presentationFrontmostProcessID.reset();
    if (frontmost && SupportedBrowser::matching(frontmost->bundleIdentifier))
        m_presentationFrontmostProcessID = frontmost->processID;

    m_hasPlannedPreviews = false;
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    setHasScreenCaptureAccess(m_services.platform.permissions->canCaptureScreen());

    if (m_recorder.pendingWorkItem) {
        m_recorder.pendingWorkItem->cancel();
        m_recorder.pendingWorkItem.reset();
    }
    cancelSweep(std::nullopt);

    m_freshBundleIDs.clear();
    m_keptWindow.reset();
    setHibernatedTabIDs({});
    setPlayingTabIDs({});

    m_targets.clear();
    QStringList order;
    QHash<QString, BrowserInfo> infos;
    for (const auto& [browser, application] : resolveTargets()) {
        m_targets.append({browser, application, TargetStatus::loading});
        order.append(browser.bundleIdentifier);
        if (!infos.contains(browser.bundleIdentifier)) {
            const QString name =
                application.localizedName.isEmpty() ? browser.bundleIdentifier : application.localizedName;
            const QImage icon =
                application.bundlePath.isEmpty() ? QImage() : workspace.iconForFile(application.bundlePath);
            infos.insert(browser.bundleIdentifier, {name, icon});
        }
    }
    setBrowserOrder(order);
    setBrowsers(infos);
    updateTargetSummaries();

    if (!m_targets.isEmpty()) {
        publishMergedSections(true);
        updateLoadState();
        refreshForPresentation();
    } else {
        publish({}, true);
        setLoadState(LoadState::noBrowser);
    }
}

QList<std::pair<SupportedBrowser, platform::RunningApplication>> BrowserTabStore::resolveTargets() const
{
    const platform::Workspace& workspace = *m_services.platform.workspace;
    const auto frontmost = workspace.frontmostApplication();
    if (isRegularBrowser(frontmost)) {
        if (const auto browser = SupportedBrowser::matching(frontmost->bundleIdentifier))
            return {{*browser, *frontmost}};
    }

    QList<platform::RunningApplication> running;
    for (const platform::RunningApplication& app : workspace.runningApplications()) {
        if (isRegularBrowser(app))
            running.append(app);
    }
    const QList<SupportedBrowser>& table = SupportedBrowser::all();
    QList<std::pair<SupportedBrowser, platform::RunningApplication>> targets;
    for (const SupportedBrowser& browser : table) {
        for (const platform::RunningApplication& app : running) {
            if (app.bundleIdentifier == browser.bundleIdentifier) {
                targets.append({browser, app});
                break;
            }
        }
    }
    // Most recently activated first; the others in table order.
    const auto rank = [&](const SupportedBrowser& browser) {
        const qsizetype recent = m_recentBrowserBundleIDs.indexOf(browser.bundleIdentifier);
        if (recent >= 0)
            return recent;
        const qsizetype row = table.indexOf(browser);
        return m_recentBrowserBundleIDs.size() + (row >= 0 ? row : table.size());
    };
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return targets;
}

void BrowserTabStore::refreshForPresentation()
{
    const quint64 generation = m_presentationGeneration;
    ConsentList browsers;
    for (const PresentationTarget& target : m_targets)
        browsers.append({target.browser, target.application.processID});

    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const BrowserTabScripting* scripting = &m_scripting;
    const platform::Platform* platform = &m_services.platform;
    // One block asks the browsers one at a time; each answer goes back as soon as it is ready,
    // so a slow browser does not hold back the others' tabs.
    m_services.scriptingQueue.async([self, main, scripting, platform, browsers, generation] {
        ConsentList consent;
        for (const auto& [browser, processID] : browsers) {
            // The permission test re-checks that the process still is this browser.
            const auto permission = scripting->automationPermission(browser, processID, false);
            if (permission == BrowserTabScripting::AutomationPermission::granted) {
                const Snapshot snapshot = loadSnapshot(*scripting, *platform, browser, processID);
                main->post([self, snapshot, browser, generation] {
                    if (!self)
                        return;
                    self->m_grantedAutomationBundleIDs.insert(browser.bundleIdentifier);
                    self->applyPresentationSnapshot(snapshot.sections, snapshot.windows, browser, generation);
                });
            } else if (permission == BrowserTabScripting::AutomationPermission::consentRequired) {
                // Its status stays loading: the user is asked once, after the last browser.
                consent.append({browser, processID});
            } else {
                const TargetStatus status = permission == BrowserTabScripting::AutomationPermission::notRunning
                    ? TargetStatus::notRunning
                    : TargetStatus::denied;
                main->post([self, status, browser, generation] {
                    if (self)
                        self->setStatus(status, browser, generation);
                });
            }
        }
        if (consent.isEmpty())
            return;
        main->post([self, consent, generation] {
            if (!self || generation != self->m_presentationGeneration)
                return;
            if (self->onAutomationPromptWillAppear)
                self->onAutomationPromptWillAppear();
            // The callback may have destroyed the store's owner.
            if (self)
                self->requestAutomationPermission(consent);
        });
    });
}

void BrowserTabStore::applyPresentationSnapshot(const BrowserTabScriptingResult<QList<BrowserTabSection>>& result,
                                                const QHash<QString, DiscoveredWindow>& windows,
                                                const SupportedBrowser& browser, quint64 generation)
{
    if (!result.hasValue()) {
        const BrowserTabScriptingError& error = result.error();
        const TargetStatus status = error.kind == BrowserTabScriptingError::Kind::notRunning ? TargetStatus::notRunning
            : error.kind == BrowserTabScriptingError::Kind::automationDenied                 ? TargetStatus::denied
                                                                                             : TargetStatus::failed;
        setStatus(status, browser, generation);
        return;
    }
    const QList<BrowserTabSection>& sections = result.value();
    // A late answer still refreshes what the next presentation shows first.
    m_capturableWindowsByBrowser.insert(browser.bundleIdentifier, windows);
    m_sectionsByBrowser.insert(browser.bundleIdentifier, sections);
    m_freshBundleIDs.insert(browser.bundleIdentifier);
    if (!m_isPresenting || generation != m_presentationGeneration)
        return;

    for (const PresentationTarget& target : std::as_const(m_targets)) {
        if (target.browser != browser)
            continue;
        const platform::ProcessID processID = target.application.processID;
        m_recency.reconcile(allTabs(sections), processID);
        // The tab the user was looking at in the frontmost browser is the most recent one.
        if (!sections.isEmpty() && m_presentationFrontmostProcessID == processID) {
            if (const auto active = sections.first().activeTab()) {
                m_recency.recordUse(*active, processID);
                if (!m_userMovedSelection)
                    m_presentationRecency.recordUse(*active, processID);
            }
        }
        break;
    }
    captureVisibleTabs(sections, browser);
    setStatus(TargetStatus::loaded, browser, generation);
}

void BrowserTabStore::setStatus(TargetStatus status, const SupportedBrowser& browser, quint64 generation)
{
    if (!m_isPresenting || generation != m_presentationGeneration)
        return;
    const auto target = std::find_if(m_targets.begin(), m_targets.end(),
                                     [&](const PresentationTarget& t) { return t.browser == browser; });
    if (target == m_targets.end())
        return;
    target->status = status;
    updateTargetSummaries();
    publishMergedSections(!m_userMovedSelection);
    updateLoadState();
    planPreviewsIfReady();
}

QStringList BrowserTabStore::targetNames(TargetStatus status) const
{
    QStringList names;
    for (const PresentationTarget& target : m_targets) {
        if (target.status != status)
            continue;
        const auto info = m_browsers.constFind(target.browser.bundleIdentifier);
        names.append(info != m_browsers.cend() ? info->name : target.browser.bundleIdentifier);
    }
    return names;
}

void BrowserTabStore::updateTargetSummaries()
{
    setDeniedBrowserNames(targetNames(TargetStatus::denied));
    setFailedBrowserNames(targetNames(TargetStatus::failed));
}

void BrowserTabStore::updateLoadState()
{
    const auto any = [this](TargetStatus status) {
        return std::any_of(m_targets.cbegin(), m_targets.cend(),
                           [status](const PresentationTarget& t) { return t.status == status; });
    };
    const bool allGone = std::all_of(m_targets.cbegin(), m_targets.cend(),
                                     [](const PresentationTarget& t) { return t.status == TargetStatus::notRunning; });
    if (!m_sections.isEmpty())
        setLoadState(LoadState::ready);
    else if (allGone)
        setLoadState(LoadState::noBrowser);
    else if (any(TargetStatus::loading))
        setLoadState(LoadState::loading);
    else if (any(TargetStatus::denied))
        setLoadState(LoadState::automationDenied);
    else if (any(TargetStatus::failed))
        setLoadState(LoadState::failed);
    else
        setLoadState(LoadState::empty);
}

void BrowserTabStore::requestAutomationPermission(const ConsentList& browsers)
{
    QPointer<BrowserTabStore> self(this);
    Scheduler* main = &m_services.scheduler;
    const BrowserTabScripting* scripting = &m_scripting;
    // The prompt holds the scripting queue until the user answers; later scripting waits behind.
    m_services.scriptingQueue.async([self, main, scripting, browsers] {
        QStringList granted;
        for (const auto& [browser, processID] : browsers) {
            if (scripting->automationPermission(browser, processID, true)
                == BrowserTabScripting::AutomationPermission::granted)
                granted.append(browser.bundleIdentifier);
        }
        if (granted.isEmpty())
            return;
        main->post([self, granted] {
            if (!self)
                return;
            for (const QString& bundleIdentifier : granted)
                self->m_grantedAutomationBundleIDs.insert(bundleIdentifier);
            if (self->onAutomationGranted)
                self->onAutomationGranted();
        });
    });
}

void BrowserTabStore::finishPresentation()
{
    m_isPresenting = false;
    ++m_presentationGeneration;
    setSelectedTabID(std::nullopt);
    m_presentationFrontmostProcessID.reset();
    cancelSweep(std::nullopt);
    m_keptWindow.reset();
    dropQueuedWebRequests();
    m_pendingPreviewUpdates.clear();
}

// Publishing

void BrowserTabStore::publishMergedSections(bool resetSelection)
{
    QList<BrowserTabSection> merged;
    for (const PresentationTarget& target : std::as_const(m_targets)) {
        if (target.status == TargetStatus::loading || target.status == TargetStatus::loaded)
            merged.append(m_sectionsByBrowser.value(target.browser.bundleIdentifier));
    }
    publish(merged, resetSelection);
}

void BrowserTabStore::publish(const QList<BrowserTabSection>& sections, bool resetSelection)
{
    const std::optional<QString> preferred = resetSelection ? std::nullopt : m_selectedTabID;
    const QList<BrowserTab> tabs = allTabs(sections);
    if (sections != m_sections) {
        setSections(sections);
        m_domainSections = BrowserTabDomainSection::grouping(sections);
    }

    QHash<QString, platform::ProcessID> processIDs;
    for (const PresentationTarget& target : std::as_const(m_targets))
        processIDs.insert(target.browser.bundleIdentifier, target.application.processID);
    QList<BrowserTab> ordered = m_presentationRecency.ordered(tabs, processIDs);
    if (ordered != m_orderedTabs) {
        // Folding the titles is the costly part of a search: done once per change of the tabs.
        m_preparedTabs = BrowserTabFilter::Prepared(ordered);
        m_orderedTabs = std::move(ordered);
    }

    m_presentedTabIDs.clear();
    QHash<QString, BrowserTabPreview> previews;
    QList<BrowserTab> missing;
    for (const BrowserTab& tab : tabs) {
        m_presentedTabIDs.insert(tab.id);
        if (const auto cached = memoryPreview(tab))
            previews.insert(tab.id, *cached);
        else if (const auto published = m_previews.constFind(tab.id); published != m_previews.cend())
            previews.insert(tab.id, *published);
        else
            missing.append(tab);
    }
    setPreviews(previews);

    applyFilter(preferred);

    if (m_isPresenting) {
        fetchDomainIcons();
        warmPinyinKeys(tabs);
        loadDiskPreviews(missing);
    }
}

void BrowserTabStore::warmPinyinKeys(const QList<BrowserTab>& tabs)
{
    QStringList titles;
    for (const BrowserTab& tab : tabs) {
        QString title = tab.displayTitle();
        if (SearchTextMatcher::containsHan(title))
            titles.append(std::move(title));
    }
    if (titles.isEmpty())
        return;
    m_pinyinQueue.async([titles] {
        for (const QString& title : titles)
            PinyinKey::make(title);
    });
}

void BrowserTabStore::applyFilter(const std::optional<QString>& preferredSelection)
{
    const QString query = m_searchText.trimmed();
    QList<BrowserTab> candidates =
        query.isEmpty() ? m_orderedTabs : m_preparedTabs.matching(SearchTextMatcher::Query(query), m_playingTabIDs);
    setVisibleTabs(candidates);

    if (preferredSelection) {
        for (const BrowserTab& tab : std::as_const(m_visibleTabs)) {
            if (tab.id == *preferredSelection) {
                setSelectedTabID(tab.id);
                return;
            }
        }
    }
    setSelectedTabID(m_visibleTabs.isEmpty() ? std::nullopt : std::optional<QString>(m_visibleTabs.first().id));
}

// Search and selection

void BrowserTabStore::handleTextInput(const WindowSwitcherTextInput& input)
{
    QString text = m_searchText;
    switch (input.kind) {
    case WindowSwitcherTextInput::Kind::insert:
        if (text.isEmpty() && isBlank(input.text, true))
            return;
        text += input.text;
        break;
    case WindowSwitcherTextInput::Kind::deleteBackward: {
        if (text.isEmpty())
            return;
        // One user-perceived character: an emoji or a letter with its accents goes as a whole.
        const QStringList clusters = TextServices::graphemeClusters(text);
        text.chop(clusters.isEmpty() ? 1 : clusters.last().size());
        break;
    }
    case WindowSwitcherTextInput::Kind::clear:
        text.clear();
        break;
    }
    setSearchText(text);
}

void BrowserTabStore::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    if (!isBlank(text, false)) {
        m_userMovedSelection = true;
        applyFilter(std::nullopt);
    } else {
        applyFilter(m_selectedTabID);
    }
}

void BrowserTabStore::select(const QString& tabID)
{
    for (const BrowserTab& tab : std::as_const(m_visibleTabs)) {
        if (tab.id == tabID) {
            m_userMovedSelection = true;
            setSelectedTabID(tabID);
            return;
        }
    }
}

void BrowserTabStore::move(BrowserTabGridDirection direction, int columns)
{
    const qsizetype n = m_visibleTabs.size();
    if (n == 0)
        return;
    qsizetype position = 0;
    if (m_selectedTabID) {
        for (qsizetype i = 0; i < n; ++i) {
            if (m_visibleTabs[i].id == *m_selectedTabID) {
                position = i;
                break;
            }
        }
    }
    const qsizetype c = columns < 2 ? 1 : columns;
    switch (direction) {
    case BrowserTabGridDirection::previous:
        position = (position - 1 + n) % n;
        break;
    case BrowserTabGridDirection::next:
        position = (position + 1) % n;
        break;
    case BrowserTabGridDirection::up:
        if (position >= c)
            position -= c;
        break;
    case BrowserTabGridDirection::down: {
        // A column the shorter last row lacks lands on the last tab.
        const qsizetype lastRowStart = ((n - 1) / c) * c;
        if (position < lastRowStart)
            position = std::min(position + c, n - 1);
        break;
    }
    }
    m_userMovedSelection = true;
    setSelectedTabID(m_visibleTabs[position].id);
}

// The tab previews plug in here.

std::optional<BrowserTabPreview> BrowserTabStore::memoryPreview(const BrowserTab& tab)
{
    return m_cache->memoryPreview(tab);
}

void BrowserTabStore::loadDiskPreviews(const QList<BrowserTab>& tabs)
{
    QPointer<BrowserTabStore> guard(this);
    for (const BrowserTab& tab : tabs) {
        m_cache->loadDiskPreview(tab, [guard, tab](const BrowserTabPreview& preview) {
            if (guard)
                guard->setPreview(preview, tab);
        });
    }
}

// The ranking of arriving pictures joins here with the preview planning; until then a picture
// loaded from disk waits in the memory cache for the next publish.
void BrowserTabStore::setPreview(const BrowserTabPreview&, const BrowserTab&)
{ }

void BrowserTabStore::captureVisibleTabs(const QList<BrowserTabSection>&, const SupportedBrowser&)
{ }

void BrowserTabStore::planPreviewsIfReady()
{ }

void BrowserTabStore::fetchDomainIcons()
{ }

void BrowserTabStore::dropQueuedWebRequests()
{
    m_webFetcher->dropQueuedRequests();
}

// Publishing setters

#define QUILLORA_PUBLISH(setter, member, signal, ...)                                                                  \
    void BrowserTabStore::setter(__VA_ARGS__ value)                                                                    \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
    }

QUILLORA_PUBLISH(setSections, m_sections, sectionsChanged, const QList<BrowserTabSection>&)
QUILLORA_PUBLISH(setVisibleTabs, m_visibleTabs, visibleTabsChanged, const QList<BrowserTab>&)
QUILLORA_PUBLISH(setPreviews, m_previews, previewsChanged, const QHash<QString, BrowserTabPreview>&)
QUILLORA_PUBLISH(setSelectedTabID, m_selectedTabID, selectedTabIDChanged, const std::optional<QString>&)
QUILLORA_PUBLISH(setLoadState, m_loadState, loadStateChanged, LoadState)
QUILLORA_PUBLISH(setBrowserOrder, m_browserOrder, browserOrderChanged, const QStringList&)
QUILLORA_PUBLISH(setBrowsers, m_browsers, browsersChanged, const QHash<QString, BrowserInfo>&)
QUILLORA_PUBLISH(setDeniedBrowserNames, m_deniedBrowserNames, deniedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setFailedBrowserNames, m_failedBrowserNames, failedBrowserNamesChanged, const QStringList&)
QUILLORA_PUBLISH(setHasScreenCaptureAccess, m_hasScreenCaptureAccess, hasScreenCaptureAccessChanged, bool)
QUILLORA_PUBLISH(setSweepProgress, m_sweepProgress, sweepProgressChanged,
                 const std::optional<BrowserTabPreviewSweep::Progress>&)
QUILLORA_PUBLISH(setHibernatedTabIDs, m_hibernatedTabIDs, hibernatedTabIDsChanged, const QSet<QString>&)
QUILLORA_PUBLISH(setPlayingTabIDs, m_playingTabIDs, playingTabIDsChanged, const QSet<QString>&)

#undef QUILLORA_PUBLISH

} // namespace quillora
