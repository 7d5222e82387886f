#pragma once

#include "common/KeymapMode.h"

#include <QList>

namespace quillora {

class KeymapHoldAndTap;
class KeymapRunningApps;
class KeymapWindowPages;
struct KeymapModelState;

/// The Keymap's modes: the order Space walks them in, the ones the mode menu offers, and what a
/// change of mode does to the hold, the running applications' keys and the thumbnails. Main
/// thread only.
class KeymapModes {
public:
    KeymapModes(KeymapModelState& state, KeymapHoldAndTap& holdAndTap, KeymapWindowPages& windowPages,
                KeymapRunningApps& runningApps);

    KeymapMode nextMode() const;
    QList<KeymapMode> menuModes() const;
    void toggleMode();
    void selectMode(KeymapMode mode);

private:
    /// Enters `mode`: the hold ends, the change is counted, apps mode chooses the running
    /// applications' keys again and the thumbnails follow.
    void enter(KeymapMode mode);

    KeymapModelState& m_state;
    KeymapHoldAndTap& m_holdAndTap;
    KeymapWindowPages& m_windowPages;
    KeymapRunningApps& m_runningApps;
};

} // namespace quillora
