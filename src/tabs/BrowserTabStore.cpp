#include "tabs/BrowserTabStore.h"

#include "tabs/BrowserTabClosing.h"
#include "tabs/BrowserTabLoadStatus.h"
#include "tabs/BrowserTabPresentation.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabPublisher.h"
#include "tabs/BrowserTabRecorder.h"
#include "tabs/BrowserTabStoreState.h"
#include "tabs/BrowserTabSwitching.h"

namespace quillora {

BrowserTabStore::BrowserTabStore(AppStore& appStore, std::function<bool()> centerPointerOnSwitch,
                                 std::function<bool()> backgroundCaptureEnabled,
                                 std::function<bool()> webPreviewsEnabled, const Services& services, QObject* parent)
    : QObject(parent),
      m_state(std::make_unique<BrowserTabStoreState>(*this, services)),
      m_previews(std::make_unique<BrowserTabPreviewPlanner>(*m_state, std::move(backgroundCaptureEnabled),
                                                            std::move(webPreviewsEnabled))),
      m_publisher(std::make_unique<BrowserTabPublisher>(*m_state, *m_previews)),
      m_status(std::make_unique<BrowserTabLoadStatus>(*m_state, *m_publisher, *m_previews)),
      m_recorder(std::make_unique<BrowserTabRecorder>(*m_state, *m_previews)),
      m_presentation(
          std::make_unique<BrowserTabPresentation>(*m_state, *m_publisher, *m_status, *m_previews, *m_recorder)),
      m_switching(std::make_unique<BrowserTabSwitching>(*m_state, appStore, std::move(centerPointerOnSwitch),
                                                        *m_previews, *m_recorder)),
      m_closing(std::make_unique<BrowserTabClosing>(*m_state, *m_publisher, *m_status, *m_previews, *m_recorder))
{
    // "playing" finds playing tabs: a search under way sees the new set.
    m_previews->onPlayingTabsKnown = [this] {
        if (!m_state->searchText.isEmpty())
            m_publisher->applyFilter(m_state->selectedTabID);
    };
}

BrowserTabStore::~BrowserTabStore()
{
    // Answers still on their way find the store gone and are dropped.
    stopMonitoring();
}

BrowserTabStore::Snapshot BrowserTabStore::loadSnapshot(const BrowserTabScripting& scripting,
                                                        const platform::Platform& platform,
                                                        const SupportedBrowser& browser, platform::ProcessID processID)
{
    return BrowserTabSnapshotLoader::load(scripting, platform, browser, processID);
}

std::optional<QString> BrowserTabStore::frontWindowSignature(const platform::WindowServer& windowServer,
                                                             platform::ProcessID processID)
{
    return BrowserTabRecorder::frontWindowSignature(windowServer, processID);
}

// Monitoring

void BrowserTabStore::startMonitoring()
{
    m_recorder->startMonitoring();
}

void BrowserTabStore::stopMonitoring()
{
    m_recorder->stopMonitoring();
    m_previews->cancelSweep(std::nullopt);
}

bool BrowserTabStore::isMonitoring() const
{
    return m_recorder->isMonitoring();
}

const BrowserTabRecency& BrowserTabStore::recency() const
{
    return m_state->recency;
}

const QStringList& BrowserTabStore::recentBrowserBundleIDs() const
{
    return m_state->recentBrowserBundleIDs;
}

// Published state

const QList<BrowserTabSection>& BrowserTabStore::sections() const
{
    return m_state->sections;
}

const QList<BrowserTab>& BrowserTabStore::visibleTabs() const
{
    return m_state->visibleTabs;
}

const QHash<BrowserTabDomainKey, QImage>& BrowserTabStore::domainIcons() const
{
    return m_state->domainIcons;
}

const QString& BrowserTabStore::searchText() const
{
    return m_state->searchText;
}

const QHash<QString, BrowserTabPreview>& BrowserTabStore::previews() const
{
    return m_state->previews;
}

const std::optional<QString>& BrowserTabStore::selectedTabID() const
{
    return m_state->selectedTabID;
}

BrowserTabStore::LoadState BrowserTabStore::loadState() const
{
    return m_state->loadState;
}

const QStringList& BrowserTabStore::browserOrder() const
{
    return m_state->browserOrder;
}

const QHash<QString, BrowserTabStore::BrowserInfo>& BrowserTabStore::browsers() const
{
    return m_state->browsers;
}

const QStringList& BrowserTabStore::deniedBrowserNames() const
{
    return m_state->deniedBrowserNames;
}

const QStringList& BrowserTabStore::failedBrowserNames() const
{
    return m_state->failedBrowserNames;
}

bool BrowserTabStore::hasScreenCaptureAccess() const
{
    return m_state->hasScreenCaptureAccess;
}

const std::optional<BrowserTabPreviewSweep::Progress>& BrowserTabStore::sweepProgress() const
{
    return m_state->sweepProgress;
}

const QSet<QString>& BrowserTabStore::hibernatedTabIDs() const
{
    return m_state->hibernatedTabIDs;
}

const QSet<QString>& BrowserTabStore::playingTabIDs() const
{
    return m_state->playingTabIDs;
}

void BrowserTabStore::updateLoadState()
{
    m_status->updateLoadState();
}

void BrowserTabStore::setSweepProgress(const std::optional<BrowserTabPreviewSweep::Progress>& value)
{
    m_state->setSweepProgress(value);
}

void BrowserTabStore::setPreviews(const QHash<QString, BrowserTabPreview>& value)
{
    m_state->setPreviews(value);
}

// Presentation

void BrowserTabStore::prepare()
{
    m_presentation->prepare();
}

void BrowserTabStore::finishPresentation()
{
    m_presentation->finish();
}

// Search and selection

QList<BrowserTab> BrowserTabStore::tabs() const
{
    return m_publisher->tabs();
}

std::optional<BrowserTab> BrowserTabStore::selectedTab() const
{
    return m_publisher->selectedTab();
}

bool BrowserTabStore::clearSearch()
{
    return m_publisher->clearSearch();
}

void BrowserTabStore::handleTextInput(const WindowSwitcherTextInput& input)
{
    m_publisher->handleTextInput(input);
}

void BrowserTabStore::setSearchText(const QString& text)
{
    m_publisher->setSearchText(text);
}

void BrowserTabStore::select(const QString& tabID)
{
    m_publisher->select(tabID);
}

void BrowserTabStore::move(BrowserTabGridDirection direction, int columns)
{
    m_publisher->move(direction, columns);
}

// Switching and closing

void BrowserTabStore::prepareToActivate(const BrowserTab& tab)
{
    m_switching->prepareToActivate(tab);
}

bool BrowserTabStore::activate(const BrowserTab& tab)
{
    return m_switching->activate(tab);
}

void BrowserTabStore::close(const QString& tabID)
{
    m_closing->close(tabID);
}

// Previews

BrowserTabPreviewCache& BrowserTabStore::previewCache()
{
    return m_previews->cache();
}

BrowserTabWebPreviewFetcher& BrowserTabStore::webFetcher()
{
    return m_previews->webFetcher();
}

WorkQueue& BrowserTabStore::captureQueue()
{
    return m_previews->captureQueue();
}

void BrowserTabStore::cancelSweep(const std::optional<QString>& windowKey)
{
    m_previews->cancelSweep(windowKey);
}

void BrowserTabStore::setPreview(const BrowserTabPreview& preview, const BrowserTab& tab)
{
    m_previews->setPreview(preview, tab);
}

} // namespace quillora
