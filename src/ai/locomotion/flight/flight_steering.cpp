#include "ai/locomotion/flight/flight_steering.h"

#include <algorithm>
#include <cmath>

#include "ai/locomotion/flight/flight_layer_inode.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"

namespace {

consteval uint32_t key(const char* name) { return mash_name_hash(name); }

const vector3d world_up(0.0f, 1.0f, 0.0f);
// A probe reaches this far past its end, so a surface lying exactly at the
// end still counts.
constexpr float probe_overshoot = 0.1f;
// The standard style turns around a corner only while the facing is still
// within about 66 degrees of the reference.
constexpr float corner_facing_dot = 0.4f;
// The standard style ends an avoidance once the goal lies within 60
// degrees of the facing.
constexpr float end_facing_dot = 0.5f;
// The simple-helicopter style keeps to a wall only while the goal is not
// too far on the wall's far side.
constexpr float helicopter_keep_side = 0.25f;
// The height part of the direction under a ceiling or over a floor.
constexpr float duck_or_climb = 0.5f;

vector3d flat_unit(vector3d v) {
  v.y = 0.0f;
  return vector3d_unit(v);
}

// The tangent of a hit normal for side s: (0, 1, 0) x (s N), N flattened.
vector3d tangent_of(const vector3d& normal, float s) {
  const vector3d n = vector3d_scale(flat_unit(normal), s);
  return vector3d_cross(world_up, n);
}

// The fan's tunables, read every frame: one pass over what the layer names,
// under one hold of the list's lock, instead of a search for each (as the
// flight step reads its own).
struct fan_tunables {
  float radius = 5.0f;
  bool line_checks = true;
  bool avoid_entities = false;
  bool helicopter = false;
};

fan_tunables read_fan_tunables(const param_list& list) {
  fan_tunables t;
  if (__atomic_load_n(&list.entries, __ATOMIC_ACQUIRE) == nullptr) return t;
  recursive_lock_guard hold(&list.lock);
  for (uint32_t i = 0; i < list.entries->count; ++i) {
    const param_base* value = list.entries->data[i];
    if (value == nullptr) continue;
    switch (value->name) {
      case key("avoidance_radius"): t.radius = value->get_float(); break;
      case key("do_line_checks"): t.line_checks = value->get_int() != 0; break;
      case key("avoid_entities"): t.avoid_entities = value->get_int() != 0; break;
      case key("brenk_simple_helicopter"): t.helicopter = value->get_int() != 0; break;
      default: break;
    }
  }
  return t;
}

}  // namespace

bool flight_probe::cast(vector3d start, vector3d end, const local_collision::entfilter_base* entity_filter) {
  const vector3d along = vector3d_sub(end, start);
  const float length = along.length();
  primitive_list_t pool;
  local_collision_primitive* candidates =
      local_collision_query_sphere(pool, vector3d_add_scaled(start, along, 0.5f), 0.5f * length, entity_filter,
                                   flight_static_sphere_filter(), local_collision_query{});
  local_collision_segment seg{};
  seg.start = start;
  seg.end = length > 0.0f ? vector3d_add_scaled(end, along, probe_overshoot / length) : end;
  const bool touched = local_collision_test_segment(candidates, seg, false) && seg.hit != 0;
  local_collision_release(pool, &candidates);
  if (touched) {
    hit = 1;
    hit_point = seg.hit_point;
    hit_normal = seg.hit_normal;
  }
  return touched;
}

bool flight_heading_within(const vector3d& f, const vector3d& g, float angle) {
  return std::acos(std::clamp(vector3d_dot(f, g), -1.0f, 1.0f)) <= angle;
}

float flight_side_of(vector3d a, vector3d b) {
  return vector3d_dot(b, vector3d_cross(world_up, a)) >= 0.0f ? 1.0f : -1.0f;
}

const vector3d& flight_layer_inode::steer_around_obstacles(const vector3d& goal, float dt) {
  steer_point = goal;
  actor* a = get_actor();
  if (a == nullptr || a->world_po == nullptr) return steer_point;
  const fan_tunables tunables = read_fan_tunables(params());
  const float radius = tunables.radius;
  const vector3d p = po_axis(*a->world_po, 3);
  const vector3d to_goal = vector3d_sub(goal, p);
  const float goal_distance = to_goal.length();
  if (!tunables.line_checks || radius < 0.0001f || goal_distance <= 0.0001f) {
    avoid_side = avoid_vertical = 0.0f;
    return steer_point;
  }

  const bool avoiding = is_avoiding();
  const float r = avoiding ? radius * 1.2f : radius;
  const local_collision::entfilter_base* entities = flight_entity_filter(tunables.avoid_entities);
  const bool helicopter = tunables.helicopter;
  const vector3d s_axis = flat_unit(po_axis(*a->world_po, 0));
  const vector3d f = flat_unit(po_axis(*a->world_po, 2));
  // The probes start inside the actor: its own shape is kept out of them.
  const bool collided = (a->flags & entity_base::flag_collisions) != 0;
  a->enable_collisions(0, 0);

  // The fan. Each side stops at its first hit; the backward diagonals only
  // while already going around something.
  const auto to = [&](const vector3d& dir, float length) { return vector3d_add_scaled(p, dir, length); };
  flight_probe ahead, left, right, up, down;
  ahead.cast(p, to(f, r), entities);
  const auto side = [&](flight_probe& probe, float sign) {
    const vector3d out = vector3d_scale(s_axis, sign);
    if (probe.cast(p, to(out, r), entities)) return;
    if (probe.cast(p, to(vector3d_unit(vector3d_add(f, out)), r), entities)) return;
    if (avoiding) probe.cast(p, to(vector3d_unit(vector3d_sub(out, f)), r), entities);
  };
  side(left, -1.0f);
  side(right, 1.0f);
  up.cast(p, to(vector3d_add(f, world_up), 0.5f * r), entities);
  down.cast(p, to(vector3d_sub(f, world_up), 0.5f * r), entities);

  // Which side, once per obstacle.
  if (avoid_side == 0.0f) {
    if (left.hit != 0)
      avoid_side = -1.0f;
    else if (right.hit != 0)
      avoid_side = 1.0f;
    else if (ahead.hit != 0)
      avoid_side = vector3d_dot(flat_unit(ahead.hit_normal), s_axis) > 0.0f ? -1.0f : 1.0f;
    if (avoid_side != 0.0f) avoid_reference = f;
  }
  const bool ceiling = up.hit != 0 && down.hit == 0;
  const bool floor = down.hit != 0 && up.hit == 0;
  avoid_vertical = ceiling ? -1.0f : floor ? 1.0f : 0.0f;

  if (avoid_side != 0.0f || avoid_vertical != 0.0f) {
    const vector3d g = flat_unit(to_goal);
    if (avoid_side != 0.0f) {
      const float s = avoid_side;
      // A tangent turns the reference only away from the obstacle's side.
      const auto follow = [&](const flight_probe& probe) {
        const vector3d t = tangent_of(probe.hit_normal, s);
        if (flight_side_of(t, avoid_reference) == s) avoid_reference = t;
      };
      if (ahead.hit != 0) {
        follow(ahead);
      } else if (!helicopter) {
        line_info line(p, goal);
        if (!line.check_collision(entities, flight_static_line_filter())) {
          avoid_reference = g;
        } else if (s < 0.0f && left.hit != 0) {
          follow(left);
        } else if (s > 0.0f && right.hit != 0) {
          follow(right);
        } else if (vector3d_dot(f, avoid_reference) > corner_facing_dot) {
          avoid_reference = vector3d_scale(s_axis, s);  // around the corner
        }
      } else {
        const float across = vector3d_dot(g, s_axis);
        if (s < 0.0f && left.hit != 0 && across < helicopter_keep_side) {
          follow(left);
        } else if (s > 0.0f && right.hit != 0 && across > -helicopter_keep_side) {
          follow(right);
        } else {
          const float turn = param_float(key("turn_speed"), 1.0471976f) * dt;
          avoid_reference = vector3d_add(vector3d_scale(f, std::cos(turn)), vector3d_scale(s_axis, s * std::sin(turn)));
        }
      }

      // The way is open again once nothing is near and the goal lies ahead.
      if (ahead.hit == 0 && left.hit == 0 && right.hit == 0) {
        const bool ended = helicopter ? flight_heading_within(f, g, param_float(key("turn_speed"), 1.0471976f) * dt)
                                      : vector3d_dot(f, g) > end_facing_dot;
        if (ended) {
          avoid_side = 0.0f;
          avoid_reference = f;
        }
      }
    }

    const vector3d direct = vector3d_scale(to_goal, 1.0f / goal_distance);
    vector3d w = avoid_side != 0.0f ? vector3d(avoid_reference.x, 0.0f, avoid_reference.z) : direct;
    if (ceiling) {
      w.y = -duck_or_climb;
      w = vector3d_unit(w);
    } else if (floor) {
      w.y = duck_or_climb;
      w = vector3d_unit(w);
    } else {
      w.y = direct.y;
    }
    if (is_avoiding()) steer_point = vector3d_add_scaled(p, w, goal_distance);
  }

  if (collided) a->enable_collisions(1, 0);
  return steer_point;
}
