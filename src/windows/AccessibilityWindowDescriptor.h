#pragma once

#include "platform/AccessibilityElement.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace quillora {

/// One Accessibility window during a listing.
struct AccessibilityWindowDescriptor {
    /// Position among the application's accepted windows, from 0.
    int index = 0;
    platform::AccessibilityElement element;
    /// "AXTitle", trimmed; empty when absent.
    QString title;
    /// "AXDocument" as read.
    std::optional<QString> document;
    std::optional<QRectF> frame;
    /// The window-server number the element reports.
    std::optional<quint32> windowServerID;

    bool operator==(const AccessibilityWindowDescriptor&) const = default;
};

} // namespace quillora
