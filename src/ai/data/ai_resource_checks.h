#pragma once
// Checks the AI resources run on a freshly fixed-up block before anything
// may search it: the binary searches over node names and parameter names
// rely on strictly ascending (unsigned) keys, and a load that finds them out
// of order refuses the block instead of answering wrong look-ups later.

#include <cstdint>
#include <cstring>

#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_ptr_vector.h"

struct param_list;
class resource_pack_slot;

// True when the list's names ascend strictly and no slot is empty; else
// false with the reason (naming `what`) in why.
bool ai_params_ascend(const param_list& params, const char* what, char* why, uint32_t why_size);

// True when the object lies on a multiple of alignment; else false with
// the reason in why.
bool ai_object_aligned(const void* object, uint32_t alignment, char* why, uint32_t why_size);

// The loaded resource of that key: in the given pack slot made current for
// the search, or in the current context when slot is null.
void* ai_resource_find(resource_key key, resource_pack_slot* slot);

// A pointer vector of plain records laid out in the section: the count
// from the prefix stream, the 4-aligned slot array, then each record placed
// by place(info) (null on a fault, which ends the vector there). The
// vector owns its elements; its in-place extent reaches the cursor.
template <class T, class Place>
void ai_unmash_records(mash_ptr_vector<T>& v, mash_info& info, uint32_t section, Place&& place) {
  v.count = info.read_prefix();
  v.data = nullptr;
  v.owns_elements = 1;
  if (v.count != 0) {
    v.data = reinterpret_cast<T**>(info.take_array(section, 4, v.count, 4));
    if (v.data == nullptr) {
      v.count = 0;
    } else {
      std::memset(v.data, 0, v.count * sizeof(T*));
      for (uint32_t i = 0; i < v.count; ++i) {
        T* record = place(info);
        if (record == nullptr) {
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
