/*
 * Gives the crawl IK its collision queries by converting its types to and from the physics
 * geometry and calling colgeom and box_world. A gather returns a linked list whose objects are
 * then passed back to the closest-point, sphere, point, owner and crawlable queries, and list_free
 * ends the list. Install fills three service tables and remove resets them in the reverse order.
 */
#include "app/crawl_collision_link.h"

#include <new>
#include <vector>

#include "anim/ik/crawl_surface_probes.h"
#include "anim/ik/surface_field.h"
#include "anim/jobs/animation_runtime_services.h"
#include "physics/collision/box_world.h"

namespace {

// A collision_object here is a colgeom::geometry under another type name, so only pointers that
// began as geometry, such as those from gather, may be passed in.
const colgeom::geometry* geometry_of(collision_object* object) {
  return reinterpret_cast<const colgeom::geometry*>(object);
}

bool closest_point(collision_object* object, const surface_query* query, surface_hit* hit) {
  vector3d point, normal;
  float distance;
  // The results land in locals first, so a miss leaves the caller's hit untouched.
  if (!colgeom::closest_contact(*geometry_of(object), query->point, query->range, &point, &normal, &distance))
    return false;
  hit->point = point;
  hit->normal = normal;
  hit->distance_squared = distance * distance;
  return true;
}

// The nodes of one gather are one array, linked in order: freeing the list
// frees its first node's array.
collision_object_list* gather(const vector3d* centre, float radius, entity_base* exclude, uint32_t) {
  std::vector<const colgeom::geometry*> found;
  box_world::gather(*centre, radius, box_world::crawl_entity_filter, exclude, found);
  // Null means nothing was found, and a failed allocation below gives the same answer.
  if (found.empty()) return nullptr;
  auto* nodes = new (std::nothrow) collision_object_list[found.size()];
  if (!nodes) return nullptr;
  for (size_t i = 0; i < found.size(); ++i) {
    // The node only borrows the geometry; freeing the list leaves the geometry alone.
    nodes[i].object = reinterpret_cast<collision_object*>(const_cast<colgeom::geometry*>(found[i]));
    nodes[i].next = i + 1 < found.size() ? &nodes[i + 1] : nullptr;
  }
  return nodes;
}

void list_free(collision_object_list** list) {
  if (!list) return;
  // This must be the first node, the address new[] returned; a later node would be undefined
  // behaviour.
  delete[] *list;
  *list = nullptr;
}

entity_base* owner(collision_object* object) { return geometry_of(object)->owner; }

bool is_non_crawlable(collision_object* object) { return colgeom::is_non_crawlable(*geometry_of(object)); }

bool sphere_test(collision_object* object, const vector3d* centre, float radius, vector3d* contact, vector3d* push) {
  return colgeom::sphere_test(*geometry_of(object), *centre, radius, contact, push);
}

bool point_inside(collision_object* object, const vector3d* point) {
  return colgeom::point_inside(*geometry_of(object), *point);
}

}  // namespace

void install_crawl_collision_services() {
  surface_queries.install({closest_point});
  crawl_collision.install({gather, list_free});
  crawl_geometry.install({owner, is_non_crawlable, sphere_test, point_inside});
}

void remove_crawl_collision_services() {
  crawl_geometry.reset();
  crawl_collision.reset();
  surface_queries.reset();
}
