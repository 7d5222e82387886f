#pragma once

#include "keymap/KeymapModel.h"

namespace quillora {

class KeymapFavorites;

/// The Keymap's jumps and per-key actions: raising a window, opening or quitting an application.
/// Each captures what it needs, dismisses the panel at once and acts a moment later with what it
/// captured. Main thread only.
class KeymapJumps {
public:
    using Dismiss = KeymapModel::Dismiss;
    using OpenApplicationCompletion = KeymapModel::OpenApplicationCompletion;

    KeymapJumps(KeymapModelState& state, KeymapFavorites& favorites);

    /// Acts on a key in the current mode; false when it stands for nothing there.
    bool performShortcut(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss);
    void activate(const KeymapWindow& window, const Dismiss& dismiss);
    void open(const ApplicationItem& app, const Dismiss& dismiss, bool launchImmediately);
    void quitActiveApplication(const Dismiss& dismiss);
    void quit(const ApplicationItem& app, const Dismiss& dismiss);
    std::optional<platform::RunningApplication> runningApplication(const ApplicationItem& app) const;
    static void openApplicationThroughWorkspace(platform::Workspace& workspace, Scheduler& scheduler,
                                                const ApplicationItem& app, OpenApplicationCompletion completion);

private:
    /// What an opening's completion does: centre the pointer on the application it reports.
    OpenApplicationCompletion centringCompletion(bool centerPointer) const;
    /// Dismisses, then asks `application` (captured now) to quit after the delay.
    void quitLater(const std::optional<platform::RunningApplication>& application, const Dismiss& dismiss);

    KeymapModelState& m_state;
    KeymapFavorites& m_favorites;
};

} // namespace quillora
