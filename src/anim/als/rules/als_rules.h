// Transition rules: the small loaded objects that answer whether a
// transition of a state machine may fire, and the lists they are kept in.
//
// A rule is the image of its object: the class-name hash at offset 0 (the
// loader puts the class table there), then 32-bit fields without padding.
// The classes themselves are in als_rule_classes.h; the values they compare
// come from als_rule_sources.h.
#pragma once

#include <cmath>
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
  // Rules hold no pointers: the fields are used as they were loaded.
  virtual bool evaluate(const rule_context& context) const { return false; }

  uint32_t operand;  // the first operand every rule reads
};
static_assert(sizeof(transition_rule_base) == 8);
static_assert(offsetof(transition_rule_base, operand) == 4);

// A counted array of rules, all of which must pass. Loaded: the array and
// the rules lie in place.
struct rule_list {
  transition_rule_base** rules;
  uint32_t count;
};
static_assert(sizeof(rule_list) == 8);

// True for an empty list; else each rule in order, the first false ends it.
inline bool rule_list_all_pass(const rule_list& list, const rule_context& context) {
  for (uint32_t i = 0; i < list.count; ++i)
    if (!list.rules[i]->evaluate(context)) return false;
  return true;
}

// Reads one rule list at the cursor: the 4-aligned array of `count` slots,
// each holding its rule's kind number (0-76), then the rules one after
// another. The count is already in `list`. False when the data is damaged or
// a slot names a kind outside 0-76 (reported through debug_printf); the list
// is then left empty.
bool unmash_rule_list(rule_list& list, mash_info& info, void* owner, uint32_t section);

// The rule kinds a stored list may name, 0-76, and the class each selects
// (0 for a number outside).
inline constexpr uint32_t rule_kind_count = 77;
uint32_t rule_kind_class_hash(uint32_t kind);

// Comparison codes of the rules with an operator field: 0 ==, 1 !=, 2 >,
// 3 <, 4 >=, 5 <=; any other code never holds. The operands are compared
// exactly; a NaN makes every code but 1 false.
inline bool als_compare(uint32_t op, float a, float b) {
  switch (op) {
    case 0:
      return a == b;
    case 1:
      return a != b;
    case 2:
      return a > b;
    case 3:
      return a < b;
    case 4:
      return a >= b;
    case 5:
      return a <= b;
    default:
      return false;
  }
}

// low <= x <= high, both ends included; a NaN is in no range.
inline bool als_in_bounds(float x, float low, float high) { return low <= x && x <= high; }
// x <= low or x >= high, both ends included, so a value on a bound passes
// both tests; a NaN passes neither.
inline bool als_out_of_bounds(float x, float low, float high) { return x <= low || x >= high; }

// The registration of every rule class with the class registry.
void bind_rule_mash_classes();

}  // namespace als
