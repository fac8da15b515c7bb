/*
 * Sets up and fills two shadow maps, a near and a farther cascade, seen from the direction of the
 * main light. The targets are created first; then shadow_scenes_render opens one scene per cascade
 * with an orthographic light camera, and shadow_casters_render draws buildings, trees and entities
 * into those scenes, so it has to run second. When a scene is drawn, its callbacks mark the shadow
 * pass as active and store the matrix and fade values. The sphere tests tell which of two shadow
 * frusta a receiver or caster touches.
 */
#include "render/city/passes/shadows.h"

#include <cmath>

#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/trees/tree_render_lists.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/lod_pass.h"
#include "render/city/visibility/view_polygon.h"
#include "render/city/passes/world_view_setup.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "entity/model/services/game_state.h"

// Set anew by shadow_scenes_render; the caster step and the pre-render callback find their scenes
// here.
nglScene* shadow_scenes[shadow_cascade_count] = {nullptr, nullptr};
// World to target for each cascade, written by the pre-render callback, so an entry is current
// only after that cascade's scene has started to draw.
matrix4x4 shadow_matrices[shadow_cascade_count] = {};
// Is 1 from a shadow scene's pre-render callback until its post-render callback.
uint8_t shadow_pass_active = 0;
shadow_targets g_shadow_targets = {};
shadow_fade_values g_shadow_fade = {};
shadow_cascade_record g_shadow_cascades[shadow_cascade_count] = {};
matrix4x4 shadow_bias_matrices[shadow_cascade_count] = {};

namespace {

// Direct3D formats of the maps: colour A8R8G8B8, depth D24S8.
constexpr uint32_t shadow_colour_format = 21;
constexpr uint32_t shadow_depth_format = 75;
const char* const shadow_scene_names[shadow_cascade_count] = {"render_shadows0", "render_shadows1"};
// The fade of received shadows over distance.
constexpr float shadow_fade_a = 20.0f, shadow_fade_b = 114.8f, shadow_fade_c = 16.4f, shadow_fade_d = 94.136f;

lighting_record no_lighting(const vector3d&, region* const*, uint32_t) { return lighting_record{}; }

bool non_zero(const vector3d& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

}  // namespace

// Starts with a function that returns an empty record, so the pointer can be called before a real
// query is installed.
lighting_query_fn lighting_query = no_lighting;

// Existing textures are kept, so a repeated call creates just what is absent. Shadows are switched
// on when both colour maps exist and the readable depth format is not RAWZ.
void shadow_targets_setup() {
  for (uint32_t k = 0; k < shadow_cascade_count; ++k) {
    if (g_shadow_targets.colour[k] == nullptr)
      g_shadow_targets.colour[k] = nglCreateTexture(ngl_texture_render_target | ngl_texture_default_pool,
                                                    shadow_colour_format, shadow_map_size, shadow_map_size, 1, 1);
    if (g_shadow_targets.depth[k] == nullptr)
      g_shadow_targets.depth[k] = nglCreateTexture(ngl_texture_depth_stencil | ngl_texture_default_pool,
                                                   shadow_depth_format, shadow_map_size, shadow_map_size, 1, 1);
  }
  // Maps clip space to texture space: x from -1..1 to 0..1, and y with its direction flipped,
  // since clip y points up and texture v points down. The top edge y = 1 gives -0.5 + 0.5 = 0.
  for (matrix4x4& bias : shadow_bias_matrices) {
    bias.set_identity();
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
  }
  // The receivers' shadow texture matrices end in this bias (shaders/fillers).
  g_world_view.shadows_enabled = g_shadow_targets.colour[0] != nullptr && g_shadow_targets.colour[1] != nullptr &&
                                 ngl_readable_depth_format() != static_cast<uint32_t>(D3DFMT_RAWZ);
}

void shadow_targets_release() {
  for (uint32_t k = 0; k < shadow_cascade_count; ++k) {
    nglDestroyTexture(g_shadow_targets.colour[k]);
    nglDestroyTexture(g_shadow_targets.depth[k]);
    // Null pointers make the next setup call create the textures again.
    g_shadow_targets.colour[k] = g_shadow_targets.depth[k] = nullptr;
  }
  g_world_view.shadows_enabled = false;
}

void shadow_fade_set(float a, float b, float c, float d, nglScene* scene) {
  g_shadow_fade.a = a;
  g_shadow_fade.b = b;
  g_shadow_fade.scene = scene;
  // The factors turn a distance x into a ramp by x * factor - offset: (x - c) / (a - c) is 0 at c
  // and 1 at a. With 20 and 16.4 the factor is about 0.278 and the offset 4.556. a must differ
  // from c, and b from d.
  const double ac = static_cast<double>(a) - c, bd = static_cast<double>(b) - d;
  g_shadow_fade.factors = vector4(static_cast<float>(1.0 / ac), static_cast<float>(1.0 / bd),
                                  static_cast<float>(c / ac), static_cast<float>(d / bd));
  nglSceneUpdateMatricesIfDirty(scene);
  g_shadow_cascades[0] = shadow_cascade_record{a, scene};
  g_shadow_cascades[1] = shadow_cascade_record{b, scene};
}

namespace {

// Inside here includes spheres that merely reach across a plane, as the radius is added to the
// distance. The array must hold six planes with w subtracted, as in a scene's frustum.
bool sphere_inside_planes(const vector4* planes, const vector3d& c, float radius) {
  for (int i = 0; i < 6; ++i) {
    const vector4& p = planes[i];
    if (p.x * c.x + p.y * c.y + p.z * c.z - p.w + radius < 0.0f) return false;
  }
  return true;
}

}  // namespace

// Returns a bit mask: 1 for the first frustum, 2 for the second, 3 for both. It is 0 when shadows
// are disabled, whatever the planes hold.
uint32_t shadow_frusta_test_sphere(const vector3d& centre, float radius, const vector4* frustum_a,
                                   const vector4* frustum_b) {
  if (!g_world_view.shadows_enabled) return 0;
  return (sphere_inside_planes(frustum_a, centre, radius) ? 1u : 0u) |
         (sphere_inside_planes(frustum_b, centre, radius) ? 2u : 0u);
}

// Until shadow_fade_set has stored a scene in both records there are no frusta to test, and the
// answer is 0.
uint32_t shadow_cascades_test_sphere(const vector3d& centre, float radius) {
  if (g_shadow_cascades[0].scene == nullptr || g_shadow_cascades[1].scene == nullptr) return 0;
  return shadow_frusta_test_sphere(centre, radius, g_shadow_cascades[0].scene->frustum,
                                   g_shadow_cascades[1].scene->frustum);
}

// On success d points towards the light. On failure d is left untouched, so callers give it a
// usable value first.
bool shadow_light_direction(region* r, vector3d& d) {
  if (r == nullptr) return false;
  entity_base* hero = game_hero();
  vector3d at(0.0f, 0.0f, 0.0f);
  region* home = nullptr;
  if (hero != nullptr) {
    hero->get_abs_position(at);
    home = hero->get_primary_region();
  }
  const lighting_record light = lighting_query(at, home != nullptr ? &home : nullptr, home != nullptr ? 1 : 0);
  vector3d found;
  if (light.has_key_light) {
    // The first key light counts only if it stands above the horizon. With a y of -0.2 the second
    // one is tried, and if that has a zero vector there is no shadow light.
    if (non_zero(light.key_vector[0]) && light.key_direction[0].y > 0.0f)
      found = light.key_direction[0];
    else if (non_zero(light.key_vector[1]))
      found = light.key_direction[1];
    else
      return false;
    // A key light close to the horizon would cast extremely long shadows, so it is refused.
    if (std::fabs(found.y) < shadow_min_light_height) return false;
  } else if (light.light_count > 0 && light.lights != nullptr) {
    // These lights store the direction in which they shine, so it is reversed to point back at the
    // light.
    found = v3_scale(light.lights[0].direction, -1.0f);
  } else {
    return false;
  }
  d = found;
  return true;
}

void frustum_slice_corners(vector3d out[4], const vector3d& e, const vector3d& right, const vector3d& up,
                           const vector3d& forward, float fov, float aspect, float t) {
  // The field of view is in radians here, and the aspect is height over width. With 90 degrees, t
  // = 10 and an aspect of 0.5, w is 10 and h is 5.
  const float w = std::tan(fov * 0.5f) * t;
  const float h = w * aspect;
  const vector3d c = v3_add(e, v3_scale(forward, t));
  const vector3d rw = v3_scale(right, w), uh = v3_scale(up, h);
  // The corners go round the rectangle: right top, left top, left bottom, right bottom.
  out[0] = v3_add(v3_add(c, rw), uh);
  out[1] = v3_add(v3_sub(c, rw), uh);
  out[2] = v3_sub(v3_sub(c, rw), uh);
  out[3] = v3_sub(v3_add(c, rw), uh);
}

shadow_light_basis shadow_basis(const vector3d& d) {
  shadow_light_basis b;
  const float l2 = d.z * d.z + d.x * d.x;
  // A light straight along y has no horizontal part to turn: any horizontal
  // axis serves, and the map stays a finite square around the centre.
  if (l2 > 0.0f) {
    // Turns the horizontal part of d by a quarter and scales it to length 1. For d = (0.6, 0.8, 0)
    // this gives u = (0, 0, -1) and v = (-0.8, 0.6, 0), both at right angles to the light.
    const float k = 1.0f / std::sqrt(l2);
    b.u = vector3d(d.z * k, 0.0f, -d.x * k);
  } else {
    b.u = vector3d(1.0f, 0.0f, 0.0f);
  }
  b.v = v3_cross(d, b.u);
  return b;
}

void shadow_spans(const vector3d corners[4], const vector3d& centre, const shadow_light_basis& basis, float extent,
                  float* su, float* sv) {
  // Starting at 0 keeps the centre itself within the span: corners from 10 to 30 along an axis
  // give a span of 30, not 20.
  float min_a = 0.0f, max_a = 0.0f, min_b = 0.0f, max_b = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const vector3d p = v3_sub(corners[i], centre);
    const float a = vector3d_dot(p, basis.u), b = vector3d_dot(p, basis.v);
    min_a = std::fmin(min_a, a), max_a = std::fmax(max_a, a);
    min_b = std::fmin(min_b, b), max_b = std::fmax(max_b, b);
  }
  float a = max_a - min_a, b = max_b - min_b;
  // The extent is the upper limit, so a wide slice does not spread the map over more ground than
  // the cascade is meant to cover.
  if (a > extent) a = extent;
  if (b > extent) b = extent;
  // A flat span (all corners on one line of the light's view) would leave
  // the viewport without a finite size.
  if (!(a > 0.0f)) a = extent;
  if (!(b > 0.0f)) b = extent;
  *su = a;
  *sv = b;
}

void shadow_scenes_render() {
  ngl_record_call("shadow_scenes_render");
  // Copied before the loop because world_view_setup replaces the world view's matrices; the second
  // cascade must still be placed from the real camera.
  const matrix4x4 camera = g_world_view.camera;
  const vector3d right = po_axis(camera, 0), up = po_axis(camera, 1), forward = po_axis(camera, 2);
  vector3d centre = po_axis(camera, 3);
  // One light for both cascades: the lighting query's answer does not change
  // between them.
  vector3d d(0.0f, 1.0f, 0.0f);
  const bool lit = shadow_light_direction(render_camera.camera_region, d);
  for (uint32_t k = 0; k < shadow_cascade_count; ++k) {
    const float extent = shadow_cascade_extent[k];
    // A scene is opened even without a light, so shadow_scenes does not keep one from an earlier
    // frame.
    nglScene* scene = nglListBeginScene(0);
    shadow_scenes[k] = scene;
    nglSetSceneName(shadow_scene_names[k]);
    // The index itself travels as the pointer value; the pre-render callback casts it back and
    // nothing is dereferenced.
    void* cascade = reinterpret_cast<void*>(static_cast<uintptr_t>(k));
    nglSetSceneCallback(1, shadow_scene_pre_render, cascade);
    nglSetSceneCallback(3, shadow_scene_post_render, cascade);
    if (scene != nullptr) scene->depth_bias_enabled = 1;

    if (!lit) {
      nglListEndScene();
      if (k == 0) centre = v3_add(centre, v3_scale(forward, shadow_cascade1_ahead));
      continue;
    }
    nglSetClearFlags(ngl_clear_target | ngl_clear_depth | ngl_clear_stencil);
    nglSetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    nglSetSceneColorTargetDirty(g_shadow_targets.colour[k]);
    nglSetSceneDepthTarget(g_shadow_targets.depth[k]);
    nglSetClearDepth(1.0f);
    nglSetSceneViewportPixels(0, 0, static_cast<int>(shadow_map_size) - 1, static_cast<int>(shadow_map_size) - 1);
    nglSetSceneAspect(1.0f);

    vector3d corners[4];
    frustum_slice_corners(corners, centre, right, up, forward, g_world_view.field_of_view, g_world_view.aspect,
                          extent);
    const shadow_light_basis basis = shadow_basis(d);
    float su = 0.0f, sv = 0.0f;
    shadow_spans(corners, centre, basis, extent, &su, &sv);
    // The divisions rely on shadow_spans, which replaces a zero span with the extent.
    nglSetSceneViewport(-1.0f / su, -1.0f / sv, 1.0f / su, 1.0f / sv);

    // The light camera takes over the world view's matrices until the game
    // render sets them from the camera again.
    world_view_setup(v3_add(centre, v3_scale(d, shadow_light_distance)), centre, basis.v);
    // The light camera stands shadow_light_distance away from the centre, so this far plane lies
    // one extent behind the centre.
    nglSetSceneOrtho(1.0f, 1.0f, 1.0f, extent + shadow_light_distance);
    // Has to follow world_view_setup, which produces the view matrix used here.
    nglSetSceneMatrix(g_world_view.view);
    nglSetSceneDepthMode(1);
    nglSetSceneStencilMode(1);
    nglSceneUpdateMatricesIfDirty(scene);
    nglListEndScene();
    // The second cascade is centred further along the view direction, while the first sits at the
    // camera.
    if (k == 0) centre = v3_add(centre, v3_scale(forward, shadow_cascade1_ahead));
  }
}

void shadow_scene_pre_render(void* cascade) {
  const auto k = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cascade));
  shadow_pass_active = 1;
  // An index out of range gives a null scene, and then no matrix is stored.
  nglScene* scene = k < shadow_cascade_count ? shadow_scenes[k] : nullptr;
  shadow_fade_set(shadow_fade_a, shadow_fade_b, shadow_fade_c, shadow_fade_d, scene);
  if (scene != nullptr) shadow_matrices[k] = nglGetSceneWorldToTarget(scene);
}

void shadow_scene_post_render(void*) { shadow_pass_active = 0; }

// Collects the entities that entity_query_visit accepts for this slot. Once the array is full,
// further entities are dropped; the result is 0 in every case.
uint32_t shadow_visitor::visit(void* item) {
  auto* e = static_cast<entity*>(item);
  if (e == nullptr || !entity_query_visit(e, slot)) return 0;
  if (count < shadow_caster_capacity) casters[count++] = e;
  return 0;
}

void shadow_casters_render() {
  ngl_record_call("shadow_casters_render");
  vector3d d(0.0f, 1.0f, 0.0f);
  // The result is not needed: without a light d stays straight up, and the shift below becomes 0.
  shadow_light_direction(render_camera.camera_region, d);

  const uint32_t slot = entity_query_buffer_acquire(false);
  static shadow_visitor visitor(0);  // 6 KB of casters: kept off the stack
  // The visitor is static and keeps its last contents, so the slot and count are reset on every
  // call. This also means the function must not be entered twice at once.
  visitor.slot = slot;
  visitor.count = 0;
  const region_record_services& regions = region_records();
  const vector4 forward(g_world_view.camera.m[2][0], g_world_view.camera.m[2][1], g_world_view.camera.m[2][2], 0.0f);
  if (g_frame_render_data != nullptr) {
    const mash_vector<visible_region_record>& list = g_frame_render_data->visible_regions;
    for (uint32_t i = 0; i < list.count; ++i) {
      region* r = list.data[i].reg;
      if (r == nullptr || !regions.is_loaded(r)) continue;
      ground_polygon polygon{};
      view_polygon_build(polygon, forward, regions.ground_height(r), shadow_caster_reach);
      // Fixed before the loop, because adding points raises polygon.count and the loop would
      // otherwise run over its own additions.
      const uint32_t points = polygon.count;
      // Adds a copy of the view polygon moved towards the light, so that objects outside the view
      // whose shadows fall into it are found as well. With d.x = 0.5 the points move by half of
      // shadow_caster_light_shift in x.
      for (uint32_t p = 0; p < points; ++p)
        ground_polygon_add(polygon, polygon.points[p][0] + shadow_caster_light_shift * d.x,
                           polygon.points[p][1] + shadow_caster_light_shift * d.z);
      if (!convex_polygon_finalize(polygon)) continue;
      regions.visit_entities_in_polygon(r, polygon, visitor);
    }
  }

  // The loops below switch the current scene, so the caller's scene is remembered and set again
  // afterwards.
  nglScene* previous = nglGetCurrentScene();
  for (nglScene* scene : shadow_scenes) {
    if (scene == nullptr) continue;
    nglSetCurrentScene(scene);
    lod_building_render(false);
  }
  for (nglScene* scene : shadow_scenes) {
    if (scene == nullptr) continue;
    nglSetCurrentScene(scene);
    tree_render_lists_flush();
  }
  nglSetCurrentScene(previous);
  // Entities receive both scenes in one call, so they do not depend on the current scene set
  // above.
  for (uint32_t i = 0; i < visitor.count; ++i) visitor.casters[i]->render_scenes(shadow_scenes[0], shadow_scenes[1]);
  // Given back after the last use of the casters; an early return added above would have to
  // release the slot too.
  entity_query_buffer_release(slot, false);
}
