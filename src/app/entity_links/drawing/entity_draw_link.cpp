#include "app/entity_links/drawing/entity_draw_link.h"

#include "app/game/game.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "app/entity_links/drawing/morph_render_link.h"
#include "app/entity_links/variant_link.h"
#include "app/world_frame/world.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/static_world/region_graph.h"
#include "render/render_game_services.h"
#include "render/materials/environment_boxes.h"
#include "ui/front_end.h"
#include "ui/hud/hud_senses.h"
#include "world/missions/mission_manager.h"

namespace {

player_interface* hero_player() {
  entity_base* hero = game_hero();
  return hero != nullptr ? player_interface_of(hero) : nullptr;
}

// The mission manager's clock, in whole seconds of game time.
int32_t time_of_day() {
  return g_mission_manager != nullptr ? static_cast<int32_t>(g_mission_manager->get_game_time()) : 0;
}

uint32_t hero_target() {
  player_interface* pi = hero_player();
  return pi != nullptr ? pi->get_current_target() : 0u;
}

// The combat target is the one entity the highlight range leaves out.
uint32_t hero_excluded() {
  player_interface* pi = hero_player();
  entity_handle h = 0;
  if (pi != nullptr) pi->get_combat_target(&h);
  return h;
}

// The highlight-all mode is the senses while they are on; their reach is
// the radius.
bool hero_highlight_all() {
  player_interface* pi = hero_player();
  float reach = 0.0f;
  return pi != nullptr && pi->get_senses_reach(reach);
}
float hero_highlight_radius() {
  player_interface* pi = hero_player();
  float reach = 0.0f;
  return pi != nullptr && pi->get_senses_reach(reach) ? reach : 0.0f;
}

uint32_t hero_state_word() {
  player_interface* pi = hero_player();
  return pi != nullptr ? static_cast<uint32_t>(pi->get_state_id()) : 0u;
}

bool hero_suit(const entity_base* e, bool* black, float* remaining, float* total) {
  const player_interface* pi = player_interface_of(const_cast<entity_base*>(e));
  if (pi == nullptr) return false;
  *black = pi->is_in_black_mode();
  *remaining = pi->get_suit_change_time_left();
  *total = pi->get_suit_change_time();
  return true;
}

// The camera that renders is the game's own: the chase camera it returns to,
// or the world's camera.
bool camera_is_game_camera() {
  if (g_game == nullptr) return false;
  const camera* current = g_game->get_current_camera();
  return current != nullptr && (current == g_game->chase_camera || current == game::get_camera(g_world));
}

bool region_contains(const region* r, const vector3d& point) { return region_contains_point(r, point); }

// A model's tint: red, green and blue bytes in that order, then a byte the
// drawing does not use.
void tint_bytes(uint32_t tint, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(tint & 0xFFu);
  rgb[1] = static_cast<uint8_t>((tint >> 8) & 0xFFu);
  rgb[2] = static_cast<uint8_t>((tint >> 16) & 0xFFu);
}

// A traffic vehicle is painted its model's tint, handed over as an opaque
// colour32 word (alpha, red, green, blue from the top byte down). The
// drawing jobs read the table without its writers: the traffic frame has
// waited for its pool job before the frame renders.
bool traffic_color(uint32_t handle, uint32_t* color) {
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  if (e == nullptr || !traffic_vehicle_table_contains(e)) return false;
  uint8_t rgb[3];
  tint_bytes(traffic_vehicle_table_get_type_word(e), rgb);
  *color = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
  return true;
}

// A vehicle is painted the tint of the model it was readied as; one that
// never took a model has no paint.
bool vehicle_paint(const entity_base* e, uint8_t* rgb) {
  if (e == nullptr || !e->is_vehicle()) return false;
  const auto* model = static_cast<const vehicle_model*>(static_cast<const vehicle*>(e)->model);
  if (model == nullptr) return false;
  tint_bytes(model->tint, rgb);
  return true;
}

}  // namespace

void entity_draw_answers(render_game_services& s) {
  s.environment_at_point = [](const vector3d& p, bool* indoor) -> void* { return environment_record_for_draw(p, indoor); };
  s.environment_in_region = [](region* r, const vector3d& p) -> void* { return environment_record_at(r, p); };
  s.environment_global = []() -> void* { return environment_apply_global(); };
  // The sense view's glow: the UI root's records and the team colours.
  s.highlight_color = &quell_sense_highlight_color;
  s.time_of_day = time_of_day;
  s.hero_target = hero_target;
  s.hero_excluded = hero_excluded;
  s.hero_highlight_all = hero_highlight_all;
  s.hero_highlight_radius = hero_highlight_radius;
  s.hero_state_word = hero_state_word;
  s.hero_suit = hero_suit;
  s.camera_is_game_camera = camera_is_game_camera;
  s.region_contains_point = region_contains;
  s.traffic_color = traffic_color;
  s.vehicle_paint = vehicle_paint;
  // What the entity interfaces answer: a variant's value and merged mesh, a
  // card's fields and materials, a morph's drawing fields.
  variant_draw_answers(s);
  morph_draw_answers(s);
}
