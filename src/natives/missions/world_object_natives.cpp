/*
 * Binds four script functions to services reached through natives_game() and keeps no state of its
 * own. Each table entry joins a name to a body and to the bytes of arguments that body takes.
 */
#include "natives/missions/world_object_natives.h"

#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "natives/natives_game.h"

namespace {

// The maker is a template argument, so one body serves three table entries. A word is pushed even
// when nothing was made, so the script's stack keeps its shape.
template <entity_base* (*natives_game_services::*maker)()>
void create(script_stack* s, const uint8_t*) {
  entity_base* made = (natives_game().*maker)();
  script_stack_push_word(s, made != nullptr ? made->handle : 0);
}

// Pushes no result.
void swap_hero_costume(script_stack* stack, const uint8_t* at) {
  natives_game().swap_hero_costume(script_native_str(stack, at, 0),
                                   script_native_flag(script_native_num(at, script_slot_bytes)));
}

const script_core_native all[] = {
    script_argument_entry<0, create<&natives_game_services::create_beam>>({0, 12, "slf__create_beam__t"}),
    script_argument_entry<0, create<&natives_game_services::create_polytube>>(
        {0, 131, "slf__create_polytube__t"}),
    script_argument_entry<0, create<&natives_game_services::create_web_wall>>(
        {0, 237, "slf__create_web_wall__t"}),
    script_argument_entry<2 * script_slot_bytes, swap_hero_costume>({0, 826, "slf__swap_hero_costume__str__num__t"}),
};

}  // namespace

std::span<const script_core_native> world_object_natives() { return all; }
