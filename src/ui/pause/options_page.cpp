/*
 * Runs the options page of the pause menu's scrapbook: a list of entries, the sub panels they open
 * and a quit dialog. The constructor creates the parts, Init fills the list, BindAssets registers
 * the parts with the base widget, and Activate resets the page and its prompts. The input handlers
 * first ask GetOpenPanel, which works the panel out from panel_open and the highlighted entry, and
 * otherwise act on the dialog or the list. Update notices when a panel has hidden itself and gives
 * the page back to the list. Parts are created without throwing, so a part may be null and is
 * tested before use.
 */
#include "ui/pause/options_page.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/input/ui_buttons.h"
#include "ui/pause/options_sub_panel.h"
#include "ui/pause/panels/boolean_sub_panel.h"
#include "ui/pause/panels/gamma_sub_panel.h"
#include "ui/pause/panels/option_switches.h"
#include "ui/pause/panels/options_controller.h"
#include "ui/pause/panels/slider_sub_panel.h"
#include "ui/pause/save_load_panel.h"
#include "ui/pause/verify_dialog.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/text/text.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/scrapbook/ui_sounds.h"
#include "world/missions/mission_manager.h"

namespace {


// Position in these tables is position in the list, and entry_count() has to match the table in
// use: 9 entries here, 7 for the keyboard, which leaves out the controller page and the second
// switch. Save has to stay first in both, because Update takes row 0 for it.
constexpr IGO3DScrapbook_Options::entry_kind pad_entries[] = {
    IGO3DScrapbook_Options::entry_save,   IGO3DScrapbook_Options::entry_load,
    IGO3DScrapbook_Options::entry_autosave_switch, IGO3DScrapbook_Options::entry_controller,
    IGO3DScrapbook_Options::entry_volume, IGO3DScrapbook_Options::entry_gamma,
    IGO3DScrapbook_Options::entry_switch_1, IGO3DScrapbook_Options::entry_switch_2,
    IGO3DScrapbook_Options::entry_quit};
constexpr IGO3DScrapbook_Options::entry_kind keyboard_entries[] = {
    IGO3DScrapbook_Options::entry_save,   IGO3DScrapbook_Options::entry_load,
    IGO3DScrapbook_Options::entry_autosave_switch, IGO3DScrapbook_Options::entry_volume,
    IGO3DScrapbook_Options::entry_gamma,  IGO3DScrapbook_Options::entry_switch_1,
    IGO3DScrapbook_Options::entry_quit};
// The global text of each kind's entry, in kind order.
constexpr int32_t entry_texts[] = {939, 940, 938, 937, 3305, 3082, 3080, 384, 3520};

// Creates any widget type that is built from an asset's name hash, not just texts. The result is
// null when memory runs out.
template <class T>
T* make_text(const char* asset) {
  return new (std::nothrow) T(compute_string_hash(asset));
}

}  // namespace

IGO3DScrapbook_Options::IGO3DScrapbook_Options()
    : IGO3DScrapbookStationWidget(compute_string_hash("ui_shell_options")) {
  entries = make_text<IGO3DListBox>("ui_shell_options_text");
  if (entries != nullptr) entries->SetVisibleRows(visible_rows);
  save_load = new (std::nothrow) IGO3DScrapbook_Options_SaveLoadSubPanel;
  boolean_panel = new (std::nothrow) IGO3DScrapbook_Options_BooleanSubPanel;
  volume_panel = new (std::nothrow) IGO3DScrapbook_Options_SliderSubPanel;
  gamma_panel = new (std::nothrow) IGO3DScrapbook_Options_GammaSubPanel;
  controller_page = make_text<IGO3DScrapbook_Options_SubPanel>("ui_shell_options_controller");
  // The page's picture is its only child, and the page's own to delete.
  if (controller_page != nullptr)
    if (auto* picture = make_text<IGO3DScrapbook_Options_Controller>("ui_shell_options_controller_xe"))
      controller_page->free_widgets.push_back(picture);
  // No marker is known until BindAssets has looked the parts up.
  for (int32_t i = 0; i < marker_pairs; ++i) active_parts[i] = selected_parts[i] = no_member;
  cannot_save = make_text<IGO3DText>("ui_shell_options_save_load_cant_save_text");
  input_notice = make_text<IGO3DText>("modal_dialog_text");
  if (input_notice != nullptr) input_notice->SetText(mString(global_text_by_index(312)));
  // The dialog is never put in the base widget's lists, so Update and Draw call it themselves.
  quit_dialog = new (std::nothrow) IGO3DScrapbookVerifyDialogWidget;
  if (quit_dialog != nullptr) quit_dialog->SetText(mString(global_text_by_index(3525)));
}

// The parts are taken out of the base widget's lists before they are deleted, because the base
// destructor runs afterwards and would otherwise find pointers to deleted objects.
IGO3DScrapbook_Options::~IGO3DScrapbook_Options() {
  free_texts.remove(entries);
  free_texts.remove(cannot_save);
  free_texts.remove(input_notice);
  for (IGO3DWidget* panel : Panels())
    free_widgets.remove(panel);
  delete entries;
  delete save_load;
  delete boolean_panel;
  delete volume_panel;
  delete gamma_panel;
  delete controller_page;
  delete cannot_save;
  delete input_notice;
  delete quit_dialog;
}

// The same device test as the prompts' glyph face.
bool IGO3DScrapbook_Options::keyboard_layout() { return ui_prompts_use_keyboard_face(); }

// Turns a row into a kind for the layout in use: row 3 is the controller page with a pad and the
// volume with a keyboard. A row outside the list, such as -1, counts as quit.
IGO3DScrapbook_Options::entry_kind IGO3DScrapbook_Options::entry_at(int32_t index) {
  if (index < 0 || index >= entry_count()) return entry_quit;
  return keyboard_layout() ? keyboard_entries[index] : pad_entries[index];
}

void IGO3DScrapbook_Options::Init() {
  SetVisible(true);
  if (save_load != nullptr) save_load->Init();
  if (entries == nullptr) return;
  // The text is looked up by kind and not by row, so one table serves both layouts. Rows are
  // appended, so a second Init would list the entries twice.
  for (int32_t i = 0; i < entry_count(); ++i) entries->AddTextBack(mString(global_text_by_index(entry_texts[entry_at(i)])));
}

// Saving is possible outside a mission, and inside one only while the mission manager allows it.
// Without a mission manager the answer is no.
bool IGO3DScrapbook_Options::CanSave() {
  if (g_mission_manager == nullptr) return false;
  return !g_mission_manager->is_in_mission() || g_mission_manager->storage_save_allowed;
}

// Takes any row, wraps it at both ends and scrolls the list just far enough to show it. An empty
// list leaves the highlight as it was.
void IGO3DScrapbook_Options::HighlightEntry(int32_t i) {
  if (entries == nullptr || entries->GetCount() == 0) return;
  const int32_t count = static_cast<int32_t>(entries->GetCount());
  const int32_t v = entries->GetVisibleRows();
  int32_t top = entries->GetFirstVisible();
  if (i >= count) {
    i = 0;
    top = 0;
  } else if (i < 0) {
    i = count - 1;
    // Wrapping upwards puts the last entry on the bottom row: with 9 entries and 6 rows, i is 8
    // and top is 3. The max keeps top at 0 when the list is shorter than its window.
    top = std::max(i - v + 1, 0);
  }
  // Going down from row 5 to 6 with 6 rows and top 0 makes top 1; going up past the first visible
  // row makes that row the top.
  if (i >= top + v)
    top = i - v + 1;
  else if (i < top)
    top = i;
  highlighted = i;
  entries->SetSelected(i);
  entries->SetFirstVisible(top);
}

// Save and load share one panel, and the three switches share another. The quit entry gives null
// even while panel_open is set, since its dialog is no sub panel; OnConfirm and OnCancel therefore
// test the dialog after this.
IGO3DScrapbook_Options_SubPanel* IGO3DScrapbook_Options::GetOpenPanel() const {
  if (!panel_open || highlighted < 0) return nullptr;
  switch (entry_at(highlighted)) {
    case entry_save:
    case entry_load:
      return save_load;
    case entry_autosave_switch:
    case entry_switch_1:
    case entry_switch_2:
      return boolean_panel;
    case entry_controller:
      return controller_page;
    case entry_volume:
      return volume_panel;
    case entry_gamma:
      return gamma_panel;
    default:
      return nullptr;
  }
}

bool IGO3DScrapbook_Options::IsInputBlocked() const {
  const IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel();
  return panel != nullptr && panel->IsVisible();
}

// A busy panel, for example one in the middle of its work, keeps the page from closing.
bool IGO3DScrapbook_Options::CanClose() const {
  const IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel();
  return panel == nullptr || !panel->IsBusy();
}

// The array may hold null for a panel that could not be created, so callers test each one before
// using it.
std::array<IGO3DWidget*, 5> IGO3DScrapbook_Options::Panels() const {
  return {save_load, boolean_panel, volume_panel, gamma_panel, controller_page};
}

// The panel must not be null. Presses are held back while it fades or is not ready; cancel does
// not go through this test and reaches the panel at once.
bool IGO3DScrapbook_Options::PanelTakesInput(const IGO3DScrapbook_Options_SubPanel* panel) const {
  return panel->IsVisible() && !panel->IsFading() && panel->IsReady();
}

void IGO3DScrapbook_Options::Activate() {
  SetVisible(true);
  HighlightEntry(0);
  for (IGO3DWidget* panel : Panels())
    if (panel != nullptr) panel->SetVisible(false);
  IGO3DScrapbookSubTabPages* bar = IGO3DScrapbook::instance().prompt_bar;
  if (bar == nullptr) return;
  // The bar may still hold the tabs of another page, or of this one, since Activate runs again
  // after the quit dialog is dismissed.
  bar->ClearTabs();
  bar->AddTab(1080, mString("~updown"));
  bar->AddTab(246, mString("~confirm"));
  // Laid out with the longer of the two cancel labels, so the row is wide
  // enough for both as the page switches between them.
  const bool longer = mString(global_text_by_index(236)).length() > mString(global_text_by_index(232)).length();
  cancel_prompt = bar->AddTab(longer ? 236 : 232, mString("~cancel"));
  bar->Layout();
  // The label for the list goes in after the layout, so the row keeps the width measured with the
  // longer text.
  if (cancel_prompt != nullptr) cancel_prompt->SetPrompt(236, mString("~cancel"));
}

void IGO3DScrapbook_Options::OnUp() {
  if (IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel()) {
    if (PanelTakesInput(panel)) panel->OnUp();
  } else if (entries != nullptr) {
    HighlightEntry(highlighted - 1);
  }
  // Played even when a panel was not ready for the press, unlike left and right, which are silent
  // then and on the list.
  ui_sound_scroll_up();
}

void IGO3DScrapbook_Options::OnDown() {
  if (IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel()) {
    if (PanelTakesInput(panel)) panel->OnDown();
  } else if (entries != nullptr) {
    HighlightEntry(highlighted + 1);
  }
  ui_sound_scroll_down();
}

void IGO3DScrapbook_Options::OnLeft() {
  IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel();
  if (panel == nullptr || !PanelTakesInput(panel)) return;
  panel->OnLeft();
  ui_sound_scroll_down();
}

void IGO3DScrapbook_Options::OnRight() {
  IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel();
  if (panel == nullptr || !PanelTakesInput(panel)) return;
  panel->OnRight();
  ui_sound_scroll_down();
}

void IGO3DScrapbook_Options::OnConfirm() {
  if (IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel()) {
    if (PanelTakesInput(panel)) panel->OnConfirm();
    ui_sound_button_ok();
    return;
  }
  if (quit_dialog != nullptr && quit_dialog->IsVisible()) {
    // The game quits only when the dialog has come to rest. A confirm during its movement is
    // swallowed by the return below and does not open the entry again.
    if (!quit_dialog->IsMoving() && quit_dialog->IsShownAndIdle()) ui_game_links().quit();
    return;
  }
  // While a storage operation is pending, no entry opens and no sound plays.
  if (ui_game_links().storage_pending()) return;
  OpenEntry();
  ui_sound_button_ok();
}

void IGO3DScrapbook_Options::OpenEntry() {
  const entry_kind kind = entry_at(highlighted);
  auto open = [this](IGO3DScrapbook_Options_SubPanel* panel) {
    if (panel == nullptr) return;
    // With the keyboard the three setting panels share the place: the
    // others go first.
    if (keyboard_layout())
      for (IGO3DScrapbook_Options_SubPanel* other :
           {static_cast<IGO3DScrapbook_Options_SubPanel*>(boolean_panel),
            static_cast<IGO3DScrapbook_Options_SubPanel*>(volume_panel),
            static_cast<IGO3DScrapbook_Options_SubPanel*>(gamma_panel)})
        if (other != nullptr && other != panel) other->Close();
    // The panel is opened before the caller sets its label, kind or slider.
    panel->Open();
    panel_open = true;
  };
  switch (kind) {
    case entry_save:
      // When saving is not possible the entry opens nothing and the list stays up, with the notice
      // that Update shows for this row.
      if (CanSave() && save_load != nullptr) {
        // The mode is set before the first step, because the same panel object may last have been
        // used for loading.
        save_load->load_mode = false;
        save_load->AdvanceSave();
        panel_open = true;
      }
      break;
    case entry_load:
      if (save_load != nullptr) {
        save_load->load_mode = true;
        save_load->AdvanceLoad();
        panel_open = true;
      }
      break;
    case entry_controller:
      if (controller_page != nullptr) {
        controller_page->Open();
        panel_open = true;
      }
      break;
    case entry_autosave_switch:
    case entry_switch_1:
    case entry_switch_2:
      open(boolean_panel);
      if (boolean_panel != nullptr) {
        // One panel serves three settings, so label and kind are set on every opening. The case
        // labels let three kinds in, so whatever is neither autosave nor switch 1 is switch 2:
        // label 384, vibration.
        const int32_t label = kind == entry_autosave_switch ? 944 : kind == entry_switch_1 ? 3080 : 384;
        if (boolean_panel->label != nullptr) boolean_panel->label->SetTextById(label);
        boolean_panel->kind = kind == entry_autosave_switch ? option_switch_autosave
                              : kind == entry_switch_1      ? option_switch_camera_invert
                                                            : option_switch_vibration;
      }
      break;
    case entry_volume:
      open(volume_panel);
      if (volume_panel != nullptr) volume_panel->SelectSlider(0);
      break;
    case entry_gamma:
      open(gamma_panel);
      break;
    case entry_quit:
      if (quit_dialog != nullptr) quit_dialog->Show();
      // Set for the dialog too, so that Update hides the list and shows the other cancel label.
      panel_open = true;
      break;
  }
}

void IGO3DScrapbook_Options::OnCancel() {
  if (IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel()) {
    panel->OnCancel();
  } else if (quit_dialog != nullptr && quit_dialog->IsVisible()) {
    if (quit_dialog->IsShownAndIdle()) {
      quit_dialog->Dismiss();
      // Activate highlights row 0 and hides its panel, save_load. The next Update finds that panel
      // hidden and clears the panel_open that the quit entry had set.
      Activate();
    }
  } else {
    // With neither a panel nor the dialog up, cancel closes the whole scrapbook and not just this
    // page.
    IGO3DScrapbook::instance().Close();
  }
  ui_sound_button_cancel();
}

void IGO3DScrapbook_Options::Update(float dt) {
  if (!IsVisible()) return;
  UpdateFade(dt);
  if (IGO3DScrapbook_Options_SubPanel* panel = GetOpenPanel()) {
    panel->Update(dt);
    // Panels close by hiding themselves, perhaps some frames after the cancel, so the flag is
    // cleared here and not in OnCancel.
    if (!panel->IsVisible()) panel_open = false;
  }
  if (cancel_prompt != nullptr) cancel_prompt->SetPrompt(panel_open ? 232 : 236, mString("~cancel"));
  if (cannot_save != nullptr) cannot_save->SetVisible(highlighted == 0 && !CanSave());
  // Comes after the test for saving, because the input notice takes precedence and hides that text
  // again.
  if (!ui_input_flag) {
    if (input_notice != nullptr) input_notice->SetVisible(true);
    if (cannot_save != nullptr) cannot_save->SetVisible(false);
  } else if (input_notice != nullptr) {
    input_notice->SetVisible(false);
  }
  if (entries != nullptr) entries->SetVisible(!panel_open);
  if (quit_dialog != nullptr) quit_dialog->Update(dt);
}

void IGO3DScrapbook_Options::Draw() {
  if (!IsVisible()) return;
  IGO3DWidget::Draw();
  // Drawn after the page, so the dialog lies on top of it.
  if (quit_dialog != nullptr) quit_dialog->Draw();
}

void IGO3DScrapbook_Options::BindAssets() {
  // A second pass would put each text and panel into the base widget's lists twice.
  if (assets_bound) return;
  IGO3DWidget::BindAssets();
  if (entries != nullptr) free_texts.push_back(entries);
  for (IGO3DWidget* panel : Panels())
    if (panel != nullptr) free_widgets.push_back(panel);
  // "ui_options_active_0" and the entry's number from 1, with no padding:
  // the tenth pair is "ui_options_active_010".
  for (int32_t n = 1; n <= marker_pairs; ++n) {
    mString active("ui_options_active_0");
    mString selected("ui_options_selected_0");
    const mString number(std::to_string(n).c_str());
    active += number;
    selected += number;
    // The names count from 1 and the arrays from 0: "ui_options_active_03" belongs to row 2.
    active_parts[n - 1] = FindMemberIndex(compute_string_hash(active.c_str()));
    selected_parts[n - 1] = FindMemberIndex(compute_string_hash(selected.c_str()));
  }
  if (cannot_save != nullptr) free_texts.push_back(cannot_save);
  if (input_notice != nullptr) free_texts.push_back(input_notice);
}

// Parts that are no markers are drawn, selected markers are not, and an active marker is drawn
// just for the highlighted row while no panel is open. With row 2 highlighted, only the third
// active marker shows.
bool IGO3DScrapbook_Options::IsMemberDrawn(int32_t member) const {
  // Leaves before the loop, so a negative index is never compared with the marker tables.
  if (member < 0) return true;
  for (int32_t i = 0; i < marker_pairs; ++i) {
    if (member == selected_parts[i]) return false;
    if (member == active_parts[i]) return i == highlighted && !panel_open;
  }
  return true;
}

void IGO3DScrapbook_Options::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                        const matrix4x4& world, const mesh_instance_record* render_flags,
                                        mesh_instance_params* params) {
  // A hidden part is skipped here, at drawing time, so moving the highlight needs no change to the
  // mesh.
  if (IsMemberDrawn(member)) IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}
