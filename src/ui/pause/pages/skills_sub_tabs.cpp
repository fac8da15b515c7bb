/*
 * Builds a sliding bar of four sub-tabs from one constant table that supplies each tab's title
 * text, model member and label member. The constructor makes one label per tab and parks the bar
 * off screen, Init adds the titles and creates the two shoulder prompts, and BindAssets ties
 * labels and prompts to the model. Init has to run before BindAssets, which lists only the prompts
 * that exist by then.
 */
#include "ui/pause/pages/skills_sub_tabs.h"

#include <algorithm>
#include <new>

#include "core/strings/string_hash.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"

namespace {

struct tab_row {
  int32_t text;
  const char* member;
  const char* label_member;
};

// The row order is the tab index used throughout, and it matches the skills page's sub_tab_t:
// index 2, the allies, gives text 3043 and the heroes members.
constexpr tab_row tab_rows[IGO3DScrapbookTabPages_Skills::tab_count] = {
    {3045, "shell_skills_select_red", "shell_skills_select_red_text"},
    {3044, "shell_skills_select_black", "shell_skills_select_black_text"},
    {3043, "shell_skills_select_heroes", "shell_skills_select_heroes_text"},
    {406, "shell_skills_select_stats", "shell_skills_select_stats_text"},
};

}  // namespace

const char* IGO3DScrapbookTabPages_Skills::TabMember(int32_t tab) {
  return tab >= 0 && tab < tab_count ? tab_rows[tab].member : "";
}
const char* IGO3DScrapbookTabPages_Skills::LabelMember(int32_t tab) {
  return tab >= 0 && tab < tab_count ? tab_rows[tab].label_member : "";
}
// An index outside 0 to 3 gives -1, where the two name lookups give an empty string.
int32_t IGO3DScrapbookTabPages_Skills::TabText(int32_t tab) {
  return tab >= 0 && tab < tab_count ? tab_rows[tab].text : -1;
}

IGO3DScrapbookTabPages_Skills::IGO3DScrapbookTabPages_Skills()
    : IGO3DTabPageWidget(compute_string_hash("ui_shell_skills_tab_bar")) {
  for (int32_t i = 0; i < tab_count; ++i)
    labels.push_back(new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_skills_tab_bar_text")));
  ResetSlidePosition();
}

IGO3DScrapbookTabPages_Skills::~IGO3DScrapbookTabPages_Skills() {
  // The prompts leave the inherited list before they are deleted, so it never holds a dangling
  // pointer.
  free_widgets.remove(left);
  free_widgets.remove(right);
  delete left;
  delete right;
}

void IGO3DScrapbookTabPages_Skills::Init() {
  slide_state = 0;
  SetVisible(false);
  for (const tab_row& row : tab_rows) AddTabByTextIndex(row.text);
  const bool keyboard = ui_prompts_use_keyboard_face();
  // A repeated Init replaces the earlier prompts; on the first run both are null and the deletes
  // do nothing.
  free_widgets.remove(left);
  free_widgets.remove(right);
  delete left;
  delete right;
  left = keyboard ? new (std::nothrow) IGO3DNavButtonWidget("ui_shell_skills_tab_bar_lb_btn", true)
                  : new (std::nothrow) IGO3DNavButtonWidget("ui_shell_skills_tab_bar_lb_btn");
  right = keyboard ? new (std::nothrow) IGO3DNavButtonWidget("ui_shell_skills_tab_bar_rb_btn", true)
                   : new (std::nothrow) IGO3DNavButtonWidget("ui_shell_skills_tab_bar_rb_btn");
  if (left != nullptr) left->SetTexts(mString(""), mString("~l1"));
  if (right != nullptr) right->SetTexts(mString(""), mString("~r1"));
}

void IGO3DScrapbookTabPages_Skills::BindAssets() {
  IGO3DWidget::BindAssets();
  for (int32_t i = 0; i < tab_count; ++i) {
    slot_members[i] = FindMemberIndex(compute_string_hash(tab_rows[i].member));
    // Null if the constructor's non-throwing allocation failed, hence the check below.
    IGO3DText* label = static_cast<size_t>(i) < labels.size() ? labels[static_cast<size_t>(i)] : nullptr;
    // A model without the label's member leaves the label unattached.
    if (label != nullptr && FindMemberIndex(compute_string_hash(tab_rows[i].label_member)) != no_member)
      AttachTextToMarker(label, compute_string_hash(tab_rows[i].label_member));
  }
  for (IGO3DNavButtonWidget* button : {left, right})
    if (button != nullptr) free_widgets.push_back(button);
}

void IGO3DScrapbookTabPages_Skills::ResetSlidePosition() {
  // Only x differs from the shown position, so the bar slides sideways.
  hidden_position[0] = off_screen_x;
  hidden_position[1] = shown_position[1];
  hidden_position[2] = shown_position[2];
  SetPosition(hidden_position[0], hidden_position[1], hidden_position[2]);
}

// Clamps before the base selection can wrap: -5 selects 0 and 9 selects 3.
void IGO3DScrapbookTabPages_Skills::SelectSubTab(int32_t tab) { SelectTab(std::clamp(tab, 0, tab_count - 1)); }
