#pragma once
// The shared carry states: a carrier picks an actor up in a synchronised
// animation with it, puts it down (throwing it when the carrier is in the
// air), and picks up or puts down a manipulable object. Each takes its
// target from the carrier's carry module (kind 15): the pending actor or the
// pending object. Each keeps a byte that lets a subclass break out of the
// carry animation into a dodge; the put-down states allow it unless the
// carrier is standing on ground.
//
// The carrying itself is the carry module's (ai/civilian/carry): a pick-up
// attaches at its end (an interrupted one attaches nothing), a put-down
// detaches at its start and throws at its end when the carrier is airborne.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class web_pull;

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
  // Takes the carry module's pending actor (and clears it): the partner,
  // who hears "BEGIN_PICK_UP"; the two animation systems hooked each to
  // the other; the partner's "carry_type" copied to the carrier's module.
  void set_up() override;
  entity_base* get_slave_entity() override;
  bool links_slave() override { return true; }
  // The sync frame's code; its 106 becomes EXIT_WITH_SUCCESS once the sync
  // layer leaves the pick-up.
  uint32_t frame_advance(float dt) override;
  // A partner still there is picked up (without enslaving: the sync
  // animation made it a slave) and the slave link is kept for the carry;
  // then the sync deactivation.
  void deactivate(const state_graph_node* next) override;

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
  // The sync activation; the slave link the pick-up made ends with this
  // state; the carry layer reset on the partner (and on the carrier when it
  // carries nobody else); the dodge byte and `thrown` from the footing.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Takes the carry module's pending actor (and clears it): the partner,
  // who hears "BEGIN_PUT_DOWN" and is put down without release (the
  // carrier's first carried actor when the partner has no carry module).
  void set_up() override;
  entity_base* get_slave_entity() override;
  // The put-down's animation makes no slave of its partner.
  bool links_slave() override { return false; }
  // The sync deactivation; the partner hears "PUT_DOWN"; thrown, it is
  // stood upright and leaves 30 degrees above the carrier's forward axis.
  void deactivate(const state_graph_node* next) override;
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
  pick_up_obj_state() : object(0), pull(nullptr), dodge_allowed(0), pad_carry_{} {}
  ~pick_up_obj_state() override;

  void post_unmash() override;
  void release_members() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The idle activation, then begin.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // With a pending object (taken off the module): a web pull from the
  // carrier's hand to it; it hears "BEGIN_PICK_UP" and stops colliding.
  virtual void begin();
  // The single-animation frame, then the web pull's.
  uint32_t frame_advance(float dt) override;
  // An object still there is carried (when it is a manipulable object) and
  // fixed to the spine; the web pull goes; then the base's.
  void deactivate(const state_graph_node* next) override;

  entity_handle object;  // the object's entity (0: none)
  web_pull* pull;        // from the hand to the object; null when none
  uint8_t dodge_allowed;  // never set by the shared state
  uint8_t pad_carry_[3];
};

class put_down_obj_state : public play_single_anim_state {
  MASH_CLASS(put_down_obj_state, "put_down_obj_state", play_single_anim_state)

 public:
  put_down_obj_state() : object(0), dodge_allowed(0), pad_carry_{} {}

  void post_unmash() override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The idle activation, then begin and the dodge byte from the carrier's
  // footing.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // With a pending object: it hears "BEGIN_PUT_DOWN", leaves the carried
  // objects and is placed (thrown to the drop target or let fall).
  virtual void begin();
  // The base's, then "PUT_DOWN" on the object.
  void deactivate(const state_graph_node* next) override;

  entity_handle object;  // the object's entity (0: none)
  uint8_t dodge_allowed;
  uint8_t pad_carry_[3];
};

// The velocity a put-down partner is thrown with by an airborne carrier:
// 0.8 of the carrier's velocity plus 15 m/s at 30 degrees above its forward
// axis (sine and cosine from the polynomial cosine).
vector3d carry_throw_velocity(const vector3d& carrier_velocity, const vector3d& up, const vector3d& forward);

// Binds the four classes, their two bases and the carry module to the class
// registry and the state factory (the AI's binding, at world start-up).
void bind_carry_state_classes();
