// vehicle: a conglomerate whose members are the body parts of a car. The
// entity keeps the vehicle's layout, loads and releases what it holds; the
// model, handling, physics and driver records are the vehicle code's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "resources/mash/mash_vector.h"

class vehicle;

// The vehicle's own set-up after loading, its condition, physics, brain,
// model and mass are the vehicle code's, above the entity model: asked of
// entity_interfaces (entity/model/services/entity_interface_services.h), which the app installs.

// The models applied to vehicles since the process began (for the run's
// summary): each application that found its model counts once.
uint32_t vehicle_models_applied();

class vehicle : public conglomerate {
  MASH_CLASS_GLUE(vehicle, "vehicle", conglomerate)

 public:
  explicit vehicle(mash_in_place_t t) : conglomerate(t) {}
  ~vehicle() override;

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  // ---- the entity side of the vehicle's operations ----
  // The mass, and the rigid body's mass and inertia scaled with it.
  void set_mass(float m);
  // Takes `amount` off every damageable part whose visual sphere holds the
  // point (nothing for an amount of 0 or less).
  void damage_parts_in_sphere(float amount, float x, float y, float z);
  // Every part whose visual sphere grown by `factor` holds the point is
  // destroyed (health 0).
  void destroy_parts_in_sphere(float x, float y, float z, float factor);
  // Whether a character may take the seat.
  bool can_be_taken(bool force, uint32_t seat);
  // Readies the vehicle as the named model (nothing while there is no model
  // table).
  void apply_model(const char* name);
  void apply_model(uint32_t name_hash);
  // The vehicle code's mode and physics switch (entity_interfaces).
  void set_mode(uint32_t mode) { entity_interfaces().vehicle_set_mode(this, mode); }
  void enable_physics(bool on) { entity_interfaces().vehicle_enable_physics(this, on); }
  // Makes the member "driver" invisible (nothing without one).
  void hide_driver();

  bool is_vehicle() const override { return true; }
  bool is_vehicle_placeholder() const override { return false; }
  uint32_t get_object_size() const override { return get_size(); }

  uint32_t reserved_408[2];                  // 408
  void* model;                               // 416: set by the model's application
  // The members the handling record lists, the wheels first; their local po
  // at rest is saved beside them and put back when the body goes.
  mash_vector<entity_base*> wheels;          // 420
  mash_vector<matrix4x4> rest_poses;         // 436: same order
  uint8_t physics_on;                        // 452: 1 while the body exists (apply_model builds it)
  uint8_t pad_453[1];                        // 453: the vehicle body marks its pooled chassis here
  uint8_t always_upright;                    // 454: set by scripts (entity__set_always_upright)
  uint8_t pad_455;
  void* body_record;                         // 456: the physics entity record, or null
  void* rigid_body;                          // 460: the body inside it, or null
  mash_vector<uint32_t> wheel_points;        // 464: the physics wheels made for the body
  void* wheel_controller;                    // 480: the wheel controller, or null
  uint8_t sound_block[76];                   // 484: the engine sound (audio's vehicle_sound)
  float mass;                                // 560
  // Damage the vehicle takes itself in a crash, and deals to what it hits,
  // as ramps over its speed.
  float self_low_scale;                      // 564
  float self_high_scale;                     // 568
  float self_low_speed;                      // 572
  float self_high_speed;                     // 576
  float other_low_scale;                     // 580
  float other_high_scale;                    // 584
  float other_low_speed;                     // 588
  float other_high_speed;                    // 592
  int32_t claim_count;                       // 596: scripts and seated occupants holding it; 0 free
  uint32_t last_attacker;                    // 600: entity handle, 0 none
  vector3d box_size;                         // 604
  // The body's inertia description: reference mass, three inertia values
  // and one further body value.
  float base_mass;                           // 616
  vector3d base_inertia;                     // 620
  float handling_value;                      // 632
  float model_value;                         // 636
  float tuning[3];                           // 640: 0.02, 5.0, 10.0; scaled by the mass for the controller
  float last_attacker_timer;                 // 652: 1.5 s while a last attacker is set
  uint32_t description_index;                // 656: the row of the vehicle physics descriptions
  void* driver_record;                       // 660: the driving object (holder of the controls)
  mash_vector<entity_base*> parts;           // 664: each damageable part's intact member
  mash_vector<entity_base*> partners;        // 680: its damaged member, same index
  mash_vector<float> health;                 // 696
  uint32_t small_objects[6];                 // 712: three 8-byte mash objects, cleared after load
  uint32_t pad_736;
  uint32_t embedded[12];                     // 740: one 48-byte mash object, as loaded

 private:
  void release_vectors();
};
static_assert(sizeof(vehicle) == 788);
static_assert(offsetof(vehicle, model) == 416);
static_assert(offsetof(vehicle, wheels) == 420);
static_assert(offsetof(vehicle, rest_poses) == 436);
static_assert(offsetof(vehicle, physics_on) == 452);
static_assert(offsetof(vehicle, always_upright) == 454);
static_assert(offsetof(vehicle, wheel_points) == 464);
static_assert(offsetof(vehicle, wheel_controller) == 480);
static_assert(offsetof(vehicle, sound_block) == 484);
static_assert(offsetof(vehicle, mass) == 560);
static_assert(offsetof(vehicle, self_low_scale) == 564);
static_assert(offsetof(vehicle, other_high_speed) == 592);
static_assert(offsetof(vehicle, claim_count) == 596);
static_assert(offsetof(vehicle, last_attacker) == 600);
static_assert(offsetof(vehicle, base_mass) == 616);
static_assert(offsetof(vehicle, last_attacker_timer) == 652);
static_assert(offsetof(vehicle, description_index) == 656);
static_assert(offsetof(vehicle, box_size) == 604);
static_assert(offsetof(vehicle, handling_value) == 632);
static_assert(offsetof(vehicle, tuning) == 640);
static_assert(offsetof(vehicle, driver_record) == 660);
static_assert(offsetof(vehicle, parts) == 664);
static_assert(offsetof(vehicle, health) == 696);
static_assert(offsetof(vehicle, small_objects) == 712);
static_assert(offsetof(vehicle, embedded) == 740);
