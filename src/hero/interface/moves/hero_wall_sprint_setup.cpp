// The transitions the player interface sets up before the wall-sprint
// transition state plays them. Each measures the surfaces with the crawl
// checks' probe (entity colliders without capsules, static geometry under
// the line-segment test; every probe out of the pending list when it
// returns) and leaves what it found in the hero's wall-sprint module.
#include "hero/interface/moves/hero_wall_sprint_setup.h"

#include <cmath>

#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero = quellan_dvx_player_interface;

// Transition kinds the set-ups choose.
constexpr int32_t kind_ledge_near = 8;
constexpr int32_t kind_ledge_running = 9;
constexpr int32_t kind_ledge_falling = 10;
constexpr int32_t kind_over_edge = 11;
constexpr int32_t kind_onto_wall = 12;

// Which of the web anchor points the transition uses.
constexpr int32_t web_hand_first = 0;
constexpr int32_t web_hand_other = 1;
constexpr int32_t web_hands_both = 2;

// Corner: the floor probe's reach, the floor and the new surface taken as
// one plane, the path's reach out of and down from the corner, the nearest
// hit of the reach probe that counts, and the settling probe's span.
constexpr float corner_floor_probe = 2.0f;
constexpr float corner_parallel_dot = 0.99f;
constexpr float corner_out = 3.5f;
constexpr float corner_down = 7.5f;
constexpr float corner_nearest_hit = 3.0f;
constexpr float corner_settle_above = 0.25f;
constexpr float corner_settle_below = 2.0f;
constexpr float corner_web_inset = 0.25f;

// Wall ahead: the probe into the wall and up it, and the lower retry.
constexpr float wall_ahead_in = 2.0f;
constexpr float wall_ahead_up = 5.0f;
constexpr float wall_ahead_retry_down = 2.5f;

// Over the top: the room above and out from the wall, the probe back over
// the top and the probe into the wall for the web.
constexpr float top_up = 3.5f;
constexpr float top_out = 2.5f;
constexpr float top_probe_up = 2.5f;
constexpr float top_probe_in = 4.0f;

// Ledge: slow or near enough for the short climb, the speed band over which
// the lift grows, the lift at either end, the probe's reach past the end
// point, where the web points sit between the end and the hero, and below
// his feet and apart.
constexpr float ledge_slow_speed = 21.0f;
constexpr float ledge_near_distance = 11.0f;
constexpr float ledge_blend_from = 10.0f;
constexpr float ledge_blend_to = 50.0f;
constexpr float ledge_lift_slow = 2.0f;
constexpr float ledge_lift_fast = 7.5f;
constexpr float ledge_probe_beyond = 2.0f;
constexpr float ledge_probe_min_length = 0.0001f;
constexpr float ledge_web_toward_end = 0.333f;
constexpr float ledge_web_toward_hero = 0.667f;
constexpr float ledge_web_below_feet = 0.5f;
constexpr float ledge_web_half_spread = 0.5f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

wall_sprint_inode* module_of(hero& q) {
  return q.owner != nullptr && q.owner->is_actor() ? find_wall_sprint_inode(static_cast<actor*>(q.owner)) : nullptr;
}

const matrix4x4& transform_of(const hero& q) { return *q.owner->world_po; }

// The probe from a to b; the whole record in *out.
bool probe(const vector3d& a, const vector3d& b, line_info* out) {
  *out = line_info(a, b);
  return hero_crawl_line_check(*out);
}

}  // namespace

bool prepare_corner_wall_sprint(hero& q, const line_info& line) {
  wall_sprint_inode* w = module_of(q);
  if (w == nullptr) return false;
  *q.get_wall_sprint_record() = line;
  q.set_crawl_transition_outer_edge(true);

  const matrix4x4& m = transform_of(q);
  const vector3d f = po_axis(m, 2), u = po_axis(m, 1), p = po_axis(m, 3);
  line_info floor;
  if (!probe(p, vector3d_add_scaled(p, u, -corner_floor_probe), &floor)) return false;
  const vector3d g = floor.hit_normal;
  const vector3d n = line.hit_normal, at = line.hit_position;
  if (std::fabs(vector3d_dot(g, n)) >= corner_parallel_dot) return true;

  const vector3d edge = vector3d_unit(vector3d_cross(g, n));
  // Along the new surface, across the edge: toward the floor's side of it.
  const vector3d d = vector3d_unit(vector3d_cross(n, edge));
  const vector3d level = vector3d_add_scaled(at, d, vector3d_dot(vector3d_sub(floor.hit_position, at), d));
  const vector3d out = vector3d_unit(vector3d_add(g, n));
  const vector3d from = vector3d_add_scaled(level, out, corner_out);
  vector3d end_forward = vector3d_scale(d, -1.0f);
  vector3d end_up = n;
  vector3d end_at = vector3d_add_scaled(level, d, -corner_down);

  // The surfaces found re-frame the end with the forward that the default
  // one has for the same surface: away from the edge (edge x normal). The
  // other order would turn a hero running over an edge round to face back
  // up at it.
  line_info reach;
  if (probe(from, end_at, &reach) &&
      vector3d_sub(reach.hit_position, from).length() >= corner_nearest_hit) {
    end_at = reach.hit_position;
    end_up = reach.hit_normal;
    end_forward = vector3d_unit(vector3d_cross(edge, end_up));
  }
  line_info settle;
  if (probe(vector3d_add_scaled(end_at, end_up, corner_settle_above),
            vector3d_add_scaled(end_at, end_up, -corner_settle_below), &settle)) {
    end_at = settle.hit_position;
    end_up = settle.hit_normal;
    end_forward = vector3d_unit(vector3d_cross(edge, end_up));
  } else {
    end_at = vector3d_add_scaled(end_at, end_up, -corner_settle_below);
  }

  w->set_transition_type(kind_over_edge);
  w->set_start_frame(f, u, p);
  w->middle_point = from;
  w->set_end_frame(end_forward, end_up, end_at);
  line_info& record = *q.get_wall_sprint_record();
  record.end = end_at;
  record.hit_position = end_at;
  record.hit_normal = end_up;
  w->set_contact_point(vector3d_add_scaled(level, out, -corner_web_inset), 0);
  w->web_hand_selector = web_hand_first;
  return true;
}

bool prepare_wall_sprint(hero& q, const line_info& line) {
  wall_sprint_inode* w = module_of(q);
  if (w == nullptr) return false;
  const matrix4x4& m = transform_of(q);
  const vector3d u = po_axis(m, 1), p = po_axis(m, 3);
  const vector3d to_wall = vector3d_sub(line.hit_position, p);
  const vector3d heading = vector3d_unit(vector3d_add_scaled(to_wall, u, -vector3d_dot(to_wall, u)));

  const vector3d up_the_wall =
      vector3d_add_scaled(vector3d_add_scaled(line.hit_position, line.hit_normal, -wall_ahead_in), u, wall_ahead_up);
  line_info found;
  if (!probe(p, up_the_wall, &found) &&
      !probe(p, vector3d_add_scaled(up_the_wall, u, -wall_ahead_retry_down), &found))
    found = line;
  const vector3d n = found.hit_normal, at = found.hit_position;
  const vector3d climb = vector3d_add(u, heading);
  const vector3d forward = vector3d_unit(vector3d_add_scaled(climb, n, -vector3d_dot(climb, n)));

  *q.get_wall_sprint_record() = found;
  w->set_transition_type(kind_onto_wall);
  w->set_start_frame(heading, u, p);
  w->set_end_frame(forward, n, at);
  w->set_contact_point(at, 0);
  w->web_hand_selector = web_hand_other;
  return true;
}

bool prepare_wall_sprint_over_top(hero& q, const line_info& line) {
  wall_sprint_inode* w = module_of(q);
  if (w == nullptr) return false;
  const matrix4x4& m = transform_of(q);
  const vector3d f = po_axis(m, 2), u = po_axis(m, 1), p = po_axis(m, 3);
  const vector3d n = line.hit_normal;
  const vector3d above = vector3d_add_scaled(vector3d_add_scaled(p, u, top_up), n, top_out);
  line_info room;
  if (probe(p, above, &room)) return false;
  line_info top;
  if (!probe(above, vector3d_add_scaled(vector3d_add_scaled(above, u, top_probe_up), n, -top_probe_in), &top))
    return false;
  const vector3d at = top.hit_position;
  const vector3d d = vector3d_unit(vector3d_sub(at, above));
  const vector3d side = vector3d_unit(vector3d_cross(d, world_up));
  const vector3d forward = vector3d_unit(vector3d_cross(side, d));

  w->set_transition_type(kind_over_edge);
  w->set_start_frame(f, u, p);
  w->middle_point = above;
  w->set_end_frame(forward, top.hit_normal, at);
  line_info& record = *q.get_wall_sprint_record();
  record.end = at;
  record.hit_position = at;
  record.hit_normal = n;
  line_info wall;
  const vector3d into = vector3d_add_scaled(above, n, -top_probe_in);
  w->set_contact_point(probe(above, into, &wall) ? wall.hit_position : into, 0);
  w->web_hand_selector = web_hand_first;
  return true;
}

void prepare_ledge_transition(hero& q, const line_info& top, const matrix4x4& transform) {
  wall_sprint_inode* w = module_of(q);
  if (w == nullptr) return;
  const line_info l = top;
  standing_interface* standing = find_standing_interface(q.owner);
  const float offset = standing != nullptr ? standing->get_floor_offset() : 0.0f;
  const float speed = q.get_average_velocity()->length();
  const vector3d actor_at = po_axis(transform_of(q), 3);
  const float distance = vector3d_sub(l.hit_position, actor_at).length();
  const vector3d right = po_axis(transform, 0), up = po_axis(transform, 1), forward = po_axis(transform, 2),
                 at = po_axis(transform, 3);

  if (speed <= ledge_slow_speed || distance <= ledge_near_distance) {
    const vector3d n = vector3d_unit(l.hit_normal);
    w->set_transition_type(kind_ledge_near);
    w->set_start_frame(forward, up, actor_at);
    w->set_end_frame(vector3d_unit(up), n, vector3d_add_scaled(l.hit_position, n, offset));
    return;
  }

  w->set_transition_type(kind_ledge_running);
  w->set_start_frame(forward, up, at);
  // The lift grows with the speed over the band and drops back to the slow
  // one above it.
  const float k =
      speed > ledge_blend_from && speed <= ledge_blend_to ? (speed - ledge_blend_from) / (ledge_blend_to - ledge_blend_from)
                                                          : 0.0f;
  const float lift = (1.0f - k) * ledge_lift_slow + k * ledge_lift_fast;
  const vector3d end_at = vector3d_add_scaled(vector3d_add_scaled(l.hit_position, l.hit_normal, offset), up, lift);
  w->set_end_frame(up, l.hit_normal, end_at);

  vector3d reach = vector3d_sub(end_at, l.start);
  const float length = reach.length();
  if (length > ledge_probe_min_length) reach = vector3d_scale(reach, (length + ledge_probe_beyond) / length);
  line_info landing;
  if (!probe(l.start, vector3d_add(l.start, reach), &landing)) w->set_transition_type(kind_ledge_falling);

  // Web points a third of the way to the end, brought down into the plane
  // half a unit below the hero's feet, either side of him.
  const vector3d third = vector3d_add(vector3d_scale(end_at, ledge_web_toward_end), vector3d_scale(at, ledge_web_toward_hero));
  const vector3d below =
      vector3d_add_scaled(third, up, -(vector3d_dot(vector3d_sub(third, at), up) + ledge_web_below_feet));
  w->set_contact_point(vector3d_add_scaled(below, right, ledge_web_half_spread), 0);
  w->set_contact_point(vector3d_add_scaled(below, right, -ledge_web_half_spread), 1);
  w->web_hand_selector = web_hands_both;
}

void quellan_dvx_player_interface::evaluate_wall_fall() {
  // TODO(hero): the look round the hero whose answer the flag keeps (which
  // probes, and what they must find) is not settled, and nothing reads the
  // flag yet: a sprint that ends falling leaves it clear.
  set_wall_fall_flag(false);
}
