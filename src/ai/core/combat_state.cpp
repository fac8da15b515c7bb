#include "ai/core/combat_state.h"

// The move machinery every fighter's combat state stands on. Each frame the
// state reads the move record of the actor's animation layer 0: without one
// (before the first move) it asks the animation for the opening move; when
// the layer enters a state that carries one, a new move starts (the
// subclass takes what it chose, the move is read, the targets are renewed);
// while the move plays the hit lands once, at the clip's "ATTACK" signal,
// and the subclass names the next move of the chain; once the layer leaves
// the moves the state ends.
//
// TODO(combat): what the full combat state adds on this road:
// - the exit when the layer leaves the combat category rather than when it
//   plays a state without a move;
// - the ground and landing exits during a move, the landing damage and the
//   splat, the floor probe of the ground test (the standing flag alone is
//   read), manage_standing and the standing delay at the end;
// - the move's pending exit, the uninterruptible-move exit filter, the hero's
//   block, swing, jump and prop-throw early exits;
// - the target searches (only the subclass's special targets and those its
//   pending attack added are used), collision ignorance at a move start,
//   the hero mark of add_target, the incoming-attack notices;
// - move scripts and their callbacks, the move request table of entry 50 of
//   the move arguments and entries 0-40, time dilation, strength tests,
//   self and target syncs, jump launches and exits, the animated camera;
// - the attack window and strike-point reach (the hit lands on every target
//   at "ATTACK"), dodges and blocks, hit effects and sounds, the push-away
//   and the blast, the combo counter, and the move as the damage path's
//   attack description;
// - the destination, facing and up parameters and every target parameter
//   but the count;
// - the momentum push (move records carry no momentum parameter yet) and the
//   shared momentum-attack test.

#include <new>

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/core/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/resources/state_graph.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "anim/als/als_frame_registry.h"
#include "anim/als/als_state_machine.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constinit recursive_lock the_combat_lock{};

// ALS parameters the shared state writes on layer 0 beside the move request.
constexpr uint32_t als_param_combat_num_targets = 14;

// The kind of an actor's ALS module.
constexpr uint32_t als_module_kind = 10;

// What apply_damage is told of a combat hit: the reaction comes from the
// attack (8), and the hit is a combat zone hit (10).
constexpr int32_t combat_reaction_from_attack = 8;
constexpr int32_t combat_hit_zone = 10;
// The hit flag that lets a hit kill a victim protected from death.
constexpr uint32_t hit_flag_ignore_death_protection = 8;

// The damage interface's second flag word: the bit a combat target needs.
// Every new interface carries it (flags2_default).
constexpr uint32_t damage_flag2_combat_target = 1u << 4;

// The physical interface's pendulum slots of the hero's two web lines.
constexpr int32_t web_pendulum_first = 2;

// The next state is one of the swing states (by its node's class), with
// which a hero's webs stay on.
bool leads_to_swing(const state_graph_node* next) {
  static constexpr uint32_t swing_classes[] = {mash_name_hash("plr_loco_swing_base_state"),
                                               mash_name_hash("plr_loco_swing_launch_state"),
                                               mash_name_hash("plr_loco_swing_state")};
  if (next == nullptr) return false;
  for (uint32_t c : swing_classes)
    if (next->class_hash == c) return true;
  return false;
}

// Teams numbered 0-19; 20 is none.
constexpr uint32_t no_team = 20;

string_hash name_attack() {
  static const string_hash name("ATTACK");
  return name;
}

als_inode* als_of_core(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

// The entity behind a handle, or null.
entity_base* resolve(entity_handle handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

bool layer0_in_state(entity_base* entity, string_hash state) {
  if (entity == nullptr || !entity->is_actor()) return false;
  als_inode* als = als_of_core(ai_core_of(entity));
  if (als == nullptr) return false;
  string_hash current;
  return als->get_state_name(&current, 0)->value == state.value;
}

void write_move_request(als_inode* als, int32_t request, int32_t script_move) {
  als->set_float_param(als_param_combat_desired_move, static_cast<float>(request), 0);
  als->set_float_param(als_param_combat_script_desired_move, static_cast<float>(script_move), 0);
}

// One hit through the victim's damage interface; the damage taken (0 when
// nothing was done or the victim has no damage interface).
int32_t deal_damage(actor* attacker, entity_base* victim, const combo_move_data* move, int32_t damage, int32_t kind) {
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
  const vector3d blast(0.0f, 0.0f, 0.0f);
  uint8_t received = 0;
  // The attack description stays 0: the damage path reads its description
  // with another layout than a move record's (its named values lie 8 bytes
  // earlier), so handing it the move would have it read the flag words as
  // a value list. TODO(combat): the move as the damage path's attack.
  return d->apply_damage(attacker, nullptr, damage, combat_reaction_from_attack, kind, nullptr, nullptr, from,
                         direction, flags, category, blast, combat_hit_zone, 0, &received, 0);
}

}  // namespace

recursive_lock* combat_lock() { return &the_combat_lock; }

combat_state::combat_state()
    : throw_target(0),
      move_script_instance(0),
      sync_target(0),
      flags_a{},
      pad_a_(0),
      flags_b{},
      pad_b_{},
      records(nullptr),
      move_args{},
      chain_size(0),
      move(nullptr),
      weapons{},
      move_weapons(&weapons),
      attack_applied(0),
      direct_hit{},
      in_move(0) {
  void* block = heap_alloc(2 * sizeof(combat_state_record));
  if (block != nullptr) {
    records = static_cast<combat_state_record*>(block);
    for (uint32_t i = 0; i < 2; ++i) ::new (&records[i]) combat_state_record();
  }
}

combat_state::~combat_state() {
  // The records destroy trivially: only their block is freed.
  if (records != nullptr) heap_free(records);
  records = nullptr;
  attack_sound.clear();
}

// ---- the state's life ---------------------------------------------------------------------------

void combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                            uint32_t a) {
  enhanced_state::activate(m, n, previous, a);
  clear_targets();
  throw_target = 0;
  chain_size = 0;
  move = nullptr;
  in_move = 0;
  weapons = combat_weapon_pair{};
  move_weapons = &weapons;
  attack_applied = 0;
  direct_hit[0] = direct_hit[1] = 0;
  for (combat_move_arg& arg : move_args) arg.number = 0.0f;
  // Entry 50 holds the frame's move request for the scripts: none yet.
  move_args[50].number = -1.0f;
}

void combat_state::deactivate(const state_graph_node* next) {
  release_targets();
  // No other fighter's job may still be inside a section that read the
  // targets before they went.
  recursive_lock_enter(combat_lock());
  recursive_lock_release(combat_lock());
  // The animation must not pick a move of this state once it has ended.
  // TODO(combat): the rest of the idle combat parameters of layer 0.
  if (als_inode* als = als_of_core(get_ai_core())) als->set_float_param(als_param_combat_desired_move,
                                                                        static_cast<float>(combat_no_move_request), 0);
  // TODO(combat): the three combat request bytes and the request word.
  let_go_of_webs_unless_swinging(next);
  move = nullptr;
  in_move = 0;
  enhanced_state::deactivate(next);
}

void combat_state::let_go_of_webs_unless_swinging(const state_graph_node* next) {
  // Only the hero has webs; one who fought hanging from them lets them go
  // unless he swings on, and falls under his own weight again.
  actor* self = get_actor();
  player_interface* pi = self != nullptr ? player_interface_of(self) : nullptr;
  if (pi == nullptr || !pi->is_any_web_attached() || leads_to_swing(next)) return;
  pi->break_web(0, true);
  if (physical_interface* ph = find_physical_interface(self)) {
    ph->set_pendulum(web_pendulum_first, nullptr);
    ph->set_pendulum(web_pendulum_first + 1, nullptr);
    ph->set_gravity_enabled(true);
  }
  if (standing_interface* si = find_standing_interface(self)) {
    si->clear_standing();
    si->flags |= standing_interface::flag_allow_manage;
  }
}

string_hash combat_state::get_combat_als_category() const {
  // The node's "combat_als_category", else "Combat".
  static constexpr uint32_t category_param = mash_name_hash("combat_als_category");
  static constexpr uint32_t fallback = mash_name_hash("Combat");
  uint32_t value = fallback;
  if (node != nullptr) node->params.get_hash(&value, category_param, fallback, nullptr);
  return string_hash(value);
}

uint32_t combat_state::frame_advance(float dt) {
  const uint32_t base = enhanced_state::frame_advance(dt);
  if (base != NO_EXIT) return base;

  als_inode* als = als_of_core(get_ai_core());
  if (als == nullptr) {
    // A fighter without an animation module has no moves to play.
    debug_printf("combat_state: the actor has no ALS module; the combat state ends\n");
    return finish_code();
  }
  const combo_move_data* layer_move = current_move_data();
  if (layer_move == nullptr) {
    // The layer has left the moves once a chain has begun.
    if (chain_size > 0) return finish_code();
    int32_t script_move = -1;
    const int32_t request = get_attack_kind(&script_move);
    write_move_request(als, request, script_move);
    update_destination_params(als, nullptr);
    update_facing_param(als, nullptr);
    update_up_param(als, nullptr);
    update_target_params(als, nullptr);
    // The layer is sent to the combat category's state, whose transitions
    // pick the move the request names. Asked again only while the layer is
    // elsewhere: a forced request re-enters the state and would hold back
    // the transitions it is waiting for.
    // A layer whose logic has no such state is left as it is: the request
    // would leave it in no state at all.
    const string_hash category = get_combat_als_category();
    string_hash current;
    const als::state_machine* machine = als->get_layer_machine(0);
    if (machine != nullptr && machine->find_state(category.value) != nullptr &&
        als->get_state_name(&current, 0)->value != category.value) {
      als->request_state(category, 0, 0, false, true, 0);
      als_force_update(als->get_system(), 0.0001f, true);
    }
    return NO_EXIT;
  }

  const als::state_machine* layer = als->get_layer_machine(0);
  const bool entered = layer != nullptr && layer->is_state_changed();
  if (entered || in_move == 0) {
    start_move(layer_move, als, dt);
    // The move just taken is the request answered: none is pending.
    write_move_request(als, combat_no_move_request, -1);
  } else {
    int32_t script_move = -1;
    const int32_t request = query_attack_kind(&script_move);
    write_move_request(als, request, script_move);
  }

  if (attack_applied == 0 && attack_signal_passed(als)) {
    // Each target is looked up again: one may have gone since the move
    // started. The list is copied first, as a hit may change it.
    std::vector<combat_target_entry> targets;
    {
      recursive_lock_guard guard(combat_lock());
      targets = target_list;
    }
    for (const combat_target_entry& t : targets)
      if (entity_base* e = resolve(t.handle)) hit_target(e, layer_move, 0, 0, 0);
    attack_applied = 1;
  }
  apply_move_momentum(layer_move);
  update_destination_params(als, layer_move);
  update_facing_param(als, layer_move);
  update_up_param(als, layer_move);
  update_target_params(als, layer_move);
  return NO_EXIT;
}

void combat_state::start_move(const combo_move_data* m, als_inode* als, float dt) {
  // The last move's targets go first (unless this move keeps them), so that
  // those the subclass's pending attack adds are the new move's.
  if (m == nullptr || !m->flag(combo_move_flags::keeps_targets)) release_targets();
  take_pending_attack();
  begin_move(m, 0);
  in_move = 1;
  if (targets_empty()) {
    std::vector<target_hit_info> candidates;
    // TODO(combat): the state's own target searches when the subclass
    // supplies none; until then a move has only the targets given to it.
    supply_special_targets(m, candidates);
    const int32_t limit = m != nullptr ? m->get_max_targets() : 1;
    for (const target_hit_info& c : candidates) {
      if (static_cast<int32_t>(target_count()) >= limit) break;
      add_target(c.handle);
    }
  }
  fill_move_args(m, als, dt);
}

bool combat_state::attack_signal_passed(const als_inode* als) const {
  // The time to the layer's next "ATTACK": found but behind the clip's time
  // once the clip has passed it (0 on the frame it is reached).
  bool found = false;
  const float to_attack = als->get_state_event_time(name_attack().value, 0, -1.0f, &found, 0);
  return found && to_attack <= 0.0f;
}

uint32_t combat_state::finish_code() {
  if (chain_size <= 0) return EXIT_WITH_FAILURE;
  actor* self = get_actor();
  standing_interface* standing = self != nullptr ? find_standing_interface(self) : nullptr;
  if (standing != nullptr && (standing->flags & standing_interface::flag_allow_manage) != 0) {
    // TODO(combat): the floor probe below the actor beside the standing flag.
    if (!standing->is_standing()) {
      if (handles_exit_code(EXIT_WITH_JUMP, false)) return EXIT_WITH_JUMP;
      if (handles_exit_code(EXIT_WITH_FALL, false)) return EXIT_WITH_FALL;
    } else {
      if (handles_exit_code(EXIT_WITH_LAND, false)) return EXIT_WITH_LAND;
      if (handles_exit_code(EXIT_WITH_STAND, false)) return EXIT_WITH_STAND;
    }
  }
  return EXIT_WITH_SUCCESS;
}

// ---- the move machinery -----------------------------------------------------------------------

void combat_state::begin_move(const combo_move_data* m, uint32_t) {
  move = m;
  // A move without weapons names none (both 0).
  weapons = combat_weapon_pair{};
  if (m != nullptr) {
    bool found = false;
    string_hash w;
    m->get_weapon_to_use(&w, &found);
    if (found) weapons.weapon_to_use = w;
    m->get_weapon_to_use_2(&w, &found);
    if (found) weapons.weapon_to_use_2 = w;
  }
  move_weapons = &weapons;
  direct_hit[0] = direct_hit[1] = 0;
  attack_applied = 0;
  chain_size += 1;
}

void combat_state::release_targets() {
  recursive_lock_guard guard(combat_lock());
  actor* self = get_actor();
  for (const combat_target_entry& t : target_list) {
    entity_base* e = resolve(t.handle);
    if (self != nullptr && e != nullptr && e->is_actor()) self->remove_collision_ignorance(t.handle);
  }
  target_list.clear();
}

int32_t combat_state::get_damage_type(const combo_move_data* m) {
  // TODO(combat): the move script's damage type.
  return m != nullptr && m->flag(combo_move_flags::explosive_damage) ? 4 : 3;
}

int32_t combat_state::get_damage(const combo_move_data* m, entity_base*) {
  static const string_hash damage("damage");
  return m != nullptr ? m->params().get_int(damage.value, 0, nullptr) : 0;
}

bool combat_state::hit_target(entity_base* target, const combo_move_data* m, uint32_t, uint32_t, uint32_t) {
  if (target == nullptr || damage_interface_of(target) == nullptr) return false;
  static const string_hash damage_name("damage");
  // A move that takes its damage from its data (a blocked move's) is not
  // asked of the subclass.
  const int32_t damage = m != nullptr && m->flag(combo_move_flags::damage_from_param)
                             ? m->params().get_int(damage_name.value, 0, nullptr)
                             : get_damage(m, target);
  return deal_damage(get_actor(), target, m, damage, get_damage_type(m)) > 0;
}

bool combat_state::apply_move_momentum(const combo_move_data*) {
  // TODO(combat): the push along the move; move records name no momentum yet.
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

// TODO(combat): DISABLE_MOCOMP_MOVEMENT and DESIRED_DESTINATION.
void combat_state::update_destination_params(als_inode*, const combo_move_data*) {}
// TODO(combat): DESIRED_FORWARD_VECTOR.
void combat_state::update_facing_param(als_inode*, const combo_move_data*) {}
// TODO(combat): DESIRED_UP_VECTOR.
void combat_state::update_up_param(als_inode*, const combo_move_data*) {}

void combat_state::update_target_params(als_inode* als, const combo_move_data*) {
  if (als == nullptr) return;
  // TODO(combat): the primary and next targets' parameters.
  als->set_float_param(als_param_combat_num_targets, static_cast<float>(target_count()), 0);
}

// TODO(combat): move argument entries 0-40 for the move scripts.
void combat_state::fill_move_args(const combo_move_data*, als_inode*, float) {}
// TODO(combat): the move's animation set-up.
void combat_state::set_move_animation(als_inode*, uint32_t) {}

// ---- the target list ----------------------------------------------------------------------------

void combat_state::add_target(entity_handle handle) {
  recursive_lock_guard guard(combat_lock());
  entity_base* e = resolve(handle);
  if (e == nullptr || e == get_actor()) return;
  target_list.push_back({handle});
}

void combat_state::clear_targets() {
  recursive_lock_guard guard(combat_lock());
  target_list.clear();
}

uint32_t combat_state::target_count() const {
  recursive_lock_guard guard(combat_lock());
  return static_cast<uint32_t>(target_list.size());
}

const combo_move_data* combat_state::current_move_data() const {
  als_inode* als = als_of_core(get_ai_core());
  return als != nullptr ? combo_move_data_of(als->get_combo_move_data(0)) : nullptr;
}

// ---- the free tests ---------------------------------------------------------------------------

bool combat_target_test(entity_base* target, entity_base* attacker) {
  if (target == nullptr || !target->is_alive()) return false;
  const damage_interface* d = damage_interface_of(target);
  if (d == nullptr || !d->is_alive() || (d->flags2 & damage_flag2_combat_target) == 0) return false;
  // Between two fighters with teams the attacker's team must hate the
  // target's; a target or attacker without a team is not held back by one.
  // TODO(combat): the other relation tests.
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

bool combat_target_allows_momentum(entity_base*, entity_base*) {
  // TODO(combat): the momentum-attack test; until then no target allows one.
  return false;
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
