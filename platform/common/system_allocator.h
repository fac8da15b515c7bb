// An allocator straight over the C library, for the stand-ins' own
// bookkeeping that runs underneath the engine's heap: the heap grows through
// VirtualAlloc, so a container that VirtualAlloc fills must never allocate
// from that heap while the stand-in holds its lock.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace platform {

template <class T>
struct system_allocator {
  using value_type = T;
  system_allocator() = default;
  template <class U>
  system_allocator(const system_allocator<U>&) {}
  T* allocate(std::size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const system_allocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const system_allocator<U>&) const { return false; }
};

}  // namespace platform
