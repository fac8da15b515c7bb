/*
 * Lets scripts create, move, switch and remove fog markers through handles. Creation and removal
 * go through the UI root, while the other functions resolve the handle on each call and work on
 * the marker, or through with_tracker on the entity tracker tied to it. A handle that finds no
 * marker makes a call do nothing. Created markers are recorded for the calling instance, and
 * release_markers removes those that are left when it ends.
 */
#include "natives/hud/fog_natives.h"

#include <cstdint>

#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"
#include "ui/trackers/fog_marker.h"
#include "world/objects/finger_of_god.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

bool flag(const uint8_t* at, uint32_t offset) { return script_native_flag(script_native_num(at, offset)); }

// Resolves the marker handle in the first slot; null means the marker is gone, and the callers
// then skip their work.
finger_of_god* marker_of(const uint8_t* at) { return finger_of_god_from_handle(script_native_word(at, 0)); }

// The handle is what a script keeps (and what its instance records): a
// marker deleted since finds nothing, even when a new one took its address.
void made(script_stack* s, finger_of_god* m) {
  // Both creators end here, with null when there was no UI root or no marker was made. The script
  // then gets 0 and nothing is recorded.
  const uint32_t handle = m != nullptr ? m->handle : 0;
  if (handle != 0)
    if (script_instance* owner = script_native_caller(s)) owner->add_owned(script_owned_kind_fingers_of_god, handle);
  script_stack_push_word(s, handle);
}

// A free function has no handle in front, so the position starts at offset 0 and fills three
// slots, with the two numbers at 3 * n and 4 * n.
void create_at(script_stack* s, const uint8_t* at) {
  UIFrontEnd* ui = ui_native_root();
  made(s, ui != nullptr ? ui->CreateFogFingerOfGod(script_native_vector(at, 0), script_native_num(at, 3 * n),
                                                    script_native_num(at, 4 * n), true, false)
                        : nullptr);
}

void create_plain(script_stack* s, const uint8_t*) {
  UIFrontEnd* ui = ui_native_root();
  made(s, ui != nullptr ? ui->CreateFogFingerOfGod(true) : nullptr);
}

// Shared by destroy and the release hook. It resolves the handle itself, so a marker removed
// earlier is skipped, and it needs the UI root because the removal is the root's work.
void remove(uint32_t handle) {
  UIFrontEnd* ui = ui_native_root();
  finger_of_god* m = finger_of_god_from_handle(handle);
  if (ui != nullptr && m != nullptr) ui->RemoveFogFingerOfGod(m);
}

void destroy(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  // A stale handle ends the call before the instance's list is touched.
  if (finger_of_god_from_handle(handle) == nullptr) return;
  // The record is dropped before the marker, so the instance's end does not come back to this
  // handle.
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_fingers_of_god, handle);
  remove(handle);
}

// Serves two script names, set_visibility and toggle_fog. Both set the state from the argument;
// neither flips the current one.
void set_visibility(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_visibility(flag(at, n));
}

void set_active(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_active(flag(at, n));
}

// Same effect as set_active with 0, for the script form that takes no argument.
void deactivate(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_active(false);
}

void set_pos(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_position(script_native_vector(at, n));
}

void set_radius(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_radius(script_native_num(at, n));
}

// Slots 1 to 3 hold the position, slot 4 the radius and slot 5 the time limit, which makes 6 * n
// with the handle.
void place(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) {
    m->set_position(script_native_vector(at, n));
    m->set_radius(script_native_num(at, 4 * n));
    m->time_limit = script_native_num(at, 5 * n);
  }
}

// Like place but without a time limit argument, so the marker keeps the limit it had.
void place_reappear(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) {
    m->set_position(script_native_vector(at, n));
    m->set_radius(script_native_num(at, 4 * n));
  }
}

void arrived(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) {
    // Switched off before arrived() is called, so that call meets a marker already set inactive.
    m->set_active(false);
    m->arrived();
  }
}

void requires_senses(script_stack*, const uint8_t* at) {
  if (finger_of_god* m = marker_of(at)) m->set_fog_requires_senses(flag(at, n));
}

// Runs f on the marker's tracker, under the table's lock; nothing for a gone
// marker or one without a tracker.
template <class F>
void with_tracker(const uint8_t* at, F&& f) {
  // The script holds the marker's handle and not the tracker's, so the tracker is found by way of
  // the marker, once the table is locked.
  finger_of_god* m = marker_of(at);
  entity_tracker_table* table = ui_entity_trackers();
  if (m == nullptr || table == nullptr) return;
  entity_tracker_table::guard held(*table);
  if (entity_tracker* t = fog_marker_tracker(*m)) f(*t);
}

void set_poi_active(script_stack*, const uint8_t* at) {
  const bool on = flag(at, n);
  with_tracker(at, [on](entity_tracker& t) { t.set_poi_active(on); });
}

void set_wpt_active(script_stack*, const uint8_t* at) {
  const bool on = flag(at, n);
  // Passes false where the entity tracker's own native passes true, so this ring is not marked as
  // one that stays while the POI toggles.
  with_tracker(at, [on](entity_tracker& t) { t.set_wpt_widget_active(on, false); });
}

// One body for the ring radii and the render scale; the setter is a template argument, so each
// script name gets its own function.
template <void (entity_tracker::*set)(float)>
void tracker_number(script_stack*, const uint8_t* at) {
  const float v = script_native_num(at, n);
  with_tracker(at, [v](entity_tracker& t) { (t.*set)(v); });
}

void set_wpt_offset(script_stack*, const uint8_t* at) {
  // Read before the lock is taken; the lambda may hold it by reference because it runs before this
  // function returns.
  const vector3d offset = script_native_vector(at, n);
  with_tracker(at, [&offset](entity_tracker& t) { t.set_wpt_widget_pos_offset(offset); });
}

using E = entity_tracker;

// The marker's icon (slf__finger_of_god__set_poi_icon__num__t) is with the
// HUD natives.
constexpr script_core_native all[] = {
    script_argument_entry<5 * n, create_at>({0, 809, "slf__create_fog__vector3d__num__num__t"}),
    script_argument_entry<0, create_plain>({0, 122, "slf__create_fog__t"}),
    script_argument_entry<n, destroy>({0, 358, "slf__destroy_fog__finger_of_god__t"}),
    script_argument_entry<2 * n, set_visibility>({30, 4, "slf__finger_of_god__set_visibility__num__t"}),
    script_argument_entry<2 * n, set_visibility>({30, 14, "slf__finger_of_god__toggle_fog__num__t"}),
    script_argument_entry<2 * n, set_active>({30, 9, "slf__finger_of_god__set_active__num__t"}),
    script_argument_entry<n, deactivate>({30, 5, "slf__finger_of_god__deactive_fog__t"}),
    script_argument_entry<4 * n, set_pos>({30, 13, "slf__finger_of_god__set_pos__vector3d__t"}),
    script_argument_entry<2 * n, set_radius>({30, 0, "slf__finger_of_god__set_radius__num__t"}),
    script_argument_entry<6 * n, place>({30, 6, "slf__finger_of_god__place_fog__vector3d__num__num__t"}),
    script_argument_entry<5 * n, place_reappear>({30, 11, "slf__finger_of_god__place_fog_reappear__vector3d__num__t"}),
    script_argument_entry<n, arrived>({30, 15, "slf__finger_of_god__arrived_at_fog__t"}),
    script_argument_entry<2 * n, requires_senses>({30, 1, "slf__finger_of_god__fog_requires_senses__num__t"}),
    script_argument_entry<2 * n, set_poi_active>({30, 2, "slf__finger_of_god__set_poi_active__num__t"}),
    script_argument_entry<2 * n, set_wpt_active>({30, 7, "slf__finger_of_god__set_wpt_widget_active__num__t"}),
    script_argument_entry<2 * n, tracker_number<&E::set_inner_ring_radius>>(
        {30, 12, "slf__finger_of_god__set_wpt_widget_inner_radius__num__t"}),
    script_argument_entry<2 * n, tracker_number<&E::set_outer_ring_radius>>(
        {30, 16, "slf__finger_of_god__set_wpt_widget_outer_radius__num__t"}),
    script_argument_entry<4 * n, set_wpt_offset>({30, 3, "slf__finger_of_god__set_wpt_widget_pos_offset__vector3d__t"}),
    script_argument_entry<2 * n, tracker_number<&E::set_wpt_widget_render_scale>>(
        {30, 8, "slf__finger_of_god__set_wpt_widget_render_scale__num__t"}),
};

// Runs for an ending instance with the handles it recorded. Each one is resolved again in remove,
// so markers deleted since then are passed over, and without a UI root nothing happens.
void release_markers(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (script_owned_node* node = list->first; node != nullptr; node = node->next)
    if (node->object != 0) remove(node->object);
}

}  // namespace

// The span refers to a constant array of static lifetime and stays valid for the whole run.
std::span<const script_core_native> fog_natives() { return all; }

// Uses the same kind that made() records with, so the hook gets the list of marker handles.
void install_fog_release_hook() { set_script_owned_release_hook(script_owned_kind_fingers_of_god, release_markers); }
// A null hook replaces release_markers for this kind.
void remove_fog_release_hook() { set_script_owned_release_hook(script_owned_kind_fingers_of_god, nullptr); }
