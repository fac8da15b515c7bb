#include "app/ai_links/ai_world_link.h"

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "app/city_links/road_network_link.h"
#include "app/combat_links/ai_weapons_link.h"
#include "app/combat_links/combat_state_link.h"
#include "app/game/game.h"
#include "app/entity_links/sound_terrain_link.h"
#include "app/world_frame/world.h"
#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "render/city/view/world_view.h"
#include "world/missions/hospital_list.h"
#include "world/peds/placement/ped_spawn_search.h"
#include "world/streaming/regions/region_pathfinding.h"
#include "world/peds/small_images.h"
#include "world/weapons/frame/collision_pairs.h"

namespace {

// The frame's view of the world: its world-to-screen transform (the 640 by
// 480 virtual screen the HUD places glyphs on) and the camera's place.
bool carry_camera(carry_camera_view* out) {
  if (g_game == nullptr || g_game->get_current_camera() == nullptr) return false;
  const matrix4x4& eye = g_world_view.camera;
  out->view_projection = g_world_view.world_to_screen;
  out->position = vector3d(eye.m[3][0], eye.m[3][1], eye.m[3][2]);
  out->forward = vector3d(eye.m[2][0], eye.m[2][1], eye.m[2][2]);
  return true;
}


// The static geometry between two points: every entity refused, the static
// leaves' own segment test.
bool static_line_blocked(const vector3d& from, const vector3d& to) {
  line_info line(from, to);
  return line.check_collision(
      local_collision::entfilter_reject_all(),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
}
bool static_line_clear(const vector3d& from, const vector3d& to) { return !static_line_blocked(from, to); }

}  // namespace

void install_ai_world_services() {
  ai_world_services answers = ai_world();
  // The civilians' medical emergencies ask the hospitals list.
  answers.hospital_near = hospital_list_near;
  answers.hospital_exists = hospital_list_exists;
  // Path graphs join the live world's registry as their packs load.
  answers.world_path_graphs = []() -> path_graph_ref* { return g_world != nullptr ? &g_world->path_graphs : nullptr; };
  answers.line_clear = static_line_clear;
  answers.carry_camera = carry_camera;
  // The wandering peds walk the population's navmesh.
  ped_navmesh_answers(answers);
  combat_state_world_answers(answers);
  // The roads, the signals, the sidewalks and the traffic ask the world's
  // regions, clock, missions and entities.
  road_world_answers(answers);
  // The traffic and the car module ask the vehicles and their occupants.
  road_vehicle_answers(answers);
  // The pathfinder asks the live world's region table.
  region_pathfinding_answers(answers);
  // The weapon module and the firing code ask the world's weapons.
  ai_weapons_world_answers(answers);
  ai_world.install(answers);
}

void manip_world_answers(interfaces_game_services& m) {
  // (The static world's line check is the sound's line_blocked.)
  // The weapons' collision pair list (it lives with the world's weapons).
  m.collision_pair_seen = [](uint32_t a, uint32_t b) { return collision_pair_find(a, b, nullptr); };
  m.collision_pair_note = collision_pair_add;
}

void sound_world_answers(interfaces_game_services& sound) {
  sound.line_blocked = static_line_blocked;
  // The floor a sound names: the loaded terrain type set, and the material
  // of the collision geometry an entity stands on.
  sound.terrain_name = terrain_type_name;
  sound.entity_terrain = entity_collision_terrain;
}

void remove_ai_world_services() {
  ai_world.reset();
}
