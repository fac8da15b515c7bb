#pragma once
// The hero's sense mode (and its hidden variant) and the reflexes meter of
// the hero's player interface: entering the mode starts the shockwave
// effect, tells the player interface, the HUD and the cameras; the meter
// takes additions subject to its floor and the range 0 to 1.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;

// What the sense mode and the meter ask of their owning player interface.
// TODO(hero): the player interface class answers these.
class player_interface_senses {
 public:
  virtual ~player_interface_senses() = default;
  // On: the sense-mode value from the current level; off: 0.
  virtual void notify_senses(bool on) = 0;
  // Whether the reflexes meter is lifted to its floor.
  virtual bool reflexes_meter_has_floor() = 0;
};

// What the sense mode reaches above the hero's controller.
struct hero_senses_services {
  // The game's hero entity (null without one).
  entity_base* (*hero)();
  // The HUD's presentation of the sense mode starts.
  void (*hud_senses_start)(bool with_shockwave);
};
extern service_table<hero_senses_services> hero_senses;

enum : int32_t {
  senses_lock_free = 0,
  senses_lock_on = 1,
  senses_lock_off = 2,
};

// TODO(hero): leaving the mode, the script locks and the per-frame step.
struct quell_senses_state {
  player_interface_senses* owner;
  float stored_value;
  float current_value;
  int32_t lock_state;
  uint8_t on;
  uint8_t hidden_on;
  float timer;

  void enter(bool with_shockwave);
  void enter_hidden();
};

struct reflexes_meter {
  player_interface_senses* owner;
  float floor_level;
  float value;  // 0 to 1

  void add(float amount);
};
