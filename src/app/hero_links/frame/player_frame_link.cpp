#include "app/hero_links/frame/player_frame_link.h"

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_queries.h"
#include "world/streaming/regions/region.h"
#include "hero/progression/meter_manager.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/peds/summon_manager.h"

namespace {

const matrix4x4* current_camera_transform() {
  const camera* view = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  return view != nullptr ? view->world_po : nullptr;
}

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

// The glass house keeps one wall box per level; the level in force names the
// box the hero must stay inside. No glass house, level -1 or a level with no
// box loaded: no bounds.
bool inside_glass_house(const vector3d& point) {
  const glass_house* g = g_glass_house;
  if (g == nullptr || g->level < 0 || static_cast<size_t>(g->level) >= g->walls.size()) return true;
  const float* t = g->walls[static_cast<size_t>(g->level)].transform;
  alignas(16) uint8_t box[box_leaf_max_bytes];
  obb_large_leaf_init(box, 0, 0, nullptr, vector3d(t[9], t[10], t[11]), vector3d(t[0], t[1], t[2]),
                      vector3d(t[3], t[4], t[5]), vector3d(t[6], t[7], t[8]));
  return leaf_node_contains_point(box, point);
}

}  // namespace

void install_player_frame_services() {
  player_frame_services s{};
  s.camera_transform = &current_camera_transform;
  s.set_speed_blur_level = &set_speed_blur_level;
  s.end_summon = &end_summon;
  s.clock_frame_time = &clock_frame_time;
  s.advance_meters = &advance_meters;
  s.glass_house_test = &inside_glass_house;
  player_frame.install(s);
  ground_probe_world.install({&region_ground_height});
}

void remove_player_frame_services() {
  player_frame.reset();
  ground_probe_world.reset();
}
