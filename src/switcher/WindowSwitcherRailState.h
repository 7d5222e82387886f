#pragma once

#include <QString>

#include <optional>

namespace quillora {

/// What the window switcher's rail shows in its container.
enum class WindowSwitcherRailState { loading, permission, empty, ready };

/// The symbol and texts of one of the rail's status messages, shown as given.
struct WindowSwitcherRailStatusCopy {
    /// A name of the symbol registry.
    QString symbol;
    QString title;
    std::optional<QString> detail;

    bool operator==(const WindowSwitcherRailStatusCopy&) const = default;
};

} // namespace quillora
