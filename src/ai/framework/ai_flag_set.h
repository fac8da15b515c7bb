#pragma once
// One bit per name of the AI flag dictionary, held by each root behaviour
// module. Behaviour machines, states and scripts test and set the bits by
// index from AI jobs of many actors at once, so every access takes the
// set's own lock. The set fills itself on first use: fixed defaults, then
// the int parameters of the actor defaults, then the module's own.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"

class ai_root_inode;
struct param_list;

struct ai_flag_set {
  static constexpr uint32_t word_count = 34;  // 1,088 bits

  recursive_lock lock;
  uint32_t words[word_count];  // flag i is bit i % 32 of words[i / 32]
  uint8_t built;               // filled from its sources
  uint8_t pad_153[3];
  ai_root_inode* owner;

  ai_flag_set() : lock{}, words{}, built(0), pad_153{}, owner(nullptr) {}
  explicit ai_flag_set(ai_root_inode* root) : ai_flag_set() { owner = root; }

  // An index outside the set (a failed lookup's -1 among them) reads false
  // and is never written; each such use is reported.
  bool get(int32_t index);
  void set(int32_t index, bool on);

  // Fills the set (the caller holds the lock): all clear in pack-building
  // mode; else the defaults (2, 3 and 4 on), then the int parameters of
  // the lists in order, the later winning. Either list may be null.
  void build(const param_list* actor_defaults, const param_list* module_params);

 private:
  // build() from the owner's actor defaults and its parameters.
  void fill();
};
static_assert(offsetof(ai_flag_set, words) == 16);
static_assert(offsetof(ai_flag_set, built) == 152);
static_assert(offsetof(ai_flag_set, owner) == 156);
static_assert(sizeof(ai_flag_set) == 160);
