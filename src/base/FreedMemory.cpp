#include "base/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillora::FreedMemory {

void returnToSystem()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quillora::FreedMemory
