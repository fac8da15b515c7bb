#include "ai/civilian/wander/wander_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ai/aiming/aim_util_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/brain/ai_vehicle_guard.h"
#include "ai/civilian/wander/wander_test_support.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using namespace wander_flag;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

// The hero's player interface, in the black suit.
class player_interface_black : public player_interface {
 public:
  bool is_in_black_mode() const override { return true; }
};

// A leg whose walking line is given: from (0,0,0) to (10,0,0), 2 wide.
sidewalk_link leg(uint16_t flags = sidewalk_link::kind_along) {
  sidewalk_link l(1, 2, 3, flags, flags == sidewalk_link::kind_crossing ? 0 : sidewalk_link::along);
  l.flags |= sidewalk_link::geometry_valid;
  l.start_point = vector3d(0, 0, 0);
  l.end_point = vector3d(10, 0, 0);
  l.width = 2.0f;
  return l;
}

using wander_test::g_hero_handle;
using wander_test::ped;
using Wander = wander_test::fixture;

TEST_F(Wander, ResetLeavesAFreshPedOnNoLegReadyForItsFirstStep) {
  ped p;
  ai_wander_inode& w = *p.wander;
  const uint32_t f = w.get_flags();
  EXPECT_EQ(f, FIRST_STEP | NEAR | FULL_DETAIL | UNDAMAGED | TIME_RUNNING | NAVIGATION_STARTED | MANAGED);
  EXPECT_FALSE(w.get_location().valid());
  EXPECT_EQ(w.speed, 0.5f);
  EXPECT_GE(w.perception_factor, 0.8f);
  EXPECT_LE(w.perception_factor, 1.2f);
  EXPECT_NE(w.damage_callback_id, 0u) << "the DAMAGED callback is registered";
  // The callback clears UNDAMAGED.
  p.a.raise_event(string_hash("DAMAGED").value);
  EXPECT_FALSE(w.has(UNDAMAGED));
}

TEST_F(Wander, PlacingKeepsTheManagersMasks) {
  ped p;
  ai_wander_inode& w = *p.wander;
  w.set_bits(0xffffffffu & ~REACTION_CODE_MASK);
  w.set_sidewalk_location(leg(), 0.5f);
  EXPECT_EQ(w.get_flags(), ((0xffffffffu & ~REACTION_CODE_MASK) & ~0x6cu) | 0x11u);
  EXPECT_EQ(w.lateral, 0.5f);
  const uint32_t before = w.get_flags();
  w.set_sidewalk_location(leg(), 0.25f);
  EXPECT_EQ(w.get_flags(), before) << "the same leg changes only the lateral offset";
  EXPECT_EQ(w.lateral, 0.25f);

  navmesh_cell cell{};
  w.set_navmesh_cells(&cell, nullptr);
  EXPECT_EQ(w.get_flags(), (before & ~0x2cu) | 0x51u);
  EXPECT_EQ(w.next_cell, &cell) << "no next cell: the cell itself";
  EXPECT_FALSE(w.get_location().valid());
}

TEST_F(Wander, SpeedsAndTheScriptedSpeed) {
  EXPECT_FLOAT_EQ(wander_walk_speed(0.0), 0.55f);
  EXPECT_FLOAT_EQ(wander_walk_speed(1.0), 0.7f);
  EXPECT_FLOAT_EQ(wander_run_speed(0.0), 1.0f);
  EXPECT_FLOAT_EQ(wander_run_speed(1.0), 1.25f);
  ped p;
  ai_wander_inode& w = *p.wander;
  std::srand(7);
  const double r = static_cast<double>(std::rand()) / 32767.0;
  std::srand(7);
  w.choose_random_speed(true);
  EXPECT_EQ(w.speed, wander_run_speed(r)) << "one draw from rand()";
  w.set_wander_speed(2.5f);
  w.choose_random_speed(false);
  w.choose_random_speed(true);
  EXPECT_EQ(w.speed, 2.5f) << "a scripted speed survives random changes";
  w.set_wander_speed(0.0001f);
  EXPECT_FALSE(w.has(SCRIPTED_SPEED));
  EXPECT_GE(w.speed, 0.55f);
  EXPECT_LE(w.speed, 0.7f);
}

// The rules of next_target, one case a row. Without a road network the
// crossing signal reads "wait" and the nearest sidewalk is nowhere.
TEST_F(Wander, NextTargetRules) {
  struct row {
    const char* what;
    uint32_t set;            // bits set before the call (after clearing FIRST_STEP)
    uint16_t leg_flags;      // kind of the held leg
    vector3d expect_return;  // the answer
    vector3d expect_target;  // the stored target
    uint32_t expect_set, expect_clear;
  };
  const vector3d old_target(5, 0, 5), here(3, 0, -2);
  const row rows[] = {
      {"reacquire: nearest place (none: where the ped stands)", REACQUIRE | SKIP_STEP | WAITING_AT_CROSSING,
       sidewalk_link::kind_along, here, here, AT_SEGMENT_END, REACQUIRE | SKIP_STEP | WAITING_AT_CROSSING | FIRST_STEP},
      {"waiting at a red signal: stands, target kept", WAITING_AT_CROSSING, sidewalk_link::kind_crossing, here,
       old_target, WAITING_AT_CROSSING, TIME_RUNNING},
      {"skip step: target kept once", SKIP_STEP, sidewalk_link::kind_along, old_target, old_target, 0, SKIP_STEP},
      {"first step: the leg's end, offset to the right", FIRST_STEP, sidewalk_link::kind_along, {10, 0, 0.5f},
       {10, 0, 0.5f}, AT_SEGMENT_END, FIRST_STEP},
      {"along the leg: its end, offset", 0, sidewalk_link::kind_along, {10, 0, 0.5f}, {10, 0, 0.5f},
       AT_SEGMENT_END, 0},
      {"along a crossing at red: waits at its end", 0, sidewalk_link::kind_crossing, here, {10, 0, 0},
       AT_SEGMENT_END | WAITING_AT_CROSSING, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ped p;
    p.at(here);
    ai_wander_inode& w = *p.wander;
    w.set_sidewalk_location(leg(r.leg_flags), 0.5f);
    w.clear_bits(FIRST_STEP | RETARGET_PENDING);
    w.set_bits(r.set);
    w.target = old_target;
    std::srand(2);  // rand() % 20 != 0 for the waiting row
    const vector3d got = w.next_target();
    EXPECT_FLOAT_EQ(got.x, r.expect_return.x);
    EXPECT_FLOAT_EQ(got.z, r.expect_return.z);
    EXPECT_FLOAT_EQ(w.target.x, r.expect_target.x);
    EXPECT_FLOAT_EQ(w.target.z, r.expect_target.z);
    EXPECT_EQ(w.get_flags() & r.expect_set, r.expect_set);
    EXPECT_EQ(w.get_flags() & r.expect_clear, 0u);
  }
}

TEST_F(Wander, AWaitingPedGivesUpOneTimeInTwenty) {
  ped p;
  ai_wander_inode& w = *p.wander;
  w.set_sidewalk_location(leg(sidewalk_link::kind_crossing), 0.0f);
  int gave_up = 0;
  std::srand(11);
  for (int i = 0; i < 2000; ++i) {
    w.clear_bits(REACQUIRE | SKIP_STEP | FIRST_STEP);
    w.set_bits(WAITING_AT_CROSSING);
    w.next_target();
    if (w.has(REACQUIRE)) ++gave_up;
  }
  EXPECT_GT(gave_up, 60);
  EXPECT_LT(gave_up, 140);
}

// At a leg's end with no way on (not even back), the collection returns
// nothing: the ped keeps its leg and looks for the nearest place next time
// instead of taking whatever another ped left in the shared results.
TEST_F(Wander, ALegEndOfferingNothingKeepsTheLegAndReacquires) {
  ped p;
  ai_wander_inode& w = *p.wander;
  w.set_sidewalk_location(leg(), 0.0f);
  w.clear_bits(FIRST_STEP);
  w.set_bits(AT_SEGMENT_END);
  {
    recursive_lock_guard held(&sidewalk_link_results_lock);
    sidewalk_link_results[0] = sidewalk_link(7, 8, 9, sidewalk_link::kind_along, sidewalk_link::along);
  }
  w.target = vector3d(10, 0, 0);
  w.next_target();
  EXPECT_TRUE(w.get_location() == leg()) << "the stale slot 0 is not taken";
  EXPECT_TRUE(w.has(REACQUIRE));
  EXPECT_FLOAT_EQ(w.target.x, 10.0f);
}

// A low-detail ped on screen keeps walking to the same point: no new leg,
// and no second sideways offset on a target that has one.
TEST_F(Wander, ALowDetailPedOnScreenNeverChangesItsTarget) {
  ped p;
  ai_wander_inode& w = *p.wander;
  w.set_sidewalk_location(leg(), 1.0f);
  w.clear_bits(FIRST_STEP | FULL_DETAIL);
  for (uint32_t end : {0u, AT_SEGMENT_END}) {
    w.set_bits_to(AT_SEGMENT_END, end != 0);
    w.target = vector3d(10, 0, -1);
    for (int i = 0; i < 3; ++i) w.next_target();
    EXPECT_EQ(w.target.z, -1.0f);
    EXPECT_TRUE(w.get_location() == leg());
    EXPECT_EQ(w.has(AT_SEGMENT_END), end != 0);
  }
  p.a.set_culled(true);
  w.set_bits(AT_SEGMENT_END);
  w.next_target();
  EXPECT_TRUE(w.has(REACQUIRE)) << "culled, it moves on (here: no network, so it looks again)";
}

TEST_F(Wander, ANavmeshExitCellSendsThePedBackToTheSidewalk) {
  ped p;
  ai_wander_inode& w = *p.wander;
  navmesh_cell here{}, exit{};
  exit.kind = 2;
  w.set_navmesh_cells(&here, &exit);
  w.clear_bits(FIRST_STEP | SKIP_STEP);
  w.next_target();
  EXPECT_FALSE(w.has(ON_NAVMESH));
  EXPECT_EQ(w.current_cell, nullptr);
  EXPECT_EQ(w.next_cell, nullptr);
  EXPECT_TRUE(w.has(AT_SEGMENT_END));
}

// In a loitering cell the ped picks points inside it; where it stays in
// the same cell it stands or strolls with equal chance, and a scripted
// speed survives the strolls.
TEST_F(Wander, ALoiteringCellKeepsThePedInsideStandingOrStrolling) {
  ped p;
  ai_wander_inode& w = *p.wander;
  vector3d corners[3] = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
  navmesh mesh{};
  mesh.vertices.count = 3;
  mesh.vertices.data = corners;
  navmesh_cell cell{};
  cell.vertex[0] = 0, cell.vertex[1] = 1, cell.vertex[2] = 2;
  cell.owner = &mesh;
  cell.kind = 3;
  w.set_navmesh_cells(&cell, &cell);
  w.clear_bits(FIRST_STEP);
  std::srand(5);
  for (float scripted : {0.0f, 2.5f}) {
    w.set_wander_speed(scripted);
    int stood = 0, strolled = 0;
    for (int i = 0; i < 200; ++i) {
      w.next_target();
      EXPECT_TRUE(w.target.x >= 0.0f && w.target.z >= 0.0f && w.target.x + w.target.z <= 4.0001f);
      if (w.speed == 0.0f) {
        ++stood;
        w.set_wander_speed(scripted);
      } else {
        ++strolled;
        if (scripted > 0.0f) EXPECT_EQ(w.speed, scripted);
        else EXPECT_TRUE(w.speed >= 0.55f && w.speed <= 0.7f);
      }
    }
    EXPECT_GT(stood, 60);
    EXPECT_GT(strolled, 60);
  }
  EXPECT_TRUE(w.has(ON_NAVMESH));
  // The corners are the test's, not the navmesh's to free.
  mesh.vertices.data = nullptr;
  mesh.vertices.count = 0;
}

TEST_F(Wander, RoutesStartAtTheNearestPointAndEndInReacquisition) {
  ped p;
  p.at(vector3d(9, 0, 0));
  ai_wander_inode& w = *p.wander;
  const vector3d points[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  w.set_route(4, points, true, 0.8f);
  EXPECT_TRUE(w.has(ROUTE));
  EXPECT_EQ(w.target.x, 20.0f) << "nearest is point 1 (d 1); its leg is longer, so it walks on from it";
  EXPECT_EQ(w.speed, 0.8f);
  EXPECT_FALSE(w.has(SCRIPTED_SPEED));

  w.set_route(4, points, false, 0.8f);
  EXPECT_EQ(w.target.x, 30.0f) << "without start_at_nearest: the last point at once";
  w.next_target();
  EXPECT_FALSE(w.has(ROUTE | ROUTE_EXTRA));
  EXPECT_EQ(w.route_count, 0);
  EXPECT_GE(w.speed, 0.55f) << "walks on with a walk speed";

  const vector3d one[] = {{4, 0, 4}};
  w.set_route(1, one, true, 1.0f);
  EXPECT_EQ(w.target.x, 4.0f) << "a one-point route starts at point 0";
  w.set_route(0, one, true, 1.0f);
  EXPECT_TRUE(w.has(ROUTE)) << "an empty route changes nothing";
}

TEST_F(Wander, BumpReactionCodesByWhereTheOtherStands) {
  struct row {
    vector3d other;
    bool big;
    uint8_t code;
  };
  const row rows[] = {{{1, 0, 1}, false, 6},  {{1, 0, -1}, false, 7}, {{-1, 0, 1}, false, 8},
                      {{-1, 0, -1}, false, 9}, {{1, 0, 1}, true, 10},  {{-1, 0, -1}, true, 13}};
  for (const row& r : rows) {
    ped p, hero("hero");
    hero.at(r.other);
    p.wander->choose_dodge(&hero.a, r.big);
    EXPECT_EQ(p.wander->reaction_code(), r.code);
  }
  for (float x : {1.0f, 0.0f, -1.0f}) {
    ped p, other("other");
    other.at(vector3d(x, 0, 0));
    p.wander->choose_sidestep(&other.a);
    EXPECT_EQ(p.wander->reaction_code(), x >= 0.0f ? 14 : 15);
    ped low;
    low.wander->clear_bits(FULL_DETAIL);
    low.wander->choose_sidestep(&other.a);
    EXPECT_FALSE(low.wander->has(REACTION_PENDING)) << "only a full-detail ped steps aside";
  }
}

// A route walked through a real locomotion layer: each point handed to the
// layer at the route's speed, the next taken once the walk arrives, and
// after the last the ped goes back to wandering at a walk.
TEST_F(Wander, ARouteIsWalkedPointByPointThroughTheLayer) {
  loco_kit kit;
  auto* w = static_cast<ai_wander_inode*>(kit.core->add_inode(new ai_wander_inode()));
  const vector3d points[] = {{0, 0, 6}, {6, 0, 6}};
  w->set_route(2, points, true, 0.6f);
  EXPECT_FALSE(w->has(RETARGET_PENDING)) << "the layer took the request";
  EXPECT_TRUE(vector3d_distance(kit.biped->get_final_destination(), points[0]) < 0.001f);
  EXPECT_FLOAT_EQ(kit.biped->get_goto_speed(), 0.6f);
  kit.run_until_done(1.0f / 30.0f, 900);
  ASSERT_EQ(kit.result(), EXIT_WITH_SUCCESS);
  w->next_target();
  w->start_navigation();
  EXPECT_TRUE(vector3d_distance(kit.biped->get_final_destination(), points[1]) < 0.001f);
  kit.run_until_done(1.0f / 30.0f, 900);
  ASSERT_EQ(kit.result(), EXIT_WITH_SUCCESS);
  EXPECT_LT(vector3d_distance(kit.position(), points[1]), 2.5f) << "within the goto radius of 2";
  w->next_target();
  EXPECT_FALSE(w->has(ROUTE));
  EXPECT_GE(w->speed, 0.55f);

  // Time stopped (a ped waiting at a signal, or a frame of no time): the
  // request is not made and the module tries again on a timed frame.
  w->stop_time();
  w->start_navigation();
  EXPECT_FALSE(w->has(NAVIGATION_STARTED));
}

// The bump check of the frame: who reacts to a contact, and how.
TEST_F(Wander, BumpsMakeThePedDodgeTheHeroOrTheOtherPedStepAside) {
  struct row {
    const char* what;
    bool hero, immobile;
    vector3d hero_velocity;
    uint8_t mine, others;  // the reactions posted
  };
  const row rows[] = {
      {"a walking ped: the other steps aside", false, false, {0, 0, 0}, 0, 14},
      {"an immobile ped: this one steps aside", false, true, {0, 0, 0}, 15, 0},
      {"a slow hero: a small dodge", true, false, {6, 0, 0}, 8, 0},
      {"a hero above 6.9: a big dodge", true, false, {7, 0, 0}, 12, 0},
      {"an immobile hero: a sidestep", true, true, {7, 0, 0}, 15, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ped p, other("other");
    other.at(vector3d(-1, 0, 1));  // left and ahead of p; p right and behind it
    p.a.flags |= entity_base::flag_collisions;
    create_physical_interface_on_demand(&p.a)->set_linked_entity(&other.a);
    physical_interface* opi = create_physical_interface_on_demand(&other.a);
    opi->set_immobile(r.immobile);
    if (r.hero) {
      other.a.set_hero(true);
      opi->set_velocity(r.hero_velocity);
    }
    p.wander->frame_advance(0.0f);
    EXPECT_EQ(p.wander->reaction_code(), r.mine);
    EXPECT_EQ(other.wander->reaction_code(), r.others);
  }
}

// Traffic and bumping peds post reactions from their own jobs: a pending
// code is never replaced, and a reader never sees the bit with a code that
// was not posted with it.
TEST_F(Wander, TheReactionMailboxTakesOnePosterAtATime) {
  ped p;
  ai_wander_inode& w = *p.wander;
  EXPECT_TRUE(w.set_reaction(3));
  EXPECT_FALSE(w.set_reaction(2)) << "the first poster wins";
  EXPECT_EQ(w.reaction_code(), 3);
  EXPECT_EQ(w.take_reaction(), 3);
  EXPECT_EQ(w.take_reaction(), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, taken{0};
  std::vector<std::thread> posters;
  for (uint8_t code = 1; code <= 4; ++code)
    posters.emplace_back([&, code] {
      while (!stop.load()) {
        w.set_reaction(code);
        w.set_bits(LOOKING);
        w.clear_bits(LOOKING);
      }
    });
  // Until enough were taken, or a watchdog's five seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (taken.load() < 2000 && std::chrono::steady_clock::now() < deadline) {
    const uint8_t c = w.take_reaction();
    if (c != 0) ++taken;
    if (c > 4) ++bad;
  }
  stop = true;
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(taken.load(), 2000);
  EXPECT_TRUE(w.has(UNDAMAGED | MANAGED)) << "other bits survive the concurrent or/and";
}

// A car's guard that finds the ped posts its car dodge (1 to 4) in the
// mailbox; anything else is not a dodge.
TEST_F(Wander, ACarsGuardPostsItsDodgeInTheMailbox) {
  ped p;
  vehicle_guard_request_dodge_car(p.wander, 5);
  EXPECT_EQ(p.wander->reaction_code(), 0) << "no car dodge";
  vehicle_guard_request_dodge_car(p.wander, 3);
  EXPECT_EQ(p.wander->reaction_code(), 3);
  vehicle_guard_request_dodge_car(p.wander, 1);
  EXPECT_EQ(p.wander->reaction_code(), 3) << "the first poster wins";
  info_node other;
  vehicle_guard_request_dodge_car(&other, 2);  // not a wander module: nothing to post to
  vehicle_guard_request_dodge_car(nullptr, 2);
}

TEST_F(Wander, ReactionAnimations) {
  EXPECT_STREQ(wander_reaction_anim(1), "Dodge_Car_Left");
  EXPECT_STREQ(wander_reaction_anim(4), "Dodge_Car_Back");
  EXPECT_STREQ(wander_reaction_anim(11), "Dodge_Big_Back");
  EXPECT_STREQ(wander_reaction_anim(15), "Dodge_Sidestep_Right");
  for (uint32_t c : {0u, 5u, 16u, 200u}) EXPECT_STREQ(wander_reaction_anim(c), "Dodge_Car_Idle");
}

// ---- perception ----

TEST_F(Wander, WithPerceptionOffAPedNoticesNothing) {
  ped p;
  ai_wander_inode& w = *p.wander;
  spectacle_add_point_of_interest(0, 0, 0, spectacle_look_at_me, 10.0f, 1.0f, 0, 0.0f);
  spectacle_add_point_of_interest(0, 0, 0, spectacle_violence, 10.0f, 1.0f, 0, 0.0f);
  w.set_bits(PERCEPTION_OFF);
  w.update_perception(0.1f);
  EXPECT_EQ(w.look_at_found, 0);
  EXPECT_EQ(p.fear->flee_requested, 0);
  w.clear_bits(PERCEPTION_OFF);
  w.update_perception(0.1f);
  EXPECT_EQ(w.look_at_found, 1);
  EXPECT_NE(p.fear->flee_requested, 0) << "a violent scene makes it flee";
  EXPECT_FLOAT_EQ(w.look_timer, 0.333f);
}

TEST_F(Wander, AThreatWithoutAnEntityOnANavmeshLeavesFleeNonpathedAlone) {
  for (bool navmesh : {false, true}) {
    ped p;
    ai_wander_inode& w = *p.wander;
    spectacle_table_clear();
    spectacle_add_point_of_interest(2, 0, 0, spectacle_waiting, 10.0f, 1.0f, 0, 0.0f);
    w.set_bits_to(ON_NAVMESH, navmesh);
    w.set_bits(HERO_NOTICED);
    w.update_perception(0.1f);
    EXPECT_EQ(p.fear->params().get_int(h("flee_nonpathed"), 7, nullptr), navmesh ? 7 : 1);
    EXPECT_EQ(p.fear->params().get_int(h("flee_check_los"), 7, nullptr), 0);
    EXPECT_FALSE(w.has(HERO_NOTICED));
    vector3d dest(0, 0, 0);
    p.fear->params().get_vector3d(&dest, h("flee_destination"), &dest, nullptr);
    EXPECT_EQ(dest.x, 2.0f) << "it runs from the scene's mean position";
  }
}

TEST_F(Wander, AHeroAtFiveUnitsInTheRedSuitIsWatchedAndCheered) {
  ped p, hero("hero");
  hero.a.set_hero(true);
  g_hero_handle = hero.a.handle;
  hero.at(vector3d(5, 0, 0));
  ai_wander_inode& w = *p.wander;
  EXPECT_EQ(hero_threat_scale(), 1.0f);
  w.update_perception(0.1f);
  EXPECT_TRUE(w.is_watching_forced());
  EXPECT_TRUE(w.is_watch_cheering());
  EXPECT_EQ(w.get_watch_destination().x, 5.0f);
  EXPECT_EQ(p.fear->flee_requested, 0);

  // Closer than 3: the ped notices him once.
  ped q;
  hero.at(vector3d(2, 0, 0));
  int threats = 0;
  q.a.add_callback(string_hash("AI_PUPPET_THREAT").value,
                   [](event*, uint32_t, uint32_t d) { ++*reinterpret_cast<int*>(d); },
                   reinterpret_cast<uint32_t>(&threats), false);
  q.wander->update_perception(0.1f);
  q.wander->update_perception(0.4f);
  EXPECT_TRUE(q.wander->has(HERO_NOTICED));
  EXPECT_EQ(threats, 1);
}

TEST_F(Wander, TheHeroInTheBlackSuitAtFiveUnitsMakesPedsFlee) {
  ped p, hero("hero");
  auto* pi = hero.add(new player_interface_black());
  (void)pi;
  g_hero_handle = hero.a.handle;
  hero.at(vector3d(5, 0, 0));
  EXPECT_FLOAT_EQ(hero_threat_scale(), 1.33f);
  p.wander->set_bits(HERO_NOTICED);
  p.wander->update_perception(0.1f);
  EXPECT_NE(p.fear->flee_requested, 0);
  EXPECT_FALSE(p.wander->has(HERO_NOTICED));
  EXPECT_FALSE(p.wander->is_watching_forced());
}

// The hero's threat scale by suit and alignment: a negative alignment
// meter (as the hero answers it) doubles it, and the black suit adds a third
// on top of that.
TEST_F(Wander, TheHerosThreatScaleBySuitAndAlignment) {
  struct row {
    const char* what;
    bool black;
    bool negative;
    float scale;
  };
  const row rows[] = {
      {"red, positive", false, false, 1.0f},
      {"black, positive", true, false, 1.33f},
      {"red, negative", false, true, 2.0f},
      {"black, negative", true, true, 2.99f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ped hero("hero");
    if (r.black) hero.add(new player_interface_black());
    g_hero_handle = hero.a.handle;
    player_interface_setup_services alignment = player_interface_setup();
    alignment.alignment_negative = r.negative ? +[] { return true; } : +[] { return false; };
    scoped_install answer(player_interface_setup, alignment);
    EXPECT_FLOAT_EQ(hero_threat_scale(), r.scale);
    g_hero_handle = 0;
  }
}

// The far-range watch search scales the point's radius by the perception
// factor twice, as the game always has: 10 x 0.9 x 0.9 = 8.1 misses a ped
// 8.5 away that 10 x 0.9 would cover.
TEST_F(Wander, TheWatchSearchAppliesThePerceptionFactorTwice) {
  ped p;
  ai_wander_inode& w = *p.wander;
  w.perception_factor = 0.9f;
  spectacle_add_point_of_interest(8.5f, 0, 0, spectacle_cheer, 10.0f, 1.0f, 0, 0.0f);
  w.update_perception(0.1f);
  EXPECT_FALSE(w.is_watching_forced());
  w.perception_factor = 0.95f;  // 10 x 0.9025 = 9.025 covers it
  w.look_timer = 0;
  w.update_perception(0.1f);
  EXPECT_TRUE(w.is_watching_forced());
  EXPECT_TRUE(w.is_watch_cheering());

  w.params().set_int(h("watching_disabled"), 1);
  w.look_timer = 0;
  w.update_perception(0.1f);
  EXPECT_FALSE(w.is_watching_forced()) << "disabled: the search only clears it";
}

// A look-at point bound to an entity follows it, half a unit up; once the
// entity is gone the aim keeps the stored point.
TEST_F(Wander, ALookAtEntityThatIsDestroyedLeavesTheStoredPoint) {
  ped p;
  auto* aim = static_cast<aim_util_inode*>(p.a.core->add_inode(new aim_util_inode()));
  ai_wander_inode& w = *p.wander;
  w.set_bits(LOOK_AT_ALLOWED);
  auto other = std::make_unique<ped>("juggler");
  other->at(vector3d(2, 0, 2));
  spectacle_add_point_of_interest(2, 0, 2, spectacle_look_at_me, 10.0f, 1.0f, other->a.handle, 0.0f);
  w.update_perception(0.1f);
  ASSERT_EQ(w.look_at_found, 1);
  EXPECT_EQ(aim->target_a.y, 0.5f);
  EXPECT_NE(aim->flags & wander_look_at_flag, 0u);
  EXPECT_TRUE(w.has(LOOKING));
  other->at(vector3d(3, 0, 2));
  w.update_perception(0.1f);
  EXPECT_EQ(aim->target_a.x, 3.0f) << "follows the entity between searches";
  other.reset();
  w.update_perception(0.1f);
  EXPECT_EQ(aim->target_a.x, 2.0f) << "the stored point";
  EXPECT_EQ(aim->target_a.y, 0.0f);
  w.clear_bits(LOOK_AT_ALLOWED);
  w.update_perception(0.1f);
  EXPECT_EQ(aim->flags & wander_look_at_flag, 0u) << "forbidden: the look-at is switched off";
  EXPECT_FALSE(w.has(LOOKING));
}

}  // namespace
