// Where the hero's swing web goes: the sweet spot, the anchor search around
// it, the web length, the special anchors and the web reel.
#include "hero/interface/anchors/hero_swing_anchor.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_als.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_queries.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"

namespace {

constexpr float degenerate = 0.0001f;
// Below this a divisor counts as zero and the quotient takes its limit.
constexpr float tiny_divisor = 1e-6f;
constexpr float earth_gravity = 9.8f;
// The velocity the sweet spot expects is this far ahead, seconds.
constexpr float prediction_time = 0.1f;
// The rise of the input record counts this much towards the speed.
constexpr float rise_share = 0.3f;
// The wall-facing limit of a reference direction and of an up axis.
constexpr float steep = 0.7f;
// The hero's animation value "PLAYER_IS_WEBCLIMBING" (layer 0).
constexpr uint32_t als_player_is_webclimbing = 129;
constexpr int32_t state_wall_evade = 17;
const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d row(const entity_base* e, int r) {
  if (e == nullptr || e->world_po == nullptr) return r == 1 ? world_up : (r == 2 ? vector3d(0, 0, 1) : zero);
  return vector3d(e->world_po->m[r][0], e->world_po->m[r][1], e->world_po->m[r][2]);
}

vector3d velocity_of(const entity_base* e) {
  vector3d v = zero;
  if (physical_interface* p = e != nullptr ? find_physical_interface(e) : nullptr) p->get_velocity(v);
  return v;
}

entity_base* resolve(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The hero's stick: magnitude and direction (the owner's ground plane,
// which for a hero on a wall is the wall).
vector3d stick_direction(const quellan_dvx_player_interface& q) {
  return q.axis_controls[0] != nullptr ? q.axis_controls[0]->ground_direction : zero;
}

// The point at the finder's sweet angle and length from the hero along the
// horizontal part of the direction (his facing when it has none).
vector3d sweet_point(const swing_anchor_finder& f, entity_base* hero, const vector3d& direction) {
  anchor_query q;
  vector3d at;
  hero->get_abs_position(at);
  swing_anchor_finder::build_query(q, f, at, row(hero, 2), direction, zero, f.cone_cos);
  return q.ideal_point;
}

swing_anchor_finder finder_for(const swing_param_block& sp, float angle, float length) {
  return swing_anchor_finder(std::cos(angle), std::sin(angle), length, sp.min_web_length_sq, sp.max_web_length_sq,
                             sp.sweet_cone_cos);
}

// The distance to the floor straight below the hero; -1 when none is found.
float floor_distance(entity_base* hero) {
  // TODO(physics): the hero's physical interface's probe_floor (floors
  // only, straight down), which passes over hits too steep to stand on; it
  // is not asked yet because the swing's floor still comes from the anchor
  // world, whose line check straight down answers with the first hit.
  constexpr float depth = 1000.0f;
  vector3d at, hit;
  hero->get_abs_position(at);
  if (!hero_world().line_check(at, vector3d(at.x, at.y - depth, at.z), &hit)) return -1.0f;
  return at.y - hit.y;
}

// The hero's "PLAYER_IS_WEBCLIMBING" animation value.
void set_web_climbing(entity_base* hero, bool on) {
  if (als_inode* als = hero_als_of(hero)) als->set_float_param(als_player_is_webclimbing, on ? 1.0f : 0.0f, 0);
}

}  // namespace

float ground_height_below(const vector3d& point, float depth, const region* r) {
  vector3d hit;
  if (hero_world().line_check(point, vector3d(point.x, point.y - depth, point.z), &hit)) return hit.y;
  return r != nullptr ? hero_world().region_ground_height(r) : 0.0f;
}

bool line_anchor_attach_point(quellan_dvx_player_interface& hero, entity_base* anchor, vector3d& out) {
  if (anchor == nullptr || !anchor->is_line_marker_base() || hero.owner == nullptr) {
    out = zero;
    return false;
  }
  line_marker_base& line = *static_cast<line_marker_base*>(anchor);
  vector3d a, b, at;
  line.get_abs_end_a(a);
  line.get_abs_end_b(b);
  hero.owner->get_abs_position(at);
  const bool flat = line.compute_slope() < pi / 4.0f;
  vector3d n;
  if (flat) {
    n = row(hero.owner, 0);
  } else {
    const vector3d middle((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    vector3d h = vector3d_flat(vector3d_sub(middle, at));
    h = h.length() < degenerate ? vector3d(0.0f, 0.0f, 1.0f) : vector3d_unit(h);
    float ku = hero.hook_angle.cosine, kh = hero.hook_angle.sine;
    if (hero.is_swinging() && hero.axis_controls[0] != nullptr) {
      const float angle = hero.axis_controls[0]->angle;
      if (angle >= half_pi && angle < 3.0f * half_pi) {
        kh = std::fabs(std::sin(angle));
        ku = 0.5f * kh + 0.5f;
      }
    }
    n = vector3d(-kh * h.x, ku, -kh * h.z);
  }
  const vector3d ab = vector3d_sub(b, a);
  const float den = vector3d_dot(ab, n);
  if (std::fabs(den) < degenerate) return false;
  const float t = clamp01((vector3d_dot(n, at) - vector3d_dot(n, a)) / den);
  out = vector3d_add_scaled(a, ab, t);
  return flat || !(out.y < at.y);
}

void build_swing_frame(const quellan_dvx_player_interface& hero, vector3d& forward, vector3d& up, vector3d& side) {
  forward = axis_magnitude(hero.axis_controls[0]) > degenerate ? stick_direction(hero) : row(hero.owner, 2);
  up = world_up;
  const float along = vector3d_dot(up, forward);
  if (std::fabs(along) > 0.95f) {
    forward = row(hero.owner, 1);
    if (along > 0.0f) forward = vector3d_scale(forward, -1.0f);
  }
  forward = vector3d_unit(vector3d_add_scaled(forward, up, -vector3d_dot(up, forward)));
  side = vector3d_unit(vector3d_cross(up, forward));
}

// ---- the anchor choice ----

bool quellan_dvx_player_interface::choose_swing_anchor() {
  region* r = owner != nullptr ? owner->get_primary_region() : nullptr;
  if (r == nullptr || swing_params == nullptr || hand_records == nullptr) return false;
  if (current_anchor_index != 0 && current_anchor_index != 1) return false;
  if (attach_swing_override_anchor()) return true;
  if (has_target_slot_3() && attach_web_target_anchor()) return true;

  float angle = 0.0f, length = 0.0f;
  float ground = hero_world().region_ground_height(r);
  vector3d reference, unit_reference;
  compute_sweet_spot(angle, length, ground, reference, unit_reference);

  swing_anchor_finder finder = finder_for(*swing_params, angle, length);
  anchor_result found{};
  if (!finder.find_with_side_search(owner, reference, zero, found, false)) return false;

  // A found anchor far from the sweet point is pulled in towards it; the
  // longer anchors have been missing, the farther it may lie.
  const vector3d sweet = sweet_point(finder, owner, unit_reference);
  const float tolerance = hero_anchor_pull_in + hero_anchor_pull_in_growth * clamp01(web_value_c);
  const vector3d away = vector3d_sub(found.point, sweet);
  if (away.length() > tolerance) {
    found.point = vector3d_add_scaled(sweet, vector3d_unit(away), tolerance);
    found.second_point = found.point;
    found.flags |= anchor_result::point_set | anchor_result::second_point_set;
  }

  hero_hand_record& record = hand_records[current_anchor_index];
  record.entity = found.entity != nullptr ? found.entity->handle : 0;
  record.anchor_point = found.point;
  record.hook_point = found.second_point;
  if (found.entity != nullptr && found.entity->get_flavor() == entity_flavor_line_anchor) {
    vector3d hook;
    if (line_anchor_attach_point(*this, found.entity, hook)) record.hook_point = hook;
  }
  set_anchor_web_length(record);
  return true;
}

void quellan_dvx_player_interface::set_anchor_web_length(hero_hand_record& record) {
  vector3d at;
  owner->get_abs_position(at);
  const vector3d d = vector3d_sub(record.anchor_point, at);
  const float l = d.length();
  // An anchor at the hero has no direction: the probe starts at the anchor.
  const vector3d n = vector3d_unit(d);
  const float clearance = get_swing_param_value_l();
  float g = ground_height_below(vector3d_sub(record.anchor_point, n), l, owner->get_primary_region());
  // Ground above the anchor (an overhang): only the way there limits the web.
  if (g > record.anchor_point.y) g = record.anchor_point.y - l - clearance;
  float length = std::min(l, record.anchor_point.y - g - clearance);
  if (!(length > hero_min_web_length)) length = hero_min_web_length;
  record.web_length = length;
  if (swing_params != nullptr) {
    swing_params->current_web_length = std::min(length, swing_params->max_dynamic_sweet_length);
    swing_params->capture_swing_angles(owner);
  }
}

bool quellan_dvx_player_interface::attach_swing_override_anchor() {
  entity_base* e = resolve(swing_override_anchor);
  if (e == nullptr || owner == nullptr || hand_records == nullptr) return false;
  if (current_anchor_index != 0 && current_anchor_index != 1) return false;
  hero_hand_record& record = hand_records[current_anchor_index];
  record.entity = e->handle;
  e->get_abs_position(record.anchor_point);
  record.hook_point = record.anchor_point;
  set_anchor_web_length(record);
  return true;
}

void quellan_dvx_player_interface::compute_sweet_spot(float& angle, float& length, float& ground,
                                                      vector3d& reference, vector3d& unit_reference) {
  if (swing_params == nullptr || owner == nullptr) {
    reference = unit_reference = vector3d(0.0f, 0.0f, 1.0f);
    return;
  }
  const swing_param_block& sp = *swing_params;
  vector3d at;
  owner->get_abs_position(at);
  const vector3d side_axis = row(owner, 1), forward_axis = row(owner, 2);

  // Without a camera the hero's own facing stands in for its view.
  const matrix4x4* camera = hero_world().camera_transform();
  const vector3d f =
      vector3d_unit(camera != nullptr ? vector3d(camera->m[2][0], camera->m[2][1], camera->m[2][2]) : forward_axis);

  const float magnitude = axis_magnitude(axis_controls[0]);
  vector3d r = vector3d_scale(stick_direction(*this), magnitude);
  if (state_id == hero_state_crawl || state_id == hero_state_wall_sprint) {
    if (r.y > steep || r.y < -steep || r.length_squared() < degenerate)
      r = side_axis.y > steep || side_axis.y < -steep ? forward_axis : side_axis;
  } else if (r.length_squared() < degenerate) {
    r = forward_axis;
  }
  reference = r;
  unit_reference = vector3d_unit(r);

  // The camera's weight: 0 looking along or against the reference, 1 across.
  float a = std::acos(std::clamp(vector3d_dot(f, unit_reference), -1.0f, 1.0f));
  if (a > half_pi) a = pi - a;
  const float t = clamp01(a / half_pi);
  float w = 1.0f - (1.0f - t) * (1.0f - t);

  const vector3d input = *get_average_velocity();
  const float s = input.y > 0.0f ? input.y : 0.0f;
  // A zero overdrive speed reaches full speed at once.
  const float push = rise_share * s + swing_state_value;
  const float x = sp.sweet_spot_overdrive_velocity > tiny_divisor
                      ? std::min(1.0f, push / sp.sweet_spot_overdrive_velocity)
                      : 1.0f;
  float len = (1.0f - x) * sp.max_dynamic_sweet_length + x * sp.max_high_speed_sweet_length;
  const bool missing = web_value_c > 0.0f;
  if (missing) {
    const float y =
        sp.no_anchor_blend_time > tiny_divisor ? std::min(1.0f, web_value_c / sp.no_anchor_blend_time) : 1.0f;
    len = (1.0f - y) * len + y * sp.max_no_anchor_sweet_length;
    w = 0.0f;
  }
  length = w * sp.min_dynamic_sweet_length + (1.0f - w) * len;
  angle = w * sp.max_dynamic_sweet_angle + (1.0f - w) * sp.min_dynamic_sweet_angle;

  // The velocity a tenth of a second on.
  vector3d p = velocity_of(owner);
  p.y -= earth_gravity * ragdoll_gravity_floor() * prediction_time;
  if (p.y < -10.0f) {
    const float k = clamp01((p.y + 10.0f) / -30.0f);
    // The cosine is a number in 0..1, and it caps the angle as radians.
    const float cap = std::cos(std::asin(std::clamp(vector3d_unit(p).y, -1.0f, 1.0f)));
    angle = std::min(angle, cap);
    if (!missing) length += k * (sp.min_dynamic_sweet_length - length);
  } else if (p.y > 1.0f) {
    const float q = p.y >= 30.0f ? 1.0f : clamp01((p.y - 1.0f) / 29.0f);
    angle += (q * 30.0f + (1.0f - q)) * radians_per_degree;
    length -= 15.0f * q;
  }

  // The swing's lowest point must clear the ground: first a shorter web,
  // then a steeper angle.
  const float clearance = get_swing_param_value_l();
  const float h0 = at.y + rise_share * s;
  region* here = owner->get_primary_region();
  for (int pass = 0; pass < 2; ++pass) {
    const swing_anchor_finder finder = finder_for(sp, angle, length);
    const vector3d sweet = sweet_point(finder, owner, r);
    const float lowest = h0 + length * std::sin(angle) - length + rise_share * s;
    ground = ground_height_below(vector3d(sweet.x, h0, sweet.z), length, here);
    if (clearance + ground <= lowest) break;
    const float need = clearance + ground - h0;
    if (pass == 0) {
      // Straight up no length lowers the low point: the length stays.
      const float fall = std::sin(angle) - 1.0f;
      if (std::fabs(fall) >= tiny_divisor) length = need / fall;
      if (length < sp.min_dynamic_sweet_length)
        length = sp.min_dynamic_sweet_length;
      else if (length > sp.max_dynamic_sweet_length && !missing)
        length = sp.max_dynamic_sweet_length;
    } else {
      // A web of no length takes the steepest way its sign allows.
      const float ratio = std::fabs(length) >= tiny_divisor ? (need + length) / length : (need >= 0.0f ? 1.0f : -1.0f);
      angle = std::asin(std::clamp(ratio, -1.0f, 1.0f));
      if (angle > sp.max_dynamic_sweet_angle)
        angle = sp.max_dynamic_sweet_angle;
      else if (angle < sp.min_dynamic_sweet_angle && !missing)
        angle = sp.min_dynamic_sweet_angle;
    }
  }
}

// ---- the special anchors ----

bool quellan_dvx_player_interface::attach_web_target_anchor() {
  if (owner == nullptr || hand_records == nullptr || swing_params == nullptr) return false;
  if (current_anchor_index != 0 && current_anchor_index != 1) return false;
  vector3d p, target;
  owner->get_abs_position(p);
  const vector3d v = velocity_of(owner);
  get_target_slot_3_position(&target);
  switch (target_slot_3.extra) {
    case 1: target.y -= 1.0f; break;
    case 2: target.y += 0.25f; break;
    case 3: target.y += 3.0f; break;
    default: break;
  }
  const vector3d d = vector3d_sub(target, p);
  const vector3d n = vector3d_unit(d);
  const vector3d vu = vector3d_unit(v);
  // The point must lie below the hero, at most 45 degrees down.
  if (n.y < -std::cos(pi / 4.0f) || n.y > -degenerate) return false;
  // A fall much steeper than the line to the point cannot swing onto it.
  if (v.length() > 10.0f && vu.y - n.y < -0.75f) return false;
  // Turned up about the horizontal axis (up x n) by acos(-n.y), the
  // direction to the point (beta below the horizontal) rises to 90 - 2 beta
  // degrees: the way to an anchor straight above the point, at the radius
  // of the arc whose lowest point is the point.
  const float horizontal = vector3d_flat(n).length();
  const vector3d flat_n = vector3d_unit(vector3d_flat(n));
  const vector3d w = vector3d_unit(
      vector3d_add(vector3d_scale(flat_n, -2.0f * n.y * horizontal), vector3d_scale(world_up, 1.0f - 2.0f * n.y * n.y)));
  const float radius = (d.length() / 2.0f) / -n.y;
  const float radius_sq = radius * radius;
  if (radius_sq > swing_params->max_web_length_sq || radius_sq < hero_min_arc_web_length * hero_min_arc_web_length) {
    clear_target_slot_3();
    return false;
  }
  vector3d anchor = vector3d_add_scaled(p, w, radius);
  if (anchor.y < p.y) anchor.y = p.y;
  hero_hand_record& record = hand_records[current_anchor_index];
  record.entity = 0;
  record.anchor_point = anchor;
  record.hook_point = anchor;
  record.web_length = radius;
  swing_params->current_web_length = radius;
  swing_params->capture_swing_angles(owner);
  return true;
}

int32_t quellan_dvx_player_interface::attach_virtual_anchor() {
  vector3d forward, up, side;
  build_swing_frame(*this, forward, up, side);
  const vector3d v = velocity_of(owner);
  const float h = owner != nullptr ? floor_distance(owner) : -1.0f;
  const float f1 = clamp01((v.length() - 10.0f) / 40.0f);
  const float f2 = clamp01((h - 10.0f) / 40.0f);
  const float m = (f1 + f2) / 2.0f;

  const float phi = std::acos(std::clamp(vector3d_dot(row(owner, 2), forward), -1.0f, 1.0f)) / radians_per_degree;
  float t = 0.0f;
  if (phi < 45.0f)
    t = 0.0f;
  else if (phi < 90.0f)
    t = (phi - 45.0f) / 45.0f;
  else if (phi < 135.0f)
    t = (135.0f - phi) / 45.0f;
  t = clamp01(t);
  const bool back = phi > 135.0f;

  float l = 50.0f * m + 30.0f * (1.0f - m);
  float a = 35.0f * (1.0f - m) + 45.0f * m;
  const float c = v.y < 0.0f ? clamp01(-v.y / 50.0f) : 0.0f;
  if (c > degenerate && c > t - 0.1f) {
    l = (1.0f - c) * l + c * (25.0f * m + 20.0f * (1.0f - m));
    // The cosine, a number in 0..1, is scaled as if it were radians and
    // read as degrees.
    const float tilt = degrees_per_radian * std::cos(std::asin(std::clamp(vector3d_unit(v).y, -1.0f, 1.0f))) + 5.0f;
    a = (1.0f - c) * a + c * tilt;
  } else if (t > degenerate) {
    l = (1.0f - t) * l + t * (35.0f * m + 25.0f * (1.0f - m));
    a = (1.0f - t) * a + t * (40.0f * (1.0f - m) + 45.0f * m);
  } else if (back) {
    l = 45.0f * m + 30.0f * (1.0f - m);
    a = 40.0f * (1.0f - m) + 50.0f * m;
  }
  vector3d at = zero;
  if (owner != nullptr) owner->get_abs_position(at);
  const vector3d anchor = vector3d_add_scaled(vector3d_add_scaled(at, forward, l * std::cos(a * radians_per_degree)),
                                              up, l * std::sin(a * radians_per_degree));
  if (hand_records != nullptr)
    for (int32_t hand = 0; hand < 2; ++hand) {
      hand_records[hand].entity = 0;
      hand_records[hand].anchor_point = anchor;
      hand_records[hand].hook_point = anchor;
      hand_records[hand].web_length = l;
    }
  if (swing_params != nullptr) {
    swing_params->current_web_length = l;
    swing_params->capture_swing_angles(owner);
  }
  return 2;
}

// ---- the reel and the small queries ----

void quellan_dvx_player_interface::reel_web(float dt, web_line* line) {
  if (line == nullptr || owner == nullptr) return;
  const float l0 = line->anchor.length;
  if (l0 < degenerate || state_id == hero_state_jump) return;
  float l = l0;
  bool changed = false;
  const game_control* reel = get_logical_control(player_command_reel_web);
  if (reel != nullptr && reel->is_down(false)) {
    l = l0 - hero_reel_rate * dt;
    const bool climbing = l > hero_reel_min_length;
    if (!climbing) l = hero_reel_min_length;
    set_web_climbing(owner, climbing);
    changed = true;
  } else {
    set_web_climbing(owner, false);
    if (get_airborne_hint()) {
      entity_handle target = 0;
      for (entity_handle h : {current_target, webcast_target, has_target_slot_3() ? get_web_target_entity() : 0})
        if (h != 0 && is_target_in_reach(h, line)) {
          target = h;
          break;
        }
      if (entity_base* e = resolve(target)) {
        vector3d at;
        e->get_abs_position(at);
        const float distance = vector3d_distance(line->anchor.get_anchor_position(), at);
        const float rate = swing_hold() != 0 ? dt * 4.0f : dt;
        if (l0 - hero_reel_dead_band > distance) {
          l = std::max(distance, l0 - rate);
          changed = true;
        } else if (l0 + hero_reel_dead_band < distance) {
          l = std::min(distance, l0 + rate);
          changed = true;
        }
      }
    }
  }
  if (l <= hero_reel_min_length) {
    l = hero_reel_min_length;
    changed = true;
  }
  if (!changed) return;
  line->anchor.length = l;
  line->length_limit = l;
  web_reel_note(l - l0);
  // TODO(hero): the line's reeled_length (the sum of the reel's changes) is
  // not kept on the line: its stored record's 732 bytes are all its named
  // fields, and which of them, if any, holds the sum is not known. The
  // run's reel figures count the changes instead.
  vector3d at;
  owner->get_abs_position(at);
  const vector3d n = vector3d_unit(vector3d_sub(line->anchor.get_anchor_position(), at));
  owner->set_abs_position(vector3d_add_scaled(at, n, -(l - l0)));
  if (physical_interface* p = find_physical_interface(owner)) {
    vector3d v;
    p->get_velocity(v);
    p->apply_force(vector3d_scale(v, 0.65f * l / l0 + 0.35f - 1.0f), false);
  }
}

bool quellan_dvx_player_interface::is_target_in_reach(entity_handle h, web_line*) {
  entity_base* e = resolve(h);
  if (e == nullptr || owner == nullptr) return false;
  float cone = 0.0f, range = 10.0f;
  if (h == current_target) {
    cone = -1.0f;
    range = 20.0f;
  } else if (swing_hold() != 0) {
    cone = std::cos(135.0f * radians_per_degree);
    range = 7.5f;
  }
  vector3d at, there;
  owner->get_abs_position(at);
  e->get_abs_position(there);
  const vector3d offset = vector3d_sub(there, at);
  if (offset.length() > range) return false;
  const vector3d v = velocity_of(owner);
  const vector3d direction = v.length() > degenerate ? v : offset;
  return vector3d_dot(row(owner, 2), vector3d_unit(direction)) >= cone;
}

float quellan_dvx_player_interface::get_anchor_score_factor(const vector3d&, uint32_t, float) { return 1.0f; }

bool quellan_dvx_player_interface::is_in_wall_mode() const {
  if (state_id == hero_state_crawl || state_id == hero_state_wall_sprint || state_id == state_wall_evade) return true;
  return state_id == hero_state_combat && is_timed_flag_a();
}
