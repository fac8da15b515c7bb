#include "physics/game/candidates/gjk_pair_cache.h"

#include <utility>

#include "core/debug/debug.h"
#include "core/locks/striped_rw_lock.h"
#include "physics/game/phys_game_calls.h"

void gjk_pair_cache_orient(gjk_pair_cache& cache, bool swapped) {
  if (((cache.flags & gjk_cache_swapped) != 0) == swapped) return;
  cache.flags ^= gjk_cache_swapped;
  if (cache.flags & gjk_cache_direction) {
    cache.direction.x = -cache.direction.x;
    cache.direction.y = -cache.direction.y;
    cache.direction.z = -cache.direction.z;
    cache.direction.w = -cache.direction.w;
  }
  if (cache.flags & gjk_cache_simplex)
    for (int32_t i = 0; i < cache.point_count && i < 3; ++i) std::swap(cache.points_a[i], cache.points_b[i]);
}

namespace {
// The cache's tree, pool and counts are shared by the collision jobs; a
// record once handed out belongs to its pair, which one job asks for. Most
// asks find their pair's record: those look it up side by side under the
// read side of the lock, each thread counting in on a stripe of its own, so
// the jobs of a sub-step do not queue for one another's look-ups. Only a
// pair not yet in the cache takes the write side to insert its record.
striped_rw_lock g_cache_lock{};

// The look-ups go through a compact index of the keys beside the tree, not
// down the tree: a tree walk reads a record on every level, and those lines
// are written by the queries of other processors (a record's history lives
// beside its links), so on several processors each walk missed on most of
// its levels. The index is written only when a record comes or goes, and
// stays in every processor's cache. The tree keeps the records in key order
// as before; the two always hold the same records.
struct index_slot {
  uint32_t lo;
  uint32_t hi;
  gjk_cache_record* record;  // null: an empty slot
};
constexpr uint32_t index_slots = 4096;  // a power of two, over twice the pool: probes stay short
static_assert(index_slots >= 2 * NUM_PHYS_GJK_CACHE_INFO);
index_slot g_index[index_slots];

uint32_t home_slot(uint32_t lo, uint32_t hi) {
  uint32_t h = lo * 0x9E3779B1u ^ (hi + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  return h & (index_slots - 1);
}

gjk_cache_record* index_find(uint32_t lo, uint32_t hi) {
  for (uint32_t i = home_slot(lo, hi);; i = (i + 1) & (index_slots - 1)) {
    const index_slot& s = g_index[i];
    if (s.record == nullptr) return nullptr;
    if (s.lo == lo && s.hi == hi) return s.record;
  }
}

void index_insert(uint32_t lo, uint32_t hi, gjk_cache_record* r) {
  uint32_t i = home_slot(lo, hi);
  while (g_index[i].record != nullptr) i = (i + 1) & (index_slots - 1);
  g_index[i] = {lo, hi, r};
}

// Linear probing without markers: the slots after the freed one move back
// while they would still be found from their home slot.
void index_erase(uint32_t lo, uint32_t hi) {
  uint32_t i = home_slot(lo, hi);
  while (g_index[i].record != nullptr && !(g_index[i].lo == lo && g_index[i].hi == hi)) i = (i + 1) & (index_slots - 1);
  if (g_index[i].record == nullptr) return;
  for (uint32_t j = (i + 1) & (index_slots - 1); g_index[j].record != nullptr; j = (j + 1) & (index_slots - 1)) {
    const uint32_t home = home_slot(g_index[j].lo, g_index[j].hi);
    // j may move to i when its home is not in the cyclic range (i, j].
    if (((j - home) & (index_slots - 1)) >= ((j - i) & (index_slots - 1))) {
      g_index[i] = g_index[j];
      i = j;
    }
  }
  g_index[i] = index_slot{};
}

// The counts: one line per thread stripe, summed when read.
struct alignas(64) count_line {
  gjk_pair_cache_counts counts;
};
count_line g_counts[striped_rw_lock::stripe_count];

void count(uint32_t gjk_pair_cache_counts::*which) {
  __atomic_fetch_add(&(g_counts[striped_rw_lock_thread_stripe()].counts.*which), 1u, __ATOMIC_RELAXED);
}

gjk_cache_record* found(gjk_cache_record* r, bool swapped) {
  count(&gjk_pair_cache_counts::found);
  gjk_pair_cache_orient(r->gjk, swapped);
  return r;
}

}  // namespace

gjk_pair_cache_counts gjk_pair_cache_counts_read() {
  gjk_pair_cache_counts sum{0, 0};
  for (const count_line& line : g_counts) {
    sum.lookups += __atomic_load_n(&line.counts.lookups, __ATOMIC_RELAXED);
    sum.found += __atomic_load_n(&line.counts.found, __ATOMIC_RELAXED);
  }
  return sum;
}

void gjk_pair_cache_counts_reset() {
  for (count_line& line : g_counts) {
    __atomic_store_n(&line.counts.lookups, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&line.counts.found, 0u, __ATOMIC_RELAXED);
  }
}

void gjk_pair_cache_index_clear() {
  for (index_slot& s : g_index) s = index_slot{};
}

gjk_cache_record* gjk_pair_cache_get(uint32_t a, uint32_t b, bool may_fail) {
  const bool swapped = a > b;
  const uint32_t lo = swapped ? b : a;
  const uint32_t hi = swapped ? a : b;
  count(&gjk_pair_cache_counts::lookups);
  {
    const striped_read_guard hold(g_cache_lock);
    if (gjk_cache_record* r = index_find(lo, hi)) return found(r, swapped);
  }
  const striped_write_guard hold(g_cache_lock);
  // Another job may have inserted the pair between the two sides.
  if (gjk_cache_record* r = index_find(lo, hi)) return found(r, swapped);
  gjk_cache_record* r = g_gjk_cache_records.take();
  if (r == nullptr) {
    if (!may_fail)
      debug_printf("POOL OUT OF MEMORY, phys_gjk_cache_system_avl_tree, INCREASE NUM_PHYS_GJK_CACHE_INFO.\n");
    return nullptr;
  }
  r->gjk.flags = swapped ? gjk_cache_swapped : 0;
  r->gjk.point_count = 0;
  gjk_cache_tree_insert(&g_gjk_cache_tree_root, lo, hi, r);
  index_insert(lo, hi, r);
  return r;
}

void gjk_pair_cache_age() {
  for (int32_t i = 0; i < g_gjk_cache_records.count();) {
    gjk_cache_record* r = g_gjk_cache_records.at(i);
    if (r->gjk.flags & gjk_cache_used) {
      r->gjk.flags &= ~gjk_cache_used;
      ++i;
      continue;
    }
    gjk_cache_tree_erase(&g_gjk_cache_tree_root, r->gjk.key[0], r->gjk.key[1]);
    index_erase(r->gjk.key[0], r->gjk.key[1]);
    g_gjk_cache_records.free(r);  // the last record moved here: look again
  }
}
