#pragma once
// Reading a pointer vector of plain records in place: the world data, the
// level descriptors, the upgrade list and every other resource whose
// records have no class table read theirs the same way.

#include <cstdint>
#include <cstring>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

// A pointer vector of plain records: the count from stream 1, count slots
// in `section`, then each record at `align`, its own out-of-line members
// (read by `each(record)`) right behind it. A fault ends the vector at the
// last whole record.
template <class T, class F>
void unmash_record_vector(mash_record_vector<T>& v, mash_info& info, uint32_t section, uint32_t align, F&& each) {
  v.count = info.read_prefix();
  v.data = nullptr;
  if (v.count != 0) {
    v.data = reinterpret_cast<T**>(info.take_array(section, 4, v.count, sizeof(T*)));
    if (v.data == nullptr) {
      v.count = 0;
    } else {
      std::memset(v.data, 0, v.count * sizeof(T*));
      for (uint32_t i = 0; i < v.count; ++i) {
        T* record = reinterpret_cast<T*>(info.take(section, align, sizeof(T)));
        if (record != nullptr) each(*record);
        if (record == nullptr || !info.ok()) {
          v.count = i;
          break;
        }
        v.data[i] = record;
      }
    }
  }
  v.capacity = v.count;
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

template <class T>
void unmash_record_vector(mash_record_vector<T>& v, mash_info& info, uint32_t section, uint32_t align = 4) {
  unmash_record_vector(v, info, section, align, [](T&) {});
}


// Releasing such a vector: from the last record to the first, `each(record)`
// releases its members, and a record outside the loaded block is freed;
// then the slots unless in place, and every word becomes 0.
template <class T, class F>
void release_record_vector(mash_record_vector<T>& v, F&& each) {
  if (v.data != nullptr) {
    while (v.count > 0) {
      T* r = v.data[v.count - 1];
      if (r != nullptr) {
        const bool in_place = mash_lies_in_place(&v, v.in_place_extent, r);
        each(*r);
        if (!in_place) mash_heap_free(r);
      }
      v.data[v.count - 1] = nullptr;
      --v.count;
    }
    if (!mash_lies_in_place(&v, v.in_place_extent, v.data)) mash_heap_free(v.data);
  }
  v.in_place_extent = 0;
  v.count = 0;
  v.data = nullptr;
  v.capacity = 0;
}

template <class T>
void release_record_vector(mash_record_vector<T>& v) {
  release_record_vector(v, [](T&) {});
}
