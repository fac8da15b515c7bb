#include "natives/entity/entity_transform_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/services/ai_script_services.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr uint32_t particle_flavor = 7;
// The facing the animation logic of an actor is told to hold.
constexpr uint32_t als_facing_param = 143;
const vector3d up(0.0f, 1.0f, 0.0f);
// The AI flag a slim actor raises while it sits in a car.
const uint32_t currently_in_car_flag = string_hash("currently_in_car").value;

entity_base* entity_at(const uint8_t* at, uint32_t offset = 0) {
  return entity_base_from_handle(script_native_word(at, offset));
}

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

// A matrix row as a vector; the zero vector without a matrix.
vector3d row_of(const matrix4x4* m, int row) {
  return m != nullptr ? vector3d(m->m[row][0], m->m[row][1], m->m[row][2]) : vector3d(0.0f, 0.0f, 0.0f);
}

// The local transform is the world one for an entity without its own.
const matrix4x4* local_of(const entity_base* e) {
  return e->local_po != nullptr ? e->local_po : static_cast<const matrix4x4*>(e->world_po);
}
const matrix4x4* world_of(const entity_base* e) { return e->world_po; }

physical_interface* physical_of(const entity_base* e) {
  return static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical));
}

ai_core* core_of(entity_base* e) { return e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr; }

vector3d axis_combination(const matrix4x4* m, const vector3d& a) {
  vector3d out = vector3d_scale(row_of(m, 0), a.x);
  out = vector3d_add_scaled(out, row_of(m, 1), a.y);
  return vector3d_add_scaled(out, row_of(m, 2), a.z);
}

vector3d unit(vector3d d) {
  d.normalize();
  return d;
}

// ---- getters ----

void get_abs_position(script_stack* s, const uint8_t* at) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (entity_base* e = entity_at(at)) e->get_abs_position(p);
  script_native_push_vector(s, p);
}

void get_rel_position(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_native_push_vector(s, e != nullptr ? row_of(local_of(e), 3) : vector3d(0.0f, 0.0f, 0.0f));
}

template <int row, bool world>
void get_axis(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  vector3d out(0.0f, 0.0f, 0.0f);
  if (e != nullptr) out = row_of(world ? world_of(e) : local_of(e), row);
  script_native_push_vector(s, out);
}

// A particle entity faces along its y axis, everything else along z.
void get_facing(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  vector3d out(0.0f, 0.0f, 0.0f);
  if (e != nullptr) out = row_of(world_of(e), e->get_flavor() == particle_flavor ? 1 : 2);
  script_native_push_vector(s, out);
}

void get_visual_center(script_stack* s, const uint8_t* at) {
  vector3d out(0.0f, 0.0f, 0.0f);
  if (entity_base* e = entity_at(at)) {
    if (e->is_actor())
      static_cast<actor*>(e)->get_visual_centre(out);
    else
      e->get_abs_position(out);
  }
  script_native_push_vector(s, out);
}

void get_visual_radius(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  script_stack_push_num(s, e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_visual_radius() : 0.0f);
}

// The entity's own velocity carried through the other's world axes.
void get_rel_velocity(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  entity_base* other = entity_at(at, n);
  vector3d out(0.0f, 0.0f, 0.0f);
  if (e != nullptr && other != nullptr) {
    vector3d velocity(0.0f, 0.0f, 0.0f);
    if (physical_interface* p = physical_of(e)) p->get_velocity(velocity);
    out = axis_combination(world_of(other), velocity);
  }
  script_native_push_vector(s, out);
}

void get_parent(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_stack_push_word(s, e != nullptr ? handle_of(e->parent) : 0);
}

void get_conglom_owner(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  uint32_t out = 0;
  if (e != nullptr) {
    const entity_base* owner = e->get_conglom_owner();
    out = owner != nullptr && owner->handle != 0 ? owner->handle : e->handle;
  }
  script_stack_push_word(s, out);
}

// The vehicle a slim actor rides: only one whose AI says it is in a car
// answers, through its parent, or the parent's conglomerate when the parent
// is a member (a seat of the car).
void get_vehicle(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  uint32_t out = 0;
  if (e != nullptr && e->parent != nullptr && ai_is_slim_actor(e) &&
      ai_get_ai_flag(static_cast<actor*>(e), currently_in_car_flag)) {
    entity_base* ride = e->parent;
    if (ride->is_member())
      if (entity_base* owner = ride->get_conglom_owner()) ride = owner;
    if (ride->is_vehicle()) out = handle_of(ride);
  }
  script_stack_push_word(s, out);
}

// The hero's player interface keeps no anchor, so there is never one to give.
void get_last_anchor(script_stack* s, const uint8_t*) { script_stack_push_word(s, 0); }

void compute_sector(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e != nullptr && e->is_entity()) static_cast<entity*>(e)->request_region_update();
}

// ---- setters ----

void refresh_regions(entity_base* e) {
  if (!e->is_entity()) return;
  static_cast<entity*>(e)->request_region_update();
  e->refresh_region_entries(nullptr);
}

// Members follow their conglomerate and are never re-parented by scripts.
template <bool keep_world>
void set_parent(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || e->is_member() || !script_native_debug_camera_allows(s, e)) return;
  entity_base* parent = entity_at(at, n);
  if (keep_world) {
    e->set_parent_rel(parent);
  } else {
    if (parent != nullptr) {
      e->set_parent(parent);
      e->set_rel_position(vector3d(0.0f, 0.0f, 0.0f));
    } else {
      e->unlink_from_parent();
    }
    refresh_regions(e);
  }
  // An actor's sector at once, where the new link put it.
  if (e->is_actor()) entity_update_regions(static_cast<entity*>(e));
}

// The velocity is given in the entity's own axes.
template <bool own_axes>
void set_velocity(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || !script_native_debug_camera_allows(s, e) || !e->is_actor()) return;
  physical_interface* p = physical_of(e);
  if (p == nullptr) return;
  const vector3d velocity = script_native_vector(at, n);
  p->set_velocity(own_axes ? axis_combination(world_of(e), velocity) : velocity);
}

void look_at(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || entity_runs_biped_physics(e) || !script_native_debug_camera_allows(s, e)) return;
  e->look_at(script_native_vector(at, n));
}

matrix4x4 frame_of(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& position) {
  matrix4x4 m;
  matrix4x4_from_vectors(m, x, y, z, position);
  return m;
}

// A level facing from a direction in the parent's space. A direction with
// nothing left once levelled, straight down included, has no heading to
// take and leaves the entity as it is.
void set_xz_facing(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || local_of(e) == nullptr) return;
  vector3d direction = script_native_vector(at, n);
  if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) direction = row_of(local_of(e), 2);
  if (entity_runs_biped_physics(e) || !script_native_debug_camera_allows(s, e)) return;
  vector3d facing = unit(direction);
  if (facing.y >= 0.95f) return;
  facing.y = 0.0f;
  if (facing.length() < 1e-5f) return;
  facing = unit(facing);
  matrix4x4 m = frame_of(unit(vector3d_cross(up, facing)), up, facing, row_of(local_of(e), 3));
  matrix4x4_orthonormalize(m);
  e->set_rel_po(m);
  entity_refresh_actor_facing(e);
}

void set_abs_xz_facing(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || world_of(e) == nullptr || !script_native_debug_camera_allows(s, e)) return;
  const vector3d point = script_native_vector(at, n);
  vector3d position;
  e->get_abs_position(position);
  const vector3d d(point.x - position.x, 0.0f, point.z - position.z);
  // The length once: normalising scales by the inverse of the same root.
  const float length = d.length();
  if (length <= 0.01f) return;
  const float inverse = 1.0f / length;
  const vector3d z(d.x * inverse, d.y * inverse, d.z * inverse);
  e->set_abs_po(frame_of(unit(vector3d_cross(up, z)), up, z, position));
  entity_refresh_actor_facing(e);
}

// Facing and up in the parent's space: y becomes the up direction and z the
// part of the facing across it.
void set_facing(script_stack*, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || local_of(e) == nullptr || entity_runs_biped_physics(e)) return;
  const vector3d facing = script_native_vector(at, n);
  const vector3d upward = script_native_vector(at, n + v);
  if (facing.length_squared() < 0.01f || upward.length_squared() < 0.01f) return;
  const vector3d a = unit(facing);
  const vector3d b = unit(upward);
  const vector3d c = vector3d_cross(b, a);
  if (c.length_squared() < 0.01f) return;
  matrix4x4 m = frame_of(unit(c), b, a, row_of(local_of(e), 3));
  matrix4x4_orthonormalize(m);
  e->set_rel_po(m);
  entity_refresh_actor_facing(e);
}

// A free facing (any direction, up kept near world up); the world or the
// local position stays.
template <bool world>
void set_po_facing(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr || !script_native_debug_camera_allows(s, e)) return;
  const matrix4x4* kept = world ? world_of(e) : local_of(e);
  if (kept == nullptr) return;
  const vector3d direction = script_native_vector(at, n);
  if (direction.length_squared() < 0.01f) return;
  matrix4x4 m;
  m.set_identity();
  matrix4x4_look_at(m, unit(direction));
  const vector3d position = row_of(kept, 3);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  if (world)
    e->set_abs_po(m);
  else
    e->set_rel_po(m);
  entity_refresh_actor_facing(e);
}

const script_core_native all[] = {
    script_argument_entry<n, get_abs_position>({6, 457, "slf__entity__get_abs_position__t"}),
    script_argument_entry<n, get_rel_position>({6, 167, "slf__entity__get_rel_position__t"}),
    script_argument_entry<n, get_axis<0, true>>({6, 312, "slf__entity__get_x_facing__t"}),
    script_argument_entry<n, get_axis<1, true>>({6, 458, "slf__entity__get_y_facing__t"}),
    script_argument_entry<n, get_axis<2, true>>({6, 17, "slf__entity__get_z_facing__t"}),
    script_argument_entry<n, get_axis<0, false>>({6, 166, "slf__entity__get_rel_x_facing__t"}),
    script_argument_entry<n, get_axis<1, false>>({6, 313, "slf__entity__get_rel_y_facing__t"}),
    script_argument_entry<n, get_axis<2, false>>({6, 459, "slf__entity__get_rel_z_facing__t"}),
    script_argument_entry<n, get_facing>({6, 165, "slf__entity__get_facing__t"}),
    script_argument_entry<n, get_visual_center>({6, 164, "slf__entity__get_visual_center__t"}),
    script_argument_entry<n, get_visual_radius>({6, 311, "slf__entity__get_visual_radius__t"}),
    script_argument_entry<2 * n, get_rel_velocity>({6, 465, "slf__entity__get_rel_velocity__entity__t"}),
    script_argument_entry<n, get_parent>({6, 168, "slf__entity__get_parent__t"}),
    script_argument_entry<n, get_conglom_owner>({6, 315, "slf__entity__get_conglom_owner__t"}),
    script_argument_entry<n, get_vehicle>({6, 19, "slf__entity__get_vehicle__t"}),
    script_argument_entry<n, get_last_anchor>({6, 18, "slf__entity__get_last_anchor__t"}),
    script_argument_entry<n, compute_sector>({6, 16, "slf__entity__compute_sector__t"}),
    script_argument_entry<2 * n, set_parent<false>>({6, 314, "slf__entity__set_parent__entity__t"}),
    script_argument_entry<2 * n, set_parent<true>>({6, 460, "slf__entity__set_parent_rel__entity__t"}),
    script_argument_entry<n + v, set_velocity<true>>({6, 169, "slf__entity__set_velocity__vector3d__t"}),
    script_argument_entry<n + v, set_velocity<false>>({6, 316, "slf__entity__set_abs_velocity__vector3d__t"}),
    script_argument_entry<n + v, look_at>({6, 462, "slf__entity__look_at__vector3d__t"}),
    script_argument_entry<n + v, set_xz_facing>({6, 21, "slf__entity__set_xz_facing__vector3d__t"}),
    script_argument_entry<n + v, set_abs_xz_facing>({6, 317, "slf__entity__set_abs_xz_facing__vector3d__t"}),
    script_argument_entry<n + 2 * v, set_facing>({6, 170, "slf__entity__set_facing__vector3d__vector3d__t"}),
    script_argument_entry<n + v, set_po_facing<true>>({6, 463, "slf__entity__set_po_facing__vector3d__t"}),
    script_argument_entry<n + v, set_po_facing<false>>({6, 22, "slf__entity__set_rel_po_facing__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> entity_transform_natives() { return all; }

bool entity_runs_biped_physics(const entity_base* e) {
  const physical_interface* p = physical_of(e);
  return p != nullptr && p->get_biped_physics() != nullptr;
}

// An animated actor's locomotion would turn it straight back on its next
// update without the new facing.
void entity_refresh_actor_facing(entity_base* e) {
  ai_core* core = core_of(e);
  if (core == nullptr) return;
  auto* als = static_cast<als_inode*>(core->get_inode(ai_inode_als));
  if (als == nullptr) return;
  als->set_vector_param(als_facing_param, row_of(world_of(e), 2), 0);
  // TODO(anim): ask the inode's animation logic system to resync
  // (animation_logic_system::request_resync), which it does not offer yet.
}

