/*
 * Keeps the id of one filed callback so that it can be removed later; an id of 0 means nothing is
 * filed.
 */
#include "entity/model/entity_base.h"
#include "entity/handles/entity_handle.h"
#include "entity/events/event_registry.h"

void event_callback_ref::add(uint32_t recipient, uint32_t event_id, event_callback_function fn, uint32_t data) {
  keld_base* object = entity_from_handle(recipient);
  if (object) {
    // Counting goes into this object's own count and the caller's data is ignored, so the object
    // must stay at its address until the callback is removed.
    if (fn == event_count_callback) data = reinterpret_cast<uint32_t>(&count);
    // An entity_base files the callback through its own method, other objects go straight to the
    // registry.
    if (object->is_entity_base())
      callback_id = static_cast<entity_base*>(object)->add_callback(event_id, fn, data, false);
    else
      callback_id = add_event_callback(event_id, recipient, fn, data, false);
  }
  count = 0;
}

void event_callback_ref::remove(uint32_t recipient, uint32_t event_id) {
  if (callback_id == 0) return;
  remove_event_callbacks(callback_id, event_id, recipient);
  callback_id = 0;
}

void event_callback_ref::add_unaddressed(uint32_t event_id, event_callback_function fn, uint32_t data) {
  if (fn == event_count_callback) data = reinterpret_cast<uint32_t>(&count);
  callback_id = add_event_callback(event_id, 0, fn, data, false);
}

void event_callback_ref::remove_unaddressed(uint32_t event_id) {
  if (callback_id == 0) return;
  remove_event_callbacks(callback_id, event_id, 0);
  callback_id = 0;
}
