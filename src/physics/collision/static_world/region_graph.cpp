/*
 * Answers which districts a district leads to, and keeps one shared list of the districts whose
 * boxes hold the hero. The neighbour step resolves a connection's number to a district, looks that
 * district's name up in the connection records, then tests its search flags. The hero list is
 * filled by a visitor during a sphere walk of the region map; a rebuild holds the list's lock from
 * start to end, and the queries take the same lock.
 */
#include "physics/collision/static_world/region_graph.h"

#include "entity/model/entity_base.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/entities/proximity/proximity_map.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "entity/model/services/game_state.h"

namespace {

// The one list, built on first use. It is handed out unlocked: callers take list.lock before they
// read or write it.
nearby_hero_regions& hero_regions() {
  static nearby_hero_regions list{{}, 0, {}};
  return list;
}

// Over every record of every group: does one carry the name with the flag
// test passing?
template <class Test>
bool any_record(const region_connection_groups* groups, uint32_t name_hash, Test test) {
  if (groups == nullptr || groups->groups == nullptr) return false;
  for (uint32_t g = 0; g < groups->count; ++g) {
    const region_connection_group* group = groups->groups[g];
    if (group == nullptr || group->records == nullptr) continue;
    for (uint32_t i = 0; i < group->count; ++i) {
      const region_connection_record* r = group->records[i];
      if (r != nullptr && r->name_hash == name_hash && test(r->flags)) return true;
    }
  }
  return false;
}

// Forced overrides excluded: flags 0 may be entered, 0x1 may not, 0x20001 may.
bool search_may_enter(const void* region) {
  const uint32_t flags = region_records().flags(region);
  return !(flags & region_flag_search_excluded) || (flags & region_flag_search_forced);
}

}  // namespace

bool region_connection_is_flagged(const region_connection_groups* groups, uint32_t node_name_hash) {
  return any_record(groups, node_name_hash, [](uint8_t flags) { return (flags & 0x1) != 0; });
}

// Not the inverse of the flagged test: a name without a record is neither open nor flagged, and a
// single record with flags 0x1 is both.
bool region_connection_is_open(const region_connection_groups* groups, uint32_t node_name_hash) {
  return any_record(groups, node_name_hash, [](uint8_t flags) { return (flags & 0x2) == 0; });
}

int32_t region_get_connection_count(const void* region) {
  if (region == nullptr) return 0;
  uint32_t count = 0;
  const uint16_t* numbers = region_records().connections(region, &count);
  // A null array means no connections, whatever count was written beside it.
  return numbers != nullptr ? static_cast<int32_t>(count) : 0;
}

void* region_get_connected_region(const void* region, int32_t i) {
  uint32_t count = 0;
  const uint16_t* numbers = region != nullptr ? region_records().connections(region, &count) : nullptr;
  // The callers keep i below the count; a number the table does not hold
  // names no region.
  if (numbers == nullptr || i < 0 || static_cast<uint32_t>(i) >= count) return nullptr;
  return region_bounds_region(numbers[i]);
}

bool region_connection_usable(const void* region, int32_t i) {
  const region_connection_groups* groups = region != nullptr ? region_records().connection_groups(region) : nullptr;
  if (groups == nullptr) return false;
  const void* to = region_get_connected_region(region, i);
  if (to == nullptr) return false;
  // The records are matched by the target's name, not by i, so two connections to districts of the
  // same name get the same answer.
  const uint32_t name = region_records().pathfinding_name(to);
  return region_connection_is_open(groups, name) && !region_connection_is_flagged(groups, name);
}

void* region_next_neighbor(const void* region, uint32_t* cursor) {
  const int32_t count = region_get_connection_count(region);
  uint32_t c = *cursor;
  if (c >= static_cast<uint32_t>(count)) return nullptr;
  void* candidate = region_get_connected_region(region, static_cast<int32_t>(c));
  bool usable = region_connection_usable(region, static_cast<int32_t>(c));
  for (;;) {
    // The cursor is stored before the candidate is judged, so it already points past a district
    // that is returned and the next call cannot repeat it. With six connections of which only 0
    // and 3 pass, the calls return 0 (cursor 1), 3 (cursor 4), then null (cursor 6).
    ++c;
    *cursor = c;
    if (usable && candidate != nullptr && search_may_enter(candidate)) break;
    if (c >= static_cast<uint32_t>(count)) break;
    candidate = region_get_connected_region(region, static_cast<int32_t>(c));
    usable = region_connection_usable(region, static_cast<int32_t>(c));
  }
  // The loop also ends when the last connection fails, so the candidate is tested again here to
  // tell the two exits apart.
  return usable && candidate != nullptr && search_may_enter(candidate) ? candidate : nullptr;
}

bool region_contains_point(const void* region, const vector3d& point) {
  const void* leaf = region != nullptr ? region_records().bounding_leaf(region) : nullptr;
  return leaf != nullptr && leaf_node_contains_point(leaf, point);
}

// ---- the districts that hold the hero ----

uint32_t nearby_hero_regions::visitor_t::visit(void* region) {
  // Takes no lock itself: nearby_hero_regions_rebuild_at holds it around the walk.
  nearby_hero_regions& list = hero_regions();
  // A district handed on more than once during the walk must take only one of the fifteen places.
  for (int32_t i = 0; i < list.count; ++i)
    if (list.regions[i] == region) return visit_go_on;
  // Fifteen is room for every district a sane city stacks at one point; a
  // full list keeps what it has.
  if (list.count >= nearby_hero_regions_capacity) return visit_go_on;
  if (region_contains_point(region, hero)) list.regions[list.count++] = region;
  return visit_go_on;
}

void nearby_hero_regions_rebuild_at(const vector3d& position, const void* region_map) {
  nearby_hero_regions& list = hero_regions();
  recursive_lock_guard guard(&list.lock);
  // Emptied before the map is looked at, so a null map, or a walk skipped for want of a
  // scratchpad, leaves an empty list rather than the previous one.
  list.count = 0;
  if (region_map == nullptr) return;
  nearby_hero_regions::visitor_t v(position);
  region_visitor_stack_acquire(&v);
  if (v.scratchpad != nullptr)
    subdivision_node_visit_sphere(region_map, position, nearby_hero_regions_radius, v);
  region_visitor_stack_release(&v);
}

void nearby_hero_regions_rebuild() {
  const entity_base* hero = game_hero();
  const void* map = region_records().region_map();
  vector3d at(0, 0, 0);
  if (hero != nullptr) hero->get_abs_position(at);
  // Without a hero the map is passed as null, which empties the list; the origin left in the
  // position is then never used.
  nearby_hero_regions_rebuild_at(at, hero != nullptr ? map : nullptr);
}

bool nearby_hero_regions_contains(const void* region) {
  nearby_hero_regions& list = hero_regions();
  recursive_lock_guard guard(&list.lock);
  for (int32_t i = 0; i < list.count; ++i)
    if (list.regions[i] == region) return true;
  return false;
}

int32_t nearby_hero_regions_count() {
  nearby_hero_regions& list = hero_regions();
  recursive_lock_guard guard(&list.lock);
  return list.count;
}

void* nearby_hero_regions_at(int32_t i) {
  nearby_hero_regions& list = hero_regions();
  recursive_lock_guard guard(&list.lock);
  // Another thread may rebuild between a count call and this one, so an index that was valid then
  // can give null or another district now.
  return i >= 0 && i < list.count ? list.regions[i] : nullptr;
}

void nearby_hero_regions_clear() {
  nearby_hero_regions& list = hero_regions();
  recursive_lock_guard guard(&list.lock);
  // Only the count is reset. The old pointers stay in the array, but the readers stop at the
  // count.
  list.count = 0;
}

void collision_proximity_reset() { nearby_hero_regions_clear(); }

void lego_leaves_mark_locked(void* legos, uint32_t small_count, const void* region) {
  // The district is looked up once for the whole array. Legos of other districts are left as they
  // are, so a 255 set earlier is not taken back here.
  if (legos == nullptr || !nearby_hero_regions_contains(region)) return;
  auto* record = static_cast<uint8_t*>(legos);
  for (uint32_t i = 0; i < small_count; ++i, record += lego_small_bytes)
    if (lego_kind(record) == lego_kind_sphere) record[1] = 255;
}
