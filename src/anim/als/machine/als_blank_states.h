#pragma once
// States and categories built in memory for tests: blank records whose
// transitions fire nothing and whose lists are empty and not owned. Tests
// derive from them and override what they exercise.

#include <cstdint>
#include <cstring>

#include "anim/als/definition/als_definition.h"
#include "anim/als/definition/als_transitions.h"

namespace als {

class blank_state : public state {
 public:
  blank_state(uint32_t state_name, uint32_t category_name, uint32_t state_flags) : state(mash_in_place) {
    kind = 0;
    name = state_name;
    category = category_name;
    flags = state_flags;
    parameters = nullptr;
    blends = nullptr;
    std::memset(static_cast<void*>(&events), 0, sizeof events);
    std::memset(static_cast<void*>(&pre_events), 0, sizeof pre_events);
    std::memset(static_cast<void*>(&fixed_40), 0, sizeof fixed_40);
    std::memset(static_cast<void*>(&fixed_64_a), 0, sizeof fixed_64_a);
    std::memset(static_cast<void*>(&fixed_64_b), 0, sizeof fixed_64_b);
  }
  // A test's events are the test's own: the lists only drop their arrays.
  ~blank_state() override {
    events.owns_elements = 0;
    pre_events.owns_elements = 0;
  }
  uint32_t get_mocomp_class_hash() const override { return 0; }
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system*,
                                          state_machine*) const override {
    out->clear();
    return out;
  }
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system*, state_machine*,
                                                   uint32_t) const override {
    out->clear();
    return out;
  }
  hashed_name* get_anim_name(hashed_name* out) const override { return out; }
};

class blank_category : public category {
 public:
  explicit blank_category(uint32_t category_name) : category(mash_in_place) {
    name = category_name;
    parameters = nullptr;
  }
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system*,
                                          state_machine*) const override {
    out->clear();
    return out;
  }
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system*, state_machine*,
                                                   uint32_t) const override {
    out->clear();
    return out;
  }
  transition_result* choose_entry_state(transition_result* out, animation_logic_system*, state_machine*,
                                        bool) const override {
    out->clear();
    return out;
  }
};

}  // namespace als
