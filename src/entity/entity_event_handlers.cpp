#include "entity/event_registry.h"

// TODO(entity): the entity layer's answers to footstep, sound, effect,
// trail, tentacle, ragdoll, limbo, particle and hit-pause events.
void register_entity_event_handlers() {}
