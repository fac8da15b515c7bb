#include "physics/collision/entities/entity_search_answers.h"

#include <cmath>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/searches/entity_search.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

// Every entity filed in the grid boxes the sphere's box touches, until the
// visitor answers non-zero.
void visit_sphere(const vector3d& centre, float radius, uint32_t (*visit)(entity* e, void* context), void* context) {
  if (visit == nullptr || !(radius >= 0.0f)) return;
  bool done = false;
  entity_grid_each_in_sphere_box(the_entity_grid(), centre, radius, [&](entity_base* e) {
    if (done || e == nullptr || !e->is_entity()) return;
    if (visit(static_cast<entity*>(e), context) != 0) done = true;
  });
}

// The legacy search's filter as a query's entity filter.
class search_entity_filter : public local_collision::entfilter_base {
 public:
  explicit search_entity_filter(const find_entities_dynamic_collision_filter* f) : filter_(f) {}
  bool accept(entity_base* e, entity_base*, const local_collision_query*) const override {
    return filter_ == nullptr || filter_->accept(e);
  }

 private:
  const find_entities_dynamic_collision_filter* filter_;
};

// Static filter 0 is the line segment test's, 1 lets every static leaf in.
bool line_check(const vector3d& start, const vector3d& end, const find_entities_dynamic_collision_filter* f,
                uint32_t static_filter, uint32_t* hit_handle) {
  const search_entity_filter entities(f);
  line_info line(start, end);
  const bool hit = line.check_collision(
      &entities, local_collision::shared_static_filter(static_filter != 0
                                                           ? local_collision::shared_static_filter_accept_all
                                                           : local_collision::shared_static_filter_line_segment_test));
  if (hit_handle != nullptr) *hit_handle = hit ? line.hit_entity : 0;
  return hit;
}

// The collision system's test 2: the entity takes part in dynamic collision.
bool has_dynamic_collision(entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<actor*>(e)->has_dynamic_collision();
}

// The geometry's bounding sphere carried into the world by the owner's po.
bool colgeom_bounds(entity_base* e, vector3d* centre, float* radius) {
  const collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (g == nullptr || e->world_po == nullptr || centre == nullptr || radius == nullptr) return false;
  const vector3d c = g->get_centre();
  const matrix4x4& m = *e->world_po;
  *centre = vector3d(c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0],
                     c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1],
                     c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2]);
  *radius = g->get_radius();
  return true;
}

// The distance from the point to the geometry's closest point, found by a
// sphere about the point that reaches past the whole geometry. A point the
// test finds no contact for lies inside it (distance 0); no geometry is
// infinitely far.
float colgeom_distance(entity_base* e, const vector3d& point) {
  vector3d centre;
  float radius = 0.0f;
  if (!colgeom_bounds(e, &centre, &radius)) return INFINITY;
  const vector3d d(point.x - centre.x, point.y - centre.y, point.z - centre.z);
  const float reach = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + radius + 0.001f;
  matrix4x4 po = *e->world_po;
  vector3d closest, normal;
  if (!sphere_vs_colgeom(point, reach, *e->get_colgeom(), po, closest, normal)) return 0.0f;
  const vector3d to(closest.x - point.x, closest.y - point.y, closest.z - point.z);
  return std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
}

}  // namespace

void entity_search_answers(actor_physics_services& s) {
  s.visit_sphere = visit_sphere;
  s.line_check = line_check;
  s.entity_test_2 = has_dynamic_collision;
  s.colgeom_bounds = colgeom_bounds;
  s.colgeom_distance = colgeom_distance;
}
