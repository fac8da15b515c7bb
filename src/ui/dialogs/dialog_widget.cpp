/*
 * Builds, fills and runs the objectives dialog: a title, a subtitle, a scrolling window of typed
 * lines and up to two options. A caller clears it, adds lines and options, then opens it; the
 * updates drive fades, input and line reveal. Close only starts the fade out, and the update that
 * finds it finished hides the dialog and ends the pause that Open took. Line texts, rewards,
 * counts and flags are parallel lists that must grow and empty together. The pauseless dialog
 * shares this machinery but reveals lines one after another, pays their rewards and raises events
 * on the way.
 */
#include "ui/dialogs/dialog_widget.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

#include "audio/game_sound.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/rpg_interface.h"
#include "resources/text/language.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/widgets/menus/nav_button.h"
#include "ui/widgets/scene/camera_widget.h"
#include "world/missions/mission_manager.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "entity/model/services/game_state.h"

namespace {

// Returns null when memory runs out, so users of the title, subtitle, body and lines test for it.
IGO3DText* new_text(const char* layout) { return new (std::nothrow) IGO3DText(compute_string_hash(layout)); }

SimpleTextNavButton* new_option() {
  return new (std::nothrow) SimpleTextNavButton(new_text("ui_shell_dialog_button_text"));
}

// Built in the face of the device in use; the UI root makes the dialog
// again when that changes.
IGO3DNavButtonWidget* new_prompt(const char* name, int32_t text, const char* glyph, bool shown, float x) {
  auto* p = ui_prompts_use_keyboard_face() ? new (std::nothrow) IGO3DNavButtonWidget(name, true)
                                           : new (std::nothrow) IGO3DNavButtonWidget(name);
  if (p == nullptr) return nullptr;
  p->SetPrompt(text, mString(glyph));
  p->SetVisible(shown);
  p->SetPosition2D(x, 27.3f);
  return p;
}

}  // namespace

// Splits points into orbs of 20 with the remainder first: 45 gives 5, 20, 20 and 40 gives 20, 20.
// Zero or negative points give no orbs.
std::vector<int32_t> reward_orb_groups(int32_t points) {
  std::vector<int32_t> groups;
  if (points <= 0) return groups;
  const int32_t remainder = points % 20;
  const int32_t count = points / 20 + (remainder != 0 ? 1 : 0);
  for (int32_t i = 0; i < count; ++i) groups.push_back(i == 0 && remainder != 0 ? remainder : 20);
  return groups;
}

// Turns the values from weights into shares of their group's total, false taking the first total
// and true the second. Weights 1, 3 in the first group and 2 in the second, with totals 100 and
// 50, become 25, 75 and 50. Shares are cut to whole numbers, so three equal lines of 100 get 33
// each.
void split_line_rewards(std::vector<int32_t>& values, const std::vector<bool>& groups, float first_total,
                        float second_total) {
  // Lists of unequal length are handled up to the shorter one; values beyond it stay as they are.
  const size_t count = std::min(values.size(), groups.size());
  // 64 bits: a few huge weights would overflow an i32 sum.
  int64_t sums[2] = {0, 0};
  int64_t counts[2] = {0, 0};
  for (size_t i = 0; i < count; ++i) {
    sums[groups[i] ? 1 : 0] += values[i];
    ++counts[groups[i] ? 1 : 0];
  }
  // When neither group has any weight, each line counts as 1 and the totals are shared evenly. If
  // only one group sums to zero, this step is passed over and its zero lines stay at 0.
  if (sums[0] == 0 && sums[1] == 0) {
    for (size_t i = 0; i < count; ++i) values[i] = 1;
    sums[0] = counts[0];
    sums[1] = counts[1];
  }
  const double totals[2] = {first_total, second_total};
  constexpr double lowest = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double highest = static_cast<double>(std::numeric_limits<int32_t>::max());
  for (size_t i = 0; i < count; ++i) {
    if (values[i] == 0) continue;
    const int g = groups[i] ? 1 : 0;
    // Weights of mixed sign can cancel out: nothing to share then.
    if (sums[g] == 0) {
      values[i] = 0;
      continue;
    }
    const double part = static_cast<double>(values[i]) * totals[g] / static_cast<double>(sums[g]);
    // Only a NaN differs from itself, and it becomes 0. The clamp comes before the cast because
    // converting a double outside the int32_t range is undefined.
    values[i] = part != part ? 0 : static_cast<int32_t>(std::clamp(part, lowest, highest));
  }
}

IGO3DDialogWidget::IGO3DDialogWidget() : IGO3DWidget(compute_string_hash("objectives")) {
  fade_shown = 0;
  SetVisible(false);
  title = new_text("objectives_title");
  subtitle = new_text("objectives_subtitle");
  option1 = new_option();
  option2 = new_option();
  scroll_prompt = new_prompt("ui_shell_skills_nav_btn", 1080, "~updown", false, -60.0f);
  select_prompt = new_prompt("ui_shell_skills_select_btn", 246, "~confirm", true, -44.0f);
  // The body uses the same layout as the lines but carries no text of its own: it gives
  // RenderChildText the place and the line spacing.
  body = new_text("objectives_text");
}

IGO3DDialogWidget::~IGO3DDialogWidget() {
  // Everything the binding listed is the dialog's own: the base must not
  // delete it a second time.
  free_texts.clear();
  free_widgets.clear();
  // Entries that point at the option labels leave the map before the options are deleted. erase
  // returns the following entry, which keeps the iterator valid while the map shrinks.
  for (auto it = member_texts.begin(); it != member_texts.end();)
    it = (option1 != nullptr && it->second == option1->label) || (option2 != nullptr && it->second == option2->label)
             ? member_texts.erase(it)
             : std::next(it);
  delete title;
  delete subtitle;
  for (IGO3DText* l : lines) delete l;
  lines.clear();
  delete option1;
  delete option2;
  delete scroll_prompt;
  delete select_prompt;
  delete body;
}

void IGO3DDialogWidget::BindAssets() {
  // A bound model makes later calls do nothing. The steps below may still run more than once while
  // no model could be made, which is why the lists are cleared or searched before anything is
  // added.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_hud_conversation"));
  assets_bound = 1;
  auto member = [this](const char* name) { return FindMemberIndex(compute_string_hash(name)); };
  // A model that could not be made binds again next time: nothing is
  // listed twice.
  auto add_text = [this](IGO3DText* t) {
    if (t == nullptr) return;
    free_texts.remove(t);
    free_texts.push_back(t);
  };
  hidden_nodes.clear();
  add_text(title);
  add_text(subtitle);
  if (option1 != nullptr) {
    if (option1->label != nullptr) AttachTextToMarker(option1->label, compute_string_hash("Ui_hud_convo_select_1_text"));
    option_members[0][0] = member("Ui_hud_convo_select_1");
    // The second slot is unused; DrawsMember tests for member >= 0, so -1 matches nothing.
    option_members[0][1] = -1;
    hidden_nodes.push_back(member("ui_hud_convo_select_1_alt"));
  }
  if (option2 != nullptr) {
    if (option2->label != nullptr) AttachTextToMarker(option2->label, compute_string_hash("Ui_hud_convo_select_2_text"));
    const language_index language = language_index_select();
    // The model carries two plates for the second option. Spanish and Italian use the "alt" one;
    // whichever is not used goes to the hidden nodes, so the two do not show together.
    const bool wide = language == LANGUAGE_SPANISH || language == LANGUAGE_ITALIAN;
    option_members[1][0] = member(wide ? "Ui_hud_convo_select_2_alt" : "Ui_hud_convo_select_2");
    option_members[1][1] = -1;
    hidden_nodes.push_back(member(wide ? "ui_hud_convo_select_2" : "ui_hud_convo_select_2_alt"));
  }
  add_text(body);
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(scroll_prompt), static_cast<IGO3DWidget*>(select_prompt)}) {
    if (w == nullptr) continue;
    free_widgets.remove(w);
    free_widgets.push_back(w);
  }
  // These parts of the conversation model have no use in this dialog, so DrawsMember turns them
  // away.
  for (const char* name : {"Ui_hud_convo_char_0", "Ui_hud_convo_char_1", "Ui_hud_convo_char_2", "Ui_hud_convo_char_3",
                           "Ui_hud_convo_char_4", "Ui_hud_convo_char_5", "Ui_hud_convo_char_stroke", "ui_point_up",
                           "ui_point_down"})
    hidden_nodes.push_back(member(name));
}

int32_t IGO3DDialogWidget::WindowLineAt(int32_t row) const {
  if (row < 0 || row >= window_lines) return -1;
  // The sum is made in 64 bits so that a large first line cannot overflow before the range test.
  const int64_t i = static_cast<int64_t>(first_visible_line) + row;
  if (i < 0 || i >= static_cast<int64_t>(lines.size())) return -1;
  const IGO3DText* l = lines[static_cast<size_t>(i)];
  return l != nullptr && l->IsVisible() ? static_cast<int32_t>(i) : -1;
}

// Draws the window's lines where the body text would stand; other texts go to the base unchanged.
// The lines are not in the widget's own text list, so this is their only way to the screen.
void IGO3DDialogWidget::RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                                        const mesh_instance_record* f, mesh_instance_params* p) {
  if (text == nullptr) return;
  if (text != body) {
    IGO3DWidget::RenderChildText(text, placement, world, f, p);
    return;
  }
  // The anchor itself is never drawn: the lines take its place.
  const float h = body->GetLineSpacing();
  for (int32_t k = 0; k < window_lines; ++k) {
    const int32_t i = WindowLineAt(k);
    if (i < 0) continue;
    IGO3DText* l = lines[static_cast<size_t>(i)];
    // The lines do not fade by themselves: the dialog's current alpha is handed to them at each
    // draw.
    l->SetAlpha(GetAlpha());
    matrix4x4 row;
    // Each row moves one line spacing further, scaled by 0.01: with a spacing of 20, row 2 lies
    // 0.4 along the third axis.
    matrix4x4_translation(row, vector3d(1.0f, 0.0f, static_cast<float>(k) * h * 0.01f));
    matrix4x4 at;
    matrix4x4_multiply(at, row, world);
    IGO3DWidget::RenderChildText(l, placement, at, f, p);
  }
}

void IGO3DDialogWidget::Init() {
  SetVisible(false);
  Clear();
}

void IGO3DDialogWidget::Draw() {
  if (IsVisible() && fade_shown != 0) IGO3DWidget::Draw();
}

// An option's plate is drawn only while its button is both shown and active, so the plate marks
// the current selection. Hidden nodes are turned away first, and members not named in either place
// are drawn.
bool IGO3DDialogWidget::DrawsMember(int32_t member) const {
  for (int32_t hidden : hidden_nodes)
    if (hidden == member) return false;
  const SimpleTextNavButton* buttons[2] = {option1, option2};
  for (int k = 0; k < 2; ++k)
    if (member >= 0 && (member == option_members[k][0] || member == option_members[k][1]))
      return buttons[k] != nullptr && buttons[k]->shown != 0 && buttons[k]->active != 0;
  return true;
}

void IGO3DDialogWidget::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                   const matrix4x4& world, const mesh_instance_record* render_flags,
                                   mesh_instance_params* params) {
  if (DrawsMember(member)) IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

void IGO3DDialogWidget::SetTitleById(int32_t text_id) {
  title_text_id = text_id;
  if (title != nullptr) title->SetTextById(text_id);
}

void IGO3DDialogWidget::SetTitle(const mString& text) {
  if (title != nullptr) title->SetText(text);
}

void IGO3DDialogWidget::SetSubtitleById(int32_t text_id) {
  if (subtitle != nullptr) subtitle->SetTextById(text_id);
}

void IGO3DDialogWidget::SetSubtitle(const char* text) {
  if (subtitle == nullptr) return;
  mString shown(text != nullptr ? text : "");
  // With the keyboard in use a prompt names its key, not the pad's glyph.
  replace_button_tokens_with_key_names(shown);
  subtitle->SetText(shown);
}

// Empties the dialog for new content. The four line lists are cleared together because they share
// one index, and -1 as first line stands for no lines. The subtitle and the option labels keep
// their texts.
void IGO3DDialogWidget::Clear() {
  option1_shown = option2_shown = 0;
  selected_option = -1;
  first_visible_line = -1;
  for (IGO3DText* l : lines) delete l;
  lines.clear();
  line_rewards.clear();
  line_counts.clear();
  line_flags.clear();
  if (title != nullptr) title->SetText(mString(""));
  title_text_id = -1;
}

void IGO3DDialogWidget::AddObjective(const mission_objective_data& o, bool sub_item) {
  constexpr uint32_t listed = mission_progression_data::flag_activated | mission_progression_data::flag_displayable;
  // Both flags are needed: an objective that is activated but not displayable, or the reverse,
  // adds no line.
  if ((o.flags & listed) != listed) return;
  const float total = o.target_score;
  // A list shows what there is to do, not what is done.
  const float current = list_mode != 0 ? 0.0f : o.actual_score;
  mString line(sub_item ? "  -" : "");
  // A target of 10 shows as "(10) " at score 0 and as "(3/10) " at score 3; a target of 0 shows no
  // count.
  if (total != 0.0f) {
    if (current == 0.0f)
      line += mString(0, "(%d) ", static_cast<int>(total));
    else
      line += mString(0, "(%d/%d) ", static_cast<int>(current), static_cast<int>(total));
  }
  line += o.description;
  const int32_t reward =
      o.has_flag(mission_progression_data::flag_failed) ? 0 : static_cast<int32_t>(o.awarded_points_a);
  // The flag becomes the reward group: required objectives pass false and share the first total,
  // the others pass true and share the second.
  AddLine(line, reward, current, total, !o.has_flag(mission_progression_data::flag_required));
}

void IGO3DDialogWidget::AddLine(const mString& text, int32_t reward, float current, float total, bool flag) {
  IGO3DText* l = new_text("objectives_text");
  if (l != nullptr) {
    l->SetText(mString("- ", text));
    l->typewriter = 1;
    l->ResetRevealFlags();
    l->SetVisible(false);
  }
  // A line whose text could not be made is still pushed as null, because skipping it would shift
  // its reward, counts and flag onto the next line. Loops over lines therefore test for null.
  lines.push_back(l);
  line_rewards.push_back(reward);
  line_counts.emplace_back(current, total);
  line_flags.push_back(flag);
}

void IGO3DDialogWidget::AddTextLine(const mString& text) { AddLine(text, 0, 0.0f, 0.0f, true); }

void IGO3DDialogWidget::SetOptionText(const mString& text, bool first) {
  SimpleTextNavButton* b = first ? option1 : option2;
  if (b != nullptr && b->label != nullptr) b->label->SetText(text);
}

void IGO3DDialogWidget::SetOptionTexts(const mString& first, const mString& second) {
  const bool a = !first.empty();
  const bool b = !second.empty();
  SetOptionText(mString(a && b ? first : mString("")), true);
  SetOptionText(a && b ? second : a ? first : b ? second : mString(""), false);
  option1_shown = a ? 1 : 0;
  option2_shown = b ? 1 : 0;
  options_changed = 1;
}

// Records the wish and switches the prompt at once; the button itself follows in Open or in the
// base dialog's Update.
void IGO3DDialogWidget::ShowOption1(bool on) {
  option1_shown = on ? 1 : 0;
  options_changed = 1;
  if (scroll_prompt != nullptr) scroll_prompt->SetVisible(on);
}

void IGO3DDialogWidget::ShowOption2(bool on) {
  option2_shown = on ? 1 : 0;
  options_changed = 1;
  if (select_prompt != nullptr) select_prompt->SetVisible(on);
}

void IGO3DDialogWidget::SetOptionLabel1(int32_t text_id) {
  option_label_ids[0] = text_id;
  if (option1 != nullptr && option1->label != nullptr) option1->label->SetTextById(text_id);
}

void IGO3DDialogWidget::SetOptionLabel2(int32_t text_id) {
  option_label_ids[1] = text_id;
  if (option2 != nullptr && option2->label != nullptr) option2->label->SetTextById(text_id);
}

// With an option shown the answer is the selection counted from 1, so 0 means none is selected.
// Without options it is the result that the confirm or cancel button last left.
int32_t IGO3DDialogWidget::GetResult() const {
  if (option1_shown != 0 || option2_shown != 0) return selected_option + 1;
  return result;
}

// n counts from 1 and is held within the lines: with four lines, 0 selects index 0 and 9 selects
// index 3. Without lines the selection is -1.
void IGO3DDialogWidget::SetSelection(int32_t n) {
  const int32_t count = static_cast<int32_t>(lines.size());
  if (count == 0) {
    selected_option = -1;
    return;
  }
  selected_option = n - 1 < 0 ? 0 : n - 1 > count - 1 ? count - 1 : n - 1;
}

// Returns true only when the selection really moves, which the button handlers use to decide on a
// sound. An option that is not shown cannot be selected, and choosing the current one again
// changes nothing.
bool IGO3DDialogWidget::SelectOption(int32_t n) {
  const int32_t k = n - 1;
  if (k != 0 && k != 1) return false;
  if ((k == 0 && option1_shown == 0) || (k == 1 && option2_shown == 0) || k == selected_option) return false;
  selected_option = k;
  SimpleTextNavButton* on = k == 0 ? option1 : option2;
  SimpleTextNavButton* off = k == 0 ? option2 : option1;
  if (on != nullptr) on->Activate(0.0f);
  if (off != nullptr) off->Deactivate();
  return true;
}

void IGO3DDialogWidget::ResetCameraWidget() {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->camera != nullptr) root->camera->RestoreModel();
}

void IGO3DDialogWidget::Open(int32_t open_mode) {
  // Opening twice would read the dialog's own pause into was_paused, and the game would then stay
  // paused after closing.
  if (IsOpen()) return;
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->loading_screen != nullptr &&
      ((g_mission_manager != nullptr && g_mission_manager->is_in_mission()) || root->loading_screen->hold == 0))
    root->loading_screen->HideNow();
  raise_event(event_id::DIALOG_3D_ENTERED, 0);
  const ui_game_services& game = ui_game_links();
  // This must be read before pausing: UpdateCommon lifts the pause only if the game was running
  // when the dialog opened.
  was_paused = game_paused() ? 1 : 0;
  SetActive(true);
  SetVisible(true);
  mode = open_mode;
  if (was_paused == 0) game.pause();
  ResetCameraWidget();
  const int32_t first = lines.empty() ? -1 : 0;
  if (first != first_visible_line) {
    first_visible_line = first;
    ShowLineWindow();
  }
  // Lines start hidden; Update shows them in mode 1, and the pauseless dialog has its own way of
  // bringing them in.
  SetLinesVisible(false);
  // Option 1 is the starting choice unless option 2 is the only one shown.
  SelectOption(option2_shown != 0 && option1_shown == 0 ? 2 : 1);
  if (option1 != nullptr) option1->SetShown(option1_shown != 0);
  if (option2 != nullptr) option2->SetShown(option2_shown != 0);
  FadeIn(transition_seconds, 0.0f, 1.0f, 0.0f);
  transition.Start(0.0f, 1.0f, transition_seconds);
  input_lock.Start(0.0f, 1.0f, input_lock_seconds);
  if (root != nullptr) root->EnterDialogState();
  sound_post_event("ui_objectives_on");
}

// The dialog stays visible, and the game paused, until the transition started here has run out. A
// call on a dialog that is not open does nothing, so the exit event is raised once.
void IGO3DDialogWidget::Close() {
  if (!IsOpen()) return;
  SetActive(false);
  // Holds 0.25 s, then falls to 0 over 0.25 s: alpha 0 as the transition
  // ends and the update hides the dialog.
  FadeOut(transition_seconds * 0.5f, 1.0f, 0.0f, transition_seconds * 0.5f);
  transition.Start(0.0f, 1.0f, transition_seconds);
  raise_event(event_id::DIALOG_3D_EXITED, 0);
  if (UIFrontEnd* root = fe_ui_root()) root->LeaveDialogState();
  sound_post_event("ui_objectives_off");
}

// Does the work both dialogs share and returns false for a hidden one, which tells the caller to
// stop. hid is true only in the update that hides the dialog.
bool IGO3DDialogWidget::UpdateCommon(float dt, bool& hid) {
  hid = false;
  if (!IsVisible()) return false;
  UpdateFade(dt);
  transition.Update(dt);
  input_lock.Update(dt);
  // Input comes before the closing test. A button that closes the dialog restarts the transition
  // first, so the test below does not hide the dialog in that same update.
  ProcessInput();
  if (!IsActive() && !IsTransitionRunning()) {
    if (was_paused == 0) ui_game_links().unpause();
    SetVisible(false);
    fade_shown = 0;
    hid = true;
  }
  return true;
}

void IGO3DDialogWidget::Update(float dt) {
  bool hid = false;
  if (!UpdateCommon(dt, hid)) return;
  SetLinesVisible(mode == 1);
  // While the dialog is still opening its options are held back. A closing dialog is no longer
  // active, so its options remain and fade with the rest.
  const bool waiting = IsActive() && !IsIdle();
  if (option1 != nullptr) option1->SetShown(!waiting && option1_shown != 0);
  if (option2 != nullptr) option2->SetShown(!waiting && option2_shown != 0);
  RevealShownLines(dt);
}

// Clamps n to the lines and returns whether the window moved: with five lines, 7 becomes 4 and -2
// becomes 0. An empty list always gives -1.
bool IGO3DDialogWidget::SetFirstVisibleLine(int32_t n) {
  const int32_t count = static_cast<int32_t>(lines.size());
  if (n >= count) n = count - 1;
  if (n < 0) n = count == 0 ? -1 : 0;
  if (n == first_visible_line) return false;
  first_visible_line = n;
  ShowLineWindow();
  return true;
}

void IGO3DDialogWidget::ScrollToLine(int32_t n) {
  if (n < 0 || n >= static_cast<int32_t>(lines.size())) return;
  if (n < first_visible_line)
    SetFirstVisibleLine(n);
  else if (n >= first_visible_line + window_lines)
    SetFirstVisibleLine(n - (window_lines - 1));
}

void IGO3DDialogWidget::ShowLineWindow() { SetLinesVisible(true); }

void IGO3DDialogWidget::UpdateLineWindow(float dt) {
  ShowLineWindow();
  RevealShownLines(dt);
}

void IGO3DDialogWidget::RevealShownLines(float dt) {
  for (IGO3DText* l : lines)
    if (l != nullptr && l->IsVisible()) l->UpdateReveal(dt);
}

void IGO3DDialogWidget::SetLinesVisible(bool on) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == nullptr) continue;
    const int32_t k = static_cast<int32_t>(i);
    lines[i]->SetVisible(on && k >= first_visible_line && k < first_visible_line + window_lines);
  }
}

// Lists the global objectives, then those of each stage with their direct sub-objectives. The
// rewards collected on the way serve as weights, so the split must come after the last line is
// added.
void IGO3DDialogWidget::FillMissionSuccessLines() {
  const mission_progression_registry* registry = mission_progression_registry::instance();
  if (registry != nullptr) {
    for (const auto& [id, objective] : registry->global_objectives)
      if (objective != nullptr) AddObjective(*objective, false);
    for (const auto& [id, stage] : registry->stages) {
      if (stage == nullptr) continue;
      for (const auto& [oid, child] : stage->children) {
        if (child == nullptr || !child->is_mission_objective_data()) continue;
        AddObjective(*static_cast<const mission_objective_data*>(child), false);
        for (const auto& [sid, sub] : child->children)
          if (sub != nullptr && sub->is_mission_objective_data())
            AddObjective(*static_cast<const mission_objective_data*>(sub), true);
      }
    }
  }
  // The totals stay 0 without a quest manager, and the split then turns every reward into 0.
  float totals[2] = {0.0f, 0.0f};
  const char* name = g_mission_manager != nullptr ? g_mission_manager->get_running_mission_name() : nullptr;
  if (g_quest_manager != nullptr) get_mission_quest_reward_factors(*g_quest_manager, name != nullptr ? name : "", totals);
  split_line_rewards(line_rewards, line_flags, totals[0], totals[1]);
}

void IGO3DDialogWidget::FinishLine(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(lines.size())) return;
  IGO3DText* l = lines[static_cast<size_t>(i)];
  // Shown whole at once: no typing left to do.
  if (l != nullptr) l->typewriter = 0;
  // The reward is taken by reference and set to 0 once paid, so finishing a line again pays
  // nothing more.
  int32_t& reward = line_rewards[static_cast<size_t>(i)];
  if (reward > 0) {
    SpawnRewardOrbs(reward);
    reward = 0;
  }
}

// Lines without a text count as revealed, and so does an empty list.
bool IGO3DDialogWidget::AreAllLinesRevealed() const {
  for (IGO3DText* l : lines)
    if (l != nullptr && !l->IsRevealComplete()) return false;
  return true;
}

void IGO3DDialogWidget::SpawnRewardOrbs(int32_t points) {
  const std::vector<int32_t> groups = reward_orb_groups(points);
  entity_base* hero = game_hero();
  // The test for no groups also protects the division by their number below.
  if (hero == nullptr || groups.empty()) return;
  auto* rpg = static_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg));
  if (rpg == nullptr) return;
  vector3d at;
  hero->get_abs_position(at);
  // The orbs start evenly spaced on a circle around the hero, at the hero's height: 45 points make
  // three orbs, 120 degrees apart.
  const float step = 2.0f * pi / static_cast<float>(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const float angle = step * static_cast<float>(g);
    const vector3d start(at.x + orb_radius * std::cos(angle), at.y, at.z + orb_radius * std::sin(angle));
    rpg->add_experience(static_cast<float>(groups[g]), 3, start, nullptr);
  }
}

void IGO3DDialogWidget::OnConfirm() {
  if (!TakesButtons()) return;
  result = 1;
  if (option1_shown != 0) sound_post_event("ui_button_ok");
  Close();
}

// Cancelling needs the second option on offer; without it the button is ignored and the dialog
// stays open.
void IGO3DDialogWidget::OnCancel() {
  if (!TakesButtons() || option2_shown == 0) return;
  result = 0;
  sound_post_event("ui_button_cancel");
  Close();
}

void IGO3DDialogWidget::OnButton2(uint32_t) {
  // The window is moved inside the condition, after the button test, so a press at the first line
  // makes no sound.
  if (TakesButtons() && mode != 2 && SetFirstVisibleLine(first_visible_line - 1)) sound_post_event("ui_button_up");
}

void IGO3DDialogWidget::OnButton3(uint32_t) {
  if (TakesButtons() && mode != 2 && SetFirstVisibleLine(first_visible_line + 1))
    sound_post_event("ui_button_down");
}

void IGO3DDialogWidget::OnButton4(uint32_t) {
  if (TakesButtons() && mode == 1 && SelectOption(1)) sound_post_event("ui_button_down");
}

void IGO3DDialogWidget::OnButton5(uint32_t) {
  if (TakesButtons() && mode == 1 && SelectOption(2)) sound_post_event("ui_button_up");
}

// ---- the pauseless dialog ----

IGO3DPauselessDialogWidget::IGO3DPauselessDialogWidget() = default;

// Besides the lines, the reveal starts over and the completion event may be raised again. Without
// this, reused content would begin at the old reveal_line.
void IGO3DPauselessDialogWidget::Clear() {
  IGO3DDialogWidget::Clear();
  reveal_started = 0;
  reveal_line = -1;
  complete_timer = 0.0f;
  event_raised = 0;
}

// Shares UpdateCommon but not the base Update, which would set the visibility of the lines by mode
// and upset the line-by-line reveal.
void IGO3DPauselessDialogWidget::Update(float dt) {
  bool hid = false;
  if (!UpdateCommon(dt, hid)) return;
  if (hid) {
    raise_event(event_id::DIALOG_3D_FADED, 0);
    return;
  }
  if (list_mode != 0)
    UpdateLineWindow(dt);
  else
    RevealNextLine(dt);
  if (!IsActive()) return;
  if (AreAllLinesRevealed()) {
    // The timer runs only once the lines are all revealed, and event_raised keeps the completion
    // event from repeating in later updates.
    complete_timer += dt;
    if (complete_timer >= results_delay && event_raised == 0) {
      raise_event(event_id::DIALOG_3D_RESULTS_COMPLETED, 0);
      event_raised = 1;
    }
  }
}

void IGO3DPauselessDialogWidget::RevealNextLine(float dt) {
  if (!IsActive()) return;
  if (reveal_started == 0) {
    reveal_line = 0;
    reveal_started = 1;
  }
  if (reveal_line < 0 || reveal_line >= static_cast<int32_t>(lines.size())) return;
  IGO3DText* l = lines[static_cast<size_t>(reveal_line)];
  if (l == nullptr) {
    ++reveal_line;
    return;
  }
  l->SetVisible(true);
  l->UpdateReveal(dt);
  if (l->IsRevealComplete()) {
    FinishLine(reveal_line);
    ++reveal_line;
    ScrollToLine(reveal_line);
  }
}

void IGO3DPauselessDialogWidget::FinishLine(int32_t i) {
  // The reward must be read before the base call, which sets it to 0.
  const bool rewarded = i >= 0 && i < static_cast<int32_t>(line_rewards.size()) && line_rewards[i] > 0;
  IGO3DDialogWidget::FinishLine(i);
  // A reward paid now restarts the wait before the results are complete.
  if (rewarded) complete_timer = 0.0f;
}

// Confirming takes two steps while lines are still typing: the first press finishes them and pays
// their rewards, and a press after that closes the dialog. The reveal may pass over finished lines
// again, but their rewards are already 0.
void IGO3DPauselessDialogWidget::OnConfirm() {
  if (!TakesButtons()) return;
  if (AreAllLinesRevealed()) {
    raise_event(event_id::DIALOG_3D_SELECTION, 0);
    // Marks the results as done, so Update raises no completion event after the selection event.
    event_raised = 1;
    Close();
    return;
  }
  if (title != nullptr && !title->IsRevealComplete()) title->typewriter = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) FinishLine(i);
  ScrollToLine(static_cast<int32_t>(lines.size()) - 1);
}
