#pragma once
// The building facades' shared resources, made once on the first building
// drawn: one static grid of window quads (20 columns of 61 quads, four bytes
// a vertex) and, for each of the 64 building styles, its detailed "top" and
// "mid" window meshes and a quad mesh whose material carries the style's
// main and window parameters for the "Building_quad" effect.

#include <cstdint>

#include "render/ngl/device/ngl_state_cache.h"

struct nglFXEffect;
struct nglFXMaterial;
struct nglFXParam;
struct nglMesh;
struct nglMeshSection;
struct IDirect3DVertexBuffer9;

constexpr int building_style_count = 64;
constexpr int building_grid_columns = 20;
constexpr int building_grid_rows = 61;  // quads per column; quad 60 is the top one
constexpr uint32_t building_quad_vertex_bytes = 4;  // x, y, u, v
constexpr uint32_t building_quad_grid_vertices = building_grid_columns * building_grid_rows * 6;
constexpr uint32_t building_quad_grid_bytes = building_quad_grid_vertices * building_quad_vertex_bytes;
static_assert(building_quad_grid_bytes == 29280);
// The quad material's parameter records: the copies of the main and window
// parameters, then the style's window index.
constexpr uint32_t building_quad_param_room = 26;

// A style without a mid mesh keeps only its two mesh pointers.
struct building_style_slot {
  nglFXEffect* effect;
  nglMeshSection* quad_section;
  nglMesh* quad_mesh;
  nglFXMaterial* quad_material;
  nglMesh* top_mesh;
  nglMesh* mid_mesh;
};

struct building_quad_set {
  building_style_slot styles[building_style_count];
  IDirect3DVertexBuffer9* grid;
  nglVertexFormat grid_format;
};

// Null until made; then it lives until the process ends.
extern building_quad_set* g_building_quad_set;

// Makes the set and stores it in g_building_quad_set. When the grid's
// vertex buffer cannot be made the set is not made, that is reported once,
// and later calls do nothing: the facades then draw nothing.
void building_quad_set_create();
// Whether a creation was refused.
bool building_quad_set_refused();
// The grid's bytes: quad (x, y) at vertex 6 × (61x + y).
void building_quad_grid_write(uint8_t* out);
// Gives back the set and its device objects and forgets a refusal (tests;
// the game never releases it). The style meshes' materials keep the window
// indices written into them.
void building_quad_set_release();
