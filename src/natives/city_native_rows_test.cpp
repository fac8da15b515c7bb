/*
 * Runs a text table of native calls, each with its arguments, the small world it needs and the
 * result it must leave, over the city natives joined into one list. What is tested is the quiet
 * path: natives handed an actor where a vehicle is expected, a null array or an unknown template
 * still have to give a result of the right shape. The hooks and the traffic switch the rows depend
 * on belong to the whole process, so they are set up before the table runs and put back after it.
 */
#include "natives/native_case_table_test_support.h"

#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "script/library/script_native_frame.h"

#include "natives/actors/ai/ai_weapon_natives.h"
#include "natives/actors/ai/pathfinding_natives.h"
#include "natives/actors/ai/puppet_natives.h"
#include "natives/actors/peds/ped_natives.h"
#include "natives/actors/peds/spawn_natives.h"
#include "natives/city/search/entity_search_natives.h"
#include "natives/city/search/object_search_natives.h"
#include "natives/city/combat/fight_group_flag_natives.h"
#include "natives/city/vehicles/traffic_natives.h"
#include "natives/city/search/trigger_list_natives.h"
#include "natives/city/vehicles/vehicle_natives.h"
#include "natives/city/vehicles/vehicle_purpose_natives.h"
#include "natives/missions/stored_entity_natives.h"
#include "natives/physics/pendulum_natives.h"
#include "natives/road_line_natives.h"

// The harness rows of the city natives over a world without a city: no
// spawn item runs the row's script, no population, traffic or road network
// is loaded, and an actor is no vehicle, so each answers its neutral value
// and leaves the stack as its arguments and result say.

namespace {

// Columns are split by bars: the function's name without its slf and t ends, the arguments in call
// order, the world, and the expected result, with none for a function that returns nothing. For
// example, the vehicle mass setter gets actor0 and 900 in a world with one actor and must leave no
// result, while the getter must leave 0. The text is a raw string, so a C++ comment written
// between the rows would become part of the table.
constexpr const char* city_rows = R"(
has_optional_data                              |                          | empty | num 0 | - | 1
has_optional_data__str                         | str delay                | empty | num 0 | - | 1
get_num_data__str                              | str delay                | empty | num -1 | - | 1
get_vector_data__str                           | str at                   | empty | vec 0 0 0 | - | 1
get_str_data__str                              | str anim                 | empty | any1 | - | 1
get_persistence_str__str                       | str name                 | empty | any1 | - | 1
peds_safe_to_remove_ped_entity__entity         | dead                     | empty | num 1 | - | 1
peds_set_custom_idle__entity__num              | actor0 num -1            | one_actor | none | - | 1
peds_set_custom_walk__entity__num              | dead num 2               | empty | none | - | 1
peds_set_wander_speed__entity__num             | actor0 num 0             | one_actor | none | - | 1
peds_give_item__entity__entity__num__num       | actor0 actor1 num 1 num 0 | two_actors | none | - | 1
peds_get_item__entity                          | actor0                   | one_actor | null | - | 1
peds_get_item_type__entity                     | actor0                   | one_actor | num 0 | - | 1
peds_drop_item__entity                         | actor0                   | one_actor | none | - | 1
peds_setup_towing__entity__vector3d__entity__vector3d | dead vec 0 1 0 actor0 vec 0 0 1 | one_actor | none | - | 1
peds_set_resume_path__entity                   | actor0                   | one_actor | none | - | 1
peds_is_on_extended_goto__entity               | actor0                   | one_actor | num 0 | - | 1
zombie_set_zombies_enabled__num                | num 0                    | empty | none | - | 1
zombie_suspend__num                            | num 1                    | empty | none | - | 1
entity__puppet_setup_for_goto_complex          | actor0                   | one_actor | none | - | 1
entity__puppet_clear_callbacks                 | actor0                   | one_actor | none | - | 1
entity__ai_puppet_lock_access                  | actor0                   | one_actor | none | - | 1
entity__ai_puppet_unlock_access                | actor0                   | one_actor | none | diagnostics=0 | 1
dvx_find_entities_in_radius__dynamic_array__vector3d__num__num | null vec 0 0 0 num 500 num 0 | empty | num 0 | - | 1
find_entities_in_radius_LEGACY__dynamic_array__vector3d__num__num | null vec 0 0 0 num 5 num 1 | empty | num 0 | - | 1
trigger__get_triggered_entity_list__dynamic_array | trigger0 null         | trigger | none | - | 1
trigger__get_box_trigger_frame__dynamic_array  | trigger0 null            | trigger | none | - | 1
entity__is_a_vehicle                           | actor0                   | one_actor | num 0 | - | 1
entity__is_a_placeholder_vehicle               | dead                     | empty | num 0 | - | 1
entity__get_vehicle_mass                       | actor0                   | one_actor | num 0 | - | 1
entity__get_vehicle_dimensions                 | actor0                   | one_actor | vec 0 0 0 | - | 1
entity__get_vehicle_velocity                   | actor0                   | one_actor | vec 0 0 0 | - | 1
entity__get_vehicle_angular_velocity           | dead                     | empty | vec 0 0 0 | - | 1
entity__is_vehicle_physics_enabled             | actor0                   | one_actor | num 0 | - | 1
entity__get_vehicle_condition                  | actor0                   | one_actor | num 0 | - | 1
entity__set_vehicle_condition__num             | actor0 num 2             | one_actor | none | - | 1
entity__set_vehicle_mass__num                  | actor0 num 900           | one_actor | none | - | 1
entity__set_vehicle_model__str                 | actor0 str "taxi"        | one_actor | none | - | 1
entity__damage_vehicle_part__uint              | actor0 word 7            | one_actor | none | - | 1
entity__repair_all_vehicle_parts               | actor0                   | one_actor | none | - | 1
entity__enable_vehicle_physics__num            | actor0 num 1             | one_actor | none | - | 1
entity__set_vehicle_self_damage__num           | actor0 num 2             | one_actor | none | - | 1
entity__set_vehicle_other_damage__num          | actor0 num 2             | one_actor | none | - | 1
set_traffic_density__num                       | num 0.25                 | empty | none | - | 1
get_traffic_density                            |                          | empty | num 0.5 | - | 1
set_traffic_density__num                       | num 0                    | empty | none | - | 1
enable_traffic__num                            | num 1                    | empty | none | - | 1
clear_traffic__vector3d__num                   | vec 0 0 0 num 50         | empty | none | - | 1
force_clear_traffic__vector3d__num             | vec 0 0 0 num 50         | empty | none | - | 1
set_vehicle_script_ownership__entity__num      | actor0 num 1             | one_actor | none | - | 1
add_debug_sphere__vector3d__num                | vec 1 2 3 num 4          | empty | none | - | 1
spawn_traffic_minigame__str__vector3d          | str race vec 1 2 3       | empty | none | - | 1
set_script_user_vector__num__vector3d          | num 1 vec 1 2 3          | empty | none | - | 1
create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num | vec 0 0 0 vec 1 0 0 vec 1 0 1 vec 0 0 1 num 1 num 2 num 3 | empty | word 1 | - | 1
destroy_obstacle__obstacle                     | word 1                   | empty | none | - | 1
create_stored_entity__str                      | str no_template          | empty | null | - | 1
create_stored_entity__str__str                 | str no_template str "guard*" | empty | null | - | 1
create_driver__str                             | str no_template          | empty | null | - | 1
find_crossfire_attackline__vector3d__vector3d__dynamic_array | vec 0 0 0 vec 0 0 1 null | empty | num 0 | - | 1
find_road_intersections__vector3d__dynamic_array | vec 0 0 0 null            | empty | none | - | 1
script_get_entities_of_type__num__dynamic_array | num 1 null             | empty | num 0 | - | 1
script_get_sorted_entities_of_type__num__dynamic_array | num 1 null      | empty | num 0 | - | 1
dvx_find_cop_patrol_dude__vector3d__num__num__num | vec 0 0 0 num 30 num 0 num 1 | empty | word 0 | - | 1
find_thrown_manip_obj__vector3d__num__num__dynamic_array | vec 0 0 0 num 5 num 3 null | empty | none | - | 1
entity__get_marker_names__dynamic_array        | actor0 null              | one_actor | none | - | 1
find_aircraft_attackline__vector3d__num__dynamic_array | vec 0 0 0 num 50 null | empty | num 0 | - | 1
ai_vehicle_get_trickline__entity__dynamic_array__dynamic_array | dead null null | empty | num 0 | - | 1
find_new_trickline__vector3d__vector3d__num__num__dynamic_array__dynamic_array | vec 0 0 0 vec 0 0 1 num 100 num 10 null null | empty | num 0 | - | 1
fight_group__dvx_set_flag__str                 | dead str attached_to_ped | empty | none | - | 1
fight_group__dvx_clear_flag__str               | actor0 str attached_to_ped | one_actor | none | - | 1
fight_group__dvx_get_flag__str                 | actor0 str attached_to_ped | one_actor | num 0 | - | 1
entity__physical_ifc_set_dynamic_pendulum_length__num__num | actor0 num 0 num 3 | mannequin | none | - | 1
entity__physical_ifc_get_dynamic_pendulum_length__num | actor0 num 0        | mannequin | num 0 | - | 1
entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num | actor0 num 0 num 2 | mannequin | none | - | 1
entity__physical_ifc_get_dynamic_pendulum_attach_limb__num | actor0 num 0   | mannequin | num -1 | - | 1
entity__physical_ifc_set_dynamic_pendulum_maintain_rel_orient__num__num | actor0 num 0 num 1 | mannequin | none | - | 1
entity__physical_ifc_set_dynamic_pendulum_maintain_abs_orient__num__num | dead num 0 num 1 | empty | none | - | 1
)";

// Neutral does not always mean 0, so a new row needs the value its own native falls back to. A
// missing number from the spawn data reads -1, as does the limb of a pendulum that is not
// attached, a dead ped counts as removable with 1, and the traffic density reads 0.5 although the
// row above it sets 0.25.
TEST(CityNativeRows, RowsWithNoCity) {
  // Holds copies of the entries from all the lists, because the runner takes one list while the
  // rows draw on many.
  std::vector<script_core_native> natives;
  // The runner is handed just these natives, so a row for a function from another list needs that
  // list added here too. The functions in the braces have to share one return type, or the loop's
  // list would not compile.
  for (auto list : {spawn_natives(), ped_natives(), puppet_natives(), entity_search_natives(), trigger_list_natives(),
                    vehicle_natives(), vehicle_purpose_natives(), traffic_natives(), pathfinding_natives(),
                    stored_entity_natives(), fight_group_flag_natives(), dynamic_pendulum_natives(), road_line_natives(),
                    ai_weapon_natives(), object_search_natives()})
    natives.insert(natives.end(), list.begin(), list.end());
  // Both release hooks go in before the first row, since the rows lock and unlock a puppet and
  // create and destroy an obstacle, and whatever is released during the run should find its hook
  // present.
  install_puppet_lock_release_hook();
  // The obstacle rows work as a pair: creating one must answer the word 1, and the next row passes
  // that same 1 to destroy it. Keep them together and in that order.
  install_obstacle_release_hook();
  // The rows switch the process's traffic on; later tests read its default.
  const auto traffic_was = g_traffic.enabled;
  // Names in the table are matched while the test runs, so a misspelt function or a changed
  // signature is not noticed by the compiler and shows up only here.
  native_case_run_table(city_rows, natives);
  // A fatal assertion inside the runner returns from the runner alone, so control still gets here
  // and the switch is restored. An ASSERT added to this test body above this line would leave
  // early and skip the restore and the hook removal, so use EXPECT there.
  g_traffic.enabled = traffic_was;
  // The hooks outlive the test unless they are taken out, and later tests in the same process
  // would then run with them.
  remove_puppet_lock_release_hook();
  // The obstacle hook is cleared by storing null under its own kind, which leaves the hooks of
  // other kinds as they are.
  set_script_owned_release_hook(script_owned_kind_obstacles, nullptr);
}

}  // namespace
