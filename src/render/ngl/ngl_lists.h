#pragma once
// The frame's render lists as the world's drawing fills them: the render-list
// arena that per-draw blocks come from, the list of generic records (lights
// and the like), and mesh instances added to the current scene.
//
// TODO(render): nothing is sorted or sent to the device yet; each add is kept
// with the scene it went to (render/ngl/ngl_record.h) until the frame is
// presented, so tests can read the meshes, instance records, parameter blocks
// and keys of a frame.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"

struct nglMesh;
struct nglScene;
class nglShader;

// The frame render-list arena (base, reserved size, cursor), reserved at the
// size of render buffer kind 0 and released when the frame is presented.
// Callers hold the render-list lock. On overflow it prints "Render list
// allocation overflow. Reserved = %d Requested = %d Free = %d.\n" and answers
// null.
void* render_list_alloc(uint32_t size, uint32_t alignment);
extern recursive_lock render_list_lock;
// Bytes of the arena handed out this frame.
uint32_t render_list_used();

// Appends a record to one of the generic render lists (lights use kind 5
// with flags 0x01000000).
void render_list_add(int kind, void* record, uint32_t flags);

// Instance record of a mesh draw.
struct mesh_instance_record {
  uint32_t flags;  // bit 1 scale given, 3 skinned, 6 card rendering, 7 fixed LOD, 8 static instance, 10 highlight pass
  uint32_t matrix_count;
  const matrix4x4* palette;
  int32_t fixed_level;
  float scale[4];
  uint32_t extra[4];
};
static_assert(sizeof(mesh_instance_record) == 48);

enum : uint32_t {
  mesh_instance_scaled = 1u << 1,
  mesh_instance_skinned = 1u << 3,
  mesh_instance_card = 1u << 6,
  mesh_instance_fixed_lod = 1u << 7,
  mesh_instance_static = 1u << 8,
  mesh_instance_highlight = 1u << 10,
};

// Instance parameter numbers, handed out once at start-up from a counter; a
// per-draw parameter block holds a 64-bit presence mask and count words.
uint32_t ngl_register_instance_param();
uint32_t ngl_instance_param_count();
// Bytes of a parameter block: count × 4 + 8.
inline uint32_t ngl_instance_params_size() { return ngl_instance_param_count() * 4 + 8; }

// Mesh instances into the current scene's lists. The parameter block is a
// presence mask followed by one word per present parameter (null for none).
void nglListAddMesh(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                    const void* params, uint32_t flags);
void nglListAddMeshKeyed(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                         const void* params, uint32_t key);
void nglListAddMeshOverride(nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* record,
                            const void* params, nglShader* shader);
