#pragma once
// The crawl IK's tests without the collision area: a world of one-sided
// planes (solid behind them), or of ledges (a plane's solid cut off by a
// second face, meeting it at an edge), answering the surface field's
// closest-point query, the crawl's gathers and the per-geometry tests,
// installed for the life of the object. It counts the gathers, frees and
// sphere tests the crawl makes.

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
  // A ledge: the solid also lies behind this second face (unit, out of the
  // solid), so the two meet at an edge. A zero normal leaves a half-space.
  vector3d edge_normal{0, 0, 0};
  float edge_offset = 0.0f;

  float height(const vector3d& p) const { return vector3d_dot(normal, p) - offset; }
  bool ledge() const { return edge_normal.length_squared() > 0.0f; }
  float edge_height(const vector3d& p) const { return vector3d_dot(edge_normal, p) - edge_offset; }
  bool inside(const vector3d& p) const { return height(p) < -1e-5f && (!ledge() || edge_height(p) < -1e-5f); }
  // The solid's surface point nearest p, and the normal out of it there. A
  // point inside the solid gets the nearer face behind it.
  vector3d nearest(const vector3d& p, vector3d* out_normal) const {
    const float h = height(p);
    if (!ledge()) {
      *out_normal = normal;
      return v3_sub(p, v3_scale(normal, h));
    }
    const float e = edge_height(p);
    if (h <= 0.0f && e <= 0.0f) {
      const bool on_face = h >= e;
      *out_normal = on_face ? normal : edge_normal;
      return v3_sub(p, v3_scale(*out_normal, on_face ? h : e));
    }
    // On a face where its projection stays behind the other; else on the
    // edge, the line where the two planes meet.
    const vector3d on_face = v3_sub(p, v3_scale(normal, h));
    const vector3d on_edge_face = v3_sub(p, v3_scale(edge_normal, e));
    const float c = vector3d_dot(normal, edge_normal);
    const vector3d through = v3_scale(
        v3_add(v3_scale(normal, offset - edge_offset * c), v3_scale(edge_normal, edge_offset - offset * c)),
        1.0f / (1.0f - c * c));
    vector3d along = v3_cross(normal, edge_normal);
    along.normalize();
    vector3d best = v3_add(through, v3_scale(along, vector3d_dot(along, v3_sub(p, through))));
    vector3d best_normal = v3_sub(p, best);
    best_normal.normalize();
    float best_distance = v3_sub(p, best).length();
    if (h > 0.0f && edge_height(on_face) <= 1e-6f && h < best_distance) {
      best = on_face;
      best_normal = normal;
      best_distance = h;
    }
    if (e > 0.0f && height(on_edge_face) <= 1e-6f && e < best_distance) {
      best = on_edge_face;
      best_normal = edge_normal;
    }
    *out_normal = best_normal;
    return best;
  }
  // How far p lies from the solid's surface.
  float distance(const vector3d& p) const {
    if (!ledge()) return std::fabs(height(p));
    vector3d n;
    return v3_sub(p, nearest(p, &n)).length();
  }
};

class plane_world {
 public:
  plane_world()
      : previous_(current()),
        collision_(als_game_source, services()) {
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
  // A ledge: the solid behind the first plane and behind the second, both
  // through the edge point.
  world_plane& add_ledge(const vector3d& normal, const vector3d& edge_normal, const vector3d& edge) {
    world_plane& p = add(normal, edge);
    p.edge_normal = edge_normal;
    p.edge_normal.normalize();
    p.edge_offset = vector3d_dot(p.edge_normal, edge);
    return p;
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
  // The planes as the collision world: the crawl's gather and each object's
  // tests.
  static als_game_source_services services() {
    als_game_source_services s = als_game_source();
    s.closest_point = closest_point;
    s.gather = gather;
    s.list_free = list_free;
    s.owner = owner;
    s.is_non_crawlable = non_crawlable;
    s.sphere_test = sphere_test;
    s.point_inside = point_inside;
    return s;
  }
  static const world_plane& plane_of(collision_object* object) {
    return *reinterpret_cast<const world_plane*>(object);
  }
  static bool closest_point(collision_object* object, const surface_query* query, surface_hit* hit) {
    const world_plane& w = plane_of(object);
    vector3d normal;
    const vector3d point = w.nearest(query->point, &normal);
    const float h = w.distance(query->point);
    if (h > query->range) return false;
    hit->point = point;
    hit->normal = normal;
    hit->distance_squared = h * h;
    return true;
  }
  // Every plane within the radius, in order, as one array of nodes.
  static collision_object_list* gather(const vector3d* centre, float radius, entity_base* exclude, uint32_t) {
    plane_world* w = current();
    ++w->gathers;
    std::vector<collision_object*> found;
    for (world_plane& p : w->planes)
      if (p.distance(*centre) <= radius && (p.owner == nullptr || p.owner != exclude))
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
    const vector3d nearest = w.nearest(*centre, push);
    if (w.distance(*centre) > radius) return false;
    *contact = nearest;
    return true;
  }
  static bool point_inside(collision_object* object, const vector3d* point) { return plane_of(object).inside(*point); }

  plane_world* previous_;
  scoped_install<als_game_source_services> collision_;
};

}  // namespace crawl_ik_test
