#pragma once
// The test hero of hero/player/hero_player_test_support.h with what the
// suit, target and jump operations also reach: the 89 commands (plain
// records whose flags a test sets frame by frame), a hit list, and a record
// of the sounds posted and the effects started on the owner.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "hero/interface/targeting/hero_hit_list.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"

namespace hero_test {

struct posted_effect {
  uint32_t name;
  bool identity_placement;
};

struct owner_outputs {
  std::vector<uint32_t> sounds;
  std::vector<posted_effect> effects;
};
inline owner_outputs* g_outputs = nullptr;

template <class Hero = quellan_dvx_player_interface>
class records_fixture : public hero_fixture<Hero> {
 protected:
  void SetUp() override {
    hero_fixture<Hero>::SetUp();
    std::memset(static_cast<void*>(controls), 0, sizeof(controls));
    Hero& q = *this->hero;
    q.logical_controls = controls;
    q.hit_list = hero_hit_list_create();
    g_outputs = &outputs;
    // The entity interfaces' answers at their defaults but the sound posts
    // and the effects, which the fixture records.
    sound_on = new scoped_install<entity_interface_services>(entity_interfaces, entity_interface_services{});
    entity_interface_services effects = entity_interfaces();
    effects.sound_post_event = [](entity_base*, uint32_t name) { g_outputs->sounds.push_back(name); };
    effects.ise_request = [](entity_base*, const ise_effect_request& r) -> uint32_t {
      matrix4x4 identity;
      identity.set_identity();
      const bool at_origin = r.offset_po != nullptr && std::memcmp(r.offset_po, &identity, sizeof(identity)) == 0;
      g_outputs->effects.push_back(posted_effect{r.name.value, at_origin});
      return 1;
    };
    effects_on = new scoped_install<entity_interface_services>(entity_interfaces, effects);
    table.mask = 1u << interface_type_sound;
    this->owner->interfaces = &table;
  }
  void TearDown() override {
    Hero& q = *this->hero;
    this->owner->interfaces = nullptr;
    delete effects_on;
    delete sound_on;
    g_outputs = nullptr;
    hero_hit_list_destroy(q.hit_list);
    q.hit_list = nullptr;
    q.logical_controls = nullptr;
    hero_fixture<Hero>::TearDown();
  }

  Hero& q() { return *this->hero; }
  game_control& command(int32_t i) { return controls[i]; }
  // One frame of a command: its flags as the base frame leaves them.
  void set_command(int32_t i, bool down, bool pressed, bool released, float held = 0.0f) {
    game_control& c = controls[i];
    c.flags = static_cast<uint16_t>((down ? game_control::flag_down : 0) | (pressed ? game_control::flag_pressed : 0) |
                                    (released ? game_control::flag_released : 0) |
                                    (c.flags & game_control::inactive_bits));
    c.held_time = held;
  }

  game_control controls[player_logical_controls];
  entity_interface_table table;
  owner_outputs outputs;
  scoped_install<entity_interface_services>* sound_on = nullptr;
  scoped_install<entity_interface_services>* effects_on = nullptr;
};

}  // namespace hero_test
