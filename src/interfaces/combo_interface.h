// combo_interface (interface type 19): counts the hero's uninterrupted hits,
// keeps the combo alive with a timer, climbs the combo levels of its level
// table, multiplies the end reward when the hero mixes ground, air and wall
// attacks, and holds the combo meter. Loaded in place with the hero's data,
// with its level table; the world frame advances it once a frame, the attack
// code feeds it after each hit, and its end pays the reward as experience
// into the owner's rpg interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"
#include "interfaces/base/actor_interface.h"
#include "resources/mash/mash_ptr_vector.h"

class entity_base;
struct damage_info;

// One combo level: reached at a hit count, paying a base reward; its name is
// the key of its global text.
class combo_level_info : public mash_virtual_base {
  MASH_CLASS_GLUE(combo_level_info, "combo_level_info", mash_virtual_base)

 public:
  combo_level_info() : threshold(0), reward(0), name() {}
  explicit combo_level_info(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  int32_t threshold;
  int32_t reward;
  mString name;
};
static_assert(sizeof(combo_level_info) == 24);
static_assert(offsetof(combo_level_info, threshold) == 4);
static_assert(offsetof(combo_level_info, name) == 12);

class combo_interface : public actor_interface {
  MASH_CLASS_GLUE(combo_interface, "combo_interface", actor_interface)

 public:
  static constexpr float combo_time = 3.0f;
  static constexpr int32_t max_hits = 999;
  static constexpr int32_t kind_count = 8;
  static constexpr int32_t kind_wall = 4, kind_air = 5, kind_ground = 6;

  // A combo interface built at run time (tests, tools): the reset state and
  // an empty level table.
  combo_interface();
  explicit combo_interface(mash_in_place_t t) : actor_interface(t) {}
  ~combo_interface() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  uint32_t get_type_id() const override { return interface_type_combo; }

  virtual void frame_advance(float dt);

  // A counted hit (amount >= 1, truncated) or a keep-alive (0 < amount < 1)
  // of the given combo kind (0-7; others mark nothing).
  void inc_combo_counter(float amount, int32_t kind);
  // The hit count clamped to [0, 999]; the level never falls here.
  void set_combo_counter(int32_t count);
  void set_combo_stat_achieved(int32_t kind);
  // The hold time, only while a combo runs.
  void set_active_value(float seconds);

  void begin_combo();
  void update_combo_level();
  void end_combo();
  void award_combo_reward();

  // Raises the meter after a hit by 0.1 x the hit entity's damage value when
  // that is positive, and sets the hold time (10/30 s for a negative hold).
  void add_hit_to_meter(int32_t damage_value, float hold);

  float get_timer_fraction() const;
  float get_meter_fraction() const;
  // The localised text of the current or best level; empty without one.
  void get_level_name(mString& out) const;
  void get_best_level_name(mString& out) const;
  // The combo move under way is the level reached: its localised name (the
  // combo meter's level text), empty without one.
  void get_move_name(mString& out) const { get_level_name(out); }
  mString get_current_move_text() const {
    mString out;
    get_level_name(out);
    return out;
  }

  // The two words the hero's saved state keeps: best hit count, best level.
  void saved_words(uint32_t out[2]) const;
  void restore_words(const uint32_t words[2]);

  uint8_t kind_flags[kind_count];  // 12
  int32_t distinct_kinds;          // 20
  int32_t multiplier;              // 24: 1..4
  float combo_timer;               // 28
  uint8_t active;                  // 32
  uint8_t pad_33[3];
  float hold_time;                 // 36
  int32_t hit_count;               // 40
  int32_t last_hit_count;          // 44
  int32_t last_reward;             // 48
  int32_t best_hit_count;          // 52
  int32_t best_level;              // 56: -1 none
  float meter;                     // 60
  int32_t level_index;             // 64: -1 below the first level
  mash_ptr_vector<combo_level_info> levels;  // 68

 private:
  void reset_state();
  void level_text(int32_t index, mString& out) const;
};
static_assert(offsetof(combo_interface, kind_flags) == 12);
static_assert(offsetof(combo_interface, active) == 32);
static_assert(offsetof(combo_interface, hit_count) == 40);
static_assert(offsetof(combo_interface, level_index) == 64);
static_assert(offsetof(combo_interface, levels) == 68);
static_assert(sizeof(combo_interface) == 88);

// The combo kind of a hit: 4 wall, 5 air, 6 ground, from the attack's flags
// and where the attacker stands.
int32_t get_combo_kind(uint32_t attack_flags, entity_base* attacker);
// The same, reading the flags of the hit's description (null: no flags).
int32_t get_combo_kind(entity_base* attacker, const damage_info* attack);

// The entity's combo interface, or null.
combo_interface* combo_interface_of(const entity_base* e);

// A hit by the attacker counted on its combo: the hit value through
// inc_combo_counter with the hit's combo kind, the hold time, the meter, and
// the attacker's "combo_count" sound parameter set to hit count + 1. Nothing
// for an attacker without a combo interface.
void combat_hit_combo_update(entity_base* attacker, const damage_info* attack, float hit_value, float hold,
                             int32_t damage_value);

void bind_combo_mash_classes();
