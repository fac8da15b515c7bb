// vehicle: a conglomerate whose members are the body parts of a car. The
// entity keeps the vehicle's layout, loads and releases what it holds; the
// model, handling, physics and driver records are the vehicle code's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity/conglomerate/conglomerate.h"
#include "resources/mash/mash_vector.h"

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
  // Readies the vehicle as the named model.
  void apply_model(const char* name);

  bool is_vehicle() const override { return true; }
  bool is_vehicle_placeholder() const override { return false; }
  uint32_t get_object_size() const override { return get_size(); }

  uint32_t reserved_408[2];                  // 408
  void* model;                               // 416: set by the model's application
  mash_vector<entity_base*> handled_members; // 420: the members the handling record lists
  mash_vector<matrix4x4> saved_locals;       // 436: their local po, same order
  uint8_t physics_byte;                      // 452
  uint8_t pad_453[3];
  void* physics_record;                      // 456
  void* rigid_body;                          // 460
  mash_vector<uint32_t> words_464;           // 464
  uint8_t sound_block[80];                   // 480: TODO(audio): the vehicle's sound block
  float mass;                                // 560
  uint32_t logic_564[10];                    // 564: the vehicle logic's
  vector3d box_size;                         // 604
  float base_mass;                           // 616
  vector3d base_inertia;                     // 620
  float handling_value;                      // 632
  float model_value;                         // 636
  float constants[3];                        // 640
  uint32_t logic_652[2];                     // 652
  void* driver_record;                       // 660
  mash_vector<entity_base*> parts;           // 664: the damageable parts
  mash_vector<entity_base*> partners;        // 680: each part's partner member
  mash_vector<float> health;                 // 696
  uint32_t small_objects[6];                 // 712: three 8-byte mash objects, cleared after load
  uint32_t pad_736;
  uint32_t embedded[12];                     // 740: one 48-byte mash object, as loaded

 private:
  void release_vectors();
};
static_assert(sizeof(vehicle) == 788);
static_assert(offsetof(vehicle, model) == 416);
static_assert(offsetof(vehicle, handled_members) == 420);
static_assert(offsetof(vehicle, saved_locals) == 436);
static_assert(offsetof(vehicle, physics_byte) == 452);
static_assert(offsetof(vehicle, words_464) == 464);
static_assert(offsetof(vehicle, mass) == 560);
static_assert(offsetof(vehicle, box_size) == 604);
static_assert(offsetof(vehicle, handling_value) == 632);
static_assert(offsetof(vehicle, constants) == 640);
static_assert(offsetof(vehicle, driver_record) == 660);
static_assert(offsetof(vehicle, parts) == 664);
static_assert(offsetof(vehicle, health) == 696);
static_assert(offsetof(vehicle, small_objects) == 712);
static_assert(offsetof(vehicle, embedded) == 740);
