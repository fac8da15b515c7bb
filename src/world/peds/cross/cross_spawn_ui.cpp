/*
 * Builds the service table with its defaults at compile time, so it can be called before the ui
 * installs anything.
 */
#include "world/peds/cross/cross_spawn_ui.h"

namespace {

constexpr cross_spawn_ui_services defaults = [] {
  cross_spawn_ui_services s = answering_nothing<cross_spawn_ui_services>();
  // Slot 0 would pass for a real map point.
  s.add_map_point = [](const vector3d&, int32_t, bool) { return no_map_slot; };
  s.dialog_selection = [] { return int32_t{1}; };
  return s;
}();

}  // namespace

constinit service_table<cross_spawn_ui_services> cross_spawn_ui{defaults};
