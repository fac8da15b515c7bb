#pragma once
// The default transition classes. A binding is a module of the actor's
// ai_core (by kind) or an interface of the actor, looked up at evaluation and
// null when the actor has none. Those whose bodies read module or interface
// fields that do not exist yet keep their binding and keep rule and answer
// false from condition until those areas land.

#include <cstdint>

#include "ai/core/default_state_transition.h"
#include "core/base/service_table.h"
#include "core/time/countdown_timer.h"

class generic_interface;
class info_node;

// The rules of the two transitions that read the hero's own records (his
// state id, his car combat vehicle, his crawl surface): the hero area
// installs them at start-up; without it neither fires.
struct hero_transition_services {
  // Whether the state leaves into a swim; *exit gets the code (106 when
  // not).
  bool (*swim)(enhanced_state* state, uint32_t* exit);
  // Whether the state leaves into car combat; a vehicle that passes is kept
  // as the hero's car combat vehicle.
  bool (*car_combat)(enhanced_state* state);
};
extern service_table<hero_transition_services> hero_transitions;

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
// Bound to the damage interface, kept when the state handles the code: web
// tie (never fires), stunned, death.
RUVADE_BOUND_TRANSITION(web_tie_default_state_trans, generic_interface)
RUVADE_BOUND_TRANSITION(stunned_default_state_trans, generic_interface)
RUVADE_BOUND_TRANSITION(death_default_state_trans, generic_interface)
#undef RUVADE_BOUND_TRANSITION

class fear_default_state_trans : public default_state_transition {
  MASH_CLASS(fear_default_state_trans, "fear_default_state_trans", default_state_transition)

 public:
  fear_default_state_trans()
      : fear(nullptr), flee_wanted(0), cower_wanted(0), handles_flee(0), handles_cower(0) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the fear module's flee request bytes and veto.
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
  // TODO(ai): the civilian module's situation and the wander flags.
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
  // Deep water under the hero, by his state (the hero's rule).
  bool condition(enhanced_state* state, float dt) override;
  uint32_t pending;
};

class car_combat_default_state_trans : public default_state_transition {
  MASH_CLASS(car_combat_default_state_trans, "car_combat_default_state_trans", default_state_transition)

 public:
  car_combat_default_state_trans() {}
  bool applies_to(enhanced_state* state) override { return true; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // Standing on an upright occupied vehicle with a hated occupant (the
  // hero's rule).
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
  // TODO(ai): the standing flags, rope, locomotion layer and actor flag
  // tests; fires on the second consecutive falling frame.
  bool condition(enhanced_state* state, float dt) override;
  countdown_timer countdown;
  generic_interface* standing;
  info_node* rappel;      // kind 25
  info_node* locomotion;  // the core's active locomotion layer
};

// Combat module (kind 3) or player interface: kept when either exists and
// the state handles the code (dodge 84, block 85).
#define RUVADE_DEFENCE_TRANSITION(X)                             \
  class X : public default_state_transition {                    \
    MASH_CLASS(X, #X, default_state_transition)                  \
                                                                 \
   public:                                                       \
    X() : combat(nullptr), player(nullptr) {}                    \
    bool evaluate(enhanced_state* state) override;               \
    bool applies_to(enhanced_state* state) override;             \
    uint32_t get_exit_code(enhanced_state* state) override;      \
    /* TODO(ai): the wish of the combat module or the player. */ \
    bool condition(enhanced_state* state, float dt) override;    \
    info_node* combat;                                           \
    generic_interface* player;                                   \
  };
RUVADE_DEFENCE_TRANSITION(dodge_default_state_trans)
RUVADE_DEFENCE_TRANSITION(block_default_state_trans)
#undef RUVADE_DEFENCE_TRANSITION

class damaged_default_state_trans : public default_state_transition {
  MASH_CLASS(damaged_default_state_trans, "damaged_default_state_trans", default_state_transition)

 public:
  damaged_default_state_trans() : damage(nullptr), callback_id(0), pending_hits(0) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return damage != nullptr; }
  // TODO(ai): the "DAMAGED" callback, its removal at detach, the copied
  // damage info and the reaction's exit code (18, 19 or 69).
  uint32_t get_exit_code(enhanced_state* state) override;
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* damage;
  uint32_t callback_id;
  uint32_t pending_hits;
};
