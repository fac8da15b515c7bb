#include "world/missions/parked_entity_pool.h"

// TODO(world): the pool's operations.
parked_entity_pool::~parked_entity_pool() { clear(); }
void parked_entity_pool::init(const char* name, int32_t initial, int32_t grow_by, entity_hook acquire_hook,
                              entity_hook release_hook, entity_hook create_hook, create_function create_fn) {
  (void)name, (void)initial, (void)grow_by, (void)acquire_hook, (void)release_hook, (void)create_hook, (void)create_fn;
}
void parked_entity_pool::grow(int32_t n) { (void)n; }
uint32_t parked_entity_pool::acquire(int32_t* out_block, int32_t* out_index) {
  (void)out_block, (void)out_index;
  return 0;
}
void parked_entity_pool::release(int32_t block, int32_t index) { (void)block, (void)index; }
void parked_entity_pool::clear() { blocks.clear(); free_head = nullptr; total = free_count = 0; }
