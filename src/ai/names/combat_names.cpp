/*
 * Expands one button list into three parallel tables in the order of the combat_button enum, and
 * defines the two graph keys for synchronised reactions.
 */
#include "ai/names/combat_names.h"

#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t state_graph_type = 85;
}

// Begin and end texts are separate list entries because an end name cannot always be derived from
// the button's name.
const uint32_t combat_button_begin_names[combat_button::count] = {
#define COMBAT_BUTTON(name, begin, end) mash_name_hash(begin),
#include "ai/names/combat_buttons.inc"
#undef COMBAT_BUTTON
};
const uint32_t combat_button_end_names[combat_button::count] = {
#define COMBAT_BUTTON(name, begin, end) mash_name_hash(end),
#include "ai/names/combat_buttons.inc"
#undef COMBAT_BUTTON
};
const char* const combat_button_texts[combat_button::count] = {
#define COMBAT_BUTTON(name, begin, end) #name,
#include "ai/names/combat_buttons.inc"
#undef COMBAT_BUTTON
};

const resource_key sync_combat_react_key(mash_name_hash("sync_combat_react"), state_graph_type);
const resource_key sync_controlled_combat_react_key(mash_name_hash("sync_controlled_combat_react"), state_graph_type);
