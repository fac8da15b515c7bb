// What a hit does: its damage type and damage, the blast that throws the
// target, the hit sounds, and the target's chance to dodge or block. Each
// value is the engine's first, from the move's data; a move script with the
// matching callback may then replace it.

#include "ai/combat/hits/hit_outcome.h"

#include <algorithm>
#include <cmath>

#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "script/script_instance_shadow.h"

using namespace combat_detail;

namespace {

// The engine's default type, and also the answer for a hit without move data, which returns before
// a script is asked.
constexpr int32_t melee_damage_type = 3;
constexpr int32_t explosive_damage_type = 4;
// Upper end of the range a script's type is clamped to, so a script answering 12 gives 7.
constexpr int32_t last_damage_type = 7;
// The controller's state word: the target dodged (blocked).
constexpr uint32_t controller_dodged = 0x40;
constexpr uint32_t controller_blocked = 0x100;

uint32_t hash_of(const char* text) { return string_hash(text).value; }

// Length of the whole velocity, vertical part included, so a falling fighter counts as fast. The
// pointer must not be null; both callers test it first.
float speed_of(physical_interface* ph) {
  vector3d v;
  ph->get_velocity(v);
  return v.length();
}

// The interface table is asked before the interface is fetched, and null stands both for no entity
// and for no sound, so callers need one test.
sound_interface* sound_of(entity_base* e) {
  if (e == nullptr || !interface_table_has_sound(e)) return nullptr;
  return static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound));
}

// The part of the target's answer both tries share: a live target with a
// damage interface.
damage_interface* live_damage_of(entity_base* target) {
  if (target == nullptr) return nullptr;
  damage_interface* d = damage_interface_of(target);
  if (d == nullptr || !target->is_alive()) return nullptr;
  return d;
}

// A dodge or block taken: the controller hears it and the target's team
// gauge rises.
void note_defence(entity_base* target, cpu_combat_inode* controller, uint32_t bit) {
  // The bit is or-ed in, so a mark for a dodge and one for a block can stand together, and nothing
  // here clears them. The controller is optional; the gauge rises without one.
  if (controller != nullptr) controller->state_word |= bit;
  if (target != nullptr && target->is_actor()) ai_team_raise_gauge_a(static_cast<actor*>(target)->get_ai_core(), 1.0f);
}

}  // namespace

int32_t combat_damage_from_script(float value) { return saturating_trunc(value + 0.5f); }

int32_t combat_state::get_damage_type(const combo_move_data* m, entity_base* target) {
  if (m == nullptr) return melee_damage_type;
  const int32_t fallback = move_flag(m, 1, 0) ? explosive_damage_type : melee_damage_type;
  // Starts as the engine's type because the call's own answer is not looked at below: if no number
  // is written, this value is what gets clamped.
  float result = static_cast<float>(fallback);
  move_script_call(this, combat_callback::get_damage_type)
      .number(static_cast<float>(fallback))
      .entity(target)
      .targets()
      .values()
      .run_for_number(&result);
  // Truncated, not rounded as damage is: a script's 4.9 is type 4. Results outside 0 to 7 go to
  // the nearer end.
  return std::clamp(saturating_trunc(result), 0, last_damage_type);
}

// Picks one engine value in order of precedence: friendly damage, then the speed mix, then the
// plain "damage" parameter. A move with both flags never reaches the speed mix against a liked
// team. The script is asked last and sees the chosen value.
int32_t combat_state::get_damage(const combo_move_data* m, entity_base* target) {
  if (m == nullptr) return 0;
  const param_list& p = m->params();
  actor* self = get_actor();
  // Hashed once and kept, since this lookup runs on each call; the rarer names below are hashed
  // when needed.
  static const uint32_t damage_name = hash_of("damage");
  int32_t damage = p.get_int(damage_name, 0, nullptr);
  // The teams and the physical interface matter only to the move flags that
  // ask for them: the move values ask for the damage every frame.
  bool friendly = false;
  if (move_flag(m, 4, 31)) {
    const uint32_t own_team = ai_core_get_team(ai_core_of(self));
    // A missing target or one that is no actor has no team, which makes the hit unfriendly and
    // leaves the plain damage in place.
    const uint32_t target_team =
        target != nullptr && target->is_actor() ? ai_core_get_team(ai_core_of(target)) : no_team;
    // The question is asked from the attacker's side: whether its team likes the target's.
    friendly = own_team != no_team && target_team != no_team && ai_team_likes(own_team, target_team);
  }
  // Filled inside the condition below, so the interface is looked up only for a move with flag
  // 4.28. Without an interface the plain damage stays.
  physical_interface* ph = nullptr;
  if (friendly) {
    damage = p.get_int(hash_of("friendly_damage"), 0, nullptr);
  } else if (move_flag(m, 4, 28) && (ph = self != nullptr ? find_physical_interface(self) : nullptr) != nullptr) {
    const float v = speed_of(ph);
    const float vmin = p.get_float(hash_of("speed_damage_scale_vel_min"), 1.0f, nullptr);
    const float vmax = p.get_float(hash_of("speed_damage_scale_vel_max"), 100.0f, nullptr);
    float t;
    // Equal or reversed limits would divide by zero or flip the scale, so they become a step at
    // the lower limit. With limits 2 and 12 a speed of 7 gives t = 0.5, and damages 10 to 50 then
    // mix to 30.
    if (vmin < vmax)
      t = std::clamp((v - vmin) / (vmax - vmin), 0.0f, 1.0f);
    else
      t = v > vmin ? 1.0f : 0.0f;
    const float low = static_cast<float>(p.get_int(hash_of("speed_damage_min"), 0, nullptr));
    const float high = static_cast<float>(p.get_int(hash_of("speed_damage_max"), 2147483647, nullptr));
    // The default top (the largest int) has no float: the mix of it must
    // saturate, not wrap to the most negative damage.
    damage = saturating_trunc((1.0f - t) * low + t * high);
  }
  // The script works on a float copy, while the integer is returned if it gives no answer. That
  // keeps large damages exact, as a float cannot hold every integer above 16777216.
  float result = static_cast<float>(damage);
  if (move_script_call(this, combat_callback::get_damage)
          .number(static_cast<float>(damage))
          .entity(target)
          .targets()
          .values()
          .run_for_number(&result))
    return combat_damage_from_script(result);
  return damage;
}

// Finds a direction, makes it unit length, then scales it by a force, so the two can be changed
// apart. The result is written to out, which is also returned; without move data it is the zero
// vector.
vector3d* combat_state::get_blast_vector(vector3d* out, const combo_move_data* m, uint32_t target) {
  *out = vector3d(0.0f, 0.0f, 0.0f);
  if (m == nullptr) return out;
  const param_list& p = m->params();
  actor* self = get_actor();
  entity_base* victim = resolve(target);
  const vector3d d = vector3d_sub(position_of(victim), position_of(self));
  // The move's own frame: 45 degrees up along the forward axis. It stands when the move has no
  // blast vector of its own.
  vector3d b(0.0f, 0.707f, 0.707f);
  m->get_blast_vector_param(&b);
  float u = p.get_float(hash_of("blast_use_vel_dir"), 0.0f, nullptr);
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  vector3d v;
  // Blends from the offset to the victim (near 0) to the move's turned direction (1 and above).
  // The offset keeps its full length while the other is a unit vector, so a distant victim pulls
  // the blend harder toward the line between the two.
  if (u > 0.0f && ph != nullptr) {
    const vector3d w = vector3d_unit(rotate_by(self, b));
    u = std::clamp(u, 0.0f, 1.0f);
    v = vector3d_add_scaled(d, vector3d_sub(w, d), u);
  } else if (vector3d_length_squared(b) < 0.0001f) {
    // A blast vector shorter than 0.01 means straight away from the attacker. Height is dropped
    // before normalizing, then the lift is set, so the slope is 0.2 (about 11 degrees) however
    // high the victim stands.
    v = vector3d_unit(vector3d(d.x, 0.0f, d.z));
    v.y = 0.2f;
  } else {
    v = rotate_by(self, b);
  }
  // The blend and the lifted direction are not unit length; without this the force would not be
  // the length of the blast.
  v = vector3d_unit(v);
  float force = p.get_float(hash_of("blast_force"), 0.0f, nullptr);
  // The attacker's speed replaces "blast_force" altogether. By default a speed of 40 gives 40, and
  // standing still gives the minimum of 10.
  if (move_flag(m, 5, 5) && ph != nullptr) {
    force = speed_of(ph) * p.get_float(hash_of("blast_force_vel_scale"), 1.0f, nullptr);
    const float low = p.get_float(hash_of("blast_force_vel_min"), 10.0f, nullptr);
    const float high = p.get_float(hash_of("blast_force_vel_max"), 100.0f, nullptr);
    // Written out because the limits come from data: std::clamp is undefined when the low limit is
    // above the high one.
    if (force < low)
      force = low;
    else if (force > high)
      force = high;
  }
  *out = vector3d_scale(v, force);
  // The script receives the finished blast and writes over the same vector, so the engine's value
  // remains when it writes nothing. Its answer is not normalized or limited again.
  move_script_call(this, combat_callback::get_blast_vector)
      .vector(*out)
      .entity(victim)
      .number(p.get_float(hash_of("script_move_id"), -1.0f, nullptr))
      .targets()
      .values()
      .run_for_vector(out);
  return out;
}

void combat_state::play_hit_fx(const combo_move_data*, entity_base* attacker, entity_base* victim, const vector3d*,
                               int32_t damage, bool blocked) {
  if (attacker != nullptr) {
    combo_interface* combo = combo_interface_of(attacker);
    sound_interface* s = sound_of(attacker);
    // Sends one more than the stored count, so a count of 4 is heard as 5. It comes before the
    // effect test, so a quiet hit still updates it.
    if (combo != nullptr && s != nullptr)
      s->set_rtpc(hash_of("combo_count"), static_cast<float>(combo->hit_count + 1));
  }
  string_hash effect(0u);
  if (als_inode* als = als_of_core(get_ai_core())) als->get_hash_param(&effect, hash_of("hit_effect"), 0, string_hash(0u), nullptr);
  sound_interface* vs = sound_of(victim);
  if (vs == nullptr) return;
  static const string_hash no_effect("no_effect");
  if (effect.value == no_effect.value) return;
  // A block leaves before the damage parameter is set, so the victim's last damage value is
  // untouched.
  if (blocked) {
    vs->post_event(hash_of("block"), false);
    return;
  }
  // Set before the event is posted, so the impact sound starts with this hit's damage.
  vs->set_rtpc(hash_of("damage"), static_cast<float>(damage));
  if (attacker != nullptr && attacker->is_hero()) {
    // The plain impact is the fallback when the hero's own event is not accepted.
    if (!vs->post_event(hash_of("impact_hero"), false)) vs->post_event(hash_of("impact"), false);
  } else {
    vs->post_event(hash_of("impact"), false);
  }
}

bool combat_state::try_target_dodge(entity_base* target, int32_t chain, const combo_move_data* m, uint32_t a,
                                    uint32_t b, uint32_t c, cpu_combat_inode* controller) {
  actor* self = get_actor();
  // Only the player's moves may be dodged, unless the move allows it.
  if (!move_flag(m, 2, 8) && (self == nullptr || player_interface_of(self) == nullptr)) return false;
  damage_interface* d = live_damage_of(target);
  if (d == nullptr) return false;
  // The target decides here. A refusal returns before the controller, the team gauge or the state
  // is marked.
  if (!d->offer_dodge(self, chain, m, static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c)))
    return false;
  note_defence(target, controller, controller_dodged);
  attack_dodged = 1;
  return true;
}

// Unlike a dodge, a block has no test of the attacker or of the move's flags, so AI moves are
// offered too.
bool combat_state::try_target_block(entity_base* target, int32_t chain, const combo_move_data* m,
                                    const quat3_record* ground_react, uint32_t a, uint32_t b, uint32_t c,
                                    cpu_combat_inode* controller) {
  damage_interface* d = live_damage_of(target);
  if (d == nullptr) return false;
  if (!d->offer_block(get_actor(), chain, m, ground_react, static_cast<int32_t>(a), static_cast<int32_t>(b),
                    static_cast<int32_t>(c)))
    return false;
  note_defence(target, controller, controller_blocked);
  attack_blocked = 1;
  return true;
}

uint32_t combat_script_context_key(script_instance* instance) {
  // A null instance gives key 0.
  return instance != nullptr ? script_instance_get_handle(instance) : 0;
}

// TODO(combat): where the script context record keeps the chain size, move,
// controller and three extra words is not known (nothing fills them), so
// they are read from the state itself.
float combat_script_check_for_dodge(uint32_t script_instance_id, uint32_t target_handle) {
  combat_script_context* ctx = combat_script_context_find(script_instance_id);
  if (ctx == nullptr || ctx->state == nullptr) return 0.0f;
  combat_state* s = ctx->state;
  // The attacker's own combat brain is passed as the controller, so a dodge is marked on it. The
  // test for player moves still applies, so an AI move without flag 2.8 gives 0.0.
  return s->try_target_dodge(entity_base_from_handle(target_handle), s->chain_size, s->move, 0, 0, 4,
                             cpu_combat_inode_of(s->get_actor()))
             ? 1.0f
             : 0.0f;
}

float combat_script_check_for_block(uint32_t script_instance_id, uint32_t target_handle) {
  combat_script_context* ctx = combat_script_context_find(script_instance_id);
  if (ctx == nullptr || ctx->state == nullptr) return 0.0f;
  combat_state* s = ctx->state;
  // The same path as the dodge check, with no ground reaction to hand over.
  return s->try_target_block(entity_base_from_handle(target_handle), s->chain_size, s->move, nullptr, 0, 0, 4,
                             cpu_combat_inode_of(s->get_actor()))
             ? 1.0f
             : 0.0f;
}
