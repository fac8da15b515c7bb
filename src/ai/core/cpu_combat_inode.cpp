#include "ai/core/cpu_combat_inode.h"

#include "ai/core/ai_core.h"
#include "core/math/random.h"
#include "entity/actor/actor.h"

void cpu_combat_inode::begin_attack() {
  // TODO(ai): callback 18 with the combat-target module's target and the
  // script number array.
}

void cpu_combat_inode::finish_attack(bool) {
  // TODO(ai): callback 19 with the target, 1.0 or 0.0 and the number array.
}

void cpu_combat_inode::set_recovery_time(float time, float variance, bool flag) {
  recovery_time = time + variance * random_range(-1.0f, 1.0f);
  // TODO(ai): what the brain does with the flag.
  recovery_flag = flag;
}

void cpu_combat_inode::set_last_attack_blocked(bool on) {
  if (on)
    state_word |= cpu_combat_state_bits::last_attack_blocked;
  else
    state_word &= ~cpu_combat_state_bits::last_attack_blocked;
}

void cpu_combat_inode::on_incoming_attack(actor*, const combo_move_data*, int32_t) {
  // TODO(ai): the incoming-attack list and the defence plan.
}

void cpu_combat_inode::on_attack_released(actor*, int32_t) {
  // TODO(ai): the brain's reaction to its release.
}

bool cpu_combat_inode::try_dodge(actor*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t) {
  // TODO(ai): the dodge decision; until the brain decides, it never dodges.
  return false;
}

bool cpu_combat_inode::try_block(actor*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t, int32_t) {
  // TODO(ai): the block decision; until the brain decides, it never blocks.
  return false;
}

void cpu_combat_inode::on_hit_received(actor*, const combo_move_data*, int32_t, int32_t, int32_t, int32_t) {
  // TODO(ai): the hit callback with the move's "dodge_type", "block_type"
  // and "script_move_id".
}

void cpu_combat_inode::adjust_strength_test(const combo_move_data*, const std::vector<entity_handle>&,
                                            float[strength_test_setting_count]) {
  // TODO(ai): the brain's own settings; until then the move's stand.
}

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
