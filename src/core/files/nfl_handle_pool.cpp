/*
 * Keeps caller-supplied storage as equal-sized records, each on one of two circular lists, free or
 * used, through the node at its end. Creation puts the records on the free list; a take moves the
 * first one to the used list under a new id, and a release moves it back to the free list's tail.
 * Lookup goes straight from handle to record by index and touches neither list. Nothing here
 * allocates or locks.
 */
#include "core/files/nfl_handle_pool.h"

namespace {

void list_init(nfl_pool_node* sentinel) {
  sentinel->next = sentinel;
  sentinel->previous = sentinel;
  sentinel->id = 0xFFFFFFFFu;
}

void list_unlink(nfl_pool_node* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
  node->next = node->previous = nullptr;
}

void list_append(nfl_pool_node* sentinel, nfl_pool_node* node) {
  node->previous = sentinel->previous;
  node->next = sentinel;
  sentinel->previous->next = node;
  sentinel->previous = node;
}

void* record_of(const nfl_handle_pool* pool, const nfl_pool_node* node) {
  return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(node)) - (pool->record_size - sizeof(nfl_pool_node));
}

}  // namespace

// Counts the bits of the count: 5 needs three, so the mask is 7. The bound of 32 keeps the shifts
// defined.
uint32_t nfl_pool_mask_for(uint32_t count) {
  uint32_t bits = 0;
  while (bits < 32 && (count >> bits) != 0) ++bits;
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

void nfl_pool_clear(nfl_handle_pool* pool) {
  pool->records = nullptr;
  list_init(&pool->free_list);
  list_init(&pool->used_list);
  pool->record_size = 0;
  pool->count = 0;
  pool->mask = 0;
}

bool nfl_pool_create(nfl_handle_pool* pool, void* storage, uint32_t record_size, uint32_t count) {
  nfl_pool_clear(pool);
  // A count below 0x100000 takes at most 20 index bits, which leaves at least 11 for the
  // generation under the free bit.
  if (storage == nullptr || count == 0 || count >= 0x100000u || record_size < sizeof(nfl_pool_node)) return false;
  pool->records = static_cast<uint8_t*>(storage);
  pool->record_size = record_size;
  pool->count = count;
  pool->mask = nfl_pool_mask_for(count);
  for (uint32_t i = 0; i < count; ++i) {
    nfl_pool_node* node = nfl_pool_node_of(pool, pool->records + i * record_size);
    node->id = i | nfl_pool_free_bit;
    list_append(&pool->free_list, node);
  }
  return true;
}

nfl_pool_node* nfl_pool_node_of(const nfl_handle_pool* pool, const void* record) {
  return reinterpret_cast<nfl_pool_node*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(record)) +
                                          pool->record_size - sizeof(nfl_pool_node));
}

void* nfl_pool_take(nfl_handle_pool* pool) {
  nfl_pool_node* node = pool->free_list.next;
  if (node == &pool->free_list) return nullptr;
  list_unlink(node);
  list_append(&pool->used_list, node);
  const uint32_t step = pool->mask + 1;
  // With 64 records the step is 128: record 5 starts as 0x80000005 and is first taken as 0x85.
  // When the generation wraps to 0, a second step skips it.
  uint32_t id = (node->id + step) & ~nfl_pool_free_bit;
  // Generation 0 is never handed out: a handle is never just its index.
  if ((id & ~pool->mask) == 0) id = (id + step) & ~nfl_pool_free_bit;
  node->id = id;
  return record_of(pool, node);
}

void nfl_pool_release(nfl_handle_pool* pool, void* record) {
  nfl_pool_node* node = nfl_pool_node_of(pool, record);
  if (node->id & nfl_pool_free_bit) return;  // already free
  // The generation stays in the id while the record is free, so the next take counts on from it.
  node->id |= nfl_pool_free_bit;
  list_unlink(node);
  list_append(&pool->free_list, node);
}

void* nfl_pool_lookup(const nfl_handle_pool* pool, int32_t handle) {
  if (handle < 0 || pool->count == 0) return nullptr;
  const uint32_t index = static_cast<uint32_t>(handle) & pool->mask;
  // The mask can exceed the last index: 64 records have mask 127, so indexes 64 to 127 must be
  // refused.
  if (index >= pool->count) return nullptr;
  void* record = pool->records + index * pool->record_size;
  return nfl_pool_node_of(pool, record)->id == static_cast<uint32_t>(handle) ? record : nullptr;
}

void* nfl_pool_first_used(const nfl_handle_pool* pool) {
  const nfl_pool_node* node = pool->used_list.next;
  return node == &pool->used_list ? nullptr : record_of(pool, node);
}

// The record must still be in use, since release relinks its node into the free list; a loop that
// releases records has to fetch the next one first.
void* nfl_pool_next_used(const nfl_handle_pool* pool, const void* record) {
  const nfl_pool_node* node = nfl_pool_node_of(pool, record)->next;
  return node == &pool->used_list ? nullptr : record_of(pool, node);
}

uint32_t nfl_pool_used_count(const nfl_handle_pool* pool) {
  uint32_t n = 0;
  for (const nfl_pool_node* node = pool->used_list.next; node != &pool->used_list; node = node->next) ++n;
  return n;
}
