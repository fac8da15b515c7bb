#include "natives/native_case_table_test_support.h"

#include <gtest/gtest-spi.h>

#include "fixtures/scripts/native_symbols.h"
#include "natives/entity/entity_lookup_natives.h"
#include "natives/missions/script/game_natives.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_native_frame.h"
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

// The delay row allows 8 frames though it expects 4, so a call that ends late, say in frame 5,
// fails as a wrong frames probe and not as an unfinished call. The square root rows use the full
// and the short name on purpose, since both must reach the same body.
TEST(NativeCaseTable, CoreNativesAnswerTheirRows) { native_case_run_table(core_rows, script_core_natives()); }

// Handles come from the set-up by name; a gone entity reads as none.
constexpr const char* lookup_rows = R"(
slf__find_entity__str__t | str case_actor0 | one_actor  | actor0 | - | 1
slf__find_entity__str__t | str case_actor1 | two_actors | actor1 | - | 1
slf__find_entity__str__t | str nobody      | two_actors | null   | - | 1
)";

// The expected actor0 and actor1 are looked up in the handles the set-up stored, so the rows hold
// no handle numbers. The null result is the word 0, which is what the search for an unknown name
// must give.
TEST(NativeCaseTable, SetUpsGiveTheirHandlesByName) { native_case_run_table(lookup_rows, entity_lookup_natives()); }

// A body that takes one slot too few, one that never finishes, and one that
// answers a different number: the harness must flag each.
class takes_too_little : public script_library_function {
 public:
  using script_library_function::script_library_function;
  // Leaves its argument on the stack and pushes a result on top. With num 16 the script stores 4
  // as the result, then takes 16.0 (0x41800000) where the marker 0x5A5A5A5A should be, and the
  // marker check fails.
  bool body(script_stack* stack) override {
    script_native_pop_arguments(stack, 0);
    // The number has to be the 4 that the row expects. Any other value would add a result failure
    // to the stack failure, and the test below accepts just one.
    script_stack_push_num(stack, 4.0f);
    return true;
  }
};
class never_finishes : public script_library_function {
 public:
  using script_library_function::script_library_function;
  // False means "not finished", so the machine calls the body again on the next frame. The script
  // does not get to its final store, and the row runs out of frames.
  bool body(script_stack*) override { return false; }
};
// Entries are matched against the symbol's full name. A short name such as sqrt__num here would
// match nothing, and the row would quietly run the body already in the registry's slot.
const script_core_native wrong_bodies[] = {script_native_entry<takes_too_little>({0, 442, "slf__sqrt__num__t"}),
                                           script_native_entry<never_finishes>({0, 436, "slf__delay__num__t"})};

void run_wrong(const char* row) { native_case_run_table(row, wrong_bodies); }

// EXPECT_NONFATAL_FAILURE wants exactly one non-fatal failure that contains the given text. Each
// row is therefore wrong in one respect only, and right in its result, stack use, frames and
// probes otherwise.
TEST(NativeCaseTable, AWrongStackUseAResultOrAnUnfinishedCallFailsTheRow) {
  EXPECT_NONFATAL_FAILURE(run_wrong("slf__sqrt__num__t | num 16 | empty | num 4 | - | 1"), "stack use");
  // The marker and result are compared only when the script reached its store, so an unfinished
  // call gives this one failure and no others.
  EXPECT_NONFATAL_FAILURE(run_wrong("slf__delay__num__t | num 0.1 | empty | none | - | 3"), "did not finish");
  // The real body answers 3 for 9, so only the expected 4 is wrong.
  EXPECT_NONFATAL_FAILURE(native_case_run_table("slf__sqrt__num__t | num 9 | empty | num 4 | - | 1",
                                                script_core_natives()),
                          "result");
  // Here the result 3 is right and the call ends in frame 1, so only the frames probe disagrees.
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
  // The two entries in slots give each optional argument one 4-byte slot, and the 0 says that no
  // fixed arguments come before them. The count comes from the call itself, not from a pushed
  // argument.
  bool body(script_stack* stack) override {
    static constexpr uint8_t slots[] = {1, 1};
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, 0, slots, &count);
    // A null return means the count was refused and the thread faulted. The body still answers
    // true, because false would ask for another call, and it pushes nothing, because no result
    // will be read.
    if (at == nullptr) return true;
    float sum = 0;
    // Arguments are read by byte offset: for num 1 num 2 the loop reads offsets 0 and 4 and sums
    // to 3. A count of 0 skips the loop, and the 0 it leaves is still pushed as the result.
    for (int32_t i = 0; i < count; ++i) sum += script_native_num(at, 4 * i);
    script_stack_push_num(stack, sum);
    return true;
  }
};
const script_core_native optional_bodies[] = {script_native_entry<optional_sum>({0, 21, "slf__test__t"})};

// A fault row passes only if the script stored nothing, and its marker and result are not
// compared. The diagnostics probe does the rest: 1 for a refused count, and 0 in the first row to
// show that a good call reports nothing.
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
  // Takes the 4 bytes of the argument as a raw word and not as a num, since the rows push a handle
  // into a slot declared for a number. The answer is expected as num 1 or num 0, so true must
  // arrive as the bits of 1.0.
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 4);
    if (at == nullptr) return true;
    script_native_push_bool(stack, entity_from_handle(script_native_word(at, 0)) != nullptr);
    return true;
  }
};
// Borrows the square root's slot because it has the needed shape, one slot in and one slot out.
// The harness puts the former body back after each row, so later tests that call the square root
// still get the real one.
const script_core_native liveness_bodies[] = {script_native_entry<handle_is_live>({0, 442, "slf__sqrt__num__t"})};

constexpr const char* liveness_rows = R"(
sqrt__num | actor0   | one_actor  | num 1 | - | 1
sqrt__num | actor1   | two_actors | num 1 | - | 1
sqrt__num | trigger0 | trigger    | num 1 | - | 1
sqrt__num | dead     | two_actors | num 0 | - | 1
sqrt__num | null     | empty      | num 0 | - | 1
)";

// The dead handle belongs to an entity destroyed before the set-up makes its own. In the
// two_actors row new entities therefore exist by the time it is looked up, and the old handle must
// not lead to one of them.
TEST(NativeCaseTable, EachSetUpsHandlesAreLiveAndTheDeadOneIsNot) {
  native_case_run_table(liveness_rows, liveness_bodies);
}

TEST(NativeCaseTable, MalformedRowsAreReportedWithTheirLine) {
  EXPECT_NONFATAL_FAILURE(native_case_parse("\nslf__sqrt__num__t | num 1 | empty\n"), "line 2");
  // An unknown native or set-up ends the row before the test world is started, so there is nothing
  // to tear down.
  EXPECT_NONFATAL_FAILURE(native_case_run_table("no_such_native | - | empty | none | - | 1", script_core_natives()),
                          "no native");
  // The native is looked up before the set-up, so it has to be a real one here for the set-up's
  // failure to be reached.
  EXPECT_NONFATAL_FAILURE(native_case_run_table("sqrt__num | num 1 | moon | num 1 | - | 1", script_core_natives()),
                          "no set-up");
}

// The symbols are read off the generated order: positions, and argument
// bytes from the type words (12 a vector3d) plus the object of a member.
TEST(NativeSymbols, EachNativeHasItsSlotAndArgumentBytes) {
  // Sizes add up by slot: the debug sphere takes 12 + 4 + 12 = 28 bytes, and operator_plus takes
  // 12 for its object and 12 for its argument, 24 in all. An entity object counts 4, as it is
  // passed as a one-word handle.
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
    // This one is an ASSERT because the lines below read through the pointer.
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->class_index, r.class_index) << r.name;
    EXPECT_EQ(s->function_index, r.function_index) << r.name;
    EXPECT_EQ(s->argument_bytes, r.argument_bytes) << r.name;
  }
  // Compares addresses, so the short name must lead to the very same entry and not to an equal
  // copy.
  EXPECT_EQ(native_symbol_find("sqrt__num"), native_symbol_find("slf__sqrt__num__t"));
  EXPECT_EQ(native_symbol_find("slf__no_such_native__t"), nullptr);
  // Pins the size of the generated list, so a native added or dropped there must be matched here.
  EXPECT_EQ(native_symbols().size(), size_t{1934});
  // Two entries with the same name would fail here, as the lookup can return only one of them. The
  // loop variable must stay a reference, or &s would be the address of a copy.
  for (const native_symbol& s : native_symbols()) ASSERT_EQ(native_symbol_find(s.name), &s);
}

}  // namespace

namespace {

// The bodies of the library beside the machine and of the game, as one
// list: a topic's natives may sit in either.
std::span<const script_core_native> every_body() {
  // The list is built on the first call and kept for the rest of the run, because the returned
  // span only points into it. The harness uses the last entry whose name matches, so a game body
  // would win over a core body of the same name.
  static const std::vector<script_core_native> all = [] {
    std::vector<script_core_native> v(script_core_natives().begin(), script_core_natives().end());
    v.insert(v.end(), game_natives().begin(), game_natives().end());
    return v;
  }();
  return all;
}

// Vector math: every native with plain, zero and edge values.
constexpr const char* vector_rows = R"(
# The class's constructor is inert: it removes its three numbers and
# writes nothing.
slf__vector3d__vector3d__num__num__num__t | num 1 num 2 num 3 | empty | none | - | 1
slf__vector3d__operator_plus__vector3d__t | vec 1 2 3 vec -1 -2 -3 | empty | vec 0 0 0 | - | 1
slf__vector3d__operator_minus__vector3d__t | vec 1 2 3 vec 4 6 8 | empty | vec -3 -4 -5 | - | 1
slf__vector3d__operator_multiply__num__t | vec 1 -2 3 num 0 | empty | vec 0 -0 0 | - | 1
slf__vector3d__operator_divide__num__t | vec 1 2 -3 num 2 | empty | vec 0.5 1 -1.5 | - | 1
slf__vector3d__operator_divide__num__t | vec 0 0 0 num 0 | empty | any3 | slot0=nan slot1=nan | 1
slf__vector3d__operator_equals_equals__vector3d__t | vec 1 2 3 vec 1 2 3 | empty | num 1 | - | 1
slf__vector3d__operator_equals_equals__vector3d__t | vec 1 2 3 vec 1 2 3.5 | empty | num 0 | - | 1
slf__vector3d__operator_not_equals__vector3d__t | vec 1 2 3 vec 1 2 3.5 | empty | num 1 | - | 1
slf__vector3d__operator_not_equals__vector3d__t | vec 0 0 0 vec -0 -0 -0 | empty | num 0 | - | 1
slf__vector3d__length__t | vec 3 4 0 | empty | num 5 | - | 1
slf__vector3d__length__t | vec 0 0 0 | empty | num 0 | - | 1
slf__vector3d__length2__t | vec 1 2 3 | empty | num 14 | - | 1
slf__vector3d__xz_length2__t | vec 1 2 3 | empty | num 10 | - | 1
slf__vector3d__xy_norm__t | vec 3 4 12 | empty | num 5 | - | 1
slf__vector3d__xz_norm__t | vec 3 12 4 | empty | num 5 | - | 1
slf__vector3d__x__t | vec 7 8 9 | empty | num 7 | - | 1
slf__vector3d__y__t | vec 7 8 9 | empty | num 8 | - | 1
slf__vector3d__z__t | vec 7 8 9 | empty | num 9 | - | 1
slf__dot__vector3d__vector3d__t | vec 1 2 3 vec 4 5 6 | empty | num 32 | - | 1
slf__cross__vector3d__vector3d__t | vec 1 0 0 vec 0 1 0 | empty | vec 0 0 1 | - | 1
slf__cross__vector3d__vector3d__t | vec 2 2 2 vec 1 1 1 | empty | vec 0 0 0 | - | 1
slf__normal__vector3d__t | vec 0 0 0 | empty | vec 0 0 0 | - | 1
slf__normal__vector3d__t | vec 0 3 0 | empty | any3 | slot0=0.00000 slot1=1.00000 slot2=0.00000 | 1
slf__distance3d__vector3d__vector3d__t | vec 1 1 1 vec 4 5 1 | empty | num 5 | - | 1
slf__distance3d_sqr__vector3d__vector3d__t | vec 1 1 1 vec 4 5 1 | empty | num 25 | - | 1
slf__angle_between__vector3d__vector3d__t | vec 1 0 0 vec 0 2 0 | empty | any1 | slot0=1.57080 | 1
slf__angle_between__vector3d__vector3d__t | vec 0 0 0 vec 1 0 0 | empty | num 0 | - | 1
slf__angle_between__vector3d__vector3d__t | vec 0.1 0.2 0.3 vec -0.3 -0.6 -0.9 | empty | any1 | slot0=3.14159 | 1
slf__rotate_vector__vector3d__vector3d__num__t | vec 1 2 3 vec 0 1 0 num 0 | empty | any3 | slot0=1.00000 slot1=2.00000 slot2=3.00000 | 1
slf__rotate_vector__vector3d__vector3d__vector3d__t | vec 0 4 0 vec 2 0 0 vec 0 3 0 | empty | any3 | slot0=0.00000 slot1=4.00000 slot2=0.00000 | 1
slf__reflect_vector__vector3d__vector3d__t | vec 1 -1 0 vec 0 1 0 | empty | vec 1 1 0 | - | 1
slf__reflect_vector__vector3d__vector3d__t | vec 1 1 0 vec 0 1 0 | empty | vec -1 1 0 | - | 1
slf__closest_point_segment__vector3d__vector3d__vector3d__t | vec 0 0 0 vec 10 0 0 vec 3 5 0 | empty | vec 3 0 0 | - | 1
slf__closest_point_segment__vector3d__vector3d__vector3d__t | vec 1 1 1 vec 1 1 1 vec 5 5 5 | empty | vec 1 1 1 | - | 1
)";

// Plain results are compared bit for bit, which is why the product with 0 expects -0 in its second
// slot. Rounded results use any3 or any1 with slot probes at five decimals, and the 0 / 0 row does
// so because a NaN's bits may differ. The opposite vectors of angle_between can give a cosine just
// past -1, where an unclamped arc cosine would be NaN instead of 3.14159.
TEST(NativeCaseTable, VectorNatives) { native_case_run_table(vector_rows, every_body()); }

// Delays, time dilation, random numbers, math, text and hashes, options and
// the thread count. A delay of 0 or less still lasts a frame; a ramp of no
// or a negative duration sets its target at once.
constexpr const char* delay_math_rows = R"(
slf__delay__num__t | num 0 | empty | none | frames=2 | 4
slf__delay__num__t | num -1 | empty | none | frames=2 | 4
slf__delay__num__t | num 0.5 | empty | none | frames=4 | 8 @0.2
slf__dilated_delay__num__t | num 0 | empty | none | frames=2 | 4
slf__set_global_time_dilation__num__t | num 1 | empty | none | frames=1 | 1
slf__wait_set_global_time_dilation__num__num__t | num 1 num 0 | empty | none | frames=1 | 2
slf__wait_set_global_time_dilation__num__num__t | num 1 num -2 | empty | none | frames=1 | 2
slf__wait_set_global_time_dilation__num__num__t | num 1 num 2 | empty | none | frames=5 | 8 @0.5
slf__random__num__t | num 0 | empty | num 0 | - | 1
slf__random__num__t | num -3 | empty | num 0 | - | 1
slf__random__num__t | num 0.9 | empty | num 0 | - | 1
slf__random__num__t | num 1.5 | empty | num 0 | - | 1
slf__float_random__num__t | num 0 | empty | num 0 | - | 1
slf__sqrt__num__t | num 2.25 | empty | num 1.5 | - | 1
slf__sin__num__t | num 0 | empty | any1 | slot0=0.00000 | 1
slf__cos__num__t | num 0 | empty | any1 | slot0=1.00000 | 1
slf__acos__num__t | num 0 | empty | any1 | slot0=1.57080 | 1
slf__acos__num__t | num 1 | empty | any1 | slot0=0.00000 | 1
# z holds the cosine routine's scale, 1 / (2 pi).
slf__sin_cos__num__t | num 0 | empty | any3 | slot0=0.00000 slot1=1.00000 slot2=0.15915 | 1
slf__get_int_num__num__t | num -2.7 | empty | num -2 | - | 1
slf__get_int_num__num__t | num 2.7 | empty | num 2 | - | 1
slf__get_script_user_vector__num__t | num 3 | empty | vec 0 0 0 | - | 1
slf__has_substring__str__str__t | str hello str ell | empty | num 1 | - | 1
slf__has_substring__str__str__t | str Hello str hel | empty | num 0 | - | 1
slf__to_string_hash__str__t | str ABC | empty | word 108966 | - | 1
slf__to_string_hash__str__t | null | empty | word 0 | - | 1
slf__get_ini_flag__str__t | str NO_SUCH_OPTION | empty | num 0 | - | 1
slf__get_ini_num__str__t | str NO_SUCH_OPTION | empty | num 0 | - | 1
slf__set_ini_flag__str__num__t | str NO_SUCH_OPTION num 1 | empty | none | - | 1
slf__set_ini_num__str__num__t | str NO_SUCH_OPTION num 1 | empty | none | - | 1
slf__get_all_instances_thread_count__str__t | str go() | empty | num 1 | - | 1
slf__get_all_instances_thread_count__str__t | str nothing() | empty | num 0 | - | 1
)";

// The ramp of 2 s at 0.5-s frames needs four steps after the first call, so it ends in frame 5.
// Random rows use only limits for which 0 is the sole answer. The hash of ABC equals h * 33 + c
// over the lower-case letters: 97, then 97 * 33 + 98 = 3299, then 3299 * 33 + 99 = 108966. The
// thread count of go() is 1 because the row itself runs in it.
TEST(NativeCaseTable, DelayTimeDilationRandomAndMathNatives) { native_case_run_table(delay_math_rows, every_body()); }

// Waits that end, the clears, the mutexes and the debug obstacle. A frame
// wait always ends on its second call; a time-out on a gone object ends
// when its time is up.
constexpr const char* wait_rows = R"(
slf__wait_a_frame__keld_base__str__t | actor0 str DOOR | one_actor | num 0 | frames=2 | 4
slf__wait_a_frame__keld_base__str__t | dead str DOOR | one_actor | num 0 | frames=2 | 4
slf__wait_timeout__keld_base__str__num__t | actor0 str DOOR num 0 | one_actor | num 0 | frames=2 | 4
slf__wait_timeout__keld_base__str__num__t | dead str DOOR num 0.3 | one_actor | num 0 | frames=3 | 6 @0.2
slf__keld_base__clear_callbacks__t | actor0 | one_actor | none | - | 1
slf__keld_base__clear_callbacks__t | dead | one_actor | none | - | 1
slf__keld_base__clear_callback__str__t | actor0 str DOOR | one_actor | none | - | 1
slf__keld_base__clear_callback__str__t | actor0 null | one_actor | none | - | 1
slf__keld_base__clear_callback__uint__t | dead word 7 | one_actor | none | - | 1
slf__create_mutex__t | | empty | any1 | - | 1
slf__get_global_data_mutex__t | | empty | any1 | - | 1
slf__mutex__lock__t | null | empty | none | - | 1
slf__mutex__unlock__t | null | empty | none | - | 1
slf__destroy_mutex__mutex__t | null | empty | none | - | 1
slf__create_next_preregistered_debug_obstacle__t | | empty | null | - | 1
)";

// The 0.3-s time-out at 0.2-s frames passes 0.2, then 0.4, after the first call and so ends in
// frame 3. A blank argument field still counts as one of the six. Rows that expect any1 or none
// check no value, but the marker still proves that the native took and left the right number of
// slots.
TEST(NativeCaseTable, WaitCallbackAndMutexNatives) { native_case_run_table(wait_rows, every_body()); }

// Entity making, finding and destruction without templates: nothing is
// made, names find any kind of entity, gone handles only drop records.
constexpr const char* entity_rows = R"(
slf__create_entity__str__t | str no_template | empty | null | - | 1
slf__entity__entity__str__t | null | empty | null | - | 1
slf__create_preregistered_entity__str__t | str no_template | empty | null | - | 1
slf__create_entity__str__str__t | str no_template str guard* | empty | null | - | 1
slf__entity__entity__str__str__t | str no_template null | empty | null | - | 1
slf__create_preregistered_entity__str__str__t | str no_template str MINE | empty | null | - | 1
slf__create_devopt_entity__num__t | num 1 | empty | null | - | 1
slf__create_devopt_entity__num__t | num 5 | empty | null | - | 1
slf__find_entity__str__t | str case_actor0 | one_actor | actor0 | - | 1
slf__find_entity__str__t | null | one_actor | null | - | 1
slf__find_entity__uint__t | word 0 | one_actor | null | - | 1
slf__entity_exists__str__t | str case_actor1 | two_actors | num 1 | - | 1
slf__entity_exists__str__t | str case_gone | one_actor | num 0 | - | 1
slf__destroy_entity__entity__t | dead | one_actor | none | - | 1
slf__destroy_entity__entity__t | null | empty | none | - | 1
)";

// The name case_gone belongs to the entity the harness destroys before each row, so entity_exists
// must answer 0 for it. The destroy rows have no result to compare and show that the call ends
// with its stack balanced.
TEST(NativeCaseTable, EntityCreationLookupAndDestructionNatives) {
  native_case_run_table(entity_rows, every_body());
}

}  // namespace
