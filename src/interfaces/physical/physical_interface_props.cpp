/*
 * Turns the entity behind a physical interface into a rigid-body prop or a ragdoll and back,
 * pushes it, and runs its step each frame. A start swaps the interface's driver and a stop puts
 * the basic one back, so pushes go through whichever driver is current. The flags, the driver, the
 * prop record and the ragdoll pointer are shared by these paths and must change together, under
 * the physics lock for starts and stops. The frame step also ends what was started: a ragdoll
 * whose owner may not be simulated, and a prop whose record has lost its bodies.
 */
#include "interfaces/physical/physical_interface_props.h"
#include "interfaces/base/interfaces_world.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/standing_interface.h"
#include "physics/collision_geometry.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/rigid_body_event.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "physics/game/ragdoll/ragdoll_physics.h"


namespace {

constexpr uint32_t owner_flags2_has_body = 0x100;        // entity_flags2_has_body
constexpr uint32_t owner_flags2_not_collidable = 0x40000;
// An owner below -1000 is stopped and put at -999, which is above the threshold, so the next step
// does not catch it again.
constexpr float out_of_world_height = -1000.0f;
constexpr float out_of_world_hold = -999.0f;

// The fourth component is 0 for points as well as for velocities; the ballistic targets below are
// passed this way too.
vector4 v4(const vector3d& v) { return vector4(v.x, v.y, v.z, 0.0f); }

// Both stop paths call this before they destroy the record or the ragdoll, while the bodies still
// exist.
void release_pendulum_constraints(physical_interface* pi) {
  if (pi->pendulums == nullptr) return;
  pendulum_lock_scope lock;
  for (pendulum* p : pi->pendulums->dynamic_list())
    if (p != nullptr) p->release_constraints(pi);
}

void reset_owner_motion(entity_base* owner) {
  if (actor* a = owner != nullptr && owner->is_actor() ? static_cast<actor*>(owner) : nullptr) a->reset_motion();
}

// A conglomerate with at least one member, or a mesh or hull body.
bool can_become_prop(entity_base* owner) {
  // A conglomerate whose children all belong to another owner falls through to the geometry test
  // below.
  if (owner->is_conglomerate() && owner->first_child != nullptr) {
    for (entity_base* c = owner->first_child; c != nullptr; c = c->next_sibling)
      if (c->get_conglom_owner() == owner) return true;
  }
  collision_geometry* g = owner->get_colgeom();
  const uint32_t kind = g != nullptr ? g->get_geometry_kind() : 0;
  return kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull;
}

// The velocity of the entity an actor stands on, carried into a jump off it.
bool platform_velocity(entity_base* platform, vector3d& out) {
  physical_interface* pi = find_physical_interface(platform);
  // Looks one level up only: a platform without an interface of its own borrows its direct
  // parent's velocity.
  if (pi == nullptr && platform->parent != nullptr) pi = find_physical_interface(platform->parent);
  if (pi != nullptr) {
    pi->get_velocity(out);
    return true;
  }
  if (!platform->is_actor()) return false;
  actor* a = static_cast<actor*>(platform);
  // Without an interface the velocity is estimated from how far the actor has moved since its
  // motion record last reset. Moving from x 2.0 to 2.1 in a frame of 0.05 seconds gives 2 units
  // per second.
  if (!a->is_motion_active() || platform->world_po == nullptr) return false;
  const float dt = interfaces_game().frame_seconds();
  if (!(dt > 0.0f)) return false;
  vector3d at_reset;
  platform->get_abs_position(at_reset);  // for such an actor: where its motion record last reset
  const matrix4x4& po = *platform->world_po;
  out = vector3d((po.m[3][0] - at_reset.x) / dt, (po.m[3][1] - at_reset.y) / dt, (po.m[3][2] - at_reset.z) / dt);
  return true;
}

// A held value decays after its hold time: halved every half-life, gone
// below 0.2.
void decay_held_value(float& value, float& hold, float half_life, float dt) {
  // The frame that uses up the hold does not decay the value, and the overshoot is not carried
  // over: a hold of 0.01 with a dt of 0.1 becomes -0.09, and halving starts on the next call.
  if (hold > 0.0f) {
    hold -= dt;
    return;
  }
  if (!(value > 0.0f)) return;
  // With a half-life of 0.5 and steps of 0.5, a value of 1 goes to 0.5, 0.25 and 0.125, and the
  // last is cut to 0. A half-life of 0 is tested first to avoid dividing by it.
  value = half_life > 0.0f ? value * std::pow(0.5f, dt / half_life) : 0.0f;
  if (value < 0.2f) value = 0.0f;
}

}  // namespace

// ---- props ----

void physical_interface::start_prop_physics(const vector3d& velocity_in, float scalar, bool option_a, bool option_b,
                                            bool option_c, uint32_t extra) {
  physics_lock_scope lock;
  // Both refusals come before anything is changed, so a blocked or unsuitable owner keeps its
  // flags, driver and standing state.
  if ((flags & flag_auto_prop_blocked) != 0 || owner == nullptr) return;
  if (!can_become_prop(owner)) return;
  standing_interface_release(owner);
  flags |= flag_enabled;
  set_gravity_enabled(true);

  // Option a alone gives 12, b alone 1, both 13. Option c switched off adds 16, and
  // flag_prop_options adds 16, 32 and 64 whatever c says: b and c with that flag make 1 + 16 + 32
  // + 64 = 113.
  uint32_t options = 0;
  if (option_a) options = 12;
  if (option_b) options = option_a ? 13 : 1;
  if (!option_c || (flags & flag_prop_options) != 0) options |= 16;
  if ((flags & flag_prop_options) != 0) options |= 32 | 64;

  // The extra word means nothing to the physics world's start: no reference
  // position is handed over.
  (void)extra;
  const vector4 v = v4(velocity_in);
  // The earlier record is remembered because only a first start may switch the driver. The switch
  // hands the interface's velocity to the body, and on a restart that would overwrite the motion
  // the body already has.
  phys_entity_record* had = prop_record;
  prop_record = phys_entity_start(owner, options, &v, scalar, nullptr);
  if (had == nullptr && prop_record != nullptr) set_driver(physical_interface_driver_prop::instance());
  flags |= flag_prop_started;
}

// Works on the interface's own record or, failing that, on the one the physics world maps to the
// owner, so bodies started on the entity directly go too. With keep_state the enabled flag, the
// velocity and the actor's motion record are left alone.
void physical_interface::stop_prop_physics(bool keep_state) {
  pendulum_physics_lock_scope physics;
  const bool held = prop_record != nullptr;
  phys_entity_record* record = held ? prop_record : (owner != nullptr ? phys_entity_map_find(owner) : nullptr);
  if (record != nullptr) {
    // The driver is switched while the record still exists, and only if this interface held it; a
    // record found through the map did not come with a prop driver.
    if (held) set_driver(physical_interface_driver_basic::instance());
    release_pendulum_constraints(this);
    phys_entity_record_destroy(record);
    prop_record = nullptr;
  }
  flags &= ~flag_prop_started;
  if (!keep_state) {
    flags &= ~flag_enabled;
    reset_owner_motion(owner);
    // The zero vector makes cancel_velocity clear the velocity, the pending change and the spin at
    // once.
    cancel_velocity(vector3d(0, 0, 0), true);
  }
}

// ---- ragdolls ----

bool physical_interface::start_biped_physics() {
  if ((flags & flag_biped_not_allowed) != 0 || owner == nullptr) return false;
  physics_lock_scope lock;
  if ((flags & flag_biped_running) == 0) {
    bool room = true;
    {
      recursive_lock_guard guard(&physical_interface_ragdoll_lock());
      physical_interface_registry_lists* reg = physical_interface_registry();
      if (reg != nullptr && reg->ragdolls.size() >= physical_ragdoll_limit) {
        // The list is copied because stopping a ragdoll removes it from the registry's list during
        // the loop. One eviction is enough: 16 running become 15.
        const std::vector<physical_interface*> running = reg->ragdolls;
        for (physical_interface* other : running) {
          if ((other->flags & flag_ragdoll_protected) != 0) continue;
          other->stop_biped_physics(false);
          break;
        }
        // Counted again because every running ragdoll may be protected; then nothing was stopped
        // and this start gets no ragdoll.
        room = reg->ragdolls.size() < physical_ragdoll_limit;
      }
    }
    if (room) {
      // The owner is taken off its locomotion, its platform and its parent before the ragdoll is
      // built. These steps stay in effect even if the skeleton is then refused.
      interfaces_ai().stop_locomotion(owner);
      standing_interface_release(owner);
      owner->set_parent(nullptr);
      set_gravity_enabled(true);
      ragdoll* r = ragdoll_create(owner);
      // A skeleton the physics cannot build keeps its animation.
      if (r != nullptr) {
        ragdoll_ = r;
        flags |= flag_biped_running;
        physical_interface_registry_add_ragdoll(this);
        ragdoll_callback.add(owner->handle, event_id::COLLIDE_RAGDOLL, ragdoll_on_collide, 0);
      }
    }
  }
  // In every allowed case a new biped driver takes the current velocity
  // (to the ragdoll's bodies when one runs).
  if (driver == nullptr || !driver->owns_velocity()) {
    // Read before the switch and written back after it, so the change of driver does not lose the
    // motion. A second start finds a driver that owns the velocity and skips this.
    vector3d v;
    get_velocity(v);
    set_driver(physical_interface_driver_biped::create());
    driver->set_velocity(this, v);
  }
  // Reports whether a ragdoll runs, not whether the driver changed: a refused start returns false
  // but may still have set a biped driver.
  return (flags & flag_biped_running) != 0;
}

// The velocity survives this stop whatever keep_state says, unlike in stop_prop_physics;
// keep_state here decides only whether the actor's motion record is reset.
void physical_interface::stop_biped_physics(bool keep_state) {
  pendulum_physics_lock_scope physics;
  if ((flags & flag_biped_running) == 0) {
    // A biped driver without a ragdoll (the start was refused) goes too.
    if (driver != nullptr && driver->owns_velocity()) set_driver(physical_interface_driver_basic::instance());
    return;
  }
  set_driver(physical_interface_driver_basic::instance());
  physical_interface_registry_remove_ragdoll(this);
  release_pendulum_constraints(this);
  vector3d v;
  // Read before the ragdoll is destroyed and set again afterwards, so the entity moves on as the
  // ragdoll did: a first body at (1, 2, 3) leaves the interface at (1, 2, 3).
  get_velocity(v);
  flags &= ~flag_biped_running;
  ragdoll_destroy(ragdoll_);
  ragdoll_ = nullptr;
  set_velocity(v);
  if (!keep_state) reset_owner_motion(owner);
  if (owner != nullptr) ragdoll_callback.remove(owner->handle, event_id::COLLIDE_RAGDOLL);
  // The weapon trigger goes with the ragdoll; the radii are not used when switching off.
  set_biped_physics_is_weapon(false, 2.5f, 5.0f);
}

namespace {

// A ragdoll hit at least this hard hurts what it hits.
constexpr float ragdoll_hurts_above = 5.0f;
constexpr int32_t ragdoll_hit_reaction = 8;
constexpr int32_t ragdoll_hit_kind = 2;
constexpr int32_t ragdoll_hit_zone = 10;
// A manipulable object not at rest has this bit of its flags clear.
constexpr uint32_t manip_flag_resting = 0x1;

}  // namespace

void ragdoll_on_collide(event* e, uint32_t, uint32_t) {
  // The class check must precede the cast, since the callback is handed a plain event.
  if (e == nullptr || !e->is_a(rigid_body_event::mash_class_hash)) return;
  const auto* contact = static_cast<const rigid_body_event*>(e);
  entity_base* a = entity_base_from_handle(contact->handle_a);
  entity_base* b = entity_base_from_handle(contact->handle_b);
  if (a == nullptr || b == nullptr) return;
  const vector3d v(contact->velocity_a[0] - contact->velocity_b[0], contact->velocity_a[1] - contact->velocity_b[1],
                   contact->velocity_a[2] - contact->velocity_b[2]);
  const vector3d n(contact->normal[0], contact->normal[1], contact->normal[2]);
  const float speed = v.length();
  // The normal is not assumed to have unit length. Speed 10 along x against a normal of (-1, 0, 0)
  // gives 10 + 1 = 11, and 5.5 along a normal of (1, 0, 0) gives 4.5. A contact with almost no
  // speed uses the normal's length, which also avoids the division.
  const float impact = speed > 0.0001f ? speed - vector3d_dot(v3_scale(v, 1.0f / speed), n) : n.length();
  if (interface_table_has_manip_obj(b)) {
    auto* m = static_cast<manip_obj_interface*>(entity_get_interface(b, interface_type_manip_obj));
    // A held or moving object takes the hit at any strength and the function ends here. One that
    // is free and resting goes on to the damage test.
    if (m->holder != 0 || (m->manip_flags & manip_flag_resting) == 0) {
      m->on_impact(a, contact, n, impact, true);
      return;
    }
  }
  // An impact of exactly 5 does not hurt.
  if (!(impact > ragdoll_hurts_above) || b->is_vehicle()) return;
  damage_interface* d = damage_interface_of(b);
  if (d == nullptr) return;
  const vector3d from = entity_abs_position(a);
  vector3d dir = v3_sub(entity_abs_position(b), from);
  const float l = dir.length();
  // Two entities at the same position leave the direction at zero instead of dividing by a zero
  // length.
  if (l > 0.0f) dir = v3_scale(dir, 1.0f / l);
  // The damage amount is 1 however hard the hit was; the relative velocity is passed along
  // separately.
  d->apply_damage(a, nullptr, 1, ragdoll_hit_reaction, ragdoll_hit_kind, nullptr, nullptr, from, dir, 0, string_hash(),
                  v, ragdoll_hit_zone, 0, nullptr, 0);
}

void physical_interface::set_biped_physics_is_weapon(bool on, float inner_radius, float outer_radius) {
  physics_lock_scope lock;
  // A trigger is a handle-bearing object of its own, not an entity.
  keld_base* trigger = weapon_trigger != 0 ? entity_from_handle(weapon_trigger) : nullptr;
  if (on) {
    // A live trigger is kept as it is, even if other radii are asked for. A handle that no longer
    // resolves counts as none, so a new trigger is made over it.
    if (trigger != nullptr || owner == nullptr) return;
    weapon_trigger = interfaces_game().create_weapon_trigger(owner, inner_radius, outer_radius);
    // The callback learns whose sphere it is from its data word.
    if (weapon_trigger != 0)
      weapon_trigger_callback.add(weapon_trigger, event_id::ENTER, interfaces_game().weapon_trigger_entered,
                                  owner->handle);
    return;
  }
  // The callback is removed even when the trigger itself is already gone. The handle is cleared
  // last because both calls need it.
  if (weapon_trigger_callback.callback_id != 0) weapon_trigger_callback.remove(weapon_trigger, event_id::ENTER);
  if (trigger != nullptr) interfaces_game().delete_weapon_trigger(weapon_trigger);
  weapon_trigger = 0;
}

bool physical_interface::has_knockdown_sphere() const {
  return weapon_trigger != 0 && entity_from_handle(weapon_trigger) != nullptr;
}

// ---- forces ----

namespace {

// Steps 1, 3 and 4 of a push around the driver's own step 2.
template <class Push>
void push(physical_interface* pi, const vector3d& x, bool forced, Push&& driver_step) {
  entity_base* owner = pi->owner;
  if (owner == nullptr) return;
  // An owner in limbo or without a primary region ignores a push unless it is forced.
  if (!forced && ((owner->flags & entity_base::flag_in_limbo) != 0 || owner->get_primary_region() == nullptr)) return;
  driver_step();
  // A negative product means a push against gravity. With gravity along (0, -1, 0), a push of (0,
  // 5, 0) gives -5 and leaves the platform, while (2, 0, 0) gives 0 and does not.
  if (vector3d_dot(x, pi->gravity_direction) < 0.0f && owner->is_actor() &&
      interfaces_ai().ai_core_region_state(owner) != 0) {
    entity_base* parent = standing_interface_parent_of(owner);
    // Standing on a member counts as standing on its conglomerate, whose velocity is the one to
    // carry over.
    if (parent != nullptr && parent->is_member()) {
      if (entity_base* g = parent->get_conglom_owner()) parent = g;
    }
    vector3d carried;
    if (parent != nullptr && platform_velocity(parent, carried)) {
      // The platform's vertical speed is dropped, so it does not alter the height of the jump: a
      // push of (0, 5, 0) from a platform moving at (3, 1, 4) totals (3, 5, 4).
      carried.y = 0.0f;
      pi->driver->add_velocity_change(pi, carried);
    }
    // Released after the platform has been read, because the standing parent is how it was found.
    standing_interface_release(owner);
  }
  pi->rest_timer = 0.0f;
}

}  // namespace

void physical_interface::apply_force(const vector3d& x, bool forced) {
  push(this, x, forced, [&] { driver->add_velocity_change(this, x); });
}

void physical_interface::apply_force_at_pos(const vector3d& force, bool forced, const vector3d& position,
                                            float scale) {
  push(this, force, forced, [&] { driver->apply_force_at(this, force, position, scale); });
}

void physical_interface::cancel_velocity(const vector3d& d, bool forced) {
  // A direction shorter than 0.01 counts as zero and stops everything, forced or not.
  if (vector3d_dot(d, d) < 0.0001f) {
    set_velocity(vector3d(0, 0, 0));
    pending_velocity_change = vector3d(0, 0, 0);
    angular_velocity = vector3d(0, 0, 0);
    return;
  }
  vector3d n = d;
  n.normalize();
  vector3d v;
  get_velocity(v);
  const float c = vector3d_dot(v, n);
  // Takes out the part along n and keeps the rest: (1, 3, 0) cancelled along (0, 1, 0) becomes (1,
  // 0, 0). Motion against n has a negative c and is removed only when forced.
  if (forced || c > 0.0f) set_velocity(vector3d(v.x - n.x * c, v.y - n.y * c, v.z - n.z * c));
  // The pending change is judged by its own product, so it may be kept while the velocity is cut,
  // or the reverse.
  const vector3d& p = pending_velocity_change;
  const float c2 = vector3d_dot(p, n);
  if (forced || c2 > 0.0f) pending_velocity_change = vector3d(p.x - n.x * c2, p.y - n.y * c2, p.z - n.z * c2);
  angular_velocity = vector3d(0, 0, 0);
}

void physical_interface::set_ballistic_target(const vector3d& point) {
  physics_lock_scope lock;
  // A prop takes precedence, and only its first body is launched. With a record but no body
  // nothing happens, and a ragdoll is not looked for.
  if (prop_record != nullptr) {
    phys_body_record* first = prop_record->first;
    if (first != nullptr && first->body != nullptr) {
      rigid_body* bodies[1] = {first->body};
      float distance_squared = 0.0f;
      phys_bodies_launch_toward(bodies, 1, v4(point), distance_squared);
    }
    return;
  }
  if (ragdoll* r = get_biped_physics()) ragdoll_request_launch(r->physics, v4(point));
}

// ---- the per-frame body step ----

void physical_interface::update_body_physics(float dt) {
  // Taken before this step can cancel anything, so it holds the velocity the frame began with.
  get_velocity(last_velocity);
  decay_held_value(impact_value, impact_hold_time, impact_half_life, dt);
  if (limb_values != nullptr) {
    std::vector<float>* a = limb_values->arrays;
    // The three arrays are the values, their hold times and their half-lives, matched by index.
    // The shortest one sets the count, and at most 10 entries are handled.
    const size_t n = std::min({a[0].size(), a[1].size(), a[2].size(), size_t(10)});
    for (size_t i = 0; i < n; ++i) decay_held_value(a[0][i], a[1][i], a[2][i], dt);
  }
  if (owner == nullptr) return;

  const uint32_t ai = interfaces_ai().ai_core_region_state(owner);
  const bool stops =
      ((owner->flags2 & entity_base::flags2_animation_driven) != 0 && (flags & flag_run_when_animation_driven) == 0) ||
      (owner->flags2 & owner_flags2_not_collidable) != 0 ||
      (ai != 0 && ((owner->flags & entity_base::flag_visible) == 0 ||
                   (owner->flags2 & entity_base::flags2_suspended) != 0)) ||
      (owner->lacks_region() && ai == 2);
  if (stops) {
    // The ragdoll stop restores its velocity to the interface, so the cancel must follow it. A
    // prop's velocity is not cancelled here.
    if ((flags & flag_biped_running) != 0) stop_biped_physics(false);
    if (prop_record == nullptr) cancel_velocity(vector3d(0, 0, 0), true);
    return;
  }
  if (owner->world_po != nullptr && owner->world_po->m[3][1] < out_of_world_height) {
    if ((flags & flag_biped_running) != 0) stop_biped_physics(false);
    cancel_velocity(vector3d(0, 0, 0), true);
    const matrix4x4& po = *owner->world_po;
    owner->set_abs_position(vector3d(po.m[3][0], out_of_world_hold, po.m[3][2]));
    return;
  }
  if ((flags & flag_biped_running) == 0 && prop_record == nullptr) {
    // With neither bodies nor a ragdoll, guidance and pendulum orientation need the interface
    // enabled and not suspended.
    if ((flags & flag_enabled) == 0 || (flags & flag_suspended) != 0) return;
    flags &= ~flag_has_bounced;
    if (guidance != nullptr && (flags & flag_is_stuck) == 0) interfaces_world().guidance_step(guidance, dt);
    if ((flags & flag_use_pendulum_orientation) != 0) orient_to_pendulums();
    return;
  }
  // TODO(entity): what the owner's sector and its physics-update operation
  // do at this point is not known, so neither runs.
  // A prop started here ends once its record has lost its bodies. The
  // bodies' gravity direction and magnitude are set by the physics frame's
  // gravity pass from this interface's flags, delay and get_gravity.
  if (prop_record != nullptr && (flags & flag_prop_started) != 0 && prop_record->first == nullptr)
    stop_prop_physics(false);
}

// ---- holders ----

bool physics_holder_is_settled(entity_base* owner, const phys_entity_record* record) {
  // The holder's own record decides alone; the owner's interface is asked only when there is none.
  if (record != nullptr) return phys_entity_record_is_stable(record);
  if (owner == nullptr || (owner->flags2 & owner_flags2_has_body) == 0) return true;
  physical_interface* pi = find_physical_interface(owner);
  // A body that no interface accounts for counts as unsettled, and so does one with active
  // pendulums, however still its record is.
  if (pi == nullptr || pi->prop_record == nullptr || pi->get_num_active_pendulums() != 0) return false;
  return phys_entity_record_is_stable(pi->prop_record);
}

bool physics_holder_is_usable(entity_base* owner, const phys_entity_record* record) {
  if (owner == nullptr || (owner->flags & entity_base::flag_visible) == 0 ||
      (owner->flags2 & entity_base::flags2_suspended) != 0 || !owner->is_alive())
    return false;
  // An owner without a body needs no settling, so the record is not looked at.
  if ((owner->flags2 & owner_flags2_has_body) == 0) return true;
  return physics_holder_is_settled(owner, record);
}
