/*
 * Runs the scrapbook's mission log: it turns quest records into four text lines, keeps the
 * selection and shares the zoom map with the player. The selection changes only in Select, which
 * lists the quests afresh, clamps the index, rings the quest's points on the map and lays out the
 * lines. Select is also called with an unchanged index, to bring the lines in step after the
 * quests or the mode have changed. map_focus is that mode; LayoutLines and UpdatePrompts read it,
 * so it has to be set before they run. The map, the quest manager and the prompt bar are looked up
 * at each use, and without one its part is skipped.
 */
#include "ui/pause/pages/mission_log_page.h"

#include <cstdio>
#include <new>

#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/hud_draw.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/scrapbook/ui_sounds.h"
#include "world/missions/mission_manager.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "world/missions/quests/quest_resources.h"

namespace {


// An unknown index gives an empty string, so callers can hand the result to the formatter or a
// string without a null test.
const char* text_of(int32_t index) {
  const char* t = global_text_by_index(index);
  return t != nullptr ? t : "";
}

// A text of the stage the checkpoint names: its displayable objectives, a
// line each, those with a score to reach showing it.
mString stage_objectives_text(const mission_stage_data* stage) {
  mString out;
  if (stage == nullptr) return out;
  // Tracks the first line written, not the first child, so skipped children leave no empty lines
  // behind.
  bool first = true;
  for (const auto& [id, child] : stage->children) {
    if (child == nullptr || !child->has_flag(mission_progression_data::flag_displayable)) continue;
    if (!first) out += "\n";
    first = false;
    // The cast is unchecked: it relies on each displayable child of a stage being an objective.
    const auto* objective = static_cast<const mission_objective_data*>(child);
    const float target = objective->target_score;
    // A target of 0 or 1 has no progress worth counting, so the description stands alone.
    // Otherwise both numbers lose their fraction: a score of 2.7 out of 5 shows as 2 and 5.
    if (target != 0.0f && target != 1.0f)
      out += ui_format_text(text_of(931), {objective->description.c_str(), static_cast<int32_t>(objective->actual_score),
                                           static_cast<int32_t>(target)});
    else
      out += objective->description;
  }
  return out;
}

}  // namespace

// ---- the line ----

MissionLogLine::MissionLogLine() : IGO3DWidget(compute_string_hash("ui_shell_missions_line")) {
  // A failed allocation leaves a null pointer here instead of throwing, which is why each later
  // use of the four texts tests for null.
  title = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_missions_line_title"));
  xp = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_missions_line_xp_text"));
  progress = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_missions_line_progress_text"));
  marker = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_missions_line_optional"));
  for (IGO3DText* t : {title, xp, progress, marker}) {
    if (t == nullptr) continue;
    t->SetVisible(true);
    t->SetHighlighted(true);  // dimmed until the line shows the selection
  }
  if (marker != nullptr) marker->SetTextById(3240);
}

MissionLogLine::~MissionLogLine() {
  for (IGO3DText** t : {&title, &xp, &progress, &marker}) hud_delete_owned_text(*this, *t);
}

// The member indices can only be looked up once the base class has bound the model, so its call
// comes first.
void MissionLogLine::BindAssets() {
  IGO3DWidget::BindAssets();
  off_member = FindMemberIndex(compute_string_hash("ui_missions_line_off"));
  on_member = FindMemberIndex(compute_string_hash("ui_missions_line_on"));
  for (IGO3DText* t : {title, xp, progress, marker})
    if (t != nullptr) free_texts.push_back(t);
}

void MissionLogLine::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                                  const mesh_instance_record* f, mesh_instance_params* p) {
  // Skips every member of the line's model, not just the two frame members looked up in
  // BindAssets.
  if (no_frame) return;
  // Drops the frame of the state the line is not in. A member that was not found keeps a negative
  // index, and the first test stops a negative member from matching it.
  if (member >= 0 && member == (highlighted ? off_member : on_member)) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

void MissionLogLine::SetTitle(mString text) {
  if (title != nullptr) title->SetText(text);
}
void MissionLogLine::SetXpText(mString text) {
  if (xp != nullptr) xp->SetText(text);
}
void MissionLogLine::SetProgressText(mString text) {
  if (progress != nullptr) progress->SetText(text);
}

// ---- the page ----

IGO3DScrapbook_MissionLog::IGO3DScrapbook_MissionLog()
    : IGO3DScrapbookStationWidget(compute_string_hash("ui_shell_missions")) {
  for (int32_t i = 0; i < line_count; ++i) {
    lines[i] = new (std::nothrow) MissionLogLine();
    if (lines[i] != nullptr) lines[i]->SetPosition(lines[i]->GetX(), lines[i]->GetY() + 3.5f * i, lines[i]->GetDepth());
  }
  first_line_y = lines[0] != nullptr ? lines[0]->GetY() : 0.0f;
  for (auto [control, source] : {std::pair{&stick_up, 13u}, std::pair{&stick_down, 14u}}) {
    control->clear();
    control->set_source(source);
    control->device = game_control::any_device;
  }
  // The order fixes what each slot means to Update: slot 0 pans in x, 1 pans in y, 2 rotates and 3
  // tilts.
  constexpr uint32_t axis_sources[4] = {27, 28, 25, 26};
  for (int i = 0; i < 4; ++i) {
    map_axes[i].clear();
    map_axes[i].set_source(axis_sources[i]);
    map_axes[i].device = game_control::any_device;
    map_axes[i].flags |= game_control::flag_full_range;
  }
}

IGO3DScrapbook_MissionLog::~IGO3DScrapbook_MissionLog() {
  for (MissionLogLine*& line : lines) {
    // The widget list holds plain pointers, so each line leaves it before being deleted; the base
    // class's destructor runs afterwards and would otherwise find dangling ones.
    free_widgets.remove(line);
    delete line;
    line = nullptr;
  }
  stick_up.release_children();
  stick_down.release_children();
  for (game_control& c : map_axes) c.release_children();
}

void IGO3DScrapbook_MissionLog::BindAssets() {
  IGO3DScrapbookStationWidget::BindAssets();
  for (MissionLogLine* line : lines)
    if (line != nullptr) free_widgets.push_back(line);
}

bool IGO3DScrapbook_MissionLog::IsAvailable(bool force) const { return StationUnlocked(force, unlock_quest); }

IGO3DZoomMap* IGO3DScrapbook_MissionLog::zoom_map() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->zoom_map : nullptr;
}

// The slide starts from where the map stands now, so a call during an earlier slide carries on
// from that point without a jump. The filter mode changes at once, not at the end of the slide.
void IGO3DScrapbook_MissionLog::slide_map(float x, float y, int32_t filter) {
  IGO3DZoomMap* map = zoom_map();
  if (map == nullptr) return;
  map->pan_start[0] = map->pan[0];
  map->pan_start[1] = map->pan[1];
  map->pan_target[0] = x;
  map->pan_target[1] = y;
  map->pan_elapsed = 0.0f;
  map->pan_duration = map_slide_seconds;
  map->filter_mode = filter;
}

void IGO3DScrapbook_MissionLog::hold_map(bool held) {
  if (IGO3DZoomMap* map = zoom_map()) map->held_by_mission_log = held ? 1 : 0;
}

void IGO3DScrapbook_MissionLog::leave_map_focus() {
  // Outside map focus this does nothing, so Reset and Activate can call it in either mode and take
  // the map back themselves beforehand.
  if (!map_focus) return;
  map_focus = 0;
  hold_map(true);
  // TODO(ui): the scrapbook's pages slide back in here; which of the book's
  // slides moves them aside for the map, and back, is not known.
}

void IGO3DScrapbook_MissionLog::Reset() {
  RestoreModelTransform();
  slide_map(0.0f, 0.0f, 2);
  hold_map(true);
  first_visible = 0;
  leave_map_focus();
  HideLines();
}

void IGO3DScrapbook_MissionLog::OnScrapbookClosed() {
  slide_map(0.0f, 0.0f, 2);
  hold_map(true);
}

void IGO3DScrapbook_MissionLog::Activate() {
  slide_map(map_aside_x, 0.0f, 1);
  hold_map(true);
  SetVisible(true);
  first_visible = 0;
  // Has to come before Select, because LayoutLines hides the lines while map focus is on, and
  // before UpdatePrompts, which would show the map's prompts.
  leave_map_focus();
  Select(0);
  UpdatePrompts();
}

void IGO3DScrapbook_MissionLog::Deactivate() {
  slide_map(0.0f, 0.0f, 2);
  SetVisible(false);
}

void IGO3DScrapbook_MissionLog::OnUp() {
  if (map_focus) return;
  const int32_t before = selected;
  Select(selected - 1);
  // The sound depends on the clamped result, so pressing up on the first quest, or with no quests
  // listed, stays silent.
  if (selected != before) ui_sound_scroll_up();
}

void IGO3DScrapbook_MissionLog::OnDown() {
  if (map_focus) return;
  const int32_t before = selected;
  Select(selected + 1);
  if (selected != before) ui_sound_scroll_down();
}

void IGO3DScrapbook_MissionLog::OnConfirm() {
  if (map_focus) return;
  // Set first, so that the prompts name the sticks and the Select at the end hides the list.
  map_focus = 1;
  UpdatePrompts();
  hold_map(false);
  // TODO(ui): the scrapbook's pages slide out here; which of the book's
  // slides that is is not known.
  Select(selected);
}

// Works in two stages: the first cancel returns from the map to the list and stays in the
// scrapbook, and only a cancel in the list closes it.
void IGO3DScrapbook_MissionLog::OnCancel() {
  if (map_focus) {
    leave_map_focus();
    UpdatePrompts();
    // The index is unchanged; the call is there to show the lines again and to pick up quests that
    // changed while the map had the focus.
    Select(selected);
    return;
  }
  ui_sound_button_cancel();
  IGO3DScrapbook::instance().Close();
}

namespace {

// One pass from the end of the list, as the entries are counted; the series
// quests gathered apart and put after the others.
void list_quests(std::vector<IGO3DScrapbook_MissionLog::ListedQuest>& order,
                 std::vector<IGO3DScrapbook_MissionLog::ListedQuest>& series) {
  order.clear();
  series.clear();
  if (g_quest_manager == nullptr) return;
  const std::vector<quest_manager::quest_record>& quests = g_quest_manager->quests;
  order.reserve(quests.size());
  const int32_t filter = static_cast<int32_t>(IGO3DScrapbook_MissionLog::quest_filter);
  int32_t entry = 0;
  for (size_t i = quests.size(); i-- > 0;) {
    const quest_manager::quest_record& q = quests[i];
    if (!quest_manager::passes_filter(q, filter)) continue;
    const bool last = q.desc != nullptr && quest_kind_is_series(q.desc->kind);
    (last ? series : order).push_back({entry++, &q});
  }
  order.insert(order.end(), series.begin(), series.end());
}

}  // namespace

const std::vector<IGO3DScrapbook_MissionLog::ListedQuest>& IGO3DScrapbook_MissionLog::ListQuests() {
  list_quests(listed_, listed_series_);
  return listed_;
}

void IGO3DScrapbook_MissionLog::Select(int32_t index) {
  const std::vector<ListedQuest>& order = ListQuests();
  const int32_t n = static_cast<int32_t>(order.size());
  // With five quests, -1 becomes 0 and 5 becomes 4. An empty list gives -1, which LayoutLines
  // takes as the sign to hide everything.
  selected = n == 0 ? -1 : index < 0 ? 0 : index >= n ? n - 1 : index;
  if (selected >= 0) HighlightQuestMarkers(order[static_cast<size_t>(selected)].record->name);
  LayoutLines(order, n);
}

void IGO3DScrapbook_MissionLog::HighlightQuestMarkers(const std::string& quest) {
  IGO3DZoomMap* map = zoom_map();
  UIFrontEnd* root = fe_ui_root();
  if (map == nullptr || root == nullptr || root->radar == nullptr) return;
  const IGO3DRadarWidget& radar = *root->radar;
  const auto each_point = [&radar](auto&& f) {
    for (const std::vector<radar_marker*>* list : {&radar.general_markers, &radar.city_life_markers})
      for (const radar_marker* m : *list)
        if (m != nullptr) f(*m);
  };
  // All rings are cleared first, so the early return below leaves none on the map for a quest that
  // is not running.
  each_point([map](const radar_marker& m) {
    if (zoom_map_poi* p = map->Poi(m.zoom_map_marker)) p->follows_entity = 0;
  });
  // A failed quest reads as one on offer, and only a running one rings.
  if (g_quest_manager == nullptr ||
      get_quest_state(*g_quest_manager, quest.c_str(), true) != quest_manager::quest_active)
    return;
  each_point([map, &quest](const radar_marker& m) {
    zoom_map_poi* p = map->Poi(m.zoom_map_marker);
    if (p == nullptr) return;
    bool named = false;
    if (m.names != nullptr)
      for (const mString& name : *m.names)
        if (g_quest_manager->name_belongs_to_quest(quest.c_str(), name.c_str())) named = true;
    p->follows_entity = named ? 1 : 0;
  });
}

// Moves the window no further than needed. With first at 2 the lines show 2 to 5: selecting 5
// keeps it, 6 moves it to 3, and 1 moves it to 1.
int32_t IGO3DScrapbook_MissionLog::ScrollFirst(int32_t first, int32_t sel) {
  if (sel < first) first = sel;
  if (sel >= first + 3) first = sel - 3;
  return first < 0 ? 0 : first;
}

void IGO3DScrapbook_MissionLog::LayoutLines(const std::vector<ListedQuest>& order, int32_t n) {
  if (selected < 0 || n == 0 || map_focus) {
    HideLines();
    return;
  }
  first_visible = ScrollFirst(first_visible, selected);
  for (int32_t i = 0; i < line_count; ++i) {
    MissionLogLine* line = lines[i];
    if (line == nullptr) continue;
    const int32_t p = first_visible + i;
    if (p >= n) {
      if (i > 0 && lines[i - 1] != nullptr) lines[i - 1]->no_frame = n > 1 ? 1 : 0;
      line->SetVisible(false);
    } else {
      line->no_frame = i == line_count - 1 ? 1 : 0;
      if (p == selected) {
        line->highlighted = 1;
        // The line above lights up too. This relies on the lines being handled from the top down,
        // since that line cleared its own flag one round earlier.
        if (i > 0 && lines[i - 1] != nullptr) lines[i - 1]->highlighted = 1;
      } else {
        line->highlighted = 0;
      }
      FillLine(order[static_cast<size_t>(p)], i, p == selected);
    }
    // Placed again only when it moves: the lines keep their rows between
    // selections.
    const float y = first_line_y + 8.0f * i + 3.5f * i;
    if (line->GetY() != y) line->SetPosition(line->GetX(), y, line->GetDepth());
  }
}

void IGO3DScrapbook_MissionLog::StartPageFlip(bool forward) {
  const float n = static_cast<float>(ListQuests().size());
  const float far_end = flip_base + flip_step * n + flip_margin;
  const float near_end = flip_base + flip_step * (n - 1.0f);
  flip_start = forward ? far_end : near_end;
  flip_end = forward ? near_end : far_end;
  flip_elapsed = 0.0f;
  // TODO(ui): the pace of the update's move from the start to the end is
  // not known, so the flip is set up and never moves.
  flip_active = 1;
}

mString IGO3DScrapbook_MissionLog::ProgressText(const quest_manager::quest_record* q) {
  mString out;
  if (q == nullptr || q->desc == nullptr) return out;
  const quest_objective* const* slots = q->desc->objectives;
  const auto shown = [&](int s) { return slots[s] != nullptr && slots[s]->kind != 0 && slots[s]->kind != 1; };
  // One objective of kind 6 in either slot is enough to keep an objective of another kind out of
  // the text.
  const bool only_kind_6 = (slots[0] != nullptr && slots[0]->kind == 6) || (slots[1] != nullptr && slots[1]->kind == 6);
  for (int s = 0; s < 2; ++s) {
    // Added even when the first slot shows nothing, so the second objective always stands on the
    // second row.
    if (s == 1) out += "\n";
    if (!shown(s) || (only_kind_6 && slots[s]->kind != 6)) continue;
    const quest_objective& o = *slots[s];
    const int32_t count = q->counter[s];
    if (o.kind == 2) {
      const mission_progression_registry* registry = mission_progression_registry::instance();
      // A negative checkpoint number turns into a very large unsigned one, so the size test below
      // rejects it together with numbers past the last stage.
      const uint32_t id = g_mission_manager != nullptr ? static_cast<uint32_t>(g_mission_manager->checkpoint_number) : 0u;
      if (registry != nullptr && registry->stages.size() > id)
        out += stage_objectives_text(registry->retrieve_stage_data(id));
      else if (count == 3)
        out += ui_format_text(text_of(930), {o.text.c_str()});
      else
        out += o.text;
      continue;
    }
    // A counter at or above its target takes the other text: 2 of 3 uses 931, 3 of 3 uses 932.
    out += ui_format_text(text_of(count < o.target ? 931 : 932), {o.text.c_str(), count, o.target});
  }
  return out;
}

int32_t IGO3DScrapbook_MissionLog::QuestXp(const quest_manager::quest_record* q) {
  // The quest's experience is its one reward value of the hero's kind.
  return q != nullptr && q->desc != nullptr ? static_cast<int32_t>(q->desc->rpg_reward) : 0;
}

void IGO3DScrapbook_MissionLog::FillLine(const ListedQuest& quest, int32_t index, bool is_selected) {
  MissionLogLine* line = lines[index];
  if (line == nullptr) return;
  const quest_manager::quest_record* q = quest.record;
  // A record without a description still holds its place in the list, but its line stays hidden.
  if (q == nullptr || q->desc == nullptr) {
    line->SetVisible(false);
  } else {
    line->SetVisible(true);
    line->SetTitle(q->desc->title);
    line->SetProgressText(ProgressText(q));
    const int32_t xp = QuestXp(q);
    line->SetXpText(ui_format_text(text_of(946), {xp}));
    if (line->xp != nullptr) line->xp->SetVisible(xp > 0);
    // A quest's marker-suppress byte would hide the marker; which byte of
    // the stored quest record it is is not known, so every series quest
    // shows its marker.
    if (line->marker != nullptr) line->marker->SetVisible(quest_kind_is_series(q->desc->kind));
  }
  // The texts are restyled only when the state changes. The starting value 0 matches the dimmed
  // look that the line's constructor sets, so a line never selected needs no call.
  if (static_cast<uint8_t>(is_selected) != line->selected_style) {
    line->selected_style = is_selected ? 1 : 0;
    for (IGO3DText* t : {line->title, line->xp, line->progress, line->marker})
      if (t != nullptr) t->SetHighlighted(!is_selected);
  }
}

void IGO3DScrapbook_MissionLog::HideLines() {
  for (MissionLogLine* line : lines)
    if (line != nullptr) line->SetVisible(false);
}

void IGO3DScrapbook_MissionLog::UpdatePrompts() {
  IGO3DScrapbookSubTabPages* bar = IGO3DScrapbook::instance().prompt_bar;
  if (bar == nullptr) return;
  // The old prompts go first, since AddTab would otherwise add to those of the other mode; Layout
  // comes last, once all three are in.
  bar->ClearTabs();
  if (map_focus) {
    bar->AddTab(1080, mString("~l3"));
    bar->AddTab(244, mString("~r3"));
    bar->AddTab(232, mString("~cancel"));
  } else {
    bar->AddTab(1080, mString("~updown"));
    bar->AddTab(359, mString("~confirm"));
    bar->AddTab(236, mString("~cancel"));
  }
  bar->Layout();
}

// Past the quarter second this moves one quest per update, so the speed follows the frame rate. It
// calls Select directly, so the repeated steps make no scroll sound, and down wins when both
// sticks count as held.
void IGO3DScrapbook_MissionLog::RepeatHeldStick() {
  if (stick_down.is_down(false) && stick_down.get_value(false) > stick_repeat_seconds)
    Select(selected + 1);
  else if (stick_up.is_down(false) && stick_up.get_value(false) > stick_repeat_seconds)
    Select(selected - 1);
}

void IGO3DScrapbook_MissionLog::Update(float dt) {
  // A hidden log keeps refresh_pending set, so the refresh waits until the page shows again.
  if (!IsVisible()) return;
  UpdateFade(dt);
  UpdateModelAnimation(dt);
  if (IGO3DZoomMap* map = zoom_map()) {
    float v[4];
    for (int i = 0; i < 4; ++i) {
      map_axes[i].update(dt, true, false);
      v[i] = map_axes[i].get_input_value(true);
    }
    // SetInput takes pan y, pan x, tilt, rotate and the height.
    map->SetInput(v[1], v[0], v[3], v[2], 0.0f);
  }
  // Handled before the map focus test, so a finished quest updates the selection and the map's
  // rings even while the list is hidden.
  if (refresh_pending != 0) {
    refresh_pending = 0;
    Select(selected);
  }
  // The list's sticks are not updated during map focus, so they cannot move a selection the player
  // does not see.
  if (map_focus) return;
  stick_up.update(dt, false, false);
  stick_down.update(dt, false, false);
  RepeatHeldStick();
}
