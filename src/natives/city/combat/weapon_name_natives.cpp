/*
 * Walks an actor's weapon lists and appends one script string per entry to the array the script
 * passed in. Nothing is returned and the array is not emptied first, so elements already in it
 * stay.
 */
#include "natives/city/combat/weapon_name_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_weapon_entry.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// (entity, array).
void get_weapon_names(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  auto* array = script_native_array(s, at, n);
  // All three are checked before anything is appended, so a bad argument leaves the array as it
  // was.
  if (e == nullptr || !e->is_actor() || array == nullptr) return;
  ai_weapon_inode* weapons = ai_weapon_inode_of(ai_core_of(e));
  if (weapons == nullptr) return;
  for (uint32_t hand = 0; hand < ai_weapon_hand_count; ++hand)
    for (uint32_t category = 0; category < ai_weapon_category_count; ++category) {
      const ai_weapon_entry_vector& list = weapons->list(hand, category);
      for (uint32_t i = 0; i < list.count; ++i) {
        // A separate string for each weapon, made on the calling thread.
        char* text = vm_thread_make_string(s->owner, "");
        // The element is the pointer itself, hence its address and its size. A string that could
        // not be made is skipped, leaving the array shorter than the weapon count.
        if (text != nullptr) script_array_append(s->owner, array, &text, sizeof text);
      }
    }
}

const script_core_native all[] = {
    script_argument_entry<2 * n, get_weapon_names>({6, 429, "slf__entity__get_weapon_names__dynamic_array__t"}),
};

}  // namespace

std::span<const script_core_native> weapon_name_natives() { return all; }
