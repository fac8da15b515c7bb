#include "hero/interface/targeting/hero_air_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/targeting/hero_target_searches.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player/hero_targets.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "interfaces/physical/physical_interface.h"

namespace {

namespace l = hero_arena_layout;

constexpr float g_play = 3.25f;  // the frame's default gravity multiplier

// The homing asks the landing search first; here it finds what the test
// aimed at: a point aimed with mode 1 as a pole's midpoint (mode 1), any
// other point as an entity standing there (mode 3), an entity as itself.
quellan_dvx_player_interface* g_air_pi = nullptr;
hero_test::test_owner* g_landing_pad = nullptr;

entity_base* landing_entity(const vector3d&, float) {
  if (g_air_pi == nullptr) return nullptr;
  const hero_target_slot& s = g_air_pi->target_slot_2;
  if (s.kind == 2 || s.kind == 3) return entity_base_from_handle(s.entity);
  if (s.kind != 1 || s.extra == 1 || g_landing_pad == nullptr) return nullptr;
  g_landing_pad->place(s.point);
  return g_landing_pad;
}

bool landing_pole(entity_base*, const vector3d&, float, vector3d* midpoint) {
  if (g_air_pi == nullptr) return false;
  const hero_target_slot& s = g_air_pi->target_slot_2;
  if (s.kind != 1 || s.extra != 1) return false;
  *midpoint = s.point;
  return true;
}

// The kit hero in the kit's arena, upright and facing +z, with a stick the
// test pushes and the play gravity multiplier.
class HeroAirControl : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->physical, nullptr);
    saved_stick = pi().axis_controls[0];
    pi().axis_controls[0] = &stick;
    stick.magnitude = 0.0f;
    saved_floor = ragdoll_gravity_floor();
    ragdoll_gravity_floor() = g_play;
    hero->physical->gravity_direction = vector3d{0.0f, -1.0f, 0.0f};
    pi().state_id = hero_state_jump;
    pi().set_jump_kind(jump_kind_idle);
    g_air_pi = hero->player;
    landing_pad = std::make_unique<hero_test::test_owner>();
    g_landing_pad = landing_pad.get();
    hero_world_services landing = hero_world();
    landing.find_nearest_registered_entity = landing_entity;
    landing.find_best_registered_entity = [](entity_base*, const float*, uint32_t, const vector3d&) -> entity_handle {
      return 0;
    };
    landing.find_pole_midpoint = landing_pole;
    landing_search = std::make_unique<scoped_install<hero_world_services>>(hero_world, landing);
  }
  void TearDown() override {
    landing_search.reset();
    g_air_pi = nullptr;
    g_landing_pad = nullptr;
    landing_pad.reset();
    ragdoll_gravity_floor() = saved_floor;
    if (hero != nullptr && hero->player != nullptr) pi().axis_controls[0] = saved_stick;
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  void place(const vector3d& at) {
    matrix4x4& m = *hero->entity->world_po;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
  }
  // Rows 1 and 2 of the hero's transform (up and forward); the side axis
  // is left as it is, the operations read only these two.
  void orient(const vector3d& up, const vector3d& forward) {
    matrix4x4& m = *hero->entity->world_po;
    m.m[1][0] = up.x, m.m[1][1] = up.y, m.m[1][2] = up.z;
    m.m[2][0] = forward.x, m.m[2][1] = forward.y, m.m[2][2] = forward.z;
  }
  void set_velocity(const vector3d& v) { hero->physical->velocity = v; }
  vector3d velocity() const { return hero->physical->velocity; }
  void push_stick(float magnitude, const vector3d& direction) {
    stick.magnitude = magnitude;
    stick.ground_direction = direction;
  }
  // A point landing target, mode given.
  void aim(const vector3d& at, int32_t mode) { pi().set_target_slot_2_point(&at, mode); }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<scoped_install<hero_world_services>> landing_search;
  std::unique_ptr<hero_test::test_owner> landing_pad;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
  float saved_floor = 0.0f;
};

// ---- air_control and update_air_homing ----

// The hero 10 above the floor with no vertical speed: the time to the
// floor's height under the play gravity.
constexpr float height = 10.0f;
float fall_time() { return time_to_descend(-9.8f * g_play, height, 0.0f); }

enum class air_op { thrust, homing };

struct air_case {
  const char* name;
  air_op op;
  vector3d v;            // the hero's velocity
  float dt;
  float stick;           // deflection
  // thrust: the stick's world direction (x, z); homing: x is the stick's
  // cosine with the level way to the target, turned to the left
  float stick_x, stick_z;
  vector3d miss_rate;    // homing: the target is the flight's end plus miss_rate x t
  int32_t mode;          // homing: the target's mode
  bool kept;             // homing: the target survives
  vector3d expected;     // the velocity after
};

// The thrust and the homing, the two hands on the hero's flight, side by
// side: what each adds, where each stops, and what a target's mode and the
// stick do to a correction.
TEST_F(HeroAirControl, TheThrustAndTheHomingBendTheFlight) {
  const float t = fall_time();
  ASSERT_GT(t, 0.7f);
  ASSERT_LT(t, 0.8f);  // gains: mode 1 1.25, others 1.5; mode 3 limit 30 + (t - 0.5) x 180
  // 20 across, pushed 2.8 toward +z and held at 20.
  const float turned = 20.0f / std::hypot(20.0f, 2.8f);
  const float fast = 40.0f / std::hypot(40.0f, 20.0f);
  const air_op T = air_op::thrust, H = air_op::homing;
  const air_case cases[] = {
      {"thrust: full stick, 28 x 0.1 adds 2.8 to a slow hero", T, {0, 3, 2}, 0.1f, 1.0f, 0, 1, {}, 0, false,
       {0, 3, 4.8f}},
      {"thrust: half a stick adds half", T, {0, 0, 2}, 0.1f, 0.5f, 0, 1, {}, 0, false, {0, 0, 3.4f}},
      {"thrust: near the limit it stops at 12", T, {0, 0, 11}, 0.1f, 1.0f, 0, 1, {}, 0, false, {0, 0, 12}},
      {"thrust: at 20, above the limit, he keeps 20 and only turns", T, {20, -1, 0}, 0.1f, 1.0f, 0, 1, {}, 0,
       false, {20 * turned, -1, 2.8f * turned}},
      {"thrust: at 20 pushing back he slows", T, {0, 0, 20}, 0.1f, 1.0f, 0, -1, {}, 0, false, {0, 0, 17.2f}},
      {"thrust: no stick, a fast hero keeps his speed", T, {15, 2, 0}, 0.1f, 0.0f, 0, 1, {}, 0, false,
       {15, 2, 0}},
      {"homing: 4.9 units/s drops the target wherever it lies", H, {4.9f, 0, 0}, 1.0f, 0, 0, 0, {30, 0, 0}, 3,
       false, {4.9f, 0, 0}},
      {"homing: a miss of 1.9 needs no help", H, {6, 0, 0}, 1.0f, 0, 0, 0, {1.9f / t, 0, 0}, 3, false, {6, 0, 0}},
      {"homing: a plain correction is miss / t x gain x dt", H, {6, 0, 0}, 0.5f, 0, 0, 0, {0, 0, 4}, 0, true,
       {6, 0, 4 * 0.75f}},
      {"homing: the gain clamps to 1", H, {6, 0, 0}, 1.0f, 0, 0, 0, {0, 0, 4}, 0, true, {6, 0, 4}},
      {"homing: mode 3 against the flight keeps only its sideways part", H, {6, 0, 0}, 1.0f, 0, 0, 0, {-8, 0, 4},
       3, true, {6, 0, 4}},
      {"homing: mode 3 along the flight is kept whole", H, {6, 0, 0}, 1.0f, 0, 0, 0, {3, 0, 4}, 3, true,
       {9, 0, 4}},
      {"homing: mode 1 along the heading at three times the speed adds 1.01 of it", H, {6, 0, 0}, 1.0f, 0, 0, 0,
       {18, 0, 0}, 1, true, {6 + 6.06f, 0, 0}},
      {"homing: mode 1 takes away at most 2 %", H, {6, 0, 0}, 1.0f, 0, 0, 0, {-3, 0, 0}, 1, true,
       {6 - 0.12f, 0, 0}},
      {"homing: the speed limit of mode 1 is 30 x dt", H, {6, 0, 0}, 1.0f, 0, 0, 0, {0, 0, 40}, 1, true,
       {6, 0, 30}},
      {"homing: the cap is 32 for a slower hero", H, {30, 0, 0}, 1.0f, 0, 0, 0, {40, 0, 0}, 3, true, {32, 0, 0}},
      {"homing: the cap is the speed before for a faster one", H, {40, 0, 0}, 1.0f, 0, 0, 0, {0, 0, 20}, 3, true,
       {40 * fast, 0, 20 * fast}},
      {"homing: stick toward the target keeps the whole correction", H, {6, 0, 0}, 1.0f, 1.0f, 1.0f, 0, {0, 0, 4},
       0, true, {6, 0, 4}},
      {"homing: stick across keeps a third", H, {6, 0, 0}, 1.0f, 1.0f, 0.0f, 0, {0, 0, 4}, 0, true,
       {6, 0, 4.0f / 3.0f}},
      {"homing: stick away keeps 5 %", H, {6, 0, 0}, 1.0f, 1.0f, -1.0f, 0, {0, 0, 4}, 0, true, {6, 0, 0.2f}},
      {"homing: a light touch of the stick counts for nothing", H, {6, 0, 0}, 1.0f, 0.25f, -1.0f, 0, {0, 0, 4}, 0,
       true, {6, 0, 4}},
  };
  for (const air_case& c : cases) {
    SCOPED_TRACE(c.name);
    place({0, height, 0});
    set_velocity(c.v);
    if (c.op == air_op::thrust) {
      push_stick(c.stick, vector3d{c.stick_x, 0.0f, c.stick_z});
      pi().air_control(c.dt, nullptr, false);
      EXPECT_FLOAT_EQ(pi().air_thrust_force, 28.0f);
      EXPECT_FLOAT_EQ(pi().air_thrust_speed_max, 12.0f);
    } else {
      // The flight ends at v x t; the target lies miss_rate x t beyond.
      const vector3d target{(c.v.x + c.miss_rate.x) * t, 0.0f, (c.v.z + c.miss_rate.z) * t};
      const float way = std::hypot(target.x, target.z);
      const vector3d d{target.x / way, 0.0f, target.z / way};
      const vector3d across{-d.z, 0.0f, d.x};
      const float cosine = c.stick_x;
      const float sine = std::sqrt(std::fmax(0.0f, 1.0f - cosine * cosine));
      push_stick(c.stick, vector3d{d.x * cosine + across.x * sine, 0.0f, d.z * cosine + across.z * sine});
      aim(target, c.mode);
      pi().update_air_homing(c.dt);
      EXPECT_EQ(pi().has_target_slot_2(), c.kept);
    }
    const vector3d v = velocity();
    EXPECT_NEAR(v.x, c.expected.x, 2e-3f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << "the vertical speed is left alone";
    EXPECT_NEAR(v.z, c.expected.z, 2e-3f);
  }
}

TEST_F(HeroAirControl, TheAnimationNamesTheThrustAndATimedEnableStopsIt) {
  ASSERT_NE(hero->als, nullptr);
  als_stand_in::scripted_system als;
  hero->als->system = &als.system;
  als.base.floats[compute_string_hash("air_thrust_force")] = 50.0f;
  als.base.floats[compute_string_hash("air_thrust_speed_max")] = 5.0f;
  push_stick(1.0f, vector3d{1.0f, 0.0f, 0.0f});
  set_velocity({4.0f, 0.0f, 0.0f});
  pi().air_control(0.1f, nullptr, false);
  EXPECT_FLOAT_EQ(pi().air_thrust_force, 50.0f);
  EXPECT_FLOAT_EQ(pi().air_thrust_speed_max, 5.0f);
  EXPECT_NEAR(velocity().x, 5.0f, 1e-5f) << "4 + 5 stops at the animation's limit";

  // The state leaving the names out: the defaults again, every call anew.
  als.base.floats.clear();
  pi().air_control(0.0f, nullptr, false);
  EXPECT_FLOAT_EQ(pi().air_thrust_force, 28.0f);
  EXPECT_FLOAT_EQ(pi().air_thrust_speed_max, 12.0f);

  // Either timed enable, run out and set, leaves everything alone.
  for (int which = 0; which < 2; ++which) {
    pi().air_thrust_force = pi().air_thrust_speed_max = -1.0f;
    if (which == 0) pi().set_timed_flag_a(true, -1.0f);
    else pi().set_timed_flag_b(true, -1.0f);
    set_velocity({1.0f, 0.0f, 0.0f});
    pi().air_control(0.1f, nullptr, false);
    EXPECT_FLOAT_EQ(velocity().x, 1.0f) << which;
    EXPECT_FLOAT_EQ(pi().air_thrust_force, -1.0f) << which;
    pi().set_timed_flag_a(false, 0.0f);
    pi().set_timed_flag_b(false, 0.0f);
  }
  // restore_air_thrust puts the bases back (35 and 8 after the reset).
  pi().restore_air_thrust();
  EXPECT_FLOAT_EQ(pi().air_thrust_force, 35.0f);
  EXPECT_FLOAT_EQ(pi().air_thrust_speed_max, 8.0f);
}

TEST_F(HeroAirControl, HomingLetsTheTargetGoWhenTheFlightCannotReachItsHeight) {
  // Below the target and falling: never up there.
  place({0, 0, 0});
  set_velocity({6, -1, 0});
  aim({20, 10, 0}, 3);
  pi().update_air_homing(1.0f);
  EXPECT_FALSE(pi().has_target_slot_2());
  EXPECT_FLOAT_EQ(velocity().x, 6.0f);

  // Level with the target and on the way down (t is 0), or a hair above it
  // and falling fast (t about 0.00005): both count as arrived and let the
  // target go; dividing the miss by such a t would fling the hero (at 0 his
  // velocity would not even be a number).
  struct {
    float above;
    float vy;
  } const arrivals[] = {{0.0f, -1.0f}, {0.0005f, -10.0f}};
  for (const auto& a : arrivals) {
    SCOPED_TRACE(a.above);
    const float t = time_to_descend(-9.8f * g_play, a.above, a.vy);
    ASSERT_GE(t, 0.0f);
    ASSERT_LT(t, 0.0001f);
    place({0, 4 + a.above, 0});
    set_velocity({6, a.vy, 0});
    aim({20, 4, 0}, 3);
    pi().update_air_homing(1.0f);
    EXPECT_FALSE(pi().has_target_slot_2());
    const vector3d v = velocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
  }
}

TEST_F(HeroAirControl, JumpsAlongASurfaceDropTheTargetBeforeAnySearch) {
  for (int32_t kind : {jump_kind_crawl, jump_kind_crawl_lateral, jump_kind_wallsprint_blend, jump_kind_corner_vault}) {
    pi().set_jump_kind(kind);
    place({0, height, 0});
    set_velocity({6, 0, 0});
    aim({6 * fall_time(), 0, 20}, 3);
    pi().update_air_homing(1.0f);
    EXPECT_FALSE(pi().has_target_slot_2()) << kind;
    EXPECT_FLOAT_EQ(velocity().z, 0.0f) << kind;
  }
  // The same kinds falling (state 4) are homed.
  pi().set_jump_kind(jump_kind_crawl);
  pi().state_id = hero_state_falling;
  aim({6 * fall_time(), 0, 20}, 3);
  pi().update_air_homing(1.0f);
  EXPECT_TRUE(pi().has_target_slot_2());
  EXPECT_GT(velocity().z, 1.0f);
}

TEST_F(HeroAirControl, AnEntityTargetIsFollowedWhereItStands) {
  test_hero_options other;
  other.id = 0x4E51;
  other.position = {0.0f, 0.0f, 0.0f};
  std::unique_ptr<test_hero> target = make_test_hero(other);
  ASSERT_NE(target->entity, nullptr);
  const float t = fall_time();
  target->entity->world_po->m[3][0] = 6 * t;
  target->entity->world_po->m[3][2] = 4 * t;
  pi().set_air_target_b_entity(target->entity, 0);
  EXPECT_EQ(pi().get_air_target_b(), target->entity->handle);
  place({0, height, 0});
  set_velocity({6, 0, 0});
  pi().update_air_homing(1.0f);
  EXPECT_TRUE(pi().has_target_slot_2());
  EXPECT_NEAR(velocity().z, 4.0f, 2e-3f);

  // The target gone: its handle no longer resolves, and the record is let
  // go rather than read as the world's origin.
  target.reset();
  ASSERT_EQ(entity_base_from_handle(pi().target_slot_2.entity), nullptr);
  set_velocity({6, 0, 0});
  pi().update_air_homing(1.0f);
  EXPECT_FALSE(pi().has_target_slot_2());
  EXPECT_FLOAT_EQ(velocity().x, 6.0f);
  EXPECT_FLOAT_EQ(velocity().z, 0.0f);
}

// ---- the records ----

TEST_F(HeroAirControl, TheEntityGettersAnswerOnlyForEntityKinds) {
  entity_base* e = hero->entity;
  pi().set_air_target_a_entity(e, 7);
  EXPECT_EQ(pi().target_slot_1.kind, 2);
  EXPECT_EQ(pi().target_slot_1.extra, 7u);
  EXPECT_EQ(pi().get_air_target_a(), e->handle);
  pi().target_slot_1.kind = 3;
  EXPECT_EQ(pi().get_air_target_a(), e->handle) << "kind 3 answers its entity too";
  const vector3d p{1, 2, 3};
  pi().set_target_slot_1_point(&p, 0);
  EXPECT_EQ(pi().get_air_target_a(), 0u) << "a point has no entity";
  pi().set_web_target_predicted(e, 1, 0.5f);
  EXPECT_EQ(pi().get_web_target_entity(), e->handle);
  pi().clear_target_slot_3();
  EXPECT_EQ(pi().get_web_target_entity(), 0u);
  EXPECT_EQ(pi().target_slot_3.entity, e->handle) << "a clear leaves the other fields";
}

TEST_F(HeroAirControl, TheWebTargetLeadsAnActorByItsVelocityAndWholePull) {
  test_hero_options other;
  other.id = 0x4E52;
  other.position = {2.0f, 3.0f, 4.0f};
  std::unique_ptr<test_hero> target = make_test_hero(other);
  ASSERT_NE(target->physical, nullptr);
  physical_interface& phys = *target->physical;
  phys.velocity = vector3d{1, 2, 0};
  phys.gravity_direction = vector3d{0, -1, 0};
  phys.gravity_multiplier = 2.0f;
  phys.timed_multiplier_timer = 0.0f;
  const float gravity = phys.get_gravity();

  pi().set_web_target_predicted(target->entity, 2, 0.5f);
  EXPECT_EQ(pi().target_slot_3.kind, 2);
  EXPECT_EQ(pi().target_slot_3.extra, 2u);
  EXPECT_NEAR(pi().target_slot_3.point.x, 2.5f, 1e-5f);
  EXPECT_NEAR(pi().target_slot_3.point.y, 3.0f + 1.0f - gravity * 0.25f, 1e-5f) << "no half on the pull";
  EXPECT_NEAR(pi().target_slot_3.point.z, 4.0f, 1e-5f);

  // Gravity off: the velocity alone.
  phys.set_bit(physical_interface::flag_gravity, false);
  pi().set_web_target_predicted(target->entity, 2, 0.5f);
  EXPECT_NEAR(pi().target_slot_3.point.y, 4.0f, 1e-5f);

  // Mode 3 on what is not a vehicle, and any other mode: where it stands.
  for (uint32_t mode : {3u, 1u, 0u}) {
    pi().set_web_target_predicted(target->entity, mode, 0.5f);
    EXPECT_NEAR(pi().target_slot_3.point.x, 2.0f, 1e-5f) << mode;
    EXPECT_NEAR(pi().target_slot_3.point.y, 3.0f, 1e-5f) << mode;
  }
}

// ---- check_launch_clearance ----

struct clearance_case {
  const char* name;
  vector3d at;
  vector3d up;
  vector3d forward;
  vector3d v;
  float hold;
  bool clear;
};

TEST_F(HeroAirControl, TheLaunchClearsTheSurfaceOnlyWhenTheRiseCarriesHimPastItsTop) {
  // The block's west face is x = 10 from y 0 to 30; the ceiling slab's
  // underside is at 6 over [-40, -20] in x and z.
  const float g = 9.8f * g_play;
  const float rise_4 = std::sqrt(2.0f * g * 4.0f);  // an apex 4 up
  const vector3d wall_up{-1, 0, 0}, wall_forward{0, 1, 0};
  const clearance_case cases[] = {
      {"on the wall, rising past the top", {9.7f, 27.0f, 25.0f}, wall_up, wall_forward, {0, rise_4, 0}, 0, true},
      {"on the wall, the hold height takes him past", {9.7f, 24.0f, 25.0f}, wall_up, wall_forward,
       {0, rise_4, 0}, 3.0f, true},
      {"on the wall, the wall goes on above the top", {9.7f, 10.0f, 25.0f}, wall_up, wall_forward,
       {0, rise_4, 0}, 0, false},
      {"rising at 30 degrees or less", {9.7f, 27.0f, 25.0f}, wall_up, wall_forward, {0, 1.0f, -2.0f}, 0, false},
      {"falling", {9.7f, 27.0f, 25.0f}, wall_up, wall_forward, {0, -5, 0}, 0, false},
      {"under an overhang leaning 60 degrees past the vertical", {9.7f, 27.0f, 25.0f}, {-0.5f, -0.8660254f, 0},
       {-0.8660254f, 0.5f, 0}, {0, rise_4, 0}, 0, false},
      {"lying on his side: neither axis rises", {9.7f, 27.0f, 25.0f}, {-1, 0, 0}, {0, 0, 1}, {0, rise_4, 0}, 0,
       false},
      {"on the ground in the open", {0, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}, {0, rise_4, 0}, 0, true},
      {"under the ceiling", {-30.0f, 1.5f, -30.0f}, {0, 1, 0}, {0, 0, 1}, {0, rise_4, 0}, 0, false},
  };
  for (const clearance_case& c : cases) {
    SCOPED_TRACE(c.name);
    place(c.at);
    orient(c.up, c.forward);
    set_velocity(c.v);
    pi().set_hold_jump_height(c.hold);
    pi().set_launch_clear(!c.clear);
    EXPECT_EQ(pi().check_launch_clearance(), c.clear);
    EXPECT_EQ(pi().get_launch_clear(), c.clear) << "stored";
  }
}

// ---- hero_spheres_contain ----

TEST_F(HeroAirControl, OnlyTheHerosFirstThreeGuardSpheresAdmit) {
  test_hero_options other;
  other.id = 0x4E53;
  other.position = {5.0f, 0.0f, 0.0f};
  other.omit_interfaces = {interface_type_player};
  std::unique_ptr<test_hero> candidate = make_test_hero(other);
  ASSERT_NE(candidate->entity, nullptr);
  for (int i = 0; i < 4; ++i) {
    pi().anchor_values[i] = 0.0f;
    pi().anchor_vectors[i] = vector3d{0, 0, 0};
  }
  EXPECT_FALSE(hero_spheres_contain(hero->entity, candidate->entity));
  pi().anchor_values[3] = 10.0f;
  EXPECT_FALSE(hero_spheres_contain(hero->entity, candidate->entity)) << "the fourth is not tested";
  pi().anchor_values[2] = 2.0f;
  pi().anchor_vectors[2] = vector3d{4.0f, 0.0f, 0.0f};
  EXPECT_TRUE(hero_spheres_contain(hero->entity, candidate->entity));
  pi().anchor_values[2] = 1.0f;
  EXPECT_FALSE(hero_spheres_contain(hero->entity, candidate->entity)) << "on the surface is outside";
  pi().anchor_values[0] = 6.0f;
  EXPECT_TRUE(hero_spheres_contain(hero->entity, candidate->entity));
  // A searcher that is not the hero: false for every candidate.
  EXPECT_FALSE(hero_spheres_contain(candidate->entity, candidate->entity));
  EXPECT_FALSE(hero_spheres_contain(candidate->entity, hero->entity));
  EXPECT_FALSE(hero_spheres_contain(nullptr, candidate->entity));
}

}  // namespace
