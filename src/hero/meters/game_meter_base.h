// The hero's meters: a value kept between a minimum and a maximum.
//
// TODO(hero): the meters' behaviours, their owner hook-up, their fix-up and
// the subclasses (quell, dvx, health, experience), and binding them to the
// class registry once those exist.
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
