// physical_interface (interface type 1): simple physical behaviour of an
// actor without a rigid body — a velocity integrated under gravity and drag,
// bouncing or sticking on impact, pendulums — and the switch to rigid-body
// physics as a prop or a ragdoll. How the velocity is integrated is its
// driver's (physical_interface_driver.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "entity/events/event_registry.h"
#include "interfaces/base/actor_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/physical/pendulum.h"

class guidance_system;
struct phys_entity_record;
struct ragdoll;
struct physical_interface_driver;

// Per-limb values: value, hold countdown and half-life, indexed by limb.
struct limb_value_block {
  std::vector<float> arrays[3];
};

struct physical_interface : public actor_interface {
  MASH_CLASS_GLUE(physical_interface, "physical_interface", actor_interface)

 public:

  // ---- flag word ----
  static constexpr uint32_t flag_enabled = 1u << 0;
  static constexpr uint32_t flag_suspended = 1u << 1;
  static constexpr uint32_t flag_gravity = 1u << 2;
  static constexpr uint32_t flag_prop_started = 1u << 3;     // by start_prop_physics
  static constexpr uint32_t flag_ragdoll_protected = 1u << 4;
  static constexpr uint32_t flag_attached_5 = 1u << 5;       // per-frame attachment bits
  static constexpr uint32_t flag_attached_6 = 1u << 6;
  static constexpr uint32_t flag_has_bounced = 1u << 7;
  static constexpr uint32_t flag_immobile = 1u << 8;
  static constexpr uint32_t flag_gravity_suppressed = 1u << 9;
  static constexpr uint32_t flag_run_when_animation_driven = 1u << 11;
  static constexpr uint32_t flag_use_char_vel_physics = 1u << 16;
  static constexpr uint32_t flag_use_pendulum_orientation = 1u << 17;
  static constexpr uint32_t flag_biped_not_allowed = 1u << 18;
  static constexpr uint32_t flag_biped_running = 1u << 19;
  static constexpr uint32_t flag_prop_options = 1u << 21;
  static constexpr uint32_t flag_auto_prop_blocked = 1u << 22;
  static constexpr uint32_t flag_auto_prop = 1u << 23;
  static constexpr uint32_t flag_bouncy = 1u << 28;
  static constexpr uint32_t flag_sticky = 1u << 29;
  static constexpr uint32_t flag_sticky_orient = 1u << 30;
  static constexpr uint32_t flag_is_stuck = 1u << 31;
  // What a reset keeping the settings keeps.
  static constexpr uint32_t kept_by_reset = 0x7ff4d107u;

  static constexpr float default_blur_min = 40.0f;
  static constexpr float default_blur_max = 95.0f;
  static constexpr float anchor_factor_default = 1.0f / 19.5f;
  static constexpr float gravity_constant = 9.8f;

  // Physics disabled, the basic driver, in the registry.
  physical_interface();
  explicit physical_interface(mash_in_place_t t) : actor_interface(t) {}
  ~physical_interface() override;

  // Loaded in place: the loaded flag word and tunables kept, the run-time
  // state fresh.
  void post_unmash() override;
  void release_members() override;

  const char* get_name() const override { return "physical"; }
  uint32_t get_type_id() const override { return interface_type_physical; }
  uint32_t get_owner_level() const override { return 3; }
  entity_base* set_owner(entity_base* e) override;

  bool get_num(string_hash name, float& out, uint32_t flags_word) override;
  bool set_num(string_hash name, float value, uint32_t flags_word) override;
  bool get_vector(string_hash name, vector3d& out, uint32_t flags_word) override;
  bool set_vector(string_hash name, const vector3d& value, uint32_t flags_word) override;

  // ---- life cycle ----
  void reset(bool keep_settings);
  // Automatic prop physics for a mesh or hull owner that is neither static
  // nor a member; mirrored into the owner's second flag word bit 11.
  void set_auto_prop_physics(bool on);
  bool is_auto_prop_physics() const { return (flags & flag_auto_prop) != 0 && (flags & flag_auto_prop_blocked) == 0; }
  // The tear-down of the destructor and release_members.
  void release();

  // ---- accessors ----
  void get_velocity(vector3d& out);
  // Components outside (-1e30, 1e30) store the zero vector.
  void set_velocity(const vector3d& v);
  float get_gravity() const;
  void get_gravity_acceleration(vector3d& out);
  void set_gravity_vector(const vector3d& v);
  void set_physics_enabled(bool on) { set_bit(flag_enabled, on); }
  void set_suspended(bool on) { set_bit(flag_suspended, on); }
  // Changing the bit resets the gravity delay; setting the same value does not.
  void set_gravity_enabled(bool on);
  void set_bouncy(bool on) { set_bit(flag_bouncy, on); }
  void set_sticky(bool on) { set_bit(flag_sticky, on); }
  void set_sticky_orient(bool on) { set_bit(flag_sticky_orient, on); }
  void set_use_char_vel_physics(bool on) { set_bit(flag_use_char_vel_physics, on); }
  void set_use_pendulum_orientation(bool on) { set_bit(flag_use_pendulum_orientation, on); }
  void set_immobile(bool on) { set_bit(flag_immobile, on); }
  void set_allow_biped_physics(bool on) { set_bit(flag_biped_not_allowed, !on); }
  void hold_gravity(bool hold);
  bool is_prop_physics_running() const { return prop_record != nullptr; }
  ragdoll* get_biped_physics() const { return (flags & flag_biped_running) != 0 ? ragdoll_ : nullptr; }
  bool is_biped_physics_settled(bool strict) const;
  bool is_prop_physics_stable(bool strict) const;
  bool has_surface_contact() const { return (flags & (flag_attached_5 | flag_attached_6)) != 0; }
  void set_pending_velocity_change(const vector3d& v) { pending_velocity_change = v; }
  // The push a hit gives: stored as the change the next motion step adds,
  // in place of any pending one, and the owner woken to take it.
  // cancel_velocity takes it off again with the velocity.
  void set_push_velocity(const vector3d& v);
  // Keeps the body counted as resting a little longer: with keep the rest
  // timer is raised to at least 0.001 s (clear_standing zeroes it).
  void keep_standing_timer(bool keep) {
    if (keep && rest_timer < 0.001f) rest_timer = 0.001f;
  }
  void set_held_contact_normal(const vector3d& n) { held_contact_normal = n; }
  void set_held_contact_point(const vector3d& p) { held_contact_point = p; }
  void set_linked_entity(entity_base* e);
  entity_base* get_linked_entity();
  void set_attached_flag(bool on) { set_bit(flag_attached_5, on); }
  // Negative values restore the defaults.
  void set_blur_speeds(float min, float max);
  // create 1 makes the controller first (asked only while there is none).
  guidance_system* get_guidance(int create);
  entity_base* get_last_bounce_entity();
  void commit_motion(float dt, const matrix4x4& po, const vector3d& velocity);
  void set_limb_value(uint32_t array, uint32_t limb, float value);
  float get_limb_value(uint32_t limb) const;

  // The distance below the owner to the first floor within 100 units,
  // straight down or (own_axis) down the owner's own y axis; with floor_only
  // a hit whose normal's y is 0.7 or less is passed over and the probe goes
  // on past it, up to four hits. -1 when no floor is found. The owner itself
  // is never hit.
  float probe_floor(bool floor_only, bool own_axis);

  // ---- drivers and motion ----
  void set_driver(physical_interface_driver* d);
  void apply_drag(float dt, vector3d& v) const;
  // For BOUNCY or STICKY interfaces: the segment test of the step p -> p'
  // and the response to its hit. po_out and v_out come in as the step's.
  void collide_step(const matrix4x4& po, const vector3d& v, matrix4x4& po_out, vector3d& v_out);
  // False for a hit whose normal has no length (|n|^2 < 1e-8): that is no
  // hit, and po_out, v_out, the flags and the bounce record stay as they were.
  bool bounce_or_stick(const vector3d& hit, const vector3d& normal, entity_base* hit_entity, const matrix4x4& po,
                       const vector3d& incoming, matrix4x4& po_out, vector3d& v_out);
  // A hit found by other code, answered now through the driver's commit.
  void respond_to_hit(float dt, const vector3d& hit, const vector3d& normal, entity_base* hit_entity);
  // The basic driver's pendulum pass over p (under the pendulum lock).
  void apply_pendulums(vector3d& p);

  // ---- pendulums ----
  // Slots above 64 are refused (false).
  bool set_pendulum(int32_t index, pendulum* p);
  pendulum* get_pendulum(int32_t index);
  int32_t add_dynamic_pendulum(pendulum* p);
  pendulum* remove_dynamic_pendulum(int32_t index);
  pendulum* get_dynamic_pendulum(int32_t index);
  uint32_t get_num_active_pendulums();
  void reset_pendulum_lengths();
  // Once a frame while body physics runs: the dynamic constraints follow
  // their pendulums (released without body physics).
  void update_dynamic_pendulum();
  void orient_to_pendulums();

  // ---- prop and biped physics, forces (physical_interface_props.cpp) ----
  // Hands the owner to the physics world as a prop (a mesh or hull owner, or
  // a conglomerate with members; nothing when automatic props are blocked).
  // The options compose the physics world's mode word.
  void start_prop_physics(const vector3d& velocity, float scalar, bool option_a, bool option_b, bool option_c,
                          uint32_t extra);
  // Destroys the prop record (the interface's, else the one the physics
  // world keeps for the owner); without keep_state the interface ends
  // disabled and motionless.
  void stop_prop_physics(bool keep_state);
  // Starts the ragdoll (at most 16 run: the first unprotected one is
  // evicted) and sets a biped driver, which takes the current velocity.
  // True when the ragdoll runs afterwards.
  bool start_biped_physics();
  // The ragdoll's body-0 velocity goes back to the basic driver.
  void stop_biped_physics(bool keep_state);
  // On: one double-sphere trigger around the owner that hits what a fast
  // ragdoll runs into; off: the trigger removed.
  void set_biped_physics_is_weapon(bool on, float inner_radius, float outer_radius);
  // That trigger is the knockdown sphere: true while its handle resolves.
  bool has_knockdown_sphere() const;
  // A velocity change through the driver; an upward push releases an AI
  // actor's standing and carries the platform's horizontal velocity along.
  // Unless forced, an inactive owner or one outside every region is left alone.
  void apply_force(const vector3d& velocity_change, bool forced);
  void apply_force_at_pos(const vector3d& force, bool forced, const vector3d& position, float scale);
  // Removes the velocity along the direction (when moving that way, or
  // forced); a direction shorter than 0.01 stops everything.
  void cancel_velocity(const vector3d& direction, bool forced);
  // The prop's first body or the ragdoll flies towards the point.
  void set_ballistic_target(const vector3d& point);
  // The per-frame body step of the physical job: last velocity, impact and
  // limb decays, when simulation stops, the out-of-world clamp, the
  // guidance controller and pendulum orientation, prop body gravity.
  void update_body_physics(float dt);

  void set_bit(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

  // ---- fields (after generic_interface's constructed flag and owner) ----
  uint32_t flags;  // 12
  float mass;
  vector3d velocity;
  vector3d last_velocity;
  vector3d pending_velocity_change;
  vector3d gravity_direction;
  vector3d angular_velocity;
  vector3d held_contact_normal;
  vector3d held_contact_point;
  float slide_factor;
  float bounce_factor;
  float sticky_offset;
  float ragdoll_anchor_factor;
  float gravity_delay;
  vector3d bounce_position;
  vector3d bounce_normal;
  uint32_t last_bounce_entity;
  float blur_default_min;
  float blur_default_max;
  float blur_min;
  float blur_max;
  uint32_t linked_entity;
  float gravity_multiplier;
  float timed_gravity_multiplier;
  float timed_multiplier_timer;
  guidance_system* guidance;
  physical_interface_driver* driver;
  pendulum_table* pendulums;
  float drag_coefficient;
  float drag_min_speed;
  float drag_horz_scale;
  float drag_up_scale;
  float drag_down_scale;
  float rest_timer;
  phys_entity_record* prop_record;
  ragdoll* ragdoll_;
  event_callback_ref ragdoll_callback;
  uint32_t weapon_trigger;
  event_callback_ref weapon_trigger_callback;
  float impact_value;
  float impact_hold_time;
  float impact_half_life;
  limb_value_block* limb_values;
};
// A loaded interface keeps its tunables where the image put them.
static_assert(offsetof(physical_interface, flags) == 12);
static_assert(offsetof(physical_interface, mass) == 16);
static_assert(offsetof(physical_interface, velocity) == 20);
static_assert(offsetof(physical_interface, gravity_direction) == 56);
static_assert(offsetof(physical_interface, slide_factor) == 104);
static_assert(offsetof(physical_interface, bounce_factor) == 108);
static_assert(offsetof(physical_interface, sticky_offset) == 112);
static_assert(offsetof(physical_interface, gravity_multiplier) == 172);
static_assert(offsetof(physical_interface, drag_coefficient) == 196);
static_assert(offsetof(physical_interface, drag_down_scale) == 212);
static_assert(offsetof(physical_interface, limb_values) == 260);
static_assert(sizeof(physical_interface) == 264);

// ---- the registry ----

// Every live interface, and those running biped physics; both lists exist
// while at least one interface is registered.
struct physical_interface_registry_lists {
  std::vector<physical_interface*> all;
  std::vector<physical_interface*> ragdolls;
};
physical_interface_registry_lists* physical_interface_registry();
recursive_lock& physical_interface_registry_lock();
// A copy of the list in registration order (empty without).
std::vector<physical_interface*> physical_interface_registry_copy();
// The ragdoll list: adding a listed interface does nothing; removing one
// clears its protection bit (4).
// The process-wide floor of a ragdoll's gravity multiplier, which is also the
// hero's default gravity multiplier: 3.75 at start; the hero's frame writes
// it every frame and the hero's jump, fly, trick and swing states read it.
float& ragdoll_gravity_floor();

void physical_interface_registry_add_ragdoll(physical_interface* pi);
void physical_interface_registry_remove_ragdoll(physical_interface* pi);

// The entity's physical interface, or null.
physical_interface* find_physical_interface(const entity_base* e);
// The entity's physical interface, made (owned by the entity) when it has none.
physical_interface* create_physical_interface_on_demand(entity_base* e);

// ---- the BOUNCED events ----

// A bounce inside a batch of jobs does not raise its event on the worker:
// it is queued with the interface's place in the batch, and the main thread
// raises the queued events in that order once the batch is done.
// physical_bounce_batch_scope marks the calling thread as running the entry
// of that order; without one the event is raised at once.
struct physical_bounce_batch_scope {
  explicit physical_bounce_batch_scope(uint32_t order);
  ~physical_bounce_batch_scope();
  physical_bounce_batch_scope(const physical_bounce_batch_scope&) = delete;
  physical_bounce_batch_scope& operator=(const physical_bounce_batch_scope&) = delete;
  int64_t previous;
};
// Raises the queued events in batch order (main thread, after the batch).
void physical_bounce_flush();
// The number of queued events (for tests).
uint32_t physical_bounce_pending();

// ---- services of the areas above ----

// The guidance controllers belong to the weapons; the interface reaches them
// through interfaces_world (interfaces/base/interfaces_world.h).

struct entity_interface_services;
// The interfaces' answers to the entity model's services (mass, flag word,
// velocity, a dying actor's props), set in the interfaces' answers the
// entity interface link installs.
void physical_interface_entity_answers(entity_interface_services& s);
// A container's placement sets or clears bits of an entity's interface flag
// word (none without an interface).
void physical_interface_set_owner_flag(entity_base* e, uint32_t mask, bool on);
