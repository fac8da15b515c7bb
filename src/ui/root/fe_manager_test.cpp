#include "ui/root/fe_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/call_log.h"
#include "render/ngl/textures/ngl_quad.h"

namespace {

TEST(fe_manager, fonts_load_once_with_an_empty_glyph_set_each) {
  FEManager manager;
  platform::call_log_clear();
  manager.LoadFonts();
  IGO3DFont* first = manager.glyph_sets[0];
  ASSERT_NE(first, nullptr);
  for (IGO3DFont* set : manager.glyph_sets) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->initialised, 0);
    EXPECT_TRUE(std::all_of(std::begin(set->child_index), std::end(set->child_index),
                            [](int16_t i) { return i == -2; }));
  }
  manager.LoadFonts();
  EXPECT_EQ(manager.glyph_sets[0], first);
  const auto calls = platform::call_log_calls("engine");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "FEManager::LoadFonts"), 1);
}

TEST(fe_manager, display_cutscene_with_no_time_shows_the_quad_at_once) {
  FEManager manager;
  manager.DisplayCutscene(0.0f, 0.0f);
  EXPECT_EQ(manager.cutscene_fade_started, 1);
  EXPECT_FLOAT_EQ(manager.cutscene_fade.value, 1.0f);
  EXPECT_EQ(manager.cutscene_fade.active, 0);
}

TEST(fe_manager, display_cutscene_holds_through_its_delay_then_rises_linearly) {
  FEManager manager;
  manager.DisplayCutscene(2.0f, 1.0f);
  struct row {
    float dt, alpha;
  } steps[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.5f}, {0.5f, 0.75f}, {0.5f, 1.0f}};
  float t = 0.0f;
  for (const row& s : steps) {
    manager.Update(s.dt);
    t += s.dt;
    EXPECT_NEAR(manager.cutscene_fade.value, s.alpha, 1e-6f) << "at " << t;
  }
  EXPECT_EQ(manager.cutscene_fade.active, 0);
}

TEST(fe_manager, the_full_screen_quad_covers_the_virtual_screen_in_white) {
  FEManager manager;
  ASSERT_NE(manager.fullscreen_quad, nullptr);
  EXPECT_FLOAT_EQ(manager.virtual_width, 640.0f);
  EXPECT_EQ(manager.ui, nullptr);
  EXPECT_EQ(manager.fullscreen_quad->blend_mode, 5u);
  EXPECT_EQ(manager.fullscreen_quad->blend_flags, 0x6c10000u);
  EXPECT_EQ(manager.fullscreen_quad->map_flags, 1u);
}

}  // namespace
