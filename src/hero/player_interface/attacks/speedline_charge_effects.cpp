/*
 * Each hash lives in a function-local static, so a caller running during another unit's static
 * initialisation still gets a computed value.
 */
#include "hero/player_interface/attacks/speedline_charge_effects.h"

#include "core/strings/string_hash.h"

uint32_t speedline_charge_small_hash() {
  static const uint32_t hash = compute_string_hash(speedline_charge_small_effect);
  return hash;
}

uint32_t speedline_charge_large_hash() {
  static const uint32_t hash = compute_string_hash(speedline_charge_large_effect);
  return hash;
}
