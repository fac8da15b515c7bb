#pragma once
// The state graphs the AI layer modules run, as resource keys of the
// state-graph type; the last one is the graph an AI core pushes while its
// AI is disabled.

#include <cstdint>

#include "resources/resource_key.h"

namespace ai_layer {
enum key_index : uint32_t {
#define AI_LAYER_KEY(name) name,
#include "ai/names/ai_layer_keys.inc"
#undef AI_LAYER_KEY
  key_count,
};
}  // namespace ai_layer
static_assert(ai_layer::key_count == 22);

// By key_index: ai_layer_keys[ai_layer::biped_layer] names "biped_layer".
extern const resource_key ai_layer_keys[ai_layer::key_count];
