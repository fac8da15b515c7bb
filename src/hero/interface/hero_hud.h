#pragma once
// What the hero asks of the HUD: the agility test's widget (shown or
// hidden, the glyph of the button to press, its failed look, whether it is
// showing and how well a press was timed), the combo tracker's move names
// and points, and the sense mode's overlay.
//
// The HUD installs this table, all of it at once (ui/hud/hero_hud_link.h).
// The default answers as a game without those widgets: never showing, never
// failed, no accuracy; the tracker's and the senses' calls are only recorded.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;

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
};
extern service_table<hero_hud_services> hero_hud;
