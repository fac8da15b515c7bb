#pragma once
// Particle drawing: the machinery every kind of particle shares. Once a
// frame efx_draw locks this frame's dynamic vertex and index buffers, and
// the drawers write their geometry straight into them; consecutive
// triangles of one material join one batch, and each batch becomes one
// render-list entry. Everything here runs on the main thread inside
// efx_draw, under the runtime's global lock.
//
// A drawer works from an FxDrawState that the dispatch fills for each
// particle: life and age, frame and position, the visual state (colour,
// rotation, sizes) sampled from the element's visual samples, and the
// distance fade. Random values come from efx_random_table at fixed offsets
// from the particle's random index r: r + 17 (f16) life, r + 21 (f16) the
// visual, r + 22 (f16) a random first atlas frame, r + 23 the colour blend,
// r + 24 the initial rotation, r + 25 rotation speed, r + 26 width, r + 27
// height, r + 28 depth, r + 29..34 texture scroll, r + 35 a disc's arc.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_state.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct nglFXEffect;
struct nglFXParam;
struct nglTexture;
struct nglMesh;
struct nglMeshInstance;
struct mesh_instance_record;
struct FxElement;
struct FxInstance;
struct FxParticle;

// One corner: position, D3DCOLOR (alpha in the top byte), u and v. The
// vertex declaration drawing creates is this layout.
struct efx_vertex {
  float position[3];
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(efx_vertex) == 24);

constexpr int efx_buffer_slots = 3;
constexpr uint32_t efx_default_vertex_limit = 16000;
constexpr uint32_t efx_default_index_limit = 48000;
// Direct3D's triangle list: every drawer writes triangle lists.
constexpr uint32_t efx_triangle_list = 4;

// The drawing resources, one set per process (outside efx_state).
struct efx_render {
  uint8_t initialised;
  // Set only when every buffer and the declaration were made: without
  // them efx_draw draws nothing.
  uint8_t has_buffers;
  uint8_t pad[2];
  nglVertexFormat vertex_format;  // stride 24, the element list, the declaration
  IDirect3DVertexBuffer9* vertex_buffers[efx_buffer_slots];
  uint32_t vertex_buffer_bytes[efx_buffer_slots];  // from each buffer's description
  uint32_t vertex_slot;
  IDirect3DIndexBuffer9* index_buffers[efx_buffer_slots];
  uint32_t index_buffer_bytes[efx_buffer_slots];
  uint32_t index_slot;
  // This frame's locked buffers, valid while efx_draw runs.
  efx_vertex* vertex_data;
  uint16_t* index_data;
  uint32_t vertices_used;
  uint32_t indices_used;
  nglFXEffect* default_shader;  // "efx_default_shader"
  nglFXParam* default_depth_param;    // "zbuffertexture"
  nglFXParam* default_feather_param;  // "zfeatherrange"
  nglFXEffect* decal_shader;          // "efx_decal_shader"
  nglFXParam* decal_depth_param;      // "zbuffertexture"
  nglTexture* depth_texture;          // set each frame by the world render
  efx_occlusion_test_fn occlusion_test;  // likewise; null: nothing is occluded
  uint32_t vertex_limit;  // capacities, set before efx_init
  uint32_t index_limit;
};

efx_render& efx_render_data();

// The three parts of the draw state that the visual sampling fills.
// The cursor inside the current visual interval: sample i and i + 1 bound
// it; `sample` points to sample i (12 words).
struct efx_sample_cursor {
  float fraction;
  float one_minus_fraction;
  const FxElement* element;
  const float* sample;
  uint32_t random_index;
  float fade;  // alpha scale, 1 without a distance fade
};
struct efx_visual_state {
  uint32_t colour;  // D3DCOLOR
  float rotation;   // radians
  float width;
  float height;
  float depth;
};

// The per-particle working record the dispatch fills and the drawers read.
struct FxDrawState {
  efx_state* state;
  FxInstance* instance;
  FxParticle* particle;  // null for trails
  FxElement* element;
  matrix4x4 frame;  // rows x, y, z axes and position, by the element's frame flags
  efx_view* view;   // always the state's pending_view
  uint32_t random_index;  // 0..478
  float life;             // ms
  float age;              // ms
  float normalized_age;
  float position[4];   // world position
  float direction[4];  // a streak's unit direction
  efx_visual_state visual;
  efx_sample_cursor cursor;
};

// A draw function of the dispatch tables.
typedef void (*efx_draw_fn)(FxDrawState* draw);
constexpr int efx_draw_table_size = 13;
// Indexed by element type 0..12; null: the type draws nothing there. The
// boxed table serves instances whose definition is bounded by a "BOX" with
// bounds flag bit 0 (the update already culls them whole); the culled table
// tests each particle first.
extern const efx_draw_fn efx_draw_table_boxed[efx_draw_table_size];
extern const efx_draw_fn efx_draw_table_culled[efx_draw_table_size];

// ---- resources ----
void efx_render_init();
void efx_render_release();
void efx_create_vertex_declaration();

// ---- this frame's buffers ----
// Refused (false) when the frame's room is short; nothing is printed and
// later requests are tried again. Only the most recent allocation can be
// given back.
bool efx_alloc_vertices(uint32_t count, efx_vertex** vertices, uint16_t* first_vertex);
void efx_free_vertices(uint32_t count);
// An odd count needs one index more room than it takes.
bool efx_alloc_indices(uint32_t count, uint16_t** indices, uint16_t* first_index);
void efx_free_indices(uint32_t count);
// Vertices then indices; when the indices are refused the vertices go back.
bool efx_alloc_geometry(uint32_t vertex_count, efx_vertex** vertices, uint16_t* first_vertex, uint32_t index_count,
                        uint16_t** indices, uint16_t* first_index);
void efx_free_geometry(uint32_t vertex_count, uint32_t index_count);

// ---- batches ----
void efx_batch_reset(FxDrawBatch* batch);
// Submits what the batch holds (no parameter set) and empties its count.
void efx_batch_flush(FxDrawBatch* batch, efx_state* state);
// One render-list entry for the batch; null when nothing was submitted (the
// arena was full). `parameter_set` is a renderer per-draw parameter block
// or null.
nglMeshInstance* efx_submit_batch(efx_state* state, FxDrawBatch* batch, uint32_t* parameter_set);
// The same with the node name hash and render flags given (the marks' decal
// batches use their own); depth offsets apply only to the 0x201 flags.
nglMeshInstance* efx_submit_batch_as(efx_state* state, FxDrawBatch* batch, uint32_t* parameter_set,
                                     uint32_t node_hash, uint32_t render_flags);
// A drawer that wrote `index_count` triangle-list indices for `material`
// from `first_index_data` (position `first_index` in this frame's index
// buffer): continues the open batch when it has that material, else
// flushes it, empties its bounds and opens it at these indices.
void efx_batch_add(FxDrawBatch* batch, efx_state* state, uint32_t material, uint16_t* first_index_data,
                   uint16_t first_index, uint32_t index_count);
// Grows the batch bounds by a box. Trail geometry never grows them.
void efx_batch_grow(FxDrawBatch* batch, const float* box_min, const float* box_max);
void efx_batch_grow_point(FxDrawBatch* batch, const float* point);

// ---- the draw state ----
// Fills life, age, frame, position, the sample cursor, width and height and
// the fade for the particle's emission index, birth time and local
// position; answers true (the normalized age in `normalized_age`).
bool efx_particle_state(FxDrawState* draw, uint32_t emission, int32_t birth_ms, const float* local_position,
                        float* normalized_age);
void efx_visual_sample_at(const FxElement* element, uint32_t random_index, float normalized_age,
                          efx_sample_cursor* cursor);
// Width and height at the cursor (height = width unless flag 0x10000000).
void efx_visual_sizes(const efx_sample_cursor* cursor, efx_visual_state* visual);
float efx_sample_height(const float* sample, uint32_t random_index, float fraction, float one_minus_fraction);
float efx_sample_depth(const float* sample, uint32_t random_index, float fraction, float one_minus_fraction);
// Colour (blended, faded, converted to D3DCOLOR) and rotation at the cursor
// for a life in ms.
void efx_visual_colour(const efx_sample_cursor* cursor, float life_ms, efx_visual_state* visual);
void efx_distance_fade(FxDrawState* draw);
// Origin and the two texture axes of a quad (atlas frame, scroll, flips).
void efx_texture_coords(const FxDrawState* draw, float* ou, float du[2], float* ov, float dv[2]);
// The element's material: its only visual, or one chosen by r + 21.
uint32_t efx_element_material(const FxElement* element, uint32_t random_index);

// ---- quads and the sprite kinds ----
// One quad about the draw state's position spanned by the axes (4-float
// vectors) turned by the rotation and scaled by the sizes.
void efx_write_quad(FxDrawState* draw, const float* axis_a, const float* axis_b);
bool efx_particle_culled(const FxDrawState* draw);
bool efx_streak_culled(const FxDrawState* draw);
void efx_draw_billboard(FxDrawState* draw);
void efx_draw_billboard_culled(FxDrawState* draw);
void efx_draw_oriented(FxDrawState* draw);
void efx_draw_oriented_culled(FxDrawState* draw);
void efx_draw_streak(FxDrawState* draw);
void efx_draw_streak_culled(FxDrawState* draw);
// A camera-facing sprite element's terms that hold for every one of its
// particles in a list, taken once instead of field by field per particle:
// the instance's frame, the samples' colour channels, the fixed life, the
// single material, the view test, the rotation when every rotation term is
// zero and the texture terms without scrolling. The sprite list draws each
// particle of such an element with efx_draw_sprite, to the same bits as the
// dispatch would.
constexpr int efx_sprite_setup_samples = 16;
struct efx_sprite_setup {
  const FxElement* element;  // the element it was made for
  bool usable;               // false: the element goes the dispatch
  bool view_test;            // the culled table's sphere test, with planes
  bool fade;                 // a distance fade
  bool fixed_life;
  bool single_material;
  bool no_rotation;  // the angle is exactly +0 for every particle
  bool pivot;
  bool separate_height;
  const matrix4x4* frame;
  const float* samples;
  uint32_t intervals;
  float life;
  uint32_t material;
  // The texture origin and axes: without an atlas whole; with one, the
  // cell's size and the flip terms scaled by it.
  uint32_t atlas_count;  // 0 without an atlas
  uint32_t column_bits, column_mask;
  float cell_w, cell_h, shift_u, shift_v, du[2], dv[2], ou, ov;
  // Per sample, colours A and B as fractions (red, green, blue, alpha).
  alignas(16) float channels[efx_sprite_setup_samples][2][4];
  // The view's planes four at a time, by component (x, y, z, w).
  alignas(16) float planes[2][4][4];
};
// Fills the setup for the element of an instance drawn with `table`;
// answers setup->usable.
bool efx_sprite_setup_make(efx_sprite_setup* setup, efx_state* state, const FxInstance* instance,
                           const FxElement* element, const efx_draw_fn* table);
// One particle of the setup's element in the sprite list.
void efx_draw_sprite(const efx_sprite_setup& setup, efx_state* state, const FxInstance* instance,
                     const FxParticle* particle);
// The dispatch of one particle of a list with the table of its instance;
// `other_list` applies the other list's fade and size gates.
void efx_draw_particle(efx_state* state, FxDrawState* draw, const efx_draw_fn* table, FxParticle* particle,
                       bool other_list);

// ---- the kinds drawn in efx_draw_trails.cpp and efx_draw_shapes.cpp ----
void efx_draw_disc(FxDrawState* draw);
void efx_draw_disc_culled(FxDrawState* draw);
void efx_draw_tube(FxDrawState* draw);
void efx_draw_tube_culled(FxDrawState* draw);
void efx_draw_mesh(FxDrawState* draw);
void efx_draw_point_light(FxDrawState* draw);
void efx_draw_point_light_culled(FxDrawState* draw);
void efx_draw_directional_light(FxDrawState* draw);
void efx_draw_directional_light_culled(FxDrawState* draw);
// Every trail of the instance's trail list, after its sprites.
void efx_draw_trails(FxInstance* instance, efx_state* state, FxDrawState* draw);
// The mark refresh of type 12: the particle's draw state into its mark
// (efx_mark_refresh, efx_marks.h).
void efx_update_mark_element(FxDrawState* draw);

// ---- the mesh hook (efx.h) ----
// Adds a mesh particle through the installed hook, else nglListAddMesh.
nglMeshInstance* efx_add_mesh(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                              uint32_t* const* parameter_set, uint32_t flags);

// ---- the frame entry, order and capacities ----
// (efx_set_vertex_limit and efx_set_index_limit are in efx.h.)
void efx_set_depth_texture(nglTexture* texture);
// (efx_set_occlusion_test is in efx_geometry.h; it sets efx_render's.)
// The frame's draw: every particle and mark, on the main thread.
void efx_draw();
void efx_sort_instances(efx_state* state);
void efx_draw_other_pass(efx_state* state);
void efx_draw_sprite_pass(efx_state* state);
void efx_draw_other_list(FxInstance* instance, efx_state* state, const efx_draw_fn* table);
void efx_draw_sprite_list(FxInstance* instance, efx_state* state, const efx_draw_fn* table);
// The table for an instance: boxed for a "BOX" bounds tag with flag bit 0.
const efx_draw_fn* efx_draw_table_for(const FxInstance* instance);
// Keeps a sprite list in ascending (layer + element index), then sort key.
void efx_insert_particle_sorted(efx_state* state, FxInstance* instance, FxParticle* particle);
void efx_sort_new_particles(efx_state* state, FxInstance* instance);

// ---- the runtime's critical sections ----
// Made by efx_init, whose thread is the main thread from then on.
void efx_critical_sections_init();
uint32_t efx_main_thread();
void efx_critical_sections_release();
void efx_enter_critical(int index);
void efx_leave_critical(int index);
