/*
 * Serves one script call by popping its arguments as a single block, running the
 * manipulable-object search over a fixed height band and pushing the found word back.
 */
#include "natives/manip_natives.h"

#include <cmath>

#include "interfaces/manip/manip_search.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr float degrees_to_radians = 0.0174532925f;
// Scripts search the whole height of the city.
constexpr float script_min_height = -100.0f;
constexpr float script_max_height = 100.0f;

class slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The block is two vectors and three numbers, read at offsets 0, v, 2v, 2v + n and 2v + 2n.
    // Without a block the call ends and pushes nothing.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v + 3 * n);
    if (at == nullptr) return true;
    vector3d position = script_native_vector(at, 0);
    vector3d direction = script_native_vector(at, v);
    float range_a = script_native_num(at, 2 * v);
    float range_b = script_native_num(at, 2 * v + n);
    // The search takes cosines, not angles: 60 degrees becomes about 0.5. The same value serves as
    // both cone limits.
    float cone = std::cos(script_native_num(at, 2 * v + 2 * n) * degrees_to_radians);
    uint32_t found = manip_find_best(nullptr, position, direction, range_a, range_b, script_min_height,
                                     script_max_height, cone, cone, nullptr, nullptr);
    // A search that finds nothing still pushes its 0, so the script gets one word either way.
    script_stack_push_word(stack, found);
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t>(
        "slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t"),
};

}  // namespace

std::span<const script_core_native> manip_natives() { return all; }
