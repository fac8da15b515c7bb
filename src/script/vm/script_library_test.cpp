/*
 * Runs the native library against its real process-wide state: the class list, the reference table
 * and the one-time report of missing natives. Because that state outlives a test, the fixture
 * tears the library down before and after each one. Listed classes and their functions are made
 * with new and left to the teardown, which deletes them; objects on the stack are ones that join
 * no list. A counter in the test function's destructor shows what was freed.
 */
#include "script/vm/script_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/strings/mstring.h"
#include "fixtures/support/debug_capture.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

int destroyed_functions = 0;

class counted_function final : public script_library_function {
 public:
  // Joins class 0, so a listed class has to exist first; the form below joins the class it is
  // given.
  counted_function() = default;
  explicit counted_function(script_library_class* owner) : script_library_function(owner) {}
  ~counted_function() override { ++destroyed_functions; }
  bool body(script_stack*) override { return true; }
};

class script_library_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_pools_setup();
    // Besides emptying the list this rearms the missing-native report, so the test that expects
    // exactly one report doesn't depend on which tests ran before. The counter is cleared
    // afterwards, so functions freed here are not counted.
    destroy_script_library();
    destroyed_functions = 0;
  }
  void TearDown() override { destroy_script_library(); }
};

TEST_F(script_library_test, classes_and_functions_are_numbered_in_the_order_they_are_made) {
  // The first class made takes index 0 and so becomes the global class, whatever its name; the
  // next two get 1 and 2.
  auto* global = new script_library_class(0, "");
  auto* num = new script_library_class(4, "num");
  auto* vector = new script_library_class(12, nullptr);
  auto* first_global = new counted_function;
  // Made between the two global functions on purpose: each class numbers its own list, so this one
  // is function 0 of its class and second_global is still function 1 of class 0.
  auto* member = new counted_function(vector);
  auto* second_global = new counted_function;

  EXPECT_EQ(script_library_class_count(), 3u);
  EXPECT_EQ(script_library_class_by_index(0), global);
  EXPECT_EQ(script_library_class_by_index(1), num);
  EXPECT_EQ(script_library_class_by_index(2), vector);
  EXPECT_EQ(global->name, nullptr) << "an empty name is kept as none";
  EXPECT_STREQ(num->name, "num");
  EXPECT_EQ(vector->argument_size, 12);
  ASSERT_NE(global->functions, nullptr);
  EXPECT_GE(global->functions->capacity(), 10u);

  // A function made without a class goes to class 0, the global class.
  EXPECT_EQ(script_library_function_count(global), 2u);
  EXPECT_EQ(script_library_function_by_index(global, 0), first_global);
  EXPECT_EQ(script_library_function_by_index(global, 1), second_global);
  EXPECT_EQ(script_library_function_count(num), 0u);
  EXPECT_EQ(script_library_function_by_index(vector, 0), member);
  EXPECT_EQ(global->resolve_constant(mString("NULL")), 0u);
}

TEST_F(script_library_test, a_class_with_the_list_flag_gets_no_list_and_is_not_numbered) {
  // May live on the stack only because the list flag keeps it out of the class list; the teardown
  // would otherwise delete it.
  script_library_class unlisted(4, "", 1);
  EXPECT_EQ(unlisted.functions, nullptr);
  EXPECT_EQ(script_library_class_count(), 0u);
  EXPECT_EQ(script_library_function_count(&unlisted), 0u);
  EXPECT_EQ(script_library_function_by_index(&unlisted, 0), nullptr);
}

TEST_F(script_library_test, lookups_past_the_end_answer_null) {
  auto* global = new script_library_class(0, "");
  new counted_function;
  EXPECT_EQ(script_library_class_by_index(1), nullptr);
  // The largest index shows that the bound is an unsigned comparison: it is neither taken for -1
  // nor wrapped round to a valid entry.
  EXPECT_EQ(script_library_class_by_index(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(script_library_function_by_index(global, 1), nullptr);
  EXPECT_EQ(script_library_function_by_index(nullptr, 0), nullptr);
  EXPECT_EQ(script_library_function_count(nullptr), 0u);
}

TEST_F(script_library_test, a_function_with_no_list_to_join_is_reported_and_kept_out) {
  debug_capture capture;
  // The fixture left no class list, so there is no class 0 to join. Nothing holds a pointer to
  // this object, which is why it can be a local.
  counted_function orphan;
  EXPECT_EQ(capture.count(), 1u) << "a global function before the global class";
  script_library_class unlisted(4, "", 1);
  counted_function member(&unlisted);
  EXPECT_EQ(capture.count(), 2u) << "a member of a class without a list";
  // A null owner returns before the check for a function list, so the count stays at 2.
  counted_function classless(nullptr);
  EXPECT_EQ(capture.count(), 2u) << "a function made for no class on purpose";
  EXPECT_EQ(script_library_class_count(), 0u);
}

TEST_F(script_library_test, teardown_destroys_the_reference_table_every_class_and_function_and_may_run_twice) {
  create_script_ref_table();
  ASSERT_GT(script_ref_table_entries(), 0u);
  auto* global = new script_library_class(0, "");
  auto* vector = new script_library_class(12, "");
  // Three functions in two lists: this one and the last join class 0, the middle one joins vector.
  // The teardown has to walk both lists to reach a count of 3.
  new counted_function;
  new counted_function(vector);
  new counted_function(global);

  destroy_script_library();
  EXPECT_EQ(destroyed_functions, 3);
  EXPECT_EQ(script_library_class_count(), 0u);
  EXPECT_EQ(script_library_class_by_index(0), nullptr);
  EXPECT_EQ(script_ref_table_entries(), 0u);

  destroy_script_library();
  EXPECT_EQ(destroyed_functions, 3);

  // The next session builds the library afresh from index 0.
  auto* next = new script_library_class(0, "");
  EXPECT_EQ(script_library_class_by_index(0), next);
}

TEST_F(script_library_test, a_class_deleted_on_its_own_leaves_the_list_so_teardown_does_not_delete_it_again) {
  new script_library_class(0, "");
  auto* doomed = new script_library_class(4, "");
  auto* kept = new script_library_class(4, "");
  new counted_function(doomed);
  // Frees the class's one function and sets its list entry to null instead of erasing it. Erasing
  // would move kept from index 2 to 1, and indices in compiled code would then name the wrong
  // class.
  delete doomed;
  EXPECT_EQ(destroyed_functions, 1);
  EXPECT_EQ(script_library_class_by_index(1), nullptr);
  EXPECT_EQ(script_library_class_by_index(2), kept) << "the other classes keep their indices";
  destroy_script_library();
  EXPECT_EQ(destroyed_functions, 1);
}

TEST_F(script_library_test, the_missing_native_reports_once_and_faults_every_thread_that_calls_it) {
  debug_capture capture;
  script_library_function* missing = script_missing_native();
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(script_missing_native(), missing);
  EXPECT_EQ(script_library_class_count(), 0u) << "it belongs to no class";

  vm_thread first{}, second{};
  // The stack records its owning thread, which is how the body finds the thread to fault.
  ASSERT_TRUE(script_stack_init(&first.stack, &first, 128));
  ASSERT_TRUE(script_stack_init(&second.stack, &second, 128));
  script_stack_push_word(&first.stack, 5);

  EXPECT_TRUE(missing->body(&first.stack)) << "finished: the run goes no further than the fault";
  EXPECT_TRUE(vm_thread_faulted(&first));
  EXPECT_EQ(script_stack_depth(&first.stack), 4u) << "it touches no argument";
  EXPECT_TRUE(capture.contains("native missing"));
  // Taken after the first call, so it covers the one-time note as well as whatever the first fault
  // reported.
  size_t after_first = capture.count();

  EXPECT_TRUE(missing->body(&second.stack));
  EXPECT_TRUE(vm_thread_faulted(&second));
  std::string text = capture.text();
  size_t notes = 0;
  // The fault's own text says "missing native", in the other order, so this search counts only the
  // one-time note.
  for (size_t at = text.find("native missing"); at != std::string::npos; at = text.find("native missing", at + 1))
    ++notes;
  EXPECT_EQ(notes, 1u);
  EXPECT_EQ(capture.count(), after_first + 1) << "the second thread's fault only";

  script_stack_release(&first.stack);
  script_stack_release(&second.stack);
}

TEST_F(script_library_test, a_made_string_holds_the_text_in_the_reference_table) {
  create_script_ref_table();
  vm_thread thread{};
  char* made = vm_thread_make_string(&thread, "hello");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made, "hello");
  EXPECT_NE(script_ref_item_of_text(made), nullptr);
  EXPECT_EQ(script_ref_table_live(), 1u);

  // Neither a thread nor a text is needed: the string then has no owning instance, and null text
  // is read as empty.
  char* empty = vm_thread_make_string(nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  script_ref_release_by_text(made);
  script_ref_release_by_text(empty);
  EXPECT_EQ(script_ref_table_live(), 0u);
}

}  // namespace
