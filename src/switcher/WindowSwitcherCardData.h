#pragma once

#include "catalog/ApplicationItem.h"

#include <QRectF>
#include <QString>

namespace quillora {

/// What a window switcher card shows of one window; identified by its window-server number.
struct WindowSwitcherCardData {
    quint32 id = 0;
    QString title;
    /// Its `id` and `name` are shown.
    ApplicationItem app;
    /// Only its width and height count: they give the card's aspect ratio.
    QRectF frame;
    /// False for a window that is minimized or on another Space.
    bool isOnscreen = true;

    bool operator==(const WindowSwitcherCardData&) const = default;
};

} // namespace quillora
