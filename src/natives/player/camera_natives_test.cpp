/*
 * Checks that the camera natives reach the current mode of the hero camera, and that nothing
 * arrives when the mode refuses or the camera is another one. The fixture puts a quellan_camera in
 * the game state record with a mode that logs what it is asked as text in a shared list. The tests
 * run natives on a script thread and compare that list. Autocorrect writes no log line, so its
 * effect is read from the camera's own count.
 */
#include "natives/player/camera_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "natives/native_case_table_test_support.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "script/library/script_native_test_support.h"

namespace {

// Shared by the file because the mode writes to it from inside the camera's calls; SetUp empties
// it so that no test sees another's lines.
std::vector<std::string> calls;

// A mode in the chase slot that records what the script asks of it.
class script_mode : public camera_mode {
 public:
  explicit script_mode(quellan_camera* owner) : camera_mode(owner) {}
  int32_t get_mode_id() const override { return camera_mode_id_chase; }
  // With accepts off the camera itself must hold the calls back, since this mode would still log
  // one that reached it.
  bool accepts_script_control() override { return accepts; }
  vector3d get_camera_position() override { return vector3d(0.0f, 0.0f, 0.0f); }
  // std::to_string writes six decimals, so 15 is logged as "pitch 15.000000".
  void set_pitch_degrees(float degrees) override { calls.push_back("pitch " + std::to_string(degrees)); }
  void manual_look(const vector3d& d, bool use_3d) override {
    calls.push_back("look " + std::to_string(d.x) + (use_3d ? " 3d" : ""));
  }
  // Only z is logged, where manual_look logs x; call_all puts its numbers in those components.
  void manual_look_at_target(const vector3d& p, bool use_3d) override {
    calls.push_back("look at " + std::to_string(p.z) + (use_3d ? " 3d" : ""));
  }
  bool accepts = true;
};

// The camera that renders, as the record holds it; the fixture puts the
// record back after each test.
entity*& g_current = g_game_state.current_camera;

class CameraNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    calls.clear();
    // Must come before g_current is written below, or the record put back later would hold the
    // test's camera.
    camera_in_force.emplace(g_game_state);
    cam = std::make_unique<quellan_camera>(string_hash("CHASE_CAM"), nullptr);
    mode = new script_mode(cam.get());
    cam->install_mode(mode);
    // The natives act on the current mode, so it is set by hand besides being installed.
    cam->current_mode = mode;
    g_current = cam.get();
  }
  void TearDown() override {
    // The record goes back before the camera is destroyed, so that it is not left pointing at a
    // freed one.
    camera_in_force.reset();
    cam.reset();
    world_fixture::TearDown();
  }
  // The call with its argument; the stack after it holds only the marker.
  void call(const char* name, bool vector_argument, const vector3d& value) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : camera_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    // Ends only this helper when the name is not in the table; the calling test runs on with the
    // failure recorded.
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    // The marker lies under the arguments: a native that pops too much eats it, and one that pops
    // too little or pushes a result leaves extra words above it.
    t.word(0x5A5A5A5A);
    if (vector_argument)
      t.vector(value);
    else
      t.num(value.x);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  }
  // The numbers 15, 1, 2, 3 and 4 differ, so the log shows which native wrote which line and in
  // what order.
  void call_all() {
    call("slf__quellan_camera_manual_pitch__num__t", false, vector3d(15.0f, 0, 0));
    call("slf__quellan_camera_manual_look__vector3d__t", true, vector3d(1.0f, 0, 0));
    call("slf__quellan_camera_manual_look_3d__vector3d__t", true, vector3d(2.0f, 0, 0));
    call("slf__quellan_camera_manual_look_at_target__vector3d__t", true, vector3d(0, 0, 3.0f));
    call("slf__quellan_camera_manual_look_at_target_3d__vector3d__t", true, vector3d(0, 0, 4.0f));
  }

  std::optional<scoped_game_state> camera_in_force;
  std::unique_ptr<quellan_camera> cam;
  script_mode* mode = nullptr;
};

TEST_F(CameraNatives, TheScriptSteersTheCurrentModeOfTheHeroCamera) {
  call_all();
  EXPECT_EQ(calls, (std::vector<std::string>{"pitch 15.000000", "look 1.000000", "look 2.000000 3d",
                                              "look at 3.000000", "look at 4.000000 3d"}));
  call("slf__quellan_camera_autocorrect__num__t", false, vector3d(3.0f, 0, 0));
  EXPECT_EQ(cam->autocorrect_count, 3);
  // Out of range still sets the count: the 3 from before becomes 0 instead of staying.
  call("slf__quellan_camera_autocorrect__num__t", false, vector3d(-5.0f, 0, 0));
  EXPECT_EQ(cam->autocorrect_count, 0) << "a count out of range is none";
}

TEST_F(CameraNatives, NothingReachesAModeThatRefusesScriptsOrACameraThatIsNotTheHeros) {
  mode->accepts = false;
  call_all();
  EXPECT_TRUE(calls.empty());
  mode->accepts = true;
  // A camera but not a quellan_camera, so the natives must stop at the kind check; the 2 sent
  // below must not show up in cam's count.
  camera plain(string_hash("OTHER_CAM"), nullptr);
  g_current = &plain;
  call_all();
  call("slf__quellan_camera_autocorrect__num__t", false, vector3d(2.0f, 0, 0));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(cam->autocorrect_count, 0);
  g_current = nullptr;
  call_all();
  EXPECT_TRUE(calls.empty());
}

// Without the hero camera each native takes its argument and does nothing.
constexpr const char* no_camera_rows = R"(
quellan_camera_manual_pitch__num | num 0.5 | empty | none | - | 1
quellan_camera_manual_look__vector3d | vec 1 0 0 | empty | none | - | 1
quellan_camera_manual_look_3d__vector3d | vec 0 1 0 | empty | none | - | 1
quellan_camera_manual_look_at_target__vector3d | vec 1 2 3 | empty | none | - | 1
quellan_camera_manual_look_at_target_3d__vector3d | vec 1 2 3 | empty | none | - | 1
quellan_camera_autocorrect__num | num 4.7 | empty | none | - | 1
quellan_camera_autocorrect__num | num -1 | empty | none | - | 1
)";

TEST(CameraNativeRows, WithoutTheHeroCameraEachNativeTakesItsArguments) {
  native_case_run_table(no_camera_rows, camera_natives());
}

}  // namespace
