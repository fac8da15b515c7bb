// Transition rules: the small loaded objects that answer whether a
// transition of a state machine may fire, and the lists they are kept in.
//
// TODO(anim): the rule classes, their evaluation and the list reader are
// filled in with the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"

struct mash_info;

namespace als {

class animation_logic_system;
class state_machine;

// What every rule of a list is asked with.
struct rule_context {
  animation_logic_system* system;
  state_machine* machine;
  uint32_t unused;
};
static_assert(sizeof(rule_context) == 12);

class transition_rule_base : public mash_virtual_base {
  MASH_CLASS(transition_rule_base, "als::transition_rule_base", mash_virtual_base)

 public:
  virtual bool evaluate(const rule_context& context) const { return false; }

  uint32_t operand;  // the first operand every rule reads
};

// A counted array of rules, all of which must pass. Loaded: the array and
// the rules lie in place.
struct rule_list {
  transition_rule_base** rules;
  uint32_t count;
};
static_assert(sizeof(rule_list) == 8);

// True for an empty list; else each rule in order, the first false ends it.
bool rule_list_all_pass(const rule_list& list, const rule_context& context);

// Reads one rule list at the cursor: the 4-aligned array of `count` slots,
// each holding its rule's kind number (0-76), then the rules one after
// another. The count is already in `list`. False when the data is damaged
// (the list is then left empty).
bool unmash_rule_list(rule_list& list, mash_info& info, void* owner, uint32_t section);

}  // namespace als
