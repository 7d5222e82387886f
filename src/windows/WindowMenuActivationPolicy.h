#pragma once

#include "windows/WindowMenuItemDescriptor.h"
#include "windows/WindowMenuItemSelection.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillora::WindowMenuActivationPolicy {

/// The identifier of the Window-menu entries that bring a window forward.
inline constexpr QLatin1String WindowEntryIdentifier{"makeKeyAndOrderFront:"};

/// The menu item that brings forward the window titled `targetTitle`, among the items of an
/// application's menus by top-level menu. A menu offers a candidate only when exactly one of
/// its items carries the title (trimmed and folded). Of the candidates, the single Window-menu
/// entry wins; without one, the single candidate whose menu also lists the current window's
/// title (the menu that lists the application's windows); else the single candidate. None when
/// that leaves no single answer, or when the title is blank.
std::optional<WindowMenuItemSelection> selection(const QString& targetTitle,
                                                 const std::optional<QString>& currentWindowTitle,
                                                 const QList<QList<WindowMenuItemDescriptor>>& menuItemsByGroup);

} // namespace quillora::WindowMenuActivationPolicy
