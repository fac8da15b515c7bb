/*
 * Links a vehicle's wheels to the collision stage. The lookup yields a wheel controller when the
 * entity qualifies, the widening function enlarges a query volume by the wheels' probe segments,
 * and the ray function casts the same segments over the candidates found and sets or clears each
 * wheel's contact. Both take the segments from the chassis pose passed in, so they must be given
 * the same pose for the candidates to cover the rays.
 */
#include "physics/game/props/vehicle_wheels.h"

#include <cmath>

#include "entity/model/entity_base.h"
#include "physics/engine/phys_world.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/game/candidates/phys_proxy.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/shape_centroids.h"

namespace {

vector3d point_of(const vector4& v) { return vector3d(v.x, v.y, v.z); }

}  // namespace

phys_vehicle* phys_vehicle_of(entity_base* e) {
  // The null test comes first because the remaining tests call into the entity.
  if (e == nullptr || !e->is_vehicle() || (e->flags & entity_base::flag_in_limbo)) return nullptr;
  if (e->get_primary_region() == nullptr) return nullptr;
  phys_vehicle* v = phys_interface_hooks().vehicle_wheels(e);
  return v != nullptr && v->wheel_count > 0 ? v : nullptr;
}

void phys_vehicle_wheel_rays(phys_vehicle& vehicle, const matrix4x4& chassis_pose, const phys_proxy_list& list) {
  // The count is clamped to the slot array's size, and empty slots within it are skipped.
  const int32_t n = vehicle.wheel_count < phys_vehicle_max_wheels ? vehicle.wheel_count : phys_vehicle_max_wheels;
  for (int32_t i = 0; i < n; ++i) {
    rbc_wheel* w = vehicle.slots[i];
    if (w == nullptr) continue;
    vector4 start, end;
    rbc_wheel_probe_segment(w, chassis_pose, start, end);
    // A level segment, with a height difference of 0, is still cast; one whose end lies 0.0001 or
    // more above its start is not, and the wheel loses its old contact.
    vector3d hit, normal;
    // An upturned wheel looks up, not for the ground.
    if (end.y - start.y >= 0.0001f || !proxy_segment_query(list, point_of(start), point_of(end), hit, normal)) {
      rbc_wheel_clear_contact(w);
      continue;
    }
    rbc_wheel_set_contact(w, phys_world_body(), vector4(hit.x, hit.y, hit.z, 1.0f),
                          vector4(normal.x, normal.y, normal.z, 0.0f));
  }
}

void phys_vehicle_widen_query(const phys_vehicle& vehicle, const matrix4x4& chassis_pose, vector3d& box_min,
                              vector3d& box_max, vector3d& centre, float& radius) {
  const int32_t n = vehicle.wheel_count < phys_vehicle_max_wheels ? vehicle.wheel_count : phys_vehicle_max_wheels;
  for (int32_t i = 0; i < n; ++i) {
    const rbc_wheel* w = vehicle.slots[i];
    if (w == nullptr) continue;
    vector4 p, q;
    rbc_wheel_probe_segment(w, chassis_pose, p, q);
    box_min = vector3d(std::fmin(box_min.x, std::fmin(p.x, q.x)), std::fmin(box_min.y, std::fmin(p.y, q.y)),
                       std::fmin(box_min.z, std::fmin(p.z, q.z)));
    box_max = vector3d(std::fmax(box_max.x, std::fmax(p.x, q.x)), std::fmax(box_max.y, std::fmax(p.y, q.y)),
                       std::fmax(box_max.z, std::fmax(p.z, q.z)));
    const vector3d mid((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f);
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const vector3d c = centre;
    const float r = radius;
    // Each wheel is merged into the sphere left by the one before, so the sphere only grows or
    // stays as it is.
    sphere_merge(c, r, mid, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), centre, radius);
  }
}

bool phys_vehicle_is_driven(entity_base* e) { return phys_interface_hooks().vehicle_mode(e) == phys_vehicle_mode_driven; }
