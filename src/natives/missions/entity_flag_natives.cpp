#include "natives/missions/entity_flag_natives.h"

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// set_damage_locked locks at this value and below.
constexpr float damage_lock_limit = 0.5f;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

void set_bit(const uint8_t* at, uint32_t bit, bool on) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !e->is_entity()) return;
  e->flags2 = on ? (e->flags2 | bit) : (e->flags2 & ~bit);
}

// The attack form shares the rule; each name has a body type of its own.
template <int>
void set_damage_locked(script_stack*, const uint8_t* at) {
  set_bit(at, entity_base::flags2_damage_locked, script_native_num(at, n) <= damage_lock_limit);
}

// 0 clears the entity out of the AI's sight tests; anything else puts it back.
void set_ai_los_block(script_stack*, const uint8_t* at) {
  set_bit(at, entity_base::flags2_ai_sight_clear, script_native_num(at, n) == 0.0f);
}

constexpr script_core_native all[] = {
    entry<2 * n, set_damage_locked<0>>({6, 174, "slf__entity__set_damage_locked__num__t"}),
    entry<2 * n, set_damage_locked<1>>({6, 231, "slf__entity__set_attack_damage_locked__num__t"}),
    entry<2 * n, set_ai_los_block>({6, 176, "slf__entity__set_ai_los_block__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_flag_natives() { return all; }
