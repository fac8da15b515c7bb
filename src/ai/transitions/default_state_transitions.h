#pragma once
// The default transition classes. A binding is a module of the actor's
// ai_core (by kind) or an interface of the actor, looked up at evaluation and
// null when the actor has none. The reaction transitions (hit, dodge, block,
// stun, death) are in reaction_transitions.h.

#include <cstdint>

#include "ai/framework/states/default_state_transition.h"
#include "ai/transitions/reaction_transitions.h"
#include "core/time/countdown_timer.h"

class entity_base;
class generic_interface;
class info_node;
class standing_interface;
class actor;
struct ai_core;

// How deep water must be below its surface at the actor for the swim
// transition.
inline constexpr float swim_depth = 1.48f;

// An entity whose up axis has a vertical part above 0.7 (the identity's for
// an entity without a transform; false for null).
bool entity_is_upright(const entity_base* e);

// A transition with one binding (a module of the core or an interface of
// the actor), looked up by evaluate; applies_to, detach, the exit code and
// the condition are each class's own (default_state_transitions.cpp).
#define RUVADE_BOUND_TRANSITION(X, BINDING)                     \
  class X : public default_state_transition {                   \
    MASH_CLASS(X, #X, default_state_transition)                 \
                                                                \
   public:                                                      \
    X() : binding(nullptr) {}                                   \
    bool evaluate(enhanced_state* state) override;              \
    bool applies_to(enhanced_state* state) override;            \
    void detach(enhanced_state* state) override;                \
    uint32_t get_exit_code(enhanced_state* state) override;     \
    bool condition(enhanced_state* state, float dt) override;   \
    BINDING* binding;                                           \
  };

// Kept while the module exists: the rope of the rappel module (kind 25;
// "should_fire_rope" fires and is cleared), the puppet module's switch
// (kind 9; a "switch_state" the running base machine reaches, else
// "AI_PUPPET_FAILURE" and the request cleared) and its ride request
// ("start_brombo_ride", left set), the reset requests of the crawl (kind 19)
// and hybrid (kind 33) layers.
RUVADE_BOUND_TRANSITION(rappel_default_state_trans, info_node)
RUVADE_BOUND_TRANSITION(puppet_default_state_trans, info_node)
RUVADE_BOUND_TRANSITION(brombo_ride_state_trans, info_node)
RUVADE_BOUND_TRANSITION(crawl_reset_default_state_trans, info_node)
RUVADE_BOUND_TRANSITION(hybrid_reset_default_state_trans, info_node)
// Kept with the combat module (kind 3) when the state handles an attack;
// kept with the car module (kind 7) when the state handles entering,
// exiting or driving a car.
RUVADE_BOUND_TRANSITION(cpu_combat_default_state_trans, info_node)
RUVADE_BOUND_TRANSITION(car_default_state_trans, info_node)
// Bound to the player interface, kept while it exists: a pending strength
// test, slingshot point or agility test (the two tests are cleared on
// detach).
RUVADE_BOUND_TRANSITION(strength_test_default_state_trans, generic_interface)
RUVADE_BOUND_TRANSITION(slingshot_point_default_state_trans, generic_interface)
RUVADE_BOUND_TRANSITION(agility_test_default_state_trans, generic_interface)
// Bound to the damage interface, kept when the state handles the code; it
// never fires.
RUVADE_BOUND_TRANSITION(web_tie_default_state_trans, generic_interface)
#undef RUVADE_BOUND_TRANSITION

class fear_default_state_trans : public default_state_transition {
  MASH_CLASS(fear_default_state_trans, "fear_default_state_trans", default_state_transition)

 public:
  fear_default_state_trans()
      : fear(nullptr), flee_wanted(0), cower_wanted(0), handles_flee(0), handles_cower(0) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  bool condition(enhanced_state* state, float dt) override;
  info_node* fear;  // kind 20
  uint8_t flee_wanted;
  uint8_t cower_wanted;
  uint8_t handles_flee;
  uint8_t handles_cower;
};

class civilian_default_state_trans : public default_state_transition {
  MASH_CLASS(civilian_default_state_trans, "civilian_default_state_trans", default_state_transition)

 public:
  civilian_default_state_trans()
      : civilian(nullptr),
        wander(nullptr),
        fear(nullptr),
        pending(106),
        handles_dodge_car(0),
        handles_wander(0),
        handles_backup(0),
        handles_manual(0) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return civilian != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override { return pending; }
  bool condition(enhanced_state* state, float dt) override;
  info_node* civilian;  // kind 17
  info_node* wander;    // kind 8
  info_node* fear;      // kind 20
  uint32_t pending;
  uint8_t handles_dodge_car;
  uint8_t handles_wander;
  uint8_t handles_backup;
  uint8_t handles_manual;
};

// ---- without bindings ----

class surprise_default_state_trans : public default_state_transition {
  MASH_CLASS(surprise_default_state_trans, "surprise_default_state_trans", default_state_transition)

 public:
  surprise_default_state_trans() {}
  // Does nothing, so the transition never applies and is dropped at once.
  bool evaluate(enhanced_state* state) override { return false; }
  uint32_t get_exit_code(enhanced_state* state) override;
};

class swim_default_state_trans : public default_state_transition {
  MASH_CLASS(swim_default_state_trans, "swim_default_state_trans", default_state_transition)

 public:
  swim_default_state_trans() : pending(106) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return true; }
  uint32_t get_exit_code(enhanced_state* state) override { return pending; }
  // In a water box with nothing within swim_depth below its surface, by the
  // hero state id of the actor's player interface (0 for an actor without
  // one).
  bool condition(enhanced_state* state, float dt) override;
  uint32_t pending;
};

class car_combat_default_state_trans : public default_state_transition {
  MASH_CLASS(car_combat_default_state_trans, "car_combat_default_state_trans", default_state_transition)

 public:
  car_combat_default_state_trans() {}
  bool applies_to(enhanced_state* state) override { return true; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // Standing on an upright, occupied vehicle not in status 1 with an
  // occupant whose team the actor's team hates: the actor's player
  // interface (when it has one) is told the vehicle.
  bool condition(enhanced_state* state, float dt) override;
};

class plr_combat_default_state_trans : public default_state_transition {
  MASH_CLASS(plr_combat_default_state_trans, "plr_combat_default_state_trans", default_state_transition)

 public:
  plr_combat_default_state_trans() {}
  bool applies_to(enhanced_state* state) override { return true; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // Never fires.
};

// ---- interface-bound ----

class fall_default_state_trans : public default_state_transition {
  MASH_CLASS(fall_default_state_trans, "fall_default_state_trans", default_state_transition)

 public:
  fall_default_state_trans() : countdown(), standing(nullptr), rappel(nullptr), locomotion(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return standing != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // Fires on the second consecutive frame the actor counts as falling.
  bool condition(enhanced_state* state, float dt) override;
  countdown_timer countdown;
  standing_interface* standing;
  info_node* rappel;      // kind 25
  info_node* locomotion;  // the core's active locomotion layer
};

