/*
 * Finds the transition that a state, category or group takes by walking its links and sets in one
 * merged order. A passing link descends into another group through the definition's table, and the
 * first set to yield a transition ends the whole walk, however deep, with its outcome in the
 * caller's result. The recursion carries a depth as its bound. A separate load-time check first
 * proves the group indices in range and then searches the links for cycles, in that order because
 * the search uses those indices itself.
 */
#include "anim/als/definition/als_transitions.h"

#include <cstdio>
#include <type_traits>
#include <vector>

#include "anim/als/definition/als_definition.h"
#include "anim/als/rules/als_rules.h"
#include "anim/als/definition/als_scripted_records.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/random.h"

namespace als {

namespace {

// The record as its scripted class, or null when it is of another class.
template <class Scripted, class Base>
const Scripted* as_scripted(const Base* record) {
  if (record == nullptr) return nullptr;
  const uint32_t hash = Scripted::mash_class_hash;
  // derives_from admits subclasses, so a base_layer_scripted_state also counts as a
  // scripted_state. The static_cast below relies on this test.
  if (record->get_class_hash() != hash && !record->derives_from(hash)) return nullptr;
  return static_cast<const Scripted*>(record);
}

const scripted_trans_group* as_scripted_group(const transition_group_base* group) {
  return as_scripted<scripted_trans_group>(group);
}

const state_machine_shared* definition_of(const rule_context& context) {
  return context.machine != nullptr ? context.machine->get_definition() : nullptr;
}

// Declared ahead because the walk is mutually recursive: try_link calls walk_group, which reaches
// try_link again through walk_lists and merge_walk.
bool walk_group(uint32_t index, const rule_context& context, walk_mode mode, uint32_t requested,
                transition_result* out, uint32_t depth);

// A set of the mode: its own rules, then its first passing transition.
template <class Set>
bool try_set(const Set& set, const rule_context& context, transition_result* out) {
  if (!rule_list_all_pass(set.rules, context)) return false;
  const transition* chosen = first_passing_transition(set, context);
  if (chosen == nullptr) return false;
  // True means the walk is over, not that something fired: a stop or check-category transition
  // also ends it, with fired written as 0.
  write_transition_result(*chosen, out);
  return true;
}

bool try_link(const short_entry& link, const rule_context& context, walk_mode mode, uint32_t requested,
              transition_result* out, uint32_t depth) {
  if (!rule_list_all_pass(link.rules, context)) return false;
  return walk_group(link.group_index(), context, mode, requested, out, depth + 1);
}

// Compares just the heads of the two lists, so the walk follows the order numbers only if each
// list is itself stored in ascending order. Links 1, 3 with sets 1, 2, 5 are tried as link 1, set
// 1, set 2, link 3, set 5.
template <class Set>
bool merge_walk(const entry_vector<short_entry>& links, const entry_vector<Set>& sets, const rule_context& context,
                walk_mode mode, uint32_t requested, transition_result* out, uint32_t depth) {
  uint32_t l = 0;
  uint32_t s = 0;
  while (l < links.count || s < sets.count) {
    const bool take_link = l < links.count && (s >= sets.count || links[l]->order() <= sets[s]->order());
    if (take_link) {
      if (try_link(*links[l++], context, mode, requested, out, depth)) return true;
      continue;
    }
    const Set& set = *sets[s++];
    if constexpr (std::is_same_v<Set, extended_entry>) {
      // A targeted set leading elsewhere is passed over untested.
      if (set.target_name() != requested) continue;
    }
    if (try_set(set, context, out)) return true;
  }
  return false;
}

bool walk_lists(const entry_vector<short_entry>& links, const entry_vector<long_entry>& sets,
                const entry_vector<extended_entry>& targeted_sets, const rule_context& context, walk_mode mode,
                uint32_t requested, transition_result* out, uint32_t depth) {
  if (mode == walk_mode::targeted) return merge_walk(links, targeted_sets, context, mode, requested, out, depth);
  return merge_walk(links, sets, context, mode, requested, out, depth);
}

// The lists of a state or category are at depth 0, so the groups they refer to start at 1. With
// two groups, a reference to group 0 that links to group 1 reaches depth 2, which the bound of
// groups.count still admits; a chain without a cycle cannot go deeper.
bool walk_group(uint32_t index, const rule_context& context, walk_mode mode, uint32_t requested,
                transition_result* out, uint32_t depth) {
  const state_machine_shared* definition = definition_of(context);
  if (definition == nullptr || index >= definition->groups.count) return false;
  // A loaded definition has no cycle of links (the load check refuses one);
  // deeper than the table is long means one was built by other means.
  if (depth > definition->groups.count) return false;
  const scripted_trans_group* group = as_scripted_group(definition->groups.data[index]);
  if (group == nullptr) return false;
  return walk_lists(group->links, group->sets, group->targeted_sets, context, mode, requested, out, depth);
}

}  // namespace

// Weights 1, 0, 3 sum to 4: a draw of 1 or less gives index 0, a larger one index 2.
int32_t choose_weighted_target(const transition_target* targets, int32_t count, int32_t start) {
  if (count < 1 || start < 0 || start >= count) return -1;
  float sum = 0.0f;
  for (int32_t i = start; i < count; ++i)
    if (targets[i].weight > 0.0f) sum += targets[i].weight;
  if (!(sum > 0.0f)) return -1;
  const float r = random_float(sum);
  float running = 0.0f;
  for (int32_t i = start; i < count; ++i) {
    // Skipping zero weights matters when the draw is 0: a running total of 0 would already reach
    // it and pick a target of no weight.
    if (!(targets[i].weight > 0.0f)) continue;
    running += targets[i].weight;
    if (running >= r) return i;
  }
  return -1;
}

// Null makes try_set answer false, so the walk goes on to the next entry even though the set's own
// rules passed.
const transition* first_passing_transition(const long_entry& set, const rule_context& context) {
  for (const transition* t : set.transitions) {
    if (t == nullptr) continue;
    if (t->rules.count == 0 || rule_list_all_pass(t->rules, context)) return t;
  }
  return nullptr;
}

// Each kind writes just the fields in its case; the others keep what the caller passed in, such as
// `target` after a stop. A result used for more than one walk therefore needs clear() in between.
void write_transition_result(const transition& chosen, transition_result* out) {
  switch (chosen.kind) {
    case TRANSITION_TO_STATE:
    case TRANSITION_TO_CATEGORY: {
      out->fired = 1;
      out->to_category = chosen.kind == TRANSITION_TO_CATEGORY ? 1 : 0;
      out->exit_layer = 0;
      const int32_t count = chosen.target_count;
      // A single target is taken whatever its weight and without using up a random number.
      int32_t pick = count == 1 ? 0 : choose_weighted_target(chosen.targets, count, 0);
      if (pick < 0) pick = 0;
      // A transition stored without targets names no state (the machine
      // then finds none) rather than reading past its array.
      out->target = count > 0 && chosen.targets != nullptr ? chosen.targets[pick].name : 0;
      break;
    }
    case TRANSITION_CHECK_CATEGORY:
      out->fired = 0;
      out->check_category = 1;
      out->exit_layer = 0;
      break;
    case TRANSITION_EXIT_LAYER:
      out->fired = 1;
      out->to_category = 0;
      out->exit_layer = 1;
      break;
    default:  // TRANSITION_STOP, and kinds the format does not know
      out->fired = 0;
      out->check_category = 0;
      out->exit_layer = 0;
      break;
  }
}

bool category_entry_block_passes(const extended_entry& block, const rule_context& context) {
  const state* current = context.machine != nullptr ? context.machine->get_current_state() : nullptr;
  // A name of 0 accepts any origin, and without a current state there is nothing to compare, so in
  // both cases the rules alone decide. A mismatch returns before any rule is evaluated.
  if (block.coming_from() != 0 && current != nullptr) {
    const uint32_t from = block.coming_from_is_category() ? current->category : current->name;
    if (from != block.coming_from()) return false;
  }
  return rule_list_all_pass(block.rules, context);
}

bool walk_transition_lists(const entry_vector<short_entry>& links, const entry_vector<long_entry>& sets,
                           const entry_vector<extended_entry>& targeted_sets, const rule_context& context,
                           walk_mode mode, uint32_t requested, transition_result* out) {
  return walk_lists(links, sets, targeted_sets, context, mode, requested, out, 0);
}

bool walk_transition_group(uint32_t index, const rule_context& context, walk_mode mode, uint32_t requested,
                           transition_result* out) {
  return walk_group(index, context, mode, requested, out, 0);
}

}  // namespace als

namespace {

// `owner_format` names the owner of the references from `owner_value`: a
// group by its index, a state or category by its name hash.
bool references_in_table(const als::entry_vector<als::short_entry>& refs, uint32_t group_count,
                         const char* owner_format, uint32_t owner_value, char* why, uint32_t why_size) {
  for (const als::short_entry* ref : refs) {
    if (ref == nullptr || ref->group_index() < group_count) continue;
    char owner[48];
    std::snprintf(owner, sizeof owner, owner_format, owner_value);
    std::snprintf(why, why_size, "%s refers to transition group %u of %u", owner, ref->group_index(), group_count);
    return false;
  }
  return true;
}

}  // namespace

bool als_transition_groups_check(const als::state_machine_shared& machine, char* why, uint32_t why_size) {
  // Replaces a missing buffer, so the code below can write its reason without testing for null;
  // snprintf then stores just the terminator.
  char scratch[1];
  if (why == nullptr || why_size == 0) {
    why = scratch;
    why_size = sizeof scratch;
  }
  why[0] = '\0';
  const uint32_t count = machine.groups.count;
  std::vector<const als::scripted_trans_group*> groups(count, nullptr);
  // Every link index must be proved in range here, before the cycle search uses it to index `mark`
  // and `groups`. Groups of another class stay null and are treated as having no links.
  for (uint32_t i = 0; i < count; ++i) {
    groups[i] = als::as_scripted_group(machine.groups.data[i]);
    if (groups[i] != nullptr && !references_in_table(groups[i]->links, count, "transition group %u", i, why, why_size))
      return false;
  }
  for (const als::state* s : machine.states) {
    const auto* scripted = als::as_scripted<als::scripted_state>(s);
    if (scripted != nullptr && !references_in_table(scripted->group_refs, count, "state 0x%08x", s->name, why, why_size))
      return false;
  }
  for (const als::category* c : machine.categories) {
    const auto* scripted = als::as_scripted<als::scripted_category>(c);
    if (scripted != nullptr &&
        !references_in_table(scripted->group_refs, count, "category 0x%08x", c->name, why, why_size))
      return false;
  }

  // No group may reach itself through links: a depth-first walk over the
  // link graph (kept on an explicit stack) finds every cycle as a link back
  // to a group still on the stack.
  enum : uint8_t { unvisited, on_stack, done };
  std::vector<uint8_t> mark(count, unvisited);
  struct frame {
    uint32_t group;
    uint32_t next_link;
  };
  std::vector<frame> stack;
  for (uint32_t root = 0; root < count; ++root) {
    if (mark[root] != unvisited) continue;
    mark[root] = on_stack;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      // push_back below can move the frames and leave this reference dangling, so `top` must not
      // be used after it in the same pass.
      frame& top = stack.back();
      const als::scripted_trans_group* g = groups[top.group];
      if (g == nullptr || top.next_link >= g->links.count) {
        mark[top.group] = done;
        stack.pop_back();
        continue;
      }
      // Advanced before the descent, so that the search resumes with the next link when it returns
      // to this frame.
      const als::short_entry* link = g->links[top.next_link++];
      if (link == nullptr) continue;
      const uint32_t to = link->group_index();
      // The group reported is the one the closing link leads to: with 0 -> 1 -> 3 -> 0, searched
      // from 0, that is group 0.
      if (mark[to] == on_stack) {
        std::snprintf(why, why_size, "transition group %u reaches itself through its links", to);
        return false;
      }
      if (mark[to] == unvisited) {
        mark[to] = on_stack;
        stack.push_back({to, 0});
      }
    }
  }
  return true;
}
