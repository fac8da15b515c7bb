#pragma once
// Two bases of the states that play an animation as the whole of their
// work: a synchronised pair (a master and a slave actor playing matching
// categories on one layer) and a single animation on the actor's own idle.
//
// TODO(ai): the synchronised activation (the partners' layers bound, the
// master and slave categories requested, the slave's AI made a slave of
// the master's while the slave-link hook says so), the pair kept aligned
// each frame, and the deactivation (the link ended while slave_linked is
// set); the single animation's request and its frame. Until the animation
// AI lands, both run their bases' steps; a synchronised state's subclass
// asks sync_layer_leaving for its end, and the single animation, which
// has nothing to play yet, ends on its first frame with EXIT_WITH_SUCCESS
// (a state that never ended would hold its actor for good).

#include <cstdint>

#include "ai/core/attack_enabled_state.h"
#include "ai/core/state_bases.h"

class als_inode;
class entity_base;

class sync_anim_state : public attack_enabled_state {
  MASH_CLASS(sync_anim_state, "sync_anim_state", attack_enabled_state)

 public:
  sync_anim_state() : slave_linked(0), pad_sync_{} {}

  // The base activation (which binds the state to its actor), then the
  // set-up hook, before anything is synchronised.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;

  // ---- hooks ----
  // What the activation prepares before anything is synchronised.
  virtual void set_up() {}
  // The master is the state's own actor; the slave none.
  virtual entity_base* get_master_entity();
  virtual entity_base* get_slave_entity() { return nullptr; }
  // The slave's AI is made a slave of the master's while the pair plays.
  virtual bool links_slave() { return false; }
  // The layer the pair plays on.
  virtual uint32_t get_sync_layer() { return 0; }
  // The node's "master_als_category" and "slave_als_category" (0 without).
  virtual string_hash get_master_category();
  virtual string_hash get_slave_category();

  // The layer is leaving (or not in) the category's state: the base passes
  // no looping limit and ignores the time.
  virtual bool is_layer_leaving(const als_inode* als, string_hash category, int32_t layer);
  // Whether the state ends once the pair's animation has played out; the
  // base plays on. TODO(ai): the synchronised frame asks it.
  virtual bool exit_on_anim_finished() { return false; }

  // The master's sync layer is leaving (or not in) the master category's
  // state; true without an ALS module.
  bool sync_layer_leaving();

  uint8_t slave_linked;  // the slave's AI follows the master's; ended at deactivation
  uint8_t pad_sync_[3];
};

class play_single_anim_state : public biped_idle_state {
  MASH_CLASS(play_single_anim_state, "play_single_anim_state", biped_idle_state)

 public:
  play_single_anim_state() {}

  // The base frame; 106 becomes EXIT_WITH_SUCCESS (nothing is played yet).
  uint32_t frame_advance(float dt) override;
};
