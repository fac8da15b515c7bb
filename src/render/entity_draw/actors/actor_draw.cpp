/*
 * Submits actors' meshes to the renderer's scenes with their per-instance parameters.
 * actor_render_own allocates a parameter list for actor_draw_mesh, which fills in variant, tint,
 * paint and lights, then adds any highlight passes, the mesh itself and at most one near detail
 * mesh. actor_draw_in_pass_scenes works from a prepared record instead of an actor and adds its
 * mesh to two scenes. Both hold render_list_lock while they add meshes, and both put back the
 * current scene when they have changed it.
 */
#include "render/entity_draw/actors/actor_draw.h"

#include <cmath>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_world_services.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/actors/target_highlight.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

constexpr uint32_t region_flag_bit7 = 0x80;  // an indoor region with it is passed over for the lights; what it means is not known

// The simple-variant values of the actor, or of its conglomerate owner.
void set_simple_variant(actor* a, mesh_instance_params* params) {
  // The actor's own answer wins; the conglomerate owner is asked only when the actor has no such
  // interface or it gives no values. If neither answers, the parameters stay as they were.
  uint32_t first = 0, second = 0;
  if (interface_table_has(a, interface_type_simple_variant) && entity_interfaces().simple_variant(a, &first, &second)) {
    mesh_params_set(params, mesh_param.variant_extra, first);
    mesh_params_set(params, mesh_param.variant, second);
    return;
  }
  entity_base* owner = a->is_member() ? a->conglom_owner : nullptr;
  if (owner != nullptr && interface_table_has(owner, interface_type_simple_variant) &&
      entity_interfaces().simple_variant(owner, &first, &second)) {
    mesh_params_set(params, mesh_param.variant_extra, first);
    mesh_params_set(params, mesh_param.variant, second);
  }
}

}  // namespace

draw_lights draw_lights_of(entity* e, const vector3d& centre) {
  region* regions[2 * entity_region_capacity];
  uint32_t n = gather_draw_regions(e, regions, 2 * entity_region_capacity);
  bool indoor = false;
  draw_lights out{};
  // Also reports whether the point is indoors, which decides below how the region is chosen.
  out.environment = render_game().environment_at_point(centre, &indoor);
  region* chosen = nullptr;
  if (indoor) {
    // Indoors the last region with a light set wins, outdoors the first. Testing before the
    // decrement lets the unsigned index reach 0 without wrapping: three regions are visited as 2,
    // 1, 0, and none ends the loop at once.
    for (uint32_t i = n; i-- > 0;)
      if (render_game().region_light_set(regions[i]) != nullptr &&
          !(entity_regions().region_flags(regions[i]) & region_flag_bit7)) {
        chosen = regions[i];
        break;
      }
  } else {
    for (uint32_t i = 0; i < n; ++i)
      if (render_game().region_light_set(regions[i]) != nullptr) {
        chosen = regions[i];
        break;
      }
  }
  out.region_lights = chosen != nullptr ? render_game().region_light_set(chosen) : nullptr;
  return out;
}

void set_draw_lights(entity* e, const vector3d& centre, mesh_instance_params* params) {
  const draw_lights l = draw_lights_of(e, centre);
  mesh_params_set_ptr(params, mesh_param.region, l.region_lights);
  mesh_params_set_ptr(params, mesh_param.lights, l.environment);
}

void actor_draw_mesh(actor* a, float fade, mesh_instance_params* params) {
  if (zoom_map_showing() || !entity_draw_allowed(a)) return;
  nglMesh* mesh = entity_drawn_mesh(a);
  // Without a mesh, a world transform or the shown flag there is nothing to draw. The world_po
  // test also covers its dereference for the detail distance.
  if (mesh == nullptr || a->world_po == nullptr || !(a->flags & entity_base::flag_shown)) return;
  recursive_lock_guard guard(&render_list_lock);

  mesh_params_set(params, mesh_param.variant, a->render_variant);
  mesh_params_set(params, mesh_param.seed, a->random_seed);
  // Comes after the actor's render_variant is written, because it may set the same variant
  // parameter to the interface's value.
  set_simple_variant(a, params);

  bool translucent = false;
  uint32_t colour = color_with_alpha(a->get_render_color(), a->get_render_alpha());
  // An opaque white actor at full fade with neither flag needs no tint and skips this block.
  if (colour != 0xFFFFFFFFu || fade < 1.0f || (a->flags2 & (flags2_always_tint | flags2_window_fades))) {
    draw_tint t = draw_tint_of(a, colour, fade);
    // Less than one step of an 8-bit alpha would not show, so the whole draw is dropped, highlight
    // and detail included. Above 0.99 the alpha becomes exactly 1 and the actor stays opaque.
    if (t.a < 1.0f / 255.0f) return;
    if (t.a > 0.99f)
      t.a = 1.0f;
    else
      translucent = true;
    mesh_params_set_ptr(params, mesh_param.tint, frame_float4_alloc(t.r, t.g, t.b, t.a));
  }

  uint32_t traffic = 0;
  if (render_game().traffic_color(a->handle, &traffic)) {
    // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0xFF8000 becomes about (1, 0.5, 0, 1).
    float* paint = frame_float4_alloc(static_cast<float>((traffic >> 16) & 0xFF) / 255.0f,
                                      static_cast<float>((traffic >> 8) & 0xFF) / 255.0f,
                                      static_cast<float>(traffic & 0xFF) / 255.0f, 1.0f);
    mesh_params_set_ptr(params, mesh_param.paint, paint);
  }

  mesh_instance_record record{};
  matrix4x4 transform;
  draw_transform(a, transform, record);
  float z_factor = a->get_render_z_factor();
  if (z_factor != 1.0f) transform.m[3][2] *= z_factor;

  vector3d centre;
  a->get_visual_centre(centre);
  // Set before the highlight passes, which receive the same parameter list.
  set_draw_lights(a, centre, params);

  if (actor_highlighted(a)) draw_highlight_passes(a, mesh, transform, record, params, false, nullptr);

  // The highlight passes were handed this list too, so the technique and fx entries are settled
  // after them, just before the mesh is added.
  if (translucent)
    mesh_params_set(params, mesh_param.technique, translucent_hash());
  else
    mesh_params_clear(params, mesh_param.technique);
  mesh_params_clear(params, mesh_param.fx);
  nglListAddMesh(mesh, transform, &record, instance_holder(params), 0);

  // The near detail mesh goes into the world renderer's detail scene.
  uint32_t details = 0;
  nglMesh* const* detail = render_game().detail_meshes(mesh, &details);
  nglScene* detail_scene = render_game().detail_scene();
  float d = v3_sub(camera_position(), po_position(*a->world_po)).length();
  // Refusing a distance of 0 also protects the division by d below.
  if (detail == nullptr || detail_scene == nullptr || d >= 200.0f || d <= 0.0f) return;
  for (uint32_t i = 0; i < details; ++i) {
    // Compares the mesh's diameter with its distance. A radius of 10 passes while 20 / d is above
    // 0.35, so up to about 57 units away. Null entries are skipped.
    if (detail[i] == nullptr || detail[i]->sphere.w * 2.0f / d <= 0.35f) continue;
    nglScene* previous = nglSetCurrentScene(detail_scene);
    nglListAddMesh(detail[i], transform, &record, instance_holder(params), 0);
    nglSetCurrentScene(previous);
    // Only the first detail mesh that is large enough is drawn.
    break;
  }
}

void actor_render_own(actor* a, float fade) {
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;
  actor_draw_mesh(a, fade, params);
}

void actor_draw_in_pass_scenes(nglScene* scene_a, nglScene* scene_b, const actor_pass_draw* draw) {
  if (draw == nullptr || draw->mesh == nullptr || draw->po == nullptr) return;
  recursive_lock_guard guard(&render_list_lock);
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;
  mesh_params_set(params, mesh_param.variant, draw->variant);
  mesh_params_set(params, mesh_param.seed, draw->seed);
  if (draw->has_variant_extra) mesh_params_set(params, mesh_param.variant_extra, draw->variant_extra);
  mesh_params_set_ptr(params, mesh_param.lights, render_game().environment_global());
  mesh_instance_record record{};
  // Keeps only the scaled bit of the caller's options. The scale is filled in either way.
  record.flags = draw->option_flags & mesh_instance_scaled;
  record.scale[0] = draw->scale.x;
  record.scale[1] = draw->scale.y;
  record.scale[2] = draw->scale.z;
  record.scale[3] = 1.0f;
  // Set on the mesh itself, so it remains after this call.
  draw->mesh->flags |= ngl_mesh_instance_data_flag;
  nglScene* previous = nglSetCurrentScene(scene_a);
  nglListAddMesh(draw->mesh, *draw->po, &record, instance_holder(params), 0);
  // The return value is ignored here because it would be scene_a; the scene to restore was saved
  // by the first switch.
  nglSetCurrentScene(scene_b);
  nglListAddMesh(draw->mesh, *draw->po, &record, instance_holder(params), 0);
  nglSetCurrentScene(previous);
}
