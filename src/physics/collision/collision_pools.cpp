/*
 * Hands out fixed-size records from free lists threaded through the unused elements themselves.
 * Each pool is a function-local static built on first use, and typed helpers wrap two of them.
 * Blocks go back to the heap only when a pool is destroyed, so a pool's memory never shrinks
 * before that.
 */
#include "physics/collision/collision_pools.h"

#include <cstring>

#include "core/memory/heap.h"
#include "physics/collision/closest_points_pair.h"
#include "physics/collision/subdivision_methods.h"

namespace {
constexpr uint32_t elements_per_block = 128;
}

// Rounds the size up to a multiple of the alignment so that consecutive slots stay aligned: 12 at
// 4 stays 12, while 20 at 16 becomes 32. An element must have room for a pointer, which it holds
// while free.
collision_record_pool::collision_record_pool(const char* name, uint32_t element_size, uint32_t alignment)
    : name_(name), element_size_((element_size + alignment - 1) / alignment * alignment), alignment_(alignment) {}

// Whole blocks are freed, so elements still taken go with them.
collision_record_pool::~collision_record_pool() {
  while (blocks_ != nullptr) {
    void* next;
    std::memcpy(&next, blocks_, sizeof next);
    heap_free(blocks_);
    blocks_ = next;
  }
}

void* collision_record_pool::take() {
  recursive_lock_guard guard(&lock_);
  if (free_ == nullptr) {
    if (!growable_) return nullptr;
    // The block's first element slot holds the link to the previous block.
    const uint32_t bytes = element_size_ * (elements_per_block + 1);
    auto* block = static_cast<uint8_t*>(heap_alloc_aligned(bytes, alignment_));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &blocks_, sizeof blocks_);
    blocks_ = block;
    // Counting down leaves slot 1 at the head, so a new block is handed out in rising address
    // order. Stopping at 1 keeps the block link in slot 0 intact.
    for (uint32_t i = elements_per_block; i >= 1; --i) {
      uint8_t* e = block + i * element_size_;
      std::memcpy(e, &free_, sizeof free_);
      free_ = e;
    }
  }
  void* e = free_;
  std::memcpy(&free_, e, sizeof free_);
  ++in_use_;
  return e;
}

void collision_record_pool::give(void* element) {
  if (element == nullptr) return;
  recursive_lock_guard guard(&lock_);
  // The link overwrites the element's first bytes. Giving an element back twice in a row would
  // link it to itself, and take would then return it over and over.
  std::memcpy(element, &free_, sizeof free_);
  free_ = element;
  --in_use_;
}

collision_record_pool& primitive2_list_pool() {
  static collision_record_pool pool("primitive2_list_t", sizeof(primitive2_list_t), 4);
  return pool;
}
collision_record_pool& closest_points_pair_pool() {
  static collision_record_pool pool("closest_points_pair_t", sizeof(closest_points_pair_t), 4);
  return pool;
}
collision_record_pool& capsule_snapshot_pool() {
  static collision_record_pool pool("subdivision_node_capsule_snapshot", 48, 16);
  return pool;
}
collision_record_pool& convex_hull_snapshot_pool() {
  static collision_record_pool pool("subdivision_node_convex_hull_snapshot", 112, 16);
  return pool;
}
collision_record_pool& tri_snapshot_pool() {
  static collision_record_pool pool("subdivision_node_tri_snapshot", 112, 16);
  return pool;
}

primitive2_list_t* primitive2_list_alloc() { return static_cast<primitive2_list_t*>(primitive2_list_pool().take()); }
void primitive2_list_free(primitive2_list_t* element) { primitive2_list_pool().give(element); }

void primitive2_list_release(primitive2_list_t* head) {
  while (head != nullptr) {
    // Read before the element is given back, since the free link may overwrite it.
    primitive2_list_t* next = head->next;
    if (head->node != nullptr) subdivision_methods_of(head->node).release(head->node);
    primitive2_list_free(head);
    head = next;
  }
}

closest_points_pair_t* closest_points_pair_alloc() {
  auto* r = static_cast<closest_points_pair_t*>(closest_points_pair_pool().take());
  if (r != nullptr) r->spare = 0;
  return r;
}
void closest_points_pair_free(closest_points_pair_t* record) { closest_points_pair_pool().give(record); }
void closest_points_pair_free_list(closest_points_pair_t* head) {
  while (head != nullptr) {
    closest_points_pair_t* next = head->next;
    closest_points_pair_free(head);
    head = next;
  }
}
