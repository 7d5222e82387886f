#pragma once

#include "keymap/KeymapModel.h"

namespace quillora {

class KeymapFavorites;
class KeymapJumps;

/// A key held on the panel: released within the hold threshold it is a tap (a jump), held longer
/// it shows the held preview, whose window image is captured ahead at key-down and recaptured
/// while the key stays down. Main thread only; the captures run on the model's two queues.
class KeymapHoldAndTap {
public:
    using DirectPreviewSnapshot = KeymapModel::DirectPreviewSnapshot;

    KeymapHoldAndTap(KeymapModelState& state, KeymapFavorites& favorites, KeymapJumps& jumps);

    /// Drops every hold, preview-refresh and prefetch state and clears the held-key display.
    void cancelHoldTracking();
    bool beginHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps);
    bool resolveHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps, const KeymapModel::Dismiss& dismiss);
    void holdKeyMayBeUp(quint16 keyCode);
    void holdKeyIsStillDown(quint16 keyCode);
    bool isHolding(quint16 keyCode) const;
    bool beginHeldPreview(quint16 keyCode, const QList<ApplicationItem>& apps);

private:
    bool hasAssignment(quint16 keyCode, const QList<ApplicationItem>& apps) const;
    /// The window whose image the key's held preview shows, if any.
    std::optional<quint32> directPreviewWindowID(quint16 keyCode, const QList<ApplicationItem>& apps) const;
    void prefetchDirectPreview(quint16 keyCode, const QList<ApplicationItem>& apps);
    void applyDirectPreviewPrefetch(int generation, const DirectPreviewSnapshot& snapshot,
                                    const QList<ApplicationItem>& apps);
    void startPreviewRefresh(std::optional<quint32> windowID, quint16 keyCode);
    void refreshPreviewImage(quint32 windowID, quint16 keyCode);
    /// The key is up: drops the hold, the refresh and the preview shown; the prefetch is left.
    void endHold();
    /// Asks the system for screen-capture access once per process, when it is not granted. The
    /// prompt's callback may hide the panel: false when that dropped the hold.
    bool requestScreenCaptureAccessIfNeeded();

    KeymapModelState& m_state;
    KeymapFavorites& m_favorites;
    KeymapJumps& m_jumps;
};

} // namespace quillora
