#pragma once
// The fixed-size record pools of the collision geometry: capsule/triangle
// contact records, the list elements that carry snapshot nodes back to a
// query, and the three snapshot node kinds. Each is a locked free list that
// grows by blocks of 128 while growing is allowed; nothing is cleared on
// either path, so a taker writes every field it needs.
//
// TODO(physics): the collision frame owns the list-element and contact pools
// beside its arena; these move there when it lands.

#include <cstdint>

#include "core/locks/recursive_lock.h"

class collision_record_pool {
 public:
  collision_record_pool(const char* name, uint32_t element_size, uint32_t alignment);
  ~collision_record_pool();
  collision_record_pool(const collision_record_pool&) = delete;
  collision_record_pool& operator=(const collision_record_pool&) = delete;

  // An element, or null when the free list is empty and the pool may not grow.
  void* take();
  void give(void* element);

  const char* name() const { return name_; }
  uint32_t in_use() const { return in_use_; }
  // Tests: refuse to grow past what is there.
  void set_growable(bool growable) { growable_ = growable; }

 private:
  recursive_lock lock_{};
  const char* name_;
  uint32_t element_size_;
  uint32_t alignment_;
  void* free_ = nullptr;
  void* blocks_ = nullptr;
  uint32_t in_use_ = 0;
  bool growable_ = true;
};

// {next element, snapshot node, a zero word}.
struct primitive2_list_t {
  primitive2_list_t* next;
  void* node;
  uint32_t zero;
};
static_assert(sizeof(void*) != 4 || sizeof(primitive2_list_t) == 12);

collision_record_pool& primitive2_list_pool();
collision_record_pool& closest_points_pair_pool();
collision_record_pool& capsule_snapshot_pool();
collision_record_pool& convex_hull_snapshot_pool();
collision_record_pool& tri_snapshot_pool();

primitive2_list_t* primitive2_list_alloc();
void primitive2_list_free(primitive2_list_t* element);
// Gives every element of a list back, and each node through its kind's
// release operation.
void primitive2_list_release(primitive2_list_t* head);

struct closest_points_pair_t;
// A record with its spare word cleared, or null.
closest_points_pair_t* closest_points_pair_alloc();
void closest_points_pair_free(closest_points_pair_t* record);
void closest_points_pair_free_list(closest_points_pair_t* head);
