#pragma once
// The combat code's numbered names: the combat-button events and the state
// graphs pushed for synchronised reactions.

#include <cstdint>

#include "resources/resource_key.h"

namespace combat_button {
enum id : uint32_t {
#define COMBAT_BUTTON(name, begin, end) name,
#include "ai/names/combat_buttons.inc"
#undef COMBAT_BUTTON
  count,
};
}  // namespace combat_button
static_assert(combat_button::count == 38);

// Hashes by button: "<button>_button_begin" and "<button>_button_end"; the
// four boost buttons end with "ba_" in place of "boost_"
// ("ba_power_attack_button_end") but begin with the full name.
extern const uint32_t combat_button_begin_names[combat_button::count];
extern const uint32_t combat_button_end_names[combat_button::count];
extern const char* const combat_button_texts[combat_button::count];

extern const resource_key sync_combat_react_key;
extern const resource_key sync_controlled_combat_react_key;
