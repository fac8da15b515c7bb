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

struct QNBuildingLODParam;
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
};
static_assert(sizeof(environment_state) == 304);
static_assert(offsetof(environment_state, sky_c5) == 208);

// What a body asks of the gather. The level-of-detail kinds pass
// (none, 1, 1, 0, 4); the bush (its horizon map or none, 0, 1, 0, 4).
struct lighting_options {
  const QNBuildingLODParam* horizon_map;  // the resource with the horizon-map table, or none
  uint8_t flag_a;
  uint8_t flag_b;
  uint8_t pad[2];
  int32_t table_base;  // -1: none
  uint32_t table_offset;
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
  vector4 diffuse_irradiance[9];

  // Empty: every member zero, but both gobo address modes border (4).
  object_lighting();

  // The first word, the direct-light count and the environment back to 0.
  void clear();

  // The gathers a render body fills the record with for the instance's
  // lighting environment.
  // TODO(render): the lights, horizon, ambient, fog and gobo terms; each
  // records its call for now and leaves the record as it was.
  void gather(const nglMeshInstance* instance, const nglMeshSection* section, const matrix4x4& object_to_world,
              const matrix4x4& world_to_object, uint32_t word, const lighting_options& options, bool gather_lights,
              uint32_t last_word);
  // With identity transforms; a scaled instance's light terms divided by
  // the square of its uniform scale; the direct-light count stays 0.
  void gather_world(const nglMeshInstance* instance, const nglMeshSection* section, uint32_t flag,
                    const lighting_options& options, uint32_t word);
  // The environment's vector, depth fog, sun light and horizon-map rows.
  void gather_environment(const nglMeshInstance* instance, const nglMeshSection* section,
                          const lighting_options& options);
};
static_assert(offsetof(object_lighting, direct_lights) == 16);
static_assert(alignof(object_lighting) == 16);

