/*
 * Hands out map nodes from a shared free list and takes them back one at a time, growing by a
 * whole block when the list is empty. Blocks go back to the heap only in camera_node_pool_release.
 * The lock guards the pool and not the maps, so threads sharing a map must keep order themselves.
 */
#include "hero/cameras/camera_node_pool.h"

#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"

namespace {

struct block_descriptor {
  void* block;
  block_descriptor* next;
};

struct node_pool {
  recursive_lock lock{};
  camera_map_node* free_list = nullptr;
  block_descriptor* blocks = nullptr;
  uint32_t block_count = 0;
};

node_pool& pool() {
  static node_pool p;
  return p;
}

void give_back(camera_map_node* node) {
  node_pool& p = pool();
  recursive_lock_guard guard(&p.lock);
  node->next = p.free_list;
  p.free_list = node;
}

}  // namespace

camera_map_node* camera_node_pool_grow() {
  node_pool& p = pool();
  // Recursive, as camera_node_take already holds the lock when it calls this.
  recursive_lock_guard guard(&p.lock);
  if (p.block_count >= camera_node_block_limit) return nullptr;
  auto* descriptor = static_cast<block_descriptor*>(heap_alloc(sizeof(block_descriptor)));
  if (descriptor == nullptr) return nullptr;
  auto* nodes = static_cast<camera_map_node*>(heap_alloc_aligned(camera_node_block_bytes, 16));
  if (nodes == nullptr) {
    heap_free(descriptor);
    return nullptr;
  }
  for (uint32_t i = 0; i < camera_nodes_per_block; ++i) {
    nodes[i] = camera_map_node{};
    // The last node links to the old list, so growing with nodes still free puts the new block in
    // front and loses none.
    nodes[i].next = i + 1 < camera_nodes_per_block ? &nodes[i + 1] : p.free_list;
  }
  p.free_list = nodes;
  *descriptor = block_descriptor{nodes, p.blocks};
  p.blocks = descriptor;
  ++p.block_count;
  return nodes;
}

camera_map_node* camera_node_take() {
  node_pool& p = pool();
  recursive_lock_guard guard(&p.lock);
  if (p.free_list == nullptr && camera_node_pool_grow() == nullptr) return nullptr;
  camera_map_node* node = p.free_list;
  p.free_list = node->next;
  node->next = nullptr;
  return node;
}

uint32_t camera_node_pool_block_count() { return pool().block_count; }

void camera_node_pool_release() {
  node_pool& p = pool();
  recursive_lock_guard guard(&p.lock);
  while (p.blocks != nullptr) {
    block_descriptor* d = p.blocks;
    p.blocks = d->next;
    heap_free(d->block);
    heap_free(d);
  }
  // The list ran through the freed blocks; left set, the next take would hand out freed memory.
  p.free_list = nullptr;
  p.block_count = 0;
}

bool camera_map_take(camera_map* map, uint32_t key, camera_map_node** out) {
  // link points at the pointer that leads to the node, so unlinking the head and unlinking a later
  // node are the same write.
  camera_map_node** link = &map->heads[camera_map_bucket(key)];
  while (*link != nullptr && (*link)->key != key) link = &(*link)->next;
  camera_map_node* node = *link;
  if (node == nullptr) return false;
  *link = node->next;
  node->next = nullptr;
  if (out != nullptr)
    *out = node;
  else
    give_back(node);
  return true;
}

void camera_map_clear(camera_map* map) {
  for (camera_map_node*& head : map->heads) {
    while (head != nullptr) {
      camera_map_node* node = head;
      head = node->next;
      give_back(node);
    }
  }
}
