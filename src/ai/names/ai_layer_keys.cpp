/*
 * Builds the layer graph keys from the same list that numbers key_index, so index and key stay
 * paired.
 */
#include "ai/names/ai_layer_keys.h"

#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t state_graph_type = 85;
}

const resource_key ai_layer_keys[ai_layer::key_count] = {
#define AI_LAYER_KEY(name) resource_key(mash_name_hash(#name), state_graph_type),
#include "ai/names/ai_layer_keys.inc"
#undef AI_LAYER_KEY
};
