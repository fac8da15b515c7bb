#include "ui/front_end/ui_main_menu.h"

#include <gtest/gtest.h>

#include "ui/scrapbook/sub_tab_pages.h"

#include "hwospc/input/input_test_support.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"
#include "ui/widgets/menus/list_box.h"

namespace {

using front_end_test::fake_game;
using front_end_test::recorded;

class MainMenu : public front_end_test::front_end_fixture {
 protected:
  UIMainMenu* menu() { return root->main_menu; }
  // The menu shown and armed, past its first confirm delay.
  void open() {
    start();
    menu()->Activate();
    menu()->Update(1.0f);
    ASSERT_EQ(menu()->input_armed, 1);
  }
  // The button pressed on one update and released on the next.
  void tap(int button, float dt = 0.1f) {
    fake_game::now().held_buttons |= 1u << button;
    menu()->Update(dt);
    fake_game::now().held_buttons &= ~(1u << button);
    menu()->Update(dt);
  }
  std::string row_text(IGO3DListBox* list, int row) {
    IGO3DText* item = list != nullptr ? list->GetItem(row) : nullptr;
    return item != nullptr ? std::string(item->GetText().c_str()) : std::string("<none>");
  }
  std::vector<std::string> prompts() {
    std::vector<std::string> out;
    for (IGO3DNavButtonWidget* p : menu()->prompt_bar->prompts)
      out.push_back(std::string(p->glyph_text->GetText().c_str()) + " " + p->label_text->GetText().c_str());
    return out;
  }
};

// Activation: shown, unarmed, state 0 on entry 0 with the choice on 1, and a
// slot scan asked for while the slots were never scanned.
TEST_F(MainMenu, ActivationStartsOnTheFirstEntryAndScansSlotsNotYetKnown) {
  start();
  fake_game::now().slots_known = false;
  menu()->Activate();
  EXPECT_TRUE(menu()->IsVisible());
  EXPECT_EQ(menu()->input_armed, 0);
  EXPECT_EQ(menu()->state, 0);
  EXPECT_EQ(menu()->entry_cursor, 0);
  EXPECT_EQ(menu()->choice_cursor, 1);
  EXPECT_EQ(recorded("save_slots::request_scan").size(), 1u);
  EXPECT_EQ(prompts(), (std::vector<std::string>{"~updown T1080", "~confirm T246"}));
  // The pause menu's prompt bar: shown with the menu, its row laid out by
  // the labels' widths.
  EXPECT_TRUE(menu()->prompt_bar->IsVisible());
  EXPECT_FLOAT_EQ(menu()->prompt_bar->GetX(), menu()->prompt_bar->RowWidth());
}

// A button still held from the start screen is not taken: the menu arms
// only once start and confirm read 0 on every device, and its held state
// is then seen as a press only after a release.
class MainMenuDevices : public input_test {};

TEST_F(MainMenuDevices, TheMenuArmsOnlyOnceStartAndConfirmAreUpOnEveryDevice) {
  input_mgr& m = empty_manager();
  fake_device* pad = new fake_device(1);
  m.add_device(pad);
  m.bind_control(11, 1, 3);
  m.bind_control(1, 1, 4);
  UIMainMenu menu;
  menu.Init();
  menu.Activate();
  pad->value[3] = 1.0f;  // start still held
  m.poll_devices();
  menu.Update(1.0f);
  EXPECT_EQ(menu.input_armed, 0);
  pad->value[3] = 0.0f;
  pad->value[4] = 1.0f;  // now confirm
  m.poll_devices();
  menu.Update(1.0f);
  EXPECT_EQ(menu.input_armed, 0);
  pad->value[4] = 0.0f;
  m.poll_devices();
  menu.Update(1.0f);
  EXPECT_EQ(menu.input_armed, 1);
}

// Confirms less than 0.5 s apart: the second is dropped.
TEST_F(MainMenu, ConfirmsCloserThanHalfASecondAreDropped) {
  open();
  fake_game::now().progress = true;
  menu()->entry_cursor = 2;  // load game: nothing to load, the state stays
  tap(ui_button_confirm, 0.1f);
  EXPECT_FLOAT_EQ(menu()->confirm_delay, 0.1f);  // accepted, then one update
  menu()->entry_cursor = 0;
  tap(ui_button_confirm, 0.1f);  // 0.2 s after: dropped
  EXPECT_EQ(menu()->finished, 0);
  menu()->Update(0.3f);
  tap(ui_button_confirm, 0.1f);
  EXPECT_EQ(menu()->finished, 1);  // new game with progress and no slot 0
  EXPECT_FALSE(menu()->IsVisible());
  EXPECT_EQ(recorded("ui_sound"), (std::vector<std::string>{"ui_scroll_right", "ui_scroll_right"}));
}

// The cursors stop at the ends of each state's rows, and every scroll plays
// its sound, also when the cursor did not move.
TEST_F(MainMenu, ScrollingClampsPerStateAndStillPlaysTheSound) {
  open();
  const struct {
    int32_t state;
    uint8_t short_list;
    int32_t last;
  } cases[] = {{0, 0, 5}, {0, 1, 4}, {1, 0, 3}, {2, 0, 1}, {3, 0, 1}, {6, 0, 1}};
  for (const auto& c : cases) {
    menu()->state = c.state;
    menu()->short_list = c.short_list;
    menu()->entry_cursor = menu()->choice_cursor = 0;
    platform::call_log_clear();
    for (int i = 0; i < 8; ++i) menu()->ScrollDown();
    const int32_t cursor = c.state == 0 ? menu()->entry_cursor : menu()->choice_cursor;
    EXPECT_EQ(cursor, c.last) << c.state << " " << int(c.short_list);
    for (int i = 0; i < 8; ++i) menu()->ScrollUp();
    EXPECT_EQ(c.state == 0 ? menu()->entry_cursor : menu()->choice_cursor, 0) << c.state;
    EXPECT_EQ(recorded("ui_sound").size(), 16u);
    EXPECT_EQ(recorded("ui_sound").back(), "ui_scroll_up");
  }
}

// Five entries for the keyboard, six for a pad and with no device at all;
// the constructor leaves the pad option out without a device.
TEST_F(MainMenuDevices, TheEntryListHasThePadOptionOnlyWithoutTheKeyboard) {
  {
    UIMainMenu none;
    EXPECT_EQ(none.entries->GetCount(), 5u);
    EXPECT_EQ(none.short_list, 1);
    none.FillEntries();
    EXPECT_EQ(none.entries->GetCount(), 6u);
    EXPECT_EQ(none.short_list, 0);
  }
  input_mgr& m = empty_manager();
  m.add_device(new front_end_test::fake_keyboard);
  UIMainMenu keys;
  EXPECT_EQ(keys.entries->GetCount(), 5u);
  keys.FillEntries();
  EXPECT_EQ(keys.entries->GetCount(), 5u);
  EXPECT_EQ(keys.short_list, 1);
  m.add_device(new fake_device(1));
  UIMainMenu pad;
  EXPECT_EQ(pad.entries->GetCount(), 6u);
  EXPECT_EQ(pad.short_list, 0);
  keys.FillEntries();  // the pad is now the player's device
  EXPECT_EQ(keys.entries->GetCount(), 6u);
  EXPECT_EQ(keys.short_list, 0);
}

// The save-slot rows: slot 0's name is 944, the others fill the format 945
// with their number; a loadable save shows its file's time, a slot in use
// 613; a row past the four does nothing.
TEST_F(MainMenu, SaveSlotRowsShowTheNameAndTheSavesTime) {
  open();
  fake_game& g = fake_game::now();
  g.slot_state[0] = 1;
  g.slot_state[1] = 2;
  g.slot_state[2] = 1;
  g.has_time[0] = g.has_time[2] = true;
  g.time[0] = calendar_time{0, 5, 14, 3, 6, 109};  // 3 July 2009, 14:05
  g.time[2] = calendar_time{0, 7, 9, 28, 11, 99};  // 28 December 1999, 9:07
  for (uint32_t slot = 0; slot < 5; ++slot) menu()->RefreshSaveSlotRow(slot);
  EXPECT_EQ(row_text(menu()->slots, 0), "T944 (7/3/2009 14:05)");
  EXPECT_EQ(row_text(menu()->slots, 1), "T945 1 T613");
  EXPECT_EQ(row_text(menu()->slots, 2), "T945 2 (12/28/1999 9:07)");
  EXPECT_EQ(row_text(menu()->slots, 3), "T945 3 ");
  EXPECT_EQ(menu()->SaveSlotDateLabel(3).c_str(), std::string(""));

  // The continue row carries slot 0's time; the load row reads 2493 with a
  // save present.
  menu()->Update(0.1f);
  EXPECT_EQ(row_text(menu()->entries, 1), "T2491 (7/3/2009 14:05)");
  EXPECT_EQ(row_text(menu()->entries, 2), "T2493");
  g.slot_state[0] = g.slot_state[1] = g.slot_state[2] = 0;
  menu()->Update(0.1f);
  EXPECT_EQ(row_text(menu()->entries, 1), "T2492");
  EXPECT_EQ(row_text(menu()->entries, 2), "T2494");
}

// A slot-name format from data that asks for something else than the
// number is printed as it stands.
TEST_F(MainMenu, ASlotNameFormatOfAnotherConversionIsPrintedLiterally) {
  lang_writer w = front_end_test::game_texts::game_writer();
  w.set_text(945, "Slot %s");
  texts.reset();
  texts = std::make_unique<front_end_test::game_texts>(w);
  open();
  menu()->RefreshSaveSlotRow(1);
  EXPECT_EQ(row_text(menu()->slots, 1), "Slot %s ");
}

// New game: the no-progress question, the overwrite question for a used
// slot 0, or the game at once; cancel goes back to the entries.
TEST_F(MainMenu, NewGameAsksItsQuestionsAndCancelReturnsToTheEntries) {
  open();
  fake_game::now().progress = false;
  tap(ui_button_confirm, 0.6f);
  EXPECT_EQ(menu()->state, UIMainMenu::state_new_game_no_progress);
  EXPECT_EQ(menu()->choice_cursor, 1);
  EXPECT_EQ(prompts(), (std::vector<std::string>{"~updown T1080", "~confirm T246", "~cancel T232"}));
  tap(ui_button_cancel);
  EXPECT_EQ(menu()->state, 0);
  EXPECT_EQ(prompts(), (std::vector<std::string>{"~updown T1080", "~confirm T246"}));

  fake_game::now().progress = true;
  fake_game::now().slot_state[0] = 2;
  tap(ui_button_confirm, 0.6f);
  EXPECT_EQ(menu()->state, UIMainMenu::state_overwrite_slot_0);
  EXPECT_EQ(menu()->choice_cursor, 0);
  tap(ui_button_confirm, 0.6f);
  EXPECT_EQ(menu()->finished, 1);
}

// Without a line of question the answers stand 0.15 below the prompt's
// place, and without a prompt text too.
TEST_F(MainMenu, WithoutQuestionLinesTheAnswersStandJustBelow) {
  open();
  menu()->prompt_text->SetText(mString(""));
  EXPECT_FLOAT_EQ(menu()->AnswerOffsetY(), -0.15f);
  IGO3DText* prompt = menu()->prompt_text;
  menu()->prompt_text = nullptr;
  EXPECT_FLOAT_EQ(menu()->AnswerOffsetY(), -0.15f);
  menu()->prompt_text = prompt;
}

// While the storage is busy the lists hide and the prompt shows the wait
// text; past 15 s the long-wait line follows, its dots counting the half
// seconds past 15 modulo 4.
TEST_F(MainMenu, AStorageWaitShowsTheWaitTextAndPast15SecondsTheLongWaitLine) {
  open();
  fake_game::now().pending = true;
  menu()->Update(10.0f);
  EXPECT_FALSE(menu()->entries->IsVisible());
  EXPECT_TRUE(menu()->prompt_text->IsVisible());
  EXPECT_STREQ(menu()->prompt_text->GetText().c_str(), "T316");
  const struct {
    float dt;
    const char* line;
  } steps[] = {{5.2f, "Saving"}, {0.5f, "Saving."}, {0.5f, "Saving.."}, {0.5f, "Saving..."}, {0.5f, "Saving"}};
  for (const auto& st : steps) {
    menu()->Update(st.dt);
    EXPECT_EQ(std::string(menu()->prompt_text->GetText().c_str()), std::string("T316\n") + st.line) << menu()->timer;
  }
  fake_game::now().pending = false;
  menu()->Update(0.1f);
  EXPECT_FLOAT_EQ(menu()->timer, 0.0f);
  EXPECT_TRUE(menu()->entries->IsVisible());
}

// Continue loads slot 0 when it holds a save that loads: the load is asked
// for, the listener rests while it runs, and once the storage has taken it
// and finished the menu hands over to the game.
TEST_F(MainMenu, ContinueLoadsSlotZeroAndTheMenuEndsWhenTheLoadHasRun) {
  open();
  fake_game& g = fake_game::now();
  g.slot_state[0] = 1;
  g.has_time[0] = true;
  menu()->entry_cursor = 1;
  tap(ui_button_confirm);
  EXPECT_EQ(recorded("save_slots::request_load"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(menu()->load_requested, 1);
  g.pending = true;
  menu()->Update(0.1f);
  EXPECT_EQ(menu()->finished, 0);
  g.pending = false;
  menu()->Update(0.1f);
  EXPECT_EQ(menu()->finished, 1);
}

// A slot in use that does not load (state 2) cannot be continued.
TEST_F(MainMenu, ASlotInUseThatDoesNotLoadIsNotContinued) {
  open();
  fake_game::now().slot_state[0] = 2;
  fake_game::now().has_time[0] = true;
  menu()->entry_cursor = 1;
  tap(ui_button_confirm);
  EXPECT_TRUE(recorded("save_slots::request_load").empty());
  EXPECT_EQ(menu()->load_requested, 0);
}

// Without a save storage the menu offers a new game only: it starts at
// once (no profile or overwrite question), continue and load do nothing.
TEST_F(MainMenu, WithoutASaveStorageOnlyANewGameStarts) {
  fake_game& g = fake_game::now();
  g.slot_manager = false;
  g.progress = false;
  g.slot_state[0] = 1;
  g.has_time[0] = true;
  open();
  for (int32_t row : {1, 2}) {
    menu()->entry_cursor = row;
    tap(ui_button_confirm, 0.3f);
    EXPECT_EQ(menu()->state, 0) << row;
    EXPECT_TRUE(recorded("save_slots::request_load").empty()) << row;
  }
  menu()->entry_cursor = 0;
  tap(ui_button_confirm, 0.3f);
  EXPECT_EQ(menu()->finished, 1) << "no question without storage";
}

// A storage change: the slots are scanned again, the slot list goes back
// to the entries; during a load the load is given up. The flag is cleared.
TEST_F(MainMenu, AStorageChangeRescansAndCancelsALoad) {
  open();
  fake_game& g = fake_game::now();
  g.slot_state[1] = 1;
  g.has_time[1] = true;
  menu()->entry_cursor = 2;
  tap(ui_button_confirm);
  ASSERT_EQ(menu()->state, 1);
  const size_t scans = recorded("save_slots::request_scan").size();
  g.changed = true;
  menu()->Update(0.1f);
  EXPECT_EQ(menu()->state, 0);
  EXPECT_EQ(recorded("save_slots::request_scan").size(), scans + 1);
  EXPECT_FALSE(g.changed);

  // A load of a slot that became invalid is not started.
  menu()->entry_cursor = 2;
  tap(ui_button_confirm, 0.3f);
  ASSERT_EQ(menu()->state, 1);
  menu()->choice_cursor = 1;
  g.has_time[1] = false;
  tap(ui_button_confirm, 0.3f);
  EXPECT_EQ(menu()->load_requested, 0);

  // A change while the load runs gives the load up.
  g.has_time[1] = true;
  menu()->state = 1;
  menu()->choice_cursor = 1;
  tap(ui_button_confirm, 0.3f);
  ASSERT_EQ(menu()->load_requested, 1);
  g.pending = true;
  menu()->Update(0.1f);
  g.changed = true;
  menu()->Update(0.1f);
  EXPECT_EQ(menu()->load_requested, 0);
  EXPECT_EQ(menu()->state, 0);
  g.pending = false;
  menu()->Update(0.1f);
  EXPECT_EQ(menu()->finished, 0) << "the given-up load does not start the game";
}

}  // namespace
