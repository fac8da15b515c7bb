/*
 * Runs global value natives by name and compares the words they push with values the tests set up
 * beforehand. Those values come from four places: the game state's current camera, the services
 * installed in natives_game, the UI root, and the namespace-scope variables that the service
 * lambdas read. SetUp lays these in place before each test and TearDown takes them away, so a test
 * changes an input and then calls the native, which reads the input at the moment of the call. The
 * results are read as floats where a native pushes nums and as raw words where it pushes an entity
 * or where the exact bits matter.
 */
#include "natives/globals/global_value_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "natives/native_call_test_support.h"
#include "natives/player/camera_natives.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/ui_native_test_support.h"
#include "script/library/script_native_test_support.h"
#include "ui/loading_screen.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

// Fits natives that push nums: each word's bits are read as a float, so a vector3d comes back as
// three entries and a native without a result as an empty vector.
std::vector<float> call(const char* name) {
  std::vector<float> out;
  for (uint32_t w : call_listed_native(global_value_natives(), name, {})) out.push_back(word_float(w));
  return out;
}

// Keeps the words as pushed, for entity results and for exact zeros: 0.0f and -0.0f compare equal
// as floats, but only 0.0f is the word 0.
std::vector<uint32_t> call_words(const char* name) { return call_listed_native(global_value_natives(), name, {}); }

// The camera that renders, as the record holds it; the fixture puts the
// record back after each test.
entity*& g_camera = g_game_state.current_camera;
// The inputs behind the service lambdas, which capture nothing and so need them at namespace
// scope. TearDown resets just the two flags, so a test that depends on the step, the dilation or
// the stop count sets it first.
float g_step = 0.0f, g_dilation = 1.0f;
bool g_held = false;
natives_option_settings g_options{};
bool g_have_options = false;
int g_vibration_stops = 0;

class GlobalValueNatives : public ui_native_world_test {
 protected:
  void SetUp() override {
    ui_native_world_test::SetUp();
    // The guard takes hold before a test can touch the record, so that what the test writes
    // through g_camera is undone by TearDown.
    camera_in_force.emplace(g_game_state);
    natives_game_services s{};
    s.global_dilation = [] { return g_dilation; };
    s.time_increment = [] { return g_step; };
    s.clock_held = [] { return g_held; };
    // Without options the lambda returns false and leaves *out as it was, so the native has to go
    // by the return value and not by the struct.
    s.option_settings = [](natives_option_settings* out) {
      if (g_have_options) *out = g_options;
      return g_have_options;
    };
    s.stop_vibration = [] { ++g_vibration_stops; };
    natives_game.install(s);
  }
  // Undoes SetUp in reverse: the services go first, then the game state is put back, and the base
  // world is taken down last.
  void TearDown() override {
    natives_game.reset();
    camera_in_force.reset();
    g_held = g_have_options = false;
    ui_native_world_test::TearDown();
  }
  // Optional so that the guard can start after the base SetUp and end before the base TearDown,
  // which a plain member could not do.
  std::optional<scoped_game_state> camera_in_force;
};

// Without a hero, camera, game or options, every global answers its
// neutral value; the player type of no hero is -1 and no light is added.
TEST_F(GlobalValueNatives, WithNothingToReadEachAnswersItsNeutralValue) {
  EXPECT_EQ(call_words("slf__hero__t"), std::vector<uint32_t>{0u});
  EXPECT_EQ(call_words("slf__chase_cam__t"), std::vector<uint32_t>{0u});
  EXPECT_EQ(call("slf__get_camera_pos__t"), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(call("slf__get_player_type__t"), std::vector<float>{-1.0f});
  EXPECT_EQ(call("slf__is_vibration_option_enabled__t"), std::vector<float>{0.0f});
  EXPECT_EQ(call("slf__is_tavik_cam_enabled__t"), std::vector<float>{0.0f});
  EXPECT_EQ(call("slf__get_hires_real_world_timer__t"), std::vector<float>{0.0f});
  EXPECT_EQ(call("slf__add_ui_light__t"), std::vector<float>{-1.0f});
  // Checks only that the call goes through. The fixture's service is installed, so this raises
  // g_vibration_stops too.
  call_listed_native(global_value_natives(), "slf__stop_vibration__t", {});
}

// The seventeen constants: two push the null word, the rest 0.0.
TEST_F(GlobalValueNatives, TheConstantsAnswerZero) {
  const char* const words[] = {"slf__get_debug_3d_widget_entity__t", "slf__get_root_debug_menu__t"};
  const char* const nums[] = {
      "slf__is_debug_force_script_running__t", "slf__is_debug_force_script_retried__t",
      "slf__get_debug_3d_widget_x__t",         "slf__get_debug_3d_widget_y__t",
      "slf__get_debug_3d_widget_scale__t",     "slf__get_debug_3d_widget_tilt__t",
      "slf__get_debug_3d_widget_spin__t",      "slf__get_debug_3d_widget_rotation__t",
      "slf__is_motion_sensor_option_enabled__t", "slf__get_red_xp__t",
      "slf__get_red_xp_percent__t",            "slf__get_black_xp__t",
      "slf__get_black_xp_percent__t",          "slf__get_unified_xp__t",
      "slf__get_unified_xp_percent__t"};
  // Both lists are compared as words, since the null word and 0.0f have the same bits; the name is
  // streamed so that a failure tells which native it was.
  for (const char* name : words) EXPECT_EQ(call_words(name), std::vector<uint32_t>{0u}) << name;
  for (const char* name : nums) EXPECT_EQ(call_words(name), std::vector<uint32_t>{0u}) << name;
}

// The axes and position are the rows of the current camera's transform;
// both names of each read the same row.
TEST_F(GlobalValueNatives, CameraRowsComeFromTheCurrentCamerasTransform) {
  auto cam = std::make_unique<quellan_camera>(string_hash("CHASE_CAM"), nullptr);
  matrix4x4 po;
  po.set_identity();
  // Gives each cell its own value, 1, 2, 3 in row 0 up to 31, 32, 33 in row 3, so that a wrong row
  // or swapped columns cannot pass by chance. Column 3 keeps its identity values and is not
  // compared.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) po.m[r][c] = static_cast<float>(10 * r + c + 1);
  cam->set_abs_po(po);
  g_camera = cam.get();
  const struct {
    const char* a;
    const char* b;
    int row;
  } rows[] = {{"slf__get_camera_x_facing__t", "slf__get_current_view_cam_x_facing__t", 0},
              {"slf__get_camera_y_facing__t", "slf__get_current_view_cam_y_facing__t", 1},
              {"slf__get_camera_z_facing__t", "slf__get_current_view_cam_z_facing__t", 2},
              {"slf__get_camera_pos__t", "slf__get_current_view_cam_pos__t", 3}};
  for (const auto& r : rows) {
    const std::vector<float> want{po.m[r.row][0], po.m[r.row][1], po.m[r.row][2]};
    EXPECT_EQ(call(r.a), want) << r.a;
    EXPECT_EQ(call(r.b), want) << r.b;
  }
  // The record holds a bare pointer, so it is cleared before the camera it points to is destroyed.
  g_camera = nullptr;
  cam.reset();
}

// Only the scripts' dilation scales the step, in double precision; a held
// clock reads 0, not the 0.001 the dilation keeps.
TEST_F(GlobalValueNatives, TimeStepsAndTheDilation) {
  g_step = 0.02f;
  g_dilation = 0.5f;
  EXPECT_EQ(call("slf__get_time_inc__t"), std::vector<float>{0.02f});
  // The literal 0.5 is a double, so the product is formed in double and rounded to float once,
  // which is the result the native must match exactly. The line before it expects the plain step,
  // 0.02, although a dilation of 0.5 is in force.
  EXPECT_EQ(call("slf__get_dilated_time_inc__t"), std::vector<float>{static_cast<float>(0.02f * 0.5)});
  EXPECT_EQ(call("slf__get_global_time_dilation__t"), std::vector<float>{0.5f});
  g_dilation = 0.001f;
  g_held = true;
  EXPECT_EQ(call("slf__get_global_time_dilation__t"), std::vector<float>{0.0f});
}

TEST_F(GlobalValueNatives, OptionSettingsAnswerByByteAndTheVibrationStops) {
  // Other tests in the same process may have raised the counter already, so the count starts
  // afresh here.
  g_vibration_stops = 0;
  EXPECT_TRUE(call("slf__stop_vibration__t").empty());
  EXPECT_EQ(g_vibration_stops, 1);
  g_have_options = true;
  // In the order the checks below read them: vibration on, up-down not inverted, left-right
  // inverted. The false between two trues shows up a native that reads its neighbour's byte.
  g_options = {true, false, true};
  EXPECT_EQ(call("slf__is_vibration_option_enabled__t"), std::vector<float>{1.0f});
  EXPECT_EQ(call("slf__is_camera_ud_inverted__t"), std::vector<float>{0.0f});
  EXPECT_EQ(call("slf__is_camera_lr_inverted__t"), std::vector<float>{1.0f});
}

// The interface's state: the loading screen up, the map's featured point,
// the UI camera's model.
TEST_F(GlobalValueNatives, InterfaceStateIsReadFromTheRoot) {
  EXPECT_EQ(call("slf__is_blackscreen__t"), std::vector<float>{0.0f});
  ui->loading_screen->SetVisible(true);
  EXPECT_EQ(call("slf__is_blackscreen__t"), std::vector<float>{1.0f});
  ASSERT_NE(ui->zoom_map, nullptr);
  EXPECT_EQ(call("slf__is_a_zoom_poi_featured__t"), std::vector<float>{0.0f});
  EXPECT_EQ(call("slf__is_zoom_map_up__t"), std::vector<float>{0.0f});
  // A featured point of 0 or more would be an index, and -1 means none; 3 is simply one that
  // differs from both. The two fields are set together but answered by separate natives.
  ui->zoom_map->featured_point = 3;
  ui->zoom_map->open = 1;
  EXPECT_EQ(call("slf__is_a_zoom_poi_featured__t"), std::vector<float>{1.0f});
  EXPECT_EQ(call("slf__is_zoom_map_up__t"), std::vector<float>{1.0f});
  ui->zoom_map->featured_point = -1;
  ui->zoom_map->open = 0;
  // The interface may have no camera widget, and then the native has to answer 0, so the expected
  // word is chosen by the same condition.
  if (ui->camera != nullptr) ui->camera->model = 0x4321;
  EXPECT_EQ(call_words("slf__get_ui_camera_entity__t"),
            std::vector<uint32_t>{ui->camera != nullptr ? 0x4321u : 0u});
  // The number was written in directly with no entity behind it, so it is taken out before the
  // fixture's TearDown runs.
  if (ui->camera != nullptr) ui->camera->model = 0;
}

}  // namespace
