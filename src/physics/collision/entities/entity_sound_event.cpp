/*
 * Checks for a sound interface before calling the sound service, so the result says whether the
 * event was handed over.
 */
#include "physics/collision/entities/entity_sound_event.h"

#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"

bool entity_post_sound_event(entity_base* e, uint32_t event_name) {
  if (!interface_table_has_sound(e)) return false;
  entity_interfaces().sound_post_event(e, event_name);
  return true;
}
