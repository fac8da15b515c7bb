/*
 * Registers the six shared reaction states with the class registry and the state factory in one
 * call, made from bind_ai_state_classes during its larger pass.
 */
#include "ai/framework/states/bases/reaction_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/states/state_factory.h"

void bind_reaction_state_classes() {
  bind_state_class<death_state>();
  bind_state_class<wounded_state>();
  bind_state_class<exploded_state>();
  bind_state_class<wall_splat_state>();
  bind_state_class<stun_state>();
  bind_state_class<synced_controlled_idle_state>();
}
