#pragma once

#include "catalog/ApplicationItem.h"

#include <QImage>
#include <QString>

#include <optional>

namespace quillora {

/// What the held-key display shows while a bound key is held: the window or application the key
/// stands for, with the window's live image once it has been captured. Built by the hold-and-tap
/// logic, republished with a fresh image while the key stays down.
///
/// The image is compared by identity (`QImage::cacheKey`): copies of one capture are the same
/// image, a new capture is another, whatever its pixels.
struct KeymapHeldPreview {
    /// The held key's virtual key code.
    quint16 keyCode = 0;
    /// The window's title or the application's name.
    QString title;
    /// The window's application name, "Running", or none.
    std::optional<QString> subtitle;
    /// Whose icon is shown.
    ApplicationItem app;
    /// The window-server number of the window whose image is shown and refreshed.
    std::optional<quint32> windowID;
    /// The window's image; none until captured, or when it cannot be.
    std::optional<QImage> image;
};

} // namespace quillora
