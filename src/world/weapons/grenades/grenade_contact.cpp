// What a flying grenade adds to its physics: its contacts turned into
// bounces, impact and touch detonations; the target filter its weapon
// imposes (rocket guidance asks it too); the ignore list's records; and the
// interception, redirection and deflection of grenades in flight.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/game/candidates/convex_tests.h"
#include "world/streaming/district_streaming.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/weapon_interface.h"
#include "entity/model/services/game_state.h"

namespace {

// Entity flag bit 17: the entity may not be targeted (set_targetting 0).
constexpr uint32_t untargetable = 0x20000u;
// Second flag word bit 14 of the grenade: it moves to its touch or impact
// point but does not go off there.
constexpr uint32_t moves_without_detonating = 0x4000u;

// Target filter bits of the weapon flags that only the filter reads.
constexpr uint32_t filter_ai_actors_only = 1u << 30;
// An entity with the special target flag gets past both the hostility test and the AI actor test
// when this bit is set. It does not help a hero that filter_hero_refused turns away.
constexpr uint32_t filter_special_target_entities = 1u << 28;
// Without this bit a hero passes the actor test even when filter_ai_actors_only is set, and needs
// no AI core for it.
constexpr uint32_t filter_hero_refused = 1u << 27;

// Below this squared speed a contact is no bounce (unless at rest).
constexpr float bounce_speed_squared = 2.0f;
// Seconds that an entity that dodged, blocked or deflected is ignored.
constexpr float ignore_seconds = 2.0f;

const local_collision::entfilter<local_collision::entfilter_AND<
    local_collision::entfilter_BLOCKS_BEAMS,
    local_collision::entfilter_AND<local_collision::entfilter_LINESEG_TEST, local_collision::entfilter_NO_CAPSULES>>>
    beam_filter;
const local_collision::static_colgeom_filter<local_collision::static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>
    line_filter;

// The beam line check; hit entity optional.
bool beam_line_check(const vector3d& from, const vector3d& to, vector3d& hit, vector3d& normal,
                     entity_base** hit_entity = nullptr) {
  return line_check_run_query(from, to, &beam_filter, &line_filter, hit, normal, nullptr, hit_entity);
}

// The point `length` along the unit direction, pulled back from a hit by
// `back` times its normal.
vector3d point_ahead(const vector3d& from, const vector3d& direction, float length, float back) {
  const vector3d far_end = vector3d_add_scaled(from, direction, length);
  vector3d hit, normal;
  if (!beam_line_check(from, far_end, hit, normal)) return far_end;
  // The offset runs against the normal: a hit at height 0 on a floor with normal (0, 1, 0) and a
  // back of 1 gives a point at height -1, so a rocket steering there meets the surface before it
  // reaches its aim point.
  return vector3d_add_scaled(hit, normal, -back);
}

// With no interface or no weapon the result is 0, so each flag test made on it reads as "not set"
// and callers need no null check of their own.
uint32_t weapon_flags(const thrown_weapon_interface* w) {
  return w != nullptr && w->weapon != nullptr ? w->weapon->flags : 0u;
}

entity_base* holder_of(const thrown_weapon_interface* w) {
  return w != nullptr && w->weapon != nullptr ? entity_base_from_handle(w->weapon->holder) : nullptr;
}

vector3d position_of(const entity_base* e) {
  vector3d at;
  e->get_abs_position(at);
  return at;
}

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// The guidance that a redirect or deflection steers: a propelled grenade's,
// when its weapon guides or redirects straight.
rocket_guidance_sys* steered_rocket(grenade* g) {
  const uint32_t f = weapon_flags(g->weapon);
  // Propulsion is tested before the guidance is fetched, because grenade_rocket_guidance casts
  // without checking the kind of guidance.
  if (!g->is_propelled() || (f & (grenade_weapon_flag::guided | grenade_weapon_flag::straight_redirect)) == 0)
    return nullptr;
  return grenade_rocket_guidance(g);
}

void post_deflect_sound(entity_base* deflector) {
  if (deflector == nullptr || !deflector->is_hero()) return;
  auto* s = static_cast<sound_interface*>(entity_get_interface(deflector, interface_type_sound));
  if (s != nullptr) s->post_event(compute_string_hash("ch_quellan_deflect"), false);
}

// An entity already on the list keeps its old record; neither its time nor its radius is renewed.
void add_ignore(grenade* g, entity_base* e, float extra_radius) {
  if (!g->is_ignored(e->handle)) g->ignore_list.push_back({e->handle, ignore_seconds, extra_radius});
}

}  // namespace

// Takes a null grenade and returns null for one without a physical interface. The cast is
// unchecked, so callers first make sure that the grenade is propelled, as those here do.
rocket_guidance_sys* grenade_rocket_guidance(grenade* g) {
  physical_interface* pi = g != nullptr ? find_physical_interface(g) : nullptr;
  return pi != nullptr ? static_cast<rocket_guidance_sys*>(pi->get_guidance(0)) : nullptr;
}

// Refusals come one after another and whatever none of them catches is allowed. Once the grenade
// is deflected, its own holder skips the holder, hostility, actor and hero tests, so it can be
// sent back at the thrower; the untargetable flag and the vehicle test still apply.
bool thrown_weapon_allows_target(thrown_weapon_interface* w, entity_base* e, bool deflected) {
  if (e == nullptr || (e->flags & untargetable) != 0) return false;
  entity_base* holder = holder_of(w);
  const uint32_t f = weapon_flags(w);
  const bool hero = e->is_hero();
  const bool spared_holder = deflected && e == holder;
  if ((f & grenade_weapon_flag::spare_holder) != 0 && e == holder && !spared_holder) return false;
  const bool special_target_passes = (f & filter_special_target_entities) != 0 && (e->flags & entity_base::flag_special_target) != 0;
  // Hostility is judged only between two AI cores. If the holder or the candidate has none, this
  // test lets the candidate through and leaves the decision to those below.
  if ((f & grenade_weapon_flag::hostile_only) != 0 && !spared_holder && !special_target_passes && holder != nullptr &&
      e->is_actor()) {
    const ai_core* mine = ai_core_of(holder);
    const ai_core* theirs = ai_core_of(e);
    if (mine != nullptr && theirs != nullptr && !ai_team_hates(ai_core_get_team(mine), ai_core_get_team(theirs)))
      return false;
  }
  // Heroes come through here whatever the weapon's flags. For example, a hero is accepted with no
  // filter bits set and refused with filter_hero_refused, even as a special target; a non-hero
  // under filter_ai_actors_only needs an AI core or the special target pass.
  if (!spared_holder && ((f & filter_ai_actors_only) != 0 || hero)) {
    const bool accepted = hero ? (f & filter_hero_refused) == 0 : e->is_actor() && ai_core_of(e) != nullptr;
    if (!accepted && !(special_target_passes && !((f & filter_hero_refused) != 0 && hero))) return false;
  }
  // Never the vehicle the thrower rides.
  if (e->is_vehicle() && holder != nullptr) {
    // The car comes from the holder's AI core, so a holder without a core, or one not in a car at
    // the moment, has no vehicle spared. Deflection does not lift this refusal.
    const ai_core* core = ai_core_of(holder);
    const auto* car = core != nullptr ? static_cast<const ai_car_inode*>(core->get_inode(ai_car_inode::module_kind))
                                      : nullptr;
    if (car != nullptr && car->in_car != 0 && car->get_car_entity() == e) return false;
  }
  return true;
}

bool grenade::is_ignored(uint32_t handle) const {
  // The handle alone decides; a record's remaining time and extra radius are not looked at, so an
  // entity is ignored for as long as its record is in the list.
  return std::any_of(ignore_list.begin(), ignore_list.end(),
                     [handle](const grenade_ignore_record& r) { return r.entity_handle == handle; });
}

// Tests one candidate and sets kind to 1 for a hit by the path itself or 0 for being within reach.
// The point may be written even when the result is false, so callers should pass a scratch
// variable and read it only on success.
bool grenade::touches_entity(entity_base* e, const vector3d& start, const vector3d& end, vector3d& point,
                             uint32_t& kind) {
  if (weapon == nullptr || e == nullptr || is_ignored(e->handle)) return false;
  const bool proximity = (weapon_flags(weapon) & grenade_weapon_flag::proximity) != 0;
  const vector3d at = position_of(this);
  float reach = 0.0f;
  if (!is_at_rest) {
    vector3d normal;
    if (e->is_actor() && static_cast<actor*>(e)->line_check(start, end, &point, &normal, 1.0f, 1)) {
      kind = 1;
      return true;
    }
    // In flight without proximity, the line check on actors is the sole way to touch; other
    // entities are left to the physics contact in handle_contacts.
    if (!proximity) return false;
    reach = weapon->proximity_radius;
  } else if (proximity) {
    reach = weapon->proximity_radius;
  } else {
    // At rest without proximity, the entity's own visual radius is the reach, with 1 in place of a
    // missing one. An entity with no visual radius whose position is 1.5 away is not touched,
    // since 2.25 is more than 1.
    const float visual = e->is_entity() ? static_cast<entity*>(e)->get_visual_radius() : 0.0f;
    reach = visual > 0.0f ? visual : 1.0f;
  }
  point = at;
  if (vector3d_sub(position_of(e), at).length_squared() > reach * reach) return false;
  kind = 0;
  return true;
}

// Picks the allowed candidate whose touch point lies nearest to start, then gives that one a
// chance to avoid the hit. The point can be overwritten even when null is returned, while kind
// changes only on success, so the returned entity must be tested first.
entity_base* grenade::find_touched_entity(const vector3d& start, const vector3d& end, vector3d& point,
                                          uint32_t& kind) {
  if (weapon == nullptr) return nullptr;
  const uint32_t f = weapon_flags(weapon);
  entity_base* holder = holder_of(weapon);
  const vector3d at = position_of(this);
  entity_base* found = nullptr;
  uint32_t found_kind = kind;
  auto consider = [&](entity_base* candidate, float& best) {
    // The holder is left out until the grenade is clear of it. Being deflected does not lift this
    // by itself: deflect sets is_clear_of_holder as well, redirect does not.
    if (candidate == nullptr || (candidate == holder && !is_clear_of_holder)) return;
    vector3d touch;
    uint32_t touch_kind = kind;
    if (!thrown_weapon_allows_target(weapon, candidate, is_deflected) ||
        !touches_entity(candidate, start, end, touch, touch_kind))
      return;
    const float d2 = vector3d_sub(touch, start).length_squared();
    // Proximity touches report the grenade's own position as their point, so they tie with each
    // other and the first candidate in the list stays.
    if (d2 >= best) return;
    best = d2;
    found = candidate;
    found_kind = touch_kind;
    point = touch;
  };
  if ((f & grenade_weapon_flag::hero_only) == 0) {
    const float proximity = (f & grenade_weapon_flag::proximity) != 0 ? weapon->proximity_radius : 0.0f;
    // The sphere around the grenade must hold the whole path and the proximity radius, with one
    // unit to spare. A step of 3 from start to the grenade at end, without proximity, gives a
    // reach of 4, and best starts at 16.
    const float reach = std::max({vector3d_sub(at, end).length(), vector3d_sub(at, start).length(), proximity}) + 1.0f;
    float best = reach * reach;
    damage_lock_scope lock;
    damage_radius_query(at, reach, damage_query_shown | damage_query_geometry);
    // The tests below may query the world again: walk a copy.
    std::vector<entity_base*> candidates;
    for (damage_interface* d : damage_victim_list()) candidates.push_back(d->owner);
    for (entity_base* c : candidates) consider(c, best);
  } else {
    // A lone candidate needs no radius query and no starting limit; touches_entity alone decides
    // whether the hero is close enough.
    float best = 3.4028235e38f;
    consider(game_hero_entity(), best);
  }
  if (found == nullptr) return nullptr;

  // A character may still get out of the way.
  const bool propelled = is_propelled();
  entity_base* attacker = holder != nullptr ? holder : weapon_owner();
  const int32_t hit_kind = propelled ? 3 : 2;
  const auto weapon_word = static_cast<int32_t>(reinterpret_cast<intptr_t>(weapon));
  const auto grenade_word = static_cast<int32_t>(reinterpret_cast<intptr_t>(this));
  damage_interface* damage = damage_interface_of(found);
  player_interface* player = player_interface_of(found);
  // The order matters, as each later question is asked only if the earlier ones failed. Dodging
  // and blocking are offered against propelled grenades alone, while a player's immunity to
  // gunfire also counts against thrown ones.
  bool avoided = propelled && damage != nullptr &&
                 damage->offer_dodge(attacker, 1, nullptr, weapon_word, grenade_word, hit_kind);
  if (!avoided && player != nullptr) avoided = player->is_immune_to_gunfire();
  if (!avoided && propelled && damage != nullptr && player != nullptr)
    avoided = damage->offer_block(attacker, 1, nullptr, nullptr, weapon_word, grenade_word, hit_kind);
  if (avoided) {
    // The ignore record keeps the same entity from being found again on the next call while the
    // grenade is still passing it. No other candidate is tried in this call, even if one was
    // touched too.
    add_ignore(this, found, 0.0f);
    retarget(50.0f, 0.5f, 0.5f, found);
    return nullptr;
  }
  kind = found_kind;
  return found;
}

void grenade::intercept() {
  if (weapon != nullptr) {
    const vector3d at = position_of(this);
    // The effect reads the weapon, the position and the z axis, so it is played ahead of clear().
    // The event is raised even when there is no weapon to play an effect.
    entity_base* shown = get_visual_entity();
    if (shown == nullptr) shown = this;
    weapon->intercept_effect.play(false, at, row(*world_po, 2), weapon_owner(), shown, nullptr,
                                  vector3d(0.0f, 0.0f, 0.0f), false, true, nullptr, -1.0f);
  }
  clear();
  raise_event(event_id::BEING_WEBBED);
}

namespace {

// The grenade turned to face along the unit direction, its y axis the up
// hint; along that axis (or without a direction) it faces its reversed z.
void face_along(grenade* g, const vector3d& direction, bool still) {
  if (g->world_po == nullptr) return;
  const matrix4x4& po = *g->world_po;
  const vector3d up = row(po, 1);
  vector3d facing = direction;
  // For unit vectors a squared cross product below 0.01 means less than about 6 degrees between
  // them. Projecting the up hint onto the plane across such a facing would leave almost nothing to
  // normalize, so the z axis, square to y, is used instead.
  if (still || vector3d_cross(up, direction).length_squared() < 0.01f) facing = vector3d_scale(row(po, 2), -1.0f);
  // The up hint made square to the facing, so the z axis is the facing.
  matrix4x4 faced;
  faced.set_from_facing_up(facing, vector3d_unit(plane_project(up, facing)), row(po, 3));
  g->set_abs_po(faced);
}

}  // namespace

// Sends the grenade at the target with its speed kept, or back along its path if there is no
// target. A grenade moving at (30, 0, 0) with a stale handle leaves at (-30, 0, 0); one with no
// speed is turned but stays without velocity, unless it is a steered rocket.
void grenade::redirect(uint32_t target_handle, entity_base* deflector) {
  is_deflected = true;
  physical_interface* pi = find_physical_interface(this);
  vector3d v(0.0f, 0.0f, 0.0f);
  if (pi != nullptr) pi->get_velocity(v);
  const float speed = v.length();
  const vector3d at = position_of(this);
  entity_base* target = entity_base_from_handle(target_handle);
  // A target where the grenade is gives no direction: back the way it came,
  // as for a stale one; without a velocity either, along its reversed z.
  vector3d d = target != nullptr ? vector3d_unit_or_zero(vector3d_sub(position_of(target), at), 1e-8f)
                                 : vector3d(0.0f, 0.0f, 0.0f);
  if (d.length_squared() == 0.0f) d = vector3d_unit_or_zero(vector3d_scale(v, -1.0f), 1e-8f);
  if (d.length_squared() == 0.0f && world_po != nullptr) d = vector3d_unit(vector3d_scale(row(*world_po, 2), -1.0f));
  if (pi != nullptr) pi->set_velocity(vector3d_scale(d, speed));
  face_along(this, d, speed < 0.0001f);
  raise_event(event_id::REDIRECT);
  post_deflect_sound(deflector);
  if (rocket_guidance_sys* rocket = steered_rocket(this)) {
    rocket->turn_mode = 1.0f;
    rocket->steer_delay = 0.0f;
    // A steered rocket does not keep its incoming speed: this replaces the velocity set above with
    // 20 along the new direction.
    if (pi != nullptr) pi->set_velocity(vector3d_scale(d, 20.0f));
    if ((weapon_flags(weapon) & grenade_weapon_flag::guided) != 0) {
      if (target != nullptr)
        rocket->set_target(target_handle);
      else
        retarget(35.0f, 0.866f, 0.0f, deflector);
    } else {
      rocket->aim_point = point_ahead(at, d, 1000.0f, 1.0f);
    }
  }
  if (deflector != nullptr)
    ignore_list.push_back({deflector->handle, ignore_seconds, vector3d_distance(position_of(deflector), at)});
}

// Marking the grenade clear of its holder lets it touch the thrower at once. Unlike redirect, it
// gives a grenade without speed a velocity of 10, and it takes a steered rocket off homing in
// favour of a fixed point up to 1000 units ahead.
void grenade::deflect(const vector3d& direction, entity_base* deflector) {
  is_deflected = true;
  is_clear_of_holder = true;
  physical_interface* pi = find_physical_interface(this);
  vector3d v(0.0f, 0.0f, 0.0f);
  if (pi != nullptr) pi->get_velocity(v);
  float speed = v.length();
  if (speed < 0.0001f) speed = 10.0f;
  // A zero direction sends it along its own z axis.
  vector3d d = vector3d_unit_or_zero(direction, 1e-12f);
  if (d.length_squared() == 0.0f && world_po != nullptr) d = vector3d_unit(row(*world_po, 2));
  if (pi != nullptr) pi->set_velocity(vector3d_scale(d, speed));
  face_along(this, d, false);
  raise_event(event_id::REDIRECT);
  post_deflect_sound(deflector);
  if (rocket_guidance_sys* rocket = steered_rocket(this)) {
    rocket->aim_point = point_ahead(position_of(this), d, 1000.0f, 1.0f);
    rocket->flags = (rocket->flags & ~rocket_guidance_sys::flag_home_on_target) | rocket_guidance_sys::flag_steer_to_point;
  }
}

void grenade::deflect_toward(const vector3d& point, entity_base* deflector) {
  // A point at the grenade's own position gives a zero direction, which deflect replaces with the
  // grenade's z axis.
  deflect(vector3d_unit_or_zero(vector3d_sub(point, position_of(this)), 1e-12f), deflector);
}

// Only the flags change: the rocket goes on to whatever aim_point it already holds, so a caller
// wanting another course must set that as well.
void grenade::drop_guidance_lock() {
  rocket_guidance_sys* rocket = is_propelled() ? grenade_rocket_guidance(this) : nullptr;
  if (rocket == nullptr) return;
  rocket->flags = (rocket->flags & ~rocket_guidance_sys::flag_home_on_target) | rocket_guidance_sys::flag_steer_to_point;
}

// A new target is sought only if the rocket is homing now and its weapon permits a guided
// redirect. Otherwise the search arguments go unused and the rocket steers to a point straight
// ahead. Grenades without propulsion are left as they are.
void grenade::retarget(float radius, float min_alignment, float steer_delay, entity_base* excluded) {
  rocket_guidance_sys* rocket = is_propelled() ? grenade_rocket_guidance(this) : nullptr;
  if (rocket == nullptr) return;
  if ((rocket->flags & rocket_guidance_sys::flag_home_on_target) != 0 && weapon->guided_redirect != 0) {
    rocket->acquire_target(radius, min_alignment, steer_delay, excluded);
    return;
  }
  rocket->flags = (rocket->flags & ~rocket_guidance_sys::flag_home_on_target) | rocket_guidance_sys::flag_steer_to_point;
  if (world_po != nullptr) rocket->aim_point = point_ahead(position_of(this), vector3d_unit(row(*world_po, 2)), 100.0f, 10.0f);
}

namespace {

// The grenade moved to a touch or impact point given in world space.
void move_to(grenade* g, const vector3d& point) { g->set_abs_position(point); }

// The frame of the impact effect: at the point, facing along the normal,
// the world up made square to it as the up hint (z near a vertical normal).
matrix4x4 impact_frame(const vector3d& point, const vector3d& normal) {
  const vector3d world_up(0.0f, 1.0f, 0.0f);
  vector3d up(0.0f, 0.0f, 1.0f);
  // On a floor with normal (0, 1, 0) the dot product is 1 and projecting the world up would give a
  // zero vector, so z stays the hint. On a wall the dot is 0 and the world up is used.
  if (std::fabs(vector3d_dot(normal, world_up)) <= 0.95f) up = vector3d_unit(plane_project(world_up, normal));
  matrix4x4 frame;
  frame.set_from_facing_up(normal, up, point);
  return frame;
}

}  // namespace

// Returns false once the grenade has detonated or been freed, and the caller must then stop
// working on it. A frame runs in order through scaling, the first frame's wall check, the recorded
// bounce and last the swept path; each later step relies on the armed and detonated state left by
// the earlier ones.
bool grenade::handle_contacts(float dt) {
  if (weapon == nullptr) return true;
  const uint32_t f = weapon_flags(weapon);
  const bool remote = (f & grenade_weapon_flag::remote) != 0;
  const bool on_contact = (f & grenade_weapon_flag::contact_detonation) != 0;
  const bool proximity = (f & grenade_weapon_flag::proximity) != 0;
  const bool detonates_here = (flags2 & moves_without_detonating) == 0;
  physical_interface* pi = find_physical_interface(this);
  entity_base* holder = holder_of(weapon);
  vector3d start = previous_position;
  if (is_first_frame && holder != nullptr) start = position_of(holder);
  // At rest the path shrinks to a single point, so touches are judged by distance alone.
  vector3d end = is_at_rest ? start : position_of(this);
  auto gone = [this] { return is_detonated || is_free; };

  if (!is_at_rest) {
    if ((scale > 1.01f || scale < 0.99f) && local_po != nullptr) {
      matrix4x4 scaled = *local_po;
      // Only the three axis rows are scaled; row 3, the position, stays. A scale within one
      // percent of 1 is treated as none.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) scaled.m[r][c] *= scale;
      set_rel_po(scaled);
    }
    if (is_first_frame) {
      // The throw may start inside a wall that the first physics step
      // passed through: the path from the hand is checked once.
      const uint32_t launched = physical_interface::flag_bouncy | physical_interface::flag_sticky;
      if (pi != nullptr && (pi->flags & launched) != 0 && (pi->flags & physical_interface::flag_has_bounced) == 0) {
        vector3d hit, normal;
        entity_base* hit_entity = nullptr;
        // The negative dot product demands that the path runs into the front of the surface. A
        // move of (0, 0, 1) against a normal of (0, 0, -1) counts; leaving through the back of a
        // surface does not.
        if (beam_line_check(start, end, hit, normal, &hit_entity) && vector3d_dot(vector3d_sub(end, start), normal) < 0.0f) {
          pi->respond_to_hit(dt, hit, normal, hit_entity);
          // The response may have moved the grenade, so the end of the path is read again for the
          // touch tests below.
          end = position_of(this);
        }
      }
      is_first_frame = false;
    }
    if (pi != nullptr && (pi->flags & physical_interface::flag_has_bounced) != 0) {
      entity_base* contact = pi->get_last_bounce_entity();
      const vector3d contact_point = pi->bounce_position;
      const vector3d contact_normal = pi->bounce_normal;
      // Off the thrower's hand or body right after the throw: no contact.
      const bool off_thrower = !is_clear_of_holder && !is_deflected && contact != nullptr && contact == holder;
      bool bounce = !off_thrower;
      if (!off_thrower && !remote && on_contact) {
        if (is_detonated) return false;
        if (is_armed) {
          vector3d touch = contact_point;
          uint32_t kind = 0;
          // The entity that physics hit comes first and passes through the target filter alone.
          // The ignore list and the offers to dodge or block apply just to what
          // find_touched_entity finds along the path.
          entity_base* touched = thrown_weapon_allows_target(weapon, contact, is_deflected) ? contact : nullptr;
          if (touched == nullptr) touched = find_touched_entity(start, end, touch, kind);
          if (touched != nullptr) {
            move_to(this, touch);
            // A proximity weapon passes no target, so its detonation is not tied to the entity
            // that set it off. Without the right to detonate here, the grenade has merely moved,
            // and the impact test below still runs.
            if (detonates_here) detonate(static_cast<int32_t>(kind), proximity ? nullptr : touched);
            if (gone()) return false;
          }
        }
      }
      // Without a bouncing or rest fuse flag, an armed grenade goes off against bare geometry too.
      // With one, it needs contact detonation and a contact that has a damage interface: it
      // bounces off a plain wall but explodes on a damageable entity. An entity refused by the
      // filter leaves the contact a bounce.
      const bool plain_impact = (f & (grenade_weapon_flag::bouncing | grenade_weapon_flag::rest_fuse)) == 0;
      if (!off_thrower && !is_detonated && !remote && is_armed &&
          (plain_impact || (on_contact && damage_interface_of(contact) != nullptr)) &&
          !(contact != nullptr &&
            ((contact->flags & untargetable) != 0 || !thrown_weapon_allows_target(weapon, contact, is_deflected)))) {
        bounce = false;
        // The small step along the normal keeps the blast's origin off the surface itself.
        move_to(this, vector3d_add_scaled(contact_point, contact_normal, 0.01f));
        if (detonates_here) {
          entity_base* target = damage_interface_of(contact) != nullptr ? contact : nullptr;
          // The weapon's impact effect is for hits on something that takes no damage, and is
          // placed on the owner before the detonation.
          if (target == nullptr && weapon->impact_effect_name != 0) {
            if (entity_base* owner = weapon_owner()) {
              const matrix4x4 frame = impact_frame(contact_point, contact_normal);
              owner->add_ise_effect(string_hash(weapon->impact_effect_name), &frame, string_hash(), string_hash(),
                                    false, false, false);
            }
          }
          detonate(grenade_reason_impact, target);
          return false;
        }
      }
      vector3d v(0.0f, 0.0f, 0.0f);
      pi->get_velocity(v);
      const bool resting = (pi->flags & physical_interface::flag_is_stuck) != 0;
      // A squared speed of 2 is about 1.41 units per second, so a grenade creeping along at 1
      // makes no bounce effect or callback. One that has stuck does so at any speed, and reports 1
      // as the fourth argument.
      if (bounce && (f & (grenade_weapon_flag::rest_fuse | grenade_weapon_flag::bouncing)) != 0 &&
          (v.length_squared() >= bounce_speed_squared || resting)) {
        entity_base* shown = get_visual_entity();
        if (shown == nullptr) shown = this;
        weapon->bounce_effect.play(false, contact_point, contact_normal, weapon_owner(), shown, nullptr,
                                   vector3d(0.0f, 0.0f, 0.0f), false, true, nullptr, -1.0f);
        const float rest = resting ? 1.0f : 0.0f;
        // The records hold addresses of locals, so they are good only for the duration of the
        // callback.
        const script_argument_record records[] = {
            {1, &contact_point, 0}, {2, &contact_normal, 0}, {3, &contact, 0}, {4, &rest, 0}};
        run_callback(grenade_callback_bounce, records);
        // The flight effect ends with the first bounce that counts; clearing the handle keeps
        // later bounces from stopping it again.
        if (flight_effect != 0) {
          stop_ise_effect(flight_effect);
          flight_effect = 0;
        }
        // The script run by the callback can have ended the grenade, so its state is checked
        // before anything else touches it.
        if (gone()) return false;
      }
    }
  }

  // The path itself, or what comes near a grenade lying in wait.
  if (!is_detonated && !remote && on_contact && is_armed && (!is_at_rest || weapon->blast_radius > 0.0f)) {
    vector3d touch;
    uint32_t kind = 0;
    if (entity_base* touched = find_touched_entity(start, end, touch, kind)) {
      move_to(this, touch);
      if (detonates_here) detonate(static_cast<int32_t>(kind), proximity ? nullptr : touched);
    }
  }
  return !gone();
}
