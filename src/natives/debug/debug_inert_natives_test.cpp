/*
 * Tests the inert natives from three sides: a text table runs them with chosen arguments and
 * compares their results, a loop checks each body against the argument size recorded for its
 * symbol, and a last test follows the ownership of the empty texts. All three start from
 * debug_inert_natives(), so they exercise the same entries that the game's code is given. The
 * first test leaves the value of a text result open, and the last one fills that gap. A new native
 * needs a row in the text table and a higher total in the second test, and also a place in the
 * name list of the third if it returns a text.
 */
#include "natives/debug/debug_inert_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "fixtures/scripts/native_symbols.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Every inert native with live arguments: it finishes at once, removes
// exactly its slots and pushes its fixed value (the harness checks the
// word below the arguments and the stack's balance).
constexpr const char* inert_rows = R"(
slf__add_to_console__str__t | str x | empty | none | frames=1 | 1
slf__award_black_xp__num__t | num 3 | empty | none | frames=1 | 1
slf__award_red_xp__num__t | num 3 | empty | none | frames=1 | 1
slf__award_xp_based_on_suit__num__t | num 3 | empty | none | frames=1 | 1
slf__console_exec__str__t | str x | empty | none | frames=1 | 1
slf__copy_to_clipboard__str__t | str x | empty | none | frames=1 | 1
slf__debug_3d_widget_add_ui_parameter_files_to_menu__debug_menu__t | word 0 | empty | none | frames=1 | 1
slf__debug_3d_widget_play_anim__str__t | str x | empty | none | frames=1 | 1
slf__debug_3d_widget_set_cowbell_variant__num__t | num 3 | empty | none | frames=1 | 1
slf__debug_menu__destroy_contents__t | word 0 | empty | none | frames=1 | 1
slf__load_debug_3d_widget__str__t | str x | empty | none | frames=1 | 1
slf__map_debug_menu_to_select_button__num__t | num 3 | empty | none | frames=1 | 1
slf__mutex__lock_required__t | word 0 | empty | none | frames=1 | 1
slf__profile_begin__str__t | str x | empty | none | frames=1 | 1
slf__profiler_display__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_enable__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_filter__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_number_type__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_parenting__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_refresh_rate__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_reset_counter__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_sort__num__t | num 3 | empty | none | frames=1 | 1
slf__profiler_set_thread__num__t | num 3 | empty | none | frames=1 | 1
slf__reattach_child_widget__str__t | str x | empty | none | frames=1 | 1
slf__set_3d_dialog_title_debug__str__t | str x | empty | none | frames=1 | 1
slf__set_debug_3d_text_marker__str__t | str x | empty | none | frames=1 | 1
slf__set_debug_3d_text_str__str__t | str x | empty | none | frames=1 | 1
slf__set_debug_3d_widget_rotation__num__t | num 3 | empty | none | frames=1 | 1
slf__set_debug_3d_widget_scale__num__t | num 3 | empty | none | frames=1 | 1
slf__set_debug_3d_widget_spin__num__t | num 3 | empty | none | frames=1 | 1
slf__set_debug_3d_widget_tilt__num__t | num 3 | empty | none | frames=1 | 1
slf__set_debug_show_3d_text_regions__num__t | num 3 | empty | none | frames=1 | 1
slf__set_global_sunlight__num__t | num 3 | empty | none | frames=1 | 1
slf__set_mission_text_debug__str__t | str x | empty | none | frames=1 | 1
slf__spawn_traffic_minigame_on_vehicle__entity__t | actor0 | one_actor | none | frames=1 | 1
slf__assert__num__str__t | num 3 str x | empty | none | frames=1 | 1
slf__debug_menu__destroy_entry__debug_menu_entry__t | word 0 word 0 | empty | none | frames=1 | 1
slf__debug_menu__destroy_submenu__debug_menu__t | word 0 word 0 | empty | none | frames=1 | 1
slf__debug_menu__set_name__str__t | word 0 str x | empty | none | frames=1 | 1
slf__debug_menu__set_sort_mode__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_handler__str__t | word 0 str x | empty | none | frames=1 | 1
slf__debug_menu_entry__set_id__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_max_value__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_min_value__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_name__str__t | word 0 str x | empty | none | frames=1 | 1
slf__debug_menu_entry__set_step_scale__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_step_size__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_value__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_menu_entry__set_value_type__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__debug_show_trigger__str__num__t | str x num 3 | empty | none | frames=1 | 1
slf__debug_show_triggers__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__get_vehicle_models__str__dynamic_array__t | str x word 0 | empty | none | frames=1 | 1
slf__line_info__debug_render__num__t | word 0 num 3 | empty | none | frames=1 | 1
slf__post_message__str__num__t | str x num 3 | empty | none | frames=1 | 1
slf__set_debug_3d_widget_pos__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__set_debug_child_widget__str__str__t | str x str x | empty | none | frames=1 | 1
slf__set_meter_color__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__set_meter_scale__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__set_script_user_num__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__set_script_user_str__num__str__t | num 3 str x | empty | none | frames=1 | 1
slf__start_exitable_state__num__entity__t | num 3 actor0 | one_actor | none | frames=1 | 1
slf__toggle_override_spawn_distance_in_mission__num__num__t | num 3 num 3 | empty | none | frames=1 | 1
slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t | actor0 word 0 word 0 | one_actor | none | frames=1 | 1
slf__enumerate_resources_to_debug_menu__debug_menu_entry__num__str__t | word 0 num 3 str x | empty | none | frames=1 | 1
slf__set_meter_pos__num__num__num__t | num 3 num 3 num 3 | empty | none | frames=1 | 1
slf__widget_3d__set_text_color__num__num__t | word 0 num 3 num 3 | empty | none | frames=1 | 1
slf__DEBUG_to_string__uint__t | word 7 | empty | any1 | frames=1 | 1
slf__debug_menu__get_name__t | word 0 | empty | any1 | frames=1 | 1
slf__debug_menu_entry__get_handler__t | word 0 | empty | any1 | frames=1 | 1
slf__debug_menu_entry__get_name__t | word 0 | empty | any1 | frames=1 | 1
slf__get_script_user_str__num__t | num 3 | empty | any1 | frames=1 | 1
slf__debug_menu__create_entry__str__t | word 0 str x | empty | word 0 | frames=1 | 1
slf__debug_menu__create_submenu__str__t | word 0 str x | empty | word 0 | frames=1 | 1
slf__debug_menu__create_entry__str__str__str__t | word 0 str x str x str x | empty | word 0 | frames=1 | 1
slf__debug_menu_entry__get_parent_menu__t | word 0 | empty | word 0 | frames=1 | 1
slf__debug_menu_entry__get_id__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_max_value__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_min_value__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_step_scale__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_step_size__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_value__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__get_value_type__t | word 0 | empty | num 0 | frames=1 | 1
slf__get_script_user_num__num__t | num 3 | empty | num 0 | frames=1 | 1
slf__debug_menu__is_valid__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_menu_entry__is_valid__t | word 0 | empty | num 0 | frames=1 | 1
slf__debug_breakpoint__t |  | empty | none | frames=1 | 1
slf__clear_debug_spheres__t |  | empty | none | frames=1 | 1
slf__clear_debug_lines__t |  | empty | none | frames=1 | 1
slf__clear_debug_strings__t |  | empty | none | frames=1 | 1
slf__debug_test_caller_info__t |  | empty | none | frames=1 | 1
slf__begin_vm_profile_time__t |  | empty | none | frames=1 | 1
slf__end_vm_profile_time__t |  | empty | none | frames=1 | 1
slf__profile_end__t |  | empty | none | frames=1 | 1
slf__end_exitable_state__t |  | empty | none | frames=1 | 1
slf__end_traffic_minigame__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_widget_alignment__t |  | empty | none | frames=1 | 1
slf__debug_3d_widget_reset_starting_pos__t |  | empty | none | frames=1 | 1
slf__debug_3d_widget_copy_to_clipboard__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_x__t |  | empty | none | frames=1 | 1
slf__dec_debug_3d_text_x__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_y__t |  | empty | none | frames=1 | 1
slf__dec_debug_3d_text_y__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_scale__t |  | empty | none | frames=1 | 1
slf__dec_debug_3d_text_scale__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_width__t |  | empty | none | frames=1 | 1
slf__dec_debug_3d_text_width__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_height__t |  | empty | none | frames=1 | 1
slf__dec_debug_3d_text_height__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_valign__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_halign__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_font__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_color__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_wordwrap__t |  | empty | none | frames=1 | 1
slf__inc_debug_3d_text_test_case__t |  | empty | none | frames=1 | 1
slf__inc_debug_child_scale__t |  | empty | none | frames=1 | 1
slf__dec_debug_child_scale__t |  | empty | none | frames=1 | 1
# Boundaries: a menu or entry value that is not 0 is "valid" by its
# value alone; dead entities and gone menus change nothing.
slf__debug_menu__is_valid__t | word 5 | empty | num 1 | - | 1
slf__debug_menu_entry__is_valid__t | word 0xFFFFFFFF | empty | num 1 | - | 1
slf__debug_menu__create_submenu__str__t | word 0 str sub | empty | word 0 | - | 1
slf__spawn_traffic_minigame_on_vehicle__entity__t | dead | one_actor | none | - | 1
slf__start_exitable_state__num__entity__t | num 0 dead | one_actor | none | - | 1
slf__assert__num__str__t | num 0 str failed | empty | none | diagnostics=0 | 1
slf__get_script_user_num__num__t | num -1 | empty | num 0 | - | 1
slf__DEBUG_to_string__uint__t | word 0 | empty | any1 | - | 1
)";

// Each row gives a symbol, its arguments, the world it runs in, the expected result and extra
// checks. The main rows pass 0 for menus and entries, as that is the value the create natives
// return. The boundary rows then show that validity depends on the word alone: 0 gives 0, while 5
// and 0xFFFFFFFF both give 1 although no such menu exists.
TEST(DebugInertNatives, EachRemovesItsSlotsAndPushesItsFixedValue) {
  // Rows expecting any1 are the ones that return a text. Their result is an address that differs
  // from call to call, so it can't be written into the table as a fixed word.
  native_case_run_table(inert_rows, debug_inert_natives());
}

// The slots a body removes are those its name's types give: a name whose
// argument bytes differ from its body's would unbalance every script that
// calls it.
TEST(DebugInertNatives, EachBodyRemovesTheBytesItsNameGives) {
  // Holds copies of the names as strings, so two rows with equal text count as duplicates even
  // when their name pointers differ.
  std::set<std::string> seen;
  // Walks the whole table and not a list of names, so a newly added native is checked here without
  // a change to the loop.
  for (const script_core_native& native : debug_inert_natives()) {
    // Adds the symbol to every failure message below, as the same checks run for each native.
    SCOPED_TRACE(native.name);
    // The second member of insert's result is false when the name was already there. The check is
    // an EXPECT, so a duplicate is reported and the loop goes on.
    EXPECT_TRUE(seen.insert(native.name).second) << "listed twice";
    // The symbol record supplies the argument size independently of the slot count in the native's
    // own entry, so the two can be compared.
    const native_symbol* symbol = native_symbol_find(native.name);
    // The size is read through this pointer below, so a missing symbol has to end the test here.
    // The later natives and the final count are then not checked.
    ASSERT_NE(symbol, nullptr);
    // An entry holds a way to make its body, not a body. The unique_ptr owns the new object and
    // deletes it at the end of each pass.
    std::unique_ptr<script_library_function> body(native.make(nullptr));
    // A new thread for each native keeps words left by one body from hiding an imbalance in the
    // next.
    native_test_thread t;
    // A marker below the arguments stands for the calling script's own data. A body that removes
    // one slot too many takes this word with it.
    t.word(0x5A5A5A5A);
    // Argument sizes are in bytes and a stack word has four, so a symbol with 8 argument bytes
    // gets two filler words and the stack holds three before the call. The filler is no real
    // handle or text, which suits bodies that drop their arguments without following them.
    for (uint32_t i = 0; i < symbol->argument_bytes / 4; ++i) t.word(0x11111111);
    // True means that the body finished in this call and doesn't ask to be run again.
    EXPECT_TRUE(t.call(body.get()));
    // The marker must still be the lowest word. If a body removed everything and pushed nothing,
    // at() throws on the empty stack and the test fails, where plain indexing would read out of
    // bounds.
    EXPECT_EQ(t.words().at(0), 0x5A5A5A5Au);
    // Two words is the upper limit: the marker and at most one result. A native without a result
    // leaves just the marker.
    EXPECT_LE(t.words().size(), 2u);
  }
  // Guards against a row that is lost or added unnoticed. The total is made up of 66 natives that
  // take arguments and push nothing, 19 that push a value and 31 without arguments. Change it
  // together with the table.
  EXPECT_EQ(seen.size(), 116u);
}

// The empty text is a new script string per call, owned like every str
// result, never one shared constant a script could write into.
TEST(DebugInertNatives, TheEmptyTextIsANewScriptStringEachCall) {
  // The returned texts are looked up, released and counted through this table, so it has to exist
  // before the first body runs.
  create_script_ref_table();
  // These five names are the natives whose result kind is the empty text. The list is kept by
  // hand, so another native of that kind has to be added here to be covered.
  for (const char* name : {"slf__DEBUG_to_string__uint__t", "slf__debug_menu__get_name__t",
                           "slf__debug_menu_entry__get_handler__t", "slf__debug_menu_entry__get_name__t",
                           "slf__get_script_user_str__num__t"}) {
    // Names the native in a failure message, since all five share the checks below.
    SCOPED_TRACE(name);
    // Stays null when no entry has the name, which the check after the search turns into a test
    // failure.
    const script_core_native* native = nullptr;
    // Names are C strings, so the search compares their characters, not their pointers. It runs on
    // after a match, which is harmless to the result because names are unique in the table.
    for (const script_core_native& n : debug_inert_natives())
      if (std::strcmp(n.name, name) == 0) native = &n;
    // The entry is used to make the body next, so a name that left the table must stop the test
    // here.
    ASSERT_NE(native, nullptr);
    // One body serves both calls below. This shows that the text is made anew by each call and not
    // once for each body.
    std::unique_ptr<script_library_function> body(native->make(nullptr));
    // Two threads keep both results alive side by side, so their addresses can be compared.
    native_test_thread a, b;
    // Each of the five natives takes one slot, a menu, an entry or a number. Different values are
    // used, but the text is expected to be empty for both.
    a.word(1);
    b.word(2);
    // Both calls must finish before the stacks are read, so a failure here ends the test.
    ASSERT_TRUE(a.call(body.get()));
    ASSERT_TRUE(b.call(body.get()));
    // The argument is gone and one result stands in its place. The size is asserted because index
    // 0 is read from both stacks below.
    ASSERT_EQ(a.words().size(), 1u);
    ASSERT_EQ(b.words().size(), 1u);
    // With one word on each stack, this compares the two text addresses. It has to come before the
    // releases: once the first text is freed, its address could be used again.
    EXPECT_NE(a.words(), b.words());
    // Both texts are checked and released, as each call handed over a reference of its own.
    for (uint32_t word : {a.words()[0], b.words()[0]}) {
      // A script word has 32 bits and carries the text's address. It is widened to uintptr_t first
      // so that the cast to a pointer starts from an integer of pointer size, which also means
      // that script texts must lie at addresses that fit in 32 bits.
      const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
      // An empty text is still a real address. A null word would mean no text at all, and the
      // comparison below needs something to read.
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "");
      // The text must belong to a reference item. A plain literal would pass the comparison above
      // but has no item behind it.
      EXPECT_NE(script_ref_item_of_text(text), nullptr);
      // Gives back the one reference the call returned. Without it the live count after the loop
      // would not be 0.
      script_ref_release_by_text(text);
    }
  }
  // Five natives called twice make ten texts, and all ten must be gone. A body that kept an extra
  // reference to its text would show up here.
  EXPECT_EQ(script_ref_table_live(), 0u);
  // Comes after the count, since the live items can't be read from a table that no longer exists.
  destroy_script_ref_table();
}

}  // namespace
