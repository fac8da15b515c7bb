#pragma once
// The cameras' node pool and key map: 32-byte nodes carved 128 at a time
// from at most ten 4096-byte blocks, kept in a process-wide free list, and a
// map of 256 chains bucketed by the key's second byte.

#include <cstddef>
#include <cstdint>

struct camera_map_node {
  uint32_t key;
  camera_map_node* next;
  uint32_t payload[6];
};
static_assert(sizeof(camera_map_node) == 32);

inline constexpr uint32_t camera_nodes_per_block = 128;
inline constexpr uint32_t camera_node_block_bytes = 4096;
inline constexpr uint32_t camera_node_block_limit = 10;

struct camera_map {
  camera_map_node* heads[256];
};

inline uint32_t camera_map_bucket(uint32_t key) { return (key >> 8) & 0xFF; }

// A new block's nodes join the free list in increasing address order; the
// first of them is answered. Null once ten blocks exist or the heap is full.
camera_map_node* camera_node_pool_grow();
// A node off the free list (growing the pool when it is empty), or null.
camera_map_node* camera_node_take();
// The blocks made so far.
uint32_t camera_node_pool_block_count();
// Frees every block (the nodes of any map still holding them go with them).
void camera_node_pool_release();

// Unlinks the node with the key from its chain: handed out through `out`
// when given, else given back to the free list. False when absent.
bool camera_map_take(camera_map* map, uint32_t key, camera_map_node** out);
// Every node back to the free list, every head cleared.
void camera_map_clear(camera_map* map);
