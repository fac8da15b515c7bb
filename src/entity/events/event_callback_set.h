// Sets of code callbacks of one recipient: one function and data word for
// several events, filed and removed with the registry locked once for the
// whole set (a state subscribing to a few animation events on every
// activation). Otherwise the same as add_event_callback and
// remove_event_callbacks (event_registry.h) called for each event in turn.
#pragma once

#include <cstdint>

#include "entity/events/event_callback.h"

// callback_ids[i] gets the id of event_ids[i]'s callback (0 when it failed).
void add_event_callback_set(const uint32_t* event_ids, uint32_t count, uint32_t recipient, event_callback_function fn,
                            uint32_t data, bool once, uint32_t* callback_ids);
// Removes callback_ids[i] from event_ids[i]'s lists; zero ids are skipped.
// Ignored while the registry is not ready.
void remove_event_callback_set(const uint32_t* callback_ids, const uint32_t* event_ids, uint32_t count,
                               uint32_t recipient);
