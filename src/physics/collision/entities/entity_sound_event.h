#pragma once
// Posting a sound event on an entity through its sound interface.

#include <cstdint>

class entity_base;

// True when the entity has a sound interface, which was given the event.
bool entity_post_sound_event(entity_base* e, uint32_t event_name);
