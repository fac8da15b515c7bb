/*
 * Gathers the script function tables of the game's areas and puts them into the script registry,
 * together with the hooks that release what scripts leave behind. A few functions that belong to
 * no other area are defined here and join the list as a table of their own. area_tables is the
 * single list of areas: game_natives flattens it into one span, and the start list's last step
 * installs it table by table. The thread-end hook is chained in front of whatever hook was there
 * before, and its install and remove functions keep that chain intact.
 */
#include "natives/missions/script/game_natives.h"

#include <cstdio>
#include <vector>

#include "core/base/start_steps.h"
#include "core/debug/debug.h"
#include "core/services/online.h"
#include "natives/actors/ai/ai_natives.h"
#include "natives/city/vehicles/car_natives.h"
#include "natives/actors/ai/ai_service_natives.h"
#include "natives/actors/ai/carry_natives.h"
#include "natives/debug/debug_draw_natives.h"
#include "natives/debug/debug_inert_natives.h"
#include "natives/entity/entity_flag_switch_natives.h"
#include "natives/globals/city_life_message_natives.h"
#include "natives/globals/effect_marker_natives.h"
#include "natives/globals/global_value_natives.h"
#include "natives/ui/camera_ui_natives.h"
#include "natives/ui/screen_natives.h"
#include "natives/entity/entity_lookup_natives.h"
#include "natives/entity/entity_motion_natives.h"
#include "natives/entity/entity_render_natives.h"
#include "natives/entity/member_color_natives.h"
#include "natives/entity/entity_transform_natives.h"
#include "natives/missions/world_object_natives.h"
#include "natives/player/camera_natives.h"
#include "natives/city/search/collision_check_natives.h"
#include "natives/collision/launch_natives.h"
#include "natives/collision/line_info_natives.h"
#include "natives/collision/sight_natives.h"
#include "natives/collision/world_query_natives.h"
#include "natives/city/door_natives.h"
#include "natives/city/water_box_natives.h"
#include "natives/world/area_clearing_natives.h"
#include "natives/world/mission_pack_natives.h"
#include "natives/world/named_light_natives.h"
#include "natives/world/pendulum_natives.h"
#include "natives/world/web_wall_natives.h"
#include "natives/world/world_service_natives.h"
#include "natives/city/environment_box_natives.h"
#include "natives/city/combat/beam_natives.h"
#include "natives/missions/entity_flag_natives.h"
#include "natives/actors/ai/combat_outcome_natives.h"
#include "natives/actors/ai/combat_target_natives.h"
#include "natives/city/district_natives.h"
#include "natives/missions/entity_interface_natives.h"
#include "natives/player/entity_identity_natives.h"
#include "natives/player/entity_snap_natives.h"
#include "natives/player/fakir_natives.h"
#include "natives/player/hero_natives.h"
#include "natives/anim/als_natives.h"
#include "natives/anim/variant_natives.h"
#include "natives/presentation_natives.h"
#include "natives/ai/ai_locomotion_natives.h"
#include "natives/ai/ai_param_natives.h"
#include "natives/ai/crawl_surface_natives.h"
#include "natives/ai/ai_team_natives.h"
#include "natives/ai/fight_group_natives.h"
#include "natives/combat_movement_natives.h"
#include "natives/path/ai_path_natives.h"
#include "natives/path/path_graph_natives.h"
#include "natives/ai/random_attack_set_natives.h"
#include "natives/ai/vehicle_seat_natives.h"
#include "natives/hero/hero_control_natives.h"
#include "natives/hero/hero_state_natives.h"
#include "natives/city/pack_natives.h"
#include "natives/actors/ai/pathfinding_natives.h"
#include "natives/player/mutation_natives.h"
#include "natives/actors/ai/puppet_natives.h"
#include "natives/city/vehicles/road_natives.h"
#include "natives/missions/script/script_controller_natives.h"
#include "natives/missions/script/script_support_natives.h"
#include "natives/missions/quests/quest_giver_natives.h"
#include "natives/missions/stored_entity_natives.h"
#include "natives/city/vehicles/vehicle_purpose_natives.h"
#include "natives/actors/peds/attraction_natives.h"
#include "natives/city/vehicles/traffic_natives.h"
#include "natives/player/progression_natives.h"
#include "natives/actors/peds/ped_natives.h"
#include "natives/actors/peds/population_natives.h"
#include "natives/actors/peds/spawn_natives.h"
#include "natives/player/player_natives.h"
#include "natives/city/switch_natives.h"
#include "natives/city/combat/radius_damage_falloff_natives.h"
#include "natives/city/combat/radius_damage_natives.h"
#include "natives/damage/entity_damage_field_natives.h"
#include "natives/damage/entity_damage_natives.h"
#include "natives/physics/entity_physical_natives.h"
#include "natives/player/manip_natives.h"
#include "natives/missions/progress/mission_header_natives.h"
#include "natives/missions/progress/mission_clock_natives.h"
#include "natives/missions/quests/quest_query_natives.h"
#include "natives/missions/progress/mission_manager_natives.h"
#include "natives/missions/cut_scene_natives.h"
#include "natives/missions/progress/mission_natives.h"
#include "natives/missions/progress/mission_objective_natives.h"
#include "natives/missions/quests/conversation_natives.h"
#include "natives/missions/trigger_natives.h"
#include "natives/player/tentacle_natives.h"
#include "natives/polytube_natives.h"
#include "natives/city/search/entity_search_natives.h"
#include "natives/city/search/object_search_natives.h"
#include "natives/city/vehicles/vehicle_natives.h"
#include "natives/city/search/trigger_list_natives.h"
#include "natives/city/combat/fight_group_flag_natives.h"
#include "natives/physics/pendulum_natives.h"
#include "natives/road_line_natives.h"
#include "natives/city/combat/weapon_name_natives.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/ui_hud_natives.h"
#include "natives/sound_natives.h"
#include "natives/ui_prompt_natives.h"
#include "natives/actors/ai/ai_weapon_natives.h"
#include "natives/ui/ui_hud_switch_natives.h"
#include "natives/ui/ui_hud_text_natives.h"
#include "natives/ui/ui_widget_natives.h"
#include "natives/hud/city_life_natives.h"
#include "natives/hud/entity_tracker_natives.h"
#include "natives/hud/fog_natives.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/hospital_list.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// A development check that the native calls reach the program.
class slf__test__t final : public script_library_function {
 public:
  explicit slf__test__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    // The text has no line end and stdout may be buffered, so without the flush it could appear
    // much later or be lost in a crash.
    std::fputs("test!", stdout);
    std::fflush(stdout);
    return true;
  }
};

// The pedestrian warning is not shown on this platform: both finish at once.
class slf__display_ped_warning__t final : public script_library_function {
 public:
  explicit slf__display_ped_warning__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override { return true; }
};
class slf__hide_ped_warning__t final : public script_library_function {
 public:
  explicit slf__hide_ped_warning__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override { return true; }
};

// Takes no arguments and leaves no answer; the work is done by the shared online service object.
class slf__online_close_leaderboard_session__t final : public script_library_function {
 public:
  explicit slf__online_close_leaderboard_session__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    soap::online::get()->close_leaderboard_session();
    return true;
  }
};

// A handle that resolves to nothing adds nothing: the list only ever holds
// entities that were alive when added.
class slf__add_static_hospital__entity__t final : public script_library_function {
 public:
  explicit slf__add_static_hospital__entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The argument is popped before anything is decided, so the stack is left the same whether or
    // not the handle turns out to be usable.
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    // The entity is looked up only to see that it exists. The list receives the handle and not the
    // pointer, which is what lets an entry be removed later when the entity itself is gone.
    if (entity_from_handle(handle) != nullptr) add_static_hospital(handle);
    return true;
  }
};

// Clears the handle's entries whether or not the entity is still there.
class slf__remove_static_hospital__entity__t final : public script_library_function {
 public:
  explicit slf__remove_static_hospital__entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    // Only the zero handle is turned away. Looking the entity up here, as the add function does,
    // would leave the entries of a dead entity in the list.
    if (handle != 0) remove_static_hospital(handle);
    return true;
  }
};

// The hospital nearest the point; 0 when the list holds none.
class slf__get_closest_hospital__vector3d__t final : public script_library_function {
 public:
  explicit slf__get_closest_hospital__vector3d__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // A vector is wider than one slot, so the size popped is script_vector3d_bytes and not n.
    const uint8_t* at = script_native_pop_arguments(stack, script_vector3d_bytes);
    if (at == nullptr) return true;
    // The answer is a handle in a single word, pushed after the argument has been popped and so
    // taking its place on the stack. A result of 0 is pushed like any other, so the script has to
    // test for it.
    script_stack_push_word(stack, get_closest_hospital(script_native_vector(at, 0)));
    return true;
  }
};

// The script functions of the world that take one number and leave nothing.
using number_function = void (*)(float);

// The function is a template argument, so each use is a class of its own that can be built from
// the owner alone, as script_native_entry needs. For example, number_native<award_achievement>
// pops one slot, reads it as a float and calls award_achievement with it. A function that returns
// a value or takes another type does not fit number_function and will not compile here.
template <number_function function>
class number_native final : public script_library_function {
 public:
  explicit number_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    function(script_native_num(at, 0));
    return true;
  }
};

// Each row joins a body class to its place and script name. The name spells out the argument
// types, and the body must pop exactly those: __num__ or __entity__ is one slot, __vector3d__ is
// script_vector3d_bytes, and a name without a type pops nothing.
const script_core_native all[] = {
    script_native_entry<slf__test__t>({0, 21, "slf__test__t"}),
    script_native_entry<number_native<award_achievement>>({0, 228, "slf__award_achievement__num__t"}),
    script_native_entry<number_native<set_glass_house_level>>({0, 192, "slf__set_glass_house_level__num__t"}),
    script_native_entry<slf__display_ped_warning__t>({0, 583, "slf__display_ped_warning__t"}),
    script_native_entry<slf__hide_ped_warning__t>({0, 806, "slf__hide_ped_warning__t"}),
    script_native_entry<slf__online_close_leaderboard_session__t>({0, 907, "slf__online_close_leaderboard_session__t"}),
    script_native_entry<slf__add_static_hospital__entity__t>({0, 827, "slf__add_static_hospital__entity__t"}),
    script_native_entry<slf__remove_static_hospital__entity__t>({0, 145, "slf__remove_static_hospital__entity__t"}),
    script_native_entry<slf__get_closest_hospital__vector3d__t>({0, 380, "slf__get_closest_hospital__vector3d__t"}),
};

// Wraps this file's table in the same signature as the other areas', so it can stand in
// area_tables as an ordinary row. The array has static storage, so the span stays valid after the
// return.
std::span<const script_core_native> own_natives() { return all; }

// Every area's table, each handed to the registry as it stands.
using native_table = std::span<const script_core_native> (*)();
// A new area needs its header included above and one row here; both the flattened list and the
// installation then pick it up. The order counts if two tables ever name the same place, because a
// later install replaces the earlier body.
constexpr native_table area_tables[] = {
    own_natives,
    time_dilation_natives,
    district_natives,
    pack_natives,
    tentacle_natives,
    polytube_natives,
    entity_search_natives,
    object_search_natives,
    vehicle_natives,
    trigger_list_natives,
    fight_group_flag_natives,
    dynamic_pendulum_natives,
    road_line_natives,
    weapon_name_natives,
    manip_natives,
    radius_damage_natives,
    radius_damage_falloff_natives,
    entity_interface_natives,
    entity_damage_field_natives,
    entity_damage_natives,
    entity_physical_natives,
    ai_natives,
    ai_service_natives,
    fight_group_natives,
    ai_param_natives,
    vehicle_seat_natives,
    ai_team_natives,
    random_attack_set_natives,
    path_graph_natives,
    ai_path_natives,
    combat_movement_natives,
    ai_locomotion_natives,
    crawl_surface_natives,
    car_natives,
    carry_natives,
    fakir_natives,
    progression_natives,
    mission_natives,
    cut_scene_natives,
    mission_header_natives,
    mission_clock_natives,
    quest_query_natives,
    mission_objective_natives,
    mission_manager_natives,
    player_natives,
    switch_natives,
    hero_natives,
    hero_state_natives,
    hero_control_natives,
    variant_natives,
    als_natives,
    presentation_natives,
    entity_identity_natives,
    entity_snap_natives,
    combat_target_natives,
    combat_outcome_natives,
    camera_natives,
    pathfinding_natives,
    road_natives,
    vehicle_purpose_natives,
    mutation_natives,
    puppet_natives,
    spectacle_natives,
    ped_natives,
    spawn_natives,
    population_natives,
    entity_lookup_natives,
    entity_transform_natives,
    entity_motion_natives,
    entity_flag_switch_natives,
    member_color_natives,
    entity_render_natives,
    world_object_natives,
    traffic_natives,
    ai_weapon_natives,
    script_support_natives,
    stored_entity_natives,
    quest_giver_natives,
    conversation_natives,
    trigger_natives,
    collision_check_natives,
    launch_natives,
    sight_natives,
    world_query_natives,
    line_info_natives,
    door_natives,
    water_box_natives,
    mission_pack_natives,
    web_wall_natives,
    world_service_natives,
    area_clearing_natives,
    pendulum_natives,
    named_light_natives,
    environment_box_natives,
    beam_natives,
    entity_flag_natives,
    script_controller_natives,
    debug_inert_natives,
    debug_draw_natives,
    ui_hud_natives,
    sound_natives,
    ui_widget_natives,
    ui_hud_text_natives,
    ui_hud_switch_natives,
    ui_prompt_natives,
    entity_tracker_natives,
    city_life_natives,
    fog_natives,
    global_value_natives,
    screen_natives,
    ui_camera_natives,
    effect_marker_natives,
    city_life_message_natives,
};

}  // namespace

// The flattened list is built on the first call and kept for the life of the process, so the
// returned span stays valid and later calls cost nothing. It holds copies of the rows in the order
// of area_tables; two tables of 3 and 7 rows would give rows 0 to 2 and then 3 to 9. Installation
// does not go through this list.
std::span<const script_core_native> game_natives() {
  static const std::vector<script_core_native> every = [] {
    std::vector<script_core_native> v;
    for (native_table table : area_tables) {
      std::span<const script_core_native> part = table();
      v.insert(v.end(), part.begin(), part.end());
    }
    return v;
  }();
  return every;
}

namespace {

// What the natives keep per script thread, let go when the thread ends: the
// actors a locomotion change suspended, the TOA chain it drove, then the
// pack push or pop it marked pending and never started. One hook for all,
// so installing the natives again never chains them onto each other.
void (*g_earlier_thread_ending)(const vm_thread*) = nullptr;
// Runs for each thread that ends while the hook is installed. The natives' own releases come
// first, and the hook that was there before them is called last with the same thread, so
// installing this one does not silence it.
void natives_thread_ending(const vm_thread* thread) {
  release_thread_locomotion_suspensions(thread);
  cut_scene_thread_ending(thread);
  mission_pack_thread_ending(thread);
  // Null means that no hook stood there before, so there is nothing to pass the thread on to.
  if (g_earlier_thread_ending != nullptr) g_earlier_thread_ending(thread);
}

}  // namespace

// Works on a copy of the current services and changes only thread_ending, so the other services
// stay as they were when the copy is installed.
void install_natives_thread_ending() {
  vm_thread_end_services s = vm_thread_end();
  // Already installed, so nothing is to be done. Without this check the hook would save itself as
  // the earlier one, and the call at the end of natives_thread_ending would recurse without end.
  if (s.thread_ending == &natives_thread_ending) return;
  // The earlier hook has to be saved before the next line overwrites the field that holds it.
  g_earlier_thread_ending = s.thread_ending;
  s.thread_ending = &natives_thread_ending;
  vm_thread_end.install(s);
}

// Undoes the installation by taking this hook out of the chain and putting back the one it
// displaced.
void remove_natives_thread_ending() {
  vm_thread_end_services s = vm_thread_end();
  // If something else has been installed on top since, or this hook was never installed,
  // everything is left alone. The hook on top may still call down into natives_thread_ending,
  // which then still needs g_earlier_thread_ending to go on along the chain.
  if (s.thread_ending != &natives_thread_ending) return;
  // Two cases: with no earlier hook, or only the default one, the services go back to their
  // defaults as a whole. With some other earlier hook A, the current services are kept and only
  // thread_ending is set back to A.
  if (g_earlier_thread_ending == nullptr || g_earlier_thread_ending == vm_thread_end.defaults().thread_ending) {
    vm_thread_end.reset();
  } else {
    s.thread_ending = g_earlier_thread_ending;
    vm_thread_end.install(s);
  }
  // Forgotten once the hook is out of the chain, in both cases, so that no pointer is kept to a
  // function this file no longer calls.
  g_earlier_thread_ending = nullptr;
}

namespace {

// Hands over each area's own table and not the flattened copy, so installing does not depend on
// game_natives having been called. Running it again installs the same tables in the same order.
void install_area_native_tables() {
  for (native_table table : area_tables) script_native_install_table(table());
}

// Each release hook beside its removal, then the area tables. The hooks are
// independent (one owned kind each, and the thread-end chain), so their
// reverse order at shut-down answers nothing differently.
const start_step game_native_steps[] = {
    step<install_spectacle_release_hook, remove_spectacle_release_hook>("spectacle slots release"),
    step<install_script_support_release_hooks, remove_script_support_release_hooks>("event callbacks release"),
    step<install_puppet_lock_release_hook, remove_puppet_lock_release_hook>("puppet locks release"),
    step<install_natives_thread_ending, remove_natives_thread_ending>("thread ending"),
    step<install_script_trigger_release_hook, remove_script_trigger_release_hook>("triggers release"),
    step<install_script_entity_release_hook, remove_script_entity_release_hook>("referenced entities release"),
    step<install_sound_response_release_hook, remove_sound_response_release_hook>("sound responses release"),
    step<install_ui_widget_release_hook, remove_ui_widget_release_hook>("widgets release"),
    step<install_entity_tracker_release_hook, remove_entity_tracker_release_hook>("entity trackers release"),
    step<install_city_life_release_hook, remove_city_life_release_hook>("city life trackers release"),
    step<install_fog_release_hook, remove_fog_release_hook>("fog markers release"),
    step<install_line_info_release_hook, remove_line_info_release_hook>("line infos release"),
    step<install_fight_group_release_hook, remove_fight_group_release_hook>("fight groups release"),
    step<install_obstacle_release_hook, remove_obstacle_release_hook>("obstacles release"),
    // No undo: the registry keeps a body in each place for the process (a
    // later install replaces it; the tables it keeps are kept once).
    start_only<install_area_native_tables>("area native tables"),
};

}  // namespace

// The steps are local to this file, so this list is the way for the rest of the program to run
// them. They start from the top, which puts the release hooks in place before the last step makes
// the area functions available to scripts; a hook added later belongs above that step.
const start_list game_natives_start = make_start_list("game natives", game_native_steps);
