/*
 * Tests points, segments and spheres against an oriented box by moving them into the box's frame
 * and comparing their projections on its axes with the half extents. The centre is cached:
 * update_position recomputes it from the owner and offset, so it must run after either changes or
 * the owner moves. set_frame_axes derives the axes, half extents and bounding radius together, and
 * the tests depend on these agreeing. Changes to the position or frame are passed to the trigger
 * manager for refiling.
 */
#include "world/objects/triggers/box_trigger.h"

#include <cmath>

#include "entity/model/entity_base.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

box_trigger::box_trigger(string_hash trigger_id, const vector3d& position)
    : trigger(trigger_id), owner(0), offset(position), centre(position), half{0.0f, 0.0f, 0.0f},
      bounding_radius(0.0f) {
  axes[0] = vector3d(1.0f, 0.0f, 0.0f);
  axes[1] = vector3d(0.0f, 1.0f, 0.0f);
  axes[2] = vector3d(0.0f, 0.0f, 1.0f);
}

box_trigger::box_trigger(string_hash trigger_id, uint32_t owner_handle)
    : box_trigger(trigger_id, vector3d(0.0f, 0.0f, 0.0f)) {
  // The delegated constructor left the owner at 0, so it is set before update_position reads it.
  owner = owner_handle;
  if (entity_base* e = entity_base_from_handle(owner_handle)) e->flags |= entity_base::flag_has_trigger_box;
  attach_to_entity(owner_handle);
  update_position();
}

box_trigger::~box_trigger() { detach_from_entity(owner); }

void box_trigger::update_position() { centre = trigger_owner_centre(owner, offset); }

// With an owner, the argument is the world-space offset from it and not a world position.
void box_trigger::set_position(const vector3d& position) {
  offset = position;
  update_position();
  // Without a manager the new position is still stored, just not filed.
  if (g_trigger_manager != nullptr) g_trigger_manager->refile_trigger(this);
}

vector3d box_trigger::to_local(const vector3d& p) const {
  vector3d d = sub(p, centre);
  entity_base* e = entity_base_from_handle(owner);
  if (e == nullptr || e->world_po == nullptr) return d;
  // Each row is dotted with the offset from the centre. The fourth column is not read, because
  // subtracting the centre has already removed the translation.
  const float(*m)[4] = e->world_po->m;
  return vector3d(m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                  m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z);
}

bool box_trigger::contains_point(const vector3d& p) const {
  vector3d d = sub(p, centre);
  // The strict comparison makes a box with radius 0 reject even its own centre, which the
  // inclusive extent test below would accept.
  if (!(dot(d, d) < bounding_radius * bounding_radius)) return false;
  vector3d local = to_local(p);
  for (int i = 0; i < 3; ++i)
    if (std::fabs(dot(local, axes[i])) > half[i]) return false;
  return true;
}

bool box_trigger::segment_test(const vector3d& a, const vector3d& b) const {
  // A box with no frame has zero extents, and a segment through its centre would otherwise count
  // as a hit.
  if (bounding_radius <= 0.0f) return false;
  vector3d la = to_local(a);
  vector3d lb = to_local(b);
  // Slabs along the box's own axes; an end inside gives an interval that
  // starts at 0 or ends at 1, so it is caught too.
  float t0 = 0.0f;
  float t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    float from = dot(la, axes[i]);
    float d = dot(lb, axes[i]) - from;
    if (d == 0.0f) {
      if (std::fabs(from) > half[i]) return false;
      continue;
    }
    // With a half extent of 3 and a segment running from -6 to 6 on this axis, d is 12 and the
    // segment is inside from 0.25 to 0.75. A segment running the other way gives the two in
    // reverse order, hence the swap.
    float enter = (-half[i] - from) / d;
    float leave = (half[i] - from) / d;
    if (enter > leave) std::swap(enter, leave);
    if (enter > t0) t0 = enter;
    if (leave < t1) t1 = leave;
    if (t0 > t1) return false;
  }
  return true;
}

bool box_trigger::sphere_test(const vector3d& sphere_centre, float radius) const {
  vector3d d = sub(sphere_centre, centre);
  if (!(dot(d, d) < bounding_radius * bounding_radius)) return false;
  vector3d local = to_local(sphere_centre);
  // Sums the squared distance from the sphere's centre to the box; an axis on which the centre is
  // within the extent adds nothing. For half extents 3, 2, 1 and a local centre of (3.5, 0, 0) the
  // sum is 0.25, so a radius of 0.5 just touches.
  float outside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float excess = std::fabs(dot(local, axes[i])) - half[i];
    if (excess > 0.0f) outside += excess * excess;
  }
  return outside <= radius * radius;
}

void box_trigger::set_frame_axes(const vector3d& a, const vector3d& b, const vector3d& c) {
  const vector3d* in[3] = {&a, &b, &c};
  float extent[3] = {0.0f, 0.0f, 0.0f};  // the axis-aligned bounds' half size
  for (int i = 0; i < 3; ++i) {
    const vector3d& v = *in[i];
    float length = std::sqrt(dot(v, v));
    half[i] = length;
    // A zero half-axis keeps the default unit axis with extent 0: dividing
    // by its length would fill the box with NaN, and a zero axis would let
    // every point pass its slab.
    if (length > 0.0f && std::isfinite(length)) {
      axes[i] = vector3d(v.x / length, v.y / length, v.z / length);
    } else {
      // The length stored above may be infinite or NaN here, so it is replaced too.
      half[i] = 0.0f;
      axes[i] = vector3d(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
    }
    extent[0] += std::fabs(axes[i].x * half[i]);
    extent[1] += std::fabs(axes[i].y * half[i]);
    extent[2] += std::fabs(axes[i].z * half[i]);
  }
  bounding_radius = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
  if (g_trigger_manager != nullptr) g_trigger_manager->refile_trigger(this);
}

// Returns the vectors given to set_frame_axes, up to rounding; one that was rejected there comes
// back as zero.
void box_trigger::get_frame(vector3d* out) const {
  for (int i = 0; i < 3; ++i) out[i] = vector3d(axes[i].x * half[i], axes[i].y * half[i], axes[i].z * half[i]);
}

float box_trigger::get_top_height() const {
  float top = 0.0f;
  for (int i = 0; i < 3; ++i) top += std::fabs(axes[i].y * half[i]);
  return top;
}

float box_trigger::water_height(const vector3d& p) const {
  bool axis_aligned = true;
  for (int i = 0; i < 3; ++i) {
    // The comparison with zero is exact, so an axis with even a tiny second component takes the
    // sloped path.
    int non_zero = (axes[i].x != 0.0f) + (axes[i].y != 0.0f) + (axes[i].z != 0.0f);
    if (non_zero > 1) axis_aligned = false;
  }
  if (axis_aligned) return centre.y + get_top_height();
  // The face whose outward normal climbs most steeply.
  int top = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(axes[i].y) > std::fabs(axes[top].y)) top = i;
  float side = axes[top].y < 0.0f ? -1.0f : 1.0f;
  vector3d n(axes[top].x * side, axes[top].y * side, axes[top].z * side);
  // No axis has a vertical part, so the plane equation below would divide by zero.
  if (n.y == 0.0f) return centre.y + get_top_height();
  vector3d face(centre.x + n.x * half[top], centre.y + n.y * half[top], centre.z + n.z * half[top]);
  // Solves the top face's plane for y at the point's x and z. With axes (0.6, 0.8, 0) and (-0.8,
  // 0.6, 0) and half extents 5 and 10, the first axis is chosen and the face centre lies at (3, 4,
  // 0) from the box centre. At the box centre's own x and z the surface is 4 + 0.6 * 3 / 0.8 =
  // 6.25 above it.
  return face.y - (n.x * (p.x - face.x) + n.z * (p.z - face.z)) / n.y;
}

float water_box_trigger_height(const box_trigger* water, const vector3d& p) {
  return water != nullptr ? water->water_height(p) : p.y;
}
