#pragma once

namespace quillora {

/// Kept by the caller of the input suppressor beside it: set when it begins suppression and
/// cleared when it ends it, so that every begin is followed by exactly one end.
struct WindowSwitcherInputSuppressionLifecycle {
    bool isActive = false;

    bool operator==(const WindowSwitcherInputSuppressionLifecycle&) const = default;
};

} // namespace quillora
