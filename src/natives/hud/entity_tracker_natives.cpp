/*
 * Turns script calls into operations on the UI root's entity tracker table. Each native reads its
 * arguments from consecutive script slots, and the member functions then go through with_tracker,
 * which resolves the handle in the first slot under the table's lock. Getters start from a neutral
 * value that the lookup may overwrite, so they push a result even for a stale handle. Creation
 * records the handle with the calling instance, destruction takes it off again, and the release
 * hook walks what is left when the instance ends. The table named all ties each script name to its
 * handler and argument size.
 */
#include "natives/hud/entity_tracker_natives.h"

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"

namespace {

// Size of one script slot, so argument i starts at i * n. A vector3d fills three slots: a handle
// followed by a vector takes 4 * n, and the argument after that vector starts at 4 * n.
constexpr uint32_t n = script_slot_bytes;

bool flag(const uint8_t* at, uint32_t offset) { return script_native_flag(script_native_num(at, offset)); }
// Life-bar values are whole numbers.
float whole(const uint8_t* at, uint32_t offset) {
  return static_cast<float>(ui_native_whole(script_native_num(at, offset)));
}

// Runs f on the tracker of the handle at the start of the arguments, under
// the table's lock; nothing without the table or for a handle it does not
// hold (0, removed, or its slot reused since).
template <class F>
bool with_tracker(const uint8_t* at, F&& f) {
  // Looked up on each call and not cached, since there may be no UI root, and then there is no
  // table either.
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) return false;
  // The guard comes before the lookup and lasts until f has returned, so the tracker cannot be
  // removed under the same lock between being found and being used.
  entity_tracker_table::guard held(*table);
  entity_tracker* t = table->lookup(script_native_word(at, 0));
  if (t == nullptr) return false;
  f(*t);
  // The natives here ignore this result; a getter tells a miss by its starting value staying in
  // place.
  return true;
}

// ---- creation ----

void create_tracker(script_stack* s, const uint8_t* at) {
  const uint32_t entity = script_native_word(at, 0);
  // Handle 0 is not resolved at all. Anything else may still come back null when its entity is
  // gone.
  keld_base* k = entity != 0 ? entity_from_handle(entity) : nullptr;
  entity_tracker_table* table = ui_entity_trackers();
  uint32_t handle = 0;
  // A handle can also name a live object that is not an entity, and is_entity() turns that away
  // before the table is touched.
  if (k != nullptr && k->is_entity() && table != nullptr) {
    entity_tracker_table::guard held(*table);
    bool created = false;
    handle = table->create_tracker(entity, &created);
    // The handle counts only if the table reports that it made a tracker; in every other case the
    // script gets 0 and nothing is recorded.
    if (!created) handle = 0;
  }
  // Runs after the guard's scope has closed, so the instance's list is changed without holding the
  // table's lock. A handle of 0 must not be recorded, because the release would later try to
  // destroy it.
  if (handle != 0)
    if (script_instance* owner = script_native_caller(s)) owner->add_owned(script_owned_kind_entity_trackers, handle);
  // Pushed on every path, since the script expects one result word whether or not a tracker was
  // made.
  script_stack_push_word(s, handle);
}

// The instance's record goes first and does not depend on the table being there. The table then
// ignores a handle it no longer holds, so destroying a replaced tracker leaves its successor
// alone.
void destroy_tracker(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_entity_trackers, handle);
  if (entity_tracker_table* table = ui_entity_trackers()) {
    entity_tracker_table::guard held(*table);
    table->destroy(handle);
  }
}

// ---- setters of one flag or one number ----

template <void (entity_tracker::*set)(bool)>
void set_flag(script_stack*, const uint8_t* at) {
  // The value is read before the lock is taken, so the locked part is just the setter call. The
  // setter is a template argument, which gives each script name its own plain function without any
  // stored data.
  const bool on = flag(at, n);
  with_tracker(at, [on](entity_tracker& t) { (t.*set)(on); });
}

// Like set_flag, but the number is passed on with its fraction; rounding or clamping is left to
// the setter.
template <void (entity_tracker::*set)(float)>
void set_number(script_stack*, const uint8_t* at) {
  const float v = script_native_num(at, n);
  with_tracker(at, [v](entity_tracker& t) { (t.*set)(v); });
}

// The vector sits in slots 1 to 3, behind the handle, so the entries that use this take 4 * n.
template <void (entity_tracker::*set)(const vector3d&)>
void set_vector(script_stack*, const uint8_t* at) {
  const vector3d v = script_native_vector(at, n);
  with_tracker(at, [&v](entity_tracker& t) { (t.*set)(v); });
}

// Reads the same three slots as set_vector, for setters that take the components one by one: x, y
// and z become the first, second and third colour value.
template <void (entity_tracker::*set)(float, float, float)>
void set_colour(script_stack*, const uint8_t* at) {
  const vector3d c = script_native_vector(at, n);
  with_tracker(at, [&c](entity_tracker& t) { (t.*set)(c.x, c.y, c.z); });
}

// Takes the tracker and its arguments and does nothing more: the egg timer
// and the face icon have no part in this HUD.
void looked_up_only(script_stack*, const uint8_t* at) {
  with_tracker(at, [](entity_tracker&) {});
}

// ---- the point of interest ----

void set_poi_icon(script_stack*, const uint8_t* at) {
  // Script numbers are floats, so an icon of 3.9 is taken as 3.
  const int32_t icon = ui_native_whole(script_native_num(at, n));
  with_tracker(at, [icon](entity_tracker& t) { t.set_poi_icon(icon); });
}

void set_poi_range(script_stack*, const uint8_t* at) {
  const float near_range = script_native_num(at, n), far_range = script_native_num(at, 2 * n);
  with_tracker(at, [=](entity_tracker& t) {
    // The ranges belong to the entity's lock-on record and not to the tracker. The tracker serves
    // to get from the handle to the entity; without a record the call changes nothing.
    if (combat_target_record* r = combat_target_list_find(t.entity)) r->set_ranges(near_range, far_range);
  });
}

// Shared end of the three script forms, which differ in the values they fill in. The values are
// stored even when the flag is off, so a hidden bar already has them when it is shown later.
void life_bar(const uint8_t* at, float current, float maximum) {
  const bool on = flag(at, n);
  with_tracker(at, [=](entity_tracker& t) {
    t.set_life_bar(on);
    t.set_life_bar_values(current, maximum);
  });
}

// Slot 1 is the flag, slot 2 the current value, slot 3 the maximum: (1, 30.9, 80.5) shows a bar at
// 30 of 80.
void set_life_bar_3(script_stack*, const uint8_t* at) { life_bar(at, whole(at, 2 * n), whole(at, 3 * n)); }
// Without a maximum the current value counts against 100, so 55 means 55 of 100.
void set_life_bar_2(script_stack*, const uint8_t* at) { life_bar(at, whole(at, 2 * n), 100.0f); }
void set_life_bar_1(script_stack*, const uint8_t* at) { life_bar(at, 100.0f, 100.0f); }

// A maximum of -1 keeps the bar's maximum.
template <bool with_maximum>
void set_life_bar_values(script_stack*, const uint8_t* at) {
  // The template argument decides whether slot 2 is read at all; the short form has no such slot,
  // so reading it would run past the arguments. After (12, 40) the short form with 7 gives 7 of
  // 40.
  const float current = whole(at, n), maximum = with_maximum ? whole(at, 2 * n) : -1.0f;
  with_tracker(at, [=](entity_tracker& t) { t.set_life_bar_values(current, maximum); });
}

void get_life_bar_health(script_stack* s, const uint8_t* at) {
  // Stays at -1 when the handle finds no tracker, which a script can tell from an empty bar at 0.
  float health = -1.0f;
  with_tracker(at, [&health](entity_tracker& t) { health = t.get_current_life(); });
  script_stack_push_num(s, health);
}

// Pushes -1 for live and stale handles alike, as no timer value is kept here.
void get_egg_timer_time(script_stack* s, const uint8_t* at) {
  with_tracker(at, [](entity_tracker&) {});
  script_stack_push_num(s, -1.0f);
}

void get_poi_active(script_stack* s, const uint8_t* at) {
  bool on = false;
  with_tracker(at, [&on](entity_tracker& t) { on = t.get_poi_active(); });
  script_native_push_bool(s, on);
}

// Only a value above 0 makes the entity a lock-on target.
void enable_zlock(script_stack*, const uint8_t* at) {
  // The number becomes a lock value and not a flag: 1 and 0.5 both give 0 (lockable), while 0 and
  // -1 both give -1 (not lockable).
  const float lock = script_native_num(at, n) > 0.0f ? 0.0f : -1.0f;
  with_tracker(at, [lock](entity_tracker& t) { t.enable_zlock(lock); });
}

// ---- the target ring ----

// A script's ring stays as the script set it while the POI toggles.
void set_wpt_active(script_stack*, const uint8_t* at) {
  const bool on = flag(at, n);
  // The second argument marks the ring as sticky, which is what keeps it through a POI switch.
  with_tracker(at, [on](entity_tracker& t) { t.set_wpt_widget_active(on, true); });
}

void init_wpt(script_stack*, const uint8_t* at) {
  // The offset fills slots 1 to 3, which puts the scale in slot 4. Both are applied under one
  // lock, so no other holder of the lock sees the new offset with the old scale.
  const vector3d offset = script_native_vector(at, n);
  const float scale = script_native_num(at, 4 * n);
  with_tracker(at, [&offset, scale](entity_tracker& t) {
    t.set_wpt_widget_pos_offset(offset);
    t.set_wpt_widget_render_scale(scale);
  });
}

void get_wpt_active(script_stack* s, const uint8_t* at) {
  bool on = false;
  // The field is a number and not a bool, hence the comparison.
  with_tracker(at, [&on](entity_tracker& t) { on = t.wpt_active != 0; });
  script_native_push_bool(s, on);
}

// ---- the stealth widget ----

void set_stealth_offset(script_stack*, const uint8_t* at) {
  const vector3d offset = script_native_vector(at, n);
  // Written straight to the field under the lock.
  with_tracker(at, [&offset](entity_tracker& t) { t.stealth_widget_offset = offset; });
}

void set_stealth_timer_values(script_stack*, const uint8_t* at) {
  const float a = script_native_num(at, n), b = script_native_num(at, 2 * n);
  with_tracker(at, [a, b](entity_tracker& t) { t.set_stealth_timer_values(a, b); });
}

using E = entity_tracker;

// The first template argument of an entry is the size of its arguments, handle included, and has
// to cover each slot its handler reads: init_wpt takes a handle, a vector and a number, so 1 + 3 +
// 1 = 5 slots. Script overloads share a stem and differ in the type list inside the name, so the
// name, the size and the handler must be changed together. The face icon and egg timer setters
// share looked_up_only and differ just in size.
constexpr script_core_native all[] = {
    script_argument_entry<n, create_tracker>({0, 69, "slf__create_entity_tracker__entity__t"}),
    script_argument_entry<n, destroy_tracker>({0, 306, "slf__destroy_entity_tracker__entity_tracker__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_mini_map_active>>(
        {8, 0, "slf__entity_tracker__set_mini_map_active__num__t"}),
    script_argument_entry<4 * n, set_vector<&E::set_icon_offset>>(
        {8, 11, "slf__entity_tracker__set_poi_icon_offset__vector3d__t"}),
    script_argument_entry<2 * n, set_poi_icon>({8, 21, "slf__entity_tracker__set_poi_icon__num__t"}),
    script_argument_entry<2 * n, looked_up_only>({8, 31, "slf__entity_tracker__set_poi_face_icon__num__t"}),
    script_argument_entry<3 * n, set_poi_range>({8, 1, "slf__entity_tracker__set_poi_range__num__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_show_distance_info>>(
        {8, 12, "slf__entity_tracker__set_poi_show_distance_info__num__t"}),
    script_argument_entry<4 * n, set_life_bar_3>({8, 22, "slf__entity_tracker__set_poi_is_life_bar__num__num__num__t"}),
    script_argument_entry<3 * n, set_life_bar_2>({8, 32, "slf__entity_tracker__set_poi_is_life_bar__num__num__t"}),
    script_argument_entry<2 * n, set_life_bar_1>({8, 2, "slf__entity_tracker__set_poi_is_life_bar__num__t"}),
    script_argument_entry<3 * n, set_life_bar_values<true>>(
        {8, 13, "slf__entity_tracker__set_poi_life_bar_values__num__num__t"}),
    script_argument_entry<2 * n, set_life_bar_values<false>>(
        {8, 23, "slf__entity_tracker__set_poi_life_bar_values__num__t"}),
    script_argument_entry<n, get_life_bar_health>({8, 33, "slf__entity_tracker__get_poi_curr_life_bar_health__t"}),
    script_argument_entry<3 * n, looked_up_only>({8, 3, "slf__entity_tracker__set_poi_egg_timer_values__num__num__t"}),
    script_argument_entry<2 * n, looked_up_only>({8, 14, "slf__entity_tracker__set_poi_egg_timer_values__num__t"}),
    script_argument_entry<2 * n, looked_up_only>({8, 24, "slf__entity_tracker__set_poi_egg_timer_paused__num__t"}),
    script_argument_entry<n, get_egg_timer_time>({8, 34, "slf__entity_tracker__get_poi_curr_egg_timer_time__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_poi_active>>({8, 4, "slf__entity_tracker__set_poi_active__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_urgent>>({8, 15, "slf__entity_tracker__set_poi_urgent__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_dot_visible>>(
        {8, 25, "slf__entity_tracker__set_dot_visible__num__t"}),
    script_argument_entry<n, get_poi_active>({8, 35, "slf__entity_tracker__get_poi_active__t"}),
    script_argument_entry<2 * n, enable_zlock>({8, 5, "slf__entity_tracker__enable_zlock__num__t"}),
    script_argument_entry<2 * n, set_wpt_active>({8, 16, "slf__entity_tracker__set_wpt_widget_active__num__t"}),
    script_argument_entry<5 * n, init_wpt>({8, 26, "slf__entity_tracker__init_wpt_widget__vector3d__num__t"}),
    script_argument_entry<2 * n, set_number<&E::set_wpt_widget_render_scale>>(
        {8, 36, "slf__entity_tracker__set_wpt_widget_render_scale__num__t"}),
    script_argument_entry<4 * n, set_vector<&E::set_wpt_widget_pos_offset>>(
        {8, 6, "slf__entity_tracker__set_wpt_widget_pos_offset__vector3d__t"}),
    script_argument_entry<4 * n, set_vector<&E::set_wpt_widget_color>>(
        {8, 17, "slf__entity_tracker__set_wpt_widget_color__vector3d__t"}),
    script_argument_entry<n, get_wpt_active>({8, 27, "slf__entity_tracker__get_wpt_widget_active__t"}),
    script_argument_entry<2 * n, set_number<&E::set_inner_ring_radius>>(
        {8, 18, "slf__entity_tracker__set_wpt_widget_inner_ring_radius__num__t"}),
    script_argument_entry<2 * n, set_number<&E::set_outer_ring_radius>>(
        {8, 37, "slf__entity_tracker__set_wpt_widget_outer_ring_radius__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_always_draw_up_down>>(
        {8, 7, "slf__entity_tracker__set_always_draw_up_down__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_shown_in_quell_sense>>(
        {8, 28, "slf__entity_tracker__set_poi_shows_in_quelly_sense__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_shown_out_of_quell_sense>>(
        {8, 38, "slf__entity_tracker__set_poi_shows_out_of_quelly_sense__num__t"}),
    script_argument_entry<2 * n, set_number<&E::set_fog_obj>>({8, 8, "slf__entity_tracker__set_fog_obj__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_fog_active>>({8, 19, "slf__entity_tracker__set_fog_active__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_fog_requires_senses>>(
        {8, 29, "slf__entity_tracker__set_fog_requires_senses__num__t"}),
    script_argument_entry<4 * n, set_colour<&E::set_fog_render_color>>(
        {8, 39, "slf__entity_tracker__set_fog_render_color__vector3d__t"}),
    script_argument_entry<2 * n, set_number<&E::set_fog_distance_clip>>(
        {8, 9, "slf__entity_tracker__set_fog_distance_clip__num__t"}),
    script_argument_entry<2 * n, set_flag<&E::set_stealth_widget_active>>(
        {8, 20, "slf__entity_tracker__set_stealth_widget_active__num__t"}),
    script_argument_entry<4 * n, set_stealth_offset>(
        {8, 30, "slf__entity_tracker__set_stealth_widget_offset__vector3d__t"}),
    script_argument_entry<4 * n, set_colour<&E::set_stealth_widget_color>>(
        {8, 40, "slf__entity_tracker__set_stealth_widget_color__vector3d__t"}),
    script_argument_entry<3 * n, set_stealth_timer_values>(
        {8, 10, "slf__entity_tracker__set_stealth_timer_values__num__num__t"}),
};

// An ending instance's trackers that the table still holds go with it; one
// destroyed or replaced since finds nothing.
void release_trackers(script_instance*, script_owned_list* list) {
  entity_tracker_table* table = ui_entity_trackers();
  if (list == nullptr || table == nullptr) return;
  // One lock covers the whole walk, so the instance's trackers leave the table as a group.
  entity_tracker_table::guard held(*table);
  for (script_owned_node* node = list->first; node != nullptr; node = node->next) table->destroy(node->object);
}

}  // namespace

// The span points into a constant array of static lifetime, so callers may keep it.
std::span<const script_core_native> entity_tracker_natives() { return all; }

void install_entity_tracker_release_hook() {
  // The kind has to be the one create_tracker records with; under another kind the hook would be
  // handed the wrong list.
  set_script_owned_release_hook(script_owned_kind_entity_trackers, release_trackers);
}
// A null hook takes the place of release_trackers for this kind.
void remove_entity_tracker_release_hook() { set_script_owned_release_hook(script_owned_kind_entity_trackers, nullptr); }
