/*
 * Runs the spawn items that wait for the hero at points in the world. An update finds the points
 * and tests whether he has arrived: while he is away it shows markers and counts the stages down,
 * and once he is there it sends the quest event or opens the dialog. cross_spawn_stand turns that
 * answer into a live spawn, or into the removal of one. Each item owns a cross_spawn_state with
 * the run's data; the points in it are lent by the spawn table manager, and the live item is a
 * bare pointer that has to be forgotten when that item is deleted.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/stub_log.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/cross_spawn_ui.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// The dialog's texts and mode.
constexpr uint32_t dialog_option2_text = 410;
constexpr uint32_t dialog_option1_text = 234;
constexpr uint32_t dialog_message_text = 3330;
constexpr int32_t dialog_mode = 2;
// The option that sends the quest event.
constexpr int32_t dialog_accept = 2;
// The quest event kind of an arrival.
constexpr int32_t arrival_event_kind = 5;

bool hero_position(vector3d& out) {
  entity* hero = game_hero_entity();
  // `out` stays untouched here, so callers test the result before they read it.
  if (hero == nullptr) return false;
  hero->get_abs_position(out);
  return true;
}

// Left squared, so callers compare it with a squared radius and need no root.
float distance_sq(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The quest manager upper-cases the name; an arrival has no entity.
void send_quest_event(const mString& name) {
  if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(arrival_event_kind, name.c_str(), 0);
}

// A restart of the mission under way holds the arrival back, as does the
// black loading screen.
bool arrival_may_send() {
  if (mission_ui().is_black_screen()) return false;
  const mission_manager* m = g_mission_manager;
  // Without a mission manager no restart can be under way, so only the black screen holds the
  // event back.
  return m == nullptr || (!m->is_restart_pending() && !m->is_restarting());
}

// 0 while more than the first fraction of the stage time is left, 2 at
// most the second fraction, else 1.
int32_t marker_state(const cross_neighborhood_spawn& item, float left) {
  // With a stage time of 100 and fractions 0.5 and 0.25, 60 left gives 0, exactly 50 gives 1, and
  // 25 or less gives 2. State 1 appears only if the second fraction is the smaller one.
  if (left > item.first_warning * item.stage_time) return 0;
  if (left <= item.second_warning * item.stage_time) return 2;
  return 1;
}

void dialog_selected(event*, uint32_t, uint32_t data) {
  auto* item = reinterpret_cast<cross_neighborhood_spawn*>(static_cast<uintptr_t>(data));
  // A zero handle means the question was already answered or dropped, so a late event changes
  // nothing.
  if (item == nullptr || item->dialog_callback == 0) return;
  cross_spawn_state& s = item->run_state();
  // Another option sends nothing, yet the callback is still removed below, so each question takes
  // one answer.
  if (mission_ui().dialog_selection() == dialog_accept && !item->quest_event_name.empty() &&
      s.quest_event_sent == 0) {
    send_quest_event(item->quest_event_name);
    s.quest_event_sent = 1;
  }
  remove_event_callbacks(item->dialog_callback, event_id::DIALOG_3D_SELECTION, 0);
  item->dialog_callback = 0;
}

void drop_dialog_callback(cross_neighborhood_spawn& item) {
  if (item.dialog_callback == 0) return;
  remove_event_callbacks(item.dialog_callback, event_id::DIALOG_3D_SELECTION, 0);
  item.dialog_callback = 0;
}

void open_dialog(cross_neighborhood_spawn& item) {
  const mission_ui_services& ui = mission_ui();
  ui.dialog_reset();
  ui.dialog_set_option_label(2, dialog_option2_text);
  ui.dialog_show_option(2, true);
  ui.dialog_set_option_label(1, dialog_option1_text);
  ui.dialog_show_option(1, true);
  ui.dialog_set_message(dialog_message_text, "");
  ui.dialog_set_mode(dialog_mode);
  ui.dialog_open(1);
  // A question still open from an earlier visit is not asked twice.
  drop_dialog_callback(item);
  item.dialog_callback = add_global_event_callback(event_id::DIALOG_3D_SELECTION, dialog_selected,
                                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&item)), false);
  // Keeps update from opening the dialog again during this visit; it becomes 1 once the hero is
  // away.
  item.dialog_due = 0;
}

// Every point of every stage, from the first: one position asked of each
// spawn point list name, and how many each stage got.
void build_points(cross_neighborhood_spawn& item, cross_spawn_state& s) {
  // Only the counts are cleared. Points are appended, so this must run with an empty point list,
  // as update sees to.
  s.stage_points.clear();
  spawn_table_manager* m = g_spawn_table_manager;
  for (uint32_t stage = 0; stage < item.stages.size(); ++stage) {
    const mash_string_list* names = item.stages[stage];
    uint32_t got = 0;
    for (uint32_t i = 0; names != nullptr && i < names->size(); ++i) {
      const mString* name = (*names)[i];
      reserved_spawn_position* at = nullptr;
      // A name that yields no point is skipped, so a point's index need not match its name's.
      if (m != nullptr && name != nullptr && m->find_position_in_list(name->c_str(), &at, true, false, true) &&
          at != nullptr) {
        s.points.push_back(at);
        ++got;
      }
    }
    // Pushed even for a null or fruitless list, to keep the counts in step with the stages. All
    // points lie in one row: with counts 2, 0 and 3, stage 2 starts at index 2.
    s.stage_points.push_back(got);
  }
}

void show_markers(cross_neighborhood_spawn& item, cross_spawn_state& s) {
  const mission_ui_services& ui = mission_ui();
  // An item without a stage time gets fog markers, a timed one gets map points. In both branches
  // equal sizes mean the markers are already up, so repeated calls build them once.
  if (!(item.stage_time > 0.0f)) {
    if (s.fog_markers.size() == s.points.size()) return;
    item.remove_markers();
    for (reserved_spawn_position* p : s.points) {
      finger_of_god* marker = ui.add_fog_marker(p->position, item.radius);
      // A null marker is kept as well; otherwise the sizes would never match and all markers would
      // be rebuilt on every update.
      s.fog_markers.push_back(marker);
      void* tracker = marker != nullptr ? ui.fog_marker_tracker(marker) : nullptr;
      if (tracker != nullptr) {
        ui.set_tracker_waypoint_active(tracker, false, false);
        ui.set_tracker_render_scale(tracker, item.radius, false);
      }
    }
    return;
  }
  if (s.map_points.size() == s.points.size()) return;
  item.remove_markers();
  for (size_t i = 0; i < s.points.size(); ++i) {
    const uint32_t slot = ui.add_cross_map_point(s.points[i]->position, cross_map_point_kind, false);
    s.map_points.push_back(slot);
    int32_t state = 0;
    // Timers outlive the map points, so after a visit each point returns with the state its
    // remaining time calls for. On the first showing, with three points, the timers grow to 1, 2
    // and 3 beside the slots, each at the full stage time, and the state stays 0.
    if (s.timers.size() == s.points.size()) {
      state = marker_state(item, s.timers[i]);
    } else {
      while (s.timers.size() < s.map_points.size()) s.timers.push_back(item.stage_time);
    }
    ui.set_map_point_state(slot, state);
  }
}

void count_down(cross_neighborhood_spawn& item, cross_spawn_state& s, float dt) {
  // Past the last stage nothing is left to count.
  if (s.current_stage >= item.stages.size() || s.current_stage >= s.stage_points.size()) return;
  // The current stage's points start after those of all earlier stages: with counts 2 and 3, stage
  // 1 covers indexes 2 to 4. Timers of later stages stand still until their turn.
  uint32_t first = 0;
  for (uint32_t i = 0; i < s.current_stage; ++i) first += s.stage_points[i];
  const uint32_t count = s.stage_points[s.current_stage];
  const size_t end = std::min<size_t>(first + static_cast<size_t>(count), s.timers.size());
  uint32_t expired = 0;
  for (size_t i = first; i < end; ++i) {
    float& left = s.timers[i];
    left -= dt;
    if (left <= 0.0f) {
      // Held at 0, an expired timer counts as expired again in any later pass, so no separate mark
      // is needed.
      left = 0.0f;
      ++expired;
    }
    if (i < s.map_points.size()) mission_ui().set_map_point_state(s.map_points[i], marker_state(item, left));
  }
  // A stage none of whose names found a point has nothing to wait for.
  if (expired >= count) ++s.current_stage;
}

}  // namespace

// ---- loading ----

void cross_neighborhood_spawn::unmash(mash_info& info, void* owner, uint32_t section) {
  extra_pack_optional_spawn_item::unmash(info, owner, section);
  stages.unmash(info, this, section);
  quest_event_name.unmash(info, this, section);
  home_neighbourhood.unmash(info, this, section);
}

void cross_neighborhood_spawn::post_unmash() {
  extra_pack_optional_spawn_item::post_unmash();
  quest_event_name.count_instance();
  home_neighbourhood.count_instance();
  dialog_callback = 0;
  // Starts at 1 so that the first visit asks, even if the hero is already there at the first
  // update.
  dialog_due = 1;
  state = new cross_spawn_state();
}

void cross_neighborhood_spawn::release_members() {
  // The callback carries this item's address, so it has to go before the item does.
  drop_dialog_callback(*this);
  if (state != nullptr) {
    // Reads the marker lists in the state, so it comes before the delete.
    remove_markers();
    // The points are spawn point list records the manager lent: they go
    // back to it, or the next search would find them still held.
    if (g_spawn_table_manager != nullptr)
      for (reserved_spawn_position* p : state->points) g_spawn_table_manager->release_position(p);
    delete state;
    state = nullptr;
  }
  // The members go in the reverse of the order in which unmash took them, the base class last.
  home_neighbourhood.finalize();
  quest_event_name.finalize();
  stages.release();
  extra_pack_optional_spawn_item::release_members();
}

// Makes the state on first use if there is none. Code that must not create one, such as may_spawn
// and remove_markers, tests the pointer itself.
cross_spawn_state& cross_neighborhood_spawn::run_state() {
  if (state == nullptr) state = new cross_spawn_state();
  return *state;
}

// ---- the run ----

bool cross_neighborhood_spawn::may_spawn() const {
  // An item without a state counts as having no live spawn.
  return live_count == 0 && !script_name.empty() && (state == nullptr || state->live_item == nullptr);
}

// Leaves the timers alone, so a countdown goes on from where it was. Emptying both lists is what
// lets show_markers build again.
void cross_neighborhood_spawn::remove_markers() {
  if (state == nullptr) return;
  const mission_ui_services& ui = mission_ui();
  for (finger_of_god* marker : state->fog_markers)
    if (marker != nullptr) ui.remove_fog_marker(marker);
  state->fog_markers.clear();
  for (uint32_t slot : state->map_points)
    if (slot != no_map_slot) ui.remove_map_point(slot);
  state->map_points.clear();
}

// Drops the pointer but deletes nothing; cross_spawn_stand, for one, deletes the live item itself
// afterwards.
void cross_neighborhood_spawn::forget_live_item() {
  if (state == nullptr) return;
  remove_markers();
  state->live_item = nullptr;
}

bool cross_neighborhood_spawn::update(float dt) {
  cross_spawn_state& s = run_state();
  // Empty on the first run, or after cross_spawns_forget_points. The timers go too, since they are
  // matched to points by index and old ones of equal number would be taken for the new points'.
  // Once every stage has run out, no points are sought.
  if (s.points.empty()) {
    s.timers.clear();
    remove_markers();
    if (s.current_stage < stages.size()) build_points(*this, s);
  }

  vector3d hero;
  const bool have_hero = hero_position(hero);
  bool present = false;
  // A radius of 0 switches the distance test off. Points of all stages count, not just the current
  // one's, and the edge is outside: with radius 10, a squared distance of exactly 100 is not an
  // arrival.
  if (radius != 0.0f && have_hero) {
    const float r2 = radius * radius;
    for (const reserved_spawn_position* p : s.points)
      if (distance_sq(p->position, hero) < r2) present = true;
  }
  // A home neighbourhood overrules the distance: elsewhere the hero is never present, however near
  // a point. Inside it, a radius of 0 makes the whole neighbourhood count, while any other radius
  // keeps the distance result.
  if (!home_neighbourhood.empty()) {
    const mString here = g_region_spawn_manager != nullptr ? g_region_spawn_manager->get_neighborhood_name() : mString();
    if (std::strcmp(here.c_str(), home_neighbourhood.c_str()) != 0)
      present = false;
    else if (radius == 0.0f)
      present = true;
  }

  if (!present) {
    dialog_due = 1;
    show_markers(*this, s);
  } else {
    remove_markers();
    if (ask_first == 0) {
      // An event held back by arrival_may_send leaves the mark at 0, so the next update with the
      // hero present tries again.
      if (!quest_event_name.empty() && s.quest_event_sent == 0 && arrival_may_send()) {
        send_quest_event(quest_event_name);
        s.quest_event_sent = 1;
      }
    } else if (dialog_due != 0) {
      open_dialog(*this);
    }
  }

  // The clock stands still while the hero is present. It runs after show_markers, which creates
  // the timers it needs.
  if (stage_time > 0.0f && !present) count_down(*this, s, dt);
  return present;
}

active_spawn_item* cross_neighborhood_spawn::spawn(reserved_spawn_position*) {
  // A second instance would take the first one's place in the state.
  if (!may_spawn()) return nullptr;
  cross_spawn_state& s = run_state();
  reserved_spawn_position* nearest = nullptr;
  vector3d hero;
  if (hero_position(hero)) {
    // Starting from the squared radius admits only points inside it: with radius 10 and squared
    // distances 81, 49 and 120, the 49 wins. With no such point, as with radius 0, the base class
    // is handed null. The position passed in by the caller is not used.
    float best = radius * radius;
    for (reserved_spawn_position* p : s.points) {
      const float d = distance_sq(p->position, hero);
      if (d < best) {
        best = d;
        nearest = p;
      }
    }
  }
  active_spawn_item* live = scripted_spawn_item::spawn(nearest);
  s.live_item = live;
  // The event belongs to the live instance: a new one may send it again.
  // A start that failed (packs busy, no clear point) keeps the mark, or the
  // arrival would be sent again every frame until a start succeeds.
  if (live != nullptr) s.quest_event_sent = 0;
  return live;
}

// ---- the selection's cross-neighbourhood items ----

namespace {

// Visits both of the selection's lists and skips null entries. The function passed in must not add
// to or remove from these lists while they are being walked.
template <class FN>
void for_each_cross_item(FN fn) {
  if (g_spawn_table_manager == nullptr) return;
  spawn_table_selection& s = g_spawn_table_manager->selection;
  for (auto* list : {&s.cross_neighborhood_items, &s.quest_cross_neighborhood_items})
    for (cross_neighborhood_spawn* item : *list)
      if (item != nullptr) fn(*item);
}

}  // namespace

void cross_spawn_stand(cross_neighborhood_spawn& item, float dt) {
  spawn_table_manager* m = g_spawn_table_manager;
  if (m == nullptr) return;
  const bool present = item.update(dt);
  // may_spawn keeps a hero who stays from starting a second instance on the next call.
  if (present && item.may_spawn()) {
    if (active_spawn_item* live = item.spawn(nullptr)) m->selection.new_items.push_back(live);
    return;
  }
  // From here on the hero is away; only an item with a live spawn has something to take down.
  if (present || item.state == nullptr || item.state->live_item == nullptr) return;
  active_spawn_item* live = item.state->live_item;
  // Everything that refers to the live item is told while the pointer is still valid. The delete
  // comes last, or the pack manager, the lists and the state would be working with a dead pointer.
  m->selection.forget_persistence_of(live);
  live->release(true);
  if (g_region_pack_manager != nullptr) g_region_pack_manager->remove_user(live, false);
  m->unlist_live_item(live);
  item.forget_live_item();
  delete live;
}

void cross_spawns_forget_live_item(const active_spawn_item* item) {
  // Without this test, null would match each state that has no live item and strip its markers.
  if (item == nullptr) return;
  for_each_cross_item([&](cross_neighborhood_spawn& cross) {
    if (cross.state != nullptr && cross.state->live_item == item) cross.forget_live_item();
  });
}

void cross_spawns_forget_points(const std::vector<reserved_spawn_position*>& going) {
  spawn_table_manager* m = g_spawn_table_manager;
  if (m == nullptr || going.empty()) return;
  auto is_going = [&](const reserved_spawn_position* p) {
    return std::find(going.begin(), going.end(), p) != going.end();
  };
  auto& borrowed = m->borrowed_positions;
  // The borrowed list drops the points before anything else, so it keeps no pointer to a record
  // that is going.
  borrowed.erase(std::remove_if(borrowed.begin(), borrowed.end(), is_going), borrowed.end());
  // Live spawns carry on, only without a position.
  for (auto* list : {&m->selection.live_items, &m->selection.new_items})
    for (active_spawn_item* live : *list)
      if (live != nullptr && is_going(live->position)) live->position = nullptr;
  for_each_cross_item([&](cross_neighborhood_spawn& cross) {
    cross_spawn_state* s = cross.state;
    // One lost point costs the item all its points. The next update then finds them anew and
    // starts the timers at the full stage time, while the current stage is kept.
    if (s == nullptr || std::none_of(s->points.begin(), s->points.end(), is_going)) return;
    cross.remove_markers();
    // Only the points that remain go back to the manager; the others are merely forgotten.
    for (reserved_spawn_position* p : s->points)
      if (!is_going(p)) m->release_position(p);
    s->points.clear();
    s->stage_points.clear();
  });
}

cross_neighborhood_spawn* cross_spawn_of_script(const script_instance* caller) {
  if (caller == nullptr) return nullptr;
  cross_neighborhood_spawn* found = nullptr;
  for_each_cross_item([&](cross_neighborhood_spawn& cross) {
    // The walk has no early stop, so the null test on `found` is what makes the first match win.
    if (found == nullptr && cross.state != nullptr && cross.state->live_item != nullptr &&
        cross.state->live_item->owns_script_instance(caller))
      found = &cross;
  });
  return found;
}
