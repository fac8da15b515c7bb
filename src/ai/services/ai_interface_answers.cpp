/*
 * Connects the entity interfaces to the AI: local functions find an entity's core and pass the
 * question or request on to it, and ai_interface_answers writes them into the table it is given,
 * leaving that table's other entries as they were.
 */
#include "ai/services/ai_interface_answers.h"

#include "ai/combat/hits/attack_hit.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"

namespace {

void play_voice_line(entity_base* owner, uint32_t line) {
  if (ai_core* core = ai_core_of(owner)) core->play_voice_line(line);
}

bool flag_set(entity_base* owner, uint32_t flag) {
  ai_flag_set* flags = ai_core_basic_flags(ai_core_of(owner));
  // A missing flag set reads the same as a cleared flag.
  return flags != nullptr && flags->get(static_cast<int32_t>(flag));
}

// The state the base layer of the AI's animation logic shows.
bool animation_in_state(entity_base* owner, uint32_t state_name) {
  damage_animation_state state;
  return ai_damage_animation_state(owner, &state) && state.name == state_name;
}

}  // namespace

void ai_interface_answers(interfaces_ai_services& d) {
  d.ai_play_voice_line = play_voice_line;
  d.ai_flag_set = flag_set;
  d.ai_animation_in_state = animation_in_state;
}
