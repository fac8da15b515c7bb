/*
 * Turns one contact of an attack state into its results for the victim and the attacker.
 * `apply_hit` takes the attacker/victim pair, offers the victim a dodge and a hero victim a block,
 * then deals damage, sounds and effects, steps the combo and gives the pair back. The push, blast
 * vector and reaction records feed that damage call. The defence answers are separate functions
 * that `ai_damage_defence_answers` puts into the AI services table, and each takes the pair
 * itself, which nests when the hit already holds it.
 */
#include "ai/combat/hits/attack_hit.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state_internal.h"

#include <algorithm>
#include <cmath>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/attack_hit_effects.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/combo_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/runtime/interface_names.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

using combat_detail::position_of;
using combat_detail::rotate_by;

namespace {

// The victim's damage flags read and written by a hit.
constexpr uint32_t damage_flag_hit_in_move = 0x08000000;
constexpr uint32_t damage_flag_no_attack_hits = 0x10000000;
constexpr uint32_t damage_flag_in_move = 0x20000000;
// A victim with this flag is damaged only when the attacking actor is the hero.
constexpr uint32_t damage_flag_only_hero_hurts = 0x40000000;
constexpr uint32_t damage_flag2_ignores_push = damage_interface::flag2_no_push_away;
// The victim's second entity flag word: bit 8 and bit 11 move it by its
// physics body; bit 14 keeps it from being hurt.
constexpr uint32_t entity_flag2_body_pushed = 0x100;
constexpr uint32_t entity_flag2_body_pushed_b = 0x800;
constexpr uint32_t entity_flag2_not_hurt = 0x4000;

// The damage path's constant arguments for a melee hit of an attack state.
constexpr int32_t hit_reaction_kind = 8;
constexpr int32_t hit_zone = 10;
constexpr uint32_t hit_flag_ignore_death_protection = 8;
constexpr int32_t melee_damage = 3;
constexpr int32_t explosive_damage = 4;
// A combo step without its own delay keeps the combo alive ten frames.
constexpr float default_combo_delay = 10.0f / 30.0f;
// Both shares are taken from the victim's last damage: 20 points add 2 to the combo's meter and 10
// to the hero meter.
constexpr float hero_meter_share = 0.5f;
constexpr float combo_meter_share = 0.1f;

uint32_t hash_of(const char* text) { return string_hash(text).value; }

// Null for a null entity or one without a sound interface, which lets `post_sound` be called for
// any victim without a check.
sound_interface* sound_of(entity_base* e) {
  if (e == nullptr || !interface_table_has_sound(e)) return nullptr;
  return static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
}

void post_sound(entity_base* victim, const string_hash& group) {
  if (sound_interface* s = sound_of(victim)) s->post_event(group.value, false);
}

ai_core* core_of_actor(entity_base* e) { return e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr; }

// The push of a hit away from the attacker, flattened to a quarter of its
// rise.
void push_away(entity_base* attacker, entity_base* victim, float force) {
  // The rise loses its sign, so a victim below the attacker is still pushed upwards: an offset of
  // (3, -4, 0) becomes (3, 1, 0). Scaling to unit length comes afterwards, so the distance between
  // the two does not change the strength.
  vector3d v = vector3d_sub(position_of(victim), position_of(attacker));
  v.y = std::fabs(v.y) * 0.25f;
  v = vector3d_scale(vector3d_unit(v), force);
  physical_interface* ph = find_physical_interface(victim);
  const bool vehicle = victim->is_vehicle();
  // The old velocity is cancelled before the push is set, and the return keeps a victim from being
  // pushed a second time through its body.
  if (ph != nullptr && !vehicle) {
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    ph->set_push_velocity(v);
    return;
  }
  // What is left here is a vehicle or an entity without a physical interface. A vehicle goes on to
  // its body; anything else must be an actor with one of the two body flags, or it is not pushed.
  const bool by_body = (victim->flags2 & (entity_flag2_body_pushed | entity_flag2_body_pushed_b)) != 0;
  if (!vehicle && !(victim->is_actor() && by_body)) return;
  // TODO(physics): an actor without bit 8 gets its record through the
  // physics force call (mode 0x13); until then only a mapped record is pushed.
  phys_entity_record* record = phys_entity_map_find(victim);
  if (record != nullptr && record->first != nullptr && record->first->body != nullptr)
    phys_body_add_impulse(record->first->body, vector4(v));
}

// The combo step of one hit, and the hero's meter.
void step_combo(entity_base* self, ai_core* own, entity_base* victim, const combo_move_data* move) {
  // Needs an actor as victim, a combo interface and AI core on the attacker, and a move; if one is
  // missing, neither combo nor meter changes.
  combo_interface* combo = combo_interface_of(self);
  if (victim == nullptr || !victim->is_actor() || combo == nullptr || own == nullptr || move == nullptr) return;
  // A victim with an AI core always counts. A vehicle without one counts only when someone the
  // attacker's team hates is inside, so hitting an empty vehicle builds no combo.
  bool counts = ai_core_of(victim) != nullptr;
  if (!counts && victim->is_vehicle()) {
    const occupant_interface* o = occupant_interface_of(victim);
    counts = o != nullptr && o->has_hated_occupant(static_cast<int32_t>(ai_core_get_team(own)));
  }
  if (!counts) return;
  const float value = move->get_combo_counter_value();
  float delay = move->get_combo_counter_delay();
  // The default delay replaces a negative one only when the step has a counter value. With value 1
  // and delay -1 the combo stays active for a third of a second; with value 0 and delay -1 the
  // active time is left as it was, as it is for a delay of exactly 0.
  if (value > 0.0f) {
    const int32_t level = damage_interface_of(self) != nullptr ? combo_hit_kind(self, move) : 8;
    combo->inc_combo_counter(value, level);
    if (delay < 0.0f) delay = default_combo_delay;
  }
  if (delay > 0.0f) combo->set_active_value(delay);

  // From here on only the hero gains. The amount is read from the victim's damage record rather
  // than from the move, and `no_meter_gain` holds back the hero meter alone: the combo's own meter
  // has already grown.
  if (!self->is_hero() || damage_interface_of(self) == nullptr) return;
  const damage_interface* vd = damage_interface_of(victim);
  const float d = vd != nullptr ? static_cast<float>(vd->last_damage.damage) : 0.0f;
  if (!(d > 0.0f)) return;
  combo->meter += d * combo_meter_share;
  if (!move->flag(combo_move_flags::no_meter_gain)) combat_hero().add_to_hero_meter(0, d * hero_meter_share);
}

}  // namespace

// Picks the kind in order of precedence: the move's third kind bit forces air, then the attacker's
// stance decides, and the move's other two bits count only for an attacker without a standing
// interface. Advanced standing is tested before plain standing, so with both flags set the result
// is wall.
int32_t combo_hit_kind(entity_base* attacker, const combo_move_data* move) {
  if (move != nullptr && move->flag(combo_move_flags::combo_kind_bits[2])) return combo_interface::kind_air;
  if (const standing_interface* s = attacker != nullptr ? find_standing_interface(attacker) : nullptr) {
    if ((s->flags & standing_interface::flag_adv_standing) != 0) return combo_interface::kind_wall;
    if ((s->flags & standing_interface::flag_standing) != 0) return combo_interface::kind_ground;
    return combo_interface::kind_air;
  }
  if (move == nullptr) return combo_interface::kind_ground;
  if (move->flag(combo_move_flags::combo_kind_bits[0])) return combo_interface::kind_wall;
  // With the second kind bit the result is the number just below `kind_ground`, otherwise
  // `kind_ground` itself.
  return combo_interface::kind_ground - (move->flag(combo_move_flags::combo_kind_bits[1]) ? 1 : 0);
}

namespace {

actor* as_actor(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr; }

// The hero answers through his player interface even before it is attached.
bool answers_as_player(const entity_base* victim) { return victim->is_hero() || interface_table_has_player(victim); }

// The combat interaction lock of an offer: the attacker's core and the
// victim's, or the victim's alone when the attacker has no AI (a prop, a
// grenade, a weapon without a holder), so the victim is never asked while
// it is busy with another partner. Nothing is taken for a victim without
// AI.
struct offer_lock {
  // Inside a hit by the same attacker the pair is already held, so this only raises its count from
  // 1 to 2 and the destructor brings it back to 1. The single attempt does not retry, so a refused
  // offer is answered at once.
  offer_lock(entity_base* victim, entity_base* attacker)
      : victim_core(core_of_actor(victim)),
        attacker_core(attacker != nullptr && ai_core_of(attacker) != nullptr ? ai_core_of(attacker) : victim_core) {
    held = victim_core != nullptr && ai_attack_pair_acquire(attacker_core, victim_core, nullptr);
  }
  ~offer_lock() {
    if (held) ai_attack_pair_release(attacker_core, victim_core);
  }
  // A copy would release the same acquisition twice and could take away the one the surrounding
  // hit still relies on.
  offer_lock(const offer_lock&) = delete;
  offer_lock& operator=(const offer_lock&) = delete;
  // False when the victim has AI and the lock was refused.
  bool granted() const { return victim_core == nullptr || held; }

  // Must stay declared before `attacker_core`: members are initialised in declaration order, and
  // the attacker's initialiser falls back on this one.
  ai_core* victim_core;
  ai_core* attacker_core;
  bool held = false;
};

}  // namespace

// The 64-byte record of the state's lists is a class word and then the
// 60-byte reaction the damage path takes.
const quat3_record* state_hit_react(const als::state_machine* machine, bool air, entity_base* victim) {
  if (machine == nullptr || victim == nullptr || !victim->is_actor()) return nullptr;
  const void* record = machine->pick_state_reaction(air, static_cast<actor*>(victim));
  // Null is tested before the offset is added; otherwise a missing record would become a non-null
  // pointer to address 4.
  return record != nullptr ? reinterpret_cast<const quat3_record*>(static_cast<const uint8_t*>(record) + 4)
                           : nullptr;
}

// Answers whether the victim dodges, keeping the pair until the brain has replied. A refused pair,
// a player victim and a victim without a combat brain all give false, so the attack carries on.
bool ai_defence_try_dodge(entity_base* victim, entity_base* attacker, int32_t chain_size,
                          const combo_move_data* move, int32_t a, int32_t b, int32_t c) {
  if (victim == nullptr || attacker == nullptr) return false;
  offer_lock lock(victim, attacker);
  if (!lock.granted()) return false;
  // A victim with a player interface answers for itself, and the player
  // interface never dodges for him: his evades are his own states.
  if (answers_as_player(victim)) return false;
  cpu_combat_inode* brain = ai_cpu_combat_of(lock.victim_core);
  return brain != nullptr && brain->try_dodge(as_actor(attacker), chain_size, move, a, b, c);
}

// Takes the pair as the dodge does, but a hero can answer here, through a service pointer that may
// be unset and then means no block. The hero's function gets the whole ground reaction; a combat
// brain gets only its first word, or 0 without one.
bool ai_defence_try_block(entity_base* victim, entity_base* attacker, int32_t chain_size,
                          const combo_move_data* move, const quat3_record* ground_reaction, int32_t a, int32_t b,
                          int32_t c) {
  if (victim == nullptr || attacker == nullptr) return false;
  offer_lock lock(victim, attacker);
  if (!lock.granted()) return false;
  if (answers_as_player(victim)) {
    // Only the hero's player interface blocks; the base one answers false.
    return victim->is_hero() && combat_hero().hero_try_block != nullptr &&
           combat_hero().hero_try_block(victim, attacker, chain_size, move, ground_reaction, a, b, c);
  }
  cpu_combat_inode* brain = ai_cpu_combat_of(lock.victim_core);
  // An attacker that is not an actor reaches the brain as null.
  return brain != nullptr &&
         brain->try_block(as_actor(attacker), chain_size, move,
                          ground_reaction != nullptr ? static_cast<int32_t>(ground_reaction->word) : 0, a, b, c);
}

// Reports the owner's state on layer 0 with its two counter parameters. On false, `out` has not
// been written, so a caller must not read it.
bool ai_damage_animation_state(entity_base* owner, damage_animation_state* out) {
  const als_inode* als = ai_core_als_of(core_of_actor(owner));
  if (als == nullptr || out == nullptr) return false;
  string_hash name;
  out->name = als->get_state_name(&name, 0)->value;
  out->counter_chance =
      als->get_float_param_or_default(webcast_counter_chance_hash, 0, 0.0f, &out->has_counter_chance);
  out->counter_scale = als->get_float_param_or_default(webcast_counter_scale_hash, 0, 0.0f, &out->has_counter_scale);
  return true;
}

// Until this has run on a services table, that table does not lead to the three functions above.
void ai_damage_defence_answers(interfaces_ai_services& s) {
  s.try_dodge = &ai_defence_try_dodge;
  s.try_block = &ai_defence_try_block;
  s.ai_animation_state = &ai_damage_animation_state;
}

// Builds a direction first and a force second. The direction is a blend, a default away from the
// attacker, or the move's own vector turned by the attacker's rotation.
vector3d* attack_enabled_state::compute_blast_vector(vector3d* out, const combo_move_data& move,
                                                     uint32_t victim_handle) {
  entity_base* self = get_actor();
  entity_base* victim = entity_base_from_handle(victim_handle);
  const vector3d d = vector3d_sub(position_of(victim), position_of(self));
  vector3d b;
  move.get_blast_vector_param(&b);
  const float use_velocity = move.params().get_float(hash_of("blast_use_vel_dir"), 0.0f, nullptr);
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  vector3d v;
  if (use_velocity > 0.0f && ph != nullptr) {
    const vector3d w = vector3d_unit(rotate_by(self, b));
    const float t = std::clamp(use_velocity, 0.0f, 1.0f);
    // No velocity is read here despite the parameter's name. The weight blends the raw offset to
    // the victim with the unit blast direction: an offset of (4, 0, 0), a direction of (0, 0, 1)
    // and a weight of 0.5 give (2, 0, 0.5). A distant victim therefore pulls the result towards
    // the offset, and only a weight of 1 gives the move's direction alone.
    v = vector3d_add_scaled(d, vector3d_sub(w, d), t);
  } else if (vector3d_length_squared(b) < 0.0001f && victim != nullptr) {
    // A move without a blast vector throws the victim level and away from the attacker, with a
    // slight lift of 0.2 to 1, whatever the height between them.
    v = vector3d_unit(vector3d_flat(d));
    v.y = 0.2f;
  } else {
    v = rotate_by(self, b);
  }
  // Every branch is brought to unit length here, so the force alone decides how long the result
  // is.
  v = vector3d_unit(v);
  float force = move.params().get_float(hash_of("blast_force"), 0.0f, nullptr);
  // The attacker's speed replaces `blast_force` and is then kept within the move's limits. With
  // the defaults, a speed of 4 gives 10 and a speed of 150 gives 100, so even an attacker standing
  // still blasts with 10. Without a physical interface `blast_force` stays in use.
  if (move.flag(combo_move_flags::blast_from_speed) && ph != nullptr) {
    vector3d velocity;
    ph->get_velocity(velocity);
    force = velocity.length() * move.params().get_float(hash_of("blast_force_vel_scale"), 1.0f, nullptr);
    const float low = move.params().get_float(hash_of("blast_force_vel_min"), 10.0f, nullptr);
    const float high = move.params().get_float(hash_of("blast_force_vel_max"), 100.0f, nullptr);
    if (force < low)
      force = low;
    else if (force > high)
      force = high;
  }
  *out = vector3d_scale(v, force);
  return out;
}

// Returns true when the hit reached the victim, and a blocked hit counts as reached. False means a
// refused pair, a dodge or a victim that cannot be damaged.
bool attack_enabled_state::apply_hit(entity_base* victim, const combo_move_data* move, als_inode& layer,
                                     const vector3d& hit_point) {
  actor* self = get_actor();
  ai_core* own = get_ai_core();
  ai_core* victim_core = core_of_actor(victim);
  // A victim without an AI core needs no pair. A refusal after up to ten tries leaves before
  // anything is recorded, played or counted. Once the pair is held, every path must reach the
  // release at the end, so do not return early in between.
  if (victim_core != nullptr) {
    int32_t status = 0;
    if (!ai_attack_pair_acquire_retry(own, victim_core, 10, &status)) return false;
  }

  damage_interface* vd = victim != nullptr ? damage_interface_of(victim) : nullptr;
  bool can_damage = victim != nullptr && victim != self && vd != nullptr &&
                    (vd->flags & damage_flag_no_attack_hits) == 0 &&
                    ((self != nullptr && self->is_hero()) || (vd->flags & damage_flag_only_hero_hurts) == 0) &&
                    (victim->flags2 & entity_flag2_not_hurt) == 0;

  // Without a move the damage stays 0: `apply_damage` and the sounds are skipped, but the hit
  // effects still play and the victim's brain is still told.
  int32_t damage = 0;
  int32_t kind = melee_damage;
  float push_force = 0.0f;
  vector3d blast(0.0f, 0.0f, 0.0f);
  if (move != nullptr) {
    damage = move->params().get_int(hash_of("damage"), 0, nullptr);
    if (move->flag(combo_move_flags::explosive_damage)) kind = explosive_damage;
    push_force = move->params().get_float(hash_of("on_damage_push_away_force"), 0.0f, nullptr);
    compute_blast_vector(&blast, *move, victim != nullptr ? victim->handle : 0);
  }

  if (can_damage) {
    // The victim is listed before the dodge is offered, so a dodged hit is listed as well. Moves
    // with `repeat_hits` leave no entry.
    if ((move == nullptr || !move->flag(combo_move_flags::repeat_hits)) && hit_list != nullptr)
      hit_list->push_back(victim->handle);
    // Only a living victim is asked to dodge. A dead one is asked for neither dodge nor block and
    // takes the hit.
    if (vd->is_alive() && vd->offer_dodge(self, 1, move, 0, 0, 4)) can_damage = false;
  }

  if (can_damage) {
    const als::state_machine* machine = layer.get_layer_machine(0);
    const quat3_record* ground = state_hit_react(machine, false, victim);
    const quat3_record* air = state_hit_react(machine, true, victim);
    // Here the block is offered to a hero victim alone, and only after the dodge has failed.
    const bool blocked = victim->is_hero() && vd->is_alive() && vd->offer_block(self, 1, move, ground, 0, 0, 4);
    const vector3d from = position_of(self);
    const vector3d dir = vector3d_unit(vector3d_sub(position_of(victim), from));
    if (blocked) {
      if (move != nullptr) {
        string_hash group("block");
        move->get_blocked_sound_group(&group);
        post_sound(victim, group);
      }
    } else {
      int32_t result = 0;
      if (damage != 0) {
        // The push depends on damage: a move with a push force but 0 damage does not move the
        // victim.
        if (push_force > 0.0f && (vd->flags2 & damage_flag2_ignores_push) == 0) push_away(self, victim, push_force);
        string_hash category("Wounded");
        if (move != nullptr) move->get_wounded_category(&category);
        const uint32_t flags =
            move != nullptr && move->flag(combo_move_flags::ignore_death_protection) ? hit_flag_ignore_death_protection
                                                                                      : 0;
        uint8_t received = 0;
        // The attack description stays 0, as for the combat states' hits:
        // the damage path reads another layout than a move record's.
        // TODO(combat): which of a move's fields the damage path's attack
        // record takes is not known, so no move is handed on.
        result = vd->apply_damage(self, nullptr, damage, hit_reaction_kind, kind, ground, air, from, dir, flags,
                                  category, blast, hit_zone, 0, &received, 0);
        if (move != nullptr && move->flag(combo_move_flags::mark_hit_in_combat) &&
            (vd->flags & damage_flag_in_move) != 0)
          vd->flags |= damage_flag_hit_in_move;
      }
      if (move != nullptr) {
        // The impact sound does not depend on damage, so a harmless move is heard too.
        string_hash group("impact");
        move->get_hit_sound_group(&group);
        post_sound(victim, group);
      }
      play_attack_hit_effects(self, victim, &layer, hit_point);
      // The brain hears of the hit while the pair is still held. Its last argument is the result
      // of the damage call, or 0 when no damage was due.
      if (cpu_combat_inode* brain = ai_cpu_combat_of(victim_core)) brain->on_hit_received(self, move, 0, 0, 4, result);
    }
  } else if (move != nullptr) {
    // Reached by a victim barred by its flags as well as by one that dodged. The victim may be
    // null here, which `post_sound` accepts.
    string_hash group("dodge");
    move->get_dodged_sound_group(&group);
    post_sound(victim, group);
  }

  // Runs after a dodge or a block too. It reads the victim's damage record, so it comes before the
  // release, after which another attacker can take this victim.
  step_combo(self, own, victim, move);
  if (victim_core != nullptr) ai_attack_pair_release(own, victim_core);
  return can_damage;
}
