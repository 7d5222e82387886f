/*
 * Owns the Keymap model and builds its panel lazily, and moves it through warming, preparing,
 * showing and hiding. Warming runs a chain of steps (views, model, layout, caches, icons), either
 * all at once or one per turn of the scheduler. A run number ends any older stepped warm.
 * `prepareForShow` leaves a prepared presentation and its target process behind, which `show`
 * reuses when the target matches and no mode is asked for; `hide` always drops it. Key presses and
 * releases from the panel come back through `handleKeyCode` and `handleKeyUp` and go on to the
 * model.
 */
#include "keymap/KeymapOverlayManager.h"

#include "base/Scheduler.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "common/PerformanceProfile.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapRootView.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/OverlayWindow.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"

#include <QPointer>

#include <algorithm>

namespace quillora {

namespace {

// The entries of a keyed table in key order, so that the icons are asked for in a fixed order.
template <typename Table>
QList<quint16> sortedKeys(const Table& table)
{
    // Sorting fixes the order because the table's own key order is not one to rely on.
    QList<quint16> keys = table.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

KeymapOverlayManager::KeymapOverlayManager(SettingsStore& settings, AppStore& appStore,
                                           UpdateController& updateController, AppLocalization& localization,
                                           const Services& services, QObject* parent)
    : KeymapOverlayControl(parent),
      m_settings(settings),
      m_appStore(appStore),
      m_updateController(updateController),
      m_localization(localization),
      m_services(services)
{
    // The settings are read at the moment of a jump; once they are gone nothing is centred.
    QPointer<SettingsStore> weakSettings(&settings);
    const KeymapModel::Services modelServices{services.platform,
                                              services.windowProvider,
                                              services.applicationActivation,
                                              services.performanceProfile,
                                              services.notifications,
                                              services.scheduler,
                                              services.clock,
                                              services.previewQueueMode};
    // The centring callback holds the settings weakly, so a jump after the settings are destroyed
    // reads false instead of touching them.
    m_model = std::make_unique<KeymapModel>(
        appStore, settings.defaults(), [weakSettings] { return weakSettings && weakSettings->centerPointerOnSwitch(); },
        KeymapModel::OpenApplication(), modelServices);

    QPointer<KeymapOverlayManager> self(this);
    // The system prompt hides the panel even when it is not visible; the guard skips this once the
    // manager is gone.
    m_model->onScreenCaptureSystemPrompt = [self] {
        if (self)
            self->hideForScreenCaptureSystemPrompt();
    };
}

KeymapOverlayManager::~KeymapOverlayManager()
{
    // The panel's views read the model: they go first.
    m_windowController.reset();
}

KeymapWindowController& KeymapOverlayManager::windowController()
{
    // The panel is built once; later calls return the same controller.
    if (m_windowController)
        return *m_windowController;
    QPointer<KeymapOverlayManager> self(this);
    m_rootView = new KeymapRootView(
        *m_model, m_appStore, m_settings, m_updateController, m_localization,
        [self] {
            if (self)
                self->hide();
        },
        KeymapRootView::Services{m_services.icons, m_services.platform, m_services.scheduler, m_services.clock});
    // Key handlers answer false once the manager is gone. The release settle time falls back to
    // the host's value until `setKeyReleaseSettleTime` has been called.
    m_windowController = std::make_unique<KeymapWindowController>(
        m_rootView, *m_model, [self](quint16 keyCode) { return self && self->handleKeyCode(keyCode); },
        [self](quint16 keyCode) { return self && self->handleKeyUp(keyCode); },
        KeymapWindowController::Services{
            m_services.platform, m_services.scheduler, m_services.clock, m_services.performanceProfile,
            m_keyReleaseSettleTime.value_or(PhysicalKeyState::hostSettleTime())});
    // A hide has already set `m_isVisible` to false before calling this, so `isVisibleChanged` is
    // emitted only once per closing.
    m_windowController->onClose = [self] {
        if (!self)
            return;
        // A hide has said so already; Escape's closing says it here.
        if (self->m_isVisible)
            self->setIsVisible(false);
        self->m_model->setPresented(false);
        self->m_model->windowPreviews().cancel();
    };
    m_windowController->onFocusLost = [self] {
        if (self)
            self->hide();
    };
    return *m_windowController;
}

void KeymapOverlayManager::setKeyReleaseSettleTime(double seconds)
{
    // Stored so that a panel built later picks it up; a panel already built is told at once.
    m_keyReleaseSettleTime = seconds;
    if (m_windowController)
        m_windowController->setKeyReleaseSettleTime(seconds);
}

void KeymapOverlayManager::setIsVisible(bool visible)
{
    m_isVisible = visible;
    // Emitted on every call, also when the value is unchanged.
    Q_EMIT isVisibleChanged(visible);
}

void KeymapOverlayManager::recordStage(const QString& stage, double since) const
{
    m_services.performanceProfile.recordShowStage(stage, m_services.clock.uptime() - since);
}

namespace {

// The caches are filled a band at a time until nothing is left to draw; something that draws
// anew after each band (it should not) must not keep a warm going for ever.
constexpr int maximumCacheSteps = 64;

} // namespace

bool KeymapOverlayManager::canWarm() const
{
    // Warming stops once the panel is visible or a show is prepared, so it never overwrites a
    // presentation made for a target.
    return m_settings.keymapEnabled() && !m_isVisible && !m_hasPreparedShow;
}

KeymapOverlayManager::WarmStep KeymapOverlayManager::runWarmStep(WarmStep step)
{
    switch (step) {
    case WarmStep::views:
        windowController();
        return WarmStep::model;
    case WarmStep::model:
        // Preparing with no target makes any earlier prepared target stale.
        m_preparedTargetProcessIdentifier.reset();
        m_model->prepareForPresentation(m_settings.keyboardLegendStyle(), std::nullopt);
        return WarmStep::layout;
    case WarmStep::layout:
        windowController().layoutHidden();
        return WarmStep::caches;
    case WarmStep::caches:
        // The cache step repeats until the root view reports the caches filled; `warm` and
        // `continueWarm` cap the repeats at `maximumCacheSteps`.
        return m_rootView->prepareCachesStep(windowController().screenPixelRatio()) ? WarmStep::icons
                                                                                    : WarmStep::caches;
    case WarmStep::icons:
        prefetchVisibleIcons();
        // Only a warm that reaches the icons step counts as warmed; one cut short leaves `show` to
        // warm again.
        m_isWarmed = true;
        return WarmStep::done;
    case WarmStep::done:
        break;
    }
    return WarmStep::done;
}

void KeymapOverlayManager::warm()
{
    // Taking a new run number ends any stepped warm still pending, even when this call itself does
    // nothing.
    ++m_warmRun;
    if (!canWarm())
        return;
    int cacheSteps = 0;
    for (WarmStep step = WarmStep::views; step != WarmStep::done;) {
        // The count runs 1 to 64 for cache steps that are allowed; at the 65th the chain jumps to
        // icons.
        if (step == WarmStep::caches && ++cacheSteps > maximumCacheSteps)
            step = WarmStep::icons;
        step = runWarmStep(step);
    }
}

void KeymapOverlayManager::warmInSteps()
{
    const quint64 run = ++m_warmRun;
    if (!canWarm())
        return;
    // The views step runs now and the rest run on later turns.
    continueWarm(run, runWarmStep(WarmStep::views), 0);
}

void KeymapOverlayManager::continueWarm(quint64 run, WarmStep step, int cacheSteps)
{
    if (step == WarmStep::done)
        return;
    QPointer<KeymapOverlayManager> self(this);
    m_services.scheduler.post([self, run, step, cacheSteps] {
        // Each turn checks again: the manager still exists, no newer warm has started, and warming
        // is still allowed.
        if (!self || self->m_warmRun != run || !self->canWarm())
            return;
        // The posted `cacheSteps` counts cache steps already run; with 64 of them the 65th is
        // replaced by icons, as in `warm`.
        const bool tooMany = step == WarmStep::caches && cacheSteps >= maximumCacheSteps;
        const WarmStep next = self->runWarmStep(tooMany ? WarmStep::icons : step);
        self->continueWarm(run, next, cacheSteps + (step == WarmStep::caches ? 1 : 0));
    });
}

void KeymapOverlayManager::prepareForShow(const std::optional<platform::RunningApplication>& targetApplication)
{
    if (!m_settings.keymapEnabled() || m_isVisible)
        return;
    // Warming first builds the panel and caches, so the preparation below lays out a complete
    // panel.
    if (!m_isWarmed)
        warm();
    m_model->prepareForPresentation(m_settings.keyboardLegendStyle(), targetApplication);
    windowController().layoutHostingView();
    prefetchVisibleIcons();
    // The target's process is stored for `show` to compare with; none stands for "no target".
    m_preparedTargetProcessIdentifier =
        targetApplication ? std::optional<platform::ProcessID>(targetApplication->processID) : std::nullopt;
    m_hasPreparedShow = true;
}

void KeymapOverlayManager::show(const std::optional<platform::Screen>& screen,
                                const std::optional<platform::RunningApplication>& targetApplication,
                                std::optional<KeymapMode> initialMode)
{
    if (!m_settings.keymapEnabled())
        return;
    const Clock& clock = m_services.clock;
    PerformanceProfile& profile = m_services.performanceProfile;
    const double start = clock.uptime();
    profile.beginKeymapShow(m_isWarmed);

    if (!m_isWarmed) {
        const double warmStart = clock.uptime();
        warm();
        recordStage(QStringLiteral("warm"), warmStart);
    }

    // The presentation prepared at key-down serves when nothing asks for another one.
    const std::optional<platform::ProcessID> target =
        targetApplication ? std::optional<platform::ProcessID>(targetApplication->processID) : std::nullopt;
    // For example, prepared for process 42 and shown for 42 with no mode, the prepared state is
    // reused. Shown for 43, or with an initial mode, it is prepared again. Prepared and shown both
    // without a target also match.
    const bool reuse = !initialMode && m_hasPreparedShow && target == m_preparedTargetProcessIdentifier;
    // The prepared state is used up here, so a later show without a new prepare builds its own.
    m_hasPreparedShow = false;
    m_preparedTargetProcessIdentifier.reset();

    KeymapWindowController& panel = windowController();
    if (!reuse) {
        const double prepareStart = clock.uptime();
        m_model->prepareForPresentation(m_settings.keyboardLegendStyle(), targetApplication);
        if (initialMode)
            m_model->selectMode(*initialMode);
        recordStage(QStringLiteral("prepare"), prepareStart);
        const double layoutStart = clock.uptime();
        panel.layoutHostingView();
        recordStage(QStringLiteral("prelayout"), layoutStart);
    }

    const double presentStart = clock.uptime();
    // The screen actually used is kept for the profile.
    const std::optional<platform::Screen> shownOn = panel.beginShow(screen);
    setIsVisible(true);
    panel.window().setAlpha(1);
    m_model->setPresented(true);
    // Comes after `setPresented(true)` because this refresh only acts on a presented model.
    m_model->refreshWindowPreviewsIfPresented();
    recordStage(QStringLiteral("present"), presentStart);
    recordStage(QStringLiteral("total"), start);
    profile.didShow(m_model->mode(), shownOn);

    // The first mode change of a showing animates; the mode the panel opened in does not.
    QPointer<KeymapModel> model(m_model.get());
    // Posted, so the mode set while opening is published before animation is allowed; only later
    // changes animate.
    m_services.scheduler.post([model] {
        if (model)
            model->setAllowsModeAnimation(true);
    });
}

void KeymapOverlayManager::hide()
{
    hide(false, QStringLiteral("dismissed"));
}

void KeymapOverlayManager::hideForScreenCaptureSystemPrompt()
{
    hide(true, QStringLiteral("screen_capture_prompt"));
}

void KeymapOverlayManager::hide(bool always, const QString& reason)
{
    // These run even when the panel is hidden, so a presentation prepared at key-down is dropped
    // on every hide.
    m_hasPreparedShow = false;
    m_preparedTargetProcessIdentifier.reset();
    m_model->setPresented(false);
    m_model->windowPreviews().cancel();
    if (!always && !m_isVisible)
        return;

    setIsVisible(false);
    m_model->setAppPickerPresented(false);
    m_model->keyPressStates().reset();
    m_model->cancelHoldTracking();
    // Caps Lock is read again from the current modifier flags, since its changes may not reach the
    // panel while it is hidden.
    m_model->setCapsLockOn((m_services.platform.eventTaps->currentModifierFlags() & ModifierFlag::capsLock) != 0);
    m_services.performanceProfile.endKeymapSession(reason);
    if (m_windowController) {
        m_windowController->orderOut();
        // The close handler runs here too. `m_isVisible` is already false, so it only repeats the
        // unpresenting and cancelling.
        if (const auto close = m_windowController->onClose)
            close();
    }
}

bool KeymapOverlayManager::openFavoriteApp(quint16 keyCode)
{
    const std::optional<ApplicationItem> app = m_model->favoriteApp(keyCode, m_appStore.apps());
    if (!app)
        return false;
    // The model's immediate opening: the setting is read first, then the Keymap hides, then a
    // running instance is activated or, failing that, the application is launched.
    QPointer<KeymapOverlayManager> self(this);
    // The model calls the hide callback before it activates or launches the application; `true`
    // asks for the immediate opening.
    m_model->open(
        *app,
        [self] {
            if (self)
                self->hide();
        },
        true);
    return true;
}

void KeymapOverlayManager::prefetchVisibleIcons()
{
    QList<ApplicationItem> apps;
    const auto& appsByKeyCode = m_model->appsByKeyCode();
    // Order: running apps by key, windows' apps by key, the active app, then favourites in the
    // map's key order. An app in several lists is asked for each time.
    for (quint16 keyCode : sortedKeys(appsByKeyCode))
        apps << appsByKeyCode.value(keyCode);
    const auto& windowsByKeyCode = m_model->windowsByKeyCode();
    for (quint16 keyCode : sortedKeys(windowsByKeyCode))
        apps << windowsByKeyCode.value(keyCode).app;
    if (const auto& active = m_model->activeApplication())
        apps << *active;
    const QList<ApplicationItem>& catalog = m_appStore.apps();
    for (const QString& id : m_model->favoriteAppIDsByKeyCode()) {
        const auto it =
            std::find_if(catalog.cbegin(), catalog.cend(), [&id](const ApplicationItem& app) { return app.id == id; });
        if (it != catalog.cend())
            apps << *it;
    }
    for (const ApplicationItem& app : std::as_const(apps))
        m_services.icons.loadIcon(app);
}

bool KeymapOverlayManager::handleKeyCode(quint16 keyCode)
{
    if (keyCode == KeyCode::space) {
        m_model->toggleMode();
        return true;
    }
    // Arrows turn the window page only when the model can move it; otherwise they fall through to
    // hold-or-tap like any other key.
    if ((keyCode == KeyCode::rightArrow || keyCode == KeyCode::leftArrow)
        && m_model->moveWindowPage(keyCode == KeyCode::rightArrow ? 1 : -1))
        return true;
    return m_model->beginHoldOrTap(keyCode, m_appStore.apps());
}

bool KeymapOverlayManager::handleKeyUp(quint16 keyCode)
{
    // Space acted on its press, so its release is not claimed.
    if (keyCode == KeyCode::space)
        return false;
    QPointer<KeymapOverlayManager> self(this);
    return m_model->resolveHoldOrTap(keyCode, m_appStore.apps(), [self] {
        if (self)
            self->hide();
    });
}

} // namespace quillora
