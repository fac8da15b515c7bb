#include "app/hero_links/frame/player_frame_link.h"

#include "app/game/game.h"
#include "app/hero_links/glass_house_bounds.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_queries.h"
#include "world/streaming/regions/region.h"
#include "hero/progression/meter_manager.h"
#include "world/peds/summon_manager.h"

namespace {

void set_speed_blur_level(float level) {
  if (g_game != nullptr) g_game->speed_blur_level = level;
}

void end_summon() {
  if (g_summon_manager != nullptr) g_summon_manager->end_summon();
}

// The clock's last frame time; nothing before its first frame.
float clock_frame_time() {
  if (g_world == nullptr) return 0.0f;
  const float t = g_world->clock.last_frame_time;
  return t > 0.0f ? t : 0.0f;
}

void advance_meters(entity_base* owner, float dt) {
  if (owner != nullptr && owner->is_entity()) hero_meters_frame_advance(static_cast<entity*>(owner), dt);
}

float region_ground_height(const region* r) { return r != nullptr ? r->get_ground_height() : 0.0f; }

}  // namespace

void player_frame_answers(hero_world_services& s) {
  s.camera_transform = &game_camera_transform;
  s.set_speed_blur_level = &set_speed_blur_level;
  s.end_summon = &end_summon;
  s.clock_frame_time = &clock_frame_time;
  s.advance_meters = &advance_meters;
  // The glass house keeps one wall box per level; the level in force names
  // the box the hero must stay inside.
  s.glass_house_test = &glass_house_level_contains;
  s.region_ground_height = &region_ground_height;
}
