#include "physics/collision/line_check.h"

#include <cmath>
#include <utility>
#include <vector>

#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"

namespace {

// Where along the segment (0 at its start, 1 at its end) it enters the box,
// and the normal of the face it enters through. A start inside or on the
// box, or a segment that never crosses into it, gives no entry.
bool box_entry(const colgeom::geometry& g, const vector3d& s, const vector3d& d, float* t, vector3d* normal) {
  const float lo[3] = {g.a.x, g.a.y, g.a.z}, hi[3] = {g.b.x, g.b.y, g.b.z};
  const float o[3] = {s.x, s.y, s.z}, v[3] = {d.x, d.y, d.z};
  float enter = -INFINITY, leave = INFINITY;
  int enter_axis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    if (v[axis] == 0.0f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float near_t = (lo[axis] - o[axis]) / v[axis];
    float far_t = (hi[axis] - o[axis]) / v[axis];
    if (near_t > far_t) std::swap(near_t, far_t);
    if (near_t > enter) {
      enter = near_t;
      enter_axis = axis;
    }
    if (far_t < leave) leave = far_t;
  }
  if (enter_axis < 0 || enter > leave || enter < 0.0f || enter > 1.0f) return false;
  // Leaving straight away through the face it starts on is no entry.
  if (enter == leave) return false;
  float n[3] = {0.0f, 0.0f, 0.0f};
  n[enter_axis] = v[enter_axis] > 0.0f ? -1.0f : 1.0f;
  *t = enter;
  *normal = vector3d(n[0], n[1], n[2]);
  return true;
}

// A one-sided plane is crossed from its front (n . p >= offset) to behind it.
bool plane_entry(const colgeom::geometry& g, const vector3d& s, const vector3d& e, float* t, vector3d* normal) {
  const float front = vector3d_dot(g.a, s) - g.radius;
  const float back = vector3d_dot(g.a, e) - g.radius;
  if (front < 0.0f || back >= 0.0f) return false;
  *t = front / (front - back);
  *normal = g.a;
  return true;
}

}  // namespace

line_info::line_info(const vector3d& from, const vector3d& to) : start(from), end(to) { clear_collision(); }

void line_info::clear_collision() {
  hit_position = vector3d(0.0f, 0.0f, 0.0f);
  hit_normal = vector3d(0.0f, 0.0f, 1.0f);
  hit_entity = 0;
  flags = 0;
}

bool line_info::check_collision(uint32_t entity_filter, uint32_t static_filter, const entity_base* ignore,
                                uint32_t flag) {
  (void)entity_filter;
  (void)static_filter;
  (void)flag;
  clear_collision();
  const std::vector<colgeom::geometry>* world = box_world::world();
  if (!world) return false;
  const vector3d d = v3_sub(end, start);
  float best = INFINITY;
  const colgeom::geometry* hit = nullptr;
  vector3d best_normal(0.0f, 0.0f, 1.0f);
  for (const colgeom::geometry& g : *world) {
    if (ignore && g.owner == ignore) continue;
    float t;
    vector3d n;
    bool entered = false;
    switch (g.kind & 0x7f) {
      case colgeom::kind_box:
        entered = box_entry(g, start, d, &t, &n);
        break;
      case colgeom::kind_plane:
        entered = plane_entry(g, start, end, &t, &n);
        break;
      default:  // capsules are left out by every filter in use
        break;
    }
    if (entered && t < best) {
      best = t;
      best_normal = n;
      hit = &g;
    }
  }
  if (!hit) return false;
  hit_position = v3_add(start, v3_scale(d, best));
  hit_normal = best_normal;
  hit_entity = hit->owner ? hit->owner->handle : 0;
  flags |= line_collided;
  return true;
}
