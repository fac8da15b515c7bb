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
#include "script/registry/script_native_table.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

class script_native_registry_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_pools_setup();
    destroy_script_library();
  }
  void TearDown() override { destroy_script_library(); }
};

// A thread record with a stack, enough for a body to find its caller.
struct calling_thread {
  vm_thread thread{};
  calling_thread() { script_stack_init(&thread.stack, &thread, 128); }
  ~calling_thread() { script_stack_release(&thread.stack); }
};

struct class_row {
  const std::type_info& type;
  int32_t argument_size;
  uint32_t functions;
};

// The library's classes in class-index order, written out independently of
// the generated table.
const class_row class_rows[] = {
    {typeid(script_library_class), 0, 916},
    {typeid(slc_num_t), 4, 0},
    {typeid(slc_str_t), 4, 0},
    {typeid(slc_uint_t), 4, 0},
    {typeid(slc_sound_response_t), 4, 4},
    {typeid(slc_beam_t), 4, 19},
    {typeid(slc_entity_t), 4, 588},
    {typeid(slc_player_entity_t), 4, 20},
    {typeid(slc_entity_tracker_t), 4, 41},
    {typeid(slc_line_info_t), 4, 12},
    {typeid(slc_polytube_t), 4, 50},
    {typeid(slc_script_controller_t), 4, 8},
    {typeid(slc_keld_base_t), 4, 3},
    {typeid(slc_timer_widget_t), 4, 26},
    {typeid(slc_trigger_t), 4, 16},
    {typeid(slc_vector3d_t), 12, 15},
    {typeid(slc_cpu_combat_movement_t), 4, 36},
    {typeid(slc_generic_event_callback_t), 4, 4},
    {typeid(slc_mutex_t), 4, 3},
    {typeid(slc_widget_3d_t), 4, 49},
    {typeid(slc_water_box_t), 4, 5},
    {typeid(slc_ai_path_t), 4, 3},
    {typeid(slc_cut_scene_t), 4, 0},
    {typeid(slc_web_wall_t), 4, 7},
    {typeid(slc_obstacle_t), 4, 0},
    {typeid(slc_debug_menu_t), 4, 10},
    {typeid(slc_debug_menu_entry_t), 4, 20},
    {typeid(slc_city_life_tracker_t), 4, 3},
    {typeid(slc_mission_objective_data_t), 4, 26},
    {typeid(slc_mission_stage_data_t), 4, 15},
    {typeid(slc_finger_of_god_t), 4, 17},
    {typeid(slc_fight_group_t), 4, 18},
};
static_assert(sizeof(class_rows) / sizeof(class_rows[0]) == 32);

struct named_slot {
  uint32_t class_index;
  uint32_t function_index;
  const char* name;
};

// First, last and a few in between, across the classes.
const named_slot named_slots[] = {
    {0, 0, "slf__debug_show_triggers__num__num__t"},
    {0, 1, "slf__assert__num__str__t"},
    {0, 305, "slf__is_door_locked__entity__t"},
    {0, 663, "slf__PLUS_MINUS_ONE__t"},
    {0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"},
    {4, 0, "slf__sound_response__post__t"},
    {6, 0, "slf__entity__enable_tether__vector3d__num__t"},
    {6, 308, "slf__entity__dvx_is_crawling__t"},
    {6, 587, "slf__entity__switch_set_flick_animation__str__t"},
    {7, 19, "slf__player_entity__set_axis_direction_enabled__num__num__num__t"},
    {8, 40, "slf__entity_tracker__set_stealth_widget_color__vector3d__t"},
    {11, 1, "slf__script_controller__are_X_and_O_inverted__t"},
    {14, 2, "slf__trigger__set_radius__num__t"},
    {15, 0, "slf__vector3d__vector3d__num__num__num__t"},
    {15, 14, "slf__vector3d__xz_norm__t"},
    {19, 48, "slf__widget_3d__get_text_id_from_name__str__t"},
    {23, 4, "slf__web_wall__fire__vector3d__vector3d__vector3d__vector3d__num__num__t"},
    {31, 0, "slf__fight_group__pause_fight_group__t"},
    {31, 17, "slf__fight_group__dvx_get_target_entity__num__t"},
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string not_built_note(const char* name) { return std::string("native '") + name + "' is not built yet"; }

TEST_F(script_native_registry_test, the_classes_and_their_function_counts_stand_in_class_order) {
  register_script_library();
  ASSERT_EQ(script_library_class_count(), 32u);
  uint32_t total = 0;
  for (uint32_t index = 0; index < 32; ++index) {
    SCOPED_TRACE(index);
    script_library_class* library_class = script_library_class_by_index(index);
    ASSERT_NE(library_class, nullptr);
    EXPECT_EQ(typeid(*library_class), class_rows[index].type);
    EXPECT_EQ(library_class->argument_size, class_rows[index].argument_size);
    EXPECT_EQ(library_class->name, nullptr) << "every class is registered with the empty name";
    EXPECT_EQ(script_library_function_count(library_class), class_rows[index].functions);
    EXPECT_EQ(script_class_slot(index), library_class);
    EXPECT_EQ(script_native_classes[index].count, class_rows[index].functions);
    EXPECT_EQ(script_native_classes[index].argument_size, class_rows[index].argument_size);
    total += script_library_function_count(library_class);
  }
  EXPECT_EQ(total, 1934u);
  EXPECT_EQ(script_class_slot(32), nullptr);
}

TEST_F(script_native_registry_test, each_slot_holds_the_native_of_its_name_and_reports_that_name_when_called) {
  register_script_library();
  for (const named_slot& slot : named_slots) {
    SCOPED_TRACE(slot.name);
    EXPECT_STREQ(script_native_name(slot.class_index, slot.function_index), slot.name);
    script_library_function* native =
        script_library_function_by_index(script_library_class_by_index(slot.class_index), slot.function_index);
    ASSERT_NE(native, nullptr);
    debug_capture capture;
    calling_thread caller;
    script_stack_push_word(&caller.thread.stack, 7);
    EXPECT_TRUE(native->body(&caller.thread.stack)) << "finished, so the run stops at the fault";
    EXPECT_TRUE(vm_thread_faulted(&caller.thread));
    EXPECT_EQ(script_stack_depth(&caller.thread.stack), 4u) << "it touches no argument";
    EXPECT_EQ(occurrences(capture.text(), not_built_note(slot.name)), 2u) << "the native's note and the fault";
  }
}

TEST_F(script_native_registry_test, a_placeholder_reports_once_but_ends_every_thread_that_calls_it) {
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

TEST_F(script_native_registry_test, every_name_is_found_at_its_own_slot) {
  for (uint32_t class_index = 0; class_index < 32; ++class_index) {
    for (uint32_t index = 0; index < script_native_classes[class_index].count; ++index) {
      const char* name = script_native_name(class_index, index);
      ASSERT_NE(name, nullptr);
      uint32_t found_class = 99, found_index = 9999;
      ASSERT_TRUE(script_native_find(name, &found_class, &found_index)) << name;
      EXPECT_EQ(found_class, class_index) << name;
      EXPECT_EQ(found_index, index) << name;
    }
  }
  uint32_t c = 0, i = 0;
  EXPECT_FALSE(script_native_find("slf__no_such_native__t", &c, &i));
  EXPECT_FALSE(script_native_find("", &c, &i));
  EXPECT_FALSE(script_native_find(nullptr, &c, &i));
  EXPECT_EQ(script_native_name(0, 916), nullptr);
  EXPECT_EQ(script_native_name(1, 0), nullptr) << "slc_num_t has no functions";
  EXPECT_EQ(script_native_name(32, 0), nullptr);
}

TEST_F(script_native_registry_test, a_session_after_the_teardown_registers_afresh_from_index_0) {
  register_script_library();
  script_library_function* first_session = script_library_function_by_index(script_library_class_by_index(6), 0);
  calling_thread caller;
  {
    debug_capture quiet;
    first_session->body(&caller.thread.stack);
  }
  destroy_script_library();
  EXPECT_EQ(script_library_class_count(), 0u);
  EXPECT_EQ(script_class_slot(6), nullptr) << "the slots do not outlive the classes";

  create_script_ref_table();
  register_script_library();
  ASSERT_EQ(script_library_class_count(), 32u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(6)), 588u);
  debug_capture capture;
  calling_thread next;
  script_library_class_by_index(6)->functions->at(0)->body(&next.thread.stack);
  EXPECT_EQ(occurrences(capture.text(), "script: " + not_built_note("slf__entity__enable_tether__vector3d__num__t")),
            1u)
      << "a new session notes each native again";
}

TEST_F(script_native_registry_test, registering_over_a_list_that_holds_classes_is_refused) {
  register_script_library();
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(script_library_class_count(), 32u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
}

TEST_F(script_native_registry_test, the_script_machine_set_up_registers_the_library) {
  script_vm_setup();
  EXPECT_EQ(script_library_class_count(), 32u);
  EXPECT_GT(script_ref_table_entries(), 0u);
}

// A built body: counts its calls.
int built_calls = 0;
class slf__test_built__t final : public script_library_function {
 public:
  explicit slf__test_built__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    ++built_calls;
    return true;
  }
};

class installed_bodies : public script_native_registry_test {
 protected:
  void TearDown() override {
    script_native_install(15, 4, nullptr);
    script_native_install(0, 915, nullptr);
    script_native_registry_test::TearDown();
  }
};

TEST_F(installed_bodies, a_body_installed_before_registration_is_made_at_its_slot_in_every_session) {
  ASSERT_TRUE(script_native_install("slf__vector3d__operator_plus__vector3d__t",
                                    script_native_make<slf__test_built__t>));
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    register_script_library();
    script_library_class* vector3d = script_library_class_by_index(15);
    ASSERT_EQ(script_library_function_count(vector3d), 15u);
    script_library_function* native = script_library_function_by_index(vector3d, 4);
    EXPECT_EQ(typeid(*native), typeid(slf__test_built__t));
    EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 3)), typeid(slf__test_built__t));
    EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 5)), typeid(slf__test_built__t));
    destroy_script_library();
  }
}

TEST_F(installed_bodies, a_body_installed_into_a_registered_library_replaces_the_slot_object) {
  register_script_library();
  script_library_class* global = script_library_class_by_index(0);
  ASSERT_TRUE(script_native_install(0, 915, script_native_make<slf__test_built__t>));
  EXPECT_EQ(script_library_function_count(global), 916u) << "replaced, not appended";
  script_library_function* native = script_library_function_by_index(global, 915);
  built_calls = 0;
  calling_thread caller;
  EXPECT_TRUE(native->body(&caller.thread.stack));
  EXPECT_EQ(built_calls, 1);
  EXPECT_FALSE(vm_thread_faulted(&caller.thread));

  // A null factory puts the placeholder back.
  ASSERT_TRUE(script_native_install(0, 915, nullptr));
  debug_capture capture;
  script_library_function_by_index(global, 915)->body(&caller.thread.stack);
  EXPECT_TRUE(capture.contains(
      not_built_note("slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t").c_str()));
}

script_library_function* make_outside_any_list(script_library_class*) { return new slf__test_built__t(nullptr); }
script_library_function* make_nothing(script_library_class*) { return nullptr; }

class slf__test_global_form__t final : public script_library_function {
 public:
  bool body(script_stack*) override { return true; }
};
script_library_function* make_in_global_form(script_library_class*) { return new slf__test_global_form__t; }

TEST_F(installed_bodies, a_member_body_made_in_the_global_form_is_filed_in_its_own_class_only) {
  ASSERT_TRUE(script_native_install(15, 4, make_in_global_form));
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 2u) << "joined the global class, then filed in its own";
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
  EXPECT_EQ(typeid(*script_library_function_by_index(script_library_class_by_index(15), 4)),
            typeid(slf__test_global_form__t));
  // The same in place, into the registered library.
  ASSERT_TRUE(script_native_install(15, 4, make_in_global_form));
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(15)), 15u);
}

TEST_F(installed_bodies, a_body_made_outside_its_list_or_not_made_is_reported_and_its_slot_still_filled) {
  ASSERT_TRUE(script_native_install(15, 4, make_outside_any_list));
  ASSERT_TRUE(script_native_install(0, 915, make_nothing));
  debug_capture capture;
  register_script_library();
  EXPECT_EQ(capture.count(), 2u);
  script_library_class* vector3d = script_library_class_by_index(15);
  ASSERT_EQ(script_library_function_count(vector3d), 15u);
  EXPECT_EQ(typeid(*script_library_function_by_index(vector3d, 4)), typeid(slf__test_built__t));
  EXPECT_NE(typeid(*script_library_function_by_index(vector3d, 5)), typeid(slf__test_built__t));
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
  EXPECT_NE(script_library_function_by_index(script_library_class_by_index(0), 915), nullptr);
}

TEST_F(installed_bodies, a_slot_or_name_the_library_lacks_is_refused) {
  EXPECT_FALSE(script_native_install(0, 916, script_native_make<slf__test_built__t>));
  EXPECT_FALSE(script_native_install(22, 0, script_native_make<slf__test_built__t>)) << "cut_scene has none";
  EXPECT_FALSE(script_native_install(32, 0, script_native_make<slf__test_built__t>));
  EXPECT_FALSE(script_native_install("slf__nothing__t", script_native_make<slf__test_built__t>));
  register_script_library();
  EXPECT_EQ(script_library_function_count(script_library_class_by_index(0)), 916u);
}

// A table's rows go in at their places; a row whose place the library
// lacks, or whose place holds another name, is reported and skipped, and a
// table with such a row is not kept among the areas' tables.
TEST_F(installed_bodies, a_table_installs_its_rows_at_their_places_and_skips_the_misplaced) {
  static const script_core_native table[] = {
      {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
      {{15, 5, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
      {{0, 916, "slf__test_built__t"}, script_native_make<slf__test_built__t>},
      {{0, 915, "slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"},
       script_native_make<slf__test_built__t>},
  };
  const size_t kept = script_native_tables().size();
  debug_capture capture;
  EXPECT_FALSE(script_native_install_table(table));
  EXPECT_EQ(capture.count(), 2u);
  EXPECT_TRUE(capture.contains("is listed at 15:5, where the library has slf__vector3d__operator_equals_equals"));
  EXPECT_TRUE(capture.contains("is listed at 0:916, where the library has no native"));
  EXPECT_EQ(script_native_tables().size(), kept);
  EXPECT_EQ(script_native_installed("slf__vector3d__operator_plus__vector3d__t"),
            script_native_make<slf__test_built__t>);
  EXPECT_EQ(script_native_installed("slf__convert_stored_entity_to_types__entity__dynamic_array__dynamic_array__t"),
            script_native_make<slf__test_built__t>);
  register_script_library();
  EXPECT_NE(typeid(*script_library_function_by_index(script_library_class_by_index(15), 5)),
            typeid(slf__test_built__t));
}

TEST_F(installed_bodies, a_table_of_rows_all_in_place_is_kept_once) {
  static const script_core_native table[] = {
      {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, script_native_make<slf__test_built__t>},
  };
  const size_t kept = script_native_tables().size();
  EXPECT_TRUE(script_native_install_table(table));
  EXPECT_TRUE(script_native_install_table(table));
  ASSERT_EQ(script_native_tables().size(), kept + 1);
  EXPECT_EQ(script_native_tables().back().data(), table);
}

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
  EXPECT_EQ(controllers->resolve_constant(mString("CONTROLLER_1")), 0u) << "no controller yet";
  script_controller_create();
  ASSERT_NE(g_script_controller, nullptr);
  EXPECT_EQ(controllers->resolve_constant(mString("CONTROLLER_1")), g_script_controller->handle);
  EXPECT_EQ(controllers->resolve_constant(mString("NULL")), 0u);
  script_controller_destroy();
}

}  // namespace
