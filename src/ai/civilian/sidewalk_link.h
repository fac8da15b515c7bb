#pragma once
// Sidewalk links: the legs pedestrians walk, each along one sidewalk edge of
// a road segment (kind 1) or across the road at one end of a segment (kind
// 2, a crossing), from one sidewalk node of the road network to another. A
// link is a value; its walking line and width are worked out from the road
// network on first use. Beside the record: the candidate segments of the
// loaded regions (rebuilt by the ped frame after a region comes or goes),
// the nearest link to a point, the links that leave the end of a link, and
// the impostor pedestrians' step from link to link.
//
// Locks: the result buffer's lock is held by each user from its call of
// sidewalk_links_from_node until it has copied what it needs; the segments'
// fake-ped counters change under road_counter_lock.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

struct road_segment;

struct sidewalk_link {
  static constexpr uint16_t none = 0xffff;
  static constexpr uint8_t along = 0xff;  // crossing end of a leg along the sidewalk
  static constexpr uint16_t kind_mask = 0x3;
  static constexpr uint16_t kind_along = 1;
  static constexpr uint16_t kind_crossing = 2;
  static constexpr uint16_t geometry_valid = 0x4;
  static constexpr uint16_t runs_along_x = 0x8;

  uint16_t start_node = none;
  uint16_t end_node = none;
  uint16_t segment = none;
  uint8_t crossing_end = along;  // a crossing's: 0 the segment's start, 1 its end
  uint16_t flags = 0;
  vector3d start_point{0, 0, 0};
  vector3d end_point{0, 0, 0};
  float width = 1.0f;

  sidewalk_link() = default;
  // Geometry not yet worked out; width 1.
  sidewalk_link(uint16_t start, uint16_t end, uint16_t segment_index, uint16_t link_flags, uint8_t crossing);

  // The leg along the requested side of the segment (the open one when the
  // other side is closed); the default link for 0xffff.
  static sidewalk_link from_segment(uint16_t segment_index, uint32_t side);

  bool valid() const { return start_node != none && end_node != none && segment != none; }
  uint16_t kind() const { return flags & kind_mask; }
  // The same leg walked the other way, its geometry to be worked out again.
  sidewalk_link reversed() const;
  // Nodes, segment and crossing end; points, flags and width do not count.
  bool operator==(const sidewalk_link& o) const {
    return start_node == o.start_node && end_node == o.end_node && segment == o.segment &&
           crossing_end == o.crossing_end;
  }

  // Works out the walking line and width once (nothing for an invalid link).
  void update_geometry();
  const vector3d& get_start();
  const vector3d& get_end();
  float get_width();
  // The pedestrian signal at the crossed end of the segment: 0, 1, or 2 for
  // none.
  int32_t segment_query() const;
};

// ---- candidate segments of the loaded regions ----

inline constexpr uint32_t max_sidewalk_candidates = 512;
inline constexpr uint32_t sidewalk_loaded_region_slots = 9;
inline constexpr uint32_t sidewalk_no_region = 0xffff;

struct sidewalk_candidate_list {
  road_segment** segments;
  uint32_t count;
  uint8_t allocated;
  uint8_t dirty;
  uint8_t overflow;
};
extern sidewalk_candidate_list g_sidewalk_candidates;

void sidewalk_candidates_allocate();
// Set at start-up and each time a region is loaded or unloaded.
void sidewalk_candidates_mark_dirty();
// Refills the list from the loaded regions' lane lists when dirty and a road
// network exists; true when it did.
bool sidewalk_candidates_rebuild();

// ---- queries ----

// The leg nearest the point over the candidates (the first on a tie), on
// the nearer side, walked either way by a coin flip; the default link when
// none qualifies.
sidewalk_link nearest_sidewalk_link(const vector3d& point);

// The links that leave L's end node into `sidewalk_link_results` (at most
// four), the way back first; the count.
uint32_t sidewalk_links_from_node(const sidewalk_link& link, bool allow_crossings);
extern sidewalk_link sidewalk_link_results[4];
extern recursive_lock sidewalk_link_results_lock;

// The nearest link, and a point beside its end: the lateral factor times
// half the width to the walking line's right.
sidewalk_link sidewalk_point_at_link_end(const vector3d& point, float lateral, vector3d* position);
// The nearest link, and the point nearest the given one on its walking line
// moved the lateral factor times half the width to the right.
sidewalk_link sidewalk_point_near(const vector3d& point, vector3d* position, float lateral = 1.0f);

// The unit vector to the right of the line from start to end, level.
vector3d sidewalk_right_of(const vector3d& start, const vector3d& end);

// (x cos t - z sin t, y, z cos t + x sin t).
vector3d rotate_about_y(const vector3d& v, float angle);

// ---- the impostor pedestrians' walk ----

// The process-wide lock around short updates of the road segments' counters.
extern recursive_lock road_counter_lock;

// The part of an impostor pedestrian its walk reads and writes; the impostor
// crowd keeps one in each of its records and runs the step on it.
struct fake_ped_walk {
  uint8_t walk_state;  // 4 at a link's end, 1 at its start, 0 walking, 2 leaving
  sidewalk_link link;
  vector3d target;
  int32_t fade_step;   // -32 fades it out
};
// One step: at a link's end choose the next leg (never a crossing), at its
// start aim for its end; each leg counted on its segment.
void fake_ped_walk_step(fake_ped_walk& ped);
