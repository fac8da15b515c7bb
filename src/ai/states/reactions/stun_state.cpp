/*
 * Plays a stun on top of the idle base. Entry lets go of a held rope and takes the actor off the
 * combat movement pie; each frame then runs the base first, stops locomotion and checks whether
 * layer 0 has left the stun category. The category is resolved through one overridable method.
 */
#include "ai/states/reactions/stun_state.h"

#include "ai/behaviours/rappel/rappel_rope.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "core/locks/recursive_lock.h"
#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t rappel_module_kind = 25;
}  // namespace

void reaction_drop_rope(ai_core* core) {
  ai_rappel_inode* m = core != nullptr ? as_rappel_module(core->get_inode(rappel_module_kind)) : nullptr;
  if (m != nullptr) m->drop_rope(3.0f, 1.0f);
}

void stun_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                          uint32_t arg) {
  reaction_drop_rope(m != nullptr ? m->get_ai_core() : nullptr);
  biped_idle_state::activate(m, n, previous, arg);
  // The combat module is optional. Its state word carries other bits too, so one bit is masked out
  // under the module's lock.
  if (cpu_combat_inode* cpu = ai_cpu_combat_of(get_ai_core())) {
    recursive_lock_guard own(&cpu->module_lock);
    cpu->state_word &= ~cpu_combat_state_bits::pie_movement;
  }
}

uint32_t stun_state::frame_advance(float dt) {
  // A base exit returns before locomotion is touched, so a death code beats the animation's end in
  // the same frame.
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  ai_core* core = get_ai_core();
  if (core != nullptr) core->stop_locomotion();
  const als_inode* als = ai_core_als_of(core);
  string_hash category;
  get_als_category(&category);
  // The ignore-time flag: only leaving the category ends the stun.
  if (als != nullptr && als->layer_leaving_state(category, 0, false, true)) return EXIT_WITH_SUCCESS;
  return NO_EXIT;
}

string_hash* stun_state::get_als_category(string_hash* out) const {
  return als_category_or(out, mash_name_hash("Stunned"));
}
