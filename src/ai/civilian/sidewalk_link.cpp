/*
 * Turns the road network's sidewalk nodes into walkable legs, finds the leg nearest a point and
 * moves impostor pedestrians from leg to leg. A leg holds only node and segment indices until a
 * getter needs its line or width; update_geometry then reads the network and caches the result in
 * the link itself. Point queries scan g_sidewalk_candidates, so they find nothing until
 * sidewalk_candidates_rebuild has filled it, while the step from a leg to its neighbours reads the
 * nodes directly. Neighbours come back in the shared sidewalk_link_results, which a caller keeps
 * locked until it has copied its pick.
 */
#include "ai/civilian/sidewalk_link.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "ai/traffic/road/road_network.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/road/traffic_signals.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/geometry.h"
#include "core/memory/heap.h"

namespace {

vector3d unit(const vector3d& v) { return vector3d_unit_or_zero(v, 0.0f); }

// The right of a walking line from its end back to its start, in the ground
// plane: unit (d.z, 0, -d.x) with d = start - end.

bool side_closed(const road_segment* s, uint32_t side) { return (s->side_flags[side] & road_segment::side_closed) != 0; }
bool side_open(const road_segment* s, uint32_t side) { return (s->side_flags[side] & road_segment::side_open) != 0; }

// The node's point for the segment: its first segment's point when that is
// the segment, else its second's; the node's own position for a node that
// joins neither.
vector3d node_point_for(uint16_t node_index, const road_node_state& state, uint16_t segment_index) {
  const road_node* n = road_network_node(node_index);
  if (n != nullptr && n->segment[0] == segment_index) return state.segment_point[0];
  if (n != nullptr && n->segment[1] == segment_index) return state.segment_point[1];
  return state.position;
}

// Where the line through f along p meets the line through q along n, in the
// ground plane (its height follows the second line); false when parallel.
bool meet(const vector3d& f, const vector3d& p, const vector3d& q, const vector3d& n, vector3d& out) {
  // Crossing f + t*p = q + u*n with p removes t and leaves u = ((f - q) x p) / (n x p). With f
  // (0,0,0), p (1,0,0), q (5,0,3) and n (0,0,1), den is -1, u is -3 and out is (5,0,0). On a
  // near-zero den out keeps what the caller put there.
  const float den = n.x * p.z - n.z * p.x;
  if (std::fabs(den) < 1.0e-12f) return false;
  const float u = ((f.x - q.x) * p.z - (f.z - q.z) * p.x) / den;
  out = vector3d_add_scaled(q, n, u);
  return true;
}

// Squared distance in the ground plane from p to the line between two nodes; heights are dropped
// so that a slope does not sway the choice of side. A node without state yields a value near the
// float maximum, so its edge loses to one that can be measured.
float edge_distance_sq(const vector3d& p, uint16_t from, uint16_t to) {
  const road_node_state* a = road_node_get_state(from);
  const road_node_state* b = road_node_get_state(to);
  if (a == nullptr || b == nullptr) return 3.4e38f;
  const vector3d flat(p.x, 0.0f, p.z);
  vector3d q;
  closest_point_on_segment(flat, vector3d(a->position.x, 0.0f, a->position.z),
                           vector3d(b->position.x, 0.0f, b->position.z), &q);
  return vector3d_sub(flat, q).length_squared();
}

bool node_usable(uint16_t index) {
  const road_node* n = road_network_node(index);
  return n != nullptr && (n->flags & road_node::flag_disabled) == 0;
}

// Stores the link at slot `count` and returns the next free slot, or the same slot when the link
// has no segment or a missing or disabled node. The slot stays within the buffer because
// sidewalk_links_from_node adds at most two links for each of a node's two segments. The caller
// holds the buffer's lock.
uint32_t result_append(uint32_t count, const sidewalk_link& link) {
  if (link.segment == sidewalk_link::none || !node_usable(link.start_node) || !node_usable(link.end_node))
    return count;
  sidewalk_link_results[count] = link;
  return count + 1;
}

// fake_ped_walk_step has no branch for state 2, so a ped sent here is given no further leg.
void leave(fake_ped_walk& ped) {
  ped.fade_step = -32;
  ped.walk_state = 2;
}

// A fresh lateral place on the band at `at`: t in [-1, 1] of half the width.
vector3d aim(sidewalk_link& link, const vector3d& at) {
  // A draw of 0 gives t = 1, the right edge of the band, and 32767 gives -1, the left edge. The
  // link is taken by non-const reference because the getters may have to work out its geometry
  // first.
  const float t = 1.0f - 2.0f * static_cast<float>(rand()) / 32767.0f;
  const vector3d r = sidewalk_right_of(link.get_start(), link.get_end());
  return vector3d_add_scaled(vector3d_add(at, vector3d(0, 1, 0)), r, link.get_width() * 0.5f * t);
}

void count_on_segment(uint16_t segment, int32_t step) {
  if (g_road_network == nullptr) return;
  // Held over both the test and the change, so that two threads stepping peds on one segment do
  // not lose an update.
  recursive_lock_guard held(&road_counter_lock);
  road_segment* s = road_network_segment(segment);
  if (s == nullptr) return;
  if (step > 0) {
    ++s->fake_ped_count;  // a byte: wraps after 255
  } else if (s->fake_ped_count > 0) {
    // A count of zero stays zero: one step lower would turn the byte into 255.
    --s->fake_ped_count;
  }
}

}  // namespace

// Starts unallocated, empty and dirty, so the first rebuild that finds a road network allocates
// the array and fills it.
sidewalk_candidate_list g_sidewalk_candidates{nullptr, 0, 0, 1, 0};
sidewalk_link sidewalk_link_results[4];
recursive_lock sidewalk_link_results_lock{};
recursive_lock road_counter_lock{};

// ---- the link ----

sidewalk_link::sidewalk_link(uint16_t start, uint16_t end, uint16_t segment_index, uint16_t link_flags,
                             uint8_t crossing)
    : start_node(start),
      end_node(end),
      segment(segment_index),
      crossing_end(crossing),
      flags(static_cast<uint16_t>(link_flags & ~geometry_valid)),
      width(1.0f) {}

sidewalk_link sidewalk_link::from_segment(uint16_t segment_index, uint32_t side) {
  const road_segment* s = segment_index == none ? nullptr : road_network_segment(segment_index);
  if (s == nullptr) return sidewalk_link();
  // Nodes are indexed node[end][side], so one k picks both ends of the same sidewalk, and any
  // non-zero side means 1. Side 0's flag is tested first: a segment closed on both sides yields
  // its side 1.
  uint32_t k = side != 0 ? 1 : 0;
  if (side_closed(s, 0)) k = 1;
  else if (side_closed(s, 1)) k = 0;
  return sidewalk_link(s->node[0][k], s->node[1][k], s->index, kind_along, along);
}

sidewalk_link sidewalk_link::reversed() const {
  // The mask drops runs_along_x as well as geometry_valid. The constructor clears only the latter
  // and update_geometry only ever sets the former, so a stale bit would outlive the new geometry.
  return sidewalk_link(end_node, start_node, segment, static_cast<uint16_t>(flags & kind_mask), crossing_end);
}

void sidewalk_link::update_geometry() {
  // A valid geometry is never worked out again, so later changes to the network do not reach this
  // link. When network data is absent the function returns without setting the flag, and the next
  // getter tries again.
  if ((flags & geometry_valid) != 0 || !valid()) return;
  const road_segment* s = road_network_segment(segment);
  const road_profile* p = s != nullptr ? road_network_profile(s) : nullptr;
  const road_node_state* a = road_node_get_state(start_node);
  const road_node_state* b = road_node_get_state(end_node);
  vector3d pa_road, pb_road;
  if (s == nullptr || p == nullptr || a == nullptr || b == nullptr || !road_segment_points(s, pa_road, pb_road))
    return;
  vector3d start = start_point, end = end_point;
  if (kind() == kind_along) {
    // d runs from the start node to its point for this segment, and half of it moves the line to
    // the middle of the band. The end gets the same d, which keeps the walking line parallel to
    // the line between the nodes.
    const vector3d d = vector3d_sub(node_point_for(start_node, *a, s->index), a->position);
    start = vector3d_add_scaled(a->position, d, 0.5f);
    end = vector3d_add_scaled(b->position, d, 0.5f);
    width = p->sidewalk_width + 0.2f - 1.4f;
  } else if (kind() == kind_crossing) {
    const vector3d pa = a->corner, pb = b->corner;
    // n points along the road from the segment's start to its end, across is square to it in the
    // ground plane, and c is the direction from corner to corner. For a road along z, n is (0,0,1)
    // and across is (-1,0,0).
    const vector3d n = unit(vector3d_sub(pb_road, pa_road));
    const vector3d across = unit(vector3d(-n.z, 0.0f, n.x));
    const vector3d c = unit(vector3d_sub(pb, pa));
    const bool at_start = start_node == s->node[0][0] || start_node == s->node[0][1];
    const uint32_t e = at_start ? 0 : 1;
    const float w = p->crossing_width[e];
    if (s->crossing[e] == 1) {
      if (at_start) {
        // dp is the cosine of the angle between the corner line and a square crossing. A skewed
        // band takes up more of the road's length: with w 4 and dp 0.8 the span is 5 and the line
        // moves 2.5 along n. The test for zero avoids a division by zero.
        const float dp = vector3d_dot(c, across);
        const float span = dp == 0.0f ? w : std::fabs(w / dp);
        start = vector3d_add_scaled(pa, n, span * 0.5f);
        end = vector3d_add_scaled(pb, n, span * 0.5f);
      } else {
        start = vector3d_add_scaled(pa, n, -w * 0.5f);
        end = vector3d_add_scaled(pb, n, -w * 0.5f);
      }
    } else {
      // Half the crossing's width, directed into the segment: along n at its start, against n at
      // its end.
      const vector3d o = vector3d_scale(n, at_start ? w * 0.5f : -w * 0.5f);
      // Anchors the line at the corner that lies farther into the segment; a tie anchors the end.
      // At the segment's start, with pa at 1 and pb at 3 along n and w 4, the end is fixed at 3 +
      // 2 = 5.
      const bool fix_end = at_start ? vector3d_dot(pa, n) <= vector3d_dot(pb, n)
                                    : !(vector3d_dot(pa, n) < vector3d_dot(pb, n));
      if (fix_end) {
        end = vector3d_add(pb, o);
        // The other point lies where the square line through the anchor meets the line along the
        // road through that node's point for this segment, from which it also takes its height.
        meet(end, across, node_point_for(start_node, *a, s->index), n, start);
      } else {
        start = vector3d_add(pa, o);
        meet(start, across, node_point_for(end_node, *b, s->index), n, end);
      }
    }
    width = w - 1.4f;
  }
  // The direction is taken before either stored point changes, then both ends move outward by 2: a
  // line of 100 becomes 104.
  const vector3d u = unit(vector3d_sub(end, start));
  end_point = vector3d_add_scaled(end, u, 2.0f);
  start_point = vector3d_add_scaled(start, u, -2.0f);
  // An exact diagonal does not set the bit.
  if (std::fabs(u.x) > std::fabs(u.z)) flags |= runs_along_x;
  flags |= geometry_valid;
}

// The reference points into this link, so it must not outlive it. Not const, because the first
// call fills the cache.
const vector3d& sidewalk_link::get_start() {
  update_geometry();
  return start_point;
}
const vector3d& sidewalk_link::get_end() {
  update_geometry();
  return end_point;
}
float sidewalk_link::get_width() {
  update_geometry();
  return width;
}

int32_t sidewalk_link::segment_query() const {
  const road_segment* s = road_network_segment(segment);
  return s != nullptr ? crossing_signal_state(s, crossing_end) : 2;
}

// ---- candidates ----

void sidewalk_candidates_allocate() {
  // Later calls return here, so the array is allocated once and keeps its address. New storage has
  // no contents yet, hence the dirty mark below.
  if (g_sidewalk_candidates.allocated) return;
  g_sidewalk_candidates.segments =
      static_cast<road_segment**>(heap_alloc(sizeof(road_segment*) * max_sidewalk_candidates));
  g_sidewalk_candidates.allocated = 1;
  g_sidewalk_candidates.dirty = 1;
}

void sidewalk_candidates_mark_dirty() { g_sidewalk_candidates.dirty = 1; }

bool sidewalk_candidates_rebuild() {
  sidewalk_candidate_list& list = g_sidewalk_candidates;
  // Without a network the dirty mark stays set, so the refill happens on a later call.
  if (!list.dirty || g_road_network == nullptr) return false;
  sidewalk_candidates_allocate();
  list.count = 0;
  for (uint32_t slot = 0; slot < sidewalk_loaded_region_slots; ++slot) {
    const uint32_t region = ai_world().loaded_region(slot);
    if (region == sidewalk_no_region) continue;
    const region_lane_list lanes = traffic_region_lanes(region);
    // Reset for each region: only consecutive lanes of one segment are folded together, and a
    // segment listed by two loaded regions appears twice. A repeat costs nearest_sidewalk_link
    // time but does not change its answer.
    const road_segment* previous = nullptr;
    for (uint32_t i = 0; i < lanes.count; ++i) {
      const traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(lanes.first[i]));
      road_segment* s = lane != nullptr ? lane->segment : nullptr;
      if (s == nullptr || s == previous) continue;
      // Set before the profile is tested, so the other lanes of a rejected segment are passed over
      // without looking it up again.
      previous = s;
      const road_profile* p = road_network_profile(s);
      if (p == nullptr || (p->flags & (road_profile::flag_open | road_profile::flag_single_lane)) != 0) continue;
      // The first 512 segments in slot and lane order are kept. The overflow mark is set here and
      // a later rebuild does not reset it.
      if (list.count < max_sidewalk_candidates) list.segments[list.count++] = s;
      else list.overflow = 1;
    }
  }
  list.dirty = 0;
  return true;
}

// ---- queries ----

sidewalk_link nearest_sidewalk_link(const vector3d& point) {
  const sidewalk_candidate_list& list = g_sidewalk_candidates;
  if (g_road_network == nullptr || list.segments == nullptr) return sidewalk_link();
  const road_segment* best = nullptr;
  float best_d2 = 0.0f;
  for (uint32_t i = 0; i < list.count; ++i) {
    const road_segment* s = list.segments[i];
    if (side_closed(s, 0) && side_closed(s, 1)) continue;
    // One open side is enough to rule a segment out, whereas closed sides rule it out only when
    // both are closed.
    if (side_open(s, 0) || side_open(s, 1)) continue;
    const road_profile* p = road_network_profile(s);
    // Written as a negated comparison so that a NaN width is rejected too.
    if (p == nullptr || !(p->road_width > 0.0f)) continue;
    const float d2 = road_segment_distance_sq(s, point.x, point.y, point.z);
    // The strict comparison lets the earlier candidate win a tie, so the answer depends on the
    // list's order.
    if (best == nullptr || d2 < best_d2) {
      best = s;
      best_d2 = d2;
    }
  }
  if (best == nullptr) return sidewalk_link();
  uint32_t side;
  if (side_closed(best, 0)) side = 1;
  else if (side_closed(best, 1)) side = 0;
  else
    side = edge_distance_sq(point, best->node[0][0], best->node[1][0]) <
                   edge_distance_sq(point, best->node[0][1], best->node[1][1])
               ? 0
               : 1;
  const sidewalk_link link(best->node[0][side], best->node[1][side], best->index, sidewalk_link::kind_along,
                           sidewalk_link::along);
  return (rand() & 1) != 0 ? link.reversed() : link;
}

uint32_t sidewalk_links_from_node(const sidewalk_link& link, bool allow_crossings) {
  // The lock is recursive, so a caller may hold it already. It must: this guard ends at the
  // return, and another thread could then overwrite the results before they are read.
  recursive_lock_guard held(&sidewalk_link_results_lock);
  const uint16_t n = link.end_node;
  const road_node* node = road_network_node(n);
  if (node == nullptr) return 0;
  uint32_t count = 0;
  for (uint32_t k = 0; k < 2; ++k) {
    const uint16_t si = node->segment[k];
    // A corner with one segment names no second one.
    const road_segment* s = si == sidewalk_link::none ? nullptr : road_network_segment(si);
    const road_profile* p = s != nullptr ? road_network_profile(s) : nullptr;
    if (p == nullptr) continue;
    // The node's corner of the segment (end, side), in the order start side
    // 0, start side 1, end side 0, end side 1; the leg runs to the far end of
    // that side, the crossing to the other side at the same end.
    uint32_t end = 0, side = 0;
    // For a node at node[1][0] the search tries (0,0), (0,1) and (1,0), then stops with end 1 and
    // side 0. Reaching end 2 means that the segment does not name the node, and it is skipped.
    while (end < 2 && s->node[end][side] != n) {
      if (++side == 2) side = 0, ++end;
    }
    if (end == 2) continue;
    const uint16_t far = s->node[1 - end][side];
    const uint16_t across = s->node[end][1 - side];
    if (far != sidewalk_link::none && p->road_width >= 0.0001f)
      count = result_append(count, sidewalk_link(n, far, si, sidewalk_link::kind_along, sidewalk_link::along));
    if (allow_crossings && s->crossing[end] != 0 && p->crossing_width[end] > 0.0001f && across != sidewalk_link::none)
      count = result_append(count,
                            sidewalk_link(n, across, si, sidewalk_link::kind_crossing, static_cast<uint8_t>(end)));
  }
  if (count >= 2) {
    // Equality ignores flags and geometry, so the reversed link matches the freshly built one.
    // When the way back is not among the results, as with a disabled start node, slot 0 holds an
    // onward link instead.
    const sidewalk_link back = link.reversed();
    for (uint32_t i = 1; i < count; ++i)
      if (sidewalk_link_results[i] == back) {
        std::swap(sidewalk_link_results[0], sidewalk_link_results[i]);
        break;
      }
  }
  return count;
}

sidewalk_link sidewalk_point_at_link_end(const vector3d& point, float lateral, vector3d* position) {
  sidewalk_link link = nearest_sidewalk_link(point);
  if (!link.valid()) return link;
  // Right is relative to the walking direction, which nearest_sidewalk_link picks at random, so
  // the same lateral can land on either side of the line from one call to the next.
  const vector3d r = sidewalk_right_of(link.get_start(), link.get_end());
  if (position != nullptr) *position = vector3d_add_scaled(link.get_end(), r, link.get_width() * 0.5f * lateral);
  return link;
}

sidewalk_link sidewalk_point_near(const vector3d& point, vector3d* position, float lateral) {
  sidewalk_link link = nearest_sidewalk_link(point);
  if (!link.valid()) return link;
  // One offset shifts both ends, so the search runs on a parallel line: lateral 0 is the walking
  // line, 1 its right edge and -1 its left edge. The position is not written when no link is
  // found.
  const vector3d off =
      vector3d_scale(sidewalk_right_of(link.get_start(), link.get_end()), link.get_width() * 0.5f * lateral);
  if (position != nullptr)
    closest_point_on_segment(point, vector3d_add(link.get_start(), off), vector3d_add(link.get_end(), off),
                             position);
  return link;
}

vector3d sidewalk_right_of(const vector3d& start, const vector3d& end) {
  // From (0,0,0) to (10,0,0) d is (-10,0,0), and the result is (0,0,1).
  const vector3d d = vector3d_sub(start, end);
  return unit(vector3d(d.z, 0.0f, -d.x));
}

vector3d rotate_about_y(const vector3d& v, float angle) {
  // A quarter turn takes +x to +z.
  const float c = fast_cos(angle), s = fast_sin(angle);
  return vector3d(v.x * c - v.z * s, v.y, v.z * c + v.x * s);
}

// ---- the impostor walk ----

void fake_ped_walk_step(fake_ped_walk& ped) {
  // The states run 4, 1, 0: choose a leg and head for its start, then head for its end, then walk.
  // Nothing here turns 0 back into 4; the code that moves the ped must do so on arrival.
  if (ped.walk_state == 4) {
    if ((rand() & 1) != 0 || !ped.link.valid()) return leave(ped);
    // Must come before ped.link is replaced, or the wrong segment would lose the ped. The counter
    // lock is released again before the result lock below is taken.
    count_on_segment(ped.link.segment, -1);
    recursive_lock_guard held(&sidewalk_link_results_lock);
    const uint32_t n = sidewalk_links_from_node(ped.link, false);
    // A corner that offers nothing (not even the way back) ends the walk
    // rather than reusing an earlier caller's result.
    if (n == 0) return leave(ped);
    // Slot 0 is the way back whenever that is on offer, so it is used only when it is the sole
    // result. With n 4 the pick is 1 to 3, with n 2 it is 1.
    const uint32_t next = n >= 3 ? 1 + static_cast<uint32_t>(rand()) % (n - 1) : (n == 2 ? 1 : 0);
    ped.link = sidewalk_link_results[next];
    ped.target = aim(ped.link, ped.link.get_start());
    ped.walk_state = 1;
  } else if (ped.walk_state == 1) {
    if (!ped.link.valid()) return leave(ped);
    // The lateral place is drawn afresh for the far end, so a ped drifts across the band as it
    // walks.
    ped.target = aim(ped.link, ped.link.get_end());
    count_on_segment(ped.link.segment, 1);
    ped.walk_state = 0;
  }
}
