/*
 * Checks the small helpers that natives share by calling them directly, with no script thread or
 * stack. Script values go in as the raw bits of floats, made by word_of, because the formatters
 * take 4-byte words. The text table is global to the process, so the tests whose result could
 * depend on it set it first, and the one that installs a table clears it again before the buffer
 * behind it goes out of scope.
 */
#include "script/library/script_native_support.h"

#include <cstring>

#include "script/vm/instances/script_ref_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"

namespace {

// Copies the bits instead of converting the value: 1.0f becomes 0x3f800000, not 1. Going through
// memcpy keeps within the aliasing rules.
uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The third row asks about a node on neither end: 5 on the edge 3-9 yields 3, so an unmatched node
// falls to the first end and is not reported as an error. An edge from 7 to itself gives 7.
TEST(ScriptNativeSupport, PathGraphEdgeGivesTheNodeAcross) {
  const struct {
    int16_t first, second, node, expected;
  } cases[] = {
      {3, 9, 3, 9}, {3, 9, 9, 3}, {3, 9, 5, 3}, {7, 7, 7, 7}, {-1, 1, -1, 1},
  };
  for (const auto& c : cases) {
    path_graph_edge edge{};
    edge.nodes[0] = c.first;
    edge.nodes[1] = c.second;
    EXPECT_EQ(path_graph_edge_other_node(edge, c.node), c.expected);
  }
}

TEST(ScriptNativeSupport, EntityNameIdsOfAFamilyDifferAndPlainNamesHash) {
  const uint32_t first = entity_name_id_from_text("SUPPORT_TEST_CAR*");
  const uint32_t second = entity_name_id_from_text("SUPPORT_TEST_CAR*");
  // The ids a family has given out outlast the call, so the test asks only that two of them differ
  // and fixes neither value.
  EXPECT_NE(first, second);
  EXPECT_NE(first, compute_string_hash("SUPPORT_TEST_CAR"));
  EXPECT_EQ(entity_name_id_from_text("SUPPORT_TEST_CAR"), compute_string_hash("SUPPORT_TEST_CAR"));
  EXPECT_EQ(entity_name_id_from_text("SUPPORT_TEST_CAR"), entity_name_id_from_text("SUPPORT_TEST_CAR"));
  EXPECT_EQ(entity_name_id_from_text(nullptr), compute_string_hash(""));
  // A star inside the name is an ordinary character.
  EXPECT_EQ(entity_name_id_from_text("A*B"), compute_string_hash("A*B"));
}

// The extension is cut at the first dot, so "name.with.dots.dds" gives NAME, and a path that ends
// in a separator leaves an empty name.
TEST(ScriptNativeSupport, TextureBaseNameCutsFolderAndExtension) {
  // 300 letters exceed the limit of 254, so the last row shows the cut with no folder or dot
  // involved.
  const std::string long_name(300, 'a');
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"textures\\peds/faces\\face_01.tga", "FACE_01"},
      {"face_01.tga", "FACE_01"},
      {"dir/name.with.dots.dds", "NAME"},
      {"no_extension", "NO_EXTENSION"},
      {"ends/in/slash/", ""},
      {"", ""},
      {nullptr, ""},
      {long_name.c_str(), std::string(254, 'A')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    EXPECT_EQ(std::string(texture_base_name(c.path).c_str()), c.expected);
  }
}

// 61.5 seconds is 1 minute, 1 second and 500 thousandths; 61.9999 shows 999 because the fraction
// is cut, not rounded. "%d" cuts toward zero, so -2.5 gives -2. In "%q%d" the unknown letter takes
// no value, which leaves 7 for "%d". Infinity shows 33333333 minutes and 20 seconds, which is
// 2000000000 seconds.
TEST(ScriptNativeSupport, FormatScriptTextFillsEachDirective) {
  const struct {
    const char* format;
    std::vector<float> values;
    std::string expected;
  } cases[] = {
      {"time %t", {75.0f}, "time 01:15"},
      {"%t", {0.0f}, "--:--"},
      {"%t", {-3.0f}, "--:--"},
      {"%T", {61.5f}, "01:01.500"},
      {"%T", {0.25f}, "00:00.250"},
      {"%T", {0.0f}, "--:--.---"},
      {"%T", {-1.0f}, "--:--.---"},
      {"100%%", {}, "100%"},
      {"%d of %d", {3.9f, -2.5f}, "3 of -2"},
      {"%f", {1.5f}, "1.500"},
      {"%f", {1.0f / 3.0f}, "0.333"},
      {"%t", {125.7f}, "02:05"},
      {"%T", {61.9999f}, "01:01.999"},
      {"%T", {INFINITY}, "33333333:20.00"},  // held to the longest time, no fraction
      {"a%qb", {7.0f}, "ab"},
      {"%q%d", {7.0f}, "7"},
      {"plain text", {1.0f}, "plain text"},
      {"%d and %d", {4.0f}, "4 and 0"},
      {"trailing %", {}, "trailing "},
      {"%d", {1e30f}, "-2147483648"},  // out of range: the machine's integer indefinite
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The formatter receives a span, a view without ownership, so the words need a vector that
    // lives through the call.
    std::vector<uint32_t> words;
    for (float f : c.values) words.push_back(word_of(f));
    EXPECT_EQ(std::string(format_script_text(c.format, words, ".").c_str()), c.expected);
  }
}

TEST(ScriptNativeSupport, FormatScriptTextWithoutALanguageTableHasNoSeparator) {
  global_text_table_set(nullptr);
  const uint32_t value = word_of(61.5f);
  // With no table the separator is empty, so the seconds "01" and the thousandths "500" run
  // together.
  EXPECT_EQ(std::string(format_script_text("%T", {&value, 1}).c_str()), "01:01500");
  EXPECT_EQ(std::string(format_script_text(nullptr, {}).c_str()), "");
}

// The mission text puts the localised text of the id a "%s" takes in its
// place; the clock directives are not its own and take no value.
TEST(ScriptNativeSupport, FormatScriptTextMissionNamesTextsByTheirIds) {
  lang_writer texts;
  texts.set_id_text(40, "the docks");
  std::vector<uint8_t> bytes = texts.finish();
  // The table is made from the buffer of bytes, so that vector stays in scope until the global
  // table is cleared below.
  global_text_table_set(localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size())));
  const struct {
    const char* format;
    std::vector<float> values;
    const char* expected;
  } cases[] = {
      {"go to %s", {40.0f}, "go to the docks"},
      {"%s then %d", {40.9f, 3.0f}, "the docks then 3"},
      {"%s|", {900.0f}, "|"},
      {"%t%T%f%%", {2.5f}, "2.500%"},
      {"%s", {}, ""},
  };
  // 40.9 is truncated to id 40 before the lookup. In "%t%T%f%%" the clock directives take nothing,
  // so 2.5 is still there for "%f". The last row has no value at all: the id reads as 0, which the
  // table lacks, and the text is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint32_t> words;
    for (float f : c.values) words.push_back(word_of(f));
    // Both sides would otherwise be char pointers, which EXPECT_EQ compares by address; the
    // std::string makes it compare the characters.
    EXPECT_EQ(std::string(format_script_text_mission(c.format, words).c_str()), c.expected);
  }
  // Leaves no table behind for later tests, and lets the next check show that "%s" without a table
  // gives the empty text.
  global_text_table_set(nullptr);
  const uint32_t id = word_of(40.0f);
  EXPECT_EQ(std::string(format_script_text_mission("at %s.", {&id, 1}).c_str()), "at .");
  // The script form still drops a "%s" and keeps its value for the next.
  const uint32_t words[] = {word_of(5.0f)};
  EXPECT_EQ(std::string(format_script_text("%s%d", words, ".").c_str()), "5");
}

// The array form reads each element's first word; no array or an empty one
// leaves the format as it is.
TEST(ScriptNativeSupport, FormatScriptTextWithArgsTakesTheElementsInOrder) {
  global_text_table_set(nullptr);
  script_ref_element elements[2] = {};
  const uint32_t three = word_of(3.0f), seven = word_of(7.0f);
  std::memcpy(elements[0].bytes, &three, 4);
  std::memcpy(elements[1].bytes, &seven, 4);
  // Put together by hand over local elements, so this test needs no reference table.
  script_ref_item array{elements, 2, 2};
  EXPECT_EQ(std::string(format_script_text_with_args("%d of %d", &array).c_str()), "3 of 7");
  script_ref_item empty{nullptr, 0, 0};
  EXPECT_EQ(std::string(format_script_text_with_args("%d of %d", &empty).c_str()), "%d of %d");
  EXPECT_EQ(std::string(format_script_text_with_args("%d", nullptr).c_str()), "%d");
}

// Types 5, 7 and -1 lie outside 0 to 4 and give 0 points. Whole numbers this small are exact in a
// float, so plain equality holds.
TEST(ScriptNativeSupport, AlignmentPointsByType) {
  const struct {
    int32_t type;
    float points;
  } cases[] = {{0, 2.0f}, {1, 5.0f}, {2, 10.0f}, {3, 15.0f}, {4, 200.0f}, {5, 0.0f}, {7, 0.0f}, {-1, 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(alignment_points_by_type(c.type), c.points) << c.type;
}

// 0x80000000 would be the lowest value if read as signed and would sort before 1. Equal words must
// give false in both directions, since std::sort requires a strict order.
TEST(ScriptNativeSupport, HandleOrderComparesUnsigned) {
  EXPECT_TRUE(script_word_before_unsigned(1, 0x80000000u));
  EXPECT_FALSE(script_word_before_unsigned(0x80000000u, 1));
  EXPECT_FALSE(script_word_before_unsigned(5, 5));
}

TEST(ScriptNativeSupport, GenericEventCallbackStartsEmptyWithItsOwner) {
  const generic_event_callback callback(0x1234abcdu);
  EXPECT_EQ(callback.words[0], 0u);
  EXPECT_EQ(callback.words[1], 0u);
  EXPECT_EQ(callback.words[2], 0u);
  EXPECT_EQ(callback.owner, 0x1234abcdu);
}

}  // namespace
