/*
 * Takes a hit from the attacker to the victim's hit points and on to everything that follows from
 * it. apply_damage adds the attack's web damage and hands over to receive_damage, which scales the
 * hit for the attacker, fills a damage event and lets the victim's listeners change it before any
 * points move. What they leave is copied to last_damage, and the later steps read it from there.
 * The damage then runs through armour, hit points and overkill, in that order, before the
 * reactions, statistics and script events. The order matters: death listeners and the kill
 * experience both read points that must already be stored.
 */
#include "interfaces/damage/hits/damage_receive.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "interfaces/base/quest_event_sink.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/combo_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/time_interface.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"

namespace {

// The AI basic inode's flag of a hit that did not kill; the per-frame
// update clears it.
constexpr uint32_t ai_flag_damaged = 105;
constexpr uint32_t team_civilian = 3;
constexpr uint32_t team_true_neutral = 19;
constexpr uint32_t only_hero_damages = damage_interface::flag_only_hero_damages;

struct receive_names {
  uint32_t damaged = compute_string_hash("DAMAGED");
  uint32_t pain = compute_string_hash("pain");
  uint32_t damage = compute_string_hash("damage");
  uint32_t got_hit = compute_string_hash("dvx_quellan_got_hit");
  uint32_t web_damage = compute_string_hash("web_damage");
};
// Built on the first call, so the strings are hashed once and not during static initialisation.
const receive_names& names() {
  static const receive_names n;
  return n;
}

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0u; }

// The is_actor test must come before the cast, as an entity of another kind has no actor part to
// ask.
bool has_ai(const entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<const actor*>(e)->has_ai();
}

ai_core* core_of(const entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<const actor*>(e)->get_ai_core() : nullptr;
}

// Null answers false, so callers can pass an absent attacker or owner untested.
bool is_summoned_ally(const entity_base* e) {
  return e != nullptr && interfaces_game().is_summoned_ally(e);
}

// Truncated toward zero, a value beyond the range taking the nearest end
// and NaN giving 0, so that no scale or listener can make the cast undefined.
int32_t truncated(double v) {
  if (!(v == v)) return 0;
  // The comparison needs a double: 2147483647 has no exact float and would round up to 2147483648.
  // A float argument widens to double without loss.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Brings the 64-bit sums of the damage path back to the width of the stored fields.
int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// A hit with a positive scale never rounds down to 0.
int32_t scaled(int32_t value, float scale) {
  // Adding 0.5 before truncation rounds to nearest: 10 at scale 0.25 gives 3.0 and so 3. A hit of
  // 1 at scale 0.2 gives 0.7, which would truncate to 0 and is lifted to 1 by the next line. At
  // scale 0 the result stays 0.
  const float x = static_cast<float>(value) * scale + 0.5f;
  if (value > 0 && x <= 1.0f && scale > 0.0f) return 1;
  return truncated(x);
}

// Reads the entity's flags directly, so the caller must already know it is not null.
bool visible_now(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

// Reaction words are stored unsigned but compared signed: 0xFFFFFFFE is the flinch level -2.
int32_t reaction_id(uint32_t word) { return static_cast<int32_t>(word); }

int32_t damage_receive_combo_kind(entity_base* attacker, uint32_t attack) {
  const damage_attack_description* a = damage_attack_of(attack);
  return get_combo_kind(a != nullptr ? a->flags : 0u, attacker);
}

void damage_receive_add_kill_experience(entity_base* attacker, int32_t kind, entity_base* victim) {
  rpg_interface* rpg = rpg_interface_of(attacker);
  if (rpg != nullptr) rpg->add_experience(1.0f, kind, vector3d(0.0f, 0.0f, 0.0f), victim);
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared damage_receive_vehicle_set_impact_declared{
    interfaces_game, "vehicle_set_impact",
    "where a vehicle keeps its drive records, impact record and impact strength is not known"};
// When the AI core's combat modifier is active is not known, nor whether its
// factor is the basic module's damage factor for the actor's attacks
// ("base_damage_scalar", which nothing else reads). A hit that does not kill
// tells the core it was damaged; what the core does then is not known: its
// modules hear the hit through the DAMAGED event raised here, and the basic
// module's damaged flag is set. The fear module takes a self-damage event
// from the damage code, but with what amount (its morale change is a draw
// times the amount) is not known, so none is sent.
const service_default_declared receive_combat_modifier{
    interfaces_game, "combat_modifier", "when the AI core's combat modifier is active, and its factor, are not known"};
const service_default_declared receive_ai_notify_damaged{
    interfaces_game, "ai_notify_damaged", "what the AI core does when told it was damaged is not known"};

// Web damage is a parameter of the attack, 0 when the attack has no description or does not name
// it. A player's own multiplier is applied on top; the attacker may be null.
float damage_attack_web_damage(const entity_base* attacker, uint32_t attack) {
  const damage_attack_description* a = damage_attack_of(attack);
  if (a == nullptr) return 0.0f;
  float web = a->params.get_float(names().web_damage, 0.0f, nullptr);
  if (attacker != nullptr && interface_table_has_player(attacker)) {
    const auto* player = static_cast<const player_interface*>(entity_get_interface(attacker, interface_type_player));
    if (player != nullptr) web *= player->get_web_damage_multiplier();
  }
  return web;
}

// ---- small operations of the damage path ----

uint32_t damage_interface::get_attack_class(uint32_t attack) {
  const damage_attack_description* a = damage_attack_of(attack);
  if (a == nullptr) return 1;
  const uint32_t f = a->flags;
  // The first bit found wins, in the order 16, 17, 19, 15, 18, so an attack carrying several of
  // them takes the class of the earliest test. Class 1 is also the answer when there is no
  // description or none of the bits is set.
  if ((f & (1u << 16)) != 0) return 0;
  if ((f & (1u << 17)) != 0) return 1;
  if ((f & (1u << 19)) != 0) return 2;
  if ((f & (1u << 15)) != 0) return 3;
  if ((f & (1u << 18)) != 0) return 4;
  return 1;
}

namespace {
constexpr int32_t tally_kinds = 8;
}

void damage_interface::add_dealt_tally(float amount, int32_t kind) {
  if (kind < 0 || kind >= tally_kinds) return;
  // One block holds both rows, the dealt tallies in the first eight floats and the overkill
  // tallies in the second eight. The empty parentheses zero it, which the += relies on. Kind 3
  // sits at index 3 for damage dealt and at 8 + 3 = 11 for overkill.
  if (tallies == nullptr) tallies = new float[2 * tally_kinds]();
  tallies[kind] += amount;
}

void damage_interface::add_overkill_tally(float amount, int32_t kind) {
  if (kind < 0 || kind >= tally_kinds) return;
  if (tallies == nullptr) tallies = new float[2 * tally_kinds]();
  tallies[tally_kinds + kind] += amount;
}

float damage_interface::get_tally(uint32_t row, int32_t kind) const {
  // Reading allocates nothing: a victim that was never tallied answers 0, as does a row or kind
  // outside the block.
  if (tallies == nullptr || row > 1 || kind < 0 || kind >= tally_kinds) return 0.0f;
  return tallies[row * tally_kinds + static_cast<uint32_t>(kind)];
}

// The full description is allocated at the first use and overwritten afterwards, so a pointer to
// it stays the same from hit to hit.
void damage_interface::keep_damage(const damage_info& info) {
  if (kept_damage == nullptr) kept_damage = new damage_info();
  *kept_damage = info;
}

// ---- applying and receiving ----

int32_t damage_interface::apply_damage(entity_base* attacker, entity_base* source, int32_t damage,
                                       int32_t reaction_kind, int32_t damage_kind, const quat3_record* reaction_a,
                                       const quat3_record* reaction_b, const vector3d& position,
                                       const vector3d& direction, uint32_t damage_flags, const string_hash& type,
                                       const vector3d& third_vector, int32_t zone, uint32_t attack,
                                       uint8_t* received, uint8_t force_reaction) {
  // Callers that come straight to receive_damage give their own web damage; here it is taken from
  // the attack description.
  const float web_damage = damage_attack_web_damage(attacker, attack);
  return receive_damage(attacker, source, damage, web_damage, reaction_kind, damage_kind, reaction_a, reaction_b,
                        position, direction, damage_flags, type, third_vector, zone, attack, received,
                        force_reaction);
}

// Returns the damage after all scaling but before armour and hit points share it out, so it can
// exceed what the victim lost. A 0 can mean a dead victim, a refused hit or one that came to
// nothing; the received mark tells whether the event was raised.
int32_t damage_interface::receive_damage(entity_base* attacker, entity_base* source, int32_t damage, float web_damage,
                                         int32_t reaction_kind, int32_t damage_kind, const quat3_record* reaction_a,
                                         const quat3_record* reaction_b, const vector3d& position,
                                         const vector3d& direction, uint32_t damage_flags, const string_hash& type,
                                         const vector3d& third_vector, int32_t zone, uint32_t attack,
                                         uint8_t* received, uint8_t force_reaction) {
  const interfaces_game_services& svc = interfaces_game();
  damage_lock_scope lock;
  // Cleared before anything else, so that a caller never reads a stale
  // mark from an earlier hit, the dead victim's silent refusal included.
  if (received != nullptr) *received = 0;
  // A victim at 0 hit points still takes hits while overkill points remain.
  if (hit_points.current <= 0 && overkill.current <= 0) return 0;

  // Attacker scaling.
  bool vehicle_attacker = false;
  if (attacker != nullptr) {
    entity_base* holder = attacker;
    // An attacker without AI that strikes with a weapon is represented by the weapon's holder,
    // whose combat modifier then applies. The event still names the attacker itself.
    if (!has_ai(attacker) && source != nullptr && interface_table_has(source, interface_type_weapon)) {
      entity_base* h = svc.weapon_holder_of(source);
      if (h != nullptr) holder = h;
    }
    // The scale belongs to the victim and is chosen by the class of the attack; only a hero's hits
    // are subject to it.
    if (attacker->is_hero()) damage = truncated(static_cast<float>(damage) * get_damage_scale(get_attack_class(attack)));
    float factor = 1.0f;
    if (core_of(holder) != nullptr && svc.combat_modifier(holder, &factor))
      damage = truncated(static_cast<float>(damage) * factor);
    if (attacker->is_vehicle() && svc.mode(attacker) == 2) vehicle_attacker = true;
  }

  damage_event ev(string_hash(names().damaged), false);
  damage_info& d = ev.info;
  d.attacker = handle_of(attacker);
  // The source is recorded only when it is a weapon and there is an attacker; otherwise its handle
  // is 0.
  d.source = attacker != nullptr && source != nullptr && interface_table_has(source, interface_type_weapon)
                 ? source->handle
                 : 0u;
  // Stands ahead of the refusal below, so even a victim that takes no damage flinches.
  if (reaction_a != nullptr && reaction_id(reaction_a->word) == -2) play_partial_body_hit(&direction);

  d.type = type.value;
  d.position = position;
  d.direction = direction;
  d.third_vector = third_vector;
  d.damage_kind = damage_kind;
  d.zone = zone;
  // Bits 0 to 2 are the listeners' answer, so whatever the caller had in them is cleared before
  // the event goes out.
  d.flags = damage_flags & ~7u;
  d.damage = damage;
  // Zone 10, a negative zone and a zone the victim does not define all end with a multiplier of 1,
  // leaving the damage modifier alone.
  const damage_zone* z = zone != damage_zone_none && zone >= 0 ? get_zone(static_cast<uint32_t>(zone)) : nullptr;
  d.scale = damage_modifier * (z != nullptr ? z->multiplier : 1.0f);
  if (reaction_a != nullptr) d.reaction_a = *reaction_a;
  if (reaction_b != nullptr) d.reaction_b = *reaction_b;

  // The callbacks may replace both reaction levels, the last argument telling A (0) from B (1).
  // This comes before the event, so listeners see the replaced levels.
  if (callbacks != nullptr) {
    d.reaction_a.word = static_cast<uint32_t>(
        callbacks->call_alter_hit_react(owner, d.attacker, d.source, reaction_id(d.reaction_a.word), 0));
    d.reaction_b.word = static_cast<uint32_t>(
        callbacks->call_alter_hit_react(owner, d.attacker, d.source, reaction_id(d.reaction_b.word), 1));
  }
  d.attack = attack;

  // The third condition needs an attacker: a hit from nobody passes a victim that only the hero
  // may damage.
  const bool refused = (owner != nullptr && (owner->flags2 & entity_base::flags2_invulnerable) != 0) ||
                       (flags & flag_invulnerable) != 0 ||
                       (attacker != nullptr && !attacker->is_hero() && (flags & only_hero_damages) != 0);
  if (refused) {
    // A refused hit is still remembered, with damage 0, so get_last_attacker names whoever tried.
    // No event is raised and the received mark stays 0.
    damage_info kept = d;
    kept.damage = 0;
    kept.attack = 0;
    last_damage = damage_summary_of(kept);
    keep_damage(kept);
    return 0;
  }

  if (web != nullptr && web_damage > 0.0f) {
    web->web_points -= web_damage;
    // Once the web points are used up, a hit without a reaction (-1 or below) is given reaction 0.
    // That lets it pass the reaction test further down, which wants a level above -1.
    if (web->web_points <= 0.0f && reaction_id(d.reaction_a.word) <= -1) d.reaction_a.word = 0;
  }

  // Keeps a copy with damage 0 as the hit was before the listeners. last_damage is written again
  // after the event, so the lasting result of this step is the full copy in kept_damage.
  if (attacker != nullptr && (flags2 & flag2_keep_damage) == flag2_keep_damage && svc.summon_manager_exists() &&
      !is_summoned_ally(attacker)) {
    damage_info kept = d;
    kept.damage = 0;
    last_damage = damage_summary_of(kept);
    keep_damage(kept);
  }

  // Read before the listeners run, so the loss reported by the closing script event includes what
  // they did to the hit points.
  const int32_t hp_at_entry = hit_points.current;
  const uint32_t victim_handle = handle_of(owner);
  if (owner != nullptr) {
    owner->raise_event_object(&ev);
    raise_script_library_event<brisc_sle_EXTENDED_DAMAGED_t>(victim_handle, {d.attacker});
  }
  // Set once the event has gone out, whatever the listeners made of the damage.
  if (received != nullptr) *received = 1;

  // From here on the path reads what the listeners left.
  d.attack = 0;
  // The attack word has just been zeroed, so death listeners and the AI, which get a description
  // rebuilt from this summary, see no attack. The steps below that need it use the parameter
  // instead.
  last_damage = damage_summary_of(d);
  const damage_summary& last = last_damage;

  int32_t dmg = last.damage;
  // Keeps the figure without the halving that follows for a fight in which neither side is the
  // hero. With damage 15 and scale 1 the victim takes 7, while the web and quest steps count 15.
  int32_t raw = dmg;
  if (attacker != nullptr && !attacker->is_hero() && !(owner != nullptr && owner->is_hero()))
    dmg = truncated(static_cast<float>(dmg) * 0.5f);
  dmg = scaled(dmg, last.scale);
  raw = scaled(raw, last.scale);

  const uint32_t listener_flags = last.flags;
  if ((listener_flags & 3u) != 0) dmg = 0;
  if (dmg < 0) dmg = 0;
  bool died = false;
  if (dmg != 0 || (listener_flags & 1u) != 0) {
    // Overkill points may keep a victim at 0 hit points in play; this stops such a victim from
    // dying a second time.
    const bool was_alive = hit_points.current >= 1;
    const int32_t hp_before = hit_points.current;
    const int32_t overkill_before = overkill.current;
    // The sums run in 64 bits, so a huge hit cannot wrap around; store() clamps them on the way
    // back.
    int64_t hp = hit_points.current;
    int64_t arm = armour.current;
    int64_t ok = overkill.current;
    int64_t dealt = 0;
    if ((flags & flag_armour_disallowed) == 0) {
      // With 10 armour and 50 hit points, a hit of 30 leaves armour at -20: 20 is dealt, hit
      // points fall to 30 and armour ends at 0. A hit that armour absorbs whole deals 0.
      arm -= dmg;
      if (arm < 0) {
        if ((flags & flag_armour_only) != 0) {
          // For a victim with only armour to lose, the excess counts as dealt but the hit points
          // stay as they are.
          dealt = -arm;
        } else if (hp + arm >= 0) {
          dealt = -arm;
          hp += arm;
        } else {
          // Only the hit points that were there count as dealt. With 10 armour and 50 hit points,
          // a hit of 80 deals 50 and leaves hp at -20, which the overkill step needs as the amount
          // still to be covered.
          dealt = hp;
          hp += arm;
        }
        arm = 0;
      }
    } else {
      dealt = dmg < hp ? dmg : hp;
      hp -= dmg;
    }

    damage_interface* by = attacker != nullptr ? damage_interface_of(attacker) : nullptr;
    if (by != nullptr) {
      bool credit = true;
      // A hero is not credited for everything that breaks. A vehicle counts only if an occupant is
      // hated by the hero's team, anything else only if it has an AI core, so crates do not. Other
      // attackers are always credited.
      if (attacker->is_hero()) {
        if (owner != nullptr && owner->is_vehicle()) {
          ai_core* core = core_of(attacker);
          credit = core != nullptr && svc.occupant_hated_by(owner, actor_ai().team(core));
        } else {
          credit = core_of(owner) != nullptr;
        }
      }
      if (credit) {
        by->damage_dealt = clamp32(static_cast<int64_t>(by->damage_dealt) + dealt);
        by->flags |= flag_dealt_this_frame;
      }
    }

    // An immune victim is left with 1 hit point unless the hit carries the kill flag. The caller's
    // damage_flags are tested, so a listener cannot add or remove that permission. With the
    // overkill flag the excess is still paid: from 10 hit points a hit of 25 gives -15, and 40
    // overkill points become 25.
    if (hp <= 0 && was_alive && (flags & (flag_death_immune_a | flag_death_immune_b)) != 0 &&
        (damage_flags & damage_info_flag_kill_through_immunity) == 0) {
      if ((flags & flag_immune_takes_overkill) != 0) {
        ok += hp;
        if (ok < 0) ok = 0;
      }
      hp = 1;
    }

    // Not tested for -1: with the default threshold an ordinary attacker's
    // killing blow leaves -1 hit points, so it takes one overkill point.
    if (attacker != nullptr && !attacker->is_hero_or_damage_locked() &&
        !is_summoned_ally(attacker) && svc.summon_manager_exists()) {
      // Such an attacker cannot push the victim below the threshold. At threshold 20 a hit of 40
      // on 50 hit points stops at 20; a victim already at 15 stays at 15.
      if (hp < lock_threshold) hp = hp_before >= lock_threshold ? lock_threshold : hp_before;
    }

    int64_t overkill_used = 0;
    if (hp <= 0) {
      // What the hit points could not cover comes out of overkill. With hp at -20, 30 overkill
      // points become 10 and 20 are used; with only 5 left, those 5 are used and overkill ends at
      // 0.
      ok += hp;
      if (ok < 0) {
        overkill_used = overkill_before;
        ok = 0;
      } else {
        overkill_used = -hp;
      }
      hp = 0;
    }
    // Captures by reference and so writes the values of the moment. After a death it runs a second
    // time below, which puts these values over any points the death's listeners changed.
    const auto store = [&] {
      hit_points.set(clamp32(hp));
      armour.set(clamp32(arm));
      overkill.set(clamp32(ok));
    };
    if (hp <= 0) {
      if (was_alive) {
        died = true;
        // The death's listeners see the actor dead.
        store();
        on_death(damage_info_of(last_damage));
      }
    } else if (has_ai(owner)) {
      // This flag holds back the AI notification along with the sound; the damaged flag of the AI
      // is set either way.
      if ((flags2 & flag2_no_pain_sounds) == 0) {
        svc.ai_notify_damaged(owner, damage_info_of(last_damage));
        if (visible_now(owner) && interface_table_has_sound(owner)) {
          // The parameter is set before the event is posted, so the pain sound starts with this
          // hit's damage.
          entity_interfaces().sound_set_rtpc(owner, names().damage, static_cast<float>(dmg));
          entity_interfaces().sound_post_event(owner, names().pain);
        }
      }
      svc.ai_set_flag(owner, ai_flag_damaged);
    }

    if (is_summoned_ally(attacker)) svc.summon_add_meter(true, static_cast<float>(dealt));
    if (is_summoned_ally(owner)) svc.summon_add_meter(false, static_cast<float>(dealt));
    store();

    if (attacker != nullptr && attacker->is_hero() && interface_table_has_rpg(attacker) && core_of(owner) != nullptr) {
      const uint32_t team = actor_ai().team(core_of(owner));
      if (team != team_civilian && team != team_true_neutral) {
        // Kind 8 lies just past the tallies and means that the kind is to be worked out from the
        // attack's combo flags; any other value is used as it is.
        const int32_t kind = reaction_kind == 8 ? damage_receive_combo_kind(attacker, attack) : reaction_kind;
        // A kind outside the eight tallies is skipped rather than written
        // past the rows.
        if (kind >= 0 && kind < tally_kinds) {
          add_dealt_tally(static_cast<float>(dealt), kind);
          add_overkill_tally(static_cast<float>(overkill_used), kind);
          // Relies on store() having run above: the stored hit points decide whether this was a
          // kill.
          if (hit_points.current <= 0) damage_receive_add_kill_experience(attacker, kind, owner);
        }
      }
    }

    if (owner != nullptr && owner->is_hero())
      owner->add_ise_effect_on(string_hash(names().got_hit), string_hash());
    flags |= flag_damaged_this_frame;
    // Every hit that gets here starts the stun countdown afresh, except on a victim that is
    // already stunned.
    if (stun != nullptr && (flags & flag_stunned) == 0) stun->stun_timer = stun->stun_time;
    if (callbacks != nullptr)
      callbacks->call_on_damage(owner, last.attacker, last.source, static_cast<float>(dmg), last.position,
                                last.direction);
    queue_update();
    if (owner != nullptr && owner->is_vehicle()) {
      svc.vehicle_damage_parts(owner, last.position, static_cast<float>(dealt));
      // A vehicle that damages itself does not become its own last attacker.
      if (attacker != nullptr && attacker != owner) svc.vehicle_set_last_attacker(owner, attacker->handle);
    }
  }

  if (web != nullptr && web->web_points <= 0.0f) {
    // Uses the damage before halving: with a decay of 0.1 a raw hit of 20 takes 2 off the timer,
    // which stops at 0.
    web->subdue_timer -= web->subdue_decay * static_cast<float>(raw);
    if (web->subdue_timer < 0.0f) web->subdue_timer = 0.0f;
  }

  const bool attacker_has_ai = attacker != nullptr && entity_from_handle(attacker->handle) != nullptr && has_ai(attacker);
  if ((attacker_has_ai || force_reaction != 0) && reaction_id(last.reaction_a) > -1 && owner != nullptr &&
      (owner->is_vehicle() || interface_table_has_manip_obj(owner))) {
    // The summary holds the level and two entries of reaction A, which are the two push_hit_prop
    // draws from. The other entries keep their defaults.
    quat3_record r(static_cast<uint32_t>(last.reaction_a), 0.0f);
    std::memcpy(r.entries, last.reaction_a_entries, sizeof last.reaction_a_entries);
    svc.apply_hit_reaction(owner, attacker, last.position, last.direction, r);
  }

  if (attacker != nullptr && attacker->is_vehicle() && attacker != owner) {
    const vector3d& v = last.direction;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The direction goes out with length 1; a zero direction is passed unchanged, which avoids a
    // division by 0.
    svc.vehicle_set_impact(attacker, length > 0.0f ? vector3d(v.x / length, v.y / length, v.z / length) : v);
  }

  if (has_ai(owner)) apply_hit_time_effect(owner, last.reaction_a, last.reaction_b);

  const bool counted_attacker =
      (attacker != nullptr && (attacker->is_hero() || is_summoned_ally(attacker))) || vehicle_attacker;
  if (counted_attacker && has_ai(owner)) {
    const damage_attack_description* a = damage_attack_of(attack);
    // A hit counts by its raw damage, so one that listeners reduced to nothing is still reported.
    // An attack can opt out through its flag.
    if (raw > 0 && !(a != nullptr && (a->flags2 & attack_flag2_no_quest_statistics) != 0))
      svc.quest_damage_dealt(attack, owner, raw, died, vehicle_attacker);
  } else if (owner != nullptr && owner->is_hero()) {
    quest_event_sink().quest_game_event(4);
  }

  add_hits(1);
  // Reports hit points lost, not damage: a hit absorbed by armour gives 0, and a killing blow at
  // 40 hit points gives 40 however strong it was.
  if (owner != nullptr)
    raise_script_library_event<brisc_sle_EXTENDED_DAMAGED2_t>(
        victim_handle, {d.attacker, static_cast<float>(hp_at_entry - hit_points.current)});
  return dmg;
}
