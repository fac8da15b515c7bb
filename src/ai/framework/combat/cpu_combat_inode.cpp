#include "ai/framework/combat/cpu_combat_inode.h"

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"

void cpu_combat_inode::set_recovery_time(float time, float variance, bool flag) {
  recovery_time = time + variance * random_range(-1.0f, 1.0f);
  // TODO(ai): what the brain does with the flag is not known; it is kept.
  recovery_flag = flag;
}

void cpu_combat_inode::set_last_attack_blocked(bool on) {
  if (on)
    state_word |= cpu_combat_state_bits::last_attack_blocked;
  else
    state_word &= ~cpu_combat_state_bits::last_attack_blocked;
}

// Called by the attacker's side, which holds no brain's lock: the victim's
// brain takes only its own.
void cpu_combat_inode::notify_incoming_attack(entity_base* target, actor* attacker, const combo_move_data* move,
                                              int32_t count) {
  if (cpu_combat_inode* brain = cpu_combat_inode_of(target)) brain->on_incoming_attack(attacker, move, count);
}

void cpu_combat_inode::notify_attack_released(entity_base* target, actor* attacker, int32_t value) {
  if (cpu_combat_inode* brain = cpu_combat_inode_of(target)) brain->on_attack_released(attacker, value);
}

cpu_combat_inode* ai_cpu_combat_of(const ai_core* core) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(ai_inode_cpu_combat);
  return m != nullptr && m->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(m) : nullptr;
}

cpu_combat_inode* cpu_combat_inode_of(entity_base* e) { return ai_cpu_combat_of(ai_core_of(e)); }
