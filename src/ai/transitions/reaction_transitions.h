#pragma once
// The default transitions that end a state when its actor is hit, should
// dodge or block, is stunned or dies. The damaged one is the one that
// records the hit: it listens to the actor's "DAMAGED" event from its
// evaluate to its detach, and when it fires it keeps the damage in the
// damage interface (the kept damage the reaction states read on
// activation).

#include <cstdint>

#include "ai/framework/states/default_state_transition.h"
#include "entity/events/event_registry.h"
#include "interfaces/damage/hits/damage_info.h"

class damage_interface;
class cpu_combat_inode;
class event;
class player_interface;

class damaged_default_state_trans : public default_state_transition {
  MASH_CLASS(damaged_default_state_trans, "damaged_default_state_trans", default_state_transition)

 public:
  damaged_default_state_trans() : damage(nullptr), listener(), info() {}
  ~damaged_default_state_trans() override;

  // The callback, the description and the damage interface are not data.
  void post_unmash() override;
  // Binds the damage interface and starts listening to "DAMAGED" on the
  // actor: the hero's callback for an actor with a player interface, else
  // the AI's. Kept whenever the actor has a damage interface.
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return damage != nullptr; }
  // Stops listening.
  void detach(enhanced_state* state) override;
  // By the reaction kind of the stored hit: 2 and 6 none, 4 an explosion
  // (19, or 18 when the actor carries something, may not explode or the
  // state has no exploded route), 3 a graded hit (18 or, against a wall
  // behind the actor, 69; none at a hit react level of -1 or below), any
  // other 18; a code the state does not route is none.
  uint32_t get_exit_code(enhanced_state* state) override;
  // Takes every hit counted since the last poll at once; with hit
  // reactions enabled the last one becomes the kept damage and it fires.
  bool condition(enhanced_state* state, float dt) override;

  // The callbacks (data: the transition). An AI actor counts damage events
  // with a hit react level above -1; the hero counts every event under the
  // name except damage at or below his interface's threshold.
  static void on_damaged(event* e, uint32_t recipient, uint32_t data);
  static void on_hero_damaged(event* e, uint32_t recipient, uint32_t data);

  // Whether a graded hit pushes the upright, standing, unragdolled actor
  // into a wall within 2 units that faces the push (and the state and the
  // actor's animation can play the splat).
  bool wall_splat_test(enhanced_state* state) const;

  damage_interface* damage;
  // callback_id: the "DAMAGED" callback (0: none); count: the hits counted
  // since the last poll.
  event_callback_ref listener;
  damage_info info;  // the most recent event's (defaults for a non-damage event)

 private:
  void stop_listening();
  uint32_t listened_actor_ = 0;  // the handle the callback is registered on
};
static_assert(offsetof(damaged_default_state_trans, damage) == 8);
static_assert(offsetof(damaged_default_state_trans, listener) == 12);
static_assert(offsetof(damaged_default_state_trans, info) == 20);

// Combat module (kind 3) or player interface: kept when either exists and
// the state routes the code (dodge 84, block 85). The player's request
// comes first, then the combat module's defence chain.
#define RUVADE_DEFENCE_TRANSITION(X)                            \
  class X : public default_state_transition {                   \
    MASH_CLASS(X, #X, default_state_transition)                 \
                                                                \
   public:                                                      \
    X() : combat(nullptr), player(nullptr) {}                   \
    bool evaluate(enhanced_state* state) override;              \
    bool applies_to(enhanced_state* state) override;            \
    uint32_t get_exit_code(enhanced_state* state) override;     \
    bool condition(enhanced_state* state, float dt) override;   \
    cpu_combat_inode* combat;                                   \
    player_interface* player;                                   \
  };
RUVADE_DEFENCE_TRANSITION(dodge_default_state_trans)
RUVADE_DEFENCE_TRANSITION(block_default_state_trans)
#undef RUVADE_DEFENCE_TRANSITION

// Damage interface: kept when it exists and the state routes the code.
// Stunned fires while the interface reports the stun and the actor is on
// the ground without its ragdoll; death at 0 hit points or fewer.
#define RUVADE_DAMAGE_TRANSITION(X)                             \
  class X : public default_state_transition {                   \
    MASH_CLASS(X, #X, default_state_transition)                 \
                                                                \
   public:                                                      \
    X() : binding(nullptr) {}                                   \
    bool evaluate(enhanced_state* state) override;              \
    bool applies_to(enhanced_state* state) override;            \
    uint32_t get_exit_code(enhanced_state* state) override;     \
    bool condition(enhanced_state* state, float dt) override;   \
    damage_interface* binding;                                  \
  };
RUVADE_DAMAGE_TRANSITION(stunned_default_state_trans)
RUVADE_DAMAGE_TRANSITION(death_default_state_trans)
#undef RUVADE_DAMAGE_TRANSITION
