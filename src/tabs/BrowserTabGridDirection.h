#pragma once

namespace quillora {

/// Where a key moves the tab switcher's selection: cycling backward and forward through the grid
/// in reading order, or one row up and down.
enum class BrowserTabGridDirection { previous, next, up, down };

} // namespace quillora
