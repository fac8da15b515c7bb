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

gjk_pair_cache_counts g_gjk_pair_cache_counts{};

namespace {
// The cache's tree, pool and counts are shared by the collision jobs; a
// record once handed out belongs to its pair, which one job asks for. Most
// asks find their pair's record: those walk the tree side by side under the
// read side of the lock, each thread counting in on a stripe of its own, so
// the jobs of a sub-step do not queue for one another's walks. Only a pair
// not yet in the tree takes the write side to insert its record.
striped_rw_lock g_cache_lock{};

void count(uint32_t& counter) { __atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED); }

gjk_cache_record* found(gjk_cache_record* r, bool swapped) {
  count(g_gjk_pair_cache_counts.found);
  gjk_pair_cache_orient(r->gjk, swapped);
  return r;
}

}  // namespace

gjk_cache_record* gjk_pair_cache_get(uint32_t a, uint32_t b, bool may_fail) {
  const bool swapped = a > b;
  const uint32_t lo = swapped ? b : a;
  const uint32_t hi = swapped ? a : b;
  count(g_gjk_pair_cache_counts.lookups);
  {
    const striped_read_guard hold(g_cache_lock);
    if (gjk_cache_record* r = gjk_cache_tree_find(g_gjk_cache_tree_root, lo, hi)) return found(r, swapped);
  }
  const striped_write_guard hold(g_cache_lock);
  // Another job may have inserted the pair between the two sides.
  if (gjk_cache_record* r = gjk_cache_tree_find(g_gjk_cache_tree_root, lo, hi)) return found(r, swapped);
  gjk_cache_record* r = g_gjk_cache_records.take();
  if (r == nullptr) {
    if (!may_fail)
      debug_printf("POOL OUT OF MEMORY, phys_gjk_cache_system_avl_tree, INCREASE NUM_PHYS_GJK_CACHE_INFO.\n");
    return nullptr;
  }
  r->gjk.flags = swapped ? gjk_cache_swapped : 0;
  r->gjk.point_count = 0;
  gjk_cache_tree_insert(&g_gjk_cache_tree_root, lo, hi, r);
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
    g_gjk_cache_records.free(r);  // the last record moved here: look again
  }
}
