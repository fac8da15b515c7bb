#pragma once
// What the swing states' tests share: the fixture and its answers, the
// reference graph's nodes a swing goes through, anchors rigged above the
// hero and a hero swinging on them.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/math/vector_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/names/hero_names.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

#include "hero/states/swing/plr_loco_swing_state.h"

namespace hero_swing_test {

using hero_ground_test::ground_rig;

inline constexpr float frame_time = 1.0f / 30.0f;

struct answers {
  bool dodge = false;
  int resets = 0;
  std::vector<uint32_t> sounds;
};
inline answers* the_answers = nullptr;

// The swing states' tests: the rig's classes bound, the hero's process-wide
// values reset, the dodge and attack checks and the swing's sounds answered
// by the test's own answers.
class swing_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    reset_hero_globals();
    the_answers = &given;
    using pi_t = quellan_dvx_player_interface;
    hero_world_services g = hero_world();
    g.is_dodge_requested = [](pi_t&, float) { return the_answers->dodge; };
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, g);
    // The sounds reach the hero's sound interface, which records them here.
    entity_interface_services s = entity_interfaces();
    s.sound_post_event = [](entity_base*, uint32_t name) { the_answers->sounds.push_back(name); };
    sounds = std::make_unique<scoped_install<entity_interface_services>>(entity_interfaces, s);
  }
  void TearDown() override {
    sounds.reset();
    ground.reset();
    the_answers = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  answers given;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
  std::unique_ptr<scoped_install<entity_interface_services>> sounds;
};

inline const std::vector<std::string> all_nodes = {"swing",  "swing_launch", "jump_launch", "falling",
                                            "standing", "combat",     "air_evade"};

// Anchors above the hero, one to each side, and the hero between them.
inline void rig_anchors(ground_rig& rig) {
  rig.place(vector3d(0.0f, 5.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // The world's moved-entity pass, so the hero's own record of where he is
  // (which a web's attach measures from) follows him there.
  moved_entity_list_process();
  quellan_dvx_player_interface* pi = rig.hero->player;
  ASSERT_NE(pi->hand_records, nullptr);
  ASSERT_NE(pi->swing_params, nullptr);
  pi->swing_params->reset_swing_params(false);  // the block's own defaults
  for (int h = 0; h < 2; ++h) {
    hero_hand_record& r = pi->hand_records[h];
    r.entity = 0;
    r.anchor_point = r.hook_point = vector3d(h == 0 ? 6.0f : -6.0f, 20.0f, 4.0f);
    r.web_length = 15.0f;
  }
}

// Swinging on the given hand's web (the other's too when `both`), entered
// from the launch, the swing button held (the hero's default web-shot
// suppression lets go of every web when it is let go).
inline plr_loco_swing_state* swing(ground_rig& rig, int32_t hand, bool both = false, bool hold = false) {
  quellan_dvx_player_interface* pi = rig.hero->player;
  rig_anchors(rig);
  rig.hold(player_command_swing);
  if (both) pi->attach_swing_web(pi->get_web(1 - hand), &pi->hand_records[1 - hand]);
  pi->swing_hand = hand;
  pi->swing_hold() = hold ? 1 : 0;
  pi->state_id = hero_state_swing;
  return rig.enter<plr_loco_swing_state>("swing", "swing_launch");
}

inline vector3d velocity_of(ground_rig& rig) {
  vector3d v;
  rig.hero->physical->get_velocity(v);
  return v;
}

}  // namespace hero_swing_test
