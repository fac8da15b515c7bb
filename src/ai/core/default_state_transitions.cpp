/*
 * Supplies the stock exits that enhanced states share, one class per reason to leave. A
 * transition's evaluate looks up the module or interface it watches for the given state, resets
 * what it remembers and then runs the base evaluate. After that, applies_to tells whether the
 * state is concerned, condition polls for a request, get_exit_code names the exit and detach
 * cleans up. Those steps work from the pointers evaluate stored, so evaluate has to come first.
 * Some of them also consume the request they report, so they are not free to be called just to
 * look.
 */
#include "ai/core/default_state_transitions.h"

#include "ai/core/ai_core.h"
#include "ai/core/cpu_combat_inode.h"
#include "ai/core/enhanced_state.h"
#include "ai/core/info_node.h"
#include "ai/core/state_machine.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/module_kinds.h"
#include "ai/resources/state_graph.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Answers null for a null state or one without an AI core, so an evaluate can store the result
// unchecked; applies_to and condition test the pointer later.
info_node* bind_module(enhanced_state* state, uint32_t kind) {
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  return core != nullptr ? core->get_inode(kind) : nullptr;
}

// Interfaces hang on the actor, not on the AI core, so this path needs an actor that has an
// interface table. Either one missing gives null, the same answer as an interface that is not
// there.
generic_interface* bind_interface(enhanced_state* state, uint32_t type_id) {
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (a == nullptr || a->interfaces == nullptr) return nullptr;
  return interface_table_get(a->interfaces, type_id);
}

// Module kinds the transitions bind.
constexpr uint32_t kind_cpu_combat = 3;
constexpr uint32_t kind_car = 7;
constexpr uint32_t kind_wander = 8;
constexpr uint32_t kind_puppet = 9;
constexpr uint32_t kind_civilian = 17;
constexpr uint32_t kind_crawl_layer = 19;
constexpr uint32_t kind_fear = 20;
constexpr uint32_t kind_rappel = 25;
constexpr uint32_t kind_hybrid_layer = 33;

// The hashes are worked out at compile time from the spelling, and the spelling is the whole link
// to whoever writes these parameters: change a letter and the lookup addresses a different one.
// The first four are parameters of a module's list, the last is an event raised on the actor.
constexpr uint32_t should_fire_rope = mash_name_hash("should_fire_rope");
constexpr uint32_t start_brombo_ride = mash_name_hash("start_brombo_ride");
constexpr uint32_t ignore_same_state_switch = mash_name_hash("ignore_same_state_switch");
constexpr uint32_t switch_state_name = mash_name_hash("switch_state");
constexpr uint32_t ai_puppet_failure = mash_name_hash("AI_PUPPET_FAILURE");

}  // namespace

// constinit has the table filled before any dynamic initialiser runs, so code that runs early
// finds it ready. It starts with the answering_nothing set; the swim and car combat conditions
// below call through it.
constinit service_table<hero_transition_services> hero_transitions{answering_nothing<hero_transition_services>()};

// The evaluate of a one-binding transition: the binding, then the base.
#define RUVADE_EVALUATE_BINDS(X, LOOKUP)                \
  bool X::evaluate(enhanced_state* state) {             \
    binding = LOOKUP;                                   \
    return default_state_transition::evaluate(state);   \
  }

// ---- kept while the module exists ----
RUVADE_EVALUATE_BINDS(rappel_default_state_trans, bind_module(state, kind_rappel))
bool rappel_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
// The rope request is left alone here. One that was not taken before the state ended can still
// fire from a later state that binds the same module.
void rappel_default_state_trans::detach(enhanced_state*) {}
uint32_t rappel_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RAPPEL; }
// A one-shot: the call that answers true also writes the flag back to 0. With should_fire_rope at
// 1 the first call fires and the second answers false until the flag is set again, so a caller
// must act on the first true.
bool rappel_default_state_trans::condition(enhanced_state*, float) {
  if (binding == nullptr || binding->params().get_int(should_fire_rope, 0, nullptr) == 0) return false;
  binding->params().set_int(should_fire_rope, 0);
  return true;
}

RUVADE_EVALUATE_BINDS(puppet_default_state_trans, bind_module(state, kind_puppet))
bool puppet_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void puppet_default_state_trans::detach(enhanced_state*) {}
uint32_t puppet_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_PUPPET; }
// Takes a request to switch to a state by name. There are four outcomes: no name, nothing happens;
// the current state's name with the ignore flag set, the request is dropped quietly; a name the
// base machine can reach, the transition fires; any other name, the actor gets the failure event
// and the request is dropped.
bool puppet_default_state_trans::condition(enhanced_state* state, float) {
  if (binding == nullptr) return false;
  param_list& p = binding->params();
  // The module's reads and writes as one step: its parameter list's lock.
  recursive_lock_guard hold(&p.lock);
  // The ignore flag is read and cleared on each poll, even when no name is waiting. It therefore
  // covers a single poll, and has to be in the list together with the name it is meant for.
  const bool ignore_same = p.get_int(ignore_same_state_switch, 0, nullptr) != 0;
  p.set_int(ignore_same_state_switch, 0);
  uint32_t target = 0;
  p.get_hash(&target, switch_state_name, 0, nullptr);
  // A hash of 0 stands for no request, which is why the request is dropped below by writing 0.
  if (target == 0) return false;
  const state_graph_node* node = state != nullptr ? state->get_node() : nullptr;
  // Without the ignore flag the current state's own name goes on to the reach test like any other,
  // so a state can be asked to switch to itself.
  if (ignore_same && node != nullptr && node->name == target) {
    p.set_hash(switch_state_name, 0);
    return false;
  }
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  state_machine* base = core != nullptr ? core->base_machine : nullptr;
  // The name stays in the list on this path alone among those that found one, since the exit still
  // has to read it.
  if (base != nullptr && base->can_reach(target)) return true;  // resolve_exit takes the target
  // Clearing the name after the event means one failure per request; left in place, it would raise
  // the event again on each poll.
  if (actor* a = binding->get_actor()) a->raise_event(ai_puppet_failure);
  p.set_hash(switch_state_name, 0);
  return false;
}

// Watches the same module as the puppet transition but a parameter of its own, so a ride request
// and a named switch can wait side by side.
RUVADE_EVALUATE_BINDS(brombo_ride_state_trans, bind_module(state, kind_puppet))
bool brombo_ride_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void brombo_ride_state_trans::detach(enhanced_state*) {}
uint32_t brombo_ride_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RIDE_BROMBO; }
bool brombo_ride_state_trans::condition(enhanced_state*, float) {
  // The flag is only read. Unlike the rope request it stays set after firing, and the condition
  // keeps answering true until something else writes 0.
  return binding != nullptr && binding->params().get_int(start_brombo_ride, 0, nullptr) != 0;
}

// TODO(ai): the reset request flags of the crawl and hybrid layers.
RUVADE_EVALUATE_BINDS(crawl_reset_default_state_trans, bind_module(state, kind_crawl_layer))
bool crawl_reset_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void crawl_reset_default_state_trans::detach(enhanced_state*) {}
uint32_t crawl_reset_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RESET_GOTO; }
bool crawl_reset_default_state_trans::condition(enhanced_state*, float) { return false; }

RUVADE_EVALUATE_BINDS(hybrid_reset_default_state_trans, bind_module(state, kind_hybrid_layer))
bool hybrid_reset_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void hybrid_reset_default_state_trans::detach(enhanced_state*) {}
uint32_t hybrid_reset_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RESET_GOTO; }
bool hybrid_reset_default_state_trans::condition(enhanced_state*, float) { return false; }

// ---- combat and car modules ----
// Fires on the combat module's attack request; taking it clears the
// request (elements 20 and 21) and yields 106, so the next transition is
// asked.
RUVADE_EVALUATE_BINDS(cpu_combat_default_state_trans, bind_module(state, kind_cpu_combat))
bool cpu_combat_default_state_trans::applies_to(enhanced_state* state) {
  // The module alone is not enough: a state that does not handle EXIT_WITH_ATTACK is left out, so
  // its poll cannot use up a request.
  return binding != nullptr && state_handles(state, EXIT_WITH_ATTACK);
}
void cpu_combat_default_state_trans::detach(enhanced_state*) {}
uint32_t cpu_combat_default_state_trans::get_exit_code(enhanced_state*) {
  // Asking for the code is what consumes the attack, so call it only after condition has answered
  // true and when the exit is really being taken. The class check matches the one in condition,
  // which keeps the cast valid in both.
  if (binding != nullptr && binding->is_a(cpu_combat_inode::mash_class_hash))
    return static_cast<cpu_combat_inode*>(binding)->clear_attack_requests();
  return NO_EXIT;
}
bool cpu_combat_default_state_trans::condition(enhanced_state*, float) {
  return binding != nullptr && binding->is_a(cpu_combat_inode::mash_class_hash) &&
         static_cast<cpu_combat_inode*>(binding)->has_attack_request();
}

// TODO(ai): the car module's request (1 enter 64, 2 drive 66, 3 exit 65),
// its in-car flag and target car.
RUVADE_EVALUATE_BINDS(car_default_state_trans, bind_module(state, kind_car))
bool car_default_state_trans::applies_to(enhanced_state* state) {
  // Handling one of the three car exits is enough. A state that handles only EXIT_WITH_EXIT_CAR
  // passes as well as one that handles them all.
  return binding != nullptr && (state_handles(state, EXIT_WITH_ENTER_CAR) || state_handles(state, EXIT_WITH_EXIT_CAR) ||
                                state_handles(state, EXIT_WITH_DRIVE_CAR));
}
void car_default_state_trans::detach(enhanced_state*) {}
uint32_t car_default_state_trans::get_exit_code(enhanced_state*) { return NO_EXIT; }
bool car_default_state_trans::condition(enhanced_state*, float) { return false; }

// ---- the player interface ----
// The challenge requests the hero's callbacks leave in his interface. A
// strength request fires here only when it names a test or came from the
// trigger form; one naming only an opponent is taken by the standing and
// crawl states themselves. The strength and agility requests go when a
// state that watched them ends; the slingshot's stays.
namespace {
// The binding is stored as a plain generic_interface, so each use goes through this cast and tests
// the result before touching the player's requests.
player_interface* bound_player(generic_interface* binding) { return player_interface_cast(binding); }
}  // namespace

RUVADE_EVALUATE_BINDS(strength_test_default_state_trans, bind_interface(state, interface_type_player))
bool strength_test_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void strength_test_default_state_trans::detach(enhanced_state*) {
  if (player_interface* pi = bound_player(binding)) pi->clear_strength_test();
}
uint32_t strength_test_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_STRENGTH_TEST; }
// Only reads the request, so it answers true on each poll until detach or another owner clears it.
// An active request with neither a test name nor the flag answers false and stays where it is.
bool strength_test_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_strength_test_active() && (pi->is_strength_test_named() || pi->is_strength_test_flag());
}

RUVADE_EVALUATE_BINDS(slingshot_point_default_state_trans, bind_interface(state, interface_type_player))
bool slingshot_point_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void slingshot_point_default_state_trans::detach(enhanced_state*) {}
uint32_t slingshot_point_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_SLINGSHOT_POINT; }
// Being active is not enough: a slingshot request that is not forced answers false here and is
// left untouched.
bool slingshot_point_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_slingshot_test_active() && pi->is_slingshot_test_forced();
}

RUVADE_EVALUATE_BINDS(agility_test_default_state_trans, bind_interface(state, interface_type_player))
bool agility_test_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void agility_test_default_state_trans::detach(enhanced_state*) {
  if (player_interface* pi = bound_player(binding)) pi->clear_agility_test();
}
uint32_t agility_test_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_AGILITY_TEST; }
// The simplest of the three challenges: an active request fires without a name, flag or forced
// mark.
bool agility_test_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_agility_test_active();
}

// ---- the damage interface ----
RUVADE_EVALUATE_BINDS(web_tie_default_state_trans, bind_interface(state, interface_type_damage))
bool web_tie_default_state_trans::applies_to(enhanced_state* state) {
  // Unlike the player transitions above, the damage transitions also ask whether the state handles
  // their exit. An actor with a damage interface in a state without a web tie exit therefore gets
  // false.
  return binding != nullptr && state_handles(state, EXIT_WITH_WEB_TIE);
}
void web_tie_default_state_trans::detach(enhanced_state*) {}
uint32_t web_tie_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_WEB_TIE; }
bool web_tie_default_state_trans::condition(enhanced_state*, float) { return false; }  // never fires

// TODO(ai): the stun of the damage interface, and its hit points at or
// below 0.
RUVADE_EVALUATE_BINDS(stunned_default_state_trans, bind_interface(state, interface_type_damage))
bool stunned_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_STUNNED);
}
void stunned_default_state_trans::detach(enhanced_state*) {}
uint32_t stunned_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_STUNNED; }
bool stunned_default_state_trans::condition(enhanced_state*, float) { return false; }

RUVADE_EVALUATE_BINDS(death_default_state_trans, bind_interface(state, interface_type_damage))
bool death_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_DEATH);
}
void death_default_state_trans::detach(enhanced_state*) {}
uint32_t death_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_DEATH; }
bool death_default_state_trans::condition(enhanced_state*, float) { return false; }

#undef RUVADE_EVALUATE_BINDS

// ---- fear ----
bool fear_default_state_trans::evaluate(enhanced_state* state) {
  // Both wishes are reset first because get_exit_code answers from them alone; one left from an
  // earlier evaluate would otherwise name an exit nobody asked for.
  flee_wanted = 0;
  cower_wanted = 0;
  handles_cower = state_handles(state, EXIT_WITH_COWER) ? 1 : 0;
  handles_flee = state_handles(state, EXIT_WITH_FLEE) ? 1 : 0;
  fear = bind_module(state, kind_fear);
  return default_state_transition::evaluate(state);
}
bool fear_default_state_trans::applies_to(enhanced_state* state) {
  return fear != nullptr && (state_handles(state, EXIT_WITH_FLEE) || state_handles(state, EXIT_WITH_COWER));
}
uint32_t fear_default_state_trans::get_exit_code(enhanced_state*) {
  // Fleeing wins: with both wishes set to 1 the answer is EXIT_WITH_FLEE, and cowering is answered
  // only when no flight is wanted.
  if (flee_wanted) return EXIT_WITH_FLEE;
  if (cower_wanted) return EXIT_WITH_COWER;
  return NO_EXIT;
}
bool fear_default_state_trans::condition(enhanced_state*, float) { return false; }

// ---- civilian ----
bool civilian_default_state_trans::evaluate(enhanced_state* state) {
  // The pending code is cleared before the lookups so that none carries over from an earlier
  // evaluate. The three modules are looked up independently and each may be null: an actor without
  // a fear module still gets its civilian and wander ones.
  pending = NO_EXIT;
  civilian = bind_module(state, kind_civilian);
  wander = bind_module(state, kind_wander);
  fear = bind_module(state, kind_fear);
  handles_dodge_car = state_handles(state, EXIT_WITH_DODGE_CAR) ? 1 : 0;
  handles_wander = state_handles(state, EXIT_WITH_WANDER) ? 1 : 0;
  handles_backup = state_handles(state, EXIT_WITH_BACKUP) ? 1 : 0;
  handles_manual = state_handles(state, EXIT_WITH_MANUAL) ? 1 : 0;
  return default_state_transition::evaluate(state);
}
bool civilian_default_state_trans::condition(enhanced_state*, float) {
  pending = NO_EXIT;
  return false;
}

// ---- without bindings ----
uint32_t surprise_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_SURPRISE; }

bool swim_default_state_trans::evaluate(enhanced_state* state) {
  pending = NO_EXIT;
  return default_state_transition::evaluate(state);
}
// The service both decides and chooses the code, which it writes into pending. The code is reset
// before the call, so a service that answers true without writing leaves NO_EXIT, and again after
// a false answer, so a code written along with a refusal is not kept.
bool swim_default_state_trans::condition(enhanced_state* state, float) {
  pending = NO_EXIT;
  const bool fires = hero_transitions().swim(state, &pending);
  if (!fires) pending = NO_EXIT;
  return fires;
}

uint32_t car_combat_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_CAR_COMBAT; }
// Here the service only answers yes or no; the exit code is fixed, so unlike swimming there is
// nothing to store between the two calls.
bool car_combat_default_state_trans::condition(enhanced_state* state, float) {
  return hero_transitions().car_combat(state);
}

uint32_t plr_combat_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_ATTACK; }

// ---- the standing interface ----
bool fall_default_state_trans::evaluate(enhanced_state* state) {
  // Each evaluate starts the countdown again from the full 0.25, so no remainder of an earlier one
  // shortens it.
  countdown.remaining = 0.25f;
  standing = bind_interface(state, interface_type_standing);
  rappel = bind_module(state, kind_rappel);
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  // Taken straight from the core's own pointer, not looked up by kind like the rappel module, and
  // null when the state has no core.
  locomotion = core != nullptr ? core->locomotion_layer : nullptr;
  return default_state_transition::evaluate(state);
}
uint32_t fall_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_FALL; }
bool fall_default_state_trans::condition(enhanced_state*, float) { return false; }

// ---- dodge and block: the combat module or the player interface ----
bool dodge_default_state_trans::evaluate(enhanced_state* state) {
  combat = bind_module(state, kind_cpu_combat);
  player = bind_interface(state, interface_type_player);
  return default_state_transition::evaluate(state);
}
bool dodge_default_state_trans::applies_to(enhanced_state* state) {
  // Either source will do: the combat module or the player interface. The parentheses matter,
  // since && binds tighter than ||; without them a combat module alone would pass even in a state
  // that does not handle EXIT_WITH_DODGE.
  return (combat != nullptr || player != nullptr) && state_handles(state, EXIT_WITH_DODGE);
}
uint32_t dodge_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_DODGE; }
bool dodge_default_state_trans::condition(enhanced_state*, float) { return false; }

bool block_default_state_trans::evaluate(enhanced_state* state) {
  combat = bind_module(state, kind_cpu_combat);
  player = bind_interface(state, interface_type_player);
  return default_state_transition::evaluate(state);
}
bool block_default_state_trans::applies_to(enhanced_state* state) {
  // The same rule as for dodging, asked separately with the block exit: a state that handles
  // EXIT_WITH_DODGE but not EXIT_WITH_BLOCK passes there and fails here.
  return (combat != nullptr || player != nullptr) && state_handles(state, EXIT_WITH_BLOCK);
}
uint32_t block_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_BLOCK; }
bool block_default_state_trans::condition(enhanced_state*, float) { return false; }

bool damaged_default_state_trans::evaluate(enhanced_state* state) {
  damage = bind_interface(state, interface_type_damage);
  // The count starts from 0 on each evaluate, so hits noted under an earlier one are not charged
  // to this state.
  pending_hits = 0;
  return default_state_transition::evaluate(state);
}
uint32_t damaged_default_state_trans::get_exit_code(enhanced_state*) { return NO_EXIT; }
bool damaged_default_state_trans::condition(enhanced_state*, float) { return false; }
