// manip_obj_interface (interface type 4): makes an entity a manipulable
// object, a prop or body that can be picked up, carried and thrown and that
// damages what it hits. Objects stand in global sets by state (resting with a
// living owner, other resting, thrown, hidden) so that the hero's targeting,
// the AI and scripts find them fast; a frame pass flies, steers and re-sorts
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/base/actor_interface.h"
#include "interfaces/manip/manip_search.h"

class event;
class rigid_body_event;

// One entity the object touched, and the seconds since that contact.
struct manip_contact {
  float time;
  uint32_t handle;
};
// Made on the first contact; the owner ignores collisions with the actors in it.
using manip_contact_list = std::list<manip_contact>;

// The global sets an object stands in; the set-membership word holds the
// set's id + 1 (0: in none).
enum manip_set_id : uint32_t {
  manip_set_a = 0,  // resting, owner a living actor (visible now and alive)
  manip_set_b = 1,  // every other resting object
  manip_set_c = 2,  // thrown
  manip_set_d = 3,  // owners hidden by the entity model
};
inline constexpr uint32_t manip_set_count = 4;

class manip_obj_interface : public actor_interface {
 public:
  using mash_base_class = actor_interface;
  static constexpr const char* mash_class_name = "manip_obj_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("manip_obj_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<actor_interface>(hash); }
  uint32_t get_size() const override { return sizeof(manip_obj_interface); }

  // Manip flags.
  static constexpr uint32_t default_flags = 0x63;
  static constexpr uint32_t flag_self_destruct = 0x2;     // destroys itself on a damaging impact
  static constexpr uint32_t flag_listed = 0x4;            // stands in the flagged list
  static constexpr uint32_t flag_no_gravity = 0x8;        // flies without gravity
  static constexpr uint32_t flag_throwable = 0x10;        // set on start exactly when pick-up is not allowed
  static constexpr uint32_t flag_second_shape = 0x20;     // the second rigid shape
  static constexpr uint32_t flag_clip_300 = 0x40;         // distance clips while flying
  static constexpr uint32_t flag_clip_100 = 0x80;
  static constexpr uint32_t flag_clip_20 = 0x100;
  static constexpr uint32_t flag_sync_attach = 0x200;  // a holder takes it by sync members, not a pose
  static constexpr uint32_t flag_allow_pickup = 0x400;
  static constexpr uint32_t flag_allow_putdown = 0x800;
  static constexpr uint32_t flag_allow_auto_pickup = 0x1000;
  static constexpr uint32_t flag_allow_auto_putdown = 0x2000;

  // A fresh interface with the defaults of its kind, started.
  manip_obj_interface();
  explicit manip_obj_interface(mash_in_place_t t) : actor_interface(t) {}
  ~manip_obj_interface() override;

  // Loaded in place: the common fields, the callbacks, the lists and the
  // lock are cleared and the object starts as a loaded one.
  void post_unmash() override;
  // The tear-down.
  void release_members() override;
  // Leaves every set and joins set A or B by its new owner, and listens to
  // the owner's events.
  entity_base* set_owner(entity_base* e) override;

  uint32_t get_type_id() const override { return interface_type_manip_obj; }

  // "MANIP_THROW_VELOCITY" (the float) and "MANIP_DAMAGE" (the integer; set
  // truncates); any other name answers false and touches nothing.
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;

  // The per-start reset: a fresh object takes its defaults; a loaded one in
  // the flagged list joins it.
  void start(bool loaded);
  // Stops physics, forgets callbacks, leaves the sets and lists, releases
  // the indicator and removes the spawned thrower and throwee.
  void tear_down();

  bool is_thrown() const;
  bool get_allow_pickup() const { return (manip_flags & flag_allow_pickup) != 0; }
  bool get_allow_putdown() const { return (manip_flags & flag_allow_putdown) != 0; }
  bool get_allow_auto_pickup() const { return (manip_flags & flag_allow_auto_pickup) != 0; }
  bool get_allow_auto_putdown() const { return (manip_flags & flag_allow_auto_putdown) != 0; }

  // Gives the object a physics body (a vehicle's own, prop physics, or a
  // rigid body of its own); stops it again and returns it to rest.
  void start_physics();
  void stop_physics();

  // The entity the user now holds (the owner, or the spawned throwee): the
  // spawns are made, a pile resting on the object wakes, and "pick_up"
  // sounds. Writes its handle to out.
  entity_base* pick_up(entity_handle& out);

  // The handle of the entity the holder really holds: pick_up's answer (the
  // owner, or the throwee made in its place).
  uint32_t get_hold_entity(entity_base* holder);
  // The ALS state the object asks its holder to play (0: none).
  // TODO(props): the object's data names it; until then none does.
  uint32_t get_state_name() const { return 0; }
  // The grab offset of a side (0 +z, 1 -z, 2 +x, 3 -x): the side's stored
  // point; the zero vector for any other side.
  vector3d get_grab_offset(int32_t side) const {
    vector3d out;
    return side >= 0 ? *get_grab_point(&out, static_cast<uint32_t>(side)) : vector3d(0.0f, 0.0f, 0.0f);
  }

  // The plain throw: the launch velocity and spin; restart stops the owner's
  // own body first.
  void throw_with_velocity(entity_base* thrower, const vector3d& velocity, const vector3d& spin, uint8_t restart);
  // The aimed throw at a target (or along the thrower's forward axis),
  // straight or along an arc; a speed of 0 or less throws nothing.
  void throw_at(entity_base* thrower, float speed, entity_base* target, const vector3d& spin, float gravity,
                float max_distance);
  // The aimed throw at a target entity; nothing without thrower or target.
  void throw_at_target(entity_base* thrower, float speed, entity_base* target, const vector3d& spin, float gravity,
                       float max_distance) {
    if (thrower == nullptr || target == nullptr) return;
    throw_at(thrower, speed, target, spin, gravity, max_distance);
  }
  // The throw of a carried object at a point, or at a target's aim point
  // when one is given: straight at it at the throw velocity (1.3 times that
  // for a vehicle, which also leaves at least 7 units ahead of its thrower
  // horizontally), steered for the flight time, with the spin when asked
  // for, and listening for its hits ("COLLIDE_PROP") until it lands.
  void throw_object(entity_base* thrower, const vector3d& point, entity_base* target, bool spin,
                    const vector3d& spin_vector);
  // The owner ignores collisions with this entity (null: none) instead of
  // the one before; only actors are ignored.
  void set_ignored_entity(entity_base* e);

  // Where a throw at the target aims (its aim bone when it has one); the
  // object's own position without a target.
  vector3d& get_throw_target_point(vector3d& out, entity_base* target) const;

  // A contact of the flying or resting object: damages the hit entity once
  // per contact and, with the self-destruct flag, the object itself.
  void on_impact(entity_base* hit, const rigid_body_event* contact, const vector3d& direction, float speed,
                 bool hard_hit);
  // Resets the contact time of a listed entity (true), else lists it.
  bool note_contact(entity_handle handle);

  // Undoes what holding and throwing set up: the owner stops ignoring
  // collisions with the spawned thrower and throwee and with every actor it
  // touched, the handles are cleared, the contact list goes and the owner's
  // "COLLIDE_PROP" callback is removed.
  void disarm();

  // The entity that holds or threw the object (its handle in out).
  entity_handle* get_holder(entity_handle* out) const {
    *out = holder;
    return out;
  }
  // The index-th of the object's four stored points (0 to 3); any other
  // index gives the zero vector.
  vector3d* get_grab_point(vector3d* out, uint32_t index) const {
    *out = index < 4 ? points[index] : vector3d(0.0f, 0.0f, 0.0f);
    return out;
  }

  // Fields after the common ones, in order.
  uint32_t set_link[3];  // [2]: the set the object stands in, + 1 (0: none)
  uint32_t word_24;  // 0 when created; what it holds is not known
  int32_t damage;            // "MANIP_DAMAGE"
  int32_t damage_kind;       // 4 uses the push scale
  int32_t self_damage_kind;  // -1: none
  uint32_t holder;           // who holds or threw the object (the thrower); reset on every start
  float float_44;  // a mashed value; what it means is not known
  event_callback_ref callbacks[2];  // [1]: the owner's callback
  // The flight fields, reset on every start.
  float ignore_timer;    // seconds the object still passes through its thrower
  uint32_t target;       // entity to steer towards
  vector3d target_point;  // point to steer towards; the plain throw's launch velocity
  float flight_time_start;  // what the flight time starts at on a throw
  float mashed_floats[2];
  float throw_velocity;  // "MANIP_THROW_VELOCITY"
  float impact_speed_threshold;
  float push_scale;
  float vertical_push;
  uint32_t manip_flags;
  float homing_time;  // seconds of steering left: the flight time
  uint32_t ignored_entity;  // the entity whose collisions the owner ignores (handle)
  float flight_gravity;     // the gravity multiplier of the flight, kept on its hits
  uint32_t word_128;  // 0 when created; what it holds is not known
  manip_contact_list* contacts;  // null until the first contact
  int32_t words_136[2];  // -3, -3 when created; what they hold is not known
  int32_t reaction;
  uint32_t throwee_name;
  uint32_t throwee_word;
  uint32_t throwee_handle;
  uint32_t thrower_name;
  uint32_t thrower_word;
  uint32_t thrower_handle;
  uint32_t word_172;  // 0 when created; what it holds is not known
  void* ai_link;
  uint32_t word_180;  // 0 when created; what it holds is not known
  recursive_lock lock;
  uint32_t word_200;  // 0 when created; what it holds is not known
  int32_t indicator_id;  // -1: none
  void* rigid_body;
  float mass;
  vector3d points[4];
  uint32_t word_264;  // 0 when created; what it holds is not known
};
static_assert(offsetof(manip_obj_interface, damage) == 28);
static_assert(offsetof(manip_obj_interface, holder) == 40);
static_assert(offsetof(manip_obj_interface, callbacks) == 48);
static_assert(offsetof(manip_obj_interface, ignore_timer) == 64);
static_assert(offsetof(manip_obj_interface, target_point) == 72);
static_assert(offsetof(manip_obj_interface, throw_velocity) == 96);
static_assert(offsetof(manip_obj_interface, manip_flags) == 112);
static_assert(offsetof(manip_obj_interface, ignored_entity) == 120);
static_assert(offsetof(manip_obj_interface, contacts) == 132);
static_assert(offsetof(manip_obj_interface, throwee_handle) == 156);
static_assert(offsetof(manip_obj_interface, thrower_handle) == 168);
static_assert(offsetof(manip_obj_interface, lock) == 184);
static_assert(offsetof(manip_obj_interface, indicator_id) == 204);
static_assert(offsetof(manip_obj_interface, mass) == 212);
static_assert(sizeof(manip_obj_interface) == 272);

// ---- the sets and lists, under one recursive lock ----

// Takes the manip lock and sets its busy byte; clears the byte and leaves.
void manip_lock_enter();
void manip_lock_leave();
// Set while the sets change.
bool manip_lock_busy();

// The objects of a set, in the order they joined.
const std::vector<manip_obj_interface*>& manip_set(manip_set_id set);
// The objects that qualify for automatic pick-up or put-down (kept by the
// frame pass).
const std::vector<manip_obj_interface*>& manip_auto_list();
// The objects registered with flag bit 2.
const std::vector<manip_obj_interface*>& manip_flagged_list();
// Every registered object.
const std::vector<manip_obj_interface*>& manip_all_list();

// Moves the object to a set (out of any other).
void manip_set_join(manip_obj_interface* object, manip_set_id set);
// Leaves sets C, A, B and D, tells the owner's AI link and leaves the list
// of all objects.
void manip_obj_interface_unregister(manip_obj_interface* object);
// The entity model's visibility change: a hidden owner's object stands in
// set D until the frame pass sorts it again.
void manip_owner_hidden(entity_base* owner);

// Whether the interface is given and stands in the thrown set.
bool is_manip_obj_interface(const manip_obj_interface* object);

// The best-scoring object of the set by the combat code's target evaluation
// (objects whose owner is in the exclusion list are skipped); null for none.
manip_obj_interface* manip_set_find_best(manip_set_id set, entity_base* searcher, const target_list_search_args& args);

// ---- the searches around a point ----

// Search flags.
inline constexpr uint32_t manip_find_any_flags2 = 0x01;  // ignore the owner's second-flag-word bit 8
inline constexpr uint32_t manip_find_above = 0x02;       // centre above the point + height offset
inline constexpr uint32_t manip_find_exclude = 0x04;     // skip the exclusion list
inline constexpr uint32_t manip_find_append = 0x08;      // keep the list
inline constexpr uint32_t manip_find_stacked = 0x10;     // a stacked search's repeat
inline constexpr uint32_t manip_find_vehicles = 0x40;    // vehicles too

// The objects near the point, in the one global result list (emptied first
// unless appending).
const std::vector<manip_obj_interface*>& find_manip_objects(const vector3d& point, float radius, uint32_t flags,
                                                           float largest_size, float height_offset,
                                                           const std::vector<manip_obj_interface*>* exclusion);
// The pile resting on the point: the objects near it and, repeated from each
// found one above it, those resting on them.
const std::vector<manip_obj_interface*>& find_stacked_manip_objects(const vector3d& point, float radius,
                                                                   uint32_t flags);

// ---- throws ----

// The launch of an aimed throw from `from` at `aim`: the aim pulled back to
// max_distance along the line when that is positive and nearer; a straight
// throw along the thrower-to-aim direction (the line itself without a
// thrower) when that differs from the line by 60 degrees or more, else the
// arc that reaches the aim at the speed under the gravity multiplier. True
// for an arc.
bool manip_throw_launch(const vector3d& from, const vector3d* thrower_at, const vector3d& aim, float speed,
                        float gravity, float max_distance, vector3d& velocity, vector3d& aim_out);

// The "COLLIDE_PROP" callback of a thrown object (also registered by the
// throw and carry code of the AI): each pair of entities counts once per
// 1/30 s; a hit running into the surface is the object's impact, and a
// landing on a floor slows the body down.
void thrown_object_on_collide(event* e, uint32_t recipient, uint32_t data);

// The launch velocity of manip_obj_interface::throw_object from `from` at
// `to`: along the line at the speed (the object's z axis when the two are
// within 0.1), 1.3 times that for a vehicle; a vehicle then slower than 7
// across the ground (x and z) flies at the point 7 ahead of its thrower
// along the thrower's z axis instead, when there is a thrower.
vector3d manip_throw_object_velocity(const vector3d& from, const vector3d& object_z, const vector3d& to, float speed,
                                     bool vehicle, const vector3d* thrower_at, const vector3d& thrower_z);

// ---- the frame ----

// Once per world frame: re-sorts set D, throws flung objects of the flagged
// list, flies, steers and lands the thrown ones, and keeps the auto list and
// the pick-up indicators.
void manip_objects_frame_update(float dt);
