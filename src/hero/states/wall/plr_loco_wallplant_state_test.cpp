/*
 * Drives the hero's wall plant in a test rig and checks how he enters, stays, is carried and
 * exits. A case places him and writes a probe record by hand, sets timings and commands where it
 * needs them, then enters the state through plant(). That order matters because activation already
 * snaps, turns and animates him. Later frames are stepped one at a time and judged by their exit
 * code, by his transform and by what his player interface keeps. The plain angle rule and the
 * reset after loading are checked without a rig.
 */
#include "hero/states/wall/plr_loco_wallplant_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "hero/names/hero_names.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;

// Seconds per stepped frame. The expected jump frames below depend on it: a 0.25 delay is passed
// on frame 3, at 0.3.
constexpr float frame_time = 0.1f;
// The block's face toward the origin.
constexpr float wall_z = 10.0f;

class Wallplant : public entity_test::world_fixture {
 protected:
  // The base builds the world first; the classes the rigs need are bound on top of it.
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  // Reverse order of SetUp: the handler table is reset while the world still stands, then the base
  // takes the world down.
  void TearDown() override {
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
};

// The kit's states with the plant's clip.
std::vector<hero_als_state> plant_states() {
  std::vector<hero_als_state> states = hero_als_states();
  hero_clip c;
  c.name = "hero_wallplant";
  c.length = 0.5f;
  // Looping lets the half-second clip last through the longest plant here, 40 frames or 4 seconds.
  c.loops = true;
  states.push_back({hero_anim_text(hero_anim::Wallplant), c});
  return states;
}

// Node names handed to the rig. "wallplant" is the one plant() enters, so the two spellings must
// agree.
std::vector<std::string> plant_nodes() { return {"wallplant", "jump_launch", "combat", "crawl", "wall_evade"}; }

// The hero a metre before a wall whose face lies at face_z (normal -z),
// turned `yaw` degrees off facing it; the probe record as the plant check
// leaves it (the hit straight ahead on the face, at his waist).
void stand_before_wall(ground_rig& rig, float yaw, const vector3d& at, float face_z, uint32_t entity = 0) {
  // Yaw 0 faces +z, straight into the wall; yaw 70 gives about (0.94, 0, 0.34), mostly along it
  // toward +x.
  const float a = yaw * 3.14159265f / 180.0f;
  rig.place(at, vector3d(std::sin(a), 0.0f, std::cos(a)));
  // The line ends a metre past the face, so the hit set below lies within its length.
  line_info probe(vector3d(at.x, at.y + 0.5f, at.z), vector3d(at.x, at.y + 0.5f, face_z + 1.0f));
  probe.set_hit(vector3d(at.x, at.y + 0.5f, face_z), vector3d(0.0f, 0.0f, -1.0f), entity);
  probe.hit_entity = entity;
  rig.hero->player->set_wall_sprint_record(probe);
}

// ASSERT_NE ends this helper alone, not the calling test, when the interface has no wallplant
// block.
void set_timing(ground_rig& rig, float delay, float hold_time, float hold_switch) {
  wallplant_timing* t = wallplant_timing_of(rig.hero->player);
  ASSERT_NE(t, nullptr);
  *t = wallplant_timing{delay, hold_time, hold_switch};
}

// Activation has run by the time this returns, so the probe record, commands and any recorder must
// be in place before the call. Callers check the result for null.
plr_loco_wallplant_state* plant(ground_rig& rig) { return rig.enter<plr_loco_wallplant_state>("wallplant"); }

// Row 2 of his matrix is the forward axis.
vector3d facing(ground_rig& rig) { return hero_state::row(rig.hero->entity, 2); }
vector3d where(ground_rig& rig) { return hero_state::position(rig.hero->entity); }

// The limit is strict: exactly 120 either way is still a side plant, 120.01 is head-on. Below it
// the sign picks the side, and 0 goes with the positive one.
TEST_F(Wallplant, OnlyBeyondOneHundredTwentyDegreesIsHeadOn) {
  EXPECT_EQ(plr_loco_wallplant_state::plant_kind(120.0f), 4.0f);
  EXPECT_EQ(plr_loco_wallplant_state::plant_kind(-120.0f), 6.0f);
  EXPECT_EQ(plr_loco_wallplant_state::plant_kind(120.01f), 9.0f);
  EXPECT_EQ(plr_loco_wallplant_state::plant_kind(-180.0f), 9.0f);
  EXPECT_EQ(plr_loco_wallplant_state::plant_kind(0.0f), 4.0f);
}

TEST_F(Wallplant, TheApproachAngleTurnsHimIntoOrAlongTheWall) {
  struct row {
    float yaw;      // degrees off facing the wall
    // The yaw less half a turn, brought back into range: 70 gives 70 - 180 = -110, and -70 gives
    // -70 + 180 = 110.
    float angle;    // the to-wall angle
    float kind;
    vector3d face;  // where he faces afterwards
  };
  const row rows[] = {
      {0.0f, -180.0f, 9.0f, {0, 0, 1}},   // head-on: into the wall
      {30.0f, -150.0f, 9.0f, {0, 0, 1}},
      {70.0f, -110.0f, 6.0f, {1, 0, 0}},  // the wall on his left
      {-70.0f, 110.0f, 4.0f, {-1, 0, 0}},  // on his right
      {-90.0f, 90.0f, 4.0f, {-1, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.yaw);
    ground_rig rig(plant_nodes(), {}, plant_states());
    ASSERT_TRUE(rig.ok());
    stand_before_wall(rig, r.yaw, vector3d(25.0f, 1.0f, wall_z - 1.0f), wall_z);
    // Falling at 3 and moving at 4 toward the wall. The plant must stop the body yet keep the 4 as
    // carried velocity, as the last checks show.
    rig.hero->physical->set_velocity(vector3d(0.0f, -3.0f, 4.0f));
    // Attached before the plant, since the animation request and its parameters are issued during
    // activation.
    als_recorder rec(rig.hero->als);
    plr_loco_wallplant_state* s = plant(rig);
    ASSERT_NE(s, nullptr);
    // Head-on, rounding can land the angle on either side of the half turn, so the magnitude is
    // compared first and the sign is left to the rows below 179.
    EXPECT_NEAR(std::fabs(s->to_wall_angle), std::fabs(r.angle), 0.05f);
    if (std::fabs(r.angle) < 179.0f) {
      EXPECT_NEAR(s->to_wall_angle, r.angle, 0.05f);
    }
    float v = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::JUMP_DIRECTION, &v));
    EXPECT_EQ(v, r.kind);
    ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &v));
    EXPECT_EQ(v, s->to_wall_angle);
    ASSERT_EQ(rec.requests_of("Wallplant").size(), 1u);
    EXPECT_TRUE(rec.requests_of("Wallplant").front().force);
    ASSERT_FALSE(rec.calls_of(als_recorded_call::forced_update).empty());
    EXPECT_NEAR(facing(rig).x, r.face.x, 1e-4f);
    EXPECT_NEAR(facing(rig).z, r.face.z, 1e-4f);
    // Held 0.55 out from the face, on the plant line's hit.
    EXPECT_NEAR(where(rig).z, wall_z - 0.55f, 1e-4f);
    EXPECT_NEAR(s->wall_normal.z, -1.0f, 1e-5f);
    EXPECT_NEAR(rig.hero->player->get_line_record()->hit_position.z, wall_z, 1e-4f);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_wall_plant);
    EXPECT_EQ(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
    vector3d velocity;
    rig.hero->physical->get_velocity(velocity);
    EXPECT_EQ(velocity.length(), 0.0f);
    vector3d carried;
    rig.hero->player->get_carried_velocity(&carried);
    EXPECT_NEAR(carried.z, 4.0f, 1e-5f) << "the body's velocity was the faster";
  }
}

// At 0.1 a frame the plant time passes 0.25 on frame 3, 0.55 on frame 6 and 0.85 on frame 9. A
// command still held counts as let go at the hold time, but the jump delay must have passed as
// well, so the later of the two decides. A switch of exactly 0.0001 still leaves the hold release
// off.
TEST_F(Wallplant, TheJumpWaitsForTheReleaseAndTheDelay) {
  // The jump command's pattern: held throughout, or let go from a frame on.
  struct row {
    const char* name;
    float delay, hold_time, hold_switch;
    int release_at;  // 0: held throughout
    int jump_frame;  // 0: never within 40 frames
  };
  const row rows[] = {
      {"held with the hold release off", 0.25f, 0.55f, 0.0f, 0, 0},
      {"held with the switch just at the threshold", 0.25f, 0.55f, 0.0001f, 0, 0},
      {"held until the hold release time", 0.25f, 0.55f, 1.0f, 0, 6},
      {"held, the delay longer than the hold", 0.85f, 0.55f, 1.0f, 0, 9},
      {"let go early waits for the delay", 0.25f, 0.55f, 0.0f, 1, 3},
      {"let go with no delay", 0.0f, 0.55f, 0.0f, 1, 1},
      {"let go late", 0.25f, 5.0f, 0.0f, 5, 5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(plant_nodes(), {}, plant_states());
    ASSERT_TRUE(rig.ok());
    stand_before_wall(rig, 0.0f, vector3d(25.0f, 1.0f, wall_z - 1.0f), wall_z);
    set_timing(rig, r.delay, r.hold_time, r.hold_switch);
    // Held before entry, so the rows that let go do so at a known frame.
    rig.hold(player_command_jump);
    plr_loco_wallplant_state* s = plant(rig);
    ASSERT_NE(s, nullptr);
    int jumped = 0;
    // Stops at the first jump; jumped stays 0 when none comes. Every frame before the jump must
    // report no exit.
    for (int frame = 1; frame <= 40 && jumped == 0; ++frame) {
      // Let go before the frame is stepped, so a release at frame 5 with the delay already passed
      // jumps on frame 5 itself.
      if (r.release_at != 0 && frame >= r.release_at) rig.release(player_command_jump);
      const uint32_t code = rig.frame(frame_time);
      if (code == EXIT_WITH_JUMP) jumped = frame;
      else ASSERT_EQ(code, NO_EXIT) << frame;
    }
    EXPECT_EQ(jumped, r.jump_frame);
  }
}

TEST_F(Wallplant, TheModeLockHoldsTheJumpAndTheAttackButNotTheWallEvade) {
  ground_rig rig(plant_nodes(), {}, plant_states());
  ASSERT_TRUE(rig.ok());
  stand_before_wall(rig, 0.0f, vector3d(25.0f, 1.0f, wall_z - 1.0f), wall_z);
  // With no delay and the command let go, the jump is due on the first frame, which leaves the
  // mode lock as the one thing holding it back.
  set_timing(rig, 0.0f, 1.0f, 0.0f);
  rig.release(player_command_jump);
  rig.hero->player->set_mode_locked(true);
  hero_flight_test::choose_attack(rig);
  ASSERT_NE(plant(rig), nullptr);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT) << "jump and attack both held by the lock";
  rig.hero->player->set_mode_locked(false);
  // Both exits are open now, so the code returned shows their order.
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP) << "the jump comes before the attack";
  hero_flight_test::choose_attack(rig, false);

  ground_rig again(plant_nodes(), {}, plant_states());
  ASSERT_TRUE(again.ok());
  stand_before_wall(again, 0.0f, vector3d(25.0f, 1.0f, wall_z - 1.0f), wall_z);
  // Holding jump keeps that exit from winning, so the attack can be seen by itself.
  again.hold(player_command_jump);
  ASSERT_NE(plant(again), nullptr);
  EXPECT_EQ(again.frame(frame_time), NO_EXIT);
  hero_flight_test::choose_attack(again);
  EXPECT_EQ(again.frame(frame_time), EXIT_WITH_ATTACK);
  hero_flight_test::choose_attack(again, false);
  // The lock goes on again before the evade is set up: pressed command, full stick along the wall
  // and the evade armed. The exit must come through in spite of it.
  again.hero->player->set_mode_locked(true);
  again.command(player_command_air_evade).flags = game_control::flag_down | game_control::flag_pressed;
  again.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
  again.hero->player->set_evade_armed(true);
  EXPECT_EQ(again.frame(frame_time), EXIT_WITH_WALL_EVADE);
}

TEST_F(Wallplant, TheCrawlOffThePlantNeedsAPlantTimerAboveNineHundredNinetyNineThousand) {
  ground_rig rig(plant_nodes(), {}, plant_states());
  ASSERT_TRUE(rig.ok());
  stand_before_wall(rig, 0.0f, vector3d(25.0f, 1.0f, wall_z - 1.0f), wall_z);
  set_timing(rig, 0.0f, 1.0f, 0.0f);
  // Held with the hold release switched off; otherwise the huge plant time set below would bring
  // the jump instead of the crawl.
  rig.hold(player_command_jump);
  plr_loco_wallplant_state* s = plant(rig);
  ASSERT_NE(s, nullptr);
  // The timer counts up, so this field holds seconds planted. The frame adds its 0.1 before the
  // check: 999998 stays below the limit, while 999999 becomes about 999999.1 and passes it.
  s->plant_timer.remaining = 999998.0f;
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
  s->plant_timer.remaining = 999999.0f;
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_CRAWL);
  // Leaving for the crawl also suppresses the jump command he is still holding.
  EXPECT_NE(rig.command(player_command_jump).flags & game_control::flag_suppressed, 0);
}

TEST_F(Wallplant, AMovingWallCarriesHimAndHeKeepsHisWorldPlaceWhenLetGo) {
  hero_arena_options arena;
  arena.wall_actor = true;
  // Without its AI the wall actor moves just when the test moves it.
  arena.wall_actor_ai = false;
  ground_rig rig(plant_nodes(), {}, plant_states(), arena);
  ASSERT_TRUE(rig.ok());
  entity_base* wall = rig.arena->wall_actor;
  ASSERT_NE(wall, nullptr);
  const vector3d at(hero_arena_layout::wall_actor_at.x, 1.0f, hero_arena_layout::wall_actor_face_z - 1.0f);
  // The wall's handle goes into the probe record, and the plant must end up with the same entity
  // in his line record.
  stand_before_wall(rig, 0.0f, at, hero_arena_layout::wall_actor_face_z, wall->handle);
  rig.hold(player_command_jump);
  plr_loco_wallplant_state* s = plant(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rig.hero->player->get_line_record()->hit_entity, wall->handle);
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(rig.hero->entity->parent, wall);
  const vector3d before = where(rig);
  vector3d wall_at;
  wall->get_abs_position(wall_at);
  // Moves the wall alone, 2 along x. His own place is not touched, so any change in it comes
  // through the parent link.
  wall->set_abs_position(vector3d(wall_at.x + 2.0f, wall_at.y, wall_at.z));
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  const vector3d carried = where(rig);
  EXPECT_NEAR(carried.x, before.x + 2.0f, 1e-4f) << "moved with the wall";
  EXPECT_NEAR(carried.z, before.z, 1e-4f);
  // Deactivation must undo the plant: parent link dropped with his world place kept, gravity back
  // on, replanting locked for a while and the double jump available again.
  rig.leave();
  EXPECT_EQ(rig.hero->entity->parent, nullptr);
  EXPECT_NEAR(where(rig).x, carried.x, 1e-4f) << "unparented where he was";
  EXPECT_NEAR(where(rig).z, carried.z, 1e-4f);
  EXPECT_NE(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_TRUE(rig.hero->player->is_wallplant_locked()) << "no new plant for half a second";
  EXPECT_NE(rig.hero->player->double_jump_available, 0);
}

TEST_F(Wallplant, AMissedPlantLineKeepsTheProbesOwnWall) {
  ground_rig rig(plant_nodes(), {}, plant_states());
  ASSERT_TRUE(rig.ok());
  // Far out in the open: nothing within reach, the probe's record stands.
  rig.place(vector3d(-50.0f, 1.0f, 50.0f), vector3d(0.0f, 0.0f, 1.0f));
  line_info probe(vector3d(-50.0f, 1.5f, 50.0f), vector3d(-50.0f, 1.5f, 60.0f));
  // The hit is 5 ahead of him with no geometry there, so the snapped place, 55 - 0.55 = 54.45, can
  // come from this record alone.
  probe.set_hit(vector3d(-50.0f, 1.5f, 55.0f), vector3d(0.0f, 0.0f, -1.0f), 0);
  rig.hero->player->set_wall_sprint_record(probe);
  plr_loco_wallplant_state* s = plant(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->wall_normal.z, -1.0f, 1e-6f);
  EXPECT_NEAR(where(rig).z, 55.0f - 0.55f, 1e-4f);
  EXPECT_NEAR(rig.hero->player->get_line_record()->hit_position.z, 55.0f, 1e-4f);
}

TEST_F(Wallplant, WhenOnlyTheSphereFindsTheWallItGivesItsEntityAndTheProbeItsPlace) {
  hero_arena_options arena;
  arena.wall_actor = true;
  arena.wall_actor_ai = false;
  ground_rig rig(plant_nodes(), {}, plant_states(), arena);
  ASSERT_TRUE(rig.ok());
  entity_base* wall = rig.arena->wall_actor;
  ASSERT_NE(wall, nullptr);
  // A metre off the box's side face: the line along the probe's normal
  // passes it by, the sphere round him touches it.
  const float x = hero_arena_layout::wall_actor_at.x - hero_arena_layout::wall_actor_half.x - 1.0f;
  const float z = hero_arena_layout::wall_actor_at.z;
  rig.place(vector3d(x, 1.0f, z), vector3d(0.0f, 0.0f, 1.0f));
  line_info probe(vector3d(x, 1.5f, z), vector3d(x, 1.5f, z + 3.0f));
  // Entity 0 here, so the wall's handle found in his line record later must come from the sphere.
  // His place still follows this hit: 2 ahead less 0.55, or z + 1.45.
  probe.set_hit(vector3d(x, 1.5f, z + 2.0f), vector3d(0.0f, 0.0f, -1.0f), 0);
  rig.hero->player->set_wall_sprint_record(probe);
  rig.hold(player_command_jump);
  plr_loco_wallplant_state* s = plant(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->wall_normal.z, -1.0f, 1e-6f) << "the probe's wall, not a missed line's default";
  EXPECT_NEAR(where(rig).z, z + 2.0f - 0.55f, 1e-4f);
  EXPECT_EQ(rig.hero->player->get_line_record()->hit_entity, wall->handle);
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(rig.hero->entity->parent, wall);
}

// A plant time left over from loading would count toward the jump delay, so 3 seconds must go back
// to 0. The state is built by itself, as the reset needs no hero.
TEST_F(Wallplant, LoadingResetsThePlantTimer) {
  plr_loco_wallplant_state s;
  s.plant_timer.remaining = 3.0f;
  s.post_unmash();
  EXPECT_EQ(s.plant_timer.remaining, 0.0f);
}

}  // namespace
