#include "physics/sweep/motion_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/trajectory_contacts.h"
#include "physics/sweep/trajectory_math.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/game/physics_world.h"

namespace {

using namespace trajectory_math;

constexpr uint32_t flags2_no_moving_candidate = 0x40000;  // second flag word bit 18
constexpr uint32_t flags_velocity_kept = 0x40;           // flag word bit 6
constexpr uint32_t physical_driver_running = 0x1;
constexpr uint32_t physical_keeps_velocity = 0x800;

}  // namespace

void motion_bounding_sphere(const sweep_entry& entry, vector3d& centre, float& radius) {
  const vector3d points[4] = {entry.start.a, entry.start.b, entry.end.a, entry.end.b};
  vector3d lo = points[0], hi = points[0];
  for (const vector3d& p : points) {
    lo = vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  centre = vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  float reach = 0.0f;
  for (const vector3d& p : points) reach = std::max(reach, sub(p, centre).length());
  radius = reach + std::max(entry.start.radius, entry.end.radius);
}

// ---- the sweep's sphere queries ----

// A result is the head of its primitives, drawn from one pool.
struct local_collision_result {
  local_collision_primitive* head;
};

namespace {

primitive_list_t& query_pool() {
  static primitive_list_t pool;
  return pool;
}
uint32_t live_results = 0;  // results of query_pool() not yet released

using sweep_entity_predicate = local_collision::entfilter_AND<
    local_collision::entfilter_EXCLUDE_ENTITY,
    local_collision::entfilter_AND<local_collision::entfilter_VALID_COLLISION_PAIR,
                                   local_collision::entfilter_SPHERE_TEST>>;
using pair_predicate =
    local_collision::entfilter_AND<local_collision::entfilter_EXCLUDE_ENTITY,
                                   local_collision::entfilter_VALID_COLLISION_PAIR>;

}  // namespace

local_collision_result* motion_query_sphere(const vector3d& centre, float radius, entity_base* key) {
  static const local_collision::entfilter<sweep_entity_predicate> entity_filter;
  local_collision_query q{};
  q.flags = 0x3C;
  q.excluded_entity = key;
  q.querying_entity = key;
  auto* r = static_cast<local_collision_result*>(heap_alloc(sizeof(local_collision_result)));
  if (r == nullptr) return nullptr;
  ++live_results;
  r->head = local_collision_query_sphere(query_pool(), centre, radius, &entity_filter,
                                         local_collision::shared_static_filter(
                                             local_collision::shared_static_filter_sphere_test),
                                         q);
  return r;
}

// The proximity cache keeps many results at once, so a result gives back
// only its own primitives; the pool's blocks go when the last result does.
void motion_release_result(local_collision_result* result) {
  if (result == nullptr) return;
  local_collision_release_primitives(query_pool(), &result->head);
  heap_free(result);
  if (live_results > 0 && --live_results == 0) query_pool().empty();
}

motion_candidate* motion_result_candidates(local_collision_result* result) {
  return result != nullptr ? result->head : nullptr;
}

uint32_t motion_query_results_live() { return live_results; }

bool motion_valid_pair(entity_base* other, entity_base* subject) {
  local_collision_query q{};
  q.excluded_entity = subject;
  q.querying_entity = subject;
  return pair_predicate::test(other, other->is_dynamic_conglomerate_clone() ? other : nullptr, &q);
}

// ---- scratch ----

struct block {
  block* next;
  uint32_t size;
  uint32_t pad[2];
};

namespace {

constexpr uint32_t arena_block_bytes = 64 * 1024;

void* arena_take(query_scratch* self, uint32_t bytes) {
  auto& arena = *static_cast<scratch_arena*>(self->context);
  bytes = (bytes + 15u) & ~15u;
  if (arena.blocks == nullptr || arena.used + bytes > arena.blocks->size) {
    uint32_t size = std::max(arena_block_bytes, bytes);
    auto* b = static_cast<block*>(heap_alloc_aligned(sizeof(block) + size, 16));
    b->next = arena.blocks;
    b->size = size;
    arena.blocks = b;
    arena.used = 0;
  }
  void* at = reinterpret_cast<uint8_t*>(arena.blocks + 1) + arena.used;
  arena.used += bytes;
  return at;
}

}  // namespace

void scratch_arena_init(scratch_arena& arena) {
  arena.scratch.take = arena_take;
  arena.scratch.context = &arena;
  arena.blocks = nullptr;
  arena.used = 0;
}

void scratch_arena_reset(scratch_arena& arena) {
  // Keep the newest block only; the rest were the overflow of a busy pass.
  if (arena.blocks != nullptr) {
    block* keep = arena.blocks;
    block* b = keep->next;
    while (b != nullptr) {
      block* next = b->next;
      heap_free(b);
      b = next;
    }
    keep->next = nullptr;
  }
  arena.used = 0;
}

void scratch_arena_free(scratch_arena& arena) {
  scratch_arena_reset(arena);
  if (arena.blocks != nullptr) heap_free(arena.blocks);
  arena.blocks = nullptr;
}

// ---- the proximity query cache ----

namespace {

struct proximity_cache_node {
  vector3d centre;
  float radius;
  uint32_t key;
  local_collision_result* result;
  proximity_cache_node* next;
};

struct proximity_cache {
  recursive_lock lock;
  proximity_cache_node* buckets[proximity_cache_buckets];
  proximity_cache_node* blocks[proximity_cache_max_blocks];
  uint32_t block_count;
  proximity_cache_node* free_list;
  uint32_t in_use;
  uint32_t hits;
  uint32_t misses;
};
proximity_cache cache{};

uint32_t bucket_of(uint32_t key) { return (key >> 8) & 0xFF; }

// One more block of nodes on the free list; null when the pool has all its
// blocks already (or the heap has none).
proximity_cache_node* proximity_node_pool_grow() {
  if (cache.block_count == proximity_cache_max_blocks) return nullptr;
  auto* block = static_cast<proximity_cache_node*>(
      heap_alloc_aligned(sizeof(proximity_cache_node) * proximity_cache_block_nodes, 16));
  if (block == nullptr) return nullptr;
  cache.blocks[cache.block_count++] = block;
  for (uint32_t i = 0; i < proximity_cache_block_nodes; ++i) {
    block[i].next = cache.free_list;
    cache.free_list = &block[i];
  }
  return block;
}

// Takes the key's node out of its bucket: the node, or null for none.
proximity_cache_node* proximity_cache_unlink(proximity_cache_node** buckets, uint32_t key) {
  for (proximity_cache_node** link = &buckets[bucket_of(key)]; *link != nullptr; link = &(*link)->next) {
    if ((*link)->key != key) continue;
    proximity_cache_node* n = *link;
    *link = n->next;
    return n;
  }
  return nullptr;
}

proximity_cache_node* take_node() {
  if (cache.free_list == nullptr && proximity_node_pool_grow() == nullptr) return nullptr;
  proximity_cache_node* n = cache.free_list;
  cache.free_list = n->next;
  ++cache.in_use;
  return n;
}

void give_node(proximity_cache_node* n) {
  n->next = cache.free_list;
  cache.free_list = n;
  --cache.in_use;
}

}  // namespace

local_collision_result* proximity_cache_query(query_scratch* allocator, entity_base* key_entity,
                                              const sweep_entry& entry, bool* kept) {
  *kept = true;
  vector3d c;
  float r;
  motion_bounding_sphere(entry, c, r);
  const uint32_t key = reinterpret_cast<uint32_t>(key_entity);
  recursive_lock_guard guard(&cache.lock);
  proximity_cache_node* n = cache.buckets[bucket_of(key)];
  while (n != nullptr && n->key != key) n = n->next;
  if (n != nullptr) {
    if (sub(c, n->centre).length() + r <= n->radius + proximity_cache_slack) {
      ++cache.hits;
      return n->result;
    }
    // Reaching out of the cached sphere: the node is replaced.
    proximity_cache_unlink(cache.buckets, key);
    motion_release_result(n->result);
    give_node(n);
  }

  r += proximity_cache_reach;
  uint32_t buffer = entity_query_buffer_acquire(false);
  local_collision_result* result = motion_query_sphere(c, r, key_entity);
  entity_query_buffer_release(buffer, false);
  ++cache.misses;
  n = take_node();
  if (n == nullptr) {
    debug_printf("Out of pool memory limit");
    *kept = result == nullptr;  // nothing to release
    return result;
  }
  n->centre = c;
  n->radius = r;
  n->key = key;
  n->result = result;
  proximity_cache_node** head = &cache.buckets[bucket_of(key)];
  n->next = *head;
  *head = n;
  return result;
}

void proximity_cache_clear(query_scratch* allocator) {
  recursive_lock_guard guard(&cache.lock);
  for (proximity_cache_node*& head : cache.buckets) {
    while (head != nullptr) {
      proximity_cache_node* n = head;
      head = n->next;
      motion_release_result(n->result);
      give_node(n);
    }
  }
}

uint32_t proximity_cache_hits() { return cache.hits; }
uint32_t proximity_cache_misses() { return cache.misses; }
uint32_t proximity_cache_nodes_in_use() { return cache.in_use; }

void proximity_cache_release_pool() {
  recursive_lock_guard guard(&cache.lock);
  for (uint32_t i = 0; i < cache.block_count; ++i) heap_free(cache.blocks[i]);
  cache.block_count = 0;
  cache.free_list = nullptr;
  cache.in_use = 0;
}

// ---- the sweep step ----

namespace {

// A record's bounding sphere with the record, in a run of memory: the
// candidate search tests every record of the group against each record's
// sphere, and walking the group's links for it waited on every record.
struct group_sphere {
  vector3d centre;
  float radius;
  trajectory_record* record;
};

// A group's spheres sorted along the level axis (x or z) on which their
// centres spread the most, for the candidate search: a sweep asks only the
// spheres whose centre lies within reach along that axis and along the
// other level axis, and a crowd of two hundred is otherwise two hundred
// tests for every sweep of every sub-step. The search still hands the
// records on in the group's order.
inline float along(const vector3d& v, int axis) { return axis == 0 ? v.x : v.z; }

struct group_sphere_index {
  int axis = 0;                   // 0: x, 2: z
  std::vector<float> key;         // the sorted centres along the axis
  std::vector<float> across;      // and along the other level axis
  std::vector<uint32_t> order;    // the sphere of each key, as its place in the group
  std::vector<uint32_t> touched;  // one search's places (kept for its room)
  float largest_radius = 0.0f;

  void build(const std::vector<group_sphere>& spheres) {
    const uint32_t n = static_cast<uint32_t>(spheres.size());
    largest_radius = 0.0f;
    // A sphere that is not finite (or has a negative radius) would not sort
    // or bound, and a NaN touches everything: such a group is searched whole.
    bool whole = false;
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
      const group_sphere& o = spheres[i];
      if (!(o.radius >= 0.0f) || !std::isfinite(o.radius) || !std::isfinite(o.centre.x) ||
          !std::isfinite(o.centre.y) || !std::isfinite(o.centre.z))
        whole = true;
      largest_radius = std::max(largest_radius, o.radius);
      const float level[2] = {o.centre.x, o.centre.z};
      for (int k = 0; k < 2; ++k) {
        lo[k] = i == 0 ? level[k] : std::min(lo[k], level[k]);
        hi[k] = i == 0 ? level[k] : std::max(hi[k], level[k]);
      }
    }
    if (whole || !std::isfinite(largest_radius)) {
      largest_radius = std::numeric_limits<float>::infinity();
      return;
    }
    axis = hi[1] - lo[1] > hi[0] - lo[0] ? 2 : 0;
    const int other = 2 - axis;
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&spheres, this](uint32_t a, uint32_t b) {
      return along(spheres[a].centre, axis) < along(spheres[b].centre, axis);
    });
    key.resize(n);
    across.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      key[i] = along(spheres[order[i]].centre, axis);
      across[i] = along(spheres[order[i]].centre, other);
    }
  }
};

// Whether the record's sphere reaches the sphere (c, r): the test that turns
// most records away.
inline bool spheres_touch(const vector3d& centre, float radius, const vector3d& c, float r) {
  vector3d d = sub(centre, c);
  float reach = radius + r;
  return !(d.x * d.x + d.y * d.y + d.z * d.z > reach * reach);
}

// take(record) for each sphere of the group that touches (c, r), in the
// group's order, until take answers false: the spheres whose centre lies
// within r plus the largest radius of c along both level axes (and a little
// more, for rounding) are tested as the whole group would be.
template <class TAKE>
void each_touching(const std::vector<group_sphere>& spheres, group_sphere_index& sorted, const vector3d& c, float r,
                   TAKE take) {
  const float window = r + sorted.largest_radius;
  if (!std::isfinite(window) || !(r >= 0.0f) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
    for (const group_sphere& o : spheres)
      if (spheres_touch(o.centre, o.radius, c, r) && !take(o.record)) return;
    return;
  }
  const float at = along(c, sorted.axis), off = along(c, 2 - sorted.axis);
  const float reach = window + 1e-3f + 1e-5f * (std::fabs(c.x) + std::fabs(c.z) + window);
  const float lo = at - reach, hi = at + reach;
  std::vector<uint32_t>& touched = sorted.touched;
  touched.clear();
  for (auto k = std::lower_bound(sorted.key.begin(), sorted.key.end(), lo); k != sorted.key.end() && *k <= hi; ++k) {
    const size_t place = static_cast<size_t>(k - sorted.key.begin());
    if (std::fabs(sorted.across[place] - off) > reach) continue;
    const uint32_t i = sorted.order[place];
    if (spheres_touch(spheres[i].centre, spheres[i].radius, c, r)) touched.push_back(i);
  }
  std::sort(touched.begin(), touched.end());
  for (uint32_t i : touched)
    if (!take(spheres[i].record)) return;
}

// The candidates of the entry's sweep: the group's records whose spheres
// touch it (each_near(c, r, take) hands take each of them, in the group's
// order, until take answers false), then the proximity cache's.
template <class EACH_NEAR>
motion_candidate* gather_candidates(const sweep_entry& entry, entity_base* e, query_scratch& scratch,
                                    local_collision_result** out_uncached, EACH_NEAR each_near) {
  *out_uncached = nullptr;
  vector3d c;
  float r;
  motion_bounding_sphere(entry, c, r);
  motion_candidate* first = nullptr;
  each_near(c, r, [&](trajectory_record* other) {
    entity_base* oe = other->entity;
    if (oe == nullptr || oe == e || oe->get_colgeom() == nullptr) return true;
    if (!motion_valid_pair(oe, e)) return true;
    if (!(oe->flags & entity_base::flag_collisions) || (oe->flags2 & flags2_no_moving_candidate)) return true;
    auto* node = static_cast<motion_candidate*>(scratch.take(&scratch, sizeof(motion_candidate)));
    if (node == nullptr) return false;
    *node = motion_candidate{first, oe, other->parent, local_collision_primitive::kind_entity, other};
    first = node;
    return true;
  });
  bool kept = true;
  local_collision_result* cached = proximity_cache_query(&scratch, e, entry, &kept);
  if (!kept) *out_uncached = cached;
  motion_candidate* rest = cached != nullptr ? motion_result_candidates(cached) : nullptr;
  // An entity the cache names too is taken from there. The cache's objects
  // are read into one run of memory first (when they fit), so that testing
  // each record against them follows no list links: a linked walk waits on
  // every node, and the walk ran once for each record of the group.
  constexpr uint32_t named_room = 256;
  const void* named_objects[named_room];
  uint32_t named_count = 0;
  bool named_all = first != nullptr;
  for (motion_candidate* n = first != nullptr ? rest : nullptr; n != nullptr; n = n->next) {
    if (named_count == named_room) {
      named_all = false;
      break;
    }
    named_objects[named_count++] = n->object;
  }
  for (motion_candidate** link = &first; *link != nullptr;) {
    bool named = false;
    const void* object = (*link)->object;
    if (named_all) {
      for (uint32_t i = 0; i < named_count; ++i) named |= named_objects[i] == object;
    } else {
      for (motion_candidate* n = rest; n != nullptr && !named; n = n->next) named = n->object == object;
    }
    if (named)
      *link = (*link)->next;  // scratch nodes go back with the scratch
    else
      link = &(*link)->next;
  }
  if (first == nullptr) return rest;
  motion_candidate* tail = first;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = rest;
  return first;
}

}  // namespace

motion_candidate* gather_motion_candidates(const sweep_entry& entry, const trajectory_group& group,
                                           entity_base* e, query_scratch& scratch,
                                           local_collision_result** out_uncached) {
  return gather_candidates(entry, e, scratch, out_uncached, [&group](const vector3d& c, float r, auto take) {
    for (trajectory_record* other = group.first; other != nullptr; other = other->next)
      if (spheres_touch(other->centre, other->radius, c, r) && !take(other)) return;
  });
}


namespace {

// A record's entry: the world capsules of a capsule-driven record and its
// candidates; nothing otherwise.
// With spheres (and their index), the group's records are searched through
// them (they hold the group's records in its order); without, through the
// group's links.
void prepare_entry(trajectory_record* r, const trajectory_group& g, sweep_entry& entry, query_scratch& scratch,
                   const std::vector<group_sphere>* spheres = nullptr, group_sphere_index* sorted = nullptr) {
  entry = sweep_entry{};
  if (!r->capsule_driven) return;
  clear_w_column(r->start_transform);
  clear_w_column(r->end_transform);
  entry.start = motion_capsule{transform(r->start_transform, r->start_capsule.a),
                               transform(r->start_transform, r->start_capsule.b), r->start_capsule.radius};
  entry.end = motion_capsule{transform(r->end_transform, r->end_capsule.a),
                             transform(r->end_transform, r->end_capsule.b), r->end_capsule.radius};
  // Candidates are gathered a little wider than the capsule sweeps.
  const float start_radius = entry.start.radius, end_radius = entry.end.radius;
  entry.start.radius += 0.02f;
  entry.end.radius += 0.02f;
  if (spheres != nullptr && sorted != nullptr)
    entry.candidates = gather_candidates(entry, r->entity, scratch, &entry.uncached,
                                         [spheres, sorted](const vector3d& c, float radius, auto take) {
                                           each_touching(*spheres, *sorted, c, radius, take);
                                         });
  else
    entry.candidates = gather_motion_candidates(entry, g, r->entity, scratch, &entry.uncached);
  entry.start.radius = start_radius;
  entry.end.radius = end_radius;
  // The end segment starts where the start segment does: the sweep tests
  // the turn, the move is the first point's displacement.
  const vector3d shift = sub(entry.end.a, entry.start.a);
  entry.end.a = sub(entry.end.a, shift);
  entry.end.b = sub(entry.end.b, shift);
}

}  // namespace

void sweep_resolve_turn(trajectory_record* r, const sweep_entry_map& entries) {
  // The turn is settled once, in the first sub-step.
  if (!r->capsule_driven || r->capsule != nullptr) return;
  auto it = entries.find(r);
  if (it != entries.end()) trajectory_resolve_rotation(r, *it->second);
}

void sweep_resolve_group(trajectory_group* g, const sweep_entry_map& entries, query_scratch& scratch) {
  uint32_t n = 0;
  for (trajectory_record* r = g->first; r != nullptr; r = r->next) {
    sweep_resolve_turn(r, entries);
    ++n;
  }
  auto* pairs = static_cast<trajectory_capsule_pair*>(scratch.take(&scratch, n * sizeof(trajectory_capsule_pair)));
  if (pairs == nullptr) return;
  uint32_t i = 0;
  for (trajectory_record* r = g->first; r != nullptr; r = r->next, ++i) {
    pairs[i] = trajectory_capsule_pair{};
    auto it = entries.find(r);
    if (!r->capsule_driven || it == entries.end()) continue;
    pairs[i].candidates = it->second->candidates;
    trajectory_world_capsules(r, pairs[i].start, pairs[i].end);
  }
  trajectory_cluster_find_first_contact(g, pairs);
}

void sweep_prepare_groups(trajectory_group* groups, query_scratch& scratch, sweep_entry_map& entries) {
  recursive_lock_guard guard(moved_entity_lock());
  for (trajectory_group* g = groups; g != nullptr; g = g->next) {
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) {
      auto* entry = static_cast<sweep_entry*>(scratch.take(&scratch, sizeof(sweep_entry)));
      if (entry == nullptr) return;
      prepare_entry(r, *g, *entry, scratch);
      entries[r] = entry;
    }
  }
  for (trajectory_group* g = groups; g != nullptr; g = g->next)
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) sweep_resolve_turn(r, entries);
}

void sweep_prepare_groups_filtered(trajectory_group* groups, query_scratch& scratch, sweep_entry_map& entries) {
  recursive_lock_guard guard(moved_entity_lock());
  uint32_t count = 0;
  for (trajectory_group* g = groups; g != nullptr; g = g->next)
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) ++count;
  if (count == 0) return;
  auto* list = static_cast<sweep_entry*>(scratch.take(&scratch, count * static_cast<uint32_t>(sizeof(sweep_entry))));
  if (list == nullptr) {
    debug_printf("sweep_prepare_groups_filtered: no scratch for %u entries", count);
    return;
  }
  static thread_local trajectory_bind_index index;
  static thread_local std::vector<group_sphere> spheres;
  static thread_local group_sphere_index sorted;
  uint32_t i = 0;
  for (trajectory_group* g = groups; g != nullptr; g = g->next) {
    index.build(g->first);
    spheres.clear();
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) spheres.push_back({r->centre, r->radius, r});
    sorted.build(spheres);
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) {
      sweep_entry& entry = list[i++];
      prepare_entry(r, *g, entry, scratch, &spheres, &sorted);
      index.bind(entry.candidates);
      entries[r] = &entry;
    }
    sweep_resolve_group(g, entries, scratch);
  }
}

void sweep_entry_release(query_scratch*, sweep_entry& entry) {
  if (entry.uncached == nullptr) return;
  motion_release_result(entry.uncached);
  entry.uncached = nullptr;
}

// ---- writing the results back ----

void release_contacts_and_apply(trajectory_record* first, float dt) {
  for (trajectory_record* r = first; r != nullptr; r = r->next) {
    if (r->entity != nullptr && interface_table_has_physical(r->entity)) {
      // No contact handler takes them yet; the nodes go with the scratch.
      r->contacts = nullptr;
    }
    motion_record_apply(r, dt);
  }
}

void motion_record_apply(trajectory_record* record, float dt) {
  entity_base* e = record->entity;
  if (e == nullptr) return;
  matrix4x4 m = record->result_transform;
  entity_base* owner = record->member_owner != 0 ? entity_base_from_handle(record->member_owner) : nullptr;
  auto pending = [&](const motion_capsule& capsule) { trajectory_store_previous_record(e, owner, m, capsule); };
  if (record->capsule_driven && record->capsule != nullptr) {
    clear_w_column(record->end_transform);
    clear_w_column(record->result_transform);
    m = record->result_transform;
    if (record->corrected) {
      vector3d p = sub(transform(record->end_transform, record->end_capsule.a), rotate(m, record->capsule->a));
      m.m[3][0] = p.x;
      m.m[3][1] = p.y;
      m.m[3][2] = p.z;
    }
    record->corrected = 0;
    pending(*record->capsule);
    collision_geometry* g = e->get_colgeom();
    if (g != nullptr && g->is_a(collision_capsule::mash_class_hash)) {
      auto* c = static_cast<collision_capsule*>(g);
      c->end_a = record->capsule->a;
      c->end_b = record->capsule->b;
      c->radius = record->capsule->radius;
    }
  } else {
    pending(record->own_capsule);
  }
  if (e->is_member()) return;

  const bool physical = interface_table_has_physical(e);
  const uint32_t physical_flags = physical ? phys_interface_hooks().physical_flags(e) : 0;
  if (physical && (physical_flags & physical_driver_running) && e->parent == nullptr) {
    float factor = interface_table_has(e, 10) ? phys_interface_hooks().frame_delta(e) : phys_interface_hooks().global_time_factor();
    factor = std::max(factor, 0.01f);
    phys_interface_hooks().move_to(e, m, dt * factor, record->velocity);
    return;
  }
  e->set_abs_po(m);
  entity_mark_moved(e->handle);
  if (physical) {
    const bool keep = (e->flags & flags_velocity_kept) &&
                      (!(e->flags2 & entity_base::flags2_animation_driven) || (physical_flags & physical_keeps_velocity));
    phys_interface_hooks().set_velocity(e, keep ? record->velocity : vector3d(0, 0, 0));
  }
}
