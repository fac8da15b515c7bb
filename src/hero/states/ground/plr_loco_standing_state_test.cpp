#include "hero/states/ground/plr_loco_standing_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/traffic/pool/traffic_light_car_test_support.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/manip/manip_search.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
namespace layout = hero_arena_layout;

uint32_t h(const char* s) { return compute_string_hash(s); }
constexpr float frame_time = 1.0f / 30.0f;

// Answers the ground states' checks from a set of names, and records the
// records the states hand on.
struct fake_ground {
  std::set<std::string> yes;
  std::vector<std::string> calls;

  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
};
fake_ground* the_fake = nullptr;

// What the manipulable-object search finds (0: nothing).
uint32_t searched_object = 0;
interfaces_game_services searching_for_the_object() {
  interfaces_game_services m = interfaces_game();
  m.search = [](uint32_t, entity_base*, const manip_search_frame&, float, float, float, float, float, float, uint32_t,
                const void*, target_hit_info* out) {
    out->handle = searched_object;
    out->value = 1.0f;
    return searched_object != 0;
  };
  return m;
}

hero_world_services fake_services() {
  using pi_t = quellan_dvx_player_interface;
  hero_world_services s = hero_world();
  s.has_strength_test_request = [](pi_t&) { return the_fake->says("strength_test"); };
  s.strength_test_request_is_named = [](pi_t&) { return the_fake->says("strength_test_named"); };
  s.is_dodge_requested = [](pi_t&, float) { return the_fake->says("dodge"); };
  return s;
}

class StandingState : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_fake = &fake;
    install = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_services());
  }
  void TearDown() override {
    install.reset();
    the_fake = nullptr;
    traffic_test::return_light_cars();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  fake_ground fake;
  std::unique_ptr<scoped_install<hero_world_services>> install;
};

plr_loco_standing_state* stand(ground_rig& rig, const char* previous = nullptr) {
  return rig.enter<plr_loco_standing_state>("standing", previous);
}

// The interface remembers a probe line for the obstacle hop.
bool keeps_a_hop_line(ground_rig& rig) { return rig.hero->player->get_obstacle_hop_line()->collided != 0; }

// ---- entry ----

TEST_F(StandingState, EntryAnimationAndCarriedVelocityByWhereTheHeroCameFrom) {
  struct row {
    const char* what;
    int32_t previous_id;
    bool from_a_node;
    uint32_t standing_flags;
    const char* anim;
    float recovery;  // the landing recovery left, from 0.1 s before the entry
    bool carried_kept;
  };
  const uint32_t manage = standing_interface::flag_allow_manage;
  // Where the hero came moving the recovery takes a third of a second (the
  // longer time wins); from anywhere else it is forced to nothing.
  const float third = 1.0f / 3.0f;
  const uint32_t firm = manage | standing_interface::flag_standing | standing_interface::flag_was_standing;
  const row rows[] = {
      {"from the swing", hero_state_swing, true, firm, "Fall_Land", third, true},
      {"from a jump", hero_state_jump, true, firm, "Fall_Land", third, true},
      {"from combat standing firmly", hero_state_combat, true, firm, "Idle_Walk_Run", 0.0f, false},
      {"from combat landing", hero_state_combat, true, manage | standing_interface::flag_standing, "Fall_Land", 0.0f, false},
      {"from the swing without a previous node", hero_state_swing, false, firm, "Idle_Walk_Run", third, true},
      {"from crawl", hero_state_crawl, true, firm, "Idle_Walk_Run", third, true},
      {"from evade", hero_state_evade, true, firm, "Idle_Walk_Run", third, true},
      {"from the yoyo", hero_state_yoyo, true, firm, "Idle_Walk_Run", 0.0f, false},
  };
  ground_rig rig({"standing", "falling"});
  ASSERT_TRUE(rig.ok());
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    rig.leave();
    rig.hero->player->state_id = r.previous_id;
    rig.hero->standing->flags = r.standing_flags;
    rig.hero->physical->last_velocity = vector3d(1.0f, -7.0f, 2.0f);
    rig.hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    rig.hero->player->cooldowns.landing_recovery = 0.1f;
    rig.hero->player->set_carried_velocity(vector3d(99.0f, 99.0f, 99.0f));
    als_recorder rec(rig.hero->als);
    plr_loco_standing_state* s = stand(rig, r.from_a_node ? "falling" : nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_standing);
    EXPECT_EQ(rig.hero->player->previous_state_id, r.previous_id);
    const std::vector<als_recorded_call> asked = rec.calls_of(als_recorded_call::request);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().id, h(r.anim));
    EXPECT_EQ(s->landing != 0, std::string(r.anim) == "Fall_Land");
    EXPECT_FLOAT_EQ(rig.hero->player->cooldowns.landing_recovery, r.recovery);
    vector3d carried;
    EXPECT_FLOAT_EQ(rig.hero->player->get_carried_velocity(&carried)->y, r.carried_kept ? -7.0f : 0.0f);
  }
}

TEST_F(StandingState, TheLandingHandsTheLastStepsFallSpeedToTheAnimationOnce) {
  // The landing velocity is the physics step's last velocity (the three
  // floats after the velocity): the contact has already taken the current
  // velocity's downward part away.
  ground_rig rig({"standing", "falling"});
  ASSERT_TRUE(rig.ok());
  rig.hero->player->state_id = hero_state_falling;
  rig.hero->physical->velocity = vector3d(0.0f, 0.0f, 3.0f);
  rig.hero->physical->last_velocity = vector3d(0.5f, -12.5f, 3.0f);
  plr_loco_standing_state* s = stand(rig, "falling");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->entry_motion.y, -12.5f);
  als_recorder rec(rig.hero->als);
  rig.frame();
  float fall_speed = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::FALL_SPEED, &fall_speed));
  EXPECT_FLOAT_EQ(fall_speed, 12.5f);
  EXPECT_EQ(s->started, 1);
  rec.clear();
  rig.frame();
  EXPECT_FALSE(rec.last_float(als_param_id::FALL_SPEED, &fall_speed)) << "only on the first frame";
}

// ---- speed ----

TEST_F(StandingState, RunSpeedTargetByStickMagnitudeAndAngle) {
  struct row {
    float magnitude;
    float degrees;  // from the facing
    int32_t obstacle_kind;
    int32_t approach_side;
    float target;
  };
  const row rows[] = {
      {0.04f, 0.0f, 0, 0, 0.0f},  {0.2f, 0.0f, 0, 0, 0.1f},   {0.45f, 0.0f, 0, 0, 0.4f},
      {1.0f, 0.0f, 0, 0, 1.0f},   {0.8f, 40.0f, 0, 0, 0.8f},  {1.0f, 90.0f, 0, 0, 0.5f},
      {1.0f, 135.0f, 0, 0, 0.4f}, {1.0f, 170.0f, 0, 0, 0.4f}, {1.0f, 0.0f, 1, 2, 0.0f},
      {1.0f, 0.0f, 4, 1, 0.0f},   {1.0f, 0.0f, 2, 1, 1.0f},
  };
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.magnitude << " at " << r.degrees << " kind " << r.obstacle_kind);
    const float a = r.degrees * 3.14159265f / 180.0f;
    rig.stick(r.magnitude, vector3d(std::sin(a), 0.0f, std::cos(a)));
    s->obstacle_kind = r.obstacle_kind;
    s->approach_side = r.approach_side;
    // A long step lands on the target from either side.
    s->run_speed_pct = 0.0f;
    s->update_run_speed(10.0f);
    EXPECT_NEAR(s->run_speed_pct, r.target, 1e-4f);
    EXPECT_FLOAT_EQ(rig.hero->player->get_run_speed_pct(), s->run_speed_pct);
  }
}

TEST_F(StandingState, RunSpeedRisesOverOneAndAHalfSecondsAndDropsAtAHundredASecond) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  rig.stick(1.0f, vector3d(0.0f, 0.0f, 1.0f));
  s->run_speed_pct = 0.0f;
  s->update_run_speed(frame_time);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 0.1f) << "the first step already lifts it to 0.1";
  for (int i = 1; i < 30; ++i) s->update_run_speed(frame_time);
  EXPECT_LT(s->run_speed_pct, 1.0f);
  for (int i = 30; i < 45; ++i) s->update_run_speed(frame_time);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 1.0f);
  rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
  s->update_run_speed(0.001f);
  EXPECT_NEAR(s->run_speed_pct, 0.9f, 1e-5f);
  s->update_run_speed(frame_time);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 0.0f);
}

TEST_F(StandingState, TheAnimationsRunSpeedOverridesAndSpeedLimits) {
  auto states_with = [](std::vector<hero_clip_value> values) {
    std::vector<hero_als_state> states = hero_als_states();
    states[0].clip.values = std::move(values);  // Idle_Walk_Run
    return states;
  };
  {
    ground_rig rig({"standing"}, {},
                   states_with({{"force_run_speed_pct_min", 0.3f}, {"min_velocity", 2.0f}, {"max_velocity", 10.0f}}));
    ASSERT_TRUE(rig.ok());
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    als_recorder rec(rig.hero->als);
    rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
    s->update_run_speed(10.0f);
    EXPECT_FLOAT_EQ(s->run_speed_pct, 0.3f) << "the minimum holds with the stick released";
    float speed = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::DESIRED_SPEED, &speed));
    EXPECT_FLOAT_EQ(speed, 0.7f * 2.0f + 0.3f * 10.0f);
  }
  {
    ground_rig rig({"standing"}, {}, states_with({{"force_run_speed_pct", 0.7f}, {"force_run_speed_pct_max", 0.6f}}));
    ASSERT_TRUE(rig.ok());
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
    s->update_run_speed(10.0f);
    EXPECT_FLOAT_EQ(s->run_speed_pct, 0.0f) << "the forced fraction applies only while the stick drives";
    rig.stick(1.0f, vector3d(0.0f, 0.0f, 1.0f));
    s->update_run_speed(10.0f);
    EXPECT_FLOAT_EQ(s->run_speed_pct, 0.6f) << "forced to 0.7, then held to the maximum";
    als_recorder rec(rig.hero->als);
    s->update_run_speed(frame_time);
    float speed = 0.0f;
    EXPECT_FALSE(rec.last_float(als_param_id::DESIRED_SPEED, &speed)) << "no speed limits: no speed written";
  }
}

TEST_F(StandingState, TheOverridesFollowTheAnimationStateAsItChanges) {
  std::vector<hero_als_state> states = hero_als_states();
  bool marked = false;
  for (hero_als_state& st : states)
    if (st.state == "Fall_Land") {
      st.clip.values = {{"force_run_speed_pct_min", 0.3f}};
      marked = true;
    }
  ASSERT_TRUE(marked);
  ground_rig rig({"standing"}, {}, states);
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
  auto play = [&](const char* name) {
    rig.hero->als->request_state(string_hash(name), 0, 1, false, true, 1);
    rig.als->frame(frame_time);
    string_hash now;
    rig.hero->als->get_state_name(&now, 0);
    return now == string_hash(name);
  };
  s->update_run_speed(10.0f);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 0.0f) << "Idle_Walk_Run names no minimum";
  ASSERT_TRUE(play("Fall_Land"));
  s->update_run_speed(10.0f);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 0.3f) << "the new state's minimum from its first frame";
  ASSERT_TRUE(play("Idle_Walk_Run"));
  s->update_run_speed(10.0f);
  EXPECT_FLOAT_EQ(s->run_speed_pct, 0.0f) << "and gone with it";
}

TEST_F(StandingState, TheDashNeverStarts) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  rig.stick(1.0f, *rig.hero->player->get_movement_direction());
  s->run_speed_pct = 0.8f;
  als_recorder rec(rig.hero->als);
  rig.hero->player->set_dash_active(true);
  for (int i = 0; i < 10; ++i) {
    rig.press(6);  // SPRINT, freshly pressed at speed
    s->update_dash(frame_time);
    EXPECT_FALSE(rig.hero->player->is_dash_active());
  }
  EXPECT_FLOAT_EQ(s->dash_time, 0.0f);
  EXPECT_FLOAT_EQ(s->dash_recover_time, 0.0f);
  float dash = 1.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::DASH_ACTIVE, &dash));
  EXPECT_FLOAT_EQ(dash, 0.0f);
  // A dash that is running counts down into the 0.75 s run-out.
  s->dash_time = 0.05f;
  s->update_dash(0.1f);
  EXPECT_FLOAT_EQ(s->dash_time, 0.0f);
  EXPECT_FLOAT_EQ(s->dash_recover_time, 0.75f);
  ASSERT_TRUE(rec.last_float(als_param_id::DASH_ACTIVE, &dash));
  EXPECT_FLOAT_EQ(dash, -1.0f);
}

// ---- obstacles ----

// The hero `distance` in front of the ledge wall (its face z = 20) at `x`,
// his origin `height` above the floor, running at it with the stick turned
// `degrees` off the wall's normal.
void run_at_ledge_wall(ground_rig& rig, float height, float degrees, float distance = 1.2f,
                       float x = layout::ledge_edge.x) {
  const float a = degrees * 3.14159265f / 180.0f;
  const vector3d d(std::sin(a), 0.0f, std::cos(a));
  rig.place(vector3d(x, height, layout::ledge_min.z - distance), d);
  rig.stick(1.0f, d);
  rig.hero->player->average_velocity = vector3d(d.x * 6.0f, 0.0f, d.z * 6.0f);
}

// Running from `at` along +z at full stick and full speed.
void run_at(ground_rig& rig, const vector3d& at) {
  rig.place(at, vector3d(0.0f, 0.0f, 1.0f));
  rig.stick(1.0f, vector3d(0.0f, 0.0f, 1.0f));
  rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 6.0f);
}

TEST_F(StandingState, WallAnglesAndTheFacingTime) {
  struct row {
    float degrees;
    int32_t side;
    bool facing_time_grows;
  };
  // The angle is measured from the stick to the wall's inward normal, so a
  // stick turned to +x of a wall ahead gives a negative angle.
  const row rows[] = {{0.0f, 1, true},   {19.0f, 1, true},  {-19.0f, 1, true}, {20.0f, 2, true},
                      {-20.0f, 3, true}, {54.9f, 2, true},  {-54.9f, 3, true}, {55.1f, 2, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.degrees);
    ground_rig rig({"standing"});
    ASSERT_TRUE(rig.ok());
    run_at_ledge_wall(rig, 1.0f, r.degrees, 0.6f);
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    als_recorder rec(rig.hero->als);
    s->detect_obstacle(frame_time);
    EXPECT_EQ(s->obstacle_kind, 2) << "a high wall";
    EXPECT_EQ(s->approach_side, r.side);
    EXPECT_EQ(s->obstacle_engaged, 1);
    if (r.side == 1) {
      EXPECT_FLOAT_EQ(s->obstacle_angle, 0.0f) << "met head-on";
    } else {
      EXPECT_NEAR(s->obstacle_angle, -r.degrees, 0.05f);
    }
    float had = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::HAD_WALL_COLLISION, &had));
    EXPECT_FLOAT_EQ(had, 1.0f);
    EXPECT_FLOAT_EQ(s->facing_wall_time.remaining, 0.0f) << "a new side starts the facing time";
    run_at_ledge_wall(rig, 1.0f, r.degrees, 0.6f);
    s->detect_obstacle(frame_time);
    EXPECT_FLOAT_EQ(s->facing_wall_time.remaining, r.facing_time_grows ? frame_time : 0.0f);
    EXPECT_FLOAT_EQ(s->obstacle_time.remaining, 2.0f * frame_time);
  }
}

TEST_F(StandingState, AHeadOnHighWallTurnsAndStepsTheHeroToIt) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  run_at_ledge_wall(rig, 1.0f, 10.0f);
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig.hero->als);
  const vector3d before = hero_state::position(rig.hero->entity);
  s->detect_obstacle(frame_time);
  const vector3d after = hero_state::position(rig.hero->entity);
  EXPECT_NEAR(after.z - before.z, 0.25f, 1e-5f);
  vector3d forward;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &forward));
  EXPECT_NEAR(forward.z, 1.0f, 1e-5f) << "against the wall's normal";
}

TEST_F(StandingState, ProbeHeightsGiveTheObstacleKind) {
  struct row {
    const char* what;
    float height;  // of the hero's origin over the floor
    int32_t kind;
    int32_t side = 1;
    float degrees = 0.0f;            // of the stick off the wall's normal
    float x = layout::ledge_edge.x;  // where along the ledge wall he runs
    int at = 0;  // 0 the ledge wall, 1 the arena's wall actor (no AI), 2 its parked vehicle's box
  };
  // The ledge wall rises 4 above the floor; the probes run at 0.5, -0.175 and
  // -0.65 of the hero's height from his origin. Turned 30 degrees toward +x
  // the hero slides along the wall toward the fin: 0.85 short of its face the
  // slide meets it, 1.2 short it does not.
  const row rows[] = {
      {"the whole wall", 1.0f, 2},
      {"waist high", 3.7f, 3},
      {"low", 4.4f, 4},
      {"nothing", 5.0f, 0},
      {"sliding into the fin: a blocked corner", 1.0f, 1, 2, 30.0f, layout::fin_face_x - 0.85f},
      {"sliding clear of the fin", 1.0f, 2, 2, 30.0f, layout::fin_face_x - 1.2f},
      {"head-on by the fin: no slide", 1.0f, 2, 1, 0.0f, layout::fin_face_x - 0.85f},
      {"an entity the hop test takes: a vehicle", 1.0f, 5, 1, 0.0f, 0.0f, 2},
      {"an entity the hop test refuses", 1.0f, 2, 1, 0.0f, 0.0f, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hero_arena_options arena;
    arena.fin = true;
    arena.wall_actor = true;
    arena.wall_actor_ai = false;
    arena.parked_box = true;
    ground_rig rig({"standing"}, {}, hero_als_states(), arena);
    ASSERT_TRUE(rig.ok());
    if (r.at == 1) {
      run_at(rig, vector3d(layout::wall_actor_at.x, r.height, layout::wall_actor_face_z - 1.2f));
    } else if (r.at == 2) {
      run_at(rig, vector3d(layout::parked_box_at.x, r.height, layout::parked_box_face_z - 1.2f));
    } else {
      run_at_ledge_wall(rig, r.height, r.degrees, 1.2f, r.x);
    }
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    s->detect_obstacle(frame_time);
    EXPECT_EQ(s->obstacle_kind, r.kind);
    if (r.kind != 0) {
      EXPECT_EQ(s->approach_side, r.side);
    }
    EXPECT_EQ(keeps_a_hop_line(rig), r.kind == 4 || r.kind == 5)
        << "the hop line keeps a low obstacle or a hop obstacle only";
  }
}

TEST_F(StandingState, TheKerbIsALowObstacleToHop) {
  ground_rig rig({"standing", "obstacle_hop"});
  ASSERT_TRUE(rig.ok());
  // Running at the kerb's edge (z = -10) from the origin side.
  rig.place(vector3d(0.0f, 0.7f, layout::kerb_max.z + 1.0f), vector3d(0.0f, 0.0f, -1.0f));
  rig.stick(1.0f, vector3d(0.0f, 0.0f, -1.0f));
  rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, -6.0f);
  plr_loco_standing_state* s = stand(rig, "obstacle_hop");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(true);
  const uint32_t code = rig.frame();
  EXPECT_EQ(s->obstacle_kind, 4);
  EXPECT_EQ(s->approach_side, 1);
  EXPECT_TRUE(keeps_a_hop_line(rig));
  EXPECT_EQ(code, EXIT_WITH_OBSTACLE_HOP) << "static geometry is hopped";
}

TEST_F(StandingState, WallNormalsUpTo07AreWalls) {
  EXPECT_TRUE(hero_state::is_wall_normal(vector3d(0.0f, 0.7f, 0.71414f)));
  EXPECT_FALSE(hero_state::is_wall_normal(vector3d(0.0f, 0.71f, 0.70410f)));
  EXPECT_TRUE(hero_state::is_wall_normal(vector3d(0.0f, -0.7f, 0.71414f)));
  EXPECT_FALSE(hero_state::is_wall_normal(vector3d(0.0f, -0.71f, 0.70410f)));
}

TEST_F(StandingState, AnAIActorsBodyNeverEngagesTheTrackerWhereAnEntityWallDoes) {
  for (const bool with_ai : {true, false}) {
    SCOPED_TRACE(with_ai ? "an actor with an AI core" : "the same actor without one");
    hero_arena_options arena;
    arena.wall_actor = true;
    arena.wall_actor_ai = with_ai;
    ground_rig rig({"standing"}, {}, hero_als_states(), arena);
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.arena->wall_actor, nullptr);
    EXPECT_EQ(rig.arena->wall_actor_ai != nullptr, with_ai);
    const vector3d at(layout::wall_actor_at.x, 1.0f, layout::wall_actor_face_z - 1.0f);
    // The probes' own line check meets the actor's body, not the floor.
    line_info seen;
    ASSERT_TRUE(hero_state::probe(vector3d(at.x, 1.5f, at.z), vector3d(at.x, 1.5f, at.z + 1.5f), &seen));
    EXPECT_EQ(seen.hit_entity, rig.arena->wall_actor->handle);
    EXPECT_NEAR(seen.hit_normal.z, -1.0f, 1e-5f);

    run_at(rig, at);
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    als_recorder rec(rig.hero->als);
    for (int frame = 0; frame < 2; ++frame) s->detect_obstacle(frame_time);
    float had = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::HAD_WALL_COLLISION, &had));
    if (with_ai) {
      EXPECT_EQ(s->obstacle_engaged, 0);
      EXPECT_EQ(s->obstacle_kind, 0);
      EXPECT_EQ(s->approach_side, 0);
      EXPECT_FLOAT_EQ(s->obstacle_time.remaining, 0.0f);
      EXPECT_FLOAT_EQ(had, 0.0f);
      EXPECT_NEAR(hero_state::position(rig.hero->entity).z, at.z, 1e-5f) << "not stepped to the wall";
    } else {
      EXPECT_EQ(s->obstacle_engaged, 1);
      EXPECT_EQ(s->obstacle_kind, 2);
      EXPECT_EQ(s->approach_side, 1);
      EXPECT_FLOAT_EQ(s->obstacle_time.remaining, 2.0f * frame_time);
      EXPECT_FLOAT_EQ(had, 1.0f);
      EXPECT_NEAR(hero_state::position(rig.hero->entity).z, at.z + 0.5f, 1e-5f) << "stepped to the wall twice";
    }
  }
}

TEST_F(StandingState, ARampWithNormalY071IsNoWallAndTheNextProbeRuns) {
  struct row {
    const char* what;
    float ramp_x;
    float normal_y;
    int32_t kind;
  };
  // Each ramp's surface starts on a step 1 high: the top probe meets the
  // ramp, the middle one the step's face.
  const row rows[] = {{"normal y 0.71: the step's face below", layout::ramp_flat_x, 0.71f, 3},
                      {"normal y 0.699: the ramp is the wall", layout::ramp_steep_x, 0.699f, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hero_arena_options arena;
    arena.ramps = true;
    ground_rig rig({"standing"}, {}, hero_als_states(), arena);
    ASSERT_TRUE(rig.ok());
    const vector3d at(r.ramp_x, 1.0f, layout::ramp_step_face_z - 0.6f);
    // The ramp's surface as the line check sees it.
    vector3d point, normal;
    ASSERT_TRUE(rig.arena->line_check(vector3d(at.x, 1.5f, at.z), vector3d(at.x, 1.5f, at.z + 1.5f), point, normal));
    EXPECT_NEAR(normal.y, r.normal_y, 1e-5f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
    EXPECT_GT(point.z, layout::ramp_step_face_z) << "on the ramp, over the step";

    run_at(rig, at);
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    s->detect_obstacle(frame_time);
    EXPECT_EQ(s->obstacle_kind, r.kind);
    EXPECT_EQ(s->obstacle_engaged, 1);
    EXPECT_EQ(s->approach_side, 1);
  }
}

TEST_F(StandingState, NothingAheadClearsTheTracker) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  run_at_ledge_wall(rig, 1.0f, 0.0f);
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  s->detect_obstacle(frame_time);
  ASSERT_EQ(s->obstacle_engaged, 1);
  rig.stick(0.1f, vector3d(0.0f, 0.0f, 1.0f));  // too little to look ahead
  s->detect_obstacle(frame_time);
  EXPECT_EQ(s->obstacle_engaged, 0);
  EXPECT_EQ(s->obstacle_kind, 0);
  EXPECT_EQ(s->approach_side, 0);
  EXPECT_FLOAT_EQ(s->obstacle_time.remaining, 0.0f);
  EXPECT_FALSE(keeps_a_hop_line(rig));
}

// ---- idle on vehicles and ledges ----

TEST_F(StandingState, IdleTypeOnVehiclesAndAtLedges) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  ai_core* core = rig.hero->ai;
  standing_interface* si = rig.hero->standing;
  rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 0.0f);

  si->set_standing_parent(rig.arena->vehicle);
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 2u) << "on a vehicle";

  si->set_standing_parent(rig.arena->prop);
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 0u) << "off it again";
  ASSERT_NE(traffic_test::file_light_car(rig.arena->prop, 0), nullptr);
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 2u) << "an actor in the traffic table";
  traffic_test::return_light_cars();

  core->locomotion_result = NO_EXIT;
  si->set_standing_parent(nullptr);
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 2u) << "no locomotion result yet: unchanged";
  core->locomotion_result = 1;

  // Standing on the ledge's top, feet across its edge (the hero faces along
  // the edge, so his feet lie on either side of it).
  si->flags |= standing_interface::flag_standing | standing_interface::flag_was_standing;
  const float feet = rig.hero->bind_position("BIP01 L FOOT").y;
  rig.place(vector3d(layout::ledge_edge.x, layout::ledge_max.y - feet + 0.05f, layout::ledge_min.z),
            vector3d(1.0f, 0.0f, 0.0f));
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 2u) << "a foot over the edge";
  rig.place(vector3d(layout::ledge_edge.x, layout::ledge_max.y - feet + 0.05f, layout::ledge_min.z + 2.0f),
            vector3d(1.0f, 0.0f, 0.0f));
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 0u) << "both feet on the top";
  rig.hero->player->average_velocity = vector3d(0.2f, 0.0f, 0.0f);
  core->idle_type = 2;
  s->check_ledge_idle(frame_time);
  EXPECT_EQ(core->idle_type, 2u) << "moving: not looked at";
}

// ---- the frame ----

TEST_F(StandingState, QueuedMovesOnArrival) {
  struct row {
    int32_t move;
    bool on_floor;
    uint32_t code;
  };
  const row rows[] = {
      {0, false, NO_EXIT},        {1, false, NO_EXIT},       {4, true, EXIT_WITH_FALL},  {5, true, EXIT_WITH_JUMP},
      {3, true, NO_EXIT},         {11, true, NO_EXIT},       {2, true, NO_EXIT},         {2, false, EXIT_WITH_FALL},
      {6, true, NO_EXIT},         {6, false, EXIT_WITH_FALL}, {8, false, EXIT_WITH_FALL}, {9, false, EXIT_WITH_FALL},
      {10, false, EXIT_WITH_FALL}, {12, false, EXIT_WITH_FALL}, {40, true, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "move " << r.move << (r.on_floor ? " on the floor" : " in the air"));
    ground_rig rig({"standing", "falling", "jump_launch", "swing_launch", "yoyo", "crawl"});
    ASSERT_TRUE(rig.ok());
    fake.calls.clear();
    // The hero is filed in no region, so the ground check's standing update
    // leaves his floor contact as the test sets it.
    rig.standing_on_floor(r.on_floor);
    rig.hero->player->state_id = hero_state_falling;
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->process_queued_move, 1);
    rig.hero->player->set_queued_move(r.move);
    rig.command(6).tap_count = 2;  // SPRINT tapped twice before the arrival
    const uint32_t code = rig.frame();
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(rig.hero->player->get_queued_move(), 0) << "consumed";
    EXPECT_EQ(s->process_queued_move, 0);
    const bool landing = r.move == 0 || r.move == 1;
    EXPECT_EQ(rig.command(6).tap_count, landing ? 0 : 2) << "a plain landing puts the controls back at rest";
    if (code == NO_EXIT) {
      EXPECT_EQ(rig.hero->player->previous_state_id, 0) << "arrived anew";
      EXPECT_EQ(rig.hero->player->state_id, hero_state_standing);
    }
  }
}

TEST_F(StandingState, AQueuedCrawlTakesASurfaceUpTo07) {
  struct row {
    float normal_y;  // of the nearest surface: the block's west face or a ramp
    bool mode_locked;
    uint32_t code;
  };
  const row rows[] = {{0.0f, false, EXIT_WITH_CRAWL},
                      {layout::ramp_steep_normal_y, false, EXIT_WITH_CRAWL},
                      {layout::ramp_flat_normal_y, false, NO_EXIT},
                      {layout::ramp_flat_normal_y, true, EXIT_WITH_CRAWL}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.normal_y << (r.mode_locked ? " mode locked" : ""));
    hero_arena_options arena;
    arena.ramps = true;
    ground_rig rig({"standing", "crawl", "falling"}, {}, hero_als_states(), arena);
    ASSERT_TRUE(rig.ok());
    // The hero 1.5 off the block's west face, 3 over the floor; or 0.3 over
    // the middle of the ramp's surface.
    vector3d at = hero_flight_test::by_the_wall;
    for (const hero_arena_ramp& ramp : hero_arena_ramps()) {
      if (r.normal_y > 0.0f && ramp.surface_normal_y == r.normal_y) {
        const vector3d up = vector3d_scale(ramp.axis_y, 1.0f / std::sqrt(vector3d_dot(ramp.axis_y, ramp.axis_y)));
        at = vector3d_add(vector3d_add(ramp.centre, ramp.axis_y), vector3d_scale(up, 0.3f));
      }
    }
    rig.place(at, hero_flight_test::toward_the_wall);
    moved_entity_list_process();
    rig.standing_on_floor(true);
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    rig.hero->player->set_queued_move(2);
    rig.hero->player->set_mode_locked(r.mode_locked);
    rig.hero->player->set_crawl_entry_flag(true);
    als_recorder rec(rig.hero->als);
    EXPECT_EQ(rig.frame(), r.code);
    if (r.code == EXIT_WITH_CRAWL) {
      vector3d normal;
      ASSERT_TRUE(rec.last_vector(als_param_id::ATTACH_NORMAL, &normal));
      EXPECT_NEAR(normal.y, r.normal_y, 1e-4f);
      float transition = 0.0f;
      ASSERT_TRUE(rec.last_float(als_param_id::CRAWL_TRANSITION_TYPE, &transition));
      EXPECT_FLOAT_EQ(transition, 4.0f);
      EXPECT_NEAR(rig.hero->player->get_line_record()->hit_normal.y, r.normal_y, 1e-4f) << "the current surface";
      EXPECT_FALSE(rig.hero->player->get_crawl_entry_flag());
    }
    fake.yes.clear();
  }
}

TEST_F(StandingState, TwoFramesOffTheFloorFall) {
  ground_rig rig({"standing", "falling"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig, "falling");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(false);
  EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "one frame off the floor";
  EXPECT_EQ(s->check_transitions(frame_time), EXIT_WITH_FALL) << "the second";
  rig.standing_on_floor(true);
  EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT);
  EXPECT_EQ(s->airborne_frames, 0);
}

// A frame reuses the interfaces an earlier frame found only while the hero's
// interface table is unchanged: one taken away in between is not used.
TEST_F(StandingState, AStandingInterfaceRemovedBetweenFramesIsNotUsed) {
  ground_rig rig({"standing", "falling"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig, "falling");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(false);
  {
    const hero_state::frame_refs_scope refs(*s);
    EXPECT_EQ(hero_state::standing_for(*s), rig.hero->standing);
    EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "one frame off the floor";
  }
  interface_table_remove(rig.hero->entity->interfaces, rig.hero->standing);
  {
    const hero_state::frame_refs_scope refs(*s);
    EXPECT_EQ(hero_state::standing_for(*s), nullptr);
    EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "no standing interface: never off the floor";
    EXPECT_EQ(s->airborne_frames, 0);
  }
  rig.hero->standing = nullptr;
}

TEST_F(StandingState, AFallFromTheBaseFrameLooksForAWallOrASurfaceFirst) {
  ground_rig rig({"standing", "falling", "crawl", "wall_sprint"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig, "falling");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->fall_exits(frame_time), EXIT_WITH_FALL);
  // By the block's wall with CRAWL_ATTACH held, the crawl attach finds it.
  hero_flight_test::place_by_the_wall(rig);
  rig.hold(player_command_crawl_attach);
  EXPECT_EQ(s->fall_exits(frame_time), EXIT_WITH_CRAWL);
  // Moving at it with WALL_SPRINT_ATTACH held as well, the wall sprint's
  // own check finds it first.
  hero_flight_test::face_the_wall_to_sprint(rig);
  EXPECT_EQ(s->fall_exits(frame_time), EXIT_WITH_WALL_SPRINT);
}

// The pushing tests' graphs route the wall sprint as the game's does: its
// check then asks WALL_SPRINT_ATTACH, which is up (unrouted, it would ask no
// control, and running at a wall starts a run up it).
TEST_F(StandingState, PushingHeadOnIntoAWallFor035SecondsAttachesOnTheNextFrame) {
  ground_rig rig({"standing", "crawl", "wall_sprint"});
  ASSERT_TRUE(rig.ok());
  run_at_ledge_wall(rig, 1.0f, 0.0f, 1.4f);
  plr_loco_standing_state* s = stand(rig, "crawl");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(true);
  const float steps[] = {0.25f, 0.1f};
  for (float dt : steps) {
    rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 6.0f);
    rig.standing_on_floor(true);
    EXPECT_EQ(rig.frame(dt), NO_EXIT);
  }
  EXPECT_EQ(s->obstacle_kind, 2);
  EXPECT_EQ(s->approach_side, 1);
  EXPECT_FLOAT_EQ(s->crawl_check_time.remaining, 0.35f) << "exactly 0.35 s: no attach yet";
  // Carrying a person (GRAB_CIV up: no put-down), the hero does not attach.
  hero_flight_test::carry_the_enemy(rig);
  rig.release(player_command_combat_grab_civ);
  rig.standing_on_floor(true);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT) << "the attach test disagrees";
  EXPECT_FLOAT_EQ(s->crawl_check_time.remaining, 0.35f + frame_time) << "the timer keeps running";
  hero_flight_test::carry_the_enemy(rig, false);
  rig.hero->player->set_crawl_entry_flag(true);
  rig.standing_on_floor(true);
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_CRAWL);
  EXPECT_GT(s->crawl_check_time.remaining, 0.35f) << "the attach keeps its timer";
  EXPECT_FALSE(rig.hero->player->get_crawl_entry_flag());
}

TEST_F(StandingState, AnyOtherExitResetsThePushTimer) {
  ground_rig rig({"standing", "crawl", "jump_launch", "wall_sprint"});
  ASSERT_TRUE(rig.ok());
  run_at_ledge_wall(rig, 1.0f, 0.0f, 1.4f);
  plr_loco_standing_state* s = stand(rig, "crawl");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(true);
  EXPECT_EQ(rig.frame(0.2f), NO_EXIT);
  EXPECT_FLOAT_EQ(s->crawl_check_time.remaining, 0.2f);
  fake.yes = {"jump"};
  hero_flight_test::open_jump(rig);
  rig.standing_on_floor(true);
  EXPECT_EQ(rig.frame(0.1f), EXIT_WITH_JUMP);
  EXPECT_FLOAT_EQ(s->crawl_check_time.remaining, 0.0f);
}

TEST_F(StandingState, TheWallGrindFromTheGroundAsksTheTransitionFollowUp) {
  // Kept as the data has it: the graph is asked about the transition, the
  // wall grind leaves.
  for (const bool transition : {true, false}) {
    SCOPED_TRACE(transition ? "with a transition follow-up" : "without one");
    std::vector<std::string> nodes = {"standing", "running_grind", "wall_sprint"};
    if (transition) nodes.push_back("wall_sprint_transition");
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    run_at_ledge_wall(rig, 1.0f, 30.0f);  // oblique: no roof test
    plr_loco_standing_state* s = stand(rig, "running_grind");
    ASSERT_NE(s, nullptr);
    rig.standing_on_floor(true);
    rig.press(5);  // CRAWL_ATTACH
    EXPECT_EQ(rig.frame(), transition ? EXIT_WITH_WALL_GRIND : NO_EXIT);
  }
}

// ---- the request checks ----

TEST_F(StandingState, RequestChecksInOrderFirstMatchWins) {
  struct row {
    const char* what;
    std::vector<std::string> nodes;  // the graph beside "standing"
    std::set<std::string> yes;       // the checks that answer true
    uint32_t code;
    std::vector<uint32_t> pressed;   // controls pressed this frame
    int32_t obstacle_kind = 0;
  };
  // The checks in the order the state asks them; each row has its own check
  // and every later one answer true, so the row's exit wins only by coming
  // first (and an earlier check that is skipped lets a later one through).
  const std::vector<std::string> order = {"wall_sprint", "crawl_attach", "pick_up_ai", "put_down_ai", "pick_up_obj",
                                          "put_down_obj", "hit_switch", "ranged_hit_switch", "prop_throw", "dodge",
                                          "attack", "jump_pressed", "evade", "block", "jump"};
  auto from = [&](const char* first) {
    std::set<std::string> yes;
    bool on = false;
    for (const std::string& name : order) {
      on = on || name == first;
      if (on) yes.insert(name);
    }
    return yes;
  };
  const row rows[] = {
      {"wall sprint on a high wall", {"running_grind", "wall_sprint"}, from("wall_sprint"), EXIT_WITH_WALL_GRIND, {},
       2},
      {"wall sprint", {"running_grind", "wall_sprint"}, from("wall_sprint"), EXIT_WITH_WALL_SPRINT, {}, 0},
      {"wall sprint without its follow-up", {}, {"wall_sprint"}, EXIT_WITH_WALL_SPRINT, {}, 0},
      // By the wall and pushing at it, the crawl rows route the wall sprint,
      // so that its check asks its control (up), as in the game's graph.
      {"crawl press answers the wall grind", {"crawl", "jump_launch", "wall_sprint"}, from("crawl_attach"),
       EXIT_WITH_WALL_GRIND, {5}},
      {"crawl without the press", {"crawl", "wall_sprint"}, {"crawl_attach"}, NO_EXIT, {}},
      {"crawl without its follow-up", {"wall_sprint"}, {"crawl_attach"}, NO_EXIT, {5}},
      {"pick up a person, no follow-up asked", {}, from("pick_up_ai"), EXIT_WITH_PICK_UP_AI, {}},
      {"put down a person", {}, from("put_down_ai"), EXIT_WITH_PUT_DOWN_AI, {}},
      {"pick up an object", {}, from("pick_up_obj"), EXIT_WITH_PICK_UP_OBJ, {}},
      {"put down an object", {}, from("put_down_obj"), EXIT_WITH_PUT_DOWN_OBJ, {}},
      {"hit switch", {"hit_switch", "ranged_hit_switch"}, from("hit_switch"), EXIT_WITH_HIT_SWITCH, {}},
      {"hit switch without its follow-up", {"ranged_hit_switch"}, from("hit_switch"), EXIT_WITH_RANGED_HIT_SWITCH, {}},
      {"prop throw", {"prop_throw", "evade"}, from("prop_throw"), EXIT_WITH_PROP_THROW, {18}},
      {"prop throw needs its press", {"prop_throw", "evade"}, from("prop_throw"), EXIT_WITH_DODGE, {}},
      {"dodge", {"evade", "combat"}, from("dodge"), EXIT_WITH_DODGE, {}},
      {"attack", {"combat", "jump_launch", "evade"}, from("attack"), EXIT_WITH_ATTACK, {}},
      {"bounce jump", {"jump_launch", "evade", "blocking"}, from("jump_pressed"), EXIT_WITH_JUMP, {}},
      {"evade", {"evade", "blocking", "jump_launch"}, from("evade"), EXIT_WITH_EVADE, {}},
      {"block", {"blocking", "jump_launch"}, from("block"), EXIT_WITH_BLOCK, {}},
      {"jump", {"jump_launch"}, from("jump"), EXIT_WITH_JUMP, {}},
      {"jump without its follow-up", {}, {"jump", "jump_pressed"}, NO_EXIT, {}},
      {"nothing asked", {"jump_launch", "combat", "evade"}, {}, NO_EXIT, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> nodes = {"standing"};
    nodes.insert(nodes.end(), r.nodes.begin(), r.nodes.end());
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    // The crawl attach: the hero by the block's wall, pushing toward it.
    if (r.yes.count("crawl_attach") != 0) hero_flight_test::place_by_the_wall(rig);
    rig.standing_on_floor(true);
    for (uint32_t c : r.pressed) rig.press(c);
    s->obstacle_kind = r.obstacle_kind;
    fake.yes = r.yes;
    fake.calls.clear();
    rig.hero->player->ground_bounce_latch.pending = 0;
    // The prop throw: in the black suit the object search finds the prop.
    std::unique_ptr<scoped_install<interfaces_game_services>> search;
    if (r.yes.count("prop_throw") != 0) {
      rig.hero->player->black_suit = 1;
      searched_object = rig.arena->prop->handle;
      search = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, searching_for_the_object());
    }
    std::unique_ptr<hero_flight_test::switch_at_hand> switch_near;
    if (r.yes.count("hit_switch") != 0) switch_near = std::make_unique<hero_flight_test::switch_at_hand>(rig);
    std::unique_ptr<hero_flight_test::switch_in_range> switch_far;
    if (r.yes.count("ranged_hit_switch") != 0) {
      switch_far = std::make_unique<hero_flight_test::switch_in_range>(rig);
      // The ranged search takes the best switch of all, so the one at hand
      // must be reachable from range too.
      if (switch_near != nullptr)
        create_switch_obj_interface_on_demand(switch_near->owner.get())->switch_flags |=
            switch_obj_interface::flag_web_targetable;
    }
    if (r.yes.count("pick_up_ai") != 0) hero_flight_test::target_the_enemy_to_carry(rig);
    // The person put-down: the hero carries the enemy. His hands are then
    // full, so the rows from the person pick-up on go without him.
    if (r.yes.count("put_down_ai") != 0 && r.yes.count("pick_up_ai") == 0) hero_flight_test::carry_the_enemy(rig);
    // The object pick-up: the arena's prop is the hero's object target.
    if (r.yes.count("pick_up_obj") != 0) rig.hero->player->object_target = rig.arena->prop->handle;
    // A hero with the prop in his hands has none free for a person or
    // another object: the rows from the pick-ups on leave the prop down.
    if (r.yes.count("put_down_obj") != 0 && r.yes.count("pick_up_ai") == 0 && r.yes.count("pick_up_obj") == 0)
      hero_flight_test::carry_the_prop(rig, true);
    if (r.yes.count("evade") != 0) hero_flight_test::open_ground_evade(rig);
    if (r.yes.count("block") != 0) hero_flight_test::open_block(rig);
    if (r.yes.count("attack") != 0) hero_flight_test::choose_attack(rig);
    if (r.yes.count("jump") != 0) hero_flight_test::open_jump(rig);
    // The bounce jump: its window open and JUMP pressed, the hero running.
    if (r.yes.count("jump_pressed") != 0) {
      hero_flight_test::open_bounce(rig);
      rig.hero->player->run_speed_pct = 0.6f;
      rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 12.0f);
    }
    // The wall sprint: by the block's wall, moving at it with
    // WALL_SPRINT_ATTACH held, in his first frame off the floor: the check's
    // air case, which sets up no transition, so the sprint itself leaves
    // (from the floor it would set up the run onto the wall, a transition).
    if (r.yes.count("wall_sprint") != 0) {
      hero_flight_test::place_by_the_wall(rig);
      hero_flight_test::face_the_wall_to_sprint(rig);
    }
    EXPECT_EQ(s->check_transitions(frame_time), r.code);
    if (r.code == EXIT_WITH_WALL_GRIND && r.obstacle_kind == 2) {
      EXPECT_TRUE(rig.hero->player->is_timed_flag_b());
    }
    EXPECT_EQ(rig.hero->player->ground_bounce_latch.pending, std::string(r.what) == "bounce jump" ? 1 : 0);
  }
}

TEST_F(StandingState, AWallSprintTransitionSetUpLeavesAsTheTransition) {
  static int32_t kind = 0;
  als_owner_services ws = als_owner();
  ws.find_inode = [](actor*) { return reinterpret_cast<wall_sprint_inode*>(&kind); };
  ws.get_transition_type = [](wall_sprint_inode*) { return kind; };
  scoped_install<als_owner_services> installed(als_owner, ws);
  ground_rig rig({"standing", "wall_sprint", "wall_sprint_transition"});
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  // Facing the block's wall from the floor 1.5 off, pushing at it with
  // WALL_SPRINT_ATTACH held: the wall sprint's own check says yes.
  rig.place(vector3d(hero_flight_test::by_the_wall.x, 0.0f, hero_flight_test::by_the_wall.z),
            hero_flight_test::toward_the_wall);
  rig.standing_on_floor(true);
  hero_flight_test::face_the_wall_to_sprint(rig);
  for (const int32_t k : {11, 12, 10}) {
    SCOPED_TRACE(k);
    kind = k;
    EXPECT_EQ(s->check_transitions(frame_time), k == 10 ? EXIT_WITH_WALL_SPRINT : EXIT_WITH_TRANSITION);
  }
  // After a fall from the base frame only kind 11 is a transition.
  kind = 12;
  EXPECT_EQ(s->fall_exits(frame_time), EXIT_WITH_WALL_SPRINT);
  kind = 11;
  EXPECT_EQ(s->fall_exits(frame_time), EXIT_WITH_TRANSITION);
}

TEST_F(StandingState, AHeroWithoutAnActionProcessorIsNeverBusy) {
  test_hero_options o;
  o.inode_kinds = {10, 6, 19, 22, 15, 1, 30};  // no action processor
  ground_rig rig({"standing", "hit_switch"}, o);
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(true);
  hero_flight_test::switch_at_hand switch_near(rig);
  EXPECT_EQ(s->check_transitions(frame_time), EXIT_WITH_HIT_SWITCH);
}

TEST_F(StandingState, AZipRequestByTheStickAndWithoutATarget) {
  struct row {
    float stick;
    bool target;
    uint32_t code;
    int32_t jump_kind;
  };
  const row rows[] = {{0.09f, true, EXIT_WITH_ZIP, 19},
                      {0.10f, true, EXIT_WITH_ZIP, 20},
                      {0.09f, false, EXIT_WITH_JUMP, 0},
                      {0.10f, false, EXIT_WITH_JUMP, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.stick << (r.target ? " with a target" : " without"));
    ground_rig rig({"standing", "jump_launch"});
    ASSERT_TRUE(rig.ok());
    plr_loco_standing_state* s = stand(rig);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->zip_command, nullptr) << "the zip follows up in the jump launch";
    rig.standing_on_floor(true);
    rig.stick(r.stick, vector3d(0.0f, 0.0f, 1.0f));
    rig.hold(4);  // ZIP
    fake.yes.clear();
    // A target: a live anchor to zip to.
    if (r.target) hero_flight_test::open_zip(rig);
    EXPECT_EQ(s->check_transitions(frame_time), r.code);
    EXPECT_EQ(rig.hero->player->get_jump_kind(), r.jump_kind);
    rig.hero->player->start_cooldown_2(-1.0f, true);
    EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "the zip lockout";
  }
}

TEST_F(StandingState, YoyoPressPutsACarriedPersonDown) {
  // The wall sprint routed as in the game's graph: by the wall and pushing
  // at it, its check asks its control, which is up.
  ground_rig rig({"standing", "yoyo", "put_down_ai", "wall_sprint"}, {}, hero_als_states(),
                 hero_flight_test::arena_with_the_shelf());
  ASSERT_TRUE(rig.ok());
  plr_loco_standing_state* s = stand(rig);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->yoyo_command, nullptr);
  rig.standing_on_floor(true);
  rig.press(11);
  EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "nothing overhead to take the line";
  // Under the block's west shelf the upward probe finds its underside.
  hero_flight_test::place_by_the_wall(rig);
  rig.standing_on_floor(true);
  rig.press(11);
  EXPECT_EQ(s->check_transitions(frame_time), EXIT_WITH_YOYO);
  rig.hero->player->jump_min_charge_time = 0.1f;
  rig.hero->player->jump_max_charge_time = 0.5f;
  // The charge builds while JUMP is held, its press not yet taken.
  rig.hold(player_command_jump);
  rig.hero->player->set_jump_press_taken(false);
  for (const float charge : {0.5f, 1.0f, 1.5f}) {
    rig.hero->player->set_jump_charge_fraction(charge);
    EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "a jump charged to " << charge << " is no yoyo";
  }
  rig.hero->player->set_jump_charge_fraction(0.4f);
  EXPECT_EQ(s->check_transitions(frame_time), EXIT_WITH_YOYO) << "under half charged";
  rig.hero->player->set_jump_charge_fraction(0.0f);
  rig.hold(11);
  EXPECT_EQ(s->check_transitions(frame_time), NO_EXIT) << "held, not pressed";

  auto* carry = static_cast<std_carry_inode*>(rig.hero->ai->get_inode(15));
  ASSERT_NE(carry, nullptr);
  auto* carried = new std_carry_inode();
  ASSERT_EQ(rig.arena->enemy_ai->add_inode(carried), carried);
  carry->link_actor(carried);
  rig.press(11);
  EXPECT_EQ(s->check_transitions(frame_time), EXIT_WITH_PUT_DOWN_AI);
  EXPECT_EQ(carry->target_actor, carried);
  carry->drop_all();
}

TEST_F(StandingState, TheHandedOnRecordsLandInTheInterfaceByDefault) {
  install.reset();  // the defaults
  ground_rig rig({"standing", "falling"});
  ASSERT_TRUE(rig.ok());
  quellan_dvx_player_interface& pi = *rig.hero->player;
  rig.hero->physical->last_velocity = vector3d(1.0f, -7.0f, 2.0f);

  // From the crawl the carried velocity holds for a third of a second ...
  pi.state_id = hero_state_crawl;
  ASSERT_NE(stand(rig, "falling"), nullptr);
  vector3d carried;
  EXPECT_FLOAT_EQ(pi.get_carried_velocity(&carried)->y, -7.0f);
  EXPECT_FLOAT_EQ(pi.cooldowns.landing_recovery, 1.0f / 3.0f);
  EXPECT_TRUE(pi.is_landing_recovery_requested());
  // ... and from combat it clears at once.
  rig.leave();
  pi.state_id = hero_state_combat;
  ASSERT_NE(stand(rig, "falling"), nullptr);
  EXPECT_FLOAT_EQ(pi.get_carried_velocity(&carried)->y, 0.0f);
  EXPECT_FLOAT_EQ(pi.cooldowns.landing_recovery, 0.0f);

  // Each request is one of the base's mode bytes.
  pi.mode_flag = pi.mode_variant_a = pi.mode_variant_b = 1;
  pi.set_transition_request(1, false);
  EXPECT_EQ(pi.mode_flag, 1);
  EXPECT_EQ(pi.mode_variant_a, 0);
  EXPECT_EQ(pi.mode_variant_b, 1);
  pi.set_transition_request(3, false);  // no fourth request
  EXPECT_EQ(pi.mode_variant_b, 1);
  pi.set_double_jump_available(false);
  pi.rearm_double_jump();
  EXPECT_TRUE(pi.is_double_jump_available());
  install = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_services());
}

// The bounce jump and the web swing ask the interface's own starts.
TEST_F(StandingState, ABouncePressInsideTheJumpTimerLeavesWithARunBounce) {
  const struct {
    const char* what;
    bool timer;
    uint32_t code;
    int32_t request;
  } rows[] = {
      {"in the jump timer", true, EXIT_WITH_JUMP, jump_kind_run_bounce},
      {"after it: the press is taken for a jump", false, NO_EXIT, jump_kind_none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig({"standing", "jump_launch"});
    ASSERT_TRUE(rig.ok());
    plr_loco_standing_state* st = stand(rig);
    ASSERT_NE(st, nullptr);
    rig.standing_on_floor(true);
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.start_jump_timer(r.timer);
    pi.jump_released = 1;
    pi.set_jump_press_taken(false);
    pi.run_speed_pct = 0.6f;
    pi.average_velocity = vector3d(0.0f, 0.0f, 12.0f);
    pi.loco_request_id = pi.loco_request_id_copy = jump_kind_none;
    rig.press(0);  // JUMP
    pi.ground_bounce_latch.pending = 0;
    EXPECT_EQ(st->check_transitions(frame_time), r.code);
    EXPECT_EQ(pi.loco_request_id_copy, r.request);
    EXPECT_EQ(pi.ground_bounce_latch.pending, r.timer ? 1 : 0);
    EXPECT_EQ(pi.is_jump_press_taken(), !r.timer);
  }
}

TEST_F(StandingState, AQueuedSwingStartsOnTheVirtualAnchorWithSwingHeld) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "SWING held" : "SWING up");
    ground_rig rig({"standing", "swing_launch"});
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    plr_loco_standing_state* st = stand(rig);
    ASSERT_NE(st, nullptr);
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.set_swing_released(true);
    pi.swing_hand = 1;
    if (held) rig.hold(3);  // SWING
    pi.set_queued_move(3);
    EXPECT_EQ(rig.frame(), held ? EXIT_WITH_SWING : NO_EXIT);
    EXPECT_EQ(pi.swing_hand, held ? 0 : 1) << "the hands alternate";
  }
}

TEST_F(StandingState, ChecksOfLaterAreasAnswerFalseByDefault) {
  install.reset();  // the defaults
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  quellan_dvx_player_interface& pi = *rig.hero->player;
  const hero_world_services& g = hero_world();
  EXPECT_FALSE(pi.wants_wall_sprint(frame_time, nullptr, false));
  EXPECT_FALSE(pi.try_zip(true, false));
  EXPECT_FALSE(pi.try_swing());
  EXPECT_FALSE(pi.can_yoyo());
  EXPECT_FALSE(pi.wants_ground_evade());
  EXPECT_FALSE(pi.wants_block(0.0f));
  EXPECT_FALSE(g.is_dodge_requested(pi, frame_time));
  EXPECT_FALSE(g.has_strength_test_request(pi));
  EXPECT_FALSE(pi.try_bounce_jump(false));
  install = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_services());
}

}  // namespace
