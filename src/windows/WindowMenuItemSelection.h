#pragma once

namespace quillora {

/// Which menu item to press: the top-level menu and the item's place in that menu's walk.
struct WindowMenuItemSelection {
    int groupIndex = 0;
    int itemIndex = 0;

    bool operator==(const WindowMenuItemSelection&) const = default;
};

} // namespace quillora
