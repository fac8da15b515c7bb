/*
 * Gives the base transition its inert answers and makes transitions from class-name hashes. An
 * activating state asks for one transition per hash on its node and evaluates it, where applies_to
 * decides whether it is kept; kept ones are then polled through condition and get_exit_code. The
 * lookup is a binary search in a table sorted at compile time. A new transition class has to be
 * entered both in that table and in the binding list at the end.
 */
#include "ai/framework/states/default_state_transition.h"

#include <algorithm>
#include <array>
#include <new>

#include "ai/transitions/default_state_transitions.h"
#include "ai/framework/states/enhanced_state.h"
#include "resources/mash/mash_memory.h"

// active becomes 1 whatever applies_to answers, so callers must read enabled to decide whether to
// keep the transition. The state's polling skips one whose active is 0, so an override has to come
// through here or set both fields itself.
bool default_state_transition::evaluate(enhanced_state* state) {
  enabled = applies_to(state) ? 1 : 0;
  active = 1;
  return enabled != 0;
}

bool default_state_transition::applies_to(enhanced_state*) { return false; }
void default_state_transition::detach(enhanced_state*) {}
uint32_t default_state_transition::get_exit_code(enhanced_state*) { return NO_EXIT; }
bool default_state_transition::condition(enhanced_state*, float) { return false; }

// Codes above 105 are clamped to 106 and refused as well. Passing false leaves out only
// "exit_layer_always"; a reachable to_state_always still counts.
bool default_state_transition::state_handles(enhanced_state* state, uint32_t code) {
  if (state == nullptr || clamp_exit_code(code) == NO_EXIT) return false;
  return state->handles_exit_code(code, false);
}

namespace {

using transition_maker = default_state_transition* (*)();

// From the program heap, null when it has no room.
template <class T>
default_state_transition* make_transition() {
  void* at = mash_heap_alloc(sizeof(T));
  if (at == nullptr) return nullptr;
  // The qualified ::new constructs in the memory just taken even if T declares an operator new of
  // its own.
  return ::new (at) T();
}

struct transition_class {
  uint32_t hash;
  transition_maker make;
};

template <class T>
constexpr transition_class row() {
  return {T::mash_class_hash, &make_transition<T>};
}

// Sorted once, searched by class hash.
constexpr auto sorted_transition_classes() {
  // The count and the list must change together: a missing row would leave an entry with hash 0
  // and a null maker, and one too many does not compile. The order here is free, as the sort below
  // settles it.
  std::array<transition_class, 23> rows = {
      row<rappel_default_state_trans>(),        row<puppet_default_state_trans>(),
      row<brombo_ride_state_trans>(),           row<fear_default_state_trans>(),
      row<surprise_default_state_trans>(),      row<fall_default_state_trans>(),
      row<crawl_reset_default_state_trans>(),   row<hybrid_reset_default_state_trans>(),
      row<cpu_combat_default_state_trans>(),    row<car_default_state_trans>(),
      row<civilian_default_state_trans>(),      row<strength_test_default_state_trans>(),
      row<slingshot_point_default_state_trans>(), row<agility_test_default_state_trans>(),
      row<swim_default_state_trans>(),          row<car_combat_default_state_trans>(),
      row<plr_combat_default_state_trans>(),    row<web_tie_default_state_trans>(),
      row<dodge_default_state_trans>(),         row<block_default_state_trans>(),
      row<stunned_default_state_trans>(),       row<death_default_state_trans>(),
      row<damaged_default_state_trans>(),
  };
  std::sort(rows.begin(), rows.end(), [](const transition_class& a, const transition_class& b) {
    return a.hash < b.hash;
  });
  return rows;
}

constexpr auto transition_classes = sorted_transition_classes();

// Comparing neighbours is enough because equal hashes stand side by side after the sort. Two
// classes with one hash would leave one of them out of the search's reach, so that stops the
// build.
constexpr bool hashes_distinct() {
  for (size_t i = 1; i < transition_classes.size(); ++i)
    if (transition_classes[i - 1].hash == transition_classes[i].hash) return false;
  return true;
}
static_assert(hashes_distinct());

}  // namespace

default_state_transition* create_state_transition_from_hash(uint32_t class_hash) {
  const auto* end = transition_classes.end();
  const auto* at = std::lower_bound(transition_classes.begin(), end, class_hash,
                                    [](const transition_class& c, uint32_t h) { return c.hash < h; });
  // The search stops at the first hash not below the one asked for, which may be a larger one:
  // with 3 and 8 in the table, asking for 5 lands on 8 and must be refused.
  if (at == end || at->hash != class_hash) return nullptr;
  return at->make();
}

void bind_state_transition_mash_classes() {
  mash_bind_class<rappel_default_state_trans>();
  mash_bind_class<puppet_default_state_trans>();
  mash_bind_class<brombo_ride_state_trans>();
  mash_bind_class<fear_default_state_trans>();
  mash_bind_class<surprise_default_state_trans>();
  mash_bind_class<fall_default_state_trans>();
  mash_bind_class<crawl_reset_default_state_trans>();
  mash_bind_class<hybrid_reset_default_state_trans>();
  mash_bind_class<cpu_combat_default_state_trans>();
  mash_bind_class<car_default_state_trans>();
  mash_bind_class<civilian_default_state_trans>();
  mash_bind_class<strength_test_default_state_trans>();
  mash_bind_class<slingshot_point_default_state_trans>();
  mash_bind_class<agility_test_default_state_trans>();
  mash_bind_class<swim_default_state_trans>();
  mash_bind_class<car_combat_default_state_trans>();
  mash_bind_class<plr_combat_default_state_trans>();
  mash_bind_class<web_tie_default_state_trans>();
  mash_bind_class<dodge_default_state_trans>();
  mash_bind_class<block_default_state_trans>();
  mash_bind_class<stunned_default_state_trans>();
  mash_bind_class<death_default_state_trans>();
  mash_bind_class<damaged_default_state_trans>();
  mash_bind_class<default_state_transition>();
}
