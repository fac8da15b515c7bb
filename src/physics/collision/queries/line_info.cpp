#include "physics/collision/queries/line_info.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/containers/ring_queue32.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision_geometry.h"
#include "physics/collision/subdivision/cached_gather.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/game/candidates/convex_tests.h"

static_assert(sizeof(line_info*) == sizeof(uint32_t), "the queue keeps line addresses in 32-bit words");

namespace {

// The pending checks and their lock (taken recursively: a full queue is
// worked off from inside queue_check).
constinit recursive_lock queue_lock{};
ring_queue32 queue;

uint32_t word_of(const line_info* line) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(line)); }
line_info* line_of(uint32_t word) { return reinterpret_cast<line_info*>(static_cast<uintptr_t>(word)); }

const vector3d default_normal(0.0f, 0.0f, 1.0f);

// Pieces of long lines: 95 units, or 950 for a line within 0.01 of the
// vertical; 1 / step as the float the piece count is taken with.
constexpr float step_length = 95.0f;
constexpr float vertical_step_length = 950.0f;
constexpr float step_scale = 0.010526316f;
constexpr float vertical_step_scale = 0.0010526315f;
constexpr float vertical_h2 = 0.0001f;
// Consecutive pieces overlap by this much, so a surface that lies exactly
// on a piece boundary is not missed.
constexpr float piece_overlap = 0.1f;

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The point and normal in the entity's frame: translation taken off, then
// the transposed rotation.
void to_entity_frame(const entity_base* e, const vector3d& point, const vector3d& normal, vector3d& local_point,
                     vector3d& local_normal) {
  if (e->world_po == nullptr) {
    local_point = point;
    local_normal = normal;
    return;
  }
  const matrix4x4& m = *e->world_po;
  const vector3d rel(point.x - m.m[3][0], point.y - m.m[3][1], point.z - m.m[3][2]);
  auto row = [&](int r, const vector3d& v) { return v.x * m.m[r][0] + v.y * m.m[r][1] + v.z * m.m[r][2]; };
  local_point = vector3d(row(0, rel), row(1, rel), row(2, rel));
  local_normal = vector3d(row(0, normal), row(1, normal), row(2, normal));
}

// Under the lock: takes a queued line out of the ring.
void take_out(line_info* line) {
  recursive_lock_guard guard(&queue_lock);
  queue.find(word_of(line), true);
  line->queued = 0;
}

}  // namespace

line_info::line_info()
    : start(collision_zero_vector),
      end(collision_zero_vector),
      hit_entity(0),
      static_hit(nullptr),
      entity_filter(nullptr),
      static_filter(nullptr),
      collided(0),
      has_result(0),
      queued(0),
      padding(0) {
  clear_collision();
}

line_info::line_info(const vector3d& from, const vector3d& to) : line_info() {
  start = from;
  end = to;
}

line_info::~line_info() {
  if (queued) remove_from_check_list();
}

void line_info::clear_collision() {
  has_result = 0;
  collided = 0;
  hit_entity = 0;
  hit_normal = default_normal;
  local_hit_normal = default_normal;
  hit_position = collision_zero_vector;
  local_hit_position = collision_zero_vector;
  if (queued) take_out(this);
}

void line_info::reset() {
  start = collision_zero_vector;
  end = collision_zero_vector;
  clear_collision();
}

void line_info::remove_from_check_list() { take_out(this); }

void line_info::set_hit(const vector3d& point, const vector3d& normal, uint32_t entity_handle) {
  clear_collision();
  hit_position = point;
  hit_normal = normal;
  if (const entity_base* e = entity_base_from_handle(entity_handle)) {
    hit_entity = entity_handle;
    to_entity_frame(e, point, normal, local_hit_position, local_hit_normal);
  } else {
    hit_entity = 0;
    local_hit_position = point;
    local_hit_normal = normal;
  }
  has_result = 1;
  collided = 1;
}

bool line_info::hit_is_unattachable() const {
  if (const entity_base* e = entity_base_from_handle(hit_entity)) {
    constexpr uint32_t marked_against = 0x100 | 0x800 | 0x8000;
    if (e->flags2 & marked_against) return true;
    const collision_geometry* g = e->get_colgeom();
    if (g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule) return true;
    return interface_table_has_manip_obj(e);
  }
  // A cleared line keeps the leaf of its last hit: only a hit reads it (the
  // region that held it may be gone since).
  if (collided == 0 || static_hit == nullptr) return false;
  return (static_leaf_flags(static_hit) & static_leaf_flag_not_crawlable) != 0;
}

void line_info::queue_check() {
  recursive_lock_guard guard(&queue_lock);
  if (queued) return;
  if (queue.full()) line_check_queue_work_off(ring_queue32::capacity);
  queue.push(word_of(this));
  queued = 1;
  has_result = 0;
}

void line_info::queue_check_with_filters(const local_collision::entfilter_base* entity_filter_,
                                         const local_collision::static_colgeom_filter_base* static_filter_) {
  entity_filter = entity_filter_;
  static_filter = static_filter_;
  queue_check();
}

void line_check_queue_work_off(uint32_t n) {
  recursive_lock_guard guard(&queue_lock);
  for (uint32_t ran = 0; ran < n && !queue.empty(); ++ran) {
    line_info* line = line_of(queue.pop());
    line->queued = 0;
    line->check_collision(line->entity_filter, line->static_filter, nullptr, false);
  }
}

namespace {

// A line of more pieces than this (about 6 km) runs only the pieces that
// pass near something a gather can find: a script's line across millions of
// units would otherwise run a query for every 95 of them, each finding
// nothing, and hold its thread for seconds.
constexpr uint32_t sparse_piece_count = 64;

// The runs of piece indices [first, last] to check, from the stretches of
// the line near regions and entities.
struct piece_runs {
  uint32_t n;
  std::vector<std::pair<uint32_t, uint32_t>> runs;
};

void add_piece_run(float t0, float t1, void* context) {
  piece_runs& p = *static_cast<piece_runs*>(context);
  const float n = static_cast<float>(p.n);
  // Piece i covers t in [i / n less its overlap, (i + 1) / n]: one more on
  // each side keeps float rounding from leaving an edge piece out.
  const float first = std::floor(t0 * n) - 1.0f;
  const float last = std::ceil(t1 * n) + 1.0f;
  if (!(last >= 0.0f) || !(first <= n - 1.0f)) return;
  p.runs.emplace_back(first <= 0.0f ? 0u : static_cast<uint32_t>(first),
                      last >= n - 1.0f ? p.n - 1 : static_cast<uint32_t>(last));
}

// The pieces as the plain loop lays them (piece i from start + i |d| / n,
// less the overlap, to start + (i + 1) |d| / n, the last ending at end), in
// order, those that can find nothing skipped: a piece's gather finds only
// what meets its box, and every point of a piece lies within a piece's
// length of its box.
int check_pieces_near_things(const vector3d& start, const vector3d& end, uint32_t n,
                             const local_collision::entfilter_base* entity_filter,
                             const local_collision::static_colgeom_filter_base* static_filter,
                             vector3d& hit_position, vector3d& hit_normal, entity_base** hit, void** static_hit) {
  const vector3d d = v3_sub(end, start);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const vector3d u = v3_scale(d, 1.0f / length);
  const float piece_length = length / static_cast<float>(n);
  const vector3d piece = v3_scale(u, piece_length);
  const vector3d overlap = v3_scale(u, piece_overlap);
  piece_runs p{n, {}};
  local_collision_segment_reach(start, end, piece_length + piece_overlap, &add_piece_run, &p);
  std::sort(p.runs.begin(), p.runs.end());
  uint32_t next = 0;  // the first piece not yet checked
  for (const auto& [first, last] : p.runs) {
    for (uint32_t i = std::max(first, next); i <= last; ++i) {
      const vector3d a = i == 0 ? start : v3_sub(v3_add(start, v3_scale(piece, static_cast<float>(i))), overlap);
      const vector3d b = i + 1 == n ? end : v3_add(start, v3_scale(piece, static_cast<float>(i + 1)));
      if (line_check_run_query(a, b, entity_filter, static_filter, hit_position, hit_normal, nullptr, hit,
                               static_hit))
        return 1;
    }
    next = std::max(next, last + 1);
  }
  return 0;
}

}  // namespace

const ring_queue32& line_check_queue_ring() { return queue; }

uint32_t line_check_piece_count(const vector3d& d) {
  const float h2 = d.x * d.x + d.z * d.z;
  const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
  if (!std::isfinite(l2)) return 0;
  const bool vertical = h2 < vertical_h2;
  const float step = vertical ? vertical_step_length : step_length;
  if (l2 <= step * step) return 1;
  const float pieces = std::sqrt(l2) * (vertical ? vertical_step_scale : step_scale);
  // Below 2^31, so the count and the one added to it stay within an int.
  if (!(pieces < 2147483648.0f)) return 0;
  const int n = static_cast<int>(pieces) + 1;
  return n < 2 ? 2u : static_cast<uint32_t>(n);
}

bool cached_gather_covers_line(const cached_gather& gather, const line_info& line) {
  if (gather.head == nullptr) return false;
  if (line.entity_filter != gather.entity_filter && line.entity_filter != local_collision::entfilter_accept_all())
    return false;
  if (gather.static_filter != local_collision::static_filter_accept_all() && gather.static_filter != line.static_filter)
    return false;
  const float r2 = gather.radius * gather.radius;
  return v3_sub(line.start, gather.centre).length_squared() <= r2 &&
         v3_sub(line.end, gather.centre).length_squared() <= r2;
}

bool line_info::check_collision(const local_collision::entfilter_base* entity_filter_,
                                const local_collision::static_colgeom_filter_base* static_filter_,
                                const cached_gather* gather, bool use_cache) {
  if (queued) take_out(this);
  if (has_result) clear_collision();

  entity_filter = entity_filter_;
  static_filter = static_filter_;
  has_result = 1;
  collided = 0;
  hit_position = end;
  local_hit_position = end;
  // A miss reports the default normal even when a queued line kept an
  // earlier check's result.
  hit_normal = default_normal;
  local_hit_normal = default_normal;
  hit_entity = 0;
  static_hit = nullptr;

  // A line with a non-finite end has no hit (and no gather is asked).
  if (!finite(start) || !finite(end)) return false;

  entity_base* hit = nullptr;
  // The use-cache flag needs a gather; without one the check runs fresh.
  if (gather != nullptr && (use_cache || cached_gather_covers_line(*gather, *this))) {
    local_collision_segment segment{};
    segment.start = start;
    segment.end = end;
    local_collision_hit record{};
    if (local_collision_test_segment(gather->head, segment, false, nullptr, nullptr, &record)) {
      collided = 1;
      hit_position = record.point;
      hit_normal = record.normal;
      if (record.is_entity) {
        hit = record.clone != nullptr ? record.clone : static_cast<entity_base*>(record.object);
      } else {
        static_hit = record.object;
      }
    }
  } else {
    const vector3d d = v3_sub(end, start);
    const uint32_t n = line_check_piece_count(d);
    if (n == 1) {
      collided = line_check_run_query(start, end, entity_filter, static_filter, hit_position, hit_normal, nullptr,
                                      &hit, &static_hit);
    } else if (n > sparse_piece_count) {
      collided = check_pieces_near_things(start, end, n, entity_filter, static_filter, hit_position, hit_normal,
                                          &hit, &static_hit);
    } else if (n > 1) {
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const vector3d u = v3_scale(d, 1.0f / length);
      const vector3d piece = v3_scale(u, length / static_cast<float>(n));
      const vector3d overlap = v3_scale(u, piece_overlap);
      vector3d a = start;
      vector3d b = v3_add(start, piece);
      for (uint32_t i = 0; i < n; ++i) {
        if (i + 1 == n) b = end;
        if (line_check_run_query(a, b, entity_filter, static_filter, hit_position, hit_normal, nullptr, &hit,
                                 &static_hit)) {
          collided = 1;
          break;
        }
        a = v3_sub(b, overlap);
        b = v3_add(b, piece);
      }
    }
  }
  hit_entity = hit != nullptr ? hit->handle : 0;

  if (collided) {
    if (hit != nullptr) {
      to_entity_frame(hit, hit_position, hit_normal, local_hit_position, local_hit_normal);
    } else {
      local_hit_position = hit_position;
      local_hit_normal = hit_normal;
    }
  }
  return collided != 0;
}
