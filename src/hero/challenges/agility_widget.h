#pragma once
// What the agility test asks of the HUD's agility widget: shown or hidden,
// the glyph of the button to press, its failed look, and whether it is
// showing and whether it shows that look.
//
// TODO(ui): the HUD installs this table. Until then the default answers as
// a game without the widget: never showing, never failed, calls ignored.

#include <cstdint>

#include "core/base/service_table.h"

struct agility_widget_services {
  void (*set_visible)(bool on);
  void (*set_failed)(bool on);
  void (*set_button_glyph)(int32_t glyph);
  bool (*is_visible)();
  bool (*is_failed)();
};
extern service_table<agility_widget_services> agility_widget;
