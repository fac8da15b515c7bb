/*
 * Fills the frame's visible regions and occluder boxes from the global world view, and gathers the
 * regions connected around a sphere. region_visibility_update walks the region map with the view
 * polygon; occluder_collect then walks the leaf trees of the regions listed, so it has to come
 * after. Both hold the region lock while they advance the stamp and walk. The connected walk does
 * not use the stamp and keeps its own record of where it has been.
 */
#include "render/city/visibility/region_visibility.h"

#include "entity/model/entity_base.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/visibility/view_polygon.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "entity/model/services/game_state.h"

uint32_t region_visibility_stamp = 0;

namespace {

// How far the region pass looks along the ground.
constexpr float region_reach = 800.0f;
// A region's box is widened on the ground so that what leans over its edge
// (awnings, legos, shadows) is not lost at the boundary.
constexpr float region_margin = 20.0f;
// Occluders are taken from behind the eye out to this distance, within a
// wedge a little narrower than the view.
constexpr float occluder_apex_back = 20.0f;
constexpr float occluder_angle_scale = 0.8f;
constexpr float occluder_reach = 250.0f;

bool is_box_kind(uint8_t kind) { return kind >= 4 && kind <= 9; }
// Leaves marked as see-through or as not solid never occlude.
constexpr uint8_t leaf_no_occlusion = 0x01 | 0x08;

float hero_ground_height() {
  entity_base* hero = game_hero();
  region* r = hero != nullptr ? hero->get_primary_region() : nullptr;
  return r != nullptr ? region_records().ground_height(r) : 0.0f;
}

bool contains(region* const* regions, uint32_t count, const region* r) {
  for (uint32_t i = 0; i < count; ++i)
    if (regions[i] == r) return true;
  return false;
}

}  // namespace

// A region is stamped even when the list is full, while an unloaded one is left unstamped. With 23
// fitting regions the first 20 are kept. Returns 0 in every case.
uint32_t region_visibility_visitor::visit(void* item) {
  auto* r = static_cast<region*>(item);
  uint32_t* stamp = region_records().visibility_stamp(r);
  if (stamp == nullptr || *stamp == region_visibility_stamp || !region_records().is_loaded(r)) return 0;
  *stamp = region_visibility_stamp;
  if (count < capacity) regions[count++] = r;
  return 0;
}

// Needs no stamp: duplicates are found by a scan of the at most 15 held, and neither loading nor
// an earlier walk matters.
uint32_t region_intersect_visitor::visit(void* item) {
  auto* r = static_cast<region*>(item);
  if (count < capacity && !contains(regions, count, r)) regions[count++] = r;
  return 0;
}

// The push comes last because it already takes a place in the list, so a leaf has to pass every
// test first; with no place given the leaf is dropped. A leaf met again in the same walk is
// skipped by the first-visit test.
uint32_t occlusion_visitor::visit(void* node) {
  if (!is_box_kind(leaf_node_kind(node))) return 0;
  if (!leaf_node_first_visit(node, slot)) return 0;
  if ((static_cast<const uint8_t*>(node)[2] & leaf_no_occlusion) != 0) return 0;
  occluder_box_record* box = occluder_list_push_slot();
  if (box == nullptr) return 0;
  const vector3d c = leaf_node_centre(node);
  float axes[9];
  leaf_node_get_obb(node, axes);
  box->centre = vector4(c.x, c.y, c.z, 0.0f);
  box->axis_a = vector4(axes[0], axes[1], axes[2], 0.0f);
  box->axis_b = vector4(axes[3], axes[4], axes[5], 0.0f);
  box->axis_c = vector4(axes[6], axes[7], axes[8], 0.0f);
  return 0;
}

void region_visibility_update(frame_render_data& data) {
  const float g = hero_ground_height();
  g_world_view.ground_height = g;
  const vector4 forward(g_world_view.camera.m[2][0], g_world_view.camera.m[2][1], g_world_view.camera.m[2][2], 0.0f);
  ground_polygon polygon{};
  view_polygon_build(polygon, forward, g, region_reach);

  // Held to the end of the function, so it covers the stamp, the walk and the reading of the
  // bounds.
  recursive_lock_guard guard(&region_lock);
  // Advanced before the walk; otherwise regions stamped by the last walk would be taken as met.
  ++region_visibility_stamp;
  region_visibility_visitor visitor;
  region_visitor_stack_acquire(&visitor);
  subdivision_visit_polygon(region_records().region_map(), polygon, visitor);
  region_visitor_stack_release(&visitor);

  for (uint32_t i = 0; i < visitor.count; ++i) {
    region* r = visitor.regions[i];
    const void* leaf = region_records().bounds_leaf(r);
    if (leaf == nullptr) continue;
    vector3d lo, hi;
    leaf_node_get_world_aabb(leaf, lo, hi);
    // Only x and z count: a box from 0 to 100 is tested as one from -20 to 120.
    if (!polygon_overlaps_rect(polygon, lo.x - region_margin, lo.z - region_margin, hi.x + region_margin,
                               hi.z + region_margin))
      continue;
    visible_region_record record{};
    record.reg = r;
    record.render_data = region_records().render_data(r);
    data.visible_regions.push_back(record);
  }
}

void occluder_collect(frame_render_data& data) {
  const matrix4x4& m = g_world_view.camera;
  const vector3d forward(m.m[2][0], m.m[2][1], m.m[2][2]);
  const vector3d apex(m.m[3][0] - occluder_apex_back * forward.x, m.m[3][1] - occluder_apex_back * forward.y,
                      m.m[3][2] - occluder_apex_back * forward.z);
  ground_wedge wedge;
  wedge_build(wedge, apex, forward, occluder_angle_scale * g_world_view.view_angle);

  for (uint32_t i = 0; i < data.visible_regions.count; ++i) {
    region* r = data.visible_regions[i].reg;
    recursive_lock_guard guard(&region_lock);
    ++region_visibility_stamp;
    const subdivision_tree_header* tree = r != nullptr ? region_records().static_leaf_tree(r) : nullptr;
    if (tree == nullptr) continue;
    // Begun only after the null test, so that each begin is matched by an end.
    const uint32_t slot = subdivision_visit_begin(true);
    occlusion_visitor visitor(slot);
    subdivision_visit_wedge(tree, wedge, occluder_reach, visitor);
    subdivision_visit_end(slot, true);
  }
}

namespace {

// Regions the walk has gone through, listed or not: a ring of connections,
// or a ring through regions left out of the list, is walked once.
struct walked_set {
  static constexpr uint32_t capacity = 256;
  const region* regions[capacity];
  uint32_t count = 0;
  // False for a region already held and also when 256 are held; either ends the walk at that
  // region.
  bool add(const region* r) {
    for (uint32_t i = 0; i < count; ++i)
      if (regions[i] == r) return false;
    if (count == capacity) return false;
    regions[count++] = r;
    return true;
  }
};

// Goes depth first, so a region's first connection and what is reached through it are listed
// before its second. Only the start can be unloaded under loaded_only, because the loop drops
// unloaded neighbours; it is walked through without being listed, and its own bounds are not
// tested.
void walk_connected(connected_region_list& list, walked_set& walked, region* r, const vector3d& centre,
                    float radius, bool loaded_only) {
  if (r == nullptr || contains(list.regions, list.count, r) || !walked.add(r)) return;
  if (!loaded_only || region_records().is_loaded(r)) {
    if (list.count < connected_region_list::capacity) list.regions[list.count++] = r;
  }
  // A full list takes nothing more: the walk ends here.
  if (list.count >= connected_region_list::capacity) return;
  const uint32_t n = region_records().connection_count(r);
  for (uint32_t i = 0; i < n; ++i) {
    region* c = region_records().connected_region(r, i);
    if (c == nullptr) continue;
    if (loaded_only && !region_records().is_loaded(c)) continue;
    const void* leaf = region_records().bounds_leaf(c);
    if (leaf != nullptr && leaf_node_touches_sphere(leaf, centre, radius))
      walk_connected(list, walked, c, centre, radius, loaded_only);
  }
}

}  // namespace

void region_walk_connected(connected_region_list& list, region* start, const vector3d& centre, float radius,
                           bool loaded_only) {
  walked_set walked;
  // Entries the caller already has are kept and count as walked, so a start among them adds
  // nothing. The count must be set beforehand, as the struct gives it no default.
  for (uint32_t i = 0; i < list.count && i < connected_region_list::capacity; ++i) walked.add(list.regions[i]);
  walk_connected(list, walked, start, centre, radius, loaded_only);
}
