#include "natives/road_natives.h"

#include "ai/traffic/road/vehicle_spawn_point.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "script/vm/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// (point, unused vector, minimum distance, maximum distance, flags): bit 3
// of the flags passes the two distances, bit 1 avoids what is in view, bit 4
// the spectacle points; spacing 10, no toward point, neither single-lane nor
// restricted lanes. The spot's position, or the zero vector.
class slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * 3 * n + 3 * n);
    if (at == nullptr) return true;
    const vector3d point = script_native_vector(at, 0);
    const float min_distance = script_native_num(at, 6 * n);
    const float max_distance = script_native_num(at, 7 * n);
    const uint32_t flags = static_cast<uint32_t>(static_cast<int32_t>(script_native_num(at, 8 * n)));
    const bool distances = (flags & 0x8) != 0;
    matrix4x4 spot;
    const bool found = find_vehicle_spawn_point(spot, point, 10.0f, distances ? &min_distance : nullptr,
                                                distances ? &max_distance : nullptr, nullptr, (flags & 0x2) != 0,
                                                (flags & 0x10) != 0, false, false);
    script_native_push_vector(stack, found ? vector3d(spot.m[3][0], spot.m[3][1], spot.m[3][2]) : vector3d(0, 0, 0));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t>(
        "slf__find_vehicle_spawn_point__vector3d__vector3d__num__num__num__t"),
};

}  // namespace

std::span<const script_core_native> road_natives() { return all; }
