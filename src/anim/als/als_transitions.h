// Transition groups, sets and the result a state machine acts on.
//
// TODO(anim): the group walk, the weighted choice and the scripted records
// that hold the sets are filled in with the scripted states.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"

namespace als {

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

}  // namespace als
