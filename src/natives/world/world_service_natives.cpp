#include "natives/world/world_service_natives.h"

#include <cstdio>
#include <cstring>

#include "ai/civilian/wander/wander_module.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "core/debug/debug.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

void same_surface_as_hero(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, dvx_is_same_surface_as_hero(script_native_vector(at, 0)));
}
void same_surface(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, dvx_is_same_surface(script_native_vector(at, 0), script_native_vector(at, v)));
}

// A street pedestrian may look at what it notices only while its wander
// module allows it; anything without one is left alone.
void ped_look_at(script_stack*, const uint8_t* at) {
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  if (object == nullptr || !object->is_actor()) return;
  ai_core* core = static_cast<actor*>(object)->get_ai_core();
  ai_wander_inode* wander = core != nullptr ? find_wander_module(core) : nullptr;
  if (wander == nullptr) return;
  if (script_native_flag(script_native_num(at, n)))
    wander->set_bits(wander_flag::LOOK_AT_ALLOWED);
  else
    wander->clear_bits(wander_flag::LOOK_AT_ALLOWED);
}

constexpr uint32_t max_variant_number = 100000;

// (name, prefix, highest): the highest n from that number down to 1 whose
// "<prefix><n>" the name contains, cut to 63 characters; 0 when none.
void variant_part_name(script_stack* s, const uint8_t* at) {
  const char* name = script_native_str(s, at, 0);
  const char* prefix = script_native_str(s, at, n);
  const float highest = script_native_num(at, 2 * n);
  uint32_t found = 0;
  if (name != nullptr && highest >= 1.0f) {
    // Variant parts are numbered in ones and tens; a number past any that
    // a name could hold would only keep the script's frame busy.
    uint32_t from = max_variant_number;
    if (highest < static_cast<float>(max_variant_number))
      from = static_cast<uint32_t>(highest);
    else
      debug_printf("find_variant_part_name: %g is past the highest part number searched, %u\n",
                   static_cast<double>(highest), max_variant_number);
    char part[64];
    for (uint32_t i = from; i >= 1 && found == 0; --i) {
      std::snprintf(part, sizeof part, "%s%u", prefix != nullptr ? prefix : "", i);
      if (std::strstr(name, part) != nullptr) found = i;
    }
  }
  script_stack_push_num(s, static_cast<float>(found));
}

constexpr script_core_native all[] = {
    entry<v, same_surface_as_hero>({0, 144, "slf__dvx_is_same_surface_as_hero__vector3d__t"}),
    entry<2 * v, same_surface>({0, 379, "slf__dvx_is_same_surface__vector3d__vector3d__t"}),
    entry<2 * n, ped_look_at>({0, 755, "slf__ped_enable_look_at__entity__num__t"}),
    entry<3 * n, variant_part_name>({0, 65, "slf__find_variant_part_name__str__str__num__t"}),
};

}  // namespace

std::span<const script_core_native> world_service_natives() { return all; }
