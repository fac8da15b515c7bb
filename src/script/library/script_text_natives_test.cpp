#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "script/library/script_native_test_support.h"

namespace {

struct substring_case {
  const char* text;
  const char* part;
  float expected;
};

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
  for (const char* text : {"Main_Mission", "a", "", static_cast<const char*>(nullptr)}) {
    native_test_thread t;
    t.str(text);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{compute_string_hash(text)});
  }
  native_test_thread t;
  t.str("MAIN_mission");
  t.call(native.get());
  EXPECT_EQ(t.words(), std::vector<uint32_t>{compute_string_hash("main_mission")});
  EXPECT_NE(compute_string_hash("main_mission"), 0u);
}

}  // namespace
