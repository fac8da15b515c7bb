#pragma once
// The drawing of polytubes. No tube is built on the processor: every
// polytube draws one shared parametric grid (u around the tube, v along
// it) once per window of four control points, and the tube material's
// vertex shader bends the grid along the window's Catmull-Rom segment from
// 320 bytes of per-draw constants. Distance coarsens the windows.

#include <cstdint>

#include "core/math/vector3d.h"

class polytube;
struct nglMesh;
struct polytube_strand;
struct actor_render_services;

// Side counts {1, 2, 4, 8, 16} and segment counts {1, ..., 64}.
inline constexpr uint32_t polytube_side_choices = 5;
inline constexpr uint32_t polytube_segment_choices = 7;
extern const uint32_t polytube_side_counts[polytube_side_choices];
extern const uint32_t polytube_segment_counts[polytube_segment_choices];

// The shared grid: 17 columns by 65 rows of (u, v), rows in order.
inline constexpr uint32_t polytube_grid_columns = 17;
inline constexpr uint32_t polytube_grid_rows = 65;
struct polytube_grid_vertex {
  float u;
  float v;
};
static_assert(sizeof(polytube_grid_vertex) == 8);

// Creates the grid and its 35 strip index lists, once per process, and their
// managed buffers and the grid's declaration on the device in force (again
// on each new device).
void polytube_create_shared_resources();
// Releases the device's buffers (the renderer's shut-down, before the device
// goes); live tubes bind the next device's at their next draw.
void polytube_release_device_buffers();
// What the device holds now: the device they were made on (null: none), the
// grid, its declaration and the 35 strips (side index × 7 + segment index).
struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
struct polytube_device_buffers_view {
  IDirect3DDevice9* device;
  IDirect3DVertexBuffer9* grid;
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DIndexBuffer9* const* strips;
};
polytube_device_buffers_view polytube_device_buffers();
// What the drawing did since the process began: the devices the grid was
// made on, and the windows added with the device's buffers and without
// (no device, or one that refused them). Written under the render-list lock.
struct polytube_draw_tally {
  uint32_t device_builds;
  uint64_t windows_on_device;
  uint64_t windows_without_buffers;
};
const polytube_draw_tally& polytube_draw_tally_get();
const polytube_grid_vertex* polytube_grid_vertices();
// The strip of (side index, segment index): (s + 1) × g × 2 indices.
const uint16_t* polytube_strip_indices(uint32_t side_index, uint32_t segment_index, uint32_t* count);

// The per-draw parameters the tube material reads: the pass (the hash of
// "translucent" when the draw overrides an opaque pass) and the address of
// the constant block. TODO(render): the tube material's vertex shader that
// reads them is a device program whose code is not known; the stand-in
// device runs no such program, so nothing reads them.
// Numbered with the renderer's other fixed parameters, in one order, before
// any parameter registered later (ngl_register_fixed_instance_params).
uint32_t polytube_pass_param();
uint32_t polytube_constants_param();
void polytube_params_register();

// The constant block of one window: four-float registers, each a cubic's
// coefficients (t³, t², t, 1) over the window's four points, then the v
// pairs, the colour and the local-to-world matrix.
struct polytube_window_constants {
  float position[3][4];
  float normal[3][4];
  float width[2][4];
  float angle[2][4];
  float offset[2][4];
  float animated[2][4];
  float v_pairs[4];  // first pair, second pair
  float colour[4];   // r, g, b, a
  float transform[4][4];
};
static_assert(sizeof(polytube_window_constants) == 320);

// The frame normals, one per control point (see the .cpp).
void polytube_build_frame_normals(polytube* p);
// The step between the windows' points for a span of points at a view
// depth (1 without level of detail).
int32_t polytube_lod_step(bool lod_enabled, float distance, int32_t span);

// The renderer's answers to the polytube's drawing hooks.
void polytube_submit(polytube* p, float fade, bool into_scene);
void polytube_draw_strands(polytube* p, float distance, float fade, bool into_scene, float alpha);

// The renderer's answers to a polytube's mesh and drawing members of the
// entity model's actor_render, which entity_draw_install fills in.
void polytube_draw_answers(actor_render_services& s);
// Frees every released mesh at once (shut-down and tests).
void polytube_free_all_released_meshes();
// How many released meshes wait for the renderer.
uint32_t polytube_released_mesh_count();
