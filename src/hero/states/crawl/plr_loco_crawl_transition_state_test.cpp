#include "hero/states/crawl/plr_loco_crawl_transition_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/mocomp/movement/crawl_transition_target.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/crawl/hero_crawl_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using hero_crawl_test::answers;
using hero_crawl_test::on_wall;
using hero_crawl_test::wall_normal;
using hero_crawl_test::wall_point;
using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;

// The turn's node and every node its exits lead to.
const std::vector<std::string> turn_follow_ups = {"crawl_transition", "crawl",       "falling",
                                                  "standing",         "combat",      "wall_evade",
                                                  "jump_launch",      "swing_launch"};

std::vector<std::string> without(const std::vector<std::string>& nodes, const std::string& gone) {
  std::vector<std::string> kept;
  for (const std::string& n : nodes)
    if (n != gone) kept.push_back(n);
  return kept;
}

bool plays(ground_rig& rig, hero_anim a) {
  string_hash now;
  rig.hero->als->get_state_name(&now, 0);
  return now.value == hero_anim_hash(a).value;
}

// Where the crawl leaves the turn: its new surface, the hero's ids.
struct turn_start {
  vector3d surface_point = vector3d_add_scaled(wall_point, vector3d(0.0f, 0.0f, 1.0f), 1.0f);
  vector3d surface_normal = wall_normal;
  int32_t state_id = hero_state_crawl;
  int32_t previous_id = hero_state_jump;
};

class CrawlTransition : public hero_crawl_test::crawl_fixture {
 protected:
  plr_loco_crawl_transition_state* turning(ground_rig& rig, const turn_start& t = {}) {
    on_wall(rig);
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.state_id = t.state_id;
    pi.previous_state_id = t.previous_id;
    line_info surface;
    surface.hit_position = t.surface_point;
    surface.hit_normal = t.surface_normal;
    *pi.get_line_record() = surface;
    auto* s = rig.enter<plr_loco_crawl_transition_state>("crawl_transition", "crawl");
    answers->calls.clear();
    return s;
  }

  // Frames until the turn answers something else than NO_EXIT (at most two
  // seconds of them).
  uint32_t run_turn(ground_rig& rig) {
    for (int i = 0; i < 60; ++i) {
      const uint32_t code = rig.frame(frame_time);
      if (code != NO_EXIT) return code;
    }
    return NO_EXIT;
  }

};

TEST_F(CrawlTransition, TheFactoryMakesTheStateForTheGraphsNode) {
  ground_rig rig({"crawl_transition"});
  ASSERT_TRUE(rig.ok());
  enhanced_state* s = create_state_from_hash(rig.node("crawl_transition")->class_hash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), plr_loco_crawl_transition_state::mash_class_hash);
  EXPECT_EQ(s->get_size(), sizeof(plr_loco_crawl_transition_state));
  EXPECT_TRUE(s->is_a(mash_name_hash("crawl_transition_state")));
  EXPECT_TRUE(s->is_a(enhanced_state::mash_class_hash));
  delete s;
}

TEST_F(CrawlTransition, TheTurnKeepsTheCrawlsIdsAndMarksTheSurfaceTransition) {
  ground_rig rig(turn_follow_ups);
  ASSERT_TRUE(rig.ok());
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.set_jump_press_taken(true);
  pi.set_timed_flag_a(true, 5.0f);
  plr_loco_crawl_transition_state* s = turning(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pi.state_id, hero_state_crawl);
  EXPECT_EQ(pi.previous_state_id, hero_state_jump) << "as the crawl found it";
  EXPECT_TRUE(pi.get_mode_flag());
  EXPECT_FALSE(pi.is_jump_press_taken());
  EXPECT_FALSE(pi.is_timed_flag_a());
  EXPECT_TRUE(plays(rig, hero_anim::Crawl_Transition));
  EXPECT_EQ(s->player_state_id_to_set, static_cast<uint32_t>(hero_state_crawl));
  // The base reads the new surface from the hero's surface line.
  EXPECT_EQ(s->new_surface_normal.x, -1.0f);
  const vector3d at = hero_state::position(rig.hero->entity);
  EXPECT_NEAR(s->surface_offset.z, wall_point.z + 1.0f - at.z, 1e-4f);
  EXPECT_NE(s->anim_dest_reached_events.callback_id, 0u);
  // From another state the id changes and the old one is kept.
  plr_loco_crawl_transition_state* again = turning(rig, turn_start{.state_id = hero_state_wall_sprint});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(pi.state_id, hero_state_crawl);
  EXPECT_EQ(pi.previous_state_id, hero_state_wall_sprint);
}

TEST_F(CrawlTransition, TheVelocityCarriedIntoTheTurnDependsOnWhereTheHeroCameFrom) {
  struct row {
    const char* what;
    int32_t previous_id;
    int32_t jump_kind;
    vector3d body, motion, carried;
  };
  const vector3d fast(0.0f, 0.0f, 8.0f), slow(1.0f, 0.0f, 0.0f), zero(0.0f, 0.0f, 0.0f);
  const row rows[] = {
      {"combat", hero_state_combat, 0, fast, slow, zero},
      {"wall sprint", hero_state_wall_sprint, 0, fast, slow, zero},
      {"jump of kind 3", hero_state_jump, 3, fast, slow, zero},
      {"jump of kind 4", hero_state_jump, 4, fast, slow, zero},
      {"another jump: the body's faster velocity", hero_state_jump, 2, fast, slow, fast},
      {"falling: the faster smoothed motion", hero_state_falling, 0, slow, fast, fast},
      {"a tie: the smoothed motion", hero_state_standing, 0, vector3d(0.0f, 3.0f, 0.0f), vector3d(3.0f, 0.0f, 0.0f),
       vector3d(3.0f, 0.0f, 0.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(turn_follow_ups);
    ASSERT_TRUE(rig.ok());
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.set_jump_kind(r.jump_kind);
    rig.hero->physical->velocity = r.body;
    *pi.get_average_velocity() = r.motion;
    pi.set_carried_velocity(vector3d(9.0f, 9.0f, 9.0f));
    turning(rig, turn_start{.previous_id = r.previous_id});
    vector3d carried;
    pi.get_carried_velocity(&carried);
    EXPECT_EQ(carried.x, r.carried.x);
    EXPECT_EQ(carried.y, r.carried.y);
    EXPECT_EQ(carried.z, r.carried.z);
  }
}

// During the turn only the attack, the fall request, the dodge and the
// bounce interrupt it; a swing or a zip waits for its end.
TEST_F(CrawlTransition, DuringTheTurnOnlyAttackFallDodgeAndBounceLeave) {
  struct row {
    const char* yes;
    int32_t previous_id;
    uint32_t code;
    const char* routed_by;
  };
  const row rows[] = {
      {"attack", hero_state_jump, EXIT_WITH_ATTACK, "combat"},
      {"fall_requested", hero_state_jump, EXIT_WITH_FALL, "falling"},
      {"dodge", hero_state_jump, EXIT_WITH_DODGE, "wall_evade"},
      {"bounce", hero_state_jump, EXIT_WITH_JUMP, "jump_launch"},
      {"bounce", hero_state_standing, NO_EXIT, nullptr},
      {"bounce", hero_state_running_grind, NO_EXIT, nullptr},
      {"swing", hero_state_jump, NO_EXIT, nullptr},
      {"zip", hero_state_jump, NO_EXIT, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.yes);
    SCOPED_TRACE(r.previous_id);
    for (bool routed : {true, false}) {
      if (!routed && r.routed_by == nullptr) continue;
      SCOPED_TRACE(routed ? "routed" : "not routed");
      ground_rig rig(routed ? turn_follow_ups : without(turn_follow_ups, r.routed_by));
      ASSERT_TRUE(rig.ok());
      turning(rig, turn_start{.previous_id = r.previous_id});
      answers->yes = {r.yes};
      // The fall request is the interface's surface-lost flag.
      rig.hero->player->set_surface_lost(answers->yes.count("fall_requested") != 0);
      if (answers->yes.count("bounce") != 0) hero_flight_test::open_bounce(rig);
      if (answers->yes.count("attack") != 0) hero_flight_test::choose_attack(rig);
      std::optional<hero_crawl_test::swing_says_yes> swing;
      if (answers->yes.count("swing") != 0) swing.emplace(rig);
      if (answers->yes.count("zip") != 0) hero_flight_test::open_zip(rig);
      const int32_t hand = rig.hero->player->swing_hand;
      const int32_t request = rig.hero->player->loco_request_id;
      EXPECT_EQ(rig.frame(frame_time), routed ? r.code : NO_EXIT);
      EXPECT_EQ(rig.hero->player->swing_hand, hand) << "no web shot: the swing is not asked";
      if (answers->yes.count("zip") != 0) {
        EXPECT_EQ(rig.hero->player->loco_request_id, request) << "no zip before the turn ends";
      }
    }
  }
}

// Several arrival reports before one frame are one arrival: the offset is
// taken once and the hero is then held there while the re-probe misses.
TEST_F(CrawlTransition, ArrivalsInOneFrameCountOnceAndAMissedReprobeHoldsTheHero) {
  ground_rig rig(turn_follow_ups);
  ASSERT_TRUE(rig.ok());
  // The new surface point out in the open, 2 in front of the wall: the
  // re-probe toward it finds nothing.
  turn_start t;
  t.surface_point = vector3d_add_scaled(wall_point, wall_normal, 3.0f);
  plr_loco_crawl_transition_state* s = turning(rig, t);
  const vector3d arrived = hero_state::position(rig.hero->entity);
  for (int i = 0; i < 3; ++i) rig.hero->entity->raise_event(event_id::ANIM_DEST_REACHED);
  EXPECT_EQ(s->anim_dest_reached_events.count, 3u);
  ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT);
  EXPECT_EQ(s->anim_dest_reached_events.count, 0u);
  EXPECT_EQ(s->destination_reached, 1);
  EXPECT_NEAR(s->surface_offset.x, t.surface_point.x - arrived.x, 1e-4f);
  // Moved off in between, he is put back at the arrival point.
  matrix4x4 po = *rig.hero->entity->world_po;
  po.m[3][2] += 2.0f;
  rig.hero->entity->set_abs_po(po);
  ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT);
  const vector3d held = hero_state::position(rig.hero->entity);
  EXPECT_NEAR(held.x, arrived.x, 1e-4f);
  EXPECT_NEAR(held.z, arrived.z, 1e-4f);
}

TEST_F(CrawlTransition, AReprobeThatHitsBecomesTheSurfaceLine) {
  ground_rig rig(turn_follow_ups);
  ASSERT_TRUE(rig.ok());
  // The new surface point on the wall ahead: the re-probe toward it, half as
  // long again, hits the wall.
  turn_start t;
  t.surface_point = vector3d(10.0f, 11.0f, 25.0f);
  plr_loco_crawl_transition_state* s = turning(rig, t);
  rig.hero->entity->raise_event(event_id::ANIM_DEST_REACHED);
  ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT);
  const line_info& surface = *rig.hero->player->get_line_record();
  EXPECT_TRUE(surface.collided);
  EXPECT_NEAR(surface.hit_position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(surface.hit_normal.x, -1.0f, 1e-4f);
}

// The turn's end: success needs the motion compensation's target; an end
// on a floor (the base's stand) may become a swing jump or a zip.
TEST_F(CrawlTransition, AtTheEndTheTurnSucceedsFallsStandsSwingsOrZips) {
  struct row {
    const char* what;
    bool floor;
    bool has_target;
    std::vector<std::string> yes;
    uint32_t code;
    int32_t request;  // -1: unchanged
    bool reattach_delay;
    hero_anim next;
  };
  const row rows[] = {
      {"success with a target", false, true, {}, EXIT_WITH_SUCCESS, -1, false, hero_anim::Crawling},
      {"success without a target", false, false, {}, EXIT_WITH_FALL, -1, false, hero_anim::Crawling},
      {"a swing on success is not asked", false, true, {"swing"}, EXIT_WITH_SUCCESS, -1, false, hero_anim::Crawling},
      {"onto a floor", true, true, {}, EXIT_WITH_STAND, -1, false, hero_anim::Idle_Walk_Run},
      {"swing at the end", true, true, {"swing", "zip"}, EXIT_WITH_JUMP, 40, false, hero_anim::Idle_Walk_Run},
      {"zip at the end", true, true, {"zip"}, EXIT_WITH_ZIP, 37, true, hero_anim::Idle_Walk_Run},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(turn_follow_ups);
    ASSERT_TRUE(rig.ok());
    turn_start t;
    if (r.floor) {
      t.surface_point = vector3d(10.5f, 30.0f, 25.0f);
      t.surface_normal = vector3d(0.0f, 1.0f, 0.0f);
    }
    // The motion compensation's search finds its target on the new
    // surface, or finds nothing.
    crawl_ik_test::plane_world world;
    if (r.has_target) world.add(t.surface_normal, t.surface_point);
    turning(rig, t);
    quellan_dvx_player_interface& pi = *rig.hero->player;
    const int32_t request_before = pi.loco_request_id;
    answers->yes = {r.yes.begin(), r.yes.end()};
    std::optional<hero_crawl_test::swing_says_yes> swing;
      if (answers->yes.count("swing") != 0) swing.emplace(rig);
    if (answers->yes.count("zip") != 0) {
      // On the surface the zip runs along it, into the block's face.
      hero_flight_test::open_zip(rig);
      hero_flight_test::aim_the_surface_zip_at_the_wall(rig);
    }
    ASSERT_EQ(run_turn(rig), r.code);
    // (A floor ends the turn standing, target or none.)
    if (!r.floor) {
      EXPECT_EQ(crawl_transition_mocomp_has_target(rig.hero->entity), r.has_target);
    }
    EXPECT_EQ(pi.loco_request_id, r.request < 0 ? request_before : r.request);
    EXPECT_EQ(pi.cooldowns.cooldown_1 > 0.0f, r.reattach_delay);
    EXPECT_EQ(pi.cooldowns.cooldown_3, 0.0f) << "never a swing delay";
    // Squared to the new surface.
    EXPECT_NEAR(hero_state::row(rig.hero->entity, 1).y, r.floor ? 1.0f : 0.0f, 1e-4f);
    // The jump leaves up along the surface line as the turn left it.
    if (r.request >= 0) {
      EXPECT_NEAR(pi.get_aux_matrix()->m[1][0], pi.get_line_record()->hit_normal.x, 1e-4f);
      EXPECT_NEAR(pi.get_aux_matrix()->m[1][1], pi.get_line_record()->hit_normal.y, 1e-4f);
    }
    rig.als->frame(frame_time);
    EXPECT_TRUE(plays(rig, r.next));
  }
}

// The animation after the turn: swimming while the hero is in water and
// faces level or down, else crawling on a wall.
TEST_F(CrawlTransition, InWaterFacingDownTheTurnAsksForTheSwim) {
  std::vector<hero_als_state> states = hero_als_states();
  hero_clip swim;
  swim.name = "hero_swimming";
  swim.length = 1.0f;
  swim.loops = true;
  states.push_back({hero_anim_text(hero_anim::Swimming), swim});
  const struct {
    const char* what;
    bool in_water;
    vector3d facing;
    hero_anim next;
  } rows[] = {
      {"in water, facing down", true, {0.0f, -1.0f, 0.0f}, hero_anim::Swimming},
      {"in water, facing up", true, {0.0f, 1.0f, 0.0f}, hero_anim::Crawling},
      {"dry, facing down", false, {0.0f, -1.0f, 0.0f}, hero_anim::Crawling},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(turn_follow_ups, {}, states);
    ASSERT_TRUE(rig.ok());
    plr_loco_crawl_transition_state* s = turning(rig);
    ASSERT_NE(s, nullptr);
    rig.hero->ai->water_boxes.clear();
    if (r.in_water) rig.hero->ai->water_boxes.push_back(rig.arena->water->handle);
    matrix4x4 po;
    po.set_from_facing_up(r.facing, wall_normal, vector3d_add_scaled(wall_point, wall_normal, 0.5f));
    rig.hero->entity->set_abs_po(po);
    s->sync_als_vectors(rig.hero->als);
    rig.als->frame(frame_time);
    EXPECT_TRUE(plays(rig, r.next));
  }
}

// The motion compensation's own search decides the end: a turn that ends
// 0.5 off the wall finds it within its 2.5 radius and succeeds; one in open
// air finds nothing and falls; a wall marked not crawlable is not a target.
TEST_F(CrawlTransition, AtTheEndTheSearchAroundTheHeroFindsTheWallOrNothing) {
  struct row {
    const char* what;
    bool wall;
    bool non_crawlable;
    uint32_t code;
  } rows[] = {
      {"by the wall", true, false, EXIT_WITH_SUCCESS},
      {"in open air", false, false, EXIT_WITH_FALL},
      {"by a wall that cannot be crawled on", true, true, EXIT_WITH_FALL},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawl_ik_test::plane_world world;
    if (r.wall) world.add(wall_normal, wall_point, r.non_crawlable);
    ground_rig rig(turn_follow_ups);
    ASSERT_TRUE(rig.ok());
    turning(rig);
    ASSERT_EQ(run_turn(rig), r.code);
    EXPECT_EQ(crawl_transition_mocomp_has_target(rig.hero->entity), r.code == EXIT_WITH_SUCCESS);
  }
}

TEST_F(CrawlTransition, LeavingEndsTheSurfaceTransitionAndGivesGravityBack) {
  ground_rig rig(turn_follow_ups);
  ASSERT_TRUE(rig.ok());
  plr_loco_crawl_transition_state* s = turning(rig);
  quellan_dvx_player_interface& pi = *rig.hero->player;
  standing_interface& si = *rig.hero->standing;
  si.set_bit(standing_interface::flag_adv_standing, true);
  si.set_bit(standing_interface::flag_allow_manage, false);
  rig.hero->physical->set_gravity_enabled(false);
  pi.set_jump_press_taken(true);
  pi.set_surface_lost(true);
  s->deactivate(nullptr);
  rig.active = false;
  EXPECT_FALSE(pi.get_mode_flag());
  EXPECT_FALSE(pi.is_jump_press_taken());
  EXPECT_FALSE(pi.is_surface_lost()) << "no fall asked of the next state";
  EXPECT_EQ(si.flags & standing_interface::flag_adv_standing, 0u);
  EXPECT_NE(si.flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_EQ(s->anim_dest_reached_events.callback_id, 0u);
  rig.hero->entity->raise_event(event_id::ANIM_DEST_REACHED);
  EXPECT_EQ(s->anim_dest_reached_events.count, 0u) << "no longer counted";
}

// Through the state machine: the crawl turns an outer corner of the block,
// the turn carries him onto the next face and hands back to the crawl,
// which keeps him as the turn left him (no new surface search, which would
// put him back square to the nearer face).
TEST_F(CrawlTransition, TheCrawlTurnsACornerAndCrawlsOnFromWhereTheTurnLeftHim) {
  // The block's two faces at the corner as the motion compensation's
  // search around him at the turn's end sees them: it finds its target.
  crawl_ik_test::plane_world world;
  world.add(wall_normal, wall_point);
  world.add(vector3d(0.0f, 0.0f, -1.0f), vector3d(10.5f, 10.0f, 10.0f));
  ground_rig rig({"crawl", "crawl_transition", "falling", "jump_launch", "swing_launch"});
  ASSERT_TRUE(rig.ok());
  auto corners = hero_crawl_test::scripted_corners(rig);
  state_machine& m = *rig.machine;
  // On the west face near its corner with the south face.
  matrix4x4 po;
  po.set_from_facing_up(vector3d(0.0f, 0.0f, -1.0f), wall_normal, vector3d(9.5f, 10.0f, 10.5f));
  rig.hero->entity->set_abs_po(po);
  rig.hero->player->state_id = hero_state_jump;
  // Entered as a flight's crawl follow-up would enter it; each frame below
  // the standing interface reports footing on the wall, as the world's
  // standing frame would (the rig's hero is in no region, so his own
  // standing update leaves him as he is).
  m.goto_state(compute_string_hash("crawl"), 0, EXIT_WITH_CRAWL);
  ASSERT_NE(m.get_current_state(), nullptr);
  ASSERT_EQ(m.get_current_state()->get_class_hash(), mash_name_hash("plr_loco_crawl_state"));
  quellan_dvx_player_interface& pi = *rig.hero->player;
  pi.set_run_speed_pct(0.5f);
  answers->corner.hit_position = vector3d(10.5f, 10.0f, 10.0f);
  answers->corner.hit_normal = vector3d(0.0f, 0.0f, -1.0f);
  answers->corner_flags[0] = 1;  // an outer corner
  answers->corner_flags[2] = 1;
  answers->yes = {"outer_corner"};
  auto frame = [&] {
    rig.standing_on_floor(true);
    rig.als->frame(frame_time);
    enhanced_state* s = m.get_current_state();
    const uint32_t code = s->frame_advance(frame_time);
    if (code != NO_EXIT) m.handle_exit(frame_time, code);
    return code;
  };
  ASSERT_EQ(frame(), EXIT_WITH_TRANSITION);
  ASSERT_EQ(m.get_current_state()->get_class_hash(), plr_loco_crawl_transition_state::mash_class_hash);
  EXPECT_EQ(pi.state_id, hero_state_crawl);
  EXPECT_EQ(pi.previous_state_id, hero_state_jump);
  answers->yes.clear();
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 60 && code == NO_EXIT; ++i) code = frame();
  ASSERT_EQ(code, EXIT_WITH_SUCCESS);
  ASSERT_EQ(m.get_current_state()->get_class_hash(), mash_name_hash("plr_loco_crawl_state"));
  EXPECT_NEAR(hero_state::row(rig.hero->entity, 1).z, -1.0f, 1e-4f) << "square to the south face";
  EXPECT_FALSE(pi.get_mode_flag()) << "the surface transition is over";
  EXPECT_EQ(frame(), NO_EXIT);
  EXPECT_NEAR(hero_state::row(rig.hero->entity, 1).z, -1.0f, 1e-4f);
}

}  // namespace
