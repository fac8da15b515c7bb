// Prefetch hints for lines a thread is about to change.
#pragma once

// Asks for the line holding `p` to be brought in owned, ready to be written.
// A line last written on another processor otherwise comes over as a shared
// copy first and is taken over only by the write itself; an interlocked
// write then waits for that second step, and writes cannot overlap the way
// the prefetches do. A processor without the instruction takes it as a hint
// it ignores.
inline void prefetch_for_write(const void* p) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}
