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

} // namespace quillora::FreedMemory
