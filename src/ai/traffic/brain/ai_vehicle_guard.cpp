#include "ai/traffic/brain/ai_vehicle_guard.h"

#include <algorithm>
#include <atomic>

#include "ai/civilian/wander/wander_module.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "ai/framework/ai_world_services.h"
#include "entity/kinds/vehicle.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/collision/entities/collision_pools.h"

namespace {

std::atomic<uint64_t> queries{0};

// An entity with this flag (or whose conglomerate owner has it) is never a
// guard hit.
constexpr uint32_t entity_flag_guard_exempt = 0x800;

// The exact test of one candidate against the guard's shape, by the kind
// of its geometry: characters only when the guard includes them, meshes
// and hulls by contact, anything else by its bounds alone.
template <class Touches>
void collect_hits(ai_vehicle_guard& g, const ai_vehicle_record& record, local_collision_primitive* head,
                  Touches touches) {
  const bool characters = (g.flags & guard_flag_include_characters) != 0;
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    if (p->kind != local_collision_primitive::kind_entity || p->object == nullptr) continue;
    auto* e = static_cast<entity_base*>(p->object);
    if (e == record.owner) continue;
    const collision_geometry* geometry = e->get_colgeom();
    if (geometry == nullptr) continue;
    const uint32_t kind = geometry->get_geometry_kind();
    bool accepted = true;
    if (kind == colgeom_kind_capsule) {
      accepted = characters;
    } else if (kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull) {
      matrix4x4 m;
      local_collision_primitive_transform(*p, m);
      accepted = touches(*geometry, m);
    }
    if (!accepted) continue;
    entity_base* owner = e->is_member() ? e->get_conglom_owner() : nullptr;
    const uint32_t flags = owner != nullptr ? owner->flags : e->flags;
    if ((flags & entity_flag_guard_exempt) != 0) continue;
    if (kind == colgeom_kind_capsule)
      g.add_character_hit(e->handle);
    else
      g.add_solid_hit(e->handle);
  }
}

// The contact tests against a hull answer no contact once the shape's core
// (the sphere's centre, the capsule's axis) reaches into the hull: a guard
// deep inside a car must still see it.
bool core_inside_hull(const collision_geometry& geometry, matrix4x4& m, const vector3d& a, const vector3d& b) {
  if (geometry.get_geometry_kind() != colgeom_kind_convex_hull) return false;
  vector3d point, normal;
  return segment_vs_colgeom(a, b, geometry, m, point, normal);
}

// The broad gather round a sphere, by the guard's character flag.
local_collision_primitive* gather(primitive_list_t& pool, const ai_vehicle_guard& g, const vector3d& centre,
                                  float radius) {
  const local_collision::entfilter_base* entities =
      (g.flags & guard_flag_include_characters) != 0
          ? local_collision::entfilter_accept_all()
          : local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules);
  return local_collision_query_sphere(
      pool, centre, std::min(radius, local_collision_gather_radius_cap), entities,
      local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
      local_collision_query{});
}

}  // namespace

void vehicle_guard_request_dodge_car(info_node* module, uint32_t direction) {
  if (module != nullptr && module->is_a(ai_wander_inode::mash_class_hash) && direction >= 1 && direction <= 4)
    static_cast<ai_wander_inode*>(module)->set_reaction(static_cast<uint8_t>(direction));
}

void ai_vehicle_guard::clear_hits() {
  hits.clear();
  character_hit = 0;
  solid_hit = 0;
}

void ai_vehicle_guard::add_character_hit(uint32_t entity_handle) {
  hits.push_back(entity_handle);
  character_hit = 1;
}

void ai_vehicle_guard::add_solid_hit(uint32_t entity_handle) {
  hits.push_back(entity_handle);
  solid_hit = 1;
}

void ai_vehicle_guard_sphere::query(const ai_vehicle_record& record) {
  queries.fetch_add(1, std::memory_order_relaxed);
  const float r = std::min(radius, local_collision_gather_radius_cap);
  primitive_list_t pool;
  local_collision_primitive* head = gather(pool, *this, centre, r);
  collect_hits(*this, record, head, [this, r](const collision_geometry& geometry, matrix4x4& m) {
    vector3d point, normal;
    return sphere_vs_colgeom(centre, r, geometry, m, point, normal) || core_inside_hull(geometry, m, centre, centre);
  });
  local_collision_release(pool, &head);
}

void ai_vehicle_guard_capsule::query(const ai_vehicle_record& record) {
  queries.fetch_add(1, std::memory_order_relaxed);
  const vector3d mid = vector3d_scale(vector3d_add(a, b), 0.5f);
  primitive_list_t pool;
  local_collision_primitive* head = gather(pool, *this, mid, vector3d_sub(b, a).length() / 2.0f + radius);
  const convex_test_capsule shape{{a.x, a.y, a.z}, {b.x, b.y, b.z}, radius};
  collect_hits(*this, record, head, [this, &shape](const collision_geometry& geometry, matrix4x4& m) {
    closest_points_pair_t* contacts = capsule_vs_colgeom_contacts(shape, geometry, m);
    closest_points_pair_free_list(contacts);
    return contacts != nullptr || core_inside_hull(geometry, m, a, b);
  });
  local_collision_release(pool, &head);
}

// ---- placement ------------------------------------------------------------------------------

void vehicle_guard_frame(const ai_vehicle_record& record, vector3d& centre, vector3d& heading) {
  // The midpoint of axle members 0 and 1, and member 0's x axis turned a
  // quarter turn (-pi/2) about the vehicle's up axis, so the guards turn
  // with the steered wheel. A vehicle without two axle members uses its own
  // position and forward axis (what that turn gives for an unsteered axle).
  const vehicle* v = record.owner;
  entity_base* a = v != nullptr && v->wheels.count >= 2 ? v->wheels.data[0] : nullptr;
  entity_base* b = v != nullptr && v->wheels.count >= 2 ? v->wheels.data[1] : nullptr;
  if (a == nullptr || b == nullptr || a->world_po == nullptr || v->world_po == nullptr) {
    centre = record.position();
    heading = record.forward();
    return;
  }
  vector3d pa, pb;
  a->get_abs_position(pa);
  b->get_abs_position(pb);
  centre = vector3d_scale(vector3d_add(pa, pb), 0.5f);
  const matrix4x4& m = *a->world_po;
  const matrix4x4& body = *v->world_po;
  const vector3d x(m.m[0][0], m.m[0][1], m.m[0][2]);
  const vector3d up(body.m[1][0], body.m[1][1], body.m[1][2]);
  // Turned by -pi/2 about the unit axis u: x' = u (u . x) - u x x.
  heading = vector3d_sub(vector3d_scale(up, vector3d_dot(up, x)), vector3d_cross(up, x));
}

void place_near_guard(const ai_vehicle_record& record, ai_vehicle_guard_sphere& g) {
  vector3d centre, heading;
  vehicle_guard_frame(record, centre, heading);
  g.centre = vector3d_add_scaled(centre, heading, 3.0f);
  g.radius = record.width() / 2.0f;
}

void place_far_guard(const ai_vehicle_record& record, ai_vehicle_guard_sphere& g) {
  vector3d centre, heading;
  vehicle_guard_frame(record, centre, heading);
  g.centre = vector3d_add_scaled(centre, heading, record.speed / 6.0f + 5.5f);
  g.radius = record.width() / 2.0f;
}

void place_side_guard(const ai_vehicle_record& record, ai_vehicle_guard_capsule& g, uint32_t side) {
  if (record.owner == nullptr || record.owner->world_po == nullptr) return;
  const matrix4x4& m = *record.owner->world_po;
  const vector3d x(m.m[0][0], m.m[0][1], m.m[0][2]);
  const vector3d y(m.m[1][0], m.m[1][1], m.m[1][2]);
  const vector3d z(m.m[2][0], m.m[2][1], m.m[2][2]);
  const vector3d c = vector3d_add_scaled(record.position(), z,
                                         ai_world().centre_offset(record.owner));
  float hw = record.width() / 2.0f;
  if (side == 1) hw = -hw;
  const float hl = record.length() / 2.0f;
  const vector3d flank = vector3d_add(vector3d_add_scaled(c, x, hw), y);
  g.a = vector3d_add_scaled(flank, z, -hl);
  g.b = vector3d_add_scaled(flank, z, hl);
  g.radius = 0.2f;
}

uint64_t ai_vehicle_guard_query_count() { return queries.load(std::memory_order_relaxed); }
