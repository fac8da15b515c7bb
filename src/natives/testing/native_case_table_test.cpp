#include "natives/testing/native_case_table_test_support.h"

#include <gtest/gtest-spi.h>

#include "fixtures/scripts/native_symbols.h"
#include "natives/entity/entity_lookup_natives.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_native_frame.h"
#include "script/registry/script_native_table.h"
#include "script/vm/script_library.h"

namespace {

// Rows over bodies that need nothing above the machine: a plain result, a
// member native (its object below its argument), a vector result, a wait
// that finishes on a later frame.
constexpr const char* core_rows = R"(
slf__sqrt__num__t                         | num 16                | empty | num 4       | frames=1 | 1
sqrt__num                                 | num 0                 | empty | num 0       | -        | 1
slf__vector3d__operator_plus__vector3d__t | vec 1 2 3 vec 10 20 30 | empty | vec 11 22 33 | -      | 1
slf__vector3d__x__t                       | vec 7 8 9             | empty | num 7       | -        | 1
slf__dot__vector3d__vector3d__t           | vec 1 0 0 vec 0 1 0   | empty | num 0       | -        | 1
# 0.5 s of delay at 0.2-s frames: 0.2, 0.4, 0.6 reached on the third step
# after the first call, so the call finishes in the fourth frame.
slf__delay__num__t                        | num 0.5               | empty | none        | frames=4 | 8 @0.2
)";

TEST(NativeCaseTable, CoreNativesAnswerTheirRows) { native_case_run_table(core_rows, script_core_natives()); }

// Handles come from the set-up by name; a gone entity reads as none.
constexpr const char* lookup_rows = R"(
slf__find_entity__str__t | str case_actor0 | one_actor  | actor0 | - | 1
slf__find_entity__str__t | str case_actor1 | two_actors | actor1 | - | 1
slf__find_entity__str__t | str nobody      | two_actors | null   | - | 1
)";

TEST(NativeCaseTable, SetUpsGiveTheirHandlesByName) { native_case_run_table(lookup_rows, entity_lookup_natives()); }

// A body that takes one slot too few, one that never finishes, and one that
// answers a different number: the harness must flag each.
class takes_too_little : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    script_native_pop_arguments(stack, 0);
    script_stack_push_num(stack, 4.0f);
    return true;
  }
};
class never_finishes : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override { return false; }
};
const script_core_native wrong_bodies[] = {script_native_entry<takes_too_little>("slf__sqrt__num__t"),
                                           script_native_entry<never_finishes>("slf__delay__num__t")};

void run_wrong(const char* row) { native_case_run_table(row, wrong_bodies); }

TEST(NativeCaseTable, AWrongStackUseAResultOrAnUnfinishedCallFailsTheRow) {
  EXPECT_NONFATAL_FAILURE(run_wrong("slf__sqrt__num__t | num 16 | empty | num 4 | - | 1"), "stack use");
  EXPECT_NONFATAL_FAILURE(run_wrong("slf__delay__num__t | num 0.1 | empty | none | - | 3"), "did not finish");
  EXPECT_NONFATAL_FAILURE(native_case_run_table("slf__sqrt__num__t | num 9 | empty | num 4 | - | 1",
                                                script_core_natives()),
                          "result");
  EXPECT_NONFATAL_FAILURE(native_case_run_table("slf__sqrt__num__t | num 9 | empty | num 3 | frames=2 | 1",
                                                script_core_natives()),
                          "probe frames=2");
}

// A body over the optional-argument form in a slot of no arguments: up to
// two nums, answering their sum. Raw-mode counts outside 0 to 2, or more
// than the stack holds, fault the thread with one report.
class optional_sum : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    static constexpr uint8_t slots[] = {1, 1};
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, 0, slots, &count);
    if (at == nullptr) return true;
    float sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += script_native_num(at, 4 * i);
    script_stack_push_num(stack, sum);
    return true;
  }
};
const script_core_native optional_bodies[] = {script_native_entry<optional_sum>("slf__test__t")};

constexpr const char* optional_rows = R"(
slf__test__t | num 1 num 2 count 2   | empty | num 3 | diagnostics=0 | 1
slf__test__t | num 4 count 1         | empty | num 4 | -             | 1
slf__test__t | count 0               | empty | num 0 | -             | 1
slf__test__t | num 5 rawcount -1     | empty | fault | diagnostics=1 | 1
slf__test__t | num 1 num 2 rawcount 3 | empty | fault | diagnostics=1 | 1
slf__test__t | rawcount 200          | empty | fault | diagnostics=1 | 1
)";

TEST(NativeCaseTable, OptionalCountsOutsideTheirBoundsFaultTheCall) {
  native_case_run_table(optional_rows, optional_bodies);
}

// A body in a one-slot native's place that answers whether its argument is
// a live handle: each set-up's handles are live while the row runs, the
// dead one and null are not.
class handle_is_live : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 4);
    if (at == nullptr) return true;
    script_native_push_bool(stack, entity_from_handle(script_native_word(at, 0)) != nullptr);
    return true;
  }
};
const script_core_native liveness_bodies[] = {script_native_entry<handle_is_live>("slf__sqrt__num__t")};

constexpr const char* liveness_rows = R"(
sqrt__num | actor0   | one_actor  | num 1 | - | 1
sqrt__num | actor1   | two_actors | num 1 | - | 1
sqrt__num | trigger0 | trigger    | num 1 | - | 1
sqrt__num | dead     | two_actors | num 0 | - | 1
sqrt__num | null     | empty      | num 0 | - | 1
)";

TEST(NativeCaseTable, EachSetUpsHandlesAreLiveAndTheDeadOneIsNot) {
  native_case_run_table(liveness_rows, liveness_bodies);
}

TEST(NativeCaseTable, MalformedRowsAreReportedWithTheirLine) {
  EXPECT_NONFATAL_FAILURE(native_case_parse("\nslf__sqrt__num__t | num 1 | empty\n"), "line 2");
  EXPECT_NONFATAL_FAILURE(native_case_run_table("no_such_native | - | empty | none | - | 1", script_core_natives()),
                          "no native");
  EXPECT_NONFATAL_FAILURE(native_case_run_table("sqrt__num | num 1 | moon | num 1 | - | 1", script_core_natives()),
                          "no set-up");
}

// The symbols are read off the generated order: positions, and argument
// bytes from the type words (12 a vector3d) plus the object of a member.
TEST(NativeSymbols, EachNativeHasItsSlotAndArgumentBytes) {
  const struct {
    const char* name;
    uint32_t class_index, function_index, argument_bytes;
  } rows[] = {
      {"slf__debug_show_triggers__num__num__t", 0, 0, 8},
      {"slf__add_debug_sphere__vector3d__num__vector3d__t", 0, 2, 28},
      {"slf__clear_debug_lines__t", 0, 3, 0},
      // A class's constructor makes a value: it takes its three numbers and
      // no object.
      {"slf__vector3d__vector3d__num__num__num__t", 15, 0, 12},
      {"slf__vector3d__operator_plus__vector3d__t", 15, 4, 24},
      {"slf__vector3d__length2__t", 15, 2, 12},
      {"slf__entity__get_abs_position__t", 6, 457, 4},
  };
  for (const auto& r : rows) {
    const native_symbol* s = native_symbol_find(r.name);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->class_index, r.class_index) << r.name;
    EXPECT_EQ(s->function_index, r.function_index) << r.name;
    EXPECT_EQ(s->argument_bytes, r.argument_bytes) << r.name;
  }
  EXPECT_EQ(native_symbol_find("sqrt__num"), native_symbol_find("slf__sqrt__num__t"));
  EXPECT_EQ(native_symbol_find("slf__no_such_native__t"), nullptr);
  EXPECT_EQ(native_symbols().size(), size_t{script_native_total});
  for (const native_symbol& s : native_symbols()) ASSERT_EQ(native_symbol_find(s.name), &s);
}

}  // namespace
