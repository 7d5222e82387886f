/*
 * Decides whether a key pressed on the panel is a tap or a hold, and drives the held-key display.
 * beginHoldOrTap records the pending key, starts capturing the bound window's image on the
 * prefetch queue and schedules a reveal after the hold threshold. resolveHoldOrTap, at key-up,
 * either ends a revealed hold or, if the key is still pending, performs the jump. beginHeldPreview
 * builds the preview from the prefetched image when it matches, or waits for the prefetch, then
 * starts a timer that recaptures the image on the refresh queue. All state lives in the shared
 * hold tracking; a generation counter and the model's QPointer let late callbacks see that the
 * hold or the model is gone.
 */
#include "keymap/KeymapHoldAndTap.h"

#include "common/AppLocalization.h"
#include "common/PerformanceProfile.h"
#include "keymap/KeymapFavorites.h"
#include "keymap/KeymapJumps.h"
#include "keymap/KeymapModelState.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <utility>

namespace quillora {

// Only references are stored, so the state, favorites and jumps must outlive this object.
KeymapHoldAndTap::KeymapHoldAndTap(KeymapModelState& state, KeymapFavorites& favorites, KeymapJumps& jumps)
    : m_state(state), m_favorites(favorites), m_jumps(jumps)
{ }

void KeymapHoldAndTap::cancelHoldTracking()
{
    KeymapModel::HoldTracking& hold = m_state.hold;
    // A prefetch still running finds another generation and drops its result.
    ++hold.directPreviewPrefetchGeneration;
    // Cleared here because a stale prefetch returns before resetting the flag; left true,
    // beginHeldPreview would never start another prefetch.
    hold.directPreviewPrefetchIsRunning = false;
    hold.prefetchedDirectPreview.reset();
    // Without this, a later prefetch result for the same key would open a preview nobody is
    // waiting for.
    hold.awaitingDirectPreviewKeyCode.reset();
    endHold();
}

void KeymapHoldAndTap::endHold()
{
    KeymapModel::HoldTracking& hold = m_state.hold;
    hold.holdPreviewWorkItem.cancel();
    hold.holdPreviewWorkItem = {};
    hold.pendingHoldKeyCode.reset();
    hold.revealedHoldKeyCode.reset();
    // The uncertainty and deferred-reveal state belong to this hold only; a new hold starts with
    // them cleared.
    hold.releaseIsUncertain = false;
    hold.revealIsDue = false;
    hold.revealApps.clear();
    hold.previewRefreshTimer.cancel();
    hold.previewRefreshTimer = {};
    // A capture still under way belongs to the refresh just ended: the next peek's refresh does
    // not wait for it, and its image is not shown.
    if (hold.previewRefreshCapture)
        hold.previewRefreshCapture->cancel();
    hold.previewRefreshCapture.reset();
    // Last: observers of the display see the hold already ended.
    m_state.previewState.setPreview(std::nullopt);
}

bool KeymapHoldAndTap::isHolding(quint16 keyCode) const
{
    // Comparing an empty optional with a key is false, so with nothing tracked this is false for
    // every key.
    return m_state.hold.pendingHoldKeyCode == keyCode || m_state.hold.revealedHoldKeyCode == keyCode;
}

bool KeymapHoldAndTap::hasAssignment(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    // Zen mode has no bindings, so every key there is unassigned.
    switch (m_state.mode) {
    case KeymapMode::windows:
        return m_state.windowsByKeyCode.contains(keyCode);
    case KeymapMode::apps:
        return m_state.appsByKeyCode.contains(keyCode);
    case KeymapMode::favorites:
        return m_favorites.favoriteApp(keyCode, apps).has_value();
    case KeymapMode::zen:
        break;
    }
    return false;
}

std::optional<quint32> KeymapHoldAndTap::directPreviewWindowID(quint16 keyCode,
                                                               const QList<ApplicationItem>& apps) const
{
    switch (m_state.mode) {
    case KeymapMode::windows: {
        const auto window = m_state.windowsByKeyCode.constFind(keyCode);
        return window == m_state.windowsByKeyCode.cend() ? std::nullopt : window->windowID;
    }
    case KeymapMode::apps: {
        const auto app = m_state.appsByKeyCode.constFind(keyCode);
        // An app with no frontmost window yields none, and the preview then shows the icon and
        // name without an image.
        return app == m_state.appsByKeyCode.cend() ? std::nullopt : m_state.windowProvider.frontmostWindowID(*app);
    }
    case KeymapMode::favorites: {
        const std::optional<ApplicationItem> app = m_favorites.favoriteApp(keyCode, apps);
        // A favourite that is not running has no window to capture.
        return app && m_favorites.isFavoriteRunning(*app) ? m_state.windowProvider.frontmostWindowID(*app)
                                                          : std::nullopt;
    }
    case KeymapMode::zen:
        break;
    }
    return std::nullopt;
}

bool KeymapHoldAndTap::requestScreenCaptureAccessIfNeeded()
{
    // Access is requested at most once per process: after that, even while not granted, callers go
    // on as if it were.
    if (m_state.platform.permissions->canCaptureScreen() || m_state.windowProvider.didRequestScreenCaptureAccess())
        return true;
    // Marked before the prompt, so any call made while the prompt runs returns true at once
    // instead of prompting again.
    m_state.windowProvider.setDidRequestScreenCaptureAccess();
    // The callback hides the panel, which drops the hold: what is used after it is taken now
    // or read again, and the generation tells whether the hold survived.
    platform::WindowServer& windowServer = *m_state.platform.windowServer;
    const QPointer<KeymapModel> self(&m_state.model);
    // Cancelling the hold raises the generation, so a change here means the hold was dropped
    // during the prompt. For example, 4 is read here, cancelHoldTracking raises it to 5, and false
    // is returned.
    const int generation = m_state.hold.directPreviewPrefetchGeneration;
    if (const std::function<void()> prompt = m_state.model.onScreenCaptureSystemPrompt)
        prompt();
    windowServer.requestScreenCaptureAccess();
    return self && m_state.hold.directPreviewPrefetchGeneration == generation;
}

bool KeymapHoldAndTap::beginHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    // Only one key is tracked at a time; raising the generation also makes any earlier prefetch
    // drop its result.
    cancelHoldTracking();
    // False only for a key with no binding in the current mode; true means the key is being
    // handled as a hold or a tap.
    if (!hasAssignment(keyCode, apps))
        return false;
    m_state.hold.pendingHoldKeyCode = keyCode;
    // Started at key-down so the image is often ready by the time the threshold passes.
    prefetchDirectPreview(keyCode, apps);
    // The access prompt hid the panel and dropped the hold: there is nothing left to reveal.
    if (m_state.hold.pendingHoldKeyCode != keyCode)
        return true;
    // The part lives exactly as long as the model: the model's pointer tells whether it is there.
    m_state.hold.holdPreviewWorkItem = m_state.scheduler.postAfter(
        KeymapModel::holdThreshold, [self = QPointer<KeymapModel>(&m_state.model), this, keyCode, apps] {
            if (!self)
                return;
            KeymapModel::HoldTracking& hold = m_state.hold;
            if (hold.pendingHoldKeyCode != keyCode)
                return;
            // The key may already be up: the reveal is deferred rather than shown, and
            // holdKeyIsStillDown performs it once the key is confirmed down.
            if (hold.releaseIsUncertain) {
                hold.revealIsDue = true;
                hold.revealApps = apps;
                return;
            }
            // True also when the preview is only waiting for its prefetch, so the hold counts as
            // revealed from then on.
            if (beginHeldPreview(keyCode, apps))
                m_state.hold.revealedHoldKeyCode = keyCode;
        });
    return true;
}

void KeymapHoldAndTap::holdKeyMayBeUp(quint16 keyCode)
{
    // Only matters before the reveal; once revealed, release is handled by resolveHoldOrTap.
    if (m_state.hold.pendingHoldKeyCode == keyCode && !m_state.hold.revealedHoldKeyCode)
        m_state.hold.releaseIsUncertain = true;
}

void KeymapHoldAndTap::holdKeyIsStillDown(quint16 keyCode)
{
    KeymapModel::HoldTracking& hold = m_state.hold;
    if (hold.pendingHoldKeyCode != keyCode || !hold.releaseIsUncertain)
        return;
    hold.releaseIsUncertain = false;
    // Clears the flag and reads its old value; if the threshold has not passed yet, the scheduled
    // work item reveals later.
    if (!std::exchange(hold.revealIsDue, false))
        return;
    const QList<ApplicationItem> apps = std::exchange(hold.revealApps, {});
    if (beginHeldPreview(keyCode, apps))
        m_state.hold.revealedHoldKeyCode = keyCode;
}

void KeymapHoldAndTap::prefetchDirectPreview(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    // No window means no image to fetch.
    const std::optional<quint32> windowID = directPreviewWindowID(keyCode, apps);
    if (!windowID)
        return;
    // A hold dropped by the access prompt wants no image.
    if (!requestScreenCaptureAccessIfNeeded())
        return;
    // Taken after the access request, because that request compares the generation to tell whether
    // the hold survived.
    const int generation = ++m_state.hold.directPreviewPrefetchGeneration;
    m_state.hold.directPreviewPrefetchIsRunning = true;
    const quint32 id = *windowID;
    // Delivered only while the model, and so this part, is there.
    m_state.directPreviewPrefetchQueue.run<std::optional<QImage>>(
        [provider = &m_state.windowProvider, id] {
            return provider->previewImage(id, KeymapModel::heldPreviewMaximumSize);
        },
        &m_state.model,
        [this, generation, keyCode, id, apps](std::optional<QImage> image) {
            applyDirectPreviewPrefetch(generation, DirectPreviewSnapshot{keyCode, id, std::move(image)}, apps);
        });
}

void KeymapHoldAndTap::applyDirectPreviewPrefetch(int generation, const DirectPreviewSnapshot& snapshot,
                                                  const QList<ApplicationItem>& apps)
{
    KeymapModel::HoldTracking& hold = m_state.hold;
    // A newer prefetch, a cancelled hold or a released key: the result is stale.
    if (hold.directPreviewPrefetchGeneration != generation || hold.pendingHoldKeyCode != snapshot.keyCode)
        return;
    hold.directPreviewPrefetchIsRunning = false;
    // Kept even when no preview waits for it, so the reveal at the threshold can use it without
    // capturing again.
    hold.prefetchedDirectPreview = snapshot;
    if (hold.awaitingDirectPreviewKeyCode == snapshot.keyCode) {
        hold.awaitingDirectPreviewKeyCode.reset();
        // The return value is not needed: the caller already marked the hold revealed when it
        // began to wait.
        beginHeldPreview(snapshot.keyCode, apps);
    }
}

bool KeymapHoldAndTap::beginHeldPreview(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    KeymapHeldPreview preview;
    preview.keyCode = keyCode;
    // Each binding is copied before the access prompt, whose hide may change what it lives in.
    switch (m_state.mode) {
    case KeymapMode::windows: {
        const auto found = m_state.windowsByKeyCode.constFind(keyCode);
        if (found == m_state.windowsByKeyCode.cend())
            return false;
        const KeymapWindow window = *found;
        if (!requestScreenCaptureAccessIfNeeded())
            return false;
        preview.title = window.title;
        preview.subtitle = window.app.name;
        preview.app = window.app;
        preview.windowID = window.windowID;
        break;
    }
    case KeymapMode::apps: {
        const auto found = m_state.appsByKeyCode.constFind(keyCode);
        if (found == m_state.appsByKeyCode.cend())
            return false;
        const ApplicationItem app = *found;
        // Read before the access prompt; none leaves a preview with icon, name and "Running" but
        // no image.
        preview.windowID = m_state.windowProvider.frontmostWindowID(app);
        if (!requestScreenCaptureAccessIfNeeded())
            return false;
        preview.title = app.name;
        preview.subtitle = AppLocalization::localizedString(QStringLiteral("Running"));
        preview.app = app;
        break;
    }
    case KeymapMode::favorites: {
        const std::optional<ApplicationItem> app = m_favorites.favoriteApp(keyCode, apps);
        if (!app)
            return false;
        if (m_favorites.isFavoriteRunning(*app)) {
            preview.windowID = m_state.windowProvider.frontmostWindowID(*app);
            // Access is asked for only when there is a window to capture.
            if (preview.windowID && !requestScreenCaptureAccessIfNeeded())
                return false;
            // A favourite that is not running shows only its icon and name, with no subtitle.
            preview.subtitle = AppLocalization::localizedString(QStringLiteral("Running"));
        }
        preview.title = app->name;
        preview.app = *app;
        break;
    }
    case KeymapMode::zen:
        return false;
    }

    if (preview.windowID) {
        KeymapModel::HoldTracking& hold = m_state.hold;
        const std::optional<DirectPreviewSnapshot>& prefetched = hold.prefetchedDirectPreview;
        // The snapshot must be for this key and the same window. If it holds window 12 but the
        // frontmost window is now 15, this waits. A running prefetch for 12 then delivers, finds
        // the mismatch again, and starts a prefetch for 15.
        if (!prefetched || prefetched->keyCode != keyCode || prefetched->windowID != *preview.windowID) {
            // Shown when the prefetch's result arrives.
            hold.awaitingDirectPreviewKeyCode = keyCode;
            if (!hold.directPreviewPrefetchIsRunning)
                prefetchDirectPreview(keyCode, apps);
            // The prefetch may prompt for access, whose hide cancels the hold and clears the
            // awaited key, so this is then false.
            return m_state.hold.awaitingDirectPreviewKeyCode == keyCode;
        }
        // The image may be none when the capture failed; the preview is still shown, without it.
        preview.image = prefetched->image;
    }

    // Copied before the preview is moved away.
    const std::optional<quint32> windowID = preview.windowID;
    m_state.previewState.setPreview(std::move(preview));
    startPreviewRefresh(windowID, keyCode);
    return true;
}

void KeymapHoldAndTap::startPreviewRefresh(std::optional<quint32> windowID, quint16 keyCode)
{
    KeymapModel::HoldTracking& hold = m_state.hold;
    // Any earlier timer is dropped, so at most one refresh timer runs; with no window, none is
    // started.
    hold.previewRefreshTimer.cancel();
    hold.previewRefreshTimer = {};
    if (!windowID)
        return;
    const quint32 id = *windowID;
    hold.previewRefreshTimer = m_state.scheduler.postAfter(
        KeymapModel::previewRefreshDelay, [self = QPointer<KeymapModel>(&m_state.model), this, id, keyCode] {
            if (!self)
                return;
            // The first refresh follows the delay, later ones the interval. The handle is
            // replaced, so endHold cancels the repeating timer.
            refreshPreviewImage(id, keyCode);
            // This first fire has run; its handle gives way to the repeating one.
            m_state.hold.previewRefreshTimer =
                m_state.scheduler.repeating(KeymapModel::previewRefreshInterval, [self, this, id, keyCode] {
                    if (self)
                        refreshPreviewImage(id, keyCode);
                });
        });
}

void KeymapHoldAndTap::refreshPreviewImage(quint32 windowID, quint16 keyCode)
{
    // As a timer delivers its fires one at a time, a fire while the last capture runs is skipped.
    KeymapModel::HoldTracking& hold = m_state.hold;
    // Set while a capture runs and reset when its result arrives or the hold ends.
    if (hold.previewRefreshCapture)
        return;
    const CancellationToken capture;
    hold.previewRefreshCapture = capture;
    m_state.previewRefreshQueue.run<std::optional<QImage>>(
        [provider = &m_state.windowProvider, windowID] {
            return provider->previewImage(windowID, KeymapModel::heldPreviewMaximumSize);
        },
        &m_state.model,
        [this, windowID, keyCode](std::optional<QImage> image) {
            // Reset first, so the next timer fire can capture again whatever the outcome.
            m_state.hold.previewRefreshCapture.reset();
            // A failed capture keeps the image shown; a preview changed or gone meanwhile is left.
            const std::optional<KeymapHeldPreview>& shown = m_state.previewState.preview();
            if (!image || !shown || shown->keyCode != keyCode || shown->windowID != windowID)
                return;
            KeymapHeldPreview refreshed = *shown;
            refreshed.image = std::move(image);
            m_state.previewState.setPreview(std::move(refreshed));
            // Counted only when a new image is actually published.
            m_state.performanceProfile.recordPreviewPublish();
        },
        capture);
}

bool KeymapHoldAndTap::resolveHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps,
                                        const KeymapModel::Dismiss& dismiss)
{
    // A revealed hold ends without a jump; true tells the caller the key was handled.
    if (m_state.hold.revealedHoldKeyCode == keyCode) {
        endHold();
        return true;
    }
    // Released before the reveal: a tap, which performs the key's jump.
    if (m_state.hold.pendingHoldKeyCode == keyCode) {
        endHold();
        return m_jumps.performShortcut(keyCode, apps, dismiss);
    }
    // A preview for this key shown without a tracked hold is cleared; false, as no hold or tap was
    // resolved.
    if (const std::optional<KeymapHeldPreview>& shown = m_state.previewState.preview();
        shown && shown->keyCode == keyCode)
        m_state.previewState.setPreview(std::nullopt);
    return false;
}

} // namespace quillora
