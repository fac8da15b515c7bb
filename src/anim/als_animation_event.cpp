/*
 * Supplies an event's value as a hash, zero for plain events.
 */
#include "anim/als_animation_event.h"

namespace als {

string_hash animation_event::get_param_hash() const { return string_hash(0u); }

string_hash animation_event_with_param::get_param_hash() const { return string_hash(value); }

}  // namespace als
