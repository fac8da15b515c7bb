#pragma once
// Vector of pointers to mashable objects. Loaded, its slot array and its
// elements lie in place; each element is a polymorphic object of class T or a
// class derived from T.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_vector.h"
#include "resources/mash/mash_virtual_base.h"

// The slot array of `count` pointers at the cursor, then each element as
// `read` takes it. An element that cannot be read ends the array there (the
// walk has failed; the slots from it on are null and not counted). The
// slots, or null for none; `count` becomes the elements read.
template <class T, class READ>
T** mash_ptr_slots_unmash(mash_info& info, uint32_t section, uint32_t& count, READ read) {
  if (count == 0) return nullptr;
  T** slots = reinterpret_cast<T**>(info.take_array(section, 4, count, sizeof(T*)));
  if (slots == nullptr) {
    count = 0;
    return nullptr;
  }
  // Each slot is written as its element is read; only a failed read clears
  // the slots after it, so a good load passes over the array once.
  const uint32_t n = count;
  for (uint32_t i = 0; i < n; ++i) {
    T* element = read();
    if (element == nullptr) {
      std::memset(slots + i, 0, (n - i) * sizeof(T*));
      count = i;
      break;
    }
    slots[i] = element;
  }
  return slots;
}

template <class T = mash_virtual_base>
struct mash_ptr_vector {
  uint32_t in_place_extent;
  uint32_t count;
  T** data;
  uint32_t capacity;
  uint8_t owns_elements;  // 1: clearing the vector releases or deletes the elements
  uint8_t pad[3];

  mash_ptr_vector() = default;
  mash_ptr_vector(const mash_ptr_vector&) = delete;
  mash_ptr_vector& operator=(const mash_ptr_vector&) = delete;
  ~mash_ptr_vector() { clear(); }

  void unmash_count(mash_info& info, void* owner, uint32_t section) { count = info.read_prefix(); }

  // The slot array, then each element with its own members right behind it.
  // An element that cannot be read ends the vector there (the walk has
  // failed; the slots from it on are null and not counted).
  //
  // The elements' cursor moves are the hottest path of a fix-up. The walk
  // runs on a copy of the cursor in this frame, written back at the end
  // (a fault included), and every call whose body is at hand (an element
  // class's own unmash and its members') is inlined here. Any store into
  // the loaded bytes may overwrite the cursor, so every move reads it
  // afresh: from this frame that read is cheaper than through a caller's
  // pointer.
  [[gnu::flatten]] void unmash(mash_info& info, void* owner, uint32_t section) {
    mash_info walk = info;
    data = mash_ptr_slots_unmash<T>(walk, section, count, [&] { return mash_read_object<T>(walk, owner, section); });
    capacity = count;
    in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(walk.here(section)) -
                                            reinterpret_cast<uintptr_t>(this));
    info = walk;
  }

  // post_unmash of each element, in index order.
  void post_unmash_elements() {
    if (data == nullptr) return;
    for (uint32_t i = 0; i < count; ++i)
      if (data[i] != nullptr) data[i] = static_cast<T*>(mash_construct_loaded(data[i]));
  }

  bool lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }

  // With owns_elements, from the last element to the first: an in-place one
  // releases its members, any other is deleted. Then the array is freed
  // unless in place, and the four words become 0.
  void clear() {
    if (owns_elements && data != nullptr) {
      while (count > 0) {
        T* element = data[count - 1];
        if (element != nullptr) {
          if (lies_in_place(element))
            element->release_members();
          else
            delete element;
        }
        data[count - 1] = nullptr;
        --count;
      }
    }
    if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
    in_place_extent = 0;
    count = 0;
    data = nullptr;
    capacity = 0;
  }

  bool reserve(uint32_t n) {
    if (n <= capacity) return true;
    void* block = mash_heap_alloc(n * static_cast<uint32_t>(sizeof(T*)));
    if (block == nullptr) return false;
    if (count != 0) std::memcpy(block, data, count * sizeof(T*));
    if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
    data = static_cast<T**>(block);
    capacity = n;
    return true;
  }

  T** push_back(T* element) {
    if (count == capacity || (data != nullptr && lies_in_place(data))) {
      uint32_t target = (count & ~7u) + 8;
      if (target <= capacity) target = capacity + 8;
      if (!reserve(target)) return nullptr;
    }
    data[count] = element;
    return &data[count++];
  }

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T* operator[](uint32_t i) const { return data[i]; }
  T** begin() const { return data; }
  T** end() const { return data + count; }
};
static_assert(sizeof(mash_ptr_vector<>) == 20);
static_assert(offsetof(mash_ptr_vector<>, owns_elements) == 16);
static_assert(std::is_standard_layout_v<mash_ptr_vector<>>);
