/*
 * Sets, and later resets, one member of the actor's shared interface answers.
 */
#include "app/entity_links/manip_link.h"

#include "entity/actor/actor_services.h"
#include "interfaces/manip/manip_obj_interface.h"

void install_manip_services() {
  // Starting from the current answers keeps the other members as installed.
  actor_interface_services actor = actor_interfaces();
  actor.visibility_changed = manip_owner_hidden;
  actor_interfaces.install(actor);
}

void remove_manip_services() {
  actor_interfaces.reset(&actor_interface_services::visibility_changed);
}
