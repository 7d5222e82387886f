#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include "base/FreedMemory.h"
#include "base/NotificationCenter.h"
#include "common/Notifications.h"
#include "input/SettingsStore.h"
#include "platform/Displays.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "tabs/BrowserTabGridView.h"

#include <QPointer>
#include <QUrl>

namespace quillora {

BrowserTabSwitcherOverlayManager::BrowserTabSwitcherOverlayManager(SettingsStore& settings, AppStore& appStore,
                                                                   const Services& services, QObject* parent)
    : QObject(parent),
      m_services(services)
{
    // Read at call time, so that a change in the settings applies to the next switch or sweep.
    QPointer<SettingsStore> weakSettings(&settings);
    m_store = std::make_unique<BrowserTabStore>(
        appStore, [weakSettings] { return weakSettings && weakSettings->centerPointerOnSwitch(); },
        [weakSettings] { return weakSettings && weakSettings->browserTabBackgroundCapture(); },
        [weakSettings] { return weakSettings && weakSettings->browserTabWebPreviews(); },
        BrowserTabStore::Services{services.platform, services.scheduler, services.clock, services.scriptingQueue,
                                  services.queueMode, services.windowProvider, services.applicationActivation,
                                  services.previewDirectory, services.webTransport});

    QPointer<BrowserTabSwitcherOverlayManager> self(this);
    m_store->onAutomationPromptWillAppear = [self] {
        if (self)
            self->automationPromptWillAppear();
    };
    m_store->onAutomationGranted = [self] {
        if (self)
            self->automationGranted();
    };
}

BrowserTabSwitcherOverlayManager::~BrowserTabSwitcherOverlayManager()
{
    m_preparation.cancel();
    m_store->stopMonitoring();
    // The panel goes before the store its grid reads.
    m_windowController.reset();
}

void BrowserTabSwitcherOverlayManager::setIsVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged(visible);
}

void BrowserTabSwitcherOverlayManager::show()
{
    if (m_isVisible)
        return;
    m_reopensAfterAutomationGrant = false;
    present();
}

void BrowserTabSwitcherOverlayManager::present()
{
    m_presenting = true;
    m_store->prepare();
    setIsVisible(true);
    windowController().show(std::nullopt);
}

void BrowserTabSwitcherOverlayManager::startMonitoring()
{
    m_store->startMonitoring();
    if (m_monitoring)
        return;
    m_monitoring = true;
    // The first showing would otherwise write the grid's memory for the first time on the key
    // press, which on a large Retina screen costs more than painting the frame.
    QPointer<BrowserTabSwitcherOverlayManager> self(this);
    m_preparation = m_services.scheduler.postAfter(PreparationDelay, [self] {
        if (self)
            self->prepareAhead();
    });
}

void BrowserTabSwitcherOverlayManager::stopMonitoring()
{
    m_store->stopMonitoring();
    if (!m_monitoring)
        return;
    m_monitoring = false;
    m_preparation.cancel();
    m_preparation = {};
    releasePanelWhenClosed();
}

void BrowserTabSwitcherOverlayManager::prepareAhead()
{
    m_preparation = {};
    if (!m_monitoring || m_windowController)
        return; // made meanwhile by a showing: kept as it is while monitoring runs
    windowController();
    const QList<platform::Screen> screens = m_services.platform.displays->screens();
    if (!screens.isEmpty() && m_gridView)
        m_gridView->prepareMemory(screens.first().frame.size(), m_gridView->devicePixelRatioF());
}

void BrowserTabSwitcherOverlayManager::releasePanelWhenClosed()
{
    if (!m_windowController || m_monitoring || m_presenting)
        return;
    QPointer<BrowserTabSwitcherOverlayManager> self(this);
    m_services.scheduler.post([self] {
        // Monitoring or a presentation may have come back meanwhile.
        if (self && !self->m_monitoring && !self->m_presenting)
            self->releasePanel();
    });
}

void BrowserTabSwitcherOverlayManager::releasePanel()
{
    // The grid goes with the panel that holds it; its timers and queued work hold it weakly.
    m_gridView = nullptr;
    m_windowController.reset();
    m_gridColumns = 1;
    // Tens of megabytes at a Retina density, which the allocator would otherwise keep.
    FreedMemory::returnToSystem();
}

void BrowserTabSwitcherOverlayManager::cancel()
{
    m_reopensAfterAutomationGrant = false;
    if (m_isVisible)
        hide(true, nullptr);
}

void BrowserTabSwitcherOverlayManager::hide(bool animated, std::function<void()> completion)
{
    setIsVisible(false);
    QPointer<BrowserTabSwitcherOverlayManager> self(this);
    auto finish = [self, completion = std::move(completion)] {
        if (self) {
            self->m_presenting = false;
            self->m_store->finishPresentation();
            self->releasePanelWhenClosed();
        }
        if (completion)
            completion();
    };
    if (animated) {
        // A show before the fade ends drops `finish`: the new presentation replaces this one.
        windowController().hide(std::move(finish));
    } else {
        // Also keeps a fade still running from ordering the panel out later.
        windowController().hideImmediately();
        finish();
    }
}

void BrowserTabSwitcherOverlayManager::activateSelection()
{
    if (!m_isVisible)
        return;
    if (const std::optional<BrowserTab> tab = m_store->selectedTab())
        activate(*tab);
}

void BrowserTabSwitcherOverlayManager::activate(const BrowserTab& tab)
{
    m_store->prepareToActivate(tab);
    // Gone before the browser is asked anything, so that the panel never covers the switch.
    hide(false, nullptr);
    if (!m_store->activate(tab))
        m_services.notifications.post(Notifications::openSettingsRequested());
}

void BrowserTabSwitcherOverlayManager::openAutomationSettings()
{
    hide(false, nullptr);
    const QUrl url(QString::fromLatin1(automationSettingsAddress), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && m_services.platform.urlOpener)
        m_services.platform.urlOpener->open(url);
}

void BrowserTabSwitcherOverlayManager::automationPromptWillAppear()
{
    // The system's consent dialog must not be covered.
    if (!m_isVisible)
        return;
    m_reopensAfterAutomationGrant = true;
    hide(false, nullptr);
}

void BrowserTabSwitcherOverlayManager::automationGranted()
{
    if (!m_reopensAfterAutomationGrant)
        return;
    m_reopensAfterAutomationGrant = false;
    if (!m_isVisible)
        present();
}

WindowSwitcherWindowController& BrowserTabSwitcherOverlayManager::windowController()
{
    if (m_windowController)
        return *m_windowController;
    QPointer<BrowserTabSwitcherOverlayManager> self(this);
    auto move = [self](BrowserTabGridDirection direction) {
        if (self)
            self->m_store->move(direction, self->m_gridColumns);
    };

    BrowserTabGridView::Callbacks grid;
    grid.onChoose = [self](const QString& tabID) {
        if (!self)
            return;
        self->m_store->select(tabID);
        self->activateSelection();
    };
    grid.onClose = [self](const QString& tabID) {
        if (self)
            self->m_store->close(tabID);
    };
    grid.onCancel = [self] {
        if (self)
            self->cancel();
    };
    grid.onOpenAutomationSettings = [self] {
        if (self)
            self->openAutomationSettings();
    };
    grid.onColumnsChange = [self](int columns) {
        if (self)
            self->m_gridColumns = columns;
    };
    m_gridView = new BrowserTabGridView(*m_store, m_services.localization, QString(), std::move(grid),
                                        m_services.scheduler, m_services.clock);

    WindowSwitcherWindowController::Callbacks panel;
    panel.onCycle = [move](WindowSwitcherDirection direction) {
        move(direction == WindowSwitcherDirection::forward ? BrowserTabGridDirection::next
                                                           : BrowserTabGridDirection::previous);
    };
    panel.onCommit = [self] {
        if (self)
            self->activateSelection();
    };
    panel.onCancel = [self] {
        if (self)
            self->cancel();
    };
    panel.handlesTabKey = true;
    panel.onVerticalArrow = [move](bool down) {
        move(down ? BrowserTabGridDirection::down : BrowserTabGridDirection::up);
    };
    // A search with text takes the first Escape; the next one closes the panel.
    panel.onEscape = [self] { return self && self->m_store->clearSearch(); };
    panel.onTextInput = [self](const WindowSwitcherTextInput& input) {
        if (self)
            self->m_store->handleTextInput(input);
    };
    m_windowController = std::make_unique<WindowSwitcherWindowController>(
        m_gridView, std::move(panel), m_services.platform, m_services.scheduler, m_services.clock);
    return *m_windowController;
}

} // namespace quillora
