/*
 * Owns the launcher panel and its root view. Both are built lazily on the first call to
 * `windowController`, which `show`, `hide` or `setInteractiveAlpha` triggers. It tracks visibility
 * and emits `isVisibleChanged` on every set, even when the value is unchanged. It posts the
 * will-show and will-hide notifications around showing and hiding.
 */
#include "launcher/OverlayManager.h"

#include "base/NotificationCenter.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "common/Notifications.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillora {

OverlayManager::OverlayManager(SettingsStore& settings, AppStore& appStore, const Services& services, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_appStore(appStore),
      m_services(services)
{ }

OverlayManager::~OverlayManager()
{
    // The panel goes first; the root view it hosts goes with it.
    m_windowController.reset();
    // `m_rootView` is a raw pointer owned here and deleted after its controller.
    delete m_rootView;
}

void OverlayManager::setIsVisible(bool visible)
{
    m_isVisible = visible;
    Q_EMIT isVisibleChanged(visible);
}

OverlayWindowController& OverlayManager::windowController()
{
    if (m_windowController)
        return *m_windowController;
    QPointer<OverlayManager> self(this);
    m_rootView = new OverlayRootView(
        m_settings, m_appStore,
        [self] {
            if (self)
                self->hide();
        },
        m_services);
    m_windowController = std::make_unique<OverlayWindowController>(
        m_rootView, m_settings, m_services.platform, m_services.scheduler, m_services.clock, m_services.notifications);
    AppIconCache* icons = &m_services.icons;
    // The icon cache is captured by pointer, so it is emptied on close even when the manager is
    // already gone.
    m_windowController->onClose = [self, icons] {
        if (self)
            self->setIsVisible(false);
        // The icons are loaded again at the next show; a closed launcher keeps none in memory.
        icons->removeAll();
    };
    return *m_windowController;
}

void OverlayManager::show(const std::optional<platform::Screen>& screen)
{
    setIsVisible(true);
    // Applications installed or removed since the last show appear while the launcher is open.
    m_appStore.refresh();
    windowController().show(screen);
    m_services.notifications.post(Notifications::overlayWillShow());
}

void OverlayManager::setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen)
{
    // A non-finite alpha becomes 0; any other value is clamped to 0–1.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    if (alpha > 0 && !m_isVisible)
        setIsVisible(true);
    windowController().setInteractiveAlpha(alpha, screen);
    // At or below the threshold the launcher counts as hidden, even though the controller still
    // received this alpha.
    if (alpha <= OverlayWindowController::interactiveThreshold)
        setIsVisible(false);
}

void OverlayManager::hide()
{
    m_services.notifications.post(Notifications::overlayWillHide());
    setIsVisible(false);
    windowController().hide(false);
}

} // namespace quillora
