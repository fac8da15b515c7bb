#include "ui/trackers/entity_tracker_links.h"

#include "entity/model/entity_base.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/base/interfaces_ui.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

entity_tracker* tracker_of(entity_handle h) {
  entity_tracker_table* table = ui_entity_trackers();
  return table != nullptr && h != 0 ? table->lookup(table->find_by_entity(h)) : nullptr;
}

// A tracker pointer handed out earlier is trusted only while the table
// still holds it.
bool registered(const entity_tracker* t) {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr || t == nullptr) return false;
  bool found = false;
  table->for_each([&](uint32_t, entity_tracker& held) { found = found || &held == t; });
  return found;
}

// The entity's tracker, made when it has none, with its lock-on record;
// kind 5 lets the record decide from the entity's relation to the hero.
entity_tracker* get_or_create_tracker(entity_handle e, int32_t kind) {
  if (entity_tracker* t = tracker_of(e)) return t;
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr || entity_from_handle(e) == nullptr) return nullptr;
  bool made = false;
  const uint32_t handle = table->create_tracker(e, &made);
  if (!made) return nullptr;
  combat_target_list_get_or_create(e, kind, true);
  return table->lookup(handle);
}

// The lock-on record of a tracker the table still holds.
combat_target_record* record_of(entity_tracker* t) {
  return registered(t) ? combat_target_list_find(t->entity) : nullptr;
}

// The camera's choice of record comes back as the tracker of its entity:
// a target the camera can lock on to gets one when it has none, so the
// HUD marks it and the lock-on's validity test finds it.
entity_tracker* tracker_for(const combat_target_record* r) {
  return r != nullptr ? get_or_create_tracker(r->entity, tracker_kind_by_relation) : nullptr;
}

// The device the player uses: the pad's slot, else the keyboard's.
input_device* device_in_use() {
  if (g_input_mgr == nullptr) return nullptr;
  input_device* d = g_input_mgr->get_device(input_mgr::pad_device);
  return d != nullptr ? d : g_input_mgr->get_device(input_mgr::keyboard_device);
}

float device_axis(input_device& d, uint32_t axis) {
  const uint32_t handle = d.map_control(axis);
  return handle != input_device::unmappable ? d.get_value(handle, axis) : 0.0f;
}

}  // namespace

entity_tracker_table* ui_entity_trackers() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->entity_trackers : nullptr;
}

void entity_tracker_hero_answers(hero_hud_services& h) {
  h.find_tracker = tracker_of;
  h.get_or_create_tracker = get_or_create_tracker;
  h.set_tracker_targeting = [](entity_tracker* t, bool on) {
    if (registered(t)) t->set_targeting(on);
  };
  h.is_valid_tracker_target = [](entity_tracker* t) {
    if (!registered(t) || entity_from_handle(t->entity) == nullptr) return false;
    const combat_target_record* r = combat_target_list_find(t->entity);
    return r != nullptr && r->disabled_time == 0.0f;
  };
  h.tracker_position = [](entity_tracker* t, vector3d* out) {
    if (!registered(t)) return false;
    auto* e = static_cast<entity_base*>(entity_from_handle(t->entity));
    if (e == nullptr) return false;
    e->get_abs_position(*out);
    *out = vector3d_add(*out, t->icon_offset);
    return true;
  };
  h.tracker_entity = [](entity_tracker* t) -> entity_handle { return registered(t) ? t->entity : 0; };
  // The combat level is how many targets the camera's list has engaged.
  h.combat_level = [] { return combat_target_list_count(); };
  // A pick is the camera's next lock target other than the current one:
  // the word asks for the weighted score, the long hold lets a target's
  // priority win over where it stands.
  h.pick_tracker = [](entity_tracker* current, int32_t word, bool long_hold) {
    return tracker_for(next_lock_target(record_of(current), word != 0, long_hold));
  };
  h.pick_tracker_by_direction = [](entity_tracker* from, const vector3d& camera_position, const vector3d& camera_x,
                                   const vector3d& camera_y, const vector3d& camera_z,
                                   const vector3d& stick) -> entity_tracker* {
    combat_target_record* r = record_of(from);
    if (r == nullptr) return nullptr;
    return tracker_for(switch_lock_target(r, camera_position, camera_x, camera_y, camera_z, stick));
  };
  h.keyboard_mouse_axes = [](float* axis_7, float* axis_8) {
    input_device* d = device_in_use();
    if (d == nullptr || !d->is_keyboard()) return false;
    if (axis_7 != nullptr) *axis_7 = device_axis(*d, pad_controls::right_x);
    if (axis_8 != nullptr) *axis_8 = device_axis(*d, pad_controls::right_y);
    return true;
  };
  // The webcast's target that counters the hero becomes one the HUD tracks
  // and the camera may lock on to, with the kind the hero gives it.
  h.note_target = [](entity_handle target, int32_t kind) {
    // A tracker made earlier may have come without a record.
    if (get_or_create_tracker(target, kind) != nullptr) combat_target_list_get_or_create(target, kind, true);
  };
}

// The carry prompt: the trackers and the face-button glyphs answer it.
void entity_tracker_carry_answers(interfaces_ui_services& s) {
  s.tracker_allows_prompt = [](entity_base* e) { return e != nullptr && tracker_of(e->handle) != nullptr; };
  s.glyph_device = face_buttons_pad_glyphs;
}

void entity_tracker_set_mini_map_active(entity_base* e, bool on) {
  if (e != nullptr)
    if (entity_tracker* t = tracker_of(e->handle)) t->set_mini_map_active(on);
}

