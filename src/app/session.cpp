// The start of a game session and the placement of the hero when play
// begins.

#include "app/app.h"
#include "app/game.h"
#include "app/game_packs.h"
#include "world/streaming/region.h"
#include "app/world.h"
#include "core/base/render_skip.h"
#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_id.h"
#include "audio/game_sound.h"
#include "render/world/camera_render_data.h"
#include "resources/packs/resource_partition.h"
#include "script/registry/script_native_classes.h"
#include "script/script_manager.h"
#include "world/weapons/weapon_frames.h"

bool world_started = false;
mString start_region_name;

namespace {

// Frames hidden while a session starts.
constexpr int32_t session_start_hidden_frames = 10;

// The master variable files; then, when the level has them, the variable
// set-up executables, loaded from the level's first pack, each run once at
// time 0 and unloaded again without destructors.
void start_session_scripts() {
  script_manager* m = g_script_manager;
  if (m == nullptr) return;
  m->load_master_var_files();
  // TODO(world): the mission manager binds its game variables here.
  if (g_game != nullptr && g_game->world_object != nullptr) g_game->world_object->busy_teaching = m->find_var("busy_teaching");
  if (!m->has_executable("init_gv")) return;
  const uint32_t owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(resource_partition_first_slot(level_partition)));
  const resource_key keys[] = {resource_key(compute_string_hash("init_gv"), script_executable_type),
                               resource_key(compute_string_hash("init_sv"), script_executable_type)};
  for (const resource_key& key : keys) m->load_script_executable(key, script_load_setup, owner);
  for (const resource_key& key : keys) m->start_executable(key, 0, 0.0f, false);
  for (const resource_key& key : keys) m->unload_executable(key, false);
}

uint32_t resolve_in_class(uint32_t class_index, const char* name) {
  script_library_class* library_class = script_class_slot(class_index);
  return library_class != nullptr ? library_class->resolve_constant(mString(name)) : 0;
}

}  // namespace

session_named_objects resolve_session_named_objects() {
  session_named_objects named;
  named.tavik_cam = resolve_in_class(script_class_entity, "TAVIK_CAM");
  named.hero_start = resolve_in_class(script_class_entity, "HERO_START");
  named.animated_cam = resolve_in_class(script_class_entity, "ANIMATED_CAM");
  named.controller_1 = resolve_in_class(script_class_script_controller, "CONTROLLER_1");
  return named;
}

void start_game_session(bool request_only, bool already_requested) {
  game* g = g_game;
  if (g == nullptr) return;
  stub_call("start_game_session", std::string(request_only ? "1 " : "0 ") + (already_requested ? "1" : "0"));
  if (!already_requested) {
    g->session_timer.restart();
    g->session_bytes[0] = false;
    g->session_bytes[1] = false;
    g->paused = false;
    g->paused_by_dilation = false;
    g->play_time = 0.0f;
    blank_frames();
    render_skip_frames_add(session_start_hidden_frames);
    for (float& f : g->session_floats) f = 0.0f;
    // TODO(world): the box-trigger handler's reset; TODO(physics): the
    // collision proximity statics' reset.
    // The string and array table (and the natives) before any executable loads.
    script_vm_setup();
    script_link_create();
    // Without a level record select_level_layout has said so already.
    if (g->level != nullptr) partition_streamer_queue_request(level_partition, g->level_name.c_str());
    if (request_only) return;
  }

  partition_streamer_wait_until_settled(level_partition, nullptr);
  level_context_enter();
  if (g->world_object != nullptr) g->world_object->director.reset();
  // The fixed named objects are asked of their classes once the registry
  // exists; nothing keeps the answers, compiled code resolves its own
  // constants when it links.
  resolve_session_named_objects();
  start_session_scripts();
  // TODO(render): the level's district information and its level data
  // (type 7) with the flicker start.
  // TODO(world): the level handed to the mission manager, the quest manager,
  // the spawn-data persistence, the quest giver status and the region spawn
  // manager; the "vehicles" resource, the light flickers, the vehicle
  // placement and the road graph.
  world* w = g->world_object;
  // Without a region table nothing streams, and the hero is placed at once.
  if (w != nullptr && w->regions != nullptr)
    w->regions->start_streaming(place_hero_at_start);
  else
    place_hero_at_start();
  // TODO(script): the world's own script executable, loaded from the
  // level's first pack slot as the manager's main executable
  // (load_script_executable with script_load_main), once the world carries
  // the name of its script; then script_set_global_object with the main
  // executable's global object and instance once that executable has
  // started, and script_clear_global_object when the world is torn down.
  // TODO(render): the world's script state bound to the script manager and
  // the world's set-up with the hero's start transform and the name kept in
  // the save-game storage.
  if (g->quit_requested) return;

  g->chase_camera = w != nullptr ? w->camera_object : nullptr;
  g->current_camera = g->chase_camera;
  // TODO(hero): a game camera whose mode is below 1 is raised to 1;
  // TODO(render): the world's visibility for the camera.

  sound_start_session();
  g->load_timer.restart();
  // TODO(entity): the interfaces' static pool of 200 entries.
  grenade_session_start();
  world_started = true;
}

void place_hero_at_start() {
  game* g = g_game;
  if (g == nullptr) return;
  world* w = g->world_object;
  matrix4x4 start;
  start.set_identity();
  bool found = false;
  // TODO(resources): the start region's reference point when the region
  // table knows a region of that name.
  if (!found && g->start_at_hero_start) {
    uint32_t id = compute_string_hash("HERO_START");
    entity_base* marker = find_entity(&id, 28);
    if (marker != nullptr && marker->world_po != nullptr) {
      matrix4x4_copy(start, *marker->world_po);
      found = true;
    }
  }
  if (!found) {
    start.m[3][0] = g->saved_hero_position.x;
    start.m[3][1] = g->saved_hero_position.y;
    start.m[3][2] = g->saved_hero_position.z;
  }
  // Placed upright: a tilted up axis keeps only the position.
  if (start.m[1][0] != 0.0f || start.m[1][1] != 1.0f || start.m[1][2] != 0.0f) {
    vector3d position(start.m[3][0], start.m[3][1], start.m[3][2]);
    matrix4x4_translation(start, position);
  }
  entity* target = nullptr;
  if (w != nullptr) target = w->hero != nullptr ? w->hero : w->fallback_entity;
  if (target != nullptr) target->set_rel_po(start);
  g->hero_placed = true;
}
