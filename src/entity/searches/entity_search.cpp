/*
 * Collects entities around a point that satisfy a mask of conditions, and keeps the records that
 * go with hits and ignored collisions. Both searches empty one shared result list, take a big
 * query slot, let a walk call back a visitor that appends matches, and release the slot. The
 * results stay readable until the next search or an explicit free. Damage hits are filed under the
 * entity that get_damage_root finds, so hits on parts of one conglomerate can merge.
 */
#include "entity/searches/entity_search.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/searches/entity_query.h"

namespace {


// The result list has no bound of its own beyond this: a search that would
// pass it reports the overflow and keeps what it has.
constexpr uint32_t result_list_max = 8192;
constexpr uint32_t hero_team = 0;
// Sizes the stack array of the legacy search, which clamps the reported region count to it.
constexpr uint32_t max_gathered_regions = 64;

// A growable array whose capacity runs 64, 128 and so on up to 8192. The overflow flag limits the
// message to one per search.
struct result_list {
  entity** items;
  uint32_t count;
  uint32_t capacity;
  uint8_t overflow_reported;
};
result_list* g_results = nullptr;

// Resets the count but keeps the buffer, so later searches reuse its capacity. If the list cannot
// be allocated, g_results stays null, appends do nothing and the count reads 0.
void results_clear() {
  if (!g_results) {
    g_results = static_cast<result_list*>(heap_alloc(sizeof(result_list)));
    if (!g_results) return;
    *g_results = result_list{nullptr, 0, 0, 0};
  }
  g_results->count = 0;
  g_results->overflow_reported = 0;
}

void results_append(entity* e) {
  if (!g_results) return;
  result_list& list = *g_results;
  if (list.count == list.capacity) {
    if (list.capacity >= result_list_max) {
      if (!list.overflow_reported)
        debug_printf("entity search: more than %u results; the rest are dropped\n", result_list_max);
      list.overflow_reported = 1;
      return;
    }
    uint32_t capacity = list.capacity ? list.capacity * 2 : 64;
    if (capacity > result_list_max) capacity = result_list_max;
    auto* grown = static_cast<entity**>(heap_realloc(list.items, capacity * sizeof(entity*)));
    // On failure the old buffer and its entries remain in place; just this entity is dropped.
    if (!grown) return;
    list.items = grown;
    list.capacity = capacity;
  }
  list.items[list.count++] = e;
}

// Null stands for "no AI core", whether the entity is not an actor or is an actor without one.
ai_core* core_of(entity_base* e) { return e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr; }

// The visitor of the sphere search.
struct sphere_visit {
  uint32_t slot;
  uint32_t mask;
};

uint32_t visit_for_sphere(entity* e, void* context) {
  auto* v = static_cast<sphere_visit*>(context);
  // Marking comes before the mask test, so an entity met again is skipped even if it was rejected
  // the first time.
  if (!entity_query_visit(e, v->slot)) return 0;
  if (entity_passes_search_mask(e, v->mask)) results_append(e);
  return 0;
}

// The legacy search's per-entity tests.
struct legacy_search {
  uint32_t slot;
  uint32_t mask;
  vector3d centre;
  float radius;
  find_entities_dynamic_collision_filter filter;
};

// Measures to the collision geometry of an actor when exact_collision asks for it, and otherwise
// to a single point.
bool within_distance(const legacy_search& s, entity* e) {
  if ((s.mask & search_mask::exact_collision) && e->is_actor() && e->get_colgeom()) {
    vector3d bound_centre;
    float bound_radius = 0.0f;
    // An actor whose bounds cannot be had is rejected; it does not fall back to the point test.
    if (!actor_physics().colgeom_bounds(e, &bound_centre, &bound_radius)) return false;
    // A cheap rejection before the exact distance. With radius 5 and bound radius 1, a centre 7
    // away is dropped here, while one 5.5 away goes on to colgeom_distance.
    if (v3_sub(bound_centre, s.centre).length() > s.radius + bound_radius) return false;
    return actor_physics().colgeom_distance(e, s.centre) <= s.radius;
  }
  vector3d point;
  if (s.mask & search_mask::use_render_centre)
    e->get_render_centre(point);
  else
    e->entity_base::get_abs_position(point);
  // The visual radius widens the reach: radius 10 with a visual radius of 2 accepts a point up to
  // 12 away.
  float extent = (s.mask & search_mask::use_visual_radius) ? e->get_visual_radius() : 0.0f;
  return v3_sub(point, s.centre).length() <= s.radius + extent;
}

// Passes when a line from the centre reaches the entity or stops at the entity itself. With
// line_recheck, a blocked line gets a second try from the entity back to the centre, and either
// direction is enough.
bool in_sight(const legacy_search& s, entity* e) {
  constexpr uint32_t line_bits = search_mask::line_static_filter_b | search_mask::filter_test_2 |
                                 search_mask::filter_beamable | search_mask::filter_test_20;
  // line_recheck is not among these bits, so by itself it starts no line check.
  if (!(s.mask & line_bits)) return true;
  const uint32_t static_filter = (s.mask & search_mask::line_static_filter_b) ? 1 : 0;
  vector3d position;
  // The qualified call runs entity_base's version whatever the entity's class overrides.
  e->entity_base::get_abs_position(position);
  uint32_t hit = 0;
  if (!actor_physics().line_check(s.centre, position, &s.filter, static_filter, &hit) || hit == e->handle)
    return true;
  if (!(s.mask & search_mask::line_recheck)) return false;
  uint32_t back = 0;
  return !actor_physics().line_check(position, s.centre, &s.filter, static_filter, &back) || back == e->handle;
}

// The order matters for cost: the line check runs last, for entities that already passed the mask
// and the distance.
bool legacy_accepts(const legacy_search& s, entity* e) {
  return entity_passes_search_mask(e, s.mask) && within_distance(s, e) && in_sight(s, e);
}

void visit_for_legacy(entity* e, void* context) {
  auto* s = static_cast<legacy_search*>(context);
  if (!entity_query_visit(e, s->slot)) return;
  if (legacy_accepts(*s, e)) results_append(e);
  if (!e->is_conglomerate()) return;
  // The members that are entities, accepted or not by the conglomerate.
  entity_lock_scope guard(entity_link_lock());
  // The link lock is held over the whole walk of direct children. Members get no visit mark of
  // their own; the conglomerate's mark above keeps this loop from running twice in one search.
  for (entity_base* m = e->first_child; m; m = m->next_sibling) {
    if (!m->is_member() || !m->is_entity()) continue;
    auto* member = static_cast<entity*>(m);
    if (legacy_accepts(*s, member)) results_append(member);
  }
}

collision_ignore_pair* g_pairs = nullptr;
uint32_t g_pair_count = 0;
uint32_t g_pair_capacity = 0;

}  // namespace


// Each set bit is a condition and all of them must hold, so damage with alive needs both, and
// vehicle with not_vehicle matches nothing. A mask of 0 accepts any entity that is not null.
bool entity_passes_search_mask(entity_base* e, uint32_t mask) {
  using namespace search_mask;
  if (!e) return false;
  if (mask == 0) return true;
  ::ai_core* core = core_of(e);
  const actor_ai_services& ai = actor_ai();
  // Lambdas, so the AI services are asked only when a bit needs the answer. Each checks the core
  // first, which makes an entity without one count as neither hating, liking nor civilian.
  auto hates = [&] { return core && ai.team_hates(ai.team(core), hero_team); };
  auto likes = [&] { return core && ai.team_likes(ai.team(core), hero_team); };
  auto civilian_core = [&] { return core && ai.is_civilian(core); };
  if ((mask & has_ai_core) && !core) return false;
  if ((mask & damage) && !interface_table_has_damage(e)) return false;
  if ((mask & physical) && !interface_table_has_physical(e)) return false;
  if ((mask & script_data) && !interface_table_has_script_data(e)) return false;
  if ((mask & special_target) && !(e->flags & entity_base::flag_special_target)) return false;
  if ((mask & switch_obj) && !interface_table_has(e, interface_type_switch_obj)) return false;
  if ((mask & grenade) && !e->is_grenade()) return false;
  if ((mask & damage_root) && !e->get_damage_root()) return false;
  if ((mask & mesh_collision) && (!(e->flags2 & entity_base::flags2_mesh_collision) || e->is_member())) return false;
  if ((mask & search_mask::vehicle) && !e->is_vehicle()) return false;
  if ((mask & not_vehicle) && e->is_vehicle()) return false;
  if ((mask & hates_hero_team) && !hates()) return false;
  if ((mask & civilian) && !civilian_core()) return false;
  if ((mask & civilian_or_hostile) && !(core && !e->is_hero() && (civilian_core() || hates()))) return false;
  // Friendly leaves out civilians, while civilian_or_friendly lets them in. Both leave out the
  // hero.
  if ((mask & friendly) && !(likes() && !civilian_core() && !e->is_hero())) return false;
  if ((mask & civilian_or_friendly) && !(core && !e->is_hero() && (civilian_core() || likes()))) return false;
  // False for anything that is not an entity, so such an object passes not_visible. The cast is
  // reached only after is_entity has agreed.
  const bool visible = e->is_entity() && static_cast<entity*>(e)->is_visible_now();
  if ((mask & visible_or_hero) && !(visible || e->is_hero())) return false;
  if ((mask & not_visible) && visible) return false;
  if ((mask & alive) && !e->is_alive()) return false;
  if ((mask & dead) && e->is_alive()) return false;
  return true;
}

// The options are tried in this order and the first one set decides alone. With not_capsule and
// beamable both set, a non-actor is accepted without a look at its beamable flag.
bool find_entities_dynamic_collision_filter::accept(entity_base* e) const {
  if (!e) return false;
  if (options & not_capsule) {
    if (!e->is_actor()) return true;
    collision_geometry* g = e->get_colgeom();
    return !g || actor_physics().kind(g) != colgeom_capsule;
  }
  if (options & beamable) return (e->flags & entity_base::flag_beamable) != 0;
  if (options & test_2) return actor_physics().entity_test_2(e);
  if (options & test_20) return e->blocks_ai_sight();
  return true;
}

// Points into the shared list: growth during a later search may move the array, and
// find_entities_results_free ends it.
entity** find_entities_results() { return g_results ? g_results->items : nullptr; }
uint32_t find_entities_result_count() { return g_results ? g_results->count : 0; }

void find_entities_results_free() {
  if (!g_results) return;
  heap_free(g_results->items);
  heap_free(g_results);
  // Null makes a second free do nothing and lets the next search allocate a new list.
  g_results = nullptr;
}

uint32_t find_entities_in_sphere(const vector3d& centre, float radius, uint32_t mask) {
  results_clear();
  sphere_visit v{entity_query_buffer_acquire(true), mask};
  actor_physics().visit_sphere(centre, radius, visit_for_sphere, &v);
  entity_query_buffer_release(v.slot, true);
  return find_entities_result_count();
}

uint32_t find_entities_in_radius_legacy(uint32_t mask, const vector3d& centre, float radius, region* r) {
  results_clear();
  // Without a region, the district at the centre is used. If there is none, the search returns 0
  // with the list already emptied, so no earlier results show through.
  region* district = r;
  if (!district) {
    district = scene_entity_world().find_district(centre);
    if (!district) return 0;
  }
  region* gathered[max_gathered_regions];
  uint32_t n = scene_entity_world().gather_regions(centre, radius, district, gathered, max_gathered_regions);
  // Keeps the loop inside the array even when the reported count is larger than what fits.
  if (n > max_gathered_regions) n = max_gathered_regions;
  legacy_search s{};
  s.slot = entity_query_buffer_acquire(true);
  s.mask = mask;
  s.centre = centre;
  s.radius = radius;
  s.filter.options = 0;
  if (mask & search_mask::filter_not_capsule) s.filter.options |= find_entities_dynamic_collision_filter::not_capsule;
  if (mask & search_mask::filter_test_2) s.filter.options |= find_entities_dynamic_collision_filter::test_2;
  if (mask & search_mask::filter_beamable) s.filter.options |= find_entities_dynamic_collision_filter::beamable;
  if (mask & search_mask::filter_test_20) s.filter.options |= find_entities_dynamic_collision_filter::test_20;
  // One slot serves all the regions, so an entity filed in two of them is handled at its first
  // meeting and skipped at the second.
  for (uint32_t i = 0; i < n; ++i)
    if (gathered[i]) scene_entity_world().for_each_region_entity(gathered[i], visit_for_legacy, &s);
  entity_query_buffer_release(s.slot, true);
  return find_entities_result_count();
}

// ---- damage root ----

entity_base* entity_base::get_damage_root() {
  // An entity with a damage interface is its own root. Otherwise a member climbs its parents, and
  // the nearest one with the interface wins.
  if (interface_table_has_damage(this)) return this;
  if (!is_member()) return nullptr;
  entity_lock_scope guard(entity_link_lock());
  entity_base* owner = get_conglom_owner();
  for (entity_base* p = parent; p; p = p->parent) {
    // The climb stays inside one conglomerate: it stops at the first parent that belongs to
    // another, and the owner is the last one looked at.
    const bool same_conglomerate = p == owner || (p->is_member() && p->get_conglom_owner() == owner);
    if (!same_conglomerate) break;
    if (interface_table_has_damage(p)) return p;
    if (p == owner) break;
  }
  return nullptr;
}

// ---- collision-ignore pairs ----

collision_ignore_pair* collision_ignore_pair_add(uint32_t a, uint32_t b, uint32_t flag, float seconds) {
  if (g_pair_count == g_pair_capacity) {
    uint32_t capacity = g_pair_capacity ? g_pair_capacity * 2 : 16;
    auto* grown = static_cast<collision_ignore_pair*>(heap_realloc(g_pairs, capacity * sizeof(collision_ignore_pair)));
    if (!grown) {
      debug_printf("collision ignore pairs: no memory for %u pairs\n", capacity);
      return nullptr;
    }
    g_pairs = grown;
    g_pair_capacity = capacity;
  }
  // A later add that grows the array may move it, so this pointer should not be kept across adds.
  // Nothing looks for an existing record of the same pair.
  collision_ignore_pair* record = &g_pairs[g_pair_count++];
  *record = {a, b, flag, seconds};
  return record;
}

uint32_t collision_ignore_pair_count() { return g_pair_count; }
collision_ignore_pair* collision_ignore_pairs() { return g_pairs; }

void collision_ignore_pairs_clear() {
  heap_free(g_pairs);
  g_pairs = nullptr;
  g_pair_count = 0;
  g_pair_capacity = 0;
}

// ---- damage hit list ----

void damage_hit_list::add_hit(entity_base* e, const vector3d& position, const vector3d& direction, float amount,
                              uint32_t extra_word) {
  // Hits are filed by damage root, so two members that resolve to the same root share one entry. A
  // hit with no root is dropped.
  entity_base* root = e ? e->get_damage_root() : nullptr;
  if (!root) return;
  for (uint32_t i = 0; i < count; ++i) {
    damage_hit& h = items[i];
    if (h.root != root) continue;
    // Amounts add up while position, direction and the extra word follow the latest hit: 10 and
    // then 5 on one root give 2 hits and 15 in total, at the second position.
    ++h.hits;
    h.amount += amount;
    h.position = position;
    h.direction = direction;
    h.extra = extra_word;
    return;
  }
  if (count == capacity) {
    uint32_t grown_capacity = capacity ? capacity * 2 : 4;
    auto* grown = static_cast<damage_hit*>(heap_realloc(items, grown_capacity * sizeof(damage_hit)));
    // The list grows 4, 8, 16 and so on. If that fails, the new hit is lost and the earlier ones
    // are kept.
    if (!grown) return;
    items = grown;
    capacity = grown_capacity;
  }
  items[count++] = {root, owner_word, position, direction, 1, amount, extra_word};
}

// Leaves the list empty and reusable; the next hit allocates from a capacity of 4 again.
void damage_hit_list::clear() {
  heap_free(items);
  items = nullptr;
  count = 0;
  capacity = 0;
}
