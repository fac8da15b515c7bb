/*
 * Gives scripts one native without arguments, which calls request_update on the shared
 * quest_progression and pushes nothing, so the script gets no answer to wait on.
 */
#include "natives/globals/city_life_message_natives.h"

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/quests/quest_progression.h"

namespace {

void update_progression(script_stack*, const uint8_t*) { quest_progression::instance().request_update(); }

constexpr script_core_native all[] = {
    script_argument_entry<0, update_progression>({0, 718, "slf__update_progression__t"}),
};

}  // namespace

std::span<const script_core_native> city_life_message_natives() { return all; }
