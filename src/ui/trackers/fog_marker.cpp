/*
 * Fills a table of callbacks through which fog markers get their radar tracker, fog column and
 * zoom map point, and through which quest code steers markers by handle. Nearly every call finds
 * its objects afresh from a handle, slot or global root and does nothing, or answers with a
 * neutral value, when one is missing. Tracker handles, quest tracker numbers and map slots each
 * have a "none" value that later calls test for. Separate from the table, per-frame functions
 * switch a list of markers with the mission state and fade a column by camera distance. Creating a
 * marker hands it to the radar's list, and removal goes back through the radar.
 */
#include "ui/trackers/fog_marker.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/objects/finger_of_god.h"

namespace {

// The zoom map's kind for a fog marker's point.
constexpr int32_t map_point_kind = 30;
// A fog marker's column is drawn from any distance.
constexpr float column_draw_distance = 100000.0f;

entity_tracker_table* table() { return ui_entity_trackers(); }

// Null while there is no UI root, and also when the root has no zoom map yet, so each caller tests
// the result.
IGO3DZoomMap* zoom_map() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->zoom_map : nullptr;
}

// A zero handle is not looked up, and an object of another kind gives null, which is what makes
// the downcast valid.
entity* as_entity(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_entity() ? static_cast<entity*>(k) : nullptr;
}

// Only a tracker newly created by this call is set up and returned. If the table reports that it
// created none, the handle in h is dropped and no_tracker comes back, so an existing tracker is
// neither restyled here nor handed out as the marker's own.
uint32_t make_tracker(uint32_t entity) {
  entity_tracker_table* trackers = table();
  if (trackers == nullptr) return finger_of_god::no_tracker;
  entity_tracker_table::guard held(*trackers);
  bool created = false;
  const uint32_t h = trackers->create_tracker(entity, &created);
  entity_tracker* t = created ? trackers->lookup(h) : nullptr;
  if (t == nullptr) return finger_of_god::no_tracker;
  t->set_poi_icon(3);  // the fog kind: it makes the column
  t->set_poi_active(true);
  t->set_fog_distance_clip(column_draw_distance);
  t->set_mini_map_active(true);
  return h;
}

// Without a map the slot is -1, the same value a full map gives. It fails the range tests in
// show() and release(), so those later skip the point.
int32_t add_map_point(const vector3d& at) {
  IGO3DZoomMap* map = zoom_map();
  return map != nullptr ? map->AddPoi(at, map_point_kind, 0) : -1;
}

void move_map_point(int32_t slot, const vector3d& at) {
  if (IGO3DZoomMap* map = zoom_map())
    if (zoom_map_poi* p = map->Poi(slot)) p->position = at;
}

// The tracker and the map point are switched independently: a marker that lacks one still has the
// other shown or hidden. The column is touched only if the tracker has one.
void show(const finger_of_god& marker, bool on) {
  if (marker.tracker != finger_of_god::no_tracker)
    if (entity_tracker_table* trackers = table()) {
      entity_tracker_table::guard held(*trackers);
      if (entity_tracker* t = trackers->lookup(marker.tracker)) {
        t->set_poi_active(on);
        if (t->fog != nullptr) t->set_fog_active(on);
        t->set_mini_map_active(on);
      }
    }
  if (marker.map_slot >= 0 && marker.map_slot < finger_of_god::map_slots)
    if (IGO3DZoomMap* map = zoom_map()) map->SetPoiShown(marker.map_slot, on);
}

// Runs f at once, while the guard is held, and not at all if the table or the tracker is gone.
// Callers that want a result therefore set its default first and let f overwrite it; capturing
// locals by reference is fine because f is finished before this returns.
template <class F>
void with_tracker(uint32_t handle, F&& f) {
  entity_tracker_table* trackers = table();
  if (trackers == nullptr) return;
  entity_tracker_table::guard held(*trackers);
  if (entity_tracker* t = trackers->lookup(handle)) f(*t);
}

// Undoes the target icon, the tracker and the map point, each on its own condition, so a partly
// set up marker can be released too. The marker is const here: its tracker handle and slot keep
// their old values afterwards.
void release(const finger_of_god& marker) {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && marker.entity != 0) root->RemoveTargetIcon(marker.entity);
  if (marker.tracker != finger_of_god::no_tracker)
    if (entity_tracker_table* trackers = table()) trackers->remove_tracker(marker.tracker);
  // A marker made on a full map holds slot -1, which names no point.
  if (marker.map_slot >= 0 && marker.map_slot < finger_of_god::map_slots)
    if (IGO3DZoomMap* map = zoom_map()) map->RemovePoi(marker.map_slot);
}

// The quest givers keep their markers by the marker's own handle and their
// trackers as a number, -1 for none.
finger_of_god* marker_of(uint32_t handle) { return handle != 0 ? finger_of_god_from_handle(handle) : nullptr; }

// The number is the handle itself, not an index; with_quest_tracker() casts it back. Only
// no_tracker is translated, to -1.
int32_t tracker_number(uint32_t tracker) {
  return tracker == finger_of_god::no_tracker ? -1 : static_cast<int32_t>(tracker);
}

template <class F>
void with_quest_tracker(int32_t tracker, F&& f) {
  if (tracker >= 0) with_tracker(static_cast<uint32_t>(tracker), f);
}

// A marker's text: the global text of the hash, none for an empty one.
const char* localized_text_for_hash(uint32_t hash) {
  const localized_string_table* table = global_text_table();
  // With no table the index stays -1, so the next line never reaches through the null table.
  const int32_t index = table != nullptr ? find_global_text_index(hash) : -1;
  const char* text = index >= 0 ? table->get_string_by_index(index) : nullptr;
  return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The quest givers' members of the marker table over the object's own.
mission_ui_services with_quest_giver_markers(mission_ui_services s) {
  // The table came in by value: this copy is changed and returned, and members not assigned here
  // keep what they held. A failed creation answers handle 0, which marker_of() turns into null, so
  // later calls with it change nothing.
  s.add_fog_finger_of_god = [](const vector3d& at, float radius, float time_limit, int32_t mission_marker,
                               int32_t second_flag) -> uint32_t {
    UIFrontEnd* root = fe_ui_root();
    finger_of_god* m =
        root != nullptr ? root->CreateFogFingerOfGod(at, radius, time_limit, mission_marker != 0, second_flag != 0)
                        : nullptr;
    return m != nullptr ? m->handle : 0;
  };
  s.remove_fog_finger_of_god = [](uint32_t marker) {
    UIFrontEnd* root = fe_ui_root();
    if (finger_of_god* m = marker_of(marker); m != nullptr && root != nullptr) root->RemoveFogFingerOfGod(m);
  };
  s.marker_alive = [](uint32_t marker) { return marker_of(marker) != nullptr; };
  s.marker_active = [](uint32_t marker) {
    const finger_of_god* m = marker_of(marker);
    return m != nullptr && m->active != 0;
  };
  s.move_marker = [](uint32_t marker, const vector3d& at) {
    if (finger_of_god* m = marker_of(marker)) m->set_position(at);
  };
  // -1 covers both a marker that is gone and one that has no tracker.
  s.marker_tracker = [](uint32_t marker) {
    const finger_of_god* m = marker_of(marker);
    return m != nullptr ? tracker_number(m->tracker) : -1;
  };
  s.set_quest_tracker_wpt_widget_active = [](int32_t tracker, bool on, bool sticky) {
    with_quest_tracker(tracker, [on, sticky](entity_tracker& t) { t.set_wpt_widget_active(on, sticky); });
  };
  s.set_wpt_widget_render_scale = [](int32_t tracker, float scale) {
    with_quest_tracker(tracker, [scale](entity_tracker& t) { t.set_wpt_widget_render_scale(scale); });
  };
  s.tracker_poi_active = [](int32_t tracker) {
    bool on = false;
    with_quest_tracker(tracker, [&on](entity_tracker& t) { on = t.get_poi_active(); });
    return on;
  };
  s.set_poi_active = [](int32_t tracker, bool on) {
    with_quest_tracker(tracker, [on](entity_tracker& t) { t.set_poi_active(on); });
  };
  s.set_radar_icon = [](uint32_t marker, uint32_t icon) {
    if (finger_of_god* m = marker_of(marker)) m->set_poi_icon(static_cast<int32_t>(icon));
  };
  // 0 stands for no tracker, since the callback may not run.
  s.tracker_max_display_distance = [](int32_t tracker) {
    float most = 0.0f;
    with_quest_tracker(tracker, [&most](entity_tracker& t) { most = t.max_display_distance; });
    return most;
  };
  s.set_tracker_display_distance = [](int32_t tracker, float distance) {
    with_quest_tracker(tracker, [distance](entity_tracker& t) { t.set_display_distance(distance); });
  };
  // The tracker map the quests walk: the table's trackers by number in slot
  // order, each known to the quests by its handle.
  s.tracker_count = [] {
    entity_tracker_table* trackers = table();
    return trackers != nullptr ? trackers->count() : 0;
  };
  s.tracker_at = [](int32_t n) {
    entity_tracker_table* trackers = table();
    return trackers != nullptr ? tracker_number(trackers->handle_at(n)) : -1;
  };
  s.tracker_name_count = [](int32_t tracker) {
    int32_t names = 0;
    with_quest_tracker(tracker, [&names](entity_tracker& t) { names = static_cast<int32_t>(t.quest_events.size()); });
    return names;
  };
  // Null for a missing tracker or an index outside its list. The text is not copied: it belongs to
  // the tracker's own string and lasts only while that string is unchanged.
  s.tracker_name = [](int32_t tracker, int32_t n) {
    const char* name = nullptr;
    with_quest_tracker(tracker, [&name, n](entity_tracker& t) {
      if (n >= 0 && static_cast<size_t>(n) < t.quest_events.size())
        name = t.quest_events[static_cast<size_t>(n)].c_str();
    });
    return name;
  };
  s.set_tracker_quest_target = [](int32_t tracker, bool on) {
    with_quest_tracker(tracker, [on](entity_tracker& t) { t.set_quest_target(on); });
  };
  s.localized_text_for_hash = localized_text_for_hash;
  return s;
}

}  // namespace

// Assigns into the caller's table and leaves its other members alone. The quest givers' set, added
// last, uses different members, so neither set overwrites the other.
void fog_marker_answers(mission_ui_services& s) {
  s.set_target_icon = [](uint32_t entity, int32_t icon) {
    if (UIFrontEnd* root = fe_ui_root()) root->SetTargetIcon(entity, icon);
  };
  s.make_tracker = make_tracker;
  s.add_map_point = add_map_point;
  s.move_map_point = move_map_point;
  s.show = show;
  // The flag lives on the column's holder, so a tracker without a column ignores the call.
  s.set_requires_senses = [](uint32_t tracker, bool on) {
    with_tracker(tracker, [on](entity_tracker& t) {
      if (t.fog != nullptr) t.fog->requires_senses = on ? 1 : 0;
    });
  };
  // Takes the tracker's handle, where set_quest_tracker_wpt_widget_active takes the signed number
  // with -1 for none.
  s.set_wpt_widget_active = [](uint32_t tracker, bool on, bool sticky) {
    with_tracker(tracker, [on, sticky](entity_tracker& t) { t.set_wpt_widget_active(on, sticky); });
  };
  s.release = release;
  s = with_quest_giver_markers(s);
}

entity_tracker* fog_marker_tracker(const finger_of_god& marker) {
  entity_tracker_table* trackers = table();
  if (trackers == nullptr || marker.tracker == finger_of_god::no_tracker) return nullptr;
  return trackers->lookup(marker.tracker);
}

bool fog_markers_in_mission() {
  // Turns false as soon as the finished screen has been shown, even if the manager still reports a
  // mission.
  const mission_manager* m = g_mission_manager;
  return m != nullptr && m->is_in_mission() && m->finished_screen_shown == 0;
}

// Meant to be run every frame. An active mission marker is left alone, so nothing here turns it
// off when the mission ends. A time limit of 0 or less means no limit; past a positive one, the
// event is raised on every call while the marker stays active.
void fog_markers_switch(const std::vector<finger_of_god*>& markers, bool in_mission) {
  for (finger_of_god* m : markers) {
    if (m == nullptr) continue;
    if (m->mission_marker != 0) {
      // A script may switch a mission marker off mid-mission: the next
      // frame brings it back.
      if (m->active == 0) m->set_active(in_mission);
    } else if ((m->active != 0) == in_mission) {
      // The wanted state is the opposite of in_mission, so equality means the marker is in the
      // wrong state. In a mission with active 1, both sides are true and it is switched off; with
      // active 0 they differ and nothing is called.
      m->set_active(!in_mission);
      m->set_wpt_widget_active(!in_mission, false);
    }
    // The timer is never advanced (see finger_of_god), so this holds only
    // for a timer set from outside.
    if (m->active != 0 && m->time_limit > 0.0f && m->timer >= m->time_limit)
      raise_event(compute_string_hash("OUT_OF_TIME"), m->handle);
  }
}

// With r = 100, a distance of 40 is hidden, 50 gives 0, 75 gives 150 / 100 - 1 = 0.5, and 100 or
// more gives 1. A radius of 0 hides nothing and is opaque at every distance.
float fog_column_alpha(float d, float r, bool& shown) {
  if (r * 0.5f > d) {
    shown = false;
    return 1.0f;
  }
  shown = true;
  // The division is reached only when r exceeds d, which is never negative, so r is above zero.
  // Distances below r / 2 have already returned, which keeps the result from going negative.
  return r > d ? d * 2.0f / r - 1.0f : 1.0f;
}

void fog_column_update(entity_tracker& t, const vector3d& camera) {
  fog_holder* fog = t.fog;
  if (fog == nullptr || fog->visible == 0) return;
  entity* column = as_entity(fog->fog_entity);
  keld_base* tracked_k = entity_from_handle(t.entity);
  if (column == nullptr || tracked_k == nullptr || !tracked_k->is_entity_base()) return;
  vector3d at;
  static_cast<entity_base*>(tracked_k)->get_abs_position(at);
  // The column is moved before the radius is looked up, so it still follows its entity when no
  // owner is found and the fade is skipped.
  column->set_rel_position(at);
  // Height is left out: a camera straight above the entity counts as distance 0.
  const float dx = at.x - camera.x, dz = at.z - camera.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  // The fade radius is the one of the tracker the table holds for the
  // tracked entity: the column's own.
  if (t.table == nullptr) return;
  entity_tracker* owner = t.table->lookup(t.table->find_by_entity(t.entity));
  if (owner == nullptr) return;
  bool shown = false;
  const float alpha = fog_column_alpha(d, owner->inner_ring_radius, shown);
  column->set_visible(shown, false);
  if (shown) entity_mark_moved(column->handle);
  // Clamped before the cast, which then drops the fraction: 0.5 becomes 127. A hidden column
  // arrives with alpha 1 and is stored as 255.
  const uint32_t a = alpha < 0.0f ? 0u : alpha > 1.0f ? 255u : static_cast<uint32_t>(alpha * 255.0f);
  // Alpha is the top byte and the lower 24 bits are kept: 0x80402010 with alpha 127 becomes
  // 0x7F402010.
  column->set_render_color((column->get_render_color() & 0x00FFFFFFu) | (a << 24));
}

// The radar is checked before anything is allocated, because its list is what keeps the new
// marker. place() runs before the marker joins that list. Callers must expect null.
finger_of_god* UIFrontEnd::CreateFogFingerOfGod(const vector3d& at, float radius, float time_limit, bool mission_marker,
                                                bool second_flag) {
  if (radar == nullptr) return nullptr;
  finger_of_god* m = new finger_of_god(at, radius, time_limit, mission_marker, second_flag);
  m->place();
  radar->fog_markers.push_back(m);
  return m;
}

// Starts at the origin with radius 0 and no time limit, for a marker that is positioned later.
finger_of_god* UIFrontEnd::CreateFogFingerOfGod(bool mission_marker) {
  return CreateFogFingerOfGod(vector3d(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, mission_marker, false);
}

void UIFrontEnd::RemoveFogFingerOfGod(finger_of_god* marker) {
  if (radar != nullptr) radar->RemoveFog(marker);
}
