#pragma once
// The polled game state the HUD's tests and benchmark set: a game meter of a
// chosen type and the hero's player interface with the two targets the
// enemy bars read.

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "hero/progression/game_meter_base.h"
#include "interfaces/player/player_interface.h"

namespace hud_test {

class test_meter : public game_meter_base {
 public:
  explicit test_meter(uint32_t t) : type(t) { max_value = 1.0f; }
  uint32_t get_meter_type() const override { return type; }
  uint32_t type;
};

class test_player : public player_interface {
 public:
  entity_handle* get_combat_target(entity_handle* out) const override {
    *out = combat_target;
    return out;
  }
  entity_handle get_current_target() const override { return lock_on_target; }
  entity_handle combat_target = 0;
  entity_handle lock_on_target = 0;
};

}  // namespace hud_test
