/*
 * Puts a conglomerate's own skinned mesh and then its members into the render lists, once for the
 * normal view and once for a pair of pass scenes. Both ways fill a parameter block, let
 * prepare_own_draw add tint, transform and bone palette, and walk the members through
 * draw_members. An own mesh that is skipped, for its alpha or for want of bones, does not stop the
 * members. A card that draws itself, or a registered pass mesh, replaces both.
 */
#include "render/entity_draw/actors/conglomerate_draw.h"

#include <cmath>

#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "render/entity_draw/actors/actor_draw.h"
#include "render/entity_draw/props/card_impostor.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "render/entity_draw/pass_mesh_table.h"
#include "render/entity_draw/actors/target_highlight.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

bool is_unit(const vector3d& s) {
  return std::fabs(s.x - 1.0f) <= 0.0001f && std::fabs(s.y - 1.0f) <= 0.0001f && std::fabs(s.z - 1.0f) <= 0.0001f;
}

// Truncates and clamps: 0.999 gives 254, 1 and above give 255, negatives give 0.
uint32_t to_byte(float v) {
  int i = static_cast<int>(v * 255.0f);
  return static_cast<uint32_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// The variant words: an active variant interface, else the simple-variant
// interface's two values.
void set_variants(conglomerate* c, mesh_instance_params* params) {
  // Runs after the caller has stored render_variant, which stays in force when neither interface
  // answers.
  uint32_t value = 0;
  if (render_game().variant_value(c, &value)) {
    mesh_params_set(params, mesh_param.variant, value);
    return;
  }
  uint32_t first = 0, second = 0;
  if (interface_table_has(c, interface_type_simple_variant) && entity_interfaces().simple_variant(c, &first, &second)) {
    mesh_params_set(params, mesh_param.variant_extra, first);
    mesh_params_set(params, mesh_param.variant, second);
  }
}

// The conglomerate's tint, scale, skinning palette and technique; false when
// its alpha is below 1/255 (its own mesh is skipped).
bool prepare_own_draw(conglomerate* c, float fade, mesh_instance_params* params, mesh_instance_record& record,
                      matrix4x4& transform, bool& translucent) {
  draw_tint t = draw_tint_of(c, c->get_render_color(), fade);
  if (t.a < 1.0f / 255.0f) return false;
  translucent = t.a < 0.99f;
  // The tint is left out only when all four channels reach 255. An alpha of 0.995 truncates to
  // 253, so it is tinted though not translucent.
  if (to_byte(t.r) != 255 || to_byte(t.g) != 255 || to_byte(t.b) != 255 || to_byte(t.a) != 255)
    mesh_params_set_ptr(params, mesh_param.tint, frame_float4_alloc(t.r, t.g, t.b, t.a));
  draw_transform(c, transform, record);
  uint32_t count = c->bone_matrices.count;
  // The palette is a copy in render list memory, so clearing the w column below leaves the
  // conglomerate's own bone matrices as they are. Without memory for it the own mesh is skipped.
  auto* palette = static_cast<matrix4x4*>(render_list_alloc(count * sizeof(matrix4x4), 16));
  if (palette == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    palette[i] = c->bone_matrices.data[i];
    palette[i].m[0][3] = palette[i].m[1][3] = palette[i].m[2][3] = 0.0f;
    palette[i].m[3][3] = 1.0f;
  }
  // Added to the flags, so that those draw_transform has put in the record survive.
  record.flags |= mesh_instance_skinned;
  record.matrix_count = count;
  record.bones = palette;
  return true;
}

// The highlight passes are given the same block earlier, so the normal draw settles technique and
// fx afresh.
void set_technique(mesh_instance_params* params, bool translucent) {
  if (translucent)
    mesh_params_set(params, mesh_param.technique, translucent_hash());
  else
    mesh_params_clear(params, mesh_param.technique);
  mesh_params_clear(params, mesh_param.fx);
}

// Region lights of the conglomerate's own draw.
void set_conglomerate_region(conglomerate* c, const vector3d& centre, bool indoor, mesh_instance_params* params) {
  // Indoors with several regions, the first one containing the centre wins, and none may; a single
  // region is taken without the point test. Outdoors it is the first region that has a light set.
  // The key is written even when nothing was chosen, then with null.
  region* regions[entity_region_capacity];
  uint32_t n = gather_draw_regions(c, regions, entity_region_capacity);
  region* chosen = nullptr;
  if (indoor && n > 1) {
    for (uint32_t i = 0; i < n && chosen == nullptr; ++i)
      if (render_game().region_contains_point(regions[i], centre)) chosen = regions[i];
  } else if (indoor && n == 1) {
    chosen = regions[0];
  } else if (!indoor) {
    for (uint32_t i = 0; i < n && chosen == nullptr; ++i)
      if (render_game().region_light_set(regions[i]) != nullptr) chosen = regions[i];
  }
  mesh_params_set_ptr(params, mesh_param.region, chosen != nullptr ? render_game().region_light_set(chosen) : nullptr);
}

// The share of the black suit, from 0 to 1 as a change runs down. With 0.5 of 2 remaining, a
// change to black gives 1 - 0.25 = 0.75 and a change away from it gives 0.25. Without a running
// change the answer is 1 or 0, which also keeps a total of 0 out of the division.
float black_suit_amount(conglomerate* c, bool* has) {
  bool black = false;
  float remaining = 0.0f, total = 0.0f;
  *has = render_game().hero_suit(c, &black, &remaining, &total);
  if (!*has) return 0.0f;
  bool changing = remaining > 0.0f && total > 0.0f;
  if (black) return changing ? 1.0f - remaining / total : 1.0f;
  return changing ? remaining / total : 0.0f;
}

// The members: each shown member whose window (and the conglomerate's) is
// open and whose spawn roll passed, with the product of both render scales.
template <class Draw>
void draw_members(conglomerate* c, float fade, Draw draw) {
  if (c->members.count == 0 || c->members.data == nullptr) return;
  if (!entity_window_open(c) || !(c->flags & entity_base::flag_spawn_passed)) return;
  vector3d own_scale;
  c->get_render_scale(own_scale);
  for (uint32_t i = 0; i < c->members.count; ++i) {
    entity_base* base = c->members.data[i];
    if (base == nullptr || !base->is_entity()) continue;
    auto* m = static_cast<entity*>(base);
    if (!m->is_shown()) continue;
    if (!entity_window_open(m) || !(m->flags & entity_base::flag_spawn_passed)) continue;
    vector3d member_scale;
    m->get_render_scale(member_scale);
    // The product is stored in the member only while it is drawn. With an own scale of 2 and a
    // member scale of 1.5 the draw sees 3, and 1.5 is put back afterwards; otherwise the scale
    // would grow with every draw.
    bool rescaled = !is_unit(own_scale) || !is_unit(member_scale);
    if (rescaled)
      m->set_render_scale(
          vector3d(own_scale.x * member_scale.x, own_scale.y * member_scale.y, own_scale.z * member_scale.z));
    draw(m, fade);
    if (rescaled) m->set_render_scale(member_scale);
  }
}

}  // namespace

void conglomerate_render(conglomerate* c, float fade) {
  if (zoom_map_showing() || c->world_po == nullptr) return;
  card_draw_fields* card = render_game().card_fields(c);
  // A card that has drawn stands for the whole conglomerate, so the members are left out too.
  if (card != nullptr && card_interface_draw(c, card, fade)) return;

  nglMesh* mesh = entity_drawn_mesh(c);
  if (entity_draw_allowed(c)) {
    // The flare asks for neither a mesh nor bones, so it stands outside the test below.
    if (c->conglomerate_flags & conglomerate::cflag_current_target) conglomerate_draw_target_flare(c);
    if (mesh != nullptr && c->bone_matrices.count > 0 && c->bone_matrices.data != nullptr) {
      mesh_instance_record record{};
      ngl_mesh_mark_instance_data(mesh);
      uint32_t target = render_game().hero_target();
      if (target == 0 || entity_base_from_handle(target) == nullptr) target_flare_forget();

      recursive_lock_guard guard(&render_list_lock);
      mesh_instance_params* params = frame_ptr_list_alloc();
      vector3d centre;
      c->get_visual_centre(centre);
      bool indoor = false;
      // The lookup also fills indoor, which set_conglomerate_region needs further down to choose
      // its rule.
      mesh_params_set_ptr(params, mesh_param.lights, render_game().environment_at_point(centre, &indoor));
      mesh_params_set(params, mesh_param.variant, c->render_variant);
      mesh_params_set(params, mesh_param.seed, c->random_seed);
      matrix4x4 transform;
      bool translucent = false;
      if (params != nullptr && prepare_own_draw(c, fade, params, record, transform, translucent)) {
        set_conglomerate_region(c, centre, indoor, params);
        set_variants(c, params);
        bool morphing = false;
        if (morph_draw_source* morph = render_game().morph_source(c)) {
          morph_build_render_weights(morph, params);
          morphing = morph->active != 0;
        }
        bool hero = false;
        float blend = black_suit_amount(c, &hero);
        if (hero) mesh_params_set_ptr(params, mesh_param.blend, frame_float4_alloc(blend, 0, 0, 0));
        // Set before the highlight passes, which take the same record and shader, so that outline
        // and normal draw both use LOD 0 while morphing.
        if (morphing) {
          record.flags |= mesh_instance_fixed_lod;
          record.lod_index = 0;
        }
        nglGeometryShader* morph_shader = morphing ? &ngl_morph_geometry_shader : nullptr;
        if (c->conglomerate_flags & conglomerate::cflag_highlighted)
          draw_highlight_passes(c, mesh, transform, record, params, true, morph_shader);
        set_technique(params, translucent);
        if (morph_shader != nullptr)
          nglListAddMeshGeometry(mesh, transform, &record, instance_holder(params), morph_shader);
        else
          nglListAddMesh(mesh, transform, &record, instance_holder(params), 0);
      }
    }
  }

  if (c->members.count == 0) return;
  // The conglomerate's own window fade reaches the members through this product: 0.5 × 0.5 = 0.25.
  float member_fade = fade;
  if (c->flags2 & flags2_window_fades) member_fade *= entity_window_fade(c);
  // One block serves all the actor members, so paint stored here before the walk reaches each of
  // them. Other members render without it, but a failed allocation leaves them out as well.
  mesh_instance_params* shared = frame_ptr_list_alloc();
  if (shared == nullptr) return;
  uint8_t rgb[3];
  if (c->is_vehicle() && render_game().vehicle_paint(c, rgb))
    mesh_params_set_ptr(shared, mesh_param.paint, frame_float4_alloc(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f));
  draw_members(c, member_fade, [shared](entity* m, float f) {
    if (m->is_actor())
      actor_draw_mesh(static_cast<actor*>(m), f, shared);
    else
      m->render(f);
  });
}

void conglomerate_render_scenes(conglomerate* c, nglScene* scene_a, nglScene* scene_b) {
  // Below 128 the conglomerate is left out of both scenes together with its members.
  if (c->fade_alpha < 128 || c->world_po == nullptr) return;
  int32_t slot = pass_mesh_find(c);
  nglMesh* pass = pass_mesh_of(c);
  // The pass mesh takes the place of the own mesh and the members. Once it is found, a hidden or
  // suspended conglomerate draws nothing rather than falling back to the normal mesh.
  if (slot >= 0 && pass != nullptr) {
    if (!(c->flags & entity_base::flag_visible) || (c->flags2 & entity_base::flags2_suspended)) return;
    recursive_lock_guard guard(&render_list_lock);
    mesh_instance_params* params = frame_ptr_list_alloc();
    mesh_params_set(params, mesh_param.variant, c->render_variant);
    mesh_params_set(params, mesh_param.seed, c->random_seed);
    mesh_instance_record record{};
    matrix4x4 transform;
    draw_transform(c, transform, record);
    // Both adds use the same block and record; only the current scene changes between them.
    nglScene* previous = nglSetCurrentScene(scene_a);
    nglListAddMesh(pass, *c->world_po, &record, instance_holder(params), 0);
    nglSetCurrentScene(scene_b);
    nglListAddMesh(pass, *c->world_po, &record, instance_holder(params), 0);
    nglSetCurrentScene(previous);
    return;
  }

  nglMesh* mesh = entity_drawn_mesh(c);
  if (!zoom_map_showing() && entity_draw_allowed(c) && mesh != nullptr && c->bone_matrices.count > 0 &&
      c->bone_matrices.data != nullptr) {
    recursive_lock_guard guard(&render_list_lock);
    mesh_instance_params* params = frame_ptr_list_alloc();
    // The pass scenes take the global environment and set no region, suit blend, morph or
    // highlight.
    mesh_params_set_ptr(params, mesh_param.lights, render_game().environment_global());
    mesh_params_set(params, mesh_param.variant, c->render_variant);
    mesh_params_set(params, mesh_param.seed, c->random_seed);
    mesh_instance_record record{};
    matrix4x4 transform;
    bool translucent = false;
    if (params != nullptr && prepare_own_draw(c, 1.0f, params, record, transform, translucent)) {
      set_variants(c, params);
      set_technique(params, translucent);
      const matrix4x4& po = (c->flags2 & entity_base::flags2_hero) ? *c->world_po : transform;
      nglScene* previous = nglSetCurrentScene(scene_a);
      nglListAddMesh(mesh, po, &record, instance_holder(params), 0);
      nglSetCurrentScene(scene_b);
      nglListAddMesh(mesh, po, &record, instance_holder(params), 0);
      nglSetCurrentScene(previous);
    }
  }
  if (zoom_map_showing()) return;
  // The fade is ignored here. draw_members still applies its window, spawn and scale rules before
  // each member enters the two scenes in its own way.
  draw_members(c, 1.0f, [scene_a, scene_b](entity* m, float) { m->render_scenes(scene_a, scene_b); });
}
