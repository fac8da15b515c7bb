#include "app/fakir_link.h"

#include "app/game.h"
#include "entity/kinds/fakir.h"
#include "hero/cameras/camera.h"
#include "render/lights/view_culling.h"
#include "render/world/occlusion/occlusion_queries.h"
#include "render/world/visibility/entity_visibility.h"
#include "render/world/world_view.h"

namespace {

uint32_t member_fade(entity* member, const vector3d& centre, float radius) {
  float fade = 1.0f;
  return entity_fade_query(member, centre, radius, fade, g_world_view.camera);
}

// TODO(hero): the hero's player interface's test_entity_focus (its
// designated and combat targets and the senses component's reach); until it
// exists no member is in the hero's focus and every member is culled with
// the occluders.
bool hero_focus_near(uint32_t, const vector3d&) { return false; }

bool game_camera_position(vector3d& out) {
  if (g_game == nullptr || g_game->current_camera == nullptr) return false;
  g_game->current_camera->get_abs_position(out);
  return true;
}

}  // namespace

void install_fakir_view_services() {
  fakir_view_services s = {};
  s.is_sphere_in_view = sphere_in_view;
  s.is_sphere_culled = static_cast<bool (*)(const vector3d&, float, uint32_t)>(is_sphere_culled);
  s.entity_fade_query = member_fade;
  s.hero_focus_near = hero_focus_near;
  s.camera_position = game_camera_position;
  fakir_view.install(s);
}
