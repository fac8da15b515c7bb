#pragma once
// Two bases of the states that play an animation as the whole of their
// work: a synchronised pair (a master and a slave actor playing matching
// categories on one layer) and a single animation on the actor's own idle.
//
// A synchronised state locks the slave's animation controller to the
// master's, makes the partner's AI follow as a sync slave when the state
// says so, and asks both animation systems for their categories with one
// immediate update each. It ends when its own animation does and fails
// when the partner leaves his. Whatever ends it, the deactivation undoes
// the link and the partner's slave mode.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "entity/handles/entity_handle.h"

class als_inode;
class entity_base;

// Whether a synchronised animation has finished with the state: the layer
// has left it or is leaving it, as the pair's base test says, or it still
// plays the state with less than 0.00843333 s of it left. The base test
// alone would wait for that last sliver, a frame late for a partner who
// must act as the animation ends (true without an ALS module).
bool sync_anim_finished(const als_inode* als, string_hash state, int32_t layer);

class sync_anim_state : public attack_enabled_state {
  MASH_CLASS(sync_anim_state, "sync_anim_state", attack_enabled_state)

 public:
  sync_anim_state()
      : master_category(), slave_category(), sync_layer(0), slave_linked(0), pad_sync_{}, master(0), slave(0) {}

  // The base activation (which binds the state to its actor), the set-up
  // hook, then the pair: the partner made a slave, the controllers linked
  // and both animations started, when both actors have an animation system.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The partner's slave mode and the controller link undone; a layer other
  // than the base layer stopped on both actors.
  void deactivate(const state_graph_node* next) override;
  // The base frame's exit; else EXIT_WITH_SUCCESS once the own animation
  // has played out (when the state ends with it), EXIT_WITH_FAILURE when
  // the partner is not in his category nor asked into it, else 106.
  uint32_t frame_advance(float dt) override;
  // The animation module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // ---- hooks ----
  // Whether the layer is leaving (or not in) the category: the base passes
  // no looping limit and ignores the time.
  virtual bool is_layer_leaving(const als_inode* als, string_hash category, int32_t layer);
  // The node's "master_als_category" and "slave_als_category" (0 without).
  virtual string_hash get_master_category();
  virtual string_hash get_slave_category();
  // The layer the pair plays on.
  virtual uint32_t get_sync_layer() { return 0; }
  // The master is the state's own actor; the slave is the subclass's.
  virtual entity_base* get_master_entity();
  virtual entity_base* get_slave_entity() { return nullptr; }
  // Whether the partner's AI follows the state's actor as a sync slave.
  virtual bool links_slave() { return true; }
  // Asks both actors for their categories on the pair's layer, each with
  // one immediate update under its own animation system's lock.
  virtual void start_sync_animations(string_hash master_cat, string_hash slave_cat);
  // What the activation prepares before anything is synchronised.
  virtual void set_up() {}
  // Whether the state ends once its own animation has played out; otherwise
  // it follows the animation into the next state.
  virtual bool exit_on_anim_finished() { return true; }

  // A numbered float variable of the pair's layer, on the master and/or the
  // slave; the playback speed (never below 0) of both actors' animations
  // on that layer.
  void set_sync_float_param(uint32_t index, float value, bool on_master, bool on_slave);
  void set_sync_playback_speed(float value);

  // The master's sync layer is leaving (or not in) the master category's
  // state; true without an ALS module.
  bool sync_layer_leaving();

  string_hash master_category;  // requested on the master
  string_hash slave_category;   // requested on the slave
  int32_t sync_layer;           // the pair's layer, from get_sync_layer
  uint8_t slave_linked;         // the partner's AI follows; ended at deactivation
  uint8_t pad_sync_[3];
  entity_handle master;
  entity_handle slave;

 private:
  // The partner of the state's actor: the slave when the actor is the
  // master, else the master.
  entity_base* partner_of(entity_base* m, entity_base* s) const;
};

// Plays one animation state (the idle category, forced so an animation
// already playing restarts) and ends with EXIT_WITH_SUCCESS once the layer
// has left it.
class play_single_anim_state : public biped_idle_state {
  MASH_CLASS(play_single_anim_state, "play_single_anim_state", biped_idle_state)

 public:
  play_single_anim_state() {}

  // The idle frame's exit; else EXIT_WITH_SUCCESS when the idle layer has
  // left get_anim_state_name (a finished loop counts), else 106.
  uint32_t frame_advance(float dt) override;
  bool force_idle_request() const override { return true; }
  // The state whose end is awaited: the idle category.
  virtual string_hash get_anim_state_name() const;
};
