// rpg_interface (interface type 18): the hero's experience. A spendable pool
// and a list of stats, each with a level and a progress value that fills
// along a slowing curve and rolls over into the next level. Experience comes
// by kind (0 unified, 1, 2, 3 proportional, 4 wall, 5 air, 6 ground,
// 7 momentum), split over the stats by a fixed table, announced by a sound
// and shown as orbs. Loaded in place with the hero's data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "interfaces/base/actor_interface.h"
#include "resources/mash/mash_ptr_vector.h"

class entity_base;
class damage_interface;

class rpg_element : public mash_virtual_base {
  MASH_CLASS_GLUE(rpg_element, "rpg_element", mash_virtual_base)

 public:
  rpg_element() : word_4(0), name(), value(0), minimum(0), maximum(0), rate(1.0f), word_36(0) {}
  explicit rpg_element(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // Three floats (value, minimum, maximum) from the 4-aligned cursor, then
  // the name.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  uint32_t word_4;  // 4: 0 when made; what it holds is not known, nothing reads it
  mString name;   // 8
  float value;    // 20: progress within the level
  float minimum;  // 24
  float maximum;  // 28: the level threshold
  float rate;     // 32: experience to progress
  float word_36;  // 36: 0 when made; what it holds is not known, nothing reads it
};
static_assert(sizeof(rpg_element) == 40);
static_assert(offsetof(rpg_element, name) == 8);
static_assert(offsetof(rpg_element, value) == 20);

class rpg_stat : public rpg_element {
  MASH_CLASS_GLUE(rpg_stat, "rpg_stat", rpg_element)

 public:
  rpg_stat() : level(0), minimum_level(0), maximum_level(0), base(0), exponent(1.0f), slowdown(0), word_64(0) {}
  explicit rpg_stat(mash_in_place_t t) : rpg_element(t) {}

  // rpg_element's fields, then three s32 (level, minimum and maximum level).
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Fills the value along e^(-slowdown x fraction), rolling over levels.
  void add_experience(float amount);
  void change_level(int32_t delta, bool reset_value);
  // base x level^exponent + base.
  float threshold(int32_t for_level) const;
  // The threshold of the current level set as the maximum (swapped with the
  // minimum when that is above it) and the value clamped.
  void apply_threshold();

  int32_t level;          // 40
  int32_t minimum_level;  // 44
  int32_t maximum_level;  // 48
  float base;             // 52
  float exponent;         // 56
  float slowdown;         // 60
  uint32_t word_64;  // 64: 0 when made; what it holds is not known, nothing reads it
};
static_assert(sizeof(rpg_stat) == 68);
static_assert(offsetof(rpg_stat, level) == 40);
static_assert(offsetof(rpg_stat, slowdown) == 60);

class rpg_interface : public actor_interface {
  MASH_CLASS_GLUE(rpg_interface, "rpg_interface", actor_interface)

 public:
  static constexpr int32_t kind_count = 8;
  static constexpr float orb_piece = 20.0f;
  // An award is shown as at most this many orbs; the rest is credited at once.
  static constexpr int32_t max_orb_pieces = 200;

  rpg_interface();
  explicit rpg_interface(mash_in_place_t t) : actor_interface(t) {}
  ~rpg_interface() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  uint32_t get_type_id() const override { return interface_type_rpg; }
  entity_base* set_owner(entity_base* e) override;

  // The main entry: the sound of the kind on the entity given, then the
  // amount credited in pieces of 20, one orb each, from the start point.
  void add_experience(float amount, int32_t kind, const vector3d& start, entity_base* victim);
  // The kind's split over the stats; no sound, no orbs.
  void award_experience(float amount, int32_t kind);
  void add_to_stat(float amount, int32_t stat_index);
  // Dropped whole when it would take the pool below 0 (a purchase dearer
  // than the pool). False then.
  bool add_to_pool(float amount);

  // f32 pool, f32 second pool, then per stat f32 level and f32 value.
  uint32_t save_record_size() const;
  void write_save_record(uint8_t* out) const;
  // False (nothing applied) when size is not save_record_size().
  bool read_save_record(const uint8_t* in, uint32_t size);

  // The orb targets on the owner's body; done by set_owner.
  void init_orbs();

  rpg_stat* stat(int32_t index) const;

  mash_ptr_vector<rpg_stat> stats;  // 12
  uint32_t word_32;  // 32: 0 when made; what it holds is not known, nothing reads it
  float experience_pool;  // 36
  float second_pool;      // 40

  // Run time, not in the image: the member handles the orbs fly to.
  static constexpr int32_t orb_target_count = 24;
};
static_assert(offsetof(rpg_interface, stats) == 12);
static_assert(offsetof(rpg_interface, experience_pool) == 36);
static_assert(sizeof(rpg_interface) == 44);

// The entity's rpg interface, or null.
rpg_interface* rpg_interface_of(const entity_base* e);

// At a kill: the victim's two rows of eight tallies (damage taken, overkill
// used, by experience kind) paid out of the victim's two experience pools as
// experience into the hero's rpg interface, each tally cleared.
void award_experience_for_kill(damage_interface* victim_damage, entity_base* victim, rpg_interface* hero);

// The orb target bones, in table order.
extern const char* const rpg_orb_target_bones[rpg_interface::orb_target_count];

void bind_rpg_mash_classes();
