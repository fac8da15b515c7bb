/*
 * Builds one constant table of script natives that share a single template: the first template
 * argument is the number of argument slots to remove, the second the kind of result to push, and
 * the braces hold two numbers and the symbol name. No row has code of its own, so behaviour is
 * changed by moving a row to another slot count or result kind. The count must match the name: a
 * method's object takes a slot too, so slf__debug_menu__create_entry__str__str__str__t removes 1 +
 * 3 = 4. Nothing is stored between calls, and a setter never changes what its getter answers.
 */
#include "natives/debug/debug_inert_natives.h"

#include "script/library/script_inert_native.h"

namespace {

using r = script_inert_result;

// The debug menu, the profiler, console commands, the debug 3-D widget and
// texts, assertions, script user values, experience awards and a few other
// development natives do nothing in this game. Compiled executables still
// call them by name, so each keeps its slot: it removes its slots and pushes
// its fixed neutral result. The root debug menu is none, so no menu or entry
// ever exists.
const script_core_native all[] = {
    // One slot removed, nothing pushed.
    script_inert_entry<1, r::none>({0, 244, "slf__add_to_console__str__t"}),
    script_inert_entry<1, r::none>({0, 651, "slf__award_black_xp__num__t"}),
    script_inert_entry<1, r::none>({0, 870, "slf__award_red_xp__num__t"}),
    script_inert_entry<1, r::none>({0, 872, "slf__award_xp_based_on_suit__num__t"}),
    script_inert_entry<1, r::none>({0, 476, "slf__console_exec__str__t"}),
    script_inert_entry<1, r::none>({0, 473, "slf__copy_to_clipboard__str__t"}),
    script_inert_entry<1, r::none>({0, 104, "slf__debug_3d_widget_add_ui_parameter_files_to_menu__debug_menu__t"}),
    script_inert_entry<1, r::none>({0, 103, "slf__debug_3d_widget_play_anim__str__t"}),
    script_inert_entry<1, r::none>({0, 568, "slf__debug_3d_widget_set_cowbell_variant__num__t"}),
    script_inert_entry<1, r::none>({25, 8, "slf__debug_menu__destroy_contents__t"}),
    script_inert_entry<1, r::none>({0, 564, "slf__load_debug_3d_widget__str__t"}),
    script_inert_entry<1, r::none>({0, 201, "slf__map_debug_menu_to_select_button__num__t"}),
    script_inert_entry<1, r::none>({18, 2, "slf__mutex__lock_required__t"}),
    script_inert_entry<1, r::none>({0, 680, "slf__profile_begin__str__t"}),
    script_inert_entry<1, r::none>({0, 682, "slf__profiler_display__num__t"}),
    script_inert_entry<1, r::none>({0, 456, "slf__profiler_enable__num__t"}),
    script_inert_entry<1, r::none>({0, 458, "slf__profiler_set_filter__num__t"}),
    script_inert_entry<1, r::none>({0, 903, "slf__profiler_set_number_type__num__t"}),
    script_inert_entry<1, r::none>({0, 457, "slf__profiler_set_parenting__num__t"}),
    script_inert_entry<1, r::none>({0, 222, "slf__profiler_set_refresh_rate__num__t"}),
    script_inert_entry<1, r::none>({0, 223, "slf__profiler_set_reset_counter__num__t"}),
    script_inert_entry<1, r::none>({0, 683, "slf__profiler_set_sort__num__t"}),
    script_inert_entry<1, r::none>({0, 902, "slf__profiler_set_thread__num__t"}),
    script_inert_entry<1, r::none>({0, 117, "slf__reattach_child_widget__str__t"}),
    script_inert_entry<1, r::none>({0, 332, "slf__set_3d_dialog_title_debug__str__t"}),
    script_inert_entry<1, r::none>({0, 576, "slf__set_debug_3d_text_marker__str__t"}),
    script_inert_entry<1, r::none>({0, 799, "slf__set_debug_3d_text_str__str__t"}),
    script_inert_entry<1, r::none>({0, 102, "slf__set_debug_3d_widget_rotation__num__t"}),
    script_inert_entry<1, r::none>({0, 565, "slf__set_debug_3d_widget_scale__num__t"}),
    script_inert_entry<1, r::none>({0, 566, "slf__set_debug_3d_widget_spin__num__t"}),
    script_inert_entry<1, r::none>({0, 101, "slf__set_debug_3d_widget_tilt__num__t"}),
    script_inert_entry<1, r::none>({0, 116, "slf__set_debug_show_3d_text_regions__num__t"}),
    script_inert_entry<1, r::none>({0, 214, "slf__set_global_sunlight__num__t"}),
    script_inert_entry<1, r::none>({0, 313, "slf__set_mission_text_debug__str__t"}),
    script_inert_entry<1, r::none>({0, 837, "slf__spawn_traffic_minigame_on_vehicle__entity__t"}),
    // Two slots removed, nothing pushed.
    script_inert_entry<2, r::none>({0, 1, "slf__assert__num__str__t"}),
    script_inert_entry<2, r::none>({25, 2, "slf__debug_menu__destroy_entry__debug_menu_entry__t"}),
    script_inert_entry<2, r::none>({25, 4, "slf__debug_menu__destroy_submenu__debug_menu__t"}),
    script_inert_entry<2, r::none>({25, 0, "slf__debug_menu__set_name__str__t"}),
    script_inert_entry<2, r::none>({25, 6, "slf__debug_menu__set_sort_mode__num__t"}),
    script_inert_entry<2, r::none>({26, 1, "slf__debug_menu_entry__set_handler__str__t"}),
    script_inert_entry<2, r::none>({26, 11, "slf__debug_menu_entry__set_id__num__t"}),
    script_inert_entry<2, r::none>({26, 3, "slf__debug_menu_entry__set_max_value__num__t"}),
    script_inert_entry<2, r::none>({26, 13, "slf__debug_menu_entry__set_min_value__num__t"}),
    script_inert_entry<2, r::none>({26, 0, "slf__debug_menu_entry__set_name__str__t"}),
    script_inert_entry<2, r::none>({26, 4, "slf__debug_menu_entry__set_step_scale__num__t"}),
    script_inert_entry<2, r::none>({26, 14, "slf__debug_menu_entry__set_step_size__num__t"}),
    script_inert_entry<2, r::none>({26, 12, "slf__debug_menu_entry__set_value__num__t"}),
    script_inert_entry<2, r::none>({26, 2, "slf__debug_menu_entry__set_value_type__num__t"}),
    script_inert_entry<2, r::none>({0, 241, "slf__debug_show_trigger__str__num__t"}),
    script_inert_entry<2, r::none>({0, 0, "slf__debug_show_triggers__num__num__t"}),
    script_inert_entry<2, r::none>({0, 836, "slf__get_vehicle_models__str__dynamic_array__t"}),
    script_inert_entry<2, r::none>({9, 11, "slf__line_info__debug_render__num__t"}),
    script_inert_entry<2, r::none>({0, 242, "slf__post_message__str__num__t"}),
    script_inert_entry<2, r::none>({0, 787, "slf__set_debug_3d_widget_pos__num__num__t"}),
    script_inert_entry<2, r::none>({0, 352, "slf__set_debug_child_widget__str__str__t"}),
    script_inert_entry<2, r::none>({0, 585, "slf__set_meter_color__num__num__t"}),
    script_inert_entry<2, r::none>({0, 356, "slf__set_meter_scale__num__num__t"}),
    script_inert_entry<2, r::none>({0, 209, "slf__set_script_user_num__num__num__t"}),
    script_inert_entry<2, r::none>({0, 210, "slf__set_script_user_str__num__str__t"}),
    script_inert_entry<2, r::none>({0, 541, "slf__start_exitable_state__num__entity__t"}),
    script_inert_entry<2, r::none>({0, 39, "slf__toggle_override_spawn_distance_in_mission__num__num__t"}),
    // Three slots removed, nothing pushed.
    script_inert_entry<3, r::none>(
        {0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"}),
    script_inert_entry<3, r::none>({0, 366, "slf__enumerate_resources_to_debug_menu__debug_menu_entry__num__str__t"}),
    script_inert_entry<3, r::none>({0, 808, "slf__set_meter_pos__num__num__num__t"}),
    script_inert_entry<3, r::none>({19, 45, "slf__widget_3d__set_text_color__num__num__t"}),
    // A constant empty text in place of a name or a user text.
    script_inert_entry<1, r::empty_str>({0, 474, "slf__DEBUG_to_string__uint__t"}),
    script_inert_entry<1, r::empty_str>({25, 3, "slf__debug_menu__get_name__t"}),
    script_inert_entry<1, r::empty_str>({26, 16, "slf__debug_menu_entry__get_handler__t"}),
    script_inert_entry<1, r::empty_str>({26, 10, "slf__debug_menu_entry__get_name__t"}),
    script_inert_entry<1, r::empty_str>({0, 890, "slf__get_script_user_str__num__t"}),
    // No menu and no entry is ever made.
    script_inert_entry<2, r::zero_word>({25, 7, "slf__debug_menu__create_entry__str__t"}),
    script_inert_entry<2, r::zero_word>({25, 1, "slf__debug_menu__create_submenu__str__t"}),
    // No menu and no entry is ever made.
    script_inert_entry<4, r::zero_word>({25, 9, "slf__debug_menu__create_entry__str__str__str__t"}),
    // An entry has no parent menu.
    script_inert_entry<1, r::zero_word>({26, 15, "slf__debug_menu_entry__get_parent_menu__t"}),
    // Every value of an entry, and every user number, is 0.
    script_inert_entry<1, r::zero_num>({26, 5, "slf__debug_menu_entry__get_id__t"}),
    script_inert_entry<1, r::zero_num>({26, 18, "slf__debug_menu_entry__get_max_value__t"}),
    script_inert_entry<1, r::zero_num>({26, 7, "slf__debug_menu_entry__get_min_value__t"}),
    script_inert_entry<1, r::zero_num>({26, 19, "slf__debug_menu_entry__get_step_scale__t"}),
    script_inert_entry<1, r::zero_num>({26, 8, "slf__debug_menu_entry__get_step_size__t"}),
    script_inert_entry<1, r::zero_num>({26, 6, "slf__debug_menu_entry__get_value__t"}),
    script_inert_entry<1, r::zero_num>({26, 17, "slf__debug_menu_entry__get_value_type__t"}),
    script_inert_entry<1, r::zero_num>({0, 889, "slf__get_script_user_num__num__t"}),
    // A menu or entry is valid when its value is not 0; none ever is.
    script_inert_entry<1, r::is_set>({25, 5, "slf__debug_menu__is_valid__t"}),
    script_inert_entry<1, r::is_set>({26, 9, "slf__debug_menu_entry__is_valid__t"}),
    // No arguments: the body only answers finished.
    script_inert_entry<0, r::none>({0, 697, "slf__debug_breakpoint__t"}),
    script_inert_entry<0, r::none>({0, 243, "slf__clear_debug_spheres__t"}),
    script_inert_entry<0, r::none>({0, 3, "slf__clear_debug_lines__t"}),
    script_inert_entry<0, r::none>({0, 700, "slf__clear_debug_strings__t"}),
    script_inert_entry<0, r::none>({0, 477, "slf__debug_test_caller_info__t"}),
    script_inert_entry<0, r::none>({0, 702, "slf__begin_vm_profile_time__t"}),
    script_inert_entry<0, r::none>({0, 6, "slf__end_vm_profile_time__t"}),
    script_inert_entry<0, r::none>({0, 900, "slf__profile_end__t"}),
    script_inert_entry<0, r::none>({0, 764, "slf__end_exitable_state__t"}),
    script_inert_entry<0, r::none>({0, 617, "slf__end_traffic_minigame__t"}),
    script_inert_entry<0, r::none>({0, 567, "slf__inc_debug_3d_widget_alignment__t"}),
    script_inert_entry<0, r::none>({0, 339, "slf__debug_3d_widget_reset_starting_pos__t"}),
    script_inert_entry<0, r::none>({0, 791, "slf__debug_3d_widget_copy_to_clipboard__t"}),
    script_inert_entry<0, r::none>({0, 112, "slf__inc_debug_3d_text_x__t"}),
    script_inert_entry<0, r::none>({0, 348, "slf__dec_debug_3d_text_x__t"}),
    script_inert_entry<0, r::none>({0, 577, "slf__inc_debug_3d_text_y__t"}),
    script_inert_entry<0, r::none>({0, 800, "slf__dec_debug_3d_text_y__t"}),
    script_inert_entry<0, r::none>({0, 113, "slf__inc_debug_3d_text_scale__t"}),
    script_inert_entry<0, r::none>({0, 349, "slf__dec_debug_3d_text_scale__t"}),
    script_inert_entry<0, r::none>({0, 578, "slf__inc_debug_3d_text_width__t"}),
    script_inert_entry<0, r::none>({0, 801, "slf__dec_debug_3d_text_width__t"}),
    script_inert_entry<0, r::none>({0, 114, "slf__inc_debug_3d_text_height__t"}),
    script_inert_entry<0, r::none>({0, 350, "slf__dec_debug_3d_text_height__t"}),
    script_inert_entry<0, r::none>({0, 579, "slf__inc_debug_3d_text_valign__t"}),
    script_inert_entry<0, r::none>({0, 802, "slf__inc_debug_3d_text_halign__t"}),
    script_inert_entry<0, r::none>({0, 115, "slf__inc_debug_3d_text_font__t"}),
    script_inert_entry<0, r::none>({0, 351, "slf__inc_debug_3d_text_color__t"}),
    script_inert_entry<0, r::none>({0, 580, "slf__inc_debug_3d_text_wordwrap__t"}),
    script_inert_entry<0, r::none>({0, 803, "slf__inc_debug_3d_text_test_case__t"}),
    script_inert_entry<0, r::none>({0, 581, "slf__inc_debug_child_scale__t"}),
    script_inert_entry<0, r::none>({0, 804, "slf__dec_debug_child_scale__t"}),
};

}  // namespace

// The span views the table itself, which has static storage, so it costs no copy and stays valid
// while the program runs. Its length comes from the array, so a new row is included without a
// count to update here, though the tests hold the total of 116 and a list of the natives that give
// an empty text. Rows are grouped by slot count and result for reading; the tests find a row by
// its name and not by its position. A name may appear once, since a second row with it fails the
// test for duplicates.
std::span<const script_core_native> debug_inert_natives() { return all; }
