/*
 * Runs the option natives as a script would: the helpers get and set push the key and any number
 * on a fresh thread, call the body and look at what is left on the stack. Four options, one each
 * of flag, integer, float and text, are defined here and found by the natives through their keys,
 * while the tests reach the same objects directly through value. The options outlive each test, so
 * the fixture restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/options/development_option.h"
#include "script/library/script_native_test_support.h"

namespace {

// Options of this test alone; each test puts back what it changed.
development_option<bool> test_flag("Natives", "", "NATIVES_TEST_FLAG", "", true);
development_option<int32_t> test_int("Natives", "", "NATIVES_TEST_INT", "", 42);
// 2.5 has an exact binary form, so the tests can compare it with plain equality.
development_option<float> test_float("Natives", "", "NATIVES_TEST_FLOAT", "", 2.5f);
development_option<mString> test_text("Natives", "", "NATIVES_TEST_TEXT", "", "words");

class ScriptOptionNatives : public ::testing::Test {
 protected:
  // Runs after each test, even one that failed. These values must match the defaults given to the
  // options above, because the reader test expects them whatever order the tests run in.
  void TearDown() override {
    test_flag.value = true;
    test_int.value = 42;
    test_float.value = 2.5f;
    test_text.value = mString("words");
  }
  // Returns -1 when the body pushed nothing, a value no caller here expects. The size check also
  // proves that the key's slot was taken off and a single result put in its place.
  static float get(const char* native, const char* key) {
    auto body = make_core_native(native);
    native_test_thread t;
    t.str(key);
    EXPECT_TRUE(t.call(body.get()));
    std::vector<float> result = t.nums();
    EXPECT_EQ(result.size(), 1u);
    return result.empty() ? -1.0f : result[0];
  }
  // The key goes first and the number above it, the order in which the setters read their slots. A
  // setter leaves the stack empty, even when no option has the key.
  static void set(const char* native, const char* key, float value) {
    auto body = make_core_native(native);
    native_test_thread t;
    t.str(key).num(value);
    EXPECT_TRUE(t.call(body.get()));
    EXPECT_TRUE(t.words().empty());
  }
};

TEST_F(ScriptOptionNatives, ReadersFindTheOptionByKeyWithoutRegardToCase) {
  const struct {
    const char* native;
    const char* key;
    float expected;
  } cases[] = {
      {"slf__get_ini_flag__str__t", "natives_test_flag", 1.0f},
      {"slf__get_ini_flag__str__t", "NO_SUCH_OPTION_ANYWHERE", 0.0f},
      {"slf__get_ini_flag__str__t", nullptr, 0.0f},
      {"slf__get_ini_num__str__t", "Natives_Test_Int", 42.0f},
      {"slf__get_ini_num__str__t", "NATIVES_TEST_FLOAT", 2.5f},
      {"slf__get_ini_num__str__t", "NATIVES_TEST_FLAG", 0.0f},
      {"slf__get_ini_num__str__t", "NATIVES_TEST_TEXT", 0.0f},
      {"slf__get_ini_num__str__t", "NO_SUCH_OPTION_ANYWHERE", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.native) + " " + (c.key ? c.key : "(null)"));
    EXPECT_EQ(get(c.native, c.key), c.expected);
  }
}

// The flag reader reads the first value byte of any plain option: the low
// byte of an integer.
TEST_F(ScriptOptionNatives, TheFlagReaderReadsTheFirstValueByte) {
  // 0x0102 is 258; its low byte, stored first on a little-endian machine, is 2. The nonzero second
  // byte would show in the result if more than one byte were read.
  test_int.value = 0x0102;
  EXPECT_EQ(get("slf__get_ini_flag__str__t", "NATIVES_TEST_INT"), 2.0f);
  test_flag.value = false;
  EXPECT_EQ(get("slf__get_ini_flag__str__t", "NATIVES_TEST_FLAG"), 0.0f);
}

TEST_F(ScriptOptionNatives, TheFlagSetterStoresOneAboveZeroElseZero) {
  const struct {
    float value;
    bool expected;
  } cases[] = {{0.0f, false}, {0.5f, true}, {-1.0f, false}, {std::nanf(""), false}, {3.0f, true}};
  for (const auto& c : cases) {
    // Starts from the opposite value, so a setter that stored nothing would fail. A NaN is stored
    // as false because its comparison with 0 is false.
    test_flag.value = !c.expected;
    set("slf__set_ini_flag__str__num__t", "natives_test_flag", c.value);
    EXPECT_EQ(test_flag.value, c.expected) << c.value;
  }
}

// A text option holds a string object, not a byte: the flag setter leaves
// it whole.
TEST_F(ScriptOptionNatives, TheFlagSetterLeavesATextOptionWhole) {
  set("slf__set_ini_flag__str__num__t", "NATIVES_TEST_TEXT", 1.0f);
  set("slf__set_ini_flag__str__num__t", "NATIVES_TEST_TEXT", 0.0f);
  EXPECT_STREQ(test_text.value.c_str(), "words");
  set("slf__set_ini_flag__str__num__t", "NO_SUCH_OPTION_ANYWHERE", 1.0f);
}

TEST_F(ScriptOptionNatives, TheNumberSetterTruncatesForIntegersAndKeepsFloats) {
  set("slf__set_ini_num__str__num__t", "NATIVES_TEST_INT", -3.7f);
  // Truncation goes toward zero: -3.7 becomes -3, where rounding down would give -4.
  EXPECT_EQ(test_int.value, -3);
  set("slf__set_ini_num__str__num__t", "NATIVES_TEST_FLOAT", 1.25f);
  EXPECT_EQ(test_float.value, 1.25f);
  set("slf__set_ini_num__str__num__t", "NATIVES_TEST_FLAG", 0.0f);
  // The number setter acts on integer and float options alone, so the 0 leaves the flag true.
  EXPECT_TRUE(test_flag.value);
  set("slf__set_ini_num__str__num__t", "NATIVES_TEST_TEXT", 7.0f);
  EXPECT_STREQ(test_text.value.c_str(), "words");
  EXPECT_EQ(get("slf__get_ini_num__str__t", "NATIVES_TEST_INT"), -3.0f);
}

}  // namespace
