/*
 * Answers script questions about the road network and passes the no-go zone and vehicle creation
 * on to the traffic code. Each plain function reads its arguments at byte offsets from one
 * argument block, whose size stands beside it in the table at the end; the spawn point search is a
 * class that pops its own block instead. A query that finds nothing still pushes an answer: the
 * zero vector, lane -1 or handle 0.
 */
#include "natives/city/vehicles/road_natives.h"

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/road/vehicle_spawn_point.h"
#include "core/math/geometry/geometry.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

// Argument offsets are sums of these two sizes, taken in the order of the script signature. The
// byte count in the table row must cover every offset the function reads.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  // The function is a template argument, so each table row names its code at compile time.
  return script_argument_entry<bytes, run>(at);
}

// A plain cast of a float outside the unsigned range is undefined in C++, so the number is held to
// the range first: 1.0e20 becomes a huge count that no lane matches.
uint32_t count_of(float value) { return saturating_trunc_unsigned(value); }

// The closest point of the nearest lane (no filters, every kind of lane),
// or with `middle` of its road's axis; the zero vector without a lane.
vector3d nearest_point_on_road(const vector3d& p, bool middle) {
  // For the point (40, 0, 4) beside a road along x, the nearest lane gives (40, -0.2, 2.5) and the
  // axis gives (40, 0, 0).
  const int32_t lane = find_nearest_lane(p.x, p.y, p.z, nullptr, nullptr, nullptr, false, false, true, true);
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return vector3d(0, 0, 0);
  vector3d a = l->start, b = l->end;
  // Only the middle form asks for the axis; its end points then replace the lane's in a and b.
  // Otherwise the lane's own ends stay.
  if (middle && !road_segment_points(l->segment, a, b)) return vector3d(0, 0, 0);
  vector3d c;
  closest_point_on_segment(p, a, b, &c);
  return c;
}

void point_on_road(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, nearest_point_on_road(script_native_vector(at, 0), false));
}
void point_on_road_middle(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, nearest_point_on_road(script_native_vector(at, 0), true));
}
void spot_on_road(script_stack* s, const uint8_t* at) {
  // The number is checked before the cast, because casting a negative, huge or NaN float to an
  // index is not reliable. 1.7 becomes lane 1, while -1 and NaN fail the comparison and become -1.
  // The bound of 2.0e9 lies below the largest int32_t, 2147483647.
  const float lane = script_native_num(at, 0);
  // A lane number that is no whole lane index finds no lane.
  const int32_t index = lane >= 0.0f && lane < 2.0e9f ? static_cast<int32_t>(lane) : -1;
  script_native_push_vector(s, find_spot_on_road(index, script_native_num(at, n), script_native_num(at, 2 * n)));
}
void particular_intersection(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, find_particular_intersection(script_native_vector(at, 0), script_native_num(at, v),
                                                            count_of(script_native_num(at, v + n)),
                                                            count_of(script_native_num(at, v + 2 * n))));
}
void particular_lane(script_stack* s, const uint8_t* at) {
  const int32_t lane = find_particular_lane(script_native_vector(at, 0), script_native_num(at, v),
                                            script_native_num(at, v + n), count_of(script_native_num(at, v + 2 * n)));
  // The lane index goes back as a number, so a script sees -1 when no lane fits.
  script_stack_push_num(s, static_cast<float>(lane));
}
void nogo_zone(script_stack*, const uint8_t* at) {
  set_vehicle_nogo_zone(script_native_vector(at, 0), script_native_num(at, v));
}
void kill_nogo_zone(script_stack*, const uint8_t*) { clear_vehicle_nogo_zone(); }
void make_vehicle(script_stack* s, const uint8_t* at) {
  const char* name = script_native_str(s, at, 0);
  // The handle is pushed as a raw word, since turning it into a float could change its bits. A
  // missing name gives 0 without asking for a vehicle.
  script_stack_push_word(s, name != nullptr ? create_vehicle(compute_string_hash(name)) : 0u);
}

// (point, unused vector, minimum distance, maximum distance, flags): bit 3
// of the flags passes the two distances, bit 1 avoids what is in view, bit 4
// the spectacle points; spacing 10, no toward point, neither single-lane nor
// restricted lanes. The spot's position, or the zero vector.
class slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // Nine slots: two vectors of three, then three numbers, which therefore start at slot 6. Slots
    // 3 to 5 hold the unused vector and must still be popped.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * 3 * n + 3 * n);
    // Without arguments the call ends here and pushes nothing.
    if (at == nullptr) return true;
    const vector3d point = script_native_vector(at, 0);
    const float min_distance = script_native_num(at, 6 * n);
    const float max_distance = script_native_num(at, 7 * n);
    // Held to the signed range, then read as bits: 8.9 gives 0x8, 3.0e9 gives 0x7fffffff with
    // every tested bit set, and -1.0e20 gives 0x80000000 with none of them.
    const uint32_t flags = static_cast<uint32_t>(saturating_trunc(script_native_num(at, 8 * n)));
    const bool distances = (flags & 0x8) != 0;
    matrix4x4 spot;
    // A null pointer means no limit. With a maximum of 1 and a lane 2.5 away, flags 0 still find a
    // spot and flags 8 find none.
    const bool found = find_vehicle_spawn_point(spot, point, 10.0f, distances ? &min_distance : nullptr,
                                                distances ? &max_distance : nullptr, nullptr, (flags & 0x2) != 0,
                                                (flags & 0x10) != 0, false, false);
    // The fourth row of the matrix is the position; it is read only after a find.
    script_native_push_vector(stack, found ? vector3d(spot.m[3][0], spot.m[3][1], spot.m[3][2]) : vector3d(0, 0, 0));
    return true;
  }
};

// The road queries that fill script arrays (road intersections, the
// crossfire and aircraft attack lines, new trick lines) and a vehicle's
// trick line are natives/road_line_natives.cpp's.
const script_core_native all[] = {
    entry<v, point_on_road>({0, 612, "slf__find_nearest_point_on_road__vector3d__t"}),
    entry<v, point_on_road_middle>({0, 385, "slf__find_nearest_point_on_road_middle__vector3d__t"}),
    entry<3 * n, spot_on_road>({0, 831, "slf__find_spot_on_road__num__num__num__t"}),
    entry<v + 3 * n, particular_intersection>(
        {0, 150, "slf__find_particular_intersection__vector3d__num__num__num__t"}),
    entry<v + 3 * n, particular_lane>({0, 611, "slf__find_particular_lane__vector3d__num__num__num__t"}),
    entry<v + n, nogo_zone>({0, 610, "slf__vehicle_nogo_zone__vector3d__num__t"}),
    entry<0, kill_nogo_zone>({0, 830, "slf__kill_vehicle_nogo_zone__t"}),
    entry<n, make_vehicle>({0, 613, "slf__create_vehicle__str__t"}),
    script_native_entry<slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t>(
        {0, 387, "slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t"}),
};

}  // namespace

// The span points at a static table, so callers may keep it and own nothing.
std::span<const script_core_native> road_natives() { return all; }
