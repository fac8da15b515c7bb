/*
 * Turns the loaded tree species into render nodes for the current scene and, when a node is
 * rendered, sends it to the function for its pass. tree_render_lists_flush walks the species
 * table: each bucket of placed trees becomes one batch with leaf, billboard, frond and branch
 * nodes, and regions that are not loaded get a single node for distant billboards. Near the hero,
 * leaves also get a translucent node sorted by depth. Nodes come from the render list arena and
 * point to the species and its instance chain, so both have to stay valid until the scene has been
 * rendered.
 */
#include "render/trees/tree_render_lists.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/angles.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/lights/view_culling.h"
#include "render/materials/environment_boxes.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/trees/speedtree_collection.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/scene_nodes/building_lod_param.h"
#include "render/scene_nodes/facades.h"
#include "render/lights/object_lighting.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_forest.h"
#include "render/trees/tree_effect.h"
#include "render/trees/tree_geometry_passes.h"
#include "core/strings/named_hash.h"
#include "render/trees/tree_manager.h"

namespace {

// Replaces the top of a region's box when it is culled, since trees stand higher than the ground
// the box may describe.
constexpr float region_top = 20.0f;
constexpr float centre_lift = 3.0f;
constexpr float fade_near = 10.0f;
constexpr float fade_far = 25.0f;
constexpr float fade_floor = 0.25f;
constexpr float billboards_only_range_squared = 200.0f * 200.0f;
constexpr uint32_t horizon_entry_offset = 4;

// Indexed by the numeric value of tree_pass, so the order here has to follow that enumeration.
const char* const pass_names[] = {"SpeedTreeBillboardsOnlyNode", "SpeedTreeBillboardsNode", "SpeedTreeBranchesNode",
                                  "SpeedTreeFrondsNode", "SpeedTreeLeafsNode"};

// The arena is shared, so the allocation is made under its lock. The result can be null, and
// nothing here frees it.
void* arena_alloc(uint32_t bytes) {
  recursive_lock_guard guard(&render_list_lock);
  return render_list_alloc(bytes, 16);
}

bool near_hero(const void* region) {
  const tree_node_list& near = tree_near_nodes();
  for (uint32_t i = 0; i < near.count; ++i)
    if (near.nodes[i] == region) return true;
  return false;
}

// The region's box raised to the trees' height, as a sphere; false when the
// region has no box (nothing to cull it by).
bool region_sphere(const void* r, vector3d& centre, float& radius) {
  const void* leaf = region_records().bounds_leaf(static_cast<const region*>(r));
  if (leaf == nullptr) return false;
  vector3d lo, hi;
  leaf_node_get_world_aabb(leaf, lo, hi);
  // A box from (0, 0, 0) to (40, 6, 40) is raised to a height of 20: the centre becomes (20, 10,
  // 20) and the radius half of sqrt(1600 + 400 + 1600), which is 30.
  hi.y = region_top;
  centre = vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
  return true;
}

// The batch is copied into the node, so the caller may change its own afterwards, but the species
// is kept by pointer. Opaque nodes are ordered by key and translucent ones by depth, so each kind
// ignores the other value. A region index of -1 means that the node belongs to no single far
// region.
void add_node(tree_pass pass, tree_species& model, const tree_batch_record& batch, uint32_t key, bool translucent,
              float depth, int32_t region_index = -1) {
  void* block = arena_alloc(sizeof(tree_render_node));
  if (block == nullptr) return;  // the arena reported its overflow
  auto* node = new (block) tree_render_node();
  node->pass = pass;
  node->model = &model;
  node->batch = batch;
  node->region_index = region_index;
  if (translucent) {
    scene_add_translucent_node_sorted(node, depth);
  } else {
    node->key = key;
    scene_add_opaque_node(node);
  }
}

}  // namespace

float tree_fade_opacity(float depth) {
  if (depth < fade_near) return fade_floor;
  if (depth < fade_far) {
    // Linear between 10 and 25 but held at the floor: depth 12 gives 0.13 and so 0.25, depth 16
    // gives 6 / 15 = 0.4. The floor applies up to 13.75, which keeps the opacity free of a jump at
    // 10.
    const float o = (depth - fade_near) / (fade_far - fade_near);
    return o > fade_floor ? o : fade_floor;
  }
  return 1.0f;
}

bool tree_scene_is_colour(const nglScene* scene) {
  // The null test has to stay first, as the tests after it read the scene.
  return scene != nullptr && scene->colour_target != nullptr && scene->prepass == 0 &&
         !tree_scene_is_shadow_map(scene);
}

// Returns string literals, which tree_technique_pass relies on when it compares names by address.
// Translucency changes the name only for leaves, and the two billboard passes have no depth
// version because their render functions leave early outside a colour scene.
const char* tree_technique_name(tree_pass pass, bool colour_scene, bool translucent) {
  switch (pass) {
    case tree_pass::billboards_only:
      return "billboardsonly";
    case tree_pass::billboards:
      return "billboards";
    case tree_pass::branches:
      return colour_scene ? "branches" : "branchesdepth";
    case tree_pass::fronds:
      return colour_scene ? "fronds" : "frondsdepth";
    case tree_pass::leaves:
      if (translucent) return "leavestranslucent";
      return colour_scene ? "leaves" : "leavesdepth";
  }
  return "";
}

// The pass of a named technique, looked up once per effect: every species
// shares the tree effect, so this is one look-up a run.
nglFXPass* tree_technique_pass(nglFXEffect* effect, const char* name) {
  struct cached {
    nglFXEffect* effect;
    const char* name;
    nglFXPass* pass;
  };
  static cached cache[8] = {};
  for (cached& c : cache)
    if (c.effect == effect && c.name == name) return c.pass;
  nglFXTechnique* t = nglFXFindTechnique(effect, named_hash(name));
  // A technique without passes is treated like a missing one, so callers have just a null pass to
  // check for.
  nglFXPass* pass = t != nullptr && t->pass_count > 0 ? t->passes : nullptr;
  if (pass == nullptr) debug_printf("tree effect: no technique \"%s\"\n", name);
  for (cached& c : cache)
    if (c.effect == nullptr || c.effect == effect) {
      c = {effect, name, pass};
      break;
    }
  return pass;
}

namespace {

constexpr uint32_t alpha_greater = 5;  // the device's "greater" compare
constexpr uint32_t billboard_alpha_reference = 84;
// A tree whose level of detail is above this gets no billboard of its own, even if its fade value
// is positive.
constexpr float billboard_lod_ceiling = 0.1f;

void put_vectors(nglFXParam* p, const float* values, uint32_t floats) {
  if (p == nullptr || p->value == nullptr) return;
  // Copies no more than the parameter has room for, so a smaller parameter receives the leading
  // values and nothing is written past its end.
  std::memcpy(p->value, values, std::min<uint32_t>(floats * 4u, ngl_fx_value_room(p->value_size)));
}

void apply_billboard_pass(nglFXEffect* effect, nglFXPass* pass) {
  // The switches are fields of the pass and must be set before it begins. The compare function and
  // reference go to the device afterwards, so that they follow whatever beginning the pass
  // applies.
  pass->alpha_blend_enable = 0;
  pass->alpha_test_enable = 1;
  nglFXBeginPass(effect, pass);
  set_alpha_test_state(alpha_greater, billboard_alpha_reference);
}

}  // namespace

namespace {

// The constants both billboard passes share; the special azimuth in radians.
float billboard_prologue(tree_species& model, const environment_state* environment, const nglScene* scene) {
  nglFXParam* const* p = model.effect.parameters;
  if (environment != nullptr) tree_upload_lighting(model, *environment);
  matrix4x4 m;
  // Tree space has its vertical axis last, so the tree space matrix is applied first to bring
  // points into the game's frame.
  nglMatrixMul(m, tree_space_matrix(), scene->world_to_target);
  nglFXSetMatrixParam(p[tree_param_model_view_proj], m);
  nglFXSetMatrixParam(p[tree_param_local_to_world], tree_space_matrix());
  nglMatrixMul(m, tree_space_matrix(), scene->view);
  // Forces the last column to (0, 0, 0, 1). With the translation in row 3, this leaves a plain
  // affine transform that keeps w at 1.
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  nglFXSetMatrixParam(p[tree_param_modelview], m);
  nglFXSetVectorParam(p[tree_param_dof], 1.0f, 1.0f, 1.0f, 0.0f);
  const tree_species_buffers* b = model.buffers;
  nglFXSetTextureParam(p[tree_param_billboard_diffuse_map], b != nullptr ? b->textures[16] : nullptr);
  nglFXSetTextureParam(p[tree_param_billboard_normal_map], b != nullptr ? b->textures[18] : nullptr);
  // The effect is shared between species, so one without buffers must clear the textures and the
  // image table, or the previous species' values would remain.
  if (b != nullptr)
    tree_upload_billboard_images(model, b->billboard_table, static_cast<int32_t>(b->billboard_images));
  else
    tree_upload_billboard_images(model, nullptr, 0);
  float azimuth = 0.0f, pitch = 0.0f;
  // The kit gives degrees. The shader constants are converted to radians here, while
  // tree_special_azimuth_radians does its own conversion and must get the azimuth in degrees.
  tree_kit_tree::get_camera_angles(&azimuth, &pitch);
  nglFXSetVectorParam(p[tree_param_camera_angles], azimuth * radians_per_degree, pitch * radians_per_degree, 0.0f,
                      0.0f);
  return tree_special_azimuth_radians(azimuth);
}

}  // namespace

void tree_render_billboards_only(tree_species& model, int32_t region_index, const environment_state* environment) {
  nglScene* scene = nglGetCurrentScene();
  if (model.effect.effect == nullptr || !tree_scene_is_colour(scene)) return;
  nglFXPass* pass =
      tree_technique_pass(model.effect.effect, tree_technique_name(tree_pass::billboards_only, true, false));
  if (pass == nullptr) return;
  const float special = billboard_prologue(model, environment, scene);
  // The region's sample: the average of its trees' samples.
  uint8_t sample[4] = {};
  const tree_species_buffers* b = model.buffers;
  // The sign is tested before the cast, because -1 would turn into a huge unsigned index. An index
  // out of range leaves the sample at zero, while a species without buffers passes null instead.
  if (b != nullptr && region_index >= 0 && static_cast<uint32_t>(region_index) < tree_far_bucket_count)
    std::memcpy(sample, &b->far_trees[region_index].colour, 4);
  tree_set_instance_lighting_from_sample(model, b != nullptr ? sample : nullptr);
  nglFXParam* const* p = model.effect.parameters;
  nglFXSetFloatParam(p[tree_param_special_azimuth], special);
  // One node stands for a whole region here, so fade and scale are fixed at 1.
  // tree_render_billboards sets both for each tree.
  nglFXSetFloatParam(p[13], 1.0f);  // g_fBillboardFade
  nglFXSetFloatParam(p[11], 1.0f);  // g_fTreeScale
  apply_billboard_pass(model.effect.effect, pass);
  nglFXEndPass(model.effect.effect, pass);
}

void tree_render_billboards(tree_species& model, const tree_batch_record& batch) {
  nglScene* scene = nglGetCurrentScene();
  if (!tree_scene_is_colour(scene) || model.effect.effect == nullptr) return;
  nglFXPass* pass = tree_technique_pass(model.effect.effect, tree_technique_name(tree_pass::billboards, true, false));
  if (pass == nullptr) return;
  nglFXParam* const* p = model.effect.parameters;
  const float special = billboard_prologue(model, batch.environment, scene);

  int32_t i = 0;
  // Both the chain's end and the batch's count limit the walk, so it does not go past the number
  // of trees recorded when the batch was made.
  for (tree_instance* t = batch.first; t != nullptr && i < batch.count; t = t->next, ++i) {
    const vector3d at(t->position[0], t->position[2], t->position[1]);
    bool culled = false;
    // A tree is out once its sphere lies wholly behind one plane. For the plane x = 5 with normal
    // (1, 0, 0) and radius 1, x = 3 gives 3 - 5 + 1 = -1 and is culled, while x = 4.5 gives 0.5
    // and stays. The sphere is set around the tree's position, not its own centre.
    for (const vector4& f : scene->frustum)
      if (f.x * at.x + f.y * at.y + f.z * at.z - f.w + t->sphere[3] < 0.0f) culled = true;
    if (culled || !t->kit_live) continue;
    tree_kit_lod_values lod;
    t->kit().get_lod_values(lod, -1.0f);
    // Written as a negated comparison so that a fade that is not a number is skipped as well.
    if (!(lod.billboard_fade > 0.0f) || t->kit().lod_level() > billboard_lod_ceiling) continue;
    tree_set_instance_lighting_from_sample(model, t->record != nullptr ? t->record->plain : nullptr);
    const float x = t->position[0], y = t->position[1], z = t->position[2], s = t->scale;
    // Four corners in the game's axis order, with x fixed, height from z to z + s and the other
    // horizontal axis from y - s to y + s. A tree at the origin with scale 2 gets (0, 2, -2), (0,
    // 0, -2), (0, 0, 2) and (0, 2, 2), each padded with a zero.
    const float quad[16] = {x, z + s, y - s, 0.0f, x, z, y - s, 0.0f, x, z, y + s, 0.0f, x, z + s, y + s, 0.0f};
    put_vectors(p[12], quad, 16);  // g_vBillboardVertexTable
    nglFXSetFloatParam(p[13], lod.billboard_fade);
    nglFXSetFloatParam(p[11], s);
    nglFXSetFloatParam(p[tree_param_special_azimuth], special);
    apply_billboard_pass(model.effect.effect, pass);
  }
}

void tree_render_node::render() {
  // Recorded before the model is checked, so a node without a species still shows up in the call
  // record.
  ngl_record_call(pass_names[static_cast<uint32_t>(pass)]);
  if (model == nullptr) return;
  switch (pass) {
    case tree_pass::billboards_only:
      tree_render_billboards_only(*model, region_index, batch.environment);
      break;
    case tree_pass::billboards:
      tree_render_billboards(*model, batch);
      break;
    case tree_pass::branches:
      tree_render_branches(*model, batch);
      break;
    case tree_pass::fronds:
      tree_render_fronds(*model, batch);
      break;
    case tree_pass::leaves:
      tree_render_leaves(*model, batch);
      break;
  }
}

int tree_render_node::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const int n = std::snprintf(buffer, static_cast<size_t>(size), "%s", pass_names[static_cast<uint32_t>(pass)]);
  // snprintf returns the length the whole name needs, so a cut name has to be corrected: an 18
  // character name in a buffer of 10 reports 9, the characters really written.
  return n < size ? n : size - 1;
}

void tree_species_gather_3d(tree_species& model) {
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr) return;
  // Has to come before the frustum planes and the view are read below, or the culling could use
  // those of an earlier camera.
  nglSceneUpdateMatricesIfDirty(scene);
  // The planes across lanes (x of planes 0-3 in one register, and so on;
  // planes 4 and 5 in the low lanes of a second set), so that a tree is
  // tested against four planes at once. Each lane sums in the same order as
  // one plane's test would, so the results are the same.
  vector4 planes[6];
  std::memcpy(static_cast<void*>(planes), scene->frustum, sizeof planes);
  const __m128 plane_x = _mm_setr_ps(planes[0].x, planes[1].x, planes[2].x, planes[3].x);
  const __m128 plane_y = _mm_setr_ps(planes[0].y, planes[1].y, planes[2].y, planes[3].y);
  const __m128 plane_z = _mm_setr_ps(planes[0].z, planes[1].z, planes[2].z, planes[3].z);
  const __m128 plane_w = _mm_setr_ps(planes[0].w, planes[1].w, planes[2].w, planes[3].w);
  const __m128 last_x = _mm_setr_ps(planes[4].x, planes[5].x, 0.0f, 0.0f);
  const __m128 last_y = _mm_setr_ps(planes[4].y, planes[5].y, 0.0f, 0.0f);
  const __m128 last_z = _mm_setr_ps(planes[4].z, planes[5].z, 0.0f, 0.0f);
  const __m128 last_w = _mm_setr_ps(planes[4].w, planes[5].w, 0.0f, 0.0f);
  // The third column of the view matrix. A dot product with it plus its last element gives the
  // depth along the view axis without transforming the whole point.
  const float depth_axis[4] = {scene->view.m[0][2], scene->view.m[1][2], scene->view.m[2][2], scene->view.m[3][2]};
  for (uint32_t bucket = 0; bucket < tree_species::bucket_count; ++bucket) {
    const tree_species::bucket& b = model.buckets[bucket];
    if (b.first == nullptr) continue;
    void* r = reinterpret_cast<void*>(static_cast<uintptr_t>(b.key));
    // Cleared first, so a batch outside the fade path has a null opacity and is not marked
    // translucent.
    tree_batch_record batch{};
    batch.region = r;
    batch.first = b.first;
    batch.count = static_cast<int32_t>(b.count);
    batch.environment = region_environment_record_get(static_cast<region*>(r));
    // The region's horizon and the projection pair of the batch's entry
    // (four past the batch index; the default pair without one).
    const horizon_map* horizon = building_region_lod_param != nullptr
                                     ? building_lod_horizon_map(building_region_lod_param(static_cast<region*>(r)))
                                     : nullptr;
    batch.horizon = horizon;
    vector4 pair[2];
    horizon_map_layer(horizon, static_cast<int32_t>(bucket), horizon_entry_offset, pair);
    batch.horizon_u = pair[0];
    batch.horizon_v = pair[1];

    vector3d centre;
    float radius;
    // A region without a box cannot be tested and is kept, since region_sphere returns false and
    // the cull test is not reached.
    if (region_sphere(r, centre, radius) && is_sphere_culled(centre, radius, 1)) continue;

    if (near_hero(r) && batch.count > 0) {
      // One float per tree, in chain order. If the arena has no room, nearest stays at fade_far
      // below and the region is submitted without fading.
      batch.opacity = static_cast<float*>(arena_alloc(static_cast<uint32_t>(batch.count) * 4));
      // The nearest depth of a tree in view; one nearer than the fade's end
      // makes the batch fade.
      float nearest = fade_far;
      if (float* out = batch.opacity) {
        int32_t i = 0;
        for (tree_instance* t = b.first; t != nullptr && i < batch.count; t = t->next, ++i) {
          // Tree space (x, y horizontal, z up) to the game's frame.
          const vector3d p(t->position[0], t->position[2] + centre_lift, t->position[1]);
          const __m128 x = _mm_set1_ps(p.x), y = _mm_set1_ps(p.y), z = _mm_set1_ps(p.z);
          const __m128 radius = _mm_set1_ps(t->sphere[3]);
          const __m128 first_four = _mm_add_ps(
              _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(plane_x, x), _mm_mul_ps(plane_y, y)), _mm_mul_ps(plane_z, z)),
                         plane_w),
              radius);
          const __m128 last_two = _mm_add_ps(
              _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(last_x, x), _mm_mul_ps(last_y, y)), _mm_mul_ps(last_z, z)),
                         last_w),
              radius);
          const __m128 zero = _mm_setzero_ps();
          // The second register holds two real planes and two filler lanes, and the mask 3 keeps
          // the fillers out of the result.
          const bool culled = (_mm_movemask_ps(_mm_cmplt_ps(first_four, zero)) |
                               (_mm_movemask_ps(_mm_cmplt_ps(last_two, zero)) & 3)) != 0;
          // Culled trees keep full opacity: the leaf pass culls with the
          // plain position and may still draw one.
          float opacity = 1.0f;
          if (!culled) {
            // The absolute value makes the depth independent of which way the view's axis points.
            const float depth =
                std::fabs(p.x * depth_axis[0] + p.y * depth_axis[1] + p.z * depth_axis[2] + depth_axis[3]);
            opacity = tree_fade_opacity(depth);
            nearest = std::min(nearest, depth);
          }
          out[i] = opacity;
        }
      }
      const bool fading = nearest < fade_far;
      if (fading) {
        // The translucent leaves are an addition: the opaque leaf node below is still submitted
        // and shares the same opacity array. With trees at depths 12 and 18 the node is sorted by
        // 12.
        tree_batch_record fade = batch;
        fade.translucent = 1;
        add_node(tree_pass::leaves, model, fade, 0, true, nearest);
      } else {
        // With no tree in view nearer than 25 there is nothing to fade, and a null array tells the
        // leaf pass so.
        batch.opacity = nullptr;
      }
    }
    add_node(tree_pass::leaves, model, batch, tree_key_leaves, false, 0.0f);
    add_node(tree_pass::billboards, model, batch, tree_key_billboards, false, 0.0f);
    add_node(tree_pass::fronds, model, batch, tree_key_fronds, false, 0.0f);
    add_node(tree_pass::branches, model, batch, tree_key_branches, false, 0.0f);
  }
}

void tree_species_gather_billboards_only(tree_species& model, bool all_regions) {
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr) return;
  tree_batch_record batch{};
  batch.environment = environment_apply_global();
  nglSceneUpdateMatricesIfDirty(scene);
  const vector4& eye = scene->camera_position;
  const vector4& ahead = scene->camera_forward;
  // Limited to the size of the species' far tree table, because the loop index is later used to
  // read far_trees.
  const uint32_t regions = std::min(region_records().region_count(), tree_far_bucket_count);
  for (uint32_t i = 0; i < regions; ++i) {
    if (tree_species_billboard_count(model, i) < 1) continue;
    region* r = region_records().region_at_index(i);
    vector3d centre;
    if (r == nullptr || !region_records().region_centre(r, &centre)) continue;
    // Loaded regions have placed trees and go through tree_species_gather_3d, so they are left out
    // unless the caller asks for all regions.
    if (!all_regions && region_records().is_loaded(r)) continue;
    const float dx = centre.x - eye.x, dz = centre.z - eye.z;
    // Kept when ahead of the camera, or within 200 in any direction, with height ignored. A region
    // 150 behind passes, since 22500 is below 40000, but one 250 behind is dropped. Comparing
    // squares saves the root.
    if (dx * ahead.x + dz * ahead.z > 0.0f || dx * dx + dz * dz < billboards_only_range_squared)
      add_node(tree_pass::billboards_only, model, batch, tree_key_billboards, false, 0.0f, static_cast<int32_t>(i));
  }
}

void tree_render_lists_build() { ngl_record_call("tree_render_lists_build"); }

void tree_render_lists_flush() {
  ngl_record_call("tree_render_lists_flush");
  SpeedTreeManager& m = speedtree_manager();
  const SpeedTreeManager::species_entry* table = m.species_table();
  for (uint32_t s = 0; s < m.loaded_species(); ++s) {
    // A variant slot can be empty, so both loops test for null. Placed trees are gathered before
    // the distant billboards of the same species.
    for (tree_species* v : table[s].variants)
      if (v != nullptr) tree_species_gather_3d(*v);
    for (tree_species* v : table[s].variants)
      if (v != nullptr) tree_species_gather_billboards_only(*v, false);
  }
}
