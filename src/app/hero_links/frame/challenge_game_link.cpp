/*
 * Fills the challenges' members of the hero's service table with functions that look up the game
 * or the region table on every call. The table can therefore be filled before either exists, and
 * while one is missing the calls that need it do nothing or return 0.
 */
#include "app/hero_links/frame/challenge_game_link.h"

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/challenges/strength_test_state.h"
#include "ui/front_end.h"
#include "world/streaming/regions/region.h"

namespace {

void set_animated_camera(bool enable, entity_base* source, uint32_t member, float blend_time, bool collide) {
  if (g_game == nullptr) return;
  g_game->set_animated_camera_enabled(enable, source != nullptr ? source->handle : 0, member, blend_time, collide);
}

uint32_t district_for_point(const vector3d& point) {
  if (world_region_table() == nullptr) return 0;
  region* r = find_district_for_point(point, nullptr);
  // 0 means either no region table or no district found at the point; a caller cannot tell the two
  // apart.
  return r != nullptr ? string_hash(r->name.c_str()).value : 0;
}

void force_region(uint32_t name) {
  if (region_table* t = world_region_table()) region_table_force_region(t, name);
}

void unforce_region(uint32_t name) {
  if (region_table* t = world_region_table()) region_table_unforce_region(t, name);
}

}  // namespace

void challenge_game_answers(hero_world_services& s) {
  s.set_animated_camera = &set_animated_camera;
  s.district_for_point = &district_for_point;
  s.force_region = &force_region;
  s.unforce_region = &unforce_region;
  s.set_slingshot_flag = [](bool on) {
    if (g_game != nullptr) g_game->slingshot_active = on;
  };
}
