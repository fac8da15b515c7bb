#pragma once
// The pointers on the way to an entity's position: its world matrix, and an
// actor's extension and motion record. Every assignment that changes one of
// them advances a single process-wide count. A search over a crowd may then
// resolve, once, where each member's position lives, and later tell with one
// load that none of those places has moved: the positions it reads through
// them stay live, only the way to them is kept.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Advanced by every change of a position pointer, in any entity.
inline std::atomic<uint32_t> position_sources_epoch{0};

// The current count: equal to one read before a resolution means that every
// position pointer resolved since still points where it did.
inline uint32_t position_sources_now() { return position_sources_epoch.load(std::memory_order_acquire); }

// A plain pointer in the object's layout (the pack images hold these words
// in place, so the default constructor leaves the word as it lies).
template <class T>
class position_source_ptr {
 public:
  position_source_ptr() = default;
  // Explicit, so that a choice between this and a plain pointer reads as the
  // plain pointer.
  constexpr explicit position_source_ptr(T* p) : p_(p) {}
  constexpr position_source_ptr(std::nullptr_t) : p_(nullptr) {}
  position_source_ptr(const position_source_ptr&) = default;

  position_source_ptr& operator=(T* p) {
    if (p != p_) {
      p_ = p;
      position_sources_epoch.fetch_add(1, std::memory_order_release);
    }
    return *this;
  }
  position_source_ptr& operator=(const position_source_ptr& other) { return *this = other.p_; }

  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  T* get() const { return p_; }

 private:
  T* p_;
};
static_assert(sizeof(position_source_ptr<int>) == sizeof(int*));
