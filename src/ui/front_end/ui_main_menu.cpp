/*
 * Runs the main menu as a set of pages chosen by state. Confirm, cancel and scroll change only the
 * state and the two cursors, entry_cursor for the main entries and choice_cursor for the other
 * pages; ApplyState then derives the visible lists, texts and selection from them in each shown
 * frame. Update ties this together: it arms the input, reacts to storage changes, follows a
 * requested load to its end, and lets the wait message cover the page while the storage is busy.
 * The slots, the profile and the requests are reached through ui_game_links.
 */
#include "ui/front_end/ui_main_menu.h"

#include <new>
#include <string>

#include "core/debug/debug.h"
#include "ui/mission_ui_link.h"
#include "core/strings/string_hash.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/movies/movie_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/hud/hud_support.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/scrapbook/ui_sounds.h"
#include "world/missions/mission_manager.h"

// Seconds since a movie last played, shared by all instances; Update holds it at 0 during a movie
// and OnConfirm tests it before starting the credits.
float UIMainMenu::since_movie = 0.0f;

namespace {

bool movie_playing() { return g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing; }

// Returns null when memory runs out; the menu then works without that list, which is why each use
// tests the pointer.
IGO3DListBox* make_list(int32_t rows) {
  auto* list = new (std::nothrow) IGO3DListBox(compute_string_hash("ui_mainmenu_options_text"));
  if (list == nullptr) {
    debug_printf("UIMainMenu: out of memory for a list\n");
    return nullptr;
  }
  list->SetVisibleRows(rows);
  list->SetFirstVisible(0);
  return list;
}

// State 2, a slot in use that is not shown, counts as present, so a new game still asks before
// overwriting it. Loading asks for state 1 itself.
bool slot_present(int32_t state) { return state == 1 || state == 2; }

void set_row(IGO3DListBox* list, int32_t row, int32_t text_id) {
  if (list == nullptr) return;
  if (IGO3DText* item = list->GetItem(row)) item->SetTextById(text_id);
}

}  // namespace

UIMainMenu::UIMainMenu() : UIScreen(compute_string_hash("ui_mainmenu")) {
  prompt_text = new (std::nothrow) IGO3DText(compute_string_hash("ui_mainmenu_prompt_text"));
  answers = make_list(2);
  if (answers != nullptr)
    for (int i = 0; i < 2; ++i) answers->AddTextBack(mString(""));
  entries = make_list(7);
  if (entries != nullptr) {
    // The constructor leaves the pad option out without a device as well as
    // for the keyboard; FillEntries shows it without a device.
    const bool pad = g_input_mgr != nullptr &&
                     (g_input_mgr->get_device(1) != nullptr || g_input_mgr->get_device(0) != nullptr) &&
                     !ui_prompts_use_keyboard_face();
    // The order is fixed by its users: OnConfirm acts on the row number, and ApplyState rewrites
    // rows 1 and 2.
    for (int32_t id : {text_new_game, text_continue, text_load}) entries->AddTextIdBack(id);
    if (pad) entries->AddTextIdBack(text_pad_option);
    for (int32_t id : {text_credits, text_quit}) entries->AddTextIdBack(id);
    // Must agree with the rows just added, because OnConfirm works out the rows after the third
    // from it.
    short_list = pad ? 0 : 1;
  }
  prompt_bar = new (std::nothrow) IGO3DScrapbookSubTabPages("ui_mainmenu_nav_bar", "ui_mainmenu_nav_bar_button");
  slots = make_list(4);
  if (slots != nullptr)
    for (int i = 0; i < 4; ++i) slots->AddTextBack(mString(""));
  if (prompt_text == nullptr || prompt_bar == nullptr) debug_printf("UIMainMenu: out of memory for a member\n");
}

UIMainMenu::~UIMainMenu() {
  // The texts leave the child list before they are deleted, so the base class's teardown finds no
  // freed pointer there. The prompt bar was never in that list.
  for (IGO3DText* t : {static_cast<IGO3DText*>(entries), prompt_text, static_cast<IGO3DText*>(answers),
                       static_cast<IGO3DText*>(slots)})
    free_texts.remove(t);
  delete entries;
  delete prompt_text;
  delete prompt_bar;
  delete slots;
  delete answers;
}

// The menu starts hidden; Activate is what shows it.
void UIMainMenu::Init() {
  UIScreen::Init();
  SetVisible(false);
  if (prompt_text != nullptr) prompt_text->SetVisible(false);
  if (backdrop != nullptr) nglSetQuadColor(backdrop, color32(0x11, 0x11, 0x11, 255));
}

void UIMainMenu::Draw() {
  if (IsVisible()) {
    if (backdrop != nullptr) nglListAddQuad(backdrop);
    if (IsVisible()) IGO3DWidget::Draw();
  }
  // Outside the visibility test on purpose of its own flag: Activate and Deactivate switch the bar
  // separately from the screen.
  if (prompt_bar != nullptr) prompt_bar->Draw();
}

void UIMainMenu::BindAssets() {
  IGO3DWidget::BindAssets();
  regular_backdrop = FindScreenMember("screen_reg");
  wide_backdrop = FindScreenMember("screen_wide");
  // The menu still owns these texts after handing them over for drawing; the destructor removes
  // them again.
  for (IGO3DText* t : {static_cast<IGO3DText*>(entries), prompt_text, static_cast<IGO3DText*>(answers),
                       static_cast<IGO3DText*>(slots)})
    if (t != nullptr) free_texts.push_back(t);
}

// Moves the answers down by the height of the question above them, so a longer translation pushes
// them further. Three lines of height 20 give 3 * 20 * -0.01 - 0.15 = -0.75; without a prompt text
// only the -0.15 remains.
float UIMainMenu::AnswerOffsetY() const {
  const float lines = prompt_text != nullptr ? static_cast<float>(prompt_text->GetLineCount()) : 0.0f;
  const float height = prompt_text != nullptr ? prompt_text->GetLineHeight() : 0.0f;
  return lines * height * -0.01f - 0.15f;
}

void UIMainMenu::RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                                 const mesh_instance_record* render_flags, mesh_instance_params* params) {
  if (text == nullptr || text != static_cast<IGO3DText*>(answers)) {
    IGO3DWidget::RenderChildText(text, placement, world, render_flags, params);
    return;
  }
  // The placement is const and belongs to the caller, so the shift is made on a copy; row 3 of the
  // matrix holds the translation, and its element 1 is Y.
  matrix4x4 moved = placement;
  moved.m[3][1] += AnswerOffsetY();
  IGO3DWidget::RenderChildText(text, moved, world, render_flags, params);
}

void UIMainMenu::Activate() {
  SetVisible(true);
  // Input stays shut until Update has seen both watched buttons released.
  input_armed = 0;
  const ui_game_services& links = ui_game_links();
  if (links.slot_manager_present() && !links.slots_known()) {
    links.request_scan();
    // The scan just requested covers any change so far; with the flag left set, Update would ask
    // for another.
    links.clear_storage_changed();
  }
  entry_cursor = 0;
  choice_cursor = 1;
  state = state_entries;
  timer = 0.0f;
  if (prompt_bar != nullptr) prompt_bar->SetVisible(true);
  // After the state is set, because the prompts are chosen from it.
  UpdatePrompts();
}

void UIMainMenu::Deactivate() {
  SetVisible(false);
  finished = 1;
  if (prompt_bar != nullptr) prompt_bar->SetVisible(false);
  if (UIFrontEnd* root = fe_ui_root())
    if (root->save_indicator != nullptr) root->save_indicator->SetVisible(false);
  mission_ui_report_presence();
}

// A hidden menu stands still: its timers stop and a storage change waits for the next shown frame.
void UIMainMenu::Update(float dt) {
  if (!IsVisible()) return;
  confirm_delay += dt;
  idle_time += dt;
  // Restarts from 0 for as long as a movie plays, so it measures from the movie's end.
  since_movie = movie_playing() ? 0.0f : since_movie + dt;
  const ui_game_services& links = ui_game_links();
  if (input_armed) {
    if (!load_requested) ProcessInput();
  } else if (input_frame_slot_value(11, input_any_device, false) == 0.0f &&
             input_frame_slot_value(1, input_any_device, false) == 0.0f) {
    // A button still held from the start screen is not taken.
    input_armed = 1;
  }
  // Read once, so both blocks below judge the same answer even though the first clears the flag.
  const bool changed = links.slot_manager_present() && links.storage_changed();
  if (changed && !load_requested && !links.storage_pending()) {
    // A card or profile came or went: the slots are read again and a page
    // that showed them goes back to the entries.
    links.request_scan();
    links.clear_storage_changed();
    // Only the pages that depend on the slots are left; the pad option page stays open.
    if (state == state_slots || state == state_new_game_no_progress || state == state_overwrite_slot_0) {
      state = state_entries;
      UpdatePrompts();
    }
  }
  if (load_requested) {
    if (changed) {
      // The slot being loaded may be gone: the load is given up.
      load_requested = 0;
      load_started_ = false;
      state = state_entries;
      UpdatePrompts();
    } else {
      // The request may not show as pending at once, so pending has to be seen before its end
      // counts. Pending read as no, yes, yes, no starts the game at the fourth reading; without
      // load_started_ the first "no" would start it before the load had run.
      if (links.storage_pending()) load_started_ = true;
      if (load_started_ && !links.storage_pending()) StartGame();
    }
  }
  // Has to come before the pending block, which hides the lists and replaces the prompt that
  // ApplyState has just set.
  ApplyState();
  if (links.storage_pending()) {
    // Counts only the current wait; it returns to 0 as soon as nothing is pending.
    timer += dt;
    for (IGO3DText* list : {static_cast<IGO3DText*>(entries), static_cast<IGO3DText*>(slots),
                            static_cast<IGO3DText*>(answers)})
      if (list != nullptr) list->SetVisible(false);
    if (prompt_text != nullptr) {
      prompt_text->SetVisible(true);
      mString wait(global_text_by_index(316));
      if (timer > long_wait_seconds) {
        wait += "\n";
        wait += LongWaitText();
      }
      prompt_text->SetText(wait);
    }
  } else {
    timer = 0.0f;
  }
  for (IGO3DListBox* list : {entries, slots, answers})
    if (list != nullptr) list->UpdateReveal(dt);
  if (prompt_bar != nullptr) prompt_bar->Update(dt);
}

// Works from state and the cursors alone and keeps nothing between frames, so a page change needs
// no clean-up of the page before it.
void UIMainMenu::ApplyState() {
  const ui_game_services& links = ui_game_links();
  // Until a scan has finished all four slots read as 0, and the entries look as they do without
  // saves.
  int32_t slot_states[4] = {0, 0, 0, 0};
  bool any = false;
  if (links.slots_known())
    for (uint32_t s = 0; s < 4; ++s) {
      slot_states[s] = links.slot_state(s);
      any = any || slot_present(slot_states[s]);
    }
  if (slots != nullptr) {
    slots->SetVisible(state == state_slots);
    if (state == state_slots) {
      for (uint32_t s = 0; s < 4; ++s) RefreshSaveSlotRow(s);
      slots->SetSelected(choice_cursor);
    }
  }
  if (entries != nullptr) {
    entries->SetVisible(state == state_entries);
    if (state == state_entries) {
      // Only a save that loads gets its date beside the entry; a slot in use that is not shown
      // gets text 613, and an empty one text 2492.
      if (slot_states[0] == 1) {
        mString row(global_text_by_index(text_continue));
        row += " ";
        row += SaveSlotDateLabel(0);
        SetEntryText(1, row);
      } else
        SetEntryTextById(1, slot_states[0] == 2 ? 613 : 2492);
      entries->SetSelected(entry_cursor);
      // Uses the same test as AnySaveExists, so the row's wording matches whether OnConfirm opens
      // the slot page.
      SetEntryTextById(2, any ? text_load : 2494);
    }
  }
  // -1 marks a page that asks no question, and the prompt text is then hidden.
  const int32_t prompt_id = state == state_new_game_no_progress ? 602
                            : state == state_overwrite_slot_0    ? 3087
                            : state == state_pad_option          ? 384
                                                                 : -1;
  if (prompt_text != nullptr) {
    prompt_text->SetVisible(prompt_id >= 0);
    if (prompt_id >= 0) prompt_text->SetTextById(prompt_id);
  }
  if (answers != nullptr) {
    const int32_t first = state == state_new_game_no_progress ? 603
                          : state == state_overwrite_slot_0    ? 263
                          : state == state_pad_option          ? 380
                                                               : -1;
    // The last value also comes out on pages without a question, but there first is -1 and no row
    // is written.
    const int32_t second = state == state_new_game_no_progress ? 604
                           : state == state_overwrite_slot_0    ? 260
                                                                : 379;
    answers->SetVisible(first >= 0);
    if (first >= 0) {
      set_row(answers, 0, first);
      set_row(answers, 1, second);
      answers->SetSelected(choice_cursor);
    }
  }
}

// Acts on the current page in three steps: the switch changes the page or picks a slot, the
// prompts are rebuilt, and a picked slot is then requested. The early returns above the switch
// leave the page as it is and make no sound.
void UIMainMenu::OnConfirm() {
  if (movie_playing()) return;
  // Confirms closer together than confirm_interval are dropped; a dropped one does not restart the
  // count.
  if (confirm_delay < confirm_interval) return;
  confirm_delay = 0.0f;
  idle_time = 0.0f;
  const ui_game_services& links = ui_game_links();
  if (links.storage_pending()) return;
  int32_t slot_to_load = -1;
  switch (state) {
    case state_entries: {
      const int32_t row = entry_cursor;
      // With the pad option the rows after the third are 3 pad option, 4 credits, 5 quit; in the
      // short list they are 3 credits, 4 quit. The cursor never goes below 0, so -1 matches no
      // row.
      const int32_t pad_row = short_list ? -1 : 3;
      const int32_t credits_row = short_list ? 3 : 4;
      if (row == 0) {
        if (!links.slot_manager_present()) {
          // No storage: nothing to ask about, nothing to overwrite.
          StartGame();
        } else if (!links.profile_has_progress()) {
          state = state_new_game_no_progress;
          // Starts on the second answer, which leads back to the entries; the first one starts the
          // game.
          choice_cursor = 1;
        } else if (links.slots_known() && slot_present(links.slot_state(0))) {
          state = state_overwrite_slot_0;
          choice_cursor = 0;
        } else {
          StartGame();
        }
      } else if ((row == 1 || row == 2) && !links.slot_manager_present()) {
        // Without storage there is no game to continue or load.
      } else if (row == 1) {
        // Slot 0 is the one continued; without a loadable save there the press changes nothing.
        if (links.slots_known() && links.slot_state(0) == 1) slot_to_load = 0;
      } else if (row == 2) {
        if (AnySaveExists()) {
          state = state_slots;
          choice_cursor = 0;
        }
      } else if (row == pad_row) {
        state = state_pad_option;
        // Opens on the setting in force: 0 while rumble is on, 1 while it is muted or not. The
        // same numbers choose between enabling and disabling below.
        choice_cursor = g_input_mgr != nullptr && g_input_mgr->rumble_muted ? 1 : 0;
      } else if (row == credits_row) {
        // In the first 0.2 seconds after a movie a press here only makes the sound, so the press
        // that ended the credits does not start them again.
        if (since_movie >= 0.2f) PlayCredits();
      } else if (row == credits_row + 1) {
        links.quit();
      }
      break;
    }
    case state_slots:
      // An empty slot or one that is not shown is not picked, and the page stays open.
      if (links.slot_state(static_cast<uint32_t>(choice_cursor)) == 1) slot_to_load = choice_cursor;
      break;
    case state_new_game_no_progress:
      if (choice_cursor == 0) {
        StartGame();
      } else {
        // Going back reads the slots again, so the entries reflect the storage as it now is.
        links.request_scan();
        entry_cursor = 0;
        state = state_entries;
      }
      break;
    case state_overwrite_slot_0:
      if (choice_cursor == 0)
        StartGame();
      else
        state = state_entries;
      break;
    case state_pad_option:
      if (g_input_mgr != nullptr) {
        if (choice_cursor == 0)
          g_input_mgr->enable_rumble();
        else
          g_input_mgr->disable_rumble();
      }
      state = state_entries;
      break;
    default:
      break;
  }
  UpdatePrompts();
  calendar_time time{};
  // The time is not used: a slot without a valid record makes slot_time fail, and no load is
  // requested.
  if (slot_to_load >= 0 && links.slots_known() && links.slot_time(static_cast<uint32_t>(slot_to_load), &time)) {
    links.request_load(static_cast<uint32_t>(slot_to_load));
    // From here Update takes no input and waits for the storage.
    load_requested = 1;
  }
  ui_sound_scroll_right();
}

// The entries are the top page, so there the state stays as it is and only the prompts and the
// sound follow.
void UIMainMenu::OnCancel() {
  if (state == state_slots || state == state_new_game_no_progress || state == state_overwrite_slot_0 ||
      state == state_pad_option)
    state = state_entries;
  UpdatePrompts();
  ui_sound_button_cancel();
}

// The cursor stops at the first row and does not wrap; the sound plays even when it cannot move.
// During a movie only the idle time is reset.
void UIMainMenu::ScrollUp() {
  idle_time = 0.0f;
  if (movie_playing()) return;
  if (state == state_entries) {
    if (entry_cursor > 0) --entry_cursor;
  } else if (state == state_slots || state == state_new_game_no_progress || state == state_overwrite_slot_0 ||
             state == state_pad_option) {
    if (choice_cursor > 0) --choice_cursor;
  }
  ui_sound_scroll_up();
}

void UIMainMenu::ScrollDown() {
  idle_time = 0.0f;
  if (movie_playing()) return;
  if (state == state_entries) {
    if (entry_cursor < LastEntry()) ++entry_cursor;
  } else if (state == state_slots) {
    // The last valid index: 3 for the four slots, and 1 for the two answers below.
    if (choice_cursor < 3) ++choice_cursor;
  } else if (state == state_new_game_no_progress || state == state_overwrite_slot_0 || state == state_pad_option) {
    if (choice_cursor < 1) ++choice_cursor;
  }
  ui_sound_scroll_down();
}

// Rebuilds the rows for the device now in use. The row count, the rows and short_list have to
// change together, or OnConfirm would take one row for another. The plain texts given to rows 1
// and 2 are replaced by the next ApplyState that shows the entries.
void UIMainMenu::FillEntries() {
  if (entries == nullptr) return;
  entries->Clear();
  const bool keyboard = ui_prompts_use_keyboard_face();
  entries->SetVisibleRows(keyboard ? 5 : 6);
  entries->SetFirstVisible(0);
  for (int32_t id : {text_new_game, text_continue, text_load}) entries->AddTextIdBack(id);
  if (!keyboard) entries->AddTextIdBack(text_pad_option);
  for (int32_t id : {text_credits, text_quit}) entries->AddTextIdBack(id);
  short_list = keyboard ? 1 : 0;
}

// Has to be called after each change of state, since the bar does not follow it by itself. The old
// buttons are cleared first so that they do not pile up.
void UIMainMenu::UpdatePrompts() {
  if (prompt_bar == nullptr) return;
  prompt_bar->ClearNavButtons();
  if (state == 4) {
    // No prompts.
  } else if (state == 5) {
    prompt_bar->AddNavButton(2491, mString("~confirm"));
  } else {
    prompt_bar->AddNavButton(1080, mString("~updown"));
    prompt_bar->AddNavButton(246, mString("~confirm"));
    // Cancel is offered only away from the entries, where OnCancel has a page to go back from.
    if (state != state_entries) prompt_bar->AddNavButton(232, mString("~cancel"));
  }
  prompt_bar->Layout();
}

// A negative index or a row the list does not have is ignored, so callers need not check the list
// first.
void UIMainMenu::SetEntryText(int32_t index, mString text) {
  if (entries == nullptr || index < 0) return;
  if (IGO3DText* item = entries->GetItem(index)) item->SetText(text);
}

void UIMainMenu::SetEntryTextById(int32_t index, int32_t text_id) {
  SetEntryText(index, mString(global_text_by_index(text_id)));
}

void UIMainMenu::RefreshSaveSlotRow(uint32_t slot) {
  if (slot > 3 || slots == nullptr) return;
  IGO3DText* row = slots->GetItem(static_cast<int32_t>(slot));
  if (row == nullptr) return;
  // The slot names are formats from data: the checked formatter takes the
  // one number, and a translation that asks for something else is printed
  // as it stands.
  mString text = slot == 0 ? mString(global_text_by_index(944))
                           : ui_format_text(global_text_by_index(945), {static_cast<int32_t>(slot)});
  text += " ";
  const int32_t state_of_slot = ui_game_links().slot_state(slot);
  // An empty slot adds nothing, which leaves the bare name and the space.
  if (state_of_slot == 1)
    text += SaveSlotDateLabel(slot);
  else if (state_of_slot == 2)
    text += global_text_by_index(613);
  row->SetText(text);
}

mString UIMainMenu::SaveSlotDateLabel(uint32_t slot) const {
  // Months count from 0 and years from 1900, and a minute below 10 gets a leading zero: month 11,
  // day 5, year 100, 9 hours and 7 minutes give "(12/5/2000 9:07)". A slot without a valid record
  // gives an empty text.
  calendar_time t{};
  if (!ui_game_links().slot_time(slot, &t)) return mString("");
  return mString(0, "(%d/%d/%d %d:%s%d)", t.month + 1, t.day, t.year + 1900, t.hour, t.minute < 10 ? "0" : "",
                 t.minute);
}

// False until the slots have been scanned, even if the storage holds saves. A slot in use that is
// not shown counts too, so the slot page can open with nothing on it to load.
bool UIMainMenu::AnySaveExists() const {
  const ui_game_services& links = ui_game_links();
  if (!links.slots_known()) return false;
  for (uint32_t s = 0; s < 4; ++s)
    if (slot_present(links.slot_state(s))) return true;
  return false;
}

// Driven by the wait timer, so the text changes as the wait goes on.
mString UIMainMenu::LongWaitText() const { return waiting_dots_text(timer); }

void UIMainMenu::PlayCredits() { ui_game_links().play_movie("credits"); }
