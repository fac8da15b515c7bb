/*
 * Runs two text tables of script calls through the shared case harness, first with no UI root and
 * then with a new root for each row. A row gives a native's name, its arguments, the setup to run
 * first, the expected result and the effects to read back. In the second test the setup puts a
 * root in g_root, the native under test changes it, and the probes read its members through
 * row_root. Setups and probes are found by name, so they must be registered before the table runs,
 * spelled as the rows spell them, and they are taken out again afterwards.
 */
#include "natives/native_case_table_test_support.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "natives/debug/debug_inert_natives.h"
#include "natives/missions/progress/mission_manager_natives.h"
#include "natives/player/progression_natives.h"
#include "natives/ui/ui_hud_switch_natives.h"
#include "natives/ui/ui_hud_text_natives.h"
#include "natives/ui/ui_widget_natives.h"
#include "natives/ui_hud_natives.h"
#include "natives/ui_prompt_natives.h"
#include "script/library/script_core_natives.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"

// The harness rows of the script widgets, the HUD texts, the dialog, the
// meters, the button glyphs, the mini-map and the upgrades over a world
// with no front end and no upgrades: every one takes exactly its arguments
// (the variadic ones their counted slots too) and answers its "none" value.
// terminate_script never returns to the script: its thread stops there
// without a fault, so the row stores nothing and reports nothing.

namespace {

// A rawcount cell closes the arguments of a variadic call and counts the ones before it, leaving
// out the widget that a widget_3d method starts with: "null num 1 str x rawcount 2" is a null
// widget and two counted arguments. The result column pins the exact "none" value, which differs
// between natives. show_game_button finds no glyph system and pushes -1, game_button_anim_playing
// pushes 0, and the text id lookups of a null widget give -2. A script may compare against these
// numbers, so a changed one is a changed contract.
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

// The same natives with a front end ("front_end": the UI root made for the
// row and gone with the test), their effects read from the root's members.
// The question waits while its dialog is open, so its row stores nothing
// ("fault" there is a thread that never got past the call).
constexpr const char* front_end_rows = R"(
create_3d_widget_from_params__str                | str ui_layout                | front_end | any1 | widgets=1 | 1
create_3d_mission_text_widget__str               | str x                        | front_end | any1 | widgets=1 | 1
create_3d_hint_text_widget__str                  | str x                        | front_end | any1 | widgets=1 | 1
add_mission_objective__num                       | num 20 rawcount 1            | front_end | none | dialog_lines=1 | 1
add_3d_objective_text__num__dynamic_array        | num 20 null                  | front_end | none | dialog_lines=1 | 1
add_3d_dialog_text_debug__str                    | str x num 2 rawcount 2       | front_end | none | dialog_lines=0 | 1
set_dvx_instructional_text__num__num             | num 2 num 20 num 5 rawcount 3 | front_end | none | instructional=1 | 1
set_dvx_instructional_text_debug__num__str       | num 2 str "as it is"         | front_end | none | instructional=1 | 1
clear_dvx_instructional_queue                    |                              | front_end | none | instructional=0 | 1
set_dvx_hint_text__num__num__num                 | num 2 num 0 num 20 rawcount 3 | front_end | none | hints=1 | 1
set_dvx_hint_text_debug__num__num__str           | num 2 num 0 str hint         | front_end | none | hints=1 | 1
clear_dvx_hint_queue                             |                              | front_end | none | hints=0 | 1
enable_radar__num                                | num 0                        | front_end | none | radar=0 | 1
enable_radar__num                                | num 1                        | front_end | none | radar=1 | 1
add_boss_meter__num                              | num 0                        | front_end | any1 | boss_meters=1 | 1
add_boss_meter__num                              | num 3                        | front_end | num -1 | boss_meters=0 | 1
remove_all_boss_meters                           |                              | front_end | none | boss_meters=0 | 1
slide_in_ally_health_widget                      |                              | front_end | none | ally_state=1 ally_shown=1 | 1
slide_out_ally_health_widget                     |                              | front_end | none | ally_state=5 ally_shown=0 | 1
set_ally_health_icon__num                        | num 2.7                      | front_end | none | ally_icon=2 | 1
set_ally_health_icon__entity__num                | word 77 num 3                | front_end | none | ally_icon=3 ally_entity=77 | 1
clear_ally_health_widget                         |                              | front_end | none | ally_icon=-1 ally_entity=0 | 1
set_ally_health_meter_value__num                 | num 0.5                      | front_end | none | ally_value=50 | 1
show_game_button__num                            | num 2                        | front_end | any1 | glyphs=1 | 1
show_game_button__num                            | num 12                       | front_end | num -1 | glyphs=0 | 1
is_X_over_button_shown__num                      | num 1                        | front_end | num 0 | - | 1
create_meter__str                                | str Ammo                     | front_end | num 0 | meter=1 | 1
set_meter_visibility__num                        | num 0                        | front_end | none | meter=0 | 1
bring_up_3d_dialog__num__num__num                | num 0 num 1 num 0            | front_end | fault | dialog_open=1 | 2
)";

// Owns the root of the row being run. It sits at namespace scope because the setup creates it and
// the probes read it later, in separate callbacks that share no other state. It is null before the
// first front_end row and again once that test has finished.
std::unique_ptr<ui_root_test::root_scope> g_root;

// Lends the current root and leaves ownership with g_root. The pointer is good only until the next
// row's setup replaces the scope, so it is fetched again for each reading and not stored.
UIFrontEnd* row_root() { return g_root != nullptr ? g_root->ui : nullptr; }

// A count of a member of the root, or "none" without it.
template <class member>
native_case_probe root_probe(member count) {
  // The reader is captured by value because the returned probe stays in the registry long after
  // root_probe has returned; a reference to the parameter would dangle. The world and the outcome
  // go unused, since these effects live in the interface and not in what the call returned.
  return [count](const native_case_world&, const native_case_outcome&) {
    // Looked up when the probe runs, not when it is registered. At registration no root exists
    // yet, and the setup later makes a different one for each row.
    UIFrontEnd* ui = row_root();
    // The harness gets the value as text to set against the cell, so a size of 1 becomes "1" and
    // matches "widgets=1". Without a root the text is "none", which cannot be mistaken for a real
    // count of 0.
    return ui != nullptr ? std::to_string(count(*ui)) : std::string("none");
  };
}

// Covers the path where a native looks for the interface or the upgrades and finds nothing. It
// registers no setup or probe of its own. The table's one probe name is diagnostics, on the two
// terminate_script rows, where 0 shows that the thread ended without a report.
TEST(UiNativeRows, RowsWithNoFrontEnd) {
  std::vector<script_core_native> natives;
  // The braced list is deduced as a std::initializer_list, so these functions must share one
  // return type, the span that ui_prompt_natives returns. Copying a span into list is cheap; the
  // insert then copies the entries themselves, giving the harness one run of natives to search. A
  // row for a native from another list needs that list added here.
  for (auto list : {ui_widget_natives(), ui_hud_text_natives(), ui_hud_switch_natives(), ui_hud_natives(),
                    ui_prompt_natives(), mission_manager_natives(), progression_natives(), script_text_natives(),
                    debug_inert_natives()})
    natives.insert(natives.end(), list.begin(), list.end());
  // Rows use the short name: show_game_button__num stands for the entry listed as
  // slf__show_game_button__num__t, without the prefix and the suffix. The vector is local and must
  // stay alive until the call returns.
  native_case_run_table(ui_rows, natives);
}

// Checks effects as well as results. The steps depend on their order: register the setup and the
// probes, run the table, drop the last root, then remove the registrations so that a table run
// later in the same process does not meet them.
TEST(UiNativeRows, RowsOverAFrontEnd) {
  std::vector<script_core_native> natives;
  // Fewer lists than in the first test, because this table has no rows for the upgrades,
  // format_string or terminate_script.
  for (auto list : {ui_widget_natives(), ui_hud_text_natives(), ui_hud_switch_natives(), ui_hud_natives(),
                    ui_prompt_natives()})
    natives.insert(natives.end(), list.begin(), list.end());
  // The key is the word in the third column of the rows. The lambda captures nothing and works on
  // g_root alone, so it can be called once for each row.
  native_case_setups()["front_end"] = [](native_case_world&) {
    // The old root has to go before the new one is built. With the assignment below alone,
    // make_unique would run first and the old scope would be destroyed after it, so two roots
    // would exist for a moment while the natives know just one, through g_fe_manager.
    g_root.reset();
    // A new root for each row keeps the rows independent of their order. Three rows in a row
    // create a widget and each expects widgets=1; on a shared root they would count 1, 2, 3.
    g_root = std::make_unique<ui_root_test::root_scope>();
  };
  // Bound by reference so that the entries land in the harness's own registry. A plain auto would
  // fill a local copy that the table run never sees.
  auto& probes = native_case_probes();
  // Adds up three containers so that one probe serves the three create rows, whichever container
  // the new widget joins. A row expecting 1 therefore also shows that the widget was not entered
  // twice.
  probes["widgets"] = root_probe([](const UIFrontEnd& ui) {
    return ui.script_widgets.size() + ui.mission_texts.size() + ui.hint_texts.size();
  });
  // Counts the lines held by the objectives dialog. add_mission_objective with text 20 expects 1,
  // while the debug form with "x" and 2 expects 0: that call takes its arguments and returns but
  // leaves no line behind.
  probes["dialog_lines"] = root_probe([](const UIFrontEnd& ui) { return ui.objectives_dialog->lines.size(); });
  // Used by the row whose native does not return. bring_up_3d_dialog waits for an answer, so its
  // result cell says "fault" for a call that stored nothing, and this probe tells the waiting case
  // apart by finding the dialog open.
  probes["dialog_open"] = root_probe([](const UIFrontEnd& ui) { return ui.objectives_dialog->IsOpen() ? 1 : 0; });
  // Reads the queue of mission_text, a different member from the mission_texts counted by the
  // widgets probe. The text id form and the debug form with a literal string both expect one
  // entry, and the clear expects none.
  probes["instructional"] = root_probe([](const UIFrontEnd& ui) { return ui.mission_text->queue.size(); });
  // Hint messages sit two levels down, in the box of the announcements. They are separate from the
  // hint_texts that create_3d_hint_text_widget adds to, so a queued hint does not show in the
  // widgets probe.
  probes["hints"] = root_probe([](const UIFrontEnd& ui) { return ui.announcements->box->Messages().size(); });
  // A state and not a count. The table drives it both ways, enable_radar with 0 and with 1, so
  // whichever state a new root starts in, one of the two rows has to change it.
  probes["radar"] = root_probe([](const UIFrontEnd& ui) { return ui.radar->IsVisible() ? 1 : 0; });
  // Pairs with the returned id. add_boss_meter with 0 expects an id and one meter, but with 3 it
  // expects -1 and none, so a refused call must not leave a meter behind.
  probes["boss_meters"] = root_probe([](const UIFrontEnd& ui) { return ui.boss_meters->meters.size(); });
  // The same pairing for the button glyphs: show_game_button with 2 expects an id and one glyph,
  // and with 12 it expects -1 and an empty list.
  probes["glyphs"] = root_probe([](const UIFrontEnd& ui) { return ui.face_buttons->glyphs.size(); });
  // Whether the mission meter is visible, as 1 or 0. create_meter expects 1 here although the id
  // it returns is 0, so an id of 0 from that row is a real meter and no sign of failure.
  probes["meter"] = root_probe([](const UIFrontEnd& ui) { return ui.mission_meter->IsVisible() ? 1 : 0; });
  // The raw number of the slide state, 1 after sliding in and 5 after sliding out. Renumbering
  // those states in the widget breaks these rows even when its behaviour stays the same.
  probes["ally_state"] = root_probe([](const UIFrontEnd& ui) { return ui.ally_health->slide_state; });
  // Kept apart from the slide state because the two answer different questions: after the slide
  // out the state is 5 while shown is already 0.
  probes["ally_shown"] = root_probe([](const UIFrontEnd& ui) { return ui.ally_health->shown; });
  // The icon argument is cut to a whole number and not rounded, so 2.7 expects 2. After
  // clear_ally_health_widget the value is -1, which keeps "no icon" distinct from icon 0.
  probes["ally_icon"] = root_probe([](const UIFrontEnd& ui) { return ui.ally_health->icon; });
  // This value is a member of the root itself and not of the ally_health widget. The row passes
  // the raw word 77 and expects it back unchanged; clearing must reset it to 0 together with the
  // icon.
  probes["ally_entity"] = root_probe([](const UIFrontEnd& ui) { return ui.ally_health_entity; });
  // The meter holds a fraction, shown here as whole percent so that the cell can be an exact
  // number: 0.5 gives 50. Rounding matters, because a product a hair under 50 would be cut to 49
  // by the cast alone.
  probes["ally_value"] =
      root_probe([](const UIFrontEnd& ui) { return static_cast<int>(std::lround(ui.ally_health->value * 100.0f)); });
  // The probes run inside this call, while the root of their row still exists, so nothing they
  // need may be released before it returns.
  native_case_run_table(front_end_rows, natives);
  // Frees the root of the last row, which no further setup would replace. Left in place, it would
  // stay alive until the program ends and tests run later would find an interface they did not
  // make.
  g_root.reset();
  // Removes the setup so that its name does not linger in the registry for other tables.
  native_case_setups().erase("front_end");
  // This list repeats the names registered above by hand. A probe added there must be added here
  // too, or it stays registered after the test and answers "none" from then on.
  for (const char* probe :
       {"widgets", "dialog_lines", "dialog_open", "instructional", "hints", "radar", "boss_meters", "glyphs", "meter",
        "ally_state", "ally_shown", "ally_icon", "ally_entity", "ally_value"})
    probes.erase(probe);
}

}  // namespace
