#pragma once
// The world's shadows: one light direction cast into two shadow maps
// (cascades) that cover the ground near the camera and further ahead. The
// game render builds the two shadow scenes before it opens the main scene;
// the late world pass fills them with the building LODs, the trees and the
// entities that a shadow visitor collects near the view.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/collision/static_world/region_lists.h"

struct nglScene;
struct nglTexture;
struct region;
class entity;

inline constexpr uint32_t shadow_cascade_count = 2;
inline constexpr uint32_t shadow_map_size = 1024;
inline constexpr float shadow_cascade_extent[shadow_cascade_count] = {20.0f, 60.0f};
// Cascade 1 is centred this far ahead of the camera.
inline constexpr float shadow_cascade1_ahead = 75.0f;
// The light camera stands this far back along the light direction.
inline constexpr float shadow_light_distance = 400.0f;
// Lights whose direction is flatter than this cast no shadows.
inline constexpr float shadow_min_light_height = 0.25f;
inline constexpr uint32_t shadow_caster_capacity = 1536;
// The ground polygon of the casters: its reach, and how far its points are
// offered again towards the light.
inline constexpr float shadow_caster_reach = 140.0f;
inline constexpr float shadow_caster_light_shift = 15.0f;

// The frame's two shadow scenes (null when this frame built none).
extern nglScene* shadow_scenes[shadow_cascade_count];
// World-to-target matrix of each cascade, for the shaders that receive
// shadows; written when the scene is sent.
extern matrix4x4 shadow_matrices[shadow_cascade_count];
// 1 only while a shadow scene is being sent.
extern uint8_t shadow_pass_active;

// Each cascade's colour and depth targets.
struct shadow_targets {
  nglTexture* colour[shadow_cascade_count];
  nglTexture* depth[shadow_cascade_count];
};
extern shadow_targets g_shadow_targets;
// Creates the targets of the two maps and the texture-space bias, and
// turns the world view's shadows on (they stay off when the device makes no
// target, or when its readable depth format is RAWZ, whose packed depth the
// receiving shaders cannot compare).
void shadow_targets_setup();
void shadow_targets_release();
inline void shadow_maps_create() { shadow_targets_setup(); }
// The maps the receiving shaders sample: each cascade's depth target.
inline nglTexture* (&shadow_map_textures)[shadow_cascade_count] = g_shadow_targets.depth;
// Scales the light's clip space (x, y in -1..1, y up) into texture space
// (0..1, v down): rows (0.5, 0), (0, -0.5), offset 0.5. One per cascade.
extern matrix4x4 shadow_bias_matrices[shadow_cascade_count];

// The fade of received shadows: a, b and the scene kept, and the vector
// (1/(a - c), 1/(b - d), c/(a - c), d/(b - d)) the receiving shaders read.
struct shadow_fade_values {
  float a, b;
  nglScene* scene;
  vector4 factors;
};
extern shadow_fade_values g_shadow_fade;
// Both cascades take the scene (its matrices brought up to date) and the
// far distances a and b.
// Each quotient is formed in double and rounded once.
void shadow_fade_set(float a, float b, float c, float d, nglScene* scene);
inline void shadow_cascades_set_ranges(float a, float b, float c, float d, nglScene* scene) {
  shadow_fade_set(a, b, c, d, scene);
}

// What bounds each cascade: its far distance and the scene whose six planes
// (normal, distance) it is culled by.
struct shadow_cascade_record {
  float far_distance;
  nglScene* scene;
};
extern shadow_cascade_record g_shadow_cascades[shadow_cascade_count];
// Bit 0 when the sphere lies outside none of cascade 0's planes (outside:
// normal . centre - distance + radius < 0), bit 1 likewise for cascade 1; 0
// while shadows are off or a cascade has no scene.
uint32_t shadow_cascades_test_sphere(const vector3d& centre, float radius);
inline uint32_t shadow_cascade_frusta_test(const vector3d& centre, float radius) {
  return shadow_cascades_test_sphere(centre, radius);
}
// The same against two given frusta of six planes each.
uint32_t shadow_frusta_test_sphere(const vector3d& centre, float radius, const vector4* frustum_a,
                                   const vector4* frustum_b);

// What the lighting answers at a point: an optional key light (two pairs of
// a vector and a direction) and the lights there (each with its direction).
struct lighting_light {
  vector3d direction;
};
struct lighting_record {
  bool has_key_light;
  vector3d key_vector[2];
  vector3d key_direction[2];
  uint32_t light_count;
  const lighting_light* lights;
};
// The lighting service the shadows ask (installed with the environment
// lookup, environment_boxes.h; the default answers no light at all).
typedef lighting_record (*lighting_query_fn)(const vector3d& position, region* const* regions, uint32_t count);
extern lighting_query_fn lighting_query;

// The light direction for shadows at the hero: false without a region or a
// usable light (nearly horizontal lights included). `d` is written only on
// success.
bool shadow_light_direction(region* r, vector3d& d);

// The four corners of the view frustum's cross-section at distance t.
void frustum_slice_corners(vector3d out[4], const vector3d& eye, const vector3d& right, const vector3d& up,
                           const vector3d& forward, float fov, float aspect, float t);

// The orthographic coverage of one cascade: the spans of the corners about
// the centre in the light's basis, each at most the extent; never zero.
struct shadow_light_basis {
  vector3d u, v;
};
shadow_light_basis shadow_basis(const vector3d& d);
void shadow_spans(const vector3d corners[4], const vector3d& centre, const shadow_light_basis& basis, float extent,
                  float* su, float* sv);

// Opens and sets up the two shadow scenes (empty without a light).
void shadow_scenes_render();
void shadow_scene_pre_render(void* cascade);
void shadow_scene_post_render(void* cascade);

// Collects the entities near the view into a fixed array.
struct shadow_visitor : subdivision_visitor {
  explicit shadow_visitor(uint32_t query_slot) : slot(query_slot) {}
  uint32_t visit(void* item) override;
  entity* casters[shadow_caster_capacity];
  uint32_t count = 0;
  uint32_t slot;
};

// The late world pass's shadow casters: the building LODs and trees into both
// shadow scenes, then every entity collected near the visible regions asked
// to draw its shadow into them.
void shadow_casters_render();
