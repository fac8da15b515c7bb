#pragma once
// The lighting one drawn object is lit with, gathered per draw by a render
// body from the instance's lighting environment, and the records around it:
// the environment state a scene holds by default (and an instance may carry)
// and the options a body passes to the gather. Each member that feeds a
// shader constant is named after it.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct environment_daylight;
struct light_render_record;
struct nglMeshInstance;
struct nglMeshSection;
struct nglTexture;

// The evaluated lighting environment. Colour matrices apply to a colour as
// (r, g, b, 1) × M; their fourth columns are not read.
struct alignas(16) environment_state {
  matrix4x4 ambient_colour_matrix;
  matrix4x4 light_colour_matrix;
  matrix4x4 surface_colour_matrix;
  float exposure;
  float fog_block_scalar;
  uint32_t pad0[2];
  vector4 sky_c5;
  struct sky_record {
    vector4 sky_colour;
    vector4 horizon_colour;
    uint32_t draw_words[2];  // the sky draws only when both are non-zero
    uint32_t pad[2];
    vector4 colours[2];
  } sky;
  // What the lighting gather of a draw reads, in world space.
  vector4 ambient_lo[8];
  vector4 ambient_hi[8];
  vector4 ambient_gradient;   // direction x, y, z and offset
  vector4 ambient_direction;  // x, y, z
  vector4 fog_normal;         // x, y, z
  vector4 fog_positions[2];   // x, y, z
  vector4 fog_colour;         // x, y, z
  float fog_values[4];        // the draw's fog row takes them as (2, 0, 1, 3)
  vector4 depthfog_colour;
  float depthfog_start;
  float depthfog_end;
  float depthfog_third;
  float fog_density;
  float fog_maximum;
  const environment_daylight* daylight;  // the sun; null without an Outdoors
  // The directional lights, and four local light lists picked by the caller
  // flag + 2 × the mesh flag of a draw.
  const light_render_record* const* directional_lights;
  uint32_t directional_count;
  const light_render_record* const* local_lights[4];
  uint32_t local_counts[4];
  // The rest of the time-of-day evaluation, which no draw reads yet.
  struct day_values {
    matrix4x4 colour_matrix_e;
    float steps[16];  // the act's step tables 1 to 16
    vector4 step_17;
    vector4 step_18;
    float time_of_day;  // game seconds / 3600 / 24
    float curve_i;
    float curve_j;  // at most 1
    float curve_f;
    uint8_t no_outdoors;
    uint8_t pad[15];
  } day;
};
static_assert(offsetof(environment_state, day) == 752);
static_assert(offsetof(environment_state, sky_c5) == 208);
static_assert(offsetof(environment_state, ambient_lo) == 304);

// A horizon map: its texture in the third word, then its layers, each two
// rows mapping a world position (x, y, z, 1) to one texture coordinate.
struct horizon_map {
  uint32_t words[2];
  nglTexture* texture;
  uint32_t layer_count;
  const vector4* layers;  // 2 × layer_count rows: u, v of each layer
};
static_assert(offsetof(horizon_map, texture) == 8);

// What a body asks of the gather. The level-of-detail kinds pass
// (none, 1, 1, 0, 4); the bush (its horizon map or none, 0, 1, 0, 4).
struct lighting_options {
  const horizon_map* map;  // the instance's horizon map, or none
  uint8_t force_horizon;   // the horizon terms even without a map
  uint8_t night_fade;      // the night colour fades out from 0 to 20 units up
  uint8_t pad[2];
  int32_t band;  // height_band_index's answer; -1: none
  uint32_t layer_offset;
};
static_assert(sizeof(lighting_options) == 16);

struct object_light {
  vector4 direction;
  vector4 colour;
};

struct alignas(16) object_lighting {
  uint32_t first_word;
  uint32_t direct_light_count;  // 0 or 1
  const environment_state* environment;
  uint32_t local_light_count;  // 0 to 4
  object_light direct_lights[1];
  vector4 horizon_map_matrix_u;
  vector4 horizon_map_matrix_v;
  vector4 environment_vector;
  vector4 depthfog_color;
  vector4 depthfog_control;
  vector4 eye_position;       // x, y, z meaningful
  vector4 ambient_direction;  // x, y, z meaningful
  // Rows 2 and 3: multipliers and addends of opacity (x), specularity (y),
  // reflectivity (z); rows 0 and 1 of emissiveness (y), specular exponent (w).
  vector4 special_effects_matrix[4];
  // The four local lights; entries past the count hold what they held.
  vector4 light_position[4];
  vector4 light_direction[4];
  vector4 light_color[4];
  vector4 light_falloff[4];
  // The horizon terms.
  vector4 sky_color;
  vector4 sky_direction;
  vector4 horizon_extra;
  vector4 sun_color;
  vector4 sun_direction;
  vector4 sun_angles;
  vector4 bounce_direction;
  vector4 bounce_angles;
  vector4 bounce_ratio;  // in x
  vector4 night_color;
  vector4 ambient_color_lo[8];
  vector4 ambient_color_hi[8];
  // The object-space plane that places a position along the ramps (its dot
  // with (x, y, z, 1), saturated).
  vector4 local_to_ambient;
  vector4 gobo_matrix[4];
  vector4 fog_eye_to_local;
  vector4 fog_normal;
  vector4 fog_position0;
  vector4 fog_position1;
  vector4 fogs_per_meter;
  vector4 fog_color;
  nglTexture* gobo_texture;  // null when no light casts a gobo
  uint32_t gobo_address_u;   // D3DTEXTUREADDRESS values
  uint32_t gobo_address_v;
  int32_t gobo_light;  // -1: none, also once that light is dropped as too dim
  int32_t primary_light;  // -1: none
  float horizon_sky_scale;  // 1.0, or 0.5 when the sky colour was halved
  vector4 diffuse_irradiance[9];

  // Empty: no lights, the effect rows (1, 1, 1, 1), (0, 0, 0, 0) twice,
  // the light arrays and irradiance zero, the gobo matrix the identity, no
  // gobo texture, both gobo address modes border (4), gobo slot 0, no
  // primary light. Every other byte zero, so a draw that gathers nothing
  // uploads the same values every time.
  object_lighting();

  // The first word, the direct-light count and the environment back to 0.
  void clear();

  // Fills the record in the mesh's local space from the instance's
  // lighting environment (else the current scene's) and the scene's light
  // list: eye, ambient, fog, the horizon and the sun, directional lights;
  // with add_lights also the local lights in reach, the gobo light moved to
  // slot 1 and the primary light to slot 0; with prune the lights too dim
  // to see dropped. The caller flag picks the environment's local lists and
  // filters the scene's evaluated lights. Main thread only: it marks the
  // mesh and sets the current light list.
  void gather(const nglMeshInstance* instance, const nglMeshSection* section, const matrix4x4& object_to_world,
              const matrix4x4& world_to_object, uint32_t caller_flag, const lighting_options& options,
              bool add_lights, uint32_t prune);
  // The same in world space (identity transforms, no pruning); with
  // compressed positions the falloff rows' first terms are divided by the
  // square of the instance's scale.
  void gather_world(const nglMeshInstance* instance, const nglMeshSection* section, uint32_t caller_flag,
                    const lighting_options& options, uint32_t add_lights);
  // The effect shaders' share, in world space: the fog row, depth fog, the
  // sun as the effect directional light and the horizon-map layer rows.
  void gather_environment(const nglMeshInstance* instance, const nglMeshSection* section,
                          const lighting_options& options);
};

// The end of a depth-fog range as the fog control divides by it: an end
// equal to the start raised by at least one step of its own precision.
float depth_fog_end(float start, float end);

// The lighting environment of a draw: the instance's own, else the current
// scene's; null when neither has one.
const environment_state* lighting_select_environment(const nglMeshInstance* instance);

// The instance's own horizon map (its instance parameter), or none.
const horizon_map* lighting_instance_horizon_map(const nglMeshInstance* instance);

// The horizon-map band of a mesh whose bounding-sphere centre (moved by its
// placement) is a and whose extents are b: 5 when its top lies above 12.0.
int32_t height_band_index(const vector4& a, const vector4& b);
// The u and v rows of layer band + offset of the map; two zero rows for a
// band of -1 or a layer the map does not have.
void horizon_map_layer(const horizon_map* map, int32_t band, uint32_t offset, vector4 out[2]);

// The light list of the last gather (the scene light context's head).
const void* lighting_current_light_list();
static_assert(offsetof(object_lighting, direct_lights) == 16);
static_assert(alignof(object_lighting) == 16);

