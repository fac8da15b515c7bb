/*
 * Answers the renderer's questions about regions by filling a region_record_services with small
 * functions over the region records and the live world table. A null region, an index out of range
 * or a missing table gets a neutral answer such as null, zero or false, while regions_for_sphere
 * reports a missing table as -1. Entity visits run under the district's own lock, the two point
 * lookups under region_lock.
 */
#include "world/streaming/regions/region_render_answers.h"

#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "render/city/visibility/entity_visibility.h"
#include "render/trees/tree_forest.h"
#include "world/streaming/regions/region.h"

namespace {

bool is_loaded(const region* r) { return r != nullptr && r->is_loaded(); }
float ground_height(const region* r) { return r != nullptr ? r->get_ground_height() : 0.0f; }
uint32_t* visibility_stamp(region* r) { return r != nullptr ? &r->visibility_stamp : nullptr; }
// Null also for a region whose box starts with zero, so a leaf that was never set up is not handed
// out.
const void* bounds_leaf(const region* r) { return r != nullptr && r->box[0] != 0 ? r->box : nullptr; }

// Needs the loaded state as well as the pointer: collision data held by a region that is not
// loaded is not offered.
const subdivision_tree_header* static_leaf_tree(const region* r) {
  if (r == nullptr || r->static_collision == nullptr || !r->is_loaded()) return nullptr;
  return static_colgeom_root_tree(r->static_collision);
}

const void* render_data(const region* r) { return r != nullptr && r->is_loaded() ? r->lego_map : nullptr; }
// Not tied to the loaded state, unlike render_data, so a count above zero does not mean that
// render_data is there.
uint32_t mesh_count(const region* r) { return r != nullptr ? static_cast<uint32_t>(r->meshes.size()) : 0; }
void* mesh(const region* r, uint32_t index) {
  return r != nullptr && index < r->meshes.size() ? r->meshes[index] : nullptr;
}

region* region_at_index(uint32_t index) {
  region_table* t = world_region_table();
  return t != nullptr && index < t->regions.size() ? t->regions[index] : nullptr;
}

uint32_t connection_count(const region* r) { return r != nullptr ? static_cast<uint32_t>(r->connections.size()) : 0; }
// A connection is an index into the world's table, so region_at_index checks it a second time
// against that table's size.
region* connected_region(const region* r, uint32_t index) {
  return r != nullptr && index < r->connections.size() ? region_at_index(r->connections[index]) : nullptr;
}

// Hands out the lock's address without taking it; locking is left to the caller.
recursive_lock* entity_lock(region* r) { return r != nullptr ? &r->lock : nullptr; }

// The entities filed in the cells under the polygon; a district without its
// proximity set (none was free) offers every entity it holds, and the
// visitor's own view test does the rest.
void visit_entities_in_polygon(region* r, const ground_polygon& polygon, subdivision_visitor& visitor) {
  if (r == nullptr || polygon.count == 0) return;
  // Held for the whole walk, so on either path the visitor runs under the district's lock.
  recursive_lock_guard guard(&r->lock);
  if (r->dynamic_proximity != nullptr) {
    entity_proximity_visit_polygon(static_cast<entity_proximity_set*>(r->dynamic_proximity), polygon, visitor);
    return;
  }
  for (entity* e : r->entities)
    if (visitor.visit(e) == visit_stop) return;
}

region* district_for_point(const vector3d& point) {
  // The lookup's point_query takes region_lock again, which works because the lock is recursive.
  recursive_lock_guard guard(&region_lock);
  return find_district_for_point(point, nullptr);
}

region* innermost_district_for_point(const vector3d& point) {
  recursive_lock_guard guard(&region_lock);
  // When several districts hold the point, false passes over a locked inner one unless it is
  // forced; of the inner ones left the highest centre wins, and with none left the first hit is
  // returned.
  return find_innermost_district_for_point(point, false);
}

// -1 means no world table, 0 that no region was hit. Null hits use up no place in out: hits A,
// null, B with max 2 give A, B and a return of 2.
int32_t regions_for_sphere(const vector3d& centre, float radius, region** out, uint32_t max) {
  if (world_region_table() == nullptr) return -1;
  region_hit_list hits;
  hits.count = 0;
  subdivision_visit_sphere(centre, radius, hits);
  uint32_t count = 0;
  for (int32_t i = 0; i < hits.count && count < max; ++i)
    if (hits.regions[i] != nullptr) out[count++] = static_cast<region*>(hits.regions[i]);
  return static_cast<int32_t>(count);
}

}  // namespace

// Sets members one by one and leaves the others as they came, since install_region_services has
// already filled some before the call.
void region_render_answers(region_record_services& s) {
  s.is_loaded = is_loaded;
  s.environment_boxes = [](const region* r) -> void* { return r != nullptr ? r->environment_boxes : nullptr; };
  s.ground_height = ground_height;
  s.visibility_stamp = visibility_stamp;
  s.bounds_leaf = bounds_leaf;
  s.static_leaf_tree = static_leaf_tree;
  s.render_data = render_data;
  s.mesh_count = mesh_count;
  s.mesh = mesh;
  // The lighting word and the light grid stay at none: the district record
  // carries neither.
  s.connection_count = connection_count;
  s.connected_region = connected_region;
  s.entity_lock = entity_lock;
  s.visit_entities_in_polygon = visit_entities_in_polygon;
  // The region map is the records' own (the same list of the world's table).
  s.district_for_point = district_for_point;
  s.innermost_district_for_point = innermost_district_for_point;
  s.regions_for_sphere = regions_for_sphere;
  s.region_at_index = region_at_index;
  s.region_count = []() -> uint32_t {
    region_table* t = world_region_table();
    return t != nullptr ? static_cast<uint32_t>(t->regions.size()) : 0;
  };
  s.region_centre = [](const region* r, vector3d* out) {
    // On false, out is left unwritten.
    if (r == nullptr || out == nullptr) return false;
    *out = r->centre;
    return true;
  };
}

void install_region_render_answers() {
  // The world's fixed fade rows, before its entities are first drawn.
  lod_fade_table_init();
}
