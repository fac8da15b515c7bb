#pragma once
// What a polytube asks of the areas above the entity model: the renderer
// builds and draws its mesh, the civilian AI owns the tentacle state that can
// animate its points, and the world knows its time scale. Each area installs
// its table at start-up; until then (and in tests) the defaults answer as a
// process without that area would: no mesh, nothing drawn, no tentacle,
// time at the rate it is given.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;
class polytube;
struct nglMesh;
struct nglScene;
struct tentacle_state;

// The renderer installs these (render/polytube/polytube_draw.h).
struct polytube_render_services {
  // The shared grid buffers, made once per process.
  void (*create_shared_resources)();
  // A mesh over the shared buffers with 2^side sides and 2^segment
  // segments. Its material is the default tube material, then that of the
  // previous mesh when one is given and has one.
  nglMesh* (*create_mesh)(uint32_t side_index, uint32_t segment_index, nglMesh* previous);
  // Hands a mesh to the deferred-release list.
  void (*release_mesh)(nglMesh* mesh);
  // Frees the released meshes the renderer no longer uses.
  void (*free_released_meshes)();
  // The material of that name (type "MAT"), or null.
  void* (*find_material)(uint32_t name_hash);
  // Makes the material that of the mesh's section.
  void (*set_mesh_material)(nglMesh* mesh, void* material);
  // The draws: with a fade (into_scene false), or into a scene made current
  // for it; and the polytube's own draw of its strands.
  void (*submit)(polytube* p, float fade, bool into_scene);
  void (*render_into_scene)(polytube* p, nglScene* scene);
  void (*draw)(polytube* p, float distance, float fade, bool into_scene, float alpha);
};
extern service_table<polytube_render_services> polytube_render;

// The AI's tentacle state is asked of actor_ai (entity/actor/actor_services.h).

// The scale of an entity's time is asked of scene_entity_world
// (entity/containers/scene_entity_container.h).
