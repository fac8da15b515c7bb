#include "natives/presentation_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "natives/native_call_test_support.h"
#include "natives/player/camera_natives.h"
#include "natives/native_case_table_test_support.h"
#include "natives/ui_native_test_support.h"
#include "render/postprocess/post_process_chain.h"
#include "world/missions/mission_manager.h"

namespace {

uint32_t w(float v) { return float_word(v); }

// The camera switch's view of a game with a free debug camera, and what
// the natives asked of the game. The game's camera is the record's.
struct fake_game {
  bool running = true, step_mode = false, step_once = false, suppressed = false;
  camera* chase = nullptr;
  camera* tavik = nullptr;
  bool tavik_enabled = false;
  std::vector<std::string> log;
  // The application's presentation values.
  float blur = 0.0f;
  uint8_t interface_disabled = 0, pause_disabled = 0;
  bool has_app = true;
};
fake_game* g_fake = nullptr;

class PresentationNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_fake = &fake;
    tavik = std::make_unique<tavik_camera>(string_hash("TAVIK_CAM"));
    fake.tavik = tavik.get();
    hero_world_services s = hero_world();
    s.view = [](game*, camera_game_view* v) {
      *v = camera_game_view{};
      v->world_running = &g_fake->running;
      v->frame_step_mode = &g_fake->step_mode;
      v->frame_step_once = &g_fake->step_once;
      v->animated_camera_suppressed = &g_fake->suppressed;
      v->current_camera = &g_game_state.current_camera;
      v->chase_camera = &g_fake->chase;
      v->tavik_camera = &g_fake->tavik;
      v->tavik_enabled = &g_fake->tavik_enabled;
      return true;
    };
    s.start_tavik_blend = [](game*, bool enable, float time) {
      g_fake->log.push_back(std::string(enable ? "on " : "off ") + std::to_string(static_cast<int>(time)));
    };
    cameras.emplace(hero_world, s);
    natives_game_services p{};
    p.the_game = []() -> game* { return reinterpret_cast<game*>(g_fake); };
    p.debug_camera = []() -> camera* { return g_fake->tavik; };
    p.animated_camera = []() -> camera* { return nullptr; };
    p.enable_animated_camera = [] { g_fake->log.push_back("animated on"); };
    p.animated_camera_inhibit = []() -> bool* { return &g_fake->suppressed; };
    p.set_hero_frozen = [](bool freeze) { g_fake->log.push_back(freeze ? "freeze" : "release"); };
    p.blur_amount = []() -> float* { return g_fake->has_app ? &g_fake->blur : nullptr; };
    p.interface_disabled = []() -> uint8_t* { return g_fake->has_app ? &g_fake->interface_disabled : nullptr; };
    p.pause_disabled = []() -> uint8_t* { return g_fake->has_app ? &g_fake->pause_disabled : nullptr; };
    presentation.emplace(natives_game, p);
    game_state_record c = g_game_state;
    c.current_camera = tavik.get();
    current.emplace(c);
  }
  void TearDown() override {
    current.reset();
    presentation.reset();
    cameras.reset();
    tavik.reset();
    g_fake = nullptr;
    world_fixture::TearDown();
  }
  // A call on a thread with that camera stamp.
  void call_with_stamp(const char* name, float stamp, std::initializer_list<uint32_t> args) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& e : presentation_natives())
      if (std::string(e.name) == name) native.reset(e.make(nullptr));
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    t.thread.inherited_float = stamp;
    for (uint32_t a : args) t.word(a);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_TRUE(t.words().empty()) << name;
  }
  void call(const char* name, std::initializer_list<uint32_t> args) { call_with_stamp(name, 0.0f, args); }

  fake_game fake;
  std::unique_ptr<tavik_camera> tavik;
  std::optional<scoped_install<hero_world_services>> cameras;
  std::optional<scoped_install<natives_game_services>> presentation;
  std::optional<scoped_game_state> current;
};

// The free debug camera is taken by a stamp at least the holder's and given
// back only by the holder's own; both disable natives give it back.
TEST_F(PresentationNatives, TheDebugCameraGoesByStamps) {
  tavik->control_priority = 2.0f;
  call_with_stamp("slf__enable_tavik_cam__num__t", 1.0f, {w(0)});
  call_with_stamp("slf__enable_tavik_cam__num__t", 3.0f, {w(0)});
  call_with_stamp("slf__disable_tavik_cam__num__t", 3.0f, {w(0)});
  call_with_stamp("slf__disable_tavik_cam__num__t", 2.0f, {w(0)});
  call_with_stamp("slf__disable_animated_cam__num__t", 2.0f, {w(0)});
  EXPECT_EQ(fake.log, (std::vector<std::string>{"on 3", "off 2", "off 2"}));
}

// Degrees over 69 is the scale; the wanted scale follows. Without the
// camera nothing changes.
TEST_F(PresentationNatives, FieldsOfView) {
  call("slf__set_tavik_fov__num__t", {w(34.5f)});
  EXPECT_FLOAT_EQ(tavik->fov_scale, 0.5f);
  EXPECT_FLOAT_EQ(camera_fov_target, 0.5f);
  call("slf__set_tavik_fov__num__t", {w(69.0f)});
  EXPECT_FLOAT_EQ(tavik->fov_scale, 1.0f);
  call("slf__set_animated_fov__num__t", {w(34.5f)});
  EXPECT_FLOAT_EQ(tavik->fov_scale, 1.0f) << "no animated camera";
  // The desired field of view blends over 2 seconds unless told otherwise.
  call("slf__set_desired_fov__num__t", {w(138.0f), w(1.0f)});
  EXPECT_FLOAT_EQ(camera_fov_target, 2.0f);
  EXPECT_FLOAT_EQ(tavik->fov_blend.duration, 2.0f);
  call("slf__set_desired_fov__num__t", {w(69.0f), w(0.5f), w(2.0f)});
  EXPECT_FLOAT_EQ(tavik->fov_blend.duration, 0.5f);
  camera_fov_target = 1.0f;
}

// Two freezes need two releases; a release with none held is ignored.
TEST_F(PresentationNatives, FreezesBalance) {
  mission_manager* previous = g_mission_manager;
  auto manager = std::make_unique<mission_manager>();
  g_mission_manager = manager.get();
  for (float f : {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) call("slf__freeze_hero__num__t", {w(f)});
  EXPECT_EQ(fake.log, (std::vector<std::string>{"freeze", "freeze", "release", "release"}));
  EXPECT_EQ(manager->hero_freeze_count, 0);
  g_mission_manager = previous;
}

// The switches from the script's side: an enable given 0 sets the app's
// disabled byte; the blur amount is the app's too, and bloom (the
// renderer's switch) turns on only above 0.0001. Without an app the app's
// values are left alone.
TEST_F(PresentationNatives, PresentationSwitches) {
  call("slf__set_blur__num__t", {w(0.25f)});
  EXPECT_EQ(fake.blur, 0.25f);
  call("slf__enable_pause__num__t", {w(0.0f)});
  EXPECT_EQ(fake.pause_disabled, 1);
  call("slf__enable_pause__num__t", {w(1.0f)});
  EXPECT_EQ(fake.pause_disabled, 0);
  call("slf__enable_interface__num__t", {w(0.0f)});
  EXPECT_EQ(fake.interface_disabled, 1);
  EXPECT_EQ(fake.pause_disabled, 0);
  call("slf__enable_interface__num__t", {w(-2.0f)});
  EXPECT_EQ(fake.interface_disabled, 0);
  call("slf__enable_bloom__num__t", {w(0.0001f)});
  EXPECT_EQ(g_post_process_bloom_on, 0);
  call("slf__enable_bloom__num__t", {w(0.001f)});
  EXPECT_EQ(g_post_process_bloom_on, 1);
  call("slf__inhibit_animated_cam__num__t", {w(1.0f)});
  EXPECT_TRUE(fake.suppressed);
  call("slf__enable_animated_cam__num__t", {w(5.0f)});
  EXPECT_EQ(fake.log, (std::vector<std::string>{"animated on"}));

  fake.has_app = false;
  call("slf__set_blur__num__t", {w(0.75f)});
  call("slf__enable_pause__num__t", {w(0.0f)});
  call("slf__enable_interface__num__t", {w(0.0f)});
  EXPECT_EQ(fake.blur, 0.25f);
  EXPECT_EQ(fake.pause_disabled, 0);
  EXPECT_EQ(fake.interface_disabled, 0);
}

// Without a game each native takes its arguments and changes nothing.
constexpr const char* no_game_rows = R"(
enable_tavik_cam__num | num 1 | empty | none | - | 1
disable_tavik_cam__num | num 1 | empty | none | - | 1
disable_animated_cam__num | num 0 | empty | none | - | 1
set_tavik_fov__num | num 34.5 | empty | none | - | 1
enable_animated_cam__num | num 1 | empty | none | - | 1
set_animated_fov__num | num 50 | empty | none | - | 1
inhibit_animated_cam__num | num 1 | empty | none | - | 1
set_desired_fov__num | num 50 count 1 | empty | none | - | 1
set_desired_fov__num | num 50 num 3 count 2 | empty | none | - | 1
set_desired_fov__num | num 50 num 3 num 4 rawcount 3 | empty | fault | - | 1
freeze_hero__num | num 1 | empty | none | - | 1
)";

TEST(PresentationNativeRows, WithoutAGameNothingChanges) {
  native_case_run_table(no_game_rows, presentation_natives());
}

// The points of interest are the UI root's own switch: an enable given 0
// hides them, any other number shows them.
class PresentationUINatives : public ui_native_test {};

TEST_F(PresentationUINatives, EnablePoisSetsTheUIRootsByte) {
  for (const auto& [value, disabled] : {std::pair{0.0f, 1}, {1.0f, 0}, {0.0f, 1}, {-3.0f, 0}}) {
    call_listed_native(presentation_natives(), "slf__enable_pois__num__t", {num_word(value)});
    EXPECT_EQ(ui->pois_disabled, disabled) << value;
  }
}

}  // namespace
