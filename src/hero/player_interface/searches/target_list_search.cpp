// The best-entry searches over lists of interfaces and of AI cores.

#include "hero/player_interface/searches/target_list_search.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/target_search.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/player/player_interface.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

struct search_frame {
  vector3d position;
  vector3d facing;
  vector3d up;
};

vector3d world_row(const entity_base* e, int row, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const float* r = e->world_po->m[row];
  return vector3d{r[0], r[1], r[2]};
}

search_frame frame_of(const entity_base* searcher, const target_list_search_args& a) {
  search_frame f{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  if (searcher != nullptr) {
    searcher->get_abs_position(f.position);
    f.facing = world_row(searcher, 2, f.facing);
    f.up = world_row(searcher, 1, f.up);
  }
  if (a.position != nullptr) f.position = *a.position;
  if (a.facing != nullptr) f.facing = *a.facing;
  if (a.up != nullptr) f.up = *a.up;
  return f;
}

bool excluded(const target_list_search_args& a, entity_handle h) {
  return a.exclusion != nullptr && std::find(a.exclusion->begin(), a.exclusion->end(), h) != a.exclusion->end();
}

entity_base* resolve(entity_handle h) {
  keld_base* k = entity_from_handle(h);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// What a collecting search keeps: the first candidates that pass, up to the
// evaluation's collector's capacity, in the order met. It lives on the
// search's stack, so a search started from inside another (by a filter)
// keeps its own. The best so far is followed as entries come in (first met
// wins a tie), so that the choice at the end need not look at them all
// again unless the best has gone since.
struct collected_candidates {
  struct kept {
    void* entry;
    entity_handle handle;
    float score;
  };
  kept at[target_search_results::capacity];
  uint32_t count = 0;
  uint32_t best = target_search_results::none;

  bool full() const { return count >= target_search_results::capacity; }
  void add(void* entry, entity_handle handle, float score) {
    at[count] = kept{entry, handle, score};
    if (best == target_search_results::none || score > at[best].score) best = count;
    ++count;
  }
  // The collector's choice: the best whose entity still exists, the first
  // met among equals; none when none is left.
  uint32_t choice() const {
    if (best == target_search_results::none || resolve(at[best].handle) != nullptr) return best;
    uint32_t chosen = target_search_results::none;
    for (uint32_t i = 0; i < count; ++i) {
      if (resolve(at[i].handle) == nullptr) continue;
      if (chosen == target_search_results::none || at[i].score > at[chosen].score) chosen = i;
    }
    return chosen;
  }
};

// A search's region, whose bands, cone and elevation limit a walk over the
// AI list's copy applies before it hands an entry over: whatever lies
// outside them fails the region test anyway. A search keeping only a better
// score also gives its best so far, and the walk passes over the entries
// whose score bound is no better (the search asks again of each entry it is
// handed, since the best may have grown since).
struct band_cull {
  float min_distance;
  float max_distance;
  float min_height;
  float max_height;
  float cone_cosine;
  float elevation_limit;
  const float* best_score;
};

// The offset of a candidate whose height and distance from the frame are
// known already (worked out in the same steps): the rest of it.
target_region_offset offset_across(const vector3d& at, const search_frame& f, float height, float distance) {
  target_region_offset o;
  o.d = vector3d{at.x - f.position.x, at.y - f.position.y, at.z - f.position.z};
  o.height = height;
  o.across = vector3d{o.d.x - f.up.x * height, o.d.y - f.up.y * height, o.d.z - f.up.z * height};
  o.distance = distance;
  return o;
}

// Whether the AI list copy's entry still stands for a listed actor (see
// recheck_snapshot); asked before the entry's actor is read.
bool snapshot_entry_stands(int32_t i);
entity_handle snapshot_entry_handle(int32_t i);

// One walk over candidates, in either of the two forms. `for_each` hands
// every entry to its visitor in list order with its entity (null: skipped),
// its position, its height and distance from the search frame, when it has
// it the whole offset (else it is worked out here for a candidate in the
// bands), for an entry of the AI list's copy that must be checked before
// its actor is read its index (else -1), and whether it has already found
// the entry inside the bands. It may pass over the entries that the cull
// it is given rules out (there is none when the bands do not decide).
// `keep` is the item filter, asked before the region test, or with
// keep_after_region only of candidates that the region accepts. With
// stop_when_full the walk ends once a collecting search has all it can take
// (only for pure filters).
template <class Entry, bool keep_after_region, bool stop_when_full, class ForEach, class Keep>
Entry best_of(entity_base* searcher, ForEach for_each, Keep keep, const target_list_search_args& a) {
  // Candidates outside the bands fail the region test at once (a negative
  // near end may lift the distance band: then the whole test decides).
  const bool bands_decide = a.min_distance >= 0.0f;
  const bool has_exclusion = a.exclusion != nullptr;
  const search_frame f = frame_of(searcher, a);
  const bool collecting = (a.flags & target_list_collect_flags) != 0;

  Entry best{};
  target_hit_info best_hit{};
  float best_score = 0.0f;
  collected_candidates collected;

  const band_cull cull{a.min_distance, a.max_distance,   a.min_height,
                       a.max_height,   a.cone_cosine,    a.elevation_limit,
                       collecting ? nullptr : &best_score};
  for_each(f, bands_decide ? &cull : nullptr,
           [&](Entry e, entity_base* candidate, const vector3d& at, float height, float distance,
               const target_region_offset* whole, int32_t check, bool in_bands) __attribute__((always_inline))
               -> bool {
    if (candidate == nullptr) return true;
    // Nothing is read through an entry that may have gone: the cheap tests
    // on the copy's figures come first.
    if (has_exclusion && ((check >= 0 && !snapshot_entry_stands(check)) || excluded(a, candidate->handle)))
      return true;
    if (!keep_after_region && !keep(e, distance)) return true;
    if (candidate == searcher) return true;
    // A full collector takes nothing more: with pure filters the walk may end.
    if (collecting && collected.full()) return !stop_when_full;
    if (bands_decide && !in_bands &&
        !target_region_in_bands(height, distance, a.min_distance, a.max_distance, a.min_height, a.max_height))
      return true;
    // Keeping only a better score, a candidate that cannot beat the best so
    // far even facing straight along the search needs no more looking at.
    if (!collecting && bands_decide &&
        target_region_score_bound(distance, a.min_distance, a.max_distance) <= best_score)
      return true;
    // Without the whole offset the height and distance are already the
    // offset's own figures: only the rest is worked out.
    const target_region_offset o = whole != nullptr ? *whole : offset_across(at, f, height, distance);
    const float s = target_region_score(o, f.facing, a.min_distance, a.max_distance, a.min_height, a.max_height,
                                        a.cone_cosine, a.elevation_limit);
    if (s <= 0.0f || (!collecting && s <= best_score)) return true;
    if (check >= 0 && !snapshot_entry_stands(check)) return true;
    if (keep_after_region && !keep(e, o.distance)) return true;
    // The evaluation reads the entity its handle names (which a copy's
    // entry that stands has already shown for the handle it was taken with).
    if (check >= 0 ? candidate->handle != snapshot_entry_handle(check) : resolve(candidate->handle) != candidate)
      return true;
    if (collecting) {
      collected.add(static_cast<void*>(e), candidate->handle, s);
    } else {
      best_score = s;
      best = e;
      best_hit = target_hit_info_for(candidate->handle);
      best_hit.value = best_hit.score = s;
    }
    return true;
  });
  if (collecting) {
    const uint32_t chosen = collected.choice();
    if (chosen == target_search_results::none) return Entry{};
    const collected_candidates::kept& k = collected.at[chosen];
    best = static_cast<Entry>(k.entry);
    best_hit = target_hit_info_for(k.handle);
    best_hit.value = best_hit.score = k.score;
  }
  if (best != Entry{} && a.out != nullptr) *a.out = best_hit;
  return best;
}

// The active list's actors with their positions, taken once by the first
// query inside a snapshot scope and read by the later ones, with their
// heights and distances from the last search frame asked (most of a frame's
// searches start from the hero with the world's up). The arrays keep their
// size between frames; `count` entries are in use. Inside a snapshot frame
// the copy outlives the scope that took it (`unlocked`: the lock has been
// let go since, so the entries must be checked before they are read).
struct actor_snapshot {
  struct entry {
    ai_core* core;
    entity_base* actor;
    // The actor as the handle table names it, and its handle: after a gap
    // the entry stands only while the handle still names that object.
    const keld_base* object;
    entity_handle handle;
  };
  enum check : uint8_t { unchecked, listed, gone };
  std::vector<entry> entries;
  // Beside the entries, one value each: the positions, as the walk takes
  // them and by coordinate (so that the measuring and the region tests run
  // four entries at a time), and the height and distance from the frame
  // measured.
  std::vector<vector3d> ats;
  std::vector<float> xs, ys, zs;
  std::vector<float> heights, distances;
  // Each whole block of four entries' least distance (NaN when one of them
  // has none), so that a walk passes over the blocks lying wholly beyond a
  // search's reach without testing their entries; room for whole chunks.
  std::vector<float> block_nearest;
  // After a gap, each entry's standing, found when a search first needs it.
  std::vector<check> checks;
  size_t count = 0;
  // The lowest and highest height measured, NaNs left out (a NaN passes
  // the band tests anyway): a search whose height band holds them both need
  // not test it.
  float lowest = 0.0f, highest = 0.0f;
  vector3d measured_position{0.0f, 0.0f, 0.0f};
  vector3d measured_up{0.0f, 0.0f, 0.0f};
  bool measured_taken = false;
  bool taken = false;
  bool open = false;
  bool framed = false;
  bool unlocked = false;
  bool verify = false;
};
thread_local actor_snapshot t_snapshot;

bool same(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A NaN never replaces the figure kept (minps and maxps answer their second
// operand when either is NaN).
float lowest_of(__m128 v, float m) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  for (float x : lanes) m = x < m ? x : m;
  return m;
}
float highest_of(__m128 v, float m) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  for (float x : lanes) m = x > m ? x : m;
  return m;
}

// The least distance of each whole block, four blocks at a time; a NaN
// makes its block's figure NaN, so that no test passes over it.
void measure_blocks(actor_snapshot& s) {
  const size_t blocks = s.count / 4;
  const float* d = s.distances.data();
  float* nearest = s.block_nearest.data();
  size_t j = 0;
  for (; j + 4 <= blocks; j += 4) {
    __m128 a = _mm_loadu_ps(d + 4 * j), b = _mm_loadu_ps(d + 4 * j + 4);
    __m128 c = _mm_loadu_ps(d + 4 * j + 8), e = _mm_loadu_ps(d + 4 * j + 12);
    _MM_TRANSPOSE4_PS(a, b, c, e);
    const __m128 unordered = _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(a, a), _mm_cmpunord_ps(b, b)),
                                       _mm_or_ps(_mm_cmpunord_ps(c, c), _mm_cmpunord_ps(e, e)));
    const __m128 least = _mm_min_ps(_mm_min_ps(a, b), _mm_min_ps(c, e));
    _mm_storeu_ps(nearest + j, _mm_or_ps(least, unordered));
  }
  for (; j < blocks; ++j) {
    float m = d[4 * j];
    for (int k = 1; k < 4; ++k) {
      const float x = d[4 * j + k];
      m = (x < m || x != x) ? x : m;
    }
    nearest[j] = m;
  }
}

// Each entry's height and distance from the frame: the sums of
// target_region_offset_of in the same order, four entries at a time (the
// same single-precision steps, so the same figures to the bit).
// Also the extremes of the heights and each block's nearest.
void measure_all(actor_snapshot& s, const search_frame& f) {
  const size_t n = s.count;
  const float* xs = s.xs.data();
  const float* ys = s.ys.data();
  const float* zs = s.zs.data();
  float* heights = s.heights.data();
  float* distances = s.distances.data();
  size_t i = 0;
  const __m128 px = _mm_set1_ps(f.position.x), py = _mm_set1_ps(f.position.y), pz = _mm_set1_ps(f.position.z);
  const __m128 ux = _mm_set1_ps(f.up.x), uy = _mm_set1_ps(f.up.y), uz = _mm_set1_ps(f.up.z);
  const float inf = __builtin_inff();
  __m128 low = _mm_set1_ps(inf), high = _mm_set1_ps(-inf);
  for (; i + 4 <= n; i += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i), px);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i), py);
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(zs + i), pz);
    const __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, ux), _mm_mul_ps(dy, uy)), _mm_mul_ps(dz, uz));
    const __m128 cx = _mm_sub_ps(dx, _mm_mul_ps(ux, h));
    const __m128 cy = _mm_sub_ps(dy, _mm_mul_ps(uy, h));
    const __m128 cz = _mm_sub_ps(dz, _mm_mul_ps(uz, h));
    const __m128 l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
    _mm_storeu_ps(heights + i, h);
    _mm_storeu_ps(distances + i, _mm_sqrt_ps(l2));
    low = _mm_min_ps(h, low);
    high = _mm_max_ps(h, high);
  }
  float lowest = lowest_of(low, inf), highest = highest_of(high, -inf);
  for (; i < n; ++i) {
    const target_region_offset o = target_region_offset_of(vector3d{xs[i], ys[i], zs[i]}, f.position, f.up);
    heights[i] = o.height;
    distances[i] = o.distance;
    lowest = o.height < lowest ? o.height : lowest;
    highest = o.height > highest ? o.height : highest;
  }
  s.lowest = lowest;
  s.highest = highest;
  measure_blocks(s);
  s.measured_position = f.position;
  s.measured_up = f.up;
  s.measured_taken = true;
}

// The walk of the list, then the measuring from the first frame asked.
// Cores without an actor are never candidates and stay out.
void take_snapshot(ai_core_list* cores, const search_frame& f) {
  actor_snapshot& s = t_snapshot;
  actor_snapshot::entry* entries = nullptr;
  vector3d* ats = nullptr;
  size_t room = 0;
  // Room for the list's count of entries at once, and more should the
  // count fall short.
  const auto make_room = [&](size_t want) {
    if (s.entries.size() < want) {
      s.entries.resize(want);
      s.ats.resize(want);
      s.block_nearest.resize(want / 4 + 8);
      for (std::vector<float>* v : {&s.xs, &s.ys, &s.zs, &s.heights, &s.distances}) v->resize(want);
    }
    entries = s.entries.data();
    ats = s.ats.data();
    room = s.entries.size();
  };
  make_room(cores->count);
  // Written through running pointers: on this target there are few
  // registers for the loop to keep.
  actor_snapshot::entry* out = entries;
  actor_snapshot::entry* end = entries + room;
  vector3d* at_out = ats;
  for (ai_core_link* l = cores->head; l != nullptr; l = l->next) {
    ai_core* core = l->core;
    entity_base* e = core != nullptr ? core->get_actor() : nullptr;
    if (e == nullptr) continue;
    if (out == end) {
      const size_t taken = static_cast<size_t>(out - entries);
      make_room(2 * room + 4);
      out = entries + taken;
      end = entries + room;
      at_out = ats + taken;
    }
    out->core = core;
    out->actor = e;
    out->object = e;
    out->handle = e->handle;
    ++out;
    e->get_abs_position(*at_out++);
  }
  const size_t n = static_cast<size_t>(out - entries);
  s.count = n;
  // The positions by coordinate, four at a time.
  static_assert(sizeof(vector3d) == 3 * sizeof(float));
  const float* at = reinterpret_cast<const float*>(ats);
  float* xs = s.xs.data();
  float* ys = s.ys.data();
  float* zs = s.zs.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_loadu_ps(at + 3 * i);      // x0 y0 z0 x1
    const __m128 b = _mm_loadu_ps(at + 3 * i + 4);  // y1 z1 x2 y2
    const __m128 c = _mm_loadu_ps(at + 3 * i + 8);  // z2 x3 y3 z3
    const __m128 p = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 q = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    _mm_storeu_ps(xs + i, _mm_shuffle_ps(a, p, _MM_SHUFFLE(2, 0, 3, 0)));
    _mm_storeu_ps(ys + i, _mm_shuffle_ps(q, p, _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storeu_ps(zs + i, _mm_shuffle_ps(q, c, _MM_SHUFFLE(3, 0, 3, 1)));
  }
  for (; i < n; ++i) {
    xs[i] = ats[i].x;
    ys[i] = ats[i].y;
    zs[i] = ats[i].z;
  }
  measure_all(s, f);
  s.taken = true;
  s.verify = false;
}

void measure_snapshot(const search_frame& f) {
  actor_snapshot& s = t_snapshot;
  if (s.measured_taken && same(s.measured_position, f.position) && same(s.measured_up, f.up)) return;
  measure_all(s, f);
}

// The entries from `base` on (at most 32) inside a search's bands, one bit
// each: the test of target_region_in_bands, which lets a NaN through as it
// does, without the ends that hold every entry measured, and for the blocks
// of four with an entry in them the cone and elevation tests of the
// evaluation. A block whose nearest entry lies beyond reach is not tested.
// For a best-only search it also drops the entries at or beyond a distance
// whose score bound is no better than the best so far (the bound falls as
// the distance grows; the search asks each entry it is handed again,
// exactly). Without bands every entry is in.
class band_mask {
 public:
  band_mask(const actor_snapshot& s, const search_frame& f, const band_cull* cull) : s_(s), cull_(cull) {
    if (cull == nullptr) return;
    // A distance is never below 0 (a NaN passes anyway).
    const bool low_d = !(cull->min_distance <= 0.0f);
    const bool heights = !(cull->min_height <= s.lowest && s.highest <= cull->max_height);
    // The bound decides only over a band of some width.
    bound_ = cull->best_score != nullptr && cull->max_distance - cull->min_distance > 1e-4f;
    // A cone of -1 or wider, or an elevation limit of 0 or less, keeps
    // (nearly) everything: the search itself decides those.
    const bool cone = cull->cone_cosine > -1.0f;
    rising_ = cull->elevation_limit > 0.0f;
    blocks_ = pick(low_d, heights, bound_, cone || rising_);
    px_ = _mm_set1_ps(f.position.x);
    py_ = _mm_set1_ps(f.position.y);
    pz_ = _mm_set1_ps(f.position.z);
    ux_ = _mm_set1_ps(f.up.x);
    uy_ = _mm_set1_ps(f.up.y);
    uz_ = _mm_set1_ps(f.up.z);
    fx_ = _mm_set1_ps(f.facing.x);
    fy_ = _mm_set1_ps(f.facing.y);
    fz_ = _mm_set1_ps(f.facing.z);
    cone_ = _mm_set1_ps(cone ? cull->cone_cosine : -__builtin_inff());
    rise_limit_ = _mm_set1_ps(cull->elevation_limit);
    min_h_ = _mm_set1_ps(cull->min_height);
    max_h_ = _mm_set1_ps(cull->max_height);
    min_d_ = _mm_set1_ps(cull->min_distance);
    max_d_ = _mm_set1_ps(cull->max_distance);
    beyond_ = _mm_set1_ps(__builtin_inff());
    reach_ = max_d_;
  }

  static constexpr size_t width = 32;

  __attribute__((always_inline)) uint32_t of(size_t base) {
    const size_t left = s_.count - base;
    if (cull_ == nullptr) return left >= width ? ~0u : (1u << left) - 1u;
    if (bound_ && *cull_->best_score != bounded_) rebound();
    const size_t whole = (left >= width ? width : left) / 4;
    uint32_t m = blocks_(*this, base, whole);
    // The last few entries one at a time.
    for (size_t k = whole * 4; k < left && k < width; ++k)
      if (target_region_in_bands(s_.heights[base + k], s_.distances[base + k], cull_->min_distance,
                                 cull_->max_distance, cull_->min_height, cull_->max_height))
        m |= 1u << k;
    return m;
  }

 private:
  using blocks_fn = uint32_t (*)(const band_mask&, size_t base, size_t blocks);

  template <bool low_d, bool heights, bool bound, bool cone>
  static uint32_t blocks(const band_mask& b, size_t base, size_t count) {
    const float* hs = b.s_.heights.data() + base;
    const float* ds = b.s_.distances.data() + base;
    // The blocks with an entry near enough: not beyond the far end, nor
    // (keeping only a better score) at or beyond the cull distance.
    const float* nearest = b.s_.block_nearest.data() + base / 4;
    const __m128 reach = bound ? b.reach_ : b.max_d_;
    const uint32_t near_enough =
        (static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpngt_ps(_mm_loadu_ps(nearest), reach))) |
         static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpngt_ps(_mm_loadu_ps(nearest + 4), reach))) << 4) &
        ((1u << count) - 1u);
    uint32_t m = 0;
    for (uint32_t blocks = near_enough; blocks != 0; blocks &= blocks - 1) {
      const size_t k = static_cast<size_t>(__builtin_ctz(blocks));
      const __m128 d = _mm_loadu_ps(ds + 4 * k);
      __m128 in = _mm_cmpngt_ps(d, b.max_d_);
      if (low_d) in = _mm_and_ps(in, _mm_cmpnlt_ps(d, b.min_d_));
      if (heights) {
        const __m128 h = _mm_loadu_ps(hs + 4 * k);
        in = _mm_and_ps(in, _mm_and_ps(_mm_cmpnlt_ps(h, b.min_h_), _mm_cmpngt_ps(h, b.max_h_)));
      }
      if (bound) in = _mm_and_ps(in, _mm_cmpnge_ps(d, b.beyond_));
      if (cone && _mm_movemask_ps(in) != 0) in = _mm_and_ps(in, b.within_cone(base + 4 * k, d));
      m |= static_cast<uint32_t>(_mm_movemask_ps(in)) << (4 * k);
    }
    return m;
  }

  // The cone and elevation tests of target_region_score for four entries
  // inside the bands, with its own single-precision steps in its order (so
  // the same answers to the bit, NaNs passing as they do there).
  __attribute__((always_inline)) __m128 within_cone(size_t i, __m128 d) const {
    const __m128 h = _mm_loadu_ps(s_.heights.data() + i);
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(s_.xs.data() + i), px_);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(s_.ys.data() + i), py_);
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(s_.zs.data() + i), pz_);
    const __m128 ax = _mm_sub_ps(dx, _mm_mul_ps(ux_, h));
    const __m128 ay = _mm_sub_ps(dy, _mm_mul_ps(uy_, h));
    const __m128 az = _mm_sub_ps(dz, _mm_mul_ps(uz_, h));
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, fx_), _mm_mul_ps(ay, fy_)), _mm_mul_ps(az, fz_));
    // Straight above (a distance of 1e-4 or less): on the facing.
    const __m128 away = _mm_cmpgt_ps(d, _mm_set1_ps(1e-4f));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 cosine = _mm_or_ps(_mm_and_ps(away, _mm_div_ps(dot, d)), _mm_andnot_ps(away, one));
    __m128 in = _mm_cmpnlt_ps(cosine, cone_);
    if (rising_) {
      const __m128 rise = _mm_andnot_ps(_mm_set1_ps(-0.0f), h);
      const __m128 steep =
          _mm_and_ps(_mm_cmpgt_ps(rise, _mm_set1_ps(1e-6f)), _mm_cmplt_ps(_mm_div_ps(d, rise), rise_limit_));
      in = _mm_andnot_ps(steep, in);
    }
    return in;
  }

  static blocks_fn pick(bool low_d, bool heights, bool bound, bool cone) {
    static constexpr blocks_fn table[16] = {
        blocks<false, false, false, false>, blocks<false, false, false, true>, blocks<false, false, true, false>,
        blocks<false, false, true, true>,   blocks<false, true, false, false>, blocks<false, true, false, true>,
        blocks<false, true, true, false>,   blocks<false, true, true, true>,   blocks<true, false, false, false>,
        blocks<true, false, false, true>,   blocks<true, false, true, false>,  blocks<true, false, true, true>,
        blocks<true, true, false, false>,   blocks<true, true, false, true>,   blocks<true, true, true, false>,
        blocks<true, true, true, true>};
    return table[(low_d ? 8 : 0) + (heights ? 4 : 0) + (bound ? 2 : 0) + (cone ? 1 : 0)];
  }

  // The nearest distance whose bound is no better than the best: found from
  // the bound's formula, then made sure of with the bound itself, step for
  // step; when that cannot be had nothing is dropped.
  void rebound() {
    const float best = *cull_->best_score;
    bounded_ = best;
    float t = __builtin_inff();
    const float near_end = cull_->min_distance;
    const float band = cull_->max_distance - near_end;
    if (best >= 5.01f) {
      const float guess = near_end + band * (1.0f - (best - 5.01f) / 5.0f);
      float at = guess > near_end ? guess : near_end;
      // Rounding may leave the guess a little short: a few steps out, each
      // twice the last, from about a millionth of the distance.
      float step = (std::fabs(at) + 1.0f) * 1e-6f;
      for (int tries = 0; tries < 12 && t == __builtin_inff(); ++tries, at += step, step += step)
        if (target_region_score_bound(at, cull_->min_distance, cull_->max_distance) <= best) t = at;
    }
    beyond_ = _mm_set1_ps(t);
    // A block whose nearest lies at or beyond the cull distance is passed
    // over as one beyond the far end is.
    const float below = __builtin_nextafterf(t, -__builtin_inff());
    reach_ = t != __builtin_inff() && below < cull_->max_distance ? _mm_set1_ps(below) : max_d_;
  }

  const actor_snapshot& s_;
  const band_cull* cull_;
  blocks_fn blocks_ = nullptr;
  bool bound_ = false;
  bool rising_ = false;
  float bounded_ = 0.0f;
  __m128 min_h_{}, max_h_{}, min_d_{}, max_d_{}, beyond_{}, reach_{};
  __m128 px_{}, py_{}, pz_{}, ux_{}, uy_{}, uz_{}, fx_{}, fy_{}, fz_{}, cone_{}, rise_limit_{};
};

// Back under the lock after a gap: an entry stands while its handle still
// names its actor, with the same core, still in the active list. Only the
// handle table is read to decide, so nothing freed in the gap is read
// through; each entry is asked at most once per spell, and only when a
// search reaches it.
void recheck_snapshot() {
  actor_snapshot& s = t_snapshot;
  s.checks.assign(s.count, actor_snapshot::unchecked);
  s.verify = true;
  s.unlocked = false;
}

__attribute__((noinline)) bool check_entry(actor_snapshot& s, size_t i) {
  const actor_snapshot::entry& en = s.entries[i];
  bool ok = entity_from_handle(en.handle) == en.object;
  if (ok) {
    const ai_core* core = static_cast<const actor*>(en.actor)->get_ai_core();
    ok = core == en.core && core->link != nullptr && core->link->list == &ai_active_list;
  }
  s.checks[i] = ok ? actor_snapshot::listed : actor_snapshot::gone;
  return ok;
}

inline bool still_listed(actor_snapshot& s, size_t i) {
  const actor_snapshot::check c = s.checks[i];
  return c == actor_snapshot::unchecked ? check_entry(s, i) : c == actor_snapshot::listed;
}

bool snapshot_entry_stands(int32_t i) { return still_listed(t_snapshot, static_cast<size_t>(i)); }
entity_handle snapshot_entry_handle(int32_t i) { return t_snapshot.entries[static_cast<size_t>(i)].handle; }

// Hands each core of the list to the visitor with its actor and where it
// lies from the frame: from the snapshot for the active list inside a
// scope, else from the list.
template <class Visit>
void for_each_core(ai_core_list* cores, const search_frame& f, const band_cull* cull, Visit&& visit) {
  if (cores == &ai_active_list && t_snapshot.open) {
    if (!t_snapshot.taken) take_snapshot(cores, f);
    measure_snapshot(f);
    actor_snapshot& s = t_snapshot;
    const bool verify = s.verify;
    band_mask bands(s, f, cull);
    for (size_t base = 0; base < s.count; base += band_mask::width) {
      for (uint32_t m = bands.of(base); m != 0; m &= m - 1) {
        const size_t i = base + static_cast<size_t>(__builtin_ctz(m));
        const actor_snapshot::entry& en = s.entries[i];
        if (!visit(en.core, en.actor, s.ats[i], s.heights[i], s.distances[i], nullptr,
                   verify ? static_cast<int32_t>(i) : -1, cull != nullptr))
          return;
      }
    }
    return;
  }
  for (ai_core_link* l = cores->head; l != nullptr; l = l->next) {
    entity_base* e = l->core != nullptr ? l->core->get_actor() : nullptr;
    vector3d at{0.0f, 0.0f, 0.0f};
    if (e != nullptr) e->get_abs_position(at);
    const target_region_offset o = target_region_offset_of(at, f.position, f.up);
    if (!visit(l->core, e, at, o.height, o.distance, &o, -1, false)) return;
  }
}

generic_interface* search_interfaces(entity_base* searcher, const interface_list_view& items,
                                     const target_list_search_args& a) {
  if (items.at == nullptr || items.count == 0) return nullptr;
  const auto for_each = [&items](const search_frame& f, const band_cull*, auto&& visit) {
    for (uint32_t i = 0; i < items.count; ++i) {
      generic_interface* gi = items.at(items.data, i);
      entity_base* owner = gi != nullptr ? gi->get_owner() : nullptr;
      vector3d at{0.0f, 0.0f, 0.0f};
      if (owner != nullptr) owner->get_abs_position(at);
      const target_region_offset o = target_region_offset_of(at, f.position, f.up);
      if (!visit(gi, owner, at, o.height, o.distance, &o, -1, false)) return;
    }
  };
  const auto keep = [&a](generic_interface* gi, float value) { return a.filter == nullptr || a.filter(gi, value); };
  return best_of<generic_interface*, false, false>(searcher, for_each, keep, a);
}

}  // namespace

generic_interface* find_best_entity_in_list(entity_base* searcher, const interface_list_view& items,
                                            const target_list_search_args& args) {
  return search_interfaces(searcher, items, args);
}

generic_interface* find_best_interface_in_list(entity_base* searcher, const interface_list_view& items,
                                               const target_list_search_args& args) {
  return search_interfaces(searcher, items, args);
}

ai_core* find_best_ai_in_list(entity_base* searcher, uint32_t list, const target_list_search_args& args) {
  ai_core_list* cores = ai_core_lists(list);
  if (cores == nullptr) return nullptr;
  recursive_lock_guard hold(ai_global_lock());
  const auto for_each = [cores](const search_frame& f, const band_cull* cull, auto&& visit) {
    for_each_core(cores, f, cull, visit);
  };
  // The item filter speaks of interfaces; a core has none to hand it.
  const auto keep = [](ai_core*, float) { return true; };
  return best_of<ai_core*, false, true>(searcher, for_each, keep, args);
}

ai_core* find_best_target(entity_base* searcher, const target_list_search_args& args, best_target_filter filter,
                          const vector3d& position, const vector3d& direction, uint32_t team) {
  constexpr uint32_t any_team = 20;
  const vector3d world_up{0.0f, 1.0f, 0.0f};
  // The band and the cone are measured about the direction: the height
  // along the world's up made square to it, so that a search leaning up or
  // down looks where it points. A vertical direction keeps the world's up.
  const float lean = vector3d_dot(world_up, direction);
  vector3d up = vector3d_unit_or_zero(vector3d_add_scaled(world_up, direction, -lean), 1e-6f);
  if (vector3d_length_squared(up) == 0.0f) up = world_up;
  target_list_search_args a = args;
  a.position = &position;
  a.facing = &direction;
  a.up = &up;
  recursive_lock_guard hold(ai_global_lock());
  const auto for_each = [](const search_frame& f, const band_cull* cull, auto&& visit) {
    for_each_core(&ai_active_list, f, cull, visit);
  };
  const auto keep = [searcher, filter, team, &a](ai_core* c, float across) {
    // Outside the distance band nothing scores (a negative near end takes
    // anything nearer than its size, which the evaluation decides): such an
    // actor is dropped before the team and the filter are asked.
    const bool maybe_close = a.min_distance < 0.0f && across < -a.min_distance;
    if (!maybe_close && (across > a.max_distance || across < a.min_distance)) return false;
    if (team != any_team && ai_core_get_team(c) != team) return false;
    return filter == nullptr || filter(searcher, c->get_actor());
  };
  return best_of<ai_core*, true, true>(searcher, for_each, keep, a);
}

ai_actor_snapshot_scope::ai_actor_snapshot_scope() : hold_(ai_global_lock()), outermost_(!t_snapshot.open) {
  if (!outermost_) return;
  actor_snapshot& s = t_snapshot;
  s.open = true;
  if (s.framed && s.taken) {
    if (s.unlocked) recheck_snapshot();
    return;
  }
  s.taken = false;
  s.measured_taken = false;
}

ai_actor_snapshot_scope::~ai_actor_snapshot_scope() {
  if (!outermost_) return;
  actor_snapshot& s = t_snapshot;
  s.open = false;
  if (s.framed) {
    s.unlocked = s.taken;
    return;
  }
  s.taken = false;
  s.measured_taken = false;
}

ai_actor_snapshot_frame::ai_actor_snapshot_frame() : outermost_(!t_snapshot.framed) { t_snapshot.framed = true; }

ai_actor_snapshot_frame::~ai_actor_snapshot_frame() {
  if (!outermost_) return;
  actor_snapshot& s = t_snapshot;
  s.framed = false;
  s.unlocked = false;
  // A scope still open keeps its copy (checked since the lock was taken)
  // until it ends.
  if (s.open) return;
  s.taken = false;
  s.measured_taken = false;
}

void target_list_search_answers(player_interface_setup_services& s) {
  s.find_best_entity_in_list = [](entity_base* searcher, const interface_list_view& items,
                                  const target_list_search_args& args) {
    return find_best_entity_in_list(searcher, items, args);
  };
}
