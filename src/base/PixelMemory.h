#pragma once

#include <QImage>
#include <QSize>

namespace quillora {

/// Where large pictures made on background threads keep their pixels.
namespace PixelMemory {

/// A blank (uninitialised) image of `size` in `format`, whose pixels, when it is large, come
/// from memory mapped for pictures alone instead of the C library's heaps. The library serves
/// each thread from a heap of its own, keeps what a thread freed for that thread's reuse and,
/// once it has seen a large block come and go, serves large blocks from those heaps too: window
/// captures and their copies, which come and go on the capture threads by the dozen whenever a
/// panel shows, would otherwise leave each capture thread's heap at its busiest size for good.
/// The pixels of an image that goes are kept for the next picture of about the same size (no
/// mapping and first writes to pay for each capture, nor the whole process held up while a
/// mapping is undone) until `releaseSpare` gives them back. A small image is an ordinary one;
/// so is one with a colour table, one Qt would refuse, and one that cannot be mapped. Callable
/// from any thread.
QImage image(const QSize& size, QImage::Format format);

/// Hands the pixels kept for reuse back to the system. Callable from any thread; images that
/// exist keep theirs.
void releaseSpare();

/// Bytes of pixels in images that exist, and kept for reuse (figures for benchmarks and tests).
qint64 heldBytes();
qint64 spareBytes();

/// From this many bytes on, an image's pixels are mapped; beyond the largest, Qt's own
/// allocation decides as for any image.
inline constexpr qint64 LargeImageBytes = qint64(256) << 10;
inline constexpr qint64 LargestImageBytes = qint64(1) << 30;
/// At most this many bytes are kept for reuse; beyond, an image's pixels go back at once.
inline constexpr qint64 SpareLimitBytes = qint64(48) << 20;

} // namespace PixelMemory

} // namespace quillora
