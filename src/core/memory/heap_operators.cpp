// The program's operator new and delete in every form go to the default
// heap. The sanitizer build leaves them to the C++ run time so it sees each
// allocation (the heap's entry points hand blocks to the system there).
#if !defined(RUVADE_SYSTEM_ALLOCATOR)

#include <cstddef>
#include <new>

#include "core/memory/heap.h"

// Read by the heap so that linking the heap always links these operators,
// whichever object happens to use new first.
extern const int heap_operators_linked;
const int heap_operators_linked = 1;

namespace {

void* allocate_or_throw(size_t size, size_t alignment) {
  for (;;) {
    void* block = alignment != 0 ? heap_alloc_aligned(size, alignment) : heap_alloc(size);
    if (block != nullptr) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_or_null(size_t size, size_t alignment) noexcept {
  try {
    return allocate_or_throw(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](size_t size) { return allocate_or_throw(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) { return allocate_or_throw(size, (size_t)alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocate_or_throw(size, (size_t)alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, (size_t)alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, (size_t)alignment);
}

void operator delete(void* block) noexcept { heap_free(block); }
void operator delete[](void* block) noexcept { heap_free(block); }
void operator delete(void* block, size_t) noexcept { heap_free(block); }
void operator delete[](void* block, size_t) noexcept { heap_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { heap_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { heap_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { heap_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { heap_free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { heap_free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { heap_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { heap_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { heap_free(block); }

#endif
