#pragma once
// Many copies of one world entity that come and go quickly (the mission
// map's marker clones, anchor entities): made in blocks ahead of time,
// parked far outside the world, hidden and suspended, and handed out and
// taken back without creating or destroying entities during play. (Known
// elsewhere as the entity pool; the entity model's small-record pools have
// that name here.)

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"

class entity_base;

class parked_entity_pool {
 public:
  using entity_hook = void (*)(uint32_t handle);
  using create_function = entity_base* (*)(uint32_t name_hash, uint32_t flags);

  struct slot_record {
    uint32_t handle = 0;
    slot_record* next_free = nullptr;
    int32_t block_index = 0;
    int32_t slot_index = 0;
    uint8_t in_use = 0;
  };

  parked_entity_pool() = default;
  ~parked_entity_pool();
  parked_entity_pool(const parked_entity_pool&) = delete;
  parked_entity_pool& operator=(const parked_entity_pool&) = delete;

  void init(const char* template_name, int32_t initial_count, int32_t grow_count, entity_hook on_acquire,
            entity_hook on_release, entity_hook on_create, create_function create);
  void grow(int32_t n);
  // A parked entity's handle, 0 when none is free and the pool cannot grow.
  uint32_t acquire(int32_t* out_block = nullptr, int32_t* out_index = nullptr);
  // Parks the slot's entity again and frees the slot; a slot not in use is
  // left alone.
  void release(int32_t block, int32_t index);
  void clear();

  int32_t total = 0;
  int32_t free_count = 0;
  int32_t initial_count = 0;
  int32_t grow_count = 0;
  mString template_name;
  entity_hook on_acquire = nullptr;
  entity_hook on_release = nullptr;
  entity_hook on_create = nullptr;
  create_function create = nullptr;

 private:
  std::vector<std::vector<slot_record>> blocks;
  slot_record* free_head = nullptr;
  // A template that cannot be made is reported once per init: a dry pool
  // tries to grow on every acquire.
  bool creation_failure_reported = false;
};
