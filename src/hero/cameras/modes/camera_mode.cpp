/*
 * Supplies the default behaviour that camera modes inherit, plus the free static mode. The look-at
 * point starts at the hero, or at a pole or anchor, is raised according to the motion class and is
 * then kept above the owner's floor. Collision classes the blocking surface first and only then
 * replaces the camera position. Hero and owner are looked up anew on each call, and a missing one
 * is replaced by the origin, a world axis or a fixed height, so the methods still give an answer.
 */
#include "hero/cameras/modes/camera_mode.h"

#include <algorithm>
#include <cmath>

#include "core/math/geometry/geometry.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_clear_position.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/player/player_interface.h"

namespace {

vector3d position_of(const entity_base* e) {
  if (e == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  vector3d p;
  e->get_abs_position(p);
  return p;
}

const matrix4x4* world_po_of(const entity_base* e) { return e != nullptr ? e->world_po : nullptr; }

}  // namespace

// Reached from hero_player(p) when the mode has no owner, so there is no kept lookup to answer and
// the class test has to be made.
quellan_dvx_player_interface* camera_mode::hero_player_without_owner(player_interface* p) { return quellan_dvx_cast(p); }

void camera_mode::configure_correctors(vector_corrector_axis* look_at, vector_corrector_axis* position) {
  if (look_at == nullptr || position == nullptr) return;
  // Only is_manual_active(false) is asked, so a mode that answers true for pitch alone keeps the
  // softer rates and is not snapped.
  if (is_manual_active(false)) {
    look_at->snap();
    position->snap();
    look_at->set_axis_rates(300.0f, 15.0f, 15.0f, 300.0f, 15.0f, 15.0f);
    position->set_axis_rates(250.0f, 15.0f, 15.0f, 250.0f, 15.0f, 15.0f);
    return;
  }
  look_at->set_axis_rates(350.0f, 15.0f, 5.0f, 250.0f, 10.0f, 10.0f);
  position->set_axis_rates(350.0f, 15.0f, 5.0f, 250.0f, 10.0f, 10.0f);
}

vector3d camera_mode::get_owner_position() {
  const matrix4x4* po = world_po_of(owner);
  return po != nullptr ? po_axis(*po, 3) : vector3d(0.0f, 0.0f, 0.0f);
}

// The look_at parameter is left as it was here; only position changes, and only when the line is
// blocked.
int32_t camera_mode::collide(vector3d& position, vector3d& look_at) {
  vector3d hit, normal;
  if (!hero_world().camera_line_blocked(position, look_at, &hit, &normal)) return camera_collision_none;
  int32_t kind;
  // Floor and ceiling are settled by the normal's height alone: (0.6, 0.8, 0) is a floor, while
  // (0.8, 0.6, 0) goes on to the wall test.
  if (normal.y > 0.7f) {
    kind = camera_collision_floor;
  } else if (normal.y < -0.7f) {
    kind = camera_collision_ceiling;
  } else {
    const matrix4x4* po = world_po_of(owner);
    const vector3d cam_y = po != nullptr ? po_axis(*po, 1) : vector3d(0.0f, 1.0f, 0.0f);
    const vector3d cam_z = po != nullptr ? po_axis(*po, 2) : vector3d(0.0f, 0.0f, 1.0f);
    // Projecting onto the plane across the camera's up axis drops the height of the hit, so the
    // wall class depends on its direction around the camera only.
    const vector3d to_hit = vector3d_unit(plane_project(vector3d_sub(hit, get_owner_position()), cam_y));
    const float dot = vector3d_dot(to_hit, cam_z);
    // The absolute value is tested first, so 0.9 and -0.9 are both on the view line. Ahead and
    // behind split what remains: 0.3 is ahead, while -0.3 and exactly 0 are behind.
    kind = std::fabs(dot) > 0.707f ? camera_collision_wall_on_view_line
           : dot > 0.0f            ? camera_collision_wall_ahead
                                   : camera_collision_wall_behind;
  }
  position = find_clear_position(owner, position, look_at);
  return kind;
}

int32_t camera_mode::get_hero_motion_class() {
  player_interface* hero = hero_interface();
  if (hero == nullptr) return 0;
  const quellan_dvx_player_interface* q = hero_player();
  // Tested before swimming, so a hero who is anchored and swimming at once counts as 2. The state
  // id needs only the plain interface; the anchor question needs the hero's own form, which may be
  // null.
  if (hero->get_state_id() == hero_state_pole_swinging || (q != nullptr && q->get_cam_use_anchor())) return 2;
  const entity_base* e = hero_entity();
  if (hero->get_state_id() == hero_state_swim ||
      (e != nullptr && (e->flags2 & entity_base::flags2_animation_driven) != 0))
    return 1;
  return 0;
}

float camera_mode::get_look_height() {
  player_interface* hero = hero_interface();
  if (hero != nullptr && owner != nullptr &&
      (hero->get_state_id() == hero_state_crawl || hero->is_jumping_with_kind_4_or_5()))
    return owner->collision_radius;
  return 0.4f;
}

// The order matters: base is taken after the pole or anchor has replaced the hero's position but
// before any raising, so offset holds just the look height and the floor correction.
void camera_mode::compute_look_at(vector3d& point, vector3d& base, vector3d& offset) {
  const int32_t c = get_hero_motion_class();
  entity_base* hero = hero_entity();
  point = position_of(hero);
  if (c == 2) {
    // On a pole the point of its segment nearest the hero; without one the
    // current anchor's point.
    const quellan_dvx_player_interface* q = hero_player();
    const pole_record pole = q != nullptr ? pole_record{q->pole_swing().pole, q->pole_swing().pole_owner} : pole_record{};
    const hero_hand_record* anchor = q != nullptr ? q->get_current_anchor() : nullptr;
    if (pole_get_entity(pole) != nullptr) {
      // The hero's position is copied because point is also where the result is written.
      const vector3d at = point;
      closest_point_on_segment(at, pole_get_point_a(pole), pole_get_point_b(pole), &point);
    } else if (anchor != nullptr) {
      point = anchor->anchor_point;
    }
  }
  base = point;
  if (c == 0) {
    const matrix4x4* po = world_po_of(hero);
    const vector3d up = po != nullptr ? vector3d_unit(po_axis(*po, 1)) : vector3d(0.0f, 1.0f, 0.0f);
    point = vector3d_add_scaled(point, up, get_look_height());
  }
  // With a floor at 2 and a radius of 0.5, a point at height 1.8 is lifted to 2.5. This applies to
  // every motion class, so offset can be non-zero even for 1 and 2.
  if (owner != nullptr) point.y = std::max(point.y, owner->floor_height + owner->collision_radius);
  offset = vector3d_sub(point, base);
}

vector3d camera_mode::compute_target() {
  vector3d point, base, offset;
  compute_look_at(point, base, offset);
  return point;
}

vector3d camera_mode::get_target_facing() {
  const matrix4x4* po = world_po_of(hero_entity());
  return po != nullptr ? po_axis(*po, 2) : vector3d(0.0f, 0.0f, 1.0f);
}

// ---- free static ----

vector3d camera_mode_freestatic::get_look_at() { return position_of(hero_entity()); }

// p is stored before the owner is checked, so get_camera_position answers it even without an
// owner. With no hero entity the camera is turned toward the world origin.
void camera_mode_freestatic::set_position(const vector3d& p) {
  position = p;
  if (owner == nullptr) return;
  owner->set_rel_po(matrix4x4_look_at_up(p, position_of(hero_entity()), vector3d(0.0f, 1.0f, 0.0f)));
}
