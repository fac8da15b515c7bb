/*
 * Calls the screen functions by script name and checks the effect on real widgets and the words
 * they answer. The fixture builds a front end, swaps in a zoom map that records help texts, and
 * can install a small text table for the tests that format. Teardown takes the globals back before
 * what they point to goes away. The last test runs without the fixture, to cover the case where
 * there is no front end at all.
 */
#include "natives/ui/screen_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/loading_screen.h"
#include "ui/text/message_text.h"
#include "ui/text/text.h"
#include "ui/trackers/button_tips.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

// The returned words are the function's answer, so an empty vector means it answered nothing.
std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(screen_natives(), name, args);
}

// Anything but exactly one word becomes -99, which can be mistaken neither for a slot nor for the
// -1 of a failed add.
float slot_of(const std::vector<uint32_t>& words) { return words.size() == 1 ? word_float(words[0]) : -99.0f; }

// A zoom map that keeps the help texts it is handed.
class help_recording_map : public IGO3DZoomMap {
 public:
  // Stores a copy and does not call the base class, so the tests see just the text that was handed
  // over.
  void SetHelpText(const mString& text) override { help.push_back(text.c_str()); }
  std::vector<std::string> help;
};

class ScreenNatives : public ui_native_test {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the lines below use the `ui` it provides.
    ui_native_test::SetUp();
    map = new help_recording_map;
    // The front end's own map is deleted before its pointer is overwritten, or it would leak. The
    // global pointer is then set to the same new map, so both routes reach one object.
    delete ui->zoom_map;
    ui->zoom_map = map;
    g_ui_zoom_map = map;
  }
  void TearDown() override {
    // `texts` stays null in tests that load none. Otherwise the global table is reset before the
    // members are released, so that it never refers to a released table.
    if (texts != nullptr) {
      global_text_table_set(nullptr);
      texts->release_members();
    }
    // Cleared before the base teardown, so the global is not left pointing at the map once the
    // front end is gone.
    g_ui_zoom_map = nullptr;
    ui_native_test::TearDown();
  }
  // The game's texts with these by id as the global text table.
  void load_texts(std::initializer_list<std::pair<int32_t, const char*>> by_id) {
    lang_writer w;
    w.set_game_texts();
    for (auto [id, text] : by_id) w.set_id_text(id, text);
    // The bytes are kept in the fixture, not in a local, because the table is made from this
    // buffer and is used after this function returns.
    text_bytes = w.finish();
    texts = localized_string_table_fixup(text_bytes.data(), static_cast<uint32_t>(text_bytes.size()));
    // A failed ASSERT leaves this helper only; the calling test would go on.
    ASSERT_NE(texts, nullptr);
    global_text_table_set(texts);
  }
  help_recording_map* map = nullptr;
  std::vector<uint8_t> text_bytes;
  localized_string_table* texts = nullptr;
};

TEST_F(ScreenNatives, TheBlackScreenComesUpAndGoesDown) {
  // A time of 0 brings the screen up within the call, so it can be checked without running any
  // updates.
  call("slf__blackscreen_on__num__t", {num_word(0.0f)});
  EXPECT_TRUE(ui->IsBlackscreen());
  call("slf__blackscreen_off__num__t", {num_word(0.0f)});
  EXPECT_FALSE(ui->IsBlackscreen());
  call("slf__blackscreen_on_from_cutscene_no_freeze__num__t", {num_word(0.0f)});
  EXPECT_TRUE(ui->IsBlackscreen());
}

// All 450 slots taken, the next point gets -1, and removing -1 (what a
// script stored for it) frees nothing; a freed slot is taken again.
TEST_F(ScreenNatives, AFullZoomMapAnswersMinusOneAndItsMinusOneRemovesNothing) {
  int32_t placed = 0;
  // The count rises only after a successful add, and the poi_count bound ends the loop even if -1
  // never came.
  while (placed < IGO3DZoomMap::poi_count &&
         slot_of(call("slf__add_zoom_map_poi__vector3d__num__t",
                      {num_word(1.0f), num_word(0.0f), num_word(2.0f), num_word(7.0f)})) >= 0.0f)
    ++placed;
  const int32_t used = placed;
  EXPECT_GT(used, 0);
  EXPECT_EQ(slot_of(call("slf__add_zoom_map_poi__vector3d__num__t",
                         {num_word(1.0f), num_word(0.0f), num_word(2.0f), num_word(7.0f)})),
            -1.0f);
  // Safe zones draw on the same slots as points, so a full map refuses them too.
  EXPECT_EQ(slot_of(call("slf__add_zoom_map_safe_zone_marker__vector3d__t",
                         {num_word(0.0f), num_word(0.0f), num_word(0.0f)})),
            -1.0f);
  call("slf__remove_map_poi__num__t", {num_word(-1.0f)});
  // Slot numbers end at 449, so 450 is the first one past the end. The add that follows must still
  // get -1, which shows that neither removal freed a slot.
  call("slf__remove_map_poi__num__t", {num_word(450.0f)});
  EXPECT_EQ(slot_of(call("slf__add_zoom_map_poi__vector3d__num__t",
                         {num_word(1.0f), num_word(0.0f), num_word(2.0f), num_word(7.0f)})),
            -1.0f);
  // Slot 5 holds an ordinary point, yet the safe-zone removal frees it, since the slots are
  // shared.
  call("slf__remove_zoom_map_safe_zone_marker__num__t", {num_word(5.0f)});
  const float again = slot_of(call("slf__add_zoom_map_safe_zone_marker__vector3d__t",
                                   {num_word(0.0f), num_word(0.0f), num_word(0.0f)}));
  // Has to stop the test on failure, because the value is used as an index next.
  ASSERT_GE(again, 0.0f);
  EXPECT_EQ(map->Poi(static_cast<int32_t>(again))->type, IGO3DZoomMap::safe_zone_type);
}

TEST_F(ScreenNatives, TheZoomMapSwitches) {
  call("slf__disable_zoom_map__num__t", {num_word(1.0f)});
  EXPECT_EQ(map->input_blocked_1, 1);
  EXPECT_EQ(map->input_blocked_2, 1);
  // Only the second block is lifted; the first one, set by the call before, must survive.
  call("slf__disable_zoom_map_movement__num__t", {num_word(0.0f)});
  EXPECT_EQ(map->input_blocked_1, 1);
  EXPECT_EQ(map->input_blocked_2, 0);
  call("slf__bring_up_zoom_map__num__t", {num_word(1.0f)});
  EXPECT_EQ(map->brought_up, 1);
  call("slf__bring_up_zoom_map__num__t", {num_word(0.00005f)});
  EXPECT_EQ(map->brought_up, 0) << "not above 0.0001";
  // Starts from a nonzero value so that the 0 afterwards can only come from the call.
  map->script_use = 7;
  call("slf__kill_zoom_map__t", {});
  EXPECT_EQ(map->script_use, 0u);
  ASSERT_NE(ui->radar, nullptr);
  call("slf__enable_mini_map__num__t", {num_word(0.0f)});
  EXPECT_FALSE(ui->radar->IsVisible());
  call("slf__enable_mini_map__num__t", {num_word(1.0f)});
  EXPECT_TRUE(ui->radar->IsVisible());
}

// The texts with values: a text id and its values, with their count on top
// (the meta text's slot comes first and is not counted); each takes all of
// them off the stack.
TEST_F(ScreenNatives, TextsWithValuesTakeTheirCountAndFormat) {
  load_texts({{900, "Bank job"}, {901, "Go %d%% of %t"}});

  // The count comes last and includes the id: one id and two values make 3. %d cuts 40.9 to 40,
  // and %t shows 75 seconds as 01:15.
  EXPECT_TRUE(call("slf__set_zoom_map_help_text__num__t",
                   {num_word(901.0f), num_word(40.9f), num_word(75.0f), num_word(3.0f)})
                  .empty());
  EXPECT_EQ(map->help, std::vector<std::string>{"Go 40% of 01:15"});
  // The map slot 3 is left out of the count, so a text id without values gives 1.
  call("slf__set_zoom_map_poi_meta_text__num__num__t", {num_word(3.0f), num_word(900.0f), num_word(1.0f)});
  EXPECT_STREQ(map->Poi(3)->meta_text.c_str(), "Bank job");
  // A count of 0 (no text id) takes the slot and the count and does nothing.
  call("slf__set_zoom_map_poi_meta_text__num__num__t", {num_word(4.0f), num_word(0.0f)});
  EXPECT_STREQ(map->Poi(4)->meta_text.c_str(), "");
}

TEST_F(ScreenNatives, TipsTakeTheirSlotsAndIgnoreIndicesOutside) {
  auto* tips = static_cast<IGO3DButtonTips*>(ui->button_tips);
  ASSERT_NE(tips, nullptr);
  const char* glyph = "~cross";
  for (int32_t i = 0; i < IGO3DButtonTips::tip_count; ++i)
    EXPECT_EQ(slot_of(call("slf__add_tip__entity__str__str__num__t",
                           {0u, text_word(glyph), text_word(glyph), num_word(1.0f)})),
              static_cast<float>(i));
  EXPECT_EQ(slot_of(call("slf__add_tip__entity__str__str__num__t",
                         {0u, text_word(glyph), text_word(glyph), num_word(1.0f)})),
            -1.0f);
  // Index 25 must free nothing and index 3 must free its own slot, so the next add gets 3.
  call("slf__remove_tip__num__t", {num_word(25.0f)});
  call("slf__remove_tip__num__t", {num_word(3.0f)});
  EXPECT_EQ(slot_of(call("slf__add_tip__entity__str__str__num__t",
                         {0u, text_word(glyph), text_word(glyph), num_word(1.0f)})),
            3.0f);
}

// Every clear empties the queue. Without a fade the current text goes at
// once; with one it starts fading now (over 0.5 s when it would never have
// faded), and one already fading out goes on as it was.
TEST_F(ScreenNatives, InstructionalAndHintTextsClear) {
  // Each row gives a message's times before the clear and the times wanted after it. With duration
  // 5, hold 4.5 and clock 1, the clock jumps to 4.5 and half a second of fade is left. With no end
  // set and clock 2, the hold becomes 2 and the duration 2.5. At clock 4.8 the fade is already
  // running, so nothing moves. The row without a fade keeps no message, so its wanted times are
  // not read.
  const struct {
    const char* native;
    bool hint;
    float duration, hold, clock;
    bool kept;
    float want_duration, want_hold, want_clock;
  } cases[] = {
      {"slf__dvx_clear_instructional_text__t", false, 5.0f, 4.5f, 1.0f, true, 5.0f, 4.5f, 4.5f},
      {"slf__dvx_clear_instructional_text__t", false, -1.0f, -1.0f, 2.0f, true, 2.5f, 2.0f, 2.0f},
      {"slf__dvx_clear_instructional_text__t", false, 5.0f, 4.5f, 4.8f, true, 5.0f, 4.5f, 4.8f},
      {"slf__hide_dvx_hint_text__t", true, 5.0f, 4.5f, 1.0f, true, 5.0f, 4.5f, 4.5f},
      {"slf__clear_instructional_text_no_fade__t", false, 5.0f, 4.5f, 1.0f, false, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    IGO3DObjectiveTextWidget* line =
        c.hint ? static_cast<IGO3DObjectiveTextWidget*>(ui->hint_text) : ui->mission_text;
    ASSERT_NE(line, nullptr);
    // The test puts its own message in place of the current one, so the old one is freed first;
    // deleting null is harmless.
    delete line->current;
    line->current = new MessageText(mString("showing"), c.duration, 0.5f, c.hold);
    line->current->clock = c.clock;
    // The message did not come up through the queue, so its state flags are set by hand.
    line->current->active = line->current->running = 1;
    // Gives the queue something to lose; otherwise the empty check below would prove nothing.
    line->QueueMessage(mString("waiting"), 5.0f);
    EXPECT_TRUE(call(c.native, {}).empty());
    EXPECT_TRUE(line->queue.empty());
    if (!c.kept) {
      EXPECT_EQ(line->current, nullptr);
      continue;
    }
    ASSERT_NE(line->current, nullptr);
    EXPECT_FLOAT_EQ(line->current->duration, c.want_duration);
    EXPECT_FLOAT_EQ(line->current->hold_time, c.want_hold);
    EXPECT_FLOAT_EQ(line->current->clock, c.want_clock);
  }
}

// The mission text shows on the HUD's mission-text line at once, in place of
// whatever the line showed or had waiting, and holds there until it is
// turned off, when it fades out over 0.5 s.
TEST_F(ScreenNatives, TheMissionTextShowsOnTheMissionTextLineUntilTurnedOff) {
  load_texts({{900, "Bank job"}, {902, "Reach the %s in %d:%d"}});
  IGO3DObjectiveTextWidget* line = ui->mission_text;
  ASSERT_NE(line, nullptr);
  ASSERT_NE(line->body, nullptr);
  line->QueueMessage(mString("instructions"), 5.0f);
  // The update puts the first message on show, so the one queued after it has to wait. The mission
  // text then has both a shown and a waiting text to replace.
  line->Update(0.1f);
  line->QueueMessage(mString("waiting"), 5.0f);

  // The id 902 is followed by three values and the count 4. The %s takes its value as a text id,
  // so 900 turns into "Bank job".
  EXPECT_TRUE(call("slf__set_mission_text__num__t",
                   {num_word(902.0f), num_word(900.0f), num_word(4.0f), num_word(30.0f), num_word(4.0f)})
                  .empty());
  ASSERT_NE(line->current, nullptr);
  EXPECT_STREQ(line->body->GetText().c_str(), "Reach the Bank job in 4:30");
  EXPECT_TRUE(line->queue.empty()) << "the instructional text waiting there is dropped";
  // Twenty seconds is well past the 5 seconds given to the ordinary messages above.
  for (int i = 0; i < 20; ++i) line->Update(1.0f);
  ASSERT_NE(line->current, nullptr) << "it holds until turned off";
  EXPECT_TRUE(line->current->active && line->current->running);
  EXPECT_FLOAT_EQ(line->current->alpha, 1.0f);

  EXPECT_TRUE(call("slf__turn_off_mission_text__t", {}).empty());
  ASSERT_NE(line->current, nullptr);
  // The end is set half a second after the current clock, wherever the clock stands.
  EXPECT_FLOAT_EQ(line->current->duration, line->current->clock + 0.5f) << "it fades out now";
  // Four steps of 0.2 make 0.8 seconds, enough to pass the 0.5 second fade.
  for (int i = 0; i < 4; ++i) line->Update(0.2f);
  EXPECT_EQ(line->current, nullptr) << "gone once faded";
  // Turning off a line that shows nothing must be harmless.
  call("slf__turn_off_mission_text__t", {});
  EXPECT_EQ(line->current, nullptr);
}

TEST_F(ScreenNatives, TheMissionInformationScreenClears) {
  IGO3DPauselessDialogWidget* d = ui->objectives_dialog;
  ASSERT_NE(d, nullptr);
  // Gives the clears a line to remove before the screen is closed.
  d->AddTextLine(mString("line"));
  call("slf__clear_3d_dialog_text__t", {});
  call("slf__clear_mission_objectives__t", {});
  call("slf__close_3d_mission_info_screen__t", {});
  EXPECT_FALSE(d->IsOpen());
}

// Without a front end every one of them does nothing and answers its
// neutral value.
TEST(ScreenNativesWithoutRoot, NothingHappensAndSlotsAreMinusOne) {
  // Confirms the precondition, as a front end left by another test would make the checks below
  // meaningless.
  ASSERT_EQ(g_fe_manager, nullptr);
  EXPECT_EQ(slot_of(call("slf__add_zoom_map_poi__vector3d__num__t", {0u, 0u, 0u, 0u})), -1.0f);
  EXPECT_EQ(slot_of(call("slf__add_tip__entity__str__str__num__t", {0u, 0u, 0u, 0u})), -1.0f);
  // This one answers 0 and not -1, because it never looks for a widget.
  EXPECT_EQ(call("slf__bring_up_dialog_box_debug__str__num__num__str__t", {0u, 0u, 0u, 0u}),
            std::vector<uint32_t>{0u});
  call("slf__blackscreen_on__num__t", {0u});
  call("slf__hide_cutscene__t", {});
  // Even with nothing to reach, the count must be on top, since it tells how many words to take.
  call("slf__set_zoom_map_help_text__num__t", {num_word(900.0f), num_word(1.0f)});
  EXPECT_TRUE(call("slf__set_mission_text__num__t", {num_word(900.0f), num_word(1.0f)}).empty());
  EXPECT_TRUE(call("slf__turn_off_mission_text__t", {}).empty());
}

}  // namespace
