/*
 * Tests the manager's fonts and cut-scene quad on local FEManager objects, without a UI root or
 * the process-wide pointer. Time passes only through Update, so each fade position follows from
 * the steps a test gives. The fade's value and active state come from the timer, while
 * cutscene_fade_started tells whether the quad is up.
 */
#include "ui/root/fe_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/call_log.h"
#include "render/ngl/textures/ngl_quad.h"

namespace {

TEST(fe_manager, fonts_load_once_with_an_empty_glyph_set_each) {
  FEManager manager;
  // Cleared before the first load, so the count of 1 at the end covers both calls.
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
  // The same pointer shows that the second call did not replace the glyph sets.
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
  // Each row is a step and the value expected after it. The steps add up to 0, 0.5, 1, 2, 2.5 and
  // 3 s; at 2 s the 1 s delay is over and half of the 2 s fade has run, which gives 0.5.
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
  // Constructing the manager makes the quad but no root; that waits for CreateFrontEnd.
  EXPECT_EQ(manager.ui, nullptr);
  EXPECT_EQ(manager.fullscreen_quad->blend_mode, 5u);
  EXPECT_EQ(manager.fullscreen_quad->blend_flags, 0x6c10000u);
  EXPECT_EQ(manager.fullscreen_quad->map_flags, 1u);
}

// A quad shown with no time is gone after the next step; one whose fade
// never ran never stays up.
TEST(fe_manager, a_quad_whose_fade_is_not_running_is_gone_after_the_next_step) {
  FEManager manager;
  manager.DisplayCutscene(0.0f, 0.0f);
  ASSERT_EQ(manager.cutscene_fade_started, 1);
  // A step of 0 s is enough, because the timer was already idle when the fade started.
  manager.Update(0.0f);
  EXPECT_EQ(manager.cutscene_fade_started, 0);
}

// display_cutscene(2, 3): the hide signal does nothing in the first 3 s
// (the fade has not begun) and hides the quad in the last 2.
TEST(fe_manager, the_hide_signal_acts_only_once_the_fade_has_begun) {
  FEManager manager;
  manager.DisplayCutscene(2.0f, 3.0f);
  // Half a second of the delay is still left, so the signal must change nothing.
  manager.Update(2.5f);
  manager.SendHideCutsceneQuadSignal();
  EXPECT_EQ(manager.cutscene_fade_started, 1);
  manager.Update(1.0f);  // 1.5 s left of the 2-s fade
  manager.SendHideCutsceneQuadSignal();
  EXPECT_EQ(manager.cutscene_fade_started, 0);
  // Starting again sets the flag once more. HideCutscene then works at once, although the whole
  // delay is still ahead.
  manager.DisplayCutscene(2.0f, 3.0f);
  manager.HideCutscene();
  EXPECT_EQ(manager.cutscene_fade_started, 0);
}

// Without a name the texture call hides the quad and keeps its texture.
TEST(fe_manager, the_texture_call_without_a_name_hides_the_quad_and_keeps_the_texture) {
  FEManager manager;
  ASSERT_NE(manager.fullscreen_quad, nullptr);
  manager.DisplayCutscene(1.0f, 1.0f);
  manager.SetCutsceneTexture("no_such_texture");
  EXPECT_EQ(manager.cutscene_fade_started, 1);
  // Read after the named call, so the comparison holds whatever that lookup put on the quad.
  nglTexture* kept = manager.fullscreen_quad->texture;
  manager.SetCutsceneTexture(nullptr);
  EXPECT_EQ(manager.cutscene_fade_started, 0);
  EXPECT_EQ(manager.fullscreen_quad->texture, kept);
}

TEST(fe_manager, releasing_the_fonts_twice_does_nothing_the_second_time) {
  FEManager manager;
  manager.LoadFonts();
  manager.ReleaseFonts();
  EXPECT_EQ(manager.fonts_loaded, 0);
  for (IGO3DFont* set : manager.glyph_sets) EXPECT_EQ(set, nullptr);
  // The cleared loaded flag makes this call return before it touches the arrays.
  manager.ReleaseFonts();
  EXPECT_EQ(manager.fonts_loaded, 0);
  manager.LoadFonts();  // loads again after a release
  EXPECT_NE(manager.glyph_sets[0], nullptr);
}

}  // namespace
