#pragma once
// The GJK pair cache: one record per shape pair seen in recent frames,
// whichever order the pair is asked in, carrying the pair's last separating
// direction and witness points from one sub-step to the next. A record that
// no query used in a frame is dropped when the frame ends.

#include <cstdint>

#include "physics/game/phys_records.h"

// The record of the pair (a, b), in the asked order: a record held the
// other way round is turned first. A new record when none exists and fewer
// than 2000 are in use; null when the pool is full (after the pool's
// out-of-memory line unless may_fail). Any collision job may ask: the cache
// takes its own lock.
gjk_cache_record* gjk_pair_cache_get(uint32_t a, uint32_t b, bool may_fail);
// Turns a record to the asked order (swapped: the first shape is the higher
// key word): the direction is negated and the witness points exchanged.
void gjk_pair_cache_orient(gjk_pair_cache& cache, bool swapped);
// End of a frame: records used in it lose the mark, the others go.
void gjk_pair_cache_age();

// The lookups made and how many found a record (so the pair had history).
// Each thread counts on a line of its own as the jobs look up, and the read
// sums the lines; the frame never resets them, whoever reads them does (the
// benchmarks' hit rate).
struct gjk_pair_cache_counts {
  uint32_t lookups;
  uint32_t found;
};
gjk_pair_cache_counts gjk_pair_cache_counts_read();
void gjk_pair_cache_counts_reset();
// Empties the key index beside the tree (the record pool's reset, which
// also clears the tree's root).
void gjk_pair_cache_index_clear();
