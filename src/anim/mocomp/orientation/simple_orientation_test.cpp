// The simple orientation on the mocomp rig: the movement window its signals
// open and close, the turn step with its thresholds and forced directions,
// the turn rate in its ramp-up and accel/decel modes, the desired facing and
// up, the instant facing, and the family's classes in the factory.
#include "anim/mocomp/orientation/simple_orientation.h"

#include <cmath>
#include <cstring>

#include "anim/mocomp/movement/flight_mocomp.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/orientation/simple_orientation_on_foot.h"
#include "anim/mocomp/orientation/strict_simple_orientation.h"
#include "entity/interface_tables/entity_interface_table.h"

namespace mocomp_test {
namespace {

using als::simple_orientation;

// Radians in one degree. Tables and expectations are written in degrees and converted with this.
constexpr float degree = 0.017453292f;
// The frame length behind the expected numbers: 720 degrees a second is 24 degrees a frame, and 90
// a second is 3.
constexpr float dt = 1.0f / 30.0f;

// Unit facing in the ground plane, with the same convention as the fixture's heading(): 0 is +z,
// 90 is +x, and negative angles lean toward -x.
vector3d at_heading(float degrees) { return vector3d(std::sin(degrees * degree), 0.0f, std::cos(degrees * degree)); }

// Fixture whose tests set parameters, variables and root motion first, then build the orientation,
// then run frames. The order matters for the switches, which activate reads once, so a switch
// changed after make_orientation would not be seen.
class orientation_rig : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(simple_orientation::mash_class_hash);
  }
  simple_orientation* make_orientation() { return make<simple_orientation>(); }
  // The owner's heading in degrees, from +z toward +x.
  float heading() const { return std::atan2(forward().x, forward().z) / degree; }
  // What the owner reported since the last reset, and the reset.
  vector3d displacement() const { return po_position(owner->get_motion_record()->delta); }
  void reset_motion() { owner->reset_motion(); }
  void face(float degrees) { set_vector(als_var::DESIRED_FORWARD_VECTOR, at_heading(degrees)); }
  // Every variable unset, every parameter gone.
  void clear_variables() {
    // Only the marks that say a value is held are zeroed. The stored values stay behind them,
    // which is enough for the next row to start with nothing held.
    for (als::variable_block& b : base.blocks) {
      std::memset(b.number_set, 0, sizeof b.number_set);
      std::memset(b.vector_hash_set, 0, sizeof b.vector_hash_set);
    }
  }
  void clear_params() { params().release(); }
  // A full turn rate from the first frame (no ramp).
  void no_ramp() { params().set_float(h("turn_accel_time"), 0.0f); }
};

// ---- the family ----

TEST(orientation_family, TheThreeClassesAreBuiltByTheirHashesWithTheirAncestors) {
  // The sizes 68 and 76 repeat the static_asserts of the two headers, here checked through the
  // virtual get_size.
  struct row {
    const char* name;
    uint32_t size;
  } rows[] = {{"als::simple_orientation", 68}, {"als::simple_orientation_on_foot", 76},
              {"als::strict_simple_orientation", 72}};
  alignas(16) unsigned char memory[als::motion_compensator_buffer_size];
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t hash = h(r.name);
    // The fill byte is nonzero, so a field the constructor forgets shows up in the checks below
    // instead of passing as a lucky zero.
    std::memset(memory, 0xCD, sizeof memory);
    als::motion_compensator* m = als::construct_motion_compensator(hash, memory, sizeof memory);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_class_hash(), hash);
    EXPECT_EQ(m->get_size(), r.size);
    // A class does not count as its own ancestor. That is why the simple_orientation check below
    // expects true just for the two subclasses, and why the on-foot hash gives false even for the
    // on-foot class itself.
    EXPECT_FALSE(m->derives_from(hash));
    EXPECT_TRUE(m->derives_from(h("als::motion_compensator")));
    EXPECT_TRUE(m->derives_from(h("mash_virtual_base")));
    EXPECT_EQ(m->derives_from(simple_orientation::mash_class_hash), hash != simple_orientation::mash_class_hash);
    EXPECT_FALSE(m->derives_from(h("als::simple_orientation_on_foot")));
    EXPECT_FALSE(m->needs_fresh_instance());
    auto* s = static_cast<simple_orientation*>(m);
    // The constructor clears the window bounds along with the flags.
    EXPECT_EQ(s->window_start, 0.0f);
    EXPECT_EQ(s->window_end, 0.0f);
    // The bitwise or of the six flag bytes is zero only if each of them is zero.
    EXPECT_EQ(s->turning | s->use_movement_window | s->in_movement_window | s->use_accel_decel_mode |
                  s->use_instant_facing | s->ramp_window_open,
              0);
    // The object lives in the local buffer, so its destructor is called by hand and nothing is
    // deleted. The buffer is then filled again for the next class.
    m->~motion_compensator();
  }
  // The loop sees just the base's fields, so the members that the two subclasses add are checked
  // here on fresh instances.
  auto* strict = static_cast<als::strict_simple_orientation*>(
      als::construct_motion_compensator(h("als::strict_simple_orientation"), memory, sizeof memory));
  EXPECT_EQ(strict->rotating, 0);
  strict->~strict_simple_orientation();
  auto* foot = static_cast<als::simple_orientation_on_foot*>(
      als::construct_motion_compensator(h("als::simple_orientation_on_foot"), memory, sizeof memory));
  EXPECT_EQ(foot->lock_foot, -1);
  EXPECT_EQ(foot->r_foot_index, als::mocomp_no_member);
  foot->~simple_orientation_on_foot();
}

TEST_F(orientation_rig, TheLogicSystemBuildsItByItsStateAndKeepsItForAStateOfTheSameClass) {
  // With no ramp the first step already runs at 720 degrees a second, so the two steps land on 24
  // and 48. The target of 170 is far enough away that neither step reaches it.
  no_ramp();
  face(170.0f);
  no_root_motion();
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::created);
  auto* m = static_cast<simple_orientation*>(system.get_motion_compensator());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->get_class_hash(), simple_orientation::mash_class_hash);
  system.run_motion_compensator_now(als::mocomp_biped_start_step);
  EXPECT_NEAR(heading(), 24.0f, 1e-3f);
  raise(event_id::MOVE_BEGIN);
  EXPECT_EQ(m->move_begin_ref.count, 1u);
  // The same class again: only activate runs, the turn carries over.
  ASSERT_EQ(system.keep_or_replace_motion_compensator(&state, 0), als::mocomp_choice::kept);
  EXPECT_EQ(system.get_motion_compensator(), m);
  // The count from before the state change is gone, so a signal raised under the old state cannot
  // open a window in the new one. The turn and its rate survive, which the next step shows by
  // going straight on to 48.
  EXPECT_EQ(m->move_begin_ref.count, 0u);
  EXPECT_TRUE(m->turning);
  EXPECT_NEAR(m->turn_rate, 720.0f * degree, 1e-4f);
  system.run_motion_compensator_now(als::mocomp_biped_start_step);
  EXPECT_NEAR(heading(), 48.0f, 1e-3f);
  system.destroy_motion_compensator();
  EXPECT_EQ(system.get_motion_compensator(), nullptr);
  raise(event_id::MOVE_BEGIN);  // no callback of the destroyed instance is left to count
}

// ---- signals and the window ----

TEST_F(orientation_rig, TheFourSignalsAreCountedOnTheOwnerUntilDeactivate) {
  simple_orientation* m = make_orientation();
  raise(event_id::MOVE_BEGIN);
  raise(event_id::MOVE_END);
  raise(event_id::MOVE_END);
  raise(event_id::ROTATE_BEGIN);
  EXPECT_EQ(m->move_begin_ref.count, 1u);
  EXPECT_EQ(m->move_end_ref.count, 2u);
  EXPECT_EQ(m->rotate_begin_ref.count, 1u);
  EXPECT_EQ(m->rotate_end_ref.count, 0u);
  m->activate();  // a new state: the counts start again
  EXPECT_EQ(m->move_end_ref.count, 0u);
  raise(event_id::ROTATE_END);
  EXPECT_EQ(m->rotate_end_ref.count, 1u);
  m->deactivate();
  // The or of the four ids is zero only when every callback has been removed.
  EXPECT_EQ(m->move_begin_ref.callback_id | m->move_end_ref.callback_id | m->rotate_begin_ref.callback_id |
                m->rotate_end_ref.callback_id,
            0u);
  // Deactivate leaves the count itself at 1. A callback still registered would raise it to 2 here.
  raise(event_id::ROTATE_END);
  EXPECT_EQ(m->rotate_end_ref.count, 1u) << "no callback left to count";
  m->initialize(&system, 0);  // so the rig's deactivate has something to remove
}

TEST_F(orientation_rig, TheMovementWindowGatesTheTurnButNeverTheRootMotion) {
  // Each row raises its signals before a single frame. With a BEGIN and an END counted in the same
  // frame the window ends up closed, also when the two are of different kinds, as in the last row.
  struct row {
    const char* what;
    int use_window;
    std::vector<uint32_t> signals;
    bool turns;
  } rows[] = {
      {"no window asked", 0, {}, true},
      {"no BEGIN yet", 1, {}, false},
      {"MOVE_BEGIN", 1, {event_id::MOVE_BEGIN}, true},
      {"ROTATE_BEGIN", 1, {event_id::ROTATE_BEGIN}, true},
      {"BEGIN and END in one frame", 1, {event_id::MOVE_BEGIN, event_id::MOVE_END}, false},
      {"MOVE_BEGIN then ROTATE_END", 1, {event_id::MOVE_BEGIN, event_id::ROTATE_END}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    params().set_int(h("use_movement_window"), r.use_window);
    face(90.0f);
    // The animation steps 0.1 along the owner's facing in every row, so a closed window can be
    // told apart from an update that does nothing.
    step(0.0f, 0.0f, 0.1f);
    simple_orientation* m = make_orientation();
    for (uint32_t s : r.signals) raise(s);
    // Clears what the owner has reported so far, so the displacement read below belongs to this
    // one frame.
    reset_motion();
    frame();
    EXPECT_EQ(heading() != 0.0f, r.turns) << heading();
    EXPECT_EQ(m->turning != 0, r.turns);
    // Without a turn the facing is still +z, so the root step lands exactly on (0, 0, 0.1) and the
    // rate is reset rather than kept.
    if (!r.turns) {
      EXPECT_EQ(m->turn_rate, 0.0f);
      expect_near(position(), vector3d(0, 0, 0.1f));
    }
    // The root motion moved the owner by 0.1 along its (new) facing, and
    // that is what it reported.
    expect_near(displacement(), v3_sub(position(), vector3d(0, 0, 0)));
    // The turn is about the origin and adds no movement of its own, so the length is 0.1 whichever
    // way the owner ended up facing.
    EXPECT_NEAR(displacement().length(), 0.1f, 1e-5f);
    // The update consumes the counts, so a signal acts on one frame and is not seen again by the
    // next.
    EXPECT_EQ(m->move_begin_ref.count | m->move_end_ref.count | m->rotate_begin_ref.count | m->rotate_end_ref.count,
              0u);
  }
}

TEST_F(orientation_rig, TheWindowRunsToTheEndSignalOfItsBeginElseTheOtherElseTheAnimationsLength) {
  // The first two rows hold the same signals and differ in the BEGIN, which picks its own END even
  // when the other comes earlier. In the last row the time is 1.5 of a 2 second loop and the END
  // sits at 0.5: 0.5 to the loop's end plus 0.5 after it is 1.0 ahead, so the window closes at
  // 2.5, beyond the animation's length.
  struct row {
    const char* what;
    uint32_t begin;
    std::vector<std::pair<const char*, float>> signals;
    bool loops;
    float start;
    float window_end;
  } rows[] = {
      {"MOVE_BEGIN to MOVE_END", event_id::MOVE_BEGIN, {{"MOVE_END", 1.5f}, {"ROTATE_END", 1.0f}}, false, 0.5f, 1.5f},
      {"ROTATE_BEGIN to ROTATE_END", event_id::ROTATE_BEGIN, {{"MOVE_END", 1.5f}, {"ROTATE_END", 1.0f}}, false, 0.5f,
       1.0f},
      {"MOVE_BEGIN, only a ROTATE_END", event_id::MOVE_BEGIN, {{"ROTATE_END", 1.2f}}, false, 0.5f, 1.2f},
      {"no end signal", event_id::MOVE_BEGIN, {}, false, 0.5f, 2.0f},
      {"the END in the next loop", event_id::MOVE_BEGIN, {{"MOVE_END", 0.5f}}, true, 1.5f, 2.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts from an empty animation, so the signals of the row before cannot serve as this row's
    // end.
    anim = {};
    anim.duration = 2.0f;
    anim.loops = r.loops;
    for (const auto& s : r.signals) add_signal(s.first, s.second);
    play();
    set_time(r.start);
    params().set_int(h("use_movement_window"), 1);
    no_root_motion();
    simple_orientation* m = make_orientation();
    raise(r.begin);
    frame();
    EXPECT_EQ(m->in_movement_window, 1);
    EXPECT_NEAR(m->window_start, r.start, 1e-4f);
    EXPECT_NEAR(m->window_end, r.window_end, 0.02f);
  }
}

// ---- the turn step ----

TEST_F(orientation_rig, AnOwnerWithinTheThresholdsDoesNotStartTurning) {
  // The thresholds are cosines: 0.99 is about 8.1 degrees and the hero's 0.9999 about 0.8. The
  // rows sit on either side of each.
  struct row {
    bool hero;
    float degrees;  // desired heading
    bool turns;
  } rows[] = {
      {false, 7.0f, false},  // cos 0.9925 > 0.99
      {false, 9.0f, true},   // cos 0.9877
      {false, 1.0f, false},
      {true, 1.0f, true},    // cos 0.99985 < 0.9999
      {true, 0.5f, false},   // cos 0.99996
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hero << " " << r.degrees);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    owner->set_hero(r.hero);
    face(r.degrees);
    no_root_motion();
    simple_orientation* m = make_orientation();
    EXPECT_FLOAT_EQ(m->get_facing_threshold(), r.hero ? 0.9999f : 0.99f);
    EXPECT_FLOAT_EQ(m->get_up_threshold(), m->get_facing_threshold());
    frame();
    // A small turn can finish inside the frame and clear turning again, as the hero's 1 degree
    // does, so a changed heading also counts as having turned.
    EXPECT_EQ(m->turning != 0 || heading() != 0.0f, r.turns);
    if (!r.turns) {
      EXPECT_EQ(m->turn_rate, 0.0f);
    }
  }
  owner->set_hero(false);
}

TEST_F(orientation_rig, AnUpOutsideItsThresholdTurnsAnAlignedFacing) {
  // The asked up leans 20 degrees toward +x. Its cosine is 0.94, below the 0.99 threshold, while
  // +z stays square to it, so the facing alone would not start a turn.
  set_vector(als_var::DESIRED_UP_VECTOR, vector3d(std::sin(20 * degree), std::cos(20 * degree), 0.0f));
  no_root_motion();
  make_orientation();
  frame();
  // The facing was aligned: the step is the whole (zero) angle and the up
  // comes to the desired up in it.
  expect_near(up(), vector3d(std::sin(20 * degree), std::cos(20 * degree), 0.0f));
  // The cosine clamp leaves a step of at most 0.0015 radians.
  expect_near(forward(), vector3d(0, 0, 1), 2e-3f);
}

TEST_F(orientation_rig, OnceTurningItKeepsTurningPastTheThresholdAndLandsOnTheFacing) {
  // After 32 frames the heading is 85.333, after 33 it is 88, and frame 34 takes the remaining 2
  // degrees. The alignment threshold therefore decides whether a turn starts, not when it ends.
  set_number(als_var::TURN_RATE, 80.0f);  // 2 2/3 degrees a frame
  no_ramp();
  face(90.0f);
  no_root_motion();
  simple_orientation* m = make_orientation();
  int frames = 0;
  do {
    frame();
    ++frames;
    if (frames == 32) {
      EXPECT_NEAR(heading(), 85.333f, 1e-2f) << "4.7 degrees short: inside the threshold, still turning";
      EXPECT_TRUE(m->turning);
    }
  } while (m->turning && frames < 40);
  EXPECT_EQ(frames, 34) << "the last step is the 2 degrees left";
  expect_near(forward(), vector3d(1, 0, 0), 1e-4f);
  // The shortened last step does not lower the rate: turn_rate still holds the full 80 degrees a
  // second. It drops to zero in the next frame, when no turn runs.
  EXPECT_NEAR(m->turn_rate, 80.0f * degree, 1e-5f);
  frame();  // aligned now: no turn, the rate drops
  EXPECT_EQ(m->turn_rate, 0.0f);
  expect_near(forward(), vector3d(1, 0, 0), 1e-4f);
}

TEST_F(orientation_rig, TurnDirectionForcesTheSenseOfTheTurn) {
  // Zero takes the shorter way, -1 makes the heading fall and 1 makes it rise. A forced turn
  // against the shorter way has 350 degrees to go and takes a full step of 24. Where the way is
  // just 10 degrees, the step is cut to 10 and lands on the target.
  struct row {
    int direction;
    float desired;   // degrees, +X side positive
    float expected;  // heading after one frame at 720 degrees a second (24 a frame)
  } rows[] = {
      {0, 10.0f, 10.0f},    {0, -10.0f, -10.0f},  {-1, 10.0f, -24.0f},  // the long way round
      {-1, -10.0f, -10.0f}, {1, -10.0f, 24.0f},   {1, 10.0f, 10.0f},    {2, 10.0f, 10.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.direction << " " << r.desired);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    params().set_int(h("turn_direction"), r.direction);
    no_ramp();
    face(r.desired);
    no_root_motion();
    make_orientation();
    frame();
    EXPECT_NEAR(heading(), r.expected, 1e-3f);
  }
}

TEST_F(orientation_rig, TheLongWayRoundTakesNearlyAFullTurn) {
  // The way is 360 - 10 = 350 degrees, so 116 full steps of 3 cover 348 and step 117 takes the
  // last 2. Until 170 degrees are done the shorter way still points back, so the forced sense has
  // to hold from frame to frame.
  params().set_int(h("turn_direction"), -1);
  set_number(als_var::TURN_RATE, 90.0f);
  no_ramp();
  face(10.0f);
  no_root_motion();
  simple_orientation* m = make_orientation();
  int frames = 0;
  while (frames < 200) {
    frame();
    ++frames;
    if (!m->turning) break;
  }
  EXPECT_EQ(frames, 117) << "350 degrees at 3 a frame";
  EXPECT_NEAR(heading(), 10.0f, 1e-3f);
}

// ---- the turn rate ----

TEST_F(orientation_rig, TheTurnRateComesFromTheParameterTheVariableOr720) {
  // The multiplier's sign is dropped: 90 times -2 gives 180. It also scales the parameter: 60
  // times 0.5 gives 30, although the variable holds 90.
  struct row {
    const char* what;
    float turn_rate_var;   // < -100: not held
    float multiplier;      // < -100: not held
    float turn_rate_param; // < 0: not set
    float degrees_per_second;
  } rows[] = {
      {"nothing held", -1000, -1000, -1, 720},
      {"TURN_RATE 0 means 720", 0, -1000, -1, 720},
      {"TURN_RATE 90", 90, -1000, -1, 90},
      {"the multiplier's magnitude", 90, -2, -1, 180},
      {"the parameter over the variable", 90, -1000, 45, 45},
      {"the parameter with the multiplier", 90, 0.5f, 60, 30},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    // Parameters and variables are cleared for each row, since a rate or multiplier left from the
    // row before would change the result.
    clear_params();
    clear_variables();
    no_ramp();
    if (r.turn_rate_var > -100) set_number(als_var::TURN_RATE, r.turn_rate_var);
    if (r.multiplier > -100) set_number(als_var::TURN_RATE_MULTIPLIER, r.multiplier);
    if (r.turn_rate_param >= 0) params().set_float(h("turn_rate"), r.turn_rate_param);
    // Far enough that even the fastest row, 24 degrees in the frame, is not cut short at the
    // target. The heading then measures the rate directly.
    face(120.0f);
    no_root_motion();
    simple_orientation* m = make_orientation();
    frame();
    EXPECT_NEAR(m->turn_rate, r.degrees_per_second * degree, 1e-4f);
    EXPECT_NEAR(heading(), r.degrees_per_second * dt, 1e-3f);
  }
}

TEST_F(orientation_rig, TheRateRampsUpOverTheAccelerationTimeExceptForAMissionTrackedOwner) {
  // Each frame adds the target rate times the frame time over the acceleration time: 90 / 30 /
  // 0.25 is 12 degrees a second, with 0.5 seconds it is 6, and with the variable's magnitude of 1
  // second it is 3.
  struct row {
    const char* what;
    float accel_var;    // < -100: not held
    float accel_param;  // < 0: not set
    bool hero;
    float first, second;  // rate after one and two frames, degrees a second (R = 90)
  } rows[] = {
      {"default quarter second", -1000, -1, false, 12, 24},
      {"the parameter", -1000, 0.5f, false, 6, 12},
      {"the variable's magnitude over the parameter", -1.0f, 0.5f, false, 3, 6},
      {"a time of 0.01 or less: at once", -1000, 0.01f, false, 90, 90},
      {"mission tracked: at once", -1000, -1, true, 90, 90},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    clear_params();
    clear_variables();
    owner->set_hero(r.hero);
    set_number(als_var::TURN_RATE, 90.0f);
    if (r.accel_var > -100) set_number(als_var::TURN_RATE_ACCEL_TIME, r.accel_var);
    if (r.accel_param >= 0) params().set_float(h("turn_accel_time"), r.accel_param);
    face(170.0f);
    no_root_motion();
    simple_orientation* m = make_orientation();
    frame();
    EXPECT_NEAR(m->turn_rate, r.first * degree, 1e-4f);
    frame();
    EXPECT_NEAR(m->turn_rate, r.second * degree, 1e-4f);
    // Each step uses the rate just raised, not the one from before the frame. For the default row
    // that is (12 + 24) / 30 = 1.2 degrees.
    EXPECT_NEAR(heading(), (r.first + r.second) * dt, 1e-3f);
  }
  owner->set_hero(false);
}

TEST_F(orientation_rig, ARateAboveTheTargetIsKeptInRampUpMode) {
  set_number(als_var::TURN_RATE, 90.0f);
  face(170.0f);
  no_root_motion();
  simple_orientation* m = make_orientation();
  // Written after the build because initialize clears the turn. The ramp raises a rate toward its
  // target but does not pull a higher one down, so the step is 180 / 30 = 6 degrees instead of 3.
  m->turn_rate = 180.0f * degree;  // carried over from a faster state
  frame();
  EXPECT_NEAR(m->turn_rate, 180.0f * degree, 1e-5f);
  EXPECT_NEAR(heading(), 6.0f, 1e-3f);
}

TEST_F(orientation_rig, AccelDecelModeFollowsTheWindowsProgress) {
  // Progress is the time over the window's 0.8 seconds. At 0.1 it is 0.125 and the rate is half,
  // at 0.3 and 0.4 it is 0.375 and 0.5 with the full rate, at 0.6 it is 0.75 and half again, and
  // at the window's end the rate is zero.
  struct row {
    float time;      // animation seconds; the window runs from 0 to 0.8
    float fraction;  // of R2 = 720 degrees a second
  } rows[] = {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.3f, 1.0f}, {0.4f, 1.0f}, {0.6f, 0.5f}, {0.8f, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.time);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    anim = {};
    anim.duration = 1.0f;
    add_signal("MOVE_END", 0.8f);
    play();
    set_time(0.0f);
    params().set_int(h("use_movement_window"), 1);
    params().set_int(h("use_accel_decel_mode"), 1);
    face(90.0f);
    no_root_motion();
    simple_orientation* m = make_orientation();
    raise(event_id::MOVE_BEGIN);
    frame();  // opens the window at 0: p = 0, no rotation
    EXPECT_EQ(m->turn_rate, 0.0f);
    EXPECT_NEAR(heading(), 0.0f, 1e-4f);
    EXPECT_NEAR(m->window_end, 0.8f, 1e-4f);
    // The window is already open with its bounds fixed, so moving the clock changes the progress
    // and nothing else. The heading is still 0, and the second frame's turn can be read from it
    // alone.
    set_time(r.time);
    frame();
    EXPECT_NEAR(m->turn_rate, r.fraction * 720.0f * degree, 1e-3f);
    EXPECT_NEAR(heading(), r.fraction * 24.0f, 1e-2f);
  }
}

TEST_F(orientation_rig, AccelDecelModeWithoutAnOpenWindowTurnsAtTheFullRate) {
  // No movement window: the ramp has no progress to follow.
  params().set_int(h("use_accel_decel_mode"), 1);
  params().set_float(h("turn_rate"), 90.0f);
  anim.duration = 1.0f;
  play();
  set_time(0.5f);
  face(60.0f);
  no_root_motion();
  simple_orientation* m = make_orientation();
  // Taken at face value these bounds would put the time of 0.5 at a progress of (0.5 - 0.2) / 0.1
  // = 3. They must be ignored because ramp_window_open is not set, which leaves the full 90
  // degrees a second, or 3 degrees.
  m->window_start = 0.2f;  // bounds left from an earlier window
  m->window_end = 0.3f;
  frame();
  EXPECT_NEAR(m->turn_rate, 90.0f * degree, 1e-5f);
  EXPECT_NEAR(heading(), 3.0f, 1e-3f);
}

TEST_F(orientation_rig, AccelDecelModeInAnEmptyWindowTurnsAtTheFullRate) {
  anim.duration = 1.0f;
  add_signal("MOVE_END", 0.5f);
  play();
  set_time(0.25f);
  params().set_int(h("use_movement_window"), 1);
  params().set_int(h("use_accel_decel_mode"), 1);
  face(60.0f);
  no_root_motion();
  simple_orientation* m = make_orientation();
  raise(event_id::MOVE_BEGIN);
  // This frame opens the window and writes both bounds, 0.25 and 0.5. The end can be overwritten
  // only after it, or the opening would replace the value.
  frame();
  m->window_end = m->window_start;  // a window that closes where it opens
  set_time(0.3f);                   // past it: the progress would be infinite
  frame();
  EXPECT_NEAR(m->turn_rate, 720.0f * degree, 1e-4f);
  EXPECT_TRUE(std::isfinite(heading()));
}

// ---- the desired orientation ----

TEST_F(orientation_rig, ReorientToVerticalSpeedBlendsTheDesiredUp) {
  // The parameter's magnitude, capped at 1, is the share of the tilt taken: 0.5 gives 15 of the 30
  // degrees, while 2 and -1 both give all 30. Zero leaves the up where it was.
  struct row {
    float speed;
    float up_degrees;  // the up's tilt after one frame; 30 asked
  } rows[] = {{0.0f, 0.0f}, {0.5f, 15.0f}, {1.0f, 30.0f}, {2.0f, 30.0f}, {-1.0f, 30.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.speed);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    params().set_float(h("reorient_to_vertical_speed"), r.speed);
    set_vector(als_var::DESIRED_UP_VECTOR, vector3d(std::sin(30 * degree), std::cos(30 * degree), 0.0f));
    no_root_motion();
    make_orientation();
    frame();
    // The tilt is measured from +y toward +x, the plane the desired up leans in. The facing +z is
    // square to that plane and so should not move.
    EXPECT_NEAR(std::atan2(up().x, up().y) / degree, r.up_degrees, 1e-3f);
    expect_near(forward(), vector3d(0, 0, 1), 2e-3f);
  }
}

TEST_F(orientation_rig, TheDesiredFacingComesFromTheDestinationTheForwardOrTheCurrentFacing) {
  // The owner stands at (2, 0, 3), so a destination of (5, 0, 6) lies along (3, 0, 3), the
  // diagonal. A destination equal to the position has no direction and the held forward takes
  // over, else the current facing. For the side axis the facing is up cross forward, +y cross +z =
  // +x, and the inverse switch flips the result.
  struct row {
    const char* what;
    int use_destination, use_x, inverse;
    bool destination_held;
    vector3d destination;
    bool forward_held;
    vector3d desired_forward;
    vector3d facing;  // after one instant frame
  } rows[] = {
      {"forward", 0, 0, 0, true, {5, 0, 5}, true, {-1, 0, 0}, {-1, 0, 0}},
      {"destination", 1, 0, 0, true, {5, 0, 6}, true, {-1, 0, 0}, {0.7071068f, 0, 0.7071068f}},
      {"destination without the switch", 0, 0, 0, true, {5, 0, 5}, false, {}, {0, 0, 1}},
      {"destination at the owner: the forward", 1, 0, 0, true, {2, 0, 3}, true, {-1, 0, 0}, {-1, 0, 0}},
      {"destination at the owner, no forward: as it is", 1, 0, 0, true, {2, 0, 3}, false, {}, {0, 0, 1}},
      {"destination not held: the forward", 1, 0, 0, false, {}, true, {0, 0, -2}, {0, 0, -1}},
      {"the side axis", 0, 1, 0, false, {}, true, {0, 0, 1}, {1, 0, 0}},
      {"inverse", 0, 0, 1, false, {}, true, {1, 0, 0}, {-1, 0, 0}},
      {"inverse side axis", 0, 1, 1, false, {}, true, {0, 0, 1}, {-1, 0, 0}},
      {"along the up: nothing", 0, 0, 0, false, {}, true, {0, 3, 0}, {0, 0, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(2, 0, 3), vector3d(0, 0, 1));
    clear_params();
    // Instant facing shows the whole desired orientation after one frame, with no rate or ramp in
    // the numbers.
    params().set_int(h("use_instant_facing"), 1);
    params().set_int(h("use_destination_facing"), r.use_destination);
    params().set_int(h("use_x_facing"), r.use_x);
    params().set_int(h("inverse_facing"), r.inverse);
    clear_variables();
    if (r.destination_held) set_vector(als_var::DESIRED_DESTINATION, r.destination);
    if (r.forward_held) set_vector(als_var::DESIRED_FORWARD_VECTOR, r.desired_forward);
    no_root_motion();
    make_orientation();
    frame();
    expect_near(forward(), r.facing);
    // Every row leaves the up and the position alone. Choosing a facing must neither tilt the
    // owner nor move it toward the destination.
    expect_near(up(), vector3d(0, 1, 0));
    expect_near(position(), vector3d(2, 0, 3));
  }
}

TEST_F(orientation_rig, DegenerateDesiredVectorsFallBackToTheCurrentOnes) {
  struct row {
    const char* what;
    bool forward_held;
    vector3d desired_forward;
    bool up_held;
    vector3d desired_up;
  } rows[] = {
      {"a zero forward keeps the facing", true, {0, 0, 0}, false, {}},
      {"a tiny forward keeps the facing", true, {0.005f, 0, 0}, false, {}},
      {"a zero up keeps the up", false, {}, true, {0, 0, 0}},
      {"a forward along the up: no rotation", true, {0, -1, 0}, false, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A heading of 30 degrees rather than 0, so that falling back to a fixed world axis would not
    // pass for keeping the current facing.
    place(vector3d(0, 0, 0), at_heading(30.0f), vector3d(0, 1, 0));
    clear_variables();
    if (r.forward_held) set_vector(als_var::DESIRED_FORWARD_VECTOR, r.desired_forward);
    if (r.up_held) set_vector(als_var::DESIRED_UP_VECTOR, r.desired_up);
    step(0.0f, 0.0f, 0.1f);
    simple_orientation* m = make_orientation();
    frame();
    EXPECT_FALSE(m->turning);
    expect_near(forward(), at_heading(30.0f));
    {
      SCOPED_TRACE("the root motion still applies");
      // The step follows the kept facing: 0.1 at 30 degrees is (0.05, 0, 0.0866).
      expect_near(position(), v3_scale(at_heading(30.0f), 0.1f));
    }
  }
}

TEST_F(orientation_rig, AnOwnerWhoseFacingLiesAlongTheDesiredUpTakesTheDesiredFacing) {
  // Facing straight up, asked for world up and +x: the current forward has
  // nothing across the up, so the desired forward stands in for it.
  place(vector3d(0, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, -1));
  face(90.0f);
  no_root_motion();
  // The current up, -z, is square to the desired world up, so the up check alone starts the step.
  // With the desired forward standing in for the current one there is almost no angle to cover,
  // and the turn is over within the frame.
  simple_orientation* m = make_orientation();
  frame();
  EXPECT_FALSE(m->turning);
  expect_near(forward(), vector3d(1, 0, 0), 2e-3f);
  expect_near(up(), vector3d(0, 1, 0));
}

TEST_F(orientation_rig, APlayerHoldingItsCurrentUpKeepsItAsTheDesiredUp) {
  // The row without a player must come first: once the player interface is added below, it stays
  // on the owner for the rows after it. In that first row both hooks say yes and are still
  // ignored. With a player, either hook is enough.
  struct row {
    bool player;
    bool hold_1, hold_2;
    bool keeps_tilt;
  } rows[] = {{false, true, true, false}, {true, false, false, false}, {true, true, false, true},
              {true, false, true, true}};
  // The hooks are lambdas without captures, so the row's answers reach them through statics.
  static bool hold_1 = false, hold_2 = false;
  // Starts from the installed services and replaces two entries, leaving the others as they were.
  als_owner_services s = als_owner();
  s.holds_current_up_1 = [](actor*) { return hold_1; };
  s.holds_current_up_2 = [](actor*) { return hold_2; };
  scoped_install<als_owner_services> player{als_owner, s};
  const vector3d tilted(std::sin(20 * degree), std::cos(20 * degree), 0.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.player << r.hold_1 << r.hold_2);
    hold_1 = r.hold_1;
    hold_2 = r.hold_2;
    if (r.player && !interface_table_has_player(owner))
      interface_table_get_or_create(owner, 11, [] {
        return static_cast<generic_interface*>(new entity_test::test_interface(11));
      });
    // The owner starts tilted and no desired up is set, so the result is either the tilt kept or
    // world up.
    place(vector3d(0, 0, 0), vector3d(0, 0, 1), tilted);
    params().set_int(h("use_instant_facing"), 1);
    no_root_motion();
    make_orientation();
    frame();
    expect_near(up(), r.keeps_tilt ? tilted : vector3d(0, 1, 0));
  }
}

// ---- root motion with the turn ----

TEST_F(orientation_rig, TheRootMotionIsAppliedAfterTheTurnAndReportedAlone) {
  set_number(als_var::TURN_RATE, 90.0f);
  no_ramp();
  face(90.0f);
  matrix4x4 delta;
  // A negative angle about +y raises the heading, so this adds 10 degrees in the same sense as the
  // turn.
  delta.set_rotation_about_axis(vector3d(0, 1, 0), -10.0f * degree);  // the animation turns 10 degrees too
  po_set_position(delta, vector3d(0, 0, 0.3f));
  root_delta(delta);
  place(vector3d(1, 0, 1), vector3d(0, 0, 1));
  make_orientation();
  reset_motion();
  frame(0.5f);
  // 45 degrees by the turn (90 a second for half a second), then the
  // animation's 10 and its step along the turned facing.
  EXPECT_NEAR(heading(), 55.0f, 1e-3f);
  // The step runs along 45 degrees, not 55: the delta's translation is taken in the frame left by
  // the turn, before the delta's own rotation counts. From (1, 0, 1) the owner moves by about
  // (0.212, 0, 0.212).
  expect_near(position(), v3_add(vector3d(1, 0, 1), v3_scale(at_heading(45.0f), 0.3f)));
  expect_near(displacement(), v3_scale(at_heading(45.0f), 0.3f));
  // The report covers the whole frame time of 0.5 seconds, the same time the turn was scaled by.
  EXPECT_FLOAT_EQ(owner->get_motion_record()->duration, 0.5f);
}

}  // namespace
}  // namespace mocomp_test
