#pragma once
// The vector member of mashable classes. After loading, its elements lie in
// the pack's bytes ("in place") and are never freed; the first growth moves
// them to a block of its own, which the vector then owns.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_object.h"

// True when p lies in [owner, owner + extent], both ends included.
inline bool mash_lies_in_place(const void* owner, uint32_t extent, const void* p) {
  uint64_t a = reinterpret_cast<uintptr_t>(owner);
  uint64_t q = reinterpret_cast<uintptr_t>(p);
  return a <= q && q <= a + extent;
}

// Elements of up to 4 bytes (and pointers) grow on the default heap; larger
// ones (8-byte records, vector3d) as aligned blocks. Each vector frees with
// the function that matches how it grew.
template <class T>
struct mash_vector_storage {
  static constexpr bool aligned = sizeof(T) > 4;
  static void* alloc(uint32_t bytes) {
    if constexpr (aligned)
      return mash_aligned_alloc(bytes, alignof(T) > 4 ? alignof(T) : 4);
    else
      return mash_heap_alloc(bytes);
  }
  static void free(void* block) {
    if constexpr (aligned)
      mash_aligned_free(block);
    else
      mash_heap_free(block);
  }
};

template <class T>
struct mash_vector {
  uint32_t in_place_extent;  // bytes from this vector to the end of its loaded data; 0 if built at run time
  uint32_t count;
  T* data;
  uint32_t capacity;

  // Touches nothing, so a vector inside loaded bytes keeps its words.
  // `mash_vector<T> v{}` gives an empty run-time vector.
  mash_vector() = default;
  mash_vector(const mash_vector&) = delete;
  mash_vector& operator=(const mash_vector&) = delete;
  ~mash_vector() { release(); }

  // The element count from stream 1, whatever section the vector uses.
  void unmash_count(mash_info& info, void* owner, uint32_t section) { count = info.read_prefix(); }

  // Places the elements (after unmash_count) in the section, each fixed by
  // its own unmash when it has one. A fault leaves the vector empty.
  void unmash(mash_info& info, void* owner, uint32_t section) {
    // Worked in locals and written once at the end: every store into the
    // loaded bytes may alias the cursor, so writing the header as it goes
    // makes the compiler read the cursor back after each word.
    uint32_t n = count;
    T* elements = nullptr;
    if (n != 0) {
      elements = reinterpret_cast<T*>(info.take_array(section, mash_alignment_v<T>, n, sizeof(T)));
      if (elements == nullptr) n = 0;
      if constexpr (mash_unmashable<T>)
        for (uint32_t i = 0; i < n && info.ok(); ++i) elements[i].unmash(info, owner, section);
    }
    const uint32_t extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                  reinterpret_cast<uintptr_t>(this));
    data = elements;
    count = n;
    capacity = n;
    in_place_extent = extent;
  }

  bool lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }

  // Grows to hold n elements; in-place data is copied out and left alone.
  // False when the block could not be had (the heap reports it).
  bool reserve(uint32_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n <= capacity) return true;
    void* block = mash_vector_storage<T>::alloc(n * static_cast<uint32_t>(sizeof(T)));
    if (block == nullptr) return false;
    if (count != 0) std::memcpy(block, data, count * sizeof(T));
    if (data != nullptr && !lies_in_place(data)) mash_vector_storage<T>::free(data);
    data = static_cast<T*>(block);
    capacity = n;
    return true;
  }

  // Appends; a full vector, or one whose data still lies in place, first
  // grows to (count rounded down to 8) + 8. Null when it could not grow.
  T* push_back(const T& value) {
    if (count == capacity || (data != nullptr && lies_in_place(data))) {
      uint32_t target = (count & ~7u) + 8;
      if (target <= capacity) target = capacity + 8;
      if (!reserve(target)) return nullptr;
    }
    data[count] = value;
    return &data[count++];
  }

  // Takes out the element at `at` (which must lie in the vector): the ones
  // after it move down by one. The same position, now the next element.
  T* erase(T* at) {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint32_t i = static_cast<uint32_t>(at - data);
    if (i + 1 < count) std::memmove(data + i, data + i + 1, (count - i - 1) * sizeof(T));
    --count;
    return data + i;
  }

  // Becomes a copy of the source: owned storage freed (in-place data left
  // alone), the header cleared, then the source's elements copied in. An
  // allocation that fails leaves the vector empty.
  void assign(const mash_vector& source) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (&source == this) return;
    release();
    if (source.count == 0 || !reserve(source.count)) return;
    std::memcpy(data, source.data, source.count * sizeof(T));
    count = source.count;
  }

  // Frees owned data and zeroes the four words.
  void release() {
    if (data != nullptr && !lies_in_place(data)) mash_vector_storage<T>::free(data);
    in_place_extent = 0;
    count = 0;
    data = nullptr;
    capacity = 0;
  }

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](uint32_t i) { return data[i]; }
  const T& operator[](uint32_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
};
static_assert(sizeof(mash_vector<uint32_t>) == 16);
static_assert(std::is_standard_layout_v<mash_vector<uint32_t>>);
