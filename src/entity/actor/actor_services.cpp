#include "entity/actor/actor_services.h"

#include "core/math/geometry/segment_geometry.h"
#include "entity/actor/actor.h"

namespace {

constexpr actor_anim_services anim_defaults = [] {
  actor_anim_services s = answering_nothing<actor_anim_services>();
  s.floor_offset = [](animation_controller_handle*, void*) { return 1.0f; };
  return s;
}();

constexpr actor_ai_services ai_defaults = [] {
  actor_ai_services s = answering_nothing<actor_ai_services>();
  s.team = [](const ai_core*) { return 20u; };
  s.is_alive = [](const ai_core*) { return true; };
  return s;
}();

// Without the collision area no geometry answers: the segment meets a
// sphere of the radius at the actor, and one that starts inside and leaves
// hits where it leaves, so the normal back to its start is defined.
bool sphere_segment_test(const vector3d& p1, const vector3d& p2, actor* a, collision_geometry* g, vector3d* hit,
                         vector3d* normal, float radius) {
  if (a == nullptr || g != nullptr || a->world_po == nullptr) return false;
  const matrix4x4& po = *a->world_po;
  vector3d h;
  if (!segment_sphere_first_hit(p1, p2, vector3d(po.m[3][0], po.m[3][1], po.m[3][2]), radius, h)) return false;
  vector3d n(p1.x - h.x, p1.y - h.y, p1.z - h.z);
  n.normalize();
  if (hit != nullptr) *hit = h;
  if (normal != nullptr) *normal = n;
  return true;
}

constexpr actor_physics_services physics_defaults = [] {
  actor_physics_services s = answering_nothing<actor_physics_services>();
  s.segment_test = &sphere_segment_test;
  return s;
}();

}  // namespace

constinit service_table<actor_anim_services> actor_anim{anim_defaults};
constinit service_table<actor_physics_services> actor_physics{physics_defaults};
constinit service_table<actor_ai_services> actor_ai{ai_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared actor_ai_refresh_anim_param_declared{
    actor_ai, "refresh_anim_param", "the AI core refreshes no animation parameter"};
const service_default_declared actor_ai_path_obstacles_active_declared{
    actor_ai, "path_obstacles_active", "the AI keeps no path-obstacle table"};
const service_default_declared actor_ai_remove_path_obstacle_declared{
    actor_ai, "remove_path_obstacle", "the AI keeps no path-obstacle table"};
const service_default_declared actor_ai_set_vulnerable_declared{
    actor_ai, "set_vulnerable", "the AI keeps no vulnerability values"};
// Without the renderer there is no time of day, so every window is open.
constexpr actor_render_services render_defaults = [] {
  actor_render_services s = answering_nothing<actor_render_services>();
  s.window_open = [](const entity_base*) { return true; };
  return s;
}();
constinit service_table<actor_render_services> actor_render{render_defaults};
constinit service_table<actor_script_services> actor_script{answering_nothing<actor_script_services>()};

