/*
 * Holds two script functions for the look of the world: one swaps the environment of a box in a
 * loaded region, the other sets the wetness shared by the effect shaders. Both check their input
 * before changing anything and push no answer, so a script cannot tell a refused call from one
 * that worked.
 */
#include "natives/city/environment_box_natives.h"

#include <cmath>

#include "core/debug/debug.h"
#include "render/materials/environment_boxes.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "render/world_data/city_data.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The arguments are the hash of the region name at 0, the hash of the box name at n and the file
// name string at 2 * n.
void change_env_file(script_stack* stack, const uint8_t* at) {
  region_table* table = world_region_table();
  if (table == nullptr) return;
  const uint32_t region_hash = script_native_word(at, 0);
  region* r = region_table_find(table, region_hash);
  if (r == nullptr) {
    debug_printf("change_environment_box_env_file: no region 0x%08x\n", region_hash);
    return;
  }
  // A region that is known but not loaded is passed over silently, unlike an unknown one, which is
  // reported.
  if (!r->is_loaded() || r->environment_boxes == nullptr) return;
  change_environment_box_env_file(static_cast<environment_box_set*>(r->environment_boxes), script_native_word(at, n),
                                  script_native_str(stack, at, 2 * n));
}

// The wet look of the streets the effect shaders read (semantic 79). A value
// that is not a number would reach every wet surface's shader, so it is
// refused and the last good value kept.
void set_wetness(script_stack*, const uint8_t* at) {
  const float wetness = script_native_num(at, 0);
  if (!std::isfinite(wetness)) {
    debug_printf("set_dunvar_wetness: %g is not a wetness; it stays %g\n", static_cast<double>(wetness),
                 static_cast<double>(fx_wetness()));
    return;
  }
  // Finite values are passed on without a clamp, negative ones and those above 1 included.
  set_fx_wetness(wetness);
}

constexpr script_core_native all[] = {
    entry<3 * n, change_env_file>({0, 655, "slf__change_environment_box_env_file__uint__uint__str__t"}),
    entry<n, set_wetness>({0, 897, "slf__set_dunvar_wetness__num__t"}),
};

}  // namespace

std::span<const script_core_native> environment_box_natives() { return all; }
