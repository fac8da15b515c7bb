#pragma once
// What the hero asks of the HUD: the agility test's widget (shown or
// hidden, the glyph of the button to press, its failed look, whether it is
// showing and how well a press was timed), the combo tracker's move names
// and points, the sense mode's overlay, the entity trackers the lock-on and
// the webcast ask, the front end's dialog and the letterbox bars.
//
// The HUD installs this table, all of it at once (ui/hud/hero_hud_link.h).
// The default answers as a game without those widgets: never showing, never
// failed, no accuracy; the tracker's and the senses' calls are only recorded.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
struct entity_tracker;

struct hero_hud_services {
  // The agility test's widget.
  void (*set_visible)(bool on);
  void (*set_failed)(bool on);
  void (*set_button_glyph)(int32_t glyph);
  bool (*is_visible)();
  bool (*is_failed)();
  // 0..1 by the glyph's place against the hotspot; 1 inside its band.
  float (*get_accuracy)();
  bool (*is_perfect)();
  bool (*is_hotspot_lit)();
  // The combo tracker's widget, which the user interface owns.
  // TODO(ui): IGO3DComboMoveTrackerWidget's ShowMoveStart, ShowMove and
  // ShowComboEnd. The defaults record the call (in the frame trace) and show
  // nothing.
  void (*show_move_start)(uint32_t name_hash);
  void (*show_move)(uint32_t name_hash, int32_t whole_points);
  void (*show_combo_end)(int32_t move_count, int32_t whole_bonus_points);
  // The interface shows the sense mode to the hero (null: the game has
  // none), with its sound when asked.
  void (*hud_senses_start)(entity_base* hero, bool with_sound);
  // The interface hides it again (with its sound when asked).
  void (*hud_senses_end)(entity_base* hero, bool with_sound);

  // ---- the entity trackers ----
  // The HUD's entity trackers and the camera's combat level, which the UI
  // installs (the webcast's target note among them). The defaults record the
  // call and answer nothing: no tracker, no level.
  // entity_tracker_find: the entity's tracker, or null.
  entity_tracker* (*find_tracker)(entity_handle h);
  // entity_tracker_get_or_create: the entity's tracker, made when
  // it has none; kind 5 lets the tracker choose its kind from the entity's
  // relation to the hero.
  entity_tracker* (*get_or_create_tracker)(entity_handle h, int32_t kind);
  // The tracker's targeting flag.
  void (*set_tracker_targeting)(entity_tracker* tracker, bool on);
  // entity_tracker_is_valid_target: registered, its entity alive,
  // and it may be locked on to.
  bool (*is_valid_tracker_target)(entity_tracker* tracker);
  // Where the tracker shows its entity; false without a place.
  bool (*tracker_position)(entity_tracker* tracker, vector3d* out);
  // The camera's combat level number (0 or less: none).
  int32_t (*combat_level)();
  // entity_tracker_pick: a target to lock on to (the current
  // tracker or null; the word is 0; long_hold for the long press), or null.
  entity_tracker* (*pick_tracker)(entity_tracker* current, int32_t word, bool long_hold);
  // entity_tracker_pick_by_direction: the next target from the
  // tracker in the stick's direction (x, y, 0) seen from the camera (its
  // position and x, y, z axes), or null.
  entity_tracker* (*pick_tracker_by_direction)(entity_tracker* from, const vector3d& camera_position,
                                               const vector3d& camera_x, const vector3d& camera_y,
                                               const vector3d& camera_z, const vector3d& stick);
  // The entity a tracker follows (0 for none).
  entity_handle (*tracker_entity)(entity_tracker* tracker);
  // The input manager's current device: true for the keyboard and
  // mouse, with its axes 7 and 8; false for a pad or no device.
  bool (*keyboard_mouse_axes)(float* axis_7, float* axis_8);
  // entity_tracker_note_target: the webcast's target that counters the hero
  // (kind 1) becomes one the trackers and the camera's list hold.
  void (*note_target)(entity_handle target, int32_t kind);

  // ---- the front end ----
  // The progression messages' question: the UI front end and its dialog
  // exist and the dialog is not showing.
  bool (*dialog_free)();
  // The challenges' letterbox bars coming in (amount 95) or going (amount 0)
  // over time.
  void (*set_letterbox)(float time, float amount);
};
extern service_table<hero_hud_services> hero_hud;
