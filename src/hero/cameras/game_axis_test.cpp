/*
 * Drives sticks frame by frame from a scripted input and checks the dead zones, timers, flick
 * counts and world directions that come out. A push on the fixture scripts both slots and runs one
 * update, so one push is one frame. Where a second axis borrows the fixture's controls, the
 * fixture is pushed first and the borrower updated after it, because the borrower reads only what
 * that push sampled. The direction tests build cameras and owners from three row vectors and
 * compare the results with directions worked out by hand. Throughout, stick y is negative for up.
 */
#include "hero/cameras/game_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "fixtures/entities/player_interface_image_writer.h"

namespace {

constexpr float dt = 1.0f / 60.0f;
// bind_controls takes the vertical source first, so slot 25 feeds y and slot 26 feeds x.
constexpr uint32_t vertical_slot = 25;
constexpr uint32_t horizontal_slot = 26;

// A left-stick axis on the scripted input, as the player interface makes it.
struct stick_fixture {
  // Declared before the axis, so the input exists before the constructor binds the controls and is
  // destroyed only after the axis has deleted them.
  scripted_input input;
  game_axis axis;
  stick_fixture() {
    axis.bind_controls(vertical_slot, horizontal_slot);
    // A constructed axis has enabled at 0 and would feed its controls zero, so every push would
    // read centred without this.
    axis.enabled = 1;
  }
  // Both slots are set before the single update, so the axis sees x and y of the same frame. The
  // false asks for real sampling; seconds stands for the frame's length and lets a test cross a
  // time limit in one step.
  void push(float x, float y, float seconds = dt) {
    input.set(horizontal_slot, x);
    input.set(vertical_slot, y);
    axis.update(seconds, false);
  }
};

// The stick at an angle (0 up, pi / 2 right, clockwise).
void stick_at(float& x, float& y, float angle) {
  // Up is negative y, hence the minus: angle 0 gives (0, -1) and pi / 2 gives (1, 0).
  x = std::sin(angle);
  y = -std::cos(angle);
}

// The three vectors become the matrix's rows, which is where the axis control looks for right, up
// and facing. They must be unit length and perpendicular to stand for a camera or an owner;
// nothing here normalises them.
matrix4x4 frame(const vector3d& x, const vector3d& y, const vector3d& z) {
  matrix4x4 m;
  m.set_identity();
  m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
  m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
  m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
  return m;
}

void expect_near(const vector3d& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST(GameAxis, BindingMakesTwoOwnedControlsOnTheSourcesWithTheirDeadZones) {
  game_axis axis;
  // Set before any control exists, so the values have to be kept in the axis and handed over when
  // bind_controls makes the pair. The 2.0 for y arrives there as 0.9999.
  axis.set_dead_zones(0.3f, 2.0f);
  axis.bind_controls(27, 28);
  ASSERT_NE(axis.x_control, nullptr);
  ASSERT_NE(axis.y_control, nullptr);
  EXPECT_EQ(axis.x_control->source, 28u);
  EXPECT_EQ(axis.y_control->source, 27u);
  EXPECT_EQ(axis.x_control_borrowed, 0);
  EXPECT_FLOAT_EQ(axis.x_control->dead_zone, 0.3f);
  EXPECT_FLOAT_EQ(axis.y_control->dead_zone, 0.9999f);
  EXPECT_EQ(axis.x_control->device, 11);
  EXPECT_EQ(axis.per_control_dead_zone, 1);
}

// What remains beyond the dead zone is stretched back to the full range: 0.625 with a dead zone of
// 0.25 gives (0.625 - 0.25) / (1 - 0.25) = 0.5. A push of 0.2 lies inside the zone and reads 0,
// and a full push stays 1.
TEST(GameAxis, TheRadialDeadZoneRescalesTheStick) {
  struct row {
    float in_x, in_y, out_x, out_y;
  } rows[] = {
      {0.2f, 0.0f, 0.0f, 0.0f},
      {1.0f, 0.0f, 1.0f, 0.0f},
      {0.625f, 0.0f, 0.5f, 0.0f},
      // Radial: a diagonal keeps its direction.
      {0.0f, -0.625f, 0.0f, -0.5f},
  };
  for (const row& r : rows) {
    // A new fixture for each row keeps the previous stick and the timers of one row out of the
    // next.
    stick_fixture f;
    f.axis.set_dead_zone(0.25f);
    f.push(r.in_x, r.in_y);
    EXPECT_NEAR(f.axis.stick[0], r.out_x, 1e-5f) << r.in_x << "," << r.in_y;
    EXPECT_NEAR(f.axis.stick[1], r.out_y, 1e-5f) << r.in_x << "," << r.in_y;
    EXPECT_NEAR(f.axis.magnitude, std::hypot(r.out_x, r.out_y), 1e-5f);
  }
}

// The radial rescale holds the dead zone to 0.9999 as a control's does: a
// dead zone of 1 (or more) still lets a full push through instead of
// dividing by zero and reading the stick as centred.
TEST(GameAxis, TheRadialDeadZoneIsCappedLikeAControls) {
  // The first three rows are the plain rescale, such as (0.3 - 0.2) / 0.8 = 0.125. In the others
  // the zone counts as 0.9999: a full push gives 0.0001 / 0.0001 = 1, and a push of exactly 0.9999
  // is still inside and gives 0. Differences that small magnify float rounding, so the tolerance
  // is 1e-3.
  struct row {
    float dead_zone, in, out;
  } rows[] = {
      {0.2f, 0.1f, 0.0f}, {0.2f, 0.3f, 0.125f}, {0.2f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f}, {1.5f, 1.0f, 1.0f},   {1.0f, 0.9999f, 0.0f},
  };
  for (const row& r : rows) {
    stick_fixture f;
    f.axis.set_dead_zone(r.dead_zone);
    f.push(r.in, 0.0f);
    EXPECT_NEAR(f.axis.stick[0], r.out, 1e-3f) << "dead zone " << r.dead_zone << " at " << r.in;
    EXPECT_NEAR(f.axis.magnitude, r.out, 1e-3f) << "dead zone " << r.dead_zone << " at " << r.in;
  }
}

// The four rows go round the circle in quarter turns. Up must read 0 and not 2 pi, since the range
// leaves out its upper end; a result just below 2 pi would fail the last row.
TEST(GameAxis, TheAngleGrowsClockwiseFromUp) {
  struct row {
    float x, y, angle;
  } rows[] = {{1.0f, 0.0f, half_pi}, {0.0f, 1.0f, pi}, {-1.0f, 0.0f, three_half_pi}, {0.0f, -1.0f, 0.0f}};
  for (const row& r : rows) {
    stick_fixture f;
    f.push(r.x, r.y);
    EXPECT_NEAR(f.axis.angle, r.angle, 1e-2f) << r.x << "," << r.y;
  }
}

TEST(GameAxis, AnAxisThatIsNotEnabledOrIsHeldFeedsZeroAndReadsCentred) {
  // Either flag is enough alone, so each pass changes only one of them. The first push gets the
  // stick out of the centre, so that there is something to let go of.
  for (int held : {0, 1}) {
    stick_fixture f;
    f.push(1.0f, 0.0f);
    ASSERT_GT(f.axis.magnitude, 0.9f);
    if (held) f.axis.held = 1;
    else f.axis.enabled = 0;
    // The script still holds x at 1, so the zeros below come from the axis and not from the input.
    // The old value moves to previous_stick as in any other frame.
    f.push(1.0f, 0.0f);
    EXPECT_EQ(f.axis.stick[0], 0.0f);
    EXPECT_EQ(f.axis.magnitude, 0.0f);
    EXPECT_EQ(f.axis.previous_stick[0], 1.0f);
    // The controls were fed zero, so they let go.
    EXPECT_EQ(f.axis.x_control->value, 0.0f);
    EXPECT_NE(f.axis.x_control->flags & game_control::flag_released, 0);
  }
}

// Each control compares its own value: 0.4 is inside x's zone of 0.5 and reads 0, while y has no
// zone and passes unchanged. A radial zone of 0.5 would have let both through, as the length of
// (0.4, 0.4) is about 0.566.
TEST(GameAxis, PerControlDeadZonesApplyEachControlsOwn) {
  stick_fixture f;
  f.axis.set_dead_zones(0.5f, 0.0f);
  f.push(0.4f, 0.4f);
  EXPECT_EQ(f.axis.stick[0], 0.0f);
  EXPECT_FLOAT_EQ(f.axis.stick[1], 0.4f);
}

TEST(GameAxis, HoldTimeGrowsWhileTheStickStaysOut) {
  stick_fixture f;
  f.push(1.0f, 0.0f, 0.1f);
  EXPECT_EQ(f.axis.hold_time, 0.0f);  // just left the centre
  f.push(1.0f, 0.0f, 0.1f);
  f.push(1.0f, 0.0f, 0.1f);
  EXPECT_NEAR(f.axis.hold_time, 0.2f, 1e-6f);
  f.push(0.0f, 0.0f, 0.1f);
  f.push(0.0f, 0.0f, 0.1f);
  EXPECT_EQ(f.axis.hold_time, 0.0f);
}

TEST(GameAxis, FlicksInOneDirectionCountAndAnotherDirectionOnlyMovesTheLastTap) {
  struct row {
    const char* what;
    float first, second;
    int expected_count;
    float expected_last;
  } rows[] = {
      {"right twice", half_pi, half_pi, 2, half_pi},
      {"right then up", half_pi, 0.0f, 1, 0.0f},
      {"across the seam", 0.1f, 6.2f, 2, 6.2f},
      {"across the seam the other way", 6.2f, 0.1f, 2, 0.1f},
  };
  for (const row& r : rows) {
    stick_fixture f;
    float x, y;
    stick_at(x, y, r.first);
    f.push(x, y, 0.05f);
    // The return to the centre separates the flicks; a stick that stayed out would give no second
    // one. The two start 0.1 s apart, well inside the window.
    f.push(0.0f, 0.0f, 0.05f);
    stick_at(x, y, r.second);
    f.push(x, y, 0.05f);
    EXPECT_EQ(f.axis.tap_count, r.expected_count) << r.what;
    EXPECT_NEAR(f.axis.last_tap_angle, r.expected_last, 1e-2f) << r.what;
  }
  // A second flick after the window starts over.
  stick_fixture f;
  f.push(1.0f, 0.0f, 0.05f);
  // One centred frame of 0.5 s outlasts the 0.4 s window.
  f.push(0.0f, 0.0f, 0.5f);
  f.push(1.0f, 0.0f, 0.05f);
  EXPECT_EQ(f.axis.tap_count, 1);
}

TEST(GameAxis, TheDeadZoneIsCappedOnOwnControlsAndLeavesBorrowedOnesAlone) {
  game_axis owner;
  owner.bind_controls(25, 26);
  // Written straight into the control, so a later change made through the borrower would show
  // against it.
  owner.x_control->dead_zone = 0.1f;
  game_axis own;
  own.bind_controls(27, 28);
  // The axis keeps the value as given in both of its fields; the limit of 0.9999 is applied to
  // what its own controls receive.
  own.set_dead_zone(1.5f);
  EXPECT_FLOAT_EQ(own.dead_zone, 1.5f);
  EXPECT_FLOAT_EQ(own.dead_zone_setting, 1.5f);
  EXPECT_FLOAT_EQ(own.x_control->dead_zone, 0.9999f);
  EXPECT_FLOAT_EQ(own.y_control->dead_zone, 0.9999f);
  EXPECT_EQ(own.per_control_dead_zone, 0);

  game_axis borrower;
  borrower.borrow_controls_of(&owner);
  EXPECT_EQ(borrower.x_control, owner.x_control);
  EXPECT_EQ(borrower.x_control_borrowed, 1);
  // Both setters change the borrower's own fields but must pass over borrowed controls, or one
  // axis would alter what the owner reads.
  borrower.set_dead_zone(0.2f);
  borrower.set_device(3);
  EXPECT_FLOAT_EQ(owner.x_control->dead_zone, 0.1f);
  EXPECT_EQ(owner.x_control->device, 11);
  // Releasing drops the borrowed controls without freeing them.
  borrower.release_controls();
  EXPECT_EQ(borrower.x_control, nullptr);
  EXPECT_EQ(borrower.x_control_borrowed, 0);
  EXPECT_EQ(owner.x_control->source, 26u);
}

TEST(GameAxis, ABorrowingAxisReadsWhatTheOwnerSampledWithoutSamplingAgain) {
  stick_fixture f;
  player_axis_control control;
  control.bind_to_axis(&f.axis);
  control.enabled = 1;
  f.push(0.0f, -1.0f);
  // Taken after the owner's frame. If the borrower updated the control as well, the held time
  // would grow by another dt and the comparison at the end would fail.
  const float held_before = f.axis.y_control->held_time;
  const matrix4x4 level = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  control.update_with_view(dt, level, level, false);
  EXPECT_NEAR(control.stick[1], -1.0f, 1e-6f);
  EXPECT_EQ(f.axis.y_control->held_time, held_before);
}

TEST(GameAxis, ResetClearsTheStickAndItsOwnControlsValues) {
  stick_fixture f;
  f.push(1.0f, 0.0f);
  // The second frame makes hold_time non-zero, as the first one out of the centre leaves it at 0;
  // only then does the reset have a time to clear.
  f.push(1.0f, 0.0f);
  f.axis.reset();
  EXPECT_EQ(f.axis.magnitude, 0.0f);
  EXPECT_EQ(f.axis.stick[0], 0.0f);
  EXPECT_EQ(f.axis.hold_time, 0.0f);
  EXPECT_EQ(f.axis.last_tap_angle, -1.0f);
  EXPECT_EQ(f.axis.tap_count, 0);
  EXPECT_EQ(f.axis.x_control->value, 0.0f);
  EXPECT_FLOAT_EQ(f.axis.x_control->press_threshold, 0.4f);
  EXPECT_EQ(f.axis.x_control->flags & game_control::direction_bits, 0);
}

// The reset keeps the axis's controls bound and rests them. Dropping them
// from the fields without releasing them (another reading of the reset)
// would leak the owned pair and leave a stick that reads centred for good:
// the second push below would read 0.
TEST(GameAxis, ResetKeepsItsControlsInsteadOfDroppingThem) {
  stick_fixture f;
  // Kept from before the reset, so the checks compare the very same objects and would notice a
  // pair that had been deleted and made anew.
  game_control* x = f.axis.x_control;
  game_control* y = f.axis.y_control;
  f.push(1.0f, 0.0f);
  f.axis.reset();
  EXPECT_EQ(f.axis.x_control, x);
  EXPECT_EQ(f.axis.y_control, y);
  EXPECT_EQ(f.axis.x_control_borrowed, 0);
  f.push(1.0f, 0.0f);
  EXPECT_NEAR(f.axis.stick[0], 1.0f, 1e-6f) << "still reads its stick after the reset";

  // A borrowing axis keeps the borrowed pair and leaves the owner's samples.
  game_axis borrower;
  borrower.borrow_controls_of(&f.axis);
  borrower.reset();
  EXPECT_EQ(borrower.x_control, x);
  EXPECT_EQ(borrower.x_control_borrowed, 1);
  EXPECT_FLOAT_EQ(x->value, 1.0f) << "a borrowed control is not the borrower's to rest";
}

// ---- camera-relative directions ----

TEST(PlayerAxisControl, ACentredStickGivesTheOwnersAndTheCamerasFacings) {
  // No controls are bound, so the stick stays centred and the directions fall back to whole axes:
  // the owner's third row for the ground, the camera's third for the view plane and its second for
  // the screen. The owner faces the opposite way to the camera, so a mix-up of the two would
  // change the sign.
  player_axis_control control;
  expect_near(control.ground_direction, 0, 0, 1, "constructed");
  const matrix4x4 camera = frame({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  const matrix4x4 owner = frame({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  control.update_with_view(dt, camera, owner, false);
  expect_near(control.ground_direction, -1, 0, 0, "owner facing");
  expect_near(control.view_plane_direction, 1, 0, 0, "camera facing");
  expect_near(control.screen_direction, 0, 1, 0, "camera up");
  expect_near(control.previous_ground_direction, 0, 0, 1, "shifted");
}

TEST(PlayerAxisControl, TheGroundDirectionFollowsTheCameraAcrossTheOwnersGround) {
  // The owner stands upright and faces +z in all rows, so only the camera and the stick vary. At
  // 45 degrees the camera is outside the 30 degree cone about the owner's up, and its facing (0,
  // -s, s) flattened onto the ground gives (0, 0, 1). In the last two rows the facing has no
  // ground part at all, so the camera's up or down row has to stand in for it.
  const matrix4x4 owner = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const float s = std::sqrt(0.5f);
  struct row {
    const char* what;
    matrix4x4 view;
    float stick_x, stick_y;
    vector3d expected;
  } rows[] = {
      {"level camera, stick up", frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 0, -1, {0, 0, 1}},
      {"level camera, stick right", frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1, 0, {1, 0, 0}},
      {"tilted down 45 degrees", frame({1, 0, 0}, {0, s, s}, {0, -s, s}), 0, -1, {0, 0, 1}},
      // Looking straight down onto the owner: the camera's up is forward.
      {"straight down", frame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), 0, -1, {0, 0, 1}},
      // Looking straight up: the camera's down is forward.
      {"straight up", frame({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), 0, -1, {0, 0, 1}},
  };
  for (const row& r : rows) {
    const float st[2] = {r.stick_x, r.stick_y};
    vector3d out;
    stick_world_direction(&out, r.view, owner, st);
    expect_near(out, r.expected.x, r.expected.y, r.expected.z, r.what);
  }
}

// The stick in a frame's planes: x along the frame's first row and the
// stick's y against its third (ground plane) or second (view plane); a
// centred stick has no direction and gives the zero vector.
TEST(PlayerAxisControl, TheStickInTheGroundAndViewPlanesOfAFrame) {
  // Only the two getters are called, with the frame and stick passed in, so no controls need
  // binding. For the diagonal the sum x + z has length 1.414, and unit length turns it into (s, 0,
  // s).
  player_axis_control control;
  const matrix4x4 owner = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 turned = frame({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  const float s = std::sqrt(0.5f);
  struct row {
    const char* what;
    matrix4x4 view;
    float sx, sy;
    // The ground column is what get_view_plane_direction gives, and the view_plane column is what
    // get_screen_direction gives.
    vector3d ground, view_plane;
  } rows[] = {
      {"up, level frame", owner, 0, -1, {0, 0, 1}, {0, 1, 0}},
      {"right, level frame", owner, 1, 0, {1, 0, 0}, {1, 0, 0}},
      {"diagonal, level frame", owner, 1, -1, {s, 0, s}, {s, s, 0}},
      {"up, turned frame", turned, 0, -1, {1, 0, 0}, {0, 1, 0}},
      {"centred", owner, 0, 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const row& r : rows) {
    const float st[2] = {r.sx, r.sy};
    // Filled with 9s so that the centred row proves the zero vector is written and not merely left
    // over; the same is done before the second call.
    vector3d out(9, 9, 9);
    EXPECT_EQ(control.get_view_plane_direction(&out, r.view, owner, st, 0), &out);
    expect_near(out, r.ground.x, r.ground.y, r.ground.z, r.what);
    out = vector3d(9, 9, 9);
    EXPECT_EQ(control.get_screen_direction(&out, r.view, owner, st, 0), &out);
    expect_near(out, r.view_plane.x, r.view_plane.y, r.view_plane.z, r.what);
  }
}

TEST(PlayerAxisControl, HoldKeepsTheCameraOfTheHoldsStartUntilTheStickMoves) {
  stick_fixture f;
  player_axis_control control;
  control.bind_to_axis(&f.axis);
  control.enabled = 1;
  const matrix4x4 owner = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 ahead = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 turned = frame({0, 0, -1}, {0, 1, 0}, {1, 0, 0});  // a quarter turn right
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, ahead, owner, false);
  expect_near(control.ground_direction, 0, 0, 1, "before the turn");
  f.push(0.0f, -1.0f);
  // The stick has not moved since the last frame and hold is set, so the camera axes of that frame
  // stay in use although the camera passed in has turned.
  control.update_with_view(dt, turned, owner, true);
  expect_near(control.ground_direction, 0, 0, 1, "held through the turn");
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, turned, owner, false);
  expect_near(control.ground_direction, 1, 0, 0, "no hold: the live camera");
  // Moving the stick by a squared distance of 0.002 ends a hold that frame.
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, ahead, owner, true);
  // 0.045 squared is 0.002025, just over the limit. With the turned camera the direction is
  // unit(1, 0, -0.045), whose x is about 0.999.
  f.push(0.045f, -1.0f);
  control.update_with_view(dt, turned, owner, true);
  EXPECT_GT(control.ground_direction.x, 0.9f);
}

TEST(PlayerAxisControl, AHeldCameraTurnsAlongWithTheOwnersUp) {
  stick_fixture f;
  player_axis_control control;
  control.bind_to_axis(&f.axis);
  control.enabled = 1;
  const matrix4x4 camera = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 upright = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  // The owner's up tips forward, toward +z, by 0.3 radians.
  const float a = 0.3f;
  const matrix4x4 tipped = frame({1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)});
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, camera, upright, false);
  f.push(0.0f, -1.0f);
  // The camera passed in is level in both frames, so any tilt in the result can come only from the
  // change of the owner's up. A turn of about 0.3 gives components near sin(0.3) = 0.296, past the
  // bounds of 0.2 below.
  control.update_with_view(dt, camera, tipped, true);
  // The held camera's up followed the owner's: it tips toward +z too.
  EXPECT_GT(control.view_up.z, 0.2f);
  EXPECT_LT(control.view_facing.y, -0.2f);
}

// The row vector v turned right-handed by angle a about the unit axis k.
vector3d rodrigues(const vector3d& v, const vector3d& k, float a) {
  // The last term keeps the part of v that lies along k, and it vanishes when v is perpendicular
  // to k, as in both uses below. The formula holds only for a unit k; another length would scale
  // the result.
  const float c = std::cos(a), s = std::sin(a);
  const vector3d kxv = vector3d_cross(k, v);
  const float kv = vector3d_dot(k, v);
  return vector3d(v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
                  v.z * c + kxv.z * s + k.z * kv * (1 - c));
}

TEST(PlayerAxisControl, AnOwnerUpTurnedPastAQuarterTurnsTheHeldCameraByTheCrossLengthPlusAQuarter) {
  stick_fixture f;
  player_axis_control control;
  control.bind_to_axis(&f.axis);
  control.enabled = 1;
  const matrix4x4 camera = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 upright = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  // Up from (0, 1, 0) to (0, -0.6, 0.8): d = -0.6, |A| = 0.8 while the true
  // angle is about 2.214; the turn used is 0.8 + 1.5708.
  const matrix4x4 flipped = frame({1, 0, 0}, {0, -0.6f, 0.8f}, {0, -0.8f, -0.6f});
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, camera, upright, false);
  f.push(0.0f, -1.0f);
  control.update_with_view(dt, camera, flipped, true);
  const vector3d axis(1, 0, 0);  // unit((0, 1, 0) x (0, -0.6, 0.8))
  // The turn is about 2.371, which puts up at about (0, -0.717, 0.697). Turning by the true angle
  // would give (0, -0.6, 0.8) instead, far outside the tolerance, so this pins down the amount of
  // the turn and not just its axis.
  const vector3d up = rodrigues({0, 1, 0}, axis, 0.8f + 1.5708f);
  const vector3d facing = rodrigues({0, 0, 1}, axis, 0.8f + 1.5708f);
  expect_near(control.view_up, up.x, up.y, up.z, "up");
  expect_near(control.view_facing, facing.x, facing.y, facing.z, "facing");
}

TEST(PlayerAxisControl, AHoldOnTheVeryFirstFrameKeepsThatFramesCamera) {
  stick_fixture f;
  quellan_axis_control control;
  control.bind_to_axis(&f.axis);
  control.enabled = 1;
  const matrix4x4 owner = frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const matrix4x4 turned = frame({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  f.push(0.0f, -1.0f);
  f.push(0.0f, -1.0f);  // the stick already out before the control's first frame
  // Hold is asked for before there is an earlier camera to keep. The previous axes must therefore
  // be filled from this same frame, otherwise the held direction would be built from axes that no
  // frame ever supplied.
  control.update_with_view(dt, turned, owner, true);
  expect_near(control.previous_view_facing, 1, 0, 0, "previous starts as the first frame's");
  expect_near(control.previous_owner_up, 0, 1, 0, "previous owner up");
  expect_near(control.ground_direction, 1, 0, 0, "steers with the camera it has");
}

// The class adds no members, so what is checked is its identity: a hash of its own, both ancestors
// still found by is_a, and the starting direction (0, 0, 1) set by the base constructor.
TEST(QuellanAxisControl, IsAPlayerAxisControlUnderItsOwnName) {
  quellan_axis_control control;
  EXPECT_NE(control.get_class_hash(), player_axis_control().get_class_hash());
  EXPECT_TRUE(control.is_a(compute_string_hash("player_axis_control")));
  EXPECT_TRUE(control.is_a(compute_string_hash("game_axis")));
  EXPECT_EQ(control.ground_direction.z, 1.0f);
}

TEST(GameAxis, TheStoredBytesLieUnderTheFieldsTheAxisReads) {
  game_axis_fields f;
  f.device = 1;
  f.dead_zone = 0.25f;
  f.dead_zone_setting = 0.75f;
  f.stick[0] = 0.5f;
  f.last_tap_angle = 2.0f;
  f.enabled = 1;
  f.per_control_dead_zone = 1;
  f.tap_count = 3;
  // The image must be exactly as long as the object, which is asserted before the copy so that it
  // cannot run past the axis. The first word is left alone because the axis's virtual destructor
  // still needs it when the test ends.
  const std::vector<uint8_t> bytes = game_axis_image_bytes(f);
  game_axis axis;
  ASSERT_EQ(bytes.size(), sizeof(axis));
  // Over everything but the class table word, as a load would lay them.
  std::memcpy(reinterpret_cast<uint8_t*>(&axis) + 4, bytes.data() + 4, bytes.size() - 4);
  EXPECT_EQ(axis.device, 1);
  EXPECT_EQ(axis.dead_zone, 0.25f);
  EXPECT_EQ(axis.dead_zone_setting, 0.75f);
  EXPECT_EQ(axis.stick[0], 0.5f);
  EXPECT_EQ(axis.last_tap_angle, 2.0f);
  EXPECT_EQ(axis.enabled, 1);
  EXPECT_EQ(axis.per_control_dead_zone, 1);
  EXPECT_EQ(axis.tap_count, 3);
  EXPECT_EQ(axis.heap_made, 0) << "a stored axis is never one to delete";
}

}  // namespace
