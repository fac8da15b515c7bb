// The move and face variants: each class's signal lists, modes and caps as a
// state without parameters leaves them, then the behaviour that sets them
// apart, played over the rig's stand-in animation.
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"

#include <string>
#include <vector>

#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/events/event_callback.h"

namespace mocomp_test {
namespace {

using als::move_and_face;
using ids = std::vector<uint32_t>;

// Multiplying by deg turns degrees into radians, so 720 * deg in the table matches a cap the class
// stores as about 12.57 radians per second.
constexpr float pi = 3.14159265f;
constexpr float deg = 0.01745329301f;

// Takes the names in list order, so comparing the result with a table row also fails when a list
// holds the right signals in another order.
ids names_of(const als::signal_list& list) {
  ids out;
  for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.names[i]->value);
  return out;
}

// The mode of each channel before, during and after its window. As the tests below play them, 0
// holds the owner, 1 compensates toward the target and 2 leaves the channel to the animation.
struct modes {
  int32_t move_before, move_during, move_after, face_before, face_during, face_after;
};

// What one class looks like right after initialize. A cap of 0 means no cap, and a move_speed or
// turn_speed of -1 means that no constant speed is forced.
struct variant_row {
  const char* name;
  const char* direct_base;
  ids face_start, move_start, face_end, move_end;
  modes m;
  float max_move_speed, max_turn_rate, move_speed, turn_speed;
};

// An empty start list opens the window at once, and an empty end list leaves its end to the
// animation cycle. These lists have to stay above the variants table, which copies them while the
// statics are initialized in order of definition.
const ids none;
const ids signal_face_start{event_id::ROTATE_BEGIN, event_id::MOVE_BEGIN};
const ids signal_move_start{event_id::TRANSLATE_BEGIN, event_id::MOVE_BEGIN};
const ids signal_face_end{event_id::ROTATE_END, event_id::MOVE_END};
const ids signal_move_end{event_id::TRANSLATE_END, event_id::MOVE_END};
// The earliest signal in an end list closes the window, so adding the attack signals can only
// shorten it: ATTACK_BEGIN at 0.5 s beats MOVE_END at 1.0 s.
const ids combat_face_end{event_id::ROTATE_END, event_id::MOVE_END, event_id::ATTACK, event_id::ATTACK_BEGIN};
const ids combat_move_end{event_id::TRANSLATE_END, event_id::MOVE_END, event_id::ATTACK, event_id::ATTACK_BEGIN};
const ids action_end{event_id::ANIM_ACTION};

constexpr modes both{2, 1, 2, 2, 1, 2};
// A channel is taken out by giving it mode 2 inside its window as well; its signal lists and caps
// stay those of the base class.
constexpr modes move_only{2, 1, 2, 2, 2, 2};
constexpr modes face_only{2, 2, 2, 2, 1, 2};

// Without parameters, for an owner that is not the hero.
const std::vector<variant_row> variants = {
    {"als::move_and_face_no_anim_movement", "als::move_and_face", none, none, none, none, {2, 1, 0, 2, 1, 0}, 0, 0, -1, -1},
    {"als::wall_recover_move_and_face", "als::move_and_face", {event_id::ROTATE_BEGIN}, signal_move_start,
     {event_id::ROTATE_END}, signal_move_end, {2, 1, 1, 2, 1, 1}, 20, 1000 * deg, -1, -1},
    {"als::combat_move_and_face", "als::move_and_face", signal_face_start, signal_move_start, combat_face_end,
     combat_move_end, both, 25, 0, -1, -1},
    {"als::combat_move_only", "als::combat_move_and_face", signal_face_start, signal_move_start, combat_face_end,
     combat_move_end, move_only, 25, 0, -1, -1},
    {"als::combat_face_only", "als::combat_move_and_face", signal_face_start, signal_move_start, combat_face_end,
     combat_move_end, face_only, 25, 0, -1, -1},
    {"als::combat_move_and_face_with_attack", "als::combat_move_and_face", signal_face_start, signal_move_start,
     signal_face_end, signal_move_end, both, 25, 0, -1, -1},
    {"als::combat_face_only_with_attack", "als::combat_move_and_face_with_attack", signal_face_start,
     signal_move_start, signal_face_end, signal_move_end, face_only, 25, 0, -1, -1},
    {"als::action_move_and_face", "als::move_and_face", none, none, action_end, action_end, both, 25, 0, -1, -1},
    {"als::action_move_only", "als::action_move_and_face", none, none, action_end, action_end, move_only, 25, 0, -1, -1},
    {"als::action_face_only", "als::action_move_and_face", none, none, action_end, action_end, face_only, 25, 0, -1, -1},
    {"als::signal_move_and_face", "als::move_and_face", signal_face_start, signal_move_start, signal_face_end,
     signal_move_end, both, 25, 0, -1, -1},
    {"als::signal_move_only", "als::signal_move_and_face", signal_face_start, signal_move_start, signal_face_end,
     signal_move_end, move_only, 25, 0, -1, -1},
    {"als::signal_face_only", "als::signal_move_and_face", signal_face_start, signal_move_start, signal_face_end,
     signal_move_end, face_only, 25, 0, -1, -1},
    {"als::constant_move_and_face", "als::move_and_face", none, none, none, none, both, 5, 720 * deg, -1, -1},
    {"als::constant_move_only", "als::constant_move_and_face", none, none, none, none, move_only, 5, 720 * deg, -1, -1},
    {"als::constant_face_only", "als::constant_move_and_face", none, none, none, none, face_only, 5, 720 * deg, -1, -1},
    {"als::combat_pole_swing_attach", "als::signal_move_and_face", signal_face_start, signal_move_start,
     signal_face_end, signal_move_end, both, 500, 0, -1, -1},
    {"als::attach_hand_to_point", "als::signal_move_and_face", signal_face_start, signal_move_start, signal_face_end,
     signal_move_end, both, 500, 0, -1, -1},
    {"als::constant_move_hand_to_point", "als::attach_hand_to_point", signal_face_start, signal_move_start,
     signal_face_end, signal_move_end, both, 500, 0, -1, -1},
};

class variants_test : public rig {
 protected:
  // A class without end signals gets a window as long as this 2 s cycle, so a frame of 0.1 s
  // covers 0.05 of the way at first. The expected numbers of several tests rest on that.
  void SetUp() override {
    rig::SetUp();
    anim.duration = 2.0f;
    anim.loops = true;
  }
  move_and_face* make_class(const char* name) {
    use_class(h(name));
    return make<move_and_face>();
  }
  // The animation advanced to `seconds` (unwrapped), then one frame.
  void frame_at(float seconds) {
    set_time(seconds);
    frame();
  }
  // Starting from a new ref sets the count back to 0, so each class is counted by itself. Call
  // stop_counting before counting again, since the old ref is needed to remove its registration.
  void count_destination_events() {
    reached_ref = event_callback_ref();
    reached_ref.add(owner->handle, event_id::ANIM_DEST_REACHED, event_count_callback, 0);
    counting = true;
  }
  void stop_counting() {
    if (counting) reached_ref.remove(owner->handle, event_id::ANIM_DEST_REACHED);
    counting = false;
  }
  // Unregisters while the rig's owner still exists, which also covers a test that ended early. The
  // counting flag makes this harmless after a test that has already stopped.
  void TearDown() override {
    stop_counting();
    rig::TearDown();
  }
  event_callback_ref reached_ref;
  bool counting = false;
};

TEST_F(variants_test, EveryClassHasItsListsModesAndCapsByTable) {
  play();
  for (const variant_row& row : variants) {
    SCOPED_TRACE(row.name);
    move_and_face* m = make_class(row.name);
    ASSERT_NE(m, nullptr) << "the factory builds it";
    EXPECT_EQ(m->get_class_hash(), h(row.name));
    EXPECT_TRUE(m->derives_from(h(row.direct_base)));
    // derives_from accepts an ancestor at any depth: combat_face_only_with_attack gets here
    // through two classes in between. It does not count the class itself, as the check two lines
    // down pins.
    EXPECT_TRUE(m->derives_from(h("als::move_and_face")));
    EXPECT_TRUE(m->derives_from(h("als::motion_compensator")));
    EXPECT_FALSE(m->derives_from(h(row.name)));
    EXPECT_TRUE(m->needs_fresh_instance());
    EXPECT_LE(m->get_size(), als::motion_compensator_buffer_size);
    EXPECT_EQ(names_of(m->face_start_signals), row.face_start);
    EXPECT_EQ(names_of(m->move_start_signals), row.move_start);
    EXPECT_EQ(names_of(m->face_end_signals), row.face_end);
    EXPECT_EQ(names_of(m->move_end_signals), row.move_end);
    EXPECT_EQ(m->move_mode_before, row.m.move_before);
    EXPECT_EQ(m->move_mode_during, row.m.move_during);
    EXPECT_EQ(m->move_mode_after, row.m.move_after);
    EXPECT_EQ(m->face_mode_before, row.m.face_before);
    EXPECT_EQ(m->face_mode_during, row.m.face_during);
    EXPECT_EQ(m->face_mode_after, row.m.face_after);
    EXPECT_NEAR(m->max_move_speed, row.max_move_speed, 1e-4f);
    EXPECT_NEAR(m->max_turn_rate, row.max_turn_rate, 1e-4f);
    EXPECT_NEAR(m->move_speed, row.move_speed, 1e-6f);
    EXPECT_NEAR(m->turn_speed, row.turn_speed, 1e-6f);
  }
}

TEST_F(variants_test, TheStatesParametersSetTheCaps) {
  // Set before any instance is made, because initialize is what reads them. Turn rates are given
  // in degrees, so 90 must arrive as pi / 2.
  params().set_float(h("movement_speed"), 7.0f);
  params().set_float(h("turn_rate"), 90.0f);
  params().set_float(h("force_move_speed"), 3.0f);
  params().set_float(h("force_turn_rate"), 90.0f);
  play();
  for (const variant_row& row : variants) {
    SCOPED_TRACE(row.name);
    move_and_face* m = make_class(row.name);
    ASSERT_NE(m, nullptr);
    // no_anim_movement never reads the cap parameters, so both of its caps stay 0 even with the
    // parameters present.
    const bool capped = std::string(row.name) != "als::move_and_face_no_anim_movement";
    EXPECT_NEAR(m->max_move_speed, capped ? 7.0f : 0.0f, 1e-5f);
    EXPECT_NEAR(m->max_turn_rate, capped ? pi / 2 : 0.0f, 1e-5f);
    const bool wall = std::string(row.name) == "als::wall_recover_move_and_face";
    EXPECT_NEAR(m->move_speed, wall ? 3.0f : -1.0f, 1e-6f) << "only the wall recover forces speeds";
    EXPECT_NEAR(m->turn_speed, wall ? pi / 2 : -1.0f, 1e-5f);
  }
}

TEST_F(variants_test, TheHeroIsCappedAtFiftyAnyoneElseAtTwentyFive) {
  play();
  for (const char* name : {"als::combat_move_and_face", "als::action_face_only", "als::signal_move_only"}) {
    SCOPED_TRACE(name);
    // Cleared first so that the 25 does not depend on how the rig set up its owner. Each half
    // makes its own instance because the cap is chosen at initialize and does not follow a later
    // change of the flag.
    owner->flags2 &= ~entity_base::flags2_hero;
    EXPECT_FLOAT_EQ(make_class(name)->max_move_speed, 25.0f);
    owner->flags2 |= entity_base::flags2_hero;
    EXPECT_FLOAT_EQ(make_class(name)->max_move_speed, 50.0f);
  }
  // The owner is still the hero here, so this shows that wall_recover's 20 ignores the flag.
  EXPECT_FLOAT_EQ(make_class("als::wall_recover_move_and_face")->max_move_speed, 20.0f) << "not a combat cap";
}

TEST_F(variants_test, CombatWindowsEndAtTheFirstAttackSignalAndTheWithAttackOnesCarryOn) {
  add_signal("ATTACK_BEGIN", 0.5f);
  add_signal("MOVE_END", 1.0f);
  play();
  no_root_motion();
  struct row {
    const char* name;
    float window;
  };
  // Covering 5 units takes 10 units/s in the 0.5 s window and 5 units/s in the 1 s window. Both
  // are below the cap of 25, so the window alone decides how far the owner gets.
  for (const row& r : {row{"als::combat_move_and_face", 0.5f}, row{"als::combat_move_and_face_with_attack", 1.0f}}) {
    SCOPED_TRACE(r.name);
    // Both classes have to start from the same place and time, or the second would begin where the
    // first arrived.
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_time(0.0f);
    move_and_face* m = make_class(r.name);
    set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(m->move_time_left, r.window, 1e-4f);
    EXPECT_NEAR(m->face_time_left, r.window, 1e-4f);
    for (int i = 1; i <= 5; ++i) frame_at(0.1f * static_cast<float>(i));
    // Halfway through the shorter window the owner has arrived; the longer
    // one is half way.
    EXPECT_NEAR(position().z, r.window == 0.5f ? 5.0f : 2.5f, 1e-3f);
  }
}

TEST_F(variants_test, ActionCorrectsFromTheFirstUpdateUntilAnimAction) {
  add_signal("MOVE_BEGIN", 0.5f);  // no start list: ignored
  add_signal("ANIM_ACTION", 0.4f);
  play();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 4.0f));
  no_root_motion();
  move_and_face* m = make_class("als::action_move_and_face");
  EXPECT_EQ(m->move_start_delay, 0.0f);
  EXPECT_NEAR(m->move_time_left, 0.4f, 1e-4f);
  // The first update covers 0.1 / 0.4 of the 4 units, which is 1 unit. That is 10 units/s, below
  // the cap of 25.
  frame_at(0.1f);
  EXPECT_NEAR(position().z, 1.0f, 1e-3f) << "a quarter of the way on the first update";
  for (int i = 2; i <= 4; ++i) frame_at(0.1f * static_cast<float>(i));
  EXPECT_NEAR(position().z, 4.0f, 1e-3f);
  // The window closed at 0.4 s and the mode after it is 2, so this step is applied in full: 4.0 +
  // 0.5 = 4.5.
  step(0.0f, 0.0f, 0.5f);
  frame_at(0.5f);
  EXPECT_NEAR(position().z, 4.5f, 1e-3f) << "after ANIM_ACTION the animation moves the owner";
}

TEST_F(variants_test, WallRecoverTiltsAtTheForcedTurnRateElseByTheWindowFraction) {
  play();
  no_root_motion();
  struct row {
    float force_turn_rate;  // 0: not given
    float tilt;             // after one update of 0.1 s in a 2 s window
  };
  // Unforced, the update covers 0.1 / 2 of the 90 degrees, which is 4.5 degrees; forced at 90
  // degrees/s it covers 9. The default cap of 1000 degrees/s allows 100 degrees per frame and so
  // limits neither.
  for (const row& r : {row{0.0f, pi / 2 * 0.05f}, row{90.0f, pi / 2 * 0.1f}}) {
    SCOPED_TRACE(r.force_turn_rate);
    // The parameter stays set once given, so the row without it has to come first.
    if (r.force_turn_rate != 0.0f) params().set_float(h("force_turn_rate"), r.force_turn_rate);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_time(0.0f);
    make_class("als::wall_recover_move_and_face");
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, 1.0f));
    set_vector(als_var::DESIRED_UP_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
    frame_at(0.1f);
    EXPECT_NEAR(up().x, std::sin(r.tilt), 1e-3f);
    EXPECT_NEAR(up().y, std::cos(r.tilt), 1e-3f);
    expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f), 1e-3f);
  }
}

TEST_F(variants_test, WallRecoverKeepsCorrectingAfterItsWindows) {
  add_signal("TRANSLATE_END", 0.2f);
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 1.0f));
  make_class("als::wall_recover_move_and_face");
  frame_at(0.1f);
  frame_at(0.2f);
  EXPECT_NEAR(position().z, 1.0f, 1e-3f);
  // Moved only after the window has closed, so that just the mode after it can carry the owner on.
  // The 2 units in 0.1 s are exactly what the cap of 20 units/s allows.
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 3.0f));
  frame_at(0.3f);
  EXPECT_NEAR(position().z, 3.0f, 1e-3f) << "the closed window compensates with the fraction 1 within 20 units/s";
}

TEST_F(variants_test, ConstantClassesRaiseDestReachedOnEveryUpdate) {
  play();
  no_root_motion();
  for (const char* name : {"als::constant_move_and_face", "als::constant_move_only", "als::constant_face_only"}) {
    SCOPED_TRACE(name);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_time(0.0f);
    count_destination_events();
    make_class(name);
    // Within the 0.5 units that the cap allows per frame, so the moving classes arrive on the
    // first update. The event still has to come on the next two, and from the face only class too.
    set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 0.3f));
    for (int i = 1; i <= 3; ++i) frame_at(0.1f * static_cast<float>(i));
    EXPECT_EQ(reached_ref.count, 3u);
    frame_at(0.3f);  // no animation time passed: no update
    EXPECT_EQ(reached_ref.count, 3u);
    stop_counting();
  }
}

TEST_F(variants_test, ConstantMoveCarriesTheWholeWayWithinItsCap) {
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 1.2f));
  make_class("als::constant_move_and_face");
  // The owner goes to 0.5, then 1.0, and then covers the last 0.2, which is less than a full step,
  // without overshooting.
  frame_at(0.1f);
  EXPECT_NEAR(position().z, 0.5f, 1e-4f) << "5 units per second";
  frame_at(0.2f);
  frame_at(0.3f);
  EXPECT_NEAR(position().z, 1.2f, 1e-4f) << "the rest of the way once it is within the cap";
}

TEST_F(variants_test, ConstantTurnRateDefaultsToTheTurnRateVariable) {
  play();
  // The variable is in degrees per second, like the parameter, and replaces the 720 the table
  // shows when neither is given.
  set_number(als_var::TURN_RATE, 90.0f);
  EXPECT_NEAR(make_class("als::constant_move_and_face")->max_turn_rate, pi / 2, 1e-5f);
  no_root_motion();
  make_class("als::constant_move_and_face");
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  frame_at(0.1f);
  // The angle from +z toward +x. Only its size is checked: 90 degrees/s over 0.1 s gives 9
  // degrees.
  const float turned = std::atan2(forward().x, forward().z);
  EXPECT_NEAR(std::fabs(turned), pi / 2 * 0.1f, 1e-3f);
  params().set_float(h("turn_rate"), 180.0f);
  EXPECT_NEAR(make_class("als::constant_move_and_face")->max_turn_rate, pi, 1e-5f) << "the parameter wins";
}

TEST_F(variants_test, NoAnimMovementHoldsTheOwnerOnceItsWindowsClose) {
  play();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 0.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, 1.0f));
  make_class("als::move_and_face_no_anim_movement");
  no_root_motion();
  for (int i = 1; i <= 20; ++i) frame_at(0.1f * static_cast<float>(i));  // the 2 s window closes
  // Root motion starts only now that the window has closed, so a channel left to the animation
  // would carry the owner off the origin.
  step(0.0f, 0.0f, 1.0f);
  frame_at(2.1f);
  frame_at(2.2f);
  expect_near(position(), vector3d(0.0f, 0.0f, 0.0f));
}

TEST_F(variants_test, FaceOnlyLetsTheRootMotionMoveTheOwnerWhileTurningIt) {
  play();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 10.0f));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  make_class("als::combat_face_only");
  // Compensation would cover 0.05 of the 10 units, so z = 0.5 would show that the move channel was
  // still being corrected. Turning 0.05 of 90 degrees gives a forward x of about 0.078, hence the
  // bound of 0.05.
  step(0.0f, 0.0f, 0.1f);
  frame_at(0.1f);
  EXPECT_NEAR(position().z, 0.1f, 1e-4f) << "the root motion, not the destination";
  EXPECT_GT(forward().x, 0.05f) << "turned toward the desired forward";
}

}  // namespace
}  // namespace mocomp_test
