// The global sets and lists of manipulable objects, the searches over them
// and around a point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/manip/manip_internal.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/game/phys_records.h"

namespace {

recursive_lock g_manip_lock{};
uint8_t g_busy = 0;

// Made on the first registration; freed when every set and list is empty.
struct manip_registry {
  std::vector<manip_obj_interface*> sets[manip_set_count];
  std::vector<manip_obj_interface*> all;
  std::vector<manip_obj_interface*> flagged;
  std::vector<manip_obj_interface*> autos;
  std::vector<manip_obj_interface*> results;
  bool empty() const {
    for (const auto& s : sets)
      if (!s.empty()) return false;
    return all.empty() && flagged.empty() && autos.empty() && results.empty();
  }
};
manip_registry* g_registry = nullptr;

manip_registry& registry() {
  if (g_registry == nullptr) g_registry = new manip_registry();
  return *g_registry;
}

void free_when_empty() {
  if (g_registry != nullptr && g_registry->empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

bool remove_from(std::vector<manip_obj_interface*>& list, const manip_obj_interface* object) {
  auto it = std::find(list.begin(), list.end(), object);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool contains(const std::vector<manip_obj_interface*>& list, const manip_obj_interface* object) {
  return std::find(list.begin(), list.end(), object) != list.end();
}

const std::vector<manip_obj_interface*>& none() {
  static const std::vector<manip_obj_interface*> empty;
  return empty;
}

}  // namespace

// ---- the lock ----

void manip_lock_enter() {
  recursive_lock_enter(&g_manip_lock);
  g_busy = 1;
}

void manip_lock_leave() {
  // The byte stays set while an outer holder of the lock still works.
  if (g_manip_lock.count == 1) g_busy = 0;
  recursive_lock_release(&g_manip_lock);
}

bool manip_lock_busy() { return g_busy != 0; }

manip_lock_scope::manip_lock_scope() { manip_lock_enter(); }
manip_lock_scope::~manip_lock_scope() { manip_lock_leave(); }

// ---- the sets and lists ----

const std::vector<manip_obj_interface*>& manip_set(manip_set_id set) {
  if (g_registry == nullptr || set >= manip_set_count) return none();
  return g_registry->sets[set];
}
const std::vector<manip_obj_interface*>& manip_auto_list() { return g_registry ? g_registry->autos : none(); }
const std::vector<manip_obj_interface*>& manip_flagged_list() { return g_registry ? g_registry->flagged : none(); }
const std::vector<manip_obj_interface*>& manip_all_list() { return g_registry ? g_registry->all : none(); }

void manip_sets_leave(manip_obj_interface* object) {
  manip_lock_scope guard;
  const uint32_t in = object->set_link[2];
  if (in != 0 && g_registry != nullptr && in <= manip_set_count) remove_from(g_registry->sets[in - 1], object);
  object->set_link[2] = 0;
  free_when_empty();
}

void manip_set_join(manip_obj_interface* object, manip_set_id set) {
  if (set >= manip_set_count) return;
  manip_lock_scope guard;
  manip_sets_leave(object);
  registry().sets[set].push_back(object);
  object->set_link[2] = set + 1;
}

void manip_all_join(manip_obj_interface* object) {
  manip_lock_scope guard;
  if (!contains(registry().all, object)) g_registry->all.push_back(object);
}

void manip_flagged_join(manip_obj_interface* object) {
  manip_lock_scope guard;
  if (!contains(registry().flagged, object)) g_registry->flagged.push_back(object);
}

void manip_auto_join(manip_obj_interface* object) {
  manip_lock_scope guard;
  if (!contains(registry().autos, object)) g_registry->autos.push_back(object);
}

void manip_auto_leave(manip_obj_interface* object) {
  manip_lock_scope guard;
  if (g_registry == nullptr) return;
  remove_from(g_registry->autos, object);
  free_when_empty();
}

void manip_forget(manip_obj_interface* object) {
  manip_lock_scope guard;
  if (g_registry == nullptr) return;
  remove_from(g_registry->flagged, object);
  remove_from(g_registry->autos, object);
  remove_from(g_registry->results, object);
  free_when_empty();
}

void manip_obj_interface_unregister(manip_obj_interface* object) {
  manip_lock_scope guard;
  manip_sets_leave(object);
  if (object->ai_link != nullptr) interfaces_ai().ai_link_released(object->ai_link, object);
  if (g_registry != nullptr) {
    remove_from(g_registry->all, object);
    // The frame pass would drop it from the auto list only a frame later.
    remove_from(g_registry->autos, object);
  }
  free_when_empty();
}

void manip_owner_hidden(entity_base* owner) {
  if (owner == nullptr || !interface_table_has_manip_obj(owner)) return;
  auto* m = static_cast<manip_obj_interface*>(entity_get_interface(owner, interface_type_manip_obj));
  manip_set_join(m, manip_set_d);
}

bool is_manip_obj_interface(const manip_obj_interface* object) {
  return object != nullptr && object->set_link[2] == manip_set_c + 1;
}

// ---- owners ----

bool manip_owner_is_visible_now(const entity_base* owner) {
  return owner != nullptr && (owner->flags & entity_base::flag_visible) != 0 &&
         (owner->flags2 & entity_base::flags2_suspended) == 0;
}

bool manip_owner_is_living(entity_base* owner) { return manip_owner_is_visible_now(owner) && owner->is_alive(); }

void manip_owner_bounds(entity_base* owner, vector3d& centre, float& radius) {
  // An actor with collision geometry is bounded by the geometry's sphere;
  // anything else by what it draws.
  if (owner->is_actor() && owner->get_colgeom() != nullptr) {
    auto* a = static_cast<actor*>(owner);
    a->get_collision_centre(centre);
    radius = a->get_collision_radius();
    return;
  }
  if (owner->is_entity()) {
    auto* e = static_cast<entity*>(owner);
    e->get_visual_centre(centre);
    radius = e->get_visual_radius();
    return;
  }
  owner->get_abs_position(centre);
  radius = 0.0f;
}

// ---- the best of a set ----

manip_obj_interface* manip_set_find_best(manip_set_id set, entity_base* searcher, const target_list_search_args& args) {
  // A copy: the search runs the combat code's evaluation, which may reach
  // code that changes the sets.
  std::vector<manip_obj_interface*> items;
  {
    manip_lock_scope guard;
    items = manip_set(set);
  }
  if (items.empty()) return nullptr;
  generic_interface* best = player_interface_setup().find_best_entity_in_list(searcher, interface_list_view::of(items), args);
  return static_cast<manip_obj_interface*>(best);
}

// ---- searches around a point ----

namespace {

// The world walk never reaches beyond 100 / sqrt(12); each object found is
// still tested against the whole radius.
constexpr float walk_radius_limit = 28.8675f;
// The owner's second-flag-word bit the size test reads: the owner has a prop body.
constexpr uint32_t flags2_has_body = 0x100;

struct manip_visitor : subdivision_visitor {
  const vector3d* point;
  float radius;
  uint32_t flags;
  float largest_size;
  float height_offset;
  const std::vector<manip_obj_interface*>* exclusion;
  std::vector<manip_obj_interface*>* results;
  std::vector<entity_base*> visited;

  uint32_t visit(void* item) override {
    auto* e = static_cast<entity_base*>(item);
    if (e == nullptr) return 0;
    if (std::find(visited.begin(), visited.end(), e) != visited.end()) return 0;
    visited.push_back(e);
    take(e);
    return 0;
  }

  void take(entity_base* e) {
    if (!interface_table_has_manip_obj(e)) return;
    auto* m = static_cast<manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
    if ((flags & manip_find_vehicles) == 0 && e->is_vehicle()) return;
    vector3d centre;
    float bound = 0.0f;
    manip_owner_bounds(e, centre, bound);
    if (!near(e, centre, bound)) return;
    if (bound > largest_size) return;
    if ((flags & manip_find_any_flags2) == 0 && (e->flags2 & flags2_has_body) != 0) return;
    if ((flags & manip_find_above) != 0 && !(centre.y > point->y + height_offset)) return;
    if ((flags & manip_find_exclude) != 0 && exclusion != nullptr &&
        std::find(exclusion->begin(), exclusion->end(), m) != exclusion->end())
      return;
    // A pile searched from several of its objects finds each once.
    if (std::find(results->begin(), results->end(), m) != results->end()) return;
    results->push_back(m);
  }

  bool near(entity_base* e, const vector3d& centre, float bound) const {
    collision_geometry* g = e->get_colgeom();
    if (g == nullptr) return v3_sub(centre, *point).length() <= bound + radius;
    vector3d gc = g->get_centre();
    if (e->world_po != nullptr) gc = po_transform_point(*e->world_po, gc);
    if (v3_sub(gc, *point).length() > g->get_radius() + radius) return false;
    vector3d at, normal;
    return colgeom_sphere_test(*point, radius, e, at, normal);
  }
};

std::vector<manip_obj_interface*>& results_list() { return registry().results; }

}  // namespace

const std::vector<manip_obj_interface*>& find_manip_objects(const vector3d& point, float radius, uint32_t flags,
                                                           float largest_size, float height_offset,
                                                           const std::vector<manip_obj_interface*>* exclusion) {
  manip_lock_scope guard;
  std::vector<manip_obj_interface*>& results = results_list();
  if ((flags & manip_find_append) == 0) results.clear();
  manip_visitor v;
  v.point = &point;
  v.radius = radius;
  v.flags = flags;
  v.largest_size = largest_size;
  v.height_offset = height_offset;
  v.exclusion = exclusion;
  v.results = &results;
  subdivision_visit_sphere_box(the_entity_grid(), point, std::min(radius, walk_radius_limit), v, 0);
  return results;
}

const std::vector<manip_obj_interface*>& find_stacked_manip_objects(const vector3d& point, float radius,
                                                                   uint32_t flags) {
  manip_lock_scope guard;
  // The search appends from its first step on; what an earlier search left
  // in the list is no part of this pile.
  results_list().clear();
  const std::vector<manip_obj_interface*>& results =
      find_manip_objects(point, radius, flags | 0x0E, 10.0f, 0.5f, nullptr);
  // Each object found above the point is searched from in its turn; the
  // list only grows behind the cursor, and an object already in it is not
  // taken again, so each is searched from once.
  for (size_t i = 0; i < results.size(); ++i) {
    entity_base* o = results[i]->get_owner();
    if (o == nullptr) continue;
    vector3d centre;
    float bound = 0.0f;
    manip_owner_bounds(o, centre, bound);
    if (!(centre.y > point.y)) continue;
    find_manip_objects(centre, bound + 0.1f, flags | 0x0E | manip_find_stacked, 10.0f, 0.5f, &results);
  }
  return results;
}
