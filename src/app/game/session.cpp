// The start of a game session and the placement of the hero when play
// begins.

#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "app/app.h"
#include "app/entity_links/effects_link.h"
#include "app/game/game.h"
#include "app/game/game_packs.h"
#include "app/city_links/orbiter_link.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "core/base/render_skip.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/interface/hero_shared_utilities.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/progression/meter_manager.h"
#include "hero/progression/progression_messages.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/static_world/region_graph.h"
#include "audio/game_sound.h"
#include "render/postprocess/post_process_resources.h"
#include "render/city/render_data/camera_render_data.h"
#include "resources/packs/partitions/resource_partition.h"
#include "script/registry/script_native_classes.h"
#include "script/script_manager.h"
#include "world/streaming/regions/district_info.h"
#include "world/streaming/regions/region.h"
#include "world/weapons/frame/weapon_frames.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "ui/hud/ui_character_info_table.h"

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
  if (g_mission_manager != nullptr) g_mission_manager->bind_game_vars();
  if (g_game != nullptr && g_game->world_object != nullptr) g_game->world_object->busy_teaching = m->find_var("busy_teaching");
  if (!m->has_executable("init_gv")) return;
  const uint32_t owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(resource_partition_first_slot(level_partition)));
  const resource_key keys[] = {resource_key(compute_string_hash("init_gv"), script_executable_type),
                               resource_key(compute_string_hash("init_sv"), script_executable_type)};
  for (const resource_key& key : keys) m->load_script_executable(key, script_load_setup, owner);
  for (const resource_key& key : keys) m->start_executable(key, 0, 0.0f, false);
  for (const resource_key& key : keys) m->unload_executable(key, false);
}

bool has_streaming_district(const world* w) {
  if (w == nullptr || w->regions == nullptr) return false;
  for (const region* r : w->regions->regions)
    if (r != nullptr && (r->flags & region_flag_streamable) != 0) return true;
  return false;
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
    // TODO(world): the box-trigger handler is reset here, but what the
    // handler keeps that the reset clears is not known.
    collision_proximity_reset();
    // The string and array table (and the natives) before any executable loads.
    script_vm_setup();
    script_link_create();
    // Without a level record select_level_layout has said so already.
    if (g->level != nullptr) partition_streamer_queue_request(level_partition, g->level_name.c_str());
    if (request_only) return;
  }

  partition_streamer_wait_until_settled(level_partition, nullptr);
  level_context_enter();
  g->world_session_started = true;
  world* w = g->world_object;
  // The level's districts, from its district graph in the level's pack.
  if (w != nullptr) w->create_region_tree(g->level_name.c_str());
  if (w != nullptr) w->director.reset();
  // The fixed named objects are asked of their classes once the registry
  // exists; nothing keeps the answers, compiled code resolves its own
  // constants when it links.
  resolve_session_named_objects();
  start_session_scripts();
  // The level's district info says which districts stream.
  if (w != nullptr) apply_level_district_info(w->regions, g->level_name.c_str());
  // TODO(render): the level data (type 7) with the flicker start.
  // The level's mission headers, from the world's mission executable in the
  // level's pack.
  if (g_mission_manager != nullptr)
    g_mission_manager->load_world_missions(g->level_name.c_str(), resource_partition_first_slot(level_partition));
  // The quest manager reads the quest list before the region spawn manager
  // sets up the level, so the givers' records are there for its selection.
  if (g_quest_manager != nullptr) g_quest_manager->init();
  // TODO(world): the spawn-data persistence and the quest giver status each
  // receive the level here, but what either does with it is not known, so
  // neither is told; TODO(render): the light flickers' session set-up.
  // The region spawn manager binds the level's neighbourhoods and starts
  // its region table over before any district of this session loads.
  if (g_region_spawn_manager != nullptr)
    g_region_spawn_manager->level_init(g->level_name.c_str(), resource_partition_first_slot(level_partition));
  // The vehicle models, then the level's road network and its traffic
  // lanes, over the regions just made; then the traffic pool starts over
  // them.
  vehicle_model_depot_session_start();
  load_road_network(g->level_name.c_str());
  build_traffic_lanes();
  traffic_start();
  if (w != nullptr && w->regions != nullptr) w->regions->start_streaming(place_hero_at_start);
  // TODO(script): the world's own script executable, loaded from the
  // level's first pack slot as the manager's main executable
  // (load_script_executable with script_load_main), once the world carries
  // the name of its script; then script_set_global_object with the main
  // executable's global object and instance once that executable has
  // started, and script_clear_global_object when the world is torn down.
  // TODO(render): the world's script state bound to the script manager,
  // and the rest of the world's set-up with the hero's start transform and
  // the name kept in the save-game storage.
  debug_cameras_create(w);
  // The upgrade store from the level's "global_upgrades", before the hero
  // that asks it.
  if (g_upgrade_manager != nullptr) g_upgrade_manager->load_global_upgrades(g->level_name.c_str());
  // The character table the health bars and target icons read, from the
  // level's "global_ui_char_info", once the upgrades and the UI root exist.
  if (g_ui_character_info_table != nullptr) g_ui_character_info_table->load();
  // The hero states report their moves from the hero's first frame on.
  combo_move_tracker_start();
  // The progression messages start over with the world's "global" list.
  if (g_progression_message_tracker != nullptr) g_progression_message_tracker->load();
  world_start_hero(w, g->hero_character, 0);
  // Both suits' meter behaviour sets, the worn suit's on the meters.
  {
    const player_interface* player = w != nullptr && w->hero != nullptr ? player_interface_of(w->hero) : nullptr;
    hero_meters_level_start(player != nullptr && player->is_in_black_mode());
  }
  // Districts stream around the hero: a level with no district that
  // streams, or a session without a hero, loads none, so no district-loaded
  // hook would ever place the hero and the world load would wait for ever.
  // The placement runs now, after the hero's creation.
  if (!g->hero_placed && !has_streaming_district(w)) {
    debug_printf("start_game_session: the level %s has no districts that stream; the hero is placed at once\n",
                 g->level_name.c_str());
    place_hero_at_start();
  } else if (!g->hero_placed && w != nullptr && w->hero == nullptr) {
    debug_printf("start_game_session: the level %s made no hero (no \"HERO\" template); no district streams "
                 "around it and play starts at once\n",
                 g->level_name.c_str());
    place_hero_at_start();
  }
  if (g->quit_requested) return;

  g->chase_camera = w != nullptr ? w->camera_object : nullptr;
  g->current_camera = g->chase_camera;
  if (g->current_camera != nullptr) {
    // A game camera starts with at least one blend step.
    if (g->current_camera->is_game_camera()) g->current_camera->raise_dirty(1);
    // TODO(render): the world's visibility set up for the camera.
  }

  sound_start_session();
  post_process_build();
  g->load_timer.restart();
  orbiter_world_start(w);
  grenade_session_start();
  create_world_entity(w);
  world_started = true;
}

namespace {

// Where the hero starts: the start region's reference point, else the
// "HERO_START" marker when the game asks for it, else the saved position;
// always upright.
void hero_start_transform(game* g, matrix4x4& start) {
  world* w = g->world_object;
  start.set_identity();
  bool found = false;
  if (!start_region_name.empty() && w != nullptr && w->regions != nullptr) {
    if (region* r = region_table_find(w->regions, compute_string_hash(start_region_name.c_str()))) {
      start.m[3][0] = r->reference_point.x;
      start.m[3][1] = r->reference_point.y;
      start.m[3][2] = r->reference_point.z;
      found = true;
    }
  }
  if (!found && g->start_at_hero_start) {
    uint32_t id = compute_string_hash("HERO_START");
    entity_base* marker = find_entity_any_flavor(&id);
    if (marker != nullptr && marker->world_po != nullptr) {
      matrix4x4_copy(start, *marker->world_po);
      found = true;
    } else {
      // A level without its start marker still starts: where the hero was
      // saved, which is the origin for a new game.
      debug_printf("place_hero_at_start: the level has no HERO_START marker; the hero starts at (%g, %g, %g)\n",
                   g->saved_hero_position.x, g->saved_hero_position.y, g->saved_hero_position.z);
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
}

}  // namespace

void place_hero_at_start() {
  game* g = g_game;
  if (g == nullptr) return;
  world* w = g->world_object;
  matrix4x4 start;
  hero_start_transform(g, start);
  entity* target = nullptr;
  if (w != nullptr) target = w->hero != nullptr ? w->hero : w->fallback_entity;
  if (target != nullptr) target->set_rel_po(start);
  // The start district's collision is in by now: the hero stands on it.
  if (w != nullptr && w->hero != nullptr) world_hero_place_on_floor(w->hero);
  // The hero camera starts on the placed hero: one frame in the free static
  // mode 2 above and 2 behind him, then its mode resets its view once.
  camera* view = w != nullptr ? w->hero_camera : nullptr;
  if (view != nullptr && view->is_quellan_camera() && target != nullptr && target->world_po != nullptr) {
    auto* hero_camera = static_cast<quellan_camera*>(view);
    const matrix4x4& po = *target->world_po;
    hero_camera->switch_to_mode(camera_mode_id_freestatic);
    hero_camera->set_freestatic_position(po.m[3][0] - 2.0f * po.m[2][0], po.m[3][1] + 2.0f - 2.0f * po.m[2][1],
                                         po.m[3][2] - 2.0f * po.m[2][2]);
    hero_camera->set_autocorrect(1);
  }
  g->hero_placed = true;
}

void game::swap_hero_costume(const char* character, bool keep_place) {
  world* w = world_object;
  if (w == nullptr || character == nullptr || character[0] == '\0') {
    debug_printf("swap_hero_costume: no world or no character name; the hero stays as he is\n");
    return;
  }
  matrix4x4 at;
  if (keep_place && w->hero != nullptr && w->hero->world_po != nullptr)
    matrix4x4_copy(at, *w->hero->world_po);
  else
    hero_start_transform(this, at);
  world_remove_hero(w, true);
  world_start_hero(w, mString(character), 0);
  if (w->hero != nullptr) w->hero->set_rel_po(at);
}

void hero_apply_freeze(entity* hero, bool freeze) {
  if (hero == nullptr) return;
  // Bit 14 of the second flag word: the hero's controls are frozen.
  entity_set_invulnerable(hero, freeze);
  if (freeze)
    hero->suspend(0);
  else
    hero->unsuspend(0);
  generic_interface* player = entity_get_interface(hero, interface_type_player);
  if (player != nullptr) player_interface_set_controls_enabled(player, !freeze);
  if (ai_core* core = ai_core_of(hero)) {
    if (freeze)
      core->push_ai_disable();
    else
      core->pop_ai_disable();
  }
}

void game::set_hero_frozen(bool freeze) {
  entity* hero = world_object != nullptr ? world_object->hero : nullptr;
  if (world_object != nullptr && hero == nullptr) return;
  const int32_t before = hero_freeze_count;
  hero_freeze_count += freeze ? 1 : -1;
  if (hero_freeze_count < 0) hero_freeze_count = 0;
  // Only the change across 0 acts: the first freeze, the last release.
  const bool acts = freeze ? before == 0 && hero_freeze_count == 1 : before == 1 && hero_freeze_count == 0;
  if (acts) hero_apply_freeze(hero, freeze);
}

void game::set_animated_camera_enabled(bool enable, uint32_t name_hash, float blend_time) {
  set_animated_camera_enabled(enable, 0, name_hash, blend_time, false);
}

void game::set_animated_camera_enabled(bool enable, uint32_t source_handle, uint32_t name_hash, float blend_time,
                                       bool collide) {
  world* w = world_object;
  if (w == nullptr || animated_camera_suppressed || w->director.animated_enabled == enable) return;
  const uint32_t follow = enable && w->hero != nullptr ? w->hero->handle : 0;
  // TODO(render): the director's blend controller carries the switch over
  // the blend time; until it exists the switch is at once.
  w->debug_cameras.set_animated_camera(w->director, enable, blend_time, follow, source_handle, name_hash, collide);
  camera* animated = w->director.animated_camera;
  if (enable) {
    // TODO(hero): the animated and the current camera linked to each other;
    // a camera keeps no link to another camera yet.
    return;
  }
  if (animated != nullptr) {
    animated->set_held(false);
    // TODO(hero): the world camera and the animated camera linked to each
    // other, once a camera keeps such a link.
  }
}
