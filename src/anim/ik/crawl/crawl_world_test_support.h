#pragma once
// The crawl IK's tests without the collision area: a world of one-sided
// planes (solid behind them) answering the surface field's closest-point
// query, the crawl's gathers and the per-geometry tests, installed for the
// life of the object. It counts the gathers, frees and sphere tests the
// crawl makes.

#include <cmath>
#include <vector>

#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/base/service_table.h"
#include "entity/model/entity_math.h"

namespace crawl_ik_test {

struct world_plane {
  vector3d normal;  // unit, out of the solid
  float offset;     // normal . p on the plane
  bool non_crawlable = false;
  entity_base* owner = nullptr;

  float height(const vector3d& p) const { return vector3d_dot(normal, p) - offset; }
};

class plane_world {
 public:
  plane_world()
      : previous_(current()),
        queries_(surface_queries, surface_query_services{closest_point}),
        gathers_(crawl_collision, crawl_collision_services{gather, list_free}),
        tests_(crawl_geometry, crawl_geometry_services{owner, non_crawlable, sphere_test, point_inside}) {
    current() = this;
  }
  ~plane_world() { current() = previous_; }
  plane_world(const plane_world&) = delete;
  plane_world& operator=(const plane_world&) = delete;

  // A plane through the point with the given outward normal.
  world_plane& add(const vector3d& normal, const vector3d& through, bool non_crawlable = false) {
    vector3d n = normal;
    n.normalize();
    planes.push_back({n, vector3d_dot(n, through), non_crawlable});
    return planes.back();
  }

  std::vector<world_plane> planes;
  int gathers = 0;
  int frees = 0;  // lists freed (null lists not counted)
  int live_lists = 0;
  int sphere_tests = 0;

 private:
  static plane_world*& current() {
    static plane_world* the = nullptr;
    return the;
  }
  static const world_plane& plane_of(collision_object* object) {
    return *reinterpret_cast<const world_plane*>(object);
  }
  static bool closest_point(collision_object* object, const surface_query* query, surface_hit* hit) {
    const world_plane& w = plane_of(object);
    const float h = w.height(query->point);
    if (std::fabs(h) > query->range) return false;
    hit->point = v3_sub(query->point, v3_scale(w.normal, h));
    hit->normal = w.normal;
    hit->distance_squared = h * h;
    return true;
  }
  // Every plane within the radius, in order, as one array of nodes.
  static collision_object_list* gather(const vector3d* centre, float radius, entity_base* exclude, uint32_t) {
    plane_world* w = current();
    ++w->gathers;
    std::vector<collision_object*> found;
    for (world_plane& p : w->planes)
      if (std::fabs(p.height(*centre)) <= radius && (p.owner == nullptr || p.owner != exclude))
        found.push_back(reinterpret_cast<collision_object*>(&p));
    if (found.empty()) return nullptr;
    auto* nodes = new collision_object_list[found.size()];
    for (size_t i = 0; i < found.size(); ++i) nodes[i] = {i + 1 < found.size() ? &nodes[i + 1] : nullptr, found[i]};
    ++w->live_lists;
    return nodes;
  }
  static void list_free(collision_object_list** list) {
    if (!list || !*list) return;
    delete[] *list;
    *list = nullptr;
    ++current()->frees;
    --current()->live_lists;
  }
  static entity_base* owner(collision_object* object) { return plane_of(object).owner; }
  static bool non_crawlable(collision_object* object) { return plane_of(object).non_crawlable; }
  static bool sphere_test(collision_object* object, const vector3d* centre, float radius, vector3d* contact,
                          vector3d* push) {
    ++current()->sphere_tests;
    const world_plane& w = plane_of(object);
    const float h = w.height(*centre);
    if (std::fabs(h) > radius) return false;
    *contact = v3_sub(*centre, v3_scale(w.normal, h));
    *push = w.normal;
    return true;
  }
  static bool point_inside(collision_object* object, const vector3d* point) {
    return plane_of(object).height(*point) < -1e-5f;
  }

  plane_world* previous_;
  scoped_install<surface_query_services> queries_;
  scoped_install<crawl_collision_services> gathers_;
  scoped_install<crawl_geometry_services> tests_;
};

}  // namespace crawl_ik_test
