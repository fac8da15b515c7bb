/*
 * These commands and senses run on a fight director's controller and work on the group it directs.
 * Each one first resolves that group, and a controller of another kind simply gets no effect or a
 * false answer. The members' group_flags are the shared state: sub-group commands write them, and
 * mask-filtered code later reads them to choose members, so a script must mark its members before
 * it filters on the marks. Masks, slots and expressions are read on the director's side, while the
 * resulting variables and targets are written to the members' own AI nodes.
 */
#include "ai/slim/classes/combat/slim_fight_director.h"

#include <cstdlib>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

// A member's target slots and the director's own.
constexpr int32_t member_slot_count = 25;

// Handle 0 means that the member has no actor and is not looked up. Another handle can still
// resolve to null once its entity is gone, so a direct caller has to check the result.
entity_base* member_entity(const fight_group_member* m) {
  return m->actor != 0 ? entity_base_from_handle(m->actor) : nullptr;
}

// The AI node of a member's main controller; null when the member is gone
// or has no controller.
ai_root_inode* member_node(const fight_group_member* m) {
  entity_base* e = member_entity(m);
  ai_core* core = e != nullptr ? ai_core_of(e) : nullptr;
  return core != nullptr && core->main_controller != nullptr ? core->main_controller->owner_node : nullptr;
}

// A group that a command may act on: directed by this controller and with
// at least one member.
fight_group* group_with_members(const slim_generic_controller* c) {
  fight_group* g = fd_group_of(c);
  // An empty group is reported as no group, which lets a caller take members.front() without a
  // check of its own.
  return g != nullptr && !g->members.empty() ? g : nullptr;
}

// Calls f(member) for the members that pass the masks and whose entity
// still resolves, in list order.
template <class F>
void for_each_passing_member(fight_group* g, uint32_t required, uint32_t excluded, F&& f) {
  // The entity is resolved before f is called, so f can use member_entity(m) without testing it.
  // As the loop is walking the list itself, f must not add or remove members.
  for (fight_group_member* m : g->members)
    if (fd_member_passes(m->group_flags, required, excluded) && member_entity(m) != nullptr) f(m);
}

// The two slots have different limits: the destination belongs to a member and the source to the
// director. Destination 24 is accepted, while 25 or -1 is refused.
bool slot_pair_ok(int32_t destination, int32_t source) {
  return destination >= 0 && destination < member_slot_count && source >= 0 &&
         source < ai_fd_inode::target_slot_count;
}

// The member's slot takes its own copy of the director's target.
void copy_director_target(fight_group* g, fight_group_member* m, int32_t destination, int32_t source) {
  // The slot numbers are not checked here, so callers run slot_pair_ok first. If the member has no
  // node or the director's slot yields no target, the member's slot is left as it was.
  ai_root_inode* node = member_node(m);
  ai_simple_target* t = g->module != nullptr ? g->module->get_target(source) : nullptr;
  if (node != nullptr && t != nullptr) node->copy_target(destination, t);
}

}  // namespace

// Masks travel as floats: 5.0 gives bits 0 and 2, and -1.0 gives all 32 bits. A float holds every
// whole number only up to 16777216, so 16777217 would lose its lowest bit.
uint32_t fd_mask_of(const float_option_var& mask, const slim_generic_controller* controller) {
  return static_cast<uint32_t>(truncate_like_x86(mask.get(controller)));
}

// One shared bit is enough to satisfy the required mask: flags 2 pass a required mask of 6. A
// required mask of 0 lets every member through to the exclusion test.
bool fd_member_passes(uint32_t sub_groups, uint32_t required, uint32_t excluded) {
  if (required != 0 && (sub_groups & required) == 0) return false;
  // The excluded mask counts only when it is positive as a signed number, so both 0 and -1 exclude
  // no one. With flags 5, required 4 and excluded 1, the first test passes on bit 4, but this one
  // fails on bit 1.
  return static_cast<int32_t>(excluded) <= 0 || (sub_groups & excluded) == 0;
}

fight_group* fd_group_of(const slim_generic_controller* controller) {
  // The kind must be tested before the static_cast below, because that cast does no check of its
  // own at run time.
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_FIGHT_DIRECTOR) return nullptr;
  // Only a real fight group has the member records these classes change.
  return dynamic_cast<fight_group*>(static_cast<const slim_fight_director_controller*>(controller)->host);
}

// ---- sub-groups ---------------------------------------------------------------------------

slim_add_actor_to_sub_group::slim_add_actor_to_sub_group(const mString& name, uint32_t phase_mask,
                                                         const float_option_var& bits_to_add,
                                                         const float_option_var& required_mask,
                                                         const float_option_var& excluded_mask, uint32_t type,
                                                         float chance)
    : slim_command(name, phase_mask),
      bits(bits_to_add),
      required(required_mask),
      excluded(excluded_mask),
      add_type(type),
      percent(chance < 0.0f ? 0.0f : (chance > 1.0f ? 1.0f : chance)) {}

const char* slim_add_actor_to_sub_group::get_class_name() const {
  return "slim::slim_add_actor_to_sub_group::cname";
}

// The first pass counts the eligible members and the second walks them again in the same order to
// apply add_type. The masks are read once, and each member is tested before its own flags change,
// so both passes agree on who is eligible. Only flags are looked at: a member whose entity is gone
// still counts, unlike in for_each_passing_member.
void slim_add_actor_to_sub_group::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  const uint32_t add = fd_mask_of(bits, controller);
  const uint32_t r_mask = fd_mask_of(required, controller);
  const uint32_t x_mask = fd_mask_of(excluded, controller);
  uint32_t eligible = 0;
  for (const fight_group_member* m : g->members)
    if (fd_member_passes(m->group_flags, r_mask, x_mask)) ++eligible;
  uint32_t chosen = 0;
  // Both draws happen for every add_type, so even ADD_ALL uses up two random numbers. The zero
  // test also keeps the modulo from dividing by zero.
  if (eligible != 0) {
    // The first draw is thrown away: the order of draws is part of the
    // behaviour scripts rely on.
    std::rand();
    // With 3 eligible members and a draw of 7, chosen is 1, which is the second eligible member in
    // list order.
    chosen = static_cast<uint32_t>(std::rand()) % eligible;
  }
  uint32_t number = 0;
  for (fight_group_member* m : g->members) {
    if (!fd_member_passes(m->group_flags, r_mask, x_mask)) continue;
    switch (add_type) {
      case ADD_ONE:
        if (number == chosen) {
          m->group_flags |= add;
          return;
        }
        break;
      case ADD_PERCENT: {
        // Each eligible member gets a draw of its own, so percent is a chance per member and not a
        // share of the group. At 0.25 a draw of 8191 adds the bits and 8192 does not.
        const float q = static_cast<float>(std::rand()) / 32767.0f;
        if (percent >= q) m->group_flags |= add;
        break;
      }
      case ADD_ALL: m->group_flags |= add; break;
      default: break;
    }
    // Members that fail the masks skip this line, so number runs from 0 to eligible - 1 and meets
    // chosen exactly once.
    ++number;
  }
}

slim_remove_actors_from_sub_group::slim_remove_actors_from_sub_group(const mString& name, uint32_t phase_mask,
                                                                     const float_option_var& bits_to_clear)
    : slim_command(name, phase_mask), bits(bits_to_clear) {}

const char* slim_remove_actors_from_sub_group::get_class_name() const {
  return "slim::slim_remove_actors_from_sub_group::cname";
}

// No masks apply here: the bits are cleared on every member, including one whose entity is gone.
// Clearing 2 from flags 7 leaves 5, and a mask of 0 changes nothing.
void slim_remove_actors_from_sub_group::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  const uint32_t clear = fd_mask_of(bits, controller);
  for (fight_group_member* m : g->members) m->group_flags &= ~clear;
}

// ---- centroid -----------------------------------------------------------------------------

slim_set_group_centroid::slim_set_group_centroid(const mString& name, uint32_t phase_mask,
                                                 const vector3d_option_var& where, int32_t required_mask,
                                                 int32_t excluded_mask)
    : slim_command(name, phase_mask),
      required(static_cast<uint32_t>(required_mask)),
      excluded(excluded_mask),
      destination(where) {}

const char* slim_set_group_centroid::get_class_name() const { return "slim::slim_set_group_centroid::cname"; }

void slim_set_group_centroid::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  vector3d sum(0.0f, 0.0f, 0.0f);
  uint32_t n = 0;
  // Both masks are plain integers fixed at construction, not options read from the controller. An
  // excluded mask of -1 survives the cast, because fd_member_passes reads it as signed again and
  // excludes no one.
  for_each_passing_member(g, required, static_cast<uint32_t>(excluded), [&](fight_group_member* m) {
    vector3d p(0.0f, 0.0f, 0.0f);
    member_entity(m)->get_abs_position(p);
    sum = vector3d(sum.x + p.x, sum.y + p.y, sum.z + p.z);
    // Only members that passed and still have an entity are counted, so the others do not pull the
    // average towards the origin.
    ++n;
  });
  const float count = static_cast<float>(n);
  // Positions (0,0,0) and (4,0,2) give (2,0,1). If no member passes, the zero vector is written,
  // which looks the same as a centroid at the origin. With no group or an empty one the method has
  // already returned, and the destination keeps its old value.
  destination.set(controller, n != 0 ? vector3d(sum.x / count, sum.y / count, sum.z / count)
                                     : vector3d(0.0f, 0.0f, 0.0f));
}

// ---- attack targets -----------------------------------------------------------------------

slim_fd_set_attack_targets_command::slim_fd_set_attack_targets_command(const mString& name, uint32_t phase_mask,
                                                                       const vector3d_option_var& search_centre)
    : slim_command(name, phase_mask), centre(search_centre) {}

const char* slim_fd_set_attack_targets_command::get_class_name() const {
  return "slim::slim_fd_set_attack_targets_command::cname";
}

// The steps depend on their order: old assignments are dropped, requests are gathered from both
// core lists, and only then are targets assigned. The masks play no part, so the whole group is
// served.
void slim_fd_set_attack_targets_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  const vector3d c = centre.get(controller);
  entity_base* leader = member_entity(g->members.front());
  // The reset comes before the leader test, so the old assignments go even when no search can
  // follow.
  g->reset_assignments();
  // Candidates are judged from the leader; with the leader gone there is no
  // one to judge them from, so the group is left with no attack targets.
  if (leader == nullptr) return;
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list}) {
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
      actor* e = l->core != nullptr ? l->core->get_actor() : nullptr;
      if (e == nullptr || !e->is_alive() || !is_valid_target(leader, e, candidate_flags, 0, 20)) continue;
      vector3d p(0.0f, 0.0f, 0.0f);
      e->get_abs_position(p);
      const float d = vector3d_length_squared(vector3d_sub(p, c));
      // The distance runs from the search centre, not from the leader, although the leader decides
      // whether the target is valid. Both sides are squared, which saves a square root; a target
      // exactly on the radius is left out, and so is a distance that is not a number.
      if (!(d < search_radius_squared)) continue;
      const combat_target_inode* node = ai_combat_target_of(l->core);
      // The request needs the target's threat capacity, which comes from this node, so an actor
      // without one cannot be requested.
      if (node == nullptr) continue;
      g->add_target_request(e->handle, node->get_threat_capacity(), d);
    }
  }
  // This runs once, after both lists, so that the assignment can weigh all the requests together.
  g->assign_targets();
}

// ---- event --------------------------------------------------------------------------------

slim_fd_raise_event_command::slim_fd_raise_event_command(const mString& name, uint32_t phase_mask,
                                                         const char* event_name)
    : slim_command(name, phase_mask), event(compute_string_hash(event_name != nullptr ? event_name : "")) {}

const char* slim_fd_raise_event_command::get_class_name() const {
  return "slim::slim_fd_raise_event_command::cname";
}

// The name was hashed in the constructor, so a run only passes on the stored hash. The event is
// raised once, for the group's handle, and not once per member.
void slim_fd_raise_event_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // The group itself is the recipient: it needs no members.
  if (fight_group* g = fd_group_of(controller)) ::raise_event(event.value, g->handle);
}

// ---- acting for the members ---------------------------------------------------------------

slim_fd_run_batch_commands_on_subgroup_command::slim_fd_run_batch_commands_on_subgroup_command(
    const mString& name, uint32_t phase_mask, int32_t command_count, slim_command* const* batch,
    const float_option_var& required_mask, const float_option_var& excluded_mask)
    : slim_command(name, phase_mask),
      count(command_count),
      commands(batch),
      required(required_mask),
      excluded(excluded_mask) {}

const char* slim_fd_run_batch_commands_on_subgroup_command::get_class_name() const {
  return "slim::slim_fd_run_batch_commands_on_subgroup_command::cname";
}

// The batch runs with each member's own controller, so its commands act for that member and read
// their options there, while the two masks are read from the director. Calling execute directly
// means that the phase masks of the batched commands are not consulted here.
void slim_fd_run_batch_commands_on_subgroup_command::execute(slim_generic_controller* controller, float dt,
                                                             uint32_t phase) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr || commands == nullptr) return;
  for_each_passing_member(g, fd_mask_of(required, controller), fd_mask_of(excluded, controller),
                          [&](fight_group_member* m) {
                            ai_core* core = ai_core_of(member_entity(m));
                            slim_actor_controller* member = core != nullptr ? core->main_controller : nullptr;
                            if (member == nullptr) return;
                            // One member finishes the whole batch before the next one starts. Null
                            // entries are skipped, and a count of zero or less runs nothing.
                            for (int32_t i = 0; i < count; ++i)
                              if (commands[i] != nullptr) commands[i]->execute(member, dt, phase);
                          });
}

slim_fd_set_float_var_on_subgroup_command::slim_fd_set_float_var_on_subgroup_command(
    const mString& name, uint32_t phase_mask, const var_string_type& var, const mString& expression_text,
    const float_option_var& required_mask, const float_option_var& excluded_mask)
    : slim_command(name, phase_mask),
      variable(var.variable),
      expression(expression_text.c_str()),
      required(required_mask),
      excluded(excluded_mask) {}

const char* slim_fd_set_float_var_on_subgroup_command::get_class_name() const {
  return "slim::slim_fd_set_float_var_on_subgroup_command::cname";
}

void slim_fd_set_float_var_on_subgroup_command::execute(slim_generic_controller* controller, float,
                                                        uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  for_each_passing_member(g, fd_mask_of(required, controller), fd_mask_of(excluded, controller),
                          [&](fight_group_member* m) {
                            // The expression reads the director's node, not the member's. It is
                            // evaluated again for each member, so an expression whose value
                            // changes between evaluations can give members different results.
                            const float v = expression.evaluate(controller->owner_node);
                            if (ai_root_inode* node = member_node(m)) node->set_float_param(variable.hash.value, v);
                          });
}

// A count of zero or less, or a null array, is stored as 0 and allocates nothing. The allocation
// reads count, and C++ initialises members in declaration order, so count must stay declared ahead
// of expressions in the class.
slim_fd_set_float_vars_on_subgroup_command::slim_fd_set_float_vars_on_subgroup_command(
    const mString& name, uint32_t phase_mask, int32_t variable_count, const var_string_type* vars,
    const mString* expression_texts, const float_option_var& required_mask, const float_option_var& excluded_mask)
    : slim_command(name, phase_mask),
      count(variable_count > 0 && vars != nullptr && expression_texts != nullptr ? variable_count : 0),
      variables(vars),
      expressions(count > 0 ? new slim_math_expression[count] : nullptr),
      required(required_mask),
      excluded(excluded_mask) {
  // Each text is parsed once here, which leaves execute with evaluation only.
  for (int32_t i = 0; i < count; ++i) expressions[i].first = slim_math_block::parse(expression_texts[i].c_str());
}

// Only the expressions were allocated by this object. The variable array was passed in and is not
// freed here, so it has to stay alive for as long as the command may run.
slim_fd_set_float_vars_on_subgroup_command::~slim_fd_set_float_vars_on_subgroup_command() { delete[] expressions; }

const char* slim_fd_set_float_vars_on_subgroup_command::get_class_name() const {
  return "slim::slim_fd_set_float_vars_on_subgroup_command::cname";
}

void slim_fd_set_float_vars_on_subgroup_command::execute(slim_generic_controller* controller, float,
                                                         uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  for_each_passing_member(g, fd_mask_of(required, controller), fd_mask_of(excluded, controller),
                          [&](fight_group_member* m) {
                            ai_root_inode* node = member_node(m);
                            for (int32_t i = 0; i < count; ++i) {
                              // Expression i feeds variable i. The evaluation happens even when
                              // the member has no node; only the write is skipped.
                              const float v = expressions[i].evaluate(controller->owner_node);
                              if (node != nullptr) node->set_float_param(variables[i].variable.hash.value, v);
                            }
                          });
}

slim_fd_set_target_on_subgroup_command::slim_fd_set_target_on_subgroup_command(
    const mString& name, uint32_t phase_mask, const float_option_var& source, const float_option_var& destination,
    const float_option_var& required_mask, const float_option_var& excluded_mask)
    : slim_command(name, phase_mask),
      source_slot(source),
      destination_slot(destination),
      required(required_mask),
      excluded(excluded_mask) {}

const char* slim_fd_set_target_on_subgroup_command::get_class_name() const {
  return "slim::slim_fd_set_target_on_subgroup_command::cname";
}

void slim_fd_set_target_on_subgroup_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return;
  const uint32_t r_mask = fd_mask_of(required, controller);
  const uint32_t x_mask = fd_mask_of(excluded, controller);
  const int32_t d = truncate_like_x86(destination_slot.get(controller));
  const int32_t s = truncate_like_x86(source_slot.get(controller));
  // The range test must stay first, because get_target_type is called with the slot as given. A
  // source type of 0 means that there is no target to copy, and the members then keep what they
  // had instead of being cleared.
  if (!slot_pair_ok(d, s) || g->module == nullptr || g->module->get_target_type(s) == 0) return;
  for_each_passing_member(g, r_mask, x_mask, [&](fight_group_member* m) { copy_director_target(g, m, d, s); });
}

slim_fd_set_targets_on_subgroup_command::slim_fd_set_targets_on_subgroup_command(
    const mString& name, uint32_t phase_mask, int32_t pair_count, const float_option_var* sources,
    const float_option_var* destinations, const float_option_var& required_mask,
    const float_option_var& excluded_mask)
    : slim_command(name, phase_mask),
      count(sources != nullptr && destinations != nullptr ? pair_count : 0),
      source_slots(sources),
      destination_slots(destinations),
      required(required_mask),
      excluded(excluded_mask) {}

const char* slim_fd_set_targets_on_subgroup_command::get_class_name() const {
  return "slim::slim_fd_set_targets_on_subgroup_command::cname";
}

// The slot options are read from the director's node again for each member and each pair. Pairs
// are copied in index order, so when two usable pairs name the same destination, the later copy is
// the one that stays.
void slim_fd_set_targets_on_subgroup_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr || g->module == nullptr) return;
  ai_fd_inode* director = g->module;
  for_each_passing_member(g, fd_mask_of(required, controller), fd_mask_of(excluded, controller),
                          [&](fight_group_member* m) {
                            for (int32_t i = 0; i < count; ++i) {
                              const int32_t d = truncate_like_x86(destination_slots[i].get_from_node(director));
                              const int32_t s = truncate_like_x86(source_slots[i].get_from_node(director));
                              // A bad pair or an empty source skips only that pair; the remaining
                              // pairs are still copied.
                              if (!slot_pair_ok(d, s) || director->get_target_type(s) == 0) continue;
                              copy_director_target(g, m, d, s);
                            }
                          });
}

// ---- senses -------------------------------------------------------------------------------

slim_subgroup_member_sense::slim_subgroup_member_sense(const mString& name, const float_option_var& required_mask,
                                                       const float_option_var& excluded_mask)
    : slim_sense(name, 58), required(required_mask), excluded(excluded_mask) {}

const char* slim_subgroup_member_sense::get_class_name() const {
  return "slim::slim_subgroup_member_sense::cname";
}

// Only flags are tested, so a member whose entity is gone can make this true. A command that
// filters with the same masks may then still find no one to act on.
bool slim_subgroup_member_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  fight_group* g = group_with_members(controller);
  if (g == nullptr) return false;
  const uint32_t r_mask = fd_mask_of(required, controller);
  const uint32_t x_mask = fd_mask_of(excluded, controller);
  for (const fight_group_member* m : g->members)
    if (fd_member_passes(m->group_flags, r_mask, x_mask)) return true;
  return false;
}

slim_fd_has_target_sense::slim_fd_has_target_sense(const mString& name, const float_option_var& target_slot,
                                                   int32_t kind)
    : slim_sense(name, 59), required_kind(static_cast<uint32_t>(kind)), slot(target_slot) {}

const char* slim_fd_has_target_sense::get_class_name() const { return "slim::slim_fd_has_target_sense::cname"; }

// The target slots belong to the director's module, so this works for a group without members too.
bool slim_fd_has_target_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  fight_group* g = fd_group_of(controller);
  if (g == nullptr || g->module == nullptr) return false;
  const int32_t s = truncate_like_x86(slot.get_from_node(g->module));
  // The slot must be checked before it reaches get_target_type: -1 and target_slot_count itself
  // both answer false.
  if (s < 0 || s >= ai_fd_inode::target_slot_count) return false;
  const uint32_t k = g->module->get_target_type(s);
  // A required kind of 0 accepts any target, but an empty slot is still false. For a slot of type
  // 3, required kinds 0 and 3 give true and 2 gives false.
  return k != 0 && (required_kind == 0 || k == required_kind);
}

}  // namespace slim
