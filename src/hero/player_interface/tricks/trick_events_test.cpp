#include "hero/player_interface/tricks/trick_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/trick_display_test_support.h"
#include "render/city/world_clock.h"

namespace {

struct fake_state {
  vector3d velocity{0, 0, 0};
  vector3d anchor{0, 0, 0};
  float time = 0.0f;
  bool running = false;
};
fake_state& fake() {
  static fake_state s;
  return s;
}

// A player interface whose swing web is always there.
class swinging_interface : public player_interface {
 public:
  void* get_current_web() const override { return web ? const_cast<int*>(&marker) : nullptr; }
  bool web = true;
  int marker = 0;
};

const char* const watched[] = {"TD_BIG_AIR", "TD_LOOP",        "TD_ORBIT", "TD_WALL_SPRINT", "TD_WALL_JUMP",
                               "TD_WALL_ZIP", "TD_WALL_TAP",   "TD_GROUND_BOUNCE", "TD_ZIP", "TD_SUPER_SPEED",
                               "TD_NULL_MOVE"};
constexpr size_t watched_count = sizeof(watched) / sizeof(watched[0]);

class TrickEvents : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    fake() = fake_state{};
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    matrix4x4 po;
    po.set_identity();
    hero->set_rel_po(po);
    hero->interfaces = new entity_interface_table();
    interface_table_insert(hero->interfaces, new entity_test::test_interface(interface_type_physical));
    pi.init_runtime(false);
    pi.set_owner(hero.get());
    for (size_t i = 0; i < watched_count; ++i)
      seen[i].add(hero->handle, compute_string_hash(watched[i]), event_count_callback, 0);
  }
  void TearDown() override {
    for (size_t i = 0; i < watched_count; ++i) seen[i].remove(hero->handle, compute_string_hash(watched[i]));
    pi.release_owner_binding();
    hero.reset();
    world_fixture::TearDown();
  }

  static entity_interface_services physical() {
    entity_interface_services s = entity_interfaces();
    s.physical_velocity = [](const entity_base*, vector3d& linear, vector3d& angular) {
      linear = fake().velocity;
      angular = vector3d(0, 0, 0);
    };
    return s;
  }
  static hero_world_services services() {
    hero_world_services s = hero_world();
    s.web_anchor = [](void*, vector3d* out) {
      *out = fake().anchor;
      return true;
    };
    s.is_running = [](const player_interface*) { return fake().running; };
    return s;
  }

  uint32_t count(const char* name) const {
    for (size_t i = 0; i < watched_count; ++i)
      if (std::string(watched[i]) == name) return seen[i].count;
    ADD_FAILURE() << name;
    return 0;
  }
  uint32_t total() const {
    uint32_t n = 0;
    for (const auto& s : seen) n += s.count;
    return n;
  }
  void clear() {
    for (auto& s : seen) s.count = 0;
  }
  // One frame at a position and velocity in a state.
  void frame(int32_t state, vector3d position, vector3d velocity, float dt = 1.0f / 30.0f) {
    pi.state_id = state;
    hero->set_rel_position(position);
    fake().velocity = velocity;
    fake().time += dt;
    clock.game_time = fake().time;
    player_interface_update_trick_events(pi, dt);
  }

  hud_text_test::scope hud;
  scoped_install<entity_interface_services> physicals{entity_interfaces, physical()};
  scoped_install<hero_world_services> trick_services{hero_world, services()};
  // The detectors read the game time from the game state record's clock.
  world_clock clock;
  scoped_game_state game{{.clock = &clock}};
  std::unique_ptr<entity> hero;
  swinging_interface pi;
  event_callback_ref seen[watched_count];
};

// A jump from height 2 climbing to a peak; big air counts every rising
// frame at least the rise above the start.
// Binding points every embedded detector and the reflexes back at the
// interface: the reflexes' floor asks its owner.
TEST_F(TrickEvents, BindingPointsTheDetectorsAndTheReflexesAtTheInterface) {
  EXPECT_EQ(pi.big_air_detector.owner, &pi);
  EXPECT_EQ(pi.super_speed_detector.owner, &pi);
  EXPECT_EQ(player_reflexes(pi).owner, &pi);
}

TEST_F(TrickEvents, BigAirNeedsARiseOfTenFromTheJumpStart) {
  struct row {
    float peak;
    uint32_t raised;
  } rows[] = {{9.9f, 0}, {10.0f, 1}, {12.0f, 3}};
  for (const row& r : rows) {
    frame(hero_state_standing, {0, 2, 0}, {0, 0, 0});
    clear();
    // Rises of 9.9/10 at the peak, the frames before it lower by 1 each.
    for (float rise : {r.peak - 2.0f, r.peak - 1.0f, r.peak}) frame(hero_state_jump, {0, 2 + rise, 0}, {0, 5, 0});
    frame(hero_state_jump, {0, 2 + r.peak, 0}, {0, -1, 0});  // falling: never
    EXPECT_EQ(count("TD_BIG_AIR"), r.raised) << "peak " << r.peak;
  }
}

TEST_F(TrickEvents, OrbitCountsOneWayTurnsAroundTheAnchor) {
  struct row {
    const char* what;
    float radius;
    std::vector<float> turns;  // degrees per frame
    uint32_t raised;
  } rows[] = {
      {"radius 1.4, two full circles", 1.4f, std::vector<float>(72, 10.0f), 0},
      {"radius 3, 310 degrees", 3.0f, std::vector<float>(31, 10.0f), 0},
      {"radius 3, 320 degrees", 3.0f, std::vector<float>(32, 10.0f), 1},
      {"radius 3, 640 degrees", 3.0f, std::vector<float>(64, 10.0f), 2},
      {"reversal at 300 then 300 back", 3.0f, [] {
         std::vector<float> t(30, 10.0f);
         t.insert(t.end(), 30, -10.0f);
         return t;
       }(), 0},
      {"reversal at 300 then 320 back", 3.0f, [] {
         std::vector<float> t(30, 10.0f);
         t.insert(t.end(), 33, -10.0f);
         return t;
       }(), 1},
  };
  for (const row& r : rows) {
    frame(hero_state_standing, {0, 0, 0}, {0, 0, 0});
    clear();
    float angle = 0.0f;
    auto at = [&] { return vector3d{r.radius * std::cos(angle), -5.0f, r.radius * std::sin(angle)}; };
    frame(hero_state_swing, at(), {0, 0, 0});
    for (float d : r.turns) {
      angle += d * 3.14159265f / 180.0f;
      frame(hero_state_swing, at(), {0, 0, 0});
    }
    EXPECT_EQ(count("TD_ORBIT"), r.raised) << r.what;
  }
}

// Without a web nothing orbits, however the hero moves.
TEST_F(TrickEvents, OrbitWithoutAWebStaysQuiet) {
  pi.web = false;
  for (int i = 0; i < 80; ++i) {
    const float a = i * 0.2f;
    frame(hero_state_swing, {3 * std::cos(a), 0, 3 * std::sin(a)}, {0, 0, 0});
  }
  EXPECT_EQ(count("TD_ORBIT"), 0u);
}

// A swing's apex, upside down and moving forward.
TEST_F(TrickEvents, LoopAtAnUpsideDownApex) {
  auto orient = [&](float up_y, float up_z, float fwd_z) {
    matrix4x4 po;
    po.set_identity();
    po.m[1][0] = 0;
    po.m[1][1] = up_y;
    po.m[1][2] = up_z;
    po.m[2][2] = fwd_z;
    hero->set_rel_po(po);
  };
  struct row {
    const char* what;
    float up_y, fwd_z, speed;
    int32_t state;
    uint32_t raised;
  } rows[] = {
      {"upside down, fast", -1.0f, 1.0f, 3.0f, hero_state_swing, 1},
      {"upside down, slow", -1.0f, 1.0f, 1.5f, hero_state_swing, 0},
      {"tilted past the cone", -0.7f, 1.0f, 3.0f, hero_state_swing, 0},
      {"upright", 1.0f, 1.0f, 3.0f, hero_state_swing, 0},
      {"not swinging", -1.0f, 1.0f, 3.0f, hero_state_jump, 0},
  };
  for (const row& r : rows) {
    clear();
    orient(r.up_y, 0.0f, r.fwd_z);
    pi.state_id = r.state;
    fake().velocity = {0, 2, r.speed};
    player_interface_update_trick_events(pi, 0.03f);
    fake().velocity = {0, -0.5f, r.speed};
    player_interface_update_trick_events(pi, 0.03f);
    EXPECT_EQ(count("TD_LOOP"), r.raised) << r.what;
  }
}

TEST_F(TrickEvents, LatchesRaiseOnceAndSpeedAndWallSprintEveryFrame) {
  player_interface_set_trick_latch(pi, trick_latch_kind::wall_jump);
  player_interface_set_trick_latch(pi, trick_latch_kind::zip);
  player_interface_set_trick_latch(pi, trick_latch_kind::ground_bounce);
  for (int i = 0; i < 3; ++i) frame(hero_state_wall_sprint, {0, 0, 0}, {0, 39.99f, 0});
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 40.0f});
  frame(hero_state_standing, {0, 0, 0}, {24.0f, 0, 32.0f});
  EXPECT_EQ(count("TD_WALL_JUMP"), 1u);
  EXPECT_EQ(count("TD_ZIP"), 1u);
  EXPECT_EQ(count("TD_GROUND_BOUNCE"), 1u);
  EXPECT_EQ(count("TD_WALL_ZIP"), 0u);
  EXPECT_EQ(count("TD_WALL_SPRINT"), 3u);
  EXPECT_EQ(count("TD_SUPER_SPEED"), 2u);
}

// The null move: 1.5 s without a trick, or 0.9 s after a jump or wall
// sprint ends; never in a frame that raised a trick.
TEST_F(TrickEvents, NullMoveAfterIdleAndNeverBesideATrick) {
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0}, 1.0f);
  EXPECT_EQ(count("TD_NULL_MOVE"), 0u);
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0}, 0.5f);  // 1.5 s
  EXPECT_EQ(count("TD_NULL_MOVE"), 1u);

  // Idle long enough, but the frame raised a trick.
  fake().time += 5.0f;
  clock.game_time = fake().time;
  player_interface_set_trick_latch(pi, trick_latch_kind::wall_tap);
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(count("TD_NULL_MOVE"), 1u);
  // An event another system raised this frame counts as well.
  hero->raise_event(compute_string_hash("TD_NEAR_MISS"));
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(count("TD_NULL_MOVE"), 1u);
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(count("TD_NULL_MOVE"), 2u);

  // A jump ending 1 s after the last one: the short idle applies.
  frame(hero_state_jump, {0, 0, 0}, {0, 0, 0}, 0.5f);
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0}, 0.5f);
  EXPECT_EQ(count("TD_NULL_MOVE"), 3u);

  // A wall sprint raises its own event every frame, so the detector never
  // sees it running: after it the long idle applies.
  frame(hero_state_wall_sprint, {0, 0, 0}, {0, 0, 0}, 0.0f);
  clear();
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0}, 1.0f);
  EXPECT_EQ(count("TD_NULL_MOVE"), 0u);
  frame(hero_state_standing, {0, 0, 0}, {0, 0, 0}, 0.5f);
  EXPECT_EQ(count("TD_NULL_MOVE"), 1u);
}

// A fresh detector has no direction: its first swing frame starts the
// count instead of measuring a quarter turn from nothing.
TEST_F(TrickEvents, AFreshOrbitStartsCountingAtItsFirstFrame) {
  float angle = 0.0f;
  for (int i = 0; i <= 24; ++i, angle += 10.0f * 3.14159265f / 180.0f)
    frame(hero_state_swing, {3 * std::cos(angle), 0, 3 * std::sin(angle)}, {0, 0, 0});
  EXPECT_EQ(count("TD_ORBIT"), 0u);  // 240 degrees
  for (int i = 0; i < 8; ++i, angle += 10.0f * 3.14159265f / 180.0f)
    frame(hero_state_swing, {3 * std::cos(angle), 0, 3 * std::sin(angle)}, {0, 0, 0});
  EXPECT_EQ(count("TD_ORBIT"), 1u);  // 320
}

TEST_F(TrickEvents, NothingWithoutAnOwner) {
  player_interface lone;
  lone.init_runtime(false);
  player_interface_set_trick_latch(lone, trick_latch_kind::wall_jump);
  player_interface_update_trick_events(lone, 0.1f);
  EXPECT_EQ(lone.wall_jump_latch.pending, 1);
}

}  // namespace
