/*
 * Forwards each step to enhanced_state and adds the update_attack hook to the frame.
 */
#include "ai/core/attack_enabled_state.h"

attack_enabled_state::attack_enabled_state() : attack_flags{}, pad_attack_{} {}

void attack_enabled_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
}

void attack_enabled_state::deactivate(const state_graph_node* next) { enhanced_state::deactivate(next); }

uint32_t attack_enabled_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  // An exit from the base skips update_attack, so an override runs only on frames the base wants
  // to continue.
  if (code != NO_EXIT) return code;
  update_attack(dt);
  return NO_EXIT;
}

void attack_enabled_state::unmash(mash_info& info, void* owner, uint32_t section) {
  enhanced_state::unmash(info, owner, section);
}
