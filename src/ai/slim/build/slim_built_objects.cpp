/*
 * Hands out memory through a replaceable pair of functions and keeps a list of the recorded blocks
 * under one mutex. Allocating records nothing: a caller allocates, constructs, then records, and a
 * block given up before that goes back through slim_build_release. Array counts also sit in a
 * table keyed by address, so a look-up need not walk the list.
 */
#include "ai/slim/build/slim_built_objects.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

void* heap_allocate(size_t size, size_t alignment) {
  return ::operator new(size, std::align_val_t(alignment), std::nothrow);
}
void heap_release(void* block) { ::operator delete(block, std::align_val_t(alignof(std::max_align_t))); }

slim_build_allocator& current() {
  static slim_build_allocator allocator{&heap_allocate, &heap_release};
  return allocator;
}

struct built_block {
  void* block;
  uint32_t count;
  slim_destroy_built destroy;
  const void* context;
  void (*release)(void*);  // of the allocator that made it
};

// Loading runs on one thread, but tests release from theirs.
struct registry {
  std::mutex lock;
  std::vector<built_block> blocks;
  std::unordered_map<const void*, uint32_t> counts;
};

registry& built() {
  // Lives to the end of the process, so what it records stays reachable.
  static registry* r = new registry();
  return *r;
}

}  // namespace

const slim_build_allocator& slim_build_allocator_current() { return current(); }

slim_build_allocator set_slim_build_allocator(const slim_build_allocator& allocator) {
  slim_build_allocator previous = current();
  if (allocator.allocate == nullptr || allocator.release == nullptr)
    current() = slim_build_allocator{&heap_allocate, &heap_release};
  else
    current() = allocator;
  return previous;
}

void* slim_build_allocate(size_t size, size_t alignment) {
  if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
  // A request for 0 bytes becomes 1, so an empty array still gets a block of its own.
  return current().allocate(size == 0 ? 1 : size, alignment);
}

void slim_build_release(void* block) {
  // Uses the allocator in force now, so an unrecorded block must go back before another allocator
  // is set.
  if (block != nullptr) current().release(block);
}

namespace {

void record(void* block, uint32_t count, slim_destroy_built destroy, const void* context, bool array) {
  if (block == nullptr) return;
  registry& r = built();
  std::lock_guard<std::mutex> hold(r.lock);
  // The release function is stored with the block, so a later change of allocator does not affect
  // how this one is freed.
  r.blocks.push_back({block, count, destroy, context, current().release});
  if (array) r.counts[block] = count;
}

}  // namespace

void slim_record_built_object(void* block, slim_destroy_built destroy) { record(block, 1, destroy, nullptr, false); }

void slim_record_built_array(void* block, uint32_t count, slim_destroy_built destroy, const void* context) {
  record(block, count, destroy, context, true);
}

uint32_t slim_built_array_count(const void* block) {
  if (block == nullptr) return 0;
  registry& r = built();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.counts.find(block);
  return found != r.counts.end() ? found->second : 0;
}

size_t slim_built_block_count() {
  registry& r = built();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.blocks.size();
}

void slim_release_built_objects() {
  std::vector<built_block> blocks;
  {
    registry& r = built();
    std::lock_guard<std::mutex> hold(r.lock);
    // Destructors run after the lock is dropped; one that called back into this registry under it
    // would wait on its own thread.
    blocks.swap(r.blocks);
    r.counts.clear();
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (it->destroy != nullptr) it->destroy(it->block, it->count, it->context);
    it->release(it->block);
  }
}
