/*
 * Natives are called here by their script names, with arguments given as raw stack words, and the
 * results are read back from the widgets they fill. The fixture installs a small text table and
 * then a front end, which the tests reach through `ui`. The question is driven by hand over
 * several calls on one thread, as it has to wait. A last test runs without the fixture, to cover
 * calls made when there is no front end.
 */
#include "natives/ui/ui_hud_text_natives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/game_data/lang_writer.h"
#include "natives/native_call_test_support.h"
#include "natives/ui/ui_hud_switch_natives.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

// Arguments and results travel as 32-bit words, so a number is passed, and compared, as the word
// that stands for the float.
uint32_t num(float f) { return float_word(f); }

// Looks the name up in both tables, so a test need not know which one lists it. An unknown name is
// reported as a failure, since the empty result alone would look like a native that pushes
// nothing.
std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
  for (auto list : {ui_hud_text_natives(), ui_hud_switch_natives()})
    for (const script_core_native& e : list)
      if (std::string(e.name) == name) return call_listed_native(list, name, args);
  ADD_FAILURE() << name << " is not listed";
  return {};
}

// Gives the caller its own function object, which can then be called several times on one thread.
// Null if the text table does not list the name.
std::unique_ptr<script_library_function> body(const char* name) {
  for (const script_core_native& e : ui_hud_text_natives())
    if (std::string(e.name) == name) return std::unique_ptr<script_library_function>(e.make(nullptr));
  return nullptr;
}

// The ids of the texts below.
constexpr int32_t defeat_text = 20;
constexpr int32_t title_text = 21;
constexpr int32_t nothing_text = 22;
constexpr int32_t line_text = 23;

class UiHudTextNatives : public entity_test::world_fixture {
  using world_fixture = entity_test::world_fixture;

 protected:
  // Texts are stored at global_text_count plus the id, while the scripts pass the bare id. The
  // text table is put in place before the front end is built.
  void SetUp() override {
    world_fixture::SetUp();
    lang.set_game_texts();
    lang.set_text(global_text_count + defeat_text, "Defeat %d of %d");
    lang.set_text(global_text_count + title_text, "Stop %d");
    lang.set_text(global_text_count + nothing_text, "$");
    lang.set_text(global_text_count + line_text, "Go %t");
    texts = std::make_unique<ui_text_test::global_text_scope>(lang);
    root = std::make_unique<ui_root_test::root_scope>();
    ui = root->ui;
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->objectives_dialog, nullptr);
  }
  // Undoes SetUp in reverse: the front end goes before the texts, and the base fixture comes last.
  void TearDown() override {
    root.reset();
    texts.reset();
    world_fixture::TearDown();
  }
  // A missing line reads as "(none)", so a failed check shows a plain mismatch instead of
  // following a null pointer.
  std::string last_line() const {
    const auto& lines = ui->objectives_dialog->lines;
    return !lines.empty() && lines.back() != nullptr ? lines.back()->GetText().c_str() : "(none)";
  }
  lang_writer lang;
  std::unique_ptr<ui_text_test::global_text_scope> texts;
  std::unique_ptr<ui_root_test::root_scope> root;
  UIFrontEnd* ui = nullptr;
};

TEST_F(UiHudTextNatives, ObjectiveLinesAreFormattedFromTheValuesOrTheArray) {
  for (const char* name : {"slf__add_mission_objective__num__t", "slf__add_3d_objective_text__num__t"}) {
    SCOPED_TRACE(name);
    // The last number is the count of slots before it: the id and two values make 3. The objective
    // line comes out with "- " in front.
    EXPECT_TRUE(call(name, {num(defeat_text), num(3), num(7), num(3)}).empty());
    EXPECT_EQ(last_line(), "- Defeat 3 of 7");
  }
  // The array is created as an entry of the reference table, so the table has to exist first and
  // is destroyed only after the last call that uses an array.
  create_script_ref_table();
  script_ref_item* array = create_script_array(nullptr);
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(call("slf__add_mission_objective__num__dynamic_array__t",
                   {num(defeat_text), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array))})
                  .empty());
  EXPECT_EQ(last_line(), "- Defeat %d of %d") << "an empty array formats nothing";
  // Elements are appended as raw 4-byte floats, the form in which the formatter then reads them: 5
  // and 9 fill the two "%d" in turn.
  for (float value : {5.0f, 9.0f}) script_array_append(nullptr, array, &value, sizeof value);
  call("slf__add_3d_objective_text__num__dynamic_array__t",
       {num(defeat_text), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array))});
  EXPECT_EQ(last_line(), "- Defeat 5 of 9");
  call("slf__add_3d_dialog_text__num__dynamic_array__t", {num(defeat_text), 0x00001234u});  // never read
  EXPECT_STREQ(ui->objectives_dialog->subtitle->GetText().c_str(), "Defeat %d of %d")
      << "a word that names no array formats nothing";
  destroy_script_ref_table();

  const size_t lines = ui->objectives_dialog->lines.size();
  // The count of 1 covers the single string word, here 0. The call still takes both words off the
  // stack, though it shows nothing.
  EXPECT_TRUE(call("slf__add_mission_objective_debug__str__t", {0, num(1)}).empty());
  EXPECT_EQ(ui->objectives_dialog->lines.size(), lines) << "the debug form shows nothing";
  call("slf__set_3d_dialog_title__num__t", {num(title_text)});
  EXPECT_STREQ(ui->objectives_dialog->title->GetText().c_str(), "Stop %d") << "a title is not formatted";
}

// (0, 1, x): only the first option, labelled 344; the answer comes on the
// first call after the dialog closed.
TEST_F(UiHudTextNatives, TheQuestionWaitsForTheDialogToClose) {
  IGO3DDialogWidget* d = ui->objectives_dialog;
  std::unique_ptr<script_library_function> ask = body("slf__bring_up_3d_dialog__num__num__num__t");
  ASSERT_NE(ask, nullptr);
  // The marker word lies below the three arguments. At the end the stack holds two words, the
  // marker and the answer, which shows that the call took its own arguments and nothing beneath
  // them.
  native_test_thread t;
  t.word(0x5A5A5A5A).num(0.0f).num(1.0f).num(99.0f);
  EXPECT_FALSE(t.call(ask.get()));
  EXPECT_TRUE(d->IsOpen());
  EXPECT_EQ(d->option1_shown, 1);
  EXPECT_EQ(d->option2_shown, 0);
  EXPECT_EQ(d->option_label_ids[0], 344);
  EXPECT_EQ(d->option_label_ids[1], 410);
  EXPECT_FALSE(t.call(ask.get())) << "still open";
  // Stands in for the player: the first option is selected and the dialog hidden, so the next call
  // finds it closed. Selected option 0 is answered as 1.
  d->selected_option = 0;
  d->SetVisible(false);
  EXPECT_TRUE(t.call(ask.get()));
  const std::vector<float> out = t.nums();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], 1.0f) << "the first option";
}

TEST_F(UiHudTextNatives, TheInstructionalLineAndTheHintBox) {
  IGO3DObjectiveTextWidget* line = ui->mission_text;
  ASSERT_NE(line, nullptr);
  // The count of 3 covers the time, the id and one value. "%t" prints seconds as minutes and
  // seconds: 125.7 loses its fraction and 125 is 2 * 60 + 5, so "02:05".
  call("slf__set_dvx_instructional_text__num__num__t", {num(4.0f), num(line_text), num(125.7f), num(3)});
  call("slf__set_dvx_instructional_text_debug__num__str__t", {num(2.0f), text_word("as is %d")});
  // "$" becomes an empty text but is still queued, which is why the queue holds three entries and
  // not two.
  call("slf__set_dvx_instructional_text__num__num__t", {num(1.0f), num(nothing_text), num(2)});
  ASSERT_EQ(line->queue.size(), 3u);
  EXPECT_STREQ(line->queue.front().first.c_str(), "Go 02:05");
  EXPECT_EQ(line->queue.front().second, 4.0f);
  EXPECT_STREQ(std::next(line->queue.begin())->first.c_str(), "as is %d");
  EXPECT_STREQ(line->queue.back().first.c_str(), "") << "\"$\" shows nothing";
  call("slf__suspend_instructional_text__num__t", {num(1)});
  EXPECT_EQ(line->suspended, 1);
  call("slf__clear_dvx_instructional_queue__t", {});
  EXPECT_TRUE(line->queue.empty());

  IGO3DMessageBox* box = ui->announcements != nullptr ? ui->announcements->box : nullptr;
  ASSERT_NE(box, nullptr);
  ASSERT_NE(ui->hint_text, nullptr);
  call("slf__set_dvx_hint_text__num__num__num__t", {num(3.0f), num(12.0f), num(nothing_text), num(3)});
  // Five slots are counted: the time, the number with no effect, the id, and the values 1 and 2.
  call("slf__set_dvx_hint_text__num__num__num__t", {num(3.0f), num(12.0f), num(defeat_text), num(1), num(2), num(5)});
  call("slf__set_dvx_hint_text_debug__num__num__str__t", {num(2.0f), num(0.0f), text_word("plain")});
  ASSERT_EQ(box->Messages().size(), 3u);
  std::vector<std::string> shown;
  for (const auto& m : box->Messages()) {
    shown.push_back(m.text.c_str());
    EXPECT_EQ(m.colour, 0xFF98AEEAu);
  }
  // Sorted so that the check does not depend on the order in which the box keeps its messages. The
  // empty text sorts first.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"", "Defeat 1 of 2", "plain"}));
  call("slf__clear_dvx_hint_queue__t", {});
  EXPECT_TRUE(box->Messages().empty());

  // Without the hint text the box takes no hints.
  delete ui->hint_text;
  // The pointer must be cleared after the delete, because the natives decide by it whether hints
  // are taken.
  ui->hint_text = nullptr;
  call("slf__set_dvx_hint_text__num__num__num__t", {num(3.0f), num(0.0f), num(defeat_text), num(3)});
  EXPECT_TRUE(box->Messages().empty());
}

TEST_F(UiHudTextNatives, TheRadarAndTheCrossOverAGlyph) {
  ASSERT_NE(ui->radar, nullptr);
  call("slf__enable_radar__num__t", {num(0)});
  EXPECT_FALSE(ui->radar->IsVisible());
  call("slf__enable_radar__num__t", {num(1)});
  EXPECT_TRUE(ui->radar->IsVisible());

  ASSERT_NE(ui->face_buttons, nullptr);
  // The glyph's id is handed out at run time, so the test keeps it and passes it to the natives as
  // a number.
  const int32_t id = ui->face_buttons->ShowGameButton(0, -1.0f, 0.0f);
  ASSERT_GE(id, 0);
  EXPECT_EQ(call("slf__is_X_over_button_shown__num__t", {num(static_cast<float>(id))}),
            (std::vector<uint32_t>{num(0)}));
  call("slf__show_X_over_button__num__num__t", {num(static_cast<float>(id)), num(1)});
  EXPECT_EQ(call("slf__is_X_over_button_shown__num__t", {num(static_cast<float>(id))}),
            (std::vector<uint32_t>{num(1)}));
  call("slf__show_X_over_button__num__num__t", {num(static_cast<float>(id)), num(0)});
  EXPECT_EQ(call("slf__is_X_over_button_shown__num__t", {num(static_cast<float>(id))}),
            (std::vector<uint32_t>{num(0)}));
  // An id that was never handed out here is answered with 0, like a glyph without the mark.
  EXPECT_EQ(call("slf__is_X_over_button_shown__num__t", {num(999)}), (std::vector<uint32_t>{num(0)}));
}

// Without a front end each does nothing, and the question answers at once.
TEST(UiHudTextNativesWithoutUi, NothingToFillAndTheQuestionAnswersNone) {
  // A plain TEST, so no fixture has built a front end. The two words are the id and its count of
  // 1, a complete call that gets as far as the handler.
  EXPECT_TRUE(call_listed_native(ui_hud_text_natives(), "slf__add_3d_dialog_text__num__t", {num(1), num(1)}).empty());
  EXPECT_TRUE(call_listed_native(ui_hud_text_natives(), "slf__clear_dvx_hint_queue__t", {}).empty());
  // One call is enough: the answer 0 is pushed at once, so a script is not left waiting for a
  // dialog that cannot open.
  EXPECT_EQ(call_listed_native(ui_hud_text_natives(), "slf__bring_up_3d_dialog__num__num__num__t",
                               {num(1), num(1), num(0)}),
            (std::vector<uint32_t>{num(0)}));
  EXPECT_EQ(call_listed_native(ui_hud_switch_natives(), "slf__is_X_over_button_shown__num__t", {num(0)}),
            (std::vector<uint32_t>{num(0)}));
}

}  // namespace
