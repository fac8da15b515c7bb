/*
 * Reads a list of string lists where it lies in a loaded image and later takes it apart; both rest
 * on count, which a failed read cuts down to the slots that were filled.
 */
#include "world/peds/spawn_tables/tables/spawn_table_lists.h"

#include <cstring>
#include <new>

void mash_string_list_list::unmash(mash_info& info, void* owner, uint32_t section) {
  owns_elements = 1;
  count = info.read_prefix();
  data = nullptr;
  if (count != 0) {
    data = reinterpret_cast<mash_string_list**>(info.take_array(section, 4, count, sizeof(mash_string_list*)));
    if (data == nullptr) {
      count = 0;
    } else {
      std::memset(data, 0, count * sizeof(mash_string_list*));
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = info.take(section, 4, sizeof(mash_string_list));
        if (p == nullptr) {
          count = i;
          break;
        }
        auto* list = reinterpret_cast<mash_string_list*>(p);
        unmash_owned_string_list(*list, info, list, section);
        data[i] = list;
        // The list that failed already stands in its slot and may hold strings, so it is counted
        // for release to clear.
        if (!info.ok()) {
          count = i + 1;
          break;
        }
      }
    }
  }
  capacity = count;
  // Reaches from this object to the read position behind the last string; release uses it to tell
  // memory inside the image from heap memory.
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

void mash_string_list_list::release() {
  if (data != nullptr) {
    while (count > 0) {
      mash_string_list* list = data[count - 1];
      if (list != nullptr) {
        list->clear();
        if (!mash_lies_in_place(this, in_place_extent, list)) {
          list->~mash_string_list();
          mash_heap_free(list);
        }
      }
      data[count - 1] = nullptr;
      --count;
    }
    if (!mash_lies_in_place(this, in_place_extent, data)) mash_heap_free(data);
  }
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}
