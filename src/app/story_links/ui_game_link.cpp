#include "app/story_links/ui_game_link.h"

#include "app/app.h"
#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "app/pending_services.h"
#include "app/world_frame/world.h"
#include "core/saves/storage.h"
#include "core/services/profile.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/interface/hero_shared_utilities.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/interface_save_data.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_signature.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/root/ui_game_links.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/summon_manager.h"
#include "world/streaming/regions/region.h"

namespace {

unsigned respawns = 0;

entity* ui_hero() { return g_world != nullptr ? g_world->hero : nullptr; }

player_interface* ui_hero_player_interface() {
  entity* hero = ui_hero();
  return hero != nullptr ? player_interface_of(hero) : nullptr;
}

// The hero's hit points and their maximum; false without a hero or a
// damage interface.
bool ui_hero_hit_points(float* hit_points, float* maximum) {
  entity* hero = ui_hero();
  return hero != nullptr &&
         damage_interface_hit_points(entity_get_interface(hero, interface_type_damage), hit_points, maximum);
}

// After a respawn the population starts over around the hero: the spawn
// tables lose every live item, the neighbourhood is chosen again and the
// tables for it, a running ally summon ends, and the region packs retire
// what they hold (the character slot kept), forget their choice and choose
// afresh for where the hero now is.
// TODO(world): the quest givers' reset at a respawn: what it does, and what
// the quest giver status object keeps, is not known, so nothing of it runs
// (the givers' met and marker states stay in the quest manager).
void respawn_world_reset() {
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->reset();
  if (g_region_spawn_manager != nullptr) g_region_spawn_manager->refresh_neighborhood();
  if (g_spawn_table_manager != nullptr) g_spawn_table_manager->selection.update_for_neighborhood();
  if (g_summon_manager != nullptr) g_summon_manager->end_summon();
  if (g_region_pack_manager != nullptr) {
    g_region_pack_manager->retire_all(false);
    g_region_pack_manager->clear_selection();
    g_region_pack_manager->update_pack_selection();
  }
}

// A function of the global script object, called with one number.
bool call_global_script_function(const char* name, float number) {
  if (name == nullptr) return false;
  const script_argument_record argument{script_argument_num, &number, 0};
  const script_argument_record* const records[script_call_argument_limit] = {&argument};
  return call_script_function_with_vectors(nullptr, compute_string_hash(name), records);
}

// The world's free camera; null without a game or before it is made.
camera* ui_free_camera() {
  camera_game_view v{};
  if (g_game == nullptr || !hero_world().view(g_game, &v) || v.tavik_camera == nullptr) return nullptr;
  return *v.tavik_camera;
}

tavik_camera* ui_free_tavik_camera() {
  camera* cam = ui_free_camera();
  return cam != nullptr && cam->is_tavik_camera() ? static_cast<tavik_camera*>(cam) : nullptr;
}

// What the front-end screens ask of the game: the save slots of its storage,
// the profile, the movie flow, the player's controls and the end of the game.
void front_end_answers(ui_game_services& s) {
  s.slot_manager_present = [] { return g_game != nullptr && g_game->storage != nullptr; };
  // The storage's changed flag is its first flag; the main menu rescans
  // the slots when it is up and clears it.
  s.storage_changed = [] { return soap::storage::get()->get_flag_a(); };
  s.clear_storage_changed = [] { soap::storage::get()->set_flag_a(false); };
  s.slots_known = [] { return g_game != nullptr && g_game->storage != nullptr && g_game->storage->state.slots_known; };
  s.slot_state = [](uint32_t slot) {
    return g_game != nullptr && g_game->storage != nullptr ? g_game->storage->get_slot_state(slot) : 0;
  };
  s.slot_time = [](uint32_t slot, calendar_time* out) {
    const save_slot_record* r =
        g_game != nullptr && g_game->storage != nullptr ? g_game->storage->get_slot(slot) : nullptr;
    if (r == nullptr || r->valid == 0) return false;
    *out = r->info.time_stamp;
    return true;
  };
  s.request_scan = [] {
    if (g_game != nullptr && g_game->storage != nullptr) g_game->storage->request_slot_scan();
  };
  s.request_load = [](uint32_t slot) {
    if (g_game != nullptr && g_game->storage != nullptr) g_game->storage->request_load(slot);
  };
  s.request_save = [](uint32_t slot) {
    if (g_game != nullptr && g_game->storage != nullptr) g_game->storage->request_save(slot);
  };
  // A dilation of 1 also lets go of a clock the dilation held (the game's
  // paused-by-dilation flag, which the scripts' dilation query reads as 0).
  s.time_dilation_reset = [] {
    if (g_world != nullptr) set_global_time_dilation(&g_world->clock, 1.0f);
  };
  s.storage_pending = [] { return g_game != nullptr && storage_request_is_pending(g_game->storage); };
  s.menu_busy = [] { return g_game != nullptr && g_game->storage != nullptr && g_game->storage->get_menu_busy_flag(); };
  s.profile_has_progress = [] { return soap::profile::get()->any_signed_in(); };
  s.play_movie = [](const char* name) {
    if (g_game != nullptr) game_flow_play_movie(g_game, name);
  };
  s.bind_player_controls = [](int32_t device) {
    if (g_game == nullptr) return;
    g_game->reset_control_bindings();
    g_game->bind_player_controls(device);
  };
  s.quit = [] {
    if (g_game != nullptr) g_game->quit_requested = true;
  };
  s.autosave_enabled = [] { return g_game != nullptr && g_game->storage != nullptr && g_game->storage->state.autosave_enabled; };
  s.set_autosave_enabled = [](bool on) {
    if (g_game != nullptr && g_game->storage != nullptr) g_game->storage->set_autosave_enabled(on);
  };
  s.camera_inverted = [] { return g_game != nullptr && g_game->storage != nullptr && *g_game->storage->camera_ud_setting(); };
  s.set_camera_inverted = [](bool on) {
    if (g_game != nullptr && g_game->storage != nullptr) *g_game->storage->camera_ud_setting() = on;
  };
  s.quit_requested = [] { return g_game != nullptr && g_game->quit_requested; };
}

}  // namespace

unsigned ui_game_respawn_count() { return respawns; }

void install_ui_game_services() {
  ui_game_services s{};
  s.pause = [] {
    if (g_game != nullptr) g_game->pause();
  };
  s.unpause = [] {
    if (g_game != nullptr) g_game->unpause();
  };
  s.set_hero_frozen = [](bool freeze) {
    if (g_game != nullptr) g_game->set_hero_frozen(freeze);
  };
  s.game_flow_state = [] { return g_game != nullptr ? game_flow_current_state(g_game) : 0; };
  s.scene_anim_active = [] { return is_scene_anim_active(); };
  s.hero_exists = [] { return ui_hero() != nullptr; };
  s.hero_has_player_interface = [] {
    entity* hero = ui_hero();
    return hero != nullptr && entity_get_interface(hero, interface_type_player) != nullptr;
  };
  s.hero_pause_blocked = [] {
    const player_interface* pi = ui_hero_player_interface();
    return pi != nullptr && pi->is_pause_blocked();
  };
  // The zoom map's close gives the hero his controls back over its fade
  // this way, as a black screen's end does.
  s.hero_control_blend = [](float seconds) {
    if (player_interface* pi = ui_hero_player_interface()) pi->set_control_blend_time(seconds);
  };
  s.hero_respawn_interface = [] {
    ++respawns;
    if (player_interface* pi = ui_hero_player_interface()) pi->respawn(0, 1);
  };
  s.respawn_world_reset = respawn_world_reset;
  s.call_script_function = call_global_script_function;
  // The world's position cache is the region table's last viewpoint: the
  // next streaming step measures afresh.
  s.position_cache_invalidate = [] {
    if (region_table* table = world_region_table()) table->invalidate_viewpoint();
  };
  s.raise_hero_event = [](uint32_t id) {
    if (entity* hero = ui_hero()) hero->raise_event(id);
  };
  s.clear_hero_effects = [] {
    if (entity* hero = ui_hero())
      if (auto* effects = static_cast<ise_interface*>(entity_get_interface(hero, interface_type_ise)))
        effects->kill_all_effects();
  };
  s.hero_dead = [] {
    float hit_points = 0.0f, maximum = 0.0f;
    return ui_hero_hit_points(&hit_points, &maximum) && hit_points <= 0.0f;
  };
  s.hero_restore_hit_points = [] {
    float hit_points = 0.0f, maximum = 0.0f;
    if (ui_hero_hit_points(&hit_points, &maximum))
      damage_interface_set_hit_points(entity_get_interface(ui_hero(), interface_type_damage), maximum);
  };
  s.animated_camera_on = [] { return g_game != nullptr && is_animated_camera_enabled(g_game); };
  s.world_running = [] { return g_game != nullptr && g_game->world_running; };
  // The app's bytes that scripts switch.
  s.interface_off = [] { return g_app != nullptr && g_app->interface_disabled != 0; };
  s.pause_disabled = [] { return g_app != nullptr && g_app->pause_disabled != 0; };
  s.hero_health_fraction = [](float* fraction) {
    float hit_points = 0.0f, maximum = 0.0f;
    if (!ui_hero_hit_points(&hit_points, &maximum)) return false;
    *fraction = maximum > 0.0f ? hit_points / maximum : 0.0f;
    return true;
  };
  // The storage is busy from the moment it was checked: missing first, then
  // found present.
  s.storage_busy = [] {
    return g_game != nullptr && g_game->storage != nullptr && g_game->storage->state.storage_checked;
  };
  s.storage_second_phase = [] {
    return g_game != nullptr && g_game->storage != nullptr && g_game->storage->storage_ready();
  };
  // A conversation switches the hero's controls off and raises his
  // in-conversation flag (bit 0x4000 of his second flag word, the bit that
  // keeps blows off him); its end lowers both again.
  s.hero_conversation_mode = [](bool on) {
    if (g_game != nullptr) g_game->set_hero_controls_enabled(!on);
    if (entity* hero = g_world != nullptr ? g_world->hero : nullptr) entity_set_invulnerable(hero, on);
  };
  // The save writer (not autosaving, writing) finishes inside the call, so
  // a save that started has also ended.
  s.save_current_slot = [] {
    if (g_game == nullptr || g_game->storage == nullptr) return false;
    const bool written = g_game->storage->save_game(false, true);
    if (written) ui_save_writer_finished(false);
    return written;
  };

  // TODO(hero): the player interface keeps no combat mode yet; a hero with
  // a player interface counts as fighting, so his combat target shows.
  s.hero_fighting = [] { return ui_hero() != nullptr; };

  // The zoom map flies the world's free camera, held (unlinked from what
  // it follows) while the map shows the city, with its override switched
  // off; it gives both back as it found them.
  s.free_camera = ui_free_camera;
  s.free_camera_hold = [] {
    const camera* cam = ui_free_camera();
    return cam != nullptr && cam->is_held();
  };
  s.set_free_camera_hold = [](bool on) {
    if (camera* cam = ui_free_camera()) cam->set_held(on);
  };
  s.free_camera_override = [] {
    const tavik_camera* cam = ui_free_tavik_camera();
    return cam != nullptr && cam->override_on;
  };
  s.set_free_camera_override = [](bool on, const vector3d& vector) {
    if (tavik_camera* cam = ui_free_tavik_camera()) cam->set_override(on, vector);
  };
  s.game_camera = []() -> camera* {
    camera_game_view v{};
    if (g_game == nullptr || !hero_world().view(g_game, &v) || v.current_camera == nullptr) return nullptr;
    return view_current_camera(v);
  };
  s.free_camera_enabled = [] { return g_game != nullptr && is_tavik_camera_enabled(g_game); };
  s.enable_free_camera = [] {
    if (g_game != nullptr) set_tavik_camera_enabled(g_game, true, true, -1000.0f, 0.0f);
  };
  s.disable_free_camera = [] {
    if (g_game != nullptr) set_tavik_camera_enabled(g_game, false, false, -1000.0f, 0.0f);
  };
  s.set_game_map_flag = [](bool on) {
    if (g_game != nullptr) g_game->zoom_map_shown = on;
  };
  front_end_answers(s);
  ui_game_links.install(s);
}

void remove_ui_game_services() { ui_game_links.reset(); }
