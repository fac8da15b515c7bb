/*
 * Runs the commands and senses that wrap, redirect or steer others: caching an answer per node,
 * passing work to a target or to group members, testing the state, delaying, and starting child
 * machines. Execute and evaluate are const, so what changes during a run is kept on the
 * controller, its node or a scheduled entry. Actor and fight director controllers often take
 * different paths, and the controller's kind is tested before a cast. Option variables are read at
 * each run, so targets, delays and expected values can change between runs.
 */
#include "ai/slim/classes/slim_structural.h"

#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/slim_machines.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

// The types a machine type table of an actor node holds.
constexpr uint32_t actor_machine_types = 27;
// A parent chain is followed this far (parent to great-great-grandparent).
constexpr int parent_chain_limit = 4;

// Calls f (member's main controller) for every fight group member a mask
// selects: members sharing a bit with the mask, or all for mask 0.
template <typename F>
void for_each_selected_member(const slim_fight_group_view* group, uint32_t mask, F&& f) {
  // With no group there are no calls, so a container sense counts nobody and answers false.
  if (group == nullptr) return;
  for (uint32_t i = 0; i < group->member_count(); ++i) {
    // Mask 6 selects a member holding bit 2 or bit 4. A member in no sub group is reached only by
    // mask 0.
    if (mask != 0 && (group->member_sub_groups(i) & mask) == 0) continue;
    // A member without a main controller is skipped.
    if (slim_actor_controller* c = group->member_controller(i)) f(c);
  }
}

// The cast is unchecked: callers must first have seen the kind SLIM_CONTROLLER_FIGHT_DIRECTOR. The
// host may be null, which callers have to allow for.
slim_fight_group_view* group_of(slim_generic_controller* c) {
  return static_cast<slim_fight_director_controller*>(c)->host;
}

}  // namespace

// ---- cached sense --------------------------------------------------------------------------

slim_cached_sense::slim_cached_sense(const mString& sense_name, uint32_t type) : slim_sense(sense_name, type) {
  // The slot is taken at once, so the tables AI nodes size later have it.
  init();
}

const char* slim_cached_sense::get_class_name() const { return "slim::slim_cached_sense::cname"; }

void slim_cached_sense::init() {
  // A repeated call keeps the first slot; without this test the sense would be registered again
  // and its slot number replaced.
  if (registered) return;
  cache_slot = slim_register_cached_sense_object(this);
  registered = 1;
}

// Looks the answer up by slot in the node's two tables, and calls compute only when the slot has
// no stored answer or the tables cannot be used. Tables too short for the slot lead to a fresh
// computation instead of a read past their end.
bool slim_cached_sense::evaluate(slim_generic_controller* controller, uint32_t n, float dt) const {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  const uint32_t s = cache_slot;
  // A sense evaluated for another (a container asking a target's
  // controller) computes afresh: that node's tables belong to its own
  // controllers, which may be running on another job thread.
  if (n == slim_uncached_sense_number || node == nullptr || s >= node->sense_values.size() ||
      s >= node->sense_computed.size())
    return compute(controller, n, dt);
  // The key is the node and the slot alone. Controllers sharing a node share the answer, and dt
  // plays no part once it is stored.
  if (node->sense_computed[s] != 0) return node->sense_values[s] != 0;
  const bool r = compute(controller, n, dt);
  // The value is stored before its flag, so a set flag goes with a value that has been written.
  node->sense_values[s] = r ? 1 : 0;
  node->sense_computed[s] = 1;
  return r;
}

uint32_t cached_sense_slot_count() { return slim_cached_sense_count(); }

// ---- simple command and sense, skip rules --------------------------------------------------

slim_simple_command::slim_simple_command(const mString& command_name, uint32_t phase_mask, slim_command_function fn)
    : slim_command(command_name, phase_mask, 1), function(fn) {}

void slim_simple_command::execute(slim_generic_controller* controller, float dt, uint32_t phase) const {
  // The controller is handed on as it came, null included, so the function itself has to allow for
  // that.
  if (function != nullptr) function(controller, dt, phase);
}

slim_simple_sense::slim_simple_sense(const mString& sense_name, slim_sense_function fn)
    : slim_sense(sense_name, 0x30), function(fn) {}

const char* slim_simple_sense::get_class_name() const { return "slim::slim_simple_sense::cname"; }

bool slim_simple_sense::evaluate(slim_generic_controller* controller, uint32_t, float dt) const {
  // A sense without a function answers false.
  return function != nullptr && function(controller, dt);
}

slim_skip_rules_command::slim_skip_rules_command(const mString& command_name, uint32_t phase_mask, int32_t skip_count)
    : slim_command(command_name, phase_mask), count(skip_count) {}

void slim_skip_rules_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // The count replaces any earlier one and is not added to it. The conversion to unsigned turns -1
  // into 4294967295.
  if (controller != nullptr) controller->skip_rules = static_cast<uint32_t>(count);
}

// ---- containers ----------------------------------------------------------------------------

slim_container_command::slim_container_command(slim_command* wrapped, const float_option_var& target_type)
    : slim_command(wrapped != nullptr ? wrapped->name : mString(), wrapped != nullptr ? wrapped->phases & 7u : 0),
      command(wrapped),
      target(target_type) {}

// The same number means two things: for an actor it names one target whose controller runs the
// command, for a fight director it is a sub group mask. The wrapped command gets the other
// controller, but dt and phase unchanged.
void slim_container_command::execute(slim_generic_controller* controller, float dt, uint32_t phase) const {
  if (controller == nullptr || command == nullptr) return;
  const int32_t t = truncate_like_x86(target.get(controller));
  if (controller->kind == SLIM_CONTROLLER_ACTOR) {
    if (slim_generic_controller* c = controller->resolve_target_controller(t)) command->execute(c, dt, phase);
  } else if (controller->kind == SLIM_CONTROLLER_FIGHT_DIRECTOR) {
    // -2 selects nobody and must be caught before the cast; as a mask it would be 0xFFFFFFFE and
    // match members holding any bit but the lowest.
    if (t == -2) return;
    for_each_selected_member(group_of(controller), static_cast<uint32_t>(t),
                             [&](slim_actor_controller* c) { command->execute(c, dt, phase); });
  }
}

// A null sense is accepted here: the name is then empty and evaluate answers false.
slim_container_sense::slim_container_sense(slim_sense* wrapped, const float_option_var& target_type,
                                           uint32_t collective_logic)
    : slim_sense(wrapped != nullptr ? wrapped->name : mString(), 7),
      sense(wrapped),
      target(target_type),
      logic(collective_logic) {}

const char* slim_container_sense::get_class_name() const { return "slim::slim_container_sense::cname"; }

// An actor asks one target's controller and returns its answer. A fight director asks each
// selected member, counts the answers and lets the collective logic decide.
bool slim_container_sense::evaluate(slim_generic_controller* controller, uint32_t, float dt) const {
  if (controller == nullptr || sense == nullptr) return false;
  const int32_t t = truncate_like_x86(target.get(controller));
  if (controller->kind == SLIM_CONTROLLER_ACTOR) {
    slim_generic_controller* c = controller->resolve_target_controller(t);
    // The uncached number makes a wrapped cached sense compute for the target without reading or
    // writing that node's tables.
    return c != nullptr && sense->evaluate(c, slim_uncached_sense_number, dt);
  }
  if (controller->kind != SLIM_CONTROLLER_FIGHT_DIRECTOR || t == -2) return false;
  // The count never stops early: each selected member's controller is asked, even when the result
  // is already settled.
  uint32_t yes = 0, no = 0;
  for_each_selected_member(group_of(controller), static_cast<uint32_t>(t), [&](slim_actor_controller* c) {
    if (sense->evaluate(c, slim_uncached_sense_number, dt))
      ++yes;
    else
      ++no;
  });
  // With two yes and two no, ANY and ANY_AND_HALF hold while ALL and MAJORITY fail. When nobody
  // was asked both counts are 0 and every case gives false, ALL included.
  switch (logic) {
    case SLIM_COLLECTIVE_ALL:
      return yes > 0 && no == 0;
    case SLIM_COLLECTIVE_ANY:
      return yes > 0;
    case SLIM_COLLECTIVE_MAJORITY:
      return yes > no;
    case SLIM_COLLECTIVE_ANY_AND_HALF:
      // The first test is needed because 0 >= 0 would otherwise accept an empty selection.
      return yes > 0 && yes >= no;
    default:
      return false;
  }
}

// ---- conditional state, delayed ------------------------------------------------------------

slim_conditional_state_command::slim_conditional_state_command(slim_command* wrapped, slim_from_state* state_set)
    : slim_command(wrapped != nullptr ? wrapped->name : mString(), wrapped != nullptr ? wrapped->phases & 7u : 0),
      command(wrapped),
      states(state_set),
      expect_match(false) {}

void slim_conditional_state_command::execute(slim_generic_controller* controller, float dt, uint32_t phase) const {
  if (controller == nullptr || command == nullptr) return;
  // In exit and rule commands the state that counts is the one being
  // entered.
  const slim_state* s =
      (phase == SLIM_PHASE_EXIT || phase == SLIM_PHASE_RULE) ? controller->pending_state : controller->current_state;
  // A missing state set counts as no match.
  const bool match = states != nullptr && states->applies_to(s, controller->machine);
  // expect_match starts as false, so unless it is changed the command runs when the state is
  // outside the set. Set to true, it runs only for states inside the set.
  if (match == expect_match.get(controller)) command->execute(controller, dt, phase);
}

// The wrapper takes over the wrapped command's name and the low three bits of its phases; with no
// command it gets no phases.
slim_delayed_command::slim_delayed_command(slim_command* wrapped, const float_option_var& delay_seconds,
                                           int32_t delay_options)
    : slim_command(wrapped != nullptr ? wrapped->name : mString(), wrapped != nullptr ? wrapped->phases & 7u : 0),
      command(wrapped),
      delay(delay_seconds),
      options(delay_options) {}

void slim_delayed_command::execute(slim_generic_controller* controller, float dt, uint32_t phase) const {
  if (controller == nullptr || command == nullptr) return;
  // The option picks who will run the command: this controller or the root of its chain. The delay
  // below is still read from this controller.
  slim_generic_controller* target = (options & slim_delay_on_self) != 0 ? controller : controller->root;
  const float d = delay.get(controller);
  // A delay of exactly zero runs the command at once with the current phase. No entry is made, so
  // the repeat and run-on-cancel options have no effect.
  if (d == 0.0f) {
    command->execute(target, dt, phase);
    return;
  }
  slim_delayed_entry entry;
  entry.command = command;
  entry.owner = target;
  // Both times start from the same delay: with 1.5, remaining and period are each 1.5. The phase
  // is not put into the entry.
  entry.remaining = d;
  entry.period = d;
  // Only these two bits are passed on; slim_delay_on_self has already been used to choose the
  // owner.
  entry.options = static_cast<uint32_t>(options) & (SLIM_DELAYED_RUN_ON_CANCEL | SLIM_DELAYED_REPEAT);
  schedule_delayed_command(entry);
}

// ---- machines ------------------------------------------------------------------------------

slim_run_submachine_command::slim_run_submachine_command(const mString& command_name, const char* machine_name,
                                                         int32_t type)
    : slim_command(command_name, SLIM_PHASE_ENTER | SLIM_PHASE_UPDATE, 2),
      machine(find_machine_by_name(machine_name)),
      machine_type(type) {}

void slim_run_submachine_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // The command is registered for enter and update, so it comes here repeatedly. An existing child
  // means there is nothing to start; without this test each update would create another.
  if (controller == nullptr || controller->child() != nullptr) return;
  // A chain as deep as the cap grows no further.
  if (controller->depth >= slim_generic_controller::max_depth) return;
  slim_generic_controller* child = controller->create_child_controller();
  const slim_machine* m = nullptr;
  // A machine found by name wins over the type, and -1 records that the child was not started
  // through a type. Otherwise the type is looked up in the actor's node or the fight group.
  if (machine != nullptr) {
    m = machine;
    child->machine_type = -1;
  } else {
    if (controller->kind == SLIM_CONTROLLER_ACTOR)
      m = node_machine_for_type(controller->owner_node, machine_type);
    else if (controller->kind == SLIM_CONTROLLER_FIGHT_DIRECTOR && group_of(controller) != nullptr)
      m = group_of(controller)->machine_for_type(machine_type);
    child->machine_type = machine_type;
  }
  // m is still null when no lookup applied, for instance a fight director without a group; the
  // child is attached all the same.
  child->set_machine(m);
  controller->set_child(child);
}

void slim_run_submachine_command::on_state_exit(slim_generic_controller* controller) const {
  // Removing the child on exit lets the next entry pass the test in execute and start the
  // submachine again.
  if (controller != nullptr) controller->delete_child(true);
}

// The name is looked up once, at construction, and execute uses that result without searching
// again.
slim_set_current_machine_for_type_command::slim_set_current_machine_for_type_command(const mString& command_name,
                                                                                     uint32_t phase_mask,
                                                                                     uint32_t type,
                                                                                     const char* machine_name)
    : slim_command(command_name, phase_mask), machine_type(type), machine(find_machine_by_name(machine_name)) {}

void slim_set_current_machine_for_type_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // Types 0 to 26 are accepted; a larger one is ignored before it can be used as an index.
  if (controller == nullptr || machine_type >= actor_machine_types) return;
  ai_basic_inode* basic = controller->owner_node != nullptr ? controller->owner_node->as_basic() : nullptr;
  // TODO(ai): on a fight group's node (ai_fd_inode, five override machines)
  // the command changes nothing; what it sets there is not given.
  if (basic != nullptr) basic->set_machine_for_type(machine_type, machine);
}

// ---- exit codes of the hosting AI state ----------------------------------------------------

slim_suppress_ancestor_value_command::slim_suppress_ancestor_value_command(const mString& command_name,
                                                                           uint32_t phase_mask, uint32_t match,
                                                                           uint32_t replacement,
                                                                           const flag_option_var& force_replace)
    : slim_command(command_name, phase_mask), match_code(match), replacement_code(replacement), force(force_replace) {}

// The test looks only at this controller's ancestor_value, but the replacement goes to the
// return_value of each actor controller from the root down the child chain. With match 3 and
// replacement 0, an ancestor_value of 3 sets them to 0, while 5 changes nothing unless force is
// set.
void slim_suppress_ancestor_value_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_ACTOR) return;
  const bool f = force.get(controller);
  if (!f && static_cast<slim_actor_controller*>(controller)->ancestor_value != match_code) return;
  for (slim_generic_controller* c = controller->root; c != nullptr; c = c->child())
    if (c->kind == SLIM_CONTROLLER_ACTOR) static_cast<slim_actor_controller*>(c)->return_value = replacement_code;
}

slim_ancestor_return_value_sense::slim_ancestor_return_value_sense(const mString& sense_name, uint32_t exit_code,
                                                                   const flag_option_var& expect)
    : slim_sense(sense_name, 0x13), code(exit_code), expected(expect) {}

const char* slim_ancestor_return_value_sense::get_class_name() const {
  return "slim::slim_ancestor_return_value_sense::cname";
}

bool slim_ancestor_return_value_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  // A controller that is not an actor's answers false whatever value is expected.
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_ACTOR) return false;
  const bool v = expected.get(controller);
  // True when the comparison comes out as expected. With code 4 and expected false, an
  // ancestor_value of 4 gives false and 7 gives true.
  return static_cast<slim_actor_controller*>(controller)->ancestor_value == code ? v : !v;
}

// ---- has parent ----------------------------------------------------------------------------

slim_has_parent_sense::slim_has_parent_sense(const mString& sense_name, int32_t child, int32_t parent)
    : slim_sense(sense_name, 0x14), child_target(child), parent_target(parent) {}

const char* slim_has_parent_sense::get_class_name() const { return "slim::slim_has_parent_sense::cname"; }

// Takes the child target's entity and climbs its parent links, looking for the parent target's
// entity.
bool slim_has_parent_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr || node->get_target_type(child_target) != 1) return false;
  entity_base* e = node->get_target_entity(child_target);
  // The search starts one link up, so an entity is never counted as its own parent.
  const entity_base* p = e != nullptr ? e->parent : nullptr;
  if (p == nullptr) return false;
  // ai_target_count stands for any parent, so having one is enough. It must be handled before
  // parent_target is used to ask the node for a target.
  if (parent_target == static_cast<int32_t>(ai_target_count)) return true;
  if (node->get_target_type(parent_target) != 1) return false;
  const entity_base* q = node->get_target_entity(parent_target);
  // Four ancestors are compared at most; a match five links up is not found. A null q matches
  // nothing, because the loop ends as soon as p is null.
  for (int i = 0; i < parent_chain_limit && p != nullptr; ++i, p = p->parent)
    if (p == q) return true;
  return false;
}

}  // namespace slim
