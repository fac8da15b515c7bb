#pragma once
// Line checks: whether the straight line between two points is blocked and,
// if so, where, by what and with which surface normal. A line_info holds one
// check's line, its filters and its result; the script sees the record as
// it lies, so its layout is fixed.
//
// A check runs at once (check_collision) or waits in a process-wide queue of
// 32 lines (queue_check) that the world frame works off a few a frame. A
// long line is cut into overlapping pieces so that each gather visits a
// small box; the first piece that hits ends the check. A check can also be
// served by a gather cached around the caller (cached_gather), when it
// covers the line.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

struct cached_gather;
struct ring_queue32;

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

struct line_info {
  vector3d start;
  vector3d end;
  vector3d hit_position;        // the end until a hit is found
  vector3d hit_normal;          // (0, 0, 1) until a hit
  vector3d local_hit_position;  // in the hit entity's frame; the world position for static hits
  vector3d local_hit_normal;
  uint32_t hit_entity;          // handle of the hit entity, 0 for none or static geometry
  void* static_hit;             // the static leaf node hit (its surface record), null for none or an entity
  const local_collision::entfilter_base* entity_filter;             // of the last check
  const local_collision::static_colgeom_filter_base* static_filter;  // of the last check
  uint8_t collided;
  uint8_t has_result;  // set by a check or set_hit; cleared when queued
  uint8_t queued;      // waits in the line-check queue
  uint8_t padding;

  // Start and end at the origin, no result.
  line_info();
  line_info(const vector3d& from, const vector3d& to);
  // A line still waiting in the queue is taken out of it.
  ~line_info();
  line_info(const line_info&) = default;
  line_info& operator=(const line_info&) = default;

  // The results as a new line's: no hit, hit positions at the origin,
  // normals (0, 0, 1). A queued line is taken out of the queue.
  void clear_collision();
  // Start and end back at the origin and the results cleared.
  void reset();
  // Runs the check now (a queued line is taken out of the queue first).
  // With a gather that covers the line, or with use_cache and a gather, the
  // gather's candidates are tested instead of a fresh query. True on a hit.
  bool check_collision(const local_collision::entfilter_base* entity_filter,
                       const local_collision::static_colgeom_filter_base* static_filter,
                       const cached_gather* gather = nullptr, bool use_cache = false);
  // Defers the check, with the filters stored in the line, to the queue.
  // When 32 lines already wait they are all checked first.
  void queue_check();
  // Stores the filters in the line (queued or not), then queue_check: the
  // scripts' line objects queue their checks this way.
  void queue_check_with_filters(const local_collision::entfilter_base* entity_filter,
                                const local_collision::static_colgeom_filter_base* static_filter);
  void queue_check(const local_collision::entfilter_base* entity_filter,
                   const local_collision::static_colgeom_filter_base* static_filter) {
    queue_check_with_filters(entity_filter, static_filter);
  }
  // Takes the line out of the queue (lines that go away while queued).
  void remove_from_check_list();
  // Records a result found by other means: a hit at point with normal, on
  // the entity behind the handle (entity 0 and world copies when the handle
  // no longer resolves).
  void set_hit(const vector3d& point, const vector3d& normal, uint32_t entity_handle);
  // Whether the hit cannot take a web nor be crawled on: the hit entity is
  // marked against it (flags2 0x100 while it moves under prop physics,
  // 0x800 the automatic prop-physics mark, 0x8000 not crawlable), its
  // collision geometry is a capsule (a character), or it is a manipulable
  // object; with no entity hit, the static leaf hit is marked not crawlable
  // (bit 6 of its flag word, the third byte of the leaf). No hit never is.
  bool hit_is_unattachable() const;
};
static_assert(offsetof(line_info, end) == 12);
static_assert(offsetof(line_info, hit_position) == 24);
static_assert(offsetof(line_info, hit_normal) == 36);
static_assert(offsetof(line_info, local_hit_position) == 48);
static_assert(offsetof(line_info, local_hit_normal) == 60);
static_assert(offsetof(line_info, hit_entity) == 72);
static_assert(offsetof(line_info, static_hit) == 76);
static_assert(offsetof(line_info, entity_filter) == 80);
static_assert(offsetof(line_info, static_filter) == 84);
static_assert(offsetof(line_info, collided) == 88);
static_assert(offsetof(line_info, has_result) == 89);
static_assert(offsetof(line_info, queued) == 90);
static_assert(sizeof(line_info) == 92);

// Runs up to n queued checks, head first, each with the filters stored in
// its line. The world frame works off 4 a frame.
void line_check_queue_work_off(uint32_t n);
// The queue's ring of line addresses (read it only while no check is queued
// or worked off on another thread).
const ring_queue32& line_check_queue_ring();

// Whether a cached gather can serve the line: it holds a gathered list; the
// line's entity filter is the gather's or the shared accept-all filter; the
// gather's static filter is the shared accept-all filter or the line's; and
// both ends lie in the gather's sphere (its surface included).
bool cached_gather_covers_line(const cached_gather& gather, const line_info& line);

// How check_collision cuts a line of displacement d: the number of pieces
// (1 for a line of at most 95 units, or 950 when nearly vertical), or 0 when
// the line has no sensible length (a non-finite end, or so many pieces
// that their count would not fit an int), which has no hit.
uint32_t line_check_piece_count(const vector3d& d);
