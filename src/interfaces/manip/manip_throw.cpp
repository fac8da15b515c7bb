// Throwing manipulable objects and the per-frame pass that flies, steers and
// re-sorts them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/manip/manip_internal.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_props.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/time_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/rigid_body_event.h"
#include "physics/game/ragdoll/ragdoll_physics.h"
#include "render/city/far_away_list.h"

namespace {

// Applies when thrower and thrown object are both actors: throw_set_up loads it into ignore_timer,
// and fly counts it down and then removes the collision ignorance.
constexpr float thrower_pass_through_seconds = 0.5f;
// A contact record older than this is dropped by age_contacts, and between two actors the
// collision ignorance goes with it.
constexpr float contact_forget_seconds = 0.5f;
// The body value a thrown body gets.
constexpr float thrown_body_value = 9.0f;
// A thrown vehicle this far or farther from its thrower when it settles is
// left on its last hit point.
constexpr float vehicle_settle_distance = 20.0f;
// The far clip of a flying object beyond which it is queued every frame.
constexpr float far_clip_queue_distance = 250.0f;
// Kept squared because it is compared with length_squared, which spares a square root per object.
constexpr float moving_speed_squared = 0.0001f * 0.0001f;
// A thrown vehicle leaves faster, and at least this fast across the ground
// (else it flies at the point this far ahead of its thrower).
constexpr float vehicle_throw_factor = 1.3f;
// Measured over x and z alone, so a vehicle thrown straight up counts as having no ground speed.
constexpr float vehicle_least_ground_speed = 7.0f;
// A thrown object's contact with one entity counts once in this time.
constexpr float thrown_contact_seconds = 1.0f / 30.0f;
// A contact normal this far up is a floor; a landing faster than the floor
// speed loses the floor slowdown.
constexpr float floor_normal_up = 0.7f;
constexpr float floor_speed = 1.7f;
// Subtracted from the speed, not multiplied into it: a body landing at 5 goes on at 4.15. As
// floor_speed is the larger of the two, the slowed speed stays above 0.85 and cannot turn
// negative.
constexpr float floor_slowdown = 0.85f;

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector comes back unchanged instead of being divided by its length, so a dot product with
// the result is then 0.
vector3d normalised(const vector3d& v) {
  const float l = v.length();
  return l > 0.0f ? v3_scale(v, 1.0f / l) : v;
}

::rigid_body* body_of(const manip_obj_interface* m) { return static_cast<::rigid_body*>(m->rigid_body); }

// The distance clip of the flight.
void apply_flight_clip(entity_base* o, uint32_t flags, bool plain) {
  // The flags are tried from the longest clip to the shortest and the first one set wins. With
  // none of the three the clip stays as it was.
  if ((flags & manip_obj_interface::flag_clip_300) != 0) {
    const uint32_t c = find_nearest_distance_clip_by_end(300.0f);
    o->set_distance_clip(c, 0);
    if (plain) {
      // Index 0 does not count as a far clip here, even if its end lies beyond the queue distance.
      if (o->is_entity() && c != 0 && distance_clip_table[c].end > far_clip_queue_distance) {
        o->flags2 |= entity_base::flags2_far_clip;
        world_queue_entity_handle(o->handle, false);
        world_queue_entity_handle(o->handle, false);
      } else {
        o->flags2 &= ~entity_base::flags2_far_clip;
      }
    }
  } else if ((flags & manip_obj_interface::flag_clip_100) != 0) {
    o->set_distance_clip(find_nearest_distance_clip_by_end(100.0f), 0);
  } else if ((flags & manip_obj_interface::flag_clip_20) != 0) {
    o->set_distance_clip(find_nearest_distance_clip_by_end(20.0f), 0);
  }
}

// Gravity has two homes. With a physical interface the switch goes through it; without one the
// body's flag and scale are written directly.
void set_flight_gravity(manip_obj_interface* m, bool on) {
  physical_interface* pi = find_physical_interface(m->get_owner());
  ::rigid_body* body = body_of(m);
  if (pi != nullptr) {
    // Turning it on (again) starts the fall time afresh.
    if (on) pi->set_gravity_enabled(false);
    pi->set_gravity_enabled(on);
  } else if (body != nullptr) {
    if (on) {
      body->flags &= ~rigid_body_gravity_by_interface;
    } else {
      body->flags |= rigid_body_gravity_by_interface;
      body->gravity_scale = 0.0f;
    }
  }
}

// Needs a body, so start_physics must have run before. Both velocities and the body value are
// written under one physics lock.
void set_body_motion(manip_obj_interface* m, const vector3d& velocity, const vector3d& spin) {
  ::rigid_body* body = body_of(m);
  if (body == nullptr) return;
  physics_lock_scope physics;
  body->velocity = vector4(velocity.x, velocity.y, velocity.z, 0.0f);
  body->angular_velocity = vector4(spin.x, spin.y, spin.z, 0.0f);
  body->param = thrown_body_value;
}

// The object's velocity in flight: its physical interface's, else its
// body's.
vector3d flight_velocity(manip_obj_interface* m) {
  if (physical_interface* pi = find_physical_interface(m->get_owner())) {
    vector3d v;
    pi->get_velocity(v);
    return v;
  }
  if (::rigid_body* body = body_of(m)) return vector3d(body->velocity.x, body->velocity.y, body->velocity.z);
  return vector3d(0, 0, 0);
}

void set_flight_velocity(manip_obj_interface* m, const vector3d& v) {
  if (physical_interface* pi = find_physical_interface(m->get_owner())) {
    pi->set_velocity(v);
    return;
  }
  if (::rigid_body* body = body_of(m)) {
    physics_lock_scope physics;
    body->velocity = vector4(v.x, v.y, v.z, 0.0f);
  }
}

// The record held by the physical interface comes first; the map lookup serves objects without an
// interface or whose interface holds no record.
phys_entity_record* record_of(entity_base* o) {
  if (physical_interface* pi = find_physical_interface(o)) {
    if (pi->prop_record != nullptr) return pi->prop_record;
  }
  return phys_entity_map_find(o);
}

// An object with a time interface of its own runs at that rate, others at the world's. steer
// scales the homing countdown with it.
float time_factor_of(entity_base* o) {
  if (interface_table_has(o, interface_type_time))
    return time_interface_get_frame_delta(entity_get_interface(o, interface_type_time));
  return time_interface_world_factor(false);
}

void update_indicator(manip_obj_interface* m, float dt) {
  // The link is stored plus one so that 0 can mean no link: a stored 1 is index 0, and a stored 0
  // becomes manip_list_none.
  const uint32_t in = m->set_link[2];
  manip_prompt_object view{m->get_owner(), in != 0 ? in - 1 : manip_list_none, m->manip_flags,
                           entity_base_from_handle(m->holder), m->indicator_id};
  manip_update_prompt(&view, dt);
  // The glyph goes back into the object so that the next update is handed the one now shown.
  m->indicator_id = view.glyph;
}

// Compares the pointer and never reads through it, so the frame pass can ask about an object that
// a callback has already destroyed.
bool still_in(manip_set_id set, const manip_obj_interface* m) {
  const auto& s = manip_set(set);
  return std::find(s.begin(), s.end(), m) != s.end();
}

// Each auto flag counts together with its own allow flag: auto pickup without flag_allow_pickup
// does not qualify, nor does it pair with flag_allow_putdown.
bool qualifies_for_auto(const manip_obj_interface* m) {
  const uint32_t f = m->manip_flags;
  return ((f & manip_obj_interface::flag_allow_pickup) && (f & manip_obj_interface::flag_allow_auto_pickup)) ||
         ((f & manip_obj_interface::flag_allow_putdown) && (f & manip_obj_interface::flag_allow_auto_putdown));
}

// Ends a flight: physics stops, the collision callback goes, and the object joins the first set if
// its owner is living, else the second.
void rest(manip_obj_interface* m) {
  entity_base* o = m->get_owner();
  m->stop_physics();
  // Landed: its hits are no thrown object's any more.
  if (o != nullptr) m->callbacks[0].remove(o->handle, event_id::COLLIDE_PROP);
  manip_set_join(m, manip_owner_is_living(o) ? manip_set_a : manip_set_b);
}

// A thrown vehicle that came to rest far from its thrower keeps its last
// hit point and loses its overkill points.
void settle_far_vehicle(manip_obj_interface* m) {
  // Each early return leaves the damage values untouched: no vehicle, not settled yet, no damage
  // interface, a thrower that no longer exists, or one nearer than 20 units. Exactly 20 is far
  // enough.
  entity_base* o = m->get_owner();
  if (!o->is_vehicle()) return;
  if (!physics_holder_is_settled(o, record_of(o))) return;
  damage_interface* d = damage_interface_of(o);
  if (d == nullptr) return;
  entity_base* thrower = entity_base_from_handle(m->holder);
  if (thrower == nullptr) return;
  if (v3_sub(entity_abs_position(o), entity_abs_position(thrower)).length() < vehicle_settle_distance) return;
  damage_lock_scope lock;
  // The old value is needed after the set to tell the cases apart: a vehicle that stood below one
  // hit point is revived, while 40 points simply become 1.
  const int32_t before = d->hit_points.current;
  d->hit_points.set(1);
  if (before < 1) {
    d->revive();
  } else if (d->hit_points.current < 1) {
    damage_info info;
    info.damage_kind = 2;
    info.direction = o->world_po != nullptr ? v3_scale(po_axis(*o->world_po, 2), -1.0f) : vector3d(0, 0, -1);
    d->on_death(info);
  }
  d->overkill.set(0);
}

void steer(manip_obj_interface* m, float dt) {
  entity_base* o = m->get_owner();
  // A target that still exists is followed as it moves. Once its handle finds nothing, the last
  // target_point stays the goal.
  if (entity_base* t = entity_base_from_handle(m->target)) {
    m->target_point = entity_abs_position(t);
    m->get_throw_target_point(m->target_point, t);
  }
  const vector3d d = v3_sub(m->target_point, entity_abs_position(o));
  // The limit is squared: within 2 units homing ends for good and the object keeps its present
  // velocity. An offset of (0.5, 0, 1) gives 1.25 and stops it.
  if (d.length_squared() <= 4.0f) {
    m->homing_time = 0.0f;
    return;
  }
  if ((m->manip_flags & manip_obj_interface::flag_no_gravity) == 0) {
    physical_interface* pi = find_physical_interface(o);
    // Under gravity the arc is aimed anew each frame. Vehicles, and objects without a physical
    // interface, have the bodies of their record launched together instead.
    if (pi != nullptr && !o->is_vehicle()) {
      pi->set_ballistic_target(m->target_point);
    } else if (phys_entity_record* record = record_of(o)) {
      physics_lock_scope physics;
      // The record is a linked list, while the launch takes an array. Entries without a body are
      // left out, and an empty array launches nothing.
      std::vector<::rigid_body*> bodies;
      for (phys_body_record* b = record->first; b != nullptr; b = b->next)
        if (b->body != nullptr) bodies.push_back(b->body);
      float distance_squared = 0.0f;
      if (!bodies.empty())
        phys_bodies_launch_toward(bodies.data(), static_cast<int32_t>(bodies.size()),
                                  vector4(m->target_point.x, m->target_point.y, m->target_point.z, 1.0f),
                                  distance_squared);
    }
  } else {
    // Without gravity only the direction changes. A velocity of (5, 0, 0) with the target straight
    // along z becomes (0, 0, 5).
    const float speed = flight_velocity(m).length();
    set_flight_velocity(m, v3_scale(normalised(d), speed));
  }
  // Clamped at zero, which is the value fly takes for no homing.
  m->homing_time = std::max(0.0f, m->homing_time - dt * time_factor_of(o));
}

void age_contacts(manip_obj_interface* m, float dt) {
  if (m->contacts == nullptr) return;
  entity_base* o = m->get_owner();
  // The iterator advances only when the record is kept, since erase already returns the next one.
  for (auto it = m->contacts->begin(); it != m->contacts->end();) {
    it->time += dt;
    keld_base* e = entity_from_handle(it->handle);
    // The other entity is gone, so there is no actor to look up and the record is simply dropped.
    if (e == nullptr) {
      it = m->contacts->erase(it);
    } else if (it->time > contact_forget_seconds) {
      // The handle is read from the record here, so this has to come before the erase.
      if (e->is_actor() && o->is_actor()) static_cast<actor*>(o)->remove_collision_ignorance(it->handle);
      it = m->contacts->erase(it);
    } else {
      ++it;
    }
  }
}

void fly(manip_obj_interface* m, float dt) {
  entity_base* o = m->get_owner();
  if (o == nullptr) return;
  if ((m->manip_flags & manip_obj_interface::flag_allow_pickup) != 0) update_indicator(m, dt);
  // Comes before rest because it asks the physics record whether the vehicle has settled, and rest
  // stops the physics.
  settle_far_vehicle(m);
  // An owner no longer living ends the flight just as settling does. The return keeps a landed
  // object from being steered or having its timers run on.
  if (!manip_owner_is_living(o) || physics_holder_is_settled(o, record_of(o))) {
    rest(m);
    if (interface_table_has_sound(o)) {
      // Static, so the string is hashed once and not at each landing.
      static const uint32_t stop_all = compute_string_hash("stop_all_sounds");
      static_cast<sound_interface*>(entity_get_interface(o, interface_type_sound))->post_event(stop_all, false);
    }
    return;
  }
  if (m->homing_time > 0.0f) steer(m, dt);
  // Entered only while time remains, so the removal runs once. With steps of 0.2 the timer goes
  // 0.5, 0.3, 0.1, 0; the clamp to exactly 0 is what makes the equality test below work.
  if (m->ignore_timer > 0.0f) {
    m->ignore_timer = std::max(0.0f, m->ignore_timer - dt);
    if (m->ignore_timer == 0.0f) {
      // The thrower may have vanished during the flight, so it is looked up again from its handle.
      keld_base* thrower = entity_from_handle(m->holder);
      if (thrower != nullptr && thrower->is_actor() && o->is_actor())
        static_cast<actor*>(o)->remove_collision_ignorance(m->holder);
    }
  }
  age_contacts(m, dt);
}

}  // namespace

// ---- aim ----

vector3d& manip_obj_interface::get_throw_target_point(vector3d& out, entity_base* aim) const {
  // Without an aim the answer is the object's own position, or the origin if it has no owner.
  entity_base* o = get_owner();
  out = o != nullptr ? entity_abs_position(o) : vector3d(0, 0, 0);
  if (aim == nullptr) return out;
  const damage_interface* d = damage_interface_of(aim);
  // The damage interface names the bone to aim at. If there is none, the target is no
  // conglomerate, or the bone cannot be found or placed, the target's own position is used.
  const uint32_t bone = d != nullptr ? d->name : 0;
  if (conglomerate* c = as_conglomerate(aim)) {
    if (aim->is_conglomerate() && bone != 0) {
      const int16_t index = c->find_member_index(bone);
      vector3d at;
      if (index >= 0 && c->get_member_abs_position(index, at)) {
        out = at;
        return out;
      }
    }
  }
  out = entity_abs_position(aim);
  return out;
}

// Returns true for an arc and false for a straight launch; aim_out receives the point really aimed
// at. The speed must be above zero, as it divides the distance.
bool manip_throw_launch(const vector3d& from, const vector3d* thrower_at, const vector3d& aim, float speed,
                        float gravity, float max_distance, vector3d& velocity, vector3d& aim_out) {
  vector3d t = aim;
  const vector3d to = v3_sub(t, from);
  const vector3d d = normalised(to);
  // Pulls the aim back along the line: from x = 1 to x = 31 with a maximum of 10 gives x = 11.
  // Zero or less means no limit.
  if (max_distance > 0.0f && to.length() > max_distance) t = v3_add(from, v3_scale(d, max_distance));
  const vector3d a = thrower_at != nullptr ? normalised(v3_sub(t, *thrower_at)) : d;
  aim_out = t;
  // 0.5 is the cosine of 60 degrees. At that angle or more between the two directions the object
  // flies straight along thrower-to-aim. A start lying on the aim makes d zero and also ends here,
  // so the arc below never gets a flight time of zero.
  if (dot(a, d) <= 0.5f) {
    velocity = v3_scale(a, speed);
    return false;
  }
  // The flight time is the straight distance over the speed: 10 units at 12 take 0.83 seconds.
  calc_velocity_for_time(velocity, from, t, v3_sub(t, from).length() / speed, gravity);
  return true;
}

// ---- throws ----

namespace {

// The set-up both throws share; false when nothing may be thrown.
bool throw_set_up(manip_obj_interface* m, entity_base* thrower, bool aimed, uint8_t restart) {
  // Runs before anything else is changed, so a refused throw keeps its holder, timer and set.
  entity_base* o = m->get_owner();
  if (o == nullptr || !manip_owner_is_living(o)) return false;
  if (o->parent != nullptr) o->set_parent_rel(nullptr);
  // An aimed throw always begins with fresh physics. A plain one keeps a body already running
  // unless a restart is asked for.
  if (aimed || restart != 0 || (o->flags2 & entity_flags2_has_body) == 0) m->stop_physics();
  apply_flight_clip(o, m->manip_flags, !aimed);
  // Kept as a handle because the thrower may be gone later. fly uses it to end the ignorance, and
  // settle_far_vehicle to measure the distance.
  m->holder = thrower != nullptr ? thrower->handle : 0;
  if (thrower != nullptr && thrower->is_actor() && o->is_actor()) {
    static_cast<actor*>(o)->add_collision_ignorance(thrower->handle);
    m->ignore_timer = thrower_pass_through_seconds;
  } else {
    // Clears what an earlier throw may have left, so fly does not count down for a thrower that
    // was never ignored.
    m->ignore_timer = 0.0f;
  }
  interfaces_ai().ai_note_thrown(o->handle);
  // Must come before the callers set velocity and spin, as those are written to the body.
  m->start_physics();
  return true;
}

// The lock spans all three steps. The third set is the one the frame pass flies.
void enter_flight(manip_obj_interface* m) {
  manip_lock_scope guard;
  manip_obj_interface_unregister(m);
  manip_all_join(m);
  manip_set_join(m, manip_set_c);
}

}  // namespace

void manip_obj_interface::throw_with_velocity(entity_base* thrower, const vector3d& velocity, const vector3d& spin,
                                              uint8_t restart) {
  if (!throw_set_up(this, thrower, false, restart)) return;
  target = 0;
  // With no point to fly at, the field holds the launch velocity instead.
  target_point = velocity;
  set_body_motion(this, velocity, spin);
  set_flight_gravity(this, (manip_flags & flag_no_gravity) == 0);
  enter_flight(this);
}

void manip_obj_interface::throw_at(entity_base* thrower, float speed, entity_base* aim, const vector3d& spin,
                                   float gravity, float max_distance) {
  // One of the two is needed: the target gives the point, or else the thrower's forward axis does.
  if (thrower == nullptr && aim == nullptr) return;
  entity_base* o = get_owner();
  if (o == nullptr || !manip_owner_is_living(o)) return;
  // Written as a negation so that a speed that is not a number is refused along with zero and
  // negative ones.
  if (!(speed > 0.0f)) return;
  if (!throw_set_up(this, thrower, true, 0)) return;
  manip_listen_for_impacts(this);
  vector3d t;
  if (aim != nullptr) {
    get_throw_target_point(t, aim);
  } else {
    // Aimed without a target: forward times the speed, taken as a point.
    t = thrower != nullptr && thrower->world_po != nullptr ? v3_scale(po_axis(*thrower->world_po, 2), speed)
                                                           : vector3d(0, 0, 0);
  }
  ::rigid_body* body = body_of(this);
  // A positive argument wins, then the body's own scale, then 1. The body is read after the set-up
  // has started the physics.
  const float g = gravity > 0.0f ? gravity : (body != nullptr ? body->gravity_scale : 1.0f);
  const vector3d from = entity_abs_position(o);
  vector3d thrower_at;
  if (thrower != nullptr) thrower_at = entity_abs_position(thrower);
  vector3d velocity;
  // t goes in as the aim and comes back as the point after the distance limit. Sharing it works
  // because the aim is copied before aim_out is written.
  manip_throw_launch(from, thrower != nullptr ? &thrower_at : nullptr, t, speed, g, max_distance, velocity, t);
  target = aim != nullptr ? aim->handle : 0;
  target_point = t;
  set_body_motion(this, velocity, spin);
  if (body != nullptr) body->gravity_scale = g;
  if (physical_interface* pi = find_physical_interface(o)) pi->gravity_multiplier = g;
  // Remembered because thrown_object_on_collide writes this value back to the body and the
  // interface at a contact.
  flight_gravity = g;
  if ((manip_flags & flag_no_gravity) != 0) set_flight_gravity(this, false);
  // The launch alone has to reach the point, so fly does not steer this throw.
  homing_time = 0.0f;
  enter_flight(this);
}

vector3d manip_throw_object_velocity(const vector3d& from, const vector3d& object_z, const vector3d& to, float speed,
                                     bool vehicle, const vector3d* thrower_at, const vector3d& thrower_z) {
  vector3d d = v3_sub(to, from);
  // Closer than 0.1 units the line gives no usable direction, so the object's z axis stands in.
  if (d.length_squared() < 0.01f) d = object_z;
  const float l = d.length();
  vector3d velocity = l > 0.0f ? v3_scale(d, speed / l * (vehicle ? vehicle_throw_factor : 1.0f)) : d;
  // The slow vehicle gets the offset from itself to a point 7 ahead of the thrower, used directly
  // as its velocity. At speed 5 it would make 6.5; from the origin, with the thrower at (2, 0, 0)
  // facing z, it leaves with (2, 0, 7).
  if (vehicle && thrower_at != nullptr &&
      std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) < vehicle_least_ground_speed)
    velocity = v3_sub(v3_add(*thrower_at, v3_scale(thrower_z, vehicle_least_ground_speed)), from);
  return velocity;
}

void manip_obj_interface::throw_object(entity_base* thrower, const vector3d& point, entity_base* aim, bool spin,
                                       const vector3d& spin_vector) {
  // The object leaves its holder (the AI link hears it as the object
  // leaves the sets) when it enters the flight below.
  if (!throw_set_up(this, thrower, true, 0)) return;
  entity_base* o = get_owner();
  target = aim != nullptr ? aim->handle : 0;
  if (aim != nullptr)
    get_throw_target_point(target_point, aim);
  else
    target_point = point;
  // Removed before it is added, so a second throw in mid-flight does not leave two registrations.
  callbacks[0].remove(o->handle, event_id::COLLIDE_PROP);
  callbacks[0].add(o->handle, event_id::COLLIDE_PROP, thrown_object_on_collide, 0);

  const bool car = o->is_vehicle();
  const vector3d object_z = o->world_po != nullptr ? po_axis(*o->world_po, 2) : vector3d(0, 0, 1);
  // Position and axis are both taken from a thrower that has a world position. Otherwise a null
  // goes on and the least vehicle speed is not applied.
  const bool placed = thrower != nullptr && thrower->world_po != nullptr;
  const vector3d thrower_at = placed ? entity_abs_position(thrower) : vector3d(0, 0, 0);
  const vector3d thrower_z = placed ? po_axis(*thrower->world_po, 2) : vector3d(0, 0, 0);
  const vector3d velocity = manip_throw_object_velocity(entity_abs_position(o), object_z, target_point, throw_velocity,
                                                        car, placed ? &thrower_at : nullptr, thrower_z);
  set_body_motion(this, velocity, spin ? spin_vector : vector3d(0, 0, 0));
  const bool falls = (manip_flags & flag_no_gravity) == 0;
  set_flight_gravity(this, falls);
  if (falls && !car) {
    if (physical_interface* pi = find_physical_interface(o)) pi->set_ballistic_target(target_point);
  }
  // Starts the homing: fly calls steer each frame until this runs out or the object is within 2
  // units.
  homing_time = flight_time_start;
  enter_flight(this);
}

void manip_obj_interface::set_ignored_entity(entity_base* e) {
  const uint32_t handle = e != nullptr ? e->handle : 0;
  // The same entity again changes nothing, so the ignorance is not removed and added anew.
  if (handle == ignored_entity) return;
  entity_base* o = get_owner();
  if (o != nullptr && o->is_actor()) {
    keld_base* old = entity_from_handle(ignored_entity);
    if (old != nullptr && old->is_actor()) static_cast<actor*>(o)->remove_collision_ignorance(ignored_entity);
    if (e != nullptr && e->is_actor()) static_cast<actor*>(o)->add_collision_ignorance(handle);
  }
  // Stored even when no ignorance was added because one side is no actor; the next call checks
  // again what the old handle stands for.
  ignored_entity = handle;
}

void thrown_object_on_collide(event* e, uint32_t recipient, uint32_t) {
  // The class check has to come before the cast below, because the callback is handed a plain
  // event.
  if (e == nullptr || !e->is_a(rigid_body_event::mash_class_hash)) return;
  const auto* contact = static_cast<const rigid_body_event*>(e);
  // The callback stands on the thrown object: whichever side of the pair
  // it is.
  const bool first = contact->handle_a == recipient;
  entity_base* a = entity_base_from_handle(recipient);
  const uint32_t other = first ? contact->handle_b : contact->handle_a;
  if (a == nullptr || other == recipient) return;
  if (interfaces_game().collision_pair_seen(a->handle, other)) return;
  // Noted before the angle is judged, so a grazing contact also uses up the pair for its 1/30
  // second.
  interfaces_game().collision_pair_note(a->handle, other, 1, thrown_contact_seconds);

  const float* own = first ? contact->velocity_a : contact->velocity_b;
  const float* theirs = first ? contact->velocity_b : contact->velocity_a;
  // The object's velocity relative to the other side: 15 against something standing still gives
  // 15, and moving along with it at the same speed gives 0.
  const vector3d v(own[0] - theirs[0], own[1] - theirs[1], own[2] - theirs[2]);
  const float speed = v.length();
  // A speed of almost nothing is not divided by; the tiny vector then fails the closing test
  // below.
  const vector3d u = speed > 0.0001f ? v3_scale(v, 1.0f / speed) : v;
  const vector3d n = normalised(vector3d(contact->normal[0], contact->normal[1], contact->normal[2]));
  if (!interface_table_has_manip_obj(a)) return;
  auto* m = static_cast<manip_obj_interface*>(entity_get_interface(a, interface_type_manip_obj));
  // Only a contact that closes against the normal is an impact. Head-on gives -1, sliding along
  // the surface 0, and -0.1 is the limit.
  if (dot(u, n) < -0.1f) m->on_impact(entity_base_from_handle(other), contact, v, speed, false);

  ::rigid_body* body = body_of(m);
  if (body == nullptr) return;
  physics_lock_scope physics;
  body->gravity_scale = m->flight_gravity;
  if (physical_interface* pi = find_physical_interface(a)) pi->gravity_multiplier = m->flight_gravity;
  if (n.y <= floor_normal_up) return;
  vector3d bv(body->velocity.x, body->velocity.y, body->velocity.z);
  const float bs = bv.length();
  // Scales the whole vector, so the direction stays: (3, 0, 4) has speed 5 and is multiplied by
  // 4.15 / 5 = 0.83.
  if (bs > floor_speed) bv = v3_scale(bv, (bs - floor_slowdown) / bs);
  body->velocity = vector4(bv.x, bv.y, bv.z, 0.0f);
}

// ---- the frame ----

void manip_objects_frame_update(float dt) {
  // Each step walks a copy: throwing, landing and re-sorting move objects
  // between the sets, and a callback may destroy one; an object is worked
  // on only while it still stands where the copy found it.
  std::vector<manip_obj_interface*> objects(manip_set(manip_set_d));
  // Whatever waits in the fourth set is put to rest first, and so can already take part in the
  // steps for the first set below.
  for (manip_obj_interface* m : objects) {
    if (!still_in(manip_set_d, m)) continue;
    rest(m);
  }

  objects = manip_flagged_list();
  for (manip_obj_interface* m : objects) {
    if (!still_in(manip_set_a, m)) continue;
    const vector3d v = flight_velocity(m);
    // An object in the first set that is found moving is thrown without a thrower. Restart 0 lets
    // a running body go on.
    if (v.length_squared() > moving_speed_squared) m->throw_with_velocity(nullptr, v, vector3d(0, 0, 0), 0);
  }

  // Copied only now, so objects thrown in the step above already fly in this frame.
  objects = manip_set(manip_set_c);
  for (manip_obj_interface* m : objects) {
    if (!still_in(manip_set_c, m)) continue;
    fly(m, dt);
  }

  {
    manip_lock_scope guard;
    // Copied as well, because manip_auto_leave takes entries out of the list being walked. Leaving
    // comes before the joining below.
    objects = manip_auto_list();
    for (manip_obj_interface* m : objects)
      if (!still_in(manip_set_a, m) || !qualifies_for_auto(m)) manip_auto_leave(m);
  }

  objects = manip_set(manip_set_a);
  for (manip_obj_interface* m : objects) {
    if (!still_in(manip_set_a, m)) continue;
    if ((m->manip_flags & manip_obj_interface::flag_allow_pickup) != 0) update_indicator(m, dt);
    // Membership is asked again before the flags are read, since the indicator update ran in
    // between.
    if (still_in(manip_set_a, m) && qualifies_for_auto(m)) manip_auto_join(m);
  }
}
