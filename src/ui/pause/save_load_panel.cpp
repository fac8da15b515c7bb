/*
 * Runs the save and load page as a state machine: idle, choosing a row, confirming and, for loads,
 * waiting on storage. Input handlers move the state or row and send requests; Update then reacts
 * to a changed state or the refresh flag by rebuilding the rows, the step text and the question
 * dialog. A save returns to idle as soon as it is requested, while a load stays in its own state
 * until storage is no longer pending and both dialogs are gone, when CompleteLoad closes the
 * scrapbook.
 */
#include "ui/pause/save_load_panel.h"

#include <algorithm>
#include <new>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "ui/pause/verify_dialog.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/loading_screen.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "ui/widgets/menus/list_box.h"
#include "world/missions/quests/quest_manager.h"

namespace {

const char* const row_suffixes[IGO3DScrapbook_Options_SaveLoadSubPanel::rows] = {"a", "1", "2", "3"};

// Until this holds, the rows show a placeholder text and neither a save nor a load gets past
// choosing.
bool slots_scanned() {
  const ui_game_services& links = ui_game_links();
  return links.slot_manager_present() && links.slots_known();
}
int32_t slot_state(int32_t row) {
  // Row is -1 after ResetState, and the unsigned cast would turn that into a huge slot number, so
  // a negative row reads as state 0.
  return row < 0 ? 0 : ui_game_links().slot_state(static_cast<uint32_t>(row));
}
bool pending() { return ui_game_links().storage_pending(); }

IGO3DListBox* make_list(const char* asset) {
  auto* list = new (std::nothrow) IGO3DListBox(compute_string_hash(asset));
  if (list == nullptr) return nullptr;
  list->SetVisibleRows(IGO3DScrapbook_Options_SaveLoadSubPanel::rows);
  list->SetFirstVisible(0);
  return list;
}

}  // namespace

mString save_slot_time_text(const calendar_time& t) {
  // Month counts from 0 and year from 1900: month 0 prints as 1, year 100 as 2000. The extra "0"
  // pads the minute, so hour 9 and minute 7 give 9:07.
  return mString(0, "%d/%d/%d %d:%s%d", t.month + 1, t.day, t.year + 1900, t.hour, t.minute < 10 ? "0" : "",
                 t.minute);
}

IGO3DScrapbook_Options_SaveLoadSubPanel::IGO3DScrapbook_Options_SaveLoadSubPanel()
    : IGO3DScrapbook_Options_SubPanel(compute_string_hash("ui_shell_options_subpanel")) {
  names = make_list("ui_shell_options_subpanel_slot_name_text");
  times = make_list("ui_shell_options_subpanel_slot_time_text");
  question = new (std::nothrow) IGO3DScrapbookVerifyDialogWidget;
  error = new (std::nothrow) IGO3DOneButtonVerifyDialogWidget;
  if (error != nullptr) error->SetText(mString(global_text_by_index(3467)));
  label = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_options_save_load_label_text"));
  for (int32_t row = 0; row < rows; ++row) {
    // The slot names are formats from data: the checked formatter takes the
    // one number whatever the translation asks for.
    if (names != nullptr)
      names->AddTextBack(row == 0 ? mString(global_text_by_index(944))
                                  : ui_format_text(global_text_by_index(945), {row}));
    // Both lists get an entry for each row, so one row index addresses the name and the time
    // alike; RebuildRows fills the times in later.
    if (times != nullptr) times->AddTextBack(mString(""));
  }
}

IGO3DScrapbook_Options_SaveLoadSubPanel::~IGO3DScrapbook_Options_SaveLoadSubPanel() {
  // The child texts are taken off the list before they are deleted, so it holds no freed pointers.
  free_texts.remove(names);
  free_texts.remove(times);
  free_texts.remove(label);
  delete names;
  delete times;
  delete label;
  delete question;
  delete error;
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::Init() {
  IGO3DWidget::Init();
  SetVisible(false);
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::BindAssets() {
  IGO3DWidget::BindAssets();
  if (names != nullptr) free_texts.push_back(names);
  if (times != nullptr) free_texts.push_back(times);
  if (label != nullptr) free_texts.push_back(label);
  for (int32_t row = 0; row < rows; ++row) {
    mString slot("ui_options_2_slot_");
    slot += row_suffixes[row];
    mString selected("ui_options_2_selected_slot_");
    selected += row_suffixes[row];
    slot_parts[row] = FindMemberIndex(compute_string_hash(slot.c_str()));
    selected_slot_parts[row] = FindMemberIndex(compute_string_hash(selected.c_str()));
  }
}

bool IGO3DScrapbook_Options_SaveLoadSubPanel::IsVisible() const {
  if (IGO3DWidget::IsVisible()) return true;
  // A dialog whose slide_state is not 0 keeps the panel counted as visible even when the widget
  // itself is hidden.
  return (question != nullptr && question->slide_state != 0) || (error != nullptr && error->slide_state != 0);
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::Draw() {
  if (IsVisible()) IGO3DWidget::Draw();
  // The dialogs are not added to the panel's child lists here, so they are drawn by hand, after
  // the panel.
  if (question != nullptr && question->IsVisible()) question->Draw();
  if (error != nullptr && error->IsVisible()) error->Draw();
}

bool IGO3DScrapbook_Options_SaveLoadSubPanel::IsRowMarkerDrawn(int32_t row, bool selected_part) const {
  // The selected row draws both of its markers, other rows only the plain one. Saving with row 2
  // selected: row 0 draws neither, rows 1 and 3 the plain marker, row 2 both.
  if (row == selected_row) return true;
  if (selected_part) return false;
  return row != 0 || load_mode;
}

bool IGO3DScrapbook_Options_SaveLoadSubPanel::IsMemberDrawn(int32_t member) const {
  // Answered before the loop, so that a negative index in the part tables cannot match.
  if (member < 0) return true;
  for (int32_t row = 0; row < rows; ++row) {
    if (member == slot_parts[row]) return IsRowMarkerDrawn(row, false);
    if (member == selected_slot_parts[row]) return IsRowMarkerDrawn(row, true);
  }
  return true;
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                                          const matrix4x4& world,
                                                          const mesh_instance_record* render_flags,
                                                          mesh_instance_params* params) {
  if (IsMemberDrawn(member)) IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

bool IGO3DScrapbook_Options_SaveLoadSubPanel::dialog_shown(const IGO3DScrapbookVerifyDialogWidget* d) {
  return d != nullptr && d->IsVisible();
}

// Shown, at rest and not animating its model: the only time a dialog takes
// an answer.
bool IGO3DScrapbook_Options_SaveLoadSubPanel::dialog_ready(const IGO3DScrapbookVerifyDialogWidget* d) {
  return !d->IsAnimPlaying() && !d->IsMoving() && d->IsShownAndIdle();
}

bool IGO3DScrapbook_Options_SaveLoadSubPanel::IsBusy() const { return dialog_shown(question) || dialog_shown(error); }

void IGO3DScrapbook_Options_SaveLoadSubPanel::HighlightRow(int32_t row) {
  if (names == nullptr || row == names->GetSelected()) return;
  const int32_t count = static_cast<int32_t>(names->GetCount());
  // The inner max keeps the bounds in order for an empty list: std::clamp with an upper bound of
  // -1 and a lower of 0 is undefined.
  row = std::clamp(row, 0, std::max(count - 1, 0));
  // In rows of the screen: a row above the window becomes its first, a row
  // past its last shown place its last, and the window never starts above
  // the first row.
  int32_t first = names->GetFirstVisible();
  // With four rows shown from row 0 this is 3, and selecting row 3 gives a first row of 3 - 3 = 0,
  // so nothing scrolls.
  const int32_t last_place = names->GetVisibleRows() - 1;
  if (row < first)
    first = row;
  else if (row >= first + last_place)
    first = row - last_place;
  first = std::max(first, 0);
  // Both lists get the same window and selection, which keeps each time beside its name.
  for (IGO3DListBox* list : {names, times}) {
    if (list == nullptr) continue;
    list->SetFirstVisible(first);
    list->SetSelected(row);
  }
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::ShowError() {
  if (dialog_shown(question) || error == nullptr) return;
  // Showing only from slide_state 0 leaves an error alone that is already up or on its way.
  if (error->slide_state == 0) error->Show();
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::DismissQuestion() {
  // A dialog in motion ignores this call; while the panel is idle, Update tries again once the
  // dialog is shown and at rest.
  if (question != nullptr && question->IsVisible() && !question->IsAnimPlaying() && !question->IsMoving())
    question->Dismiss();
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::DismissError() {
  if (dialog_shown(question)) return;
  if (error != nullptr && error->IsVisible() && !error->IsAnimPlaying() && !error->IsMoving()) error->Dismiss();
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::AdvanceSave() {
  Open();
  switch (state) {
    case state_idle:
      // Saving starts on row 1, because row 0 is the autosave and Step does not go below 1 in this
      // mode.
      selected_row = 1;
      state = state_choosing;
      break;
    case state_choosing: {
      if (!slots_scanned()) break;
      const int32_t s = slot_state(selected_row);
      // State 0 is saved to at once, states 1 and 2 ask first, and any other state brings up the
      // error and stays in choosing.
      if (s == 0) {
        ui_game_links().request_save(static_cast<uint32_t>(selected_row));
        state = state_idle;
      } else if (s == 1 || s == 2) {
        state = state_confirming;
        // Cleared so that the press that opened the question does not count as its answer; the
        // next OnConfirm sets it again.
        confirmed = false;
      } else {
        ShowError();
      }
      break;
    }
    case state_confirming:
      if (confirmed) {
        ui_game_links().request_save(static_cast<uint32_t>(selected_row));
        state = state_idle;
      } else {
        state = state_choosing;
      }
      break;
    default:
      break;
  }
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::AdvanceLoad() {
  Open();
  switch (state) {
    case state_idle:
      state = state_choosing;
      selected_row = 0;
      break;
    case state_choosing:
      // Only a slot in state 1 can be loaded; a press on any other row leaves the state as it is.
      if (slots_scanned() && slot_state(selected_row) == 1) state = state_confirming;
      break;
    case state_confirming:
      if (confirmed) {
        ui_game_links().request_load(static_cast<uint32_t>(selected_row));
        // The request is not finished here: Update watches the pending flag and calls CompleteLoad
        // from this state.
        state = state_loading;
      } else {
        BackStep();
      }
      break;
    default:
      break;
  }
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::BackStep() {
  if (state == state_choosing)
    state = state_idle;
  else if (state == state_confirming)
    state = state_choosing;
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::Step(int32_t delta) {
  if (dialog_shown(question) || dialog_shown(error) || state == state_loading) return;
  // The selection stops at both ends. While saving, row 1 with a delta of -1 stays at 1; while
  // loading it moves to 0.
  if (state == state_choosing) selected_row = std::clamp(selected_row + delta, load_mode ? 0 : 1, rows - 1);
  refresh = true;
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::OnConfirm() {
  // Blocks a second request while storage is working; from idle a press still goes through and
  // opens the choice of rows.
  if (state == state_loading || (state != state_idle && pending())) return;
  if (dialog_shown(question) && !dialog_ready(question)) return;
  if (dialog_shown(error)) {
    if (dialog_ready(error)) DismissError();
    // A press while the error is up only dismisses it and must not also advance the state.
    return;
  }
  // Set before the Advance call, which reads it when the state is confirming.
  confirmed = true;
  refresh = true;
  if (load_mode)
    AdvanceLoad();
  else
    AdvanceSave();
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::OnCancel() {
  if (dialog_shown(question) && !dialog_ready(question)) return;
  // A load that has been requested cannot be cancelled, and an error is left through OnConfirm.
  if (dialog_shown(error) || state == state_loading) return;
  BackStep();
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::OnStorageDone() {
  if (question != nullptr) question->HideNow();
  if (error != nullptr) error->HideNow();
  // The question has just been hidden, so the state steps back to the row choice instead of
  // waiting for an answer nobody can give.
  if (state == state_confirming) state = state_choosing;
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::ResetState() {
  selected_row = -1;
  state = state_idle;
  // Reset together with state, so that the next move to choosing counts as a change and Update
  // rebuilds the page.
  last_state = state_idle;
  if (question != nullptr) question->HideNow();
  if (error != nullptr) error->HideNow();
}

// A finished load always ends the pause menu, also one the storage refused:
// the game goes on from whatever the slots now hold, behind a black screen
// that the quests keep up until they have settled.
void IGO3DScrapbook_Options_SaveLoadSubPanel::CompleteLoad() {
  // Leaving the loading state first keeps Update from completing the same load again on a later
  // frame.
  state = state_idle;
  sound_post_event(compute_string_hash("stop_conversation_bus"), sound_global_object_first);
  ui_game_links().time_dilation_reset();
  IGO3DScrapbook::instance().Close();
  if (UIFrontEnd* root = fe_ui_root())
    if (IGO3DLoadingScreen* screen = root->loading_screen) {
      screen->BlackscreenOn(0.1f, false, 1, false, false, IGO3DLoadingScreen::default_time_out);
      screen->Update(0.1f);
    }
  if (g_quest_manager != nullptr) g_quest_manager->hold_blackscreen = 1;
  OnStorageDone();
}

mString IGO3DScrapbook_Options_SaveLoadSubPanel::StepText() const {
  if (state == state_loading) return mString("");
  if (!load_mode) {
    if (state == state_choosing) return mString(global_text_by_index(3030));
    // State 2 gets a fixed text; otherwise the question carries the row number, so row 2 is
    // formatted with 2.
    if (slot_state(selected_row) == 2) return mString(global_text_by_index(561));
    return ui_format_text(global_text_by_index(3031), {selected_row});
  }
  if (state == state_choosing) return mString(global_text_by_index(3032));
  const int32_t autosave = slot_state(0);
  // Text 3089 is used only when a numbered row is loaded while slot 0 is in a state other than 0
  // or 3: row 2 with slot 0 in state 1 gets it, row 0 does not.
  const bool plain = selected_row == 0 || autosave == 0 || autosave == 3;
  return mString(global_text_by_index(plain ? 3088 : 3089));
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::RebuildRows() {
  const bool scanned = slots_scanned();
  for (int32_t row = 0; row < rows; ++row) {
    IGO3DText* time = times != nullptr ? times->GetItem(row) : nullptr;
    if (!scanned) {
      if (time != nullptr) time->SetText(mString(global_text_by_index(3029)));
      continue;
    }
    const int32_t s = slot_state(row);
    if (time != nullptr) {
      calendar_time t{};
      if (s == 1) {
        // A used slot without its record keeps the text it had.
        if (ui_game_links().slot_time(static_cast<uint32_t>(row), &t)) time->SetText(save_slot_time_text(t));
      } else {
        time->SetText(mString(global_text_by_index(s == 2 ? 613 : 3029)));
      }
    }
  }
  if (state == state_loading)
    HighlightRow(0);
  else
    HighlightRow(selected_row);
}

void IGO3DScrapbook_Options_SaveLoadSubPanel::Update(float dt) {
  // Waits for the dialogs as well as the storage, so the scrapbook does not close under a question
  // still on screen.
  if (state == state_loading && !pending() && !IsBusy()) CompleteLoad();
  // Keeps the rows rebuilding each frame until the slots are known, so the real times replace the
  // placeholder without any input.
  if (!slots_scanned()) refresh = true;
  if (state == state_idle) {
    if (question != nullptr && question->IsShownAndIdle())
      DismissQuestion();
    else if (error != nullptr && error->IsShownAndIdle())
      DismissError();
    else if (question == nullptr || question->slide_state == 0)
      Close();
  } else if (state != last_state || refresh) {
    RebuildRows();
    const mString text = StepText();
    if (state == state_confirming) {
      if (question != nullptr) {
        if (!question->IsVisible()) question->Show();
        question->SetText(text);
      }
      if (label != nullptr) label->SetText(mString(""));
    } else if (state == state_loading) {
      // The question stays up while storage is pending; its dismissal then lets the check at the
      // top of Update finish the load.
      if (!pending()) DismissQuestion();
      if (label != nullptr) label->SetText(text);
    } else {
      // Reached in choosing, where a question left over from confirming has to go.
      DismissQuestion();
      if (label != nullptr) label->SetText(text);
    }
  }
  // The autosave row is dimmed while saving: it cannot be chosen.
  for (IGO3DListBox* list : {names, times})
    if (list != nullptr)
      if (IGO3DText* first = list->GetItem(0)) first->SetHighlighted(!load_mode);
  if (question != nullptr) question->Update(dt);
  if (error != nullptr) error->Update(dt);
  last_state = state;
  // Taken at the end of the frame, so the first update after storage finishes still rebuilds once
  // and picks up the new slot states.
  refresh = pending();
  IGO3DScrapbook_Options_SubPanel::Update(dt);
}
