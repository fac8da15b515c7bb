#include "render/city/far_away_list.h"

#include "core/base/process_flags.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "render/city/render_setup.h"

namespace {

// Its blocks come from the pools' default backing allocator.
constinit pool_allocator pool("far_away_render_list_entry_t", sizeof(far_away_render_list_entry_t), 4,
                              far_away_entries_per_block, 2, true);
far_away_render_list_entry_t* list_head = nullptr;

}  // namespace

bool render_lod_mgr::lists_type(uint32_t type_hash) const {
  // The record is placed as it lies, its vector never fixed up: as the data
  // is written its data word is 0, a list that names no type whatever its
  // count says.
  if (type_hashes.data == nullptr) return false;
  uint32_t low = 0;
  uint32_t high = type_hashes.count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    uint32_t value = type_hashes.data[mid];
    if (value == type_hash) return true;
    if (value < type_hash)
      low = mid + 1;
    else
      high = mid;
  }
  return false;
}

void far_away_pool_setup() { pool.setup(); }

pool_allocator_state* far_away_pool() { return pool.state(); }

far_away_render_list_entry_t* far_away_list_node_alloc(uint32_t size) {
  if (size > pool.element_size()) return nullptr;
  // The pool may always grow: its blocks are small and never given back.
  return static_cast<far_away_render_list_entry_t*>(pool.take());
}

uint32_t far_away_pool_in_use() {
  recursive_lock_guard guard(pool.lock());
  return pool.in_use();
}

void far_away_list_visit(void (*visit)(entity* e, void* context), void* context) {
  // The whole walk holds the pool's lock, so a node queued by another thread
  // meanwhile can neither be skipped nor lost by an unlink.
  recursive_lock_guard guard(pool.lock());
  far_away_render_list_entry_t** link = &list_head;
  while (far_away_render_list_entry_t* node = *link) {
    entity_base* base = entity_base_from_handle(node->handle);
    if (base != nullptr && base->is_entity() && (base->flags2 & entity_base::flags2_far_clip) != 0) {
      visit(static_cast<entity*>(base), context);
      // The visit may have queued entities in front; this node's link is
      // where the walk goes on.
      link = &node->next;
      continue;
    }
    *link = node->next;
    pool.give_back(node);
  }
}

uint32_t far_away_pool_capacity() { return pool.block_count() * far_away_entries_per_block; }

uint32_t far_away_list_count() {
  recursive_lock_guard guard(pool.lock());
  uint32_t n = 0;
  for (far_away_render_list_entry_t* e = list_head; e != nullptr; e = e->next) ++n;
  return n;
}

bool far_away_list_contains(uint32_t handle) {
  recursive_lock_guard guard(pool.lock());
  for (far_away_render_list_entry_t* e = list_head; e != nullptr; e = e->next)
    if (e->handle == handle) return true;
  return false;
}

void far_away_list_clear() {
  recursive_lock_guard guard(pool.lock());
  while (list_head != nullptr) {
    far_away_render_list_entry_t* next = list_head->next;
    pool.give_back(list_head);
    list_head = next;
  }
}

bool world_queue_entity_handle(uint32_t handle, bool force) {
  if (pack_mode) return false;
  if (!force) {
    entity_base* e = entity_base_from_handle(handle);
    auto* manager = static_cast<const render_lod_mgr*>(render_manager);
    if (e == nullptr || !e->is_entity() || manager == nullptr) return false;
    string_hash type;
    e->get_type_hash(type);
    if (!manager->lists_type(type.value)) return false;
  }
  recursive_lock_guard guard(pool.lock());
  for (far_away_render_list_entry_t* e = list_head; e != nullptr; e = e->next)
    if (e->handle == handle) return false;
  // A pool that cannot grow refuses the request and leaves the list as it is.
  far_away_render_list_entry_t* node = far_away_list_node_alloc(sizeof(far_away_render_list_entry_t));
  if (node == nullptr) return false;
  node->handle = handle;
  node->next = list_head;
  list_head = node;
  return true;
}

void far_away_list_frame_update(float dt) {
  recursive_lock_guard guard(pool.lock());
  for (far_away_render_list_entry_t* e = list_head; e != nullptr; e = e->next) {
    entity_base* base = entity_base_from_handle(e->handle);
    if (base != nullptr && base->is_entity()) static_cast<entity*>(base)->frame_advance(dt);
  }
}
