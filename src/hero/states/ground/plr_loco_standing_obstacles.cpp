// The standing state's look ahead (walls and low obstacles in the way of the
// stick) and its idle on vehicles and at ledges.
#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "anim/mocomp/mocomp_math.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// Within this the hero meets a wall head-on.
constexpr float head_on_degrees = 20.0f;
// Within this he faces the wall he pushes against.
constexpr float facing_degrees = 55.0f;

// The bound is strict and zero is never tested for sign: 19.9 gives 1, exactly 20 gives 3, and -20
// gives 2.
int32_t side_of(float angle) {
  if (std::fabs(angle) < head_on_degrees) return 1;
  return angle < 0.0f ? 2 : 3;
}

}  // namespace

// Probes along the stick direction, then lets classify_obstacle and orient_to_obstacle refine the
// hit. Results stay in the obstacle fields, and obstacle_engaged feeds back into the next call's
// probing.
void plr_loco_standing_state::detect_obstacle(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  const float m = move_magnitude(pi);
  const vector3d d = move_direction(pi);
  const vector3d facing_axis = row(a, 2);
  bool facing = false, rushing = false;
  if (m > 0.2f) {
    facing = vector3d_dot(d, facing_axis) >= 0.0f;
    const vector3d v = pi != nullptr ? *pi->get_average_velocity() : vector3d(0.0f, 0.0f, 0.0f);
    // 0.523599 radians is 30 degrees, so rushing needs a speed of at least 5 with the stick within
    // 30 degrees of the motion.
    if (v.length() >= 5.0f) rushing = vector3d_dot(d, vector3d_unit(v)) >= std::cos(0.523599f);
  }
  physical_interface* ph = physical_for(*this);
  const bool airborne = ph != nullptr && ph->has_surface_contact();
  line_info hit;
  bool found = false;
  // A stick at or below 0.2 leaves both flags false, so nothing is probed and the obstacle state
  // is cleared further down.
  if (rushing || (facing && (airborne || obstacle_engaged != 0))) {
    float reach = 1.5f;
    if (airborne || obstacle_engaged != 0) {
      // Holds the present facing while probing; a hit replaces this vector in orient_to_obstacle.
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, facing_axis);
      reach = 5.0f;
    }
    const vector3d p = position(a);
    const vector3d u = row(a, 1);
    vector3d scale3(1.0f, 1.0f, 1.0f);
    if (a != nullptr) a->get_render_scale(scale3);
    const float h = scale3.y;
    struct level {
      int32_t kind;
      float height;
      float reach;
    };
    // Highest first, because the loop stops at its first wall: one tall enough for the top probe
    // is kind 2 even if the lower probes would also hit. Only the top probe gets the longer reach.
    // Heights scale with the actor: at a y scale of 2 the top probe starts 1.0 above the position.
    const level levels[] = {{2, 0.5f, reach}, {3, -0.175f, 1.5f}, {4, -0.65f, 1.5f}};
    for (const level& l : levels) {
      const vector3d from = vector3d_add_scaled(p, u, l.height * h);
      if (probe(from, vector3d_add_scaled(from, d, l.reach), &hit) && is_wall_normal(hit.hit_normal)) {
        obstacle_kind = l.kind;
        found = true;
        break;
      }
    }
    // An AI actor's body is not a wall to climb or hop.
    if (found) {
      keld_base* e = entity_from_handle(hit.hit_entity);
      if (e != nullptr && e->is_actor() && static_cast<actor*>(e)->get_ai_core() != nullptr) found = false;
    }
  }
  if (!found) {
    // Dropping the engagement matters as much as clearing the kind, since it alone can keep the
    // long reach active on the next call.
    obstacle_engaged = 0;
    obstacle_kind = 0;
    approach_side = 0;
    set_float(als, als_param_id::HAD_WALL_COLLISION, 0.0f);
    obstacle_time.reset();
    facing_wall_time.reset();
    if (pi != nullptr) pi->set_obstacle_hop_line(nullptr);
    return;
  }
  obstacle_time.remaining += dt;
  obstacle_engaged = 1;
  const vector3d n = hit.hit_normal;
  // Flattened so that a leaning wall yields the same heading angle as an upright one.
  const vector3d f = vector3d_unit(vector3d(n.x, 0.0f, n.z));
  const vector3d c(d.z, 0.0f, -d.x);
  // The normal points out of the wall, so it is negated: pushing straight in measures 0 degrees.
  obstacle_angle = signed_angle_degrees(d, c, vector3d_scale(f, -1.0f));
  const int32_t kind_before = obstacle_kind;
  const int32_t side_before = approach_side;
  classify_obstacle(obstacle_angle, hit);
  orient_to_obstacle(n);
  // Runs after orient_to_obstacle, which zeroes a head-on angle. At 40 degrees the time grows; at
  // 60 it merely pauses.
  if (std::fabs(obstacle_angle) <= facing_degrees) facing_wall_time.remaining += dt;
  if (obstacle_kind != kind_before || approach_side != side_before) facing_wall_time.reset();
  if (obstacle_kind == 2) {
    set_float(als, als_param_id::HAD_WALL_COLLISION, 1.0f);
    set_float(als, als_param_id::TO_WALL_ANGLE, obstacle_angle);
  } else {
    set_float(als, als_param_id::HAD_WALL_COLLISION, 0.0f);
  }
}

// Expects obstacle_kind to hold the probe's result already, and overrides it with 1 for a blocked
// corner or 5 for a hop.
void plr_loco_standing_state::classify_obstacle(float angle, const line_info& hit) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  approach_side = side_of(angle);
  if (approach_side != 1) {
    // Sliding along the wall would run into another one: a corner that
    // blocks the way.
    const vector3d d = move_direction(pi);
    const vector3d& n = hit.hit_normal;
    const vector3d t = slide(d, n);
    const vector3d p = position(a);
    const vector3d facing_axis = row(a, 2);
    const vector3d r = vector3d_sub(hit.hit_position, p);
    // Removes the part of the offset that lies along the facing. With facing (0,0,1) and offset
    // (0.5,0.2,1), (0.5,0.2,0) remains, and the corner probe starts 0.9 of that from the hero's
    // position.
    const vector3d r2 = vector3d_add_scaled(r, facing_axis, -vector3d_dot(r, facing_axis));
    const vector3d from = vector3d_add_scaled(p, r2, 0.9f);
    if (probe(from, vector3d_add(from, t), nullptr)) obstacle_kind = 1;
  }
  if (pi == nullptr) return;
  // A corner keeps kind 1 even where a hop would be possible.
  if (obstacle_kind != 1 && entity_from_handle(hit.hit_entity) != nullptr && pi->is_hop_obstacle(&hit))
    obstacle_kind = 5;
  pi->set_obstacle_hop_line(obstacle_kind == 4 || obstacle_kind == 5 ? &hit : nullptr);
}

// Must follow classify_obstacle, whose approach_side picks the branch. Head-on, an angle of 15
// degrees snaps to 0 and the hero turns square to the wall; otherwise he turns along it.
void plr_loco_standing_state::orient_to_obstacle(const vector3d& n) {
  actor* a = get_actor();
  vector3d forward;
  if (approach_side == 1) {
    obstacle_angle = 0.0f;
    forward = vector3d_scale(n, -1.0f);
    // Against a high wall the hero steps up to it.
    if (obstacle_kind == 2 && a != nullptr) a->set_abs_position(vector3d_add_scaled(position(a), n, -0.25f));
  } else {
    forward = slide(move_direction(player_for(*this)), n);
  }
  set_vector(als_for(*this), als_param_id::DESIRED_FORWARD_VECTOR, forward);
}

void plr_loco_standing_state::check_ledge_idle(float) {
  actor* a = get_actor();
  ai_core* core = get_ai_core();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (core == nullptr || pi == nullptr) return;
  if (core->locomotion_result == NO_EXIT) return;
  // Compares squared speed, so the limit is a speed of 0.1.
  if (pi->get_average_velocity()->length_squared() >= 0.01f) return;
  const uint32_t remembered = core->idle_type;
  standing_interface* si = standing_for(*this);
  bool ledge = false;
  if (si != nullptr) {
    entity_base* parent = si->get_standing_parent();
    if (parent != nullptr) {
      entity_base* owner = parent->get_conglom_owner();
      // Covers standing on a vehicle itself, on a part owned by one, or on an actor listed in the
      // traffic table.
      ledge = parent->is_vehicle() || (owner != nullptr && owner->is_vehicle()) ||
              (parent->is_actor() && traffic_vehicle_table::contains(parent->handle));
    }
    const uint32_t both = standing_interface::flag_standing | standing_interface::flag_was_standing;
    // Both flags must be set, so a single one is not enough to start the foot probes.
    if (!ledge && (si->flags & both) == both && a->is_conglomerate()) {
      // A foot over nothing: the hero stands at an edge.
      const conglomerate* body = static_cast<const conglomerate*>(a);
      static const uint32_t feet[] = {string_hash("BIP01 L FOOT").value, string_hash("BIP01 R FOOT").value};
      const vector3d down = vector3d_scale(row(a, 1), -0.2f);
      for (uint32_t foot : feet) {
        vector3d at;
        // A foot whose position can't be read is skipped, not counted as hanging.
        if (!body->get_member_abs_position(body->find_member_index(foot), at)) continue;
        // Probes 0.2 down the hero's own up axis; one foot without a hit is enough.
        if (!probe(at, vector3d_add(at, down), nullptr)) {
          ledge = true;
          break;
        }
      }
    }
  }
  // Idle type 2 is withdrawn only if it was set before, so any other idle type survives when there
  // is no ledge.
  if (ledge)
    core->idle_type = 2;
  else if (remembered == 2)
    core->idle_type = 0;
}
