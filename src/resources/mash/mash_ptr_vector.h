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

// A vector's own walk inlines everything it calls. GCC's straight-line
// vectoriser would pack the walk's cursor words into vector registers for
// the copies its slow paths make, and unpack them on the fast path of every
// move; the walk keeps them in plain registers instead.
#if defined(__clang__)
#define MASH_WALK_ATTRIBUTES [[gnu::flatten]]
#else
#define MASH_WALK_ATTRIBUTES [[gnu::flatten, gnu::optimize("no-tree-slp-vectorize")]]
#endif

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
  void unmash(mash_info& info, void* owner, uint32_t section) {
    if constexpr (mash_devirtualisable<T>)
      unmash_own_class(info, owner, section);
    else
      unmash_general(info, owner, section);
  }

  // Every element through the general reader, on the caller's cursor.
  [[gnu::noinline]] void unmash_general(mash_info& info, void* owner, uint32_t section) {
    data = mash_ptr_slots_unmash<T>(info, section, count, [&] { return mash_read_object<T>(info, owner, section); });
    capacity = count;
    in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                            reinterpret_cast<uintptr_t>(this));
  }

  // The elements' cursor moves are the hottest path of a fix-up. The walk
  // runs on a copy of the cursor in this frame, measured from the origin
  // (see mash_walk_origin) and written back at the end, a fault included;
  // every call whose body is at hand (the element class's own unmash and its
  // members') is inlined here. As long as no call gets the copy's address,
  // no store into the loaded bytes can overwrite it, and the compiler keeps
  // it in registers from move to move: the slow paths of the moves work on
  // copies of their own (mash_info::take_detached), and so does the general
  // reader for an element the class-specific read does not take. Those give
  // back only the cursors and the fault, so the streams stay known for the
  // whole walk; an element that moves a stream (which no loaded class does)
  // has the rest of the vector read the general way.
  MASH_WALK_ATTRIBUTES void unmash_own_class(mash_info& info, void* owner, uint32_t section) {
    mash_info walk = info;
    const bool nested = mash_at_origin(walk);
    if (section > 1 || (!nested && !mash_move_to_origin(walk))) {
      unmash_general(info, owner, section);
      return;
    }
    // Stated again so that the compiler sees the constant on this path.
    walk.base[0] = mash_walk_origin();
    walk.base[1] = mash_walk_origin();
    const mash_info* const outer_source = mash_origin_walk_source;
    if (!nested) mash_origin_walk_source = &info;

    uint32_t n = count;
    T** slots = nullptr;
    if (n != 0) {
      slots = reinterpret_cast<T**>(walk.take_array(section, 4, n, sizeof(T*)));
      if (slots == nullptr) n = 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
      T* element = mash_read_own_object<T>(walk, owner, section);
      if (element == nullptr) {
        mash_info detached = walk;
        mash_move_from_origin(detached, info);
        element = mash_read_object<T>(detached, owner, section);
        if (__builtin_expect(!mash_same_streams(detached, info), 0)) {
          n = finish_elements(detached, owner, section, slots, i, n, element);
          mash_origin_walk_source = outer_source;
          info = detached;
          set_loaded(info, section, slots, n);
          return;
        }
        walk.cursor[0] = detached.cursor[0] + mash_origin_distance(info.base[0]);
        walk.cursor[1] = detached.cursor[1] + mash_origin_distance(info.base[1]);
        walk.fault = detached.fault;
        if (element == nullptr) {
          std::memset(slots + i, 0, (n - i) * sizeof(T*));
          n = i;
          break;
        }
      }
      slots[i] = element;
    }
    set_loaded(walk, section, slots, n);
    mash_origin_walk_source = outer_source;
    mash_move_from_origin(walk, info);
    info = walk;
  }

  // The vector's words once its elements are read; the cursor stands at
  // the end of its loaded data.
  void set_loaded(const mash_info& at, uint32_t section, T** slots, uint32_t n) {
    data = slots;
    count = n;
    capacity = n;
    in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at.here(section)) -
                                            reinterpret_cast<uintptr_t>(this));
  }

  // The rest of the slots from `i` on, `element` (read at i, or null)
  // first, with the general reader on `walk`: the elements read.
  [[gnu::noinline]] static uint32_t finish_elements(mash_info& walk, void* owner, uint32_t section, T** slots,
                                                    uint32_t i, uint32_t n, T* element) {
    for (;;) {
      if (element == nullptr) {
        std::memset(slots + i, 0, (n - i) * sizeof(T*));
        return i;
      }
      slots[i] = element;
      if (++i == n) return n;
      element = mash_read_object<T>(walk, owner, section);
    }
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
