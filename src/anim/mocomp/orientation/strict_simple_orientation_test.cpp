// The strict orientation: it turns only inside the rotate window and, inside
// the move window, drives the owner along the desired direction at the
// desired speed on top of the animation's root motion.
#include "anim/mocomp/orientation/strict_simple_orientation.h"

#include <cmath>
#include <cstring>

#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

using als::strict_simple_orientation;

constexpr float degree = 0.017453292f;

// Gives each test a 2 second animation with ROTATE_END at 1.5 and a constant turn step, so
// headings can be checked as multiples of 24 degrees.
class strict_rig : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(strict_simple_orientation::mash_class_hash);
    params().set_float(h("turn_accel_time"), 0.0f);  // 24 degrees a frame
    anim.duration = 2.0f;
    add_signal("ROTATE_END", 1.5f);
  }
  // Degrees about the vertical: 0 faces +z, 90 faces +x and -90 faces -x, so a turn from +z toward
  // -x counts downward.
  float heading() const { return std::atan2(forward().x, forward().z) / degree; }
  // Asked to face -x with no root motion, the animation at 0.5 seconds:
  // the mocomp built and one frame run with ROTATE_BEGIN raised.
  strict_simple_orientation* rotate_from_half_a_second() {
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(-1, 0, 0));
    no_root_motion();
    play();
    // The time is set before ROTATE_BEGIN is raised because the window starts at the animation
    // time at which the begin is handled.
    set_time(0.5f);
    auto* m = make<strict_simple_orientation>();
    raise(event_id::ROTATE_BEGIN);
    frame();
    return m;
  }
  vector3d displacement() const { return po_position(owner->get_motion_record()->delta); }
};

TEST_F(strict_rig, WithoutRotateBeginItNeverTurnsWhateverTheMovementWindowSays) {
  for (int use_window : {0, 1}) {
    SCOPED_TRACE(use_window);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    params().set_int(h("use_movement_window"), use_window);
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1, 0, 0));
    step(0, 0, 0.1f);
    play();
    auto* m = make<strict_simple_orientation>();
    raise(event_id::MOVE_BEGIN);
    // With both signals in the same frame the end wins, so the desired-direction drive stays off
    // and two frames of 0.1 root motion add up to 0.2.
    raise(event_id::MOVE_END);
    frame();
    frame();
    EXPECT_EQ(heading(), 0.0f);
    EXPECT_EQ(m->turn_rate, 0.0f);
    EXPECT_FALSE(m->turning);
    {
      SCOPED_TRACE("root motion only");
      expect_near(position(), vector3d(0, 0, 0.2f));
    }
  }
}

TEST_F(strict_rig, TheRotateWindowOpensAtItsBeginAndClosesAtItsEnd) {
  auto* m = rotate_from_half_a_second();
  EXPECT_TRUE(m->rotating);
  EXPECT_NEAR(heading(), -24.0f, 1e-3f);
  EXPECT_NEAR(m->window_start, 0.5f, 1e-4f);
  EXPECT_NEAR(m->window_end, 1.5f, 0.02f);
  // The end is handled before the turn of that frame, so the heading stays at -24 rather than
  // taking one more step.
  raise(event_id::ROTATE_END);
  frame();
  EXPECT_FALSE(m->rotating);
  EXPECT_EQ(m->turn_rate, 0.0f);
  EXPECT_FALSE(m->turning);
  EXPECT_NEAR(heading(), -24.0f, 1e-3f);
  // BEGIN and END in one frame: closed.
  raise(event_id::ROTATE_BEGIN);
  raise(event_id::ROTATE_END);
  frame();
  EXPECT_FALSE(m->rotating);
  EXPECT_NEAR(heading(), -24.0f, 1e-3f);
}

TEST_F(strict_rig, ARotateBeginWithoutAnEndSpansToTheLengthAndStaysOpenAcrossReentry) {
  // Drops the ROTATE_END signal that SetUp added; with no end to find, the window runs to the
  // duration of 2 seconds.
  anim = {};
  anim.duration = 2.0f;  // no ROTATE_END
  auto* m = rotate_from_half_a_second();
  EXPECT_NEAR(m->window_end, 2.0f, 1e-4f);
  m->activate();  // the state entered again
  // Activation leaves the latched flag alone, so the next frame turns another 24 degrees without a
  // new ROTATE_BEGIN.
  EXPECT_TRUE(m->rotating);
  frame();
  EXPECT_NEAR(heading(), -48.0f, 1e-3f);
}

TEST_F(strict_rig, TheMoveWindowDrivesAlongTheDesiredDirectionOnTopOfTheRootMotion) {
  struct row {
    const char* what;
    bool direction_held;
    vector3d direction;
    float speed;  // < 0: not held
    vector3d drive;  // per second
  } rows[] = {
      {"neither held: 1 a second along the facing", false, {}, -1, {0, 0, 1}},
      {"the direction normalised, at the speed", true, {3, 0, 0}, 4, {4, 0, 0}},
      {"the speed along the facing", false, {}, 2, {0, 0, 2}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears the held marks of numbers and vectors, so a direction or speed from an earlier row
    // can't count as held in this one.
    for (als::variable_block& b : base.blocks) {
      std::memset(b.number_set, 0, sizeof b.number_set);
      std::memset(b.vector_hash_set, 0, sizeof b.vector_hash_set);
    }
    place(vector3d(1, 0, 1), vector3d(0, 0, 1));
    if (r.direction_held) set_vector(als_var::DESIRED_MOVEMENT_DIR, r.direction);
    if (r.speed >= 0) set_number(als_var::DESIRED_SPEED, r.speed);
    step(0, 0, 0.1f);
    play();
    auto* m = make<strict_simple_orientation>();
    raise(event_id::MOVE_BEGIN);
    owner->reset_motion();
    frame(0.5f);
    EXPECT_TRUE(m->in_movement_window);
    // Half a second of drive plus one step of root motion. For the second row that is (2, 0, 0) +
    // (0, 0, 0.1), which takes the owner from (1, 0, 1) to (3, 0, 1.1).
    const vector3d moved = v3_add(v3_scale(r.drive, 0.5f), vector3d(0, 0, 0.1f));
    expect_near(position(), v3_add(vector3d(1, 0, 1), moved));
    expect_near(displacement(), moved);
    raise(event_id::MOVE_END);
    // Reset again so that the displacement checked below holds this frame's motion only, without
    // the drive of the frame before.
    owner->reset_motion();
    frame(0.5f);
    EXPECT_FALSE(m->in_movement_window);
    {
      SCOPED_TRACE("the root motion alone once the window closes");
      expect_near(displacement(), vector3d(0, 0, 0.1f));
    }
  }
}

// The turn rate here comes from progress through the rotate window: (1.25 - 0.5) / (1.5 - 0.5) =
// 0.75 at the second check. The rate is in radians a second, hence the conversion of 360 degrees.
TEST_F(strict_rig, AccelDecelFollowsTheRotateWindow) {
  params().set_int(h("use_accel_decel_mode"), 1);
  auto* m = rotate_from_half_a_second();  // the window runs from 0.5 to 1.5
  EXPECT_EQ(m->turn_rate, 0.0f) << "no progress yet";
  set_time(1.25f);  // three quarters through
  frame();
  EXPECT_NEAR(m->turn_rate, 360.0f * degree, 0.1f);
}

}  // namespace
}  // namespace mocomp_test
