#pragma once
// What the crawl and crawl transition tests share: answers for the checks
// the two states ask (named yes/no answers, recorded calls), installed over
// the defaults for a test's life, the crawl layer module's corner tests
// answered for a rig's hero, and the hero put on the kit block's west face.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/crawl_layer_test_support.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "physics/collision/queries/line_info.h"

namespace hero_crawl_test {

using pi_t = quellan_dvx_player_interface;

struct crawl_answers {
  std::set<std::string> yes;
  std::vector<std::string> calls;
  // What a corner probe that finds a surface leaves.
  line_info corner;
  uint8_t corner_flags[3] = {0, 0, 0};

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

inline hero_world_services fake_ground() {
  hero_world_services s = hero_world();
  s.has_strength_test_request = [](pi_t&) { return answers->says("strength_test"); };
  s.strength_test_request_is_named = [](pi_t&) { return answers->says("strength_test_named"); };
  s.is_dodge_requested = [](pi_t&, float) { return answers->says("dodge"); };
  return s;
}

// A corner test of the crawl layer module answering as the answers say:
// asked by its name, it finds the answers' corner line and flags.
inline bool corner(const char* which, crawl_layer_inode& layer) {
  if (!answers->says(which)) return false;
  layer.transition_line = answers->corner;
  layer.transition_outer_edge = answers->corner_flags[0];
  layer.transition_second_surface = answers->corner_flags[1];
  layer.transition_started = answers->corner_flags[2];
  return true;
}

// The rig's hero's crawl layer module with its corner tests answered by the
// answers (the crawl asks the inner one clipped and forced, the outer one
// clipped), while it lives; it goes before the rig.
inline std::unique_ptr<crawl_layer_test::scripted_corner_tests> scripted_corners(hero_ground_test::ground_rig& rig) {
  crawl_layer_test::corner_answers c;
  c.inner = [](crawl_layer_inode& l, bool clip, bool tight, bool forced) {
    return clip && !tight && forced && corner("inner_corner", l);
  };
  c.outer = [](crawl_layer_inode& l, bool clip, bool tight, bool long_reach) {
    return clip && !tight && !long_reach && corner("outer_corner", l);
  };
  return std::make_unique<crawl_layer_test::scripted_corner_tests>(rig.hero->entity, std::move(c));
}

// The answers installed while it lives.
struct installed_answers {
  installed_answers() {
    answers = &state;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_ground());
  }
  ~installed_answers() {
    ground.reset();
    answers = nullptr;
  }
  crawl_answers state;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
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
