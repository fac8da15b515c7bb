#pragma once
// The general allocator behind every heap: an mspace of boundary-tagged
// chunks in 16-byte steps, each in-use chunk followed by a footer that holds
// its state's address XOR a process-wide guard value. Memory comes in
// segments from the owner's callbacks; the mspace does no locking of its own
// (its heap's lock serves). Internal to core/memory.

#include <cstddef>
#include <cstdint>

struct mspace_state;

// Growth and release callbacks; `context` is the owner (a heap). Growth
// returns mspace_system_failure when it refuses.
typedef void* (*mspace_system_alloc_fn)(size_t size, void* context);
typedef int32_t (*mspace_system_free_fn)(void* base, size_t size, void* context);

inline void* const mspace_system_failure = (void*)~(uintptr_t)0;

constexpr size_t mspace_granularity = 0x10000;      // 64 KB
constexpr size_t mspace_trim_threshold = 0x200000;  // 2 MB
constexpr size_t mspace_growth_padding = 49152;     // added to each growth request
constexpr size_t mspace_chunk_overhead = 8;         // usable size = chunk size - 8
constexpr size_t mspace_alignment = 16;

// The process-wide guard, fixed at first use.
uint32_t mspace_guard();

// An mspace whose first segment holds `capacity` bytes from the callbacks;
// null when the first segment cannot be had.
mspace_state* create_mspace(size_t capacity, mspace_system_alloc_fn grow, mspace_system_free_fn release,
                            void* context);
// An mspace laid over a caller-given block; it never grows. Null when the
// block is too small to hold the state.
mspace_state* create_mspace_with_base(void* base, size_t capacity, void* context);
// Gives every segment taken from the callbacks back; a caller-given base is
// left alone. The state is gone afterwards.
void destroy_mspace(mspace_state* state);

// True when the state carries the guard value.
bool mspace_guard_ok(const mspace_state* state);
void* mspace_context(const mspace_state* state);
// Bytes held from the system (segments taken through the callbacks).
size_t mspace_footprint(const mspace_state* state);
// Bytes in free chunks.
size_t mspace_free_bytes(const mspace_state* state);

// A block of at least `size` bytes aligned to max(alignment, 16); null when
// the mspace cannot grow.
void* mspace_memalign(mspace_state* state, size_t alignment, size_t size);
// Frees to the state the block's footer names; a footer that does not lead
// back to a guarded state, or a chunk not in use, ends the process (abort).
// With `may_release` false a wholly free segment is kept.
void mspace_free(void* block, bool may_release = true);
// The state the block's footer names when the footer check passes, the
// chunk is in use and not below that state's lowest address; else null.
mspace_state* mspace_owner(const void* block);
// Chunk size - 8 when mspace_owner accepts the block, else 0.
size_t mspace_usable_size(const void* block);

// The side allocator: blocks from the C run time's allocator dressed as
// in-use chunks of a state of their own, so mspace_owner, mspace_free and
// mspace_usable_size treat them like any other block. It serves what is
// allocated while the heap code calls out of itself.
void* mspace_side_alloc(size_t size, size_t alignment);
bool mspace_is_side(const mspace_state* state);

// Consistency walk over every segment (tests): chunk tags, footers,
// coalescing and the free lists agree. Returns false at the first mismatch.
bool mspace_check(const mspace_state* state);
