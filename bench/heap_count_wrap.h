#pragma once
// The heap allocations of a benchmark, counted through the link's wrap of
// the engine heap's entry points (operator new goes through them). Include
// it in one source of a benchmark whose link wraps _Z10heap_allocj,
// _Z18heap_alloc_alignedjj and _Z12heap_reallocPvjj.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {
std::atomic<uint32_t> heap_allocations{0};
}  // namespace

extern "C" {
void* __real__Z10heap_allocj(size_t size);
void* __real__Z18heap_alloc_alignedjj(size_t size, size_t alignment);
void* __real__Z12heap_reallocPvjj(void* block, size_t size, size_t alignment);
void* __wrap__Z10heap_allocj(size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __real__Z10heap_allocj(size);
}
void* __wrap__Z18heap_alloc_alignedjj(size_t size, size_t alignment) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __real__Z18heap_alloc_alignedjj(size, alignment);
}
void* __wrap__Z12heap_reallocPvjj(void* block, size_t size, size_t alignment) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return __real__Z12heap_reallocPvjj(block, size, alignment);
}
}

