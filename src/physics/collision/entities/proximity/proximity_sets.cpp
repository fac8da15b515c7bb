/*
 * Files entities by the grid cells their spheres cover, so that sphere and polygon queries walk a
 * few cell lists instead of every entity. A region acquires a stack, carves a set and its maps
 * from it, places and removes keys, destroys the set and then releases the stack, in that order,
 * because the next acquire empties the buffer. Cell entries and placement records come from two
 * pools that the sets share. A set's hash table leads from a key to its placement, which remembers
 * the map and cell rectangle needed to take the key out again. Placing and removing hold the set's
 * lock for writing, walks hold it for reading.
 */
#include "physics/collision/entities/proximity/proximity_sets.h"

#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_pool.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// ---- the stacks ----

struct stack_pool {
  // Slot i goes with bit i of in_use_mask, so a stack keeps its slot for life. Slots can be null,
  // and slots at or past size can still hold stacks made under a larger size.
  dynamic_proximity_map_stack* stacks[proximity_stack_limit] = {};
  uint32_t size = proximity_stack_count;
  uint32_t in_use_mask = 0;
  recursive_lock lock{};
};

stack_pool& stacks() {
  static stack_pool p;
  return p;
}

// ---- the pools of entries and placements ----

entity_pool& placement_pool() {
  static entity_pool p("entity_proximity_map_data", sizeof(proximity_placement), 1024, true, 4);
  return p;
}

recursive_lock pools_lock{};
bool pools_made = false;

// The flag is tested under the lock, so regions created at the same time grow the pools only once.
void make_pools() {
  recursive_lock_guard guard(&pools_lock);
  if (pools_made) return;
  pools_made = true;
  dynamic_proximity_entry_pool().grow(5);
  placement_pool().grow(6);
}

// Drops the low 8 address bits and keeps the next 8, one value for each of the 256 buckets:
// 0x12345 gives 0x23. Keys in the same 256-byte block share a bucket.
uint32_t bucket_of(const void* key) { return (reinterpret_cast<uintptr_t>(key) >> 8) & 0xFF; }

// The cells of [c - r, c + r] in a map (NaN lands in the first cell).
struct rect {
  uint32_t x0, z0, x1, z1;
  // Both ends are inclusive, hence the + 1: x 4..6 with z 1..1 is 3 cells.
  uint32_t cells() const { return (x1 - x0 + 1) * (z1 - z0 + 1); }
};

// Works in x and z only; height plays no part in filing. In a map over [0, 160] with 16 cells a
// side, centre 55 and radius 9 span 46..64, which is cells 4..6.
rect rect_in(const dynamic_proximity_map* m, const vector3d& c, float r) {
  const proximity_map* p = &m->node;
  rect out{proximity_map_cell(p, 0, c.x - r), proximity_map_cell(p, 2, c.z - r), proximity_map_cell(p, 0, c.x + r),
           proximity_map_cell(p, 2, c.z + r)};
  // A negative radius (or NaN on one side only) must not give an inverted
  // rectangle whose cell count wraps.
  if (out.x1 < out.x0) std::swap(out.x0, out.x1);
  if (out.z1 < out.z0) std::swap(out.z0, out.z1);
  return out;
}

dynamic_list_node* cell_list(dynamic_proximity_map* m, uint32_t ix, uint32_t iz) {
  return static_cast<dynamic_list_node*>(const_cast<void*>(proximity_map_cell_node(&m->node, ix, iz)));
}

// On a hit, before receives the preceding record, or null when the hit heads its bucket; on a miss
// it is left unwritten. The walk may cut a self-linked record, so even a plain lookup needs the
// write lock.
proximity_placement* find_record(entity_proximity_set* set, const void* key, proximity_placement** before) {
  proximity_placement* previous = nullptr;
  for (proximity_placement* p = set->buckets[bucket_of(key)]; p != nullptr; previous = p, p = p->next) {
    // A record that links to itself ends the chain.
    if (p->next == p) p->next = nullptr;
    if (p->key == key) {
      if (before != nullptr) *before = previous;
      return p;
    }
  }
  return nullptr;
}

// Must run while the placement still holds the old rectangle, since that alone says which cells to
// search. A key has at most one entry in a cell, so the search stops at the first match, and a
// cell without one is passed over.
void unfile(dynamic_proximity_map* m, proximity_placement* p) {
  for (uint32_t iz = p->iz0; iz <= p->iz1; ++iz)
    for (uint32_t ix = p->ix0; ix <= p->ix1; ++ix) {
      dynamic_list_node* list = cell_list(m, ix, iz);
      if (list == nullptr) continue;
      // Walks the links rather than the entries, so the head and later entries are unhooked in the
      // same way.
      for (dynamic_list_entry** at = &list->head; *at != nullptr; at = &(*at)->next) {
        if ((*at)->key != p->key) continue;
        dynamic_list_entry* gone = *at;
        *at = gone->next;
        m->pool->give_back(gone);
        --m->entry_count;
        break;
      }
    }
  // Counted once per entity, however many cells it covered.
  --m->entity_count;
}

}  // namespace

// ---- stacks ----

void* dynamic_proximity_map_stack::allocate(size_t size) {
  if (base == nullptr) return nullptr;
  const uint32_t align = alignment != 0 ? alignment : 1;
  // The sum is done in 64 bits so that a size near the 32-bit limit cannot wrap to a small one:
  // 0xFFFFFFF8 stays as it is and fails the capacity test. With alignment 8, a size of 9 becomes
  // 16. Only sizes are rounded, so the alignment of the blocks rests on that of base.
  const uint64_t rounded = (uint64_t{size} + align - 1) / align * align;
  // Past the stack's end the answer is null and the top stays.
  if (uint64_t{used()} + rounded > capacity) return nullptr;
  void* at = top;
  top += rounded;
  return at;
}

void proximity_stacks_set_pool_size(int32_t size) {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  // Compared as signed: as unsigned, -3 would look huge and be held to 32 instead of giving 0.
  if (size > static_cast<int32_t>(proximity_stack_limit)) {
    debug_printf("proximity stacks: a pool of %d is more than the %u the in-use mask holds\n", size,
                 proximity_stack_limit);
    size = static_cast<int32_t>(proximity_stack_limit);
  }
  p.size = size < 1 ? 0u : static_cast<uint32_t>(size);
}

uint32_t proximity_stacks_pool_size() {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  return p.size;
}

// Fills only the empty slots below size, so calling it again leaves existing stacks and their
// contents alone.
void proximity_stacks_create() {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  for (uint32_t i = 0; i < p.size; ++i) {
    dynamic_proximity_map_stack*& s = p.stacks[i];
    if (s != nullptr) continue;
    s = new dynamic_proximity_map_stack();
    s->base = static_cast<uint8_t*>(heap_alloc_aligned(dynamic_proximity_map_stack::buffer_bytes, 16));
    s->top = s->base;
  }
}

void proximity_stacks_destroy() {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  // Runs to the limit, not to size, so that stacks made before the size was lowered are freed too.
  for (uint32_t i = 0; i < proximity_stack_limit; ++i) {
    dynamic_proximity_map_stack*& s = p.stacks[i];
    // A stack a region still holds stays until that region lets it go.
    if (s == nullptr || (p.in_use_mask & (1u << i))) continue;
    heap_free(s->base);
    delete s;
    s = nullptr;
  }
}

dynamic_proximity_map_stack* proximity_stack_acquire() {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  // Regions that load before the world's start-up made the stacks (tools,
  // tests of the streaming) make them here, as do those after a tear-down
  // that kept the stacks still held.
  for (uint32_t i = 0; i < p.size; ++i)
    if (p.stacks[i] == nullptr) {
      // Takes the pool's lock a second time on this thread, which the recursive lock allows.
      proximity_stacks_create();
      break;
    }
  for (uint32_t i = 0; i < proximity_stack_limit; ++i) {
    if (p.stacks[i] == nullptr || (p.in_use_mask & (1u << i))) continue;
    p.in_use_mask |= 1u << i;
    p.stacks[i]->reset();
    return p.stacks[i];
  }
  return nullptr;
}

// Clears only the in-use bit; the buffer stays for the next acquire, which resets it. A set carved
// from the stack must be destroyed first, or its pool records and heap lock would never be given
// back.
void proximity_stack_release(dynamic_proximity_map_stack* stack) {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  for (uint32_t i = 0; i < proximity_stack_limit; ++i)
    if (stack != nullptr && p.stacks[i] == stack) p.in_use_mask &= ~(1u << i);
}

uint32_t proximity_stacks_in_use() {
  stack_pool& p = stacks();
  recursive_lock_guard guard(&p.lock);
  return static_cast<uint32_t>(__builtin_popcount(p.in_use_mask));
}

// ---- run-time maps ----

entity_pool& dynamic_proximity_entry_pool() {
  static entity_pool p("dynamic_proximity_map_entry", sizeof(dynamic_list_entry), 2048, true, 4);
  return p;
}

void proximity_map_init(dynamic_proximity_map* map) {
  std::memset(map, 0, sizeof *map);
  map->node.kind = proximity_map_kind;
}

bool proximity_map_build_cells(dynamic_proximity_map* map, allocator_base* allocator, entity_pool* shared_pool,
                               uint32_t n, const vector3d& min, const vector3d& max, uint8_t cell_kind) {
  // Cleared first so that each early return leaves the map marked not ready.
  map->node.ready = 0;
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8. Zero
  // would pass that test, so it has its own.
  if (n == 0 || n > proximity_map_walk_max_n || (n & (n - 1)) != 0 || allocator == nullptr) return false;
  // For n = 16 this asks for 1024 bytes of offsets and then 2048 bytes of nodes. Nothing is handed
  // back on failure; in a stack that room stays used until the reset.
  auto* table = static_cast<uint32_t*>(allocator->allocate(4 * n * n));
  auto* cells = static_cast<dynamic_list_node*>(table != nullptr ? allocator->allocate(8 * n * n) : nullptr);
  if (table == nullptr || cells == nullptr) return false;
  const auto* at = reinterpret_cast<const uint8_t*>(map);
  // The cells come after the map in the allocator: every offset is positive.
  if (reinterpret_cast<const uint8_t*>(table) < at || reinterpret_cast<const uint8_t*>(cells) < at) return false;
  proximity_map_setup(&map->node, 1, n, min, max);
  // Offsets are counted in bytes from the map itself, so a map cannot be copied or moved apart
  // from its cells.
  map->node.cells_offset = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(table) - at);
  for (uint32_t i = 0; i < n * n; ++i) {
    cells[i].kind = cell_kind;
    std::memset(cells[i].pad, 0, sizeof cells[i].pad);
    cells[i].head = nullptr;
    table[i] = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(&cells[i]) - at);
  }
  // Regions share one entry pool; a map built without one uses it too.
  map->pool = shared_pool != nullptr ? shared_pool : &dynamic_proximity_entry_pool();
  map->allocator = allocator;
  return true;
}

// ---- sets ----

void entity_proximity_set_init(entity_proximity_set* set) {
  std::memset(set->buckets, 0, sizeof set->buckets);
  std::memset(set->maps, 0, sizeof set->maps);
  set->map_count = 0;
  // The set lives in raw stack memory whose reset runs no destructor, so
  // entity_proximity_set_destroy has to take this lock down by hand.
  set->lock = new (heap_alloc(sizeof(recursive_rw_lock))) recursive_rw_lock{};
}

// Appends after the maps the set already has. Sizes must run from coarse to fine, because
// entity_proximity_place searches from the last map back. The first size that fails ends the loop,
// even if a later one would fit.
uint32_t entity_proximity_set_create_maps(entity_proximity_set* set, allocator_base* allocator, uint32_t layer,
                                          const vector3d& min, const vector3d& max, const uint32_t* sizes,
                                          uint32_t count) {
  make_pools();
  uint32_t made = 0;
  for (uint32_t i = 0; i < count && set->map_count < static_cast<int32_t>(proximity_set_max_maps); ++i) {
    auto* map = static_cast<dynamic_proximity_map*>(allocator->allocate(sizeof(dynamic_proximity_map)));
    if (map == nullptr) break;
    proximity_map_init(map);
    if (!proximity_map_build_cells(map, allocator, &dynamic_proximity_entry_pool(), sizes[i], min, max,
                                   dynamic_list_kind))
      break;
    map->layer = layer;
    map->index = static_cast<uint32_t>(set->map_count);
    set->maps[set->map_count++] = map;
    ++made;
  }
  if (made < count) debug_printf("entity proximity set: room for %u of its %u maps\n", made, count);
  return made;
}

void entity_proximity_set_destroy(entity_proximity_set* set) {
  if (set == nullptr) return;
  if (set->lock != nullptr) set->lock->lock_write();
  // Entries and placements go back to the shared pools; the map records
  // themselves belong to the stack.
  for (proximity_placement*& head : set->buckets) {
    while (head != nullptr) {
      proximity_placement* p = head;
      // The next link is read before the record goes back to the pool.
      head = p->next == p ? nullptr : p->next;
      if (p->map_index < static_cast<uint32_t>(set->map_count)) unfile(set->maps[p->map_index], p);
      placement_pool().give_back(p);
    }
  }
  // Maps are let go only after the buckets are emptied, because unfile still needs their cells and
  // entry pool.
  for (int32_t i = 0; i < set->map_count; ++i) {
    set->maps[i]->pool = nullptr;
    set->maps[i]->node.ready = 0;
    set->maps[i] = nullptr;
  }
  set->map_count = 0;
  if (set->lock != nullptr) {
    set->lock->unlock_write();
    set->lock->~recursive_rw_lock();
    heap_free(set->lock);
    set->lock = nullptr;
  }
}

void entity_proximity_set_clear_buckets(entity_proximity_set* set) {
  std::memset(set->buckets, 0, sizeof set->buckets);
}

entity_proximity_set* entity_proximity_set_create_for_region(dynamic_proximity_map_stack* stack, const vector3d& min,
                                                             const vector3d& max) {
  if (stack == nullptr) return nullptr;
  auto* set = static_cast<entity_proximity_set*>(stack->allocate(sizeof(entity_proximity_set)));
  if (set == nullptr) {
    debug_printf("entity proximity set: its stack has no room\n");
    return nullptr;
  }
  entity_proximity_set_init(set);
  // With 4-byte pointers the set takes 1056 bytes, the 4 x 4 map 312 and the 16 x 16 map 3192,
  // together 4560 of the 8192. The set is returned even if no map fits; placing a key in it then
  // does nothing.
  entity_proximity_set_create_maps(set, stack, 0, min, max, region_proximity_sizes, 2);
  return set;
}

void entity_proximity_place(entity_proximity_set* set, void* key, const vector3d& centre, float radius) {
  if (set == nullptr || set->map_count == 0 || key == nullptr) return;
  recursive_rw_write_guard guard(set->lock);
  // The finest map where the sphere covers fewer than five cells, else map 0.
  uint32_t chosen = 0;
  rect r = rect_in(set->maps[0], centre, radius);
  // Map 0 is never tested, as it takes whatever the finer maps refuse. With cells of 10 and 40
  // over [0, 160], centre (55, 50) and radius 9 cover 3 x 2 = 6 fine cells, so the key goes to map
  // 0, where it needs one cell.
  for (int32_t i = set->map_count - 1; i > 0; --i) {
    const rect here = rect_in(set->maps[i], centre, radius);
    if (here.cells() < 5) {
      chosen = static_cast<uint32_t>(i);
      r = here;
      break;
    }
  }
  proximity_placement* p = find_record(set, key, nullptr);
  if (p != nullptr) {
    // Movement inside the same cells ends here, without touching the lists or the pools.
    if (p->map_index == chosen && p->ix0 == r.x0 && p->iz0 == r.z0 && p->ix1 == r.x1 && p->iz1 == r.z1) return;
    // Must come before the rectangle is overwritten below, or the old entries could no longer be
    // found.
    if (p->map_index < static_cast<uint32_t>(set->map_count)) unfile(set->maps[p->map_index], p);
  } else {
    p = static_cast<proximity_placement*>(placement_pool().take());
    if (p == nullptr) return;  // no record to be had: the entity stays unfiled
    p->key = key;
    p->next = set->buckets[bucket_of(key)];
    set->buckets[bucket_of(key)] = p;
  }
  dynamic_proximity_map* m = set->maps[chosen];
  p->ix0 = static_cast<uint8_t>(r.x0);
  p->iz0 = static_cast<uint8_t>(r.z0);
  p->ix1 = static_cast<uint8_t>(r.x1);
  p->iz1 = static_cast<uint8_t>(r.z1);
  p->map_index = chosen;
  ++m->entity_count;
  for (uint32_t iz = r.z0; iz <= r.z1; ++iz)
    for (uint32_t ix = r.x0; ix <= r.x1; ++ix) {
      dynamic_list_node* list = cell_list(m, ix, iz);
      if (list == nullptr) continue;
      auto* e = static_cast<dynamic_list_entry*>(m->pool->take());
      if (e == nullptr) continue;  // the cell goes without; its removal finds nothing
      ++m->entry_count;
      e->key = key;
      e->next = list->head;
      list->head = e;
    }
}

void entity_proximity_update(entity_proximity_set* set, entity* e) {
  if (set == nullptr || set->map_count == 0 || e == nullptr) return;
  vector3d centre;
  float radius;
  // The layer of map 0 stands for the whole set. In layer 1, an entity that is not an actor still
  // uses its visual sphere.
  if (set->maps[0]->layer == 1 && e->is_actor()) {
    auto* a = static_cast<actor*>(e);
    a->get_collision_centre(centre);
    radius = a->get_collision_radius();
  } else {
    e->get_visual_centre(centre);
    radius = e->get_visual_radius();
  }
  entity_proximity_place(set, e, centre, radius);
}

bool entity_proximity_remove(entity_proximity_set* set, void* key) {
  if (set == nullptr || key == nullptr) return false;
  recursive_rw_write_guard guard(set->lock);
  proximity_placement* before = nullptr;
  proximity_placement* p = find_record(set, key, &before);
  if (p == nullptr) return false;
  // The cells are cleared and the record unlinked before it returns to the pool, so nothing in the
  // set refers to a recycled record.
  if (p->map_index < static_cast<uint32_t>(set->map_count)) unfile(set->maps[p->map_index], p);
  (before != nullptr ? before->next : set->buckets[bucket_of(key)]) = p->next;
  placement_pool().give_back(p);
  return true;
}

const proximity_placement* entity_proximity_find(entity_proximity_set* set, const void* key) {
  if (set == nullptr) return nullptr;
  // A write guard, because find_record can mend a chain. The pointer returned outlives the guard:
  // a later place can rewrite the record, and a remove gives it back.
  recursive_rw_write_guard guard(set->lock);
  return find_record(set, key, nullptr);
}

uint32_t entity_proximity_visit_sphere(entity_proximity_set* set, const vector3d& centre, float radius,
                                       subdivision_visitor& visitor) {
  if (set == nullptr || set->lock == nullptr) return visit_go_on;
  set->lock->lock_read();
  uint32_t answer = visit_go_on;
  // An entity is filed in one map only, so each map has to be walked, coarse to fine, until the
  // visitor stops the query. The visitor runs with the read lock held, which keeps writers on
  // other threads waiting.
  for (int32_t i = 0; i < set->map_count && answer == visit_go_on; ++i)
    answer = proximity_map_visit_sphere(&set->maps[i]->node, centre, radius, visitor);
  set->lock->unlock_read();
  return answer;
}

void entity_proximity_visit_polygon(entity_proximity_set* set, const ground_polygon& polygon,
                                    subdivision_visitor& visitor) {
  if (set == nullptr || set->lock == nullptr) return;
  set->lock->lock_read();
  // Unlike the sphere query, this walks each map whatever the visitor answered in the one before.
  for (int32_t i = 0; i < set->map_count; ++i) proximity_map_visit_polygon(&set->maps[i]->node, polygon, visitor);
  set->lock->unlock_read();
}
