#pragma once
// The per-draw material state of one mesh instance and section
// (CowbellState): what the material animation nodes (the Cowbell tree)
// write and what the material kinds' bodies read for their colour, channel
// and texture constants. A draw starts it from the process-wide defaults and
// the instance (init), runs the material's animation file on it and then the
// instance's overrides (apply_material_animation). The kinds that keep one
// (qn_phat, qn_babyphat, qn_retrofit) place it in the frame arena beside
// their node, 16-byte aligned.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglMeshInstance;
struct nglMeshSection;
struct nglTexture;
struct CowbellFile;

struct alignas(16) material_animation_context {
  // Object-space transform applied before the local-to-world matrix; the
  // instance's compression scales sit on its diagonal for compressed meshes.
  matrix4x4 object_matrix;
  matrix4x4 local_to_world;         // the instance's; row 4 is its world position
  matrix4x4 diffuse_colour_matrix;  // colour' = r row 1 + g row 2 + b row 3 + row 4
  matrix4x4 texture_transform;      // rows u, v, w axes and offset
  // The phat (scale, offset) pairs: [0] scales of slots 0-3, [1] their
  // offsets, [2] scales of slots 4-7, [3] their offsets. Slots: 0 diffuse,
  // 1 emissive, 2 ambience, 3 specular exponent, 4 opacity, 5 specularity,
  // 6 reflectivity, 7 unused.
  vector4 texture_vectors[4];
  vector4 fresnel;
  vector4 rim_lighting;
  vector4 normal_decode;  // the normal-map scale
  float time;             // seconds; the nodes' phase source
  uint32_t seed;          // the draw's random state
  uint32_t mode;
  uint32_t variation;       // the instance's family number
  uint32_t variation_copy;  // a second selector (the palette kinds' row)
  nglTexture* diffuse_texture;  // the material's, or an image list's frame; may be null
  float phat_height_band[2];    // lower and upper value
  float reserved_float;
  uint32_t mip_filter;  // filter 1: a D3DTEXTUREFILTERTYPE value
  uint32_t filter_2;
  uint32_t filter_3;
  uint8_t mesh_kill;
  uint8_t pad0[3];
  const CowbellFile* animation_file;  // the file whose root was applied
  // How many animation files are being applied inside one another in this
  // evaluation (a guard against files that include themselves).
  uint8_t file_depth;
  uint8_t pad[7];

  // Fresh state for the instance and section: the process-wide defaults,
  // the instance's local-to-world matrix and compression scales, the seed
  // of the section's address and the instance's seed, mode and variation.
  material_animation_context& init(const nglMeshInstance* instance, const nglMeshSection* section);
  // Every member, member by member (the kinds copy a fresh context into
  // their node's block with it).
  material_animation_context& operator=(const material_animation_context& other) = default;
};
static_assert(sizeof(void*) == 4, "the record holds 32-bit pointers");
static_assert(sizeof(material_animation_context) == 432, "432 bytes");
static_assert(alignof(material_animation_context) == 16, "16-aligned");
static_assert(offsetof(material_animation_context, local_to_world) == 64);
static_assert(offsetof(material_animation_context, diffuse_colour_matrix) == 128);
static_assert(offsetof(material_animation_context, texture_transform) == 192);
static_assert(offsetof(material_animation_context, texture_vectors) == 256);
static_assert(offsetof(material_animation_context, time) == 368);
static_assert(offsetof(material_animation_context, variation_copy) == 384);
static_assert(offsetof(material_animation_context, diffuse_texture) == 388);
static_assert(offsetof(material_animation_context, phat_height_band) == 392);
static_assert(offsetof(material_animation_context, mip_filter) == 404);
static_assert(offsetof(material_animation_context, mesh_kill) == 416);
static_assert(offsetof(material_animation_context, animation_file) == 420);

// The material animation's node tree names its state after the tree.
using CowbellState = material_animation_context;

// The instance parameters a draw reads (ids of the instance data record)
// besides the renderer's colour (the tint: pointer to r, g, b, a) and
// opacity (the opacity scale, f32 bits).
struct cowbell_instance_param_ids {
  uint32_t seed;             // u32: seed source instead of the section address
  uint32_t mode;             // u32
  uint32_t variation;        // u32: variation and its copy
  uint32_t colour_matrix;    // pointer to a matrix4x4
  uint32_t texcoord_matrix;  // pointer to a matrix4x4
};
// Numbered with the renderer's other fixed parameters, in one order, before
// any parameter registered later (ngl_register_fixed_instance_params).
const cowbell_instance_param_ids& cowbell_instance_params();
void cowbell_instance_params_register();

// The game clock's time of the current and the last frame.
extern float cowbell_frame_time;
extern float cowbell_previous_frame_time;
// The defaults every draw starts from; all zero until built.
extern material_animation_context cowbell_state_defaults;

// Fills a state with the defaults (time = cowbell_frame_time); its seed,
// local-to-world matrix and animation file are left as they were.
void cowbell_state_build_defaults(material_animation_context& state);
// Once per game frame before rendering: the frame times move on to the game
// clock's time, and the first call builds cowbell_state_defaults.
void cowbell_frame_begin();
// Tests: defaults unbuilt (all zero) and both frame times 0.
void cowbell_frame_reset();

// The state for one draw of an instance: begin_draw is init with an explicit
// seed value (the kinds pass the section's address).
void cowbell_state_begin_draw(material_animation_context& state, const nglMeshInstance* instance, uint32_t seed_value);

// Runs the material's animation file (a CowbellFile, null: none) on the
// context, then the instance's tint, opacity and matrix overrides.
void apply_material_animation(const void* animation, const nglMeshInstance* instance,
                              material_animation_context& context);
