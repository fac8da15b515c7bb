#pragma once
// Small states that graphs use around fights: a synchronised animation
// whose partners, categories, layer and options a behaviour script set up
// in the basic module; the same for hopping an obstacle together with it,
// which lets go of its partners when it ends; and the step between combat
// idle and the attack, which fails at once and discards the brain's
// prepared chain unless the attack itself follows.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "core/strings/string_hash.h"

class ai_basic_inode;
class als_inode;
class entity_base;
class enhanced_state;

// The basic module's slots of the pair and its two category parameters,
// written by the behaviour commands.
inline constexpr uint32_t sync_master_slot = 8;
inline constexpr uint32_t sync_slave_slot = 9;
inline constexpr uint32_t sync_master_category_param = 0xAE6D5529u;
inline constexpr uint32_t sync_slave_category_param = 0xDA0B6138u;
// The AI flags (dictionary indices) of the synchronised animation.
inline constexpr int32_t flag_sync_anim_disallow_looping = 3;
inline constexpr int32_t flag_sync_anim_ignore_time = 4;
inline constexpr int32_t flag_exit_on_anim_finished = 388;

class generic_sync_anim_state : public sync_anim_state {
  MASH_CLASS(generic_sync_anim_state, "generic_sync_anim_state", sync_anim_state)

 public:
  generic_sync_anim_state() {}

  // The animation module and the basic module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The layer test with the two options from the AI flags.
  bool is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) override;
  // The basic module's category parameter, else the core's; the empty hash
  // without either.
  string_hash get_master_category() override;
  string_hash get_slave_category() override;
  // The basic module's desired animation layer.
  uint32_t get_sync_layer() override;
  // The entity of the target in the basic module's slot; an invalid target
  // is destroyed and its slot cleared; null for any other kind.
  entity_base* get_master_entity() override;
  entity_base* get_slave_entity() override;
  bool exit_on_anim_finished() override;

 protected:
  ai_basic_inode* basic_module() const;
  entity_base* slot_entity(uint32_t slot);
  string_hash category_param(uint32_t name);
};

class ai_obs_hop_sync_state : public generic_sync_anim_state {
  MASH_CLASS(ai_obs_hop_sync_state, "ai_obs_hop_sync_state", generic_sync_anim_state)

 public:
  ai_obs_hop_sync_state() {}

  // Destroys the slave's and then the master's target (each hop needs
  // fresh ones), then the synchronised deactivation.
  void deactivate(const state_graph_node* next) override;
};

class generic_move_to_attack_state : public biped_idle_state {
  MASH_CLASS(generic_move_to_attack_state, "generic_move_to_attack_state", biped_idle_state)

 public:
  generic_move_to_attack_state() {}

  // Unless the next node runs this class or "cpu_combat_state", the brain's
  // chain is discarded; then the idle deactivation.
  void deactivate(const state_graph_node* next) override;
  // The idle frame's exit, else the locomotion stopped and EXIT_WITH_FAILURE:
  // subclasses and the node's exits do the work.
  uint32_t frame_advance(float dt) override;
  // As the combat idle state's: animation, combat target and brain.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// The entity of an entity target in one of the basic module's slots; an
// invalid target there is destroyed and its slot cleared; null for any other
// kind, an empty slot or no module.
entity_base* basic_slot_entity(ai_basic_inode* basic, uint32_t slot);

// The zip request of falls and of the slim idle: the node routes EXIT_WITH_ZIP
// and the actor's animation layer 0 plays "Zip_Fly".
bool state_zip_requested(enhanced_state* state);

// Binds the combat brain's states to the class registry and the state
// factory. Runs at world start-up with the other AI state classes.
void bind_combat_brain_state_classes();
