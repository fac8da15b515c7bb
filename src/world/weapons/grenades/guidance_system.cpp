#include "world/weapons/grenades/guidance_system.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/math/matrix_builders.h"
#include "core/math/scalar/fast_math.h"
#include "crt/crt.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/interfaces_world.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"


namespace {

// 1 / 32767 as the float the draws multiply by.
constexpr float inverse_rand_max = 3.0518509447574615e-5f;

float draw_signed_unit() { return static_cast<float>(rand()) * inverse_rand_max * 2.0f - 1.0f; }

// The member of the target that aims take, as the target's damage interface
// names it (the empty hash: the target as a whole).
uint32_t aim_member_name(generic_interface* damage) {
  return damage != nullptr ? static_cast<const damage_interface*>(damage)->get_target_member_name() : 0u;
}

// The entity behind a handle, or null when it is gone or is no entity.
entity_base* live_entity(uint32_t handle) {
  keld_base* object = handle != 0 ? entity_from_handle(handle) : nullptr;
  return object != nullptr && object->is_entity_base() ? static_cast<entity_base*>(object) : nullptr;
}

// set_targetting(0) marks an entity with this bit of its first flag word.
constexpr uint32_t flag_untargetable = 0x20000;

// A rocket keeps or takes an entity that is shown (or is the hero, who is
// followed even while hidden) and not marked against targeting.
bool can_be_targeted(const entity_base* e) {
  return e != nullptr && (e->flags & flag_untargetable) == 0 &&
         ((e->flags & entity_base::flag_visible) != 0 || e->is_hero());
}

float count_down(float t, float dt) { return std::max(t - dt, 0.0f); }

// Row 0 the side, 1 the up, 2 the facing axis; an entity without a po
// stands as the identity.
vector3d po_row(const entity_base& e, int row) {
  if (e.world_po == nullptr) return vector3d(row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f);
  const matrix4x4& po = *e.world_po;
  return vector3d(po.m[row][0], po.m[row][1], po.m[row][2]);
}

vector3d facing_axis(const entity_base& e) { return po_row(e, 2); }

// v turned by the rotation vector r, through the one routine every
// rotation vector in the game turns by.
vector3d turned(const vector3d& v, const vector3d& r) {
  matrix4x4 m;
  rotation_from_vector(m, r);
  const vector4 t = vector4_transform(vector4(v.x, v.y, v.z, 0.0f), m);
  return vector3d(t.x, t.y, t.z);
}

// A po at position whose z axis is exactly the facing (the next frame reads
// its heading back from it when the rocket stands still), with the entity's
// current up axis, or its side axis when the two are nearly parallel, as
// the hint for the other two. A zero facing keeps the current one.
matrix4x4 po_along(const vector3d& facing, const entity_base& e, const vector3d& position) {
  vector3d z = vector3d_unit(facing);
  if (z.length_squared() == 0.0f) z = facing_axis(e);
  vector3d hint = po_row(e, 1);
  if (vector3d_cross(z, hint).length() < 0.1f) hint = po_row(e, 0);
  const vector3d x = vector3d_unit(vector3d_cross(hint, z));
  const vector3d y = vector3d_cross(z, x);
  matrix4x4 po;
  po.set_identity();
  po.m[0][0] = x.x, po.m[0][1] = x.y, po.m[0][2] = x.z;
  po.m[1][0] = y.x, po.m[1][1] = y.y, po.m[1][2] = y.z;
  po.m[2][0] = z.x, po.m[2][1] = z.y, po.m[2][2] = z.z;
  po.m[3][0] = position.x, po.m[3][1] = position.y, po.m[3][2] = position.z;
  return po;
}

using namespace local_collision;
constinit const static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST> static_line_filter;
constinit const entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_AND<entfilter_LINESEG_TEST, entfilter_NO_CAPSULES>>>
    beam_line_filter;

// Whether a rocket at from sees the entity at to: no static geometry across
// the line, and no entity on it but the target itself.
bool line_reaches(const vector3d& from, const vector3d& to, const entity_base* target) {
  line_info line(from, to);
  if (line.check_collision(entfilter_reject_all(), &static_line_filter)) return false;
  if (!line.check_collision(&beam_line_filter, static_filter_reject_all())) return true;
  return line.hit_entity == target->handle;
}

struct scored_candidate {
  float score;
  entity_base* entity;
  vector3d at;
};

// The target search's list, kept between searches so a search allocates
// nothing; searches run one at a time under the damage lock.
std::vector<scored_candidate>& scratch_candidates() {
  static std::vector<scored_candidate> list;
  return list;
}

}  // namespace

entity_base* guidance_system::projectile() const { return physical != nullptr ? physical->owner : nullptr; }

void guidance_system::launch(const vector3d& direction, float speed) {
  launch_direction = direction;
  launch_speed = speed;
  if (physical != nullptr) {
    physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    physical->last_velocity = vector3d(0.0f, 0.0f, 0.0f);
    physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  }
  // A pooled projectile waits in limbo between shots.
  if (entity_base* e = projectile()) e->leave_limbo();
  if (physical != nullptr) physical->apply_force(vector3d_scale(direction, speed), true);
}

void rocket_guidance_sys::launch(const vector3d& direction, float launch_speed_value) {
  speed = launch_speed_value;
  // Two draws in this order: the game's other draws depend on it.
  steer_delay = draw_signed_unit() * steer_delay_range + steer_delay_base;
  accel_delay = draw_signed_unit() * accel_delay_range + accel_delay_base;
  tumble_timer = 0.0f;

  entity_base* rocket = projectile();
  if ((flags & flag_wobble_path) != 0 && rocket != nullptr) rocket->get_abs_position(aim_point);
  if (wobble_axis.length_squared() < 0.01f) wobble_axis = vector3d(1.0f, 0.0f, 0.0f);
  if (vector3d_dot(direction, wobble_axis) > 0.99f) wobble_axis = vector3d(0.0f, 1.0f, 0.0f);
  if (vector3d_dot(direction, wobble_axis) > 0.99f) wobble_axis = vector3d(0.0f, 0.0f, 1.0f);
  matrix4x4 frame;
  frame.set_from_facing_up(wobble_axis, direction, vector3d(0.0f, 0.0f, 0.0f));
  wobble_axis = vector3d(frame.m[2][0], frame.m[2][1], frame.m[2][2]);

  wobble_distance = 0.0f;
  angular_velocity.set_zero();
  if (physical != nullptr) physical->set_gravity_enabled(false);
  guidance_system::launch(direction, launch_speed_value);
}

void rocket_guidance_sys::random_tumble() {
  // Drawn z first: the game's other draws depend on the order.
  const float z = draw_signed_unit();
  const float y = draw_signed_unit();
  const float x = draw_signed_unit();
  const float sign = (rand() & 1) != 0 ? 1.0f : -1.0f;
  angular_velocity = vector3d_scale(vector3d_unit(vector3d(x, y, z)), turn_rate * pi * sign);
  tumble_timer = draw_signed_unit() * tumble_time_range + tumble_time;
}

void rocket_guidance_sys::update(float dt) {
  entity_base* rocket = projectile();
  if (rocket == nullptr || physical == nullptr) return;
  entity_base* current = live_entity(target);
  if (drive_time >= 0.0f) drive_time = count_down(drive_time, dt);
  tumble_timer = count_down(tumble_timer, dt);
  steer_delay = count_down(steer_delay, dt);
  accel_delay = count_down(accel_delay, dt);
  vector3d position;
  rocket->get_abs_position(position);

  if ((flags & flag_wobble_path) != 0) {
    aim_point = vector3d_add_scaled(aim_point, launch_direction, speed * dt);
    if (steer_delay <= 0.0f) {
      wobble_distance += dt * speed;
      if (std::fabs(wobble_spin) > 0.001f)
        wobble_axis = turned(wobble_axis, vector3d_scale(launch_direction, wobble_spin * dt));
    }
    // No period: the path is straight rather than a division by zero.
    float offset = 0.0f;
    if (wobble_period != 0.0f) {
      const float cycles = wobble_distance / wobble_period;
      offset = wobble_amplitude * std::sin(two_pi * (cycles - std::floor(cycles)));
    }
    const vector3d at = vector3d_add_scaled(aim_point, wobble_axis, offset);
    rocket->set_abs_po(po_along(vector3d_sub(at, position), *rocket, at));
    physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    if (drive_time != 0.0f && accel_delay <= 0.0f) speed += acceleration * dt;
    return;
  }

  entity_base* usable = nullptr;
  if ((flags & flag_home) != 0) {
    if (can_be_targeted(current)) {
      usable = current;
    } else if (steer_delay <= 0.0f) {
      acquire_target(reacquire_radius, -1.0f, 0.0f, nullptr);
    }
  }

  vector3d velocity;
  physical->get_velocity(velocity);
  const float s = velocity.length();
  vector3d heading = s > 0.0001f ? vector3d_scale(velocity, 1.0f / s) : facing_axis(*rocket);

  if ((flags & (flag_home | flag_steer_to_point)) != 0 && steer_delay <= 0.0f) {
    if (usable == nullptr && (flags & flag_steer_to_point) == 0) {
      if (tumble_timer <= 0.0f) random_tumble();
    } else {
      if (usable != nullptr) usable->get_abs_position(aim_point);
      const vector3d d = vector3d_sub(aim_point, position);
      const float distance = d.length();
      if (distance != 0.0f) {
        const vector3d u = vector3d_scale(d, 1.0f / distance);
        const float c = vector3d_dot(heading, u);
        if (turn_mode < 0.0f) {
          heading = u;
          angular_velocity.set_zero();
        } else if (turn_mode >= 1.0f) {
          if (c > -0.999f && c < 0.999f) {
            const vector3d axis = vector3d_unit(vector3d_cross(heading, u));
            const float angle = std::min(std::acos(c), turn_rate * pi * dt);
            // About an axis across the heading the turn keeps no part along it.
            heading = vector3d_add(vector3d_scale(heading, std::cos(angle)),
                                   vector3d_scale(vector3d_cross(axis, heading), std::sin(angle)));
          }
          angular_velocity.set_zero();
        } else if (turn_mode > 0.0f && c <= turn_mode) {
          // A rotation vector turns by minus its length (rotation_from_vector),
          // so the spin that brings the heading round toward u lies along
          // u x H. Flying straight away the way round is undecided: no spin
          // this frame rather than one about a zero axis.
          const vector3d across = vector3d_cross(u, heading);
          if (across.length_squared() > 0.0f)
            angular_velocity = vector3d_scale(vector3d_unit(across), turn_rate * pi);
          else
            angular_velocity.set_zero();
        } else if (tumble_timer <= 0.0f) {
          random_tumble();
        }
      }
    }
  }

  if (drive_time != 0.0f) {
    if (angular_velocity.length_squared() > 0.0001f)
      heading = turned(heading, vector3d_scale(angular_velocity, dt));
    const float new_speed = accel_delay <= 0.0f ? s + acceleration * dt : s;
    physical->set_velocity(vector3d_scale(heading, new_speed));
  }
  rocket->set_abs_po(po_along(heading, *rocket, position));
}

entity_base* rocket_guidance_sys::acquire_target(float radius, float min_alignment, float new_steer_delay,
                                                 entity_base* excluded) {
  entity_base* rocket = projectile();
  entity_base* candidate = live_entity(target);
  if (rocket != nullptr) {
    vector3d position;
    rocket->get_abs_position(position);
    thrown_weapon_interface* weapon = nullptr;
    if (entity_base* by = live_entity(owner))
      weapon = static_cast<thrown_weapon_interface*>(entity_get_interface(by, interface_type_thrown_weapon));

    // The damage lock ranks before the AI's list lock: a search under that
    // one keeps what the rocket has rather than take them the wrong way round.
    const bool may_lock = damage_lock_order_allows_entry();
    if (!may_lock) debug_printf("rocket_guidance_sys::acquire_target: search under the AI actor-list lock refused\n");
    std::optional<damage_lock_scope> hold;
    if (may_lock) hold.emplace();
    if (may_lock && damage_radius_query(position, radius, damage_query_alive | damage_query_shown) != 0) {
      const vector3d facing = facing_axis(*rocket);
      // The rocket must not block its own lines.
      const uint32_t collisions = rocket->flags & entity_base::flag_collisions;
      rocket->flags &= ~entity_base::flag_collisions;
      // Walking the candidates and testing the line of each that beats the
      // best clear one so far ends on the best-scoring clear candidate (the
      // first of equals in the walk). Testing the lines best score first
      // ends on the same one with a line test or two instead of one for
      // every improvement on the way.
      std::vector<scored_candidate>& scored = scratch_candidates();
      scored.clear();
      for (damage_interface* d : damage_victim_list()) {
        entity_base* e = d != nullptr ? d->owner : nullptr;
        if (e == nullptr || e == excluded || !can_be_targeted(e)) continue;
        if (weapon != nullptr && !thrown_weapon_allows_target(weapon, e, false)) continue;
        vector3d at;
        e->get_abs_position(at);
        const vector3d to = vector3d_sub(at, position);
        const float distance = to.length();
        if (!(distance > 0.0001f)) continue;
        const float a = vector3d_dot(facing, vector3d_scale(to, 1.0f / distance));
        if (a < min_alignment) continue;
        const float score = a > 0.0f ? a / distance : a * distance;
        // Nothing beats the lowest float.
        if (score > -3.4028235e38f) scored.push_back({score, e, at});
      }
      while (!scored.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < scored.size(); ++i)
          if (scored[i].score > scored[best].score) best = i;
        if (line_reaches(position, scored[best].at, scored[best].entity)) {
          candidate = scored[best].entity;
          break;
        }
        scored.erase(scored.begin() + static_cast<std::ptrdiff_t>(best));
      }
      rocket->flags |= collisions;
    }
  }
  if (candidate != nullptr) {
    target = candidate->handle;
    steer_delay = new_steer_delay;
  } else {
    steer_delay = 0.65f + 0.25f * draw_signed_unit();
  }
  return candidate;
}

void rocket_guidance_sys::set_target(uint32_t handle) {
  guidance_aim aim{target, aim_point};
  const bool resolves = entity_base_from_handle(handle) != nullptr;
  guidance_target_point(aim, handle);
  target = handle;
  if (resolves) aim_point = aim.target_position;
}

bool guidance_target_point(guidance_aim& aim, uint32_t target_handle) {
  aim.target_handle = target_handle;
  keld_base* object = entity_from_handle(target_handle);
  // A handle can name a non-entity object; it has no position to aim at.
  if (object == nullptr || !object->is_entity_base()) return false;
  entity_base* target = static_cast<entity_base*>(object);

  uint32_t member_name = 0;
  entity_interface_table* table = target->interfaces;
  if (table != nullptr && (table->mask & 1u) != 0) member_name = aim_member_name(interface_table_get(table, 0));

  const bool is_conglomerate = target->is_conglomerate();
  if (is_conglomerate) {
    const conglomerate* body = static_cast<const conglomerate*>(target);
    if (body->get_member_abs_position_by_name(member_name, aim.target_position)) return true;
  }
  target->get_abs_position(aim.target_position);
  return is_conglomerate;
}

void guidance_system_answers(interfaces_world_services& s) {
  s.guidance_create = [](physical_interface* pi) -> guidance_system* { return new rocket_guidance_sys(pi); };
  // The interface owns the controllers it made through create.
  s.guidance_destroy = [](guidance_system* g) { delete g; };
  s.guidance_step = [](guidance_system* g, float dt) { g->update(dt); };
}
