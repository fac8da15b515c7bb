// The phat pixel-shader set: one pixel shader per pair of a material group
// (which material channels a surface samples) and a lighting variant (how
// the draw is lit), shared by qn_phat, qn_phatnormal, qn_babyphat and
// qn_babyphatnormal. The tables and the per-pair records are written by
// tools/shaders together with the shaders' byte code (phat_variant_records.cpp,
// generated), so a record always names the registers its shader declares.
#pragma once

#include <cstdint>

struct IDirect3DPixelShader9;

inline constexpr int phat_group_count = 17;    // groups 1-17
inline constexpr int phat_lighting_variants = 21;  // variants 0-20
inline constexpr int phat_pair_count = phat_group_count * phat_lighting_variants;
// The creations run in batches of this many handles (the last one shorter).
inline constexpr int phat_creation_batch = 32;

// Which channels a group's shaders sample: each 0 or 1, environment 0 (none),
// 1 (environment map) or 2 (environment and reflectivity maps).
struct phat_group_caps_row {
  uint8_t diffuse, opacity, specularity, specular_exponent, emissiveness, normal, environment;
};
static_assert(sizeof(phat_group_caps_row) == 7);
// What a variant lights with: horizon 0/1, lights 0/2/4, gobo 0/1, shadow maps 0-2.
struct phat_variant_key {
  uint8_t horizon, light_count, gobo, shadow_maps;
};
static_assert(sizeof(phat_variant_key) == 4);

extern const phat_group_caps_row phat_group_caps[phat_group_count];  // group g at g − 1
extern const phat_variant_key phat_variant_keys[phat_lighting_variants];

// The named pixel constants of a record, in its register order.
enum phat_constant : int {
  phat_ambient_direction,
  phat_light_position,
  phat_light_direction,
  phat_light_color,
  phat_light_falloff,
  phat_rim_lighting,
  phat_normal_mad,
  phat_local_to_world_x,
  phat_local_to_world_y,
  phat_local_to_world_z,
  phat_diffuse_matrix,
  phat_eye,
  phat_effects_mul,
  phat_effects_add,
  phat_opacity_mad,
  phat_fresnel,
  phat_forcecolor,
  phat_fog_color,
  phat_depthfog_color,
  phat_depthfog_control,
  phat_exposure,
  phat_horizon_sun_color,
  phat_horizon_sun_angles,
  phat_horizon_sun_direction,
  phat_horizon_sky_color,
  phat_horizon_sky_direction,
  phat_horizon_bounce_direction,
  phat_horizon_bounce_angles,
  phat_horizon_bounce_ratio,
  phat_horizon_night_color,
  phat_shadow_distance,
  phat_diffuse_irradiance,
  phat_constant_count
};
// The constants' names as the shaders' tables give them, in that order.
extern const char* const phat_constant_names[phat_constant_count];

// One pair: its handle's address, its variant's light count, and the first
// register of each named constant (−1: the shader lacks it and it is not
// uploaded).
struct phat_variant_record {
  IDirect3DPixelShader9* const* shader;
  int32_t light_count;
  int32_t registers[phat_constant_count];
};
static_assert(sizeof(phat_variant_record) == 136, "a record is its handle, count and 32 registers");

// Group-major: group g (1-17), variant v (0-20) at (g − 1) × 21 + v.
extern const phat_variant_record phat_variant_records[phat_pair_count];
inline constexpr int phat_pair_index(int group, int variant) { return (group - 1) * phat_lighting_variants + variant; }

// The handles, null until phat_create_pixel_shaders; the records point here.
extern IDirect3DPixelShader9* phat_pixel_shaders[phat_pair_count];

// Creates every pair's shader from its program in the embedded set, in
// twelve batches (qn_phat's init, once the device exists). A blob the device
// refuses leaves that one handle null (it is reported, and its draws bind
// the null shader); the others are made, and a handle already made is kept.
// The renderer's shut-down releases them with its other start-up objects.
void phat_create_pixel_shaders();
