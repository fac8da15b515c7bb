/*
 * Builds a short list of effect commands while a hit is being applied, then hands the whole list
 * over as one call, so choosing and starting can happen on different threads. Positions and
 * animation parameters are read at once, and a command keeps only an entity handle, an effect name
 * and a placement in that entity's own frame. The handle is resolved again when the list runs.
 * List order is play order: the camera shake, the attacker's hit effect, the got-hit effect, then
 * at most one extra effect chosen by the kind of victim.
 */
#include "ai/combat/hits/attack_hit_effects.h"

#include <utility>
#include <vector>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/locomotion/als_inode.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/player/player_interface.h"

namespace {

// The hit effect is placed at least this far in front of the attacker.
constexpr float least_reach = 1.0f;
// A facing shorter than this (squared) takes the fallback axis.
constexpr float degenerate_facing_sq = 0.0001f;

// One effect to start: the entity by handle and how it plays.
struct effect_command {
  // placed carries a whole matrix, the two at_point kinds read only point, and here_kind2 reads
  // neither.
  enum kind_t { placed, at_point, at_point_kind2, here_kind2 } kind;
  uint32_t entity;
  string_hash name;
  matrix4x4 po;      // placed
  vector3d point;    // at_point, at_point_kind2 (the entity's own frame)
};

// An entity without a world matrix counts as unturned at the origin, so its local frame equals the
// world's.
matrix4x4 world_po_of(const entity_base* e) {
  matrix4x4 m;
  if (e->world_po != nullptr)
    m = *e->world_po;
  else
    m.set_identity();
  return m;
}

// A world point or direction in the entity's own frame.
vector3d to_local(const entity_base* e, const vector3d& v, float w) {
  // w is 1 for a point, so the entity's position is taken off, and 0 for a direction, which is
  // only turned. The inverse holds only for a matrix without scale. For an unturned entity at (2,
  // 0, 5) the point (2, 1, 4.5) becomes (0, 1, -0.5).
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, world_po_of(e));
  const vector4 r = vector4_transform(vector4(v.x, v.y, v.z, w), inverse);
  return vector3d(r.x, r.y, r.z);
}

string_hash param(const als_inode* als, const char* name, string_hash fallback) {
  // Starts as the fallback, so a null als gives the fallback too.
  string_hash out = fallback;
  if (als != nullptr) als->get_hash_param(&out, string_hash(name).value, 0, fallback, nullptr);
  return out;
}

// At P in the entity's frame, turned by the attack direction D: the
// effect's up is D, its facing D crossed with the x axis (the z axis when
// D lies along x).
matrix4x4 got_hit_po(const entity_base* e, const vector3d& p, const vector3d& d) {
  const vector3d local_p = to_local(e, p, 1.0f);
  const vector3d local_d = to_local(e, d, 0.0f);
  vector3d facing = vector3d_cross(local_d, vector3d(1.0f, 0.0f, 0.0f));
  // For a unit direction this squared length is the squared sine of its angle to x, so the
  // fallback starts within about 0.6 degrees of that axis. Direction (1, 0, 0) gives a zero cross
  // product here and (0, -1, 0) from the z axis.
  if (vector3d_length_squared(facing) <= degenerate_facing_sq)
    facing = vector3d_cross(local_d, vector3d(0.0f, 0.0f, 1.0f));
  matrix4x4 m;
  m.set_from_facing_up(facing, local_d, local_p);
  return m;
}

void run(const effect_command& c) {
  entity_base* e = entity_base_from_handle(c.entity);
  if (e == nullptr) return;
  const string_hash none;
  switch (c.kind) {
    case effect_command::placed:
      e->add_ise_effect(c.name, &c.po, none, none, false, false, false);
      break;
    case effect_command::at_point:
      e->add_ise_effect_at(c.name, vector4(c.point.x, c.point.y, c.point.z, 1.0f), none);
      break;
    case effect_command::at_point_kind2:
      e->add_ise_effect_at_kind2(c.name, vector4(c.point.x, c.point.y, c.point.z, 1.0f), none);
      break;
    case effect_command::here_kind2:
      e->add_ise_effect_on_kind2(c.name, none);
      break;
  }
}

effect_command placed_on(const entity_base* e, string_hash name, const matrix4x4& po) {
  effect_command c{effect_command::placed, e->handle, name, po, vector3d(0.0f, 0.0f, 0.0f)};
  return c;
}

effect_command at(effect_command::kind_t kind, const entity_base* e, string_hash name, const vector3d& local) {
  effect_command c{kind, e->handle, name, {}, local};
  c.po.set_identity();
  return c;
}

// The actor test must come first, because the cast is valid only for an actor.
bool has_ai(entity_base* e) { return e->is_actor() && static_cast<actor*>(e)->has_ai(); }

}  // namespace

void play_attack_hit_effects(entity_base* attacker, entity_base* victim, const als_inode* als,
                             const vector3d& hit_point) {
  if (attacker == nullptr || victim == nullptr) return;
  std::vector<effect_command> commands;
  const vector3d from = entity_abs_position(attacker);
  const vector4 d4 = vector4_normalize3(vector4(vector3d_sub(entity_abs_position(victim), from)));
  const vector3d d(d4.x, d4.y, d4.z);

  const string_hash shake = param(als, "hit_cam_shake", string_hash());
  if (shake.value != 0) {
    matrix4x4 identity;
    identity.set_identity();
    commands.push_back(placed_on(attacker, shake, identity));
  }

  vector3d p = hit_point;
  // d is the direction from attacker to victim, so s is how far ahead of the attacker the hit
  // point lies, negative behind him. With the attacker at (2, 0, 0), d = (0, 0, 1) and a hit at
  // (2, 1, -3), s is -3 and the point moves 4 along d to (2, 1, 1); its offset across d is kept.
  const float s = vector3d_dot(vector3d_sub(p, from), d);
  if (s < least_reach) p = vector3d_add_scaled(p, d, least_reach - s);

  static const string_hash no_effect("no_effect");
  string_hash hit = param(als, "hit_effect", string_hash());
  if (hit.value != no_effect.value) {
    if (hit.value == 0) {
      if (const player_interface* pi = player_interface_of(attacker))
        hit = string_hash(pi->is_in_black_mode() ? "black_hit_effect" : "red_hit_effect");
      else
        hit = string_hash("hit_effect");
    }
    commands.push_back(at(effect_command::at_point, attacker, hit, to_local(attacker, p, 1.0f)));
  }

  conglomerate* body = as_conglomerate(victim);
  const string_hash got = param(als, "got_hit_effect", string_hash("got_hit_effect"));
  // The last argument false admits every bone, true only the marked ones. A conglomerate that
  // yields no bone gets no got-hit effect.
  entity_base* receiver = body != nullptr ? body->find_nearest_bone(p.x, p.y, p.z, false) : victim;
  if (receiver != nullptr) commands.push_back(placed_on(receiver, got, got_hit_po(receiver, p, d)));

  const bool tracked = victim->is_hero();
  const string_hash hero_effect = param(als, "got_hit_hero_effect", string_hash());
  const string_hash body_effect = param(als, "got_hit_body_effect", string_hash());
  const string_hash obj_effect = param(als, "got_hit_obj_effect", string_hash());
  // A branch is settled by its conditions alone: if it then finds no bone, the later ones are not
  // tried. A hero without this parameter or without a body gets nothing extra, since both other
  // branches exclude heroes.
  if (hero_effect.value != 0 && tracked && body != nullptr) {
    if (entity_base* m = body->find_nearest_bone(p.x, p.y, p.z, true))
      commands.push_back(at(effect_command::here_kind2, m, hero_effect, vector3d(0.0f, 0.0f, 0.0f)));
  } else if (body_effect.value != 0 && !tracked && has_ai(victim) && body != nullptr) {
    if (entity_base* m = body->find_nearest_bone(p.x, p.y, p.z, false))
      commands.push_back(at(effect_command::here_kind2, m, body_effect, vector3d(0.0f, 0.0f, 0.0f)));
  } else if (obj_effect.value != 0 && !tracked && !has_ai(victim)) {
    commands.push_back(at(effect_command::at_point_kind2, victim, obj_effect, to_local(victim, p, 1.0f)));
  }

  if (commands.empty()) return;
  carry_main_thread_call(attacker, [commands = std::move(commands)] {
    for (const effect_command& c : commands) run(c);
  });
}
