#pragma once

#include <QImage>

class QVideoFrame;

namespace quillora::native {

/// The picture of a decoded video frame, converted on the calling thread's processor.
///
/// The media framework's own conversion (`QVideoFrame::toImage`) draws through the graphics stack
/// where the display has one; without a graphics card that is a software renderer, whose code,
/// threads and heaps (well over 100 MB) come with the first frame and stay for the rest of the
/// process. A clip the size of a page needs none of that. The formats the back end's decoders
/// hand over (planar and semi-planar 4:2:0 YUV, packed RGB) are converted here, in the frame's
/// colour space and range; any other goes through the framework's conversion. A null image for a
/// frame that cannot be read.
QImage videoFramePicture(const QVideoFrame& frame);

} // namespace quillora::native
