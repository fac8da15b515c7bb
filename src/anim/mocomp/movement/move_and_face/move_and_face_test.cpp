// Move and face on the mocomp rig: the windows its signal lists bound, their
// countdown on animation time, the desired variables, the four modes of each
// channel and the position and orientation steps.
#include "anim/mocomp/movement/move_and_face/move_and_face.h"

#include <cmath>
#include <new>

#include "anim/als/frame/als_frame_services.h"
#include "anim/als/definition/als_class_names.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/events/event_callback.h"

namespace mocomp_test {
namespace {

// Lists of one signal each, as a windowed class would choose.
const string_hash rotate_begin("ROTATE_BEGIN");
const string_hash rotate_end("ROTATE_END");
const string_hash translate_begin("TRANSLATE_BEGIN");
const string_hash translate_end("TRANSLATE_END");
const string_hash move_end("MOVE_END");
// These arrays have static storage because a signal_list keeps the pointer and not a copy.
const string_hash* const face_start_names[] = {&rotate_begin};
const string_hash* const face_end_names[] = {&rotate_end};
const string_hash* const move_start_names[] = {&translate_begin};
const string_hash* const move_end_names[] = {&translate_end, &move_end};

// Overriding the two set_ functions is enough to get windows, since initialize calls them before
// it measures anything. The class adds no data, so it takes the same room as its base.
class windowed_move_and_face : public als::move_and_face {
 public:
  void set_start_signals() override {
    face_start_signals = {face_start_names, 1};
    move_start_signals = {move_start_names, 1};
  }
  void set_end_signals() override {
    face_end_signals = {face_end_names, 1};
    move_end_signals = {move_end_names, 2};
  }
};

constexpr float pi = 3.14159265f;

class move_and_face_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    // With a duration of one second, signal times and animation times in these tests are also
    // fractions of a cycle.
    use_class(als::move_and_face::mash_class_hash);
    anim.duration = 1.0f;
    anim.frames = 100;
  }
  void TearDown() override {
    // The callback is taken off while the owner still exists, before the rig tears down.
    reached.remove(owner->handle, event_id::ANIM_DEST_REACHED);
    rig::TearDown();
  }
  // The class under test through the factory, or the windowed test class.
  als::move_and_face* make_base() { return watch(make<als::move_and_face>()); }
  // Builds the test class in the rig's buffer by hand, since the factory knows only the base
  // class. The signals must be added and the animation playing before the call, because initialize
  // measures the windows at once.
  als::move_and_face* make_windowed() {
    destroy();
    auto* m = ::new (static_cast<void*>(buffer)) windowed_move_and_face();
    mocomp = m;
    m->initialize(&system, 0);
    m->activate();
    return watch(m);
  }
  // Removes the earlier registration before resetting, so each mocomp starts with a count of zero
  // and a single callback.
  als::move_and_face* watch(als::move_and_face* m) {
    reached.remove(owner->handle, event_id::ANIM_DEST_REACHED);
    reached = {};
    reached.add(owner->handle, event_id::ANIM_DEST_REACHED, event_count_callback, 0);
    return m;
  }
  // One update at the given animation time (seconds, whole cycles counted).
  void at(float seconds) {
    // The time is absolute, so the step that update sees is the difference from the last counted
    // time.
    set_time(seconds);
    frame();
  }

  event_callback_ref reached;
};

// ---- windows ----

TEST_F(move_and_face_test, TheFactoryBuildsItAndItFitsTheBuffer) {
  EXPECT_TRUE(als::motion_compensator_class_built(als::move_and_face::mash_class_hash));
  play();
  als::move_and_face* m = make_base();
  ASSERT_NE(m, nullptr);
  // The size reported through the virtual call must be that of the class itself.
  EXPECT_EQ(m->get_size(), sizeof(als::move_and_face));
  EXPECT_TRUE(m->needs_fresh_instance());
}

TEST_F(move_and_face_test, WithoutSignalsBothWindowsAreOpenToTheEndOfTheCycle) {
  anim.duration = 2.0f;
  play();
  // Starting half a second into a 2-second cycle shows that the fallback end is the time left, 2 -
  // 0.5 = 1.5, and not the whole length.
  set_time(0.5f);
  als::move_and_face* m = make_base();
  EXPECT_EQ(m->face_start_delay, 0.0f);
  EXPECT_EQ(m->move_start_delay, 0.0f);
  EXPECT_NEAR(m->face_time_left, 1.5f, 1e-4f);
  EXPECT_NEAR(m->move_time_left, 1.5f, 1e-4f);
  EXPECT_NEAR(m->move_window_length, 1.5f, 1e-4f);
  EXPECT_NEAR(m->last_anim_time, 0.5f, 1e-4f);
  EXPECT_EQ(m->max_move_speed, 0.0f);
  EXPECT_EQ(m->move_speed, -1.0f);
  EXPECT_EQ(m->turn_speed, -1.0f);
  EXPECT_EQ(m->move_mode_before, als::mocomp_animation);
  EXPECT_EQ(m->face_mode_during, als::mocomp_compensate);
  EXPECT_EQ(m->move_mode_after, als::mocomp_animation);
  EXPECT_EQ(m->use_ik_crawl, 0);
}

TEST_F(move_and_face_test, WindowsOpenAndCloseAtTheEarliestSignalOfTheirLists) {
  add_signal("ROTATE_BEGIN", 0.2f);
  add_signal("ROTATE_END", 0.6f);
  add_signal("MOVE_END", 0.5f);
  add_signal("TRANSLATE_END", 0.7f);  // later than MOVE_END: the earliest wins
  play();
  // The facing window is 0.6 - 0.2 = 0.4 long. For the move channel both end names are present and
  // the scan keeps the smaller time, 0.5, although its name stands second in the list.
  als::move_and_face* m = make_windowed();
  EXPECT_NEAR(m->face_start_delay, 0.2f, 1e-4f);
  EXPECT_NEAR(m->face_time_left, 0.4f, 1e-4f) << "counted from the opening";
  EXPECT_NEAR(m->face_window_length, 0.4f, 1e-4f);
  EXPECT_EQ(m->move_start_delay, 0.0f) << "a start signal the animation lacks opens the window at once";
  EXPECT_NEAR(m->move_time_left, 0.5f, 1e-4f);
}

TEST_F(move_and_face_test, AWindowEndingAtOrBeforeItsStartGetsTheMinimumLength) {
  add_signal("ROTATE_BEGIN", 0.5f);
  add_signal("ROTATE_END", 0.3f);
  play();
  // The end lies 0.2 before the opening, so the subtraction gives -0.2 and the floor replaces it.
  als::move_and_face* m = make_windowed();
  EXPECT_NEAR(m->face_start_delay, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(m->face_time_left, 0.0001f);
  EXPECT_FLOAT_EQ(m->face_window_length, 0.0001f);
}

TEST_F(move_and_face_test, TheUpdateThatOpensAWindowTakesItsOvershootAndItsStepOff) {
  add_signal("ROTATE_BEGIN", 0.05f);
  add_signal("ROTATE_END", 0.5f);
  play();
  als::move_and_face* m = make_windowed();
  ASSERT_NEAR(m->face_time_left, 0.45f, 1e-4f);
  // The step of 0.1 goes 0.05 past the opening, so the time left runs 0.45, 0.40, 0.30.
  at(0.1f);
  EXPECT_EQ(m->face_start_delay, 0.0f);
  EXPECT_NEAR(m->face_time_left, 0.30f, 1e-4f) << "0.05 past the opening and the whole 0.1";
  EXPECT_NEAR(m->last_anim_time, 0.1f, 1e-5f);
}

TEST_F(move_and_face_test, AnUpdateThatDoesNotAdvanceTheAnimationChangesNothing) {
  play();
  als::move_and_face* m = make_base();
  // The animation would carry the owner one unit along +z in an update that is applied, so an
  // unchanged position shows that update returned before root motion.
  step(0.0f, 0.0f, 1.0f);
  const float left = m->move_time_left;
  at(0.00005f);
  EXPECT_EQ(m->last_anim_time, 0.0f);
  EXPECT_EQ(m->move_time_left, left);
  expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
  // The last counted time is still 0, so the difference is again 0.00005 and still too small.
  at(0.00005f);  // a second update in the same frame
  EXPECT_EQ(m->last_anim_time, 0.0f);
  at(0.1f);
  EXPECT_NEAR(m->move_time_left, left - 0.1f, 1e-5f);
  // no destination: the animation moves it
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
  at(0.05f);  // restarted from an earlier time: stalls until it passes 0.1
  EXPECT_NEAR(m->last_anim_time, 0.1f, 1e-5f);
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
}

TEST_F(move_and_face_test, TheClosingUpdateEndsTheWindowAtExactlyZero) {
  add_signal("ROTATE_END", 0.25f);
  add_signal("MOVE_END", 0.25f);
  play();
  als::move_and_face* m = make_windowed();
  at(0.1f);
  at(0.2f);
  at(0.3f);  // d = 0.1 is more than the 0.05 left: the window takes the whole step
  // An exact comparison is right here: the clamp sets the time left equal to the step, and
  // subtracting equal floats gives exactly zero.
  EXPECT_EQ(m->face_time_left, 0.0f);
  EXPECT_EQ(m->move_time_left, 0.0f);
  EXPECT_NEAR(m->face_window_length, 0.25f, 1e-4f) << "never less than the time left";
}

// Times at which the two windows end, and how many arrival events six updates of 0.1 should raise.
struct reached_case {
  const char* name;
  float face_end, move_end;
  uint32_t expected;
};

TEST_F(move_and_face_test, DestinationReachedOnlyWhenBothWindowsCloseOnTheSameUpdate) {
  const reached_case cases[] = {
      {"together", 0.3f, 0.3f, 1},
      {"face earlier", 0.1f, 0.3f, 0},
      {"move earlier", 0.3f, 0.15f, 0},
      {"together within one step", 0.25f, 0.22f, 1},
  };
  // In the last case 0.05 and 0.02 are left after two updates; the third stretches both to its
  // step and closes them together. With the face end at 0.1, that window is already negative when
  // the move window reaches zero, so nothing is raised.
  for (const reached_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The signals of the previous case would otherwise still be found by the scan. No case adds a
    // start signal, so no window opens a second time.
    anim.records.clear();
    add_signal("ROTATE_END", c.face_end);
    add_signal("MOVE_END", c.move_end);
    play();
    make_windowed();
    for (int k = 1; k <= 6; ++k) at(0.1f * static_cast<float>(k));
    EXPECT_EQ(reached.count, c.expected);
  }
}

TEST_F(move_and_face_test, ALoopingAnimationReopensTheWindowEachCycle) {
  anim.loops = true;
  add_signal("ROTATE_BEGIN", 0.1f);
  add_signal("ROTATE_END", 0.3f);
  play();
  als::move_and_face* m = make_windowed();
  int openings = 0;
  bool open = false;
  // The openings fall at 0.1, 1.1 and 2.1 seconds, and the run ends at 2.5.
  for (int k = 1; k <= 50; ++k) {  // 2.5 cycles
    at(0.05f * static_cast<float>(k));
    // The same condition under which phase_mode picks the during mode; counting its rising edges
    // counts the openings.
    const bool now = m->face_start_delay <= 0.0f && m->face_time_left > 0.0f;
    if (now && !open) ++openings;
    open = now;
  }
  EXPECT_EQ(openings, 3);
}

TEST_F(move_and_face_test, WithoutStartSignalsAClosedWindowStaysClosed) {
  anim.loops = true;
  add_signal("ROTATE_END", 0.3f);
  play();
  // The base does not listen for ROTATE_END, so both windows last to the end of the first cycle.
  // Two more cycles pass without a start signal to reopen them.
  als::move_and_face* m = make_base();  // the base's lists are empty
  for (int k = 1; k <= 30; ++k) at(0.1f * static_cast<float>(k));
  EXPECT_LT(m->face_time_left, 0.0f);
  EXPECT_LT(m->move_time_left, 0.0f);
}

// ---- the desired variables ----

TEST_F(move_and_face_test, TheDesiredVariablesAreReadWhenHeld) {
  // An owner away from the origin and facing +x makes the defaults distinguishable from zero
  // vectors and from the identity.
  place(vector3d(1.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
  play();
  als::move_and_face* m = make_base();
  EXPECT_FALSE(m->has_destination);
  EXPECT_FALSE(m->has_desired_forward);
  expect_near(m->destination, vector3d(1.0f, 0.0f, 0.0f));
  // the owner's own forward
  expect_near(m->desired_forward, vector3d(1.0f, 0.0f, 0.0f));
  expect_near(m->desired_up, vector3d(0.0f, 1.0f, 0.0f));
  expect_near(m->start_position, vector3d(1.0f, 0.0f, 0.0f));

  destroy();  // its deactivate clears the desired vectors
  set_vector(als_var::DESIRED_DESTINATION, vector3d(5.0f, 0.0f, 2.0f));
  set_vector(als_var::DESIRED_UP_VECTOR, vector3d(0.0f, 0.0f, 1.0f));
  m = make_base();
  EXPECT_TRUE(m->has_destination);
  // Each variable is read on its own: a destination and an up vector do not set the forward flag.
  EXPECT_FALSE(m->has_desired_forward);
  expect_near(m->destination, vector3d(5.0f, 0.0f, 2.0f));
  expect_near(m->desired_up, vector3d(0.0f, 0.0f, 1.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, -1.0f));
  at(0.1f);  // read again on every update
  EXPECT_TRUE(m->has_desired_forward);
  expect_near(m->desired_forward, vector3d(0.0f, 0.0f, -1.0f));
}

TEST_F(move_and_face_test, DeactivateClearsTheDesiredVectorsInBothBlocks) {
  play();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(5.0f, 0.0f, 0.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  // Values are set on both sides of the latch, so a clear that missed one block would leave
  // something behind.
  latch();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(6.0f, 0.0f, 0.0f));
  set_vector(als_var::DESIRED_UP_VECTOR, vector3d(0.0f, 1.0f, 0.0f));
  set_number(als_var::DESIRED_SPEED, 2.0f);
  make_base();
  destroy();
  for (uint32_t v : {als_var::DESIRED_DESTINATION, als_var::DESIRED_FORWARD_VECTOR, als_var::DESIRED_UP_VECTOR}) {
    EXPECT_FALSE(base.is_variable_set(v)) << v;
    for (const als::variable_block& b : base.blocks) {
      // The same slot arithmetic as clear_vector, to look into each block directly and not only
      // through the layer's lookup.
      const uint32_t slot = v - als::als_first_stored_vector;
      EXPECT_EQ(b.vector_hash_set[slot], 0);
      EXPECT_EQ(b.vectors[slot].x, 0.0f);
    }
  }
  EXPECT_TRUE(base.is_variable_set(als_var::DESIRED_SPEED)) << "only the three vectors";
}

TEST_F(move_and_face_test, AStateEnteredOnRequestKeepsTheDesiredVectors) {
  play();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(5.0f, 0.0f, 0.0f));
  make_base();
  // The flags are set after the mocomp is built because only deactivate looks at how the state was
  // entered.
  base.state_changed = 1;
  base.entered_by_request = 1;
  destroy();
  EXPECT_TRUE(base.is_variable_set(als_var::DESIRED_DESTINATION));
  base.entered_by_request = 0;  // entered by the rules
  // The destination kept by the first half is still set, so the second half checks that the same
  // value now goes away.
  make_base();
  destroy();
  EXPECT_FALSE(base.is_variable_set(als_var::DESIRED_DESTINATION));
}

// ---- the modes ----

struct owner_calls {
  int cancels = 0;
};
// The replacement services are lambdas without captures, so they reach the running test's counter
// through this pointer.
owner_calls* g_owner_calls = nullptr;

// Starts from the installed services and replaces two, leaving the rest to behave as the rig set
// them up.
als_owner_services physical_owner() {
  als_owner_services s = als_owner();
  s.has_physical_interface = [](actor*) { return true; };
  // Only a cancel of all of it counts: a zero direction, forced.
  s.cancel_velocity = [](entity_base*, vector3d d, bool forced) {
    if (forced && d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) ++g_owner_calls->cancels;
    return true;
  };
  return s;
}

class move_and_face_modes : public move_and_face_test {
 protected:
  void SetUp() override {
    move_and_face_test::SetUp();
    g_owner_calls = &calls;
  }
  void TearDown() override {
    // The replacement cancel_velocity dereferences the pointer, so no update may run after this
    // line.
    g_owner_calls = nullptr;
    move_and_face_test::TearDown();
  }
  owner_calls calls;
  // As a member it is in place before SetUp runs and is taken out only after TearDown.
  scoped_install<als_owner_services> physics{als_owner, physical_owner()};
};

struct mode_case {
  int32_t mode;
  vector3d expected;
  int cancels;
};

// Starting from the animated transform, the owner stands at (0, 0, 1) with (4, 0, -1) to go; a
// quarter of that gives (1, 0, 0.75). Hold ends at the origin even though root motion was applied
// first, because the saved transform is put back.
TEST_F(move_and_face_modes, EachPositionModeMovesTheOwnerItsOwnWay) {
  // The window lasts the whole 1-second cycle: an update of 0.25 is a
  // quarter of the way; the animation steps 1 forward (+z).
  const mode_case cases[] = {
      {als::mocomp_hold, vector3d(0.0f, 0.0f, 0.0f), 1},
      {als::mocomp_compensate, vector3d(1.0f, 0.0f, 0.0f), 1},
      {als::mocomp_animation, vector3d(0.0f, 0.0f, 1.0f), 0},
      {als::mocomp_compensate_from_animated, vector3d(1.0f, 0.0f, 0.75f), 1},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.mode);
    destroy();  // before the variables: its deactivate clears them
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_vector(als_var::DESIRED_DESTINATION, vector3d(4.0f, 0.0f, 0.0f));
    play();
    als::move_and_face* m = make_base();
    m->move_mode_during = c.mode;
    step(0.0f, 0.0f, 1.0f);
    // Reset just before the update under test, so the count belongs to that update alone.
    calls.cancels = 0;
    at(0.25f);
    expect_near(position(), c.expected);
    EXPECT_EQ(calls.cancels, c.cancels);
    // no desired forward: the facing follows the animation
    expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f));
  }
}

TEST_F(move_and_face_modes, WithoutADestinationOrWithMovementDisabledTheAnimationMovesIt) {
  play();
  als::move_and_face* m = make_base();
  // A compensating window without a destination falls back to the animation, so the whole root
  // step is taken and the velocity is left alone.
  step(0.0f, 0.0f, 1.0f);
  at(0.25f);
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(calls.cancels, 0);
  m->move_mode_during = als::mocomp_hold;  // hold still holds without a destination
  at(0.5f);
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(calls.cancels, 1);

  destroy();
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  set_vector(als_var::DESIRED_DESTINATION, vector3d(4.0f, 0.0f, 0.0f));
  // This time a destination exists, so only the variable can explain why the owner follows the
  // animation instead of moving to (1, 0, 0).
  set_number(als_var::DISABLE_MOCOMP_MOVEMENT, 1.0f);
  play();
  make_base();
  at(0.25f);
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
}

TEST_F(move_and_face_modes, EachFacingModeTurnsTheOwnerItsOwnWay) {
  // A quarter of the window turns a quarter of the right angle to +x; the
  // animation turns the owner by a tenth of a radian about y.
  const float quarter = pi / 8.0f;
  const float turned = 0.1f;
  struct facing_case {
    int32_t mode;
    float heading;  // about y from +z toward +x
  } cases[] = {
      {als::mocomp_hold, 0.0f},
      {als::mocomp_compensate, quarter},
      {als::mocomp_animation, turned},
      {als::mocomp_compensate_from_animated, turned + (pi / 2.0f - turned) / 4.0f},
  };
  for (const facing_case& c : cases) {
    SCOPED_TRACE(c.mode);
    destroy();  // before the variables: its deactivate clears them
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
    play();
    als::move_and_face* m = make_base();
    m->face_mode_during = c.mode;
    matrix4x4 turn;
    turn.set_from_facing_up(vector3d(std::sin(turned), 0.0f, std::cos(turned)), vector3d(0.0f, 1.0f, 0.0f),
                            vector3d(0.0f, 0.0f, 0.0f));
    root_delta(turn);
    at(0.25f);
    expect_near(forward(), vector3d(std::sin(c.heading), 0.0f, std::cos(c.heading)), 2e-3f);
    expect_near(up(), vector3d(0.0f, 1.0f, 0.0f));
    // With no destination the position follows the animation, whose delta here only turns.
    expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
  }
}

TEST_F(move_and_face_modes, WithFacingDisabledTheAnimationTurnsIt) {
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  set_number(als_var::DISABLE_MOCOMP_FACING, 1.0f);
  play();
  make_base();
  no_root_motion();
  at(0.25f);
  expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f));
  set_number(als_var::DISABLE_MOCOMP_FACING, 0.0f);
  at(0.5f);
  // The window kept running while facing was disabled: 0.75 is left and the step is 0.25, which
  // makes a third of the right angle, or 30 degrees.
  const float a = (pi / 2.0f) / 3.0f;  // a third of the remaining window
  expect_near(forward(), vector3d(std::sin(a), 0.0f, std::cos(a)), 2e-3f);
}

// ---- the steps ----

class move_and_face_steps : public move_and_face_test {
 protected:
  void SetUp() override {
    move_and_face_test::SetUp();
    play();
    m = make_base();
  }
  matrix4x4 at_origin_facing(const vector3d& facing, const vector3d& up_axis = vector3d(0.0f, 1.0f, 0.0f)) {
    matrix4x4 po;
    po.set_from_facing_up(facing, up_axis, vector3d(0.0f, 0.0f, 0.0f));
    return po;
  }
  als::move_and_face* m = nullptr;
};

// A max_move_speed or move_speed taken from the initialize defaults, 0 and -1, switches that limit
// off for the case.
struct position_case {
  const char* name;
  float max_move_speed, move_speed;
  vector3d destination;
  float dt, fraction;
  vector3d expected;
};

// The constant-speed case passes a fraction of 0.01, which alone would give 0.1, so the expected
// 0.5 can only come from 5 times 0.1. Near the goal the same 0.5 exceeds the 0.2 to go, and half
// of 0.2 is taken.
TEST_F(move_and_face_steps, PositionStepsCoverTheFractionWithinTheCaps) {
  const position_case cases[] = {
      {"the fraction of the way", 0.0f, -1.0f, vector3d(0.0f, 0.0f, 10.0f), 0.1f, 0.3f, vector3d(0.0f, 0.0f, 3.0f)},
      {"capped at 25 per second", 25.0f, -1.0f, vector3d(0.0f, 0.0f, 10.0f), 0.1f, 1.0f,
       vector3d(0.0f, 0.0f, 2.5f)},
      {"a cap of 0.0001 is no cap", 0.0001f, -1.0f, vector3d(0.0f, 0.0f, 10.0f), 0.1f, 1.0f,
       vector3d(0.0f, 0.0f, 10.0f)},
      {"constant speed while it does not overshoot", 0.0f, 5.0f, vector3d(0.0f, 0.0f, 10.0f), 0.1f, 0.01f,
       vector3d(0.0f, 0.0f, 0.5f)},
      {"constant speed that would overshoot: the fraction", 0.0f, 5.0f, vector3d(0.0f, 0.0f, 0.2f), 0.1f, 0.5f,
       vector3d(0.0f, 0.0f, 0.1f)},
      {"already there", 25.0f, -1.0f, vector3d(0.0f, 0.0f, 0.0f), 0.1f, 1.0f, vector3d(0.0f, 0.0f, 0.0f)},
  };
  const matrix4x4 po = at_origin_facing(vector3d(0.0f, 0.0f, 1.0f));
  for (const position_case& c : cases) {
    SCOPED_TRACE(c.name);
    m->max_move_speed = c.max_move_speed;
    m->move_speed = c.move_speed;
    m->destination = c.destination;
    vector3d out;
    // The function must return the very object it filled, not a copy or a temporary.
    EXPECT_EQ(&m->step_position(out, c.dt, c.fraction, po), &out);
    expect_near(out, c.expected, 1e-6f);
  }
}

TEST_F(move_and_face_steps, AltLinearKeepsTheUnusedShareOfTheWholeWayToGo) {
  params().set_int(h("use_alt_linear"), 1);
  m->start_position = vector3d(0.0f, 0.0f, 0.0f);
  m->destination = vector3d(0.0f, 0.0f, 8.0f);
  const matrix4x4 po = at_origin_facing(vector3d(0.0f, 0.0f, 1.0f));
  vector3d out;
  // The whole way is 8 and three quarters of it are unused, so the point lies 6 before the
  // destination, at z = 2.
  m->step_position(out, 0.1f, 0.25f, po);
  // 6 short of the destination
  expect_near(out, vector3d(0.0f, 0.0f, 2.0f));
  m->max_move_speed = 10.0f;  // 1 per step of 0.1
  m->step_position(out, 0.1f, 0.25f, po);
  expect_near(out, vector3d(0.0f, 0.0f, 1.0f));
  // From off the line: back along the current approach.
  matrix4x4 aside = po;
  aside.m[3][0] = 6.0f;
  aside.m[3][2] = 8.0f;
  m->max_move_speed = 0.0f;
  m->step_position(out, 0.1f, 0.5f, aside);
  expect_near(out, vector3d(4.0f, 0.0f, 8.0f));
}

struct heading_case {
  const char* name;
  float desired;  // heading of the desired forward, about y from +z toward +x
  float fraction;
  int32_t turn_direction;
  float max_turn_rate;
  float expected;
};

// For the long way the angle to the left is 2 pi - 1, about 5.283, and half of it ends at a
// heading of -2.642, which is 0.5 - pi. The capped case turns 2 times 0.1 = 0.2. Straight behind,
// the computed angle may come out with either sign, so the two last cases rely on the forced
// direction.
TEST_F(move_and_face_steps, HeadingStepsTurnTowardTheDesiredForward) {
  const heading_case cases[] = {
      {"a difference of 0.01 stays", 0.0099f, 1.0f, 0, 0.0f, 0.0f},
      {"a larger one is corrected", 0.02f, 1.0f, 0, 0.0f, 0.02f},
      {"the fraction of it", 1.0f, 0.5f, 0, 0.0f, 0.5f},
      {"to the other side", -1.0f, 0.25f, 0, 0.0f, -0.25f},
      {"capped", 1.0f, 1.0f, 0, 2.0f, 0.2f},
      {"-1 takes the left, the long way", 1.0f, 0.5f, -1, 0.0f, 0.5f - pi},
      {"1 keeps the right", 1.0f, 0.5f, 1, 0.0f, 0.5f},
      {"1 turns toward +x from straight behind", pi, 0.5f, 1, 0.0f, pi / 2.0f},
      {"-1 turns toward -x from straight behind", pi, 0.5f, -1, 0.0f, -pi / 2.0f},
  };
  const matrix4x4 po = at_origin_facing(vector3d(0.0f, 0.0f, 1.0f));
  for (const heading_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every case, since the parameter and the mocomp are shared by the whole table.
    params().set_int(h("turn_direction"), c.turn_direction);
    m->max_turn_rate = c.max_turn_rate;
    m->desired_forward = vector3d(std::sin(c.desired), 0.0f, std::cos(c.desired));
    m->desired_up = vector3d(0.0f, 1.0f, 0.0f);
    matrix4x4 out;
    m->step_orientation(out, 0.1f, c.fraction, po);
    expect_near(vector3d(out.m[2][0], out.m[2][1], out.m[2][2]),
                vector3d(std::sin(c.expected), 0.0f, std::cos(c.expected)), 2e-3f);
    expect_near(vector3d(out.m[1][0], out.m[1][1], out.m[1][2]), vector3d(0.0f, 1.0f, 0.0f), 1e-5f);
  }
}

TEST_F(move_and_face_steps, TheUpTiltsTowardTheDesiredUp) {
  const matrix4x4 po = at_origin_facing(vector3d(0.0f, 0.0f, 1.0f));
  m->desired_forward = vector3d(0.0f, 0.0f, 1.0f);
  m->desired_up = vector3d(3.0f, 0.0f, 0.0f);  // need not be unit
  matrix4x4 out;
  m->step_orientation(out, 0.1f, 0.5f, po);
  // Half of the right angle is 45 degrees, which leaves equal parts of y and x. The tilt runs
  // about the z axis, so the forward does not move and no heading step follows.
  const float s = std::sqrt(0.5f);
  expect_near(vector3d(out.m[1][0], out.m[1][1], out.m[1][2]), vector3d(s, s, 0.0f), 2e-3f);
  expect_near(vector3d(out.m[2][0], out.m[2][1], out.m[2][2]), vector3d(0.0f, 0.0f, 1.0f), 2e-3f);

  // A constant tilt speed: 90 degrees per second is pi/20 per 0.1.
  m->turn_speed = pi / 2.0f;
  // The fraction of 1 would finish the tilt at once; the constant speed wins because its step is
  // smaller than the angle to go.
  m->step_orientation(out, 0.1f, 1.0f, po);
  const float a = pi / 20.0f;
  expect_near(vector3d(out.m[1][0], out.m[1][1], out.m[1][2]), vector3d(std::sin(a), std::cos(a), 0.0f), 2e-3f);

  // Up already along the desired up: only the heading runs; a zero up
  // leaves the orientation as it was.
  m->turn_speed = -1.0f;
  m->desired_up = vector3d(0.0f, 1.0f, 0.0f);
  m->desired_forward = vector3d(1.0f, 0.0f, 0.0f);
  m->step_orientation(out, 0.1f, 1.0f, po);
  expect_near(vector3d(out.m[2][0], out.m[2][1], out.m[2][2]), vector3d(1.0f, 0.0f, 0.0f), 2e-3f);
  expect_near(vector3d(out.m[1][0], out.m[1][1], out.m[1][2]), vector3d(0.0f, 1.0f, 0.0f), 1e-5f);
  m->desired_up = vector3d(0.0f, 0.0f, 0.0f);
  m->step_orientation(out, 0.1f, 1.0f, po);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.m[r][k], po.m[r][k]);
}

TEST_F(move_and_face_steps, ADesiredForwardAlongTheUpLeavesTheHeading) {
  const matrix4x4 po = at_origin_facing(vector3d(0.0f, 0.0f, 1.0f));
  m->desired_up = vector3d(0.0f, 1.0f, 0.0f);
  m->desired_forward = vector3d(0.0f, 1.0f, 0.0f);
  matrix4x4 out;
  // The desired forward has no part across the up axis, so there is no heading to turn to, even
  // with the full fraction.
  m->step_orientation(out, 0.1f, 1.0f, po);
  expect_near(vector3d(out.m[2][0], out.m[2][1], out.m[2][2]), vector3d(0.0f, 0.0f, 1.0f), 1e-6f);
}

// ---- end to end on the rig's animation time ----

TEST_F(move_and_face_test, ArrivesAndFacesAsTheWindowsCloseAndReportsTheDisplacement) {
  anim.duration = 2.0f;
  add_signal("ROTATE_END", 0.95f);
  add_signal("MOVE_END", 0.95f);
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  set_vector(als_var::DESIRED_DESTINATION, vector3d(2.0f, 0.0f, 1.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  play();
  make_windowed();
  step(0.0f, 0.0f, 0.1f);  // the animation walks forward too
  // Empties the motion record so that it holds the next update only.
  owner->reset_motion();
  at(0.1f);
  const motion_record* r = owner->get_motion_record();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->active);
  // The owner started at the origin, so its displacement equals its position. The duration is the
  // step in animation time.
  expect_near(po_position(r->delta), position());
  EXPECT_FLOAT_EQ(r->duration, 0.1f);
  for (int k = 2; k <= 9; ++k) at(0.1f * static_cast<float>(k));
  EXPECT_EQ(reached.count, 0u);
  // After nine updates 0.05 of each window is left; the step of 0.1 closes both at once and raises
  // the event.
  at(1.0f);  // more than the 0.05 left: the whole remaining correction
  expect_near(position(), vector3d(2.0f, 0.0f, 1.0f), 1e-4f);
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f), 2e-3f);
  EXPECT_EQ(reached.count, 1u);
  // The root step of 0.1 is forward in the owner's own frame, and the owner now faces +x, so x
  // grows from 2 to 2.1. The times left are negative, so no second event follows.
  at(1.1f);  // after the windows: the animation alone
  expect_near(position(), vector3d(2.1f, 0.0f, 1.0f), 2e-3f);
  EXPECT_EQ(reached.count, 1u);
}

TEST_F(move_and_face_test, AFirstHitOnATargetOverheadTurnsTheOwnerToItsHorizontalDirection) {
  play();
  make_base();
  no_root_motion();
  set_number(als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME, 1.0f);
  // The direction is a unit vector with 0.95 along the up axis, above the 0.9 limit. Without that
  // part (0.312, 0, 0) remains, which normalizes to +x.
  const float c = 0.95f, s = std::sqrt(1.0f - 0.95f * 0.95f);
  set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d(s, c, 0.0f));
  at(0.1f);
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f), 1e-4f);
  expect_near(up(), vector3d(0.0f, 1.0f, 0.0f), 1e-4f);
}

TEST_F(move_and_face_test, TheCrawlHandOffBeginsAndEndsWithTheMocomp) {
  params().set_int(h("use_ik_crawl"), 1);
  // A quarter of the 4 units is the same result as without the crawl, which shows that a refused
  // frame goes through the ordinary placement.
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 4.0f));
  play();
  als::move_and_face* m = make_base();
  EXPECT_EQ(m->use_ik_crawl, 1);
  // Until the crawl IK finds surfaces it refuses every frame and the mocomp
  // places the owner itself.
  at(0.25f);
  expect_near(position(), vector3d(0.0f, 0.0f, 1.0f));
}

}  // namespace
}  // namespace mocomp_test
