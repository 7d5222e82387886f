#include "base/PixelMemory.h"

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <array>
#include <atomic>
#include <bit>
#include <map>
#include <mutex>
#include <vector>

namespace quillora::PixelMemory {

namespace {

/// A mapping of `capacity` bytes, in an image or kept for reuse.
struct Block {
    void* pixels = nullptr;
    size_t capacity = 0;
};

/// The blocks kept for reuse, by capacity.
struct Spare {
    std::mutex mutex;
    std::multimap<size_t, Block*> blocks;
    qint64 bytes = 0;
};

Spare& spare()
{
    // Never destroyed: an image may go after the program's statics have.
    static Spare* const shared = new Spare;
    return *shared;
}

std::atomic<qint64> g_heldBytes{0};

// Four capacities to each doubling: a block is at most a quarter larger than the picture in it,
// and pictures of nearby sizes (windows differ by a few points) share blocks.
size_t capacityFor(size_t bytes)
{
    const size_t step = std::bit_floor(bytes) / 4; // a power of two of at least 64 KiB: whole pages
    return (bytes + step - 1) / step * step;
}

#if defined(Q_OS_UNIX)
// The bits Qt keeps a pixel of `format` in, more than its colour takes for some (RGB555 in 16,
// RGB666 in 24); 0 for a format Qt makes no image of.
int storedDepth(QImage::Format format)
{
    static const std::array<int, QImage::NImageFormats> depths = [] {
        std::array<int, QImage::NImageFormats> all{};
        for (int value = 1; value < QImage::NImageFormats; ++value)
            all[size_t(value)] = QImage(1, 1, QImage::Format(value)).depth();
        return all;
    }();
    return format > QImage::Format_Invalid && format < QImage::NImageFormats ? depths[size_t(format)] : 0;
}

void unmap(Block* block)
{
    munmap(block->pixels, block->capacity);
    delete block;
}

Block* takeBlock(size_t capacity)
{
    {
        Spare& s = spare();
        const std::lock_guard lock(s.mutex);
        // The smallest block that holds the picture, when it is not much larger: windows come
        // in many sizes, and a block too large would keep memory the picture does not need.
        if (const auto found = s.blocks.lower_bound(capacity);
            found != s.blocks.end() && found->first <= capacity + capacity / 2) {
            Block* block = found->second;
            s.blocks.erase(found);
            s.bytes -= qint64(block->capacity);
            return block;
        }
    }
    void* pixels = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    return new Block{pixels, capacity};
}

// An image's cleanup: the block is kept for the next picture while there is room.
void giveBack(void* info)
{
    auto* block = static_cast<Block*>(info);
    g_heldBytes -= qint64(block->capacity);
    {
        Spare& s = spare();
        const std::lock_guard lock(s.mutex);
        if (s.bytes + qint64(block->capacity) <= SpareLimitBytes) {
            s.blocks.emplace(block->capacity, block);
            s.bytes += qint64(block->capacity);
            return;
        }
    }
    unmap(block);
}
#endif

} // namespace

QImage image(const QSize& size, QImage::Format format)
{
#if defined(Q_OS_UNIX)
    // Formats with a colour table keep Qt's own pixels: only Qt's allocation sets up the table.
    const QPixelFormat pixelFormat = QImage::toPixelFormat(format);
    if (size.isEmpty() || format == QImage::Format_Invalid || pixelFormat.colorModel() == QPixelFormat::Indexed)
        return QImage(size, format);
    const int depth = storedDepth(format);
    // Qt's own rule for a line: whole 32-bit words.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    if (bytesPerLine <= 0 || bytesPerLine > LargestImageBytes / size.height())
        return QImage(size, format);
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < LargeImageBytes)
        return QImage(size, format);
    Block* block = takeBlock(capacityFor(size_t(bytes)));
    if (!block)
        return QImage(size, format);
    g_heldBytes += qint64(block->capacity);
    QImage image(static_cast<uchar*>(block->pixels), size.width(), size.height(), qsizetype(bytesPerLine), format,
                 giveBack, block);
    if (image.isNull()) {
        giveBack(block); // an image that was not made never calls its cleanup
        return QImage(size, format);
    }
    return image;
#else
    return QImage(size, format);
#endif
}

void releaseSpare()
{
#if defined(Q_OS_UNIX)
    std::vector<Block*> released;
    {
        Spare& s = spare();
        const std::lock_guard lock(s.mutex);
        released.reserve(s.blocks.size());
        for (const auto& [capacity, block] : s.blocks)
            released.push_back(block);
        s.blocks.clear();
        s.bytes = 0;
    }
    // Outside the lock: undoing mappings takes a while, and captures may want blocks meanwhile.
    for (Block* block : released)
        unmap(block);
#endif
}

qint64 heldBytes()
{
    return g_heldBytes;
}

qint64 spareBytes()
{
    Spare& s = spare();
    const std::lock_guard lock(s.mutex);
    return s.bytes;
}

} // namespace quillora::PixelMemory
