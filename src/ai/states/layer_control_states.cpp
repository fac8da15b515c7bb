#include "ai/states/layer_control_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/data/state_graph.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

// ---- waiting for a layer ----

resource_key* wait_for_layer_state::get_layer_key(resource_key* out) const {
  return node_layer_key(node, mash_name_hash("layer_to_wait_for"), out);
}

void wait_for_layer_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  get_layer_key(&layer);
}

uint32_t wait_for_layer_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (find_child_machine(machine, layer) != nullptr) return code;
  return ended_layer_exit_code(*this, layer);
}

void wait_for_layer_state::collect_required_layers(std::vector<resource_key>& list) {
  resource_key key;
  get_layer_key(&key);
  if (key.name != 0) resource_key_list_add_unique(list, key);
}

// ---- raising an event ----

void raise_event_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  uint32_t event = mash_name_hash("ANIM_ACTION");
  if (node != nullptr) node->params.get_hash(&event, mash_name_hash("event_to_raise"), event, nullptr);
  // The event's callbacks run at once, before the state's first frame.
  if (actor* a = get_actor()) a->raise_event(event);
}

uint32_t raise_event_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  return code == NO_EXIT ? uint32_t{EXIT_WITH_SUCCESS} : code;
}

// ---- waiting for the movement ----

uint32_t generic_wait_for_movement_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  const ai_core* core = get_ai_core();
  if (core == nullptr) return NO_EXIT;
  if (core->locomotion_result == EXIT_WITH_SUCCESS) return EXIT_WITH_SUCCESS;
  if (core->locomotion_result == EXIT_WITH_FAILURE) return EXIT_WITH_FAILURE;
  // A new core's result is 1 (no goto runs, so its first request starts
  // one): a wait entered before any goto answers success.
  return NO_EXIT;  // a goto still runs
}

void bind_layer_control_state_classes() {
  bind_state_class<wait_for_layer_state>();
  bind_state_class<raise_event_state>();
  bind_state_class<generic_wait_for_movement_state>();
}
