#pragma once
// The hero riding the large ally under the control of the ally's puppet
// module (kind 9). The state drives the combat move machinery itself: the
// moves are the ones the animation state named by the puppet's
// "als_category" enters, not the hero's controls, and the move targets the
// puppet's "interact_slave". The ride lasts while the puppet's
// "start_brombo_ride" is set; deactivation clears it whatever ended the
// ride and puts the hero back in "idle_walk_run".
//
// The hero combat state's own activation, frame and deactivation (his
// attack taking, his exits) are skipped: only the shared combat state's
// activation and deactivation run.

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "hero/states/combat/plr_combat_state.h"

class info_node;

// A member with its own load and release steps, which have nothing to do.
struct brombo_ride_member {
  void unmash() {}
  void init() {}
  void release() {}
  uint32_t reserved;
};

class brombo_ride_state : public plr_combat_state {
  MASH_CLASS(brombo_ride_state, "brombo_ride_state", plr_combat_state)

 public:
  brombo_ride_state() : puppet(nullptr), ride{}, interact_slave(0), interact_master(0) {}

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The shared combat activation; the puppet, its master and slave; the
  // slave the only target; with the ride on, the puppet's animation state
  // entered at once and, when the layer entered a move, that move begun.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The move ended and its targets released, the ride cleared on the
  // puppet, "idle_walk_run" at once, the shared combat deactivation.
  void deactivate(const state_graph_node* next) override;
  // The base frame's exit; while the ride is on, the move advanced (its hit
  // landed once, its push), a move the layer entered begun, its arguments
  // and the four ALS updates. FAILURE without a puppet; SUCCESS once the
  // ride is off and nothing else ended the state.
  uint32_t frame_advance(float dt) override;

  // The puppet's "start_brombo_ride" is set (false without a puppet).
  bool ride_on() const;

  info_node* puppet;  // the actor's puppet module, or null; not owned
  brombo_ride_member ride;
  entity_handle interact_slave;
  entity_handle interact_master;

 private:
  // Begins the move the layer has just entered, on the ride's targets.
  void begin_entered_move(const combo_move_data* move);
  // The move's hit, once, when the layer's clip passes its "ATTACK", and
  // its push.
  void advance_move(const combo_move_data* move);
};
