/*
 * Brings two entities together so that a marker point on each coincides. A full alignment searches
 * for the closest pair of markers, captures both marker frames, then moves B toward A and A toward
 * B by shares that depend on the locks. Both frames have to be captured before the first move,
 * because each share is measured against the gap as it was at the start. The moving step shifts
 * and turns the whole entity and can also be called alone.
 */
#include "anim/mocomp/sync/sync_alignment.h"

#include <limits>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "core/math/quaternion.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"

const uint32_t sync_member_names[sync_member_name_count] = {
    mash_name_hash("SYNC"),  mash_name_hash("SYNC1"), mash_name_hash("SYNC2"), mash_name_hash("SYNC3"),
    mash_name_hash("SYNC4"), mash_name_hash("SYNC5"), mash_name_hash("SYNC6"), mash_name_hash("SYNC7"),
    mash_name_hash("SYNC8"), mash_name_hash("SYNC9"),
};

namespace {

// The candidate of name i on the entity: the member's index and world
// position, or the entity itself (-1).
int16_t candidate(entity_base* e, uint32_t i, vector3d* position) {
  if (e && e->is_conglomerate()) {
    const conglomerate* g = static_cast<const conglomerate*>(e);
    const int16_t index = g->find_member_index(sync_member_names[i]);
    // A name that is found but yields no position counts as missing too.
    if (index >= 0 && g->get_member_abs_position(index, *position)) return index;
  }
  *position = als::sync_origin(e);
  return sync_member_self;
}

float distance_squared(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length_squared(); }

// The mover's velocity zeroed unless physics keeps running for it while
// synchronised.
void stop_unless_physics_runs(entity_base* mover) {
  uint32_t flags = 0;
  if (!als_owner().get_physical_flags(mover, &flags)) return;
  if ((flags & physical_flag_while_synchronised) == 0)
    als_owner().cancel_velocity(mover, vector3d(0.0f, 0.0f, 0.0f), true);
}

void report(entity_base* mover, const vector3d& d, float dt) {
  if (mover->is_actor()) static_cast<actor*>(mover)->apply_relative_translation(d, dt);
}

}  // namespace

void als_sync_find_member_pair(entity_base* a, entity_base* b, int16_t* index_a, int16_t* index_b) {
  int16_t best_a = sync_member_unknown;
  int16_t best_b = sync_member_unknown;
  // Starting from the largest float lets the first pair win, and the strict comparison below keeps
  // the earlier pair on a tie.
  float best = std::numeric_limits<float>::max();
  for (uint32_t i = 0; i < sync_member_name_count; ++i) {
    vector3d pa;
    const int16_t ca = candidate(a, i, &pa);
    if (i > 0 && ca == sync_member_self) break;  // name i is missing: the later ones are not tried
    for (uint32_t j = 0; j < sync_member_name_count; ++j) {
      // B can stand for itself only at j = 0, so this ends the search for good: A's SYNC stays
      // chosen even if its SYNC1 lies nearer to B's origin.
      if (best_b == sync_member_self) break;
      vector3d pb;
      const int16_t cb = candidate(b, j, &pb);
      if (j > 0 && cb == sync_member_self) break;
      const float d = distance_squared(pa, pb);
      if (d < best) {
        best = d;
        best_a = ca;
        best_b = cb;
      }
      if (cb == sync_member_self) break;
    }
    if (ca == sync_member_self) break;
  }
  *index_a = best_a;
  *index_b = best_b;
}

void als_sync_move_to_member(float dt, entity_base* target, const matrix4x4& target_frame,
                             const vector3d& target_position, entity_base* mover, const matrix4x4& mover_frame,
                             const vector3d& mover_position, float position_weight, float orientation_weight,
                             bool position_locked, bool orientation_locked) {
  (void)target;
  if (!mover || !mover->world_po) return;
  vector3d p = mover_position;
  if (!position_locked && position_weight > 0.0001f) {
    const vector3d d = v3_scale(v3_sub(target_position, p), position_weight);
    // A pure shift moves origin and member alike, so the member's step is added to the origin: a
    // gap of 4 at weight 0.5 moves both by 2.
    mover->set_abs_position(v3_add(als::sync_origin(mover), d));
    report(mover, d, dt);
    // The turn below pivots on the member's new place; the old p would swing the member off the
    // point just reached.
    p = v3_add(p, d);
  }
  if (!orientation_locked && orientation_weight > 0.0001f) {
    matrix4x4 goal;
    if (orientation_weight >= 1.0f) {
      goal = target_frame;
    } else {
      const quaternion_wxyz q = quaternion_wxyz_slerp(quaternion_wxyz_from_matrix(mover_frame),
                                                      quaternion_wxyz_from_matrix(target_frame), orientation_weight);
      quaternion_wxyz_to_matrix(goal, q);
      matrix4x4_orthonormalize(goal);
    }
    // The rotation that carries the mover's member frame onto the goal.
    matrix4x4 inverse, d;
    // Vectors are rows, so the member frame times d gives the goal. Turning from 0 toward 90
    // degrees at weight 0.5, the goal is 45 and d is a 45 degree turn for the whole entity.
    matrix4x4_orthonormal_inverse(inverse, mover_frame);
    matrix4x4_multiply(d, inverse, goal);
    matrix4x4 w = *mover->world_po;
    const vector3d origin = po_position(w);
    po_set_position(w, v3_sub(origin, p));  // the origin relative to the member point, turned with the axes
    matrix4x4_multiply(w, w, d);
    // With the position locked, the origin is restored and the member swings round it; otherwise p
    // is added back, so the member stays and the origin swings.
    if (position_locked) {
      po_set_position(w, origin);
    } else {
      po_set_position(w, v3_add(po_position(w), p));
      // Only the swing of the origin is reported here; added to the shift reported above it gives
      // the whole displacement.
      report(mover, v3_sub(po_position(w), origin), dt);
    }
    mover->set_abs_po(w);
  }
  stop_unless_physics_runs(mover);
}

void als_sync_align_to_entity(entity_base* a, bool a_orientation_locked, bool a_position_locked, entity_base* b,
                              bool b_orientation_locked, bool b_position_locked, float position_blend,
                              float orientation_blend, float dt) {
  if (!a || !b) return;
  if (dt < 0.0f) dt = als_game_source().frame_time();
  int16_t index_a = sync_member_unknown;
  int16_t index_b = sync_member_unknown;
  als_sync_find_member_pair(a, b, &index_a, &index_b);
  // The struct takes the position lock first, the parameters the orientation lock, hence the
  // swapped order.
  const als::sync_side side_a{a, als::sync_frame_of(a, index_a), a_position_locked, a_orientation_locked};
  const als::sync_side side_b{b, als::sync_frame_of(b, index_b), b_position_locked, b_orientation_locked};
  als::sync_move_pair(dt, side_a, side_b, position_blend, orientation_blend);
}

namespace als {

vector3d sync_origin(const entity_base* e) {
  return e && e->world_po ? po_position(*e->world_po) : vector3d(0.0f, 0.0f, 0.0f);
}

sync_member_frame sync_frame_of(entity_base* entity, int16_t index) {
  sync_member_frame f;
  f.rotation.set_identity();
  bool found = false;
  if (index >= 0 && entity && entity->is_conglomerate())
    found = static_cast<const conglomerate*>(entity)->get_member_abs_po(index, f.rotation);
  if (!found && entity && entity->world_po) f.rotation = *entity->world_po;
  f.position = po_position(f.rotation);
  po_set_position(f.rotation, vector3d(0.0f, 0.0f, 0.0f));
  // The inverse used for the turn holds only for orthonormal axes, so any scale has to go first.
  matrix4x4_orthonormalize(f.rotation);
  return f;
}

namespace {

// The mover's share: nothing when it is locked, all of it against a locked
// partner, else half.
float share(bool mover_locked, bool partner_locked, float blend) {
  // With blend 1 and no locks each side takes 0.5 and the gap closes; with blend 0.5 each takes
  // 0.25 and half of it remains.
  if (mover_locked) return 0.0f;
  return partner_locked ? blend : blend * 0.5f;
}

void move_side(float dt, const sync_side& target, const sync_side& mover, float position_blend,
               float orientation_blend) {
  // This return also skips the velocity stop, so a fully locked side keeps its velocity.
  if (mover.position_locked && mover.orientation_locked) return;
  als_sync_move_to_member(dt, target.entity, target.frame.rotation, target.frame.position, mover.entity,
                          mover.frame.rotation, mover.frame.position,
                          share(mover.position_locked, target.position_locked, position_blend),
                          share(mover.orientation_locked, target.orientation_locked, orientation_blend),
                          mover.position_locked, mover.orientation_locked);
}

}  // namespace

void sync_move_pair(float dt, const sync_side& a, const sync_side& b, float position_blend, float orientation_blend) {
  // This does not refresh b.frame, so A's move still aims at where B's member started.
  move_side(dt, a, b, position_blend, orientation_blend);
  move_side(dt, b, a, position_blend, orientation_blend);
}

}  // namespace als
