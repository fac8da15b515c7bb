// Transition groups, sets and the result a state machine acts on.
//
// A state, a category and a transition group each hold group references
// (sub-group links), ordinary transition sets and targeted transition sets
// (the entry records of als_scripted_records.h). Evaluating walks the links
// and the sets of the mode merged by order number, a link first on equal
// numbers; the first set whose rules and one of whose transitions pass
// writes the result, and a link whose rules pass walks the group it names
// in the definition's group table in its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"

namespace als {

class state_machine_shared;
struct rule_context;
struct transition;
struct transition_target;
struct short_entry;
struct long_entry;
struct extended_entry;
template <class E>
struct entry_vector;

// Written by a state's or category's evaluation, read by the machine.
struct transition_result {
  uint8_t fired;
  uint8_t to_category;
  uint8_t check_category;
  uint8_t byte_3;  // never read
  uint8_t exit_layer;
  uint8_t pad[3];
  uint32_t target;  // string_hash of the target state or category

  void clear() { *this = transition_result{}; }
};
static_assert(sizeof(transition_result) == 12);
static_assert(offsetof(transition_result, target) == 8);

// The base of the definition's transition groups.
class transition_group_base : public mash_virtual_base {
 public:
  using mash_base_class = mash_virtual_base;
  static constexpr const char* mash_class_name = "als::transition_group_base";
  static constexpr uint32_t mash_class_hash = mash_name_hash("als::transition_group_base");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<mash_virtual_base>(hash); }
  uint32_t get_size() const override { return 4; }
  explicit transition_group_base(mash_in_place_t t) : mash_virtual_base(t) {}
};

// What a transition's kind writes into the result.
enum transition_kind : uint16_t {
  TRANSITION_TO_STATE = 0,
  TRANSITION_TO_CATEGORY = 1,
  TRANSITION_CHECK_CATEGORY = 2,  // nothing fired: consult the category's groups
  TRANSITION_STOP = 3,            // nothing fired, and nothing more is asked
  TRANSITION_EXIT_LAYER = 4,
};

// Ordinary walks take the ordinary sets; targeted walks the targeted sets
// that lead to the requested name.
enum class walk_mode : uint32_t { ordinary = 0, targeted = 1 };

// A weighted random choice among targets[start..count): the index whose
// running total of positive weights first reaches rand() / 32767 times
// their sum; -1 when start is out of range or no weight is positive.
int32_t choose_weighted_target(const transition_target* targets, int32_t count, int32_t start);

// The first transition of the set with no rules or whose rules all pass;
// null when none.
const transition* first_passing_transition(const long_entry& set, const rule_context& context);

// Writes the result a transition of this kind gives; a state or category
// target is chosen among the transition's targets.
void write_transition_result(const transition& chosen, transition_result* out);

// A category entry block holds when its coming-from name (if any) names the
// machine's current state (or its category) and all its rules pass.
bool category_entry_block_passes(const extended_entry& block, const rule_context& context);

// The merge walk of the links with the sets of the mode; true when a set
// gave a transition (the result is written) or a link's group did.
bool walk_transition_lists(const entry_vector<short_entry>& links, const entry_vector<long_entry>& sets,
                           const entry_vector<extended_entry>& targeted_sets, const rule_context& context,
                           walk_mode mode, uint32_t requested, transition_result* out);

// The walk of the group at `index` of the evaluating machine's definition;
// false for an index outside the table or a group without entries.
bool walk_transition_group(uint32_t index, const rule_context& context, walk_mode mode, uint32_t requested,
                           transition_result* out);

}  // namespace als

// The load check of a machine definition's groups: every sub-group link and
// every state's and category's group reference indexes the definition's
// group table, and no group reaches itself through links. False, with the
// reason written into `why`, when the definition fails.
bool als_transition_groups_check(const als::state_machine_shared& machine, char* why, uint32_t why_size);
