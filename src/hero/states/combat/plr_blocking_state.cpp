/*
 * Runs the hero's guard, on the ground and on a wall. Each frame counts down the minimum hold and
 * weighs letting go, evading and countering; only when none of them ends the state does it turn
 * the guard toward the threat and answer an attack registered on the player interface. That
 * interface holds the attacker, the projectile, the guard's flags and its limits, and the
 * registered mark is used up by the frame that sees it. A timely block opens a short counter,
 * during which a grenade is held hidden in the hand. The wall guard wraps the same steps with
 * gravity off and its own exits.
 */
#include "hero/states/combat/plr_blocking_state.h"

#include "interfaces/base/quest_event_sink.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/combat/hero_block_services.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

constexpr float immediate_step = 0.0001f;
constexpr float counter_window_start = 7.0f / 30.0f;
constexpr float counter_length = 1.0f / 3.0f;
constexpr float min_block_start = 1.0f / 3.0f;
constexpr float counter_slow_scale = 0.05f;
// The stick must come back near the centre before another evade can start.
constexpr float evade_rearm_deflection = 0.1f;
// 180 / pi cut to six figures: five float steps above degrees_per_radian.
// The angles here are worked with this value, so it stays as it is.
constexpr float degrees_per_radian = 57.2958f;
constexpr float facing_stiffness = 70.0f;
constexpr float facing_damping = 10.0f;
constexpr float facing_friction = 10.0f;
// A caught grenade's countdown when it is let go.
constexpr int32_t release_countdown_reason = 5;
constexpr int32_t release_countdown_count = 1;
constexpr int32_t counter_quest_event = 31;
// The beaten guard's damage.
constexpr int32_t beaten_damage = 1;
constexpr int32_t beaten_reaction_kind = 8;
constexpr int32_t beaten_damage_kind = 3;
constexpr int32_t beaten_zone = 10;
// The hit reaction levels: none, absorbed, turned to the attacker, and the
// counter's own.
constexpr float react_none = -1.0f;
constexpr float react_absorbed = 0.0f;
constexpr float react_turned = 1.0f;
constexpr float react_counter = -3.0f;
// COUNTER_COMBAT_TYPE: a counter taken in its first frame, and one that
// throws a grenade back.
constexpr float counter_type_first_frame = 1.0f;
constexpr float counter_type_grenade = 2.0f;
// Down the wall from each side of the hero, how far a probe looks for the
// wall he clings to, and how far below him letting go looks for a surface
// to crawl on.
constexpr float wall_probe_length = 1.0f;
constexpr float wall_crawl_reach = 1.5f;
// A probe hit whose normal rises above this is a floor, no wall to cling to.
constexpr float wall_normal_rise = 0.7f;

const uint32_t counter_upgrade_name = compute_string_hash("COUNTER_ATTACK");
const uint32_t right_prop_hand = compute_string_hash("BIP01 PROP R HAND");

entity_base* resolve(entity_handle h) { return h != 0 ? entity_base_from_handle(h) : nullptr; }

entity_handle block_attacker(const quellan_dvx_player_interface& pi) { return pi.block_handles[0]; }
entity_handle block_projectile(const quellan_dvx_player_interface& pi) { return pi.block_handles[1]; }
bool attack_registered(const quellan_dvx_player_interface& pi) { return pi.get_block_flag_c(); }
void set_attack_registered(quellan_dvx_player_interface& pi, bool on) { pi.block_flags[2] = on ? 1 : 0; }
void set_counter_pending(quellan_dvx_player_interface& pi, bool on) { pi.set_block_flag_b(on ? 1 : 0); }

// Row 3 of the pose matrix is the translation. An entity that is missing or has no pose reads as
// the origin, so callers test the pointer first.
vector3d entity_position(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const float* m = e->world_po->m[3];
  return vector3d(m[0], m[1], m[2]);
}

bool counter_upgrade_owned() {
  const hero_world_services& store = hero_world();
  return store.is_upgrade_purchased(store.get_upgrade_id(counter_upgrade_name));
}

// BLOCK let go: up, or (while enabled) reporting its release this frame.
bool block_let_go(const game_control* c) {
  // A missing control counts as let go, so a guard with no BLOCK command ends once its minimum
  // time has passed.
  if (c == nullptr) return true;
  const bool enabled = (c->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) == 0;
  return (enabled && (c->flags & game_control::flag_released) != 0) || !is_down(c);
}

void let_grenade_go(entity_base* grenade) {
  if (grenade != nullptr) hero_world().start_countdown(grenade, release_countdown_reason, release_countdown_count);
}

// A probe down the wall from `from` holds the hero when it meets a surface
// a web could take that is not a floor.
bool wall_supports(const vector3d& from, const vector3d& down) {
  line_info line;
  if (!probe(from, vector3d_add_scaled(from, down, wall_probe_length), &line)) return false;
  return !line.hit_is_unattachable() && line.hit_normal.y <= wall_normal_rise;
}

}  // namespace

plr_blocking_state::plr_blocking_state()
    : counter_window(0.0f),
      counter_time(0.0f),
      guard_decay_rate(0.0f),
      min_block_time(0.0f),
      min_block_elapsed(0),
      pad_{},
      caught_projectile(0),
      hit_react_time(0.0f) {}

void plr_blocking_state::post_unmash() {
  enhanced_state::post_unmash();
  facing_blend.reset();
}

void plr_blocking_state::release_members() {
  // The spring owns nothing.
  enhanced_state::release_members();
}

void plr_blocking_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

uint32_t plr_blocking_state::get_als_state_name() const { return hero_anim_hash(hero_anim::Blocking).value; }

void plr_blocking_state::set_player_state(actor* hero) { announce_hero_state(this, hero); }

bool plr_blocking_state::is_grenade(entity_handle h) {
  const entity_base* e = resolve(h);
  return e != nullptr && e->is_grenade();
}

void plr_blocking_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  frame_refs_scope refs(*this);
  facing_blend.value = 0.5f;
  facing_blend.target = 0.5f;
  facing_blend.velocity = 0.0f;
  facing_blend.reset_pending = 1;
  set_player_state(get_actor());
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    // An attack registered before the guard was up is discarded, so the first frame answers only
    // what arrives after this point.
    set_attack_registered(*pi, false);
    pi->set_block_flag_a(1);
  }
  standing_interface* si = standing_for(*this);
  physical_interface* ph = physical_for(*this);
  if (si != nullptr && (si->flags & standing_interface::flag_standing) != 0 && ph != nullptr)
    ph->set_bit(physical_interface::flag_immobile, true);
  counter_window = counter_window_start;
  counter_time = 0.0f;
  caught_projectile = 0;
  min_block_time = min_block_start;
  min_block_elapsed = 0;
  guard_decay_rate = 0.0f;
  hit_react_time = 0.0f;
  if (als_inode* als = als_for(*this)) {
    als->request_state(string_hash(get_als_state_name()), 0, 0, false, false, 0);
    set_float(als, als_param_id::HIT_REACT_LEVEL, react_none);
    als_force_update(als->get_system(), immediate_step, true);
  }
}

void plr_blocking_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    pi->set_block_flag_a(0);
    set_counter_pending(*pi, false);
  }
  if (caught_projectile != 0) {
    // Zeroing the counter time is what makes hold_caught_projectile release the grenade instead of
    // holding it.
    counter_time = 0.0f;
    hold_caught_projectile();
  }
  if (physical_interface* ph = physical_for(*this)) ph->set_bit(physical_interface::flag_immobile, false);
}

uint32_t plr_blocking_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  // Later checks overwrite earlier ones: letting go gives STAND, an evade replaces that, and a
  // counter taken replaces both. Facing and attack are handled only when the result is still
  // NO_EXIT.
  uint32_t result = enhanced_state::frame_advance(dt);
  min_block_time -= dt;
  if (min_block_time <= 0.0f) {
    min_block_time = 0.0f;
    min_block_elapsed = 1;
  }
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return result;

  if (block_let_go(command(pi, player_command_block))) {
    pi->set_crawl_entry_flag(true);
    // A quick tap does not end the guard early. While the button stays up the test passes on each
    // later frame too, so STAND follows as soon as a third of a second has gone by.
    if (min_block_elapsed != 0) result = EXIT_WITH_STAND;
  }
  if (move_magnitude(pi) < evade_rearm_deflection) pi->set_evade_armed(true);
  if (pi->wants_evade()) {
    pi->set_crawl_entry_flag(true);
    result = EXIT_WITH_EVADE;
  }
  if (counter_time > 0.0f) {
    hold_caught_projectile();
    counter_time -= dt;
    // A caught grenade sets the pending flag in respond_to_attack, so where the graph takes ATTACK
    // it is thrown back on the next frame without waiting for the player. After another kind of
    // countered attack he has to choose an attack while the counter time lasts.
    if (handles_exit_code(EXIT_WITH_ATTACK, false) &&
        (player_interface_has_chosen_attack(*pi) || pi->get_block_flag_b())) {
      result = start_counter_attack();
    } else if (counter_time <= 0.0f) {
      // The counter ran out untaken: a grenade still in the hand is let go
      // now rather than left hanging hidden where the hand last was.
      hold_caught_projectile();
    }
  }
  if (result == NO_EXIT) {
    // The facing goes first because respond_to_attack turns the blend's value into the direction
    // of the reaction.
    update_facing_blend(dt);
    pi->set_block_limit_a(pi->get_block_limit_a() - dt * guard_decay_rate);
    pi->set_block_limit_b(pi->get_block_limit_b() - dt);
    respond_to_attack();
    // Lowered after the response, so the first frame sees the whole window. With steps of 0.1 s it
    // stands at 0.233, 0.133 and 0.033 on the first three frames, which can counter, and below
    // zero on the fourth.
    counter_window -= dt;
    pi->set_crawl_entry_flag(false);
  }
  // A registered attack is answered by one frame at most; without this the same hit would be taken
  // again on the next.
  set_attack_registered(*pi, false);
  return result;
}

// Maps the angle to a threat onto 0 to 1, with 0.5 straight ahead. A threat square to the positive
// side is at 90 degrees and gives (90 + 180) / 360 = 0.75, one square to the other side gives
// 0.25, and one directly behind lands at an end of the range.
float plr_blocking_state::facing_blend_for(const vector3d& forward, const vector3d& side, const vector3d& d) {
  // A threat with no direction counts as straight ahead.
  const vector3d u = vector3d_length_squared(d) > 0.0f ? vector3d_unit(d) : forward;
  // Rounding may put the dot product of two unit vectors a hair past 1:
  // the clamped arc cosine reads that as no angle at all.
  float a = fast_acos(vector3d_dot(forward, u)) * degrees_per_radian;
  if (vector3d_dot(u, side) < 0.0f) a = -a;
  return (a + 180.0f) / 360.0f;
}

void plr_blocking_state::update_facing_blend(float dt) {
  actor* hero = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  const vector3d at = position(hero);
  const vector3d forward = row(hero, 2);
  const bool registered = pi != nullptr && attack_registered(*pi);
  vector3d d = forward;
  // An attacker that resolves wins over the current target, and with neither the guard eases back
  // to straight ahead.
  const entity_base* attacker = registered ? resolve(block_attacker(*pi)) : nullptr;
  const entity_base* target = pi != nullptr && attacker == nullptr ? resolve(pi->get_current_target()) : nullptr;
  if (attacker != nullptr)
    d = vector3d_sub(entity_position(attacker), at);
  else if (target != nullptr)
    d = vector3d_sub(entity_position(target), at);
  const float t = facing_blend_for(forward, row(hero, 0), d);
  // A registered attack snaps the spring to its angle with no velocity, since the reaction
  // direction is read from this value in the same frame. Otherwise the spring eases toward t.
  if (registered) {
    facing_blend.value = t;
    facing_blend.target = t;
    facing_blend.velocity = 0.0f;
    facing_blend.reset_pending = 0;
  }
  facing_blend.stiffness = facing_stiffness;
  facing_blend.damping = facing_damping;
  facing_blend.friction = facing_friction;
  facing_blend.update(dt, t);
  set_float(als_for(*this), als_param_id::META_LINEAR_BLEND_AMOUNT_2, facing_blend.value);
}

// Gives the base seconds for the attack kind times the interface's factor: kind 3 with a factor of
// 1.5 gives 0.9 * 1.5 = 1.35. A kind beyond the table gives -1, which the caller takes as no turn
// toward the attacker; the 0 of kind 2 still turns him.
float plr_blocking_state::hit_react_time_for_attack(uint32_t kind) const {
  static constexpr float seconds[] = {0.2f, 0.6f, 0.0f, 0.9f, 1.3f, 0.9f, 1.3f};
  if (kind >= sizeof seconds / sizeof seconds[0]) return -1.0f;
  const quellan_dvx_player_interface* pi = player_for(*this);
  return seconds[kind] * (pi != nullptr ? pi->get_block_value_a() : 1.0f);
}

void plr_blocking_state::respond_to_attack() {
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  // The level is a pulse of one frame: it returns to none here and is raised again only by a
  // registered attack.
  set_float(als, als_param_id::HIT_REACT_LEVEL, react_none);
  set_float(als, als_param_id::KNOCKBACK_SCALE, hit_react_time);
  if (pi == nullptr || !attack_registered(*pi)) return;
  actor* hero = get_actor();
  entity_base* attacker = resolve(block_attacker(*pi));

  bool beaten = false;
  if (pi->counterable != 0 && counter_window > 0.0f && counter_upgrade_owned()) {
    // Set before hold_caught_projectile runs at the end, which catches the registered grenade only
    // while this time is above zero.
    counter_time = counter_length;
    if (is_grenade(block_projectile(*pi))) {
      set_counter_pending(*pi, true);
    } else {
      set_float(als, als_param_id::HIT_REACT_LEVEL, react_counter);
      hero_world().start_world_dilation(counter_slow_scale, counter_time);
    }
  } else {
    // A guard that lands exactly on zero holds: a limit of 10 against a value of 10 leaves 0 and
    // is not beaten, against 11 it leaves -1 and is.
    beaten = pi->get_block_limit_a() - pi->get_block_value_b() < 0.0f;
  }

  if (attacker != nullptr) {
    const vector3d at = position(hero);
    if (beaten) {
      if (damage_interface* d = hero != nullptr ? damage_interface_of(hero) : nullptr) {
        pi->set_block_flag_a(0);
        set_counter_pending(*pi, false);
        const quat3_record record(pi->get_block_word(), 0.0f);
        const vector3d zero(0.0f, 0.0f, 0.0f);
        d->receive_damage(attacker, resolve(block_projectile(*pi)), beaten_damage, 0.0f, beaten_reaction_kind,
                          beaten_damage_kind, &record, &record, at, vector3d_sub(at, entity_position(attacker)), 0,
                          string_hash(), zero, beaten_zone, 0, nullptr, 0);
      }
      hold_caught_projectile();
      return;
    }
    // Undoes the blend's mapping and wraps the angle to 0 to 360: a value of 0.75 gives 90, a
    // value of 0.25 gives -90 and so 270.
    float a = facing_blend.value * 360.0f - 180.0f;
    if (a < 0.0f) a += 360.0f;
    set_float(als, als_param_id::HIT_REACT_LEVEL, react_absorbed);
    set_float(als, als_param_id::HIT_REACT_DIRECTION, a);
    hit_react_time = hit_react_time_for_attack(pi->get_block_word());
    if (hit_react_time >= 0.0f && hero != nullptr) {
      const vector3d up = row(hero, 1);
      vector3d facing = vector3d_sub(entity_position(attacker), at);
      // Takes out the part along the hero's up, so he turns without tilting: an offset of (2, 3,
      // 0) with up (0, 1, 0) leaves (2, 0, 0).
      facing = vector3d_add_scaled(facing, up, -vector3d_dot(facing, up));
      // An attacker straight above or below gives no way to face: the hero
      // keeps his facing.
      if (vector3d_length_squared(facing) > 0.0f) {
        matrix4x4 m;
        m.set_from_facing_up_v4(facing, up, vector4(at.x, at.y, at.z, 1.0f));
        hero->set_abs_po(m);
      }
      set_float(als, als_param_id::HIT_REACT_LEVEL, react_turned);
    }
  }
  hold_caught_projectile();
}

// The counter time decides between holding and letting go. While it runs, a newly registered
// grenade replaces the one held, which is let go first, and the held one is hidden, moved to the
// hand and stopped again at each call.
void plr_blocking_state::hold_caught_projectile() {
  entity_base* caught = resolve(caught_projectile);
  if (counter_time <= 0.0f) {
    let_grenade_go(caught);
    caught_projectile = 0;
    return;
  }
  quellan_dvx_player_interface* pi = player_for(*this);
  const entity_handle registered = pi != nullptr && attack_registered(*pi) ? block_projectile(*pi) : 0;
  if (registered != 0 && registered != caught_projectile && is_grenade(registered)) {
    let_grenade_go(caught);
    caught_projectile = registered;
    caught = resolve(caught_projectile);
  }
  if (caught == nullptr) {
    // A caught grenade that has gone away is forgotten.
    caught_projectile = 0;
    return;
  }
  caught->set_visible(false, false);
  conglomerate* body = as_conglomerate(get_actor());
  vector3d hand;
  if (body != nullptr && body->get_member_abs_position(body->find_member_index(right_prop_hand), hand))
    caught->set_abs_position(hand);
  if (physical_interface* ph = find_physical_interface(caught)) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
}

uint32_t plr_blocking_state::start_counter_attack() {
  als_inode* als = als_for(*this);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (counter_time >= counter_length) set_float(als, als_param_id::COUNTER_COMBAT_TYPE, counter_type_first_frame);
  entity_base* grenade = resolve(caught_projectile);
  if (grenade != nullptr && grenade->is_grenade()) {
    const entity_handle attacker_handle = pi != nullptr ? block_attacker(*pi) : 0;
    entity_base* attacker = resolve(attacker_handle);
    uint32_t launcher = 0;
    const hero_world_services& s = hero_world();
    // Either of the two bits is enough to send it at the entity, provided the launcher's flags
    // could be read. Failing that, it is thrown to the point where the attacker is now.
    if (s.has_return_flag(grenade) && s.launcher_flags(grenade, &launcher) &&
        (launcher & grenade_launcher_return_at_entity_bits) != 0) {
      s.throw_at_entity(grenade, attacker_handle, get_actor());
    } else if (attacker != nullptr) {
      s.throw_toward_point(grenade, entity_position(attacker), get_actor());
    } else {
      // Nobody to throw it back at: it leaves the hand with its countdown
      // started, as a grenade the guard lets go.
      let_grenade_go(grenade);
    }
    set_float(als, als_param_id::COUNTER_COMBAT_TYPE, counter_type_grenade);
    // Forgotten once thrown: deactivate would otherwise treat it as still held and start its
    // countdown.
    caught_projectile = 0;
  }
  if (pi != nullptr) pi->set_crawl_entry_flag(true);
  quest_event_sink().quest_event(counter_quest_event, "");
  return EXIT_WITH_ATTACK;
}

// ---- on a wall ----

void plr_wall_blocking_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                       uint32_t arg) {
  plr_blocking_state::activate(m, n, previous, arg);
  frame_refs_scope refs(*this);
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_adv_standing, true);
  if (physical_interface* ph = physical_for(*this)) ph->set_gravity_enabled(false);
}

void plr_wall_blocking_state::deactivate(const state_graph_node* next) {
  plr_blocking_state::deactivate(next);
  frame_refs_scope refs(*this);
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_adv_standing, false);
  if (physical_interface* ph = physical_for(*this)) ph->set_gravity_enabled(true);
  // Left set, this would end the next wall guard with FALL on its first frame.
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->set_surface_lost(false);
}

uint32_t plr_wall_blocking_state::get_als_state_name() const {
  return hero_anim_hash(hero_anim::Wall_Blocking).value;
}

// Runs the ordinary guard frame and then reinterprets its result. Where the graph takes FALL, a
// lost surface overrides whatever the guard chose, and NO_EXIT is kept only while a wall still
// holds him; STAND becomes CRAWL or FALL.
uint32_t plr_wall_blocking_state::frame_advance(float dt) {
  const uint32_t result = plr_blocking_state::frame_advance(dt);
  frame_refs_scope refs(*this);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return result;
  if (handles_exit_code(EXIT_WITH_FALL, false) && pi->is_surface_lost()) return EXIT_WITH_FALL;
  actor* hero = get_actor();
  const vector3d at = position(hero);
  const vector3d down = vector3d_scale(row(hero, 1), -1.0f);
  if (result == EXIT_WITH_STAND) {
    // Letting go of the wall guard crawls on when there is something under
    // him to crawl on; otherwise he drops.
    if (handles_exit_code(EXIT_WITH_CRAWL, false)) {
      standing_interface* si = standing_for(*this);
      const float reach = (si != nullptr ? si->get_floor_offset() : 0.0f) + wall_crawl_reach;
      line_info line(at, vector3d_add_scaled(at, down, reach));
      if (hero_world().attach_crawl_along(*pi, line)) return EXIT_WITH_CRAWL;
    }
    return EXIT_WITH_FALL;
  }
  if (result == NO_EXIT) {
    const vector3d forward = row(hero, 2);
    // One probe starts ahead of him and one behind; either holding is enough, so he can guard at
    // the edge of a wall.
    const bool held = wall_supports(vector3d_add(at, forward), down) ||
                      wall_supports(vector3d_sub(at, forward), down);
    if (!held && handles_exit_code(EXIT_WITH_FALL, false)) return EXIT_WITH_FALL;
  }
  return result;
}
