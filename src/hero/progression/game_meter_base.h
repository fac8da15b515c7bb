// The hero's meters: a value kept between a minimum and a maximum.
//
// TODO(hero): the meters' behaviours, their owner hook-up, their fix-up, the
// other subclasses (quell, dvx, health) and the meter types of the base and
// the unified meter, and binding them to the class registry once those exist.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

class entity_base;
class meter_behavior;

class game_meter_base : public mash_virtual_base {
  MASH_CLASS(game_meter_base, "game_meter_base", mash_virtual_base)

 public:
  game_meter_base() : list{}, initial_value(0.0f), behavior(nullptr), value(0.0f), min_value(0.0f), max_value(0.0f),
                      active_behavior(nullptr), owner(nullptr), reserved_{} {}

  virtual void set_value(float v);
  virtual void add(float d);
  virtual void subtract(float d);
  // A maximum below the minimum swaps the two limits.
  virtual void set_max_value(float v);

  // The value into [min, max]: the maximum is applied first, so with the
  // limits crossed the minimum wins.
  void clamp();

  mash_vector<uint32_t> list;  // loaded words the meter operations do not read
  float initial_value;
  meter_behavior* behavior;
  float value;
  float min_value;
  float max_value;
  meter_behavior* active_behavior;
  entity_base* owner;
  uint32_t reserved_[3];
};

// The experience meter of both suits.
class unified_xp_meter : public game_meter_base {
  MASH_CLASS(unified_xp_meter, "unified_xp_meter", game_meter_base)

 public:
  unified_xp_meter() : rate_scale(0.0f), overflow(0.0f) {}

  float rate_scale;
  float overflow;  // experience above the maximum
};

// One suit's experience meter: its type comes with the data.
class dual_xp_meter : public unified_xp_meter {
  MASH_CLASS(dual_xp_meter, "dual_xp_meter", unified_xp_meter)

 public:
  dual_xp_meter() : meter_type(0) {}

  virtual int32_t get_meter_type() const;

  int32_t meter_type;
};
