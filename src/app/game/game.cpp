#include "app/game/game.h"

#include <new>

#include "ai/locomotion/walking/ai_avoidance.h"
#include "entity/model/services/game_state.h"
#include "render/city/far_away_list.h"
#include "app/app.h"
#include "app/entity_links/effects_link.h"
#include "core/base/start_steps.h"

#include <algorithm>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/traffic.h"
#include "audio/game_sound.h"
#include "audio/sounds/sound_ambience.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/combo_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/entity_sound_velocity.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "interfaces/standing_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "common/call_log.h"
#include "app/hero_links/frame/camera_game_link.h"
#include "app/hero_links/frame/hero_frame_link.h"
#include "app/city_links/polytube_link.h"
#include "app/city_links/vehicle_link.h"
#include "app/entity_links/variant_link.h"
#include "app/entity_links/drawing/entity_draw_link.h"
#include "anim/als/machine/als_event_raise.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "app/entity_links/drawing/world_interface_link.h"
#include "app/entity_links/scene_entity_link.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "app/game/start_up_failures.h"
#include "app/wide_text.h"
#include "app/game/game_packs.h"
#include "app/game/game_render.h"
#include "app/entity_links/drawing/fakir_link.h"
#include "app/city_links/district_streaming_link.h"
#include "app/city_links/ped_frame_link.h"
#include "app/city_links/road_network_link.h"
#include "app/pending_services.h"
#include "world/streaming/content_extension_manager.h"
#include "world/streaming/regions/region.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "app/combat_links/damage_frame_link.h"
#include "app/hero_links/progression/reward_link.h"
#include "app/city_links/orbiter_link.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "core/saves/storage.h"
#include "core/services/message_box_manager.h"
#include "core/services/online.h"
#include "core/services/profile.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/frame/moved_entity_list.h"
#include "interfaces/player/player_interface.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/kinds/fakir.h"
#include "interfaces/effects/ise_effect_services.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "entity/events/event_registry.h"
#include "entity/model/services/entity_frame_steps.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/camera_switch.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/default_controls.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/rumble_request_table.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision_frame.h"
#include "render/postprocess/post_process_resources.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/render_setup.h"
#include "render/trees/tree_manager.h"
#include "render/materials/material_animation_context.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/text/localized_string_table.h"
#include "natives/actors/ai/ai_natives.h"
#include "natives/presentation_natives.h"
#include "natives/globals/global_value_natives.h"
#include "natives/player/camera_natives.h"
#include "natives/player/hero_natives.h"
#include "natives/missions/script/game_natives.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/missions/script/script_control_watchers.h"
#include "natives/missions/script/script_controller_natives.h"
#include "natives/natives_game.h"
#include "script/hooks/script_vm_hooks.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "ui/movies/movie_manager.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/objects/advertising_client.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/missions/achievement_tracker.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/summon_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "world/support/anchor_markers.h"
#include "world/streaming/stream_suspension.h"
#include "app/world_frame/script_world_objects.h"

game* g_game = nullptr;

float frame_time_ring[frame_time_ring_size] = {0.033f, 0.033f, 0.033f, 0.033f, 0.033f, 0.033f, 0.033f, 0.033f,
                                                0.033f, 0.033f, 0.033f, 0.033f, 0.033f, 0.033f, 0.033f};
int32_t frame_time_ring_index = 0;

mString world_name_buffer;

namespace {

// The world the game starts with when the front end has chosen none.
const char* const default_world_name = "rovuvura";

// What the entity model asks of the game world.
bool world_exists() { return g_world != nullptr; }
bool pack_building_mode() { return pack_mode; }

// The resource type of entity templates ("entity", ".ENT").
constexpr uint32_t entity_template_type = 92;

// The template of that name in the current context's pack or its
// fall-backs. The creation unmashes the whole image, so the entry's raw
// bytes (header included) go back, not the object inside them, with the
// slot whose pack holds them: the clone resolves its resources there.
bool find_entity_template(uint32_t name_hash, uint8_t** image, uint32_t* size, void** pack_slot) {
  recursive_lock_guard guard(&resource_system_lock);
  resource_pack_slot* top = resource_context_current();
  pack_directory* d = top != nullptr ? top->directory : nullptr;
  resource_entry* entry = nullptr;
  resource_pack_slot* where = nullptr;
  if (d == nullptr || !d->find_entry(resource_key(name_hash, entity_template_type), nullptr, &where, &entry) ||
      entry->data == nullptr)
    return false;
  *image = entry->data;
  *size = entry->size;
  *pack_slot = where;
  return true;
}

void push_template_context(void* pack_slot) { resource_context_push(static_cast<resource_pack_slot*>(pack_slot)); }
void pop_template_context() { resource_context_pop(); }

void install_entity_world_services() {
  entity_world_services services{};
  services.world_exists = world_exists;
  // An entity past the far clip goes to the far-away list.
  services.queue_entity_handle = [](uint32_t handle, bool force) { world_queue_entity_handle(handle, force); };
  services.pack_building_mode = pack_building_mode;
  services.find_entity_template = find_entity_template;
  services.resource_context_push = push_template_context;
  services.resource_context_pop = pop_template_context;
  services.dynamic_collision_insert = entity_grid_file_hook;  // the queries' entity grid
  services.dynamic_collision_remove = entity_grid_unfile_hook;
  // A fakir's view tests.
  fakir_view_answers(services);
  entity_world.install(services);
}

// The hero's player interface, or null (no world, no hero, no interface).
generic_interface* hero_player_interface(world* w) {
  if (w == nullptr || w->hero == nullptr) return nullptr;
  return entity_get_interface(w->hero, interface_type_player);
}

// The save storage the game asks for: four slots of at most 20000 bytes.
constexpr uint32_t save_slot_count = 4;
constexpr uint32_t max_save_payload = 20000;

// The message boxes' texts start at this position of the game's text table.
constexpr int32_t first_message_box_text = 601;

// What the natives ask of the game, all of it answered here: the world
// clock (a game without a world has no dilation: rate and dilation 1,
// setting changes nothing), the hero, the cameras, the presentation switches
// and the option settings.
void install_natives_clock() {
  natives_game_services s{};
  s.dilated_rate = game_time_scale;
  s.global_dilation = [] { return g_world != nullptr ? g_world->clock.dilation : 1.0f; };
  s.set_global_time_dilation = [](float value) {
    if (g_world != nullptr) set_global_time_dilation(&g_world->clock, value);
  };
  s.hero_core = [] { return g_world != nullptr ? ai_core_of(g_world->hero) : nullptr; };
  s.loading_screen_showing = [] {
    const UIFrontEnd* ui = fe_ui_root();
    return ui != nullptr && ui->IsBlackscreen();
  };
  // The script controller rests while the zoom map covers the world (unless
  // a script brought the map up) and while the game is paused other than by
  // a time dilation.
  s.zoom_map_up = [] { return ui_zoom_map_is_open(); };
  s.zoom_map_brought_up = [] { return ui_zoom_map_brought_up(); };
  s.the_game = []() -> game* { return g_game; };
  s.debug_camera = []() -> camera* { return g_world != nullptr ? g_world->debug_cameras.tavik : nullptr; };
  s.animated_camera = []() -> camera* {
    return g_world != nullptr ? g_world->debug_cameras.animated : nullptr;
  };
  s.enable_animated_camera = [] {
    if (g_game != nullptr) g_game->set_animated_camera_enabled(true, 0, 0, 0.0f, true);
  };
  s.animated_camera_inhibit = []() -> bool* {
    return g_game != nullptr ? &g_game->animated_camera_suppressed : nullptr;
  };
  s.set_hero_frozen = [](bool freeze) {
    if (g_game != nullptr) g_game->set_hero_frozen(freeze);
  };
  s.blur_amount = []() -> float* { return g_app != nullptr ? &g_app->blur_amount : nullptr; };
  s.interface_disabled = []() -> uint8_t* {
    return g_app != nullptr ? &g_app->interface_disabled : nullptr;
  };
  s.pause_disabled = []() -> uint8_t* { return g_app != nullptr ? &g_app->pause_disabled : nullptr; };
  s.quellsense_flag = [] { return g_ui_quellsense_flag != 0; };
  // The globals read the game's cameras, clocks and the player's option
  // settings (kept by the save-game storage); the clock holds while the
  // dilation has paused the game.
  s.game_camera = []() -> entity_base* { return game::get_camera(g_world); };
  s.tavik_camera_enabled = [] { return is_tavik_camera_enabled(g_game); };
  s.animated_camera_enabled = [] { return is_animated_camera_enabled(g_game); };
  s.time_increment = [] {
    return g_world != nullptr && g_world->clock.last_frame_time >= 0.0f ? g_world->clock.last_frame_time : 0.0f;
  };
  s.clock_held = [] { return g_game != nullptr && g_game_state.paused_by_dilation; };
  s.play_timer = [] { return g_game != nullptr ? g_game->play_time : 0.0f; };
  s.option_settings = [](natives_option_settings* out) {
    if (g_game == nullptr || g_game->storage == nullptr) return false;
    out->vibration = *g_game->storage->vibration_setting();
    out->camera_ud_inverted = *g_game->storage->camera_ud_setting();
    out->camera_lr_inverted = *g_game->storage->camera_lr_setting();
    return true;
  };
  s.stop_vibration = [] {
    if (g_input_mgr != nullptr && g_input_mgr->rumble != nullptr) g_input_mgr->rumble->clear();
  };
  // The world objects scripts make, and the hero's costume swap.
  script_world_object_answers(s);
  natives_game.install(s);
  // The process-wide hero target names the hero of the moment it is made.
  ai_set_hero_handle_source([]() -> uint32_t {
    return g_world != nullptr && g_world->hero != nullptr ? g_world->hero->handle : 0;
  });
}

void remove_natives_clock() { natives_game.reset(); }

}  // namespace

std::vector<soap::message_box_definition> message_box_definitions(const localized_string_table* strings) {
  std::vector<soap::message_box_definition> definitions(soap::message_box_count);
  int32_t index = first_message_box_text;
  auto next = [&]() {
    const char* text = strings != nullptr ? strings->get_string_by_index(index) : "";
    ++index;
    return text;
  };
  for (size_t k = 0; k < definitions.size(); ++k) {
    soap::message_box_definition& d = definitions[k];
    memset(&d, 0, sizeof(d));
    copy_text(d.title, next());
    copy_text(d.text, next());
    copy_text(d.buttons[0], next());
    if (k != 6) copy_text(d.buttons[1], next());
  }
  return definitions;
}

namespace {

// The game whose steps are running: set from its making until it is
// published, and again from the start of its tear-down until it goes.
game* starting_game = nullptr;

// The game object, made once every library has started. Its steps run on
// the game before it is published (g_game stays null while they start, and
// still names it while they stop).
bool create_game_object() {
  // The first tick's frame time counts from here, not from the app's
  // making before the libraries.
  g_app->frame_timer.restart();
  starting_game = new (std::nothrow) game();
  return starting_game != nullptr;
}
void delete_game_object() {
  delete starting_game;
  starting_game = nullptr;
  g_app->game_object = nullptr;
  g_game = nullptr;
}

// The game's steps have run: the app and the process see the game. Its
// tear-down begins with the avoidance jobs done, before any step stops.
void publish_game() {
  g_app->game_object = starting_game;
  g_game = starting_game;
  starting_game = nullptr;
}
void begin_game_tear_down() {
  ai_avoidance_wait_jobs_once(0, 0);
  platform::call_log_record("engine", "game::~game");
  starting_game = g_game;
}

// What the process ends with is this game's: the record of its start-up
// failures, and of the resources its packs refuse, begins empty.
void clear_start_records() {
  start_up_failures_clear();
  resource_refusals_clear();
}

void reset_game_fields() {
  world_name_buffer = default_world_name;
  starting_game->flow_stack.clear();
  starting_game->reset_flow_fields();
}

void create_world() {
  starting_game->world_object = new world();
  g_world = starting_game->world_object;
}
void delete_world() {
  delete starting_game->world_object;
  starting_game->world_object = nullptr;
  g_world = nullptr;
  if (!pack_mode) player_interface_statics_release();
}

void remove_entity_world_services() {
  entity_world.reset();
  remove_region_entity_services();
  // The world's end has always taken the streaming's limbo answers back too
  // (a later game in the process plays with the defaults).
  stream_suspension_take_back_answers();
}

void create_storage() { starting_game->storage = new game_data(); }
void delete_storage_and_flow() {
  delete starting_game->storage;
  starting_game->storage = nullptr;
  starting_game->flow_stack.clear();
}

void start_game_flow() {
  // The start screen binds the player's pad as start is pressed; the pad
  // set is bound here too, so play begun without that screen has a pad.
  set_default_control_bindings();
  game_flow_reset_process_state();
  game_flow_push(starting_game, "main");
  game_flow_push(starting_game, "start");
}

// The run's end, before anything the game made goes: the flow's last
// steps, the session, the trees, the front end, and the packs.
void end_game_run() {
  game_flow_run_ends(starting_game);
  if (!pack_mode) {
    starting_game->end_session();
    player_interface_statics_release();
  }
  tree_layer_end_session();
  fe_manager_shutdown();
  // A game that goes before any world load still holds the boot load's
  // context and locks.
  boot_load_context_leave();
  pack_partition_empty(1);
  pack_partition_empty(2);
  pack_partition_empty(0);
  // The pool of region scratch allocators (the proximity stacks) goes with
  // the world, once its regions have given theirs back.
}

// The game's start-up in order; shut-down stops the steps backwards.
// Its shut-down has an order of its own (the script controller last, the
// storage just before it, the entity services after the world), so those
// undo steps stand where the reverse order reaches them.
const start_step game_script_steps[] = {
    checked_step<create_game_object, delete_game_object>("game object"),
    // No undo: the records of this game's start stay for the process's end.
    start_only<clear_start_records>("start records"),
    // No undo: fields set afresh for each game (also collision statics below).
    start_only<reset_game_fields>("game fields"),
    start_only<collision_statics_reset>("collision statics"),
    // No undo: the script manager lives for the process (it is made once).
    start_only<script_manager_create>("script manager"),
    // Halves of "script controller" and "storage" below: these go last.
    stop_only<script_controller_destroy>("script controller"),
    stop_only<delete_storage_and_flow>("storage"),
    step<install_script_vm_hooks, remove_script_vm_hooks>("script machine hooks"),
};
// Then the natives' list (natives/missions/script/game_natives.cpp), before
// any session registers the library, so its slots are made with those
// bodies from the first session on; then the rest of the game.
const start_step game_steps[] = {
    step<install_natives_clock, remove_natives_clock>("natives clock"),
    // Its destroy stands in the game script list: the controller goes last.
    start_only<script_controller_create>("script controller"),
    // No undo: statics set afresh for each game.
    start_only<entity_statics_reset>("entity statics"),
    // Halves of the two installs after the world: these go after the world.
    stop_only<game_packs_remove_services>("game pack services"),
    stop_only<remove_entity_world_services>("entity world services"),
    step<create_world, delete_world>("world"),
    // Removed at its half before "world", so after the world is gone.
    start_only<install_entity_world_services>("entity world services"),
    start_only<game_packs_install_services>("game pack services"),
    // The anchor collections take their markers from this pool from the
    // first district on; the pooled markers go through the world while it
    // still exists.
    step<anchor_pool_create, anchor_pool_destroy>("anchor pool"),
    // Its delete (with the flow) stands in the game script list, near the end.
    start_only<create_storage>("storage"),
    // No undo of its own: the flow stack goes with the storage's delete.
    start_only<start_game_flow>("game flow"),
    // No undo: statics set afresh for each game.
    start_only<render_statics_reset>("render statics"),
    // No start: the run's end (flow, session, front end, packs) undoes the play.
    stop_only<end_game_run>("run end"),
    step<publish_game, begin_game_tear_down>("game published"),
};
}  // namespace

const start_list game_script_start = make_start_list("game script", game_script_steps);
const start_list game_start = make_start_list("game", game_steps);

game::game()
    : name("m0_arena"),
      hero_character("ch_quellan"),
      load_phase(0),
      load_wait_mode(false),
      quit_requested(false),
      restart_requested(false),
      world_running(false),
      frame_step_once(false),
      frame_step_mode(false),
      paused(g_game_state.paused),
      paused_by_dilation(g_game_state.paused_by_dilation),
      session_ending(false),
      world_frozen(false),
      hero_freeze_count(0),
      world_object(nullptr),
      station_entity(nullptr),
      chase_camera(nullptr),
      animated_camera_suppressed(false),
      debug_messages(nullptr),
      play_time(0.0f),
      strings(nullptr),
      station_last_position(0.0f, 0.0f, 0.0f),
      frame_count(0),
      last_tick_seconds(0.0f),
      present_seconds(0.0f),
      spare_timing_seconds(0.0f),
      last_frame_dt(0.0f),
      storage(nullptr),
      hero_placed(false),
      start_at_hero_start(false),
      saved_hero_position(0.0f, 0.0f, 0.0f),
      level(nullptr),
      level_data(nullptr),
      session_floats{0.0f, 0.0f, 0.0f},
      session_bytes{false, false} {
  paused = false;
  paused_by_dilation = false;
  current_camera = nullptr;
  platform::call_log_record("engine", "game::game");
}

game::~game() {
  // With the game gone the record answers as no game would.
  g_game_state = game_state_record{};
}

// ---- the game frame ----

void game::frame_advance(float dt) {
  last_frame_dt = dt;
  // A change of mission is under way: the population and the upgrades wait
  // for it, unless a save holds the change back.
  bool mission_changing = g_mission_manager != nullptr && g_mission_manager->is_between_missions() &&
                          g_mission_manager->game_vars_reset != 0 && !storage_request_is_pending(storage);
  ++frame_count;

  frame_time_ring[frame_time_ring_index] = dt;
  frame_time_ring_index = (frame_time_ring_index + 1) % frame_time_ring_size;
  // Summed afresh every frame in ring order, so no error accumulates.
  float sum = 0.0f;
  for (float t : frame_time_ring) sum += t;
  float smooth_dt = static_cast<float>(static_cast<double>(sum) / 15.0);

  if (g_region_spawn_manager != nullptr && world_running && !mission_changing) {
    g_region_spawn_manager->frame_advance(smooth_dt);
  }
  frame_step(smooth_dt);
  if (!mission_changing && g_upgrade_manager != nullptr) g_upgrade_manager->frame(dt);
  if (world_running) play_time = static_cast<float>(static_cast<double>(play_time) + dt);
}

// What the sound job reads of the camera and the hero, copied here on the
// main thread: the job runs while the world frame moves them and records
// more moved entities.
sound_frame_inputs game::sound_frame_snapshot() {
  sound_frame_inputs in;
  if (current_camera != nullptr && current_camera->world_po != nullptr) {
    const matrix4x4& po = *current_camera->world_po;
    in.have_camera = true;
    in.camera_position = vector3d(po.m[3][0], po.m[3][1], po.m[3][2]);
    in.camera_z = vector3d(po.m[2][0], po.m[2][1], po.m[2][2]);
    in.camera_y = vector3d(po.m[1][0], po.m[1][1], po.m[1][2]);
    in.camera_fov_degrees = current_camera->get_fov();
  }
  if (g_world != nullptr && g_world->hero != nullptr) {
    in.have_hero = true;
    // The web shot sounds start at the player interface's position of the
    // hero at the end of its last frame; a hero without a player interface
    // (a test world, a stand-in) sends his own position.
    generic_interface* player = hero_player_interface(g_world);
    if (player != nullptr && player->is_a(player_interface::mash_class_hash))
      in.hero_reference = static_cast<player_interface*>(player)->last_position;
    else
      g_world->hero->get_abs_position(in.hero_reference);
    // The wind sounds: his tilt, his footing and his speed.
    entity* hero = g_world->hero;
    in.hero_wind.hero = hero->handle;
    if (player != nullptr && player->is_a(player_interface::mash_class_hash)) {
      auto* p = static_cast<player_interface*>(player);
      in.hero_wind.have_player = true;
      in.hero_wind.upright = hero->world_po == nullptr || hero->world_po->m[1][1] > 0.7f;
      const standing_interface* standing = find_standing_interface(hero);
      in.hero_wind.grounded =
          (standing != nullptr && standing->is_standing()) || p->get_state_id() == hero_state_crawl;
      // His sound velocity: the physical interface's while physics or a
      // ragdoll moves him, else the player interface's.
      in.hero_wind.velocity = sound_get_entity_velocity(hero);
      // The music: his fight, when he has the interfaces that tell it.
      const damage_interface* damage = damage_interface_of(hero);
      const combo_interface* combo = combo_interface_of(hero);
      if (damage != nullptr && combo != nullptr) {
        in.music.have = true;
        in.music.combo_counter = static_cast<float>(combo->hit_count);
        const int32_t most = damage->hit_points.maximum;
        in.music.health_fraction = most > 0 ? static_cast<float>(damage->hit_points.current) / most : 0.0f;
        // TODO(ai): the hero's combat target module's count of targets; which
        // of its lists (attackers, hostiles) that count is read from is not
        // settled, so none is fed.
        in.music.combat_targets = 0.0f;
      }
    }
  }
  if (g_mission_manager != nullptr) {
    in.act = g_mission_manager->get_current_act();
    in.hour = static_cast<int32_t>(g_mission_manager->get_hour() % 24);
  }
  // The entities moved since the world frame last emptied the list; the
  // world frame records more while the job runs.
  in.moved_count = moved_entity_list_count();
  std::copy(moved_entity_list, moved_entity_list + in.moved_count, in.moved);
  // And what their sound interfaces read of them: the job's placement,
  // distance and floor take these, never the entities the world frame is
  // moving meanwhile.
  sound_interface_moved_entities_inputs(in.moved, in.moved_count, in.emitters);
  return in;
}

// The ambience's box pick at the hero (the camera while a cut scene plays),
// over the districts whose bounds hold the point; on the main thread once
// the previous sound job has been waited for.
void game::stream_region_audio() {
  if (g_world == nullptr || g_world->hero == nullptr) return;
  region_table* table = world_region_table();
  if (table == nullptr) return;
  vector3d point;
  g_world->hero->get_abs_position(point);
  if (g_game_state.cut_scene_playing && current_camera != nullptr &&
      current_camera->world_po != nullptr) {
    const matrix4x4& po = *current_camera->world_po;
    point = vector3d(po.m[3][0], po.m[3][1], po.m[3][2]);
  }
  static std::vector<region*> found;
  table->collect_districts_at_point(point, found);
  audio_box_region regions[16];
  uint32_t count = 0;
  for (region* r : found) {
    if (count == 16) break;
    region_bounds_index bounds;
    region_bounds_and_index(bounds, r);
    regions[count++] = {bounds.min, bounds.max, r->is_loaded(), static_cast<const region_audio_box_set*>(r->audio_boxes)};
  }
  sound_stream_region_audio(point, regions, count,
                            g_mission_manager != nullptr ? g_mission_manager->get_current_act() : -1);
}

void game::frame_step(float dt) {
  camera_switched_this_frame = false;
  if (g_input_mgr != nullptr) g_input_mgr->update_devices();
  render_data_set_update_mode(is_scene_anim_active() ? render_data_caller_world_frame : render_data_caller_game_frame);
  if (current_camera != nullptr) camera_render_data_update(render_data_caller_game_frame, current_camera);
  script_control_watchers_frame(dt);
  stream_act_sound_banks(dt);
  game_sound_wait_job(dt);
  stream_region_audio();
  game_sound_submit_job(sound_frame_snapshot());
  if (g_input_mgr != nullptr) g_input_mgr->update_feedback(dt);
  if (g_mission_manager != nullptr) g_mission_manager->update(dt);
  // The material animation's clock, once the game time of the frame is known
  // and before anything of the frame is drawn.
  cowbell_frame_begin();
  if (g_quest_manager != nullptr) g_quest_manager->frame(dt);
  game_flow_frame_advance(this, &dt);
  if (!camera_switched_this_frame) {
    frame_trace("switch_camera", dt);
    switch_camera(this, g_input_mgr, &dt);
  }
  advertising_frame_step();
  // Last, once the current camera has moved.
  speedtree_update_clock(g_mission_manager != nullptr ? g_mission_manager->get_game_time() : 0.0f);
}

void game::render() { game_render(this); }

// ---- boot packs ----

void game::on_boot_packs_loaded() {
  stub_call("game::on_boot_packs_loaded");
  register_message_boxes(message_box_definitions(strings));
  soap::profile::get()->set_user(1, false);
  soap::storage::get()->init(save_slot_count, 10, max_save_payload);
  if (storage != nullptr) storage->name_storage_slots(strings);
  soap::online::get()->init();
  soap::online_define_game_settings(*soap::online::get());
  content_extension_manager::get();
  if (achievement_tracker* tracker = achievement_tracker::get()) tracker->start();
  // Fonts, then the UI root. Its front-end screens wait for the boot load:
  // they are built from the title logo's pack, which is not in yet.
  fe_manager_start();
  fe_manager_create_front_end();
  if (!pack_mode) player_interface_statics_setup();
  // The terrain-type table answers from the terrain set loaded last, so
  // nothing is made here. TODO(entity): the debug message output; what it
  // is made of and who posts to it are not known (debug_messages stays null).
  if (g_summon_manager != nullptr) g_summon_manager->start();
  // TODO(ui): what the user interface's start steps do is not known.
  render_manager_lookup();
}

// ---- the end of a session ----

void game::end_session() {
  // Built when the session started, whether or not play was reached.
  post_process_release();
  // A session that ended in its world load (a start district that never
  // loaded, a quit) made its districts, roads and traffic all the same.
  if (!world_running && !world_session_started) {
    sound_end_session();
    return;
  }
  session_ending = true;
  // The next session's variable files may hold the statistic elsewhere.
  quell_reflexes_statistic_end();
  if (g_summon_manager != nullptr) g_summon_manager->clear();
  // City life's live items run instances of the session's scripts: they go
  // (with their positions and packs) before the scripts and the world do.
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->reset();
  script_controllers_release();
  if (world_object != nullptr && world_object->regions != nullptr) {
    world_object->regions->flush_and_release_streaming();
  }
  // The impostors walk the session's road network: they go before it does.
  fake_peds_free();
  road_graph_end_session();
  traffic_end_session();
  vehicle_model_depot_session_end();
  material_anim_params_clear();
  if (world_object != nullptr) world_object->director.reset_cameras();
  level_context_leave_and_empty();
  world_running = false;
  world_started = false;
  sound_end_session();
  if (g_input_mgr != nullptr && g_input_mgr->rumble != nullptr) g_input_mgr->rumble->clear();
  while (hero_freeze_count > 0) {
    --hero_freeze_count;
    if (hero_freeze_count == 0 && world_object != nullptr && world_object->hero != nullptr) {
      hero_apply_freeze(world_object->hero, false);
    }
  }
  // The chase camera and the hero go before the world does.
  world_remove_hero(world_object, false);
  entity_registries_clear();
  tree_layer_end_session();
  anchor_pool_destroy();
  delete world_object;
  world_object = nullptr;
  g_world = nullptr;
  if (g_script_manager != nullptr) g_script_manager->end_session();
  // The natives and the string and array table go with the session's scripts.
  destroy_script_library();
  entity_search_statics_reset();
  station_entity = nullptr;
  current_camera = nullptr;
  chase_camera = nullptr;
  script_debugger_link_delete();
  // TODO(core): the session's named-object registry (two maps whose values
  // are deleted) emptied; nothing fills such a registry yet, so the game
  // keeps none.
  world_running = false;
  world_session_started = false;
  if (g_input_mgr != nullptr) g_input_frame.scene_anim_active = false;
  world_object = new world();
  g_world = world_object;
  anchor_pool_create();
  material_animators_reset();
  fake_ped_textures_reset();
  collision_debug_draw_reset();
  session_ending = false;
}

// ---- pause ----

void game::reset_flow_fields() {
  logo_shown = false;
  pack_request_name.clear();
}

void game::pause() {
  if (paused) {
    unpause();
    return;
  }
  sound_post_event("PAUSE_GAME");
  game_flow_push(this, "pause");
  paused = true;
  if (g_input_mgr != nullptr && g_input_mgr->rumble != nullptr) g_input_mgr->rumble->suspend();
  raise_event(compute_string_hash("GAME_PAUSED"), 0);
}

void game::unpause() {
  if (!paused) return;
  if (logo_shown) game_flow_hide_logo(this);
  sound_post_event("UNPAUSE_GAME");
  if (game_flow_current_state(this) == flow_state_pause) game_flow_advance(this);
  if (g_input_mgr != nullptr && g_input_mgr->rumble != nullptr) g_input_mgr->rumble->resume();
  paused = false;
  paused_by_dilation = false;
  last_frame_dt = 0.0f;
  raise_event(compute_string_hash("GAME_UNPAUSED"), 0);
}

void game::pause_for_dilation() {
  if (!paused) pause();
  paused_by_dilation = true;
}

void set_global_time_dilation(world_clock* clock, float value) {
  // TODO(audio): the sound layer's slow-down record takes this value; the
  // sound layer keeps none yet, so it is only stored on the clock.
  clock->sound_slowdown = 1.0f - value;
  if (value <= 0.001f) {
    clock->dilation = 0.001f;
    if (g_game != nullptr) g_game->pause_for_dilation();
    return;
  }
  if (g_game != nullptr && g_game->paused_by_dilation) g_game->unpause();
  clock->dilation = value;
}

// ---- the hero ----

void game::teleport_hero(world* w, const vector3d& position, bool move_camera, bool keep_regions) {
  // A world without a hero has nobody to move.
  if (w == nullptr || w->hero == nullptr) return;
  entity* hero = w->hero;
  if (keep_regions) {
    // TODO(resources): keep the regions around the position; the region
    // table visits them (visit_regions_at), but what keeping them does is
    // not settled.
    stub_call("region_table::keep_regions_around");
  }
  generic_interface* player = entity_get_interface(hero, interface_type_player);
  if (player != nullptr) player_interface_reset_motion_aids(player, 0, 0);
  // A running ragdoll would carry him on from where he was: it stops for the
  // move and starts again after it.
  physical_interface* body = find_physical_interface(hero);
  const bool biped = body != nullptr && (body->flags & physical_interface::flag_biped_running) != 0;
  if (biped) body->stop_biped_physics(false);
  ai_core* hero_ai = ai_core_of(hero);
  if (hero_ai != nullptr) {
    hero_ai->stop_locomotion();
    hero_ai->push_ai_disable();
  }

  matrix4x4 placement;
  matrix4x4_copy(placement, *hero->world_po);
  vector3d old_position(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
  placement.m[3][0] = position.x;
  placement.m[3][1] = position.y;
  placement.m[3][2] = position.z;
  vector3d offset(position.x - old_position.x, position.y - old_position.y, position.z - old_position.z);
  // What he stood on stays behind.
  standing_interface_release(hero);
  if (hero->parent != nullptr) {
    matrix4x4 parent_inverse;
    matrix4x4_orthonormal_inverse(parent_inverse, *hero->parent->world_po);
    matrix4x4 relative;
    matrix4x4_multiply(relative, placement, parent_inverse);
    placement = relative;
  }
  hero->set_rel_po(placement);
  // His regions at once, so that what runs before the moved-entity pass
  // finds him where he now is.
  entity_update_regions(hero);
  if (body != nullptr) body->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  // TODO(entity): the placement-changed notice, which the entity does not
  // offer; what it tells is not known.
  if (player != nullptr) player_interface_reset_after_teleport(player);

  camera* view = w->camera_object;
  if (view != nullptr) {
    if (move_camera && view->local_po != nullptr) {
      const matrix4x4& rel = *view->local_po;
      view->set_rel_position(vector3d(rel.m[3][0] + offset.x, rel.m[3][1] + offset.y, rel.m[3][2] + offset.z));
    } else if (!move_camera) {
      // 2 units above and 2 behind the hero, in the hero's new frame.
      const matrix4x4& frame = *hero->world_po;
      vector3d up(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
      vector3d forward(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
      up.normalize();
      forward.normalize();
      view->set_abs_position(vector3d(frame.m[3][0] + 2.0f * up.x - 2.0f * forward.x,
                                      frame.m[3][1] + 2.0f * up.y - 2.0f * forward.y,
                                      frame.m[3][2] + 2.0f * up.z - 2.0f * forward.z));
    }
    view->raise_dirty(1);
  }
  if (biped) body->start_biped_physics();
  if (hero_ai != nullptr) hero_ai->pop_ai_disable();
}

void game::set_hero_controls_enabled(bool enabled) {
  generic_interface* player = hero_player_interface(world_object);
  if (player != nullptr) player_interface_set_controls_enabled(player, enabled);
}

// ---- the interface ----

void game::ui_frame_advance(float dt) {
  ui_front_end_update(dt);
  fe_manager_countdown -= dt;
  fe_manager_frame(dt);
}

void game::frontend_frame_advance(float dt) {
  front_end_frame(dt, load_phase);
  platform_services_frame(storage, true);
}

void game::on_device_lost() {
  // The fake-ped textures and the collision debug drawing would release
  // their device resources too; the fake-ped textures keep only names and
  // frame counts here, and which device resources either would hold is not
  // known.
  if (g_movie_manager != nullptr) g_movie_manager->release_frame_textures();
}

void game::on_device_reset() {
  // The fake-ped textures and the collision debug drawing would rebuild
  // what they released; which device resources those are is not known (see
  // on_device_lost), so only the movie frames come back here.
  if (g_movie_manager != nullptr) g_movie_manager->restore_frame_buffers();
}

void game::set_default_control_analog() { ::set_default_control_analog(); }

void game::restore_default_controls() {
  if (g_input_mgr == nullptr) return;
  for (int slot = 0; slot < input_mgr::slot_count; ++slot) g_input_mgr->clear_control(slot);
  set_default_control_bindings();
}

void game::reset_control_bindings() {
  if (g_input_mgr == nullptr) return;
  for (int slot = 0; slot <= 12; ++slot) g_input_mgr->clear_control(slot);
  for (int slot = 25; slot <= 34; ++slot) g_input_mgr->clear_control(slot);
}

void game::bind_player_controls(int device) { input_bind_player_controls(device); }

camera* game::get_camera(world* w) { return w != nullptr ? w->camera_object : nullptr; }

bool game::is_load_wait_mode() { return g_game != nullptr && g_game->load_wait_mode; }

bool is_scene_anim_active() { return g_input_mgr != nullptr && g_input_frame.scene_anim_active; }

current_camera_ref::operator camera*() const { return static_cast<camera*>(g_game_state.current_camera); }

current_camera_ref& current_camera_ref::operator=(camera* c) {
  g_game_state.current_camera = c;
  return *this;
}
