/*
 * Runs the obstacle hop inside a small test arena and checks how it measures an obstacle, which
 * exit it picks and what it leaves behind. The plain rule tests call the static and naming
 * functions directly. The scene tests build a rig, place the hero, write the obstacle probe's
 * record by hand, enter the hop and step frames until an exit code appears. The order matters,
 * because activation reads the hero's position, his smoothed velocity and the record at the moment
 * the hop is entered. The last group repeats this against an entity, so that the path is held in
 * the obstacle's frame.
 */
#include "hero/states/air/plr_loco_obstacle_hop_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/math/geometry/spline.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "hero/names/hero_names.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/ground/plr_loco_sync_obstacle_avoid_state.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
namespace layout = hero_arena_layout;

// At this step the 0.5 s hop clip spans about five frames, so a loop capped at 20 frames covers 2
// s, four times the clip.
constexpr float frame_time = 0.1f;
const char* const hop_nodes[] = {"obstacle_hop", "standing", "jump_launch"};

// The kit's states and a hop clip of 0.5 s that plays once.
std::vector<hero_als_state> hop_states() {
  // Starts from the kit's own states so the rig keeps them, and adds the hop at the end.
  std::vector<hero_als_state> states = hero_als_states();
  hero_als_state hop;
  hop.state = hero_anim_text(hero_anim::Obstacle_Hop);
  hop.clip.name = "hero_obstacle_hop";
  hop.clip.length = 0.5f;
  states.push_back(hop);
  return states;
}

// Tests keep their rig in a local variable, which is destroyed when the test body returns and
// therefore before TearDown takes the world down.
class ObstacleHop : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // Only the entity tests ask for the wall actor; its AI stays off in either case, so it moves
  // only when a test moves it.
  std::unique_ptr<ground_rig> make_rig(bool wall_actor = false) {
    hero_arena_options arena;
    arena.wall_actor = wall_actor;
    arena.wall_actor_ai = false;
    return std::make_unique<ground_rig>(std::vector<std::string>(std::begin(hop_nodes), std::end(hop_nodes)),
                                        test_hero_options{}, hop_states(), arena);
  }
};

// The obstacle probe's record: a line from the hero along `direction` that
// met something at `hit` with `normal` (entity 0: static geometry).
void set_obstacle(ground_rig& rig, const vector3d& from, const vector3d& direction, const vector3d& hit,
                  const vector3d& normal, uint32_t entity = 0, bool collided = true) {
  line_info* r = rig.hero->player->get_obstacle_hop_line();
  r->start = from;
  r->end = vector3d_add_scaled(from, direction, 4.0f);
  r->hit_position = hit;
  r->hit_normal = normal;
  r->hit_entity = entity;
  r->collided = collided ? 1 : 0;
}

// Enters the state by its node name, the first of hop_nodes; callers check the result for null
// before using it.
plr_loco_obstacle_hop_state* hop(ground_rig& rig) { return rig.enter<plr_loco_obstacle_hop_state>("obstacle_hop"); }

vector3d position(ground_rig& rig) { return hero_state::position(rig.hero->entity); }

TEST(ObstacleHopRules, StartSpeedAndPathParameter) {
  struct row {
    float speed, hop;
  };
  // At 1.4 times the speed, 0 and 2 give 0 and 2.8, both raised to 5; 5 gives 7, inside the range;
  // 10 gives 14, cut to 8.5.
  for (const row& r : {row{0.0f, 5.0f}, row{2.0f, 5.0f}, row{5.0f, 7.0f}, row{10.0f, 8.5f}}) {
    SCOPED_TRACE(r.speed);
    EXPECT_FLOAT_EQ(plr_loco_obstacle_hop_state::hop_speed(r.speed), r.hop);
  }
  EXPECT_FLOAT_EQ(plr_loco_obstacle_hop_state::path_parameter(0.25f, 1.0f), 0.25f);
  EXPECT_FLOAT_EQ(plr_loco_obstacle_hop_state::path_parameter(2.0f, 1.0f), 1.0f);
  // A path of no length has no duration: the hero is at its end at once,
  // never at a parameter of 0/0.
  EXPECT_FLOAT_EQ(plr_loco_obstacle_hop_state::path_parameter(0.0f, 0.0f), 1.0f);
  // A negative duration is treated like zero: dividing would give -0.1, which the lower clamp
  // would turn into the path's start instead of its end.
  EXPECT_FLOAT_EQ(plr_loco_obstacle_hop_state::path_parameter(0.1f, -1.0f), 1.0f);
}

TEST(ObstacleHopRules, TypeNameJoinsBothHashesInOrder) {
  // Both hashes are printed in lower case and padded to eight digits, so 0xABCD must appear as
  // 0x0000abcd for the joined name to match.
  const string_hash joined = hop_obstacle_type_name(0x11u, 0xABCDu);
  EXPECT_EQ(joined.value, compute_string_hash("0x00000011_0x0000abcd"));
  // The printed form lives in one shared buffer: formatting both from it
  // at once would repeat the second hash.
  EXPECT_NE(joined.value, compute_string_hash("0x0000abcd_0x0000abcd"));
  EXPECT_NE(joined.value, hop_obstacle_type_name(0xABCDu, 0x11u).value);
  EXPECT_EQ(hop_obstacle_type_name(0x11u, 0u).value, 0x11u) << "no variant: the base name";
}

TEST(ObstacleHopRules, LoadedStatesHoldNoCallbackOfAnEarlierRun) {
  plr_loco_obstacle_hop_state hop;
  // Nonzero values stand for what a saved image could carry from an earlier run; without the reset
  // the state would take them for a live registration.
  hop.destination_reached.callback_id = 7;
  hop.destination_reached.count = 3;
  hop.post_unmash();
  EXPECT_EQ(hop.destination_reached.callback_id, 0u);
  EXPECT_EQ(hop.destination_reached.count, 0u);
  EXPECT_EQ(hop.path, nullptr);
  plr_loco_sync_obstacle_avoid_state avoid;
  avoid.early_exit_events = {5, 1};
  avoid.nav_exit_events = {6, 2};
  avoid.post_unmash();
  EXPECT_EQ(avoid.early_exit_events.callback_id, 0u);
  EXPECT_EQ(avoid.nav_exit_events.callback_id, 0u);
  EXPECT_EQ(avoid.nav_exit_events.count, 0u);
}

TEST_F(ObstacleHop, AParkedCarIsNamedWithItsVehicleRecord) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  entity_base* car = rig->arena->vehicle;
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(car->is_vehicle());
  const uint32_t skeleton = record_name_hash(static_cast<actor*>(car));
  EXPECT_EQ(hop_obstacle_skeleton_type(car).value, skeleton) << "no vehicle record: the skeleton name";
  // Works on a copy of the current services, so the vehicle record lookup is the one entry that
  // differs while the copy is installed.
  hero_world_services s = hero_world();
  s.vehicle_record_name = [](entity_base*) -> uint32_t { return 0x1234u; };
  scoped_install<hero_world_services> record(hero_world, s);
  // The text is 10 + 1 + 10 = 21 characters and a terminator, which fits in 32.
  char text[32];
  std::snprintf(text, sizeof text, "0x%08x_0x00001234", skeleton);
  EXPECT_EQ(hop_obstacle_skeleton_type(car).value, compute_string_hash(text));
  EXPECT_EQ(hop_obstacle_skeleton_type(rig->hero->entity).value, record_name_hash(rig->hero->entity));
  EXPECT_EQ(hop_obstacle_skeleton_type(nullptr).value, 0u);
}

TEST_F(ObstacleHop, KerbWithGroundBeyondLandsAtTheFloorOffset) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // He stands 3 units before the kerb's edge and faces -z, so everything beyond the edge has a
  // smaller z.
  const vector3d p(0.0f, 1.0f, layout::kerb_edge.z + 3.0f);
  rig->place(p, vector3d(0.0f, 0.0f, -1.0f));
  rig->hero->player->average_velocity = vector3d(0.0f, 0.0f, -2.0f);
  set_obstacle(*rig, p, vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 0.1f, layout::kerb_edge.z),
               vector3d(0.0f, 0.0f, 1.0f));
  // Has to exist before the hop is entered, since the animation request and parameters checked
  // below are sent during activation.
  als_recorder rec(rig->hero->als);
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rig->hero->player->state_id, hero_state_obstacle_hop);
  EXPECT_EQ(s->obstacle, 0u);
  EXPECT_EQ(s->exit_chosen, 1);
  EXPECT_EQ(s->exit_code, static_cast<int32_t>(EXIT_WITH_LAND));
  // 1.4 times 2 is 2.8, raised to the minimum of 5 and pointed along -z.
  EXPECT_NEAR(s->hop_velocity.z, -5.0f, 1e-5f) << "2 units/s starts at 5";
  ASSERT_NE(s->path, nullptr);
  ASSERT_EQ(s->path->control_points.size(), 4u);
  EXPECT_EQ(s->path->mode, static_cast<uint32_t>(spline_mode_catmull_rom));
  const float floor = rig->hero->standing->get_floor_offset();
  EXPECT_NEAR(s->end_point.y, layout::kerb_max.y + floor, 1e-4f) << "on the kerb's top, the floor offset above it";
  // He starts 3 before the edge, so 3.5 ahead puts the landing point 0.5 past it.
  EXPECT_NEAR(s->end_point.z, p.z - 3.5f, 1e-4f) << "as far as the clearance reaches";
  EXPECT_NEAR(s->top_point.y, layout::kerb_max.y + 0.8f, 1e-4f) << "over the kerb's edge";
  EXPECT_GT(s->duration, 0.0f);
  float jump_type = 0.0f;
  EXPECT_FALSE(rec.last_float(als_param_id::JUMP_TYPE, &jump_type)) << "a landing hop asks no jump";
  EXPECT_EQ(rec.requests_of("Obstacle_Hop").size(), 1u);
  // Gravity and the standing interface's management are both off during the hop, so that neither
  // pulls him off the path; leaving the state must turn both on again, as checked at the end.
  EXPECT_EQ(rig->hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(rig->hero->standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_NEAR(position(*rig).z, p.z, 1e-4f) << "at the path's start";

  uint32_t code = NO_EXIT;
  // The cap turns a hop that never ends into a failed exit code check instead of an endless loop.
  for (int i = 0; i < 20 && code == NO_EXIT; ++i) code = rig->frame(frame_time);
  EXPECT_EQ(code, EXIT_WITH_LAND);
  EXPECT_LT(position(*rig).z, s->top_point.z) << "the path carried him over the edge";

  rig->leave();
  EXPECT_EQ(rig->hero->player->get_obstacle_hop_line()->collided, 0) << "the obstacle record is cleared";
  EXPECT_NE(rig->hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_NE(rig->hero->standing->flags & standing_interface::flag_allow_manage, 0u);
}

TEST_F(ObstacleHop, NoRoomBeyondEndsOnTheTopWithSuccess) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // The block's face 2 ahead at head height, the contact at its foot.
  const vector3d p(25.0f, 1.0f, layout::block_min.z - 2.0f);
  rig->place(p, vector3d(0.0f, 0.0f, 1.0f));
  set_obstacle(*rig, p, vector3d(0.0f, 0.0f, 1.0f), vector3d(25.0f, 0.1f, layout::block_min.z),
               vector3d(0.0f, 0.0f, -1.0f));
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->exit_chosen, 1);
  EXPECT_EQ(s->exit_code, static_cast<int32_t>(EXIT_WITH_SUCCESS));
  // With no landing point the middle and end points collapse onto the top point, so the path stops
  // there.
  EXPECT_NEAR(vector3d_distance(s->end_point, s->top_point), 0.0f, 1e-5f);
  EXPECT_NEAR(vector3d_distance(s->middle_point, s->top_point), 0.0f, 1e-5f);
  uint32_t code = NO_EXIT;
  int frames = 0;
  while (code == NO_EXIT && frames < 20) {
    code = rig->frame(frame_time);
    ++frames;
  }
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  // Six frames are 0.6 s, just over the clip's length. A hop without a chosen exit waits for its
  // seventh finished frame, so it could not pass this limit.
  EXPECT_LE(frames, 6) << "a chosen exit needs no grace frames";
}

TEST_F(ObstacleHop, NothingBelowTheLandingJumpsOn) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // At the pool's edge: beyond it the floor is open down to the basin.
  const vector3d p(layout::water_min.x - 2.0f, 1.0f, -30.0f);
  rig->place(p, vector3d(1.0f, 0.0f, 0.0f));
  rig->hero->player->average_velocity = vector3d(10.0f, 0.0f, 0.0f);
  // Starts above zero so that the final check can tell that the jump exit used up the charge.
  rig->hero->player->jump_charge = 0.7f;
  set_obstacle(*rig, p, vector3d(1.0f, 0.0f, 0.0f), vector3d(p.x + 0.5f, 0.1f, p.z), vector3d(-1.0f, 0.0f, 0.0f));
  als_recorder rec(rig->hero->als);
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->exit_code, static_cast<int32_t>(EXIT_WITH_JUMP));
  EXPECT_NEAR(s->hop_velocity.x, 8.5f, 1e-5f) << "14 clamped";
  float jump_type = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::JUMP_TYPE, &jump_type));
  EXPECT_FLOAT_EQ(jump_type, 1.0f);
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 20 && code == NO_EXIT; ++i) code = rig->frame(frame_time);
  EXPECT_EQ(code, EXIT_WITH_JUMP);
  vector3d v;
  rig->hero->physical->get_velocity(v);
  // The upward speed equals the clamped start speed: 10 times 1.4 is 14, cut to 8.5.
  EXPECT_NEAR(v.y, 8.5f, 1e-3f) << "straight up at the hop's speed (no exit angle)";
  EXPECT_FLOAT_EQ(rig->hero->player->jump_charge, 0.0f);
}

TEST_F(ObstacleHop, NoCollisionLandsOnceTheAnimationEnds) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  const vector3d p(0.0f, 1.0f, 0.0f);
  rig->place(p, vector3d(0.0f, 0.0f, 1.0f));
  // The hit position is the hero's own and collided is 0, so there is nothing to measure: no path
  // is built, and the exit is chosen as a landing from the start.
  set_obstacle(*rig, p, vector3d(0.0f, 0.0f, 1.0f), p, vector3d(0.0f, 0.0f, 1.0f), 0, false);
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->path, nullptr);
  EXPECT_EQ(s->exit_chosen, 1);
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 20 && code == NO_EXIT; ++i) code = rig->frame(frame_time);
  EXPECT_EQ(code, EXIT_WITH_LAND);
}

// The wall actor (a box 3 wide, 3 high, 0.5 thick, filed in the entity grid)
// stands in for a car: the hop is measured on it alone, in its frame.
class MovingBoxHop : public ObstacleHop {
 protected:
  void SetUp() override {
    ObstacleHop::SetUp();
    // A failed ASSERT here makes the test framework skip the test body, so the tests can use rig
    // and box without checking them again.
    rig = make_rig(true);
    ASSERT_TRUE(rig->ok());
    box = rig->arena->wall_actor;
    ASSERT_NE(box, nullptr);
    p = vector3d(layout::wall_actor_at.x, 1.0f, layout::wall_actor_face_z - 2.0f);
    rig->place(p, vector3d(0.0f, 0.0f, 1.0f));
    // The box's handle in the record is what makes the hop measure an entity; with 0 it would take
    // the same contact for static geometry.
    set_obstacle(*rig, p, vector3d(0.0f, 0.0f, 1.0f), vector3d(p.x, 1.0f, layout::wall_actor_face_z),
                 vector3d(0.0f, 0.0f, -1.0f), box->handle);
  }
  void TearDown() override {
    // The rig is a fixture member and would outlive TearDown, so it is released by hand before the
    // base class takes the world down.
    rig.reset();
    ObstacleHop::TearDown();
  }
  std::unique_ptr<ground_rig> rig;
  entity_base* box = nullptr;
  vector3d p;
};

TEST_F(MovingBoxHop, IsMeasuredInTheBoxFrameAndCarriedWithIt) {
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obstacle, box->handle);
  EXPECT_EQ(s->exit_chosen, 0) << "the animation chooses a movable obstacle's exit";
  EXPECT_EQ(rig->hero->entity->parent, box);
  ASSERT_NE(s->path, nullptr);
  ASSERT_EQ(s->path->control_points.size(), 4u);
  // Box-local: its top is 1.5 above its centre, its faces 0.25 either side.
  const float top = layout::wall_actor_at.y + 2.0f * layout::wall_actor_half.y;
  EXPECT_NEAR(s->top_point.y, top - layout::wall_actor_at.y, 1e-3f);
  // The box is 0.5 thick, so its near face is at -0.25 and the top point 0.15 inside it at -0.1;
  // the end point mirrors it at 0.1.
  EXPECT_NEAR(s->top_point.z, -layout::wall_actor_half.z + 0.15f, 1e-3f);
  EXPECT_NEAR(s->end_point.z, layout::wall_actor_half.z - 0.15f, 1e-3f) << "the far face found, stepped back";

  rig->frame(frame_time);
  const vector3d before = position(*rig);
  // The box moves 5 along x: the hero's hop goes with it.
  vector3d at;
  box->get_abs_position(at);
  box->set_abs_position(vector3d_add(at, vector3d(5.0f, 0.0f, 0.0f)));
  // A frame of zero length leaves the hop's clock where it was, so any change of position comes
  // from the box's move alone.
  rig->frame(0.0f);
  EXPECT_NEAR(position(*rig).x - before.x, 5.0f, 1e-3f);
  EXPECT_NEAR(position(*rig).z, before.z, 1e-3f);

  rig->leave();
  EXPECT_EQ(rig->hero->entity->parent, nullptr);
}

TEST_F(MovingBoxHop, WithoutAChosenExitSucceedsOnTheSeventhFinishedFrame) {
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  int finished = 0;
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 40 && code == NO_EXIT; ++i) {
    code = rig->frame(frame_time);
    // The exit frame is counted by its code as well, so the total holds whatever the counter reads
    // once the hop has ended: six waiting frames and the one that exits.
    if (s->finished_frames > 0 || code != NO_EXIT) ++finished;
  }
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  EXPECT_EQ(finished, 7);
}

TEST_F(MovingBoxHop, AnObstacleThatGoesEndsTheHopWithALandingWhereHeIs) {
  plr_loco_obstacle_hop_state* s = hop(*rig);
  ASSERT_NE(s, nullptr);
  rig->frame(frame_time);
  const vector3d before = position(*rig);
  // Swapped in the middle of the hop, after a frame has placed him on the path. The points are
  // box-local and cannot be turned into world positions without the box, so the hop must end
  // before it moves him again.
  s->obstacle = 0x7FFFFFF0u;  // a handle that resolves to nothing
  EXPECT_EQ(rig->frame(frame_time), EXIT_WITH_LAND);
  EXPECT_NEAR(vector3d_distance(position(*rig), before), 0.0f, 1e-5f) << "not thrown to the world origin";
}

}  // namespace
