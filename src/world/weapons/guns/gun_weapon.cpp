// The gun's trigger, shots and hits: the clip and cooldown, each pellet's
// scattered trace through dodging and repeatedly hit victims, the pending
// hits summed per victim, direct and blast damage, and the per-frame
// automatic fire.
//
// Shots are cast from AI jobs as well as from the frame pass, while other
// threads run line checks of their own. So a shot never switches anybody's
// collisions off to see past them: the shooter, its conglomerate owner and
// the victims a pellet has already passed are left out by the shot's own
// entity filter, and every other thread's checks keep seeing them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/target_point.h"
#include "ai/teams/ai_team_relations.h"
#include "world/objects/beam.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"
#include "world/streaming/district_streaming.h"
#include "world/weapons/guns/gun_shot_filter.h"
#include "world/weapons/hit_reactions.h"
#include "world/weapons/weapon_fx_record.h"
#include "world/weapons/weapon_interface.h"
#include "entity/model/services/game_state.h"

namespace {

// A fighter's combat brain logs a shot hit it took (no move: a shot) with
// what the damage returned.
void log_gun_hit(entity_base* victim, entity_base* shooter, int32_t dealt) {
  if (victim == nullptr || !victim->is_actor()) return;
  if (cpu_combat_inode* brain = ai_cpu_combat_of(static_cast<actor*>(victim)->get_ai_core()))
    brain->on_hit_received(shooter != nullptr && shooter->is_actor() ? static_cast<actor*>(shooter) : nullptr, nullptr,
                           0, 0, 0, dealt);
}

using namespace local_collision;

constexpr float default_range = 300.0f;
constexpr uint32_t no_part = 10;
constexpr int32_t damage_category_gun = 8;
constexpr int32_t hit_kind_strong = 4;
constexpr int32_t hit_kind_plain = 5;
constexpr uint32_t flags2_partial_body = 0x200;
constexpr uint32_t flag_not_a_target = 0x20000;  // left out of blasts and bolt sweeps

using shot_predicate = gun_shot_predicate;
// What the muzzle is pulled back from: solid entities other than characters.
using pull_back_predicate = entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>;

// P, leaving out a list of entities (the shooter and the victims passed).
template <class P>
class shot_filter final : public entfilter_base {
 public:
  bool accept(entity_base* e, entity_base* clone, const local_collision_query* q) const override {
    for (entity_base* x : left_out)
      if (x == e) return false;
    return P::test(e, clone, q);
  }
  std::vector<entity_base*> left_out;
};

entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

vector3d position_of(const entity_base* e) {
  vector3d p(0, 0, 0);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

vector3d axis_of(const entity_base* e, int row) {
  if (e == nullptr || e->world_po == nullptr)
    return row == 0 ? vector3d(1, 0, 0) : row == 1 ? vector3d(0, 1, 0) : vector3d(0, 0, 1);
  return vector3d(e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]);
}

vector3d rotated(const vector3d& v, const vector3d& axis, float angle) {
  matrix4x4 r;
  r.set_rotation_about_axis(axis, angle);
  return vector3d(v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0], v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
                  v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]);
}

bool has_skeletal_body(const entity_base* e) {
  const collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

void post_sound(entity_base* e, const char* name) {
  if (e == nullptr) return;
  if (auto* s = static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
    s->post_event(string_hash(name).value, false);
}

// Whether a shot or a bolt that has already passed `passes` victims goes on
// through e: a thin prop (no skeletal body) whose damage interface lets
// bullets through, not made invulnerable, and never for a blasting gun.
bool passes_through(const gun_weapon_interface& gun, const entity_base* e, const damage_interface* d, int32_t passes) {
  if (e == nullptr || d == nullptr || passes >= gun.max_penetrations || gun.blast_radius > 0.0f) return false;
  if ((d->flags & damage_interface::flag_bullets_pass_through) == 0) return false;
  if ((e->flags2 & entity_base::flags2_invulnerable) != 0) return false;
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && g->get_geometry_kind() != colgeom_kind_capsule;
}

// The entity's own collision geometry against the segment, whatever its
// collisions bit says; false without an entity or its geometry.
bool geometry_segment_test(entity_base* hero, const vector3d& from, const vector3d& to, vector3d& point,
                       vector3d& normal) {
  if (hero == nullptr || hero->get_colgeom() == nullptr || hero->world_po == nullptr) return false;
  matrix4x4 at = *hero->world_po;
  return colgeom_segment_test(from, to, hero, at, point, normal);
}

beam* beam_at(uint32_t handle) {
  entity_base* e = resolve(handle);
  return e != nullptr && e->is_beam() ? static_cast<beam*>(e) : nullptr;
}

// Lays the beam from one point to the other and has the region table file
// it again where it now runs, as the beam pool does with its shots.
void lay_beam(beam* b, const vector3d& from, const vector3d& to) {
  b->set_point_to_point(from, to);
  b->flags &= ~entity_base::flag_manual_regions;
  b->request_region_update();
}

// Adds the entity to the bolt's passed list once, with its collisions bit
// as it was; a null entity is ignored.
void bolt_add_hit(blaster_beam* bolt, entity_base* e) {
  if (e == nullptr) return;
  for (const blaster_beam_hit& h : bolt->hit_list)
    if (resolve(h.victim) == e) return;
  blaster_beam_hit h{};
  h.victim = e->handle;
  h.flag = (e->flags & entity_base::flag_collisions) != 0 ? 1 : 0;
  bolt->hit_list.push_back(h);
}

}  // namespace

vector3d gun_scatter_direction(const vector3d& direction, const vector3d& side, float spread, int32_t r1,
                               int32_t r2) {
  const float tilt = (2.0f * static_cast<float>(r1) / 32767.0f - 1.0f) * spread * 0.5f;
  const float spin = static_cast<float>(r2) / 32767.0f * two_pi;
  return rotated(rotated(direction, side, tilt), direction, spin);
}

void gun_weapon_interface::use(entity_base* shooter) {
  recursive_lock_guard one_shot_at_a_time(gun_weapon_lock());
  entity_base* holder = weapon != nullptr ? resolve(weapon->holder) : nullptr;
  entity_base* s = holder != nullptr ? holder : shooter != nullptr ? shooter : owner;
  if (s == nullptr || weapon == nullptr) return;
  if ((weapon->flags & (flag_automatic | flag_firing)) == (flag_automatic | flag_firing)) {
    stop_firing();
    return;
  }
  fire(s);
  if (owner != nullptr) owner->raise_event(string_hash("USE").value);
}

void gun_weapon_interface::reload() {
  rounds = clip_size;
  needs_cock = 1;
  empty_clicked = 0;
  if (weapon != nullptr && weapon->holder != 0) post_sound(owner, "reload");
}

void gun_weapon_interface::cock() {
  if (needs_cock == 0) return;
  if (weapon != nullptr && weapon->holder != 0) post_sound(owner, "cock");
  needs_cock = 0;
}

void gun_weapon_interface::stop_firing() {
  if (weapon != nullptr) weapon->flags &= ~flag_firing;
  // The impact marks keep their count: they are not the firing sounds.
  for (weapon_fx_record* r : {&fire_fx, &ricochet_fx, &bodyhit_fx}) {
    recursive_lock_guard guard(&r->lock);
    r->sound_counter = 0;
  }
  gun_beam_destroy_entity(shot_beam.current_beam);
  shot_beam.current_beam = 0;
  fire_fx.stop();
}

void gun_weapon_interface::fire(entity_base* shooter) {
  recursive_lock_guard one_shot_at_a_time(gun_weapon_lock());
  if (shooter == nullptr) shooter = owner;
  if (weapon == nullptr || shooter == nullptr) return;
  pending_hits->clear();
  if (clip_size > 0 && rounds <= 0) {
    stop_firing();
    if (weapon->holder != 0) post_sound(owner, "empty");
    empty_clicked = 1;
    cooldown = refire_interval;
    return;
  }
  vector3d muzzle;
  get_muzzle_point(muzzle);
  const bool automatic = (weapon->flags & flag_automatic) != 0;
  if (!automatic || (weapon->flags & flag_firing) == 0)
    fire_fx.play(automatic, muzzle, axis_of(owner, 2), owner, owner, owner, muzzle_offset, true,
                 (weapon->flags & flag_no_sound) == 0, owner, -1.0f);
  const vector3d aim = (weapon->flags & flag_along_barrel) != 0 ? vector3d(0, 0, 0)
                                                                   : vector3d_unit_or_zero(vector3d_sub(aim_point, muzzle), 0.0f);
  const uint32_t saved_target = aim_target;
  const vector3d saved_point = aim_point;
  if (automatic)
    weapon->flags |= flag_firing;
  else
    weapon->flags &= ~flag_firing;
  const bool fires_bolts = (weapon->flags & flag_bolts) != 0;
  for (int32_t i = 0; i < pellets; ++i) {
    aim_target = saved_target;
    aim_point = saved_point;
    trace_shot(shooter, spread, true, aim, true);
    const vector3d dir = vector3d_unit_or_zero(vector3d_sub(aim_point, muzzle), 0.0f);
    if (i == 0) update_shot_beam();
    if (!script_function.empty())
      weapon_script_call(script_function.c_str(), dir, aim_point, resolve(aim_target), owner,
                         owner != nullptr && owner->is_actor() ? owner : nullptr);
    if ((weapon->flags & flag_beams) != 0)
      gun_beam_draw_shot(shot_beam, muzzle, aim_point, this, fires_bolts ? bolts : nullptr, aim_target, homing_rate);
    if (!fires_bolts) apply_hit(shooter, resolve(aim_target), aim_point, dir, no_part);
  }
  aim_target = saved_target;
  aim_point = saved_point;
  deal_pending_hits(shooter);
  ++shots_fired;
  if (rounds > 0) --rounds;
  cooldown = refire_interval;
}

void gun_weapon_interface::deal_pending_hits(entity_base* shooter) {
  entity_base* holder = weapon != nullptr ? resolve(weapon->holder) : nullptr;
  const bool team_held = weapon != nullptr && (weapon->flags & flag_team_gun) != 0 && weapon->holder != 0;
  entity_base* attacker = holder != nullptr ? holder : owner;
  // The list is copied out first: a victim's damage may fire this gun's
  // callbacks, which may start another shot.
  const std::vector<gun_pending_hit> hits = *pending_hits;
  pending_hits->clear();
  if (team_held) return;
  for (const gun_pending_hit& h : hits) {
    entity_base* victim = resolve(h.victim);
    if (victim == nullptr || victim == holder) continue;
    damage_interface* d = damage_interface_of(victim);
    if (d == nullptr) continue;
    if (d->offer_block(attacker, 1, nullptr, nullptr, 0, 0, 0)) continue;
    const bool strong = (weapon->flags & flag_strong_hits) != 0 || (strong_hit_count > 0 && h.count >= strong_hit_count);
    const int32_t* levels = (victim->flags2 & flags2_partial_body) != 0 ? reaction_pair_b : reaction_pair_c;
    const quat3_record block_1(static_cast<uint32_t>(levels[0]), 0.0f);
    const quat3_record block_2(static_cast<uint32_t>(levels[1]), 0.0f);
    const vector3d push = vector3d_scale(vector3d_unit_or_zero(h.direction, 0.0f), impulse);
    const int32_t dealt = d->receive_damage(shooter, owner, h.damage, 0.0f, damage_category_gun,
                                            strong ? hit_kind_strong : hit_kind_plain, &block_1, &block_2, h.position,
                                            h.direction, 0, string_hash(), push, static_cast<int32_t>(h.part), 0,
                                            nullptr, 0);
    log_gun_hit(victim, shooter, dealt);
  }
}

bool gun_weapon_interface::trace_shot(entity_base* shooter, float spread_angle, bool from_muzzle, const vector3d& aim,
                                      bool gather_hits) {
  if (owner == nullptr) return false;
  const bool held = owner->parent != nullptr;
  const entity_base* frame_of = held ? owner : shooter;
  vector3d origin(0, 0, 0);
  vector3d direction;
  vector3d side;
  if (vector3d_length_squared(aim) > 0.01f) {
    direction = vector3d_unit(aim);
    vector3d reference = axis_of(frame_of, 1);
    if (vector3d_length_squared(vector3d_cross(reference, aim)) < 0.01f) reference = axis_of(frame_of, 0);
    matrix4x4 f;
    f.set_from_facing_up(direction, reference, vector3d(0, 0, 0));
    side = vector3d(f.m[0][0], f.m[0][1], f.m[0][2]);
  } else {
    direction = axis_of(frame_of, 2);
    side = axis_of(frame_of, 1);
  }
  shot_filter<shot_predicate> filter;
  if (shooter != nullptr) {
    filter.left_out.push_back(shooter);
    if (shooter->is_member() && shooter->get_conglom_owner() != nullptr)
      filter.left_out.push_back(shooter->get_conglom_owner());
  }
  if (held) {
    if (from_muzzle)
      get_muzzle_point(origin);
    else
      get_sight_point(origin);
    shot_filter<pull_back_predicate> pull;
    pull.left_out = filter.left_out;
    line_info back(origin, vector3d_add_scaled(origin, direction, -0.5f));
    if (back.check_collision(&pull, shared_static_filter(shared_static_filter_line_segment_test)))
      origin = vector3d_add_scaled(back.hit_position, back.hit_normal, 0.1f);
    else
      origin = vector3d_add_scaled(origin, direction, -0.5f);
    // The holder's AI widens or narrows its scatter.
    entity_base* holder = weapon != nullptr ? resolve(weapon->holder) : nullptr;
    if (holder != nullptr && holder->is_actor())
      if (const ai_basic_inode* basic = ai_get_basic_inode(static_cast<actor*>(holder)->get_ai_core()))
        spread_angle *= basic->get_spread_factor();
  } else {
    origin = position_of(shooter);
  }
  if (from_muzzle && spread_angle > 0.0f) {
    const int32_t r1 = rand() % 32768;
    const int32_t r2 = rand() % 32768;
    direction = gun_scatter_direction(direction, side, spread_angle, r1, r2);
  }

  const float reach = range > 0.0f ? range : default_range;
  vector3d end = vector3d_add_scaled(origin, direction, reach);
  line_info world(origin, end);
  const bool world_hit = world.check_collision(entfilter_reject_all(), shared_static_filter(shared_static_filter_line_segment_test));
  if (world_hit) end = world.hit_position;
  line_info line(origin, end);
  shot_hit = line.check_collision(&filter, static_filter_reject_all()) ? 1 : 0;
  // The hero is tested on his own, up to what the entity test met: the
  // line checks may not see him (his capsule may be off while he moves).
  entity_base* hero = game_hero_entity();
  if (hero != nullptr && (shot_hit == 0 || resolve(line.hit_entity) != hero) &&
      std::find(filter.left_out.begin(), filter.left_out.end(), hero) == filter.left_out.end()) {
    vector3d p, n;
    if (geometry_segment_test(hero, origin, shot_hit != 0 ? line.hit_position : end, p, n)) {
      line.hit_position = p;
      line.hit_normal = n;
      line.hit_entity = hero->handle;
      shot_hit = 1;
    }
  }

  const bool fires_bolts = weapon != nullptr && (weapon->flags & flag_bolts) != 0;
  int32_t passes = 0;
  int32_t hits = 1;
  while (gather_hits && !fires_bolts && shot_hit != 0) {
    entity_base* e = resolve(line.hit_entity);
    damage_interface* d = damage_interface_of(e);
    if (e == nullptr || d == nullptr) break;
    const vector3d back_normal = vector3d_scale(line.hit_normal, -1.0f);
    if (passes_through(*this, e, d, passes)) {
      queue_hit(e, line.hit_position, back_normal, damage, no_part);
      ++passes;
      // TODO(interfaces): the damage interface's own hit effect at the hit
      // point and normal, when its hit points exceed the gun's damage; which
      // effect the interface keeps for it is not known.
    } else if (has_skeletal_body(e) && d->offer_dodge(shooter, 1, nullptr, 0, 0, 0)) {
      // A dodged pellet still counts on the victim: the gun's damage is
      // recorded with it.
      queue_hit(e, line.hit_position, back_normal, 0, no_part);
    } else if (blast_radius <= 0.0f && has_skeletal_body(e) && max_hits_per_victim > 1 && hits < max_hits_per_victim) {
      // TODO(interfaces): the body part the shot struck, from the damage
      // interface's body-part table, whose layout is not known; every hit is
      // part 10.
      apply_hit(shooter, e, line.hit_position, line.hit_normal, no_part);
      ++hits;
    } else {
      break;
    }
    origin = line.hit_position;
    filter.left_out.push_back(e);
    line = line_info(origin, end);
    shot_hit = line.check_collision(&filter, static_filter_reject_all()) ? 1 : 0;
  }

  if (shot_hit != 0) {
    aim_target = line.hit_entity;
    aim_point = vector3d_add_scaled(line.hit_position, line.hit_normal, 0.01f);
  } else if (world_hit) {
    shot_hit = 1;
    aim_target = 0;
    aim_point = vector3d_add_scaled(world.hit_position, world.hit_normal, 0.01f);
  } else {
    aim_target = 0;
    aim_point = end;
  }
  return shot_hit != 0;
}

void gun_weapon_interface::queue_hit(entity_base* victim, const vector3d& position, const vector3d& direction,
                                     int32_t amount, uint32_t part) {
  entity_base* root = victim != nullptr ? victim->get_damage_root() : nullptr;
  if (root == nullptr || pending_hits == nullptr) return;
  for (gun_pending_hit& h : *pending_hits) {
    if (h.victim != root->handle) continue;
    ++h.count;
    h.damage += amount;
    h.position = position;
    h.direction = direction;
    h.part = part;
    return;
  }
  // The first hit on a victim records the gun's damage, whatever the
  // caller asked: a dodged first pellet still hurts.
  pending_hits->push_back({root->handle, damage, position, direction, 1, part});
}

void gun_weapon_interface::apply_hit(entity_base* attacker, entity_base* hit, const vector3d& position,
                                     const vector3d& direction, uint32_t part) {
  if (weapon == nullptr) return;
  const int32_t* levels = hit != nullptr && (hit->flags2 & flags2_partial_body) != 0 ? reaction_pair_b : reaction_pair_c;
  entity_base* holder = resolve(weapon->holder);
  const bool fires_bolts = (weapon->flags & flag_bolts) != 0;
  const vector3d none(0, 0, 0);
  if (attacker != nullptr) {
    if (blast_radius > 0.0f) {
      ricochet_fx.play(false, position, direction, owner, hit, nullptr, none, false, true, nullptr, -1.0f);
      if (shot_hit != 0 || fires_bolts)
        impact_fx.play(false, position, direction, owner, hit, hit, none, false, true, nullptr, -1.0f);
      std::vector<entity_base*> victims;
      {
        damage_lock_scope hold;
        damage_radius_query(position, blast_radius, damage_query_geometry);
        for (damage_interface* d : damage_victim_list()) {
          entity_base* v = d != nullptr ? d->get_owner() : nullptr;
          if (v == nullptr || (v->flags & entity_base::flag_visible) == 0 || (v->flags & flag_not_a_target) != 0) continue;
          if (!d->is_alive()) continue;
          victims.push_back(v);
        }
      }
      const bool team_held = (weapon->flags & flag_team_gun) != 0 && holder != nullptr;
      entity_base* blocker_of = holder != nullptr ? holder : owner;
      for (entity_base* v : team_held ? std::vector<entity_base*>{} : victims) {
        if (v == holder) continue;
        damage_interface* d = damage_interface_of(v);
        if (d == nullptr) continue;
        vector3d dir = vector3d_sub(position_of(v), position);
        dir = vector3d_length_squared(dir) <= 0.001f ? vector3d(0, 1, 0) : vector3d_unit(dir);
        if (d->offer_block(blocker_of, 1, nullptr, nullptr, 0, 0, 0)) continue;
        quat3_record block_1, block_2;
        weapon_reaction_blocks(weapon, v, levels, block_1, block_2);
        const int32_t amount =
            v == hit ? static_cast<int32_t>(static_cast<float>(damage) * direct_blast_scale) : damage;
        d->receive_damage(attacker, owner, amount, 0.0f, damage_category_gun, hit_kind_strong, &block_1, &block_2,
                          position_of(v), dir, 0, string_hash(), vector3d_scale(dir, impulse), static_cast<int32_t>(no_part),
                          0, nullptr, 0);
      }
    } else if (entity_base* victim = hit != nullptr ? hit->get_damage_root() : nullptr) {
      // A victim standing where the attacker stands is pushed nowhere.
      const vector3d dir = vector3d_unit_or_zero(vector3d_sub(position_of(victim), position_of(attacker)), 0.0f);
      const bool automatic = (weapon->flags & flag_automatic) != 0;
      if (!fires_bolts && ((!automatic && pellets != 1) || max_hits_per_victim > 1)) {
        queue_hit(victim, position, dir, damage, part);
      } else if (victim != holder) {
        // A team gun in the hands of an actor with AI only hurts those its
        // holder's team hates.
        bool allowed = true;
        if ((weapon->flags & flag_team_gun) != 0 && holder != nullptr) {
          const ai_core* holder_ai = ai_core_of(holder);
          const ai_core* victim_ai = ai_core_of(victim);
          if (holder_ai != nullptr && victim_ai != nullptr)
            allowed = ai_team_hates(ai_core_get_team(holder_ai), ai_core_get_team(victim_ai));
        }
        damage_interface* d = allowed ? damage_interface_of(victim) : nullptr;
        if (d != nullptr && !d->offer_block(attacker, 1, nullptr, nullptr, 0, 0, 0)) {
          quat3_record block_1, block_2;
          weapon_reaction_blocks(weapon, victim, levels, block_1, block_2);
          const int32_t dealt =
              d->apply_damage(attacker, owner, damage, damage_category_gun,
                              (weapon->flags & flag_strong_hits) != 0 ? hit_kind_strong : hit_kind_plain, &block_1,
                              &block_2, position, dir, 0, string_hash(), vector3d_scale(dir, impulse),
                              static_cast<int32_t>(part), 0, nullptr, 0);
          log_gun_hit(victim, attacker, dealt);
        }
      }
      bodyhit_fx.play(false, position, direction, owner, hit, nullptr, none, false, true, nullptr, -1.0f);
    } else if (shot_hit != 0 || fires_bolts) {
      ricochet_fx.play(false, position, direction, owner, hit, nullptr, none, false, true, nullptr, -1.0f);
      impact_fx.play(false, position, direction, owner, hit, hit, none, false, true, nullptr, -1.0f);
    }
  }
  // TODO(hero): the holder's player interface confirms the hit.
  shot_hit = 0;
}

void gun_weapon_interface::frame_advance(float dt) {
  frame_trace("gun_weapon_interface::frame_advance", dt);
  if (cooldown > 0.0f) cooldown = std::max(cooldown - dt, 0.0f);
  if (weapon == nullptr) return;
  // The holder shoots when it resolves, else the weapon itself, as the
  // trigger has it: a gun dropped while firing has no holder.
  entity_base* holder = resolve(weapon->holder);
  entity_base* shooter = holder != nullptr ? holder : owner;
  const uint32_t sighted = flag_along_barrel | flag_sight_on | flag_sight;
  if ((weapon->flags & sighted) == sighted && shooter != nullptr) {
    trace_shot(shooter, 0.0f, false, vector3d(0, 0, 0), false);
    update_sight_beam();
  }
  const bool firing = (weapon->flags & (flag_automatic | flag_firing)) == (flag_automatic | flag_firing);
  if (firing && cooldown <= 0.0f) {
    fire(shooter);
  } else if (firing) {
    // Between shots the continuous beam follows the aim.
    vector3d muzzle;
    get_muzzle_point(muzzle);
    const vector3d aim = (weapon->flags & flag_along_barrel) != 0
                             ? vector3d(0, 0, 0)
                             : vector3d_unit_or_zero(vector3d_sub(aim_point, muzzle), 0.0f);
    const uint32_t saved_target = aim_target;
    const vector3d saved_point = aim_point;
    trace_shot(shooter, spread, true, aim, false);
    update_shot_beam();
    aim_target = saved_target;
    aim_point = saved_point;
  }
  if (bolts != nullptr && !bolts->empty()) advance_bolts(dt);
}

void gun_weapon_interface::update_shot_beam() {
  if (weapon == nullptr || (weapon->flags & (flag_automatic | flag_firing)) != (flag_automatic | flag_firing)) return;
  beam* b = beam_at(shot_beam.current_beam);
  if (b == nullptr) return;
  vector3d muzzle;
  get_muzzle_point(muzzle);
  lay_beam(b, muzzle, aim_point);
}

void gun_weapon_interface::update_sight_beam() {
  beam* b = beam_at(sight_beam.current_beam);
  if (b == nullptr) return;
  vector3d from;
  get_sight_point(from);
  lay_beam(b, from, aim_point);
}

bool gun_weapon_interface::trace_bolt(blaster_beam* bolt, const vector3d& start, const vector3d& end,
                                      vector3d* point_out, vector3d* normal_out, entity_base** entity_out,
                                      uint32_t* part_out) {
  entity_base* shooter = owner != nullptr ? owner->get_damage_root() : nullptr;
  entity_base* holder = weapon != nullptr ? resolve(weapon->holder) : nullptr;
  entity_base* holder_target = holder != nullptr ? holder->get_damage_root() : nullptr;
  // The bolt's passed victims, the holder and the weapon are left out by
  // the sweep's own filter rather than by switching their collisions off.
  shot_filter<shot_predicate> filter;
  for (const blaster_beam_hit& h : bolt->hit_list)
    if (entity_base* e = resolve(h.victim)) filter.left_out.push_back(e);
  if (holder != nullptr) filter.left_out.push_back(holder);
  if (owner != nullptr) filter.left_out.push_back(owner);
  entity_base* hero = game_hero_entity();
  bool hero_pass = false;
  entity_base* hit = nullptr;
  std::vector<entity_base*> near;
  for (;;) {
    line_info line(start, end);
    bool result = line.check_collision(&filter, shared_static_filter(shared_static_filter_line_segment_test));
    hit = result ? resolve(line.hit_entity) : nullptr;
    if (result) {
      if (point_out != nullptr) *point_out = line.hit_position;
      if (normal_out != nullptr) *normal_out = line.hit_normal;
      if (part_out != nullptr) *part_out = no_part;
    }
    // The finer test: the damageable entities round the part of the segment
    // before the hit, against their own geometry. It finds what the line
    // check's filter lets by (a small prop before a wall), and the hero
    // whose capsule is off; every hit shortens the segment, so the nearest
    // is reported.
    vector3d far = result ? line.hit_position : end;
    const vector3d mid = vector3d_scale(vector3d_add(start, far), 0.5f);
    near.clear();
    {
      damage_lock_scope hold;
      damage_radius_query(mid, vector3d_distance(mid, start), damage_query_shown | damage_query_geometry);
      for (damage_interface* d : damage_victim_list())
        if (entity_base* e = d != nullptr ? d->get_owner() : nullptr) near.push_back(e);
    }
    if (!hero_pass && hero != nullptr && damage_interface_of(hero) != nullptr) near.push_back(hero);
    for (entity_base* e : near) {
      if ((e->flags & flag_not_a_target) != 0 || e == shooter || e == holder_target) continue;
      if (std::find(filter.left_out.begin(), filter.left_out.end(), e) != filter.left_out.end()) continue;
      if (e->get_colgeom() == nullptr) continue;
      if ((e->flags & entity_base::flag_collisions) == 0 && !(e->is_hero() && !hero_pass)) continue;
      // TODO(interfaces): the body-part segment test of the damage
      // interface first; its table's layout is not known, so every entity is
      // its geometry.
      vector3d p, n;
      if (!geometry_segment_test(e, start, far, p, n)) continue;
      result = true;
      hit = e;
      far = p;
      if (point_out != nullptr) *point_out = p;
      if (normal_out != nullptr) *normal_out = n;
      if (part_out != nullptr) *part_out = no_part;
    }
    entity_base* target = hit != nullptr && hit->get_colgeom() != nullptr ? hit->get_damage_root() : nullptr;
    damage_interface* d = damage_interface_of(target);
    bool passes = false;
    if (d != nullptr) {
      player_interface* p = player_interface_of(hit);
      passes = (p != nullptr && p->is_immune_to_gunfire()) || target == shooter || target == holder_target ||
               d->offer_dodge(holder != nullptr ? holder : owner, 1, nullptr, 0, 0, 0);
    }
    if (!passes) {
      if (entity_out != nullptr) *entity_out = hit;
      return result;
    }
    bolt_add_hit(bolt, hit);
    filter.left_out.push_back(hit);
    if (hit->is_hero()) hero_pass = true;
    if (bolt->target == hit->handle) bolt->target = 0;
  }
}

void gun_weapon_interface::advance_bolts(float dt) {
  entity_base* holder = weapon != nullptr ? resolve(weapon->holder) : nullptr;
  entity_base* attacker = holder != nullptr ? holder : owner;
  for (size_t i = 0; i < bolts->size();) {
    blaster_beam* bolt = (*bolts)[i];
    if (bolt == nullptr) {
      bolts->erase(bolts->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (bolt->delay > 0) {
      --bolt->delay;
      ++i;
      continue;
    }
    beam* b = beam_at(bolt->beam);
    if (b == nullptr) {
      if (shot_beam.pool != nullptr) shot_beam.pool->release_bolt(bolt);
      bolts->erase(bolts->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const vector3d head = position_of(b);
    vector3d new_head = head;
    entity_base* target = bolt->turn_rate > 0.0001f ? resolve(bolt->target) : nullptr;
    bool hit = false;
    vector3d point(0, 0, 0), normal(0, 0, 1);
    entity_base* victim = nullptr;
    uint32_t part = no_part;
    const float length = b->max_length;
    if (bolt->alive) {
      bolt->range_left -= dt * bolt->speed;
      if (target != nullptr) {
        vector3d aim;
        compute_target_point_by_bounds(aim, target, head);
        const vector3d to = vector3d_sub(aim, head);
        if (vector3d_length_squared(to) > 0.0001f * 0.0001f) {
          // Turned in the plane of the flight and the target, by the angle
          // between them but no more than the turn rate allows.
          const vector3d to_unit = vector3d_unit(to);
          const vector3d& d = bolt->direction;
          const float c = std::fmin(1.0f, std::fmax(-1.0f, vector3d_dot(d, to_unit)));
          const float turn = std::fmin(std::acos(c), bolt->turn_rate * dt);
          const vector3d across = vector3d_unit_or_zero(vector3d_add_scaled(to_unit, d, -c), 1e-12f);
          if (turn > 0.0f && vector3d_length_squared(across) > 0.0f)
            bolt->direction = vector3d_unit(vector3d_add(vector3d_scale(d, std::cos(turn)), vector3d_scale(across, std::sin(turn))));
        }
      }
      new_head = vector3d_add_scaled(head, bolt->direction, bolt->speed * dt);
      if (top_priority != 0) {
        hit = trace_bolt(bolt, head, vector3d_add_scaled(new_head, bolt->direction, length), &point, &normal, &victim,
                         &part);
        active_frames = 0.0f;
        priority = 0.0f;
        top_priority = 0;
      }
      b->set_point_to_point(new_head, vector3d_add_scaled(new_head, bolt->direction, length));
    } else {
      b->set_visible(false, false);
    }
    if (bolt_tail_length > 0.0001f) {
      const vector3d back = vector3d_sub(bolt->tail_position, new_head);
      const float gap = back.length();
      if (bolt->alive) {
        if (gap > bolt_tail_length) bolt->tail_position = vector3d_add_scaled(new_head, back, bolt_tail_length / gap);
      } else {
        const float close = bolt->speed * dt;
        bolt->tail_position = gap <= close ? new_head : vector3d_add_scaled(bolt->tail_position, back, -close / gap);
      }
    } else {
      bolt->tail_position = new_head;
    }
    if (bolt->alive) {
      if (hit) apply_hit(attacker, victim, point, normal, part);
      bool dies = bolt->range_left <= 0.0f;
      if (!dies && hit) {
        if (has_skeletal_body(victim)) {
          ++bolt->hit_count;
          if (bolt->hit_count < max_hits_per_victim)
            bolt_add_hit(bolt, victim);
          else
            dies = true;
        } else if (passes_through(*this, victim, damage_interface_of(victim), bolt->penetration_count)) {
          bolt_add_hit(bolt, victim);
          ++bolt->penetration_count;
          // TODO(interfaces): the pass-through wound effect, when the
          // victim's hit points exceed the gun's damage; which effect the
          // damage interface keeps for it is not known.
        } else {
          dies = true;
        }
      }
      if (dies) {
        b->raise_event(string_hash("DESTROYED").value);
        bolt->alive = false;
      }
    }
    if (!bolt->alive && vector3d_distance(bolt->tail_position, new_head) < 0.0001f) {
      if (shot_beam.pool != nullptr) shot_beam.pool->release_bolt(bolt);
      bolts->erase(bolts->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}
