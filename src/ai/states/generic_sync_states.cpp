/*
 * Answers what the synchronised animation base asks of its subclass (partners, categories, layer,
 * exit options) from data in the basic module. Each query looks the module up again through
 * basic_module(), so a value changed between frames takes effect at the next query. The hop state
 * adds the release of both targets on exit. The move-to-attack step lasts no longer than one frame
 * of its own, and its deactivate() decides from the next node's class whether the prepared attack
 * chain survives.
 */
#include "ai/states/generic_sync_states.h"


#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/combat_idle_states.h"
#include "ai/states/cpu_combat_state.h"
#include "ai/states/state_module_report.h"
#include "ai/targets/ai_simple_target.h"
#include "core/locks/recursive_lock.h"
#include "resources/classes/mash_name_hash.h"


// ---- the synchronised animation ----

ai_basic_inode* generic_sync_anim_state::basic_module() const {
  ai_basic_inode* basic = ai_get_basic_inode(get_ai_core());
  // A missing module is reported and still returned as null, so callers test the result before
  // they use it.
  if (basic == nullptr)
    report_missing_state_module("generic_sync_anim_state", "ai_basic_inode");
  return basic;
}

void generic_sync_anim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  sync_anim_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
}

// A null animation module counts as leaving. Without a basic module both options are off, the same
// as with both flags clear.
bool generic_sync_anim_state::is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) {
  if (als == nullptr) return true;
  ai_basic_inode* basic = basic_module();
  const bool disallow_looping = basic != nullptr && basic->get_flag(flag_sync_anim_disallow_looping);
  const bool ignore_time = basic != nullptr && basic->get_flag(flag_sync_anim_ignore_time);
  return als->layer_leaving_state(category, layer, disallow_looping, ignore_time);
}

string_hash generic_sync_anim_state::category_param(uint32_t name) {
  uint32_t value = 0;
  bool found = false;
  if (ai_basic_inode* basic = basic_module()) basic->active_params().get_hash(&value, name, 0, &found);
  // The found flag decides, not the value: a 0 stored in the basic module still hides the core's
  // entry. A category set in the core alone is returned from there.
  if (!found)
    if (ai_core* core = get_ai_core()) core->params.get_hash(&value, name, 0, &found);
  return string_hash(found ? value : 0u);
}

string_hash generic_sync_anim_state::get_master_category() { return category_param(sync_master_category_param); }
string_hash generic_sync_anim_state::get_slave_category() { return category_param(sync_slave_category_param); }

uint32_t generic_sync_anim_state::get_sync_layer() {
  const ai_basic_inode* basic = basic_module();
  return basic != nullptr ? basic->behavior_request[4] : 0u;
}

entity_base* generic_sync_anim_state::slot_entity(uint32_t slot) { return basic_slot_entity(basic_module(), slot); }

entity_base* basic_slot_entity(ai_basic_inode* basic, uint32_t slot) {
  if (basic == nullptr) return nullptr;
  // A reference to the slot's own pointer, so that setting it to null below clears the slot and
  // not a local copy.
  ai_simple_target*& target = basic->target_slots[slot];
  if (target == nullptr) return nullptr;
  // The kind is read before the cast because the cast is valid for an entity target alone. Asking
  // for a partner can destroy its target, so keep no pointer to the target across this call.
  switch (target->get_kind()) {
    case ai_target_invalid:
      delete target;
      target = nullptr;
      return nullptr;
    case ai_target_entity:
      return static_cast<ai_simple_target_entity*>(target)->get_entity();
    default:
      return nullptr;
  }
}

entity_base* generic_sync_anim_state::get_master_entity() { return slot_entity(sync_master_slot); }
entity_base* generic_sync_anim_state::get_slave_entity() { return slot_entity(sync_slave_slot); }

bool generic_sync_anim_state::exit_on_anim_finished() {
  const ai_basic_inode* basic = basic_module();
  return basic != nullptr && const_cast<ai_basic_inode*>(basic)->get_flag(flag_exit_on_anim_finished);
}

void ai_obs_hop_sync_state::deactivate(const state_graph_node* next) {
  if (ai_basic_inode* basic = basic_module())
    for (uint32_t slot : {sync_slave_slot, sync_master_slot}) {
      // Deleting null does nothing, so an empty slot needs no test. Both slots are null before the
      // base deactivates, so it can't reach a deleted target through them.
      delete basic->target_slots[slot];
      basic->target_slots[slot] = nullptr;
    }
  generic_sync_anim_state::deactivate(next);
}

// ---- the step before the attack ----

void generic_move_to_attack_state::deactivate(const state_graph_node* next) {
  // A null next node gives 0, so ending without a follower discards the chain, just as leaving for
  // generic_combat_idle_state does.
  const uint32_t next_class = next != nullptr ? next->class_hash : 0;
  if (next_class != get_class_hash() && next_class != cpu_combat_state::mash_class_hash) {
    if (cpu_combat_inode* cpu = ai_cpu_combat_of(get_ai_core()))
      cpu->clear_attack_chain();
    else
      report_missing_state_module("generic_move_to_attack_state", "cpu_combat_inode");
  }
  biped_idle_state::deactivate(next);
}

uint32_t generic_move_to_attack_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  // Reached when the idle frame gives no exit; a transition's own code is returned above with the
  // locomotion left as it was.
  if (ai_core* core = get_ai_core()) core->stop_locomotion();
  return EXIT_WITH_FAILURE;
}

void generic_move_to_attack_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, combat_target_inode::mash_class_hash);
  string_hash_list_add_unique(list, cpu_combat_inode::mash_class_hash);
}

// ---- the zip request ----

bool state_zip_requested(enhanced_state* state) {
  // The route is tested first: a node that doesn't handle EXIT_WITH_ZIP gets false whatever layer
  // 0 plays.
  if (state == nullptr || !state->handles_exit_code(EXIT_WITH_ZIP, false)) return false;
  const als_inode* als = ai_core_als_of(state->get_ai_core());
  if (als == nullptr) return false;
  string_hash name;
  als->get_state_name(&name, 0);
  return name.value == mash_name_hash("Zip_Fly");
}

// ---- binding ----

void bind_combat_brain_state_classes() {
  bind_state_class<cpu_combat_state>();
  bind_state_class<generic_combat_idle_state>();
  bind_state_class<generic_noncombat_idle_state>();
  bind_state_class<generic_sync_anim_state>();
  bind_state_class<ai_obs_hop_sync_state>();
  bind_state_class<generic_move_to_attack_state>();
}
