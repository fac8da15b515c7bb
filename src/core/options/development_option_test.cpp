/*
 * Registers a handful of static options with their own section, then checks how they link into the
 * process-wide list, are found by key, parse text, report a changed section and take values
 * through setters and descriptors. The options are built before main and shared by the tests, so
 * the fixture puts back the values the tests change. Calls go in by key or descriptor, and results
 * are mostly read straight from the option objects, so a lookup or setter that reached the wrong
 * option would show.
 */
#include "core/options/development_option.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/options/program_options.h"
#include "fixtures/support/debug_capture.h"

namespace {

// Constructed in this order, so the list holds them newest first.
development_option<bool> older_twin("DevOptTest", "", "TWIN", "", false);
// Section and key differ from older_twin's only in case, so a lookup in either spelling matches
// both and list order alone decides which is returned.
development_option<bool> newer_twin("devopttest", "", "twin", "", true);
development_option<bool> test_flag("DevOptTest", "", "DEVOPT_FLAG", "", false);
development_option<int32_t> test_count("DevOptTest", "", "DEVOPT_COUNT", "", 7);
development_option<float> test_scale("DevOptTest", "", "DEVOPT_SCALE", "", 1.5f);
development_option<mString> test_name("DevOptTest", "", "DEVOPT_NAME", "a description", "default");
development_option<int32_t> test_changelist("DevOptTest", "", "DATA_CHANGELIST", "", 0);

class DevelopmentOptionTest : public ::testing::Test {
 protected:
  // The options outlive each test, so a value left behind would leak into the next one and make
  // results depend on test order. The twins are left out because no test writes to them.
  void TearDown() override {
    test_flag.value = test_flag.default_value;
    test_count.value = test_count.default_value;
    test_scale.value = test_scale.default_value;
    test_name.value = test_name.default_value;
    test_changelist.value = test_changelist.default_value;
  }
};

TEST_F(DevelopmentOptionTest, ConstructionLinksAtTheHeadAndSetsValueAndDefault) {
  // Walking from the head meets the newer of two options first.
  int newer_at = -1, older_at = -1, index = 0;
  for (development_option_base* o = development_option_list(); o != nullptr; o = o->next, ++index) {
    if (o == &newer_twin) newer_at = index;
    if (o == &older_twin) older_at = index;
  }
  // Both positions start at -1, so an option missing from the list stops the test here instead of
  // passing the order check by accident.
  ASSERT_GE(newer_at, 0);
  ASSERT_GE(older_at, 0);
  EXPECT_LT(newer_at, older_at);

  EXPECT_EQ(test_count.value, 7);
  EXPECT_EQ(test_count.default_value, 7);
  EXPECT_STREQ(test_name.value.c_str(), "default");
  EXPECT_STREQ(test_name.default_value.c_str(), "default");
  EXPECT_STREQ(test_name.description, "a description");
  EXPECT_STREQ(test_name.subsection, "");
}

TEST_F(DevelopmentOptionTest, FindMatchesSectionAndKeyWithoutRegardToCase) {
  EXPECT_EQ(find_development_option("DEVOPTTEST", "devopt_count"), &test_count);
  EXPECT_EQ(find_development_option("devopttest", "Devopt_scale"), &test_scale);
  // DEVOPT_COUNT does exist, but under another section, so a matching key is not enough.
  EXPECT_EQ(find_development_option("Audio", "DEVOPT_COUNT"), nullptr);
  EXPECT_EQ(find_development_option("DevOptTest", "NOPE"), nullptr);
  EXPECT_EQ(find_development_option(nullptr, "DEVOPT_COUNT"), nullptr);
  EXPECT_EQ(find_development_option("DevOptTest", nullptr), nullptr);
  // Two options of one section and key: the first in list order, the newer.
  EXPECT_EQ(find_development_option("DevOptTest", "TWIN"), &newer_twin);
  // The program's own options are in the list.
  EXPECT_EQ(find_development_option("audio", "volume_master"), &option_volume_master);
  EXPECT_EQ(find_development_option("MissionManager", "STARTING_ACT"), &option_starting_act);
  // These are defaults of the program's own options, so the checks hold only while nothing else in
  // the same test process leaves them changed.
  EXPECT_EQ(option_starting_act.value, 2);
  EXPECT_FLOAT_EQ(option_volume_voice.value, 100.0f);
  EXPECT_TRUE(option_enable_auto_save.value);
}

TEST_F(DevelopmentOptionTest, DescriptorsGiveKeyValueAddressAndKind) {
  struct {
    const char* key;
    void* value;
    uint32_t kind;
  } cases[] = {
      {"devopt_flag", &test_flag.value, option_kind_flag},
      {"DEVOPT_COUNT", &test_count.value, option_kind_int},
      {"devopt_scale", &test_scale.value, option_kind_float},
      {"Devopt_name", &test_name.value, option_kind_text},
  };
  for (const auto& c : cases) {
    option_descriptor* d = find_option_descriptor(c.key);
    // Stops the test on a failed lookup, since the lines below read through the pointer.
    ASSERT_NE(d, nullptr) << c.key;
    EXPECT_EQ(d->value, c.value) << c.key;
    EXPECT_EQ(d->kind, c.kind) << c.key;
    EXPECT_EQ(d->reserved, 0u) << c.key;
    EXPECT_EQ(strcasecmp(d->key, c.key), 0) << c.key;
    // A repeated request must give the same pointer, which lets callers keep a descriptor and
    // compare by address.
    EXPECT_EQ(find_option_descriptor(c.key), d) << "made once: " << c.key;
  }
  EXPECT_EQ(find_option_descriptor("NO_SUCH_KEY"), nullptr);
  EXPECT_EQ(find_option_descriptor(nullptr), nullptr);
}

TEST_F(DevelopmentOptionTest, ParseReadsEachKind) {
  struct {
    const char* text;
    bool start;
    bool expected;
  } flags[] = {
      {"1", false, true},   {"TRUE", false, true},  {"On", false, true},   {"0", true, false},
      {"false", true, false}, {"OFF", true, false}, {"yes", true, true},   {"yes", false, false},
      {"", true, true},     {"10", false, false},   {"truely", false, false},
  };
  // "yes" runs from both starting values, which tells "left unchanged" from "set to a fixed
  // value". "10" and "truely" start false to show that a word must match whole: a leading "1" or
  // "true" does not count.
  for (const auto& c : flags) {
    test_flag.value = c.start;
    test_flag.parse(c.text);
    EXPECT_EQ(test_flag.value, c.expected) << c.text;
  }

  struct {
    const char* text;
    int32_t expected;
  } ints[] = {{"42", 42}, {"-12abc", -12}, {"  8", 8}, {"abc", 0}, {"", 0}, {"3.9", 3}};
  // The value is not reset between rows, so "abc" after "  8" must go from 8 to 0, proving that
  // text without a number writes 0 rather than keeping the old value.
  for (const auto& c : ints) {
    test_count.parse(c.text);
    EXPECT_EQ(test_count.value, c.expected) << c.text;
  }

  struct {
    const char* text;
    float expected;
  } floats[] = {{"55", 55.0f}, {"0.25", 0.25f}, {"-1e2", -100.0f}, {"x", 0.0f}};
  for (const auto& c : floats) {
    test_scale.parse(c.text);
    EXPECT_FLOAT_EQ(test_scale.value, c.expected) << c.text;
  }

  test_name.parse("big city");
  EXPECT_STREQ(test_name.value.c_str(), "big city");
}

TEST_F(DevelopmentOptionTest, WriteIfChangedTracksTheSectionOfChangedOptions) {
  mString section("Other");
  test_count.write_if_changed(section);  // unchanged: nothing
  EXPECT_STREQ(section.c_str(), "Other");

  test_count.value = 8;
  test_count.write_if_changed(section);
  EXPECT_STREQ(section.c_str(), "DevOptTest");

  mString same_but_case("DEVOPTTEST");
  // The count is still 8 and so still changed, but the running section already matches apart from
  // case, so its spelling stays as it was.
  test_count.write_if_changed(same_but_case);  // already that section
  EXPECT_STREQ(same_but_case.c_str(), "DEVOPTTEST");

  mString text_section("Other");
  test_name.value = "changed";
  test_name.write_if_changed(text_section);
  EXPECT_STREQ(text_section.c_str(), "DevOptTest");

  mString never("Other");
  // 5 differs from the default 0, so only the key keeps this option from moving the section to
  // DevOptTest.
  test_changelist.value = 5;
  test_changelist.write_if_changed(never);
  EXPECT_STREQ(never.c_str(), "Other");
}

TEST_F(DevelopmentOptionTest, SettersWriteOptionsOfTheirKind) {
  set_option_flag("devopt_flag", true);
  EXPECT_TRUE(test_flag.value);
  // -5 travels as 0xFFFFFFFB and must come back as the same signed number.
  set_option_number("devopt_count", static_cast<uint32_t>(-5));
  EXPECT_EQ(test_count.value, -5);
  float quarter = 0.25f;
  uint32_t bits;
  // Copies the bit pattern, 0x3E800000 for 0.25; a plain cast to an integer would convert the
  // number and give 0.
  memcpy(&bits, &quarter, sizeof(bits));
  set_option_number("DEVOPT_SCALE", bits);
  EXPECT_FLOAT_EQ(test_scale.value, 0.25f);
  set_option_text("DEVOPT_NAME", "new text");
  EXPECT_STREQ(test_name.value.c_str(), "new text");
  EXPECT_TRUE(get_option_flag("DEVOPT_FLAG"));
  EXPECT_FALSE(get_option_flag("NO_SUCH_KEY"));

  // Capture starts after the successful calls, so the empty text speaks for the three unknown keys
  // alone.
  debug_capture capture;
  set_option_flag("NO_SUCH_KEY", true);
  set_option_number("NO_SUCH_KEY", 1);
  set_option_text("NO_SUCH_KEY", "x");
  EXPECT_EQ(debug_capture::text(), "") << "unknown keys are not reported";
}

TEST_F(DevelopmentOptionTest, SettersLeaveOptionsOfAnotherKindAlone) {
  debug_capture capture;
  // A number over a text option would overwrite the string's length word.
  set_option_number("DEVOPT_NAME", 5);
  EXPECT_STREQ(test_name.value.c_str(), "default");
  EXPECT_TRUE(capture.contains("set_option_number: option DEVOPT_NAME is a text option"));

  set_option_flag("DEVOPT_COUNT", true);
  EXPECT_EQ(test_count.value, 7);
  set_option_text("DEVOPT_COUNT", "3");
  EXPECT_EQ(test_count.value, 7);
  // 0x101 is nonzero, and so is its low byte, so the flag would turn on whether the number were
  // tested as a whole or stored as a byte.
  set_option_number("DEVOPT_FLAG", 0x101);
  EXPECT_FALSE(test_flag.value);
  // With 1 stored, a false answer has to come from the kind check and not from a zero value.
  test_count.value = 1;
  EXPECT_FALSE(get_option_flag("DEVOPT_COUNT"));
  EXPECT_TRUE(capture.contains("set_option_flag: option DEVOPT_COUNT is an integer option"));
}

TEST_F(DevelopmentOptionTest, DescriptorAccessorsActOnTheirKindOnly) {
  option_descriptor* count = find_option_descriptor("DEVOPT_COUNT");
  option_descriptor* scale = find_option_descriptor("DEVOPT_SCALE");
  option_descriptor* name = find_option_descriptor("DEVOPT_NAME");
  option_descriptor_set_int(count, 12);
  EXPECT_EQ(option_descriptor_get_int(count), 12);
  option_descriptor_set_float(scale, 2.5f);
  EXPECT_FLOAT_EQ(option_descriptor_get_float(scale), 2.5f);

  // The scale holds 2.5 from the call above, so an integer written over its bits would show as a
  // different float.
  option_descriptor_set_int(scale, 3);  // not an int option
  EXPECT_FLOAT_EQ(test_scale.value, 2.5f);
  option_descriptor_set_float(count, 3.0f);
  EXPECT_EQ(test_count.value, 12);
  option_descriptor_set_int(name, 3);
  EXPECT_STREQ(test_name.value.c_str(), "default");
  EXPECT_EQ(option_descriptor_get_int(name), 0);
  EXPECT_EQ(option_descriptor_get_float(nullptr), 0.0f);
  // There is no value to compare here; the call only has to return without touching the null
  // pointer.
  option_descriptor_set_int(nullptr, 1);
}

}  // namespace
