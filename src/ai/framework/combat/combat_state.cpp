#include "ai/framework/combat/combat_state.h"

// The combat state's data, construction, class identity, its script arrays
// and target list, and the move machinery that later work completes: the
// hit through the target's damage interface, the move's weapons, the free
// target tests. Activation, the frame, the small operations and the syncs
// live beside it (combat_state_*.cpp).

#include <cstring>
#include <new>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/data/state_graph.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/time_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "script/vm/instances/script_ref_table.h"

using namespace combat_detail;

static_assert(offsetof(combat_state, hit_dilation_allowed) - offsetof(combat_state, keep_velocity_on_jump_exit) + 1 ==
                  combat_state_flag_bytes,
              "the move flag bytes are one block of 28");
static_assert(sizeof(combat_array_holder) == 8);
static_assert(sizeof(combat_weapon_pair) == 8);

namespace {

constinit recursive_lock the_combat_lock{};

// What apply_damage is told of a combat hit: the reaction comes from the
// attack (8), and the hit is a combat zone hit (10).
constexpr int32_t combat_reaction_from_attack = 8;
constexpr int32_t combat_hit_zone = 10;
// The hit flag that lets a hit kill a victim protected from death.
constexpr uint32_t hit_flag_ignore_death_protection = 8;

// The damage interface's second flag word: the bit a combat target needs.
// Every new interface carries it (flags2_default).
constexpr uint32_t damage_flag2_combat_target = 1u << 4;

// Teams numbered 0-19; 20 is none.

bool layer0_in_state(entity_base* entity, string_hash state) {
  if (entity == nullptr || !entity->is_actor()) return false;
  als_inode* als = als_of_core(ai_core_of(entity));
  if (als == nullptr) return false;
  string_hash current;
  return als->get_state_name(&current, 0)->value == state.value;
}

// Reads one element's first word.
uint32_t element_word(const script_ref_element& e) {
  uint32_t w;
  std::memcpy(&w, e.bytes, sizeof w);
  return w;
}

}  // namespace

// ---- shared helpers -----------------------------------------------------------------------------

namespace combat_detail {

entity_base* resolve(entity_handle handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

time_interface* time_interface_on_demand(entity_base* e) {
  if (e == nullptr) return nullptr;
  if (generic_interface* found = combat_frame_interface(e, interface_type_time))
    return static_cast<time_interface*>(found);
  return create_time_interface_on_demand(e);
}

vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

vector3d rotate_by(const entity_base* e, const vector3d& v) {
  if (e == nullptr || e->world_po == nullptr) return v;
  const matrix4x4& m = *e->world_po;
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

als_inode* als_of_core(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

info_node* cpu_of_core(ai_core* core) { return core != nullptr ? core->get_inode(cpu_combat_module_kind) : nullptr; }

combat_array_holder* make_array_holder() {
  void* block = heap_alloc(sizeof(combat_array_holder));
  if (block == nullptr) return nullptr;
  script_ref_item* array = create_script_array(nullptr);
  if (array == nullptr) {
    heap_free(block);
    return nullptr;
  }
  combat_array_holder* h = static_cast<combat_array_holder*>(block);
  h->array = array;
  h->owned = 1;
  h->pad_[0] = h->pad_[1] = h->pad_[2] = 0;
  return h;
}

void free_array_holder(combat_array_holder* holder) {
  if (holder == nullptr) return;
  if (holder->owned != 0 && holder->array != nullptr) script_ref_release(holder->array);
  heap_free(holder);
}

uint32_t array_count(const combat_array_holder* holder) {
  if (holder == nullptr || holder->array == nullptr || holder->array->elements == nullptr) return 0;
  return holder->array->count;
}

uint32_t array_word(const combat_array_holder* holder, uint32_t index) {
  if (index >= array_count(holder)) return 0;
  return element_word(holder->array->elements[index]);
}

void array_push_word(combat_array_holder* holder, uint32_t word) {
  if (holder == nullptr || holder->array == nullptr) return;
  const uint32_t n = array_count(holder);
  script_array_resize(holder->array, n + 1);
  if (array_count(holder) != n + 1) return;
  script_ref_element e{};
  std::memcpy(e.bytes, &word, sizeof word);
  holder->array->elements[n] = e;
}

void array_clear(combat_array_holder* holder) {
  if (holder != nullptr && holder->array != nullptr) script_array_resize(holder->array, 0);
}

void reset_time_dilation(float* record) {
  record[0] = FLT_MAX;
  record[1] = 1.0f;
  record[2] = FLT_MAX;
  record[3] = 1.0f;
  record[4] = 1.0f;
}

}  // namespace combat_detail

recursive_lock* combat_lock() { return &the_combat_lock; }

void combat_lock_barrier() {
  recursive_lock_enter(combat_lock());
  recursive_lock_release(combat_lock());
}

bool dynamic_array_is_empty(const combat_array_holder* holder) { return array_count(holder) == 0; }

// ---- construction -------------------------------------------------------------------------------

combat_state::combat_state()
    : contact_list(nullptr),
      target_list(nullptr),
      previous_target_list(nullptr),
      move_values(nullptr),
      hit_entities(nullptr),
      throw_target(0),
      move_script_instance(0),
      sync_partners(nullptr),
      sync_target(0),
      strike_points_prev_valid{},
      attack_window_closing(0),
      activation_failed(0),
      direct_hit{},
      weapon_pair(nullptr),
      move(nullptr),
      in_move(0),
      weapon_pair_in_image(0),
      pad_end_{} {
  // The move flag bytes go as one block, as the field table lays them out.
  std::memset(&keep_velocity_on_jump_exit, 0, combat_state_flag_bytes);
  strength_test = nullptr;
  void* block = heap_alloc(2 * sizeof(string_hash));
  if (block != nullptr) weapon_pair = ::new (block) combat_weapon_pair{};
}

combat_state::~combat_state() {
  if (weapon_pair != nullptr && weapon_pair_in_image == 0) {
    weapon_pair->~combat_weapon_pair();
    heap_free(weapon_pair);
    weapon_pair = nullptr;
  }
  attack_sound.clear();
  // The script arrays are deactivate's; a state destroyed while active still
  // lets go of them so nothing leaks.
  if (target_list != nullptr || move_values != nullptr) {
    free_array_holder(contact_list);
    free_array_holder(target_list);
    free_array_holder(previous_target_list);
    free_array_holder(move_values);
    free_array_holder(sync_partners);
    delete hit_entities;
    contact_list = target_list = previous_target_list = move_values = sync_partners = nullptr;
    hit_entities = nullptr;
  }
}

void combat_state::post_unmash() {
  enhanced_state::post_unmash();
  attack_sound.init();
  strength_test_timer.reset();
  spring.reset();
}

void combat_state::release_members() {
  attack_sound.release();
  enhanced_state::release_members();
}

void combat_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  for (uint32_t c : list)
    if (c == als_inode::mash_class_hash) return;
  list.push_back(als_inode::mash_class_hash);
}

string_hash* combat_state::get_combat_als_category(string_hash* out) const {
  static constexpr uint32_t category_param = mash_name_hash("combat_als_category");
  static constexpr uint32_t fallback = mash_name_hash("Combat");
  uint32_t value = fallback;
  if (node != nullptr) node->params.get_hash(&value, category_param, fallback, nullptr);
  *out = string_hash(value);
  return out;
}

const combo_move_data* combat_state::current_move_data() const {
  als_inode* als = als_of_core(get_ai_core());
  if (als == nullptr) return nullptr;
  return move_data_on_layer(als, get_combat_layer());
}

const combo_move_data* combat_state::move_data_on_layer(als_inode* als, int32_t layer) const {
  if (combat_frame_record_now.state == this)
    if (const combo_move_data* known = combat_frame_record_answer(this, als->get_layer_machine(layer))) return known;
  return combo_move_data_of(als->get_combo_move_data(layer));
}

// ---- the target list ----------------------------------------------------------------------------

void combat_state::clear_targets() {
  recursive_lock_guard guard(combat_lock());
  array_clear(target_list);
}

uint32_t combat_state::target_count() const {
  recursive_lock_guard guard(combat_lock());
  return array_count(target_list);
}

entity_handle combat_state::first_target() const {
  recursive_lock_guard guard(combat_lock());
  return array_word(target_list, 0);
}

std::vector<entity_handle> combat_state::copy_targets() const {
  recursive_lock_guard guard(combat_lock());
  return targets_unlocked();
}

entity_handle combat_state::first_target_unlocked() const { return array_word(target_list, 0); }

std::vector<entity_handle> combat_state::targets_unlocked() const {
  std::vector<entity_handle> out;
  const uint32_t n = array_count(target_list);
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(array_word(target_list, i));
  return out;
}

combat_state* ai_core::get_combat_state() const {
  enhanced_state* running = base_machine != nullptr ? base_machine->get_current_state() : nullptr;
  return running != nullptr && running->is_combat_state() ? static_cast<combat_state*>(running) : nullptr;
}

bool combat_state::is_target(entity_handle handle) const {
  recursive_lock_guard guard(combat_lock());
  // Null once deactivate has detached the list.
  const combat_array_holder* list = target_list;
  const uint32_t n = array_count(list);
  for (uint32_t i = 0; i < n; ++i)
    if (array_word(list, i) == handle) return true;
  return false;
}

float combat_state::move_value(uint32_t index) const {
  if (index >= array_count(move_values)) return 0.0f;
  float f;
  std::memcpy(&f, move_values->array->elements[index].bytes, sizeof f);
  return f;
}

void combat_state::set_move_value(uint32_t index, float value) {
  if (index >= array_count(move_values)) return;
  std::memcpy(move_values->array->elements[index].bytes, &value, sizeof value);
}

uint32_t combat_state::move_value_count() const { return array_count(move_values); }

// ---- the move machinery -----------------------------------------------------------------------

bool combat_state::apply_move_momentum(const combo_move_data*) {
  // TODO(combat): the push along the move; which move field names its
  // momentum is not known.
  return false;
}

bool combat_state::direct_hit_a(entity_base* target, int32_t damage) {
  if (target == nullptr || damage_interface_of(target) == nullptr) return false;
  direct_hit[0] = 1;
  return deal_damage(get_actor(), target, move, damage, get_damage_type(move)) > 0;
}

bool combat_state::direct_hit_b(entity_base* target, int32_t damage) {
  if (target == nullptr || damage_interface_of(target) == nullptr) return false;
  direct_hit[1] = 1;
  return deal_damage(get_actor(), target, move, damage, get_damage_type(move)) > 0;
}

// ---- the free tests ---------------------------------------------------------------------------

bool combat_target_test(entity_base* target, entity_base* attacker) {
  if (target == nullptr || !target->is_alive()) return false;
  const damage_interface* d = damage_interface_of(target);
  if (d == nullptr || !d->is_alive() || (d->flags2 & damage_flag2_combat_target) == 0) return false;
  // Between two fighters with teams the attacker's team must hate the
  // target's; a target or attacker without a team is not held back by one.
  // TODO(combat): the other relation tests are not known.
  const uint32_t attacker_team = ai_core_get_team(ai_core_of(attacker));
  const uint32_t target_team = ai_core_get_team(ai_core_of(target));
  if (attacker_team == no_team || target_team == no_team) return true;
  return actor_ai().team_hates(attacker_team, target_team);
}

bool combat_target_in_grapple_grab(entity_base* entity) {
  static const string_hash state("Combat_QN_Grapple_Grab");
  return layer0_in_state(entity, state);
}

bool combat_target_in_tackle_grab(entity_base* entity) {
  static const string_hash state("Combat_BS_Tackle_Grab");
  return layer0_in_state(entity, state);
}

bool combat_target_allows_old_web_fire(entity_base* entity) {
  if (entity == nullptr || !entity->is_actor()) return false;
  // The flags of a slim actor's behaviour module: its basic module's set,
  // when that set marks it a slim actor.
  ai_flag_set* flags = ai_core_basic_flags(ai_core_of(entity));
  if (flags == nullptr) return false;
  static const int32_t slim = ai_flag_dictionary::instance()->find(string_hash("is_slim_actor").value);
  static const int32_t old_web_fire = ai_flag_dictionary::instance()->find(string_hash("allow_old_web_fire").value);
  return flags->get(slim) && flags->get(old_web_fire);
}

// One hit through the victim's damage interface; the damage taken (0 when
// nothing was done or the victim has no damage interface).
int32_t combat_detail::deal_damage(actor* attacker, entity_base* victim, const combo_move_data* move, int32_t damage,
                                   int32_t kind, const vector3d& blast, const quat3_record* ground_react,
                                   const quat3_record* air_react) {
  damage_interface* d = damage_interface_of(victim);
  if (d == nullptr) return 0;
  vector3d from(0.0f, 0.0f, 0.0f);
  vector3d at(0.0f, 0.0f, 0.0f);
  if (attacker != nullptr) attacker->get_abs_position(from);
  victim->get_abs_position(at);
  const vector3d direction = vector3d_unit(vector3d_sub(at, from));
  string_hash category("Wounded");
  if (move != nullptr) move->get_wounded_category(&category);
  const uint32_t flags =
      move != nullptr && move->flag(combo_move_flags::ignore_death_protection) ? hit_flag_ignore_death_protection : 0;
  uint8_t received = 0;
  // The attack description stays 0: the damage path reads its description
  // with another layout than a move record's (its named values lie 8 bytes
  // earlier), so handing it the move would have it read the flag words as
  // a value list. TODO(combat): which of a move's fields the damage path's
  // attack record takes is not known, so no move is handed on.
  return d->apply_damage(attacker, nullptr, damage, combat_reaction_from_attack, kind, ground_react, air_react, from,
                         direction, flags, category, blast, combat_hit_zone, 0, &received, 0);
}
