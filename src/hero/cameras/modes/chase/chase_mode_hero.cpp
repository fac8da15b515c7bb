// What the chase mode reads of the hero once a frame: his transform and
// velocity, the player interface's state words and hints, the standing
// flags, the movement stick and his animation state's camera overrides.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/chase/chase_mode.h"
#include "hero/interface/hero_als.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

float movement_magnitude_of(const player_interface& pi) {
  float magnitude = 0.0f;
  if (pi.axis_controls[0] != nullptr)
    std::memcpy(&magnitude, reinterpret_cast<const uint8_t*>(pi.axis_controls[0]) + player_axis_magnitude_offset,
                sizeof(magnitude));
  return magnitude;
}

}  // namespace

void camera_mode_chase::read_hero(chase_hero_view& v) {
  // Back to the defaults. The two anchor transforms are read only while
  // anchor_present is set, and are written only with it: they go back to
  // identity only after a view that had an anchor. Building and copying a
  // whole view (two matrices of it) each frame cost more than the rest of
  // this read.
  static const chase_hero_view defaults;
  const bool had_anchor = v.anchor_present;
  static_assert(std::is_trivially_copyable_v<chase_hero_view>);
  constexpr size_t anchors_at = offsetof(chase_hero_view, anchor_transforms);
  constexpr size_t anchors_end = anchors_at + sizeof(chase_hero_view::anchor_transforms);
  std::memcpy(reinterpret_cast<uint8_t*>(&v), &defaults, anchors_at);
  std::memcpy(reinterpret_cast<uint8_t*>(&v) + anchors_end, reinterpret_cast<const uint8_t*>(&defaults) + anchors_end,
              sizeof(chase_hero_view) - anchors_end);
  if (had_anchor) {
    v.anchor_transforms[0] = defaults.anchor_transforms[0];
    v.anchor_transforms[1] = defaults.anchor_transforms[1];
  }
  entity_base* e = hero_entity();
  if (e == nullptr) return;
  if (e->world_po != nullptr) {
    const matrix4x4& m = *e->world_po;
    v.x_axis = po_axis(m, 0);
    v.y_axis = vector3d_unit_or_self(po_axis(m, 1));
    v.z_axis = po_axis(m, 2);
    v.position = po_position(m);
  }
  v.mission_tracked = (e->flags2 & entity_base::flags2_hero) != 0;
  if (physical_interface* physical = find_physical_interface(e)) physical->get_velocity(v.velocity);
  if (standing_interface* standing = find_standing_interface(e)) {
    v.has_standing = true;
    v.standing_flags = standing->flags & 0xFFu;
  }
  if (als_inode* als = hero_als_of(e)) {
    static const uint32_t dist_min = compute_string_hash("cam_override_dist_min");
    static const uint32_t dist_max = compute_string_hash("cam_override_dist_max");
    static const uint32_t fov = compute_string_hash("cam_override_fov");
    v.param_override_min = als->get_float_param_or_default(dist_min, 0, -1.0f, nullptr);
    v.param_override_max = als->get_float_param_or_default(dist_max, 0, -1.0f, nullptr);
    v.param_override_fov = als->get_float_param_or_default(fov, 0, -1.0f, nullptr);
  }
  player_interface* pi = hero_interface();
  if (pi == nullptr) return;
  v.present = true;
  v.state = pi->get_state_id();
  v.previous_state = pi->get_previous_state_id();
  v.last_frame_state = pi->last_frame_state_id;
  v.swinging = pi->is_swinging();
  v.jump_kind = pi->get_jump_kind();
  v.movement_magnitude = movement_magnitude_of(*pi);
  if (const quellan_dvx_player_interface* q = hero_player()) {
    v.cam_use_anchor = q->get_cam_use_anchor();
    v.cam_use_hero_only = q->get_cam_use_hero_only();
  }
  v.speed = pi->get_speed();
  pi->get_speed_range(&v.speed_lo, &v.speed_hi, 1.0f);
  v.on_surface = pi->is_on_surface();
  v.has_surface_anchor = pi->has_surface_anchor();
  v.crawling_on_surface = pi->is_crawling_on_surface();
  v.turn_timer_running = pi->is_turn_timer_running();
  v.heading_forced = pi->is_heading_forced();
  if (v.heading_forced) v.forced_heading = pi->get_forced_heading();
  v.pole_held = pi->is_pole_held();
  v.swing_weight = pi->get_swing_weight();
  v.wall_plant_direction = pi->get_wall_plant_direction();
  // TODO(ai): the surface anchor record (anchor kind and two reference
  // transforms) of the hero's wall-sprint module (wall_sprint_inode, AI
  // module kind 6); the module keeps no such record yet, so there is none.
  if (owner != nullptr) {
    v.wall_up_active = owner->wall_up_active;
    v.wall_up = owner->wall_up;
  }
}
