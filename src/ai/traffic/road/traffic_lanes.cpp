/*
 * Turns the road network into lanes and keeps the tables that tell which lanes follow or precede
 * one another and which lie in a region. build_traffic_lanes files lanes on their segments first,
 * lists them by region next and links them last, because linking reads the lane lists of
 * neighbouring segments. Link queries start from a lane index, and lane_neighbours answers only
 * once the ready flag is set. Spectacle spheres raise and lower the weights of lanes near them,
 * under the region lock and with a stamp for each search. release_traffic_lanes frees the tables,
 * and a rebuild runs it first.
 */
#include "ai/traffic/road/traffic_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/framework/ai_world_services.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/geometry/segment_geometry.h"
#include "physics/collision/static_world/region_lists.h"

// Owned here: build_traffic_lanes allocates the array at full capacity and release_traffic_lanes
// deletes it. It never grows, so a lane's address holds until the next release, and only the first
// g_traffic_lane_count entries are filed lanes.
traffic_lane* g_traffic_lanes = nullptr;
uint32_t g_traffic_lane_count = 0;
// One shared array for all lanes. Each lane's successors are a contiguous run in it, found through
// first_successor and successor_count.
uint32_t* g_lane_successors = nullptr;
uint32_t g_lane_successor_count = 0;
bool g_traffic_lanes_ready = false;
std::vector<uint32_t> g_vehicle_nogo_lanes;

namespace {

// Lane indices grouped by region, one run after another. The entries of g_region_lists point into
// this array, so it must not be moved or freed while they are in use.
uint32_t* g_region_index = nullptr;
uint32_t g_region_index_count = 0;
std::vector<region_lane_list> g_region_lists;
// The stamp of the last search that visited each region. It is sized together with g_region_lists,
// so an index that fits one fits the other.
std::vector<uint32_t> g_region_stamps;
uint32_t g_region_search_stamp = 0;
traffic_lane_build_tally g_build_tally{};

const vector3d up(0.0f, 1.0f, 0.0f);

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b); }
vector3d flat_unit(const vector3d& v) { return vector3d_unit(vector3d(v.x, 0.0f, v.z)); }
// up x d
vector3d up_cross(const vector3d& d) { return vector3d(d.z, 0.0f, -d.x); }

// A null profile counts as having no flags, so callers may pass the result of a failed lookup.
bool profile_has(const road_profile* p, uint8_t bit) { return p != nullptr && (p->flags & bit) != 0; }

uint16_t list_count(const road_segment* s, uint32_t direction) {
  return s->lists != nullptr ? static_cast<uint16_t>(s->lists[direction].count) : 0;
}

// The intersection the lanes of a direction arrive at: direction 0 (b to
// a) at point a's, direction 1 at point b's.
uint16_t arriving_intersection(const road_segment* s, uint32_t direction) { return s->intersection[direction == 0 ? 0 : 1]; }

bool node_usable(uint32_t n) {
  const road_node* node = road_network_node(n);
  return node != nullptr && (node->flags & road_node::flag_disabled) == 0;
}

// Reads the state without a null check, so callers test node_usable on the node first.
vector3d corner_of(uint32_t n) {
  return road_node_get_state(n)->corner;
}

// Where the lane's line meets the boundary line (point P, normal N): the
// parameter along start-end. False when they run side by side.
bool line_line_intersect(const vector3d& start, const vector3d& end, const vector3d& n, const vector3d& p, float& t) {
  // Works in x-z only. The parameter is not limited to 0..1, so a lane can be lengthened to reach
  // a boundary as well as cut back to it.
  const float dx = end.x - start.x, dz = end.z - start.z;
  const float denominator = dx * n.x + dz * n.z;
  if (std::fabs(denominator) < 1e-6f) return false;
  t = ((p.x - start.x) * n.x + (p.z - start.z) * n.z) / denominator;
  return true;
}

// Compares the whole flag value with 1, so a side with any further bit set does not count as open
// here.
bool both_sides_exactly_open(const road_segment* s) { return s->side_flags[0] == 1 && s->side_flags[1] == 1; }

// The caller holds the flag, which limits the message to one per table: a static flag lasts for
// the whole run, a local one for a single build.
void report_full(const char* table, bool& reported) {
  if (reported) return;
  reported = true;
  debug_printf("OUT_OF_MEMORY, %s: the table is full; further entries are left out\n", table);
}

// The fixed continuations of three lanes whose junction the city data
// leaves without successors.
constexpr uint32_t fixed_from[3] = {558, 561, 562};
// Paired with fixed_from by position: 558 leads to 564, 561 to 556 and 562 to 557. These are
// indices into the lane table, so they depend on the order in which build_traffic_lanes files the
// lanes.
constexpr uint32_t fixed_to[3] = {564, 556, 557};

// Searches the lane's own run of successors. first_successor is a byte offset, four bytes to an
// entry, so 40 means entry 10.
bool is_successor(uint32_t lane, uint32_t target) {
  const traffic_lane& l = g_traffic_lanes[lane];
  const uint32_t first = l.first_successor / 4u;
  for (uint32_t i = 0; i < l.successor_count; ++i)
    if (first + i < g_lane_successor_count && g_lane_successors[first + i] == target) return true;
  return false;
}

// Tests the profile of the segment the lane lies on. A lane whose segment has no profile passes,
// since no flag can be found set.
bool lane_passes(uint32_t lane, bool allow_single, bool allow_restricted) {
  const road_profile* p = road_network_profile(g_traffic_lanes[lane].segment);
  if (!allow_single && profile_has(p, road_profile::flag_single_lane)) return false;
  if (!allow_restricted && profile_has(p, road_profile::flag_restricted)) return false;
  return true;
}

// The exception is signed so that a caller can compare its signed lane index directly. Lanes
// already in the list are not looked for, so duplicates can enter.
void append_segment_lanes(const road_segment* s, uint32_t direction, lane_link_list& out, int32_t except) {
  if (s->lists == nullptr) return;
  for (uint16_t lane : s->lists[direction])
    if (static_cast<int32_t>(lane) != except) out.append(lane);
}

}  // namespace

traffic_lane::traffic_lane()
    : segment(nullptr),
      direction(0),
      index(0),
      vehicle_count(0),
      start(0, 0, 0),
      end(0, 0, 0),
      unit_direction(0, 0, 0),
      successor_count(0),
      first_successor(0),
      spectacle_weight(0),
      capacity(255),
      cached_flags(0) {}

bool lane_link_list::contains(uint32_t lane) const {
  for (uint32_t i = 0; i < count; ++i)
    if (lanes[i] == lane) return true;
  return false;
}

// A full list drops the lane and returns false. The link functions below ignore that result, so
// their answers are cut short without a message.
bool lane_link_list::append(uint32_t lane) {
  if (count >= lane_link_list_capacity) return false;
  lanes[count++] = lane;
  return true;
}

// All 64 slots start free, one bit for each. Filling the tables with bytes of -1 makes every
// bucket and chain entry read as the end of a chain.
lane_set64::lane_set64() : free_(~0ull), used_(0) {
  std::memset(buckets_, -1, sizeof(buckets_));
  std::memset(next_, -1, sizeof(next_));
}

bool lane_set64::insert(uint32_t lane) {
  // Lanes with the same remainder share a chain. Lanes 5 and 22 both fall in bucket 5: 22 becomes
  // the head and its next entry points at the slot of 5.
  const uint32_t bucket = lane % 17u;
  for (int8_t i = buckets_[bucket]; i >= 0; i = next_[i])
    if (values_[i] == lane) return false;
  // False also means that the set is full, not only that the lane was already present.
  if (free_ == 0) return false;
  // The lowest free slot; nothing leaves the set, so slots fill in the
  // order lanes are first found.
  const int8_t slot = static_cast<int8_t>(__builtin_ctzll(free_));
  free_ &= ~(1ull << slot);
  values_[slot] = lane;
  // Link the old head behind the new slot before replacing the head, or the rest of the chain
  // would be lost.
  next_[slot] = buckets_[bucket];
  buckets_[bucket] = slot;
  ++used_;
  return true;
}

// ---- lane geometry ----

int32_t road_segment_lane_count(const road_segment* s, uint32_t direction) {
  if (s == nullptr || direction > 1) return 0;
  const road_profile* p = road_network_profile(s);
  vector3d a, b;
  // A segment the load found unusable carries nothing.
  if (p == nullptr || !road_segment_points(s, a, b)) return 0;
  // An open profile overrides the closed mark of a side. Otherwise closing one side stops that
  // direction only.
  if ((p->flags & road_profile::flag_open) == 0 && (s->side_flags[direction] & road_segment::side_closed) != 0)
    return 0;
  if ((p->flags & road_profile::flag_lanes) == 0) return 0;
  if ((p->flags & road_profile::flag_single_lane) != 0) return 1;
  const bool fewer = (s->flags & road_segment::flag_one_lane_fewer) != 0;
  // Widths from the file are bounded before they count lanes (a lane's
  // index is a byte).
  const float width = p->road_width;
  // Each 5 units of width give one lane to each direction. A width of 12 gives 2, and the bound of
  // 250 gives 50, so even a one-way road stays at 100 lanes, within a byte. Zero, negative and NaN
  // widths give 0.
  const int32_t per = width > 0.0f ? static_cast<int32_t>(std::min(width, 250.0f) / 5.0f) : 0;
  int32_t n;
  if (p->one_way != 1) {
    n = per - (fewer ? 1 : 0);
  } else {
    // A one-way road puts the lanes of both directions into one. With a width of 12 that direction
    // gets 4 lanes, or 2 when the segment has one lane fewer, and the other direction gets none.
    // The count stays even, which the centring in compute_lane_endpoints relies on.
    const uint32_t lanes_direction = p->one_way_sense == 255 ? 0u : 1u;
    if (direction != lanes_direction) return 0;
    n = 2 * per - (fewer ? 2 : 0);
  }
  // A narrow road with the one-lane-fewer flag would come out at -1 or -2.
  return n < 0 ? 0 : n;
}

// Finds the corner between this segment and its nearest neighbour on one side of the given end. It
// takes the neighbour that makes the smallest angle with the segment and reads the node from that
// neighbour. Returns none when no neighbour lies on that side.
uint16_t road_segment_corner_node(const road_segment* s, uint32_t end, uint32_t side) {
  vector3d a, b;
  if (!road_segment_points(s, a, b)) return road_segment::none;
  const uint16_t xi = s->intersection[end & 1];
  const road_intersection* x = road_network_intersection(xi);
  if (x == nullptr) return road_segment::none;
  const vector3d d = flat_unit(sub(b, a));
  const vector3d across = up_cross(d);
  float best = 0.0f;
  uint16_t result = road_segment::none;
  bool found = false;
  for (uint16_t ri : x->segments) {
    const road_segment* r = road_network_segment(ri);
    if (r == nullptr || r == s) continue;
    vector3d ra, rb;
    if (!road_segment_points(r, ra, rb)) continue;
    // The end at which the neighbour touches this intersection. The direction taken from it then
    // points away from the junction whichever way the neighbour was drawn.
    const uint32_t e = r->intersection[1] == xi ? 1u : 0u;
    const vector3d away = flat_unit(e == 1 ? sub(ra, rb) : sub(rb, ra));
    const float lateral = vector3d_dot(away, across);
    // Side 1 lies towards up x d. A neighbour exactly in line has a lateral of 0 and counts for
    // side 0.
    if (side == 1 ? !(lateral > 0.0f) : lateral > 0.0f) continue;
    // Seen from the junction, this segment itself runs along d at end 0 and against d at end 1.
    // With the sign turned at end 1, the highest score belongs to the neighbour lying closest
    // beside the segment.
    float score = vector3d_dot(away, d);
    if (end == 1) score = -score;
    if (!found || score > best) {
      found = true;
      best = score;
      // Sides are counted along each segment's own a-to-b line. Two segments that meet with
      // opposite ends run on in the same sense and keep the side number; two that meet with the
      // same end face each other, so the number swaps.
      result = r->node[e][e != end ? side : 1 - side];
    }
  }
  return result;
}

// Gives the line of the pedestrian crossing between two corner nodes of a segment. False when the
// segment has no usable points or either node is missing or disabled; start and end are then left
// untouched.
bool road_crossing_line(const road_segment* s, uint32_t n0, uint32_t n1, vector3d& start, vector3d& end) {
  const road_profile* p = road_network_profile(s);
  vector3d a, b;
  if (p == nullptr || !road_segment_points(s, a, b) || !node_usable(n0) || !node_usable(n1)) return false;
  const vector3d pa = corner_of(n0), pb = corner_of(n1);
  const vector3d n = vector3d_unit(sub(b, a));
  const vector3d across = vector3d_unit(vector3d(-n.z, 0.0f, n.x));
  const vector3d c = vector3d_unit(sub(pb, pa));
  // The end is found from the first node alone, so both nodes must belong to the same end of the
  // segment.
  const bool at_start = s->node[0][0] == n0 || s->node[0][1] == n0;
  const uint32_t k = at_start ? 0 : 1;
  const float w = p->crossing_width[k];
  start = pa;
  end = pb;
  if (s->crossing[k] == 1) {
    if (at_start) {
      const float dot = vector3d_dot(c, across);
      const float along = dot == 0.0f ? w : std::fabs(w / dot);
      start = vector3d_add_scaled(pa, n, along / 2.0f);
      end = vector3d_add_scaled(pb, n, along / 2.0f);
    } else {
      start = vector3d_add_scaled(pa, n, -w / 2.0f);
      end = vector3d_add_scaled(pb, n, -w / 2.0f);
    }
  } else {
    // Square to the road: one end fixed off its corner, the other where the
    // line across the road from it meets the other node's kerb line.
    const vector3d offset = vector3d_scale(n, at_start ? w / 2.0f : -w / 2.0f);
    const float da = vector3d_dot(pa, n), db = vector3d_dot(pb, n);
    // Picks the corner that lies further into the segment: the larger projection on n at the
    // start, the smaller at the end. The squared line then clears both corners. With projections
    // of 3 and 5 at the start, the corner at 5 is fixed.
    const bool fix_end = at_start ? da <= db : !(da < db);
    const vector3d fixed = vector3d_add(fix_end ? pb : pa, offset);
    const uint32_t other = fix_end ? n0 : n1;
    const road_node* on = road_network_node(other);
    const road_node_state* os = road_node_get_state(other);
    // A node keeps a point for each of its two segments, so take the one on this segment's kerb.
    const vector3d q = (on->segment[0] == s->index) ? os->segment_point[0] : os->segment_point[1];
    // fixed + u * across meets q + v * n in x-z.
    const float cross = across.x * n.z - across.z * n.x;
    vector3d moved = fix_end ? pa : pb;
    // cross is minus the horizontal length of n, so it is 0 only for a vertical segment. The moved
    // end then stays at its bare corner instead of dividing by 0.
    if (cross != 0.0f) {
      const float v = ((fixed.x - q.x) * across.z - (fixed.z - q.z) * across.x) / -cross;
      moved = vector3d_add_scaled(q, n, v);
    }
    if (fix_end) {
      end = fixed;
      start = moved;
    } else {
      start = fixed;
      end = moved;
    }
  }
  const vector3d u = vector3d_unit(sub(end, start));
  end = vector3d_add_scaled(end, u, 2.0f);
  start = vector3d_add_scaled(start, u, -2.0f);
  return true;
}

// Finds the line at which lanes stop or begin at one end of a segment, as a point and a normal.
// The rule depends on the kind of road: open roads use the corners, roads with a side that is not
// exactly open use the crossing, plain junctions use a fixed distance and the rest use a shared
// corner. False means that the lanes are not trimmed at this end.
bool road_segment_end_boundary(uint32_t segment_index, const road_segment* s, const road_profile* p, uint32_t end,
                               vector3d& normal, vector3d& point) {
  static_cast<void>(segment_index);
  vector3d a, b;
  if (s == nullptr || p == nullptr || !road_segment_points(s, a, b)) return false;
  const uint32_t k = end & 1;
  const uint16_t n0 = s->node[k][0], n1 = s->node[k][1];
  const bool single = (p->flags & road_profile::flag_single_lane) != 0;
  if (!single) {
    if ((p->flags & road_profile::flag_open) != 0) {
      if (!node_usable(n0) || !node_usable(n1)) return false;
      point = corner_of(n0);
      const vector3d w = vector3d_unit(sub(corner_of(n1), point));
      normal = up_cross(w);
      // With node 1 on the up x d side, the product gives -d at end 1 and +d at end 0 after this
      // turn, so the normal points into the segment at either end.
      if (k == 0) normal = vector3d_scale(normal, -1.0f);
      return true;
    }
    if (!both_sides_exactly_open(s)) {
      if (!node_usable(n0) || !node_usable(n1)) return false;
      vector3d p0, p1;
      if (!road_crossing_line(s, n0, n1, p0, p1)) return false;
      normal = up_cross(vector3d_unit(sub(p1, p0)));
      if (k == 0) normal = vector3d_scale(normal, -1.0f);
      // Moves the boundary 2.4 units off the crossing line along the normal, which leaves a gap
      // between a stopping lane and the crossing.
      point = vector3d_add_scaled(p0, normal, 2.4f);
      return true;
    }
    const road_intersection* x = road_network_intersection(s->intersection[k]);
    if (x == nullptr) return false;
    // At least three segments must meet, none single-lane and each with both sides exactly open,
    // for the fixed 9 units to apply. One segment that differs sends the end to the shared-corner
    // rule below.
    bool plain_junction = x->segments.count >= 3;
    for (uint16_t ri : x->segments) {
      const road_segment* r = road_network_segment(ri);
      if (r == nullptr) continue;
      if (profile_has(road_network_profile(r), road_profile::flag_single_lane) || !both_sides_exactly_open(r))
        plain_junction = false;
    }
    if (plain_junction) {
      normal = flat_unit(sub(b, a));
      point = k == 1 ? vector3d_add_scaled(b, normal, -9.0f) : vector3d_add_scaled(a, normal, 9.0f);
      return true;
    }
  }
  // The corner both sides share.
  const uint16_t c0 = road_segment_corner_node(s, k, 0);
  const uint16_t c1 = road_segment_corner_node(s, k, 1);
  // Two different corners give no single place to measure from, so the end stays untrimmed.
  if (c0 != c1 || !node_usable(c0)) return false;
  const vector3d d = flat_unit(sub(b, a));
  // The boundary lies 3 units into the segment from the corner, or 5.5 on a road of several lanes
  // with both sides exactly open.
  float back = 3.0f;
  if (!single && both_sides_exactly_open(s)) back += 2.5f;
  point = vector3d_add_scaled(corner_of(c0), d, k == 1 ? -back : back);
  normal = d;
  return true;
}

// Lays the lane parallel to the line a-b at its sideways offset, then cuts or extends it to the
// boundary at each end. Without a profile or usable points it leaves both outputs as they were;
// road_segment_lane_count gives 0 lanes in those cases, so the build does not come here with them.
void compute_lane_endpoints(const road_segment* s, uint32_t segment_index, uint32_t direction, uint32_t lane,
                            vector3d& start, vector3d& end) {
  const road_profile* p = road_network_profile(s);
  vector3d a, b;
  if (p == nullptr || !road_segment_points(s, a, b)) return;
  const vector3d d = vector3d_unit(sub(b, a));
  const vector3d side = vector3d_unit(vector3d_cross(d, up));
  const bool single = (p->flags & road_profile::flag_single_lane) != 0;
  float o = 0.0f;
  if (!single) {
    if (p->one_way != 1) {
      // Lane 0 lies next to the median. With a median offset of 1 the first two lanes are centred
      // at 3.5 and 8.5 units.
      o = static_cast<float>(lane) * 5.0f + p->median_offset + 2.5f;
    } else {
      const int32_t n = road_segment_lane_count(s, direction);
      // Centres the lanes of a one-way road on the segment's line. Four lanes get -7.5, -2.5, 2.5
      // and 7.5.
      o = static_cast<float>(lane) * 5.0f - 2.5f - static_cast<float>(n / 2 - 1) * 5.0f;
    }
  }
  // Direction 0 runs from b to a and direction 1 from a to b. The opposite signs put the two
  // directions on opposite sides of the centre line; a single lane has offset 0, so both
  // directions share that line.
  if (direction == 0) {
    start = vector3d_add_scaled(b, side, o);
    end = vector3d_add_scaled(a, side, o);
  } else {
    start = vector3d_add_scaled(a, side, -o);
    end = vector3d_add_scaled(b, side, -o);
  }
  for (uint32_t k = 0; k < 2; ++k) {
    vector3d n, q;
    float t = 0.0f;
    if (!road_segment_end_boundary(segment_index, s, p, k, n, q)) continue;
    if (!line_line_intersect(start, end, n, q, t)) continue;
    // Taken before the move, because it is the only record of which way the lane ran if the
    // trimming turns it round.
    const vector3d old_unit = vector3d_unit(sub(end, start));
    const vector3d meet = vector3d_add_scaled(start, sub(end, start), t);
    // Boundary 0 is at a, where direction 1 starts and direction 0 ends; boundary 1 is the
    // reverse.
    const bool moves_start = (direction == 1) == (k == 0);
    if (moves_start)
      start = meet;
    else
      end = meet;
    // On a segment too short for both boundaries, the moved point can pass the other one and
    // reverse the lane. The lane is then kept 1 unit long in its old direction, so its unit
    // direction stays meaningful.
    if (vector3d_dot(old_unit, vector3d_unit(sub(end, start))) < 0.0001f) {
      if (moves_start)
        start = vector3d_add_scaled(end, old_unit, -1.0f);
      else
        end = vector3d_add_scaled(start, old_unit, 1.0f);
    }
  }
  if (!single) {
    start.y -= 0.2f;
    end.y -= 0.2f;
  }
}

// ---- links ----

bool road_intersection_is_pass_through(const road_intersection* x) {
  // True where two segments simply join, or where any segment at the intersection has an open
  // profile. build_lane_successors keeps exits that turn sharply back at such places.
  if (x == nullptr || x->segments.count == 0) return false;
  if (x->segments.count == 2) return true;
  for (uint16_t ri : x->segments)
    if (profile_has(road_network_profile(road_network_segment(ri)), road_profile::flag_open)) return true;
  return false;
}

// A nonzero far_end asks for the intersection the lane drives towards, zero for the one it leaves.
// Null for an unknown lane, or when the lane's side is closed and the profile is not open.
road_intersection* lane_end_intersection(int32_t lane, int32_t far_end) {
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr || l->segment == nullptr) return nullptr;
  const road_segment* s = l->segment;
  const road_profile* p = road_network_profile(s);
  if (!profile_has(p, road_profile::flag_open) && (s->side_flags[l->direction] & road_segment::side_closed) != 0)
    return nullptr;
  const uint32_t toward = arriving_intersection(s, l->direction);
  const uint32_t leaving = s->intersection[l->direction == 0 ? 1 : 0];
  return road_network_intersection(far_end != 0 ? toward : leaving);
}

// Links each lane arriving at either end of the segment to lanes leaving the same intersection. It
// first gathers the exits, then picks at most one as the way straight on, then matches lanes by
// position. The lane lists of all segments must already be filled.
void build_lane_successors(const road_segment* s, uint32_t& cursor, uint32_t& count, uint32_t capacity) {
  struct exit_record {
    const road_segment* segment;
    uint32_t direction;
    float turn;
  };
  const road_profile* p = road_network_profile(s);
  vector3d a, b;
  if (p == nullptr || !road_segment_points(s, a, b)) return;
  const bool one_way = p->one_way == 1;
  static bool reported = false;
  for (uint32_t d = 0; d < 2; ++d) {
    const uint16_t xi = arriving_intersection(s, d);
    const road_intersection* x = road_network_intersection(xi);
    const uint32_t n = list_count(s, d);
    if (x == nullptr || n == 0) continue;
    const bool through = road_intersection_is_pass_through(x);
    const vector3d near_point = d == 0 ? a : b, far_point = d == 0 ? b : a;
    const vector3d d_in = vector3d_unit(sub(near_point, far_point));
    // Exits with a positive turn lie towards this vector and those with a negative turn lie
    // opposite. Higher lane indices also lie towards it, which is why positive turns are served
    // from the last lane and negative turns from lane 0.
    const vector3d side = up_cross(d_in);
    std::vector<exit_record> exits;
    for (uint16_t ri : x->segments) {
      const road_segment* r = road_network_segment(ri);
      if (r == nullptr || r == s) continue;
      vector3d ra, rb;
      if (!road_segment_points(r, ra, rb)) continue;
      // The direction that drives away from this intersection: b to a when the road meets it at b,
      // otherwise a to b. A road without lanes in that direction is no exit.
      const uint32_t e = r->intersection[1] == xi ? 0u : 1u;
      if (list_count(r, e) == 0) continue;
      const vector3d r_near = e == 0 ? rb : ra, r_far = e == 0 ? ra : rb;
      const vector3d d_out = vector3d_unit(sub(r_far, r_near));
      const float turn = vector3d_dot(side, d_out);
      const float straight = vector3d_dot(d_in, d_out);
      // At a real junction, drop exits that bend back by more than about 127 degrees, where the
      // cosine falls below -0.6.
      if (!through && straight < -0.6f) continue;
      exits.push_back({r, e, turn});
    }
    if (through) {
      bool any = false;
      float t_min = 0.0f;
      for (const exit_record& x_out : exits) {
        // Finds the most negative turn among exits that also have lanes coming back. Exits turning
        // further than that are removed below, and these can only be roads without returning
        // lanes. With a two-way exit at -0.3, a one-way exit at -0.7 goes.
        if (!(x_out.turn < 0.1f) || list_count(x_out.segment, 1 - x_out.direction) == 0) continue;
        if (!any || x_out.turn < t_min) t_min = x_out.turn;
        any = true;
      }
      if (any) {
        for (size_t i = 0; i < exits.size();) {
          if (exits[i].turn < t_min) {
            // The last exit takes the freed place and has not been tested yet, so i stays where it
            // is.
            exits[i] = exits.back();
            exits.pop_back();
          } else {
            ++i;
          }
        }
      }
    }
    int32_t straight_exit = -1;
    // A sole exit counts as straight on however sharply it turns, so lanes map across by index.
    if (exits.size() == 1) {
      straight_exit = 0;
    } else {
      float best = 0.0f;
      for (size_t i = 0; i < exits.size(); ++i) {
        const float m = std::fabs(exits[i].turn);
        // Of several exits, the one with the smallest sideways part below 0.8 is straight on.
        // Turns of -1, 0.1 and 0.7 pick the second; if all reach 0.8, there is none.
        if (m < 0.8f && (straight_exit < 0 || m < best)) {
          straight_exit = static_cast<int32_t>(i);
          best = m;
        }
      }
    }
    uint32_t n_neg = 0, n_pos = 0;
    for (size_t i = 0; i < exits.size(); ++i) {
      if (static_cast<int32_t>(i) == straight_exit) continue;
      if (exits[i].turn < 0.0f)
        ++n_neg;
      else
        ++n_pos;
    }
    const uint32_t straight_lanes = straight_exit >= 0 ? list_count(exits[straight_exit].segment, exits[straight_exit].direction) : 0;
    for (uint32_t i = 0; i < n; ++i) {
      traffic_lane& lane = g_traffic_lanes[s->lists[d][i]];
      // Stored as a byte offset in 16 bits, so entries up to 16383 can be addressed. The successor
      // capacity has to stay within that.
      lane.first_successor = static_cast<uint16_t>(cursor * 4u);
      uint32_t appended = 0;
      for (size_t xi_out = 0; xi_out < exits.size(); ++xi_out) {
        const exit_record& ex = exits[xi_out];
        const int32_t m = list_count(ex.segment, ex.direction);
        int32_t t = -1;
        const int32_t li = static_cast<int32_t>(i), ln = static_cast<int32_t>(n);
        if (static_cast<int32_t>(xi_out) == straight_exit) {
          t = li;
          // A one-way road narrowing from 4 lanes to 2 continues only from its last two: lanes 2
          // and 3 lead to 0 and 1, while 0 and 1 come out negative and get no link.
          if (ln > m && one_way) t = li + m - ln;
        } else if (ex.turn < 0.0f) {
          // Lane 0 takes any negative turn into lane 0. Other lanes join in only when there is no
          // straight exit and this is the sole negative one, or, for lane 1, when a one-way road
          // narrows straight ahead.
          if (i == 0)
            t = 0;
          else if ((straight_exit < 0 && n_neg == 1 && i < n) ||
                   (straight_exit >= 0 && i == 1 && one_way && straight_lanes < n))
            t = li;
        } else {
          if (i == n - 1)
            t = m - 1;
          else if (straight_exit < 0 && n_pos == 1 && i >= n / 2)
            t = m - ln + li + 1;
        }
        // A target outside the exit's lanes makes no link, so a lane can end up with no successors
        // at all.
        if (t < 0 || t >= m) continue;
        if (cursor >= capacity) {
          report_full("traffic_lane_successor", reported);
          continue;
        }
        // cursor and count advance together. Writing all links of one lane before starting the
        // next keeps each run contiguous.
        g_lane_successors[cursor++] = ex.segment->lists[ex.direction][t];
        ++count;
        ++appended;
      }
      lane.successor_count = static_cast<uint16_t>(appended);
    }
  }
}

// Collects the lanes linked to one end of a lane: end 1 gives its successors, any other end its
// predecessors. With whole set, it takes the lanes of every segment at both intersections instead,
// and end and the two filters have no effect.
void lane_links(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted, bool whole) {
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return;
  if (whole) {
    for (int32_t far = 0; far < 2; ++far) {
      const road_intersection* x = lane_end_intersection(lane, far);
      if (x == nullptr) continue;
      for (uint16_t ri : x->segments)
        if (const road_segment* r = road_network_segment(ri)) {
          // The lane's own segment belongs to its intersections too, so sibling lanes can be added
          // once for each end. lane_neighbours removes such repeats.
          append_segment_lanes(r, 0, out, lane);
          append_segment_lanes(r, 1, out, lane);
        }
    }
    return;
  }
  if (end == 1) {
    const uint32_t before = out.count;
    const uint32_t first = l->first_successor / 4u;
    for (uint32_t i = 0; i < l->successor_count && first + i < g_lane_successor_count; ++i) {
      const uint32_t t = g_lane_successors[first + i];
      if (t < g_traffic_lane_count && lane_passes(t, allow_single, allow_restricted)) out.append(t);
    }
    // The fixed continuation is a fallback, used only when nothing passed the filters and
    // restricted roads are not allowed. Lane 558 then gets 564.
    if (out.count == before && !allow_restricted)
      for (int f = 0; f < 3; ++f)
        if (static_cast<uint32_t>(lane) == fixed_from[f] && fixed_to[f] < g_traffic_lane_count) out.append(fixed_to[f]);
    return;
  }
  // No backward links are stored. Predecessors are found by going through the lanes that arrive
  // where this one begins and checking each one's successors.
  const uint16_t xi = l->segment->intersection[l->direction == 0 ? 1 : 0];
  const road_intersection* x = lane_end_intersection(lane, 0);
  if (x != nullptr) {
    for (uint16_t ri : x->segments) {
      const road_segment* r = road_network_segment(ri);
      if (r == nullptr || r->lists == nullptr) continue;
      const road_profile* p = road_network_profile(r);
      if (!allow_single && profile_has(p, road_profile::flag_single_lane)) continue;
      if (!allow_restricted && profile_has(p, road_profile::flag_restricted)) continue;
      for (uint32_t d = 0; d < 2; ++d) {
        if (arriving_intersection(r, d) != xi) continue;
        for (uint16_t candidate : r->lists[d])
          if (is_successor(candidate, static_cast<uint32_t>(lane))) out.append(candidate);
      }
    }
  }
  if (!allow_restricted)
    for (int f = 0; f < 3; ++f)
      if (static_cast<uint32_t>(lane) == fixed_to[f] && fixed_from[f] < g_traffic_lane_count) out.append(fixed_from[f]);
}

// Widens the links from single lanes to all lanes of a direction. For end 0 it joins the
// predecessors of the lane and its siblings; for other ends it takes each successor together with
// that lane's siblings.
void lane_links_by_segment(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted,
                           bool whole) {
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return;
  // Several siblings often lead to the same lanes, and the set keeps one of each. It holds 64, and
  // lanes beyond that are left out.
  lane_set64 set;
  auto gather = [&](const lane_link_list& found) {
    for (uint32_t i = 0; i < found.count; ++i) set.insert(found.lanes[i]);
  };
  if (end == 0) {
    if (l->segment->lists == nullptr) return;
    for (uint16_t sibling : l->segment->lists[l->direction]) {
      lane_link_list found{};
      lane_links(sibling, 0, found, allow_single, allow_restricted, whole);
      gather(found);
    }
  } else {
    lane_link_list successors{};
    lane_links(lane, 1, successors, allow_single, allow_restricted, whole);
    for (uint32_t i = 0; i < successors.count; ++i) {
      const traffic_lane& t = g_traffic_lanes[successors.lanes[i]];
      if (t.segment->lists == nullptr) continue;
      for (uint16_t sibling : t.segment->lists[t.direction]) set.insert(sibling);
    }
  }
  for (uint32_t i = 0; i < set.size(); ++i) out.append(set.at(i));
}

// Adds to the caller's list and keeps what is already there. Each lane found is added once, even
// when several calls share one list, and no-go lanes are left out on request.
void lane_neighbours(int32_t lane, int32_t end, lane_link_list& out, bool allow_single, bool allow_restricted,
                     bool by_segment, bool whole, bool skip_nogo) {
  if (!g_traffic_lanes_ready) return;
  lane_link_list found{};
  if (by_segment)
    lane_links_by_segment(lane, end, found, allow_single, allow_restricted, whole);
  else
    lane_links(lane, end, found, allow_single, allow_restricted, whole);
  for (uint32_t i = 0; i < found.count; ++i) {
    const uint32_t t = found.lanes[i];
    if (out.contains(t)) continue;
    if (skip_nogo) {
      bool nogo = false;
      for (uint32_t z : g_vehicle_nogo_lanes) nogo = nogo || z == t;
      if (nogo) continue;
    }
    out.append(t);
  }
}

// ---- the tables ----

traffic_lane* traffic_lane_at(int32_t lane) {
  // Null for any index outside the filed lanes, including negative ones, so a caller may use -1
  // for no lane.
  if (g_traffic_lanes == nullptr || lane < 0 || static_cast<uint32_t>(lane) >= g_traffic_lane_count) return nullptr;
  return &g_traffic_lanes[lane];
}

region_lane_list traffic_region_lanes(uint32_t region) {
  // A region beyond the table gives an empty list with a null pointer, so read the count before
  // the entries.
  if (region >= g_region_lists.size()) return {0, nullptr};
  return g_region_lists[region];
}

void release_traffic_lanes() {
  // Cleared first, so that lane_neighbours stops answering before the tables it reads are freed.
  g_traffic_lanes_ready = false;
  if (gb_map* m = g_road_network) {
    for (uint32_t i = 0; i < m->segments.count; ++i) {
      road_segment* s = m->segments.data[i];
      if (s == nullptr || s->lists == nullptr) continue;
      // The lists live on the segments, not in the lane array. Left filled, they would hold
      // indices of lanes that no longer exist.
      s->lists[0].release();
      s->lists[1].release();
    }
  }
  delete[] g_traffic_lanes;
  g_traffic_lanes = nullptr;
  g_traffic_lane_count = 0;
  delete[] g_lane_successors;
  g_lane_successors = nullptr;
  g_lane_successor_count = 0;
  delete[] g_region_index;
  g_region_index = nullptr;
  g_region_index_count = 0;
  g_region_lists.clear();
  g_region_stamps.clear();
  g_vehicle_nogo_lanes.clear();
}

// Rebuilds every table from the loaded network and does nothing without one. New lanes start with
// a spectacle weight of 0, so weights gathered before a rebuild are gone.
void build_traffic_lanes() {
  gb_map* m = g_road_network;
  if (m == nullptr) return;
  if (g_traffic_lanes != nullptr) release_traffic_lanes();
  // Every node state now, on the main thread: the trimming below and every
  // later reader find them made.
  build_all_road_node_states();
  // The lane lists start empty whatever the file held in them.
  for (uint32_t si = 0; si < m->segments.count; ++si)
    if (road_segment* s = m->segments.data[si]; s != nullptr && s->lists != nullptr) {
      s->lists[0].release();
      s->lists[1].release();
    }
  g_traffic_lanes = new traffic_lane[traffic_lane_capacity];
  g_lane_successors = new uint32_t[traffic_successor_capacity];
  g_region_index = new uint32_t[traffic_region_index_capacity];
  bool lanes_full = false, lists_full = false, regions_full = false;
  for (uint32_t si = 0; si < m->segments.count; ++si) {
    road_segment* s = road_network_segment(si);
    if (s == nullptr) continue;
    if (s->lists == nullptr) {
      report_full("traffic_lane_list", lists_full);
      continue;
    }
    const road_profile* p = road_network_profile(s);
    for (uint32_t d = 0; d < 2; ++d) {
      const int32_t n = road_segment_lane_count(s, d);
      for (int32_t i = 0; i < n; ++i) {
        // The break ends only this direction. Later segments still come here and stop at once,
        // without repeating the message.
        if (g_traffic_lane_count >= traffic_lane_capacity) {
          report_full("traffic_lane", lanes_full);
          break;
        }
        const uint32_t index = g_traffic_lane_count;
        traffic_lane& lane = g_traffic_lanes[index];
        lane.segment = s;
        lane.direction = static_cast<uint8_t>(d);
        lane.index = static_cast<uint8_t>(i);
        compute_lane_endpoints(s, si, d, static_cast<uint32_t>(i), lane.start, lane.end);
        // Taken after the endpoints are trimmed, so direction and capacity describe the part of
        // the lane that is really driven.
        const vector3d span = sub(lane.end, lane.start);
        lane.unit_direction = vector3d_unit(span);
        // Capacity and the open-sides test are made here, not by a first
        // reader in a job.
        const float fits = std::nearbyint(span.length() / 11.0f);
        lane.capacity = static_cast<uint8_t>(fits < 255.0f ? fits : 255.0f);
        const bool both_open = !profile_has(p, road_profile::flag_single_lane) && both_sides_exactly_open(s);
        lane.cached_flags = both_open ? 1 : 2;
        // The count goes up only after the lane is on its segment's list. When the list refuses
        // it, the next lane overwrites the same slot, so no counted lane is missing from its
        // segment.
        if (s->lists[d].push_back(static_cast<uint16_t>(index)) == nullptr) {
          report_full("traffic_lane_list", lists_full);
          continue;
        }
        ++g_traffic_lane_count;
      }
    }
  }
  const uint32_t regions = ai_world().region_count();
  g_region_lists.assign(regions, region_lane_list{0, g_region_index});
  g_region_stamps.assign(regions, 0);
  for (uint32_t r = 0; r < regions; ++r) {
    region_lane_list& list = g_region_lists[r];
    // Each region's run begins where the previous one stopped, so an empty region gets a valid
    // start and a count of 0.
    list.first = g_region_index + g_region_index_count;
    for (uint32_t i = 0; i < g_traffic_lane_count; ++i) {
      const traffic_lane& lane = g_traffic_lanes[i];
      // A lane belongs to every region that holds one of its ends, so one lane can be listed in
      // two regions. A lane that merely passes through a region is not listed there.
      if (!ai_world().region_contains(r, lane.start) && !ai_world().region_contains(r, lane.end)) continue;
      if (g_region_index_count >= traffic_region_index_capacity) {
        report_full("traffic_region_lanes", regions_full);
        break;
      }
      g_region_index[g_region_index_count++] = i;
      ++list.count;
    }
  }
  // A separate pass after all lanes are filed: a segment's successors may lie on segments that
  // come later in the table.
  uint32_t cursor = 0;
  for (uint32_t si = 0; si < m->segments.count; ++si)
    if (const road_segment* s = road_network_segment(si))
      build_lane_successors(s, cursor, g_lane_successor_count, traffic_successor_capacity);
  // Set last, once lanes, regions and successors are complete.
  g_traffic_lanes_ready = true;
  g_build_tally = {g_build_tally.builds + 1, m->segments.count, m->nodes.count, g_traffic_lane_count,
                   g_lane_successor_count};
}

const traffic_lane_build_tally& traffic_lane_build_tally_get() { return g_build_tally; }

// ---- spectacle weights ----

uint32_t road_region_search_begin() {
  // Handing out a new number makes all earlier marks stale at once, so nothing needs clearing
  // between searches. Region stamps start at 0 and the first search gets 1.
  recursive_lock_guard guard(&region_lock);
  return ++g_region_search_stamp;
}

bool road_region_mark(uint32_t region, uint32_t stamp) {
  recursive_lock_guard guard(&region_lock);
  // True only the first time a search reaches the region. An unknown region gives false, which
  // spares visit its own range check.
  if (region >= g_region_stamps.size() || g_region_stamps[region] == stamp) return false;
  g_region_stamps[region] = stamp;
  return true;
}

uint32_t road_region_stamp(uint32_t region) {
  return region < g_region_stamps.size() ? g_region_stamps[region] : 0;
}

void spectacle_visitor::visit(uint32_t region) {
  // road_region_mark takes the same lock again, which works because the lock is recursive.
  recursive_lock_guard guard(&region_lock);
  if (!road_region_mark(region, stamp)) return;
  const region_lane_list list = g_region_lists[region];
  static bool reported = false;
  for (uint32_t i = 0; i < list.count; ++i) {
    traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(list.first[i]));
    if (lane == nullptr) continue;
    vector3d q;
    if (point_segment_distance(centre, lane->start, lane->end, q) > radius * radius) continue;
    // Summed in a signed 32-bit value and then held within 0..65535, since the stored weight is an
    // unsigned 16-bit number that would otherwise wrap round.
    int32_t w = static_cast<int32_t>(lane->spectacle_weight) + weight;
    if (w < 0) {
      if (!reported) debug_printf("spectacle_visitor: a lane's spectacle weight would fall below 0; it stays 0\n");
      reported = true;
      w = 0;
    }
    lane->spectacle_weight = static_cast<uint16_t>(w > 65535 ? 65535 : w);
  }
}

namespace {

bool sphere_touches_box(const vector3d& c, float r, const vector3d& min, const vector3d& max) {
  // The distance from the centre to the box along one axis, 0 when the centre lies between the two
  // faces. A centre at 12 with the box ending at 10 gives 2. Just touching counts as touching.
  const float dx = std::max({min.x - c.x, 0.0f, c.x - max.x});
  const float dy = std::max({min.y - c.y, 0.0f, c.y - max.y});
  const float dz = std::max({min.z - c.z, 0.0f, c.z - max.z});
  return dx * dx + dy * dy + dz * dz <= r * r;
}

void spectacle_weights_apply(const spectacle_sphere_list& list, int32_t weight) {
  const uint32_t n = std::min(list.count, spectacle_sphere_list_capacity);
  for (uint32_t i = 0; i < n; ++i) {
    const spectacle_sphere& s = list.spheres[i];
    // Held from drawing the stamp to the last region, so no other search can mark regions in
    // between. It is released after each sphere, which lets waiting threads in.
    recursive_lock_guard guard(&region_lock);
    spectacle_visitor v{s.centre, s.radius, weight, road_region_search_begin()};
    const uint32_t regions = ai_world().region_count();
    for (uint32_t r = 0; r < regions; ++r) {
      vector3d min, max;
      if (ai_world().region_bounds(r, &min, &max) && sphere_touches_box(s.centre, s.radius, min, max)) v.visit(r);
    }
  }
}

}  // namespace

void spectacle_weights_update(const spectacle_sphere_list& added, const spectacle_sphere_list& removed) {
  // Adding goes first because weights stop at 0. For a lane at 0 inside a sphere found in both
  // lists, this order gives 1 and then 0; removing first would stay at 0 and then leave 1.
  spectacle_weights_apply(added, 1);
  spectacle_weights_apply(removed, -1);
}
