/*
 * Fills four entries of the entity services table: two sphere tests go in directly, while fade and
 * hero focus go through adapters that read the global view and world when called, not when the
 * table is filled.
 */
#include "app/entity_links/drawing/fakir_link.h"

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/kinds/fakir.h"
#include "entity/model/services/entity_world_services.h"
#include "hero/cameras/camera.h"
#include "interfaces/player/player_interface.h"
#include "render/lights/view_culling.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/visibility/entity_visibility.h"
#include "render/city/view/world_view.h"

namespace {

uint32_t member_fade(entity* member, const vector3d& centre, float radius) {
  float fade = 1.0f;
  return entity_fade_query(member, centre, radius, fade, g_world_view.camera);
}

// The hero's focus: a conglomerate the hero has designated, or one within
// his senses' reach while they are on, shows through occluders.
bool hero_focus_near(uint32_t member, const vector3d& position) {
  const player_interface* pi = player_interface_of(g_world != nullptr ? g_world->hero : nullptr);
  // With no world a null hero is looked up; no player interface means no focus.
  if (pi == nullptr) return false;
  bool near = false;
  bool designated = false;
  // Both flags start false, and only the first decides the answer.
  pi->test_entity_focus(&near, &designated, member, &position);
  return near;
}

}  // namespace

void fakir_view_answers(entity_world_services& s) {
  s.is_sphere_in_view = sphere_in_view;
  // The cast names the exact signature the entry receives.
  s.is_sphere_culled = static_cast<bool (*)(const vector3d&, float, uint32_t)>(is_sphere_culled);
  s.entity_fade_query = member_fade;
  s.hero_focus_near = hero_focus_near;
}
