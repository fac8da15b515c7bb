/*
 * Runs the conversation text expansion on small texts and checks the shown characters, the stored
 * spoken lines and the two mark numbers. Most tests go through one helper that owns a buffer of
 * the menu's size; the test of the buffer's end calls the expansion directly, since it must look
 * at bytes past the limit. The limits are each crossed on purpose: eight lines, 255 characters a
 * line, 1023 characters of output and the nesting depth.
 */
#include "ui/dialogs/conversation_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

std::string expand(const std::string& text, std::initializer_list<int32_t> vars = {}, bool speak = false,
                   conversation_speech* speech = nullptr) {
  char out[conversation_text_capacity];
  const int32_t n = expand_conversation_text(out, conversation_text_capacity, text.c_str(), vars.begin(),
                                             static_cast<int32_t>(vars.size()), speak, speech);
  // The returned count is compared with the length up to the first zero byte, so an early or
  // missing zero byte fails whichever test called the helper.
  EXPECT_EQ(static_cast<size_t>(n), std::string(out).size());
  return out;
}

TEST(ConversationText, ChoiceBlocksPickTheOptionOfTheirVariable) {
  struct row {
    const char* text;
    std::initializer_list<int32_t> vars;
    const char* expected;
  } cases[] = {
      {"plain words", {}, "plain words"},
      {"I am {0:tired|hungry}.", {0}, "I am tired."},
      {"I am {0:tired|hungry}.", {1}, "I am hungry."},
      {"I am {0:tired|hungry}.", {2}, "I am ."},
      // Three levels, each choosing by its own variable.
      {"a{0:b{1:c{2:d|e}f|g}h|i}j", {0, 0, 1}, "abcefhj"},
      {"a{0:b{1:c{2:d|e}f|g}h|i}j", {0, 1, 0}, "abghj"},
      {"a{0:b{1:c{2:d|e}f|g}h|i}j", {1, 0, 0}, "aij"},
      // Characters before the ":" other than digits are passed over.
      {"{x1y:p|q}", {5, 1}, "q"},
      // Outside a block "|" hides the rest and "}" ends the text.
      {"shown|hidden", {}, "shown"},
      {"shown}hidden", {}, "shown"},
      // A variable number past those passed chooses option 0.
      {"{3:zero|one}", {1, 1}, "zero"},
      {"{0:unended", {1}, ""},
      {"{12", {}, ""},
  };
  // With variables 0, 0, 1 the nested row takes "b...h" at the outer level, "c...f" at the middle
  // and "e" inside, which reads "abcefhj".
  for (const row& r : cases) EXPECT_EQ(expand(r.text, r.vars), r.expected) << r.text;
}

TEST(ConversationText, SpokenLinesAndMarksOnlyWhenSpeakingTheChosenOption) {
  conversation_speech s;
  EXPECT_EQ(expand("{0:<first line>|<second line>}", {0}, true, &s), "");
  ASSERT_EQ(s.count, 1);
  EXPECT_STREQ(s.lines[0].c_str(), "first line");

  conversation_speech quiet;
  EXPECT_EQ(expand("{0:<first line>|<second line>}", {0}, false, &quiet), "");
  EXPECT_EQ(quiet.count, 0);

  conversation_speech marks;
  // Variable 0 is 1, so "@7" belongs to the option not chosen and must leave no trace.
  expand("#12 and @x, {0:@7|@8}", {1}, true, &marks);
  EXPECT_EQ(marks.hash_number, 12);
  EXPECT_EQ(marks.at_number, 8) << "\"@x\" gives 0, then the chosen option's 8";
  conversation_speech first;
  expand("@x", {}, true, &first);
  EXPECT_EQ(first.at_number, 0);
}

TEST(ConversationText, StoresHoldEightSpokenLinesOf255Characters) {
  conversation_speech s;
  std::string text;
  for (int i = 0; i < 9; ++i) text += "<line " + std::to_string(i) + ">";
  expand(text, {}, true, &s);
  ASSERT_EQ(s.count, 8) << "the ninth line is dropped";
  EXPECT_STREQ(s.lines[7].c_str(), "line 7");

  conversation_speech longer;
  expand("<" + std::string(300, 'v') + ">after", {}, true, &longer);
  ASSERT_EQ(longer.count, 1);
  EXPECT_EQ(longer.lines[0].length(), 255);
}

TEST(ConversationText, UnclosedSpokenLineEndsAtTheTextsEnd) {
  conversation_speech s;
  EXPECT_EQ(expand("said <never closed", {}, true, &s), "said ");
  ASSERT_EQ(s.count, 1);
  EXPECT_STREQ(s.lines[0].c_str(), "never closed");
}

TEST(ConversationText, OutputStopsAt1023CharactersWithItsZeroByte) {
  char out[conversation_text_capacity + 8];
  // The eight extra bytes hold 'x', so a write beyond the capacity shows up at out[1024].
  std::memset(out, 'x', sizeof(out));
  const std::string text(1100, 'w');
  const int32_t n =
      expand_conversation_text(out, conversation_text_capacity, text.c_str(), nullptr, 0, false, nullptr);
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(out[1023], '\0');
  EXPECT_EQ(out[1024], 'x') << "nothing written past the buffer";
}

TEST(ConversationText, WhatFollowsTheCutIsNotReadForSpeech) {
  conversation_speech speech;
  // The first spoken line stands before the cut and takes no room in the output. The 1023 letters
  // then fill it, which leaves the second line and "@4" behind the cut.
  const std::string text = "<vo_first>" + std::string(1023, 'w') + "<vo_late>@4 more";
  EXPECT_EQ(expand(text, {}, true, &speech), std::string(1023, 'w'));
  ASSERT_EQ(speech.count, 1);
  EXPECT_STREQ(speech.lines[0].c_str(), "vo_first");
  EXPECT_EQ(speech.at_number, 0);
}

TEST(ConversationText, DeepNestingIsPassedOver) {
  std::string text = "a";
  for (int i = 0; i < 40; ++i) text += "{0:b";
  for (int i = 0; i < 40; ++i) text += "}";
  text += "z";
  const std::string out = expand(text, {0});
  EXPECT_EQ(out.front(), 'a');
  EXPECT_EQ(out.back(), 'z');
  // The 2 stands for 'a' and 'z', the 31 for one 'b' from each block that still shows.
  EXPECT_EQ(out.size(), 2u + 31u) << "the blocks below the 31st show nothing";
}

}  // namespace
