// Damaged ini files: every truncation and single-byte overwrite of a small
// valid file, seeded noise lines (printable and raw bytes), very long lines,
// unterminated sections, zero bytes and include chains through damaged
// files. A file that can be read whole is always read to its end (true);
// nothing crashes, and no option takes a value longer than a token.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host_path.h"
#include "core/debug/host_file.h"
#include "core/options/development_option.h"
#include "core/options/ini_file.h"
#include "core/options/ini_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/support/seeded_noise.h"

namespace {

development_option<bool> noise_flag("IniNoise", "", "FLAG", "", false);
development_option<int32_t> noise_count("IniNoise", "", "COUNT", "", 7);
development_option<float> noise_scale("IniNoise", "", "SCALE", "", 1.0f);
development_option<mString> noise_name("IniNoise", "", "NAME", "", "default");

void reset_noise_options() {
  noise_flag.value = false;
  noise_count.value = 7;
  noise_scale.value = 1.0f;
  noise_name.value = "default";
}

class IniCorruption : public ini_test::host_folder_fixture {
 protected:
  void reset_options() override { reset_noise_options(); }
  // Reads the text as a file of its own; a readable file always gives true.
  void load(const std::string& text) {
    write("case.ini", text);
    EXPECT_TRUE(ini_load_file("case.ini"));
    EXPECT_LE(noise_name.value.length(), ini_token_capacity);
  }
};

// Sections, comments of all three kinds, "|", an include and values of every kind.
const std::string valid_text =
    "; settings\n"
    "# more\n"
    "[IniNoise]\n"
    "FLAG = on // after the value\n"
    "COUNT = 42 | SCALE = 2.5\r\n"
    "NAME = big city\n"
    "include = part.ini\n"
    "[Other]\n"
    "COUNT = 9\n";
const std::string part_text = "[IniNoise]\nSCALE = 0.25\n";

TEST_F(IniCorruption, TheValidFileSetsEveryValue) {
  write("part.ini", part_text);
  load(valid_text);
  EXPECT_TRUE(noise_flag.value);
  EXPECT_EQ(noise_count.value, 42);
  EXPECT_FLOAT_EQ(noise_scale.value, 0.25f);
  EXPECT_STREQ(noise_name.value.c_str(), "big city");
}

TEST_F(IniCorruption, EveryTruncation) {
  write("part.ini", part_text);
  for (size_t length = 0; length <= valid_text.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    reset_noise_options();
    load(valid_text.substr(0, length));
    // A cut before "COUNT = 42" is complete leaves the default, or a prefix of it.
    EXPECT_TRUE(noise_count.value == 7 || noise_count.value == 4 || noise_count.value == 42) << noise_count.value;
    if (testing::Test::HasFailure()) break;
  }
}

TEST_F(IniCorruption, EverySingleByteOverwrite) {
  write("part.ini", part_text);
  seeded_word_noise noise(21);
  const char specials[] = {'\0', '[', ']', '=', '|', '\n', '\r', ';', '#', '/', ' ', '\xFF'};
  for (size_t at = 0; at < valid_text.size(); ++at) {
    const char values[] = {specials[noise.below(sizeof specials)], static_cast<char>(noise.next()),
                           static_cast<char>(valid_text[at] ^ 0x20)};
    for (char v : values) {
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(static_cast<uint8_t>(v)));
      reset_noise_options();
      std::string bad = valid_text;
      bad[at] = v;
      load(bad);
    }
    if (testing::Test::HasFailure()) break;
  }
}

// A line of one of several broken kinds.
std::string noise_line(seeded_word_noise& noise) {
  static const char* const fragments[] = {"[", "]", "=", "|", ";", "#", "//", "include", "INCLUDE =", "[IniNoise]",
                                          "COUNT", "NAME", "FLAG =", "SCALE = ", "\r", "\t", " ", "SHOW_FPS"};
  std::string line;
  switch (noise.below(8)) {
    case 0:  // printable noise
      for (uint32_t n = noise.below(80); n > 0; --n) line += static_cast<char>(' ' + noise.below(95));
      break;
    case 1:  // raw bytes, zero bytes included
      for (uint32_t n = noise.below(80); n > 0; --n) line += static_cast<char>(noise.next());
      break;
    case 2:  // a very long line
      line.assign(300 + noise.below(6000), static_cast<char>('A' + noise.below(26)));
      if (noise.below(2)) line = "NAME = " + line;
      break;
    case 3:  // an unterminated or overlong section header
      line = "[" + std::string(noise.below(200), static_cast<char>('a' + noise.below(26)));
      if (noise.below(2)) line += "]";
      break;
    case 4:  // the reader's own punctuation and words, shuffled
      for (uint32_t n = 1 + noise.below(12); n > 0; --n) line += fragments[noise.below(std::size(fragments))];
      break;
    case 5:  // values no option can hold
      static const char* const values[] = {"99999999999999999999", "-99999999999999999999", "1e999", "-1e999",
                                           "nan", "0x", "-", "", "1.5.5", "=="};
      line = std::string("[IniNoise]\n") + (noise.below(2) ? "COUNT = " : "SCALE = ") +
             values[noise.below(std::size(values))];
      break;
    case 6:  // includes of what is not an ini file
      static const char* const targets[] = {"binary.ini", ".", "no_such.ini", "\\", ""};
      line = std::string("include = ") + targets[noise.below(std::size(targets))];
      break;
    default:
      line = "[IniNoise]\nCOUNT = " + std::to_string(noise.below(100));
      break;
  }
  return line;
}

// Noise, then two throw-away tokens (so a dangling "key =" or "include ="
// takes them as its value) and a good section: whatever the noise, the good
// lines after it are read.
TEST_F(IniCorruption, SeededNoiseLines) {
  std::string binary;
  seeded_word_noise bytes(22);
  for (int i = 0; i < 400; ++i) binary += static_cast<char>(bytes.next());
  write("binary.ini", binary);
  seeded_word_noise noise(23);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    for (uint32_t n = 1 + noise.below(12); n > 0; --n) text += noise_line(noise) + (noise.below(4) ? "\n" : "\r\n");
    const bool has_zero = text.find('\0') != std::string::npos;
    text += "\nzz_first\nzz_second\n[IniNoise]\nCOUNT = 1234\n";
    SCOPED_TRACE("round " + std::to_string(round));
    reset_noise_options();
    debug_capture capture;
    load(text);
    if (!has_zero) {
      EXPECT_EQ(noise_count.value, 1234);
    }
    if (testing::Test::HasFailure()) break;
  }
}

TEST_F(IniCorruption, HugeLinesAreCutAndTheRestIsRead) {
  const std::string huge(200000, 'x');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"huge key", "[IniNoise]\n" + huge + " = 1\nCOUNT = 5\n"},
      {"huge value", "[IniNoise]\nNAME = " + huge + "\nCOUNT = 5\n"},
      {"huge section", "[" + huge + "\n[IniNoise]\nCOUNT = 5\n"},
      {"huge comment", "[IniNoise]\n;" + huge + "\nCOUNT = 5\n"},
      {"huge include name", "[IniNoise]\ninclude = " + huge + "\nCOUNT = 5\n"},
      {"huge run of separators", "[IniNoise]\n" + std::string(100000, '=') + std::string(100000, '|') + "\nCOUNT = 5\n"},
      {"huge run of white space", "[IniNoise]\n" + std::string(200000, ' ') + "\nCOUNT = 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_noise_options();
    debug_capture capture;
    load(c.text);
    EXPECT_EQ(noise_count.value, 5);
  }
}

// Include chains through damaged files: a chain longer than the depth limit
// whose every member is cut short, a member that is raw bytes, one that is a
// folder, and a cycle; every level's own good lines still count.
TEST_F(IniCorruption, IncludeChainsThroughDamagedFiles) {
  constexpr int chain = ini_include_depth_limit + 4;
  for (int i = 0; i < chain; ++i) {
    std::string text = "include = link" + std::to_string(i + 1) + ".ini\n[IniNoise]\nCOUNT = " + std::to_string(i);
    // Every other member ends mid-line, without a newline.
    if (i % 2 == 1) text += "\nNAME = cut sho";
    write("link" + std::to_string(i) + ".ini", text);
  }
  std::filesystem::create_directory(folder + "/folder.ini");
  std::string raw;
  seeded_word_noise bytes(24);
  for (int i = 0; i < 300; ++i) raw += static_cast<char>(bytes.next() | 1);  // no zero bytes
  write("raw.ini", raw);
  write("loop_a.ini", "include = loop_b.ini\n[IniNoise]\nFLAG = 1\n");
  write("loop_b.ini", "[IniNoise\ninclude = loop_a.ini\n[");
  {
    debug_capture capture;
    reset_noise_options();
    EXPECT_TRUE(ini_load_file("link0.ini"));
    EXPECT_TRUE(capture.contains("includes nest deeper than 16 files"));
    EXPECT_EQ(noise_count.value, 0) << "the first file's own line comes last";
  }
  {
    debug_capture capture;
    reset_noise_options();
    load("include = raw.ini\ninclude = folder.ini\ninclude = loop_a.ini\n[IniNoise]\nCOUNT = 3\n");
    EXPECT_TRUE(capture.contains("already being read"));
    EXPECT_TRUE(noise_flag.value);
    EXPECT_EQ(noise_count.value, 3);
  }
}

}  // namespace
