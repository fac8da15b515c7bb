/*
 * Answers the point and segment tests of sphere triggers and keeps their centre and filing
 * current. The centre is a stored copy that update_position derives from owner and offset; the
 * tests read only that copy, so it has to be updated after an owner moves. Changes of position or
 * radius are passed on to the trigger manager when there is one.
 */
#include "world/objects/triggers/sphere_trigger.h"

#include "core/math/geometry/geometry.h"
#include "entity/model/entity_base.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {

bool strictly_within(const vector3d& p, const vector3d& centre, float r) {
  float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
  return dx * dx + dy * dy + dz * dz < r * r;
}

}  // namespace

sphere_trigger::sphere_trigger(string_hash trigger_id, const vector3d& at, float sphere_radius)
    : trigger(trigger_id), owner(0), offset(at), centre(at), radius(sphere_radius) {
  // The base constructor registered this object before its centre and radius were set; it is
  // queued here once they are.
  if (g_trigger_manager != nullptr) g_trigger_manager->queue_refile(this);
}

sphere_trigger::sphere_trigger(string_hash trigger_id, uint32_t owner_handle, float sphere_radius)
    : trigger(trigger_id),
      owner(owner_handle),
      offset(0.0f, 0.0f, 0.0f),
      centre(0.0f, 0.0f, 0.0f),
      radius(sphere_radius) {
  attach_to_entity(owner_handle);
  update_position();
  if (g_trigger_manager != nullptr) g_trigger_manager->queue_refile(this);
}

sphere_trigger::~sphere_trigger() { detach_from_entity(owner); }

void sphere_trigger::update_position() { centre = trigger_owner_centre(owner, offset); }

void sphere_trigger::set_position(const vector3d& position) {
  // For an owned sphere this is an offset: an owner at (5, 0, 0) and position (0, 10, 0) give
  // centre (5, 10, 0).
  offset = position;
  update_position();
  if (g_trigger_manager != nullptr) g_trigger_manager->refile_trigger(this);
}

void sphere_trigger::set_radius(float r) {
  if (r == radius) return;
  radius = r;
  if (g_trigger_manager != nullptr) g_trigger_manager->refile_trigger(this);
}

bool sphere_trigger::contains_point(const vector3d& p) const { return strictly_within(p, centre, radius); }

bool sphere_trigger::segment_test(const vector3d& a, const vector3d& b) const {
  vector3d nearest;
  // The result stays between the ends: for a unit sphere at the origin and a segment from x = 3 to
  // 5 it is x = 3, a miss.
  closest_point_on_segment(centre, a, b, &nearest);
  return contains_point(nearest);
}

double_sphere_trigger::double_sphere_trigger(string_hash trigger_id, uint32_t owner_handle, float inner_radius,
                                             float outer)
    : sphere_trigger(trigger_id, owner_handle, inner_radius), outer_radius(outer) {}

bool double_sphere_trigger::still_contains_point(const vector3d& p) const {
  return strictly_within(p, centre, outer_radius);
}
