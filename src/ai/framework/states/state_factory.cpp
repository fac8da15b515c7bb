/*
 * Turns a state class hash into a new object: it looks up a construct function and a size, takes a
 * block of that size from the mash heap and builds over it. Listed classes have one slot per row
 * of the constant class table, while test classes sit in a small array of their own. Binding has
 * to come before creation, because an unfilled slot yields null.
 */
#include "ai/framework/states/state_factory.h"

#include <array>
#include <new>

#include "ai/framework/states/enhanced_state.h"
#include "resources/mash/mash_memory.h"

namespace {

struct state_slot {
  state_construct_fn construct;
  uint32_t size;
};

// Parallel to state_class_table; written by the binding functions at
// start-up, read afterwards.
std::array<state_slot, state_class_count> slots{};

struct test_slot {
  uint32_t hash;
  state_slot slot;
};
constexpr uint32_t test_slot_count = 32;
std::array<test_slot, test_slot_count> test_slots{};
uint32_t test_slots_used = 0;

// Looks only at the entries in use, so the zeroed rest of the array can never match.
const state_slot* find_test_slot(uint32_t hash) {
  for (uint32_t i = 0; i < test_slots_used; ++i)
    if (test_slots[i].hash == hash) return &test_slots[i].slot;
  return nullptr;
}

enhanced_state* build(const state_slot& slot) {
  // A listed class that nobody has bound yet ends here, before memory is taken.
  if (slot.construct == nullptr) return nullptr;
  // States are released with `delete` through their virtual destructor,
  // which frees through the serialisable base's operator delete (the mash
  // heap): the block must come from that heap too, in every build.
  void* block = mash_heap_alloc(slot.size);
  if (block == nullptr) return nullptr;
  return slot.construct(block);
}

}  // namespace

static_assert(state_class_index(mash_name_hash("patrol_state")) >= 0);
static_assert(state_class_index(mash_name_hash("enhanced_state")) >= 0);
static_assert(state_class_index(mash_name_hash("combat_state")) < 0);
static_assert(state_class_index(mash_name_hash("base_state")) < 0);
static_assert(state_class_index(0) < 0);

bool state_factory_bind(uint32_t hash, state_construct_fn construct, uint32_t size) {
  const int32_t row = state_class_index(hash);
  if (row < 0 || construct == nullptr || size == 0) return false;
  slots[row] = {construct, size};
  return true;
}

bool state_factory_is_bound(uint32_t hash) {
  const int32_t row = state_class_index(hash);
  return row >= 0 && slots[row].construct != nullptr;
}

enhanced_state* create_state_from_hash(uint32_t class_hash) {
  const int32_t row = state_class_index(class_hash);
  // A listed hash is settled here even when its slot is empty; it never falls through to the test
  // classes.
  if (row >= 0) return build(slots[row]);
  if (test_slots_used == 0) return nullptr;
  const state_slot* slot = find_test_slot(class_hash);
  return slot ? build(*slot) : nullptr;
}

bool state_factory_bind_test_class(uint32_t hash, state_construct_fn construct, uint32_t size) {
  // A listed hash is refused because creation finds the class table first, so a test slot under it
  // would never be reached.
  if (hash == 0 || construct == nullptr || size == 0 || state_class_index(hash) >= 0) return false;
  for (uint32_t i = 0; i < test_slots_used; ++i)
    if (test_slots[i].hash == hash) {
      // Binding a known hash again replaces its slot in place, which works even when all 32 are
      // taken.
      test_slots[i].slot = {construct, size};
      return true;
    }
  if (test_slots_used == test_slot_count) return false;
  test_slots[test_slots_used++] = {hash, {construct, size}};
  return true;
}

void state_factory_clear_test_classes() {
  test_slots = {};
  test_slots_used = 0;
}
