#include "hero/states/crawl/plr_loco_crawl_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/actions/ai_action_processor.h"
#include "ai/civilian/carry/carry_actions.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_graphs.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/crawl/hero_crawl_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using hero_crawl_test::answers;
using hero_crawl_test::on_wall;
using hero_crawl_test::wall_normal;
using hero_crawl_test::wall_point;
using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;
// The distance to the floor the floor probe meets (-1: none).
float g_floor_distance = -1.0f;

// Every node the crawl's exits lead to, and the strength test, which the
// reference graph does not route from the crawl.
const std::vector<std::string> crawl_follow_ups = {
    "crawl",        "jump_launch",   "falling",     "combat",       "standing",    "hit_switch",
    "ranged_hit_switch", "wall_evade", "wall_blocking", "crawl_transition", "swing_launch", "wall_sprint",
    "strength_test"};

std::string graph_text(const std::vector<std::string>& nodes) {
  std::string text = hero_reference_graph_text();
  const std::string crawl_line = "crawl: class=plr_loco_crawl_state";
  text.replace(text.find(crawl_line), crawl_line.size(), crawl_line + " on_strength_test=strength_test");
  text += "strength_test: class=plr_strength_test_state on_success=crawl\n";
  return hero_graph_subset(text, nodes);
}

std::vector<std::string> without(const std::vector<std::string>& nodes, const std::string& gone) {
  std::vector<std::string> kept;
  for (const std::string& n : nodes)
    if (n != gone) kept.push_back(n);
  return kept;
}

// The rig with the graph cut down to `nodes` (crawl first).
std::unique_ptr<ground_rig> crawl_rig(const std::vector<std::string>& nodes,
                                      const std::vector<hero_als_state>& states = hero_als_states()) {
  // The reference graph has no strength test node: the rig starts without
  // it and takes the edited graph below.
  auto rig = std::make_unique<ground_rig>(without(nodes, "strength_test"), test_hero_options{}, states);
  if (rig->hero == nullptr || rig->hero->ai == nullptr) return rig;
  rig->machine.reset();
  rig->pack = std::make_unique<hero_ground_test::graph_pack>(graph_text(nodes));
  rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
  return rig;
}


bool plays(ground_rig& rig, hero_anim a) {
  string_hash now;
  rig.hero->als->get_state_name(&now, 0);
  return now.value == hero_anim_hash(a).value;
}

vector3d hero_row(ground_rig& rig, int r) { return hero_state::row(rig.hero->entity, r); }

// The stick `degrees` from the hero's facing, positive toward his right.
void stick_at_facing(ground_rig& rig, float degrees) {
  const float a = degrees / 57.29578f;
  const vector3d d =
      vector3d_add(vector3d_scale(hero_row(rig, 2), std::cos(a)), vector3d_scale(hero_row(rig, 0), std::sin(a)));
  rig.stick(1.0f, d);
}

class Crawl : public hero_crawl_test::crawl_fixture {
 protected:
  // The hero on the wall, crawling (entered from a jump unless told), with
  // his standing interface reporting a surface under him.
  plr_loco_crawl_state* crawling(ground_rig& rig, int32_t previous_id = hero_state_jump,
                                 const char* previous = nullptr) {
    on_wall(rig);
    rig.hero->player->state_id = previous_id;
    auto* s = rig.enter<plr_loco_crawl_state>("crawl", previous);
    rig.standing_on_floor(true);
    answers->calls.clear();
    return s;
  }

};

TEST_F(Crawl, TheFactoryMakesTheStateForTheGraphsCrawlNode) {
  auto rig = crawl_rig({"crawl"});
  ASSERT_TRUE(rig->ok());
  enhanced_state* s = create_state_from_hash(rig->node("crawl")->class_hash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), plr_loco_crawl_state::mash_class_hash);
  EXPECT_EQ(s->get_size(), sizeof(plr_loco_crawl_state));
  delete s;
}

TEST_F(Crawl, EnteringAttachesTheHeroToTheNearestSurfaceWithGravityOff) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  physical_interface& ph = *rig->hero->physical;
  ph.velocity = vector3d(3.0f, -4.0f, 1.0f);
  // Standing upright 1.5 from the wall, facing along it.
  rig->place(vector3d_add_scaled(wall_point, wall_normal, 1.5f), vector3d(0.0f, 0.0f, 1.0f));
  rig->hero->player->state_id = hero_state_jump;
  rig->hero->player->set_jump_press_taken(true);
  plr_loco_crawl_state* s = rig->enter<plr_loco_crawl_state>("crawl", "jump_launch");
  ASSERT_NE(s, nullptr);
  quellan_dvx_player_interface& pi = *rig->hero->player;
  EXPECT_EQ(pi.state_id, hero_state_crawl);
  EXPECT_EQ(pi.previous_state_id, hero_state_jump);
  EXPECT_EQ(s->controls, pi.logical_controls);
  EXPECT_FALSE(pi.is_jump_press_taken());
  EXPECT_TRUE(plays(*rig, hero_anim::Crawling)) << "shown before the first frame";
  EXPECT_FLOAT_EQ(ph.velocity.length(), 0.0f);
  const uint32_t both = standing_interface::flag_adv_standing | standing_interface::flag_adv_stand_test;
  EXPECT_EQ(rig->hero->standing->flags & both, both);
  // On the wall: the surface held, the up axis its normal, the facing kept
  // as far as it can be, and the floor offset off the surface.
  const line_info& surface = *pi.get_line_record();
  EXPECT_NEAR(surface.hit_normal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(surface.hit_position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(hero_row(*rig, 1).x, -1.0f, 1e-4f);
  EXPECT_NEAR(hero_row(*rig, 2).z, 1.0f, 1e-4f);
  const float offset = rig->hero->standing->get_floor_offset();
  EXPECT_NEAR(hero_state::position(rig->hero->entity).x, 10.0f - offset, 1e-3f);
}

TEST_F(Crawl, ReEntryFromTheCornerTurnKeepsThePlaceAndTheStandingTheTurnLeft) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  quellan_dvx_player_interface& pi = *rig->hero->player;
  on_wall(*rig, 2.0f);
  line_info placed;
  placed.hit_position = vector3d(1.0f, 2.0f, 3.0f);
  placed.hit_normal = vector3d(0.0f, -1.0f, 0.0f);
  *pi.get_line_record() = placed;
  const vector3d before = hero_state::position(rig->hero->entity);
  pi.state_id = hero_state_crawl;
  rig->standing_on_floor(true);
  ASSERT_NE(rig->enter<plr_loco_crawl_state>("crawl", "crawl_transition"), nullptr);
  EXPECT_NE(rig->hero->standing->flags & standing_interface::flag_standing, 0u) << "standing not cleared";
  EXPECT_EQ(hero_state::position(rig->hero->entity).x, before.x) << "no surface search";
  EXPECT_EQ(pi.get_line_record()->hit_normal.y, -1.0f);
  EXPECT_EQ(pi.get_line_record()->hit_position.z, 3.0f);
}

TEST_F(Crawl, LeavingLiftsTheHeroHalfAUnitAlongHisUpAndGivesGravityBack) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  stick_at_facing(*rig, 90.0f);
  plr_loco_crawl_state* s = crawling(*rig);
  const vector3d at = hero_state::position(rig->hero->entity);
  const vector3d up = hero_row(*rig, 1);
  const float blend = s->meta_blend;
  rig->hero->player->set_surface_lost(true);
  s->deactivate(nullptr);
  rig->active = false;
  const vector3d now = hero_state::position(rig->hero->entity);
  EXPECT_NEAR(now.x, at.x + 0.5f * up.x, 1e-4f);
  EXPECT_NEAR(now.y, at.y + 0.5f * up.y, 1e-4f);
  EXPECT_NEAR(now.z, at.z + 0.5f * up.z, 1e-4f);
  const uint32_t both = standing_interface::flag_adv_standing | standing_interface::flag_adv_stand_test;
  EXPECT_EQ(rig->hero->standing->flags & both, 0u);
  EXPECT_FALSE(rig->hero->player->is_surface_lost()) << "no fall asked of the next state";
  // The animation's state-change callback left with the state.
  stick_at_facing(*rig, 0.0f);
  rig->hero->entity->raise_event(event_id::ALS_STATE_CHANGE);
  EXPECT_EQ(s->meta_blend, blend);
}

// Each row of the exit table: what says yes, the code, and the node whose
// absence makes the crawl pass the row over (none: taken whatever the node
// routes).
TEST_F(Crawl, TheExitsAreTakenInOrderEachOnlyWhereTheNodeRoutesIt) {
  struct row {
    const char* what;
    std::vector<std::string> yes;
    int32_t previous_id;
    uint32_t code;
    const char* routed_by;
  };
  const row rows[] = {
      {"bounce off the wall", {"bounce"}, hero_state_jump, EXIT_WITH_JUMP, "jump_launch"},
      {"jump", {"jump"}, hero_state_jump, EXIT_WITH_JUMP, "jump_launch"},
      {"fall request", {"fall_requested"}, hero_state_jump, EXIT_WITH_FALL, "falling"},
      {"attack", {"attack"}, hero_state_jump, EXIT_WITH_ATTACK, "combat"},
      {"hit switch", {"hit_switch"}, hero_state_jump, EXIT_WITH_HIT_SWITCH, "hit_switch"},
      {"ranged hit switch", {"ranged_hit_switch"}, hero_state_jump, EXIT_WITH_RANGED_HIT_SWITCH,
       "ranged_hit_switch"},
      {"strength test", {"strength_test"}, hero_state_jump, EXIT_WITH_STRENGTH_TEST, "strength_test"},
      {"dodge", {"dodge"}, hero_state_jump, EXIT_WITH_DODGE, "wall_evade"},
      {"evade", {"evade"}, hero_state_jump, EXIT_WITH_WALL_EVADE, "wall_evade"},
      {"block", {"block"}, hero_state_jump, EXIT_WITH_BLOCK, "wall_blocking"},
      {"swing", {"swing"}, hero_state_jump, EXIT_WITH_JUMP, "swing_launch"},
      {"zip", {"zip"}, hero_state_jump, EXIT_WITH_ZIP, "jump_launch"},
      {"wall sprint", {"wall_sprint"}, hero_state_jump, EXIT_WITH_WALL_SPRINT, "wall_sprint"},
      // Order: each pair's earlier row wins.
      {"jump before fall", {"jump", "fall_requested"}, hero_state_jump, EXIT_WITH_JUMP, nullptr},
      {"attack before the switches", {"attack", "hit_switch", "block"}, hero_state_jump, EXIT_WITH_ATTACK, nullptr},
      {"swing before zip before wall sprint", {"swing", "zip", "wall_sprint"}, hero_state_jump, EXIT_WITH_JUMP,
       nullptr},
      {"zip before wall sprint", {"zip", "wall_sprint"}, hero_state_jump, EXIT_WITH_ZIP, nullptr},
      // No bounce for a hero who came from the ground; a named strength
      // test is not this one.
      {"bounce from standing", {"bounce"}, hero_state_standing, NO_EXIT, nullptr},
      {"bounce from a running grind", {"bounce"}, hero_state_running_grind, NO_EXIT, nullptr},
      {"named strength test", {"strength_test", "strength_test_named"}, hero_state_jump, NO_EXIT, nullptr},
      {"nothing", {}, hero_state_jump, NO_EXIT, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (bool routed : {true, false}) {
      if (!routed && r.routed_by == nullptr) continue;
      SCOPED_TRACE(routed ? "routed" : "not routed");
      auto rig = crawl_rig(routed ? crawl_follow_ups : without(crawl_follow_ups, r.routed_by));
      ASSERT_TRUE(rig->ok());
      plr_loco_crawl_state* s = crawling(*rig);
      quellan_dvx_player_interface& pi = *rig->hero->player;
      pi.previous_state_id = r.previous_id;
      pi.start_jump_timer(true);
      answers->yes = {r.yes.begin(), r.yes.end()};
      // The fall request is the interface's surface-lost flag.
      pi.set_surface_lost(answers->yes.count("fall_requested") != 0);
      if (answers->yes.count("bounce") != 0) hero_flight_test::open_bounce(*rig);
      std::optional<hero_flight_test::switch_at_hand> switch_near;
      if (answers->yes.count("hit_switch") != 0) switch_near.emplace(*rig);
      std::optional<hero_flight_test::switch_in_range> switch_far;
      if (answers->yes.count("ranged_hit_switch") != 0) switch_far.emplace(*rig);
      if (answers->yes.count("evade") != 0) hero_flight_test::open_ground_evade(*rig);
      if (answers->yes.count("block") != 0) hero_flight_test::open_block(*rig);
      if (answers->yes.count("attack") != 0) hero_flight_test::choose_attack(*rig);
      if (answers->yes.count("jump") != 0) hero_flight_test::open_jump(*rig);
      std::optional<hero_crawl_test::swing_says_yes> swing;
      if (answers->yes.count("swing") != 0) swing.emplace(*rig);
      if (answers->yes.count("zip") != 0) hero_flight_test::open_zip(*rig);
      // The wall sprint: WALL_SPRINT_ATTACH held on the face he crawls on.
      if (answers->yes.count("wall_sprint") != 0) hero_flight_test::face_the_wall_to_sprint(*rig);
      EXPECT_EQ(s->frame_advance(frame_time), routed ? r.code : NO_EXIT);
    }
  }
}

TEST_F(Crawl, AStandingInterfaceWithoutFootingDrops) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  plr_loco_crawl_state* s = crawling(*rig);
  rig->standing_on_floor(false);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_FALL);
}

TEST_F(Crawl, JumpsOffTheWallLeaveFacingTheSurfaceWithTheirRequests) {
  struct row {
    const char* yes;
    uint32_t code;
    int32_t request;
    bool swing_delay;
    bool surface_launch;
    bool reattach_delay;  // the state's own request keeps the hero off the wall a while
  };
  // The bounce's own check asks the wall bounce; the state adds nothing.
  const row rows[] = {
      {"bounce", EXIT_WITH_JUMP, jump_kind_wall_bounce, false, false, false},
      {"swing", EXIT_WITH_JUMP, 40, true, true, true},
      {"zip", EXIT_WITH_ZIP, 37, false, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.yes);
    auto rig = crawl_rig(crawl_follow_ups);
    ASSERT_TRUE(rig->ok());
    plr_loco_crawl_state* s = crawling(*rig);
    quellan_dvx_player_interface& pi = *rig->hero->player;
    pi.start_jump_timer(true);
    pi.set_double_jump_available(false);
    pi.set_aux_matrix(matrix4x4());
    answers->yes = {r.yes};
    if (answers->yes.count("bounce") != 0) hero_flight_test::open_bounce(*rig);
    std::optional<hero_crawl_test::swing_says_yes> swing;
      if (answers->yes.count("swing") != 0) swing.emplace(*rig);
      if (answers->yes.count("zip") != 0) hero_flight_test::open_zip(*rig);
    pi.set_surface_launch(false);
    ASSERT_EQ(s->frame_advance(frame_time), r.code);
    // The desired orientation: up along the wall's normal.
    EXPECT_NEAR(pi.get_aux_matrix()->m[1][0], -1.0f, 1e-4f);
    EXPECT_EQ(pi.loco_request_id, r.request);
    EXPECT_EQ(pi.cooldowns.cooldown_3 > 0.0f, r.swing_delay);
    EXPECT_EQ(pi.cooldowns.cooldown_1 > 0.0f, r.reattach_delay) << "the re-attach delay";
    EXPECT_EQ(pi.is_surface_launch(), r.surface_launch);
    if (!r.reattach_delay) {
      EXPECT_TRUE(pi.is_double_jump_available());
    }
  }
}

TEST_F(Crawl, TheWallSprintIsAskedWithTheWallSprintAttachControl) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  plr_loco_crawl_state* s = crawling(*rig);
  // On the face, with WALL_SPRINT_ATTACH held, the wall sprint's own check
  // finds the face he crawls on; let go, the same face starts nothing.
  hero_flight_test::face_the_wall_to_sprint(*rig);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_WALL_SPRINT);
  EXPECT_NEAR(rig->hero->player->get_wall_sprint_record()->hit_normal.x, -1.0f, 1e-3f);
  hero_flight_test::face_the_wall_to_sprint(*rig, false);
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
}

TEST_F(Crawl, AnObjectToPickUpIsQueuedWithoutEndingTheCrawl) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  plr_loco_crawl_state* s = crawling(*rig);
  // The arena's prop is the hero's object target, which the pick-up check
  // takes as the object pending in his carry module.
  ASSERT_NE(rig->arena->prop, nullptr);
  auto* object = static_cast<manip_obj_interface*>(entity_get_interface(rig->arena->prop, interface_type_manip_obj));
  ASSERT_NE(object, nullptr);
  auto* carry = static_cast<std_carry_inode*>(rig->hero->ai->get_inode(15));
  auto* processor = static_cast<ai_action_processor_inode*>(rig->hero->ai->get_inode(0));
  ASSERT_NE(carry, nullptr);
  ASSERT_NE(processor, nullptr);
  rig->hero->player->object_target = rig->arena->prop->handle;
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
  ASSERT_EQ(processor->queued().size(), 1u) << "the pick-up queued";
  EXPECT_NE(dynamic_cast<pick_up_obj_action*>(processor->queued()[0]), nullptr);
  EXPECT_EQ(carry->target_object, nullptr) << "no longer pending";
}

// The corner turn: moving, a probe that finds a surface, and the layer's
// third flag. The inner probe is asked first; the turn needs no route.
TEST_F(Crawl, ACornerIsTurnedOnlyWhileMovingAndWhateverTheNodeRoutes) {
  struct row {
    const char* what;
    float run_speed_pct;
    std::vector<std::string> yes;
    uint8_t third_flag;
    bool routed;
    uint32_t code;
  };
  const row rows[] = {
      {"inner corner", 0.5f, {"inner_corner"}, 1, true, EXIT_WITH_TRANSITION},
      {"outer corner", 0.5f, {"outer_corner"}, 1, true, EXIT_WITH_TRANSITION},
      {"not routed", 0.5f, {"inner_corner"}, 1, false, EXIT_WITH_TRANSITION},
      {"without the third flag", 0.5f, {"inner_corner", "outer_corner"}, 0, true, NO_EXIT},
      {"holding still", 0.0001f, {"inner_corner", "outer_corner"}, 1, true, NO_EXIT},
      {"no corner", 0.5f, {}, 1, true, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto rig = crawl_rig(r.routed ? crawl_follow_ups : without(crawl_follow_ups, "crawl_transition"));
    ASSERT_TRUE(rig->ok());
    auto corners = hero_crawl_test::scripted_corners(*rig);
    plr_loco_crawl_state* s = crawling(*rig);
    quellan_dvx_player_interface& pi = *rig->hero->player;
    pi.set_run_speed_pct(r.run_speed_pct);
    const line_info before = *pi.get_line_record();
    answers->corner.hit_position = vector3d(10.0f, 30.0f, 25.0f);
    answers->corner.hit_normal = vector3d(0.0f, 1.0f, 0.0f);
    answers->corner_flags[0] = 1;
    answers->corner_flags[1] = 0;
    answers->corner_flags[2] = r.third_flag;
    answers->yes = {r.yes.begin(), r.yes.end()};
    ASSERT_EQ(s->frame_advance(frame_time), r.code);
    if (r.code == EXIT_WITH_TRANSITION) {
      EXPECT_EQ(pi.get_line_record()->hit_normal.y, 1.0f);
      EXPECT_EQ(pi.get_line_record()->hit_position.y, 30.0f);
      EXPECT_EQ(pi.crawl_transition_flags[0], 1);
      EXPECT_EQ(pi.crawl_transition_flags[1], 0);
      EXPECT_EQ(pi.crawl_transition_flags[2], 1);
    } else {
      EXPECT_EQ(pi.get_line_record()->hit_normal.x, before.hit_normal.x) << "the surface kept";
    }
    if (r.what == std::string("inner corner")) {
      EXPECT_FALSE(answers->asked("outer_corner"));
    }
    if (r.run_speed_pct <= 0.0001f) {
      EXPECT_FALSE(answers->asked("inner_corner"));
    }
  }
}

// Upright within 10 degrees with no floor further than 1.5 below (none at
// all counts) stands him up.
TEST_F(Crawl, UprightOverNoFarFloorStandsUp) {
  struct row {
    float tilt_degrees;
    float floor_distance;
    uint32_t code;
  };
  const row rows[] = {
      {0.0f, -1.0f, EXIT_WITH_STAND}, {9.5f, 1.5f, EXIT_WITH_STAND}, {0.0f, 1.6f, NO_EXIT},
      {11.0f, -1.0f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.tilt_degrees);
    SCOPED_TRACE(r.floor_distance);
    auto rig = crawl_rig(crawl_follow_ups);
    ASSERT_TRUE(rig->ok());
    plr_loco_crawl_state* s = crawling(*rig);
    const float t = r.tilt_degrees / 57.29578f;
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(std::sin(t), std::cos(t), 0.0f),
                         vector3d(0.0f, 0.5f, 0.0f));
    rig->hero->entity->set_abs_po(m);
    // The floor probe's world: a floor that far down his own up axis, or
    // none.
    g_floor_distance = r.floor_distance;
    als_game_source_services floor = als_game_source();
    floor.check_line = [](const vector3d* from, const vector3d* to, vector3d* point, vector3d* normal) {
      if (g_floor_distance < 0.0f) return false;
      *point = vector3d_add_scaled(*from, vector3d_unit(vector3d_sub(*to, *from)), g_floor_distance);
      *normal = vector3d(0.0f, 1.0f, 0.0f);
      return true;
    };
    scoped_install<als_game_source_services> probe(als_game_source, floor);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
  }
}

TEST_F(Crawl, NothingWithinReachOfTheLineOrTheSphereDrops) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  plr_loco_crawl_state* s = crawling(*rig);
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT) << "on the wall";
  on_wall(*rig, 1.4f);
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT) << "the line misses, the sphere reaches";
  on_wall(*rig, 1.6f);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_FALL);
  // Not asked of the node either.
  auto lone = crawl_rig({"crawl"});
  ASSERT_TRUE(lone->ok());
  plr_loco_crawl_state* alone = crawling(*lone);
  on_wall(*lone, 3.0f);
  EXPECT_EQ(alone->frame_advance(frame_time), EXIT_WITH_FALL);
}

// An attach hands the crawl layer its line. The layer's own corner tests
// find nothing in the middle of the block's face (a third flag left from
// elsewhere does not make a corner); low on the face, head down, they find
// the floor below, and the crawl turns onto it with the layer's line and
// flags.
TEST_F(Crawl, TheAttachTellsTheCrawlLayerAndItsOwnTestsFindTheFloorBelow) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  crawl_layer_inode* layer = find_crawl_layer(rig->hero->ai);
  ASSERT_NE(layer, nullptr);
  line_info line(vector3d(9.0f, 10.0f, 25.0f), vector3d(11.0f, 10.0f, 25.0f));
  line.hit_position = wall_point;
  line.hit_normal = wall_normal;
  rig->hero->player->begin_surface_attach(line, true);
  EXPECT_EQ(layer->transition_line.hit_position.z, wall_point.z);
  EXPECT_EQ(layer->transition_line.hit_normal.x, -1.0f);
  EXPECT_EQ(layer->transition_line.start.x, 9.0f);
  EXPECT_EQ(layer->transition_outer_edge, 1);
  EXPECT_EQ(layer->transition_started, 0);
  plr_loco_crawl_state* s = crawling(*rig);
  rig->hero->player->set_run_speed_pct(1.0f);
  layer->transition_started = 1;
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
  EXPECT_EQ(layer->transition_started, 0) << "cleared by the tests that found nothing";

  matrix4x4 low;
  low.set_from_facing_up(vector3d(0.0f, -1.0f, 0.0f), wall_normal, vector3d(9.5f, 1.5f, 25.0f));
  rig->hero->entity->set_abs_po(low);
  ASSERT_EQ(s->frame_advance(frame_time), EXIT_WITH_TRANSITION);
  const line_info& surface = *rig->hero->player->get_line_record();
  EXPECT_NEAR(surface.hit_position.y, 0.0f, 1e-3f);
  EXPECT_NEAR(surface.hit_normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(layer->upright_landing, 1);
  const uint8_t* flags = rig->hero->player->crawl_transition_flags;
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
}

// Climbing toward the block's top edge, the layer's outer test finds the
// roof over it; it asks for a pending step of the motion driver, which a
// hero holding still on the face does not have.
TEST_F(Crawl, NearTheBlocksTopEdgeTheOuterTestTurnsHimOverItOntoTheRoof) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  crawl_layer_inode* layer = find_crawl_layer(rig->hero->ai);
  ASSERT_NE(layer, nullptr);
  plr_loco_crawl_state* s = crawling(*rig);
  rig->hero->player->set_run_speed_pct(1.0f);
  matrix4x4 top;
  top.set_from_facing_up(vector3d(0.0f, 1.0f, 0.0f), wall_normal, vector3d(9.5f, 29.7f, 25.0f));
  actor* hero = rig->hero->entity;
  hero->set_abs_po(top);
  hero->reset_motion();
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT) << "not moving";
  hero->apply_relative_translation(vector3d(0.0f, 0.1f, 0.0f), frame_time);
  ASSERT_EQ(s->frame_advance(frame_time), EXIT_WITH_TRANSITION);
  const line_info& surface = *rig->hero->player->get_line_record();
  EXPECT_NEAR(surface.hit_position.y, 30.0f, 1e-3f);
  EXPECT_NEAR(surface.hit_normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(layer->upright_landing, 1);
  const uint8_t* flags = rig->hero->player->crawl_transition_flags;
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
}

// ---- the meta blend ----

// The kit's crawl with its blend values replaced (absent ones take the
// defaults: -180, 180, 0, 720).
std::vector<hero_als_state> crawl_states(std::vector<hero_clip_value> values) {
  std::vector<hero_als_state> states = hero_als_states();
  for (hero_als_state& s : states)
    if (s.state == hero_anim_text(hero_anim::Crawling)) s.clip.values = std::move(values);
  return states;
}


TEST_F(Crawl, WithoutUpdatesTheBlendMovesOnlyOnEntryAndOnAnimationStateChanges) {
  // The kit: from 30 to 180 degrees.
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  on_wall(*rig);
  stick_at_facing(*rig, 90.0f);
  rig->hero->player->state_id = hero_state_jump;
  plr_loco_crawl_state* s = rig->enter<plr_loco_crawl_state>("crawl");
  rig->standing_on_floor(true);
  EXPECT_NEAR(s->meta_blend, 0.4f, 1e-4f);
  stick_at_facing(*rig, 0.0f);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT);
  EXPECT_NEAR(s->meta_blend, 0.4f, 1e-4f);
  rig->hero->entity->raise_event(event_id::ALS_STATE_CHANGE);
  EXPECT_NEAR(s->meta_blend, 0.0f, 1e-4f) << "below the minimum: clamped";
}

TEST_F(Crawl, WithUpdatesAFullSweepTakesTheSpanOverTheTurnRate) {
  struct row {
    const char* what;
    std::vector<hero_clip_value> values;
    float from, to;  // stick angles
    float sweep;     // seconds
  };
  const hero_clip_value update{hero_anim_text(hero_anim::update_meta_blend_value), 1.0f, true};
  const row rows[] = {
      {"the defaults", {update}, -179.0f, 179.0f, 0.5f},
      {"90 either side at 360 a second",
       {update, {hero_anim_text(hero_anim::min_meta_blend_angle), -90.0f},
        {hero_anim_text(hero_anim::max_meta_blend_angle), 90.0f}, {hero_anim_text(hero_anim::turn_rate), 360.0f}},
       -90.0f, 90.0f, 0.5f},
      {"the kit", {update, {hero_anim_text(hero_anim::min_meta_blend_angle), 30.0f},
                   {hero_anim_text(hero_anim::turn_rate), 300.0f}}, 30.0f, 180.0f, 0.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto rig = crawl_rig(crawl_follow_ups, crawl_states(r.values));
    ASSERT_TRUE(rig->ok());
    on_wall(*rig);
    stick_at_facing(*rig, r.from);
    rig->hero->player->state_id = hero_state_jump;
    plr_loco_crawl_state* s = rig->enter<plr_loco_crawl_state>("crawl");
    rig->standing_on_floor(true);
    const float start = s->meta_blend;
    EXPECT_LT(start, 0.01f);
    stick_at_facing(*rig, r.to);
    const int frames = 10;
    const float dt = r.sweep / frames;
    for (int i = 0; i < frames / 2; ++i) ASSERT_EQ(s->frame_advance(dt), NO_EXIT);
    EXPECT_NEAR(s->meta_blend, start + 0.5f, 1e-3f) << "half way at half time";
    for (int i = frames / 2; i < frames; ++i) ASSERT_EQ(s->frame_advance(dt), NO_EXIT);
    EXPECT_GT(s->meta_blend, 0.99f);
    EXPECT_LE(s->meta_blend, 1.0f);
  }
}

// Equal limits leave no range: the middle of the blend, never a division by
// zero.
TEST_F(Crawl, EqualBlendLimitsGiveTheMiddle) {
  const hero_clip_value update{hero_anim_text(hero_anim::update_meta_blend_value), 1.0f, true};
  auto rig = crawl_rig(crawl_follow_ups, crawl_states({update,
                                                       {hero_anim_text(hero_anim::min_meta_blend_angle), 45.0f},
                                                       {hero_anim_text(hero_anim::max_meta_blend_angle), 45.0f}}));
  ASSERT_TRUE(rig->ok());
  on_wall(*rig);
  stick_at_facing(*rig, 120.0f);
  rig->hero->player->state_id = hero_state_jump;
  plr_loco_crawl_state* s = rig->enter<plr_loco_crawl_state>("crawl");
  rig->standing_on_floor(true);
  EXPECT_EQ(s->meta_blend, 0.5f);
  stick_at_facing(*rig, -30.0f);
  ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT);
  EXPECT_EQ(s->meta_blend, 0.5f);
}

}  // namespace
namespace {

// In a region, where the world's standing frame runs, the crawl's own
// standing update at entry finds footing on the wall after the search has
// cleared it: the first frame does not drop him.
TEST_F(Crawl, TheEntrysStandingUpdateFindsFootingOnTheWall) {
  auto rig = crawl_rig(crawl_follow_ups);
  ASSERT_TRUE(rig->ok());
  test_district place;
  entity_test::add_entity(&place, rig->hero->entity);
  rig->place(vector3d_add_scaled(wall_point, wall_normal, 1.5f), vector3d(0.0f, 0.0f, 1.0f));
  rig->hero->player->state_id = hero_state_jump;
  rig->standing_on_floor(false);
  plr_loco_crawl_state* s = rig->enter<plr_loco_crawl_state>("crawl", "jump_launch");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(rig->hero->standing->flags & standing_interface::flag_standing, 0u);
  EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
  rig->leave();
  entity_test::remove_entity(&place, rig->hero->entity);
}

}  // namespace
