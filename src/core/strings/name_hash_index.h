// A fixed open-addressed table from name hashes to positions in a list of
// names, for name tables asked on every call (the tunables by name): a name
// is found, or known to be absent, in a probe or two instead of a walk
// along the list. Hash 0 (the empty name) marks an empty slot and is never
// found.
#pragma once

#include <cstdint>

template <uint32_t Slots>
struct name_hash_index {
  static_assert(Slots != 0 && (Slots & (Slots - 1)) == 0, "a power of two");

  // The position of the hash, or -1.
  int32_t find(uint32_t hash) const {
    if (hash == 0) return -1;
    for (uint32_t i = slot_of(hash);; i = (i + 1) & (Slots - 1)) {
      if (keys[i] == hash) return positions[i];
      if (keys[i] == 0) return -1;
    }
  }
  // Files a hash at a position; a hash filed already keeps its first
  // position (the list's first match). False, with nothing filed, for hash
  // 0 or a table kept at most three quarters full.
  bool add(uint32_t hash, int32_t position) {
    if (hash == 0 || (count + 1) * 4 > Slots * 3) return false;
    uint32_t i = slot_of(hash);
    for (; keys[i] != 0; i = (i + 1) & (Slots - 1))
      if (keys[i] == hash) return true;
    keys[i] = hash;
    positions[i] = position;
    ++count;
    return true;
  }

  uint32_t keys[Slots] = {};
  int32_t positions[Slots] = {};
  uint32_t count = 0;

 private:
  // The names' hashes differ mostly in their low bits; the multiply spreads
  // them over the top bits the slot is taken from.
  static uint32_t slot_of(uint32_t hash) {
    static_assert(Slots <= (1u << 16));
    return static_cast<uint32_t>((hash * 0x9E3779B1u) >> 16) & (Slots - 1);
  }
};
