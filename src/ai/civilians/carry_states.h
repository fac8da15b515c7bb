#pragma once
// The shared carry states: a carrier picks an actor up in a synchronised
// animation with it, puts it down (throwing it when the carrier is in the
// air), and picks up or puts down a manipulable object. Each takes its
// target from the carrier's carry module (kind 15): the pending actor or the
// pending object. Each keeps a byte that lets a subclass break out of the
// carry animation into a dodge; the put-down states allow it unless the
// carrier is standing on ground.
//
// TODO(ai): the carry animation AI completes these in place: the pick-up's
// partner link and "carry_type" copy, the attach at the end of a pick-up and
// the detach and throw of a put-down, the object's web pull and its
// placement, the "BEGIN_PICK_UP" / "BEGIN_PUT_DOWN" / "PUT_DOWN" events and
// the web pull's update. Until then the set-ups take the pending target off
// the carry module and the frames end as their animations' ends say.

#include <cstdint>
#include <vector>

#include "ai/core/anim_play_states.h"
#include "entity/handles/entity_handle.h"

class entity_base;

// The dodge byte of a put-down: allowed unless the carrier stands on ground
// (bit 1 of its standing flag word); a carrier without a standing
// interface counts as airborne.
bool carry_put_down_allows_dodge(const entity_base* carrier);

class pick_up_ai_state : public sync_anim_state {
  MASH_CLASS(pick_up_ai_state, "pick_up_ai_state", sync_anim_state)

 public:
  pick_up_ai_state() : partner(0), dodge_allowed(0), pad_carry_{} {}

  void post_unmash() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // Takes the carry module's pending actor (and clears it): the partner.
  void set_up() override;
  entity_base* get_slave_entity() override;
  bool links_slave() override { return true; }
  // The sync frame's code; its 106 becomes EXIT_WITH_SUCCESS once the sync
  // layer leaves the pick-up.
  uint32_t frame_advance(float dt) override;

  entity_handle partner;  // the actor picked up (0: none)
  uint8_t dodge_allowed;  // never set by the shared state
  uint8_t pad_carry_[3];
};

class put_down_ai_state : public sync_anim_state {
  MASH_CLASS(put_down_ai_state, "put_down_ai_state", sync_anim_state)

 public:
  put_down_ai_state() : partner(0), thrown(0), dodge_allowed(0), pad_carry_{} {}

  void post_unmash() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The sync activation, then the dodge byte and `thrown` from the
  // carrier's footing.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Takes the carry module's pending actor (and clears it): the partner.
  void set_up() override;
  entity_base* get_slave_entity() override;
  // `thrown` again from the footing; the sync frame's code, final when it
  // is SUCCESS or FAILURE, or 106 once the sync layer leaves the put-down:
  // then EXIT_WITH_JUMP when thrown, else EXIT_WITH_LAND.
  uint32_t frame_advance(float dt) override;

  entity_handle partner;  // the actor put down (0: none)
  uint8_t thrown;         // the carrier is not standing on ground
  uint8_t dodge_allowed;
  uint8_t pad_carry_[2];
};

class pick_up_obj_state : public play_single_anim_state {
  MASH_CLASS(pick_up_obj_state, "pick_up_obj_state", play_single_anim_state)

 public:
  pick_up_obj_state() : object(0), web_pull(nullptr), dodge_allowed(0), pad_carry_{} {}

  void post_unmash() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The idle activation, then the carry module's pending object taken (and
  // cleared).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;

  entity_handle object;  // the object's entity (0: none)
  void* web_pull;        // TODO(ai): the web pull from the hand to the object; null
  uint8_t dodge_allowed;  // never set by the shared state
  uint8_t pad_carry_[3];
};

class put_down_obj_state : public play_single_anim_state {
  MASH_CLASS(put_down_obj_state, "put_down_obj_state", play_single_anim_state)

 public:
  put_down_obj_state() : object(0), dodge_allowed(0), pad_carry_{} {}

  void post_unmash() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The idle activation, then the pending object's entity noted and the
  // dodge byte from the carrier's footing.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;

  entity_handle object;  // the object's entity (0: none)
  uint8_t dodge_allowed;
  uint8_t pad_carry_[3];
};

// Binds the four classes and their two bases to the class registry and the
// state factory (the AI's binding, at world start-up).
void bind_carry_state_classes();
