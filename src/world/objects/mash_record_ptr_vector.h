#pragma once
// A loaded vector of pointers to plain records of whole words (the weapons',
// the regions' and the quest-giver locations' 12-byte point records, the
// weapons' 16-byte hit-reaction entries): the count in the prefix stream,
// then in the data stream the slot array and each record right behind it,
// 4-aligned. Slots and records lie in place; the extent of the vector's
// place is taken from where the cursor ends.

#include <cstdint>
#include <type_traits>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

template <class T>
struct mash_record_ptr_vector {
  static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>, "plain records of whole words");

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

  // Nothing here is ever allocated: the slots and the records lie in the
  // pack, which outlives the vector. Letting go is forgetting them.
  void release() {
    in_place_extent = 0;
    count = 0;
    data = nullptr;
    capacity = 0;
  }

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T* operator[](uint32_t i) const { return data[i]; }
};
