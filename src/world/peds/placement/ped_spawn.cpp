#include "world/peds/placement/ped_spawn.h"

#include <cfloat>
#include <cstdlib>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {

constexpr uint32_t kind_car = 7;
constexpr uint32_t kind_fear = 20;
constexpr uint32_t spectacle_kind_no_spawn = 7;

// Bits of the wander module's flag word touched here.
constexpr uint32_t walk_walking = 1u << 0;
constexpr uint32_t walk_target_set = 1u << 2;
constexpr uint32_t walk_route = 1u << 6;
constexpr uint32_t walk_may_use_navmesh = 1u << 7;
constexpr uint32_t walk_request = 1u << 13;
constexpr uint32_t walk_spawned_in_place = 1u << 25;

ai_core* core_of(const entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<const actor*>(e)->get_ai_core() : nullptr;
}

float random_unit() { return static_cast<float>(rand()) / 32767.0f; }

void unsuspend(entity* e) {
  if (e->is_suspended()) e->unsuspend(1);
}

void full_hit_points(entity_base* e) {
  if (damage_interface* d = damage_interface_of(e)) d->hit_points.current = d->hit_points.maximum;
}

void animation_on(entity_base* e) {
  if (!e->is_actor()) return;
  actor* a = static_cast<actor*>(e);
  if (a->anim_controller != nullptr) {
    a->anim_controller->set_update_disabled(0);
    a->anim_controller->set_lod_disabled(0);
  }
  // TODO(anim): the animation logic system's set_frozen(false), which the
  // system does not have yet.
}

float horizontal_distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The civilian module's walking byte: set while the ped manager leaves the
// civilian to its wandering, clear while it drives the civilian itself.
void hand_back_to_wandering(entity_base* e, bool on) {
  if (ai_civilian_inode* c = civilian_module_of_entity(e)) c->resume_wander = on ? 1 : 0;
}

void navigate(ai_core* core, const vector3d& target) {
  core->navigate_to(target, 0.25f + random_unit() * 0.25f, 2.0f, true, true, false, false);
}

}  // namespace

bool ped_respawn(entity_base* ped, const vector3d& viewer, const vector3d& view_direction, bool relocate,
                 bool check_distance) {
  if (ped == nullptr || !ped->is_entity()) return false;
  entity* e = static_cast<entity*>(ped);
  if (!relocate) {
    unsuspend(e);
    full_hit_points(e);
    e->set_visible(true, false);
    e->enable_collisions(1, 0);
    e->byte_58 = 0;  // the state byte initialisation set to 0xff
    if (ai_wander_inode* w = ped_wander_module(e)) w->set_bits(walk_spawned_in_place);
    e->raise_event(string_hash("SPAWNED").value);
    animation_on(e);
    return false;
  }
  ai_core* core = core_of(e);
  if (const ai_car_inode* car = core != nullptr ? static_cast<ai_car_inode*>(core->get_inode(kind_car)) : nullptr)
    if (car->in_car != 0) return false;
  unsuspend(e);
  float lateral = random_unit() * 1.5f - 0.75f;
  ai_wander_inode* w = ped_wander_module(e);
  if (w != nullptr) {
    w->choose_walk_speed();
    lateral *= w->lateral_scale;
  }
  const bool navmesh_source = (rand() & 1) != 0 && (w == nullptr || w->has(walk_may_use_navmesh));
  navmesh_cell* cell = navmesh_source ? ped_spawn_quad_result_cell() : nullptr;
  navmesh_cell* second = nullptr;
  vector3d position, direction, target;
  sidewalk_link link;
  if (cell != nullptr) {
    cell_centroid(cell, &position);
    second = cell;
    navmesh_cell_random_point(target, cell, cell, &second);
    direction = vector3d_sub(target, position);
  } else {
    link = spawn_point_from_newest_result(0, position, direction, target, viewer, view_direction, lateral);
  }
  if (check_distance && !is_far_from_viewer(position, viewer)) return false;
  if (cell == nullptr && !link.valid()) return false;
  const float reach = ped_radius_scale() * ped_spawn_radius();
  if (horizontal_distance_squared(position, viewer) > reach * reach) return false;
  if (spectacle_point_contains(position, spectacle_kind_no_spawn)) return false;
  return ped_place_and_walk(e, cell, second, link, lateral, position, direction, target);
}

bool ped_place_and_walk(entity_base* ped, navmesh_cell* cell, navmesh_cell* second_cell, const sidewalk_link& link,
                        float lateral, const vector3d& position, vector3d& direction, const vector3d& target) {
  if (ped == nullptr || !ped->is_entity() || (cell == nullptr && !link.valid())) return false;
  if (spectacle_point_contains(position, spectacle_kind_no_spawn)) return false;
  entity* e = static_cast<entity*>(ped);
  standing_interface* standing = find_standing_interface(e);
  if (standing != nullptr) standing->manage_standing(0.01f, true, -1.0f);
  ai_core* core = core_of(e);
  // TODO(anim): the animation logic system's controller reset, which the
  // system does not have yet.
  // TODO(ai): the core's restart from the state its brain object names:
  // where the core keeps a brain object, and which state it names, is not
  // known, so a placed ped's behaviour goes on where it was.
  direction.y = 0.0f;
  matrix4x4 po;
  po.set_from_facing_up(vector3d(-direction.x, 0.0f, -direction.z), vector3d(0, 1, 0), position);
  e->set_abs_po(po);
  animation_on(e);
  e->set_visible(true, false);
  e->enable_collisions(1, 0);
  e->byte_58 = 0;
  full_hit_points(e);
  if (core != nullptr)
    if (auto* fear = static_cast<std_fear_inode*>(core->get_inode(kind_fear))) fear->reset_morale();
  e->raise_event(string_hash("SPAWNED").value);
  // Settled again, within half a unit, when its standing is managed.
  if (standing != nullptr && (standing->flags & standing_interface::flag_allow_manage) != 0)
    standing->manage_standing(0.01f, true, 0.5f);
  // A placed ped is someone new: its idle and walk styles rolled afresh
  // and its civilian record free.
  if (core != nullptr) {
    core->custom_idle = rand() % 6;
    core->custom_walk = rand() % 6;
  }
  if (ai_civilian_inode* c = civilian_module_of_entity(e)) c->reset_state(e->handle);
  if (ai_wander_inode* w = ped_wander_module(e)) {
    w->set_bits(walk_walking);
    hand_back_to_wandering(e, true);
    if (cell != nullptr) {
      // TODO(ai): the edge word of the cell under the position, which the
      // wander module walks toward: where its record keeps that word is not
      // known (the record has no free word), so it picks its edge itself.
      w->set_navmesh_cells(cell, second_cell);
    } else {
      w->set_sidewalk_location(link, lateral);
    }
    w->target = target;
    w->set_bits(walk_target_set);
    w->start_navigation();
  } else if (core != nullptr) {
    navigate(core, target);
  }
  unsuspend(e);
  return true;
}

void ped_set_wandering(uint32_t handle, int32_t value) {
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr) return;
  ai_wander_inode* w = ped_wander_module(e);
  if (value == 0) {
    hand_back_to_wandering(e, false);
    if (w != nullptr) w->clear_bits(walk_request);
    return;
  }
  if (value != 1) return;
  vector3d p;
  e->get_abs_position(p);
  sidewalk_link link = nearest_sidewalk_link(p);
  if (!link.valid()) return;
  ai_core* core = core_of(e);
  if (core == nullptr) return;
  if (w == nullptr) {
    navigate(core, link.get_end());
    return;
  }
  // A ped that is neither walking nor on a route keeps the link it knows.
  if (!w->has(walk_walking) && !w->has(walk_route)) link = w->get_location();
  hand_back_to_wandering(e, true);
  if (!w->has(walk_route)) w->set_sidewalk_location(link, 0.0f);
}

void peds_extended_goto(uint32_t handle, int32_t count, const vector3d* points, bool start_at_nearest, float speed) {
  entity_base* e = entity_base_from_handle(handle);
  ai_wander_inode* w = ped_wander_module(e);
  if (w == nullptr) return;
  ped_set_wandering(handle, 1);
  if (count > static_cast<int32_t>(ped_route_capacity)) count = static_cast<int32_t>(ped_route_capacity);
  w->set_route(count, points, start_at_nearest, speed);
}

uint32_t peds_find_vehicle_near(const vector3d& point, float radius, int32_t maximum) {
  if (maximum < 0) maximum = 1000;
  uint32_t best = 0;
  float best_d2 = FLT_MAX;
  int32_t seen = 0;
  for (live_vehicle& v : g_live_vehicle_list) {
    if (seen++ >= maximum) break;
    entity_base* e = entity_base_from_handle(v.handle);
    v.entity = e;
    if (e == nullptr) continue;
    vector3d p;
    e->get_abs_position(p);
    const float d2 = vector3d_sub(p, point).length_squared();
    if (d2 < best_d2) {
      best_d2 = d2;
      best = v.handle;
    }
  }
  return best != 0 && best_d2 < radius * radius ? best : 0;
}
