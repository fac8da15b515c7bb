#pragma once
// The hero's reactions to being hit: dead, wounded (a hit reaction), stunned
// and exploded (thrown by a blast). The shared reaction states play the
// reaction; these add the hero's bookkeeping (his hero state id, gravity,
// standing flags, who hit him), the walls (a hero hit on a wall is held
// there and may crawl back onto it) and his ways out of a reaction once it
// has run long enough.

#include <cstdint>

#include "ai/framework/states/bases/reaction_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "entity/events/event_registry.h"

class game_control;

class plr_death_state : public death_state {
  MASH_CLASS(plr_death_state, "plr_death_state", death_state)

 public:
  plr_death_state() {}

  // The base's activation, hero state id 25, and, while the hero's AI is
  // inside a water box, the standing interface's swimming flag (0x200) set.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base's deactivation; the swimming flag cleared.
  void deactivate(const state_graph_node* next) override;
  virtual void register_state_id(actor* hero);
};

class plr_wounded_state : public wounded_state {
  MASH_CLASS(plr_wounded_state, "plr_wounded_state", wounded_state)

 public:
  plr_wounded_state() : wall_reaction(0), pad_wounded_{} {}

  // The base's activation; the last hit told to the hero; hero state id 26;
  // a hit taken on a wall (by the state he came from and his up axis)
  // holds him there without gravity.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base's exit (on a wall: the stick-to-wall request, or the crawl
  // back onto it); without one, once the animation's "attack_recover_time"
  // has passed, the hero's own ways out in their order.
  uint32_t frame_advance(float dt) override;

  virtual void register_state_id(actor* hero);
  // EXIT_WITH_TRANSITION when the hero is 2 units or more from the surface
  // point the interface keeps, else EXIT_WITH_CRAWL.
  virtual uint32_t wall_recovery_exit();

  // The ways out once the reaction has run long enough (NO_EXIT: none).
  uint32_t choose_exit(float dt, float recover_time);

  uint8_t wall_reaction;  // the reaction started on a wall: he is held there
  uint8_t pad_wounded_[3];
};

class plr_stun_state : public stun_state {
  MASH_CLASS(plr_stun_state, "plr_stun_state", stun_state)

 public:
  plr_stun_state();

  // The base's step; the ANIM_ACTION holder is not data.
  void post_unmash() override;
  // The holder's callback removed (a state torn down while active leaves
  // no callback behind), then the base's.
  void release_members() override;

  // The base's activation; where he stood and whether gravity pulled him
  // kept; hero state id 26 when he stood, else 4; ANIM_ACTION counted; the
  // animation's "no_gravity" switches gravity off.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The idle family's deactivation, the holder removed, gravity as it was
  // at entry.
  void deactivate(const state_graph_node* next) override;
  // The base's exit; without one a stun begun in the air lands
  // (EXIT_WITH_LAND), a dead hero dies, and an immediate early exit of the
  // animation ends the stun. Gravity comes back once ANIM_ACTION has come.
  uint32_t frame_advance(float dt) override;
  // The base's parameters, then his facing and his desired speed.
  void update_movement_params(als_inode* als) override;

  // RECOVER, when the graph routes EXIT_WITH_RECOVER (the argument is not
  // read).
  virtual void bind_recover_control(uint32_t unused);
  virtual void register_state_id(actor* hero);

  uint8_t was_standing;    // the standing interface's standing flag at entry
  uint8_t gravity_was_on;  // the physical interface's gravity flag at entry
  uint8_t pad_stun_[2];
  event_callback_ref anim_action_events;  // its count: ANIM_ACTION events of this stun
  game_control* recover_control;
};

class plr_exploded_state : public exploded_state {
  MASH_CLASS(plr_exploded_state, "plr_exploded_state", exploded_state)

 public:
  plr_exploded_state();

  // The base's step; the press credit starts empty.
  void post_unmash() override;

  // The base's activation, hero state id 27, the controls bound, no
  // presses; from a crawl or a wall sprint his position becomes the
  // recovery aim, from a swing (or an attack begun on a swing) he is stood
  // upright under world gravity.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Counts RECOVER presses (each adds a second of credit, which runs down),
  // then the base's frame; a dodge request wins over whatever it answers.
  uint32_t frame_advance(float dt) override;

  // The fall's recovery tests, passed early by the presses: the landing
  // ends after six presses, the recovery before landing after one, and
  // either once the credit reaches 2.5 s.
  bool is_landing_done(float dt) override;
  bool should_recover(float dt) override;

  // RECOVER when the graph routes EXIT_WITH_RECOVER, and whether it routes
  // EXIT_WITH_DODGE (the argument is not read).
  virtual void bind_controls(uint32_t unused);
  virtual void register_state_id(actor* hero);

  game_control* recover_control;  // null: the graph routes no recovery
  int32_t recovery_presses;
  float recovery_credit;  // seconds; runs down with time, never below 0
  uint8_t dodge_allowed;
  uint8_t pad_exploded_[3];
};
