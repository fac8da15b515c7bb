/*
 * Keeps a flat list of triggers with the axis-aligned box around each one's sphere, at most one
 * entry per trigger. Filing replaces or appends an entry, and the visit templates run the entry
 * tests below over the list. The boxes are larger than the spheres, so a visit yields candidates.
 * A visitor must not file or remove triggers, since that changes the vector being walked.
 */
#include "world/objects/trigger_index.h"

#include <algorithm>

void trigger_index::insert_sphere(trigger* t, const vector3d& centre, float radius) {
  // Written as a negation so that a NaN radius also unfiles the trigger.
  if (!(radius > 0.0f)) {
    remove(t);
    return;
  }
  entry filed{t,
              vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
              vector3d(centre.x + radius, centre.y + radius, centre.z + radius)};
  for (entry& e : entries_)
    if (e.filed == t) {
      // Overwriting in place keeps the trigger's position in the visiting order.
      e = filed;
      return;
    }
  entries_.push_back(filed);
}

void trigger_index::remove(trigger* t) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [t](const entry& e) { return e.filed == t; }),
                 entries_.end());
}

bool trigger_index::contains(const trigger* t) const {
  return std::any_of(entries_.begin(), entries_.end(), [t](const entry& e) { return e.filed == t; });
}

bool trigger_index::entry::holds(const vector3d& p) const {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

bool trigger_index::entry::overlaps(const vector3d& c, float r) const {
  return c.x + r >= min.x && c.x - r <= max.x && c.y + r >= min.y && c.y - r <= max.y && c.z + r >= min.z &&
         c.z - r <= max.z;
}

// Slabs: the parameter interval of the segment inside each axis's bounds.
bool trigger_index::entry::meets_segment(const vector3d& a, const vector3d& b) const {
  const float from[3] = {a.x, a.y, a.z};
  const float to[3] = {b.x, b.y, b.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float t0 = 0.0f;
  float t1 = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    float d = to[axis] - from[axis];
    // A segment parallel to this axis would divide by zero, so it is only checked for lying within
    // the bounds.
    if (d == 0.0f) {
      if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
      continue;
    }
    float enter = (lo[axis] - from[axis]) / d;
    float leave = (hi[axis] - from[axis]) / d;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return false;
  }
  return true;
}
