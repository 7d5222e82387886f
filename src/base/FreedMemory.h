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

/// Keeps the C library from spreading the program's memory over a heap per thread: at most two
/// heaps, the main thread's and one more. Every other thread uses one of the two, whichever the
/// library hands it, so it may share the main thread's. By default every thread that
/// allocates while the others' heaps are busy gets a heap of its own, up to eight per processor
/// core, and each heap keeps the free room at its end, up to tens of megabytes, for good. Threads
/// that come and go (a clip's decoder and pipeline, each page of the tour a new set) so leave a
/// trail of heaps that only grows. Two heaps cost work that allocates on several threads at once a
/// little waiting for each other (bench_parallelwork). Call first thing in `main`, before any
/// thread starts. Nothing where the library has no such setting.
void limitRetainedHeaps();

} // namespace FreedMemory

} // namespace quillora
