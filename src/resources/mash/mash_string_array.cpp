/*
 * Reads an array of string pointers from a mash stream and later tears it down. unmash_count must
 * run before unmash, which takes the slot array and then each string object in turn, using that
 * count. The extent unmash records lets clear tell loaded memory from heap blocks.
 */
#include "resources/mash/mash_string_array.h"

#include <cstring>
#include <new>

#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"

void mash_string_array::unmash_count(mash_info& info, void*, uint32_t) { count = info.read_prefix(); }

void mash_string_array::unmash(mash_info& info, void* owner, uint32_t section) {
  data = nullptr;
  if (count != 0) {
    data = reinterpret_cast<mString**>(info.take_array(section, 4, count, sizeof(mString*)));
    if (data == nullptr) {
      count = 0;
    } else {
      // Slots from a failed read onward stay null, though count stops before them: if the third of
      // four takes fails, count is 2.
      std::memset(data, 0, count * sizeof(mString*));
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = info.take(section, 4, sizeof(mString));
        if (p == nullptr) {
          count = i;
          break;
        }
        auto* s = ::new (p) mString(mString::in_place_tag{});
        s->unmash(info, owner, section);
        data[i] = s;
      }
    }
  }
  capacity = count;
  in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                          reinterpret_cast<uintptr_t>(this));
}

bool mash_string_array::lies_in_place(const void* p) const {
  return mash_lies_in_place(this, in_place_extent, p);
}

void mash_string_array::clear() {
  if (owns_elements && data != nullptr) {
    while (count > 0) {
      mString* s = data[count - 1];
      if (s != nullptr) {
        s->~mString();
        // The destructor runs either way, but an in-place string's storage belongs to the loaded
        // image and must not be freed.
        if (!lies_in_place(s)) mash_heap_free(s);
      }
      data[count - 1] = nullptr;
      --count;
    }
  }
  if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
  // Reset only after the last lies_in_place call, which depends on it.
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}
