/*
 * Supplies the base steps of two animation states: the synchronised one prepares itself and tests
 * its layer, the single one finishes at once. The layer test takes category, layer and check from
 * virtual methods, so a subclass can replace one alone.
 */
#include "ai/core/anim_play_states.h"

#include "ai/core/ai_core.h"
#include "ai/core/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/resources/state_graph.h"
#include "entity/actor/actor.h"

void sync_anim_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  // Cleared before the hook, so a value that a set_up override stores here survives activation.
  slave_linked = 0;
  set_up();
}

entity_base* sync_anim_state::get_master_entity() { return get_actor(); }

string_hash sync_anim_state::get_master_category() {
  static const string_hash name("master_als_category");
  return string_hash(node_hash(node, name.value));
}
string_hash sync_anim_state::get_slave_category() {
  static const string_hash name("slave_als_category");
  return string_hash(node_hash(node, name.value));
}

bool sync_anim_state::sync_layer_leaving() {
  const als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return true;
  return is_layer_leaving(als, get_master_category(), static_cast<int32_t>(get_sync_layer()));
}

bool sync_anim_state::is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) {
  return als == nullptr || als->layer_leaving_state(category, layer, false, true);
}

uint32_t play_single_anim_state::frame_advance(float dt) {
  const uint32_t r = biped_idle_state::frame_advance(dt);
  // An exit code from the idle base passes through unchanged; only a frame that would have
  // continued becomes success.
  return r == NO_EXIT ? uint32_t{EXIT_WITH_SUCCESS} : r;
}
