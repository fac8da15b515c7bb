/*
 * Hands out event values, either by filling the caller's string_hash or by reinterpreting the
 * stored word.
 */
#include "anim/als/definition/als_animation_event.h"

#include <cstring>

namespace als {

string_hash* animation_event::get_hash_value(string_hash* out) const {
  *out = string_hash();
  return out;
}

float animation_event_with_param::get_float_value() const {
  // Copies the bits and does not convert: 0x3F800000 gives 1.0, where a cast would give
  // 1065353216.0.
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

string_hash* animation_event_with_param::get_hash_value(string_hash* out) const {
  *out = string_hash(value);
  return out;
}

}  // namespace als
