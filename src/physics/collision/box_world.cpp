/*
 * Answers closest-point, sphere, inside and nearby-geometry questions for boxes, capsules and
 * planes packed into one tagged struct. closest_contact picks the arithmetic by tag, and
 * sphere_test, the capsule case of point_inside and gather build on it, so a change there reaches
 * them too. gather reads a process-wide pointer that set_world must have supplied; without one it
 * finds nothing.
 */
#include "physics/collision/box_world.h"

#include <cmath>

#include "entity/model/entity_math.h"

namespace colgeom {

namespace {

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Value-initialising leaves owner null, so geometry counts as static until a caller sets an owner.
geometry make(uint8_t kind, const vector3d& a, const vector3d& b, float radius, bool non_crawlable) {
  geometry g{};
  g.kind = kind;
  if (non_crawlable) g.flags[2] = non_crawlable_bit;
  g.a = a;
  g.b = b;
  g.radius = radius;
  return g;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void box_contact(const geometry& g, const vector3d& p, vector3d* point, vector3d* normal) {
  const vector3d c(clampf(p.x, g.a.x, g.b.x), clampf(p.y, g.a.y, g.b.y), clampf(p.z, g.a.z, g.b.z));
  const vector3d d = v3_sub(p, c);
  const float d2 = dot(d, d);
  if (d2 > 0.0f) {
    *point = c;
    *normal = v3_scale(d, 1.0f / std::sqrt(d2));
    return;
  }
  // Inside: the nearest face.
  const float lo[3] = {g.a.x, g.a.y, g.a.z}, hi[3] = {g.b.x, g.b.y, g.b.z}, q[3] = {p.x, p.y, p.z};
  int best_axis = 0;
  bool best_high = false;
  float best = INFINITY;
  // Strict comparisons keep the first of equally near faces, low before high and x before y before
  // z: the centre of a unit cube goes to its low x face.
  for (int axis = 0; axis < 3; ++axis) {
    if (q[axis] - lo[axis] < best) best = q[axis] - lo[axis], best_axis = axis, best_high = false;
    if (hi[axis] - q[axis] < best) best = hi[axis] - q[axis], best_axis = axis, best_high = true;
  }
  float out[3] = {p.x, p.y, p.z}, n[3] = {0, 0, 0};
  out[best_axis] = best_high ? hi[best_axis] : lo[best_axis];
  n[best_axis] = best_high ? 1.0f : -1.0f;
  *point = vector3d(out[0], out[1], out[2]);
  *normal = vector3d(n[0], n[1], n[2]);
}

void capsule_contact(const geometry& g, const vector3d& p, vector3d* point, vector3d* normal) {
  const vector3d axis = v3_sub(g.b, g.a);
  const float axis2 = dot(axis, axis);
  // Clamping t gives the capsule its round ends. Two equal ends would divide by zero, so t stays 0
  // and the shape acts as a sphere.
  const float t = axis2 > 0.0f ? clampf(dot(v3_sub(p, g.a), axis) / axis2, 0.0f, 1.0f) : 0.0f;
  const vector3d centre = v3_add(g.a, v3_scale(axis, t));
  vector3d n = v3_sub(p, centre);
  const float n2 = dot(n, n);
  // A point on the axis has no outward direction to normalise, so +y stands in.
  n = n2 > 0.0f ? v3_scale(n, 1.0f / std::sqrt(n2)) : vector3d(0, 1, 0);
  *normal = n;
  *point = v3_add(centre, v3_scale(n, g.radius));
}

}  // namespace

geometry box(const vector3d& lo, const vector3d& hi, bool non_crawlable) {
  return make(kind_box, lo, hi, 0.0f, non_crawlable);
}
geometry plane(const vector3d& unit_normal, float offset, bool non_crawlable) {
  return make(kind_plane, unit_normal, vector3d(0, 0, 0), offset, non_crawlable);
}
geometry capsule(const vector3d& a, const vector3d& b, float radius, bool non_crawlable) {
  return make(kind_capsule, a, b, radius, non_crawlable);
}

bool is_non_crawlable(const geometry& g) { return (g.flags[2] & non_crawlable_bit) != 0; }

bool closest_contact(const geometry& g, const vector3d& p, float reach, vector3d* point, vector3d* normal,
                     float* distance) {
  switch (g.kind & 0x7f) {
    case kind_box:
      box_contact(g, p, point, normal);
      break;
    case kind_capsule:
      capsule_contact(g, p, point, normal);
      break;
    // Subtracting the signed height drops p onto the plane from either side: with normal (0,0,1)
    // and offset 2, z = 5 moves down 3 and z = 1 moves up 1.
    case kind_plane:
      *normal = g.a;
      *point = v3_sub(p, v3_scale(g.a, dot(g.a, p) - g.radius));
      break;
    default:
      return false;
  }
  // The distance has no sign, so depth inside a solid counts against reach too. Point and normal
  // are already written by now, even when the answer is false.
  const vector3d d = v3_sub(p, *point);
  *distance = std::sqrt(dot(d, d));
  return *distance <= reach;
}

// Locals keep contact and push untouched on a miss.
bool sphere_test(const geometry& g, const vector3d& centre, float radius, vector3d* contact, vector3d* push) {
  vector3d point, normal;
  float distance;
  if (!closest_contact(g, centre, radius, &point, &normal, &distance)) return false;
  *contact = point;
  *push = normal;
  return true;
}

bool point_inside(const geometry& g, const vector3d& p) {
  switch (g.kind & 0x7f) {
    case kind_box:
      return p.x > g.a.x && p.x < g.b.x && p.y > g.a.y && p.y < g.b.y && p.z > g.a.z && p.z < g.b.z;
    case kind_capsule: {
      vector3d point, normal;
      float distance;
      // Infinite reach keeps distance from deciding; the normal points outwards, so an offset
      // against it means p is below the surface.
      if (!closest_contact(g, p, INFINITY, &point, &normal, &distance)) return false;
      return dot(v3_sub(p, point), normal) < 0.0f;
    }
    case kind_plane:
      return dot(g.a, p) < g.radius;
    default:
      return false;
  }
}

}  // namespace colgeom

namespace box_world {

bool entfilter_valid_collision_pair(const entity_base* entity, const entity_base* query_owner) {
  (void)entity;
  (void)query_owner;
  return true;
}


namespace {
const std::vector<colgeom::geometry>* static_world = nullptr;
}

void set_world(const std::vector<colgeom::geometry>* w) { static_world = w; }
const std::vector<colgeom::geometry>* world() { return static_world; }

void gather(const vector3d& centre, float radius, uint32_t filter, const entity_base* exclude,
            std::vector<const colgeom::geometry*>& out) {
  out.clear();
  if (!static_world) return;
  for (const colgeom::geometry& g : *static_world) {
    if ((filter & entfilter_NO_CAPSULES) && (g.kind & 0x7f) == colgeom::kind_capsule) continue;
    // Static geometry has a null owner, so without the check on exclude a null one would drop it
    // all.
    if ((filter & entfilter_EXCLUDE_ENTITY) && exclude && g.owner == exclude) continue;
    if ((filter & entfilter_VALID_COLLISION_PAIR) && g.owner && !entfilter_valid_collision_pair(g.owner, exclude))
      continue;
    vector3d point, normal;
    float distance;
    // Planes are unbounded: one counts when the centre is within reach of it
    // on either side.
    if (!colgeom::closest_contact(g, centre, radius, &point, &normal, &distance)) continue;
    // Points into the caller's vector, so the result is stale once that vector reallocates or
    // dies.
    out.push_back(&g);
  }
}

}  // namespace box_world
