#pragma once
// Dropping a recipient's event callbacks whatever made them (code or
// script): all of them, those of one event, or the one of an id. Ignored
// while the registry is not ready.

#include <cstdint>

// event_id 0: the callbacks of every event.
void remove_recipient_event_callbacks(uint32_t recipient, uint32_t event_id);
void remove_recipient_event_callback_by_id(uint32_t recipient, uint32_t callback_id);
