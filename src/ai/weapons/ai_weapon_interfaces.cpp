/*
 * Answers questions about a weapon entity by forwarding them to the installed world service table.
 * Each query checks for the entity's interface first, so a null or unarmed entity gives a neutral
 * answer (false, 0 or null) and its hook isn't called. The two direction functions turn vectors
 * between the holder's frame and the world, and share one choice of frame.
 */
#include "ai/weapons/ai_weapon_interfaces.h"

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"

namespace {

// The holder's transform wins; the fallback counts only when no holder resolves. With neither, the
// result is null and the callers copy the direction through unturned.
const matrix4x4* frame_of(entity_base* w, const entity_base* fallback) {
  const entity_base* f = weapon_holder(w);
  if (f == nullptr) f = fallback;
  return f != nullptr ? f->world_po : nullptr;
}

}  // namespace

bool weapon_has_interface(entity_base* w) { return w != nullptr && weapons_hooks().has_weapon(w); }

entity_base* weapon_holder(entity_base* w) {
  if (!weapon_has_interface(w)) return nullptr;
  const uint32_t h = weapons_hooks().holder(w);
  return h != 0 ? entity_base_from_handle(h) : nullptr;
}

uint32_t weapon_word_of(entity_base* w, weapon_word word) {
  return weapon_has_interface(w) ? weapons_hooks().flags(w, word) : 0;
}

bool weapon_in_hand(entity_base* w) { return (weapon_word_of(w, weapon_word::flags) & weapon_flag::in_hand) != 0; }

bool weapon_aim_beam_on(entity_base* w) {
  return (weapon_word_of(w, weapon_word::flags) & weapon_flag::aim_beam_on) != 0;
}

bool weapon_has_gun(entity_base* w) { return w != nullptr && weapons_hooks().has_gun(w); }

float weapon_gun_cool_down(entity_base* w) { return weapon_has_gun(w) ? weapons_hooks().gun_cool_down(w) : 0.0f; }

bool weapon_has_thrown(entity_base* w) { return w != nullptr && weapons_hooks().has_thrown(w); }

// Row-vector convention: the result is a sum of matrix rows weighted by d, so a local (0, 0, 1)
// comes out as row m[2]. Translation isn't applied, because d is a direction.
void weapon_world_fire_direction(entity_base* w, const vector3d& d, vector3d* out, const entity_base* fallback) {
  const matrix4x4* r = frame_of(w, fallback);
  if (r == nullptr) {
    *out = d;
    return;
  }
  *out = vector3d(d.x * r->m[0][0] + d.y * r->m[1][0] + d.z * r->m[2][0],
                  d.x * r->m[0][1] + d.y * r->m[1][1] + d.z * r->m[2][1],
                  d.x * r->m[0][2] + d.y * r->m[1][2] + d.z * r->m[2][2]);
}

void weapon_world_to_local_direction(entity_base* w, const vector3d& v, vector3d* out, const entity_base* fallback) {
  const matrix4x4* r = frame_of(w, fallback);
  if (r == nullptr) {
    *out = v;
    return;
  }
  // The rotation is orthonormal: its inverse is its transpose.
  *out = vector3d(v.x * r->m[0][0] + v.y * r->m[0][1] + v.z * r->m[0][2],
                  v.x * r->m[1][0] + v.y * r->m[1][1] + v.z * r->m[1][2],
                  v.x * r->m[2][0] + v.y * r->m[2][1] + v.z * r->m[2][2]);
}
