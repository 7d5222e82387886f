#include "base/FreedMemory.h"

#include "base/PixelMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillora::FreedMemory {

void returnToSystem()
{
    PixelMemory::releaseSpare();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitRetainedHeaps()
{
#if defined(__GLIBC__)
    // Not the thresholds that decide what goes back to the system and what is served from a
    // heap: fixed low, every large picture (a capture, a frame's buffer) would be a fresh mapping
    // the system zeroes, which makes drawing and capturing on several threads many times slower.
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace quillora::FreedMemory
