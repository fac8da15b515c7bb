#include "natives/collision/launch_natives.h"

#include <algorithm>

#include "core/math/vector3d.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The gravity multiplier of the thrown body: an actor's physical interface
// carries its own; anything else (a dead handle, a prop) falls at 1.
float gravity_multiplier(uint32_t handle) {
  const entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr || !e->is_actor() || !interface_table_has_physical(e)) return 1.0f;
  return static_cast<const physical_interface*>(entity_get_interface(e, interface_type_physical))->get_gravity();
}

// (from, to, extra apex height, entity). The apex sits `extra` above the
// higher end; a negative extra that sinks it below an end lifts it one unit
// above that end instead. The arc falls at twice the body's gravity, and a
// gravity of zero or below has no arc: the zero vector.
void calc_launch(script_stack* stack, const uint8_t* at) {
  const vector3d from = script_native_vector(at, 0);
  const vector3d to = script_native_vector(at, v);
  const float extra = script_native_num(at, 2 * v);
  const float s = gravity_multiplier(script_native_word(at, 2 * v + n));
  float apex = std::max(from.y, to.y) + extra;
  if (from.y > apex) apex = from.y + 1.0f;
  if (to.y > apex) apex = to.y + 1.0f;
  vector3d out;
  calc_launch_vector(out, from, to, apex, s * 2.0f);
  script_native_push_vector(stack, out);
}

const script_core_native all[] = {
    script_argument_entry<2 * v + 2 * n, calc_launch>(
        {0, 213, "slf__calc_launch_vector__vector3d__vector3d__num__entity__t"}),
};

}  // namespace

std::span<const script_core_native> launch_natives() { return all; }
