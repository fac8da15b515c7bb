#pragma once
// The hero gets past an obstacle in his way (a car, a conglomerate, another
// actor) with a synchronised pair of animations: he plays
// "Obstacle_Hop_Sync" while the obstacle plays "Obstacle_Hop_React", each
// told what the other is and where the contact lies in the obstacle's
// frame. Once the animation allows an early exit a released jump takes him
// off; at the animation's navigation exit point the stick decides between
// landing and running on.

#include <cstdint>

#include "ai/framework/states/bases/anim_play_states.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"

class plr_loco_sync_obstacle_avoid_state : public sync_anim_state {
  MASH_CLASS(plr_loco_sync_obstacle_avoid_state, "plr_loco_sync_obstacle_avoid_state", sync_anim_state)

 public:
  plr_loco_sync_obstacle_avoid_state() : obstacle(0), pending_exit(NO_EXIT) {}

  // A loaded state holds no listener of this run.
  void post_unmash() override;
  void release_members() override;

  // The pair's activation (which takes the obstacle and starts the pair),
  // then the two listeners.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The pair ended, the obstacle handed to the player interface as the
  // held prop (its geometry kept out of his checks), the listeners off.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The obstacle taken from the hero's obstacle record, the parameters
  // written on both animation systems.
  void set_up() override { setup_partner(); }
  virtual void setup_partner();
  // The obstacle reacts, the hero hops.
  string_hash get_master_category() override;
  string_hash get_slave_category() override;
  entity_base* get_master_entity() override;
  entity_base* get_slave_entity() override;
  // The hop counts as done a few milliseconds before its last frame.
  bool is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) override;

  // Hero state 20, as the hop's.
  virtual void register_state_id();
  // A released jump is remembered; once the early exit has come it is
  // taken as RUN_GRIND.
  uint32_t check_jump();

  entity_handle obstacle;
  int32_t pending_exit;
  event_callback_ref early_exit_events;
  event_callback_ref nav_exit_events;
};
static_assert(sizeof(plr_loco_sync_obstacle_avoid_state) == 384);
