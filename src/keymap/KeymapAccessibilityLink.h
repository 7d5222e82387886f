#pragma once

#include <functional>

namespace quillora {

class KeymapModel;

namespace platform {
class UrlOpener;
}

/// What the Keymap header's Accessibility warning does: ask the model for the permission (which
/// refreshes its trust flag and starts the permission guide), open the Accessibility pane of
/// System Settings, then hide the Keymap so that the pane is not covered.
struct KeymapAccessibilityLink {
    static void openAccessibilitySettings(KeymapModel& model, platform::UrlOpener& urlOpener);
    /// `openAccessibilitySettings`, then `dismiss` (when given).
    static void activate(KeymapModel& model, platform::UrlOpener& urlOpener, const std::function<void()>& dismiss);
};

} // namespace quillora
