/*
 * Lends the water boxes their trigger callback registration until the removal resets the hooks.
 */
#include "app/city_links/water_link.h"

#include "entity/kinds/water_box.h"
#include "interfaces/water/water_events.h"

void install_water_services() {
  water_box_hooks.install({water_register_trigger_callbacks});
}

void remove_water_services() {
  water_box_hooks.reset();
}
