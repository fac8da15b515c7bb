// The behaviours that move the hero's meters every frame from his state:
// draining while the reflexes run, filling when he is hit or deals damage,
// mirroring his hit points. Each is a loaded object; a meter attaches its own
// one after loading, and the suit's behaviour files swap others in.
//
// One thing, one name: the suit-switching code speaks of `activate`,
// `on_damage_report` and `deactivate`; they are `attach`, `update` and
// `detach` here. A meter's default behaviour is its `behavior`, its current
// one its `active_behavior`.
//
// In a behaviour, the player interface is the meter owner's interface 11
// and the damage interface his interface 0. Behaviours run on the main
// frame only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

class game_meter_base;

// What the behaviours ask of the areas above the hero (whether the ally
// summon manager exists) is hero_world (hero/interface/hero_world.h).

class meter_behavior : public mash_virtual_base {
  MASH_CLASS(meter_behavior, "meter_behavior", mash_virtual_base)

 public:
  meter_behavior() : meter(nullptr) {}

  // A loaded behaviour serves no meter until one attaches it.
  void post_unmash() override { meter = nullptr; }

  virtual void attach(game_meter_base* m) { meter = m; }
  virtual void update(float dt) {}
  virtual void detach() { meter = nullptr; }
  virtual uint32_t get_meter_type() const;

  game_meter_base* meter;
};
static_assert(sizeof(meter_behavior) == 8);
static_assert(offsetof(meter_behavior, meter) == 4);

class base_quell_meter_behavior : public meter_behavior {
  MASH_CLASS(base_quell_meter_behavior, "base_quell_meter_behavior", meter_behavior)

 public:
  base_quell_meter_behavior() : unread(0.0f) {}
  uint32_t get_meter_type() const override;

  float unread;
};
static_assert(sizeof(base_quell_meter_behavior) == 12);

// The red suit's reflexes: the meter drains while they run, and the
// reflexes record runs at this behaviour's time scales, locked on.
class red_quell_meter_behavior : public base_quell_meter_behavior {
  MASH_CLASS(red_quell_meter_behavior, "red_quell_meter_behavior", base_quell_meter_behavior)

 public:
  red_quell_meter_behavior() : drain_rate(0.0f), world_time_scale(1.0f), hero_time_scale(1.0f) {}
  void attach(game_meter_base* m) override;
  void update(float dt) override;
  void detach() override;

  float drain_rate;
  float world_time_scale;
  float hero_time_scale;
};
static_assert(sizeof(red_quell_meter_behavior) == 24);

// The black suit's rage: drains while the reflexes run, fills from the hits
// the hero takes.
class black_quell_meter_behavior : public base_quell_meter_behavior {
  MASH_CLASS(black_quell_meter_behavior, "black_quell_meter_behavior", base_quell_meter_behavior)

 public:
  black_quell_meter_behavior() : drain_rate(0.0f), fill_factor(0.0f) {}
  void update(float dt) override;

  float drain_rate;
  float fill_factor;
};
static_assert(sizeof(black_quell_meter_behavior) == 20);

// Both suits' health behaviours: the meter follows the hit points.
class red_health_meter_behavior : public meter_behavior {
  MASH_CLASS(red_health_meter_behavior, "red_health_meter_behavior", meter_behavior)

 public:
  red_health_meter_behavior() {}
  void update(float dt) override;
  uint32_t get_meter_type() const override;
};
static_assert(sizeof(red_health_meter_behavior) == 8);

class black_health_meter_behavior : public meter_behavior {
  MASH_CLASS(black_health_meter_behavior, "black_health_meter_behavior", meter_behavior)

 public:
  black_health_meter_behavior() {}
  void update(float dt) override;
  uint32_t get_meter_type() const override;
};
static_assert(sizeof(black_health_meter_behavior) == 8);

// Moves the alignment meter by the damage the hero deals: towards black in
// the black suit, towards red in the red one.
class dvx_meter_behavior : public meter_behavior {
  MASH_CLASS(dvx_meter_behavior, "dvx_meter_behavior", meter_behavior)

 public:
  dvx_meter_behavior() : rate(0.0f) {}
  void update(float dt) override;
  uint32_t get_meter_type() const override;

  float rate;
};
static_assert(sizeof(dvx_meter_behavior) == 12);

class unified_xp_meter_behavior : public meter_behavior {
  MASH_CLASS(unified_xp_meter_behavior, "unified_xp_meter_behavior", meter_behavior)

 public:
  unified_xp_meter_behavior() {}
  void update(float dt) override;
  uint32_t get_meter_type() const override;
};
static_assert(sizeof(unified_xp_meter_behavior) == 8);

// One suit's experience: the damage dealt in that suit.
class dual_xp_meter_behavior : public meter_behavior {
  MASH_CLASS(dual_xp_meter_behavior, "dual_xp_meter_behavior", meter_behavior)

 public:
  dual_xp_meter_behavior() : xp_kind(0) {}
  void update(float dt) override;
  uint32_t get_meter_type() const override;

  int32_t xp_kind;  // 4 red-suit experience, 5 black-suit experience
};
static_assert(sizeof(dual_xp_meter_behavior) == 12);

// A behaviour set of one suit (resource type 55): its key word, then the
// loaded behaviours. The meter manager loads the suits' sets by name and
// swaps them onto the meters.
struct meter_behavior_file {
  uint32_t key;
  mash_ptr_vector<mash_virtual_base> behaviors;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Each loaded object's post_unmash.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(meter_behavior_file) == 24);
static_assert(offsetof(meter_behavior_file, behaviors) == 4);

inline constexpr uint32_t meter_behavior_file_type = 55;
