/*
 * Fills a world_game_services table with answers about the game, world, camera and missions, and
 * installs it as world_game. Calls come back through that table: a district change marks the
 * sidewalk candidates dirty and updates the tally, and mission district events go on to the
 * mission manager. Answers that depend on a global game, world or manager pointer test it on every
 * call, so they still give a result when that object is absent.
 */
#include "app/city_links/district_streaming_link.h"

#include <cstdio>

#include "ai/civilian/sidewalk_link.h"
#include "app/city_links/door_link.h"
#include "app/combat_links/damage_frame_link.h"
#include "app/city_links/ped_frame_link.h"
#include "app/city_links/zombie_crowd_link.h"
#include "app/game/game.h"
#include "app/story_links/trigger_characters_link.h"
#include "app/world_frame/world.h"
#include "hero/cameras/camera.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/stream_suspension.h"

namespace {

bool world_exists() { return g_game != nullptr && g_game->world_object != nullptr; }
bool session_ending() { return g_game != nullptr && g_game->session_ending; }
bool hero_placed() { return g_game != nullptr && g_game->hero_placed; }

bool camera_position(vector3d* out) {
  camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (c == nullptr) return false;
  c->get_abs_position(*out);
  return true;
}

bool print_changes = false;
// Removing the services does not clear the tally, so the counts run on across installs.
district_streaming_tally tally;

void district_changed(const region* r, bool loaded) {
  sidewalk_candidates_mark_dirty();  // the loaded regions' segments changed
  if (loaded) {
    ++tally.loads;
    // With loaded_now and most_loaded both 2, a load makes both 3. A later unload lowers only
    // loaded_now, so the peak stays.
    if (++tally.loaded_now > tally.most_loaded) tally.most_loaded = tally.loaded_now;
  } else {
    ++tally.unloads;
    // The count is unsigned: without the test, an unload at 0 would wrap it to 4294967295.
    if (tally.loaded_now > 0) --tally.loaded_now;
    // The anchor search remembers pieces of collision by address; a
    // district's pieces go with it.
    swing_anchor_forget_blockers();
  }
  if (!print_changes) return;
  printf("district %s: %s\n", loaded ? "loaded" : "unloaded", r->name.c_str());
  fflush(stdout);
}

// A district's script executable runs beside the missions while the
// district is loaded.
void mission_district_loaded(region* r, worldly_pack_slot* slot) {
  if (g_mission_manager != nullptr) g_mission_manager->side_script_loaded(r->name.c_str(), r, slot);
}

void mission_district_going(region* r, worldly_pack_slot* slot) {
  if (g_mission_manager != nullptr) g_mission_manager->side_script_unloaded(r, slot);
}

}  // namespace

void install_district_streaming_services() {
  world_game_services s = {};
  s.world_exists = world_exists;
  s.session_ending = session_ending;
  s.hero_placed = hero_placed;
  s.camera_position = camera_position;
  s.district_changed = district_changed;
  s.mission_district_loaded = mission_district_loaded;
  s.mission_district_going = mission_district_going;
  // Act 0 stands for no mission manager.
  s.current_act = []() -> uint32_t {
    return g_mission_manager != nullptr ? static_cast<uint32_t>(g_mission_manager->get_current_act()) : 0u;
  };
  s.regions_changed = [] {
    if (g_world != nullptr) g_world->regions_changed = 1;
  };
  // These add their answers to the same local table, so they run before install hands it over.
  door_answers(s);
  damage_job_answers(s);
  scripted_ped_answers(s);
  zombie_crowd_answers(s);
  trigger_character_answers(s);
  world_game.install(s);
}

void remove_district_streaming_services() {
  // The suspension state is reset while the game's answers are still installed.
  stream_suspension_reset();
  world_game.reset();
}

void district_streaming_print_changes(bool on) { print_changes = on; }

const district_streaming_tally& district_streaming_tally_get() { return tally; }
