/*
 * Runs the skills page of the pause book, whose sub tabs show two pages of an upgrade tree, the
 * allies or the status. Input methods move the tree cursor or switch sub tab, and a successful
 * move asks for the preview video to restart. Update then pulls the cursor's texts, cost and state
 * each frame, sets the confirm prompt and starts the video once the delay has run out. Buying,
 * refunding and switching automatic upgrades go through dialogs, which shut out movement and tab
 * changes while they are visible. The drawing overrides use sub_tab to decide which members, texts
 * and child widgets appear.
 */
#include "ui/pause/pages/skills_page.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "interfaces/rpg_interface.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/hud_draw.h"
#include "ui/movies/movie_manager.h"
#include "ui/pause/pages/allies_page.h"
#include "ui/pause/pages/skills_sub_tabs.h"
#include "ui/pause/pages/status_page.h"
#include "ui/pause/upgrade_tree/upgrade_tree.h"
#include "ui/pause/verify_dialog.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_records.h"
#include "ui/scrapbook/ui_sounds.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

// Acts only while the shared movie manager is playing, so it can be called freely from the
// destructor, from restarts and when the page goes away.
void stop_movie() {
  if (g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing) g_movie_manager->stop();
}

bool movie_playing() { return g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing; }

// Returns null when the allocation fails, which is why users of these texts check them first.
// Without a text index the text is left unset, for Update to fill in later.
IGO3DText* make_text(const char* name, int32_t text_index = -1) {
  auto* t = new (std::nothrow) IGO3DText(compute_string_hash(name));
  if (t != nullptr && text_index >= 0) t->SetText(mString(global_text_by_index(text_index)));
  return t;
}

void set_text(IGO3DText* t, const mString& s) {
  if (t != nullptr) t->SetText(s);
}

// TODO(ui): a dimmed text's own look is not known; a dimmed text is drawn
// at half opacity.
void set_dimmed(IGO3DText* t, bool dimmed) {
  if (t != nullptr) t->SetAlpha(dimmed ? 0.5f : 1.0f);
}

// Gives 0 when there is no hero record, so the counter shows "0" instead of failing.
float hero_points() {
  const rpg_interface* rpg = mission_game().hero_rpg();
  return rpg != nullptr ? rpg->experience_pool : 0.0f;
}

// The helper receives a base-class copy of the pointer, so the member itself has to be cleared
// here.
template <class T>
void delete_child(IGO3DWidget& owner, T*& child) {
  IGO3DWidget* w = child;
  hud_delete_owned_widget(owner, w);
  child = nullptr;
}

bool dialog_visible(const IGO3DScrapbookVerifyDialogWidget* d) { return d != nullptr && d->IsVisible(); }

// The order is relied on by DrawMember: even entries are the on members, odd ones the off members,
// and the pairs stand in the order ground, air, wall. The scroll names below follow the same
// scheme, up before down.
const char* const move_state_names[6] = {"state_ground", "state_ground_off", "state_air",
                                         "state_air_off", "state_wall",       "state_wall_off"};
const char* const scroll_names[4] = {"shell_skill_scroll_ind_up_on", "shell_skill_scroll_ind_up_off",
                                     "shell_skill_scroll_ind_down_on", "shell_skill_scroll_ind_down_off"};

}  // namespace

// The allocations here do not throw, so a member may be null afterwards and later code tests it
// before use. The texts for points, name, description, instruction and cost get no wording here,
// since it depends on the hero and the cursor and is set in Update.
IGO3DScrapbook_Skills::IGO3DScrapbook_Skills() : IGO3DScrapbookStationWidget(compute_string_hash("ui_shell_skills")) {
  purchase_dialog = new (std::nothrow) IGO3DScrapbookVerifyDialogWidget;
  sub_tab_bar = new (std::nothrow) IGO3DScrapbookTabPages_Skills;
  auto_upgrade_dialog = new (std::nothrow) IGO3DScrapbookVerifyDialogWidget;
  if (auto_upgrade_dialog != nullptr) auto_upgrade_dialog->SetText(mString(global_text_by_index(3050)));
  tree = new (std::nothrow) IGO3DUpgradeTreeWidget;
  points_label = make_text("ui_shell_skills_num_orbs_text", 3052);
  points_value = make_text("ui_shell_skills_num_orbs_val_text");
  auto_label = make_text("ui_shell_skills_auto_upgrade_text", 3051);
  auto_on = make_text("ui_shell_skills_auto_upgrade_on_text", 380);
  auto_off = make_text("ui_shell_skills_auto_upgrade_off_text", 379);
  upgrade_name = make_text("ui_shell_skills_upgrade_name_text");
  upgrade_description = make_text("ui_shell_skills_upgrade_description_text");
  upgrade_instruction = make_text("ui_shell_skills_upgrade_instruction_text");
  upgrade_cost = make_text("ui_shell_skills_upgrade_cost_text");
  status_page = new (std::nothrow) IGO3DScrapbook_Skills_Status;
  allies_page = new (std::nothrow) IGO3DScrapbook_Skills_Allies;
}

// The movie is stopped first, while the page is still whole. The children go through helpers that
// also take the page, because BindAssets may have entered the tree, the sub pages and the texts in
// its free lists.
IGO3DScrapbook_Skills::~IGO3DScrapbook_Skills() {
  stop_movie();
  delete_child(*this, purchase_dialog);
  delete_child(*this, auto_upgrade_dialog);
  delete_child(*this, sub_tab_bar);
  delete_child(*this, tree);
  delete_child(*this, status_page);
  delete_child(*this, allies_page);
  for (IGO3DText** t : {&points_label, &points_value, &auto_label, &auto_on, &auto_off, &upgrade_name,
                        &upgrade_description, &upgrade_instruction, &upgrade_cost})
    hud_delete_owned_text(*this, *t);
}

bool IGO3DScrapbook_Skills::IsAvailable(bool force) const { return StationUnlocked(force, unlock_quest); }

// Acts as the page's input lock: movement, tab changes and the automatic upgrade button give up
// while it is true, and Update keeps the preview from starting. Confirm and cancel handle the open
// dialog themselves.
bool IGO3DScrapbook_Skills::AnyDialogVisible() const {
  return dialog_visible(purchase_dialog) || dialog_visible(auto_upgrade_dialog);
}

void IGO3DScrapbook_Skills::Init() {
  SetVisible(true);
  if (sub_tab_bar != nullptr) sub_tab_bar->Init();
  if (tree != nullptr) tree->Init();
  set_text(points_label, mString(global_text_by_index(3052)));
  if (status_page != nullptr) status_page->Init();
  if (allies_page != nullptr) allies_page->Init();
}

// Looks the switchable mesh members up once by name hash, so DrawMember can compare plain indices.
// The dialogs and the tab bar are not entered in the free lists, as Draw draws them itself after
// the base pass.
void IGO3DScrapbook_Skills::BindAssets() {
  IGO3DWidget::BindAssets();
  if (tree != nullptr) free_widgets.push_back(tree);
  for (int i = 0; i < 6; ++i) move_state_members[i] = FindMemberIndex(compute_string_hash(move_state_names[i]));
  for (int i = 0; i < 4; ++i) scroll_members[i] = FindMemberIndex(compute_string_hash(scroll_names[i]));
  for (IGO3DText* t : {points_label, points_value, auto_label, auto_on, auto_off, upgrade_name, upgrade_description,
                       upgrade_instruction, upgrade_cost})
    if (t != nullptr) free_texts.push_back(t);
  tree_marker_member = FindMemberIndex(compute_string_hash("ui_shell_upgrades_vert"));
  if (status_page != nullptr) free_widgets.push_back(status_page);
  if (allies_page != nullptr) free_widgets.push_back(allies_page);
}

void IGO3DScrapbook_Skills::SelectSubTab(int32_t index) {
  // The clamp makes stepping past either end stay on the end tab instead of wrapping round.
  sub_tab = std::clamp(index, static_cast<int32_t>(sub_red), static_cast<int32_t>(sub_stats));
  if (tree != nullptr) {
    // The page is set before the root is chosen, so ChooseRoot runs with the new page in place.
    // Changing sub tab thus puts the tree back at root 0.
    tree->page = sub_tab;
    tree->ChooseRoot(0);
  }
  if (sub_tab_bar != nullptr) sub_tab_bar->SelectTab(sub_tab);
  // The old pointer refers to a tab of the prompt bar that ClearTabs is about to drop. It is
  // cleared even when there is no bar, and stays null on the allies and status tabs, where Update
  // then leaves the prompt alone.
  confirm_prompt = nullptr;
  IGO3DScrapbookSubTabPages* bar = IGO3DScrapbook::instance().prompt_bar;
  if (bar == nullptr) return;
  bar->ClearTabs();
  if (sub_tab == sub_red || sub_tab == sub_black) {
    bar->AddTab(1080, mString("~updown"));
    // Laid out with the longer of the labels the prompt switches between.
    const bool longer = mString(global_text_by_index(1081)).length() > mString(global_text_by_index(1085)).length();
    confirm_prompt = bar->AddTab(longer ? 1081 : 1085, mString("~confirm"));
    bar->AddTab(236, mString("~cancel"));
    bar->AddTab(248, mString("~triangle"));
  } else if (sub_tab == sub_allies) {
    bar->AddTab(1080, mString("~updown"));
    bar->AddTab(236, mString("~cancel"));
  } else {
    bar->AddTab(236, mString("~cancel"));
  }
  // Layout runs once, after the tabs are in; Update later changes only the confirm prompt's label
  // and opacity.
  bar->Layout();
}

// Only arms the delay; Update starts the video. As a new call sets the delay back to 0, stepping
// quickly through the tree plays nothing until the cursor has rested for video_delay_seconds.
void IGO3DScrapbook_Skills::RestartVideo() {
  stop_movie();
  video_delay = 0.0f;
  video_restart = true;
}

void IGO3DScrapbook_Skills::Move(move_t move) {
  if (AnyDialogVisible()) return;
  // The tree and the allies page answer the same four moves.
  auto step = [move](auto* target) {
    if (target == nullptr) return false;
    switch (move) {
      case move_up: return target->MoveUp();
      case move_down: return target->MoveDown();
      case move_left: return target->MoveLeft();
      case move_right: return target->MoveRight();
    }
    return false;
  };
  bool changed = false;
  if (sub_tab == sub_red || sub_tab == sub_black)
    changed = step(tree);
  else if (sub_tab == sub_allies)
    changed = step(allies_page);
  // A move that changed nothing makes no sound and lets the running preview go on.
  if (!changed) return;
  if (move == move_up || move == move_left)
    ui_sound_scroll_up();
  else
    ui_sound_scroll_down();
  RestartVideo();
}

void IGO3DScrapbook_Skills::OnPreviousPage() { StepSubTab(-1); }

void IGO3DScrapbook_Skills::OnNextPage() { StepSubTab(1); }

// The sound is chosen from the direction alone, and the range is left to the clamp in
// SelectSubTab.
void IGO3DScrapbook_Skills::StepSubTab(int32_t step) {
  if (AnyDialogVisible()) return;
  if (step < 0)
    ui_sound_scroll_left();
  else
    ui_sound_scroll_right();
  SelectSubTab(sub_tab + step);
  RestartVideo();
}

void IGO3DScrapbook_Skills::OnConfirm() {
  if (sub_tab == sub_red || sub_tab == sub_black) ConfirmUpgrade();
}

void IGO3DScrapbook_Skills::OnMenuButton4() {
  if (AnyDialogVisible()) return;
  if ((sub_tab == sub_red || sub_tab == sub_black) && auto_upgrade_dialog != nullptr) auto_upgrade_dialog->Show();
}

// Works in two presses: the first opens the purchase dialog, and a later one, with the dialog at
// rest, carries the action out. Open dialogs are therefore dealt with before the checks that could
// open one. Movement is locked meanwhile, so the cursor still names the upgrade the dialog was
// opened for.
void IGO3DScrapbook_Skills::ConfirmUpgrade() {
  if (tree == nullptr) return;
  const int32_t u = tree->cursor != nullptr ? tree->cursor->upgrade_index : -1;
  upgrade_manager* store = g_upgrade_manager;
  // A dialog answers yes only once it has come to rest.
  auto ready = [](const IGO3DScrapbookVerifyDialogWidget* d) { return !d->IsMoving() && d->IsShownAndIdle(); };
  if (dialog_visible(purchase_dialog)) {
    if (!ready(purchase_dialog)) return;
    if (store != nullptr) {
      // Whether to buy or refund is decided again from the store at this press, not remembered
      // from when the dialog opened. Without a store the dialog is still dismissed.
      if (store->can_afford(u))
        store->purchase(u, false);
      else
        store->refund_upgrade(u, true);
    }
    purchase_dialog->Dismiss();
    ui_sound_post("ui_upgrade_purchase");
    return;
  }
  if (dialog_visible(auto_upgrade_dialog)) {
    if (!ready(auto_upgrade_dialog)) return;
    // Yes flips the present setting, so the same dialog serves for switching automatic upgrades on
    // and off.
    if (store != nullptr) store->set_auto_upgrade(!store->auto_upgrade);
    auto_upgrade_dialog->Dismiss();
    ui_sound_post("ui_upgrade_purchase");
    return;
  }
  const bool buyable = store != nullptr && store->can_afford(u);
  const bool refundable = store != nullptr && store->is_bought(u);
  const bool automatic = store != nullptr && store->auto_upgrade;
  // While upgrades are automatic nothing can be bought or refunded by hand, and the press only
  // gets the deny sound. An upgrade that can be afforded gets text 3047; one that is merely bought
  // gets 3048.
  if ((buyable || refundable) && !automatic && purchase_dialog != nullptr) {
    purchase_dialog->SetText(mString(global_text_by_index(buyable ? 3047 : 3048)));
    purchase_dialog->Show();
    ui_sound_button_ok();
  } else {
    ui_sound_post("ui_button_deny");
  }
}

// Cancel belongs to a visible dialog first. While that dialog is moving the press is swallowed, so
// it cannot fall through and close the whole book; that happens only with neither dialog visible.
void IGO3DScrapbook_Skills::OnCancel() {
  for (IGO3DScrapbookVerifyDialogWidget* d : {purchase_dialog, auto_upgrade_dialog}) {
    if (!dialog_visible(d)) continue;
    if (d->IsMoving()) return;
    d->Dismiss();
    ui_sound_button_cancel();
    return;
  }
  IGO3DScrapbook::instance().Close();
}

// A hidden page returns at once, so the preview delay does not run on while the page is out of
// sight.
void IGO3DScrapbook_Skills::Update(float dt) {
  if (!IsVisible()) return;
  UpdateFade(dt);
  char points[32];
  // The cast drops the fraction, so 149.9 points are shown as 149 and never rounded up.
  std::snprintf(points, sizeof points, "%d", static_cast<int>(hero_points()));
  set_text(points_value, mString(points));
  // The flags start each frame cleared, ahead of the tree's own update further down, and
  // DrawMember reads them when it picks the on or off members.
  air_flag = ground_flag = wall_flag = false;

  // With no cursor these stay empty, and setting them below blanks the texts instead of leaving
  // the last upgrade's wording on screen.
  mString name, description, instruction, cost_text;
  int32_t label = 1085;
  float cost = 0.0f;
  const upgrade_manager* store = g_upgrade_manager;
  if (tree != nullptr && tree->cursor != nullptr) {
    const UpgradeTreeNode* n = tree->cursor;
    name = n->GetNameText();
    description = n->GetDescriptionText();
    instruction = n->GetInstructionText();
    cost_text = n->GetCostText();
    if (n->column == 0) {
      // Nodes in column 0 get label 0, which matches neither 1081 nor 1082 and so ends up as the
      // dimmed 1085 prompt, as a locked upgrade's 1083 does.
      label = 0;
    } else {
      const int32_t state = store != nullptr ? store->get_state(n->upgrade_index) : 0;
      label = state == upgrade_manager::state_locked ? 1083 : state == upgrade_manager::state_available ? 1081 : 1082;
    }
    // A node without an upgrade, or a page without a store, costs 0, which also dims the prompt
    // below.
    cost = store != nullptr && n->upgrade_index >= 0 ? store->get_cost(n->upgrade_index) : 0.0f;
  }
  set_text(upgrade_name, name);
  set_text(upgrade_description, description);
  set_text(upgrade_cost, cost_text);
  set_text(upgrade_instruction, instruction);
  const bool automatic = store != nullptr && store->auto_upgrade;
  if (confirm_prompt != nullptr) {
    if (label == 1081 || label == 1082) {
      confirm_prompt->SetPrompt(label, mString("~confirm"));
      // For example, an available upgrade with a cost of 5 shows 1081 at full opacity, and at half
      // once automatic upgrades are on. Dimming is only a look; ConfirmUpgrade does its own
      // checks.
      confirm_prompt->SetAlpha(cost == 0.0f || automatic ? 0.5f : 1.0f);
    } else {
      confirm_prompt->SetPrompt(1085, mString("~confirm"));
      confirm_prompt->SetAlpha(0.5f);
    }
  }

  // The casts give the list a single element type. These four are updated on every sub tab, unlike
  // the status and allies pages below.
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(purchase_dialog), static_cast<IGO3DWidget*>(auto_upgrade_dialog),
                         static_cast<IGO3DWidget*>(sub_tab_bar), static_cast<IGO3DWidget*>(tree)})
    if (w != nullptr) w->Update(dt);

  if (AnyDialogVisible()) {
    // Repeated each frame, this holds the delay at 0 while a dialog is up, so the full wait starts
    // anew once it closes.
    RestartVideo();
  } else if (video_restart) {
    video_delay += dt;
    if (video_delay >= video_delay_seconds) {
      // Cleared before playing so that the preview is started once per request, not again every
      // frame.
      video_restart = false;
      PlayPreviewVideo();
    }
  }
  set_dimmed(auto_on, !automatic);
  set_dimmed(auto_off, automatic);

  if (status_page != nullptr) {
    // Visibility is set every frame from sub_tab, so a tab change needs no separate hiding, and
    // only the sub page on show is updated.
    status_page->SetVisible(sub_tab == sub_stats);
    if (sub_tab == sub_stats) status_page->Update(dt);
  }
  if (allies_page != nullptr) {
    allies_page->SetVisible(sub_tab == sub_allies);
    if (sub_tab == sub_allies) allies_page->Update(dt);
  }
  // A tree that has not been built stays hidden even on its own tabs.
  if (tree != nullptr) tree->SetVisible(tree->built && (sub_tab == sub_red || sub_tab == sub_black));
}

// Asks the tree's cursor or the allies page for a name, depending on the sub tab. The status tab
// has no video, and an empty name leaves the movie manager untouched.
void IGO3DScrapbook_Skills::PlayPreviewVideo() {
  if (g_movie_manager == nullptr) return;
  mString name;
  if (sub_tab == sub_red || sub_tab == sub_black) {
    if (tree != nullptr && tree->cursor != nullptr) name = tree->cursor->GetVideoName();
  } else if (sub_tab == sub_allies && allies_page != nullptr) {
    name = allies_page->GetVideoName();
  }
  if (name.length() == 0) return;
  g_movie_manager->play(name.c_str(), false);
  // The mode, settings and rectangle are globals shared with other movies, so the values a
  // looping, boxed preview depends on are written with each start.
  g_movie_manager->skip_mode = MOVIE_SKIP_NONE;
  g_movie_settings.letterbox_fit = false;
  g_movie_settings.loop = true;
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (!GetVideoRect(r[0], r[1], r[2], r[3])) r[0] = r[1] = r[2] = r[3] = 0.0f;
  for (int i = 0; i < 4; ++i) g_movie_settings.dest[i] = r[i];
}

// On the tree tabs with an aspect factor of 1, the centre 493.5 and width 194 give x from 396.5 to
// 590.5. A factor of 1.25 scales both by 0.8, giving 317.2 to 472.4, while the top and bottom stay
// as they are. Returns false on the status tab and leaves the outputs unset.
bool IGO3DScrapbook_Skills::GetVideoRect(float& x0, float& y0, float& x1, float& y1) const {
  const float k = ui_aspect_factor();
  const float s = k == 1.0f ? 1.0f : 1.0f / k;
  // TODO(ui): the page's wide-screen anchor offset is known only on a 4:3
  // screen (0); elsewhere the rectangle sits as on a 4:3 layout.
  const float anchor = 0.0f;
  float centre, width, top, bottom;
  if (sub_tab == sub_red || sub_tab == sub_black) {
    centre = (anchor + 493.5f) * s;
    width = 194.0f * s;
    top = 120.8f;
    bottom = 264.8f;
  } else if (sub_tab == sub_allies) {
    centre = (anchor + 493.0f) * s;
    width = 197.0f * s;
    top = 119.0f;
    bottom = 263.0f;
  } else {
    return false;
  }
  x0 = centre - width * 0.5f;
  y0 = top;
  x1 = centre + width * 0.5f;
  y1 = bottom;
  return true;
}

// The dialogs and tab bar are drawn after the base pass, so they come out over the page's own
// members, texts and children.
void IGO3DScrapbook_Skills::Draw() {
  if (!IsVisible()) return;
  IGO3DWidget::Draw();
  if (dialog_visible(purchase_dialog)) purchase_dialog->Draw();
  if (auto_upgrade_dialog != nullptr) auto_upgrade_dialog->Draw();
  if (sub_tab_bar != nullptr) sub_tab_bar->Draw();
  // The preview is stepped from here and never waits for its next frame.
  if (movie_playing()) g_movie_manager->update(0.0f);
}

void IGO3DScrapbook_Skills::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                       const matrix4x4& world, const mesh_instance_record* render_flags,
                                       mesh_instance_params* params) {
  if (sub_tab != sub_red && sub_tab != sub_black) return;
  // Each pair shows its on member while its flag is set, else its off one.
  const bool move_flags[3] = {ground_flag, air_flag, wall_flag};
  // With ground_flag set, member 0 compares true with true and is drawn, and member 1 compares
  // true with false and is skipped. With the flag clear the two swap, so one of each pair is left
  // out.
  for (int i = 0; i < 6; ++i)
    if (member == move_state_members[i] && move_flags[i / 2] != (i % 2 == 0)) return;
  const bool scroll_flags[2] = {more_above, more_below};
  for (int i = 0; i < 4; ++i)
    if (member == scroll_members[i] && scroll_flags[i / 2] != (i % 2 == 0)) return;
  if (member == tree_marker_member) {
    // The marker is drawn once and moved to the selected root, 0.134 down per row, so row 2 sits
    // at -0.268. With no selected row it is not drawn.
    const int32_t row = tree != nullptr ? tree->GetSelectedRootRow() : -1;
    if (row < 0) return;
    matrix4x4 shift, moved;
    matrix4x4_translation(shift, vector3d{0.0f, float(row) * -0.134f, 0.0f});
    // The shift is the second operand here and the first in RenderChildText. Matrix products
    // depend on their order, so the two calls cannot simply be made alike.
    matrix4x4_multiply(moved, placement, shift);
    IGO3DWidget::DrawMember(mesh, member, moved, world, render_flags, params);
    return;
  }
  IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

void IGO3DScrapbook_Skills::RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                                            const mesh_instance_record* render_flags, mesh_instance_params* params) {
  if (sub_tab != sub_red && sub_tab != sub_black) return;
  if (text != nullptr && text == upgrade_instruction && upgrade_description != nullptr) {
    // The instruction follows the description however many lines it runs to.
    const float n = float(upgrade_description->GetLineCount());
    // The offset grows with the number of lines and the text scale: three lines at scale 1 give 3
    // * -0.01 - 0.06 = -0.09.
    const float h = upgrade_description->GetScale();
    matrix4x4 shift, moved;
    matrix4x4_translation(shift, vector3d{0.0f, n * -0.01f * h - 0.06f, 0.0f});
    matrix4x4_multiply(moved, shift, placement);
    IGO3DWidget::RenderChildText(text, moved, world, render_flags, params);
    return;
  }
  IGO3DWidget::RenderChildText(text, placement, world, render_flags, params);
}

void IGO3DScrapbook_Skills::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement,
                                              const matrix4x4& world, const mesh_instance_record* render_flags,
                                              mesh_instance_params* params) {
  const bool on_tree = sub_tab == sub_red || sub_tab == sub_black;
  // The null checks matter because tree, status_page and allies_page may be null themselves, and a
  // null child would then match one of them.
  if (child != nullptr && child == tree && !on_tree) return;
  if (child != nullptr && child == status_page && sub_tab != sub_stats) return;
  if (child != nullptr && child == allies_page && sub_tab != sub_allies) return;
  IGO3DWidget::RenderChildWidget(child, placement, world, render_flags, params);
}

void IGO3DScrapbook_Skills::ResetAllies() {
  if (allies_page == nullptr) return;
  // A zero time step runs the page's update without letting time pass. Selecting the first ally
  // comes after it, so that choice is the last thing applied.
  allies_page->Update(0.0f);
  allies_page->SelectAlly(0);
}

// Puts the page back to its starting state but leaves sub_tab alone; Activate is what selects the
// sub tab and fills the prompt bar.
void IGO3DScrapbook_Skills::Reset() {
  RestoreModelTransform();
  if (sub_tab_bar != nullptr) {
    sub_tab_bar->first_visible_tab = 0;
    sub_tab_bar->SelectTab(0);
    sub_tab_bar->SlideIn();
  }
  ResetAllies();
  if (tree != nullptr) {
    // The tree gets another chance to build here. If that fails the page is still shown, only
    // without touching the tree.
    if (!tree->built) tree->Init();
    if (!tree->built) {
      SetVisible(true);
      return;
    }
    // No real page is set yet; SelectSubTab gives the tree its page when the station is activated.
    tree->page = -1;
    tree->ChooseRoot(0);
  }
  SetVisible(true);
}

// Hides the whole page, whereas Deactivate hides only the tab bar and leaves the page's visibility
// alone.
void IGO3DScrapbook_Skills::OnScrapbookClosed() {
  stop_movie();
  SetVisible(false);
}

// Sub tab 0 is selected first, which also rebuilds the prompt bar; the tab bar is then scrolled
// back to its first tab. The preview is only armed here and starts from Update after the delay.
void IGO3DScrapbook_Skills::Activate() {
  SelectSubTab(0);
  if (sub_tab_bar != nullptr) {
    sub_tab_bar->first_visible_tab = 0;
    sub_tab_bar->SelectTab(0);
    sub_tab_bar->SetVisible(true);
  }
  ResetAllies();
  RestartVideo();
}

void IGO3DScrapbook_Skills::Deactivate() {
  stop_movie();
  if (sub_tab_bar != nullptr) sub_tab_bar->SetVisible(false);
}
