/*
 * Keeps the attacks prepared for a fighter, the numbers shared with scripts and the state bits
 * that go with them. Entries come into the chain through fill_attack_chain or append_attack, and
 * leave it either freed by clear_attack_chain or moved to a new owner by hand_over_attack_chain.
 * Chain and numbers are used under module_lock, which is recursive because these methods call each
 * other while holding it. The functions at the end find the brain of an entity and pass events on
 * to it when there is one.
 */
#include "ai/core/cpu_combat_inode.h"

#include <algorithm>

#include "ai/core/ai_core.h"
#include "ai/core/ai_framework_nodes.h"
#include "ai/names/state_exit_code.h"
#include "core/math/random.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace {
// The kind whose default attack is the car-shooting one.
constexpr int32_t car_shooting_chain = 2;
// Attack codes are not chain kinds: kind 2 gets the default code 9, and every other kind gets 0.
constexpr int32_t default_attack_code = 0;
constexpr int32_t car_shooting_attack_code = 9;
}  // namespace

bool attack_chain_entry::add_target(const target_hit_info& target) {
  // The zero check spares the lookup; a handle that is not zero can still belong to an entity that
  // is gone.
  if (target.handle == 0 || entity_base_from_handle(target.handle) == nullptr) return false;
  // Compares handles only, so the record added first stays and the list keeps its order of
  // preference.
  for (const target_hit_info& t : targets)
    if (t.handle == target.handle) return false;
  targets.push_back(target);
  return true;
}

// ---- the script numbers ----

float cpu_combat_inode::get_script_number(uint32_t index) const {
  // An index outside the array reads as 0, and set_script_number drops a write to it without
  // notice.
  if (index >= cpu_script_number_count) return 0.0f;
  recursive_lock_guard own(&module_lock);
  return script_numbers[index];
}

void cpu_combat_inode::set_script_number(uint32_t index, float value) {
  if (index >= cpu_script_number_count) return;
  recursive_lock_guard own(&module_lock);
  script_numbers[index] = value;
}

void cpu_combat_inode::add_to_counter_0(int32_t n) {
  recursive_lock_guard own(&module_lock);
  // Reads and writes under a single lock. Going through the getter and setter would release it in
  // between and could lose another thread's addition.
  script_numbers[cpu_script_number::counter_0] += static_cast<float>(n);
}

void cpu_combat_inode::add_to_counter_1(int32_t n) {
  recursive_lock_guard own(&module_lock);
  script_numbers[cpu_script_number::counter_1] += static_cast<float>(n);
}

void cpu_combat_inode::set_move_element(int32_t n) {
  set_script_number(cpu_script_number::move_element, static_cast<float>(n));
}

void cpu_combat_inode::clear_move_element() { set_script_number(cpu_script_number::move_element, 0.0f); }

bool cpu_combat_inode::has_attack_request() const {
  // Strictly above: a cleared request of 0, or one of exactly 0.0001, does not count.
  return get_script_number(cpu_script_number::attack_request) > cpu_script_number::request_threshold;
}

uint32_t cpu_combat_inode::clear_attack_requests() {
  // Both numbers go under one lock, so no reader holding it finds only one of them cleared.
  recursive_lock_guard own(&module_lock);
  script_numbers[cpu_script_number::attack_request] = 0.0f;
  script_numbers[cpu_script_number::chain_clear_request] = 0.0f;
  return NO_EXIT;
}

void cpu_combat_inode::reset_attack_timer(float retry, float variance, bool force) {
  // With retry 2 and variance 0.5, a draw of 0.75 gives 2 + 0.5 x 0.5 = 2.25; the result lies
  // between 1.5 and 2.5.
  const float x = retry + variance * (2.0f * random_float(1.0f) - 1.0f);
  recursive_lock_guard own(&module_lock);
  float& timer = script_numbers[cpu_script_number::attack_timer];
  // Without force the timer can only grow: a timer at 3 stays at 3 when x is 2.25, and force sets
  // it to 2.25.
  if (force || x > timer) timer = x;
}

// ---- the attack chain ----

bool cpu_combat_inode::fill_attack_chain(combat_target_inode* ct, bool reset, int32_t kind, entity_handle target,
                                         bool keep_empty) {
  // Held to the end, so no other thread can add to or take from the chain between the reset, the
  // empty check and the default attack.
  recursive_lock_guard own(&module_lock);
  if (reset) clear_attack_chain();
  entity_handle aim = target;
  // A target that does not resolve is replaced by the module's own. Without a module the aim is 0,
  // and the default attack then gets no candidates.
  if (aim == 0 || entity_base_from_handle(aim) == nullptr) aim = ct != nullptr ? ct->target.handle : 0;
  const target_hit_info record(aim);
  // Written on each call, even when an existing chain is kept; only the default attack of kind 2
  // replaces them.
  script_numbers[10] = 0.1f;
  script_numbers[11] = 2.0f;
  if (attack_chain.empty() && !keep_empty) {
    if (kind == car_shooting_chain) {
      script_numbers[10] = 0.0f;
      script_numbers[11] = 2000.0f;
      append_attack(car_shooting_attack_code, record, -1);
    } else {
      append_attack(default_attack_code, record, -1);
    }
  }
  // False only when the chain is empty and keep_empty forbade the default. An entry without
  // targets still counts.
  return !attack_chain.empty();
}

void cpu_combat_inode::append_attack(int32_t code, const target_hit_info& target, int32_t parameter) {
  auto entry = std::make_unique<attack_chain_entry>();
  entry->code = code;
  entry->parameter = parameter;
  // The answer is not needed: if the target is refused, the entry joins the chain with an empty
  // list.
  entry->add_target(target);
  recursive_lock_guard own(&module_lock);
  attack_chain.push_back(std::move(entry));
}

void cpu_combat_inode::clear_attack_chain() {
  recursive_lock_guard own(&module_lock);
  if (!attack_chain.empty()) {
    attack_chain.clear();
    // Reached only if the chain held something, and after it was emptied, so finish_attack meets
    // an empty chain. While an attack state runs, its end is not reported from here.
    if ((state_word & cpu_combat_state_bits::attack_running) == 0) finish_attack(true);
  }
  state_word &= ~(cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready);
}

bool cpu_combat_inode::has_dodge_chain(float) {
  recursive_lock_guard own(&module_lock);
  // Handing the chain over leaves the ready bits set, so a bit that outlived its chain is dropped
  // here before it is answered.
  if (attack_chain.empty()) state_word &= ~cpu_combat_state_bits::dodge_chain_ready;
  return (state_word & cpu_combat_state_bits::dodge_chain_ready) != 0;
}

bool cpu_combat_inode::has_block_chain(float) {
  recursive_lock_guard own(&module_lock);
  // The same check as for the dodge chain, on the block bit alone.
  if (attack_chain.empty()) state_word &= ~cpu_combat_state_bits::block_chain_ready;
  return (state_word & cpu_combat_state_bits::block_chain_ready) != 0;
}

void cpu_combat_inode::hand_over_attack_chain(attack_chain_list& out) {
  recursive_lock_guard own(&module_lock);
  for (auto& entry : attack_chain) out.push_back(std::move(entry));
  // Moving left null pointers behind, which go here. Calling clear_attack_chain instead could
  // report the attack as finished just as its entries are handed on.
  attack_chain.clear();
}

bool cpu_combat_inode::attack_chain_empty() const {
  recursive_lock_guard own(&module_lock);
  return attack_chain.empty();
}

void cpu_combat_inode::begin_attack() {
  // TODO(ai): callback 18 with the combat-target module's target and the
  // script number array.
}

void cpu_combat_inode::finish_attack(bool) {
  // TODO(ai): callback 19 with the target, 1.0 or 0.0 and the number array.
}

void cpu_combat_inode::set_recovery_time(float time, float variance, bool flag) {
  // Time 1 with variance 0.5 gives a pause between 0.5 and 1.5.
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
  // A target without a brain is no error; the event is simply dropped.
  if (cpu_combat_inode* brain = cpu_combat_inode_of(target)) brain->on_incoming_attack(attacker, move, count);
}

void cpu_combat_inode::notify_attack_released(entity_base* target, actor* attacker, int32_t value) {
  if (cpu_combat_inode* brain = cpu_combat_inode_of(target)) brain->on_attack_released(attacker, value);
}

cpu_combat_inode* ai_cpu_combat_of(const ai_core* core) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(ai_inode_cpu_combat);
  // The module kind alone does not prove the class, so it is checked before the cast; another
  // class gives null.
  return m != nullptr && m->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(m) : nullptr;
}

cpu_combat_inode* cpu_combat_inode_of(entity_base* e) { return ai_cpu_combat_of(ai_core_of(e)); }
