#pragma once

#include <QString>

#include <optional>

namespace quillora {

/// One enabled item of an application's menus, as the window-menu fallback sees it.
struct WindowMenuItemDescriptor {
    /// "AXTitle"; empty when absent.
    QString title;
    /// "AXIdentifier": the action a standard item performs ("makeKeyAndOrderFront:" for the
    /// entries of the Window menu that bring a window forward).
    std::optional<QString> identifier;

    bool operator==(const WindowMenuItemDescriptor&) const = default;
};

} // namespace quillora
