/*
 * Forces an AI actor into or out of a car through the car module of its AI core. Both natives find
 * the module from the entity in the first slot and push one boolean, false when there is no
 * module.
 */
#include "natives/city/vehicles/car_natives.h"

#include <cstdint>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

ai_car_inode* car_module_at(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr ? ai_car_of(ai_core_of(e)) : nullptr;
}

void force_enter(script_stack* s, const uint8_t* at) {
  ai_car_inode* m = car_module_at(at);
  const float seat = script_native_num(at, 2 * n);
  // The range is tested before the cast, since converting a negative, NaN or too large float to
  // unsigned is undefined. 2.7 gives seat 2, while -1 and 6 give no_seat.
  const uint32_t wanted = seat >= 0.0f && seat < 6.0f ? static_cast<uint32_t>(seat) : ai_car_inode::no_seat;
  const bool done = m != nullptr && ai_force_enter_car(m, script_native_word(at, n), wanted,
                                                       script_native_num(at, 3 * n) != 0.0f);
  script_native_push_bool(s, done);
}

// The null test comes first, so the module function is not called without a module.
void force_exit(script_stack* s, const uint8_t* at) {
  ai_car_inode* m = car_module_at(at);
  script_native_push_bool(s, m != nullptr && ai_force_exit_car(m, script_native_num(at, n) != 0.0f));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Byte counts include the entity's own slot: entering takes entity, car, seat and a flag, hence 4
// * n.
const script_core_native all[] = {
    entry<4 * n, force_enter>({6, 521, "slf__entity__force_ai_enter_car__entity__num__num__t"}),
    entry<2 * n, force_exit>({6, 80, "slf__entity__force_ai_exit_car__num__t"}),
};

}  // namespace

std::span<const script_core_native> car_natives() { return all; }
