/*
 * Drives the script controller with scripted input levels, one frame at a time, and checks the
 * events it raises and what its natives return. The fixture installs services that build real
 * controls and axes, because the axis natives read idle without them. A level set by a test has no
 * effect until the next script_control_watchers_frame samples it. The last test works without a
 * controller and runs the natives from a table of cases.
 */
#include "entity/model/services/game_state.h"
#include "natives/missions/script/script_controller_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/missions/script/script_control_watchers.h"
#include "natives/native_case_table_test_support.h"
#include "script/script_controller.h"

namespace {

// The length of every frame in these tests, and so the step by which a held time grows.
constexpr float dt = 0.1f;

// The game's way of making the controller's controls and axes in place.
void make_control(script_controller_control* bytes) { (new (bytes) game_control)->clear(); }
void unmake_control(script_controller_control* bytes) {
  // Ends the object but frees nothing, since the bytes belong to the controller.
  std::launder(reinterpret_cast<game_control*>(bytes))->~game_control();
}
void make_axis(script_controller_axis* bytes) { new (bytes) game_axis; }
void unmake_axis(script_controller_axis* bytes) { std::launder(reinterpret_cast<game_axis*>(bytes))->~game_axis(); }

// The four inputs of the gate, in the order the case table fills them. A row with three values
// leaves brought_up false.
struct gate_state {
  bool zoom_map = false;
  bool paused = false;
  bool by_dilation = false;
  bool brought_up = false;
};
// Global because the service lambdas capture nothing and need a fixed place to read from. The
// pause fields are copied into g_game_state by the test that uses them.
gate_state gate;

// A script number travels on the stack as the bits of its float, so they are copied unchanged and
// not converted.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Builds the whole path from input to natives around one controller. The controller is created but
// not updated, so each test starts with it unbound.
class ScriptControllerNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    {
    // Starts from the services in force and replaces four of them, so the others keep their
    // behaviour. This has to happen before the controller is created, as these functions build its
    // controls and axes.
    script_hero_services s = script_hero();
    s.construct_control = make_control;
    s.destroy_control = unmake_control;
    s.construct_axis = make_axis;
    s.destroy_axis = unmake_axis;
    script_hero.install(s);
  }
    // The gate outlives a single test, so it is opened again here.
    gate = {};
    natives_game.install({.zoom_map_up = [] { return gate.zoom_map; }, .zoom_map_brought_up = [] { return gate.brought_up; }});
    input = std::make_unique<scripted_input>();
    script_controller_create();
    controller = g_script_controller;
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override {
    // The callbacks are removed while the controller's handle is still good. The controller is
    // then destroyed before the services are reset, so its controls end through the functions that
    // match their making.
    for (auto& [name, ref] : watched) ref.remove(controller->handle, compute_string_hash(name));
    script_controller_destroy();
    input.reset();
    natives_game.reset();
    script_hero.reset();
    event_registry_shutdown();
  }
  void level(uint32_t slot, float value) { input->set(slot, value); }
  // Counts the raises of the event on the controller from now on.
  const uint32_t& watch(const char* name) {
    // The returned reference points into the vector's element, so callers can read the live count
    // after each frame without asking again.
    watched.emplace_back(name, event_callback_ref{});
    watched.back().second.add(controller->handle, compute_string_hash(name), event_count_callback, 0);
    return watched.back().second.count;
  }
  std::vector<uint32_t> call(const char* native, std::initializer_list<uint32_t> args) {
    return call_listed_native(script_controller_natives(), native, args);
  }
  // Also used for the axis natives that return a number, as they take the same two arguments. If
  // the result is not exactly one word it gives NaN, which fails every comparison.
  float button(const char* native, int index) {
    std::vector<uint32_t> out = call(native, {controller->handle, num_word(static_cast<float>(index))});
    return out.size() == 1 ? word_float(out[0]) : std::nanf("");
  }

  std::unique_ptr<scripted_input> input;
  script_controller* controller = nullptr;
  // Stable addresses: the counting callbacks hold them.
  std::vector<std::pair<const char*, event_callback_ref>> watched = [] {
    std::vector<std::pair<const char*, event_callback_ref>> v;
    // Room for eight watches without the vector moving its elements. A ninth could move them and
    // leave the counting callbacks and the returned references pointing at old memory.
    v.reserve(8);
    return v;
  }();
};

TEST_F(ScriptControllerNatives, TheFirstUpdateBindsAndAPressRaisesItsTwoEvents) {
  EXPECT_EQ(controller->initialised, 0);
  EXPECT_EQ(controller->device_index, script_controller::unbound_device);
  // Both watches are added before the first frame, because the frame that binds the controller
  // already raises the press.
  const uint32_t& pressed = watch("X_PRESSED");
  const uint32_t& released = watch("X_RELEASED");
  level(1, 1.0f);
  // The level is up, but nothing has bound or sampled it yet.
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 1), 0.0f) << "unbound reads idle";
  script_control_watchers_frame(dt);
  EXPECT_EQ(controller->initialised, 1);
  EXPECT_EQ(controller->device_index, script_controller::any_device);
  EXPECT_EQ(pressed, 1u);
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 1), 1.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(pressed, 1u) << "held: no second press";
  level(1, 0.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(released, 1u);
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 1), 0.0f);
}

TEST_F(ScriptControllerNatives, ButtonZeroNeverReadsDown) {
  level(0, 1.0f);
  // Several frames, so that a held time would have had a chance to build up.
  for (int i = 0; i < 3; ++i) script_control_watchers_frame(dt);
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 0), 0.0f);
  EXPECT_EQ(button("slf__script_controller__button_pressed_time__num__t", 0), 0.0f);
}

// DOWN is stick slot 25 with the dead zone 0.4.
TEST_F(ScriptControllerNatives, AStickButtonsStateIsRescaledOutsideItsDeadZone) {
  // With the dead zone at 0.4, a level of 0.7 gives (0.7 - 0.4) / (1 - 0.4) = 0.5, full deflection
  // stays 1, and 0.3 lies inside the zone and gives 0.
  const struct {
    float deflection;
    float expected;
  } cases[] = {{1.0f, 1.0f}, {0.7f, 0.5f}, {0.3f, 0.0f}};
  for (const auto& c : cases) {
    level(25, c.deflection);
    script_control_watchers_frame(dt);
    EXPECT_NEAR(button("slf__script_controller__get_button_state__num__t", 14), c.expected, 1e-6f) << c.deflection;
  }
}

TEST_F(ScriptControllerNatives, ATriggerLastsOneFrameAndTheHeldTimeGrowsUntilLetGo) {
  // One idle frame does the binding first, so the press that follows is a change from a sampled
  // rest.
  script_control_watchers_frame(dt);
  level(2, 1.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(button("slf__script_controller__was_button_triggered__num__t", 2), 1.0f);
  // What the time reads in the frame of the press is left open; only its growth over the next
  // frame, one dt, is checked.
  const float first = button("slf__script_controller__button_pressed_time__num__t", 2);
  script_control_watchers_frame(dt);
  EXPECT_EQ(button("slf__script_controller__was_button_triggered__num__t", 2), 0.0f);
  EXPECT_NEAR(button("slf__script_controller__button_pressed_time__num__t", 2) - first, dt, 1e-6f);
  // The control keeps its held time through the frame of the release and
  // drops it in the next (the game control's own timing).
  level(2, 0.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 2), 0.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(button("slf__script_controller__button_pressed_time__num__t", 2), 0.0f);
}

// Paused by the pause menu the controller keeps its state and raises
// nothing; held by a time dilation, or with no pause, it runs; under the
// zoom map it rests, unless a script brought the map up, and then even a
// pause does not stop it.
TEST_F(ScriptControllerNatives, TheGateDecidesWhetherTheControllerRuns) {
  // The binding is done before the cases, so each row tests the gate alone.
  script_control_watchers_frame(dt);
  const uint32_t& pressed = watch("START_PRESSED");
  const struct {
    gate_state state;
    bool runs;
  } cases[] = {
      {{false, true, false}, false},
      {{true, false, false}, false},
      {{false, true, true}, true},
      {{false, false, false}, true},
      {{true, false, false, true}, true},
      {{true, true, false, true}, true},
      {{false, false, false, true}, true},
  };
  // Keeps the global game state so that the changes made here do not reach other tests.
  scoped_game_state record(g_game_state);
  for (const auto& c : cases) {
    gate = c.state;
    g_game_state.paused = gate.paused;
    g_game_state.paused_by_dilation = gate.by_dilation;
    // The count runs on through all the rows, so each row looks only at its own difference.
    const uint32_t before = pressed;
    level(11, 1.0f);
    script_control_watchers_frame(dt);
    EXPECT_EQ(pressed - before, c.runs ? 1u : 0u) << c.state.zoom_map << c.state.paused << c.state.by_dilation << c.state.brought_up;
    // The gate is opened before the release, so the extra frame of a row that ran does sample it
    // and the next row's press is a new one. In a row that did not run the controller never saw
    // the press, so there is nothing to release.
    gate = {};
    g_game_state.paused = false;
    level(11, 0.0f);
    if (c.runs) script_control_watchers_frame(dt);
  }
}

TEST_F(ScriptControllerNatives, TheSticksGiveDirectionAngleAndForce) {
  level(26, 1.0f);  // the left stick pushed right
  script_control_watchers_frame(dt);
  std::vector<uint32_t> dir = call("slf__script_controller__get_axis_dir__num__t", {controller->handle, num_word(0)});
  ASSERT_EQ(dir.size(), 3u);
  EXPECT_NEAR(word_float(dir[0]), 1.0f, 1e-6f);
  EXPECT_EQ(word_float(dir[1]), 0.0f);
  EXPECT_EQ(word_float(dir[2]), 0.0f);
  // Pushing right gives the direction (1, 0) and an angle of a quarter turn, about 1.5708, so the
  // angle is measured from the stick's vertical axis and not from the right.
  EXPECT_NEAR(button("slf__script_controller__get_axis_angle__num__t", 0), 1.5707964f, 1e-5f);
  EXPECT_NEAR(button("slf__script_controller__get_axis_force__num__t", 0), 1.0f, 1e-6f);
  // Axis 3 is never set up; the right stick rests.
  EXPECT_EQ(call("slf__script_controller__get_axis_dir__num__t", {controller->handle, num_word(3)}),
            (std::vector<uint32_t>{0, 0, 0}));
  // Axis 1 is bound but at rest, so its magnitude does not exceed the threshold and the angle is
  // 0.
  EXPECT_EQ(button("slf__script_controller__get_axis_angle__num__t", 1), 0.0f);
  EXPECT_EQ(button("slf__script_controller__get_axis_force__num__t", 3), 0.0f);
}

// A value that names no controller, and indexes outside the controller's
// buttons and axes, read as idle rather than outside the object.
TEST_F(ScriptControllerNatives, NoControllerAndIndexesOutsideItReadIdle) {
  // Button 1 is really held here, so the 0 for handle 0 comes from the handle being refused and
  // not from a released button.
  level(1, 1.0f);
  script_control_watchers_frame(dt);
  EXPECT_EQ(call("slf__script_controller__is_button_pressed__num__t", {0, num_word(1)}),
            (std::vector<uint32_t>{0}));
  // 25 is one past the last button and -1 one before the first, the nearest indexes that must be
  // refused.
  EXPECT_EQ(button("slf__script_controller__is_button_pressed__num__t", 25), 0.0f);
  EXPECT_EQ(button("slf__script_controller__get_button_state__num__t", -1), 0.0f);
  // Numbers past any whole number the controller knows read idle as well.
  for (float far : {1e10f, -1e10f, std::nanf("")}) {
    // The words are compared directly: exactly one, and all its bits zero.
    EXPECT_EQ(call("slf__script_controller__was_button_triggered__num__t", {controller->handle, num_word(far)}),
              (std::vector<uint32_t>{0}));
    EXPECT_EQ(call("slf__script_controller__get_axis_force__num__t", {controller->handle, num_word(far)}),
              (std::vector<uint32_t>{0}));
  }
  EXPECT_EQ(button("slf__script_controller__get_axis_angle__num__t", -1), 0.0f);
  // 4 is one past the last axis. The answer is still a full vector of three words, so the stack
  // use does not depend on the index.
  EXPECT_EQ(call("slf__script_controller__get_axis_dir__num__t", {controller->handle, num_word(4)}),
            (std::vector<uint32_t>{0, 0, 0}));
  // The handle is good here, so this checks the flag's default of false.
  EXPECT_EQ(call("slf__script_controller__are_X_and_O_inverted__t", {controller->handle}),
            (std::vector<uint32_t>{0}));
}

// Through the script machine: a value that names no controller (gone, 0 or
// another kind of object) reads idle, with the frame's stack use matching
// each native's arguments and result.
constexpr const char* idle_rows = R"(
script_controller__get_button_state__num | dead num 1 | empty | num 0 | - | 1
script_controller__is_button_pressed__num | null num 14 | empty | num 0 | - | 1
script_controller__button_pressed_time__num | actor0 num 2 | one_actor | num 0 | - | 1
script_controller__was_button_triggered__num | dead num 24 | empty | num 0 | - | 1
script_controller__are_X_and_O_inverted | dead | empty | num 0 | - | 1
script_controller__get_axis_dir__num | dead num 0 | empty | vec 0 0 0 | - | 1
script_controller__get_axis_angle__num | actor0 num 3 | one_actor | num 0 | - | 1
script_controller__get_axis_force__num | null num 1 | empty | num 0 | - | 1
)";

TEST(ScriptControllerNativeRows, WithoutAControllerEachNativeReadsIdle) {
  // Uses no fixture, so no controller exists. The eight rows cover each of the eight natives once,
  // with a dead handle, a null one, or a live object of another kind.
  native_case_run_table(idle_rows, script_controller_natives());
}

}  // namespace
