#include "natives/collision/sight_natives.h"

#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t v = script_vector3d_bytes;

using namespace local_collision;

// Sight is blocked by what blocks both the AI's sight and beams, never by a
// capsule (a character does not hide what stands behind it).
constinit const entfilter<entfilter_AND<
    entfilter_AND<entfilter_AND<entfilter_NO_CAPSULES, entfilter_BLOCKS_AI_LOS>, entfilter_BLOCKS_BEAMS>,
    entfilter_LINESEG_TEST>>
    sight_filter;

// (from, to): 1.0 when the line meets nothing. A start outside every
// district has no world loaded around it to see through: 0.0, untested.
void los_check(script_stack* stack, const uint8_t* at) {
  const vector3d from = script_native_vector(at, 0);
  if (find_district_for_point(from, nullptr) == nullptr) {
    script_native_push_bool(stack, false);
    return;
  }
  line_info line(from, script_native_vector(at, v));
  line.clear_collision();
  const bool hit = line.check_collision(&sight_filter, shared_static_filter(shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  script_native_push_bool(stack, !hit);
}

const script_core_native all[] = {
    script_argument_entry<2 * v, los_check>({0, 665, "slf__los_check__vector3d__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> sight_natives() { return all; }
