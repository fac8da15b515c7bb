/*
 * Runs one table of calls to interface natives in a world that has no interface to show anything,
 * and checks what each call takes off the stack and gives back. The table is plain text. The test
 * joins nine separate lists of natives into one vector and hands both to the shared harness, which
 * finds the native of a row by its name. Rows and lists therefore have to agree: a row whose
 * native is in none of the lists fails with "no native". The rows need no prepared entities, since
 * their set-up column reads empty throughout.
 */
#include "natives/testing/native_case_table_test_support.h"

#include <vector>

#include "natives/debug/debug_inert_natives.h"
#include "natives/missions/mission_manager_natives.h"
#include "natives/player/progression_natives.h"
#include "natives/ui/ui_hud_switch_natives.h"
#include "natives/ui/ui_hud_text_natives.h"
#include "natives/ui/ui_widget_natives.h"
#include "natives/ui_hud_natives.h"
#include "natives/ui_prompt_natives.h"
#include "script/library/script_core_natives.h"

// The harness rows of the script widgets, the HUD texts, the dialog, the
// meters, the button glyphs, the mini-map and the upgrades over a world
// with no front end and no upgrades: every one takes exactly its arguments
// (the variadic ones their counted slots too) and answers its "none" value.
// terminate_script never returns to the script: its thread stops there
// without a fault, so the row stores nothing and reports nothing.

namespace {

// The columns are name, arguments, set-up, expected result, probes and the frames the call may
// take. Names use the short spelling, without slf__ and __t, which the symbol lookup resolves to
// the same native. Arguments go in call order, the object of a member first:
// widget_3d__set_text_color__num__vector3d takes null, num 1 and vec 1 2 3, which is 4 + 4 + 12 =
// 20 bytes. In variadic rows rawcount gives the number of counted values and leaves out the
// object, so null num 1 num 1 rawcount 2 counts the two nums. A result of none means nothing is
// pushed, unlike null or num 0.
constexpr const char* ui_rows = R"(
add_3d_dialog_text__num__dynamic_array           | num 1 null                   | empty | none | - | 1
add_3d_dialog_text__num                          | num 1 rawcount 1             | empty | none | - | 1
add_3d_dialog_text_debug__str                    | str x rawcount 1             | empty | none | - | 1
add_3d_objective_text__num__dynamic_array        | num 1 null                   | empty | none | - | 1
add_3d_objective_text__num                       | num 1 rawcount 1             | empty | none | - | 1
add_3d_objective_text_debug__str                 | str x rawcount 1             | empty | none | - | 1
add_boss_meter__entity__num                      | dead num 1                   | empty | num -1 | - | 1
add_boss_meter__num                              | num 1                        | empty | num -1 | - | 1
add_mission_objective__num__dynamic_array        | num 1 null                   | empty | none | - | 1
add_mission_objective__num                       | num 1 rawcount 1             | empty | none | - | 1
add_mission_objective_debug__str                 | str x rawcount 1             | empty | none | - | 1
bring_up_3d_dialog__num__num__num                | num 1 num 1 num 1            | empty | num 0 | - | 1
clear_dvx_hint_queue                             |                              | empty | none | - | 1
clear_dvx_instructional_queue                    |                              | empty | none | - | 1
create_3d_button_widget__num                     | num 1                        | empty | null | - | 1
create_3d_hint_text_widget__str                  | str x                        | empty | null | - | 1
create_3d_mission_text_widget__str               | str x                        | empty | null | - | 1
create_3d_text_widget_from_params__str__str      | str x str x                  | empty | null | - | 1
create_3d_widget__str                            | str x                        | empty | null | - | 1
create_3d_widget_from_params__str                | str x                        | empty | null | - | 1
create_meter__num                                | num 1                        | empty | num 0 | - | 1
create_meter__str                                | str x                        | empty | num 0 | - | 1
create_meter_with_label_placement__str__num      | str x num 1                  | empty | num 0 | - | 1
delete_meter__num                                | num 1                        | empty | none | - | 1
destroy_3d_widget__widget_3d                     | null                         | empty | none | - | 1
display_ped_warning_with_duration__num           | num 1                        | empty | none | - | 1
enable_boss_meter__entity__num                   | dead num 1                   | empty | none | - | 1
enable_health_meter__num                         | num 1                        | empty | none | - | 1
enable_radar__num                                | num 1                        | empty | none | - | 1
format_string__num                               | num 1 rawcount 1             | empty | any1 | - | 1
game_button_anim_playing__num                    | num 1                        | empty | num 0 | - | 1
get_boss_meter_health_value__num                 | num 1                        | empty | num -1 | - | 1
get_upgrade_id__str                              | str x                        | empty | num -1 | - | 1
is_X_over_button_shown__num                      | num 1                        | empty | num 0 | - | 1
is_upgrade_purchased__num                        | num 1                        | empty | num 0 | - | 1
lock_minimap__vector3d__num                      | vec 1 2 3 num 1              | empty | none | - | 1
minimap_buildings_invisible__num                 | num 1                        | empty | none | - | 1
minimap_wallmode_disable__num                    | num 1                        | empty | none | - | 1
play_game_button_anim__num__num                  | num 1 num 1                  | empty | none | - | 1
remove_all_boss_meters                           |                              | empty | none | - | 1
remove_boss_meter__num                           | num 1                        | empty | none | - | 1
remove_game_button__num                          | num 1                        | empty | none | - | 1
set_3d_dialog_title__num                         | num 1                        | empty | none | - | 1
set_boss_meter_health_value__num__num            | num 1 num 1                  | empty | none | - | 1
set_dvx_hint_text__num__num__num                 | num 1 num 1 num 1 rawcount 3 | empty | none | - | 1
set_dvx_hint_text_debug__num__num__str           | num 1 num 1 str x            | empty | none | - | 1
set_dvx_instructional_text__num__num             | num 1 num 1 rawcount 2       | empty | none | - | 1
set_dvx_instructional_text_debug__num__str       | num 1 str x                  | empty | none | - | 1
set_game_button_alpha__num__num                  | num 1 num 1                  | empty | none | - | 1
set_game_button_pos__num__num__num               | num 1 num 1 num 1            | empty | none | - | 1
set_game_button_pos__num__vector3d               | num 1 vec 1 2 3              | empty | none | - | 1
set_game_button_scale__num__num                  | num 1 num 1                  | empty | none | - | 1
set_meter_label__num__num                        | num 1 num 1                  | empty | none | - | 1
set_meter_value__num__num                        | num 1 num 1                  | empty | none | - | 1
set_meter_visibility__num                        | num 1                        | empty | none | - | 1
show_X_over_button__num__num                     | num 1 num 1                  | empty | none | - | 1
show_game_button__num                            | num 1                        | empty | num -1 | - | 1
show_mission_success_screen__num__num            | num 1 num 1                  | empty | none | - | 1
suspend_instructional_text__num                  | num 1                        | empty | none | - | 1
temporarily_purchase_upgrade__num                | num 1                        | empty | none | - | 1
terminate_script__num__num__num                  | num 1 num 1 num 1            | empty | fault | diagnostics=0 | 3
terminate_script__num__num                       | num 1 num 1                  | empty | fault | diagnostics=0 | 3
try_to_purchase_upgrade__num                     | num 1                        | empty | none | - | 1
widget_3d__end_text_typewriter__num              | null num 1                   | empty | none | - | 1
widget_3d__fade_in__num                          | null num 1                   | empty | none | - | 1
widget_3d__fade_out__num                         | null num 1                   | empty | none | - | 1
widget_3d__get_child_id_from_name__str           | null str x                   | empty | num -2 | - | 1
widget_3d__get_text_id__str                      | null str x                   | empty | num -2 | - | 1
widget_3d__get_text_id_from_name__str            | null str x                   | empty | num -2 | - | 1
widget_3d__is_anim_playing                       | null                         | empty | num 0 | - | 1
widget_3d__is_text_done_updating__num            | null num 1                   | empty | num 1 | - | 1
widget_3d__is_valid                              | null                         | empty | num 0 | - | 1
widget_3d__play_anim__str                        | null str x                   | empty | none | - | 1
widget_3d__play_button_anim__num__num            | null num 1 num 1             | empty | none | - | 1
widget_3d__set_alpha__num                        | null num 1                   | empty | none | - | 1
widget_3d__set_color__vector3d                   | null vec 1 2 3               | empty | none | - | 1
widget_3d__set_continuous_rotation__num          | null num 1                   | empty | none | - | 1
widget_3d__set_continuous_spin__num              | null num 1                   | empty | none | - | 1
widget_3d__set_continuous_tilt__num              | null num 1                   | empty | none | - | 1
widget_3d__set_max_timer__num                    | null num 1                   | empty | none | - | 1
widget_3d__set_null_text__num                    | null num 1                   | empty | none | - | 1
widget_3d__set_persistent__num                   | null num 1                   | empty | none | - | 1
widget_3d__set_position__num__num                | null num 1 num 1             | empty | none | - | 1
widget_3d__set_position__vector3d                | null vec 1 2 3               | empty | none | - | 1
widget_3d__set_rotation__num                     | null num 1                   | empty | none | - | 1
widget_3d__set_scale__num                        | null num 1                   | empty | none | - | 1
widget_3d__set_scale_offset__vector3d            | null vec 1 2 3               | empty | none | - | 1
widget_3d__set_shown__num                        | null num 1                   | empty | none | - | 1
widget_3d__set_spin__num                         | null num 1                   | empty | none | - | 1
widget_3d__set_text__num__num                    | null num 1 num 1 rawcount 2  | empty | none | - | 1
widget_3d__set_text_button_scale__num__num       | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_character_gap__num__num      | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_color__num__num              | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_color__num__vector3d         | null num 1 vec 1 2 3         | empty | none | - | 1
widget_3d__set_text_debug__num__str              | null num 1 str x rawcount 2  | empty | none | - | 1
widget_3d__set_text_dimensions__num__num__num    | null num 1 num 1 num 1       | empty | none | - | 1
widget_3d__set_text_font__num__num               | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_halign__num__num             | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_pos__num__num__num           | null num 1 num 1 num 1       | empty | none | - | 1
widget_3d__set_text_scale__num__num              | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_shadow__num__vector3d        | null num 1 vec 1 2 3         | empty | none | - | 1
widget_3d__set_text_shadow_alpha__num__num       | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_shown__num__num              | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_typewriter__num__num         | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_valign__num__num             | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_wordwrap__num__num           | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_wordwrap_line_gap__num__num  | null num 1 num 1             | empty | none | - | 1
widget_3d__set_text_x_scale__num__num            | null num 1 num 1             | empty | none | - | 1
widget_3d__set_tilt__num                         | null num 1                   | empty | none | - | 1
widget_3d__set_uv_offset__num__num               | null num 1 num 1             | empty | none | - | 1
widget_3d__set_widescreen_alignment__num         | null num 1                   | empty | none | - | 1
widget_3d__set_z__num                            | null num 1                   | empty | none | - | 1
)";

// The answers for "nothing there" differ, and a script can tell them apart: the create_3d widget
// calls give null, create_meter gives 0, add_boss_meter and get_upgrade_id give -1, and a child or
// text id asked of a null widget gives -2. Changing one to another breaks its row.
// widget_3d__is_text_done_updating__num gives 1 on null, so a script waiting for that text goes on
// instead of hanging. The terminate_script rows expect a fault with diagnostics=0, which sets them
// apart from a bad argument count, where the fault comes with one report.
TEST(UiNativeRows, RowsWithNoFrontEnd) {
  // The harness takes one list per run while the natives come from several, so their entries are
  // copied here side by side. The vector is local to the test and outlives the run below, so the
  // entries stay in place while the rows execute. Finish adding before that call, because growth
  // can move the entries and leave earlier references to them dangling. Copying an entry does not
  // create a native: the object comes from calling the entry's make, as make_native does in the
  // tentacle tests, so building this list runs no script code.
  std::vector<script_core_native> natives;
  // The braces form a std::initializer_list, so the accessors must share one return type; a list
  // of another type among them would not compile. Each pass appends at the end: after a list of 3
  // entries, a list of 2 fills positions 3 and 4, and an empty list adds nothing. The named copy
  // matters, because begin and end must come from the same object, which two separate accessor
  // calls would not promise for a container returned by value. A new group of natives needs its
  // accessor here before rows can name its members.
  for (auto list : {ui_widget_natives(), ui_hud_text_natives(), ui_hud_switch_natives(), ui_hud_natives(),
                    ui_prompt_natives(), mission_manager_natives(), progression_natives(), script_text_natives(),
                    debug_inert_natives()})
    natives.insert(natives.end(), list.begin(), list.end());
  native_case_run_table(ui_rows, natives);
}

}  // namespace
