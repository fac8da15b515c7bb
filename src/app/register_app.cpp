#include "app/register_app.h"

#include "ai/pathfinding/graphs/path_graph.h"
#include "app/ai_links/ai_world_link.h"
#include "app/anim_links/als_ai_link.h"
#include "app/anim_links/als_game_link.h"
#include "app/anim_links/als_hero_link.h"
#include "app/app.h"
#include "app/combat_links/combat_state_link.h"
#include "app/combat_links/impact_damage_link.h"
#include "app/story_links/mission_link.h"
#include "app/combat_links/damage_receive_link.h"
#include "app/city_links/district_streaming_link.h"
#include "app/city_links/entity_search_link.h"
#include "app/story_links/ui_game_link.h"
#include "app/story_links/quest_link.h"
#include "app/entity_links/actor_answers_link.h"
#include "app/entity_links/drawing/entity_draw_link.h"
#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "core/services/profile.h"
#include "ui/movies/movie_manager.h"
#include "app/game/game_render.h"
#include "app/hero_links/frame/hero_block_link.h"
#include "app/hero_links/frame/input_game_link.h"
#include "app/city_links/orbiter_link.h"
#include "app/city_links/pathfinder_collision_link.h"
#include "app/city_links/polytube_link.h"
#include "app/entity_links/scene_entity_link.h"
#include "app/entity_links/script_controller_link.h"
#include "app/entity_links/script_debug_camera_link.h"
#include "app/entity_links/variant_link.h"
#include "app/entity_links/interfaces_game_link.h"
#include "app/world_frame/world.h"
#include "app/entity_links/drawing/world_interface_link.h"
#include "app/entity_links/sound_terrain_link.h"
#include "audio/sound_banks.h"
#include "core/base/process_flags.h"
#include "core/base/render_skip.h"
#include "core/base/start_steps.h"
#include "core/debug/debug.h"
#include "core/saves/storage.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hwospc/input/input_game_services.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_save_data.h"
#include "interfaces/time_interface.h"
#include "render/postprocess/post_process_chain.h"
#include "render/render_game_services.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/scene_nodes/facades.h"
#include "world/streaming/regions/region.h"
#include "render/city/passes/world_scene.h"
#include "render/city/render_callbacks.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_setup.h"
#include "render/entity_draw/entity_draw_install.h"
#include "resources/packs/resource_system.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/root/ui_game_links.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity.h"
#include "app/world_frame/world.h"
#include "app/pending_services.h"
#include "world/effects/particles/efx.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "app/world_frame/script_world_objects.h"

app* app_render_skip_owner = nullptr;

namespace {
// Code below the app hides frames through core/base; the counter is ours.
// The renderer's idle step, which the sound layer runs between the passes of
// its blocking wait for the common banks: the frame's two scene callbacks
// are put in place on the first pass, and every pass unbinds the device
// state, so the renderer stays usable while nothing is drawn.
bool render_idle_callbacks_set = false;
void render_idle_step() {
  render_scene_callbacks_set(render_idle_callbacks_set);
  render_idle_callbacks_set = true;
}

void add_render_skip_frames(int32_t frames) {
  if (app_render_skip_owner != nullptr) app_render_skip_owner->render_skip_frames += frames;
}

// The hooks the app installs into the areas below: the world's clock and
// lights for them.
void install_world_hooks() {
  render_skip.install({add_render_skip_frames});
  // The facades hand their instances the region's building LOD parameters.
  building_region_lod_param = [](region* r) -> const building_lod_horizon* {
    return r != nullptr && r->building_lod.param != nullptr ? &r->building_lod : nullptr;
  };
  // The light records and the outdoor light read the mission manager's
  // time of day and act; the light clocks and the steering nodes the world
  // clock; the material kinds scroll their textures by the game object's
  // running time; the post-process blurs the screen by the app's blur amount.
  render_game_services r = {};
  r.game_time = [] { return g_mission_manager != nullptr ? g_mission_manager->get_game_time() : 0.0f; };
  r.world_bounds_get = [](vector3d& lo, vector3d& hi) {
    if (g_world == nullptr || g_world->regions == nullptr) return false;
    world_bounds(lo, hi);
    return true;
  };
  r.current_act = []() -> int32_t { return g_mission_manager != nullptr ? g_mission_manager->get_current_act() : 0; };
  // TODO(world): the act texture is black while an act change loads and
  // then the texture the act's data names, but which name (in which record
  // of the act's data) is not known; the effects bind black.
  r.act_texture = nullptr;
  r.game_running_time = [] { return g_game != nullptr ? g_game->play_time : 0.0f; };
  r.blur_amount = [] { return g_app != nullptr ? g_app->blur_amount : 0.0f; };
  // The camera's render data; a pack-building run draws nothing.
  if (!pack_mode) camera_render_answers(r);
  world_interface_answers(r);
  // What entity drawing reads of the hero, the world and the entities.
  entity_draw_answers(r);
  render_game.install(r);
}

void remove_world_hooks() {
  render_game.reset();
  building_region_lod_param = nullptr;
  render_skip.reset();
}


// The renderer's set-up over the pack system, after its start, which takes
// back the handles the renderer lends it here. A pack-building run draws
// nothing.
void start_renderer() {
  if (pack_mode) {
    // Its packs' polytubes still build their meshes.
    entity_draw_install(false);
    return;
  }
  render_setup();
  efx_set_sort_callback(render_data_effect_sort);
  // Effect meshes take the lights of the district they stand in.
  efx_set_mesh_hook(mesh_add_with_district_lights);
  render_idle_callbacks_set = false;
  sound_bank_idle_step = render_idle_step;
}

void stop_renderer() {
  if (pack_mode) {
    entity_draw_uninstall();
    return;
  }
  sound_bank_idle_step = nullptr;
  efx_set_mesh_hook(nullptr);
  efx_set_sort_callback(nullptr);
  render_teardown();
}

void remove_input_game_services() { input_game.reset(); }  // no game left to answer the input devices

// The app's start-up, in order; shut-down runs it backwards.
const start_step app_steps[] = {
    step<install_ui_game_services, remove_ui_game_services>("ui game services"),
    step<install_world_hooks, remove_world_hooks>("world hooks"),
    // After every library's resource handlers: the pack slots take theirs
    // from the table when the pack system makes them.
    step<resource_system_start, resource_system_stop>("pack system"),
    step<start_renderer, stop_renderer>("renderer"),

    step<install_input_game_services, remove_input_game_services>("input game services"),
    step<install_combat_state_services, remove_combat_state_services>("combat state"),
    step<install_pathfinder_collision_services, remove_pathfinder_collision_services>("pathfinder collision"),
    // Before the game makes the controller.
    step<install_script_hero_services, remove_script_hero_services>("script hero services"),
    stop_only<remove_damage_receive_services>("damage receive"),
    step<install_hero_block_services, remove_hero_block_services>("hero block"),

    // What the game's frame steps and the world's entities ask of the areas
    // that run them.
    step<install_district_streaming_services, remove_district_streaming_services>("district streaming"),
    step<install_scene_entity_services, remove_scene_entity_services>("scene entities"),
    stop_only<remove_polytube_services>("polytubes"),
    step<install_impact_damage_services, remove_impact_damage_services>("impact damage"),
    stop_only<remove_variant_services>("variants"),
    // Whatever the game installed for the effects goes after their link.
    step<install_actor_answers, remove_actor_answers>("actor answers"),
    step<install_als_ai_services, remove_als_ai_services>("animation logic ai"),
    step<install_als_game_services, remove_als_game_services>("animation logic game"),
    // After the other answers the cut scenes and the quests ask for: the
    // packs' and the renderer's stops release cut scenes with the table back
    // at its defaults.
    step<install_mission_game_services, remove_mission_game_services>("mission game services"),
    step<install_quest_services, remove_quest_services>("quests"),
    step<install_interfaces_game, remove_interfaces_game>("interfaces game"),
    step<install_ai_world_services, remove_ai_world_services>("ai world"),
    // New links go here, each as its (install, remove) pair.
};

}  // namespace

// Shut-down stops these once the game and its world are gone: what their
// tear-down asked of them is done.
const start_list app_start = make_start_list("app", app_steps);
