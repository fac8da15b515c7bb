// The wall sprint turns the wall frame its inode keeps, sets the actor's
// rotation from it (at once or by a blend step) and carries the animation's
// translation into the frame; without an inode it is the relative
// orientation.
#include "anim/mocomp/movement/wallsprint_mocomp.h"

#include <cmath>
#include <optional>
#include <vector>

#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/orientation/simple_orientation_support.h"

namespace mocomp_test {
namespace {

// A wall-sprint inode per actor, kept as the AI's inode keeps it: the frame
// written by set_frame to its contract, the blend count as the hero's state
// leaves it.
class fake_wall_sprint {
 public:
  // Pointers to this struct pass through the code under test as wall_sprint_inode* and are cast
  // back in of(), so its layout matters only to this fixture.
  struct inode {
    actor* owner;
    matrix4x4 frame;
    int32_t blend_count;
    int set_frame_calls;
  };

  fake_wall_sprint() : installed_(als_owner, services()) {
    current() = this;
    // Room for four inodes: a push_back past the reserved capacity may move the vector and leave
    // both the references and the cast pointers dangling.
    inodes_.reserve(4);  // the references give() hands out stay valid
  }
  // optional::emplace destroys the old fake before it builds the next, so the null written here is
  // replaced by the new constructor's `this`.
  ~fake_wall_sprint() { current() = nullptr; }

  inode& give(actor* owner, const vector3d& forward, const vector3d& up, int32_t blend_count) {
    inodes_.push_back(inode{owner, {}, blend_count, 0});
    write(inodes_.back(), forward, up);
    // The setup's own write counted as a call; zeroing the counter leaves only the turns made by
    // the code under test.
    inodes_.back().set_frame_calls = 0;
    return inodes_.back();
  }

 private:
  // The lambdas in services() capture nothing and find the fake through this pointer, so one fake
  // can answer at a time.
  static fake_wall_sprint*& current() {
    static fake_wall_sprint* the = nullptr;
    return the;
  }
  static void write(inode& n, const vector3d& forward, const vector3d& up) {
    // Up cross forward gives the side: up +y and forward +z give +x. Only the side is normalised,
    // so forward and up are stored as they are passed in.
    const vector3d side = als::orientation::unit(v3_cross(up, forward));
    matrix4x4_from_vectors(n.frame, side, up, forward, vector3d(0.0f, 0.0f, 0.0f));
    n.frame.m[3][3] = 0.0f;  // the inode's fixed position row has w 0
    ++n.set_frame_calls;
  }
  static inode* of(wall_sprint_inode* w) { return reinterpret_cast<inode*>(w); }
  // Starts from the table in force and replaces four answers, so the other answers about the owner
  // stay as they were.
  static als_owner_services services() {
    als_owner_services s = als_owner();
    // The first inode with this owner wins, so a second give() for the same actor would not be
    // seen; tests that loop over rows emplace a new fake for each row.
    s.find_inode = [](actor* owner) -> wall_sprint_inode* {
      for (inode& n : current()->inodes_)
        if (n.owner == owner) return reinterpret_cast<wall_sprint_inode*>(&n);
      return nullptr;
    };
    s.get_frame = [](wall_sprint_inode* w) -> const matrix4x4* { return &of(w)->frame; };
    s.get_blend_count = [](wall_sprint_inode* w) { return of(w)->blend_count; };
    s.set_frame = [](wall_sprint_inode* w, const vector3d& forward, const vector3d& up) { write(*of(w), forward, up); };
    return s;
  }

  scoped_install<als_owner_services> installed_;
  std::vector<inode> inodes_;
};

class wallsprint_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(als::wallsprint_mocomp::mash_class_hash);
    inodes.emplace();
  }
  void TearDown() override {
    // The compensator is destroyed while the inode answers are still installed; the rig's own
    // teardown comes last.
    destroy();
    inodes.reset();
    rig::TearDown();
  }
  // Turning at a steady 90 degrees a second from the first frame.
  void steady_turn() {
    params().set_float(h("turn_rate"), 90.0f);
    // An acceleration time of 0.01 s or less skips the ramp in get_turn_rate, so a frame of 0.1 s
    // turns 9 degrees from the start.
    params().set_float(h("turn_accel_time"), 0.0f);
  }
  void desire(const vector3d& forward, const vector3d& up) {
    set_vector(als_var::DESIRED_FORWARD_VECTOR, forward);
    set_vector(als_var::DESIRED_UP_VECTOR, up);
  }
  static vector3d row(const matrix4x4& m, int r) { return po_axis(m, r); }
  // Compares the three axes only; the inode's frame has a zero position row that says nothing
  // about where the actor stands.
  void expect_owner_is(const matrix4x4& frame) {
    for (int r = 0; r < 3; ++r) expect_near(axis(r), row(frame, r));
  }

  std::optional<fake_wall_sprint> inodes;
};

const vector3d x_axis(1.0f, 0.0f, 0.0f), y_axis(0.0f, 1.0f, 0.0f), z_axis(0.0f, 0.0f, 1.0f);
constexpr float radians = 0.01745329301f;

TEST_F(wallsprint_test, TurnsTheInodesFrameTowardTheDesiredFacingAndTheActorFollows) {
  fake_wall_sprint::inode& wall = inodes->give(owner, z_axis, y_axis, 1);
  steady_turn();
  desire(x_axis, y_axis);
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  frame(0.1f);
  expect_near(row(wall.frame, 2), vector3d(std::sin(9.0f * radians), 0.0f, std::cos(9.0f * radians)));
  expect_near(row(wall.frame, 1), y_axis);
  expect_owner_is(wall.frame);
  // With the first frame this makes twelve of 9 degrees, 108 degrees' worth for a turn of 90; the
  // surplus lets a last step that falls just short still complete.
  for (int k = 0; k < 11; ++k) frame(0.1f);
  expect_near(row(wall.frame, 2), x_axis, 2e-3f);  // the last step lands within the fast arc sine
  expect_owner_is(wall.frame);
  expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
}

TEST_F(wallsprint_test, TheBlendCountSetsHowFarTheActorMovesTowardTheFrameEachUpdate) {
  // The frame lies on a wall whose normal is +x; the actor starts upright,
  // its up 90 degrees away. The desired vectors are the frame's: it does not
  // turn.
  struct blend_row {
    int32_t blend_count;
    vector3d up_after_one;
  };
  // The up starts at +y and the frame's up is +x. At count 9 one update gives (1/9, 8/9, 0), about
  // (0.124, 0.992, 0) once normalised; counts 1 and 0 take the frame's rows directly.
  const blend_row rows[] = {
      {9, als::orientation::unit(vector3d(1.0f / 9.0f, 8.0f / 9.0f, 0.0f))},  // a ninth of the way, then normalised
      {2, als::orientation::unit(vector3d(0.5f, 0.5f, 0.0f))},
      {1, x_axis},  // equal after every update
      {0, x_axis},
  };
  for (const blend_row& r : rows) {
    SCOPED_TRACE(r.blend_count);
    inodes.emplace();
    place(vector3d(0.0f, 0.0f, 0.0f), z_axis);
    fake_wall_sprint::inode& wall = inodes->give(owner, z_axis, x_axis, r.blend_count);
    desire(z_axis, x_axis);
    ASSERT_NE(make(), nullptr);
    no_root_motion();
    frame();
    expect_near(up(), r.up_after_one);
    expect_near(forward(), z_axis);
    expect_near(axis(0), als::orientation::unit(v3_cross(up(), forward())));
    // Near the frame, an update at count 9 leaves about 8/9 of the remaining angle, and 8/9 to the
    // power 120 is under a millionth.
    for (int k = 0; k < 120; ++k) frame();
    expect_owner_is(wall.frame);
    // The turn is measured from the wall frame, which already matches the desired vectors, so the
    // actor's lag behind it must not start one.
    EXPECT_EQ(wall.set_frame_calls, 0) << "an aligned frame is not turned";
  }
}

TEST_F(wallsprint_test, TheAnimationsTranslationIsReExpressedInTheWallFrame) {
  struct move_row {
    const char* what;
    vector3d frame_forward, frame_up;
    int32_t blend_count;
    vector3d delta;  // in the owner's frame
    vector3d expected;
  };
  // In the second row the side is -z cross +y, which is +x, so a side step of 0.1 moves the actor
  // 0.1 along +x. In the third the actor has turned only a ninth of the way, yet the whole 0.2
  // must follow the frame's +x.
  const move_row rows[] = {
      {"aligned, up a wall: 0.2 along z goes 0.2 along the frame's forward", y_axis, {0, 0, -1}, 1, {0, 0, 0.2f},
       {0, 0.2f, 0}},
      {"aligned, up a wall: a side step goes along the frame's side", y_axis, {0, 0, -1}, 1, {0.1f, 0, 0},
       {0.1f, 0, 0}},
      {"still blending (a ninth of a quarter turn): the step goes along the frame's forward", x_axis, y_axis, 9,
       {0, 0, 0.2f}, {0.2f, 0, 0}},
  };
  for (const move_row& r : rows) {
    SCOPED_TRACE(r.what);
    inodes.emplace();
    place(vector3d(1.0f, 2.0f, 3.0f), z_axis);
    inodes->give(owner, r.frame_forward, r.frame_up, r.blend_count);
    desire(r.frame_forward, r.frame_up);
    ASSERT_NE(make(), nullptr);
    // The aligned rows spend one motionless frame so that the actor already has the wall's
    // rotation when the step is measured; the blending row skips it to be measured in mid-blend.
    if (r.blend_count <= 1) {
      no_root_motion();
      frame();  // the actor takes the frame
    }
    const vector3d from = position();
    step(r.delta.x, r.delta.y, r.delta.z);
    frame();
    expect_near(v3_sub(position(), from), r.expected);
  }
}

TEST_F(wallsprint_test, InstantFacingSetsTheActorAndTheFrameInOneUpdateUnlessTheForwardLiesAlongTheUp) {
  params().set_int(h("use_instant_facing"), 1);
  fake_wall_sprint::inode& wall = inodes->give(owner, z_axis, y_axis, 9);
  desire(y_axis, y_axis);  // no facing to snap to
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  frame();
  expect_near(row(wall.frame, 2), z_axis);
  EXPECT_EQ(wall.set_frame_calls, 0);
  expect_near(forward(), z_axis);
  expect_near(up(), y_axis);

  // At count 9 a blend would cover only a ninth of the way in this update, so a match after a
  // single frame shows that the snap does not wait for the blend.
  desire(x_axis, y_axis);
  frame();
  expect_near(row(wall.frame, 2), x_axis);
  expect_near(row(wall.frame, 1), y_axis);
  expect_owner_is(wall.frame);
}

TEST_F(wallsprint_test, WhileTheMovementWindowIsClosedTheFrameStaysButTheActorIsSetFromIt) {
  params().set_int(h("use_movement_window"), 1);
  steady_turn();
  fake_wall_sprint::inode& wall = inodes->give(owner, x_axis, y_axis, 1);
  desire(vector3d(-1.0f, 0.0f, 0.0f), y_axis);
  ASSERT_NE(make(), nullptr);
  no_root_motion();
  // No signal has opened the window, so the frame keeps facing +x although the opposite direction
  // is desired; the actor, placed facing elsewhere, still takes its rotation from the frame.
  frame(0.1f);
  expect_near(row(wall.frame, 2), x_axis);
  expect_owner_is(wall.frame);
  EXPECT_EQ(static_cast<als::simple_orientation*>(mocomp)->turn_rate, 0.0f);
  raise(event_id::MOVE_BEGIN);
  frame(0.1f);
  // One open frame turns 9 degrees away from +x, which leaves an x of cos 9 degrees, about 0.988.
  EXPECT_LT(row(wall.frame, 2).x, 0.999f) << "the open window turns the frame";
}

TEST_F(wallsprint_test, WithoutAnInodeItTurnsAndMovesAsTheRelativeOrientation) {
  struct scenario {
    const char* what;
    int32_t instant;
    vector3d desired_forward;
    vector3d delta;
  };
  const scenario rows[] = {
      {"turning while walking", 0, x_axis, {0, 0, 0.1f}},
      {"the instant facing", 1, {-1, 0, 0}, {0.05f, 0.02f, 0.1f}},
      {"the instant facing with nothing to face", 1, y_axis, {0, 0, 0.1f}},
  };
  inodes.reset();  // nobody installs the inode's answers
  for (const scenario& s : rows) {
    SCOPED_TRACE(s.what);
    params().set_int(h("use_instant_facing"), s.instant);
    steady_turn();
    matrix4x4 result[2];
    // Both classes run the same five frames from the same placement; the loop index picks the
    // class and the slot for its result.
    const uint32_t classes[2] = {als::wallsprint_mocomp::mash_class_hash, als::relative_orientation::mash_class_hash};
    for (int c = 0; c < 2; ++c) {
      place(vector3d(0.0f, 0.0f, 0.0f), z_axis);
      use_class(classes[c]);
      set_vector(als_var::DESIRED_FORWARD_VECTOR, s.desired_forward);
      ASSERT_NE(make(), nullptr);
      for (int k = 0; k < 5; ++k) {
        step(s.delta.x, s.delta.y, s.delta.z);
        frame(0.1f);
      }
      result[c] = *owner->world_po;
    }
    // The comparison has no tolerance: without an inode the two classes must do the same
    // arithmetic, not merely end up close.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(result[0].m[r][c], result[1].m[r][c]) << r << c;
  }
}

TEST_F(wallsprint_test, AZeroStepNeitherTurnsTheFrameNorReportsAMove) {
  fake_wall_sprint::inode& wall = inodes->give(owner, z_axis, y_axis, 1);
  steady_turn();
  desire(x_axis, y_axis);
  ASSERT_NE(make(), nullptr);
  // Clears the motion record first, so the check at the end sees only what the zero-length frame
  // reports.
  owner->reset_motion();
  no_root_motion();
  frame(0.0f);
  expect_near(row(wall.frame, 2), z_axis);
  expect_owner_is(wall.frame);
  // A division by the zero step would show up here as an infinity or a NaN.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(owner->world_po->m[r][c]));
  expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(owner->get_motion_record()->active, 0);
}

}  // namespace
}  // namespace mocomp_test
