#pragma once
// Entities queued for far-away rendering: a singly linked list of
// {next, entity handle} nodes, newest first, taken from the fixed-size pool
// "far_away_render_list_entry_t" (640 nodes a block, growing a block at a
// time) under the pool's own lock. The render data walks the list each frame
// and drops the nodes of entities that are gone or lost their far-away flag.
//
#include <cstdint>

#include "core/memory/pool_allocator.h"
#include "resources/mash/mash_vector.h"

// The render manager resource ("dvx_render_mgr", type 72): after its base
// word, the entity type hashes that may be queued without force, sorted in
// ascending order.
struct render_lod_mgr {
  uint32_t base;
  mash_vector<uint32_t> type_hashes;

  // Binary search of the sorted type list; a list without data (a null
  // data word, whatever the count) lists nothing.
  bool lists_type(uint32_t type_hash) const;
};
static_assert(sizeof(render_lod_mgr) == 20);

struct far_away_render_list_entry_t {
  far_away_render_list_entry_t* next;
  uint32_t handle;
};
static_assert(sizeof(far_away_render_list_entry_t) == 8);

constexpr uint32_t far_away_entries_per_block = 640;

// The first call sets the pool up (backed by the pools' default allocator) and grows it
// by two blocks; later calls keep it.
void far_away_pool_setup();
// The pool's fields, for the render data and for tests (which may give it
// another backing allocator).
pool_allocator_state* far_away_pool();
// Nodes the pool holds in all (blocks × 640) and nodes on the list.
uint32_t far_away_pool_capacity();
uint32_t far_away_list_count();
bool far_away_list_contains(uint32_t handle);
// Returns every node of the list to the pool.
void far_away_list_clear();

// One node of `size` bytes (at most a node's) from the pool under its lock,
// growing the pool by a block when it is empty; null when it cannot grow.
far_away_render_list_entry_t* far_away_list_node_alloc(uint32_t size);
// Nodes taken from the pool and not yet given back.
uint32_t far_away_pool_in_use();

class entity;
// Walks the list in order: each node whose entity still exists and keeps its
// far-away flag is handed to visit; every other node is unlinked and given
// back to the pool.
void far_away_list_visit(void (*visit)(entity* e, void* context), void* context);

// Queues an entity for far-away rendering. False in pack mode; without
// force, false unless the handle resolves to an entity whose type the render
// manager lists; false for a handle already listed, and when the pool is
// empty and cannot grow. Otherwise the node goes to the head of the list and
// the result is true.
bool world_queue_entity_handle(uint32_t handle, bool force);

// Gives every listed entity that still exists one frame update of dt (the
// world render's stand-in for the far-away draw while the zoom map is open).
void far_away_list_frame_update(float dt);
