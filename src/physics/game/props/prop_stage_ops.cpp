#include "physics/game/props/prop_stage_ops.h"

#include <algorithm>
#include <cmath>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/searches/entity_query.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/shape_centroids.h"
#include "physics/game/props/vehicle_wheels.h"

namespace {

float length_sq(const vector3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
vector3d position_of(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }

// std::fmin and std::fmax (a NaN operand gives the other one) without the
// library call they compile to: the group merge makes six per pair of
// groups, and it looks at every pair.
inline float fmin_inline(float x, float y) { return (y < x || x != x) ? y : x; }
inline float fmax_inline(float x, float y) { return (y > x || x != x) ? y : x; }

// The union of two groups' boxes along one axis, when it is not longer
// than a group may be.
inline bool union_fits(float a_min, float a_max, float b_min, float b_max, float& lo, float& hi) {
  lo = fmin_inline(a_min, b_min);
  hi = fmax_inline(a_max, b_max);
  return !(hi - lo > prop_group_max_extent);
}

}  // namespace

void vector_speed_limit(vector4& v) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (l2 > phys_speed_limit * phys_speed_limit) {
    const float k = phys_speed_limit / std::sqrt(l2);
    v.x *= k;
    v.y *= k;
    v.z *= k;
  }
}

void rigid_body_speed_limit(rigid_body* body) {
  vector_speed_limit(body->velocity);
  const vector4& f = body->force;
  const float m = body->inv_mass;
  const float l2 = (f.x * f.x + f.y * f.y + f.z * f.z) * m * m;
  if (l2 > phys_speed_limit * phys_speed_limit) {
    const float k = phys_speed_limit / std::sqrt(l2);
    body->force = vector4(f.x * k, f.y * k, f.z * k, f.w * k);
  }
}

// ---- prop query volumes ----

void phys_body_update_world_bounds(phys_body_record* r) {
  matrix4x4_multiply(r->predicted, r->offset, r->body->predicted);
  const collision_geometry* g = r->entity->get_colgeom();
  const vector3d c = g != nullptr ? g->get_centre() : vector3d(0, 0, 0);
  const vector4 w = vector4_transform(vector4(c.x, c.y, c.z, 1.0f), r->predicted);
  r->world_centre = vector3d(w.x, w.y, w.z);
  r->shape()->get_bounds(r->bounds_min, r->bounds_max, r->predicted);
  r->bounds_min = vector3d(r->bounds_min.x - 0.1f, r->bounds_min.y - 0.1f, r->bounds_min.z - 0.1f);
  r->bounds_max = vector3d(r->bounds_max.x + 0.1f, r->bounds_max.y + 0.1f, r->bounds_max.z + 0.1f);
}

void prop_query_record_build(prop_query_record& q, phys_body_record* r) {
  q.body = r;
  q.next = nullptr;
  q.head = q.tail = &q;
  q.count = 1;
  q.listens = false;  // the stage looks the listeners up after the build
  phys_body_update_world_bounds(r);
  q.box_min = r->bounds_min;
  q.box_max = r->bounds_max;
  q.centre = r->world_centre;
  const collision_geometry* g = r->entity->get_colgeom();
  q.radius = (g != nullptr ? g->get_radius() : 0.0f) + 0.1f;

  rigid_body* rb = r->body;
  bool swept = false;
  const vector3d predicted = position_of(rb->predicted);
  const vector3d d = sub(r->reference, predicted);
  const float d2 = length_sq(d);
  if (d2 > prop_sweep_min_distance * prop_sweep_min_distance) {
    const float step2 = length_sq(sub(predicted, position_of(rb->pose)));
    if (d2 <= 4.0f * step2)
      r->sweep_count = 0.0f;
    else
      r->sweep_count += 1.0f;
    if (r->sweep_count < prop_sweep_max_count) {
      swept = true;
      float* lo = &q.box_min.x;
      float* hi = &q.box_max.x;
      const float dv[3] = {d.x, d.y, d.z};
      for (int i = 0; i < 3; ++i) {
        const float l = lo[i], h = hi[i];
        lo[i] = l < l + dv[i] ? l : l + dv[i];
        hi[i] = h > h + dv[i] ? h : h + dv[i];
      }
      const vector3d c = q.centre;
      const float radius = q.radius;
      sphere_merge(c, radius, vector3d(c.x + d.x, c.y + d.y, c.z + d.z), radius, q.centre, q.radius);
    }
  }
  // Stored only when it changes: the records are built on the job threads,
  // and a store would take the body's line from the world thread, which
  // reads and writes the body all through the step.
  const uint32_t flags = swept ? rb->flags | rigid_body_swept : rb->flags & ~rigid_body_swept;
  if (flags != rb->flags) rb->flags = flags;
  // The candidates must reach the ground under a vehicle's wheels.
  if (const phys_vehicle* wheels = phys_vehicle_of(r->entity))
    phys_vehicle_widen_query(*wheels, rb->predicted, q.box_min, q.box_max, q.centre, q.radius);
  const vector3d extent = sub(q.box_max, q.box_min);
  const float e2 = length_sq(extent);
  if (e2 > 99.0f * 99.0f) {
    const float k = 99.0f / std::sqrt(e2);
    q.box_max = vector3d(q.box_min.x + extent.x * k, q.box_min.y + extent.y * k, q.box_min.z + extent.z * k);
  }
  if (q.radius > prop_query_max_radius) q.radius = prop_query_max_radius;
}

namespace {

// Joins b's group to a's when the union stays within the group limits.
void merge_when_it_fits(prop_query_record* a, prop_query_record* b) {
  // Axis by axis, so most pairs are refused after the first.
  vector3d lo, hi;
  if (!union_fits(a->box_min.x, a->box_max.x, b->box_min.x, b->box_max.x, lo.x, hi.x) ||
      !union_fits(a->box_min.y, a->box_max.y, b->box_min.y, b->box_max.y, lo.y, hi.y) ||
      !union_fits(a->box_min.z, a->box_max.z, b->box_min.z, b->box_max.z, lo.z, hi.z))
    return;
  vector3d c;
  float r;
  sphere_merge(a->centre, a->radius, b->centre, b->radius, c, r);
  if (r > prop_group_max_radius) return;
  a->tail->next = b->head;
  a->tail = b->tail;
  a->box_min = lo;
  a->box_max = hi;
  a->centre = c;
  a->radius = r;
  a->count += b->count;
  b->head = nullptr;
}

// The same merge as the plain walk over every later group, looking only at
// the groups whose box starts within reach along x. A group only grows, so
// one that is out of reach when a group's turn comes stays out of reach
// (and is refused without any change, as the walk would refuse it); the
// groups in reach are tried in list order, as the walk tries them. False,
// with nothing done, when the list is too long for the index or a box is
// not finite or turned inside out along x (the walk's rules keep such
// boxes).
constexpr int32_t sweep_capacity = 512;  // the most query records a sub-step makes
bool merge_by_sweep(prop_query_record** list, int32_t n) {
  if (n > sweep_capacity) return false;
  struct start {
    float x;
    int32_t index;
  };
  start order[sweep_capacity];
  for (int32_t k = 0; k < n; ++k) {
    const float x = list[k]->box_min.x, x_max = list[k]->box_max.x;
    if (!std::isfinite(x) || !std::isfinite(x_max) || x > x_max) return false;
    order[k] = {x, k};
  }
  std::sort(order, order + n, [](const start& l, const start& r) { return l.x < r.x; });
  int32_t reach[sweep_capacity];
  for (int32_t i = 0; i + 1 < n; ++i) {
    prop_query_record* a = list[i];
    if (a->head == nullptr) continue;
    // A group that joins starts no further than the limit before a's end
    // and no further than the limit after a's start; the slack covers the
    // rounding of the limits (a candidate too many is only tried).
    const float slack = 0.01f + 1e-5f * (std::fabs(a->box_min.x) + std::fabs(a->box_max.x));
    const float from = a->box_max.x - prop_group_max_extent - slack;
    const float to = a->box_min.x + prop_group_max_extent + slack;
    const start* first =
        std::lower_bound(order, order + n, from, [](const start& s, float v) { return s.x < v; });
    // A later group that does not fit a's box along y or z now never will
    // in a's turn: a only grows, and no later group changes while a takes
    // its turn. It is left out of the reach, as the walk would refuse it.
    int32_t count = 0;
    float lo, hi;
    for (const start* s = first; s != order + n && !(s->x > to); ++s) {
      if (s->index <= i) continue;
      const prop_query_record* b = list[s->index];
      if (b->head == nullptr || !union_fits(a->box_min.y, a->box_max.y, b->box_min.y, b->box_max.y, lo, hi) ||
          !union_fits(a->box_min.z, a->box_max.z, b->box_min.z, b->box_max.z, lo, hi))
        continue;
      reach[count++] = s->index;
    }
    std::sort(reach, reach + count);
    for (int32_t k = 0; k < count; ++k) merge_when_it_fits(a, list[reach[k]]);
  }
  return true;
}

}  // namespace

int32_t prop_query_groups_merge(prop_query_record** list, int32_t n) {
  if (!merge_by_sweep(list, n)) {
    for (int32_t i = 0; i + 1 < n; ++i) {
      prop_query_record* a = list[i];
      if (a->head == nullptr) continue;
      for (int32_t j = i + 1; j < n; ++j)
        if (list[j]->head != nullptr) merge_when_it_fits(a, list[j]);
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (list[i]->head != nullptr) list[kept++] = list[i];
  if (kept > 1) prop_query_groups_sort(list, list + kept - 1);
  return kept;
}

void prop_query_groups_sort(prop_query_record** first, prop_query_record** last) {
  while (first < last) {
    const int32_t pivot = (*first)->count;
    prop_query_record** i = first;
    prop_query_record** j = last;
    while (i <= j) {
      while ((*i)->count > pivot) ++i;
      while ((*j)->count < pivot) --j;
      if (i <= j) {
        prop_query_record* t = *i;
        *i = *j;
        *j = t;
        ++i;
        --j;
      }
    }
    if (first < j) prop_query_groups_sort(first, j);
    first = i;
  }
}

// ---- entity tests and the filter ----

bool actors_may_collide(entity_base* a, entity_base* b) {
  if (!a->is_actor() || !b->is_actor()) return true;
  return static_cast<actor*>(a)->can_collide_with(b->handle, true) &&
         static_cast<actor*>(b)->can_collide_with(a->handle, true);
}

bool vehicle_meets_capsule_actor(const entity_base* a, const entity_base* b) {
  if (!a->is_vehicle() || b == nullptr || !b->is_actor()) return false;
  const collision_geometry* g = b->get_colgeom();
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

bool entity_biped_physics_on(const entity_base* e) {
  return interface_table_has_physical(e) && (entity_interfaces().physical_flag_word(e) & physical_interface_biped_physics) != 0;
}

bool prop_entfilter_t::accept(entity_base* e, entity_base* clone, const local_collision_query* query) const {
  (void)clone;
  (void)query;
  if (!e->is_actor() || !static_cast<actor*>(e)->has_dynamic_collision()) return false;
  if ((e->flags2 & entity_flags2_has_body) != 0) return false;
  if (e->is_vehicle()) return false;
  return !entity_biped_physics_on(e);
}

// ---- touched entities ----

void phys_notice_touched_entity(entity* e, uint32_t slot) {
  if (!entity_query_visit(e, slot)) return;
  if ((e->flags2 & entity_flags2_has_body) != 0) return;
  if (phys_start_queue.count < phys_start_queue_capacity) phys_start_queue.entities[phys_start_queue.count++] = e;
}
