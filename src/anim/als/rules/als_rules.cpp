/*
 * Turns a stored list of kind numbers and rule records into an array of rule pointers, working
 * inside the loaded bytes. Each 32-bit slot starts as an index into the kind table; the class hash
 * found there is handed to the object reader, and the slot is then overwritten with the pointer
 * that comes back. The read position and the failure state live in the mash_info passed in, so a
 * refused list also stops the walk around it. The classes are bound in a separate step, which
 * belongs before the first list is read.
 */
#include "anim/als/rules/als_rules.h"

#include "anim/als/rules/als_rule_classes.h"
#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace als {

namespace {

// The class each stored kind number announces, in kind order.
constexpr uint32_t kind_classes[rule_kind_count] = {
    number_compare_equal_rule::mash_class_hash,
    vector_component_number_compare_equal_rule::mash_class_hash,
    number_compare_not_equal_rule::mash_class_hash,
    vector_component_number_compare_not_equal_rule::mash_class_hash,
    number_compare_greater_than_rule::mash_class_hash,
    vector_component_number_compare_greater_than_rule::mash_class_hash,
    number_compare_less_than_rule::mash_class_hash,
    vector_component_number_compare_less_than_rule::mash_class_hash,
    number_compare_greater_than_or_equal_to_rule::mash_class_hash,
    vector_component_number_compare_greater_than_or_equal_to_rule::mash_class_hash,
    number_compare_less_than_or_equal_to_rule::mash_class_hash,
    vector_component_number_compare_less_than_or_equal_to_rule::mash_class_hash,
    param_compare_rule::mash_class_hash,
    vector_component_param_compare_rule::mash_class_hash,
    vector_param_compare_rule::mash_class_hash,
    vector_component_vector_param_compare_rule::mash_class_hash,
    hash_equal_rule::mash_class_hash,
    hash_not_equal_rule::mash_class_hash,
    hash_param_equal_rule::mash_class_hash,
    hash_param_not_equal_rule::mash_class_hash,
    bounded_number_rule::mash_class_hash,
    inverse_bounded_number_rule::mash_class_hash,
    vector_component_bounded_number_rule::mash_class_hash,
    vector_component_inverse_bounded_number_rule::mash_class_hash,
    upgrade_number_compare_rule::mash_class_hash,
    upgrade_bounded_number_rule::mash_class_hash,
    upgrade_inverse_bounded_number_rule::mash_class_hash,
    als_state_number_compare_rule::mash_class_hash,
    als_state_vector_component_number_compare_rule::mash_class_hash,
    als_state_hash_equal_rule::mash_class_hash,
    als_state_hash_not_equal_rule::mash_class_hash,
    als_state_bounded_number_rule::mash_class_hash,
    als_state_inverse_bounded_number_rule::mash_class_hash,
    als_state_vector_component_bounded_number_rule::mash_class_hash,
    als_state_vector_component_inverse_bounded_number_rule::mash_class_hash,
    als_state_number_param_compare_rule::mash_class_hash,
    als_state_number_param_vector_component_compare_rule::mash_class_hash,
    ai_number_compare_rule::mash_class_hash,
    ai_vector_component_number_compare_rule::mash_class_hash,
    ai_hash_equal_rule::mash_class_hash,
    ai_hash_not_equal_rule::mash_class_hash,
    ai_bounded_number_rule::mash_class_hash,
    ai_inverse_bounded_number_rule::mash_class_hash,
    ai_vector_component_bounded_number_rule::mash_class_hash,
    ai_vector_component_inverse_bounded_number_rule::mash_class_hash,
    ai_number_param_compare_rule::mash_class_hash,
    ai_number_param_vector_component_compare_rule::mash_class_hash,
    target_ai_number_compare_rule::mash_class_hash,
    target_ai_vector_component_number_compare_rule::mash_class_hash,
    target_ai_hash_equal_rule::mash_class_hash,
    target_ai_hash_not_equal_rule::mash_class_hash,
    target_ai_bounded_number_rule::mash_class_hash,
    target_ai_inverse_bounded_number_rule::mash_class_hash,
    target_ai_vector_component_bounded_number_rule::mash_class_hash,
    target_ai_vector_component_inverse_bounded_number_rule::mash_class_hash,
    target_ai_number_param_compare_rule::mash_class_hash,
    target_ai_number_param_vector_component_compare_rule::mash_class_hash,
    ai_inode_number_compare_rule::mash_class_hash,
    ai_inode_vector_component_number_compare_rule::mash_class_hash,
    ai_inode_hash_equal_rule::mash_class_hash,
    ai_inode_hash_not_equal_rule::mash_class_hash,
    ai_inode_bounded_number_rule::mash_class_hash,
    ai_inode_inverse_bounded_number_rule::mash_class_hash,
    ai_inode_vector_component_bounded_number_rule::mash_class_hash,
    ai_inode_vector_component_inverse_bounded_number_rule::mash_class_hash,
    ai_inode_number_param_compare_rule::mash_class_hash,
    ai_inode_number_param_vector_component_compare_rule::mash_class_hash,
    ifc_number_compare_rule::mash_class_hash,
    ifc_vector_component_number_compare_rule::mash_class_hash,
    ifc_hash_equal_rule::mash_class_hash,
    ifc_hash_not_equal_rule::mash_class_hash,
    ifc_bounded_number_rule::mash_class_hash,
    ifc_inverse_bounded_number_rule::mash_class_hash,
    ifc_vector_component_bounded_number_rule::mash_class_hash,
    ifc_vector_component_inverse_bounded_number_rule::mash_class_hash,
    ifc_number_param_compare_rule::mash_class_hash,
    ifc_number_param_vector_component_compare_rule::mash_class_hash,
};

}  // namespace

// A kind is a plain index into kind_classes, so the table's order is part of the stored format:
// moving an entry changes what existing lists load as. Kind 20 gives bounded_number_rule, 76 the
// last entry, and 77 gives 0 without touching the table. A table with fewer entries than
// rule_kind_count would still compile, with zeros at its end.
uint32_t rule_kind_class_hash(uint32_t kind) { return kind < rule_kind_count ? kind_classes[kind] : 0; }

// The record holding `list` has already been taken, so the cursor stands where the slot array
// follows. For a list of kinds 0 and 20 read from offset 0, the array covers bytes 0-7, the first
// rule 8-19 and the second 20-35, leaving the cursor at 36.
bool unmash_rule_list(rule_list& list, mash_info& info, void* owner, uint32_t section) {
  // The count is kept aside because the list is emptied before reading begins; the early returns
  // below then leave rules null and count 0 with no cleanup of their own.
  const uint32_t count = list.count;
  list.rules = nullptr;
  // An empty list has no array to take, yet it still reports false when the walk had already
  // failed earlier.
  if (count == 0) return info.ok();
  list.count = 0;
  // The array is taken in place, so writing through `slots` changes the loaded image itself.
  auto* slots =
      reinterpret_cast<uint32_t*>(info.take_array(section, 4, count, static_cast<uint32_t>(sizeof(uint32_t))));
  // A count too large for the remaining bytes ends here: 40 slots need 160 bytes, more than a
  // 36-byte image has.
  if (slots == nullptr) return false;
  // Every kind is checked before any rule is read, so a damaged list leaves
  // its slots as they lay.
  for (uint32_t i = 0; i < count; ++i) {
    // The comparison is unsigned, so 0xFFFFFFFF is refused just like 77, and the table lookup in
    // the second loop needs no check of its own.
    if (slots[i] >= rule_kind_count) {
      debug_printf("ALS rule list: rule %u of %u has kind %u, outside 0-%u\n", i, count, slots[i],
                   rule_kind_count - 1);
      // A kind names the class to read; without one the rest of the walk
      // cannot be trusted either.
      info.fail(mash_fault_unknown_class);
      return false;
    }
  }
  // Pointers replace kind numbers in the same slots, so both must be 4 bytes wide; a build with
  // 8-byte pointers stops here instead of overwriting the neighbouring slot.
  static_assert(sizeof(transition_rule_base*) == sizeof(uint32_t));
  auto** rules = reinterpret_cast<transition_rule_base**>(slots);
  // Each pass reads its kind from slot i before storing the pointer there and leaves the later
  // slots as kind numbers, so no second array is needed. The rules must be read in slot order
  // because their records follow one another with no stored offsets.
  for (uint32_t i = 0; i < count; ++i) {
    info.align(section, 4);
    // The kind's hash is the class demanded of the record, so a record announcing an unrelated
    // class is refused even when its size matches.
    mash_virtual_base* object = mash_read_object(info, kind_classes[slots[i]], owner, section);
    // A failure here leaves earlier slots holding pointers and later ones kind numbers. The list
    // is still empty, so rule_list_all_pass never walks that mixture; but it answers true for an
    // empty list, so callers have to heed the false result.
    if (object == nullptr) return false;
    // The cast is unchecked: each class in kind_classes has to derive from transition_rule_base.
    rules[i] = static_cast<transition_rule_base*>(object);
  }
  // The list is filled in only once all its rules are read, so a non-empty result holds nothing
  // but finished pointers.
  list.rules = rules;
  list.count = count;
  return true;
}

// Kind numbers come from kind_classes alone, not from the order of these calls. A class added to
// that table needs a binding here as well, and the bases are bound even though no stored slot can
// name them.
void bind_rule_mash_classes() {
  mash_bind_class<transition_rule_base>();
  mash_bind_class<transition_rule_base>();
  // This class and the next are bases without a kind number.
  mash_bind_class<constant_number_compare_rule>();
  mash_bind_class<vector_component_constant_number_compare_rule>();
  // From here to vector_component_inverse_bounded_number_rule the calls follow the order of kinds
  // 0-23.
  mash_bind_class<number_compare_equal_rule>();
  mash_bind_class<vector_component_number_compare_equal_rule>();
  mash_bind_class<number_compare_not_equal_rule>();
  mash_bind_class<vector_component_number_compare_not_equal_rule>();
  mash_bind_class<number_compare_greater_than_rule>();
  mash_bind_class<vector_component_number_compare_greater_than_rule>();
  mash_bind_class<number_compare_less_than_rule>();
  mash_bind_class<vector_component_number_compare_less_than_rule>();
  mash_bind_class<number_compare_greater_than_or_equal_to_rule>();
  mash_bind_class<vector_component_number_compare_greater_than_or_equal_to_rule>();
  mash_bind_class<number_compare_less_than_or_equal_to_rule>();
  mash_bind_class<vector_component_number_compare_less_than_or_equal_to_rule>();
  mash_bind_class<param_compare_rule>();
  mash_bind_class<vector_component_param_compare_rule>();
  mash_bind_class<vector_param_compare_rule>();
  mash_bind_class<vector_component_vector_param_compare_rule>();
  mash_bind_class<hash_equal_rule>();
  mash_bind_class<hash_not_equal_rule>();
  mash_bind_class<hash_param_equal_rule>();
  mash_bind_class<hash_param_not_equal_rule>();
  mash_bind_class<bounded_number_rule>();
  mash_bind_class<inverse_bounded_number_rule>();
  mash_bind_class<vector_component_bounded_number_rule>();
  mash_bind_class<vector_component_inverse_bounded_number_rule>();
  // The seven class_ rules are bases too, so they fall outside the numbering, between kinds 23 and
  // 24.
  mash_bind_class<class_constant_number_compare_rule>();
  mash_bind_class<class_vector_component_constant_number_compare_rule>();
  mash_bind_class<class_hash_compare_rule>();
  mash_bind_class<class_bounded_number_rule>();
  mash_bind_class<class_vector_component_bounded_number_rule>();
  mash_bind_class<class_param_compare_rule>();
  mash_bind_class<class_vector_component_param_compare_rule>();
  // Kinds resume here with 24-26.
  mash_bind_class<upgrade_number_compare_rule>();
  mash_bind_class<upgrade_bounded_number_rule>();
  mash_bind_class<upgrade_inverse_bounded_number_rule>();
  // From here on come five families of ten kinds, each in the same order: als_state from 27, ai
  // from 37, target_ai from 47, ai_inode from 57 and ifc from 67. A kind is its family's first
  // number plus the place within it: target_ai_hash_equal_rule, third in its family, is 47 + 2 =
  // 49.
  mash_bind_class<als_state_number_compare_rule>();
  mash_bind_class<als_state_vector_component_number_compare_rule>();
  mash_bind_class<als_state_hash_equal_rule>();
  mash_bind_class<als_state_hash_not_equal_rule>();
  mash_bind_class<als_state_bounded_number_rule>();
  mash_bind_class<als_state_inverse_bounded_number_rule>();
  mash_bind_class<als_state_vector_component_bounded_number_rule>();
  mash_bind_class<als_state_vector_component_inverse_bounded_number_rule>();
  mash_bind_class<als_state_number_param_compare_rule>();
  mash_bind_class<als_state_number_param_vector_component_compare_rule>();
  mash_bind_class<ai_number_compare_rule>();
  mash_bind_class<ai_vector_component_number_compare_rule>();
  mash_bind_class<ai_hash_equal_rule>();
  mash_bind_class<ai_hash_not_equal_rule>();
  mash_bind_class<ai_bounded_number_rule>();
  mash_bind_class<ai_inverse_bounded_number_rule>();
  mash_bind_class<ai_vector_component_bounded_number_rule>();
  mash_bind_class<ai_vector_component_inverse_bounded_number_rule>();
  mash_bind_class<ai_number_param_compare_rule>();
  mash_bind_class<ai_number_param_vector_component_compare_rule>();
  mash_bind_class<target_ai_number_compare_rule>();
  mash_bind_class<target_ai_vector_component_number_compare_rule>();
  mash_bind_class<target_ai_hash_equal_rule>();
  mash_bind_class<target_ai_hash_not_equal_rule>();
  mash_bind_class<target_ai_bounded_number_rule>();
  mash_bind_class<target_ai_inverse_bounded_number_rule>();
  mash_bind_class<target_ai_vector_component_bounded_number_rule>();
  mash_bind_class<target_ai_vector_component_inverse_bounded_number_rule>();
  mash_bind_class<target_ai_number_param_compare_rule>();
  mash_bind_class<target_ai_number_param_vector_component_compare_rule>();
  mash_bind_class<ai_inode_number_compare_rule>();
  mash_bind_class<ai_inode_vector_component_number_compare_rule>();
  mash_bind_class<ai_inode_hash_equal_rule>();
  mash_bind_class<ai_inode_hash_not_equal_rule>();
  mash_bind_class<ai_inode_bounded_number_rule>();
  mash_bind_class<ai_inode_inverse_bounded_number_rule>();
  mash_bind_class<ai_inode_vector_component_bounded_number_rule>();
  mash_bind_class<ai_inode_vector_component_inverse_bounded_number_rule>();
  mash_bind_class<ai_inode_number_param_compare_rule>();
  mash_bind_class<ai_inode_number_param_vector_component_compare_rule>();
  mash_bind_class<ifc_number_compare_rule>();
  mash_bind_class<ifc_vector_component_number_compare_rule>();
  mash_bind_class<ifc_hash_equal_rule>();
  mash_bind_class<ifc_hash_not_equal_rule>();
  mash_bind_class<ifc_bounded_number_rule>();
  mash_bind_class<ifc_inverse_bounded_number_rule>();
  mash_bind_class<ifc_vector_component_bounded_number_rule>();
  mash_bind_class<ifc_vector_component_inverse_bounded_number_rule>();
  mash_bind_class<ifc_number_param_compare_rule>();
  mash_bind_class<ifc_number_param_vector_component_compare_rule>();
}

}  // namespace als
