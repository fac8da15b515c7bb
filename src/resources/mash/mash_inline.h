// Two loaded forms that lie in the data stream without the alignment of
// mash_vector: a vector of bytes packed right at the cursor, and a run of
// fixed 12-byte records (card_interface keeps its three plane records so).
#pragma once

#include <cstdint>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_vector.h"

struct mash_byte_vector : mash_vector<uint8_t> {
  // After unmash_count: the bytes at the cursor itself (null for none), the
  // cursor past them, capacity = count, the in-place extent recomputed.
  void unmash(mash_info& info, void* owner, uint32_t section) {
    data = nullptr;
    if (count != 0) {
      data = info.take(section, 1, count);
      if (data == nullptr) count = 0;
    }
    capacity = count;
    in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                            reinterpret_cast<uintptr_t>(this));
  }
};
static_assert(sizeof(mash_byte_vector) == 16);

// count records of 12 bytes at the 4-aligned cursor, each fixed in place by
// its own unmash. Their address, or null for none or on a fault.
template <class T>
T* mash_inline_records_unmash(uint32_t count, mash_info& info, void* owner, uint32_t section) {
  static_assert(sizeof(T) == 12, "the inline records are 12 bytes each");
  info.align(section, 4);
  if (count == 0) return nullptr;
  T* records = reinterpret_cast<T*>(info.take_array(section, 4, count, sizeof(T)));
  if (records == nullptr) return nullptr;
  if constexpr (mash_unmashable<T>)
    for (uint32_t i = 0; i < count && info.ok(); ++i) records[i].unmash(info, owner, section);
  return info.ok() ? records : nullptr;
}
