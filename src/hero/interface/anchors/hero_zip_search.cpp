// Where a web zip pulls the hero, and the ceiling probe of the yoyo.
#include "hero/interface/anchors/hero_zip_search.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr float cos_30 = 0.8660254f;
constexpr float cos_60 = 0.5f;
constexpr float min_reach_sq = 1e-6f;
// A face whose normal rises above this is floor-like: a zip may always
// land on it.
constexpr float floor_like = 0.7f;
// Upside down on a ceiling: the hero's up axis points this far down.
constexpr float hanging = -0.7f;

const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d up_axis(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return world_up;
  return vector3d(e->world_po->m[1][0], e->world_po->m[1][1], e->world_po->m[1][2]);
}

vector3d velocity_of(const entity_base* e) {
  vector3d v = zero;
  if (physical_interface* p = e != nullptr ? find_physical_interface(e) : nullptr) p->get_velocity(v);
  return v;
}

// One line check of the zip and yoyo probes with the world's standard line
// filters: entities but no capsules (the hero himself among them), and the
// static line test; true on a hit, which the line then holds.
bool probe(line_info& line, const vector3d& from, const vector3d& to) {
  line.start = from;
  line.end = to;
  return hero_crawl_line_check(line);
}

}  // namespace

bool quellan_dvx_player_interface::find_zip_target(bool force_up) {
  if (is_cooldown_2()) return false;  // the zip lockout runs
  const bool from_surface = state_id == hero_state_crawl || state_id == hero_state_wall_sprint;
  const bool off_surface = (state_id == hero_state_jump || state_id == hero_state_swing) &&
                           (previous_state_id == hero_state_crawl || previous_state_id == hero_state_wall_sprint);
  // On a wall, just off one, or while the wall-zip window (cooldown 1) is
  // open, the zip looks along the surface.
  const bool surface = is_cooldown_1() || from_surface || state_id == hero_state_wall_grind || off_surface;
  const bool found = surface ? find_surface_zip_point() : find_zip_anchor(force_up);
  if (!found && owner != nullptr) {
    static const uint32_t miss = compute_string_hash("TD_ZIP_MISS");
    owner->raise_event(miss);
  }
  return found;
}

bool quellan_dvx_player_interface::zip_to_entity(entity_handle h) {
  entity_base* e = entity_base_from_handle(h);
  line_info* zip = get_jump_line_block();
  if (e == nullptr || zip == nullptr || owner == nullptr) return false;
  const vector3d at = entity_abs_position(owner), target = entity_abs_position(e);
  zip->start = at;
  zip->end = target;
  zip->hit_entity = h;
  zip->hit_position = target;
  vector3d back = vector3d_sub(at, target);
  zip->hit_normal = back.length() > 0.0f ? vector3d_unit(back) : world_up;
  return true;
}

bool quellan_dvx_player_interface::zip_to_override_anchor() { return zip_to_entity(zip_override_anchor); }

bool quellan_dvx_player_interface::zip_to_focus_target() { return zip_to_entity(focus_target); }

bool quellan_dvx_player_interface::find_zip_anchor(bool force_up) {
  if (zip_to_override_anchor() || zip_to_focus_target()) return true;
  line_info* zip = get_jump_line_block();
  if (owner == nullptr || owner->world_po == nullptr || zip == nullptr) return false;
  const vector3d at = entity_abs_position(owner);

  float elevation = force_up ? half_pi : 0.0f;
  if (!force_up) {
    line_info below;
    if (probe(below, at, vector3d(at.x, at.y - hero_zip_ground_probe, at.z))) elevation = hero_zip_ground_elevation;
  }

  const vector3d v = velocity_of(owner);
  const vector3d h(v.x / 2.0f, 0.0f, v.z / 2.0f);
  const float length = h.length() + hero_zip_base_reach;
  const float max_sq = (2.0f * length) * (2.0f * length);

  float cone = cos_60;
  vector3d direction = world_up;
  if (!force_up) {
    cone = cos_30;
    const player_axis_control* stick = axis_controls[0];
    direction = stick != nullptr ? vector3d_scale(stick->ground_direction, stick->magnitude) : zero;
    const int32_t kind = get_jump_kind();
    if (state_id == hero_state_jump && (kind == jump_kind_wall || kind == jump_kind_wall_to_swing)) {
      // Leaving a wall: aim along it, never back into it.
      const line_info* surface = get_line_record();
      if (surface != nullptr) {
        const float into = vector3d_dot(direction, surface->hit_normal);
        if (into < 0.0f) direction = vector3d_add_scaled(direction, surface->hit_normal, -into);
      }
    }
  }

  swing_anchor_finder finder(std::cos(elevation), std::sin(elevation), length, min_reach_sq, max_sq, cone);
  vector3d sweet;
  swing_anchor_finder::ideal_point_for(finder, owner, direction, h, sweet);

  // Whatever stands on the way to the sweet point is the target, unless no
  // web holds on it; a floor-like face always takes the zip.
  if (probe(*zip, at, sweet) &&
      (!zip->hit_is_unattachable() || zip->hit_normal.y > floor_like))
    return true;

  anchor_result found{};
  if (!finder.find_from_entity(owner, direction, h, found, true)) return false;
  const vector3d toward = vector3d_sub(found.point, at);
  const vector3d n = toward.length() > 0.0f ? vector3d_unit(toward) : world_up;
  line_info sight;
  if (probe(sight, at, vector3d_sub(found.point, n))) {
    zip->hit_entity = sight.hit_entity;
    zip->hit_position = sight.hit_position;
    zip->hit_normal = sight.hit_normal;
  } else {
    zip->hit_entity = 0;
    zip->hit_position = found.point;
    zip->hit_normal = found.second_point;
  }
  return true;
}

bool quellan_dvx_player_interface::can_yoyo() {
  line_info* zip = get_jump_line_block();
  if (owner == nullptr || zip == nullptr) return false;
  const bool crawling = is_crawling();
  if (crawling && !(up_axis(owner).y < hanging)) return false;
  const vector3d at = entity_abs_position(owner);
  const float reach = crawling ? hero_yoyo_crawl_reach : hero_yoyo_reach;
  return probe(*zip, at, vector3d(at.x, at.y + reach, at.z)) && !zip->hit_is_unattachable();
}
