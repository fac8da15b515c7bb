#pragma once
// What the agility test asks of the HUD's agility widget: shown or hidden,
// the glyph of the button to press, its failed look, whether it is showing
// and whether it shows that look, and how well a press was timed.
//
// The HUD installs this table (ui/hud/gauges/agility_gauge.h). The default answers
// as a game without the widget: never showing, never failed, no accuracy,
// calls ignored.

#include <cstdint>

#include "core/base/service_table.h"

struct agility_widget_services {
  void (*set_visible)(bool on);
  void (*set_failed)(bool on);
  void (*set_button_glyph)(int32_t glyph);
  bool (*is_visible)();
  bool (*is_failed)();
  // 0..1 by the glyph's place against the hotspot; 1 inside its band.
  float (*get_accuracy)();
  bool (*is_perfect)();
  bool (*is_hotspot_lit)();
};
extern service_table<agility_widget_services> agility_widget;
