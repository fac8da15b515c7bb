/*
 * Hands out per-draw memory from one arena and puts mesh and list adds into the frame's record. An
 * allocation aligns the arena's cursor and moves it past the bytes given; ngl_release_frame_arena
 * sets it back to 0, so all blocks of a frame expire together. The three mesh adds differ only in
 * the flags, key, shader and call name they pass to record_mesh, which does nothing while
 * recording is off.
 */
#include "render/ngl/ngl_lists.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug/debug.h"
#include "render/ngl/ngl.h"
#include "render/ngl/ngl_frame.h"
#include "render/ngl/ngl_mesh.h"
#include "render/ngl/ngl_record.h"
#include "render/ngl/ngl_scene.h"

recursive_lock render_list_lock = {};

namespace {

// The render-list buffer's size when the start-up gave none (its own call
// sets 12 MB).
constexpr uint32_t default_arena_size = 12582912;

struct arena {
  uint8_t* base = nullptr;
  uint32_t reserved = 0;
  uint32_t cursor = 0;
};
arena frame_arena;

uint32_t instance_param_counter = 0;

// Keeps the block while the wanted size stays the same. A new size frees it, which invalidates
// pointers already handed out, so the size must not change in mid-frame.
void reserve_arena() {
  uint32_t wanted = ngl_current_settings().buffer_size[0];
  if (wanted == 0) wanted = default_arena_size;
  if (frame_arena.base != nullptr && frame_arena.reserved == wanted) return;
  std::free(frame_arena.base);
  // aligned_alloc wants a multiple of its alignment: 100 bytes wanted become 112 allocated, while
  // reserved stays 100.
  frame_arena.base = static_cast<uint8_t*>(std::aligned_alloc(16, (wanted + 15) & ~15u));
  frame_arena.reserved = frame_arena.base != nullptr ? wanted : 0;
  frame_arena.cursor = 0;
}

}  // namespace

void* render_list_alloc(uint32_t size, uint32_t alignment) {
  reserve_arena();
  if (alignment == 0) alignment = 1;
  uintptr_t base = reinterpret_cast<uintptr_t>(frame_arena.base);
  // The mask needs a power-of-two alignment. With cursor 20 and alignment 16 the offset is 32, and
  // a size of 40 then moves the cursor to 72.
  uintptr_t at = (base + frame_arena.cursor + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  uint32_t offset = static_cast<uint32_t>(at - base);
  // Size is compared with the room left, not added to the offset, so a huge request cannot wrap
  // round. A failure leaves the cursor alone, and a smaller request may still fit.
  if (frame_arena.base == nullptr || offset > frame_arena.reserved || size > frame_arena.reserved - offset) {
    debug_printf("Render list allocation overflow. Reserved = %d Requested = %d Free = %d.\n",
                 static_cast<int>(frame_arena.reserved), static_cast<int>(size),
                 static_cast<int>(frame_arena.reserved - frame_arena.cursor));
    return nullptr;
  }
  frame_arena.cursor = offset + size;
  return reinterpret_cast<void*>(at);
}

// Counts alignment gaps as well as the bytes asked for.
uint32_t render_list_used() { return frame_arena.cursor; }

void ngl_release_frame_arena() { frame_arena.cursor = 0; }

void ngl_free_frame_arena() {
  std::free(frame_arena.base);
  // With base null again, the next allocation reserves a new block.
  frame_arena = arena{};
}

void render_list_add(int kind, void* record, uint32_t flags) {
  if (ngl_recording()) {
    const_cast<ngl_frame_record&>(ngl_current_frame()).lists.push_back({kind, record, flags});
    ngl_record_call("render_list_add", std::to_string(kind));
  }
}

uint32_t ngl_register_instance_param() { return instance_param_counter++; }
uint32_t ngl_instance_param_count() { return instance_param_counter; }

namespace {

void record_mesh(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                 const void* params, uint32_t flags, bool keyed, uint32_t key, nglShader* shader, const char* op) {
  if (!ngl_recording()) return;
  ngl_mesh_add add{};
  add.mesh = mesh;
  nglScene* scene = nglGetCurrentScene();
  add.scene = scene->name != nullptr ? scene->name : "";
  add.transform = transform;
  add.has_record = record != nullptr;
  if (record != nullptr) add.record = *record;
  if (params != nullptr) {
    // With 5 parameters registered the block is 28 bytes, or 7 words, the first two being the
    // mask. The copy takes all 7 whatever the mask says, so params must span the full block.
    uint32_t words = ngl_instance_params_size() / 4;
    add.params.assign(static_cast<const uint32_t*>(params), static_cast<const uint32_t*>(params) + words);
  }
  add.flags = flags;
  add.keyed = keyed;
  add.key = key;
  add.shader = shader;
  const_cast<ngl_frame_record&>(ngl_current_frame()).meshes.push_back(std::move(add));
  char text[96];
  // Keyed adds show their key, the others their flags; text past 95 characters is cut off.
  std::snprintf(text, sizeof text, "%s 0x%x", mesh != nullptr && mesh->name != nullptr ? mesh->name : "",
                keyed ? key : flags);
  ngl_record_call(op, text);
}

}  // namespace

void nglListAddMesh(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                    const void* params, uint32_t flags) {
  record_mesh(mesh, transform, record, params, flags, false, 0, nullptr, "nglListAddMesh");
}

void nglListAddMeshKeyed(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                         const void* params, uint32_t key) {
  record_mesh(mesh, transform, record, params, 0, true, key, nullptr, "nglListAddMeshKeyed");
}

void nglListAddMeshOverride(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                            const void* params, nglShader* shader) {
  record_mesh(mesh, transform, record, params, 0, false, 0, shader, "nglListAddMeshOverride");
}
