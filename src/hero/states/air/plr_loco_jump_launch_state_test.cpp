/*
 * Drives the launch state on a small test rig and checks the velocity it leaves in the jump layer,
 * the values it stores in the player interface and the frame in which it lets go. Most tests build
 * a rig, place the hero, write a jump description, enter the state through launch and then read
 * the results or step frames. The fixture replaces two service tables so that progression and wall
 * sprint mode come from a record the test sets. Because choosing the kind and computing the
 * velocity both happen on entry, inputs must be in place before launch is called.
 */
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/air/plr_loco_jump_launch_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector_test_support.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "interfaces/physical/launch_arcs.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;

// The upgrade store's progression the launch reads, and the wall sprint
// module's mode.
struct launch_record {
  // Zero scales zips, poles and bounces to 0.9 of their description.
  float progression = 0.0f;
  int32_t wall_sprint_mode = -1;  // -1: no wall sprint inode
};
// The replaced services are lambdas without captures, so they reach the running test's record
// through this pointer.
launch_record* the_record = nullptr;
// Only its address is used, as a non-null wall sprint inode. It is never read through that type,
// since get_mode is replaced as well.
int fake_inode = 0;

// Gives each test its own record and installs the two replaced service tables around it.
class JumpLaunch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    record = launch_record();
    the_record = &record;
    // The upgrade store sits above the hero: its progression is given here.
    hero_world_services u = hero_world();
    // The table is a copy of the current one with a single entry changed, so the other services
    // keep working as installed.
    u.progress_fraction = [] { return the_record->progression; };
    store = std::make_unique<scoped_install<hero_world_services>>(hero_world, u);
    als_owner_services w = als_owner();
    // A negative mode answers null, which stands for a hero without a wall sprint module.
    w.find_inode = [](actor*) {
      return the_record->wall_sprint_mode < 0 ? nullptr : reinterpret_cast<wall_sprint_inode*>(&fake_inode);
    };
    w.get_mode = [](wall_sprint_inode*) { return the_record->wall_sprint_mode; };
    sprint = std::make_unique<scoped_install<als_owner_services>>(als_owner, w);
  }
  void TearDown() override {
    // The tables are put back in the reverse order of their installation, and before the record
    // pointer is cleared, because the lambdas read through it without a check.
    sprint.reset();
    store.reset();
    the_record = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  launch_record record;
  // The kinds' descriptions the tests write may be the shared default's.
  hero_ground_test::kept_jump_default kept_default;
  // Held by pointer so that TearDown can end the replacement at a chosen moment, ahead of the base
  // fixture's own teardown.
  std::unique_ptr<scoped_install<hero_world_services>> store;
  std::unique_ptr<scoped_install<als_owner_services>> sprint;
};

// The graph nodes each rig is built with: the launch itself, the states around it and the standing
// state it is entered from.
const std::vector<std::string> launch_nodes = {"jump_launch", "jump_fly", "falling", "standing"};

jump_layer_inode* layer(ground_rig& rig) { return find_jump_layer(rig.hero->ai); }

// The kind's description with plain values (a kind without one of its own
// writes the shared default, which is the rig's alone).
void describe(ground_rig& rig, int32_t kind, float height, float distance) {
  player_jump_info* info = rig.hero->player->get_jump_info(kind);
  ASSERT_NE(info, nullptr);
  // Both ends of each range get the same number, so the jump charge has no influence on the
  // expected results.
  info->set_height(height, height);
  info->set_distance(distance, distance);
}

// Asks for a kind and enters the launch node as if coming from standing. The whole of activate has
// run when this returns, so the velocity can be read straight away.
plr_loco_jump_launch_state* launch(ground_rig& rig, int32_t kind) {
  rig.hero->player->set_loco_request_id(kind);
  return rig.enter<plr_loco_jump_launch_state>("jump_launch", "standing");
}

float gravity_multiplier(ground_rig& rig) { return rig.hero->physical->get_gravity(); }

// The plain arc of a height and distance along a direction, as the hero's
// physics would fly it (the launch state's drag).
vector3d arc(ground_rig& rig, const vector3d& direction, float height, float distance) {
  vector3d out;
  // Uses the drag the hero has now, so it matches a launch only when called after entry, once
  // activate has set the launch drag. It shares the arc formula with the game code; the tests
  // therefore check the inputs and the direction, not the formula.
  calc_jump_arc(out, vector3d_unit(direction), height, distance, gravity_multiplier(rig),
                vector3d(0.0f, -1.0f, 0.0f), rig.hero->physical->drag_coefficient, 0.0f);
  return out;
}

// ---- the launch by kind ----

TEST_F(JumpLaunch, KindsGiveTheirHeightDistanceAndLaunch) {
  // Each row describes the kind as height 4 and distance 8, then names the hold values expected
  // after scaling.
  struct row {
    const char* what;
    int32_t kind;
    float progression;
    float swing_degrees;   // the swing angle (270: no swing)
    vector3d motion;       // the hero's smoothed motion (the swing release's speed)
    int32_t mode;          // wall sprint mode, -1 none
    float height, distance;  // expected hold values
    // The launch: exact, or only its checks below.
    bool zero_launch;
    bool flat_launch;
  };
  // Zips scale from 0.9 to 2.0 with progression (4 becomes 3.6, then 8), poles and bounces from
  // 0.9 to 1.5 (4 becomes 3.6, then 6). A swing release scales with speed instead: 20 gives half,
  // 40 gives all, and 60 gives no more than 40 does.
  const row rows[] = {
      {"zip at progression 0", jump_kind_zip, 0.0f, 270.0f, {}, -1, 3.6f, 7.2f, false, false},
      {"zip at progression 1", jump_kind_zip, 1.0f, 270.0f, {}, -1, 8.0f, 16.0f, false, false},
      {"pole at progression 0", jump_kind_pole_h, 0.0f, 270.0f, {}, -1, 3.6f, 7.2f, false, false},
      {"pole at progression 1", jump_kind_pole_v, 1.0f, 270.0f, {}, -1, 6.0f, 12.0f, false, false},
      {"bounce at progression 1", jump_kind_run_bounce, 1.0f, 270.0f, {}, -1, 6.0f, 12.0f, false, false},
      {"a plain kind ignores progression", jump_kind_run, 1.0f, 270.0f, {}, -1, 4.0f, 8.0f, false, false},
      {"swing release at rest", jump_kind_swing, 0.0f, 90.0f, {}, -1, 0.0f, 0.0f, true, false},
      {"swing release at 20", jump_kind_swing, 0.0f, 90.0f, {20.0f, 0.0f, 0.0f}, -1, 2.0f, 4.0f, false, false},
      {"swing release at 40", jump_kind_swing, 0.0f, 90.0f, {40.0f, 0.0f, 0.0f}, -1, 4.0f, 8.0f, false, false},
      {"swing release at 60", jump_kind_swing, 0.0f, 90.0f, {0.0f, 0.0f, 60.0f}, -1, 4.0f, 8.0f, false, false},
      {"swing angle 200 launches flat", jump_kind_swing, 0.0f, 200.0f, {40.0f, 0.0f, 0.0f}, -1, 4.0f, 8.0f, false,
       true},
      {"wall sprint away in mode 8 drops", jump_kind_wallsprint_away, 0.0f, 270.0f, {}, 8, 4.0f, 8.0f, true, false},
      {"wall sprint away in mode 0 leaves the wall", jump_kind_wallsprint_away, 0.0f, 270.0f, {}, 0, 4.0f, 8.0f,
       false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new rig for each row, so nothing set by one launch reaches the next.
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    // The swing release goes along the camera's heading, which is the hero's
    // facing until the cameras give one: a swing faces him across the world's
    // forward axis.
    const vector3d facing = r.kind == jump_kind_swing ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
    rig.place(vector3d(0.0f, 1.0f, 0.0f), facing);
    record.progression = r.progression;
    record.wall_sprint_mode = r.mode;
    describe(rig, r.kind, 4.0f, 8.0f);
    ASSERT_NE(rig.hero->player->swing_params, nullptr);
    rig.hero->player->swing_params->swing_angle = r.swing_degrees;
    rig.hero->player->average_velocity = r.motion;
    ASSERT_NE(launch(rig, r.kind), nullptr);
    EXPECT_EQ(rig.hero->player->get_jump_kind(), r.kind);
    // The hold values are written at the end of the launch setup, so they show the height and
    // distance after the kind has changed them.
    EXPECT_NEAR(rig.hero->player->get_hold_jump_height(), r.height, 1e-4f);
    EXPECT_NEAR(rig.hero->player->get_hold_jump_distance(), r.distance, 1e-4f);
    const vector3d l = layer(rig)->get_launch_velocity();
    if (r.zero_launch) {
      // At rest the arc is empty (its floor of a height is 0.0001): nothing
      // but a tiny lift is left.
      EXPECT_LT(l.length(), 0.1f);
    } else {
      // A lower bound only; it catches a launch that was lost without fixing its exact size for
      // kinds that have no closer check below.
      EXPECT_GT(l.length(), 1.0f);
    }
    if (r.flat_launch) {
      EXPECT_FLOAT_EQ(l.y, 0.0f);
    }
    if (r.kind == jump_kind_swing && !r.zero_launch && !r.flat_launch) {
      // Along the camera's heading (+x), the arc's horizontal speed and its lift.
      const vector3d plain = arc(rig, vector3d(0.0f, 0.0f, 1.0f), r.height, r.distance);
      // The plain arc is computed along +z, so its level speed is taken with hypot and laid along
      // +x, the way this row's hero faces.
      EXPECT_VEC_NEAR(l, vector3d(std::hypot(plain.x, plain.z), plain.y, 0.0f), 1e-3f);
    }
    // Progression is 1 in this row, yet the arc is that of the unscaled 4 and 8.
    if (r.kind == jump_kind_run) EXPECT_VEC_NEAR(l, arc(rig, vector3d(0.0f, 0.0f, 1.0f), 4.0f, 8.0f), 1e-4f);
  }
}

// Looks at headings, not sizes: the launch is normalised before it is compared, apart from the one
// kind whose length has a simple sum.
TEST_F(JumpLaunch, EachKindLaunchesAlongItsOwnDirection) {
  struct row {
    const char* what;
    int32_t kind;
    bool upside_down;
    vector3d carried;  // the velocity carried into the jump
    vector3d along;    // the launch's direction, horizontal only when flat
    // When set, the lift is checked for its sign and then removed, so the comparison covers the
    // level heading alone.
    bool flat;         // compare only the horizontal heading
  };
  // The hero faces +z; the surface he leaves faces -z (its normal).
  const row rows[] = {
      {"a run jump along the facing", jump_kind_run, false, {}, {0.0f, 0.0f, 1.0f}, true},
      {"a wall jump off the surface", jump_kind_wall, false, {}, {0.0f, 0.0f, -1.0f}, true},
      {"a splat save along the facing", jump_kind_splat_save, false, {}, {0.0f, 0.0f, 1.0f}, true},
      {"a wall bounce up goes straight up", jump_kind_wall_bounce_vert, false, {}, {0.0f, 1.0f, 0.0f}, false},
      {"upside down to a swing drops", jump_kind_wall_to_swing, true, {}, {0.0f, -1.0f, 0.0f}, false},
      {"a bounce keeps the facing", jump_kind_run_bounce, false, {30.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    // Up is (0, -1, 0) here, well below the -0.7 limit, so activate reports the hero as upside
    // down. He is placed at height 5.
    if (r.upside_down) {
      matrix4x4 m;
      m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, -1.0f, 0.0f), vector3d(0.0f, 5.0f, 0.0f));
      rig.hero->entity->set_abs_po(m);
    } else {
      rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    }
    // Opposite to the facing, so a launch off the surface cannot be mistaken for one along the
    // facing.
    rig.hero->player->get_line_record()->hit_normal = vector3d(0.0f, 0.0f, -1.0f);
    // The bounce row carries 30 along +x, across the facing; a launch that followed it would fail
    // the heading check.
    rig.hero->player->set_carried_velocity(r.carried);
    describe(rig, r.kind, 2.0f, 4.0f);
    ASSERT_NE(launch(rig, r.kind), nullptr);
    vector3d l = layer(rig)->get_launch_velocity();
    if (r.flat) {
      EXPECT_GT(l.y, 0.0f) << "it rises";
      l.y = 0.0f;
    }
    // Checked before normalising, since a vector near zero has no usable direction.
    ASSERT_GT(l.length(), 0.1f);
    EXPECT_VEC_NEAR(vector3d_unit(l), r.along, 1e-4f);
    // Height 2 and distance 4 become a straight drop at speed 6.
    if (r.kind == jump_kind_wall_to_swing) {
      EXPECT_NEAR(l.length(), 6.0f, 1e-4f) << "the height and distance added";
    }
  }
}

// A jump off a swing goes along the current camera's level forward axis;
// without a camera, along the hero's facing.
TEST_F(JumpLaunch, ASwingJumpGoesAlongTheCamerasForwardAxis) {
  // Static, because the camera lambda captures nothing and hands out this matrix's address.
  static matrix4x4 view;
  view.set_from_facing_up(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 3.0f, -5.0f));
  for (const bool camera : {false, true}) {
    SCOPED_TRACE(camera ? "a camera looking along +x" : "no camera");
    // Installed before the rig is built and restored at the end of each pass, so the camera of one
    // pass does not stay for the next.
    hero_world_services frame = hero_world();
    if (camera) frame.camera_transform = []() -> const matrix4x4* { return &view; };
    scoped_install<hero_world_services> installed(hero_world, frame);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    describe(rig, jump_kind_swing, 2.0f, 4.0f);
    // Uncharged, the jump's size follows the speed he swung at: full here;
    // at a swing angle of 90 degrees all of its reach goes forward.
    rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 100.0f);
    ASSERT_NE(rig.hero->player->swing_params, nullptr);
    rig.hero->player->swing_params->swing_angle = 90.0f;
    ASSERT_NE(launch(rig, jump_kind_swing), nullptr);
    ASSERT_EQ(rig.hero->player->get_jump_kind(), jump_kind_swing);
    vector3d l = layer(rig)->get_launch_velocity();
    // Only the level heading depends on the camera; the lift is dropped before comparing.
    l.y = 0.0f;
    ASSERT_GT(l.length(), 0.1f);
    // The hero faces +z in both passes, so an answer of +x can only come from the camera.
    EXPECT_VEC_NEAR(vector3d_unit(l), camera ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f), 1e-4f);
  }
}

TEST_F(JumpLaunch, NoJumpHandsOnTheLastFramesVelocity) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // Three different components, one of them negative, show that the vector is passed on whole and
  // not as a speed along some axis.
  rig.hero->player->frame_velocity = vector3d(3.0f, -2.0f, 5.0f);
  ASSERT_NE(launch(rig, jump_kind_no_jump), nullptr);
  // Tolerance 0: the velocity must be copied, not recomputed. No description is written because
  // the result does not depend on one.
  EXPECT_VEC_NEAR(layer(rig)->get_launch_velocity(), vector3d(3.0f, -2.0f, 5.0f), 0.0f);
}

TEST_F(JumpLaunch, TheVerticalViewFollowsOnlyALaunchUpASurfaceWithAClearRise) {
  // The hero in the open, already rising; a launch the clearance is asked
  // for leaves the vertical-jump flag the hero camera reads, every other
  // kind clears it.
  struct row {
    const char* what;
    int32_t kind;
    bool vertical;
  };
  const row rows[] = {
      {"a release up the wall with nothing above", jump_kind_wall_release_up, true},
      {"a bounce straight up", jump_kind_wall_bounce_vert, true},
      {"a run jump", jump_kind_run, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    // Set before the launch because the clearance check reads the hero's own motion; all three
    // rows get the same rise, so only the kind differs.
    rig.hero->physical->set_velocity(vector3d(0.0f, 10.0f, 0.0f));
    describe(rig, r.kind, 4.0f, 8.0f);
    // Starts as the opposite of the expected value, so a launch that never touches the flag fails
    // in each row.
    rig.hero->player->set_vertical_jump_flag(!r.vertical);
    ASSERT_NE(launch(rig, r.kind), nullptr);
    EXPECT_EQ(rig.hero->player->get_vertical_jump_flag(), r.vertical);
  }
}

// Checks three flags in the player interface that record what sort of jump was made and whether a
// zip began from a wall.
TEST_F(JumpLaunch, JumpsOffAWallAndZipsLeaveTheirMarks) {
  struct row {
    const char* what;
    int32_t kind;
    int32_t from_state;  // the hero state before the launch
    bool wall_jump, zip, zip_wall;
  };
  // The zip-wall mark depends on both kind and origin: a ground zip up earns it from a wall sprint
  // or a crawl, while a wall zip has it even from standing. A zip leaves the wall-jump mark clear.
  const row rows[] = {
      {"a run jump", jump_kind_run, hero_state_standing, false, false, false},
      {"a wall jump", jump_kind_wall, hero_state_wall_sprint, true, false, false},
      {"a release down the wall", jump_kind_wall_release_down, hero_state_crawl, true, false, false},
      {"a zip from the ground", jump_kind_zip, hero_state_standing, false, true, false},
      {"a zip up from a wall sprint", jump_kind_ground_zip_up, hero_state_wall_sprint, false, true, true},
      {"a zip up from a crawl", jump_kind_ground_zip_up, hero_state_crawl, false, true, true},
      {"a wall zip", jump_kind_wall_zip, hero_state_standing, false, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.hero->player->get_line_record()->hit_normal = vector3d(0.0f, 0.0f, -1.0f);
    // A point above and ahead of the hero, so the zip kinds have a line to aim along.
    rig.hero->player->get_jump_line_block()->hit_position = vector3d(0.0f, 8.0f, 4.0f);
    describe(rig, r.kind, 2.0f, 4.0f);
    // Entering the launch moves this id into previous_state_id, which the flags are decided from;
    // the assertion after the launch confirms the move.
    rig.hero->player->state_id = r.from_state;
    ASSERT_NE(launch(rig, r.kind), nullptr);
    ASSERT_EQ(rig.hero->player->previous_state_id, r.from_state);
    EXPECT_EQ(rig.hero->player->get_wall_jump_flag(), r.wall_jump);
    EXPECT_EQ(rig.hero->player->get_zip_flag(), r.zip);
    EXPECT_EQ(rig.hero->player->get_zip_wall_flag(), r.zip_wall);
  }
}

// The launch follows the auxiliary matrix's facing, and its speed is halved once that facing
// points 45 degrees or more below level.
TEST_F(JumpLaunch, CrawlLateralLaunchesAtHalfSpeedFortyFiveDegreesDown) {
  struct row {
    float degrees_down;
    float share;
  };
  // 45 is the limit itself and already halves the speed. The -20 row aims upward and shows that a
  // tilt that way costs nothing.
  for (const row r : {row{0.0f, 1.0f}, row{-20.0f, 1.0f}, row{45.0f, 0.5f}, row{60.0f, 0.5f}}) {
    SCOPED_TRACE(r.degrees_down);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    describe(rig, jump_kind_crawl_lateral, 2.0f, 3.0f);
    // The crawl jump aims along the desired orientation: facing z tilted down.
    const float a = r.degrees_down * 3.14159265f / 180.0f;
    matrix4x4 aim;
    // Forward and up are tilted together so that they stay at right angles: at 45 degrees forward
    // is (0, -0.707, 0.707) and up is (0, 0.707, 0.707).
    aim.set_from_facing_up(vector3d(0.0f, -std::sin(a), std::cos(a)), vector3d(0.0f, std::cos(a), std::sin(a)),
                           vector3d(0.0f, 0.0f, 0.0f));
    rig.hero->player->set_aux_matrix(aim);
    ASSERT_NE(launch(rig, jump_kind_crawl_lateral), nullptr);
    // The speed of a level-facing arc of the same height and distance; the tilt changes only how
    // much of it is used and where it points.
    const float full = arc(rig, vector3d(0.0f, 0.0f, 1.0f), 2.0f, 3.0f).length();
    const vector3d l = layer(rig)->get_launch_velocity();
    EXPECT_NEAR(l.length(), full * r.share, 1e-3f);
    // The whole velocity lies along the aim, with no lift added: at 45 degrees down, y is -0.707
    // of the length.
    EXPECT_NEAR(l.y / l.length(), -std::sin(a), 1e-4f) << "along the hero's facing";
  }
}

// The target sets a minimum for the zip's size, and the larger of that and the kind's own value
// wins, separately for height and distance.
TEST_F(JumpLaunch, AZipAtATargetTakesTheTargetsHeightAndRange) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.arena->enemy, nullptr);
  vector3d target;
  rig.arena->enemy->get_abs_position(target);
  // 3 below the target, 4 across.
  rig.place(vector3d(target.x - 4.0f, target.y - 3.0f, target.z), vector3d(0.0f, 0.0f, 1.0f));
  // The launch reads the target's position through this handle, and its score is added to the
  // height difference.
  rig.hero->player->set_focus_target(rig.arena->enemy->handle);
  rig.hero->player->set_target_score(1.0f);
  record.progression = 0.0f;  // the kind's own values scaled by 0.9
  // Dividing by 0.9 cancels the scaling at progression 0, so the kind's own height comes out as 2,
  // below the 4 (1 + 3) asked by the target. The distance becomes 0.9 against 4.
  describe(rig, jump_kind_zip, 2.0f / 0.9f, 1.0f);
  ASSERT_NE(launch(rig, jump_kind_zip), nullptr);
  EXPECT_NEAR(rig.hero->player->get_hold_jump_height(), 4.0f, 1e-4f) << "the score 1 over the 3 up beats the kind's 2";
  EXPECT_NEAR(rig.hero->player->get_hold_jump_distance(), 4.0f, 1e-4f) << "the 4 across beats the kind's 0.9";
  const vector3d l = layer(rig)->get_launch_velocity();
  EXPECT_GT(l.x, 0.0f) << "toward the target";
  // The hero faces +z, so a launch without a z part must have taken its direction from the target.
  EXPECT_NEAR(l.z, 0.0f, 1e-4f) << "in the plane of the hero and the target";
}

// The boost is decided by an exact comparison, so a velocity that differs by one part in ten
// thousand gets none.
TEST_F(JumpLaunch, ThePoleReleaseBoostsOnlyAVelocityOfExactlyStraightUp) {
  for (const vector3d v : {vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 1.0001f, 0.0f)}) {
    SCOPED_TRACE(v.y);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.hero->physical->set_velocity(v);
    describe(rig, jump_kind_pole_v, 4.0f, 8.0f);
    ASSERT_NE(launch(rig, jump_kind_pole_v), nullptr);
    const bool exact = v.y == 1.0f;
    // Progression 0 turns 4 into 3.6; the boost raises that to 3.96 and takes the distance from
    // 7.2 to 0.
    EXPECT_NEAR(rig.hero->player->get_hold_jump_height(), exact ? 3.6f * 1.1f : 3.6f, 1e-4f);
    EXPECT_NEAR(rig.hero->player->get_hold_jump_distance(), exact ? 0.0f : 7.2f, 1e-4f);
  }
}

// ---- the launch state ----

// The kit's states with the "jump" clip's events replaced.
std::vector<hero_als_state> jump_with(const std::vector<hero_clip_event>& events) {
  // Works on a copy of the kit's states; an empty list leaves "jump" playing but without any
  // event.
  std::vector<hero_als_state> states = hero_als_states();
  for (hero_als_state& s : states)
    if (s.state == "jump") s.clip.events = events;
  return states;
}

// Frames until the state leaves (at most `most`); the count of frames run.
int frames_until_exit(ground_rig& rig, uint32_t& code, int most) {
  // code is overwritten in each frame and holds the answer of the last one run.
  for (int i = 1; i <= most; ++i) {
    code = rig.frame(frame_time);
    if (code != NO_EXIT) return i;
  }
  // The same number comes back for an exit in the last frame and for no exit at all, so a caller
  // has to look at code to tell them apart.
  return most;
}

// Runs the press through the standing state first, so the kind comes from real input and not from
// the launch helper.
TEST_F(JumpLaunch, TheJumpPressInStandingFiresOnItsReleaseAndTheLaunchTakesTheKind) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // Standing needs a floor under the hero, or the frames below could end in a fall instead of a
  // jump.
  rig.standing_on_floor(true);
  describe(rig, jump_kind_idle, 2.0f, 1.0f);
  ASSERT_NE(rig.enter<plr_loco_standing_state>("standing"), nullptr);
  // A command that was already down on entry must not start a jump, so one frame with it up comes
  // first.
  rig.release(0);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT) << "the command seen up arms the press";
  rig.press(0);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT) << "pressed: charging";
  rig.hold(0);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT) << "held: charging";
  rig.command(0).flags = game_control::flag_released;
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP) << "fires on the release";
  rig.release(0);
  // The rig reports the exit code without changing state, so the test enters the launch node
  // itself.
  ASSERT_NE(rig.enter<plr_loco_jump_launch_state>("jump_launch", "standing"), nullptr);
  // No kind was requested here; choose_jump_kind arrived at it from the press.
  EXPECT_EQ(rig.hero->player->get_jump_kind(), jump_kind_idle);
  EXPECT_EQ(rig.hero->player->state_id, hero_state_jump);
  EXPECT_EQ(rig.hero->player->previous_state_id, hero_state_standing);
  EXPECT_GT(layer(rig)->get_launch_velocity().y, 0.0f);
}

TEST_F(JumpLaunch, ThePlainJumpLaunchesAtTheAnimationsActionMoment) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  describe(rig, jump_kind_idle, 2.0f, 1.0f);
  // Attached before the launch, because the request for "jump" and the JUMP_TYPE value are both
  // sent during entry.
  als_recorder rec(rig.hero->als);
  plr_loco_jump_launch_state* s = launch(rig, jump_kind_idle);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rig.hero->player->state_id, hero_state_jump);
  ASSERT_EQ(rec.requests_of("jump").size(), 1u);
  float type = -1.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::JUMP_TYPE, &type));
  EXPECT_FLOAT_EQ(type, 0.0f);
  // Read before any frame is stepped, to compare it with what the launch later hands to the
  // physics.
  const vector3d expected = layer(rig)->get_launch_velocity();
  EXPECT_GT(expected.y, 0.0f);
  uint32_t code = NO_EXIT;
  // 30 frames are one second, well past the action moment at 0.25 s.
  frames_until_exit(rig, code, 30);
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  // "ANIM_ACTION" at 0.25 s of the clip lies within the frame that launches.
  EXPECT_NEAR(rig.als->anim_time(), 0.25f, frame_time + 1e-3f);
  // The launch goes to the physics as a pending change; the rig has not yet turned it into motion.
  EXPECT_VEC_NEAR(rig.hero->physical->pending_velocity_change, expected, 1e-5f);
  vector3d kept;
  rig.hero->player->get_jump_launch_vector(&kept);
  EXPECT_VEC_NEAR(kept, expected, 0.0f);
}

// The kit's states without "jump": the take-off request is refused.
std::vector<hero_als_state> without_jump() {
  // Leaves out the whole state, unlike jump_with({}), which keeps it and removes its events.
  std::vector<hero_als_state> states;
  for (const hero_als_state& s : hero_als_states())
    if (s.state != "jump") states.push_back(s);
  return states;
}

// Covers two ways to lose the action moment: the animation plays without its event, or the request
// for it is refused.
TEST_F(JumpLaunch, ATakeOffWithoutItsActionMomentWaitsForTheTimeoutAndSaysSo) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "no \"jump\" state" : "no \"ANIM_ACTION\" event");
    ground_rig rig(launch_nodes, {}, refused ? without_jump() : jump_with({}));
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    plr_loco_jump_launch_state* s = launch(rig, jump_kind_idle);
    ASSERT_NE(s, nullptr);
    // Opened after the launch, so messages from building the rig or entering the state are not
    // counted.
    debug_capture capture;
    uint32_t code = NO_EXIT;
    // 120 frames are 4 seconds, enough to pass both the 2 s warning and the node's time-out.
    const int frames = frames_until_exit(rig, code, 120);
    // Stuck on the ground until the kit's node times out into the fall.
    EXPECT_EQ(code, EXIT_WITH_FAILURE);
    // The state must outlast the warning limit, otherwise the single message expected below could
    // not have been printed.
    EXPECT_GT(frames * frame_time, 2.0f);
    EXPECT_TRUE(s->handles_exit_code(EXIT_WITH_FAILURE, false));
    // Exactly one, although the state goes on waiting for further frames after the limit.
    EXPECT_EQ(capture.messages(), 1);
    EXPECT_NE(capture.text().find("waited"), std::string::npos);
    EXPECT_FLOAT_EQ(rig.hero->physical->pending_velocity_change.length(), 0.0f) << "no launch";
  }
}

// Two events raise the counter to 2 in one frame; the state tests it for being above 0 and then
// empties it, so they make a single shot.
TEST_F(JumpLaunch, TwoWebShotsInAFrameFireTheWebsOnce) {
  const std::string web_shoot = hero_anim_text(hero_anim::WEB_SHOOT);
  const std::string anim_action = hero_anim_text(hero_anim::ANIM_ACTION);
  ground_rig rig(launch_nodes, {}, jump_with({{web_shoot, 0.1f}, {web_shoot, 0.1f}, {anim_action, 0.25f}}));
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  line_info* zip = rig.hero->player->get_jump_line_block();
  ASSERT_NE(zip, nullptr);
  // End and hit point are set alike, since the aim reads one and the wind-up direction the other.
  zip->end = zip->hit_position = vector3d(0.0f, 8.0f, 10.0f);
  plr_loco_jump_launch_state* s = launch(rig, jump_kind_ground_zip_up);
  ASSERT_NE(s, nullptr);
  // Taken before the first frame. A web that is replaced while still attached moves this counter,
  // which is how a second shot would show.
  const uint32_t dangles = rig.hero->player->next_dangle;
  uint32_t code = NO_EXIT;
  int web_frame = 0;
  for (int i = 1; i <= 30 && code == NO_EXIT; ++i) {
    code = rig.frame(frame_time);
    // Looks only at the first frame in which the event appears; web_frame then remembers it and
    // closes the check.
    if (web_frame == 0 && !rig.als->events_named(web_shoot.c_str()).empty()) {
      web_frame = i;
      EXPECT_EQ(rig.als->events_named(web_shoot.c_str()).size(), 2u) << "both in one frame";
      EXPECT_EQ(s->web_shoot_events.count, 0u) << "used and emptied";
      EXPECT_EQ(code, NO_EXIT);
    }
  }
  EXPECT_GT(web_frame, 0);
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  EXPECT_EQ(rig.hero->player->next_dangle, dangles) << "a second shot would have left the first web behind";
}

// The hand comes from values stored in the "jump" clip, so the test adds them to the clip and does
// not set the interface.
TEST_F(JumpLaunch, ZipWebsGoFromOneHandOrBothByTheAnimationsHands) {
  const std::string web_shoot = hero_anim_text(hero_anim::WEB_SHOOT);
  const std::string anim_action = hero_anim_text(hero_anim::ANIM_ACTION);
  const std::string swing_hand = hero_anim_text(hero_anim::swing_hand);
  const std::string to_side = hero_anim_text(hero_anim::fire_webs_to_side);
  for (const int hands : {1, 2}) {
    SCOPED_TRACE(hands);
    std::vector<hero_als_state> states = jump_with({{web_shoot, 0.1f}, {anim_action, 0.25f}});
    for (hero_als_state& st : states)
      if (st.state == "jump") {
        // One hand: the left (1), the other than the current; both: to the sides.
        st.clip.values.push_back({swing_hand, hands == 1 ? 1.0f : 2.0f, true});
        // Added in both passes, but the side direction is read only when the hand value is 2; with
        // one hand it has no effect.
        st.clip.values.push_back({to_side, 1.0f, true});
      }
    ground_rig rig(launch_nodes, {}, states);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    quellan_dvx_player_interface& pi = *rig.hero->player;
    line_info* zip = pi.get_jump_line_block();
    ASSERT_NE(zip, nullptr);
    zip->end = zip->hit_position = vector3d(0.0f, 6.0f, 8.0f);
    // Starting with hand 0 makes the clip's 1 a real change, so the swap is exercised.
    ASSERT_EQ(pi.get_swing_hand(), 0);
    ASSERT_NE(launch(rig, jump_kind_ground_zip_up), nullptr);
    // Stops in the frame of the web event at 0.1 s. The launch is due only at 0.25 s, so each of
    // these frames must stay in the state.
    for (int i = 0; i < 30 && rig.als->events_named(web_shoot.c_str()).empty(); ++i)
      ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
    ASSERT_NE(pi.get_web(0), nullptr);
    ASSERT_NE(pi.get_web(1), nullptr);
    const vector3d at = hero_state::position(rig.hero->entity);
    if (hands == 1) {
      EXPECT_EQ(pi.get_swing_hand(), 1) << "the hands traded";
      EXPECT_VEC_NEAR(pi.get_web(1)->target, zip->hit_position, 1e-4f);  // fastened at the zip point
    } else {
      // Up and to the hero's right, and up and to his left.
      const vector3d x = hero_state::row(rig.hero->entity, 0), y = hero_state::row(rig.hero->entity, 1);
      // Only directions are compared, because the end of each web may depend on what its probe
      // meets.
      EXPECT_VEC_NEAR(vector3d_unit(vector3d_sub(pi.get_web(0)->target, at)),
                      vector3d_unit(vector3d_add(y, x)), 1e-3f);
      EXPECT_VEC_NEAR(vector3d_unit(vector3d_sub(pi.get_web(1)->target, at)),
                      vector3d_unit(vector3d_sub(y, x)), 1e-3f);
    }
  }
}

TEST_F(JumpLaunch, AZipWhoseJumpEndsBeforeTheEventStillLaunches) {
  // No "ANIM_ACTION": the zip launches in the frame "jump" is left.
  ground_rig rig(launch_nodes, {}, jump_with({}));
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // Distance 0 describes a zip that goes up only.
  describe(rig, jump_kind_ground_zip_up, 3.0f, 0.0f);
  plr_loco_jump_launch_state* s = launch(rig, jump_kind_ground_zip_up);
  ASSERT_NE(s, nullptr);
  const vector3d expected = layer(rig)->get_launch_velocity();
  uint32_t code = NO_EXIT;
  // 60 frames are 2 seconds, a wide margin over the clip, so a launch that never came would fail
  // the code check.
  const int frames = frames_until_exit(rig, code, 60);
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  // The clip ends at 0.8 s; two frames of slack allow for the step in which the layer is seen to
  // leave "jump".
  EXPECT_NEAR(frames * frame_time, 0.8f, 2.0f * frame_time) << "at the clip's end";
  // Missing the event changes when the zip launches but not how fast: the velocity set on entry
  // arrives as it was.
  EXPECT_VEC_NEAR(rig.hero->physical->pending_velocity_change, expected, 1e-5f);
}

TEST_F(JumpLaunch, TheStickTurnsAGroundZipMoveDuringTheWindUpKeepingItsSpeed) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  describe(rig, jump_kind_ground_zip_move, 3.0f, 6.0f);
  ASSERT_NE(launch(rig, jump_kind_ground_zip_move), nullptr);
  const vector3d before = layer(rig)->get_launch_velocity();
  // Attached after entry, so the recorded vectors come from the wind-up frames alone.
  als_recorder rec(rig.hero->als);
  rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  const vector3d after = layer(rig)->get_launch_velocity();
  // Level speed and lift are checked apart, because the stick may turn the first but must leave
  // both sizes as they were.
  EXPECT_NEAR(std::hypot(after.x, after.z), std::hypot(before.x, before.z), 1e-4f);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_NEAR(after.z, 0.0f, 1e-5f);
  EXPECT_GT(after.x, 0.0f) << "toward the stick";
  vector3d facing;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &facing));
  EXPECT_VEC_NEAR(facing, vector3d_unit(after), 1e-4f);  // along the turned launch
  // Released: the launch stays, the hero faces his own forward.
  rig.stick(0.0f, vector3d(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  // Tolerance 0: without the stick the jump layer is not written, so the turned velocity remains
  // and does not return to the one set on entry.
  EXPECT_VEC_NEAR(layer(rig)->get_launch_velocity(), after, 0.0f);
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &facing));
  EXPECT_VEC_NEAR(facing, vector3d(0.0f, 0.0f, 1.0f), 1e-4f);
}

// Calls the parameter update directly with hand-made axes, which covers poses the placing helper
// does not give.
TEST_F(JumpLaunch, TheWallAngleFollowsTheFacingAroundItsOwnPlane) {
  struct row {
    // World up along the right axis gives the sine and along the facing the cosine; the up axis
    // only completes the matrix.
    vector3d right, up, facing;
    float angle, blend;
  };
  // Facing up a wall: 0; right axis up: 90; right axis down: -90, taken as
  // 270 for the blend; facing down a wall: 180.
  const row rows[] = {{{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
                      {{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 90.0f, 0.25f},
                      {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, -90.0f, 0.75f},
                      {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, 180.0f, 0.5f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.angle);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    // The launch is here just to bind the state to its hero; the kind has no part in the angle.
    plr_loco_jump_launch_state* s = launch(rig, jump_kind_yoyo);
    ASSERT_NE(s, nullptr);
    // A copy of the current matrix, so the position stays and only the three axis rows are
    // replaced.
    matrix4x4 m = *rig.hero->entity->world_po;
    const vector3d axes[3] = {r.right, r.up, r.facing};
    for (int i = 0; i < 3; ++i) {
      m.m[i][0] = axes[i].x;
      m.m[i][1] = axes[i].y;
      m.m[i][2] = axes[i].z;
    }
    rig.hero->entity->set_abs_po(m);
    // Opened after the launch and just before the direct call, so the values read back belong to
    // this pose.
    als_recorder rec(rig.hero->als);
    s->update_wall_angle_params(rig.hero->als);
    float angle = 0.0f, blend = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &angle));
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT, &blend));
    EXPECT_NEAR(angle, r.angle, 1e-3f);
    EXPECT_NEAR(blend, r.blend, 1e-5f);
  }
}

// One falling and one rising velocity; the sideways 2 must come through both unchanged.
TEST_F(JumpLaunch, LeavingAfterAWallSprintHalvesOnlyAFall) {
  for (const float vy : {-10.0f, 6.0f}) {
    SCOPED_TRACE(vy);
    ground_rig rig(launch_nodes);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    ASSERT_NE(launch(rig, jump_kind_idle), nullptr);
    // Overwritten after the launch because entering from standing has already filled it, and
    // deactivate is what reads it.
    rig.hero->player->previous_state_id = hero_state_wall_sprint;
    rig.hero->physical->set_velocity(vector3d(2.0f, vy, 0.0f));
    rig.leave();
    vector3d v;
    rig.hero->physical->get_velocity(v);
    EXPECT_VEC_NEAR(v, vector3d(2.0f, vy < 0.0f ? vy * 0.5f : vy, 0.0f), 1e-6f);
    // Entry gave the hero the launch drag; leaving must bring it back to 0 whichever way he was
    // moving.
    EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, 0.0f);
  }
}

TEST_F(JumpLaunch, TheFactoryMakesTheStateForTheGraphsLaunchNode) {
  ground_rig rig(launch_nodes);
  ASSERT_TRUE(rig.ok());
  // The class is found by the hash stored in the graph node, the same value by which the graph
  // names its state.
  enhanced_state* s = create_state_from_hash(rig.node("jump_launch")->class_hash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), plr_loco_jump_launch_state::mash_class_hash);
  // The reported size has to follow the class when fields are added.
  EXPECT_EQ(s->get_size(), sizeof(plr_loco_jump_launch_state));
  std::vector<uint32_t> required;
  s->collect_required_inodes(required);
  // Launching depends on both the jump layer and the animation node, so the state has to list them
  // as required.
  EXPECT_NE(std::find(required.begin(), required.end(), jump_layer_inode::mash_class_hash), required.end());
  EXPECT_NE(std::find(required.begin(), required.end(), als_inode::mash_class_hash), required.end());
  // The factory's object was never entered into a machine, so the test owns it and deletes it.
  delete s;
}

}  // namespace
