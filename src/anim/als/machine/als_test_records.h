// Test helpers: scripted definition records built in memory (never loaded,
// never torn down by their destructors), and a rule whose answer is fixed
// and whose evaluations are recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "anim/als/rules/als_rules.h"
#include "anim/als/definition/als_scripted_records.h"

namespace als_test {

// Every fixed_rule appends to this one list in the order the rules are asked. Nothing in these
// helpers empties it, so ids from an earlier check stay until the test clears them.
inline std::vector<uint32_t> g_evaluated;

// Answers `answer` and records its `operand` (the rule's id) when asked.
class fixed_rule : public als::transition_rule_base {
  MASH_CLASS(fixed_rule, "als_test::fixed_rule", als::transition_rule_base)

 public:
  bool evaluate(const als::rule_context&) const override {
    // Recorded before the answer is given, so a rule that answers false shows up too, and an id
    // missing from the list means its rule was not asked.
    g_evaluated.push_back(operand);
    return answer != 0;
  }
  uint32_t answer;
};

// Zeroed blocks that live as long as the arena; objects placed in them are
// never destroyed, as in-place loaded records are not.
class arena {
 public:
  // Rounds the size up to whole max_align_t units so that a block suits any ordinarily aligned
  // type. With a 16-byte unit, 20 bytes become (20 + 15) / 16 = 2 units, or 32 bytes.
  void* bytes(size_t size) {
    blocks_.push_back(std::make_unique<std::max_align_t[]>((size + sizeof(std::max_align_t) - 1) /
                                                            sizeof(std::max_align_t)));
    std::memset(blocks_.back().get(), 0, size);
    return blocks_.back().get();
  }
  template <class T>
  T* record() {
    // No constructor runs here: the zeroed bytes are the record, so a field the caller leaves
    // alone reads as 0 or null.
    return static_cast<T*>(bytes(sizeof(T)));
  }
  template <class T>
  T* object() {
    // Classes with virtual functions need a constructor to run, or calls such as evaluate would
    // have no vtable to go through.
    return new (bytes(sizeof(T))) T(mash_in_place);
  }

  // A list of rules answering `answers`, their ids `first_id` on.
  als::rule_list rules(std::initializer_list<bool> answers, uint32_t first_id) {
    als::rule_list list{nullptr, static_cast<uint32_t>(answers.size())};
    // An empty list keeps its null array and takes no block.
    if (list.count == 0) return list;
    list.rules = static_cast<als::transition_rule_base**>(bytes(sizeof(void*) * list.count));
    uint32_t i = 0;
    for (bool a : answers) {
      fixed_rule* r = object<fixed_rule>();
      // Ids follow list order: rules({true, false}, 10) makes rule 10 answering 1 and rule 11
      // answering 0.
      r->operand = first_id + i;
      r->answer = a ? 1 : 0;
      list.rules[i++] = r;
    }
    return list;
  }
  als::rule_list rule(bool answer, uint32_t id) { return rules({answer}, id); }

  template <class E>
  void fill(als::entry_vector<E>& v, std::initializer_list<E*> items) {
    v.count = v.capacity = static_cast<uint32_t>(items.size());
    // One pointer more than needed is taken, so a null follows the last item: three items take
    // four pointers.
    v.data = static_cast<E**>(bytes(sizeof(E*) * (items.size() + 1)));
    uint32_t i = 0;
    for (E* e : items) v.data[i++] = e;
  }

  als::transition* transition(uint16_t kind, std::initializer_list<als::transition_target> targets,
                              als::rule_list rules = {nullptr, 0}) {
    auto* t = record<als::transition>();
    t->rules = rules;
    t->kind = kind;
    t->target_count = static_cast<uint16_t>(targets.size());
    // The targets are copied into the arena, so the caller's initializer list may end with the
    // call. The rules array is shared, not copied.
    t->targets = static_cast<als::transition_target*>(bytes(sizeof(als::transition_target) * (targets.size() + 1)));
    uint32_t i = 0;
    for (const als::transition_target& target : targets) t->targets[i++] = target;
    return t;
  }

  template <class E>
  void fill_transitions(E* set, std::initializer_list<als::transition*> items) {
    // Works for any entry type with a transitions vector. Count and capacity are equal, leaving no
    // room to append in place.
    set->transitions.count = set->transitions.capacity = static_cast<uint32_t>(items.size());
    set->transitions.data = static_cast<als::transition**>(bytes(sizeof(void*) * (items.size() + 1)));
    uint32_t i = 0;
    for (als::transition* t : items) set->transitions.data[i++] = t;
  }

  als::short_entry* link(uint32_t group, int32_t order, als::rule_list rules = {nullptr, 0}) {
    auto* e = record<als::short_entry>();
    e->rules = rules;
    e->word = group;
    e->priority = order;
    return e;
  }
  als::long_entry* set(int32_t order, std::initializer_list<als::transition*> transitions,
                       als::rule_list rules = {nullptr, 0}) {
    auto* e = record<als::long_entry>();
    e->rules = rules;
    e->priority = order;
    fill_transitions(e, transitions);
    return e;
  }
  als::extended_entry* targeted(uint32_t target, int32_t order, std::initializer_list<als::transition*> transitions,
                                als::rule_list rules = {nullptr, 0}) {
    auto* e = record<als::extended_entry>();
    e->rules = rules;
    e->word = target;
    e->priority = order;
    fill_transitions(e, transitions);
    return e;
  }
  als::extended_entry* entry_block(uint32_t coming_from, bool is_category,
                                   std::initializer_list<als::transition*> transitions,
                                   als::rule_list rules = {nullptr, 0}) {
    // Reuses the targeted layout, with the origin in word and the priority fixed at 0; extra then
    // tells whether that origin is a category.
    auto* e = targeted(coming_from, 0, transitions, rules);
    e->extra = is_category ? 1 : 0;
    return e;
  }

 private:
  // Growing this vector moves the owning pointers, not the blocks, so addresses already handed out
  // stay valid. Whatever points into the blocks must not be used after the arena is gone.
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
};

// A machine definition whose group table holds `groups`.
inline void set_groups(arena& a, als::state_machine_shared* definition,
                       std::initializer_list<als::transition_group_base*> groups) {
  // Replaces the whole table. The pointer array lies in the arena, so the arena must outlive any
  // use of the definition's groups.
  definition->groups.count = definition->groups.capacity = static_cast<uint32_t>(groups.size());
  definition->groups.data =
      static_cast<als::transition_group_base**>(a.bytes(sizeof(void*) * (groups.size() + 1)));
  uint32_t i = 0;
  for (als::transition_group_base* g : groups) definition->groups.data[i++] = g;
}

}  // namespace als_test
