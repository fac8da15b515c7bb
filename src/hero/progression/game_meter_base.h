// The hero's meters: a value kept between a minimum and a maximum, loaded in
// place from a meter data file, each with the behaviour that changes it
// every frame (meter_behavior.h). The meter manager (meter_manager.h) finds
// them by meter type.
//
// Meters change on the main frame only: every changer asserts it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

class entity_base;
class meter_behavior;

// Meter types: what get_meter_type answers and the manager's keys.
enum : uint32_t {
  meter_type_quell = 0,
  meter_type_dvx = 1,
  meter_type_health = 2,
  meter_type_unified_xp = 3,
  // Red-suit and black-suit experience, the dual experience meters' usual types.
  meter_type_red_xp = 4,
  meter_type_black_xp = 5,
  // The base's answer: no loaded meter is of the base class itself.
  meter_type_none = 0xFFFFFFFFu,
};

// True while the caller may change meters (not on a job worker).
bool meter_thread_ok();

class game_meter_base : public mash_virtual_base {
  MASH_CLASS(game_meter_base, "game_meter_base", mash_virtual_base)

 public:
  game_meter_base() : list{}, initial_value(0.0f), behavior(nullptr), value(0.0f), min_value(0.0f), max_value(0.0f),
                      active_behavior(nullptr), owner(nullptr), loaded_words{} {}
  ~game_meter_base() override;

  // The loaded behaviour built over its bytes, made the active one and
  // attached to this meter.
  void post_unmash() override;
  // Owner cleared, the active behaviour detached, the list freed and the
  // loaded behaviour released.
  void release_members() override;
  // The list, then the behaviour pointer (its presence byte; anything but a
  // present class object gives null).
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;

  virtual uint32_t get_meter_type() const { return meter_type_none; }
  virtual void on_full() {}
  virtual void on_signal(int32_t) {}
  virtual void set_owner(entity_base* e);
  virtual void set_value(float v);
  virtual void add(float d);
  virtual void subtract(float d);
  // A maximum below the minimum swaps the two limits.
  virtual void set_max(float v);

  // The value into [min, max]: the maximum is applied first, so with the
  // limits crossed the minimum wins.
  void clamp();
  // (value - min) / (max - min); 0 without a range.
  float fraction() const;
  // Fraction at least 1; never without a range.
  bool is_full() const;

  mash_vector<uint32_t> list;  // loaded words the meter operations do not read
  float initial_value;
  meter_behavior* behavior;    // the loaded (default) behaviour
  float value;
  float min_value;
  float max_value;
  meter_behavior* active_behavior;  // the one attached now
  entity_base* owner;
  uint32_t loaded_words[3];  // loaded with the meter, read by nothing here
};
static_assert(sizeof(game_meter_base) == 60);
static_assert(offsetof(game_meter_base, list) == 4);
static_assert(offsetof(game_meter_base, initial_value) == 20);
static_assert(offsetof(game_meter_base, behavior) == 24);
static_assert(offsetof(game_meter_base, value) == 28);
static_assert(offsetof(game_meter_base, min_value) == 32);
static_assert(offsetof(game_meter_base, max_value) == 36);
static_assert(offsetof(game_meter_base, active_behavior) == 40);
static_assert(offsetof(game_meter_base, owner) == 44);

// The red suit's reflexes and the black suit's rage.
class quell_meter : public game_meter_base {
  MASH_CLASS(quell_meter, "quell_meter", game_meter_base)

 public:
  quell_meter() : rate_scale(1.0f) {}
  uint32_t get_meter_type() const override { return meter_type_quell; }

  float rate_scale;  // multiplies the behaviour's drain
};
static_assert(sizeof(quell_meter) == 64);

// Red versus black alignment.
class dvx_meter : public game_meter_base {
  MASH_CLASS(dvx_meter, "dvx_meter", game_meter_base)

 public:
  dvx_meter() {}
  uint32_t get_meter_type() const override { return meter_type_dvx; }
};
static_assert(sizeof(dvx_meter) == 60);

// Mirrors the hero's hit points; its owner starts at the initial value.
class health_meter : public game_meter_base {
  MASH_CLASS(health_meter, "health_meter", game_meter_base)

 public:
  health_meter() {}
  uint32_t get_meter_type() const override { return meter_type_health; }
  // With an entity: the value and the entity's maximum and current hit
  // points become the initial value.
  void set_owner(entity_base* e) override;
};
static_assert(sizeof(health_meter) == 60);

// The experience meter of both suits.
class unified_xp_meter : public game_meter_base {
  MASH_CLASS(unified_xp_meter, "unified_xp_meter", game_meter_base)

 public:
  unified_xp_meter() : rate_scale(0.0f), overflow(0.0f) {}
  uint32_t get_meter_type() const override { return meter_type_unified_xp; }
  // Experience past the maximum goes to the overflow; once full, all of it.
  void add(float d) override;

  float rate_scale;
  float overflow;  // experience above the maximum
};
static_assert(sizeof(unified_xp_meter) == 68);
static_assert(offsetof(unified_xp_meter, overflow) == 64);

// One suit's experience meter: its type comes with the data. Half of every
// gain also goes to the unified meter, when there is one.
class dual_xp_meter : public unified_xp_meter {
  MASH_CLASS(dual_xp_meter, "dual_xp_meter", unified_xp_meter)

 public:
  dual_xp_meter() : meter_type(0) {}
  uint32_t get_meter_type() const override;
  void add(float d) override;

  int32_t meter_type;
};
static_assert(sizeof(dual_xp_meter) == 72);

// Binds the meter and behaviour classes to the class registry.
void bind_meter_mash_classes();
