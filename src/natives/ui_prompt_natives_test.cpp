/*
 * Calls the prompt natives by their listed script names, with arguments packed into 32-bit words,
 * and checks the HUD members they drive. A test typically goes from a call through
 * ui_prompt_natives() to a member of the shared ui root, then back through a reading native or a
 * direct look at the member's fields. Time moves by explicit Update calls, which keeps the
 * counting results exact. A test that rebuilds the interface has to use the new root's pointers
 * and timer word from then on.
 */
#include "natives/ui_prompt_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "ui/hud/gauges/distance_gauge.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"

namespace {

uint32_t num(float v) { return num_word(v); }

// Returns the words the native pushed. Indexing [0] is only valid for natives that return a value,
// so calls made for their effect ignore the result.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(ui_prompt_natives(), name, args);
}

class UiPromptNatives : public ui_native_test {
 protected:
  // A fatal failure here keeps the test body from running, which is why the tests use the timer
  // and the face buttons without checking them again.
  void SetUp() override {
    ui_native_test::SetUp();
    ASSERT_NE(ui->timer, nullptr);
    ASSERT_NE(ui->face_buttons, nullptr);
  }
  // The timer as a script holds it: its address cut to one 32-bit word. The tests only compare
  // this word or pass it on, and never turn it back into a pointer.
  uint32_t timer_word() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ui->timer)); }
};

TEST_F(UiPromptNatives, ScriptsDriveTheRootsTimerAndNothingElse) {
  const uint32_t t = call("slf__get_timer_widget__t", {})[0];
  EXPECT_EQ(t, timer_word());
  EXPECT_EQ(word_float(call("slf__timer_widget__is_valid__t", {t})[0]), 1.0f);
  call("slf__timer_widget__set_time_left__num__t", {t, num(-5.0f)});
  EXPECT_FLOAT_EQ(ui->timer->time, 0.0f) << "never below 0";
  call("slf__timer_widget__set_time_left__num__t", {t, num(30.0f)});
  // The increment moves the start time along with the current time: 30 + 2 leaves both at 32.
  call("slf__timer_widget__inc_time_left__num__t", {t, num(2.0f)});
  EXPECT_FLOAT_EQ(ui->timer->start_time, 32.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {t})[0]), 32.0f);
  call("slf__timer_widget__set_time_modifier__num__t", {t, num(2.0f)});
  call("slf__timer_widget__run__t", {t});
  call("slf__timer_widget__count_up__t", {t});
  call("slf__timer_widget__display_thousandths__num__t", {t, num(1.0f)});
  call("slf__timer_widget__show_timer_corner__t", {t});
  EXPECT_TRUE(ui->timer->IsVisible());
  EXPECT_TRUE(ui->timer->corner);
  // The modifier scales the frame: 0.25 seconds at rate 2 adds 0.5, and counting up from 32 gives
  // 32.5.
  ui->timer->Update(0.25f);
  EXPECT_FLOAT_EQ(ui->timer->time, 32.5f);
  EXPECT_STREQ(ui->timer->text->GetText().c_str(), "0:32500") << "without the global texts, no separator";
  // Freezing clears running but does not count as halting, so is_timer_halted still reads 0 below.
  call("slf__timer_widget__freeze__t", {t});
  call("slf__timer_widget__turn_red__num__t", {t, num(1.0f)});
  call("slf__timer_widget__hide_timer__t", {t});
  EXPECT_FALSE(ui->timer->running);
  EXPECT_FALSE(ui->timer->IsVisible());
  EXPECT_EQ(word_float(call("slf__timer_widget__is_timer_halted__t", {t})[0]), 0.0f);

  // The null value drives nothing and reads 0.
  call("slf__timer_widget__set_time_left__num__t", {0u, num(99.0f)});
  call("slf__timer_widget__show_timer__t", {0u});
  EXPECT_EQ(word_float(call("slf__timer_widget__is_valid__t", {0u})[0]), 0.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {0u})[0]), 0.0f);
  // The live timer keeps 32.5 instead of taking 99 and stays hidden, so a zero value is not
  // treated like the non-matching non-zero one in the next test.
  EXPECT_FLOAT_EQ(ui->timer->time, 32.5f);
  EXPECT_FALSE(ui->timer->IsVisible());
}

// A script keeps its timer value while the interface is rebuilt: the value
// no longer names the new root's timer, yet it still drives that timer (only
// is_valid tells the difference).
TEST_F(UiPromptNatives, ATimerValueKeptAcrossARebuildOfTheInterfaceStillDrivesTheTimer) {
  const uint32_t kept = call("slf__get_timer_widget__t", {})[0];
  const uint32_t elsewhere = kept + 4u;  // what a rebuilt timer's new address looks like to the script
  call("slf__timer_widget__set_time_left__num__t", {elsewhere, num(45.0f)});
  call("slf__timer_widget__run__t", {elsewhere});
  call("slf__timer_widget__show_timer__t", {elsewhere});
  EXPECT_FLOAT_EQ(ui->timer->time, 45.0f);
  EXPECT_TRUE(ui->timer->running);
  EXPECT_TRUE(ui->timer->IsVisible());
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {elsewhere})[0]), 45.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__is_valid__t", {elsewhere})[0]), 0.0f);

  // Deleting the manager leaves the fixture's ui pointer stale, so it is fetched again before
  // anything reads the timer.
  delete g_fe_manager;
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  ui = g_fe_manager->ui;
  ASSERT_NE(ui->timer, nullptr);
  // Validity is not checked for the kept value here, since the new timer may happen to be
  // allocated at the old address.
  call("slf__timer_widget__set_time_left__num__t", {kept, num(12.0f)});
  call("slf__timer_widget__count_up__t", {kept});
  EXPECT_FLOAT_EQ(ui->timer->time, 12.0f);
  EXPECT_FALSE(ui->timer->counting_down);
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {kept})[0]), 12.0f);
}

// Six hundred seconds of frames: counting up halts at 599.999, counting
// down holds at 0 without halting; hidden, it counts only when told to run
// when hidden.
TEST_F(UiPromptNatives, SixHundredSecondsUpHaltTheTimerAndDownHoldItAtZero) {
  const uint32_t t = timer_word();
  // Steps in half-second frames, a size floats hold exactly, so 600 seconds is exactly 1200
  // updates with no rounding in the loop counter.
  auto run_for = [&](float seconds) {
    for (float done = 0.0f; done < seconds; done += 0.5f) ui->timer->Update(0.5f);
  };
  call("slf__timer_widget__set_time_left__num__t", {t, num(0.0f)});
  call("slf__timer_widget__count_up__t", {t});
  call("slf__timer_widget__run__t", {t});
  call("slf__timer_widget__show_timer__t", {t});
  run_for(600.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {t})[0]), 599.999f);
  EXPECT_EQ(word_float(call("slf__timer_widget__is_timer_halted__t", {t})[0]), 1.0f);

  // Starts the second half on a fresh interface, so the halted state and visibility of the first
  // half do not carry over. The timer word is taken again because the timer is a new object.
  ui_native_test::TearDown();
  ui_native_test::SetUp();
  const uint32_t d = timer_word();
  call("slf__timer_widget__set_time_left__num__t", {d, num(10.0f)});
  call("slf__timer_widget__count_down__t", {d});
  call("slf__timer_widget__run__t", {d});
  run_for(5.0f);
  EXPECT_EQ(ui->timer->time, 10.0f) << "hidden and not told to run when hidden";
  // The timer is still hidden, so this switch alone lets it count. The 10 seconds run out long
  // before the 600 do, and the remaining frames show that it stays at 0 and does not halt.
  call("slf__timer_widget__run_when_hidden__num__t", {d, num(1.0f)});
  run_for(600.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__get_time_left__t", {d})[0]), 0.0f);
  EXPECT_EQ(word_float(call("slf__timer_widget__is_timer_halted__t", {d})[0]), 0.0f);
}

// The id handed back is not the button number: button 3 gets id 2, and every later call has to use
// that id. A button number of 12 is refused with -1.
TEST_F(UiPromptNatives, ScriptGlyphsArePermanentUntilRemoved) {
  const float id = word_float(call("slf__show_game_button__num__t", {num(3.0f)})[0]);
  EXPECT_EQ(id, 2.0f);
  EXPECT_EQ(word_float(call("slf__show_game_button__num__t", {num(12.0f)})[0]), -1.0f);
  IGO3DFaceButtonWidget* g = ui->face_buttons->Find(2);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->permanent);
  call("slf__set_game_button_pos__num__num__num__t", {num(id), num(100.0f), num(200.0f)});
  call("slf__set_game_button_scale__num__num__t", {num(id), num(0.5f)});
  call("slf__set_game_button_alpha__num__num__t", {num(id), num(0.25f)});
  EXPECT_FLOAT_EQ(g->home[0], 100.0f);
  EXPECT_FLOAT_EQ(g->home[1], 200.0f);
  EXPECT_FLOAT_EQ(g->GetScale(), 0.5f);
  EXPECT_FLOAT_EQ(g->GetAlpha(), 0.25f);
  // Animation 0 leaves the glyph without an arrow, and the playing query then reads 0.
  call("slf__play_game_button_anim__num__num__t", {num(id), num(0.0f)});
  EXPECT_FALSE(g->HasArrow());
  EXPECT_EQ(word_float(call("slf__game_button_anim_playing__num__t", {num(id)})[0]), 0.0f);
  call("slf__remove_game_button__num__t", {num(id)});
  EXPECT_TRUE(ui->face_buttons->glyphs.empty());
  // A second glyph is shown first so that removing all has something to remove; the list was
  // already empty after the single removal.
  call("slf__show_game_button__num__t", {num(0.0f)});
  call("slf__remove_all_game_buttons__t", {});
  EXPECT_TRUE(ui->face_buttons->glyphs.empty());
}

// The stealth call takes the far distance first and the near one second: 50 and 10 become
// max_distance 50 and min_distance 10.
TEST_F(UiPromptNatives, ScriptsSwitchTheDistanceGaugesAidsAndFeedItTheOffset) {
  IGO3DQuellyDistanceWidget* g = ui->distance_gauge;
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->IsVisible());
  call("slf__activate_stealth_meter__num__num__t", {num(50.0f), num(10.0f)});
  EXPECT_TRUE(g->IsVisible());
  EXPECT_EQ(g->state.mode, quelly_distance_state::mode_stealth);
  EXPECT_FLOAT_EQ(g->state.min_distance, 10.0f);
  EXPECT_FLOAT_EQ(g->state.max_distance, 50.0f);
  call("slf__update_distance_widget__vector3d__t", {num(0.0f), num(30.0f), num(0.0f)});
  // A zero-length frame brings the level up to date without any elapsed time. The expected 0.26 is
  // not the plain fraction of the range, which would be (30 - 10) / (50 - 10) = 0.5.
  g->Update(0.0f);
  EXPECT_FLOAT_EQ(g->state.level, 0.26f);
  // Activating the distance widget alone keeps the mode.
  call("slf__activate_distance_widget__num__t", {num(80.0f)});
  EXPECT_EQ(g->state.mode, quelly_distance_state::mode_stealth);
  call("slf__activate_follow_meter__num__t", {num(40.0f)});
  EXPECT_EQ(g->state.mode, quelly_distance_state::mode_follow);
  call("slf__set_distance_bar_mid_tint__vector3d__t", {num(0.5f), num(0.5f), num(0.5f)});
  EXPECT_FLOAT_EQ(g->parts.FindPart("DM_GAUGE_MID")->tint.x, 0.5f);
  call("slf__flip_distance_widget_orientation_with_hot_cold__num__t", {num(1.0f)});
  EXPECT_TRUE(g->parts.follow);
  // Deactivating does more than hide the gauge: it also undoes the flipped orientation and returns
  // the middle part's tint from 0.5 to 1.
  call("slf__deactivate_distance_widget__t", {});
  EXPECT_FALSE(g->IsVisible());
  EXPECT_FALSE(g->parts.follow);
  EXPECT_FLOAT_EQ(g->parts.FindPart("DM_GAUGE_MID")->tint.x, 1.0f);
}

// The call is accepted with a duration of 3 seconds, yet the holder's shown, timed and duration
// fields all keep their resting values.
TEST_F(UiPromptNatives, ThePedWarningHolderShowsNothing) {
  ASSERT_NE(ui->ped_warning, nullptr);
  call("slf__display_ped_warning_with_duration__num__t", {num(3.0f)});
  EXPECT_FALSE(ui->ped_warning->shown);
  EXPECT_FALSE(ui->ped_warning->timed);
  EXPECT_EQ(ui->ped_warning->duration, 0.0f);
}

}  // namespace
