#include "world/peds/spawn_tables/placement/spawn_position_search.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "ai/pathfinding/navmesh/region_points.h"
#include "entity/model/entity.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// The default search's spacing is its own figure, not the manager's
// minimum distance; the list search keeps hand-placed encounters further
// apart, and a separated point only off the very spot of another.
constexpr float free_spacing = 90.0f;
constexpr float list_spacing = 115.0f;
constexpr float separated_spacing_sq = 25.0f;
// Within this of the hero a candidate must be out of sight.
constexpr float view_test_distance_sq = 19600.0f;  // 140²
constexpr float view_test_radius = 5.0f;
// Lists without the default despawn distance: near the point two ahead.
constexpr float list_near_distance_sq = 22500.0f;  // 150²

std::map<const region_spawn_interface*, std::map<uint32_t, std::vector<base_region_point*>>>& groups() {
  static std::map<const region_spawn_interface*, std::map<uint32_t, std::vector<base_region_point*>>> g;
  return g;
}

bool renderer_in_view(const vector3d& centre, float radius) { return sphere_in_view(centre, radius); }
bool renderer_culled(const vector3d& centre, float radius) { return is_sphere_culled(centre, radius); }
constexpr spawn_view_tests renderer_tests{renderer_in_view, renderer_culled};
const spawn_view_tests* g_view_tests = &renderer_tests;

float ground_distance_sq(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The distance to a point ahead of the hero. The point's height is only the
// vertical part of the offset ahead, and the candidate's height is not used:
// the ring is flat about the hero's feet whatever the ground does.
float ahead_distance_sq(const vector3d& ahead, const vector3d& c) {
  const float dx = ahead.x - c.x, dz = ahead.z - c.z;
  return dx * dx + ahead.y * ahead.y + dz * dz;
}

bool near_held(const std::vector<reserved_spawn_position*>& held, const vector3d& c, float spacing_sq) {
  for (const reserved_spawn_position* at : held)
    if (at != nullptr && ground_distance_sq(at->position, c) < spacing_sq) return true;
  return false;
}

bool near_any_held(const spawn_table_manager& m, const vector3d& c, float spacing_sq) {
  return near_held(m.owned_positions, c, spacing_sq) || near_held(m.borrowed_positions, c, spacing_sq);
}

// The point `steps` times the step along the forward axis, its height only
// the vertical part of that offset.
vector3d ahead_of(const spawn_search_view& view, float step, float steps) {
  return vector3d(view.hero.x + view.forward.x * step * steps, view.forward.y * step * steps,
                  view.hero.z + view.forward.z * step * steps);
}

}  // namespace

region_point_claim::~region_point_claim() { delete point; }

void spawn_point_group_set(const region_spawn_interface* in, uint32_t type, std::vector<base_region_point*> points) {
  groups()[in][type] = std::move(points);
}

const std::vector<base_region_point*>* spawn_point_group_find(const region_spawn_interface* in, uint32_t type) {
  auto region = groups().find(in);
  if (region == groups().end()) return nullptr;
  auto group = region->second.find(type);
  return group != region->second.end() ? &group->second : nullptr;
}

void spawn_point_groups_forget(const region_spawn_interface* in) { groups().erase(in); }

void spawn_view_tests_set(const spawn_view_tests* tests) { g_view_tests = tests != nullptr ? tests : &renderer_tests; }
const spawn_view_tests* spawn_view_tests_get() { return g_view_tests; }

bool spawn_search_view_of_hero(spawn_search_view& out) {
  entity* hero = game_hero_entity();
  if (hero == nullptr) return false;
  hero->get_abs_position(out.hero);
  out.forward = vector3d(0.0f, 0.0f, 1.0f);
  if (hero->world_po != nullptr) {
    const auto& m = hero->world_po->m;
    const float length = std::sqrt(m[2][0] * m[2][0] + m[2][1] * m[2][1] + m[2][2] * m[2][2]);
    if (length > 0.0f) out.forward = vector3d(m[2][0] / length, m[2][1] / length, m[2][2] / length);
  }
  return true;
}

bool find_free_position_from(spawn_table_manager& m, region_spawn_interface* const* entries, int32_t entry_count,
                             const spawn_search_view& view, reserved_spawn_position** out, uint32_t type) {
  if (out != nullptr) *out = nullptr;
  if (entries == nullptr || out == nullptr) return false;
  const vector3d a = ahead_of(view, m.lookahead_distance, 1.0f);
  const vector3d b = ahead_of(view, m.lookahead_distance, 2.0f);
  const float spacing_sq = free_spacing * free_spacing;
  const float min_sq = m.spawn_min_distance * m.spawn_min_distance;
  const float max_sq = m.spawn_max_distance * m.spawn_max_distance;
  const float despawn_sq = m.despawn_distance * m.despawn_distance;
  for (int32_t i = 0; i < entry_count; ++i) {
    const region_spawn_interface* in = entries[i];
    if (in == nullptr) continue;
    const std::vector<base_region_point*>* group = spawn_point_group_find(in, type);
    if (group == nullptr || group->empty()) continue;
    const uint32_t count = static_cast<uint32_t>(group->size());
    const uint32_t start = static_cast<uint32_t>(rand()) % count;
    for (uint32_t k = 0; k < count; ++k) {
      const base_region_point* point = (*group)[(start + k) % count];
      if (point == nullptr) continue;
      const vector3d c = point->position;
      if (near_any_held(m, c, spacing_sq)) continue;
      if (m.selection.is_in_no_spawn_zone(c)) continue;
      if (ground_distance_sq(view.hero, c) < view_test_distance_sq) {
        // Close by, either answer hides it: off screen, or behind something.
        if (g_view_tests->in_view(c, view_test_radius) && !g_view_tests->culled(c, view_test_radius)) continue;
        const float da = ahead_distance_sq(a, c);
        if (!(min_sq < da && da < max_sq)) continue;
      }
      if (!(ahead_distance_sq(b, c) < despawn_sq)) continue;
      auto* at = new reserved_spawn_position{};
      at->position = c;
      at->claim = new region_point_claim(point->clone());
      m.owned_positions.push_back(at);
      *out = at;
      return true;
    }
  }
  return false;
}

bool find_position_in_list_from(spawn_table_manager& m, const spawn_search_view& view, const char* name,
                                reserved_spawn_position** out, bool is_always_on, bool is_friendly,
                                bool uses_default_despawn_distance) {
  spawn_point_list* list = m.selection.find_spawn_point_list(name);
  if (list == nullptr || list->points.count == 0 || out == nullptr) return false;
  const uint32_t count = list->points.count;
  reserved_spawn_position* taken = nullptr;
  if (is_always_on) {
    // An always-on encounter must stand somewhere: any free point will do.
    const uint32_t start = count == 1 ? 0 : static_cast<uint32_t>(rand()) % count;
    for (uint32_t k = 0; k < count && taken == nullptr; ++k) {
      reserved_spawn_position* at = list->points[(start + k) % count];
      if (at != nullptr && at->in_use == 0) taken = at;
    }
  } else {
    // One and two units ahead: the lookahead is the default search's only.
    const vector3d a = ahead_of(view, 1.0f, 1.0f);
    const vector3d b = ahead_of(view, 1.0f, 2.0f);
    const float min_sq = m.spawn_min_distance * m.spawn_min_distance;
    const float max_sq = m.spawn_max_distance * m.spawn_max_distance;
    const float despawn_sq = m.despawn_distance * m.despawn_distance;
    // The first draw goes unused; the placements of seeded runs depend on it.
    (void)rand();
    for (uint32_t attempt = 0; attempt < count && taken == nullptr; ++attempt) {
      reserved_spawn_position* at = list->points[static_cast<uint32_t>(rand()) % count];
      if (at == nullptr || at->in_use != 0) continue;
      const vector3d c = at->position;
      const bool zone_blocked = !is_friendly && m.selection.is_in_no_spawn_zone(c);
      const bool near =
          near_any_held(m, c, at->separated != 0 ? separated_spacing_sq : list_spacing * list_spacing);
      if (uses_default_despawn_distance) {
        const float da = ahead_distance_sq(a, c);
        if (!(min_sq < da && da < max_sq) || !(ahead_distance_sq(b, c) < despawn_sq) || zone_blocked) continue;
      } else if (!(ahead_distance_sq(b, c) < list_near_distance_sq)) {
        continue;
      }
      if (near) continue;
      if (uses_default_despawn_distance) {
        const float dx = view.hero.x - c.x, dy = view.hero.y - c.y, dz = view.hero.z - c.z;
        // A hand-placed encounter must be both off screen and hidden: an
        // occluder alone does not do when the point is in the view.
        if (dx * dx + dy * dy + dz * dz < view_test_distance_sq &&
            !(!g_view_tests->in_view(c, view_test_radius) && g_view_tests->culled(c, view_test_radius)))
          continue;
      }
      taken = at;
    }
  }
  if (taken == nullptr) return false;
  m.borrowed_positions.push_back(taken);
  *out = taken;
  return true;
}

bool spawn_table_manager::find_free_position(reserved_spawn_position** out, uint32_t type) {
  spawn_search_view view;
  if (!spawn_search_view_of_hero(view)) {
    if (out != nullptr) *out = nullptr;
    return false;
  }
  if (g_region_spawn_manager == nullptr) {
    if (out != nullptr) *out = nullptr;
    return false;
  }
  return find_free_position_from(*this, g_region_spawn_manager->entry_interface, region_spawn_manager::region_entry_count,
                                 view, out, type);
}

bool spawn_table_manager::find_position_in_list(const char* name, reserved_spawn_position** out, bool is_always_on,
                                                bool is_friendly, bool uses_default_despawn_distance) {
  spawn_search_view view;
  if (!spawn_search_view_of_hero(view)) return false;
  return find_position_in_list_from(*this, view, name, out, is_always_on, is_friendly,
                                    uses_default_despawn_distance);
}
