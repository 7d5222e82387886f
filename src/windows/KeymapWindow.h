#pragma once

#include "catalog/ApplicationItem.h"
#include "platform/AccessibilityElement.h"

#include <QString>

#include <optional>

namespace quillora {

/// One switchable window of an application, as the Keymap, the window switcher and the browser
/// tab switcher name it. Made by `KeymapWindowProvider::windows`.
struct KeymapWindow {
    /// The window's identity within its application's listing, stable from one listing to the
    /// next while the window keeps its identifying attributes and its place among like windows:
    /// "<base>#<n>" for an Accessibility window (base: its identifier, document or title, else
    /// "window-<index>"; n: how many windows of the listing got that base before it), or
    /// "window-server-<number>" for a window known only from the window server. The Keymap
    /// stores these in its key bindings.
    QString id;
    /// Never empty.
    QString title;
    ApplicationItem app;
    /// The window-server number, when the window was paired with a window-server window.
    std::optional<quint32> windowID;
    /// The window's element; none for a window known only from the window server.
    std::optional<platform::AccessibilityElement> accessibilityElement;

    bool operator==(const KeymapWindow&) const = default;
};

} // namespace quillora
