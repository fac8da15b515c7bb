#pragma once
// The default transition classes. A binding is a module of the actor's
// ai_core (by kind) or an interface of the actor, looked up at evaluation and
// null when the actor has none. Those whose bodies read module or interface
// fields that do not exist yet keep their binding and keep rule and answer
// false from condition until those areas land.

#include <cstdint>

#include "ai/core/default_state_transition.h"
#include "core/time/countdown_timer.h"

class generic_interface;
class info_node;

// ---- module-bound, kept when the module exists ----

class rappel_default_state_trans : public default_state_transition {
  MASH_CLASS(rappel_default_state_trans, "rappel_default_state_trans", default_state_transition)

 public:
  rappel_default_state_trans() : rappel(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return rappel != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // "should_fire_rope" set: fires and clears it.
  bool condition(enhanced_state* state, float dt) override;
  info_node* rappel;  // kind 25
};

class puppet_default_state_trans : public default_state_transition {
  MASH_CLASS(puppet_default_state_trans, "puppet_default_state_trans", default_state_transition)

 public:
  puppet_default_state_trans() : puppet(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return puppet != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // A "switch_state" the running base machine can reach; an unreachable one
  // raises "AI_PUPPET_FAILURE" and is cleared.
  bool condition(enhanced_state* state, float dt) override;
  info_node* puppet;  // kind 9
};

class brombo_ride_state_trans : public default_state_transition {
  MASH_CLASS(brombo_ride_state_trans, "brombo_ride_state_trans", default_state_transition)

 public:
  brombo_ride_state_trans() : puppet(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return puppet != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // "start_brombo_ride" not 0 (left set).
  bool condition(enhanced_state* state, float dt) override;
  info_node* puppet;  // kind 9
};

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

class crawl_reset_default_state_trans : public default_state_transition {
  MASH_CLASS(crawl_reset_default_state_trans, "crawl_reset_default_state_trans", default_state_transition)

 public:
  crawl_reset_default_state_trans() : crawl(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return crawl != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the crawl layer's reset request flag.
  bool condition(enhanced_state* state, float dt) override;
  info_node* crawl;  // kind 19
};

class hybrid_reset_default_state_trans : public default_state_transition {
  MASH_CLASS(hybrid_reset_default_state_trans, "hybrid_reset_default_state_trans", default_state_transition)

 public:
  hybrid_reset_default_state_trans() : hybrid(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return hybrid != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the hybrid layer's two reset request flags.
  bool condition(enhanced_state* state, float dt) override;
  info_node* hybrid;  // kind 33
};

class cpu_combat_default_state_trans : public default_state_transition {
  MASH_CLASS(cpu_combat_default_state_trans, "cpu_combat_default_state_trans", default_state_transition)

 public:
  cpu_combat_default_state_trans() : combat(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  // TODO(ai): clears the attack and chain-clear requests; always 106.
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the combat module's attack request.
  bool condition(enhanced_state* state, float dt) override;
  info_node* combat;  // kind 3
};

class car_default_state_trans : public default_state_transition {
  MASH_CLASS(car_default_state_trans, "car_default_state_trans", default_state_transition)

 public:
  car_default_state_trans() : car(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  // TODO(ai): by the car module's request (enter 64, drive 66, exit 65).
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the car module's request.
  bool condition(enhanced_state* state, float dt) override;
  info_node* car;  // kind 7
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
  // TODO(ai): the water lists of the core and the line check below the
  // surface, by the hero state id.
  bool condition(enhanced_state* state, float dt) override;
  uint32_t pending;
};

class car_combat_default_state_trans : public default_state_transition {
  MASH_CLASS(car_combat_default_state_trans, "car_combat_default_state_trans", default_state_transition)

 public:
  car_combat_default_state_trans() {}
  bool applies_to(enhanced_state* state) override { return true; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): standing on an upright occupied vehicle with a hated occupant.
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

// Bound to the actor's player interface.
class strength_test_default_state_trans : public default_state_transition {
  MASH_CLASS(strength_test_default_state_trans, "strength_test_default_state_trans", default_state_transition)

 public:
  strength_test_default_state_trans() : player(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return player != nullptr; }
  // TODO(hero): clears the player interface's pending strength test.
  void detach(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(hero): a pending strength test with a name or its second flag.
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* player;
};

class slingshot_point_default_state_trans : public default_state_transition {
  MASH_CLASS(slingshot_point_default_state_trans, "slingshot_point_default_state_trans",
             default_state_transition)

 public:
  slingshot_point_default_state_trans() : player(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return player != nullptr; }
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(hero): a pending slingshot point whose ready flag is set.
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* player;
};

class agility_test_default_state_trans : public default_state_transition {
  MASH_CLASS(agility_test_default_state_trans, "agility_test_default_state_trans", default_state_transition)

 public:
  agility_test_default_state_trans() : player(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override { return player != nullptr; }
  // TODO(hero): clears the player interface's pending agility test.
  void detach(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(hero): a pending agility test.
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* player;
};

class web_tie_default_state_trans : public default_state_transition {
  MASH_CLASS(web_tie_default_state_trans, "web_tie_default_state_trans", default_state_transition)

 public:
  web_tie_default_state_trans() : damage(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // Never fires.
  generic_interface* damage;
};

// Combat module or player interface: kept when either exists and the state
// handles the code.
class dodge_default_state_trans : public default_state_transition {
  MASH_CLASS(dodge_default_state_trans, "dodge_default_state_trans", default_state_transition)

 public:
  dodge_default_state_trans() : combat(nullptr), player(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the dodge wish of the combat module or the player interface.
  bool condition(enhanced_state* state, float dt) override;
  info_node* combat;  // kind 3
  generic_interface* player;
};

class block_default_state_trans : public default_state_transition {
  MASH_CLASS(block_default_state_trans, "block_default_state_trans", default_state_transition)

 public:
  block_default_state_trans() : combat(nullptr), player(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the block wish of the combat module or the player interface.
  bool condition(enhanced_state* state, float dt) override;
  info_node* combat;  // kind 3
  generic_interface* player;
};

class stunned_default_state_trans : public default_state_transition {
  MASH_CLASS(stunned_default_state_trans, "stunned_default_state_trans", default_state_transition)

 public:
  stunned_default_state_trans() : damage(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): the damage interface's stun.
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* damage;
};

class death_default_state_trans : public default_state_transition {
  MASH_CLASS(death_default_state_trans, "death_default_state_trans", default_state_transition)

 public:
  death_default_state_trans() : damage(nullptr) {}
  bool evaluate(enhanced_state* state) override;
  bool applies_to(enhanced_state* state) override;
  uint32_t get_exit_code(enhanced_state* state) override;
  // TODO(ai): hit points of the damage interface at or below 0.
  bool condition(enhanced_state* state, float dt) override;
  generic_interface* damage;
};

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
