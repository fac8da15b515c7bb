#pragma once
// What the variant interface needs of the areas around it when it applies a
// variant: the owner's mesh set and its part meshes, the render override, the
// owner's AI, the renderer's view of a merged mesh (still drawn, palette
// shader). Each owner installs its answers; until then the defaults answer
// as a process without that area would: no mesh set (so nothing merges), no
// AI, every mesh drawable and released at once.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;
class nglMaterial;
struct nglMesh;

struct variant_services {
  // The owner's mesh set (the pack an actor was loaded from); null when none.
  void* (*mesh_set)(entity_base* owner);
  // The "MESH" resource of that name hash in the mesh set.
  nglMesh* (*find_mesh)(void* mesh_set, uint32_t name_hash);
  // The owner's render override: the mesh drawn in place of its own (null
  // gives it its own back).
  void (*set_render_override)(entity_base* owner, nglMesh* mesh);
  // The variant's AI value handed to the owner's AI (no AI module reads it).
  void (*ai_set_variant)(entity_base* owner, uint32_t value);
  // Whether the renderer no longer uses the mesh's render data.
  bool (*render_data_released)(const nglMesh* mesh);
  // The palette character shader's test of a mesh; true when every section
  // can be drawn.
  bool (*mesh_palette_usable)(const nglMesh* mesh);
  // The palette index a material of the palette character shader carries
  // (its material value); false for other materials.
  bool (*material_palette_value)(const nglMaterial* material, uint32_t* value);
};
extern service_table<variant_services> variant_world;
