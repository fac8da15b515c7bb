#pragma once
// What the crawl and crawl transition tests share: answers for the checks
// the two states ask (named yes/no answers, recorded calls), the crawl
// layer's corner probes and the motion compensation's target, installed
// over the defaults for a test's life, and the hero put on the kit block's
// west face.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_crawl_search.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/crawl/hero_crawl_services.h"
#include "hero/states/ground/hero_ground_services.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "physics/collision/queries/line_info.h"

namespace hero_crawl_test {

using pi_t = quellan_dvx_player_interface;

struct crawl_answers {
  std::set<std::string> yes;
  std::vector<std::string> calls;
  float floor_distance = 5.0f;
  // What a corner probe that finds a surface leaves.
  line_info corner;
  uint8_t corner_flags[3] = {0, 0, 0};
  bool has_target = true;
  const game_control* wall_sprint_control = nullptr;

  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
  bool asked(const char* name) const {
    for (const std::string& c : calls)
      if (c == name) return true;
    return false;
  }
};
inline crawl_answers* answers = nullptr;

inline hero_ground_services fake_ground() {
  hero_ground_services s = hero_ground();
  s.wants_wall_sprint = [](pi_t&, float, game_control* c, bool) {
    answers->wall_sprint_control = c;
    return answers->says("wall_sprint");
  };
  s.wants_pick_up_obj = [](pi_t&, float) { return answers->says("pick_up_obj"); };
  s.wants_hit_switch = [](pi_t&, float) { return answers->says("hit_switch"); };
  s.wants_ranged_hit_switch = [](pi_t&, float) { return answers->says("ranged_hit_switch"); };
  s.has_strength_test_request = [](pi_t&) { return answers->says("strength_test"); };
  s.strength_test_request_is_named = [](pi_t&) { return answers->says("strength_test_named"); };
  s.is_dodge_requested = [](pi_t&, float) { return answers->says("dodge"); };
  s.wants_evade = [](pi_t&) { return answers->says("evade"); };
  s.wants_block = [](pi_t&) { return answers->says("block"); };
  s.wants_attack = [](pi_t&, float, float) { return answers->says("attack"); };
  s.wants_jump_pressed = [](pi_t&, bool) { return answers->says("bounce"); };
  s.wants_jump = [](pi_t&, float) { return answers->says("jump"); };
  s.wants_zip = [](pi_t&, bool, bool) { return answers->says("zip"); };
  return s;
}

inline hero_crawl_services fake_crawl() {
  hero_crawl_services s = hero_crawl();
  s.is_fall_requested = [](pi_t&) { return answers->says("fall_requested"); };
  s.floor_distance = [](actor*) { return answers->floor_distance; };
  s.find_transition_target = [](actor*) { answers->calls.push_back("find_target"); };
  s.has_transition_target = [](actor*) { return answers->has_target; };
  return s;
}

inline bool corner(const char* which, line_info& transition, uint8_t flags[3]) {
  if (!answers->says(which)) return false;
  transition = answers->corner;
  for (int i = 0; i < 3; ++i) flags[i] = answers->corner_flags[i];
  return true;
}

inline hero_crawl_layer_services fake_layer() {
  hero_crawl_layer_services s{};
  s.inner_corner_probe = [](entity_base*, const uint8_t o[3], line_info& t, uint8_t f[3]) {
    return o[0] == 1 && o[1] == 0 && o[2] == 1 && corner("inner_corner", t, f);
  };
  s.outer_corner_probe = [](entity_base*, const uint8_t o[3], line_info& t, uint8_t f[3]) {
    return o[0] == 1 && o[1] == 0 && o[2] == 0 && corner("outer_corner", t, f);
  };
  return s;
}

// The answers installed while it lives.
struct installed_answers {
  installed_answers() {
    answers = &state;
    ground = std::make_unique<scoped_install<hero_ground_services>>(hero_ground, fake_ground());
    crawl = std::make_unique<scoped_install<hero_crawl_services>>(hero_crawl, fake_crawl());
    layer = std::make_unique<scoped_install<hero_crawl_layer_services>>(hero_crawl_layer, fake_layer());
  }
  ~installed_answers() {
    layer.reset();
    crawl.reset();
    ground.reset();
    answers = nullptr;
  }
  crawl_answers state;
  std::unique_ptr<scoped_install<hero_ground_services>> ground;
  std::unique_ptr<scoped_install<hero_crawl_services>> crawl;
  std::unique_ptr<scoped_install<hero_crawl_layer_services>> layer;
};

// The game's swing check answers yes while it lives: a fresh press of
// swing, nothing holding the swing back, and the pool as the anchor the hero
// is pointed at, found from his region. Made after its rig, gone before it.
struct swing_says_yes {
  explicit swing_says_yes(hero_ground_test::ground_rig& rig) : member(rig) {
    hero_flight_test::answer(rig, {"swing"});
  }
  hero_flight_test::region_member member;
};

// The kit block's west face (x = 10, its normal -x) and a point on it well
// away from its edges.
inline const vector3d wall_normal{-1.0f, 0.0f, 0.0f};
inline const vector3d wall_point{10.0f, 10.0f, 25.0f};

// The hero 0.5 off the wall, square to it, facing up the wall.
inline void on_wall(hero_ground_test::ground_rig& rig, float off = 0.5f) {
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0.0f, 1.0f, 0.0f), wall_normal, vector3d_add_scaled(wall_point, wall_normal, off));
  rig.hero->entity->set_abs_po(m);
}

// The crawl states' tests: the rig's classes bound and the crawl's
// neighbours answering, the hero's process-wide values and the handler table
// put back after each test.
class crawl_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    fakes = std::make_unique<installed_answers>();
  }
  void TearDown() override {
    fakes.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  std::unique_ptr<installed_answers> fakes;
};

}  // namespace hero_crawl_test
