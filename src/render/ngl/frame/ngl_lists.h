#pragma once
// The frame's render lists: the frame arena that every per-frame renderer
// object comes from (scenes, nodes, parameter blocks, light contexts, sort
// arrays), the list of generic records (lights and the like), and the
// instance data ids. Mesh instances are ngl_mesh.h.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"


// The frame arena: a bump allocator over one block (base, reserved size,
// cursor). The aligned cursor plus size must not pass the block's end; else
// it prints "Render list allocation overflow. Reserved = %d Requested = %d
// Free = %d.\n", leaves the cursor and answers null, and the caller simply
// does not add its object. Nothing is freed one by one: the frame start
// resets the cursor. The alignment is a power of two. Callers off the main
// thread hold the render-list lock.
void* render_list_alloc(uint32_t size, uint32_t alignment);
extern recursive_lock render_list_lock;

// The arena's block and cursor, for the inline bump that node creation
// makes many thousand times a frame; the rest goes through the call above.
struct ngl_frame_arena_state {
  uint8_t* base = nullptr;
  uint32_t reserved = 0;
  uint32_t cursor = 0;  // offset from base
  uint32_t generation = 0;
  bool given = false;  // the block is the heap set-up's, not our own
};
extern ngl_frame_arena_state ngl_frame_arena;

// render_list_alloc for a constant power-of-two alignment: the same bytes
// and the same overflow report, the common case without a call.
template <uint32_t Alignment>
inline void* render_list_take(uint32_t size) {
  static_assert(Alignment != 0 && (Alignment & (Alignment - 1)) == 0);
  ngl_frame_arena_state& a = ngl_frame_arena;
  if (a.base != nullptr) {
    const uint64_t base = reinterpret_cast<uintptr_t>(a.base);
    const uint64_t at = (base + a.cursor + Alignment - 1) & ~static_cast<uint64_t>(Alignment - 1);
    if (at + size <= base + a.reserved) {
      a.cursor = static_cast<uint32_t>(at + size - base);
      return reinterpret_cast<void*>(static_cast<uintptr_t>(at));
    }
  }
  return render_list_alloc(size, Alignment);
}
// Bytes of the arena handed out this frame (the cursor's offset).
uint32_t render_list_used();

// The block the heap set-up reserves for the arena; null gives the arena
// back its own block (12,582,912 bytes, made on first use), which serves
// until the device's heaps exist and in tests without a device. The cursor
// starts at the base.
void ngl_frame_arena_set(void* base, uint32_t size);
uint32_t ngl_frame_arena_reserved();
// The frame start's reset: cursor back to the base. Everything made in the
// arena before is gone; the count of resets tells a frame's objects from
// an older frame's.
void ngl_frame_arena_reset();
uint32_t ngl_frame_arena_generation();
// A temporary user (the list sort) saves the cursor and gives back what it
// took after it, also when it leaves by an exception.
uint32_t ngl_frame_arena_cursor();
void ngl_frame_arena_restore(uint32_t cursor);

// Restores the saved cursor when the scope ends.
class ngl_frame_arena_scope {
 public:
  ngl_frame_arena_scope() : cursor_(ngl_frame_arena_cursor()) {}
  ~ngl_frame_arena_scope() { ngl_frame_arena_restore(cursor_); }
  ngl_frame_arena_scope(const ngl_frame_arena_scope&) = delete;
  ngl_frame_arena_scope& operator=(const ngl_frame_arena_scope&) = delete;

 private:
  uint32_t cursor_;
};

// Appends a record to one of the generic render lists (lights use kind 5
// with flags 0x01000000).
void render_list_add(int kind, void* record, uint32_t flags);

// Instance parameter numbers, handed out once at start-up from a counter; a
// per-draw parameter block holds a 64-bit presence mask and count words.
uint32_t ngl_register_instance_param();
// Numbers the renderer's fixed parameters (the animated materials', the
// mesh instances', the polytubes', the effect nodes'), once, in that order,
// before any other: the renderer's start list runs it first, and any earlier
// registration or read of one of them runs it, so the numbers are the same
// in every process.
void ngl_register_fixed_instance_params();
uint32_t ngl_instance_param_count();
// Bytes of a parameter block: count × 4 + 8.
inline uint32_t ngl_instance_params_size() { return ngl_instance_param_count() * 4 + 8; }
