// The combat brain's attack chain, its translation to the numbers the
// scripts see, the defence decisions, the hit log and the attacks coming at
// the fighter.

#include <cmath>
#include <cstring>

#include "ai/combat/brain/cpu_combat_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/services/ai_script_services.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "script/vm/instances/script_ref_table.h"

using namespace combat_detail;

namespace {

// A script may answer longer chains; only this many values are read.
constexpr uint32_t max_script_chain_values = 25;

// Parameters are looked up by the hash of their name, so a misspelt name is not caught at build
// time and simply yields the default passed with it.
uint32_t brain_param(const char* name) { return compute_string_hash(name); }

// Script arrays hold 32-bit words, so the float's bit pattern is copied, not its value converted:
// 1.0f goes in as 0x3F800000.
void push_float(combat_array_holder* h, float v) {
  uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  array_push_word(h, w);
}

bool alive(const actor* a) { return a != nullptr && a->is_alive(); }

// Scripts receive -1 where there is no move, here and in the two type helpers below.
float move_id_of(const combo_move_data* m) { return m != nullptr ? m->get_script_move_id() : -1.0f; }
// The same -1 serves as the default of the lookup, so a script cannot tell a missing move from a
// move that names no dodge type.
float dodge_type_of(const combo_move_data* m) {
  return m != nullptr ? static_cast<float>(m->params().get_int(brain_param("dodge_type"), -1, nullptr)) : -1.0f;
}
float block_type_of(const combo_move_data* m) {
  return m != nullptr ? static_cast<float>(m->params().get_int(brain_param("block_type"), -1, nullptr)) : -1.0f;
}

// The state the running base machine is in, or null.
enhanced_state* current_base_state(ai_core* core) {
  return core != nullptr && core->base_machine != nullptr ? core->base_machine->get_current_state() : nullptr;
}

// The slim actor module of the actor (its basic module while it is a slim
// actor), or null.
ai_basic_inode* slim_actor_module(actor* self) {
  if (self == nullptr || !ai_is_slim_actor(self)) return nullptr;
  return ai_get_basic_inode(ai_core_of(self));
}

}  // namespace

// Zero stands for no entity, which lets callers pass a null attacker straight through to a script
// call.
entity_handle cpu_combat_handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0u; }

// A recorded attack holds as long as its attacker still exists and is still playing the very move
// that was recorded; moves are compared by address.
bool cpu_combat_incoming_still_valid(const cpu_incoming_attack& r) {
  entity_base* attacker = resolve(r.attacker);
  if (attacker == nullptr) return false;
  als_inode* als = attacker->is_actor() ? als_of_core(ai_core_of(attacker)) : nullptr;
  // The recorded pointer is a fallback for an attacker that is no actor or has no such node now,
  // and is reached only after the attacker's handle has resolved.
  if (als == nullptr) als = r.attacker_als;
  return als != nullptr && combo_move_data_of(als->get_combo_move_data(0)) == r.move;
}

// ---- codes and script numbers ---------------------------------------------------------------------

int32_t attack_code_from_script_number(float number, bool allow_pushed_block_moves, int32_t* parameter) {
  // Written first so that each early return leaves -1; only the parameterised case replaces it.
  if (parameter != nullptr) *parameter = -1;
  // Anything that is no whole i32 after truncation stands for no code.
  if (!std::isfinite(number) || number >= 2147483648.0f || number < -2147483648.0f) return attack_code_none;
  // Truncates toward zero, so 4.9 becomes 4 and -0.5 becomes 0. The range check above has to come
  // first, since converting a float that does not fit is undefined.
  const int32_t n = static_cast<int32_t>(number);
  // Indexed by script number: 7 gives code 5 and 11 gives code 8. It must stay the inverse of the
  // table in script_number_from_attack_code, because fill_attack_chain compares chains by their
  // script numbers.
  static constexpr int32_t table[19] = {0, 1, 2, 3, 4, 9, 10, 5, 11, 12, 13, 8, 14, 15, 16, 17, 18, 19, 20};
  if (n >= 0 && n <= 18) return table[n];
  // The end code stops the reading of a chain in fill_attack_chain, whereas the none code passes
  // over a single value.
  if (n == 19) return attack_code_end;
  if (n == 20) return attack_code_none;
  if (n == 21) return allow_pushed_block_moves ? attack_code::pushed_block_move : attack_code_none;
  // Numbers from 22 up carry their parameter in themselves: 25 is the parameterised code with
  // parameter 3.
  if (n >= 22) {
    if (parameter != nullptr) *parameter = n - 22;
    return attack_code::parameterised;
  }
  return attack_code_none;
}

// The reverse direction, used to show the script the current chain. Parameter 3 of the
// parameterised code becomes 25, and a code without a number becomes -1, which reads back as no
// code.
int32_t script_number_from_attack_code(int32_t code, int32_t parameter) {
  // Codes 6 and 7 become 20 and 21. These do not simply read back: 20 is taken as no code, and 21
  // is accepted only when pushed block moves are allowed.
  static constexpr int32_t table[21] = {0, 1, 2, 3, 4, 7, 20, 21, 11, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18};
  if (code >= 0 && code <= 20) return table[code];
  if (code == attack_code::parameterised) return parameter + 22;
  return -1;
}

// ---- the chain -----------------------------------------------------------------------------------

bool attack_chain_entry::add_target(const target_hit_info& target) {
  // A target that no longer exists, or whose handle is already listed, leaves the list unchanged
  // and answers false.
  if (resolve(target.handle) == nullptr) return false;
  for (const target_hit_info& t : targets)
    if (t.handle == target.handle) return false;
  targets.push_back(target);
  return true;
}

// The chain owns the new entry. The result of add_target is not looked at, so an attack whose
// target is gone is still queued, with an empty target list. The lock is recursive because callers
// such as fill_attack_chain already hold it.
void cpu_combat_inode::append_attack(int32_t code, const target_hit_info& target, int32_t parameter) {
  recursive_lock_guard own(&module_lock);
  auto* e = new attack_chain_entry();
  e->code = code;
  e->parameter = parameter;
  e->add_target(target);
  attack_chain.push_back(e);
}

void cpu_combat_inode::clear_attack_chain() {
  recursive_lock_guard own(&module_lock);
  if (!attack_chain.empty()) {
    for (attack_chain_entry* e : attack_chain) delete e;
    attack_chain.clear();
    // The list is already empty here, so the script run by finish_attack cannot meet a deleted
    // entry. While an attack is running the script is not told from this place.
    if ((state_word & cpu_combat_state_bits::attack_running) == 0) finish_attack(true);
  }
  // Cleared even when the chain was empty already, since a ready bit has no meaning without a
  // chain behind it.
  state_word &= ~(cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready);
}

// Hands the entries over together with the duty to delete them. The ready bits are left alone;
// has_dodge_chain and has_block_chain drop them when next asked, because the chain is then empty.
std::vector<attack_chain_entry*> cpu_combat_inode::take_chain() {
  recursive_lock_guard own(&module_lock);
  std::vector<attack_chain_entry*> out;
  attack_chain.swap(out);
  return out;
}

// Asking also repairs the state: a ready bit that outlived its chain is cleared before the answer
// is given. The argument has no effect.
bool cpu_combat_inode::has_dodge_chain(float) {
  recursive_lock_guard own(&module_lock);
  if (attack_chain.empty()) state_word &= ~cpu_combat_state_bits::dodge_chain_ready;
  return (state_word & cpu_combat_state_bits::dodge_chain_ready) != 0;
}

bool cpu_combat_inode::has_block_chain(float) {
  recursive_lock_guard own(&module_lock);
  if (attack_chain.empty()) state_word &= ~cpu_combat_state_bits::block_chain_ready;
  return (state_word & cpu_combat_state_bits::block_chain_ready) != 0;
}

// Lets the script edit the chain: the current entries go out as numbers, the script changes that
// array, and the chain is brought into line with the result. An empty outcome is replaced by one
// default attack unless keep_empty is set.
bool cpu_combat_inode::fill_attack_chain(combat_target_inode* ct, bool reset, int32_t kind, entity_handle target,
                                         bool keep_empty) {
  recursive_lock_guard own(&module_lock);
  if (reset) rebind();
  info_node* weapon = cpu_combat_weapon_of(get_owner());
  // The requested target is used if it still exists, then the target of the combat target node,
  // then none.
  entity_handle aim = resolve(target) != nullptr ? target : (ct != nullptr ? cpu_combat_ct_target(ct) : 0u);
  const target_hit_info record(aim);
  refresh_script_data(ct, weapon);
  set_cpu_script_element(script_data, cpu_script_number::chain_value_a, 0.1f);
  set_cpu_script_element(script_data, cpu_script_number::chain_value_b, 2.0f);

  const uint32_t callback = cpu_combat_callback::fill_attack_chain + static_cast<uint32_t>(kind);
  // Kinds 0 to 7 each have their own callback, laid out one after another from the base. For a
  // kind outside that range the sum above is discarded and the count value is passed instead.
  cpu_combat_call call(this, kind >= 0 && kind <= 7 ? callback : cpu_combat_callback::count);
  if (call) {
    combat_array_holder* wanted = make_array_holder();
    for (const attack_chain_entry* e : attack_chain)
      push_float(wanted, static_cast<float>(script_number_from_attack_code(e->code, e->parameter)));
    call.entity(aim).array(script_data).array(wanted).run();

    // Entries at the front that the script left alone are kept as objects, and with them their
    // target lists. If the chain reads 0, 7, 11 and the script leaves 0, 7, 12, two entries stay,
    // the third is deleted and one new entry is added.
    const uint32_t n = array_count(wanted);
    size_t prefix = 0;
    while (prefix < attack_chain.size() && prefix < n &&
           cpu_script_element(wanted, static_cast<uint32_t>(prefix)) ==
               static_cast<float>(script_number_from_attack_code(attack_chain[prefix]->code,
                                                                 attack_chain[prefix]->parameter)))
      ++prefix;
    // The chain holds plain pointers, so the dropped entries must be deleted before resize forgets
    // them.
    for (size_t i = prefix; i < attack_chain.size(); ++i) delete attack_chain[i];
    attack_chain.resize(prefix);

    const bool pushed = params().get_int(brain_param("allow_pushed_block_moves"), 0, nullptr) != 0;
    // The limit counts the values read after the kept front, including those passed over as no
    // code. With three entries kept, positions 3 to 27 can be read.
    for (uint32_t i = static_cast<uint32_t>(prefix), read = 0; i < n && read < max_script_chain_values; ++i, ++read) {
      int32_t parameter = -1;
      const int32_t code = attack_code_from_script_number(cpu_script_element(wanted, i), pushed, &parameter);
      if (code == attack_code_end) break;
      if (code == attack_code_none) continue;
      append_attack(code, record, parameter);
    }
    free_array_holder(wanted);
  }

  // The two chain values are written again here because the default attack needs its own, and
  // those for shooting from a car differ from the rest.
  if (attack_chain.empty() && !keep_empty) {
    const bool car_shooting = kind == attack_chain_kind::car_shooting;
    set_cpu_script_element(script_data, cpu_script_number::chain_value_a, car_shooting ? 0.0f : 0.1f);
    set_cpu_script_element(script_data, cpu_script_number::chain_value_b, car_shooting ? 2000.0f : 2.0f);
    append_attack(car_shooting ? attack_code::car_shooting_default : attack_code::default_attack, record, -1);
  }
  // False is possible only with keep_empty, since the default attack above otherwise fills the
  // chain.
  return !attack_chain.empty();
}

void cpu_combat_inode::update_target_lists(const attack_chain_entry* entry, combat_array_holder* a,
                                           combat_array_holder* b) {
  recursive_lock_guard own(&module_lock);
  // The script data is brought up to date before the call, so the script decides on the present
  // target and weapon. A null entry is sent as number -1.
  refresh_script_data(ai_combat_target_of(get_owner()), cpu_combat_weapon_of(get_owner()));
  const float code = entry != nullptr ? static_cast<float>(script_number_from_attack_code(entry->code, entry->parameter))
                                      : -1.0f;
  cpu_combat_call(this, cpu_combat_callback::update_target_lists).array(script_data).number(code).array(a).array(b).run();
}

// The settings are both input and output. Without a callback they stay as the caller set them.
void cpu_combat_inode::adjust_strength_test(const combo_move_data* move, const std::vector<entity_handle>& targets,
                                            float settings[strength_test_setting_count]) {
  recursive_lock_guard own(&module_lock);
  cpu_combat_call call(this, cpu_combat_callback::adjust_strength_test_values);
  if (!call) return;
  combat_array_holder* entities = make_array_holder();
  combat_array_holder* numbers = make_array_holder();
  // Handles go in as raw words, unlike the settings, which are stored as float bit patterns.
  for (entity_handle h : targets) array_push_word(entities, h);
  for (uint32_t i = 0; i < strength_test_setting_count; ++i) push_float(numbers, settings[i]);
  call.number(move_id_of(move)).array(entities).array(numbers).run();
  const uint32_t n = array_count(numbers);
  // Reads no further than the array the script left, so a shortened answer keeps the caller's
  // values for the remaining settings.
  for (uint32_t i = 0; i < strength_test_setting_count && i < n; ++i) settings[i] = cpu_script_element(numbers, i);
  free_array_holder(entities);
  free_array_holder(numbers);
}

void cpu_combat_inode::begin_attack() {
  recursive_lock_guard own(&module_lock);
  combat_target_inode* ct = ai_combat_target_of(get_owner());
  cpu_combat_call call(this, cpu_combat_callback::begin_attack);
  // Leaving before the refresh spares that work when no script listens.
  if (!call) return;
  refresh_script_data(ct, cpu_combat_weapon_of(get_owner()));
  call.entity(cpu_combat_ct_target(ct)).array(script_data).run();
}

void cpu_combat_inode::finish_attack(bool completed) {
  recursive_lock_guard own(&module_lock);
  combat_target_inode* ct = ai_combat_target_of(get_owner());
  cpu_combat_call call(this, cpu_combat_callback::finish_attack);
  if (!call) return;
  refresh_script_data(ct, cpu_combat_weapon_of(get_owner()));
  // The script learns how the attack ended as 1 for completed and 0 for not. The call from
  // clear_attack_chain reports completed.
  call.entity(cpu_combat_ct_target(ct)).number(completed ? 1.0f : 0.0f).array(script_data).run();
}

// ---- defence -------------------------------------------------------------------------------------

bool cpu_combat_inode::ask_defence_script(uint32_t callback, actor* attacker, int32_t number,
                                          const combo_move_data* move) {
  cpu_combat_call call(this, callback);
  // With no callback to ask, the answer is yes, so the checks made by allow_dodge and
  // allow_counter_attack then decide alone.
  if (!call) return true;
  refresh_script_data(ai_combat_target_of(get_owner()), cpu_combat_weapon_of(get_owner()));
  set_cpu_script_element(script_data, cpu_script_number::incoming_flagged, move_flag(move, 1, 29) ? 1.0f : 0.0f);
  // TODO(combat): how an attack source without a move answers its own
  // dodge and block types is not known; only moves reach the brain.
  float result = 0.0f;
  call.entity(cpu_combat_handle_of(attacker))
      .number(static_cast<float>(number))
      .number(move_id_of(move))
      .number(dodge_type_of(move))
      .number(block_type_of(move))
      .array(script_data)
      .run_for_number(&result);
  // Exactly one half is no.
  return result > 0.5f;
}

// Runs the cheap refusals first and asks the script last, so a script's yes cannot override a dead
// fighter, a disabled parameter or an unwilling state.
bool cpu_combat_inode::allow_dodge(actor* attacker, int32_t number, const combo_move_data* move) {
  recursive_lock_guard own(&module_lock);
  // During such a move, defence stays shut until the window bit is set; allow_block applies the
  // same rule.
  if ((state_word & cpu_combat_state_bits::move_class_b) != 0 && (state_word & cpu_combat_state_bits::window_opened) == 0)
    return false;
  // The default is 0, so a brain that does not name this parameter never dodges by this test.
  if (params().get_int(brain_param("allow_dodge"), 0, nullptr) == 0) return false;
  if (!alive(get_actor())) return false;
  enhanced_state* state = current_base_state(get_owner());
  if (state == nullptr) return false;
  // While an attack is running the base state is not asked; otherwise it must be able to leave by
  // the dodge exit.
  if ((state_word & cpu_combat_state_bits::attack_running) == 0 && !state->handles_exit_code(EXIT_WITH_DODGE, false))
    return false;
  return ask_defence_script(cpu_combat_callback::allow_dodge, attacker, number, move);
}

bool cpu_combat_inode::allow_counter_attack(actor* attacker, int32_t number, const combo_move_data* move) {
  recursive_lock_guard own(&module_lock);
  if (params().get_int(brain_param("allow_counter_attack"), 0, nullptr) == 0) return false;
  // A counter needs a move that carries this flag, so an attack without a move is refused before
  // the script is asked.
  if (move == nullptr || !move->flag(2, 26)) return false;
  return ask_defence_script(cpu_combat_callback::allow_counter_attack, attacker, number, move);
}

// Passes through the same gates as allow_dodge but consults no script and ignores who attacks and
// with what.
bool cpu_combat_inode::allow_block(actor*, int32_t, const combo_move_data*) {
  recursive_lock_guard own(&module_lock);
  if ((state_word & cpu_combat_state_bits::move_class_b) != 0 && (state_word & cpu_combat_state_bits::window_opened) == 0)
    return false;
  if (params().get_int(brain_param("allow_block"), 0, nullptr) == 0) return false;
  if (!alive(get_actor())) return false;
  enhanced_state* state = current_base_state(get_owner());
  if (state == nullptr) return false;
  return (state_word & cpu_combat_state_bits::attack_running) != 0 || state->handles_exit_code(EXIT_WITH_BLOCK, false);
}

// Replaces the chain with a defence: notes the animation name and type, sets the old chain aside,
// queues the dodge or block with a possible counter, and lets the script edit the result. The
// block side runs allow_block in here, while the dodge side does not call allow_dodge.
bool cpu_combat_inode::dodge_or_block(bool block, actor* attacker, int32_t number, const combo_move_data* move) {
  recursive_lock_guard own(&module_lock);
  actor* self = get_actor();
  if (attacker == nullptr || get_owner() == nullptr) return false;
  ai_basic_inode* slim = slim_actor_module(self);
  if (block) {
    // A fighter that is no slim actor passes this test; a slim one must have a positive value. The
    // dodge branch is stricter and refuses when there is no slim module at all.
    if (slim != nullptr && slim->params().get_int(brain_param("blocked_attack_types"), 0, nullptr) <= 0) return false;
    if (!allow_block(attacker, number, move)) return false;
    // Set even without a move, to an empty name and type -1, so that nothing from an earlier block
    // lingers. The dodge branch does the same with its own pair.
    set_block_anim_name(move != nullptr ? move->params().get_string(brain_param("block_anim"), "", nullptr) : "");
    set_block_type(move != nullptr ? move->params().get_int(brain_param("block_type"), -1, nullptr) : -1);
  } else {
    if (slim == nullptr || slim->params().get_int(brain_param("dodged_attack_types"), 0, nullptr) <= 0) return false;
    set_dodge_anim_name(move != nullptr ? move->params().get_string(brain_param("dodge_anim"), "", nullptr) : "");
    set_dodge_type(move != nullptr ? move->params().get_int(brain_param("dodge_type"), -1, nullptr) : -1);
  }

  std::vector<attack_chain_entry*> saved;
  // Set aside rather than deleted, because the old entries may have to return once the script has
  // had its say.
  attack_chain.swap(saved);
  state_word &= ~(cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready);
  const target_hit_info record(cpu_combat_handle_of(attacker));
  if (block)
    append_attack(attack_code::parameterised, record, attack_code::block_parameter);
  else
    append_attack(attack_code::dodge, record, -1);
  // Queued second so that the counter follows the dodge or block. At this point the script may
  // still remove or change either.
  if (allow_counter_attack(attacker, number, move)) append_attack(attack_code::counter_attack, record, -1);

  const uint32_t fill = block ? cpu_combat_callback::fill_attack_chain + attack_chain_kind::block
                              : cpu_combat_callback::fill_attack_chain + attack_chain_kind::dodge;
  // Uses the fill callback for this defence if it is bound, else the plain one.
  const int32_t kind = callbacks[fill] >= 0 ? (block ? attack_chain_kind::block : attack_chain_kind::dodge)
                                            : attack_chain_kind::plain;
  // No rebind is asked for, and keep_empty is set so that a script which clears the chain is not
  // answered with a default attack in place of a defence.
  fill_attack_chain(ai_combat_target_of(get_owner()), false, kind, cpu_combat_handle_of(attacker), true);

  // A fill that leaves nothing puts the old chain back as it was, and no
  // dodge (block) chain is ready.
  const bool kept = !attack_chain.empty();
  // The saved entries are either deleted here or swapped back, never both, so each has one owner
  // when the method ends.
  if (kept) {
    for (attack_chain_entry* e : saved) delete e;
  } else {
    attack_chain.swap(saved);
  }
  const uint32_t ready = block ? cpu_combat_state_bits::block_chain_ready : cpu_combat_state_bits::dodge_chain_ready;
  if (kept) state_word |= ready;
  // True means that the defence was processed, not that a chain is ready: it is also returned
  // after the old chain was put back. Callers learn about readiness from has_dodge_chain or
  // has_block_chain.
  return true;
}

// The chain argument travels on as the number given to the counter attack script; the three
// unnamed ones have no effect.
bool cpu_combat_inode::try_dodge(actor* attacker, int32_t chain, const combo_move_data* move, int32_t, int32_t,
                                 int32_t) {
  return dodge_or_block(false, attacker, chain, move);
}

bool cpu_combat_inode::try_block(actor* attacker, int32_t chain, const combo_move_data* move, int32_t, int32_t,
                                 int32_t, int32_t) {
  return dodge_or_block(true, attacker, chain, move);
}

// ---- hits and incoming attacks ---------------------------------------------------------------------

void cpu_combat_inode::on_hit_received(actor* attacker, const combo_move_data* move, int32_t, int32_t, int32_t,
                                       int32_t amount) {
  recursive_lock_guard own(&module_lock);
  // Both totals grow whether or not a log callback is bound. Two hits of 5 and 7 raise the count
  // by 2 and the sum by 12.
  set_cpu_script_element(script_data, cpu_script_number::hits_logged,
                    cpu_script_element(script_data, cpu_script_number::hits_logged) + 1.0f);
  set_cpu_script_element(script_data, cpu_script_number::hit_amount_sum,
                    cpu_script_element(script_data, cpu_script_number::hit_amount_sum) + static_cast<float>(amount));
  refresh_script_data(ai_combat_target_of(get_owner()), cpu_combat_weapon_of(get_owner()));
  set_cpu_script_element(script_data, cpu_script_number::incoming_flagged, move_flag(move, 1, 29) ? 1.0f : 0.0f);
  cpu_combat_call(this, cpu_combat_callback::log_hit)
      .entity(cpu_combat_handle_of(attacker))
      .number(move_id_of(move))
      .number(dodge_type_of(move))
      .number(block_type_of(move))
      .array(script_data)
      .run();
}

void cpu_combat_inode::on_incoming_attack(actor* attacker, const combo_move_data* move, int32_t count) {
  recursive_lock_guard own(&module_lock);
  // An earlier record of this attacker goes first, so it has at most one at a time. If there was
  // one, the script hears of its removal before it hears of the new attack.
  remove_incoming_attack(attacker, nullptr);
  ai_core* attacker_core = attacker != nullptr ? ai_core_of(attacker) : nullptr;
  als_inode* attacker_als = als_of_core(attacker_core);
  // Without a core or a move nothing is recorded, yet the script below is still told, with -1 for
  // the values it cannot have.
  if (attacker_core != nullptr && move != nullptr)
    incoming_attacks.push_back(cpu_incoming_attack{cpu_combat_handle_of(attacker), attacker_als, move});
  cpu_combat_call call(this, cpu_combat_callback::add_incoming_attack);
  if (!call) return;
  refresh_script_data(ai_combat_target_of(get_owner()), cpu_combat_weapon_of(get_owner()));
  float time = -1.0f;
  if (attacker_als != nullptr) {
    // The three states are tried in turn, each only when the one before gave a negative time. If
    // none answers, or the attacker has no such node, the script receives a negative time.
    time = attacker_als->get_state_float_param(brain_param("ATTACK"), 0, 0.0f, nullptr, 0);
    if (time < 0.0f) time = attacker_als->get_state_float_param(brain_param("ATTACK_BEGIN"), 0, 0.0f, nullptr, 0);
    if (time < 0.0f) time = attacker_als->get_state_float_param(brain_param("ANIM_ACTION"), 0, 0.0f, nullptr, 0);
  }
  call.entity(cpu_combat_handle_of(attacker))
      .number(time)
      .number(static_cast<float>(count))
      .number(move_id_of(move))
      .number(dodge_type_of(move))
      .number(block_type_of(move))
      .array(script_data)
      .run();
}

// A null move matches whatever this attacker has recorded; otherwise the move must be the same
// object.
void cpu_combat_inode::remove_incoming_attack(actor* attacker, const combo_move_data* move) {
  recursive_lock_guard own(&module_lock);
  if (attacker == nullptr) return;
  const entity_handle who = cpu_combat_handle_of(attacker);
  bool found = false;
  std::erase_if(incoming_attacks.own(), [&](const cpu_incoming_attack& r) {
    // Records of attackers that no longer exist are swept out on the way. They do not set found,
    // so the script is not told about them.
    if (resolve(r.attacker) == nullptr) return true;
    if (r.attacker == who && (move == nullptr || move == r.move)) {
      found = true;
      return true;
    }
    return false;
  });
  if (!found) return;
  cpu_combat_call call(this, cpu_combat_callback::remove_incoming_attack);
  if (!call) return;
  refresh_script_data(ai_combat_target_of(get_owner()), cpu_combat_weapon_of(get_owner()));
  // Describes the move passed in, not the one recorded, so a removal asked for with a null move
  // reaches the script as -1 for the id and both types.
  call.entity(who).number(move_id_of(move)).number(dodge_type_of(move)).number(block_type_of(move)).array(script_data).run();
}

// A release ends the attacker's record whichever move it was, and the number that comes with it is
// ignored.
void cpu_combat_inode::on_attack_released(actor* attacker, int32_t) { remove_incoming_attack(attacker, nullptr); }
