/*
 * Derives one state per giver from the progress of all quests and turns a change of that state
 * into interface calls that take down or put up the giver's marker. The stored value in
 * giver_states decides whether update does anything, while marker_record holds the owned record
 * with the interface handle. Rebuild trusts the stored states and follow touches only handles that
 * still resolve, so neither computes a state. The tracker flags and the text localisation are
 * separate passes over the same quest descriptors.
 */
#include "world/missions/quests/quest_markers.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// The lengths are compared first, so memcmp reads no further than either text reaches. The match
// is exact, including case.
bool same(const mString& a, const std::string& b) {
  return static_cast<size_t>(a.length()) == b.size() && std::memcmp(a.c_str(), b.data(), b.size()) == 0;
}

// Writes the index only on a hit; on null the caller's value is left as it was.
quest_giver_descriptor* find_giver(const quest_manager& qm, const std::string& name, size_t* index) {
  for (size_t g = 0; g < qm.givers.size(); ++g)
    if (qm.givers[g] != nullptr && same(qm.givers[g]->name, name)) {
      *index = g;
      return qm.givers[g];
    }
  return nullptr;
}

vector3d offset_by(const vector3d& p, const vector3d& o) { return vector3d{p.x + o.x, p.y + o.y, p.z + o.z}; }

// The handle while the interface still holds the marker, else none.
uint32_t live_marker(const quest_giver_marker* record) {
  if (record == nullptr || record->marker == 0) return 0;
  return mission_ui().marker_alive(record->marker) ? record->marker : 0;
}

bool tracker_names_objective(const quest_manager& qm, int32_t tracker) {
  const int32_t names = mission_ui().tracker_name_count(tracker);
  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    // Equality, not a bit test: a quest awaiting turn-in no longer makes its objectives targets.
    if (q.progress != quest_manager::quest_active || d == nullptr) continue;
    if (quest_kind_is_silent(d->kind) || quest_kind_is_series(d->kind)) continue;
    for (const quest_objective* o : d->objectives) {
      if (o == nullptr) continue;
      for (int32_t n = 0; n < names; ++n) {
        const char* name = mission_ui().tracker_name(tracker, n);
        if (name != nullptr && o->name == name) return true;
      }
    }
  }
  return false;
}

}  // namespace

uint32_t compute_quest_giver_marker_state(const quest_manager& qm, const std::string& k) {
  uint32_t state = giver_marker_none;
  bool nothing_pending = true;
  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    if (d == nullptr) continue;
    const bool silent = quest_kind_is_silent(d->kind);
    // A failed quest counts as on offer again, hence the mask over both bits.
    if ((q.progress & (quest_manager::quest_available | quest_manager::quest_failed)) != 0) {
      if (!silent && same(d->giver, k)) {
        // A turn-in outranks an offer in either quest order: a later offer leaves 8 alone, and a
        // later turn-in overwrites 2.
        if (state != giver_marker_turn_in) state = giver_marker_offers;
        // A series offer leaves the flag set, so a giver with nothing else yields 2 | 0x20000000.
        // That differs from plain 2 and so gets no marker.
        if (!quest_kind_is_series(d->kind)) nothing_pending = false;
      }
    } else if (q.progress == quest_manager::quest_active) {
      // Active is the weakest state: it replaces only none, and a later offer or turn-in replaces
      // it. It does not clear the nothing-pending flag.
      if (!silent && state == giver_marker_none &&
          (same(d->turn_in_giver, k) || same(d->reminder_giver, k)))
        state = giver_marker_active;
    } else if (q.progress == quest_manager::quest_awaiting_turn_in) {
      // Turn-ins show whatever the quest's kind.
      if (same(d->turn_in_giver, k)) {
        state = giver_marker_turn_in;
        nothing_pending = false;
      }
    }
  }
  return nothing_pending ? state | giver_marker_nothing_pending : state;
}

void update_quest_giver_marker(quest_manager& qm, const char* giver) {
  if (giver == nullptr || giver[0] == '\0') return;
  const std::string k = giver;
  const uint32_t state = compute_quest_giver_marker_state(qm, k);
  size_t g = 0;
  quest_giver_descriptor* d = find_giver(qm, k, &g);
  // giver_states runs parallel to givers, so the index found in one is checked against the size of
  // the other.
  if (d == nullptr || g >= qm.giver_states.size()) return;
  // The flag takes part in the comparison: going from 1 to 1 | 0x20000000 is a change too.
  if (qm.giver_states[g].marker_state == state) return;
  // Must come before the new record is stored, since overwriting marker_record would lose the old
  // handle and leak its record.
  destroy_quest_giver_marker(d);
  if (state == giver_marker_offers || state == giver_marker_turn_in) d->marker_record = make_quest_giver_marker(d, state);
  // Stored even when no marker could be made, so the attempt is not repeated until the state
  // changes or the markers are rebuilt.
  qm.giver_states[g].marker_state = state;
}

quest_giver_marker* make_quest_giver_marker(quest_giver_descriptor* giver, uint32_t state) {
  if (giver == nullptr || giver->special != 0 || g_spawn_table_manager == nullptr || giver->record == nullptr)
    return nullptr;
  auto* m = new (std::nothrow) quest_giver_marker;
  if (m == nullptr) return nullptr;
  // The label quotes the giver's own position; only the marker is placed with the offset added.
  const vector3d p = giver->record->get_position();
  char where[96];
  std::snprintf(where, sizeof where, "%0.3f,%0.3f,%0.3f", p.x, p.y, p.z);
  m->label = std::string(giver->name.c_str()) +
             (state == giver_marker_turn_in ? " is awaiting turnin\nat " : " has a quest for you\nat ") + where;
  const mission_ui_services& ui = mission_ui();
  m->marker = ui.add_fog_finger_of_god(offset_by(p, giver->marker_offset), 0.0f, 0.0f, 0, 1);
  stub_call("quest_marker_add", m->label + " " + std::to_string(m->marker));
  // Handle 0 means the interface made no marker. The record is still returned with its label, and
  // live_marker later treats it as having none.
  if (m->marker != 0) {
    const int32_t tracker = ui.marker_tracker(m->marker);
    if (tracker >= 0) {
      ui.set_quest_tracker_wpt_widget_active(tracker, true, false);
      ui.set_wpt_widget_render_scale(tracker, 2.0f);
      float distance = 100.0f;
      const float most = ui.tracker_max_display_distance(tracker);
      // The wanted 100 is cut to the tracker's maximum, then raised to 0 if that maximum is
      // negative: 60 gives 60, -1 gives 0.
      if (distance > most) distance = most;
      if (distance < 0.0f) distance = 0.0f;
      ui.set_tracker_display_distance(tracker, distance);
    }
    ui.set_radar_icon(m->marker, giver->map_icon);
  }
  return m;
}

void destroy_quest_giver_marker(quest_giver_descriptor* giver) {
  if (giver == nullptr || giver->marker_record == nullptr) return;
  auto* m = static_cast<quest_giver_marker*>(giver->marker_record);
  // Cleared before the record is freed, so a repeated call finds null and returns.
  giver->marker_record = nullptr;
  // A marker the interface already dropped is not removed twice.
  if (const uint32_t marker = live_marker(m)) mission_ui().remove_fog_finger_of_god(marker);
  delete m;
}

void rebuild_quest_giver_markers(quest_manager& qm) {
  for (size_t g = 0; g < qm.givers.size() && g < qm.giver_states.size(); ++g) {
    quest_giver_descriptor* d = qm.givers[g];
    if (d == nullptr) continue;
    destroy_quest_giver_marker(d);
    // The stored state is used as it is. An update would not do here, because an unchanged state
    // makes it return early.
    const uint32_t state = qm.giver_states[g].marker_state;
    if (state == giver_marker_offers || state == giver_marker_turn_in) d->marker_record = make_quest_giver_marker(d, state);
  }
}

void follow_quest_giver_markers(quest_manager& qm) {
  const mission_ui_services& ui = mission_ui();
  for (quest_giver_descriptor* d : qm.givers) {
    if (d == nullptr) continue;
    const uint32_t marker = live_marker(static_cast<quest_giver_marker*>(d->marker_record));
    // Covers a giver without a record, a record with handle 0 and a handle the interface has
    // dropped.
    if (marker == 0) continue;
    if (ui.marker_active(marker)) {
      const int32_t tracker = ui.marker_tracker(marker);
      if (tracker >= 0 && !ui.tracker_poi_active(tracker)) ui.set_poi_active(tracker, true);
    }
    // A giver without a record leaves its marker where it last stood.
    if (d->record != nullptr) ui.move_marker(marker, offset_by(d->record->get_position(), d->marker_offset));
  }
}

void mark_quest_target_trackers(const quest_manager& qm) {
  const mission_ui_services& ui = mission_ui();
  const int32_t count = ui.tracker_count();
  // All flags are cleared before any is set, so a tracker whose quest has ended loses its flag.
  // Negative entries are skipped in both passes.
  for (int32_t n = 0; n < count; ++n)
    if (const int32_t t = ui.tracker_at(n); t >= 0) ui.set_tracker_quest_target(t, false);
  for (int32_t n = 0; n < count; ++n)
    if (const int32_t t = ui.tracker_at(n); t >= 0 && tracker_names_objective(qm, t))
      ui.set_tracker_quest_target(t, true);
}

void mark_quest_target_tracker(const quest_manager& qm, int32_t tracker) {
  mission_ui().set_tracker_quest_target(tracker, false);
  if (tracker_names_objective(qm, tracker)) mission_ui().set_tracker_quest_target(tracker, true);
}

void localize_text(mString& text) {
  if (text.empty()) return;
  // An unknown hash leaves the text alone, so the raw key stays visible.
  if (const char* t = mission_ui().localized_text_for_hash(compute_string_hash(text.c_str()))) text = t;
}

void localize_quest_texts(quest_descriptor* d) {
  // A second pass would hash the already localised texts as if they were keys; the byte prevents
  // that.
  if (d == nullptr || d->texts_localized != 0) return;
  auto lines = [](mash_string_array& a) {
    for (uint32_t i = 0; i < a.count; ++i)
      if (a.data[i] != nullptr) localize_text(*a.data[i]);
  };
  localize_text(d->title);
  localize_text(d->start_text);
  lines(d->ask_lines);
  localize_text(d->accept_text);
  localize_text(d->decline_text);
  lines(d->turn_in_lines);
  lines(d->reminder_lines);
  localize_text(d->reminder_text);
  for (quest_objective* o : d->objectives)
    if (o != nullptr) localize_text(o->text);
  d->texts_localized = 1;
}
