#pragma once

namespace quillora {

/// The background capture sweep of the tab previews. Only its progress record exists so far: the
/// tab store publishes it while a sweep runs.
class BrowserTabPreviewSweep {
public:
    struct Progress {
        int completed = 0;
        int total = 0;

        bool operator==(const Progress&) const = default;
    };
};

} // namespace quillora
