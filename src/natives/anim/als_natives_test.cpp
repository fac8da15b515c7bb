/*
 * Checks the animation natives by calling them by name with raw argument words and looking at what
 * a scripted logic system recorded. The fixture hangs that system on an actor through a holder, so
 * a native gets from the handle to the actor, then to the holder and to layer 0. Play and
 * parameter calls are judged by the requests and writes left in als.base, queries by the words
 * they return. A table of rows then covers the answers given when a link in that path is absent.
 */
#include "natives/anim/als_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "anim/als/als_variable_names.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/script_data_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Arguments travel as 32-bit words, so a number goes in as the bits of its float and not as a
// converted integer.
uint32_t w(float v) { return float_word(v); }
uint32_t h(const char* text) { return compute_string_hash(text); }

// An actor without AI whose logic system's layer 0 is scripted.
class AlsNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    walker = std::make_unique<actor>(string_hash("walker"), 0u);
    holder.object = &als.system;
    // The extension keeps the address of the fixture's holder, so the holder has to stay in place
    // for as long as the actor can reach it.
    walker->ensure_extension()->als = &holder;
    als.base.categories = {h("Generic_Play_Filename"), h("Idle")};
    als.base.current_category = h("Idle");
    als.base.current = h("idle_loop");
  }
  void TearDown() override {
    // Unhooked before the actor is destroyed, so that its destruction finds no pointer to a holder
    // the fixture owns.
    walker->extension->als = nullptr;
    walker.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(als_natives(), name, args);
  }
  // Gives -999 when the native returns anything but one word, a value no test here expects, so a
  // wrong result count fails the comparison.
  float num(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    return out.size() == 1 ? word_float(out[0]) : -999.0f;
  }

  std::unique_ptr<actor> walker;
  als_stand_in::scripted_system als;
  als_holder holder{};
};

// A play request goes to layer 0 even for the current category; the file
// name and its prefix switch wait on the actor's script data.
TEST_F(AlsNatives, PlayByCategoryAndByFilename) {
  call("slf__entity__als_play_animation_by_category__str__t", {walker->handle, text_word("Idle"), w(1.0f)});
  // The last word counts the optional part's arguments, the name included: 1 above for the name
  // alone, 2 here for the name and a number.
  call("slf__entity__als_play_animation_by_category__str__t", {walker->handle, text_word("Idle"), 0, w(2.0f)});
  call("slf__entity__als_play_animation_by_filename__str__num__t", {walker->handle, text_word("wave.anim"), w(0.5f)});
  ASSERT_EQ(als.base.requests.size(), 3u);
  EXPECT_EQ(als.base.requests[0].name, h("Idle"));
  EXPECT_EQ(als.base.requests[1].name, h("Idle"));
  EXPECT_EQ(als.base.requests[2].name, h("Generic_Play_Filename"));
  script_data_interface* data = entity_script_data(walker.get());
  ASSERT_NE(data, nullptr);
  const char* file = nullptr;
  ASSERT_TRUE(data->get_string(string_hash("als_anim_filename"), file, 0));
  EXPECT_STREQ(file, "wave.anim");
  // Starts at a value the native would not store, so the check below cannot pass on an untouched
  // variable.
  float prefix = -1.0f;
  ASSERT_TRUE(data->get_num(string_hash("als_anim_filename_use_prefix"), prefix, 0));
  // The call passed 0.5 and 1 is read back: the number acts as a switch and is not stored as
  // given.
  EXPECT_EQ(prefix, 1.0f);
}

// An actor with an AI chooses its own animations: nothing is requested.
TEST_F(AlsNatives, AnActorWithAnAiPlaysNothing) {
  // This actor gets a working logic system of its own, so the empty request list is due to the AI
  // and not to a missing machine.
  ai_test::ai_actor a("fighter");
  als_stand_in::scripted_system own;
  als_holder own_holder{};
  own_holder.object = &own.system;
  a.ensure_extension()->als = &own_holder;
  call("slf__entity__als_play_animation_by_category__str__t", {a.handle, text_word("Idle"), w(1.0f)});
  call("slf__entity__als_play_animation_by_filename__str__num__t", {a.handle, text_word("x"), w(1.0f)});
  EXPECT_TRUE(own.base.requests.empty());
  // Locals are destroyed in reverse order, so own_holder goes before the actor; without this line
  // the actor would be destroyed holding a dangling pointer.
  a.extension->als = nullptr;
}

// The machine's names and times; a parameter name that is no variable
// writes variable 0.
TEST_F(AlsNatives, NamesTimesAndParameters) {
  const uint32_t e = walker->handle;
  EXPECT_EQ(num("slf__entity__has_als_category__str__t", {e, text_word("Idle")}), 1.0f);
  EXPECT_EQ(num("slf__entity__has_als_category__str__t", {e, text_word("Run")}), 0.0f);
  EXPECT_EQ(call("slf__entity__get_als_category_name__t", {e}), (std::vector<uint32_t>{h("Idle")}));
  EXPECT_EQ(call("slf__entity__get_als_state_name__t", {e}), (std::vector<uint32_t>{h("idle_loop")}));
  als.base.time_left = 0.75f;
  als.base.progress = 0.25f;
  EXPECT_EQ(num("slf__entity__get_als_time_to_end_of_anim__t", {e}), 0.75f);
  EXPECT_EQ(num("slf__entity__get_als_current_normalized_time__t", {e}), 0.25f);
  call("slf__entity__set_als_param_float__str__num__t", {e, text_word("not_a_variable"), w(3.0f)});
  // Entry 7 of the name table must arrive as variable 7. The unknown name before it arrives as 0,
  // so a write to variable 0 does not prove that the name was known.
  call("slf__entity__set_als_param_float__str__num__t", {e, text_word(als_variable_names[7]), w(4.0f)});
  ASSERT_EQ(als.base.float_writes.size(), 2u);
  EXPECT_EQ(als.base.float_writes[0].first, 0u);
  EXPECT_EQ(als.base.float_writes[1].first, 7u);
  call("slf__entity__set_als_param_vector3d__str__vector3d__t", {e, text_word("not_a_variable"), w(1), w(2), w(3)});
  ASSERT_EQ(als.base.vector_writes.size(), 1u);
  EXPECT_EQ(als.base.vector_writes[0].first, 0u);
  // The data of the current state, with and without a default.
  als.base.floats[h("reach")] = 2.5f;
  EXPECT_EQ(num("slf__entity__get_als_data_float__str__t", {e, text_word("reach"), w(1)}), 2.5f);
  // With a count of 2 the word before it is the default, and a name the state has no data for
  // returns it: 9 here.
  EXPECT_EQ(num("slf__entity__get_als_data_float__str__t", {e, text_word("none"), w(9.0f), w(2)}), 9.0f);
  als.base.ints[h("count")] = 4;
  // The stored 4 wins over the default. In the next call the default 7.9 is cut to the whole
  // number 7, because this query answers in integers.
  EXPECT_EQ(num("slf__entity__get_als_data_int__str__t", {e, text_word("count"), w(7.9f), w(2)}), 4.0f);
  EXPECT_EQ(num("slf__entity__get_als_data_int__str__t", {e, text_word("none"), w(7.9f), w(2)}), 7.0f);
}

// Without an actor, a logic system or a layer-0 machine every query gives
// its default: no category, "invalid" names, zero times and data.
constexpr const char* missing_rows = R"(
entity__als_play_animation_by_category__str | dead str Idle count 1 | empty | none | - | 1
entity__als_play_animation_by_category__str | actor0 str Idle num 1 count 2 | one_actor | none | - | 1
entity__als_play_animation_by_category__str | actor0 str Idle num 1 num 2 rawcount 3 | one_actor | fault | - | 1
entity__als_play_animation_by_filename__str__num | actor0 str x num 1 | one_actor | none | - | 1
entity__has_als_category__str | actor0 str Idle | one_actor | num 0 | - | 1
entity__get_als_category_name | dead | empty | word 0x9bc8b5e7 | - | 1
entity__get_als_state_name | actor0 | one_actor | any1 | - | 1
entity__get_als_time_to_end_of_anim | actor0 | one_actor | num 0 | - | 1
entity__get_als_current_anim_time | dead | empty | num 0 | - | 1
entity__get_als_current_normalized_time | actor0 | one_actor | num 0 | - | 1
entity__set_als_param_float__str__num | actor0 str speed num 1 | one_actor | none | - | 1
entity__set_als_param_vector3d__str__vector3d | dead str speed vec 1 2 3 | empty | none | - | 1
entity__get_als_data_float__str | actor0 str reach count 1 | one_actor | num 0 | - | 1
entity__get_als_data_int__str | actor0 str reach num 3 count 2 | one_actor | num 0 | - | 1
entity__get_als_data_vector3d__str | actor0 str reach vec 1 2 3 count 2 | one_actor | vec 0 0 0 | - | 1
entity__get_als_data_string__str | actor0 str reach str fallback count 2 | one_actor | any1 | - | 1
entity__is_sync_anim | dead | empty | num 0 | - | 1
)";

// With no machine the caller's own default is ignored too: the integer row passes 3 and expects 0,
// and the vector row passes 1 2 3 and expects zeros. The row with a raw count of 3 is the one that
// expects a fault, as the native takes a name and at most one number.
TEST(AlsNativeRows, WithoutAMachineEachNativeGivesItsDefault) {
  native_case_run_table(missing_rows, als_natives());
}

}  // namespace
