/*
 * Checks the native registry from outside: names are handed over, the library is registered, and
 * then slots, counts and the captured debug text are compared with what the tables said. The
 * places and their installed factories live in static storage and outlast a test, while the
 * classes and function objects last from one registration to the next teardown. The fixtures
 * therefore work on two levels: they tear the library down around each test, and they put
 * factories back to null where a test may have changed them. Lookups by name work without a
 * registered library, but calling a body needs one. The last group registers the library beside an
 * entity world and checks how classes turn constant names into handles.
 */
#include "script/registry/script_native_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "script/registry/script_native_classes.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Names and factories given to the registry survive this fixture; it clears the registered classes
// and their functions, nothing more. A test that needs named places has to name them itself or
// derive from named_library.
class script_native_registry_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_pools_setup();
    // Registration refuses a class list that is not empty, so a library left over from earlier in
    // the process would turn a test's own registration into a mere report.
    destroy_script_library();
  }
  void TearDown() override { destroy_script_library(); }
};

// A thread record with a stack, enough for a body to find its caller.
struct calling_thread {
  // The placeholder body finds the thread to fault through stack->owner, which is why the stack is
  // set up with the address of this member. The record must stay where it was built: a copy's
  // stack would still name the first thread.
  vm_thread thread{};
  calling_thread() { script_stack_init(&thread.stack, &thread, 128); }
  ~calling_thread() { script_stack_release(&thread.stack); }
};

// What one class must look like: its dynamic type and its argument size. The reference member is
// sound because a type_info object lives until the program ends.
struct class_row {
  const std::type_info& type;
  int32_t argument_size;
};

// The library's classes in class-index order, written out independently of
// the class list.
const class_row class_rows[] = {
    {typeid(script_library_class), 0},
    {typeid(slc_num_t), 4},
    {typeid(slc_str_t), 4},
    {typeid(slc_uint_t), 4},
    {typeid(slc_sound_response_t), 4},
    {typeid(slc_beam_t), 4},
    {typeid(slc_entity_t), 4},
    {typeid(slc_player_entity_t), 4},
    {typeid(slc_entity_tracker_t), 4},
    {typeid(slc_line_info_t), 4},
    {typeid(slc_polytube_t), 4},
    {typeid(slc_script_controller_t), 4},
    {typeid(slc_keld_base_t), 4},
    {typeid(slc_timer_widget_t), 4},
    {typeid(slc_trigger_t), 4},
    {typeid(slc_vector3d_t), 12},
    {typeid(slc_cpu_combat_movement_t), 4},
    {typeid(slc_generic_event_callback_t), 4},
    {typeid(slc_mutex_t), 4},
    {typeid(slc_widget_3d_t), 4},
    {typeid(slc_water_box_t), 4},
    {typeid(slc_ai_path_t), 4},
    {typeid(slc_cut_scene_t), 4},
    {typeid(slc_web_wall_t), 4},
    {typeid(slc_obstacle_t), 4},
    {typeid(slc_debug_menu_t), 4},
    {typeid(slc_debug_menu_entry_t), 4},
    {typeid(slc_city_life_tracker_t), 4},
    {typeid(slc_mission_objective_data_t), 4},
    {typeid(slc_mission_stage_data_t), 4},
    {typeid(slc_finger_of_god_t), 4},
    {typeid(slc_fight_group_t), 4},
};
// The class test reads class_rows[index] for index 0 to 31, so a missing row would be a read past
// the end; this stops the build instead.
static_assert(sizeof(class_rows) / sizeof(class_rows[0]) == 32);

// A factory that makes no object. In named_rows it merely fills the column, since naming ignores
// factories; installed on purpose, it drives the registry's path for a null body, where a
// placeholder takes the slot.
script_library_function* make_nothing(script_library_class*) { return nullptr; }

// A small table as an area would hand it: a few of the library's natives at
// their places, with places left between them that it does not name (31:16
// below 31:17 among them). Only the places count here; the bodies are never
// made (the tests name the table, they do not install it).
const script_core_native named_rows[] = {
    {{0, 0, "slf__debug_show_triggers__num__num__t"}, make_nothing},
    {{0, 1, "slf__assert__num__str__t"}, make_nothing},
    {{0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"}, make_nothing},
    {{6, 0, "slf__entity__enable_tether__vector3d__num__t"}, make_nothing},
    {{6, 587, "slf__entity__switch_set_flick_animation__str__t"}, make_nothing},
    {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, make_nothing},
    {{15, 5, "slf__vector3d__operator_equals_equals__vector3d__t"}, make_nothing},
    {{31, 17, "slf__fight_group__dvx_get_target_entity__num__t"}, make_nothing},
};

// The rows above whose bodies no test of this library installs.
const script_native_slot placeholder_slots[] = {
    {0, 0, "slf__debug_show_triggers__num__num__t"},
    {0, 1, "slf__assert__num__str__t"},
    {0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"},
    {6, 0, "slf__entity__enable_tether__vector3d__num__t"},
    {6, 587, "slf__entity__switch_set_flick_animation__str__t"},
    {31, 17, "slf__fight_group__dvx_get_target_entity__num__t"},
};

// Names the small table's places and leaves each of the rows above as the
// placeholder.
class named_library : public script_native_registry_test {
 protected:
  // Naming the same rows again for each test succeeds, because a place that already holds an equal
  // name, and a name already filed at the same place, both count as standing there. The map and
  // the places keep pointers to the names, so named_rows has to be static.
  void SetUp() override {
    script_native_registry_test::SetUp();
    ASSERT_TRUE(script_native_name_table(named_rows));
    // A factory installed earlier in the process would still be in its place, so each listed slot
    // is put back to null. No library is registered at this point, so this changes the records and
    // makes no object.
    for (const script_native_slot& slot : placeholder_slots)
      ASSERT_TRUE(script_native_install(slot.class_index, slot.function_index, nullptr));
  }
};

// Counts matches that may overlap, since the search resumes one character after the last hit: "aa"
// in "aaa" gives 2.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The part shared by the one-time note ("script: native ...") and the fault ("script fault: native
// ..."). Counted alone, a placeholder's first call gives 2; with one of the prefixes in front, the
// two can be told apart.
std::string not_built_note(const char* name) { return std::string("native '") + name + "' is not built yet"; }

// The number of functions comes from the highest named place and one, so named_rows alone gives
// class 0 916 functions, class 6 588, class 15 6 and class 31 18. The remaining classes still
// exist, with empty lists.
TEST_F(named_library, the_classes_stand_in_class_order_each_with_a_function_at_every_place_up_to_its_highest) {
  register_script_library();
  ASSERT_EQ(script_library_class_count(), 32u);
  for (uint32_t index = 0; index < 32; ++index) {
    SCOPED_TRACE(index);
    script_library_class* library_class = script_library_class_by_index(index);
    ASSERT_NE(library_class, nullptr);
    EXPECT_EQ(typeid(*library_class), class_rows[index].type);
    EXPECT_EQ(library_class->argument_size, class_rows[index].argument_size);
    EXPECT_EQ(script_native_classes[index].argument_size, class_rows[index].argument_size);
    EXPECT_EQ(library_class->name, nullptr) << "every class is registered with the empty name";
    EXPECT_EQ(script_library_function_count(library_class), script_native_count(index));
    EXPECT_EQ(script_class_slot(index), library_class);
  }
  // A lower bound, not an exact count: another table in the same process may have named higher
  // places of these classes.
  for (const script_core_native& row : named_rows)
    EXPECT_GT(script_native_count(row.class_index), row.function_index) << row.name;
  EXPECT_EQ(script_native_count(1), 0u) << "slc_num_t has no functions";
  EXPECT_EQ(script_native_count(32), 0u);
  EXPECT_EQ(script_class_slot(32), nullptr);
}

// Each placeholder has a report flag at its class's first number plus its own index. With
// named_rows alone, class 6 starts at 916, so 6:587 uses flag 1503, and class 31 starts at 1510,
// so 31:17 uses flag 1527, the last of 1528. Distinct flags are what let each slot here report its
// own first call.
TEST_F(named_library, each_slot_holds_the_native_of_its_name_and_reports_that_name_when_called) {
  register_script_library();
  for (const script_native_slot& slot : placeholder_slots) {
    SCOPED_TRACE(slot.name);
    EXPECT_STREQ(script_native_name(slot.class_index, slot.function_index), slot.name);
    script_library_function* native =
        script_library_function_by_index(script_library_class_by_index(slot.class_index), slot.function_index);
    ASSERT_NE(native, nullptr);
    // Built anew for each slot, so the count below covers this one call and not those of earlier
    // slots.
    debug_capture capture;
    calling_thread caller;
    // One word is 4 bytes of stack depth. Finding 4 again after the call shows that the
    // placeholder neither popped the argument nor pushed a result.
    script_stack_push_word(&caller.thread.stack, 7);
    EXPECT_TRUE(native->body(&caller.thread.stack)) << "finished, so the run stops at the fault";
    EXPECT_TRUE(vm_thread_faulted(&caller.thread));
    EXPECT_EQ(script_stack_depth(&caller.thread.stack), 4u) << "it touches no argument";
    EXPECT_EQ(occurrences(capture.text(), not_built_note(slot.name)), 2u) << "the native's note and the fault";
  }
}

// A library handed over in part: a place below a class's highest that no
// row names still holds an object, so the places after it keep their
// indices; called, it names the place and ends the thread.
TEST_F(named_library, a_place_no_row_names_reports_the_place_and_ends_the_caller) {
  // Names are shared by the whole process, so a table handed over elsewhere could fill the gap
  // this test needs.
  if (script_native_name(31, 16) != nullptr) GTEST_SKIP() << "another table names 31:16";
  register_script_library();
  script_library_class* fight_groups = script_library_class_by_index(31);
  // The row at 31:17 is what makes the list 18 long, and so puts an object at 16.
  ASSERT_GE(script_library_function_count(fight_groups), 18u);
  script_library_function* hole = script_library_function_by_index(fight_groups, 16);
  ASSERT_NE(hole, nullptr);
  debug_capture capture;
  calling_thread first, second;
  EXPECT_TRUE(hole->body(&first.thread.stack));
  hole->body(&second.thread.stack);
  EXPECT_TRUE(vm_thread_faulted(&first.thread));
  EXPECT_TRUE(vm_thread_faulted(&second.thread));
  // Two calls share one report flag, so the note appears once while the fault appears twice. The
  // text "script: " does not occur inside "script fault: ", so neither count picks up the other's
  // lines.
  EXPECT_EQ(occurrences(capture.text(), "script: no native stands at 31:16"), 1u);
  EXPECT_EQ(occurrences(capture.text(), "script fault: no native stands at 31:16"), 2u);
  // Index 16 lies inside the class's list of places, but its name is null, and that alone makes
  // the install refuse it.
  EXPECT_FALSE(script_native_install(31, 16, make_nothing)) << "no row names it";
}

// The report flag belongs to the native and the fault to the calling thread. Three separate
// threads are used so that each fault can be checked on its own record.
TEST_F(named_library, a_placeholder_reports_once_but_ends_every_thread_that_calls_it) {
  register_script_library();
  script_library_function* first_native = script_library_function_by_index(script_library_class_by_index(0), 0);
  script_library_function* other = script_library_function_by_index(script_library_class_by_index(0), 1);
  debug_capture capture;
  calling_thread first, second, third;
  first_native->body(&first.thread.stack);
  first_native->body(&second.thread.stack);
  other->body(&third.thread.stack);
  EXPECT_TRUE(vm_thread_faulted(&first.thread));
  EXPECT_TRUE(vm_thread_faulted(&second.thread));
  EXPECT_TRUE(vm_thread_faulted(&third.thread));
  std::string text = capture.text();
  EXPECT_EQ(occurrences(text, "script: " + not_built_note("slf__debug_show_triggers__num__num__t")), 1u);
  EXPECT_EQ(occurrences(text, "script fault: " + not_built_note("slf__debug_show_triggers__num__num__t")), 2u);
  EXPECT_EQ(occurrences(text, "script: " + not_built_note("slf__assert__num__str__t")), 1u)
      << "each native has its own note";
}

// Walks from places to names and back to places, which shows that the two records agree. The map
// packs a place into one number with the class in the high half: 15:4 is 15 * 65536 + 4 = 983044,
// and splitting it gives 15 and 4 again.
TEST_F(named_library, every_name_is_found_at_its_own_slot) {
  for (uint32_t class_index = 0; class_index < 32; ++class_index) {
    for (uint32_t index = 0; index < script_native_count(class_index); ++index) {
      const char* name = script_native_name(class_index, index);
      if (name == nullptr) continue;  // a place no row names
      // Starting values that no slot in this library matches, class 99 being past the 32 classes,
      // so a find that returned true without writing its results would be noticed.
      uint32_t found_class = 99, found_index = 9999;
      ASSERT_TRUE(script_native_find(name, &found_class, &found_index)) << name;
      EXPECT_EQ(found_class, class_index) << name;
      EXPECT_EQ(found_index, index) << name;
    }
  }
  for (const script_core_native& row : named_rows) EXPECT_STREQ(script_native_name(row.class_index, row.function_index), row.name);
  uint32_t c = 0, i = 0;
  EXPECT_FALSE(script_native_find("slf__no_such_native__t", &c, &i));
  EXPECT_FALSE(script_native_find("", &c, &i));
  EXPECT_FALSE(script_native_find(nullptr, &c, &i));
  // The count is one past the last place, so this asks for the first index beyond the end.
  EXPECT_EQ(script_native_name(0, script_native_count(0)), nullptr);
  EXPECT_EQ(script_native_name(1, 0), nullptr) << "slc_num_t has no functions";
  EXPECT_EQ(script_native_name(32, 0), nullptr);
}

// Registration allocates a new set of report flags, so a native that was already noted in the
// first session is noted again in the second. The names stay known across the teardown, which is
// why no table is handed over in between.
TEST_F(named_library, a_session_after_the_teardown_registers_afresh_from_index_0) {
  register_script_library();
  script_library_function* first_session = script_library_function_by_index(script_library_class_by_index(6), 0);
  calling_thread caller;
  {
    // Kept in its own block so that it has ended before the second session's capture is made.
    debug_capture quiet;
    first_session->body(&caller.thread.stack);
  }
  destroy_script_library();
  EXPECT_EQ(script_library_class_count(), 0u);
  EXPECT_EQ(script_class_slot(6), nullptr) << "the slots do not outlive the classes";

  create_script_ref_table();
  register_script_library();
  ASSERT_EQ(script_library_class_count(), 32u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), script_native_count(0));
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(6)), script_native_count(6));
  debug_capture capture;
  // A fresh record, because the first caller has already faulted.
  calling_thread next;
  script_library_class_by_index(6)->functions->at(0)->body(&next.thread.stack);
  EXPECT_EQ(occurrences(capture.text(), "script: " + not_built_note("slf__entity__enable_tether__vector3d__num__t")),
            1u)
      << "a new session notes each native again";
}

// The refusal comes before any counts or flags are recomputed, so the library registered first
// keeps working with the numbers it was made from.
TEST_F(named_library, registering_over_a_list_that_holds_classes_is_refused) {
  register_script_library();
  // Made after the first registration, so the single report counted below is the refusal.
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(script_library_class_count(), 32u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), script_native_count(0));
}

// Uses the plain fixture, since the 32 classes are made whether or not any place has a name. The
// empty class list left by SetUp matters: the machine's set-up does the registering itself here.
TEST_F(script_native_registry_test, the_script_machine_set_up_registers_the_library) {
  script_vm_setup();
  EXPECT_EQ(script_library_class_count(), 32u);
  EXPECT_GT(script_ref_table_entries(), 0u);
}

// A built body: counts its calls.
int built_calls = 0;
// Its own type is the marker: the tests look at a slot's typeid to see whether this body or
// something else stands there.
class slf__test_built__t final : public script_library_function {
 public:
  // Passing the owner on is what files the object in the class's list; a null owner leaves it in
  // no list, as a replacement in place requires.
  explicit slf__test_built__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    ++built_calls;
    return true;
  }
};

// For tests that install bodies at 15:4 and 0:915, the two places it puts back to placeholders
// afterwards.
class installed_bodies : public named_library {
 protected:
  void TearDown() override {
    // Placeholder_slots does not contain 15:4, so named_library's SetUp would not undo a body
    // installed there. This runs before the teardown, so in a library that is still registered the
    // slot's object is replaced as well, and destroyed with the others.
    script_native_install(15, 4, nullptr);
    script_native_install(0, 915, nullptr);
    named_library::TearDown();
  }
};

// The factory is kept with the place and not with the session, so one install serves both rounds
// of the loop.
TEST_F(installed_bodies, a_body_installed_before_registration_is_made_at_its_slot_in_every_session) {
  ASSERT_TRUE(script_native_install("slf__vector3d__operator_plus__vector3d__t",
                                    script_native_make<slf__test_built__t>));
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    register_script_library();
    script_library_class* vector3d = script_library_class_by_index(15);
    ASSERT_GE(script_library_function_count(vector3d), 6u);
    script_library_function* native = script_library_function_by_index(vector3d, 4);
    EXPECT_EQ(typeid(*native), typeid(slf__test_built__t));
    // The neighbours on either side must be of another type; a body filed one index too early or
    // too late would show up here.
    EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 3)), typeid(slf__test_built__t));
    EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 5)), typeid(slf__test_built__t));
    destroy_script_library();
  }
}

// An install into a registered library calls the factory with a null owner, deletes the slot's old
// object and stores the new one under the same index. Pointers taken from the slot before an
// install are dead after it.
TEST_F(installed_bodies, a_body_installed_into_a_registered_library_replaces_the_slot_object) {
  register_script_library();
  script_library_class* global = script_library_class_by_index(0);
  const uint32_t global_count = script_library_function_count(global);
  ASSERT_TRUE(script_native_install(0, 915, script_native_make<slf__test_built__t>));
  EXPECT_EQ(script_library_function_count(global), global_count) << "replaced, not appended";
  script_library_function* native = script_library_function_by_index(global, 915);
  built_calls = 0;
  calling_thread caller;
  EXPECT_TRUE(native->body(&caller.thread.stack));
  EXPECT_EQ(built_calls, 1);
  EXPECT_FALSE(vm_thread_faulted(&caller.thread));

  // A null factory puts the placeholder back.
  ASSERT_TRUE(script_native_install(0, 915, nullptr));
  debug_capture capture;
  // Fetched again from the list, because the install just above deleted the object that native
  // points to. The same caller can be used, since the built body did not fault it.
  script_library_function_by_index(global, 915)->body(&caller.thread.stack);
  EXPECT_TRUE(capture.contains(
      not_built_note("slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t").c_str()));
}

// Ignores the class it is given, so the object joins no list and the registry has to file it.
script_library_function* make_outside_any_list(script_library_class*) { return new slf__test_built__t(nullptr); }

// Declares no constructor, so the base is built in its global form, which appends the object to
// class 0 whatever class it is meant for.
class slf__test_global_form__t final : public script_library_function {
 public:
  bool body(script_stack*) override { return true; }
};
script_library_function* make_in_global_form(script_library_class*) { return new slf__test_global_form__t; }

// Class 0 is already complete when class 15 is filled. The body for 15:4 makes class 0 one longer
// and is popped off again; class 15 then still holds 4 functions, equal to the index being filled,
// so the body is pushed there. Each of the two steps gives one report.
TEST_F(installed_bodies, a_member_body_made_in_the_global_form_is_filed_in_its_own_class_only) {
  ASSERT_TRUE(script_native_install(15, 4, make_in_global_form));
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 2u) << "joined the global class, then filed in its own";
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), script_native_count(0));
  EXPECT_EQ(typeid(*script_library_function_by_index(script_library_class_by_index(15), 4)),
            typeid(slf__test_global_form__t));
  // The same in place, into the registered library.
  ASSERT_TRUE(script_native_install(15, 4, make_in_global_form));
  // In place, the body is also taken back out of class 0, but then goes straight into the slot, so
  // neither list changes its length.
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), script_native_count(0));
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(15)), script_native_count(15));
}

// Two different repairs, one report each. At 0:915 the factory returns null and a placeholder is
// made for the class; at 15:4 an object exists but the list did not grow, so it is pushed. Without
// either repair, later functions of the class would slide down one index.
TEST_F(installed_bodies, a_body_made_outside_its_list_or_not_made_is_reported_and_its_slot_still_filled) {
  ASSERT_TRUE(script_native_install(15, 4, make_outside_any_list));
  ASSERT_TRUE(script_native_install(0, 915, make_nothing));
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 2u);
  script_library_class* vector3d = script_library_class_by_index(15);
  ASSERT_EQ(script_library_function_count(vector3d), script_native_count(15));
  EXPECT_EQ(typeid(*script_library_function_by_index(vector3d, 4)), typeid(slf__test_built__t));
  // Shows that 15:5 kept its index after the repair at 15:4.
  EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 5)), typeid(slf__test_built__t));
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), script_native_count(0));
  EXPECT_NE(script_library_function_by_index(script_library_class_by_index(0), 915), nullptr);
}

TEST_F(installed_bodies, a_slot_or_name_no_table_names_is_refused) {
  const uint32_t global_count = script_native_count(0);
  // Fits the 16 bits of a function index but lies past the named places. The install looks the
  // place up and does not grow the list.
  EXPECT_FALSE(script_native_install(0, 60000, script_native_make<slf__test_built__t>));
  EXPECT_FALSE(script_native_install(22, 0, script_native_make<slf__test_built__t>)) << "cut_scene has none";
  EXPECT_FALSE(script_native_install(32, 0, script_native_make<slf__test_built__t>));
  EXPECT_FALSE(script_native_install("slf__nothing__t", script_native_make<slf__test_built__t>));
  EXPECT_EQ(script_native_installed("slf__nothing__t"), nullptr);
  EXPECT_EQ(script_native_count(0), global_count) << "a refused install names nothing";
  EXPECT_EQ(script_native_name(0, 60000), nullptr);
}

// A table's rows go in at their places; a row of no class or no name, one
// whose place holds another name and one whose name stands elsewhere is
// reported and skipped (naming nothing), and a table with such a row is not
// kept among the areas' tables.
TEST_F(installed_bodies, a_table_installs_its_rows_at_their_places_and_skips_the_misplaced) {
  // Of the six rows, the first and the last are good. The four between fail for different reasons,
  // in order: the place holds another name, the name stands elsewhere, there is no class 32, and
  // the name is null. Having a good row last shows that the refusals do not stop the loop.
  static const script_core_native table[] = {
      {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
      {{15, 5, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
      {{0, 60000, "slf__debug_show_triggers__num__num__t"}, script_native_make<slf__test_built__t>},
      {{32, 0, "slf__test_built__t"}, script_native_make<slf__test_built__t>},
      {{31, 15, nullptr}, script_native_make<slf__test_built__t>},
      {{0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"},
       script_native_make<slf__test_built__t>},
  };
  const size_t kept = script_native_tables().size();
  const uint32_t global_count = script_native_count(0);
  debug_capture capture;
  EXPECT_FALSE(script_native_install_table(table));
  // One report for each refused row. The library is not registered yet, so the two installs make
  // no objects and add no text.
  EXPECT_EQ(capture.count(), 4u);
  EXPECT_TRUE(capture.contains("is listed at 15:5, where the library has slf__vector3d__operator_equals_equals"));
  // The place the name already holds comes first in the report, then the place of the refused row.
  EXPECT_TRUE(capture.contains("'slf__debug_show_triggers__num__num__t' is listed at 0:0 and at 0:60000"));
  EXPECT_TRUE(capture.contains("is listed at 32:0, where the library has no class"));
  EXPECT_TRUE(capture.contains("a row at 31:15 names no native"));
  EXPECT_EQ(script_native_tables().size(), kept);
  // Had the row at 0:60000 been accepted, the class would have grown to 60001 places.
  EXPECT_EQ(script_native_count(0), global_count) << "the refused row names no place";
  EXPECT_STREQ(script_native_name(15, 5), "slf__vector3d__operator_equals_equals__vector3d__t");
  EXPECT_EQ(script_native_installed("slf__vector3d__operator_plus__vector3d__t"),
            script_native_make<slf__test_built__t>);
  EXPECT_EQ(script_native_installed("slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"),
            script_native_make<slf__test_built__t>);
  register_script_library();
  EXPECT_NE(typeid(*script_library_function_by_index(script_library_class_by_index(15), 5)),
            typeid(slf__test_built__t));
}

// Naming a table gives its places their names and nothing more: no body is
// installed and the table is not kept; the names answer lookups at once.
TEST_F(installed_bodies, naming_a_table_installs_no_body_and_keeps_no_table) {
  static const script_core_native table[] = {
      {{0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"},
       script_native_make<slf__test_built__t>},
      {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
  };
  const size_t kept = script_native_tables().size();
  EXPECT_TRUE(script_native_name_table(table));
  EXPECT_EQ(script_native_tables().size(), kept);
  // Relies on the fixture's TearDown, which clears 15:4 after tests that install a body there.
  EXPECT_EQ(script_native_installed("slf__vector3d__operator_plus__vector3d__t"), nullptr);
  uint32_t c = 0, f = 0;
  ASSERT_TRUE(script_native_find("slf__vector3d__operator_plus__vector3d__t", &c, &f));
  EXPECT_EQ(c, 15u);
  EXPECT_EQ(f, 4u);
  debug_capture capture;
  // The name already stands at 15:4, so this row is refused before its place is written. The text
  // expected below also needs 31:15 to have no name, since a name held there would be reported
  // first and in other words.
  static const script_core_native moved[] = {
      {{31, 15, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
  };
  EXPECT_FALSE(script_native_name_table(moved));
  EXPECT_TRUE(capture.contains("is listed at 15:4 and at 31:15"));
  EXPECT_EQ(script_native_name(31, 15), nullptr);
}

// A table is recognised by its address and length, not by its contents: handing over the same
// array twice adds one entry, while an equal array elsewhere in memory would count as another
// table.
TEST_F(installed_bodies, a_table_of_rows_all_in_place_is_kept_once) {
  // Static because the registry keeps a span over these rows, which is still in its list after the
  // test returns.
  static const script_core_native table[] = {
      {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
  };
  const size_t kept = script_native_tables().size();
  EXPECT_TRUE(script_native_install_table(table));
  EXPECT_TRUE(script_native_install_table(table));
  ASSERT_EQ(script_native_tables().size(), kept + 1);
  EXPECT_EQ(script_native_tables().back().data(), table);
}

// Needs an entity world as well as the registered classes. The world is set up first and taken
// down last, so it is there for as long as the library is. No table is named here: resolving
// constants is the work of the class objects, which exist without any natives.
class class_constants : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    vm_pools_setup();
    destroy_script_library();
    register_script_library();
  }
  void TearDown() override {
    destroy_script_library();
    entity_test::world_fixture::TearDown();
  }
};

TEST_F(class_constants, entity_valued_classes_resolve_entity_names_to_handles) {
  entity hero_start(string_hash("HERO_START"), 0);
  // A handle of 0 is also the answer for an unknown name, so the comparisons below would prove
  // nothing if the entity had it.
  ASSERT_NE(hero_start.handle, 0u);
  for (uint32_t index : {script_class_entity, script_class_player_entity, script_class_beam,
                         script_class_polytube, script_class_web_wall, script_class_water_box}) {
    SCOPED_TRACE(index);
    script_library_class* library_class = script_class_slot(index);
    ASSERT_NE(library_class, nullptr);
    EXPECT_EQ(library_class->resolve_constant(mString("HERO_START")), hero_start.handle);
    EXPECT_EQ(library_class->resolve_constant(mString("hero_start")), hero_start.handle) << "names fold case";
    EXPECT_EQ(library_class->resolve_constant(mString("NULL")), 0u);
    EXPECT_EQ(library_class->resolve_constant(mString("NOBODY_OF_THAT_NAME")), 0u);
  }
}

// The entity exists under the name asked for, so an answer of 0 means that these classes do not
// look among entities, not that the name is missing.
TEST_F(class_constants, other_classes_answer_0) {
  entity named(string_hash("NAMED_THING"), 0);
  for (uint32_t index : {script_class_global, script_class_num, script_class_vector3d, script_class_trigger,
                         script_class_script_controller, script_class_widget_3d}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(script_class_slot(index)->resolve_constant(mString("NAMED_THING")), 0u);
    EXPECT_EQ(script_class_slot(index)->resolve_constant(mString("NULL")), 0u);
  }
}

TEST_F(class_constants, the_script_controller_class_names_the_one_controller) {
  script_library_class* controllers = script_class_slot(script_class_script_controller);
  ASSERT_NE(controllers, nullptr);
  // Asked before and after the controller is made, on the same class object: the answer follows
  // the controller that exists at the time of the call and is not fixed at registration.
  EXPECT_EQ(controllers->resolve_constant(mString("CONTROLLER_1")), 0u) << "no controller yet";
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  EXPECT_EQ(controllers->resolve_constant(mString("CONTROLLER_1")), g_script_controller->handle);
  EXPECT_EQ(controllers->resolve_constant(mString("NULL")), 0u);
  // The controller is reached through a global and is not removed by this fixture's own steps, so
  // the test destroys what it created.
  script_controller_destroy();
}

}  // namespace
