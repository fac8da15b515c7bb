// Whether the hero may start a wall sprint, a wallplant or a web swing now.
// The wall checks probe with the crawl checks' filters and leave the wall
// they found in the wall sprint record; the swing check asks the web shot's
// anchor choice for one hand or both.
#include "hero/interface/moves/hero_start_checks.h"

#include <algorithm>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/interface/moves/hero_traversal_starts.h"
#include "hero/interface/moves/hero_wall_sprint_setup.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/filters/entity_probe_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

using hero = quellan_dvx_player_interface;

const vector3d world_up(0.0f, 1.0f, 0.0f);
// Below this the stick counts as at rest.
constexpr float still_stick = 0.0001f;
// The wall sprint's probe along the stick: this long at rest, longer by the
// run share of the full run.
constexpr float ground_probe_length = 6.0f;
constexpr float ground_probe_run_length = 2.0f;
// The height probe crosses the wall's plane from this far out to this far in.
constexpr float height_probe_out = 0.2f;
constexpr float height_probe_in = 0.3f;
// The wallplant's probes: along the stick, down the hero's up axis, and
// back into the wall from the side points.
constexpr float wallplant_ahead_length = 2.5f;
constexpr float wallplant_down_length = 2.0f;
constexpr float wallplant_side_length = 2.5f;
// A hit whose normal falls below this is a ceiling.
constexpr float ceiling_normal_y = -0.7f;

// The stick's world direction; the facing without a stick.
vector3d stick_direction(const hero& q, const matrix4x4& m) {
  return q.axis_controls[0] != nullptr ? q.axis_controls[0]->ground_direction : po_axis(m, 2);
}

bool on_the_ground(const hero& q) {
  standing_interface* standing = find_standing_interface(q.owner);
  return standing != nullptr && standing->is_standing() && q.state_id != hero_state_crawl &&
         q.state_id != hero_state_jump && q.state_id != hero_state_running_grind;
}

// The wall ahead along the stick; when none is met steeply enough, the
// edge ahead.
bool ground_wall_sprint(hero& q, const game_control* command, bool probe_only) {
  const matrix4x4& m = *q.owner->world_po;
  const vector3d at = po_axis(m, 3);
  const vector3d scale = render_scale_of(q.owner);
  const float stick = axis_magnitude(q.axis_controls[0]);
  if (command != nullptr && !(command->is_down(false) && stick > still_stick)) return false;
  const vector3d d = stick < still_stick ? po_axis(m, 2) : stick_direction(q, m);
  const float length = ground_probe_length + ground_probe_run_length * q.get_run_speed_pct();

  line_info& record = *q.get_wall_sprint_record();
  record.start = vector3d_add_scaled(at, world_up, 0.5f * scale.y);
  record.end = vector3d_add_scaled(record.start, d, length * scale.z);
  const hero_wall_sprint_block& tune = q.wall_sprint_block;
  if (hero_crawl_line_check(record) && hero_hit_is_crawlable(record) &&
      tune.max_start_cos > vector3d_dot(record.hit_normal, d)) {
    const vector3d n = record.hit_normal, h = record.hit_position;
    const float distance = vector3d_dot(n, vector3d_sub(at, h));
    // Only looking: the record holds the wall.
    if (probe_only) return false;
    if (!(distance > tune.min_start_distance)) return false;
    const vector3d up_the_wall = vector3d_add_scaled(h, world_up, tune.min_height);
    line_info height(vector3d_add_scaled(up_the_wall, n, height_probe_out),
                     vector3d_add_scaled(up_the_wall, n, -height_probe_in));
    if (!hero_crawl_line_check(height)) return false;
    return prepare_wall_sprint(q, height);
  }

  // No wall to run up: over the edge ahead, when one is there.
  record.clear_collision();
  line_info transition;
  // The layer's probe is asked with its third option set; it answers its
  // own three transition flags.
  static constexpr uint8_t edge_options[3] = {0, 0, 1};
  uint8_t flags[3] = {0, 0, 0};
  if (!hero_crawl_corner_probe(q.owner, false, edge_options, transition, flags) || !transition.collided)
    return false;
  if (transition.hit_normal.y > hero_floor_normal_y || flags[1] != 0) return false;
  if (!(vector3d_dot(transition.hit_normal, stick_direction(q, m)) > 0.0f)) return false;
  return prepare_corner_wall_sprint(q, transition);
}

// A crawlable wall touched by the sphere round the way the hero moves.
bool air_wall_sprint(hero& q, const game_control* command) {
  if (!q.is_timed_flag_b() && command != nullptr && !command->is_down(false)) return false;
  const vector3d at = po_axis(*q.owner->world_po, 3);
  const vector3d v = *q.get_average_velocity();
  const float radius = q.state_id == hero_state_wall_grind || q.state_id == hero_state_running_grind
                           ? hero_wall_sphere_wall_radius
                           : hero_wall_sphere_radius(v.length());
  vector3d lead = vector3d_scale(v, 0.5f);
  if (lead.length() > hero_wall_sphere_max_lead) lead = vector3d_scale(vector3d_unit(lead), hero_wall_sphere_max_lead);
  vector3d point, normal;
  entity_base* touched = nullptr;
  void* leaf = nullptr;
  if (!sphere_collision_check(
          vector3d_add(at, lead), std::min(radius, local_collision_gather_radius_cap),
          local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
          local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test), point, normal,
          &touched, &leaf))
    return false;
  line_info& record = *q.get_wall_sprint_record();
  record.hit_position = point;
  record.hit_normal = normal;
  record.hit_entity = touched != nullptr ? touched->handle : 0;
  record.static_hit = leaf;
  record.collided = 1;
  return hero_hit_is_crawlable(record) && !(normal.y > hero_floor_normal_y);
}

}  // namespace

float hero_wall_sphere_radius(float speed) {
  const float t = std::clamp((speed - hero_wall_sphere_slow_speed) /
                                 (hero_wall_sphere_fast_speed - hero_wall_sphere_slow_speed),
                             0.0f, 1.0f);
  return hero_wall_sphere_slow_radius * (1.0f - t) + hero_wall_sphere_fast_radius * t;
}

void quellan_dvx_player_interface::set_wall_sprint_record(const line_info& line) { *get_wall_sprint_record() = line; }

bool quellan_dvx_player_interface::wants_wall_sprint(float, const game_control* command, bool probe_only) {
  get_wall_sprint_record()->clear_collision();
  set_crawl_transition_outer_edge(false);
  if (is_wall_sprint_locked()) return false;
  if (owner == nullptr || owner->world_po == nullptr) return false;
  return on_the_ground(*this) ? ground_wall_sprint(*this, command, probe_only) : air_wall_sprint(*this, command);
}

bool quellan_dvx_player_interface::can_wallplant() {
  if (player_interface_is_carrying(*this) || is_wallplant_locked()) return false;
  if (owner == nullptr || owner->world_po == nullptr) return false;
  const matrix4x4& m = *owner->world_po;
  const vector3d at = po_axis(m, 3), up = po_axis(m, 1);
  const vector3d scale = render_scale_of(owner);
  // Anything but the hero himself, capsules and vehicles.
  const local_collision::exclude_entity_no_capsules_no_vehicles_t not_the_hero(owner);
  const auto* segment = local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  auto probe = [&](line_info& line) {
    const bool hit = line.check_collision(&not_the_hero, segment);
    line.remove_from_check_list();
    return hit;
  };
  auto counts = [&](line_info& line) { return probe(line) && line.hit_normal.y >= ceiling_normal_y; };

  // Ahead along the stick, else down below the feet.
  const vector3d ahead_from = vector3d_add_scaled(at, world_up, 0.5f * scale.y);
  line_info wall(ahead_from,
                 vector3d_add_scaled(ahead_from, stick_direction(*this, m), wallplant_ahead_length * scale.z));
  if (!counts(wall)) {
    const vector3d down_from = vector3d_add_scaled(at, up, 0.5f * scale.y);
    wall = line_info(down_from, vector3d_add_scaled(down_from, up, -wallplant_down_length * scale.y));
    if (!counts(wall)) return false;
  }
  const vector3d n = wall.hit_normal;
  const vector3d out = vector3d_add(wall.hit_position, n);
  const vector3d side = vector3d_scale(vector3d_cross(n, world_up), hero_wallplant_side_reach);
  // Wide enough: back into the wall from either side.
  line_info left(vector3d_add(out, side), vector3d_add_scaled(vector3d_add(out, side), n, -wallplant_side_length));
  bool wide = probe(left);
  if (wide) {
    line_info right(vector3d_sub(out, side), vector3d_add_scaled(vector3d_sub(out, side), n, -wallplant_side_length));
    wide = probe(right);
  }
  if (n.y > hero_floor_normal_y || n.y < ceiling_normal_y) return false;
  const entity_base* e = entity_base_from_handle(wall.hit_entity);
  if (e != nullptr && e->parent != nullptr) return false;
  if (wide) set_wall_sprint_record(wall);
  return wide;
}

bool quellan_dvx_player_interface::web_shot(int32_t hand) {
  if (hand != 0 && hand != 1) return false;
  if (select_swing_hand(hand) == nullptr) return false;
  current_anchor_index = hand;
  const bool found = choose_swing_anchor();
  current_anchor_index = -1;
  return found;
}

bool quellan_dvx_player_interface::try_start_swing() {
  const game_control* swing = get_logical_control(player_command_swing);
  const bool down = swing != nullptr && swing->is_down(false);
  // The swing delay holds only while swing is held; letting go ends it.
  if (is_cooldown_3()) {
    if (down) return false;
    start_cooldown_3(0.0f, true);
  }
  if (!down) {
    start_cooldown_3(0.0f, true);
    set_swing_released(true);
  }
  if (!can_press_swing()) return false;
  if (!down) {
    web_value_c = 0.0f;
    return false;
  }

  const int32_t hand = player_interface_is_carrying(*this) ? 1 : get_other_hand(swing_hand);
  bool found = false;
  if (web_value_c > 0.0f) {
    // After misses either hand may shoot; the one that does not lets go.
    int32_t shot = hand;
    found = web_shot(shot);
    if (!found) {
      shot = get_other_hand(hand);
      found = web_shot(shot);
    }
    if (found) {
      swing_hand = shot;
      attach_swing_web(get_web(get_other_hand(shot)), nullptr);
    }
  } else {
    found = web_shot(hand);
  }
  if (found) {
    web_value_c = 0.0f;
    return true;
  }

  const float limit = swing_params != nullptr ? swing_params->no_anchor_blend_time : 0.0f;
  web_value_c = std::min(web_value_c + hero_world().clock_frame_time(), limit);
  if (owner != nullptr) {
    static const uint32_t miss = compute_string_hash("TD_SWING_MISS");
    owner->raise_event(miss);
  }
  return false;
}
