#pragma once
// A fixed pool of records addressed by handles. Each record ends with a pool
// node; a handle is the record's current id: its index in the low bits (under
// the mask) and a generation count above them, so a handle kept past its
// record's release no longer matches. The top bit marks a free record.

#include <cstddef>
#include <cstdint>

struct nfl_pool_node {
  nfl_pool_node* next;
  nfl_pool_node* previous;
  uint32_t id;
};
static_assert(sizeof(nfl_pool_node) == 12, "a pool node is three words");

constexpr uint32_t nfl_pool_free_bit = 0x80000000u;

struct nfl_handle_pool {
  uint8_t* records;
  nfl_pool_node free_list;  // sentinel: next = first, previous = last, id -1
  nfl_pool_node used_list;  // sentinel, likewise
  uint32_t record_size;
  uint32_t count;
  uint32_t mask;  // 2^k - 1, k the bit length of the count
};

// Lays `count` records of `record_size` bytes out in `storage`, all free.
// Needs 0 < count < 0x100000 and a record at least as large as its node;
// otherwise the pool is left empty (count 0) and the result is false.
bool nfl_pool_create(nfl_handle_pool* pool, void* storage, uint32_t record_size, uint32_t count);
// A pool with no records: takes fail, lookups find nothing.
void nfl_pool_clear(nfl_handle_pool* pool);

// The mask for a record count (64 -> 127, 128 -> 255, 1024 -> 2047).
uint32_t nfl_pool_mask_for(uint32_t count);

// Takes the first free record and gives it a new generation; null when none is free.
void* nfl_pool_take(nfl_handle_pool* pool);
void nfl_pool_release(nfl_handle_pool* pool, void* record);
// The record the handle names, or null for a stale, free or malformed handle.
void* nfl_pool_lookup(const nfl_handle_pool* pool, int32_t handle);

nfl_pool_node* nfl_pool_node_of(const nfl_handle_pool* pool, const void* record);
inline int32_t nfl_pool_handle(const nfl_handle_pool* pool, const void* record) {
  return static_cast<int32_t>(nfl_pool_node_of(pool, record)->id);
}
inline uint32_t nfl_pool_index(const nfl_handle_pool* pool, const void* record) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(record) - pool->records) / pool->record_size;
}

// The used records in the order they were taken; null past the last.
void* nfl_pool_first_used(const nfl_handle_pool* pool);
void* nfl_pool_next_used(const nfl_handle_pool* pool, const void* record);
uint32_t nfl_pool_used_count(const nfl_handle_pool* pool);
