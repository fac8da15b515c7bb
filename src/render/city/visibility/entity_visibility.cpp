#include "render/city/visibility/entity_visibility.h"

#include <algorithm>
#include <cmath>

#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "physics/moved_entities_trajectory.h"
#include "render/entity_draw/actors/target_highlight.h"
#include "render/city/far_away_list.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/visibility/view_frustum.h"
#include "render/city/visibility/view_polygon.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// Only entities smaller than this fade out with distance; larger ones are
// part of the skyline.
constexpr float fade_radius_limit = 20.0f;
constexpr uint32_t fade_class_never = 15;

uint32_t visible_frame = 1;
entity_visibility_counts totals = {};
entity_visibility_counts last_pass = {};

}  // namespace

uint32_t entity_visible_frame() { return visible_frame; }
void entity_visible_frame_advance() { ++visible_frame; }

entity_visibility_counts entity_visibility_totals() { return totals; }
entity_visibility_counts entity_visibility_last_pass() { return last_pass; }

void lod_fade_table_init() {
  struct fixed_row {
    uint32_t fade_class;
    float start;
    float end;
  };
  constexpr fixed_row rows[] = {{6, 60.0f, 80.0f}, {10, 90.0f, 110.0f}, {13, 230.0f, 250.0f}};
  for (const fixed_row& row : rows) {
    distance_clip_row& entry = distance_clip_table[row.fade_class];
    if (entry.end != row.end) entry = distance_clip_row_build(entry.first, row.start, row.end);
  }
}

visibility_visitor::visibility_visitor(const matrix4x4& camera_matrix, const view_frustum& view, uint32_t query_slot)
    : camera(camera_matrix), slot(query_slot) {
  frustum_copy(frustum, view);
}

uint32_t visibility_visitor::visit(void* item) {
  auto* e = static_cast<entity*>(item);
  // An entity filed in several regions or cells is tested once per pass.
  if (e != nullptr && entity_query_visit(e, slot)) entity_visibility_test(e, camera);
  return 0;
}

void entity_visibility_test(entity* e, const matrix4x4& m) {
  // Entities not shown still count when they draw themselves in pieces
  // (actors, beams, polytubes).
  if ((e->flags & entity_base::flag_shown) == 0 && !e->is_actor() && !e->is_beam() && !e->is_polytube()) return;
  if (!e->is_visible_now()) return;
  ++totals.tested;

  vector3d c;
  e->get_visual_centre(c);
  const float r = e->get_visual_radius();

  float f = 1.0f;
  entity_fade_query(e, c, r, f, m);
  e->fade_alpha = static_cast<uint8_t>(static_cast<int>(f * 255.0f));
  if (f == 0.0f) {
    e->set_culled(true);
    return;
  }

  bool culled;
  if (e->is_conglomerate() && conglomerate_update_highlight(static_cast<conglomerate*>(e))) {
    // The hero's target shows through walls: only the view applies.
    culled = !sphere_in_view(c, r);
  } else {
    culled = is_sphere_culled(c, r);
  }
  if (culled) {
    ++totals.culled;
    e->set_culled(true);
    return;
  }
  e->set_culled(false);
  ++totals.drawn;
  e->render(f);
}

uint32_t entity_fade_query(const entity* e, const vector3d& c, float r, float& fade, const matrix4x4& m) {
  fade = 1.0f;
  const bool never_fades = (e->flags2 & entity_base::flags2_far_clip) != 0 ||
                           (e->flags2 & entity_base::flags2_clip_class_mask) == fade_class_never;
  if (never_fades || !(r < fade_radius_limit) || !g_world_view.distance_fade_enabled || g_world_view.far_cut_scene)
    return entity_fade_none;
  float start = 0.0f;
  float end = 0.0f;
  e->get_clip_distances(start, end);
  const float dx = c.x - m.m[3][0];
  const float dy = c.y - m.m[3][1];
  const float dz = c.z - m.m[3][2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // start == end gives a division by zero: the sign of (d - end) decides.
  float f = std::clamp((d - end) / (start - end), 0.0f, 1.0f);
  if (std::isnan(f)) f = d < end ? 1.0f : 0.0f;
  fade = f;
  if (f == 0.0f) return entity_fade_out;
  return f == 1.0f ? entity_fade_none : entity_fade_partial;
}

void entity_visibility_update(frame_render_data& data) {
  const entity_visibility_counts at_pass_start = totals;
  const uint32_t slot = entity_query_buffer_acquire(false);
  entity_visible_frame_advance();
  visibility_visitor visitor(g_world_view.camera, g_world_view.frustum, slot);

  bool any_loaded = false;
  // The world view stays as it is through the pass; only the ground height
  // is each region's own.
  view_polygon_view view = view_polygon_view_from_world();
  for (uint32_t i = 0; i < data.visible_regions.count; ++i) {
    region* r = data.visible_regions[i].reg;
    if (r == nullptr || !region_records().is_loaded(r)) continue;
    any_loaded = true;
    view.ground_height = region_records().ground_height(r);
    ground_polygon polygon{};
    view_polygon_build_for_view(view, polygon, g_world_view.entity_reach);
    region_records().visit_entities_in_polygon(r, polygon, visitor);
  }

  // A loaded region processed means the visible list was not empty.
  if (any_loaded) {
    far_away_list_visit([](entity* e, void* context) { static_cast<visibility_visitor*>(context)->visit(e); },
                        &visitor);
  }
  entity_query_buffer_release(slot, false);
  // The entities listed to follow every frame count as moved, seen or not.
  mark_listed_entities_moved();
  last_pass = entity_visibility_counts{totals.tested - at_pass_start.tested, totals.drawn - at_pass_start.drawn,
                                       totals.culled - at_pass_start.culled};
}
