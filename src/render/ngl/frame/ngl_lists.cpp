#include "render/ngl/frame/ngl_lists.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug/debug.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"

recursive_lock render_list_lock = {};
ngl_frame_arena_state ngl_frame_arena;

namespace {

// The size of the arena's own block: what the start-up gives the arena once
// it has set its heap sizes.
constexpr uint32_t own_block_size = 12582912;

ngl_frame_arena_state& frame_arena = ngl_frame_arena;
uint8_t* own_block = nullptr;

void use_own_block() {
  if (own_block == nullptr) own_block = static_cast<uint8_t*>(std::aligned_alloc(16, own_block_size));
  frame_arena.base = own_block;
  frame_arena.reserved = own_block != nullptr ? own_block_size : 0;
  frame_arena.given = false;
}

void ensure_block() {
  if (frame_arena.base == nullptr && !frame_arena.given) use_own_block();
}

uint32_t instance_param_counter = 0;

}  // namespace

void* render_list_alloc(uint32_t size, uint32_t alignment) {
  ensure_block();
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 16;
  // In 64-bit arithmetic so a huge request or alignment cannot wrap.
  uint64_t base = reinterpret_cast<uintptr_t>(frame_arena.base);
  uint64_t at = (base + frame_arena.cursor + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
  uint64_t end = base + frame_arena.reserved;
  if (frame_arena.base == nullptr || at + size > end) {
    debug_printf("Render list allocation overflow. Reserved = %d Requested = %d Free = %d.\n",
                 static_cast<int>(frame_arena.reserved), static_cast<int>(size),
                 static_cast<int>(static_cast<int64_t>(end) - static_cast<int64_t>(at)));
    return nullptr;
  }
  frame_arena.cursor = static_cast<uint32_t>(at + size - base);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(at));
}

uint32_t render_list_used() { return frame_arena.cursor; }

void ngl_frame_arena_set(void* base, uint32_t size) {
  if (base == nullptr) {
    use_own_block();
  } else {
    frame_arena.base = static_cast<uint8_t*>(base);
    frame_arena.reserved = size;
    frame_arena.given = true;
  }
  ngl_frame_arena_reset();
}

uint32_t ngl_frame_arena_reserved() {
  ensure_block();
  return frame_arena.reserved;
}

void ngl_frame_arena_reset() {
  frame_arena.cursor = 0;
  ++frame_arena.generation;
}

uint32_t ngl_frame_arena_generation() { return frame_arena.generation; }

uint32_t ngl_frame_arena_cursor() { return frame_arena.cursor; }

void ngl_frame_arena_restore(uint32_t cursor) {
  // Only ever back: what was handed out before the save stays handed out.
  if (cursor <= frame_arena.cursor) frame_arena.cursor = cursor;
}

void ngl_release_frame_arena() {
  // The old present's frame start: until the send opens frames itself.
  ngl_frame_arena_reset();
  ngl_lights_frame_begin();
  ngl_scene_frame_begin();
}

void ngl_free_frame_arena() {
  // Shut-down: neither our block nor the heap set-up's is used again; a
  // later frame starts over on a fresh block of our own.
  frame_arena.base = nullptr;
  frame_arena.reserved = 0;
  frame_arena.given = false;
  std::free(own_block);
  own_block = nullptr;
  // The scenes see the reset and open a fresh frame at their next call.
  ngl_frame_arena_reset();
}

void render_list_add(int kind, void* record, uint32_t flags) {
  if (ngl_recording()) {
    const_cast<ngl_frame_record&>(ngl_current_frame()).lists.push_back({kind, record, flags});
    ngl_record_call("render_list_add", std::to_string(kind));
  }
}

uint32_t ngl_register_instance_param() {
  ngl_register_fixed_instance_params();
  return instance_param_counter++;
}
uint32_t ngl_instance_param_count() {
  ngl_register_fixed_instance_params();
  return instance_param_counter;
}
