/*
 * Implements native commands and senses that act on the actor, node or targets behind a
 * controller. The helpers at the top turn a controller into its owner, AI core, basic node or slot
 * actor, and return null when a link is missing. Commands and senses build on them, so a missing
 * link ends in no action or in false. No state is kept between calls; the seat senses share one
 * helper that truncates the node's float seat.
 */
#include "ai/slim/slim_native_functions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_machine.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace slim {

namespace {

constexpr int32_t vehicle_slot = 23;
constexpr int32_t hostage_slot = 8;
constexpr uint32_t carry_module_kind = 15;

const uint32_t being_web_saved = compute_string_hash("being_web_saved");

// The actor an actor controller runs for; null under the other kinds.
actor* owner_actor(const slim_generic_controller* c) {
  // Only an actor controller has the owner field read below, so the kind check guards the cast.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<const slim_actor_controller*>(c)->owner;
}

ai_core* owner_core(const slim_generic_controller* c) {
  actor* a = owner_actor(c);
  return a != nullptr ? a->get_ai_core() : nullptr;
}

ai_basic_inode* owner_basic(const slim_generic_controller* c) {
  return c != nullptr && c->owner_node != nullptr ? c->owner_node->as_basic() : nullptr;
}

// The actor in a target slot of the controller's node, or null.
actor* slot_actor(const slim_generic_controller* c, int32_t slot) {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  // The actor test comes first because the downcast below is valid only for an actor entity.
  if (node == nullptr || !node->target_is_actor(slot)) return nullptr;
  return static_cast<actor*>(node->get_target_entity(slot));
}

int32_t car_seat(const slim_generic_controller* c) {
  const ai_basic_inode* basic = owner_basic(c);
  // Without a basic node the seat reads -1, which fails both seat senses. Truncation drops the
  // fraction, so 3.9 is seat 3.
  return truncate_like_x86(basic != nullptr ? basic->get_actual_car_seat() : -1.0f);
}

}  // namespace

namespace slim_commands {

void command_clear_attack_queue(slim_generic_controller* c, float, uint32_t) {
  if (ai_basic_inode* basic = owner_basic(c)) basic->clear_attacks();
}

// A debugging aid whose output the game never kept.
void command_print_location(slim_generic_controller*, float, uint32_t) {}

void command_print_distance_from_hero(slim_generic_controller*, float, uint32_t) {}

// The vehicle actor's skeleton record names the car skeleton to ask for.
void command_set_vehicle_type(slim_generic_controller* c, float, uint32_t) {
  ai_basic_inode* basic = owner_basic(c);
  const actor* vehicle = slot_actor(c, vehicle_slot);
  // Both are needed: the skeleton hash comes from the vehicle's record and is stored on the
  // owner's node.
  if (basic != nullptr && vehicle != nullptr) basic->set_desired_car_skeleton(record_name_hash(vehicle));
}

void command_stop_movement(slim_generic_controller* c, float, uint32_t) {
  if (ai_core* core = owner_core(c)) core->stop_locomotion();
}

// A probe whose results nothing reads: running it would change nothing, so
// it is not run.
void command_test_sphere_query(slim_generic_controller*, float, uint32_t) {}

}  // namespace slim_commands

namespace slim_senses {

bool has_valid_car_seat(slim_generic_controller* c, float) {
  const int32_t seat = car_seat(c);
  // Both ends count: 5.0 is valid, 6.0 and -1.0 are not.
  return seat >= 0 && seat <= 5;
}

bool hostage_being_web_saved(slim_generic_controller* c, float) {
  const actor* hostage = slot_actor(c, hostage_slot);
  const ai_core* core = hostage != nullptr ? hostage->get_ai_core() : nullptr;
  const info_node* carry = core != nullptr ? core->get_inode(carry_module_kind) : nullptr;
  // The default of 0 makes a carry module that never set the parameter answer false, the same as
  // having no module.
  return carry != nullptr && carry->params().get_int(being_web_saved, 0, nullptr) != 0;
}

bool in_slim_enabled_asg_state(slim_generic_controller* c, float) {
  const ai_core* core = owner_core(c);
  // The core and its base machine are checked in turn, since a core can exist without a base
  // machine.
  enhanced_state* state = core != nullptr && core->base_machine != nullptr ? core->base_machine->get_current_state()
                                                                            : nullptr;
  return state != nullptr && state->is_slim_run();
}

bool right_car_seat(slim_generic_controller* c, float) {
  const int32_t seat = car_seat(c);
  // Seat 5 passes the validity sense but is not matched here.
  return seat == 1 || seat == 3;
}

bool sense_always_true(slim_generic_controller*, float) { return true; }

bool sense_always_false(slim_generic_controller*, float) { return false; }

}  // namespace slim_senses

}  // namespace slim
