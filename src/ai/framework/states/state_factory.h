#pragma once
// The state factory: a state graph names each node's state by the class-name
// hash of its class, and a machine entering a node asks here for a new,
// inert object of that class.
//
// The classes are a constant table generated from the class list (the one
// list the class registry is built from): 185 hashes, found through an
// open-addressed index built at compile time. Each slot's constructor is filled at start-up by the area that
// builds the class, from its binding function, with the same call that binds
// the class to the class registry (bind_state_class<X>). After start-up the
// slots are only read: no lock, no map.
//
// A hash outside the table, a class whose area has not bound it yet, and the
// abstract bases (base_state, combat_state, sync_anim_state) give null.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_name_hash.h"

class enhanced_state;

// The class has no constructor of its own: construction does nothing beyond
// enhanced_state's, so the factory clears the object and only makes it an
// instance of the class (fields it adds are first written on activation).
inline constexpr uint8_t state_class_no_constructor = 1;

struct state_class_row {
  uint32_t hash;
  const char* name;
  uint8_t flags;
};

inline constexpr state_class_row state_class_table[] = {
#include "ai/framework/state_class_table.inc"
};
inline constexpr uint32_t state_class_count = std::size(state_class_table);
static_assert(state_class_count == 185);

// The rows by hash: an open-addressed table of row numbers, built at compile
// time, twice and a bit the size of the class list so a lookup mostly reads
// one slot (a machine asks at every state change, with hashes in no order a
// predictor could learn).
namespace state_factory_detail {
inline constexpr uint32_t index_bits = 9;
inline constexpr uint32_t index_size = 1u << index_bits;
inline constexpr uint8_t index_empty = 0xFF;
static_assert(state_class_count < index_empty && state_class_count * 2 < index_size);
constexpr uint32_t index_home(uint32_t hash) { return (hash * 0x9E3779B1u) >> (32 - index_bits); }
inline constexpr auto index_table = [] {
  std::array<uint8_t, index_size> t{};
  for (uint8_t& slot : t) slot = index_empty;
  for (uint32_t row = 0; row < state_class_count; ++row) {
    uint32_t at = index_home(state_class_table[row].hash);
    while (t[at] != index_empty) at = (at + 1) & (index_size - 1);
    t[at] = static_cast<uint8_t>(row);
  }
  return t;
}();
}  // namespace state_factory_detail

// The row of a hash, or -1.
constexpr int32_t state_class_index(uint32_t hash) {
  using namespace state_factory_detail;
  for (uint32_t at = index_home(hash);; at = (at + 1) & (index_size - 1)) {
    const uint8_t row = index_table[at];
    if (row == index_empty) return -1;
    if (state_class_table[row].hash == hash) return row;
  }
}

// Builds the object over `at` (size bytes from the slot) and answers it.
using state_construct_fn = enhanced_state* (*)(void* at);

// Fills the slot of a listed class (a later call replaces the constructor).
// False when the hash is not one of the 185.
bool state_factory_bind(uint32_t hash, state_construct_fn construct, uint32_t size);
// True when the class's slot is filled.
bool state_factory_is_bound(uint32_t hash);

// A new state of that class, constructed but not activated, or null (hash
// not listed, class not bound, allocation failed). The block comes from the
// mash heap, which the serialisable base's operator delete frees: the caller
// owns the state and deletes it (`delete`) through its virtual destructor.
enhanced_state* create_state_from_hash(uint32_t class_hash);

// State classes that exist only in tests (a machine's test states) bind to a
// small table of their own, searched only when the class table misses.
// At most 32; false when full or when the hash is one of the 185.
bool state_factory_bind_test_class(uint32_t hash, state_construct_fn construct, uint32_t size);
void state_factory_clear_test_classes();

namespace state_factory_detail {
template <class X>
enhanced_state* construct(void* at) {
  if constexpr (state_class_index(X::mash_class_hash) >= 0 &&
                (state_class_table[state_class_index(X::mash_class_hash)].flags & state_class_no_constructor)) {
    // Cleared, then only the class table written.
    std::memset(at, 0, sizeof(X));
    return ::new (at) X(::mash_in_place);
  } else {
    return ::new (at) X();
  }
}
}  // namespace state_factory_detail

// Binds a state class to the class registry and fills its factory slot.
template <class X>
bool bind_state_class() {
  static_assert(std::is_base_of_v<enhanced_state, X>);
  static_assert(state_class_index(X::mash_class_hash) >= 0, "not a state class of the class list");
  const bool mashed = mash_bind_class<X>();
  return state_factory_bind(X::mash_class_hash, &state_factory_detail::construct<X>, sizeof(X)) && mashed;
}

// A class that only tests make.
template <class X>
bool bind_test_state_class() {
  static_assert(std::is_base_of_v<enhanced_state, X>);
  return state_factory_bind_test_class(X::mash_class_hash, &state_factory_detail::construct<X>, sizeof(X));
}
