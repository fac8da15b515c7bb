/*
 * Runs the text natives on hand-made threads: arguments are pushed in call order, the body is
 * called, and the stack is compared with the expected slots. The formatting tests also need the
 * reference table, which holds the strings the native makes, and the first of them needs a text
 * table installed for its ids. Both end by checking that no string is left alive.
 */
#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

// The expected answer is a float because the native's bool reaches the stack as the number 1 or 0.
struct substring_case {
  const char* text;
  const char* part;
  float expected;
};

// A null part differs from an empty one: "abc" contains "" but not null. A null text reads as
// empty, so it cannot contain "a".
TEST(ScriptTextNatives, HasSubstringIsCaseSensitiveFromTheStart) {
  const substring_case cases[] = {
      {"hello world", "o w", 1.0f}, {"hello world", "hello", 1.0f}, {"Hello", "hello", 0.0f},
      {"abc", "abcd", 0.0f},        {"abc", "", 1.0f},              {"", "", 1.0f},
      {"abc", nullptr, 0.0f},       {nullptr, "a", 0.0f},
  };
  auto native = make_core_native("slf__has_substring__str__str__t");
  for (const substring_case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.part ? c.part : "(null)"));
    native_test_thread t;
    t.str(c.text).str(c.part);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.nums(), std::vector<float>{c.expected});
  }
}

TEST(ScriptTextNatives, ToStringHashPushesTheHashBytesAsTheyAre) {
  auto native = make_core_native("slf__to_string_hash__str__t");
  // The cast gives the null the same type as the other entries; a bare nullptr would stop the
  // compiler from deducing one element type for the list.
  for (const char* text : {"Main_Mission", "a", "", static_cast<const char*>(nullptr)}) {
    native_test_thread t;
    t.str(text);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{compute_string_hash(text)});
  }
  native_test_thread t;
  t.str("MAIN_mission");
  t.call(native.get());
  // The hash ignores case, so both spellings agree. The check for a nonzero hash after it rules
  // out agreement through a hash of 0.
  EXPECT_EQ(t.words(), std::vector<uint32_t>{compute_string_hash("main_mission")});
  EXPECT_NE(compute_string_hash("main_mission"), 0u);
}

// A text table installed as the game's for the length of a test.
class held_text_table {
 public:
  explicit held_text_table(const lang_writer& texts) : bytes_(texts.finish()) {
    global_text_table_set(localized_string_table_fixup(bytes_.data(), static_cast<uint32_t>(bytes_.size())));
  }
  // A destructor's body runs before the members are destroyed, so the global table is cleared
  // while its buffer still exists.
  ~held_text_table() { global_text_table_set(nullptr); }

 private:
  std::vector<uint8_t> bytes_;
};

struct format_case {
  const char* name;
  std::vector<float> arguments;  // text id, then values; the count slot is added
  const char* expected;
};

TEST(ScriptTextNatives, FormatStringFormatsTheTextOfTheIdWithTheValuesAfterIt) {
  create_script_ref_table();
  lang_writer texts;
  texts.set_id_text(12, "wave %d of %d");
  texts.set_id_text(13, "100%% done");
  texts.set_id_text(14, "no directives");
  held_text_table held(texts);
  const format_case cases[] = {
      {"two integers", {12.0f, 3.0f, 7.0f}, "wave 3 of 7"},
      {"a doubled percent sign", {13.0f}, "100% done"},
      {"values beyond the directives are taken off too", {14.0f, 1.0f, 2.0f}, "no directives"},
      {"an id the table does not hold", {900.0f, 5.0f}, ""},
  };
  auto native = make_core_native("slf__format_string__num__t");
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.name);
    native_test_thread t;
    // A marker under the arguments. If the native took off one slot too many, this word would be
    // missing afterwards.
    t.word(0xdeadbeef);  // below the call: must stay
    for (float a : c.arguments) t.num(a);
    // The count includes the text id but not its own slot: {12, 3, 7} pushes 3, and the two values
    // after the id fill "wave %d of %d" as 3 and 7.
    t.num(static_cast<float>(c.arguments.size()));
    EXPECT_TRUE(t.call(native.get()));
    const std::vector<uint32_t> words = t.words();
    // An ASSERT, because the lines below index words[1] and must not run on a shorter stack.
    ASSERT_EQ(words.size(), 2u) << "every argument and the count slot are taken off";
    EXPECT_EQ(words[0], 0xdeadbeefu);
    const char* made = reinterpret_cast<const char*>(static_cast<uintptr_t>(words[1]));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, c.expected);
    // The result is a string of the reference table, alive after the call.
    EXPECT_NE(script_ref_item_of_text(made), nullptr);
    // The test has to let go of the string itself, or the live count checked after the loop would
    // not return to 0.
    script_ref_release_by_text(made);
  }
  EXPECT_EQ(script_ref_table_live(), 0u);
}

TEST(ScriptTextNatives, FormatStringWithACountBeyondTheStackFaultsTheThread) {
  create_script_ref_table();
  auto native = make_core_native("slf__format_string__num__t");
  native_test_thread t;
  // Once the count is popped, five slots need 20 bytes and the stack holds 4. The second pop gives
  // null, so the body returns before it formats or pushes anything, and it still answers that it
  // finished.
  t.num(12.0f).num(5.0f);  // claims five slots, one is there
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  EXPECT_EQ(script_ref_table_live(), 0u) << "no string made";
}

}  // namespace
