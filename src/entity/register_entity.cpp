#include "entity/register_entity.h"

#include "entity/events/event_registry.h"

void register_entity() {
  event_registry_setup();
  register_entity_event_handlers();
}

// The registry's shut-down lets go of the handlers with the events.
void unregister_entity() { event_registry_shutdown(); }
