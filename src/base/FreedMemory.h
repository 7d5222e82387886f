#pragma once

namespace quillora {

/// What the program does with memory it has let go of.
namespace FreedMemory {

/// Hands the free pages the allocator keeps back to the system, and the pixels kept for reuse by
/// large pictures (`PixelMemory`), so that letting go of a large object (a panel and the
/// pictures it paints into) lowers the program's resident memory. The C library keeps freed
/// blocks for reuse, and after a large block was freed it serves blocks of that size from its own
/// heap, which it returns only when asked. Nothing where the library has no such call. Takes a
/// few milliseconds on a large heap: for the rare release, not a frame's work.
void returnToSystem();

} // namespace FreedMemory

} // namespace quillora
