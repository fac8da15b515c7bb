/*
 * Puts zombie pictures on sidewalks, parks and revives the real zombies they stand in for, and
 * draws the pictures. Placement picks a road segment near a random point along the given direction
 * and fills the caller's slot, which then fades in. Retiring and activating are opposites on an
 * entity that stays alive throughout, so the same zombie can be used again. Drawing reads the seen
 * flag and view mask left in each slot and clears them afterwards, so they have to be set again
 * before the next draw.
 */
#include "world/zombies/zombie_impostors.h"

#include <new>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/road/road_network.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/shaders/fake_peds_render_node.h"
#include "world/zombies/zombie_crowd.h"

namespace {

constexpr int place_tries = 8;
// Near and span are added: a draw of 50 gives a distance of 140, and the range ends at 200, the
// crowd's fade-out distance. It starts beyond the 60 at which a picture turns real.
constexpr float placement_near = 90.0f;
constexpr float placement_span = 110.0f;
constexpr float highest_first_point = 5.0f;
constexpr float kerb_drop = 0.2f;

// The nearest segment to q (horizontally) among those with a sidewalk and a
// first point below height 5; the earlier one keeps a tie.
const road_segment* nearest_sidewalk_segment(const vector3d& q, const road_profile** profile_out) {
  if (g_road_network == nullptr) return nullptr;
  const road_segment* best = nullptr;
  float best_d = 0.0f;
  const uint32_t n = g_road_network->segments.count;
  for (uint32_t i = 0; i < n; ++i) {
    const road_segment* s = road_network_segment(i);
    const road_profile* p = road_network_profile(s);
    // Written as a negated test so that a NaN width is rejected along with zero and negative ones.
    if (p == nullptr || !(p->sidewalk_width > 0.0f)) continue;
    vector3d a, b;
    if (!road_segment_points(s, a, b) || !(a.y < highest_first_point)) continue;
    const float d = road_segment_distance_sq(s, q.x, q.y, q.z);
    // The first candidate wins whatever its distance, as best_d holds nothing yet. The profile is
    // written together with the segment, so the two match, and it stays untouched when none
    // qualifies.
    if (best == nullptr || d < best_d) {
      best = s;
      best_d = d;
      *profile_out = p;
    }
  }
  return best;
}

bool opaque(const zombie_impostor& r) { return r.life > 254; }

}  // namespace

// Returns false with the slot unchanged if no segment qualifies. The direction is used as given,
// so it needs unit length for dist to be a true distance.
bool zombie_impostor_place(zombie_impostor* record, const vector3d& origin, const vector3d& direction) {
  if (record == nullptr) return false;
  const road_segment* segment = nullptr;
  const road_profile* profile = nullptr;
  for (int t = 0; t < place_tries && segment == nullptr; ++t) {
    const float dist = random_float(placement_span) + placement_near;
    const vector3d q(origin.x + direction.x * dist, origin.y + direction.y * dist, origin.z + direction.z * dist);
    segment = nearest_sidewalk_segment(q, &profile);
  }
  if (segment == nullptr) return false;

  vector3d a, b;
  // The result can be ignored: the search returns only segments whose points could be read.
  road_segment_points(segment, a, b);
  a.y -= kerb_drop;
  b.y -= kerb_drop;
  const vector3d e(b.x - a.x, b.y - a.y, b.z - a.z);
  // Horizontal and at right angles to the segment: e = (200, 0, 0) gives side (0, 0, 1).
  const vector3d side = vector3d_unit(vector3d(-e.z, 0.0f, e.x));
  float w = profile->sidewalk_width;
  if (!(random_float(1.0f) > 0.5f)) w = -w;
  const float r1 = random_float(1.0f);
  const float r2 = random_float(1.0f);
  // r2 runs along the segment, r1 across it. From a = (-100, -0.2, 150) with that e, r2 = 0.25, r1
  // = 0.5 and w = 3 the spot is (-50, -0.2, 151.5).
  const vector3d p(a.x + e.x * r2 + side.x * w * r1, a.y + e.y * r2 + side.y * w * r1, a.z + e.z * r2 + side.z * w * r1);

  record->transform.set_from_facing_up(vector3d(origin.x - p.x, origin.y - p.y, origin.z - p.z), vector3d(0, 1, 0), p);
  // Must not be 0, which would mark the slot empty. Steps of 32 reach 255 at the seventh advance.
  record->life = 32;
  record->fade_step = zombie_impostor::fade_in;
  record->orientation_mask = 0;
  record->seen = 0;
  return true;
}

// Overwrites the zombie's transform, so a caller that wants the old one must read it first.
void zombie_retire_entity(entity_base* z) {
  if (z == nullptr) return;
  matrix4x4 parked;
  parked.set_identity();
  parked.m[3][0] = parked.m[3][1] = parked.m[3][2] = -999.0f;
  z->set_abs_po(parked);
  world_game().set_mini_map_active(z, false);
  if (z->is_entity()) static_cast<entity*>(z)->request_region_update();
  z->set_visible(false, false);
  if (physical_interface* pi = find_physical_interface(z)) {
    // Asleep: out of play until it is activated again.
    if (z->is_entity()) static_cast<entity*>(z)->set_suspended(true);
    pi->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    pi->set_physics_enabled(false);
  }
  if (damage_interface* d = damage_interface_of(z)) d->set_hit_points(d->hit_points.maximum, false, nullptr, nullptr);
}

// Also has to work on a zombie that was never retired, since the pool may hand over one still in
// play; hence the reset of health and state before the move.
void zombie_activate(entity_base* z, const matrix4x4& transform) {
  if (z == nullptr) return;
  if (damage_interface* d = damage_interface_of(z)) d->set_hit_points(d->hit_points.maximum, false, nullptr, nullptr);
  if (standing_interface* s = find_standing_interface(z)) s->manage_standing(0.01f, true, -1.0f);
  // TODO(anim): the animation logic system's controller reset comes first
  // once the actor's system offers it.
  if (z->is_actor())
    if (ai_core* core = static_cast<actor*>(z)->get_ai_core()) core->restart_base_machine();
  z->set_abs_po(transform);
  if (z->is_entity()) static_cast<entity*>(z)->request_region_update();
  if (physical_interface* pi = find_physical_interface(z)) {
    pi->set_physics_enabled(true);
    if (z->is_entity() && static_cast<entity*>(z)->is_suspended()) static_cast<entity*>(z)->set_suspended(false);
  }
  // TODO(interfaces): the effects interface restarts its effects here; the
  // operation and what it restarts are not known.
  z->set_visible(true, false);
  world_game().set_mini_map_active(z, true);
}

// Counts first because each node is made for a fixed number of pictures; life and mask must not
// change between the two passes.
void zombie_impostors_render(zombie_crowd& crowd) {
  uint32_t counts[3][2] = {};  // [view][opaque]
  for (const zombie_impostor& r : crowd.slots) {
    if (r.seen == 0) continue;
    for (int k = 0; k < 3; ++k)
      if ((r.orientation_mask & (1u << k)) != 0) ++counts[k][opaque(r) ? 1 : 0];
  }

  qn_fake_peds_render_node* nodes[3][2] = {};
  for (int k = 0; k < 3; ++k)
    for (int o = 0; o < 2; ++o)
      if (counts[k][o] != 0)
        nodes[k][o] = qn_fake_peds_node_make(counts[k][o], nglGetTexture(compute_string_hash(crowd.view_textures[k].c_str())),
                                             crowd.frame_count, o == 1);

  for (zombie_impostor& r : crowd.slots) {
    if (r.seen != 0) {
      for (int k = 0; k < 3; ++k) {
        if ((r.orientation_mask & (1u << k)) == 0) continue;
        qn_fake_peds_render_node* node = nodes[k][opaque(r) ? 1 : 0];
        if (node == nullptr) continue;  // the arena has reported its overflow
        const float* pos = r.transform.m[3];
        const int across = fake_peds_side_row[k], up = fake_peds_up_row[k];
        // Half sizes are passed, 1.15 for a size of 2.3, and life becomes alpha: 128 gives about
        // 0.5.
        qn_fake_peds_node_add(node, vector4(pos[0], pos[1] + 0.5f, pos[2], 0.0f), r.transform.m[across],
                              crowd.view_size[across] * 0.5f, r.transform.m[up], crowd.view_size[up] * 0.5f,
                              vector4(1.0f, 1.0f, 1.0f, static_cast<float>(r.life) / 255.0f),
                              static_cast<int32_t>(crowd.frame));
      }
    }
    // Cleared for unseen slots too, so no old view bits reach a later draw.
    r.orientation_mask = 0;
    r.seen = 0;
  }

  // Opaque first, as each view's pair was always linked.
  for (int k = 0; k < 3; ++k) {
    qn_fake_peds_node_link(nodes[k][1]);
    qn_fake_peds_node_link(nodes[k][0]);
  }
}
