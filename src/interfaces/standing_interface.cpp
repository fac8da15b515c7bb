/*
 * Decides whether an entity is standing on a floor, a surface or water, and moves it onto that
 * support when it is near enough. manage_standing is the centre: it counts down the hold, saves
 * the previous standing bit, filters out owners that are not to be probed and hands the rest to
 * one probe. The probes share the floor height, normal, surface id and standing flag, and the
 * snapping ones also place the owner and may parent it to what it stands on. Bodies under ragdoll
 * or prop physics are only measured, not moved. Live interfaces are kept in a locked registry, and
 * the free functions at the end let other systems look up, create, release or read an interface by
 * entity.
 */
#include "interfaces/standing_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_skeleton.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"
#include "physics/collision/queries/floor_query.h"
#include "physics/collision/queries/sphere_sweep.h"
#include "physics/collision/entities/capsule_updater.h"
#include "physics/game/physics_world.h"

namespace {

// These accessors hash a name on first use, so no lookup depends on the order in which static
// objects are initialised.
const string_hash& name_floor_offset_scale() {
  static const string_hash h("FLOOR_OFFSET_SCALE");
  return h;
}
const string_hash& name_use_render_scale() {
  static const string_hash h("FLOOR_OFFSET_USE_RENDER_SCALE");
  return h;
}
const string_hash& name_uses_render_scale() {
  static const string_hash h("FLOOR_OFFSET_USES_RENDER_SCALE");
  return h;
}
const string_hash& name_allow_manage() {
  static const string_hash h("ALLOW_MANAGE_STANDING");
  return h;
}
const string_hash& name_allow_adv() {
  static const string_hash h("ALLOW_ADV_STANDING");
  return h;
}
const string_hash& name_allow_swimming() {
  static const string_hash h("ALLOW_SWIMMING");
  return h;
}
const string_hash& name_simple() {
  static const string_hash h("SIMPLE_STANDING");
  return h;
}

// The registry: made by the first registration, freed with the last.
std::vector<standing_interface*>* g_registry = nullptr;
// Guards the pointer as well as the vector, since removing the last interface deletes the vector
// and sets the pointer to null.
recursive_lock g_registry_lock{};

// Adding is idempotent, because reset registers the interface both from the constructor and again
// from post_unmash.
void registry_add(standing_interface* si) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr) g_registry = new std::vector<standing_interface*>();
  if (std::find(g_registry->begin(), g_registry->end(), si) == g_registry->end()) g_registry->push_back(si);
}

// Tolerates an interface that is already gone, so release_members followed by the destructor
// removes it just once.
void registry_remove(standing_interface* si) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr) return;
  auto it = std::find(g_registry->begin(), g_registry->end(), si);
  if (it != g_registry->end()) g_registry->erase(it);
  if (g_registry->empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

// False for infinities, for NaN (both comparisons fail) and for magnitudes of 1e30 and up. The
// falling probe takes such a point as "no floor found".
bool finite_point(const vector3d& v) {
  auto ok = [](float f) { return f > -1e30f && f < 1e30f; };
  return ok(v.x) && ok(v.y) && ok(v.z);
}

// A zero vector comes back unchanged rather than being divided by its zero length.
vector3d normalised(const vector3d& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? v3_scale(v, 1.0f / l) : v;
}

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The surface sweep: how far down the normal the sphere goes, and the reach
// of its gather around the position (farther when forced).
constexpr float surface_sweep_length = 3.5f;
constexpr float surface_sweep_reach = 4.0f;
constexpr float surface_sweep_forced_reach = 7.0f;

// The owner's second flag word's bit 18 (not collidable): never managed.
constexpr uint32_t flags2_not_collidable = 0x40000u;

// The AI hooks are optional function pointers; with this one unset, no entity counts as having an
// AI core.
bool has_ai_core(const entity_base* e) { return interfaces_ai().has_ai_core != nullptr && interfaces_ai().has_ai_core(e); }
bool is_mission_tracked(const entity_base* e) { return (e->flags2 & entity_base::flags2_hero) != 0; }

// True for a ragdoll or for running prop physics. Such owners are measured by probe_body and keep
// their own velocity in frame_update.
bool runs_body_physics(const physical_interface* pi) {
  return pi != nullptr && (pi->get_biped_physics() != nullptr || pi->is_prop_physics_running());
}

// M with `up` as its up axis, keeping the facing (the old up axis serves as
// facing when the two are parallel within 0.01), re-orthonormalised.
void rebuild_with_up(matrix4x4& m, const vector3d& up_in) {
  const vector3d up = normalised(up_in);
  vector3d facing = po_axis(m, 2);
  if (std::fabs(std::fabs(dot(normalised(facing), up)) - 1.0f) < 0.01f) facing = po_axis(m, 1);
  // With up (0,1,0) and facing (0,0,1), x becomes (1,0,0) and z (0,0,1). A tilted facing is
  // flattened into the plane across up. Only the three axis rows are written here, so callers set
  // the position afterwards.
  vector3d x = normalised(v3_cross(up, facing));
  vector3d z = v3_cross(x, up);
  m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
  m.m[1][0] = up.x, m.m[1][1] = up.y, m.m[1][2] = up.z;
  m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
  po_orthonormalize(m);
}

// Places the owner at the world matrix m (set_abs_po converts it into the
// parent's frame for a parented owner).
void place_owner(entity_base* owner, const matrix4x4& m) { owner->set_abs_po(m); }

// The snap limit of the falling probe.
float snap_limit_of(uint32_t flags, bool forced, float snap_limit, const vector3d& v, bool water) {
  if (!water && (flags & standing_interface::flag_no_snap) != 0) return 0.0f;
  if (forced && snap_limit >= 0.0f) return snap_limit;
  if (v.y > 0.01f) return 0.0001f;
  if (!water && (flags & standing_interface::flag_was_standing) != 0) return 1.25f;
  return 0.2f;
}

// memcpy reads the value from a raw byte offset without relying on alignment or breaking the
// aliasing rules.
uint16_t read_u16(const uint8_t* b, uint32_t at) {
  uint16_t v;
  std::memcpy(&v, b + at, 2);
  return v;
}
float read_f32(const uint8_t* b, uint32_t at) {
  float v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// The hit as the face rule reads it, decoded from a static box leaf.
standing_floor_hit decode_hit(const floor_hit_record& rec) {
  standing_floor_hit h{};
  h.kind = 0;
  h.surface = -1;
  h.entity = rec.entity;
  h.point = rec.point;
  h.box_centre = vector3d(0, 0, 0);
  h.half_extents = vector3d(0, 0, 0);
  for (int32_t& f : h.face_surface) f = -1;
  // Without a leaf the kind stays 0 and the extents zero, for which surface_id_of_hit answers -1.
  if (rec.leaf == nullptr) return h;
  const uint8_t* b = static_cast<const uint8_t*>(rec.leaf);
  h.kind = b[0];
  h.box_centre = vector3d(read_f32(b, 20), read_f32(b, 24), read_f32(b, 28));
  // The low seven bits choose the layout: kinds 4 and 6 hold 16-bit extents, the others floats,
  // each at its own offset. The 16-bit values stay raw here and are scaled in surface_id_of_hit.
  switch (h.kind & 0x7f) {
    case 4:
      for (int i = 0; i < 3; ++i) h.half_extents_u16[i] = read_u16(b, 42 + 2 * i);
      break;
    case 6:
      for (int i = 0; i < 3; ++i) h.half_extents_u16[i] = read_u16(b, 58 + 2 * i);
      break;
    case 5:
      h.half_extents = vector3d(read_f32(b, 44), read_f32(b, 48), read_f32(b, 52));
      break;
    case 7:
    case 8:
    case 9:
      h.half_extents = vector3d(read_f32(b, 76), read_f32(b, 80), read_f32(b, 84));
      break;
    default:
      break;
  }
  // The six surface bytes, one per face.
  for (int i = 0; i < 6; ++i) h.face_surface[i] = b[32 + i];
  return h;
}

}  // namespace

// ---- life cycle ----

standing_interface::standing_interface() {
  // Has to precede reset, which masks the existing flags instead of assigning them.
  flags = 0;
  floor_normal = vector3d(0, 1, 0);
  floor_offset_scale = 0.0f;
  floor_offset_override = 0.0f;
  previous_floor_height = floor_height = no_floor_height;
  floor_offset = 0.0f;
  pad_60 = 0;
  reset();
  constructed = 1;
}

standing_interface::~standing_interface() {
  registry_remove(this);
  owner = nullptr;
}

void standing_interface::post_unmash() {
  actor_interface::post_unmash();
  reset();
}

void standing_interface::release_members() {
  registry_remove(this);
  owner = nullptr;
}

// Detaches the interface from its owner and returns it to the registry. The lock is zeroed in
// place, so no thread may hold it at this moment. Only the flags in kept_by_reset survive; the
// floor heights and the offset settings are not touched.
void standing_interface::reset() {
  constructed = 0;
  owner = nullptr;
  std::memset(&lock, 0, sizeof(lock));
  flags &= kept_by_reset;
  standing_parent = 0;
  surface_id = -1;
  hold_timer = 0.0f;
  registry_add(this);
}

bool standing_interface::get_num(string_hash name, float& out, uint32_t) {
  recursive_lock_guard guard(&lock);
  if (name == name_floor_offset_scale()) {
    out = floor_offset_scale;
    return true;
  }
  // The getter's USE spelling is not the setter's USES: asked by it, the
  // interface answers nothing and leaves its flags as they are.
  if (name == name_use_render_scale()) return false;
  if (name == name_allow_manage() || name == name_allow_swimming() || name == name_simple()) return true;
  return false;
}

bool standing_interface::set_num(string_hash name, float value, uint32_t) {
  recursive_lock_guard guard(&lock);
  if (name == name_floor_offset_scale()) {
    floor_offset_scale = value;
    return true;
  }
  if (name == name_uses_render_scale()) {
    // Set whatever the value is, unlike ALLOW_MANAGE_STANDING below, which follows its value.
    flags |= flag_uses_render_scale;
    return true;
  }
  if (name == name_allow_manage()) {
    set_bit(flag_allow_manage, value != 0.0f);
    return true;
  }
  if (name == name_allow_adv()) {
    flags |= flag_adv_standing;
    return true;
  }
  if (name == name_allow_swimming()) {
    set_bit(flag_allow_swimming, value != 0.0f);
    return true;
  }
  if (name == name_simple()) {
    set_bit(flag_simple, value != 0.0f);
    return true;
  }
  return false;
}

// ---- floor offset, timers, parent ----

float standing_interface::get_base_floor_offset() const {
  if (owner == nullptr) return 0.0f;
  return get_base_floor_offset(find_physical_interface(owner));
}

// Distance from the owner's origin down to its floor: a fixed 0.25 under body physics, the actor's
// own offset otherwise, and 0 for a non-actor or when there is no owner.
float standing_interface::get_base_floor_offset(const physical_interface* owners_physical) const {
  if (owner == nullptr) return 0.0f;
  if (runs_body_physics(owners_physical)) return 0.25f;
  return owner->is_actor() ? static_cast<actor*>(owner)->get_floor_offset() : 0.0f;
}

float standing_interface::get_floor_offset() {
  // The physical interface matters only to the base offset, so its lookup is skipped when an
  // override wins or there is no owner to ask.
  if (floor_offset_override > 0.0f || owner == nullptr) return get_floor_offset(nullptr);
  return get_floor_offset(find_physical_interface(owner));
}

// Besides returning the offset, this stores it in floor_offset, which
// standing_interface_floor_answers hands out later. Render scale applies to an override too: an
// override of 1.0 with a scale.y of 2.0 gives 2.0.
float standing_interface::get_floor_offset(const physical_interface* owners_physical) {
  floor_offset = floor_offset_override > 0.0f ? floor_offset_override : get_base_floor_offset(owners_physical);
  if ((flags & flag_uses_render_scale) != 0 && owner != nullptr && owner->is_entity()) {
    vector3d scale;
    static_cast<entity*>(owner)->get_render_scale(scale);
    floor_offset *= scale.y;
  }
  return floor_offset;
}

// Suspends probing for a time. manage_standing subtracts its dt before it tests the flag, so a
// hold of 0.05 with steps of 0.02 leaves 0.03, then 0.01, and the third call probes again. Zero or
// less ends the hold at once.
void standing_interface::set_hold_timer(float seconds) {
  recursive_lock_guard guard(&lock);
  hold_timer = seconds;
  set_bit(flag_held, seconds > 0.0f);
}

void standing_interface::clear_standing() {
  recursive_lock_guard guard(&lock);
  flags &= ~(flag_standing | flag_was_standing);
  // Zeroing the rest timer makes an unsettled body rest for 0.25 again before probe_body will look
  // for a floor.
  if (physical_interface* pi = find_physical_interface(owner)) pi->rest_timer = 0.0f;
}

// The parent is kept as a handle and resolved at each call, as the entity may have gone in the
// meantime; a handle that no longer resolves is forgotten here.
entity_base* standing_interface::get_standing_parent() {
  recursive_lock_guard guard(&lock);
  if (standing_parent == 0) return nullptr;
  entity_base* e = entity_base_from_handle(standing_parent);
  if (e == nullptr) standing_parent = 0;
  return e;
}

// Attaches the owner to e and records it, or with null undoes an earlier attachment. Without an
// owner nothing changes.
void standing_interface::set_standing_parent(entity_base* e) {
  recursive_lock_guard guard(&lock);
  if (owner == nullptr) return;
  if (e != nullptr) {
    owner->set_parent_rel(e);
    standing_parent = e->handle;
    return;
  }
  if (standing_parent != 0) {
    entity_base* old = entity_base_from_handle(standing_parent);
    // Detach only while the owner still hangs on the recorded entity. A parent given to it by
    // other code is left in place, and just the record is cleared.
    if (old != nullptr && owner->parent == old) owner->set_parent_rel(nullptr);
    standing_parent = 0;
  }
}

// ---- managing ----

void standing_interface::manage_standing(float dt, bool forced, float snap_limit) {
  recursive_lock_guard guard(&lock);
  // A surface id is valid only for the step that found it; a step that hits nothing leaves -1.
  surface_id = -1;
  if (hold_timer > 0.0f) {
    hold_timer -= dt;
    set_bit(flag_held, hold_timer > 0.0f);
  }
  flags &= ~flag_7;
  // Must come before any probe changes flag_standing, because the snap limits depend on whether
  // the owner stood in the step before.
  set_bit(flag_was_standing, (flags & flag_standing) != 0);
  entity_base* o = owner;
  if (o == nullptr) return;
  const bool managed = (flags & flag_allow_manage) != 0 && (flags & (flag_not_job_managed | flag_held)) == 0 &&
                       (o->flags2 & flags2_not_collidable) == 0;
  if (!managed) return;
  if ((o->flags2 & entity_base::flags2_animation_driven) != 0 && (flags & flag_manage_animation_driven) == 0) return;
  if (o->lacks_region()) return;

  physical_interface* pi = find_physical_interface(o);
  // Without a physical interface the owner counts as motionless, with gravity off and pointing
  // straight down.
  vector3d v(0, 0, 0), g(0, -1, 0);
  bool gravity_on = false;
  if (pi != nullptr) {
    pi->get_velocity(v);
    g = pi->gravity_direction;
    gravity_on = (pi->flags & physical_interface::flag_gravity) != 0;
  }
  const bool body = runs_body_physics(pi);

  // A resting AI actor out of view that its animation does not move is not probed.
  if (!body && !forced && (flags & flag_adv_standing) == 0 && !is_mission_tracked(o) && has_ai_core(o) &&
      o->is_culled() && (flags & flag_standing) != 0 && standing_parent == 0 && pi != nullptr &&
      v.length_squared() < 0.0001f && o->is_actor()) {
    const motion_record* m = static_cast<actor*>(o)->get_motion_record();
    if (m == nullptr || !m->active) return;
    // The threshold is on a squared length, so an animation step shorter than 0.01 counts as no
    // movement.
    const vector3d t = po_position(m->delta);
    if (t.length_squared() < 0.0001f) return;
  }
  if (!o->is_conglomerate()) return;
  if (interface_table_has_manip_obj(o) && !has_ai_core(o)) return;
  if (o->is_grenade()) return;
  // An owner carried by a parent that this interface did not set counts as standing without a
  // probe. For an AI owner, set_standing_parent(nullptr) only drops an outdated record here, since
  // the owner's parent differs from it.
  if (o->parent != nullptr && (standing_parent == 0 || o->parent != entity_base_from_handle(standing_parent))) {
    flags |= flag_standing;
    if (has_ai_core(o)) set_standing_parent(nullptr);
    return;
  }
  // Body physics is tested first, so no snapping probe moves an owner that the simulation is
  // driving.
  if (body) {
    probe_body(pi);
    return;
  }
  if ((flags & flag_adv_standing) != 0 && (flags & flag_adv_stand_test) != 0) {
    probe_floor_stand_test(dt, forced, snap_limit, pi, v, gravity_on, g);
    return;
  }
  if ((flags & flag_adv_standing) != 0 && (flags & flag_adv_surface_sweep) != 0) {
    probe_surface_sweep(dt, forced, snap_limit, pi, v, gravity_on, g);
    return;
  }
  // flag_force_snap counts only for the water and falling probes; the two probes above receive the
  // caller's own forced value.
  const bool forced2 = forced || (flags & flag_force_snap) != 0;
  if ((flags & flag_allow_swimming) != 0 ||
      (is_mission_tracked(o) && has_ai_core(o) && interfaces_ai().swimming_word != nullptr &&
       interfaces_ai().swimming_word(o) != 0)) {
    probe_water_surface(dt, forced2, snap_limit, pi, v, gravity_on, g);
    return;
  }
  // Advanced standing probes in every such step, a plain owner only while it falls with gravity
  // on. Forcing does not lift that condition: a plain owner that is not falling drops through to
  // the lines below and is marked as not standing.
  if ((flags & flag_adv_standing) != 0 || (pi != nullptr && gravity_on && v.y < 0.0f)) {
    probe_floor_falling(dt, forced2, snap_limit, pi, v, gravity_on, g);
    return;
  }
  flags &= ~flag_standing;
  if (has_ai_core(o)) set_standing_parent(nullptr);
}

// Repeats the cheap gates of manage_standing but leaves out flag_held on purpose: the hold timer
// runs down only inside manage_standing, so a held owner must still be called or its hold would
// not end.
bool standing_interface::wanted_by_frame_job() const {
  const entity_base* o = owner;
  if (o == nullptr) return false;
  if ((flags & flag_allow_manage) == 0 || (flags & flag_not_job_managed) != 0) return false;
  if ((o->flags2 & flags2_not_collidable) != 0) return false;
  if ((o->flags2 & entity_base::flags2_animation_driven) != 0 && (flags & flag_manage_animation_driven) == 0)
    return false;
  if ((o->flags & 1u) != 0) return false;
  return const_cast<entity_base*>(o)->get_primary_region() != nullptr;
}

void standing_interface::frame_update(float frame_seconds) {
  entity_base* o = owner;
  if (o == nullptr) return;
  // The owner's own time factor scales the step: 0.03 seconds at a factor of 0.5 manages 0.015.
  const float dt = frame_seconds * entity_time_frame_delta(o);
  manage_standing(dt, false, -1.0f);
  if ((flags & flag_standing) == 0) return;
  physical_interface* pi = find_physical_interface(o);
  if (pi == nullptr || runs_body_physics(pi)) return;
  vector3d v;
  pi->get_velocity(v);
  // Standing stops sideways drift but keeps the vertical speed, which the falling probe reads in
  // the next step to tell whether the owner is falling. Bodies under physics have returned above
  // and keep theirs.
  pi->set_velocity(vector3d(0.0f, v.y, 0.0f));
}

// Looks for a floor below the origin, and on success puts the owner r above it, at rest. With r
// 0.8, an origin at 10.9 and a floor at 10.0, the gap is 0.1; that is under 0.2, so a plain faller
// lands with its origin at 10.8.
void standing_interface::probe_floor_falling(float, bool forced, float snap_limit, physical_interface* pi,
                                             const vector3d& v, bool gravity_on, const vector3d& g) {
  entity_base* o = owner;
  const vector3d p = po_position(*o->world_po);
  const float r = std::max(get_floor_offset(), min_floor_offset);
  previous_floor_height = floor_height;
  floor_normal = po_axis(*o->world_po, 1);
  floor_hit_record rec{};
  uint8_t extra = 0;
  vector3d h = floor_query(p, floor_normal, o, &rec, &extra, r + 1.0f);
  set_bit(flag_floor_extra, extra != 0);
  bool have_hit = finite_point(h);
  if (!have_hit) {
    floor_normal = po_axis(*o->world_po, 1);
    h = (flags & flag_standing) != 0 ? v3_sub(p, v3_scale(floor_normal, r)) : vector3d(-10000, -10000, -10000);
  } else {
    surface_id = surface_id_of_hit(decode_hit(rec));
  }
  const float gap = v3_sub(h, p).length() - r;
  floor_height = h.y;
  const float limit = snap_limit_of(flags, forced, snap_limit, v, false);
  if (!standing_snap_decision(flags, h.y, floor_normal.y, gap, limit, forced, snap_limit, gravity_on, dot(v, g))) {
    flags &= ~flag_standing;
    if (has_ai_core(o)) set_standing_parent(nullptr);
    return;
  }
  matrix4x4 m = *o->world_po;
  if ((flags & flag_adv_standing) != 0) {
    // A mission-tracked owner is realigned at the slightest tilt; others tolerate a dot of 0.9999,
    // about 0.8 degrees, which spares them constant small rotations.
    const float limit_dot = is_mission_tracked(o) ? 1.0f : 0.9999f;
    if (dot(po_axis(m, 1), floor_normal) < limit_dot) rebuild_with_up(m, floor_normal);
  }
  // Uses the up axis of m after any rebuild, so the offset runs along the new up direction.
  po_set_position(m, v3_add(h, v3_scale(po_axis(m, 1), r)));
  place_owner(o, m);
  if (pi != nullptr) {
    pi->reset_pendulum_lengths();
    // Speed gathered while falling, and any change still pending, would otherwise push the owner
    // off the spot where it was just placed.
    pi->set_velocity(vector3d(0, 0, 0));
    pi->pending_velocity_change = vector3d(0, 0, 0);
  }
  flags |= flag_standing;
  // Standing kept up through a miss has no entity below it, so the parent is dropped.
  if (has_ai_core(o)) set_standing_parent(have_hit ? entity_base_from_handle(rec.entity) : nullptr);
}

// The pure decision behind the falling probe. Plain standing needs a floor normal above 0.7 in y,
// which is a slope under about 45 degrees, and a gap below limit; forcing without a snap limit
// waives the gap test. Advanced standing ignores both the slope and limit.
bool standing_snap_decision(uint32_t flags, float floor_y, float normal_y, float gap, float limit, bool forced,
                            float snap_limit, bool gravity_on, float v_dot_g) {
  if ((flags & standing_interface::flag_adv_standing) == 0) {
    if (floor_y <= -10000.0f || normal_y <= 0.7f) return false;
    if ((!forced || snap_limit >= 0.0f) && gap >= limit) return false;
    return true;
  }
  // This cap also binds forced calls: without a snap limit they accept gaps from above -100 up to
  // 10, not 100.
  if (!(floor_y > -10000.0f && gap < 10.0f)) return false;
  if (forced) return std::fabs(gap) < (snap_limit < 0.0f ? 100.0f : snap_limit);
  if (!gravity_on) return gap < 1.0f;
  // Motion along gravity is required: a velocity of (0,-2,0) with gravity (0,-1,0) gives 2 and may
  // land, while a jump gives a negative value and is refused.
  return gap < 0.25f && v_dot_g > 0.0f;
}

void standing_interface::probe_floor_stand_test(float dt, bool forced, float snap_limit, physical_interface* pi,
                                                const vector3d& v, bool gravity_on, const vector3d& g) {
  // A mission-tracked conglomerate is declared standing with no floor query, so its surface id
  // stays -1 and its floor height keeps the older value.
  if (owner->is_conglomerate() && is_mission_tracked(owner)) {
    flags |= flag_standing;
    return;
  }
  probe_floor_falling(dt, forced, snap_limit, pi, v, gravity_on, g);
}

void standing_interface::probe_surface_sweep(float dt, bool forced, float snap_limit, physical_interface* pi,
                                             const vector3d& v, bool gravity_on, const vector3d& g) {
  entity_base* o = owner;
  if (!(o->is_conglomerate() && is_mission_tracked(o))) {
    probe_floor_falling(dt, forced, snap_limit, pi, v, gravity_on, g);
    return;
  }
  // Unless forced, an owner whose player interface has its mode flag set
  // is left as it is.
  if (!forced) {
    const player_interface* player = player_interface_of(o);
    if (player != nullptr && player->get_mode_flag()) return;
  }
  previous_floor_height = floor_height;
  // The sweep runs against the owner's own up axis rather than the world's, so it can follow walls
  // and ceilings as well as floors.
  floor_normal = normalised(po_axis(*o->world_po, 1));
  // The call also refreshes the cached floor_offset, which standing_interface_floor_answers reads.
  const float r = std::max(get_floor_offset(), min_floor_offset);
  (void)r;
  const vector3d p = po_position(*o->world_po);
  // The world's character sphere swept 3.5 down the normal, over what lies
  // within its reach of the position.
  const float radius = world_character_radius;
  const floor_entity_filter entities(o);
  sphere_sweep_contact contact;
  if (!sphere_sweep(p, v3_sub(p, v3_scale(floor_normal, surface_sweep_length)), radius,
                    forced ? surface_sweep_forced_reach : surface_sweep_reach, &entities, floor_static_filter(),
                    contact)) {
    flags &= ~flag_standing;
    if (has_ai_core(o)) set_standing_parent(nullptr);
    return;
  }
  const vector3d c = contact.point;
  floor_normal = contact.normal;
  const float gap = v3_sub(c, p).length() - radius;
  const float limit = (forced && snap_limit >= 0.0f) ? snap_limit : ((flags & flag_was_standing) != 0 ? 1.25f : 0.2f);
  if (gap < limit) {
    matrix4x4 m = *o->world_po;
    vector3d up = po_axis(m, 1);
    // Turns only three tenths of the way per step, so that corners are rounded smoothly. From up
    // (0,1,0) towards a wall normal of (1,0,0) the blend is (0.3,0.7,0), a turn of about 23
    // degrees. Above a dot of 0.999 the up axis is left as it is.
    if (dot(up, floor_normal) < 0.999f) up = normalised(v3_add(up, v3_scale(v3_sub(floor_normal, up), 0.3f)));
    rebuild_with_up(m, up);
    po_set_position(m, v3_add(c, v3_scale(po_axis(*o->world_po, 1), radius)));
    o->set_abs_po(m);
  }
  flags |= flag_standing;
}

void standing_interface::probe_water_surface(float, bool forced, float snap_limit, physical_interface* pi,
                                             const vector3d& v, bool, const vector3d&) {
  entity_base* o = owner;
  auto not_standing = [&] {
    flags &= ~flag_standing;
    set_standing_parent(nullptr);
  };
  if (!has_ai_core(o)) {
    not_standing();
    return;
  }
  const bool keep = o->is_hero() ||
                    (interfaces_ai().keep_at_water_level != nullptr && interfaces_ai().keep_at_water_level(o) != 0);
  // With no water hook the level is -10000, which fails the height test below and ends as not
  // standing.
  const float level = interfaces_ai().water_level != nullptr ? interfaces_ai().water_level(o) : -10000.0f;
  const vector3d p = po_position(*o->world_po);
  // The origin floats 0.48 below the surface: a level of 10 puts it at 9.52. An owner deeper than
  // that has a negative gap, so it is lifted from any depth, while one above must be within the
  // limit.
  const float s = level - 0.48f;
  const float gap = p.y - s;
  const float limit = snap_limit_of(flags, forced, snap_limit, v, true);
  if (s > -10000.0f && keep && ((forced && snap_limit < 0.0f) || gap < limit)) {
    matrix4x4 m = *o->world_po;
    if (dot(po_axis(m, 1), vector3d(0, 1, 0)) < 0.99f) rebuild_with_up(m, vector3d(0, 1, 0));
    po_set_position(m, vector3d(p.x, s, p.z));
    place_owner(o, m);
    if (pi != nullptr) {
      pi->reset_pendulum_lengths();
      // The owner has been placed by now, but it stands only if it is not moving up faster than
      // 1.0 and has no gravity delay left. Only downward speed is cancelled, so a gentle rise goes
      // on.
      if (v.y <= 1.0f && pi->pending_velocity_change.y <= 1.0f && pi->gravity_delay <= 0.0f) {
        flags |= flag_standing;
        if (pi->velocity.y < 0.0f) pi->velocity.y = 0.0f;
        if (pi->pending_velocity_change.y < 0.0f) pi->pending_velocity_change.y = 0.0f;
        return;
      }
    }
  }
  not_standing();
}

// Reports whether a fallen body has come to rest near a floor; it does not move the owner. pi must
// not be null, which manage_standing ensures through runs_body_physics.
void standing_interface::probe_body(physical_interface* pi) {
  set_standing_parent(nullptr);
  flags &= ~flag_standing;
  const ragdoll* rd = pi->get_biped_physics();
  const bool settled = rd != nullptr && pi->is_biped_physics_settled(false);
  // Either the ragdoll reports itself settled or the body has rested for 0.25; until then it
  // remains not standing, as cleared above.
  if (!settled && pi->rest_timer < 0.25f) return;
  entity_base* o = owner;
  vector3d p = po_position(*o->world_po);
  // A body's pelvis lies where the ragdoll fell; the origin may have stayed.
  if (o->is_conglomerate()) {
    static const string_hash pelvis("BIP01 PELVIS");
    auto* c = static_cast<conglomerate*>(o);
    const int16_t i = c->find_member_index(pelvis.value);
    vector3d at;
    if (i != member_index_none && c->get_member_abs_position(i, at)) p = at;
  }
  previous_floor_height = floor_height;
  floor_hit_record rec{};
  uint32_t hit_entity = 0;
  floor_height = floor_height_query(p, &floor_normal, o, &rec, &hit_entity, 6.0f, 0);
  // A surface too steep to lie on is treated as no floor at all.
  if (floor_height > no_floor_height && floor_normal.y <= 0.7f) floor_height = no_floor_height;
  if (floor_height != no_floor_height) {
    // Heights more than 10 above the body or below -10010 are discarded, so the surface id is
    // taken only from a plausible hit.
    if (floor_height > p.y + 10.0f || floor_height < -10010.0f)
      floor_height = no_floor_height;
    else
      surface_id = surface_id_of_hit(decode_hit(rec));
  }
  // The offset as it is now (0.25 under body physics, or the override), not
  // the one cached by the last snapping probe.
  if (floor_height > no_floor_height && (p.y - get_floor_offset()) - floor_height < 0.5f) flags |= flag_standing;
}

// Finds the box face that was hit by dividing the offset from the centre by the half extent on
// each axis; the largest ratio wins. Kind 15 carries its surface directly.
int32_t standing_interface::surface_id_of_hit(const standing_floor_hit& hit) {
  if (hit.kind == 15) return hit.surface;
  vector3d e(0, 0, 0);
  switch (hit.kind & 0x7f) {
    case 4:
    case 6: {
      // Maps the 16-bit range onto 0 to 70, so 65535 is a half extent of 70.
      const float k = 70.0f / 65535.0f;
      e = vector3d(hit.half_extents_u16[0] * k, hit.half_extents_u16[1] * k, hit.half_extents_u16[2] * k);
      break;
    }
    case 5:
    case 7:
    case 8:
    case 9:
      e = hit.half_extents;
      break;
    default:
      break;
  }
  const vector3d d = v3_sub(hit.point, hit.box_centre);
  // An axis with no extent cannot say which face was hit: it never dominates.
  const float r[3] = {e.x > 0.0f ? d.x / e.x : 0.0f, e.y > 0.0f ? d.y / e.y : 0.0f, e.z > 0.0f ? d.z / e.z : 0.0f};
  const bool usable[3] = {e.x > 0.0f, e.y > 0.0f, e.z > 0.0f};
  int best = -1;
  for (int i = 0; i < 3; ++i) {
    if (!usable[i]) continue;
    if (best < 0 || std::fabs(r[i]) > std::fabs(r[best])) best = i;
  }
  if (best < 0) return -1;
  // Faces are numbered +x, -x, +y, -y, +z, -z. For half extents (2,1,2) and an offset of
  // (0.5,1,0.3) the ratios are 0.25, 1 and 0.15, which gives face 2; with y at -1 it would be face
  // 3.
  const int face = best * 2 + (r[best] > 0.0f ? 0 : 1);
  return hit.face_surface[face];
}

// Runs one step outside the frame update with a constant 0.01, which also comes off a running hold
// timer.
void standing_update_fixed_step(standing_interface* si, bool forced, float snap_limit) {
  if (si != nullptr) si->manage_standing(0.01f, forced, snap_limit);
}

// ---- registry and lookups ----

std::vector<standing_interface*>* standing_interface_registry() { return g_registry; }
recursive_lock& standing_interface_registry_lock() { return g_registry_lock; }
// The copy can be walked without holding the registry lock. It holds plain pointers and does not
// keep the interfaces alive.
std::vector<standing_interface*> standing_interface_registry_copy() {
  recursive_lock_guard guard(&g_registry_lock);
  return g_registry != nullptr ? *g_registry : std::vector<standing_interface*>();
}

standing_interface* find_standing_interface(const entity_base* e) {
  if (e == nullptr) return nullptr;
  generic_interface* g = entity_get_interface(e, interface_type_standing);
  return g != nullptr ? static_cast<standing_interface*>(g) : nullptr;
}

standing_interface* create_standing_interface_on_demand(entity_base* e) {
  return static_cast<standing_interface*>(interface_table_get_or_create(
      e, interface_type_standing, []() -> generic_interface* { return new standing_interface(); }));
}

// An entity without the interface answers 0, the same as one with no flag set.
uint32_t standing_interface_flags_of(const entity_base* e) {
  standing_interface* si = find_standing_interface(e);
  if (si == nullptr) return 0u;
  recursive_lock_guard guard(&si->lock);
  return si->flags;
}

entity_base* standing_interface_parent_of(entity_base* e) {
  standing_interface* si = find_standing_interface(e);
  return si != nullptr ? si->get_standing_parent() : nullptr;
}

// Standing is cleared before the parent is dropped. Management itself stays enabled, so a later
// step may find a floor again.
void standing_interface_release(entity_base* e) {
  standing_interface* si = find_standing_interface(e);
  if (si == nullptr) return;
  si->clear_standing();
  si->set_standing_parent(nullptr);
}

void standing_interface_floor_answers(phys_interface_services& cs) {
  cs.standing_facts = [](entity_base* e, capsule_standing_facts* out) -> bool {
    standing_interface* si = find_standing_interface(e);
    if (si == nullptr) return false;
    // One lock covers the three reads, so they belong to the same state. The offset is the cached
    // one, not computed afresh; when the answer is false, out is left untouched.
    recursive_lock_guard guard(&si->lock);
    out->floor_offset = si->floor_offset;
    out->surface = si->floor_normal;
    out->standing = (si->flags & standing_interface::flag_standing) != 0;
    return true;
  };
}
