#pragma once
// What the heap's parts share inside core/memory.
//
// The kernel's memory services allocate (and log) under locks of their own,
// so the heap code never holds one of its locks across a call into them:
// every call out releases the locks this thread holds and takes them back
// afterwards, in the same order. Anything allocated during a call out comes
// from the side allocator (mspace_side_alloc), so a call out never reaches
// the heap's own growth again; frees during a call out never give a segment
// back to the system.

#include <cstdint>

class memory_heap;

namespace heap_detail {

// The heap whose mspace holds the small pools' own tables: the default
// heap, or the default heap while the calling thread is making it.
memory_heap* bookkeeping_heap();

extern thread_local uint32_t callout_depth __attribute__((tls_model("initial-exec")));

// The heap locks (spin words) this thread holds, innermost last.
void lock_enter(uint32_t* word);
void lock_leave(uint32_t* word);

struct lock_scope {
  uint32_t* word;
  explicit lock_scope(uint32_t* taken) : word(taken) { lock_enter(taken); }
  ~lock_scope() { lock_leave(word); }
  lock_scope(const lock_scope&) = delete;
  lock_scope& operator=(const lock_scope&) = delete;
};

// Brackets a call out of the heap code.
struct callout_scope {
  uint32_t* released[4];
  uint32_t count;
  callout_scope();
  ~callout_scope();
  callout_scope(const callout_scope&) = delete;
  callout_scope& operator=(const callout_scope&) = delete;
};

}  // namespace heap_detail
