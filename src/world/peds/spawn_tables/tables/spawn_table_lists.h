#pragma once
// The list shapes the spawn tables and spawn items share beyond the mash
// library's own: a list of string lists, and the walks over lists of plain
// records (read in place, released from the last to the first).

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/record_vector_unmash.h"

// 20 bytes as stored: {extent, count, slots, capacity, owns}; each element a
// 20-byte string list image at the next 4-byte boundary, its strings behind it.
struct mash_string_list_list {
  uint32_t in_place_extent;
  uint32_t count;
  mash_string_list** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Every list cleared from the last to the first (one made at run time is
  // freed too), then the slots unless in place; the words become 0.
  void release();

  uint32_t size() const { return count; }
  mash_string_list* operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(mash_string_list_list) == 20);

// A string list read where it lies; it owns its strings from then on, so
// that releasing it uncounts them whatever the data's owns byte says.
inline void unmash_owned_string_list(mash_string_list& list, mash_info& info, void* owner, uint32_t section) {
  list.unmash_count(info, owner, section);
  list.unmash(info, owner, section);
  list.owns_elements = 1;
}

// A list of plain records T read in place, each by its own unmash.
template <class T>
void unmash_records(mash_record_vector<T>& v, mash_info& info, uint32_t section) {
  v.owns_elements = 1;
  unmash_record_vector(v, info, section, 4, [&](T& record) { record.unmash(info, &record, section); });
}

template <class T, class F>
void for_each_record(mash_record_vector<T>& v, F&& f) {
  if (v.data == nullptr) return;
  for (uint32_t i = 0; i < v.count; ++i)
    if (v.data[i] != nullptr) f(*v.data[i]);
}

// From the last record to the first: its members released (and, when not
// in the loaded block, the record freed); then the slots unless in place.
template <class T>
void release_records(mash_record_vector<T>& v) {
  release_record_vector(v, [](T& r) { r.release_members(); });
}
