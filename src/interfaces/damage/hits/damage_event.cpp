/*
 * Resets an unpacked damage event's description and finds it behind a plain event pointer.
 */
#include "interfaces/damage/hits/damage_event.h"

void damage_event::post_unmash() {
  event::post_unmash();
  info.init();
}

damage_info* damage_event_info(event* e) {
  // The class check must come before the downcast below.
  if (e == nullptr || !e->is_a(damage_event::mash_class_hash)) return nullptr;
  return &static_cast<damage_event*>(e)->info;
}
