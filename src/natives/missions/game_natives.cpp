/*
 * Gathers the game's script natives into one table and puts them into the script registry by name.
 * Some bodies are defined here as script_library_function classes and listed in a local table;
 * game_natives() joins that table once with those of the other modules and hands out a view of the
 * result. install_game_natives() sets up the release hooks before it registers any body, and
 * remove_game_native_hooks() takes hooks down again without touching the registry. A single
 * thread-ending handler, chained in front of the one it replaced, lets go of what natives keep for
 * a script thread.
 */
#include "natives/missions/game_natives.h"

#include <cstdio>
#include <vector>

#include "core/debug/debug.h"
#include "core/services/online.h"
#include "natives/actors/ai/ai_natives.h"
#include "natives/city/car_natives.h"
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
#include "natives/city/collision_check_natives.h"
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
#include "natives/city/beam_natives.h"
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
#include "natives/camera/presentation_natives.h"
#include "natives/ai/ai_locomotion_natives.h"
#include "natives/ai/ai_param_natives.h"
#include "natives/ai/crawl_surface_natives.h"
#include "natives/ai/ai_team_natives.h"
#include "natives/ai/fight_group_natives.h"
#include "natives/combat/combat_movement_natives.h"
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
#include "natives/city/road_natives.h"
#include "natives/missions/script_controller_natives.h"
#include "natives/missions/script_support_natives.h"
#include "natives/missions/quest_giver_natives.h"
#include "natives/missions/stored_entity_natives.h"
#include "natives/city/vehicle_purpose_natives.h"
#include "natives/actors/peds/attraction_natives.h"
#include "natives/city/traffic_natives.h"
#include "natives/player/progression_natives.h"
#include "natives/actors/peds/ped_natives.h"
#include "natives/actors/peds/population_natives.h"
#include "natives/actors/peds/spawn_natives.h"
#include "natives/player/player_natives.h"
#include "natives/city/switch_natives.h"
#include "natives/city/radius_damage_falloff_natives.h"
#include "natives/city/radius_damage_natives.h"
#include "natives/damage/entity_damage_field_natives.h"
#include "natives/damage/entity_damage_natives.h"
#include "natives/physics/entity_physical_natives.h"
#include "natives/player/manip_natives.h"
#include "natives/missions/mission_header_natives.h"
#include "natives/missions/mission_clock_natives.h"
#include "natives/missions/quest_query_natives.h"
#include "natives/missions/mission_manager_natives.h"
#include "natives/missions/cut_scene_natives.h"
#include "natives/missions/mission_natives.h"
#include "natives/missions/mission_objective_natives.h"
#include "natives/missions/conversation_natives.h"
#include "natives/missions/trigger_natives.h"
#include "natives/player/tentacle_natives.h"
#include "natives/tentacle/polytube_natives.h"
#include "natives/city/entity_search_natives.h"
#include "natives/city/object_search_natives.h"
#include "natives/city/vehicle_natives.h"
#include "natives/city/trigger_list_natives.h"
#include "natives/city/fight_group_flag_natives.h"
#include "natives/physics/pendulum_natives.h"
#include "natives/traffic/road_line_natives.h"
#include "natives/city/weapon_name_natives.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/ui_hud_natives.h"
#include "natives/sound/sound_natives.h"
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

// The size in bytes of one script slot, which is what a handle or a number takes as an argument.
// Offsets into popped arguments are counted in bytes too, so a second one-slot argument would be
// read at n, not at 1.
constexpr uint32_t n = script_slot_bytes;

// A development check that the native calls reach the program.
class slf__test__t final : public script_library_function {
 public:
  explicit slf__test__t(script_library_class* owner) : script_library_function(owner) {}
  // The native takes no arguments and leaves no result, so the stack parameter has no name and the
  // stack stays as it was.
  bool body(script_stack*) override {
    std::fputs("test!", stdout);
    // The text has no line end and stdout is usually buffered, so without the flush the word could
    // stay unseen until much later, or be lost if the program stops abruptly.
    std::fflush(stdout);
    return true;
  }
};

// The pedestrian warning is not shown on this platform: both finish at once.
class slf__display_ped_warning__t final : public script_library_function {
 public:
  explicit slf__display_ped_warning__t(script_library_class* owner) : script_library_function(owner) {}
  // Nothing is popped because the native has no arguments, and nothing is pushed because it gives
  // no result; a script that calls it simply goes on.
  bool body(script_stack*) override { return true; }
};
// Registered under its own name, apart from the display form, so that scripts calling either one
// find a body.
class slf__hide_ped_warning__t final : public script_library_function {
 public:
  explicit slf__hide_ped_warning__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override { return true; }
};

// Forwards to the online service, which is asked for anew at each call and not kept here. The
// service pointer is used without a test, so get() has to give an object whenever a script can
// reach this native.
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
    // The argument is popped before anything else is decided, so the stack is balanced on the
    // paths below whether or not the handle turns out to be usable. When the pop gives null there
    // is nothing to read, and the native finishes without touching the list.
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    // The entity is looked up only as a test; what goes to the list is the handle, not the
    // pointer. A handle can be checked again later, while a kept pointer would dangle once the
    // entity is gone. Handle 0 or a stale handle therefore leaves the list as it was, and the
    // script gets no sign of it.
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
    // Only 0, the value that stands for no entity, is turned away. Resolving the handle here as
    // the add form does would make the entries of an entity that has since gone impossible to
    // remove.
    if (handle != 0) remove_static_hospital(handle);
    return true;
  }
};

// The hospital nearest the point; 0 when the list holds none.
class slf__get_closest_hospital__vector3d__t final : public script_library_function {
 public:
  explicit slf__get_closest_hospital__vector3d__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // A vector argument is wider than one slot, so the pop takes script_vector3d_bytes in place of
    // n. Popping the wrong size would shift whatever the script left beneath the argument.
    const uint8_t* at = script_native_pop_arguments(stack, script_vector3d_bytes);
    if (at == nullptr) return true;
    // The vector is read and the search finished before the push starts, because a call's
    // arguments are evaluated first; a push that reuses the popped slots can't disturb the point.
    // One word is pushed even when no hospital is found, so the script then reads 0 and not some
    // older stack value.
    script_stack_push_word(stack, get_closest_hospital(script_native_vector(at, 0)));
    return true;
  }
};

// The script functions of the world that take one number and leave nothing.
using number_function = void (*)(float);

// The function is a template argument, so each world function gets a class of its own with the
// call fixed at compile time and no pointer stored in the object. It has to match number_function:
// one float in, nothing out. A function that returns a value or takes an integer needs another
// wrapper.
template <number_function function>
class number_native final : public script_library_function {
 public:
  explicit number_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // One slot is popped and read as a number. If the pop gives null, the world function is not
    // called at all, rather than being called with a made-up value.
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    function(script_native_num(at, 0));
    return true;
  }
};

// Pairs each registry name with the class that carries its body. The name is the key used at
// installation, so a spelling that differs by one letter leaves the body unused. The bytes a body
// pops must agree with the arguments in its name: the entity and num forms here take n, the
// vector3d form takes script_vector3d_bytes. The two number_native rows need no class of their
// own, since their template arguments already make them different types.
const script_core_native all[] = {
    script_native_entry<slf__test__t>("slf__test__t"),
    script_native_entry<number_native<award_achievement>>("slf__award_achievement__num__t"),
    script_native_entry<number_native<set_glass_house_level>>("slf__set_glass_house_level__num__t"),
    script_native_entry<slf__display_ped_warning__t>("slf__display_ped_warning__t"),
    script_native_entry<slf__hide_ped_warning__t>("slf__hide_ped_warning__t"),
    script_native_entry<slf__online_close_leaderboard_session__t>("slf__online_close_leaderboard_session__t"),
    script_native_entry<slf__add_static_hospital__entity__t>("slf__add_static_hospital__entity__t"),
    script_native_entry<slf__remove_static_hospital__entity__t>("slf__remove_static_hospital__entity__t"),
    script_native_entry<slf__get_closest_hospital__vector3d__t>("slf__get_closest_hospital__vector3d__t"),
};

}  // namespace

// Returns the joined table: the local entries first, then those of each module in the order
// written below. Entries are not compared with one another, so a name listed by two modules would
// appear twice and be offered to the registry twice, in that order. A new module needs its header
// included above and a loop added here; without the loop its natives compile but are never
// installed by this code.
std::span<const script_core_native> game_natives() {
  // A function-local static is built on the first call and kept from then on, and the language
  // makes that first build happen once even if threads race to it. Building it on demand also
  // avoids relying on the order in which globals of different source files are set up. The lambda
  // lets the vector be filled step by step and still be const afterwards.
  static const std::vector<script_core_native> every = [] {
    // The vector may move its storage as it grows. That does no harm, since no view of it is given
    // out until the filling is over.
    std::vector<script_core_native> v(std::begin(all), std::end(all));
    // Entries are copied into the joined vector, but a copied name still points to the module's
    // own text, which therefore has to live as long as this table.
    for (const script_core_native& native : time_dilation_natives()) v.push_back(native);
    for (const script_core_native& native : district_natives()) v.push_back(native);
    for (const script_core_native& native : pack_natives()) v.push_back(native);
    for (const script_core_native& native : tentacle_natives()) v.push_back(native);
    for (const script_core_native& native : polytube_natives()) v.push_back(native);
    for (const script_core_native& native : entity_search_natives()) v.push_back(native);
    for (const script_core_native& native : object_search_natives()) v.push_back(native);
    for (const script_core_native& native : vehicle_natives()) v.push_back(native);
    for (const script_core_native& native : trigger_list_natives()) v.push_back(native);
    for (const script_core_native& native : fight_group_flag_natives()) v.push_back(native);
    // Not the same list as pendulum_natives() further down. Two headers called pendulum_natives.h
    // are included, one from natives/physics and one from natives/world, and both lists are
    // needed.
    for (const script_core_native& native : dynamic_pendulum_natives()) v.push_back(native);
    for (const script_core_native& native : road_line_natives()) v.push_back(native);
    for (const script_core_native& native : weapon_name_natives()) v.push_back(native);
    for (const script_core_native& native : manip_natives()) v.push_back(native);
    for (const script_core_native& native : radius_damage_natives()) v.push_back(native);
    for (const script_core_native& native : radius_damage_falloff_natives()) v.push_back(native);
    for (const script_core_native& native : entity_interface_natives()) v.push_back(native);
    for (const script_core_native& native : entity_damage_field_natives()) v.push_back(native);
    for (const script_core_native& native : entity_damage_natives()) v.push_back(native);
    for (const script_core_native& native : entity_physical_natives()) v.push_back(native);
    for (const script_core_native& native : ai_natives()) v.push_back(native);
    for (const script_core_native& native : ai_service_natives()) v.push_back(native);
    for (const script_core_native& native : fight_group_natives()) v.push_back(native);
    for (const script_core_native& native : ai_param_natives()) v.push_back(native);
    for (const script_core_native& native : vehicle_seat_natives()) v.push_back(native);
    for (const script_core_native& native : ai_team_natives()) v.push_back(native);
    for (const script_core_native& native : random_attack_set_natives()) v.push_back(native);
    for (const script_core_native& native : path_graph_natives()) v.push_back(native);
    for (const script_core_native& native : ai_path_natives()) v.push_back(native);
    for (const script_core_native& native : combat_movement_natives()) v.push_back(native);
    for (const script_core_native& native : ai_locomotion_natives()) v.push_back(native);
    for (const script_core_native& native : crawl_surface_natives()) v.push_back(native);
    for (const script_core_native& native : car_natives()) v.push_back(native);
    for (const script_core_native& native : carry_natives()) v.push_back(native);
    for (const script_core_native& native : fakir_natives()) v.push_back(native);
    for (const script_core_native& native : progression_natives()) v.push_back(native);
    for (const script_core_native& native : mission_natives()) v.push_back(native);
    for (const script_core_native& native : cut_scene_natives()) v.push_back(native);
    for (const script_core_native& native : mission_header_natives()) v.push_back(native);
    for (const script_core_native& native : mission_clock_natives()) v.push_back(native);
    for (const script_core_native& native : quest_query_natives()) v.push_back(native);
    for (const script_core_native& native : mission_objective_natives()) v.push_back(native);
    for (const script_core_native& native : mission_manager_natives()) v.push_back(native);
    for (const script_core_native& native : player_natives()) v.push_back(native);
    for (const script_core_native& native : switch_natives()) v.push_back(native);
    for (const script_core_native& native : hero_natives()) v.push_back(native);
    for (const script_core_native& native : hero_state_natives()) v.push_back(native);
    for (const script_core_native& native : hero_control_natives()) v.push_back(native);
    for (const script_core_native& native : variant_natives()) v.push_back(native);
    for (const script_core_native& native : als_natives()) v.push_back(native);
    for (const script_core_native& native : presentation_natives()) v.push_back(native);
    for (const script_core_native& native : entity_identity_natives()) v.push_back(native);
    for (const script_core_native& native : entity_snap_natives()) v.push_back(native);
    for (const script_core_native& native : combat_target_natives()) v.push_back(native);
    for (const script_core_native& native : combat_outcome_natives()) v.push_back(native);
    // These are separate from ui_camera_natives() near the end of the list; adding one doesn't
    // bring in the other.
    for (const script_core_native& native : camera_natives()) v.push_back(native);
    for (const script_core_native& native : pathfinding_natives()) v.push_back(native);
    for (const script_core_native& native : road_natives()) v.push_back(native);
    for (const script_core_native& native : vehicle_purpose_natives()) v.push_back(native);
    for (const script_core_native& native : mutation_natives()) v.push_back(native);
    for (const script_core_native& native : puppet_natives()) v.push_back(native);
    for (const script_core_native& native : spectacle_natives()) v.push_back(native);
    for (const script_core_native& native : ped_natives()) v.push_back(native);
    for (const script_core_native& native : spawn_natives()) v.push_back(native);
    for (const script_core_native& native : population_natives()) v.push_back(native);
    // Brings in the look-up by name, the two create forms and the destroy form. The create forms
    // are separate entries because the argument list is part of the registry name: one pops a
    // single slot, the other two.
    for (const script_core_native& native : entity_lookup_natives()) v.push_back(native);
    for (const script_core_native& native : entity_transform_natives()) v.push_back(native);
    for (const script_core_native& native : entity_motion_natives()) v.push_back(native);
    for (const script_core_native& native : entity_flag_switch_natives()) v.push_back(native);
    for (const script_core_native& native : member_color_natives()) v.push_back(native);
    for (const script_core_native& native : entity_render_natives()) v.push_back(native);
    for (const script_core_native& native : world_object_natives()) v.push_back(native);
    for (const script_core_native& native : traffic_natives()) v.push_back(native);
    for (const script_core_native& native : ai_weapon_natives()) v.push_back(native);
    for (const script_core_native& native : script_support_natives()) v.push_back(native);
    for (const script_core_native& native : stored_entity_natives()) v.push_back(native);
    for (const script_core_native& native : quest_giver_natives()) v.push_back(native);
    for (const script_core_native& native : conversation_natives()) v.push_back(native);
    for (const script_core_native& native : trigger_natives()) v.push_back(native);
    for (const script_core_native& native : collision_check_natives()) v.push_back(native);
    for (const script_core_native& native : launch_natives()) v.push_back(native);
    for (const script_core_native& native : sight_natives()) v.push_back(native);
    for (const script_core_native& native : world_query_natives()) v.push_back(native);
    for (const script_core_native& native : line_info_natives()) v.push_back(native);
    for (const script_core_native& native : door_natives()) v.push_back(native);
    for (const script_core_native& native : water_box_natives()) v.push_back(native);
    for (const script_core_native& native : mission_pack_natives()) v.push_back(native);
    for (const script_core_native& native : web_wall_natives()) v.push_back(native);
    for (const script_core_native& native : world_service_natives()) v.push_back(native);
    for (const script_core_native& native : area_clearing_natives()) v.push_back(native);
    for (const script_core_native& native : pendulum_natives()) v.push_back(native);
    for (const script_core_native& native : named_light_natives()) v.push_back(native);
    for (const script_core_native& native : environment_box_natives()) v.push_back(native);
    for (const script_core_native& native : beam_natives()) v.push_back(native);
    for (const script_core_native& native : entity_flag_natives()) v.push_back(native);
    for (const script_core_native& native : script_controller_natives()) v.push_back(native);
    for (const script_core_native& native : debug_inert_natives()) v.push_back(native);
    for (const script_core_native& native : debug_draw_natives()) v.push_back(native);
    for (const script_core_native& native : ui_hud_natives()) v.push_back(native);
    for (const script_core_native& native : sound_natives()) v.push_back(native);
    for (const script_core_native& native : ui_widget_natives()) v.push_back(native);
    for (const script_core_native& native : ui_hud_text_natives()) v.push_back(native);
    for (const script_core_native& native : ui_hud_switch_natives()) v.push_back(native);
    for (const script_core_native& native : ui_prompt_natives()) v.push_back(native);
    for (const script_core_native& native : entity_tracker_natives()) v.push_back(native);
    for (const script_core_native& native : city_life_natives()) v.push_back(native);
    for (const script_core_native& native : fog_natives()) v.push_back(native);
    for (const script_core_native& native : global_value_natives()) v.push_back(native);
    for (const script_core_native& native : screen_natives()) v.push_back(native);
    for (const script_core_native& native : ui_camera_natives()) v.push_back(native);
    for (const script_core_native& native : effect_marker_natives()) v.push_back(native);
    for (const script_core_native& native : city_life_message_natives()) v.push_back(native);
    return v;
  }();
  // The span only refers to the vector. It stays valid after the return because the vector is
  // static; a plain local would be gone by the time the caller reads it.
  return every;
}

namespace {

// What the natives keep per script thread, let go when the thread ends: the
// actors a locomotion change suspended, the TOA chain it drove, then the
// pack push or pop it marked pending and never started. One hook for all,
// so installing the natives again never chains them onto each other.
void (*g_earlier_thread_ending)(const vm_thread*) = nullptr;
// Runs for a script thread that is ending and passes the thread to each module that keeps
// something for it. The modules go first and the handler that was there before goes last, so
// putting this one in place adds to the earlier behaviour and doesn't replace it. The thread is
// only passed along here, never changed or kept.
void natives_thread_ending(const vm_thread* thread) {
  release_thread_locomotion_suspensions(thread);
  cut_scene_thread_ending(thread);
  mission_pack_thread_ending(thread);
  // Null means that there was no handler to save, or that this one has been taken out and the
  // saved pointer cleared.
  if (g_earlier_thread_ending != nullptr) g_earlier_thread_ending(thread);
}

}  // namespace

// Puts natives_thread_ending in front of the present handler. The services are copied, one member
// is changed and the whole set is installed again, so the other members keep the values they had.
// Repeated calls are harmless while this handler is the one in place.
void install_natives_thread_ending() {
  vm_thread_end_services s = vm_thread_end();
  // Without this test a second call would save natives_thread_ending as its own earlier handler,
  // and the first thread to end would make it call itself without stopping. With it, if the
  // handler before the first call was A, the saved pointer is A after one call and still A after
  // five.
  if (s.thread_ending == &natives_thread_ending) return;
  // Has to come before the next assignment, which overwrites the only other copy of the earlier
  // handler in this function.
  g_earlier_thread_ending = s.thread_ending;
  s.thread_ending = &natives_thread_ending;
  vm_thread_end.install(s);
}

// Takes natives_thread_ending out again and puts back what it replaced. Calling it when the
// handler was never installed changes nothing.
void remove_natives_thread_ending() {
  vm_thread_end_services s = vm_thread_end();
  // If something else has been installed on top, the services and the saved pointer are both left
  // alone. The newer handler may still call this one, which then needs the saved pointer to pass
  // the call on.
  if (s.thread_ending != &natives_thread_ending) return;
  // Decides between dropping the installed services and restoring a handler. If the default
  // handler D was there at installation, the saved pointer equals D and reset() is enough. If a
  // handler T had been installed earlier, the pointer is T, which differs from D, so T is written
  // back in the other branch; a reset there would lose it.
  if (g_earlier_thread_ending == nullptr || g_earlier_thread_ending == vm_thread_end.defaults().thread_ending) {
    vm_thread_end.reset();
  } else {
    s.thread_ending = g_earlier_thread_ending;
    vm_thread_end.install(s);
  }
  // Cleared only after both branches have used it. The next installation saves whatever handler it
  // finds at that time.
  g_earlier_thread_ending = nullptr;
}

// Hooks go in first and bodies second, so by the time a script can reach a body registered here,
// the hooks that release what natives leave behind are already in place. The hooks and the table
// are independent lists: a module that gains something to release needs its hook added here as
// well as its entries in game_natives().
void install_game_natives() {
  install_spectacle_release_hook();
  install_script_support_release_hooks();
  install_puppet_lock_release_hook();
  install_natives_thread_ending();
  install_script_trigger_release_hook();
  install_script_entity_release_hook();
  install_sound_response_release_hook();
  install_ui_widget_release_hook();
  install_entity_tracker_release_hook();
  install_city_life_release_hook();
  install_fog_release_hook();
  install_line_info_release_hook();
  install_fight_group_release_hook();
  install_obstacle_release_hook();
  // Each entry gives its name and its maker to the registry. A refused name is reported and the
  // loop goes on, so one name unknown to the registry costs that native alone and not the ones
  // after it. The message is the only sign, as the function returns nothing.
  for (const script_core_native& native : game_natives())
    if (!script_native_install(native.name, native.make))
      debug_printf("natives: the registry has no native '%s'; its body stays unused\n", native.name);
}

// Takes hooks down so that a thread or script ending later no longer calls into these modules. The
// bodies stay registered, since script_native_install() has no counterpart here. A new hook with a
// remove function of its own belongs in this list too.
void remove_game_native_hooks() {
  remove_natives_thread_ending();
  remove_puppet_lock_release_hook();
  remove_ui_widget_release_hook();
  remove_entity_tracker_release_hook();
  remove_city_life_release_hook();
  remove_fog_release_hook();
  // Some kinds of script-owned things are unhooked through their module's own remove function,
  // others, like this one, by setting the hook for the kind to null. The kind picks the hook, so
  // clearing triggers leaves the hooks of other kinds as they are.
  set_script_owned_release_hook(script_owned_kind_triggers, nullptr);
  set_script_owned_release_hook(script_owned_kind_referenced_entities, nullptr);
  remove_sound_response_release_hook();
  set_script_owned_release_hook(script_owned_kind_line_infos, nullptr);
  set_script_owned_release_hook(script_owned_kind_fight_groups, nullptr);
  set_script_owned_release_hook(script_owned_kind_obstacles, nullptr);
}
