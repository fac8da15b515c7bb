/*
 * Drives script natives from text tables: each row names a native, its arguments, the world it
 * runs in and the result it must leave. Three tests hand one table apiece to the shared runner,
 * together with one list that joins the core natives and the game natives. That list is built on
 * first use and then shared, so the tables may mix natives from both sources. The tests keep no
 * state of their own here, and no row takes an argument from an earlier row's result, so a new
 * case is a new line of text in the table it belongs to.
 */
#include "natives/native_case_table_test_support.h"

#include <vector>

#include "natives/missions/script/game_natives.h"
#include "script/library/script_core_natives.h"

// The harness rows of the screen, camera, effect and global natives over a
// world without a front end or a game: each takes its arguments, answers
// its neutral value (-1 for a slot, a light or the player type of no hero;
// the defaults the population keeps) and leaves the stack as its arguments
// and result say (the global dilation of no world is 1). The texts with
// values pass a count of 0: no text id, so only the count and the
// arguments before it are taken.

namespace {

// Joins the two native lists into one sequence, because the runner takes a single span and a span
// can only view contiguous memory; two separate arrays could not be passed as one without copying
// them. The result is a view and owns nothing. It stays valid for the tests because the vector
// behind it is a function-local static, which outlives the call; a plain local vector would be
// destroyed on return and leave the span dangling. The three tests call this function and get the
// same storage back, whichever of them happens to run first.
std::span<const script_core_native> game_and_core_bodies() {
  // The lambda runs once, on the first call, and later calls skip it; the language also makes that
  // first initialization safe when threads race for it. Building it lazily means the two source
  // lists are read from inside a running test and not during static initialization, so the order
  // in which source files set up their globals does not matter here. The lambda also lets the
  // vector be filled while it is still mutable and const from then on, which matters because any
  // growth afterwards could move the elements away from under spans already handed out.
  static const std::vector<script_core_native> all = [] {
    // The list function is called twice, once for the beginning and once for the end, so both
    // calls must give views of the same storage; iterators from two different sequences would make
    // this range undefined. The constructor copies the entries, which makes the joined list a
    // snapshot: an entry added to the core list after this point would not show up in it.
    std::vector<script_core_native> v(script_core_natives().begin(), script_core_natives().end());
    // Inserting at the end keeps the core entries first and the game entries after them, each
    // group in its own order. With three core entries and two game entries the vector would hold
    // five, and index 3 would be the first game entry. Nothing is sorted and no duplicate is
    // dropped, so a name present in both lists stays in twice, the core one ahead. The insert may
    // reallocate, which is harmless at this stage because no span of the vector exists yet.
    v.insert(v.end(), game_natives().begin(), game_natives().end());
    // The local vector becomes the static one by a move or by elision, so the entries are not
    // copied a second time. An empty source list is no special case: it adds nothing, and the
    // other list's entries remain.
    return v;
  }();
  // The vector converts to a span here, that is, to a pointer and a length taken at this moment.
  // That is enough because the vector is const and never changes size again. A caller may keep the
  // span across tests, but must not use it once the statics of the process are being destroyed.
  return all;
}

// Bars separate the fields, not column widths: the arguments of add_tip outgrow their padding and
// still form one field. The fields start with the native's name, its arguments, the world and the
// result. A num or str is followed by one value and a vec by three, while actor0 and null stand
// alone. The name's suffix lists the parameter types, but a native starting with entity__ takes
// its receiver first without listing it: entity__set_detectable__num is given actor0 and then num
// 0. The raw string opens with a line break, so the text begins with an empty line.
constexpr const char* screen_camera_global_rows = R"(
hero                                                         |                          | empty     | null      | - | 1
chase_cam                                                    |                          | empty     | null      | - | 1
get_camera_x_facing                                          |                          | empty     | vec 0 0 0 | - | 1
get_current_view_cam_x_facing                                |                          | empty     | vec 0 0 0 | - | 1
get_camera_y_facing                                          |                          | empty     | vec 0 0 0 | - | 1
get_current_view_cam_y_facing                                |                          | empty     | vec 0 0 0 | - | 1
get_camera_z_facing                                          |                          | empty     | vec 0 0 0 | - | 1
get_current_view_cam_z_facing                                |                          | empty     | vec 0 0 0 | - | 1
get_camera_pos                                               |                          | empty     | vec 0 0 0 | - | 1
get_current_view_cam_pos                                     |                          | empty     | vec 0 0 0 | - | 1
is_tavik_cam_enabled                                         |                          | empty     | num 0     | - | 1
is_animated_cam_enabled                                      |                          | empty     | num 0     | - | 1
get_point_on_same_navmesh_as_hero                            |                          | empty     | vec 0 0 0 | - | 1
get_player_type                                              |                          | empty     | num -1    | - | 1
is_blackscreen                                               |                          | empty     | num 0     | - | 1
is_zoom_map_up                                               |                          | empty     | num 0     | - | 1
is_a_zoom_poi_featured                                       |                          | empty     | num 0     | - | 1
get_ui_camera_entity                                         |                          | empty     | null      | - | 1
add_ui_light                                                 |                          | empty     | num -1    | - | 1
is_vibration_option_enabled                                  |                          | empty     | num 0     | - | 1
is_camera_ud_inverted                                        |                          | empty     | num 0     | - | 1
is_camera_lr_inverted                                        |                          | empty     | num 0     | - | 1
stop_vibration                                               |                          | empty     | none      | - | 1
is_traffic_enabled                                           |                          | empty     | num 0     | - | 1
get_num_traffic_vehicles                                     |                          | empty     | num 0     | - | 1
get_time_inc                                                 |                          | empty     | num 0     | - | 1
get_dilated_time_inc                                         |                          | empty     | num 0     | - | 1
get_global_time_dilation                                     |                          | empty     | num 1     | - | 1
get_hires_real_world_timer                                   |                          | empty     | num 0     | - | 1
get_debug_3d_widget_entity                                   |                          | empty     | null      | - | 1
get_root_debug_menu                                          |                          | empty     | null      | - | 1
is_debug_force_script_running                                |                          | empty     | num 0     | - | 1
is_debug_force_script_retried                                |                          | empty     | num 0     | - | 1
get_debug_3d_widget_x                                        |                          | empty     | num 0     | - | 1
get_debug_3d_widget_y                                        |                          | empty     | num 0     | - | 1
get_debug_3d_widget_scale                                    |                          | empty     | num 0     | - | 1
get_debug_3d_widget_tilt                                     |                          | empty     | num 0     | - | 1
get_debug_3d_widget_spin                                     |                          | empty     | num 0     | - | 1
get_debug_3d_widget_rotation                                 |                          | empty     | num 0     | - | 1
is_motion_sensor_option_enabled                              |                          | empty     | num 0     | - | 1
get_red_xp                                                   |                          | empty     | num 0     | - | 1
get_red_xp_percent                                           |                          | empty     | num 0     | - | 1
get_black_xp                                                 |                          | empty     | num 0     | - | 1
get_black_xp_percent                                         |                          | empty     | num 0     | - | 1
get_unified_xp                                               |                          | empty     | num 0     | - | 1
get_unified_xp_percent                                       |                          | empty     | num 0     | - | 1
blackscreen_on__num                                          | num 0                    | empty     | none      | - | 1
blackscreen_on_from_cutscene__num                            | num 0                    | empty     | none      | - | 1
blackscreen_on_from_cutscene_no_freeze__num                  | num 0                    | empty     | none      | - | 1
blackscreen_off__num                                         | num 0                    | empty     | none      | - | 1
letterbox__num__num                                          | num 0 num 0              | empty     | none      | - | 1
add_tip__entity__str__str__num                               | actor0 str fx_a str fx_a num 0 | one_actor | num -1    | - | 1
remove_tip__num                                              | num 0                    | empty     | none      | - | 1
add_zoom_map_poi__vector3d__num                              | vec 0 0 0 num 0          | empty     | num -1    | - | 1
add_zoom_map_safe_zone_marker__vector3d                      | vec 0 0 0                | empty     | num -1    | - | 1
add_zoom_map_safe_zone_marker__entity                        | actor0                   | one_actor | num -1    | - | 1
set_zoom_map_safe_zone_marker_shown__num__num                | num 0 num 0              | empty     | none      | - | 1
remove_map_poi__num                                          | num 0                    | empty     | none      | - | 1
remove_zoom_map_safe_zone_marker__num                        | num 0                    | empty     | none      | - | 1
enable_mini_map__num                                         | num 0                    | empty     | none      | - | 1
disable_zoom_map__num                                        | num 0                    | empty     | none      | - | 1
disable_zoom_map_movement__num                               | num 0                    | empty     | none      | - | 1
bring_up_zoom_map__num                                       | num 0                    | empty     | none      | - | 1
feature_current_zoom_poi__num                                | num 0                    | empty     | none      | - | 1
kill_zoom_map                                                |                          | empty     | none      | - | 1
bring_up_dialog_box_debug__str__num__num__str                | str fx_a num 0 num 0 str fx_a | empty     | num 0     | - | 1
begin_movie__str                                             | str fx_a                 | empty     | none      | - | 1
offscreen_indicator_add__entity__num__vector3d__num          | actor0 num 0 vec 0 0 0 num 0 | one_actor | num 0     | - | 1
set_mission_text__num                                        | num 0                    | empty     | none      | - | 1
set_zoom_map_help_text__num                                  | num 0                    | empty     | none      | - | 1
set_zoom_map_poi_meta_text__num__num                         | num 0 num 0              | empty     | none      | - | 1
clear_mission_objectives                                     |                          | empty     | none      | - | 1
clear_3d_dialog_text                                         |                          | empty     | none      | - | 1
close_3d_mission_info_screen                                 |                          | empty     | none      | - | 1
clear_instructional_text_no_fade                             |                          | empty     | none      | - | 1
dvx_clear_instructional_text                                 |                          | empty     | none      | - | 1
hide_dvx_hint_text                                           |                          | empty     | none      | - | 1
hide_cutscene                                                |                          | empty     | none      | - | 1
send_hide_cutscene_quad_signal                               |                          | empty     | none      | - | 1
create_fog                                                   |                          | empty     | null      | - | 1
ui_camera_play_anim__str                                     | str fx_a                 | empty     | none      | - | 1
ui_camera_move_to_marker__str__num                           | str fx_a num 0           | empty     | none      | - | 1
ui_camera_reset_pos__num                                     | num 0                    | empty     | none      | - | 1
ui_camera_reset_starting_anim_pos                            |                          | empty     | none      | - | 1
ui_light_exists__num                                         | num 0                    | empty     | num 0     | - | 1
get_ui_light_x__num                                          | num 0                    | empty     | num 0     | - | 1
get_ui_light_y__num                                          | num 0                    | empty     | num 0     | - | 1
get_ui_light_near_dist__num                                  | num 0                    | empty     | num 0     | - | 1
get_ui_light_far_dist__num                                   | num 0                    | empty     | num 0     | - | 1
set_ui_light_x__num__num                                     | num 0 num 0              | empty     | none      | - | 1
set_ui_light_y__num__num                                     | num 0 num 0              | empty     | none      | - | 1
set_ui_light_near_dist__num__num                             | num 0 num 0              | empty     | none      | - | 1
set_ui_light_far_dist__num__num                              | num 0 num 0              | empty     | none      | - | 1
set_ui_light_widget_index__num                               | num 0                    | empty     | none      | - | 1
set_cutscene_texture__str                                    | str fx_a                 | empty     | none      | - | 1
display_cutscene__num__num                                   | num 0 num 0              | empty     | none      | - | 1
get_2d_ui_pos_from_world_pos__vector3d                       | vec 0 0 0                | empty     | vec 0 0 0 | - | 1
entity_has_entity_tracker__entity                            | actor0                   | one_actor | num 0     | - | 1
entity_get_entity_tracker__entity                            | actor0                   | one_actor | null      | - | 1
entity__is_an_actor                                          | actor0                   | one_actor | num 1     | - | 1
entity__set_detectable__num                                  | actor0 num 0             | one_actor | none      | - | 1
entity__set_quelly_sense_glow_color__vector3d                | actor0 vec 0 0 0         | one_actor | none      | - | 1
entity__clear_quelly_sense_glow_info                         | actor0                   | one_actor | none      | - | 1
entity__spawn_effect__str                                    | actor0 str fx_a          | one_actor | none      | - | 1
entity__spawn_effect_at_entity_position__str__vector3d       | actor0 str fx_a vec 0 0 0 | one_actor | none      | - | 1
entity__spawn_effect_at_world_position__str__vector3d        | actor0 str fx_a vec 0 0 0 | one_actor | none      | - | 1
entity__spawn_looping_effect__str                            | actor0 str fx_a          | one_actor | word 0    | - | 1
entity__stop_looping_effect__uint                            | actor0 word 0            | one_actor | none      | - | 1
entity__stop_all_effects                                     | actor0                   | one_actor | none      | - | 1
entity__play_tentacle_effect__uint__str                      | actor0 word 0 str fx_a   | one_actor | none      | - | 1
entity__get_tentacle__str                                    | actor0 str fx_a          | one_actor | null      | - | 1
)";

// The result none differs from num 0: it means that nothing is pushed. A num fills one stack slot
// and a vector three, so letterbox__num__num takes two slots and leaves none, get_ui_light_x__num
// takes one and leaves one, and get_2d_ui_pos_from_world_pos__vector3d takes three and leaves
// three. A body that popped too little would leave arguments lying under its result and shift
// whatever the script reads next, which is why commands without an answer have rows too. The test
// uses no fixture; the third field of a row says which world it needs.
TEST(ScreenNativeRows, TheNewBodiesAnswerNeutrallyWithoutAFrontEnd) {
  // Many rows pass index 0 although nothing has been added, so a plausible first index must cope
  // with a missing tip, marker or light: the removals and setters answer none and the light
  // getters 0. A 0 from get_ui_light_x__num therefore does not tell an absent light from one
  // placed at 0; ui_light_exists__num is the row that asks that question. The natives that add
  // something are not uniform either: add_tip, add_ui_light and the zoom map ones answer -1, while
  // offscreen_indicator_add answers 0, so a new row of this kind needs its value checked in the
  // body.
  native_case_run_table(screen_camera_global_rows, game_and_core_bodies());
}

// The rest of the same families, whose bodies were built with the HUD, the
// widgets and the world. The population's settings are the process's, which
// other tests set: their rows check only the one slot.
constexpr const char* hud_family_rows = R"(
activate_stealth_meter__num__num                             | num 50 num 5             | empty     | none      | - | 1
activate_follow_meter__num                                   | num 40                   | empty     | none      | - | 1
activate_distance_widget__num                                | num 40                   | empty     | none      | - | 1
set_distance_widget_min_distance__num                        | num 1                    | empty     | none      | - | 1
set_distance_widget_max_distance__num                        | num 9                    | empty     | none      | - | 1
flip_distance_widget_orientation_with_hot_cold__num          | num 1                    | empty     | none      | - | 1
update_distance_widget__vector3d                             | vec 1 2 3                | empty     | none      | - | 1
set_distance_bar_near_tint__vector3d                         | vec 1 0 0                | empty     | none      | - | 1
set_distance_bar_mid_tint__vector3d                          | vec 0 1 0                | empty     | none      | - | 1
set_distance_bar_far_tint__vector3d                          | vec 0 0 1                | empty     | none      | - | 1
set_zoom_map_poi_shown__num__num                             | num 3 num 0              | empty     | none      | - | 1
set_zoom_map_poi_meta_title__num__num                        | num 3 num 900            | empty     | none      | - | 1
set_zoom_map_safe_zone_marker_state__num__num                | num 3 num 2              | empty     | none      | - | 1
snap_to_zoom_map_point__num__num                             | num 40 num -20           | empty     | none      | - | 1
set_ally_health_icon__num                                    | num 2                    | empty     | none      | - | 1
set_ally_health_meter_value__num                             | num 0.5                  | empty     | none      | - | 1
set_ally_health_icon__entity__num                            | actor0 num 2             | one_actor | none      | - | 1
set_boss_health_icon__num                                    | num 2                    | empty     | none      | - | 1
set_boss_health_icon__entity__num                            | actor0 num 2             | one_actor | none      | - | 1
enable_summon_power_mode__num                                | num 1                    | empty     | none      | - | 1
get_timer_widget                                             |                          | empty     | null      | - | 1
clear_ally_health_widget                                     |                          | empty     | none      | - | 1
clear_boss_health_widget                                     |                          | empty     | none      | - | 1
peds_get_max_peds                                            |                          | empty     | any1      | - | 1
get_max_fake_ped_height_outer                                |                          | empty     | any1      | - | 1
get_traffic_density                                          |                          | empty     | any1      | - | 1
ZERO_TO_ONE                                                  |                          | empty     | any1      | - | 1
PLUS_MINUS_ONE                                               |                          | empty     | any1      | - | 1
get_col_hit_pos                                              |                          | empty     | any3      | - | 1
get_col_hit_norm                                             |                          | empty     | any3      | - | 1
get_col_hit_ent                                              |                          | empty     | any1      | - | 1
get_collectible_level                                        |                          | empty     | num 0     | - | 1
peds_get_peds_enabled                                        |                          | empty     | any1      | - | 1
entity__set_target_icon__num                                 | actor0 num -1            | one_actor | none      | - | 1
entity__clear_target_icon                                    | actor0                   | one_actor | none      | - | 1
entity__set_tentacle_end_target__uint__entity                | actor0 word 0 actor0     | one_actor | none      | - | 1
entity__set_tentacle_default_pct__uint__num                  | actor0 word 0 num 0.5    | one_actor | none      | - | 1
entity__set_tentacle_effect__uint__str                       | actor0 word 9 str fx_a   | one_actor | none      | - | 1
activate_distance_widget                                     |                          | empty     | none      | - | 1
deactivate_distance_widget                                   |                          | empty     | none      | - | 1
reset_distance_bar_tints                                     |                          | empty     | none      | - | 1
slide_in_ally_health_widget                                  |                          | empty     | none      | - | 1
slide_out_ally_health_widget                                 |                          | empty     | none      | - | 1
slide_in_boss_health_widget                                  |                          | empty     | none      | - | 1
slide_out_boss_health_widget                                 |                          | empty     | none      | - | 1
enable_grunt_widget                                          |                          | empty     | none      | - | 1
disable_grunt_widget                                         |                          | empty     | none      | - | 1
destroy_all_3d_mission_text_widgets                          |                          | empty     | none      | - | 1
destroy_all_3d_hint_text_widgets                             |                          | empty     | none      | - | 1
destroy_all_3d_widgets                                       |                          | empty     | none      | - | 1
hide_all_3d_mission_text_widgets                             |                          | empty     | none      | - | 1
turn_off_mission_text                                        |                          | empty     | none      | - | 1
hide_all_3d_hint_text_widgets                                |                          | empty     | none      | - | 1
disable_boss_meter                                           |                          | empty     | none      | - | 1
remove_all_boss_meters                                       |                          | empty     | none      | - | 1
remove_all_game_buttons                                      |                          | empty     | none      | - | 1
unlock_minimap                                               |                          | empty     | none      | - | 1
display_ped_warning                                          |                          | empty     | none      | - | 1
hide_ped_warning                                             |                          | empty     | none      | - | 1
handle_finished_dialog_selection                             |                          | empty     | none      | - | 1
ui_camera_set_edit_mode__num                                 | num 1                    | empty     | none      | - | 1
move_ui_camera_to_home__num                                  | num 0.5                  | empty     | none      | - | 1
move_ui_camera_to_marker__widget_3d__str__num                | null str m num 1         | empty     | none      | - | 1
ui_camera_inc_x_pos                                          |                          | empty     | none      | - | 1
ui_camera_dec_x_pos                                          |                          | empty     | none      | - | 1
ui_camera_inc_y_pos                                          |                          | empty     | none      | - | 1
ui_camera_dec_y_pos                                          |                          | empty     | none      | - | 1
ui_camera_inc_z_pos                                          |                          | empty     | none      | - | 1
ui_camera_dec_z_pos                                          |                          | empty     | none      | - | 1
ui_camera_inc_tilt                                           |                          | empty     | none      | - | 1
ui_camera_dec_tilt                                           |                          | empty     | none      | - | 1
ui_camera_inc_spin                                           |                          | empty     | none      | - | 1
ui_camera_dec_spin                                           |                          | empty     | none      | - | 1
ui_camera_inc_rotation                                       |                          | empty     | none      | - | 1
ui_camera_dec_rotation                                       |                          | empty     | none      | - | 1
)";

// The rest of the library's natives that had no body: city life's
// messages, the carry questions, the path graph and AI class of an actor,
// and the crawl onto a script's line.
constexpr const char* remaining_rows = R"(
city_life_failed_message__num                      | num 5                    | empty     | none  | - | 1
city_life_in_progress_message__num                 | num 5                    | empty     | none  | - | 1
city_life_xp_message__num__num                     | num 5 num 3              | empty     | none  | - | 1
city_life_complete_message__num__num__num          | num 5 num 6 num 0        | empty     | none  | - | 1
update_progression                                 |                          | empty     | none  | - | 1
entity__ai_can_carry__entity                       | actor0 actor1            | two_actors | num 0 | - | 1
entity__ai_is_carrying                             | actor0                   | one_actor | num 0 | - | 1
entity__ai_is_carried                              | dead                     | empty     | num 0 | - | 1
entity__set_path_graph__str                        | actor0 str graph_a       | one_actor | none  | - | 1
entity__set_ai_subclass__str                       | actor0 str cop           | one_actor | none  | - | 1
crawl_attach_to_surface__entity__line_info__vector3d | actor0 null vec 0 1 0  | one_actor | none  | - | 1
)";

// Three of these rows, the carry questions, answer 0, and the other eight leave nothing. The world
// field must supply the actors that the arguments name: entity__ai_can_carry__entity passes actor0
// and actor1 and so needs two_actors, the rows with actor0 alone use one_actor, and
// entity__ai_is_carried passes dead in the empty world. When a row gains an actor, its world has
// to change with it. The crawl row keeps a live actor but passes null for its line_info, so it
// covers the path on which there is no line to crawl onto.
TEST(ScreenNativeRows, TheLastBodiesAnswerNeutrallyWithoutAWorld) {
  // The table goes first and the list of bodies second, as in the other two tests. The table is a
  // plain character pointer without a length, so the text ends at the terminator of the raw
  // string. By default the tests of one suite run in the order they are defined, which puts this
  // table ahead of the HUD rows although its text is declared after theirs. Shuffling or filtering
  // can change that, so a row must not count on another table having run before it.
  native_case_run_table(remaining_rows, game_and_core_bodies());
}

// Overloads make the type suffix part of a row's identity: activate_distance_widget takes nothing
// while activate_distance_widget__num takes 40, and set_ally_health_icon__entity__num takes an
// actor ahead of the icon that set_ally_health_icon__num takes alone. Dropping the suffix would
// point the row at a different native with a different number of arguments. In contrast to the
// first table, many arguments here are not zero, such as 50 and 5 for the stealth meter or 40 and
// -20 for the map point, so these bodies must also accept ordinary values while there is no widget
// to show them.
TEST(ScreenNativeRows, TheRestOfTheirFamiliesAnswerNeutrallyWithoutAFrontEnd) {
  // Rows expecting any1 or any3 leave the value open and fix only its size: one slot, or the three
  // slots of a vector for get_col_hit_pos and get_col_hit_norm. An exact value there could make a
  // row depend on what ran earlier in the process. Parameters of type uint are written as word and
  // not num, because a num is stored as a float: word 9 puts the integer 9 in the slot, while num
  // 9 would put the bits 0x41100000 there, which read back as an integer give 1091567616. For 0
  // both spellings have the same bits, so a mix-up would go unnoticed.
  native_case_run_table(hud_family_rows, game_and_core_bodies());
}

}  // namespace
