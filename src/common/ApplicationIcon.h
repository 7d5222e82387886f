#pragma once

#include <QImage>

namespace quillora {

namespace platform {
class Application;
}

/// The program's icon while it runs: the desktop's icon of the program, else the packaged
/// artwork "AppIcon", clipped to the rounded square at 1024 by 1024.
namespace ApplicationIcon {

/// The edge of the applied icon, in pixels.
inline constexpr int edge = 1024;

/// The packaged "AppIcon" artwork at 1024 by 1024, drawn once (on whichever thread asks first); null when the
/// artwork is missing. Any thread.
QImage packagedArtwork();

/// The most fresh memory one piece of the artwork clears.
inline constexpr qsizetype artworkPieceBytes = qsizetype(1) << 20;

/// Ahead of the first `packagedArtwork`, makes one piece of it: clears a slice of its picture
/// (writing fresh memory is what takes long), or draws it once all is clear; false once it is
/// drawn, and true without waiting while another thread draws it, so that a caller on the main
/// thread can spread the work over turns and never blocks.
bool prepareArtworkPiece();

/// The icon `apply` gives for the desktop's image `source`: `source`, else the packaged artwork,
/// clipped by `squircled`; null with neither. Pure drawing, so it may run off the main thread.
QImage iconFor(const QImage& source);

/// Applies the icon to `application`: the image the desktop returns for the program, else the
/// packaged artwork, clipped by `squircled`. With neither, the icon is left as it is.
void apply(platform::Application& application);

} // namespace ApplicationIcon
} // namespace quillora
