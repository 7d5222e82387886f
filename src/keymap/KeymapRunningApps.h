#pragma once

namespace quillora {

struct KeymapModelState;

/// The running applications the Keymap knows of: their ids, and the keys they stand on in apps
/// mode. Main thread only.
class KeymapRunningApps {
public:
    explicit KeymapRunningApps(KeymapModelState& state);

    /// Bundle identifiers and catalog ids of the running regular applications other than this
    /// program.
    void refreshRunningAppIDs();
    /// The running applications' keys: the regular applications other than this program in the
    /// workspace's order, each catalog id once, the active application first.
    void refreshRunningAppsBindings();

private:
    KeymapModelState& m_state;
};

} // namespace quillora
