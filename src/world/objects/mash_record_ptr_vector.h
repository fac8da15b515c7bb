#pragma once
// A loaded vector of pointers to plain 12-byte records (the weapons', the
// regions' and the quest-giver locations' point records): the count in the
// prefix stream, then in the data stream the slot array and each record
// right behind it, 4-aligned. Slots and records lie in place; the extent of
// the vector's place is taken from where the cursor ends.

#include <cstdint>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

template <class T>
struct mash_record_ptr_vector {
  static_assert(sizeof(T) == 12, "the records are 12 bytes each");

  uint32_t in_place_extent;
  uint32_t count;
  T** data;
  uint32_t capacity;

  void unmash_count(mash_info& info, void* owner, uint32_t section) { count = info.read_prefix(); }

  void unmash(mash_info& info, void* owner, uint32_t section) {
    data = mash_ptr_slots_unmash<T>(info, section, count,
                                    [&] { return reinterpret_cast<T*>(info.take(section, 4, sizeof(T))); });
    capacity = count;
    in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                            reinterpret_cast<uintptr_t>(this));
  }

  bool lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }
};
