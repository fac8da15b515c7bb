#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/process_flags.h"

namespace {

std::vector<std::string> calls;

void record_flag(const char* key, bool value) { calls.push_back(std::string("flag ") + key + "=" + (value ? "1" : "0")); }
void record_number(const char* key, uint32_t value) {
  calls.push_back(std::string("number ") + key + "=" + std::to_string(static_cast<int32_t>(value)));
}
void record_text(const char* key, const char* text) { calls.push_back(std::string("text ") + key + "=" + text); }

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const command_line_option_setters recorder = {record_flag, record_number, record_text};
    set_command_line_option_setters(&recorder);
    calls.clear();
    pack_mode = false;
  }
  void TearDown() override {
    set_command_line_option_setters(nullptr);
    pack_mode = false;
  }
};

TEST_F(CommandLineTest, Cases) {
  struct {
    const char* command_line;
    bool pack;
    std::vector<std::string> calls;
  } cases[] = {
      {"", false, {}},
      {"Pack", true, {}},
      {"REPACK", true, {}},
      {"packall", true, {}},
      {"unpack", false, {}},
      {"-fKEY=1", false, {"flag KEY=1"}},
      {"-FKEY=0", false, {"flag KEY=0"}},
      {"-fKEY=yes", false, {}},
      {"-fKEY=", false, {}},
      {"-fKEY=10", false, {}},
      {"-f=1", false, {}},
      {"-f", false, {}},
      {"-fKEY", false, {}},
      {"-iKEY=3", false, {"number KEY=3"}},
      {"-iKEY=-12abc", false, {"number KEY=-12"}},
      {"-iKEY=", false, {}},
      {"-i=3", false, {}},
      {"-sKEY=big#city", false, {"text KEY=big city"}},
      {"-sKEY=", false, {}},
      {"-s=text", false, {}},
      {"-fA=1 -fB=x=1", false, {"flag A=1"}},
      {"-iA=b=c", false, {"number A=0"}},
      {"-sNAME=a=b", false, {"text NAME=a=b"}},
      {"  -fA=1   pack  -iB=2 ", true, {"flag A=1", "number B=2"}},
      {"other -x tokens", false, {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    pack_mode = false;
    parse_command_line(c.command_line);
    EXPECT_EQ(pack_mode, c.pack) << c.command_line;
    EXPECT_EQ(calls, c.calls) << c.command_line;
    // A single word is recognised exactly when parsing it acts on it, so
    // the runner refuses what the game would pass over.
    const std::string line = c.command_line;
    if (!line.empty() && line.find(' ') == std::string::npos) {
      EXPECT_EQ(command_line_word_recognised(c.command_line), c.pack || !c.calls.empty()) << c.command_line;
    }
  }
}

// Words the game would cut or split are not its words as written.
TEST_F(CommandLineTest, WordsTheBuffersWouldCutAreNotRecognised) {
  EXPECT_TRUE(command_line_word_recognised(("-sKEY=" + std::string(249, 'v')).c_str()));
  EXPECT_FALSE(command_line_word_recognised(("-sKEY=" + std::string(250, 'v')).c_str()));
  EXPECT_TRUE(command_line_word_recognised(("-iKEY=" + std::string(1017, '7')).c_str()));
  EXPECT_FALSE(command_line_word_recognised(("-iKEY=" + std::string(1018, '7')).c_str()));
  EXPECT_FALSE(command_line_word_recognised("-fA=1 -fB=1"));
  EXPECT_FALSE(command_line_word_recognised(""));
  EXPECT_FALSE(command_line_word_recognised(nullptr));
}

TEST_F(CommandLineTest, NullTextIsAnEmptyLine) {
  parse_command_line(nullptr);
  EXPECT_FALSE(pack_mode);
  EXPECT_TRUE(calls.empty());
}

// A line longer than 1,023 characters is cut there; the copy never runs
// past its buffer (the sanitizer build checks).
TEST_F(CommandLineTest, LongLinesAreCutAtTheirBuffer) {
  // "-fKEEP=1" ends at character 1,018; "-fLOST=1" straddles the cut.
  std::string line = std::string(1010, 'a') + " -fKEEP=1 -fLOST=1";
  parse_command_line(line.c_str());
  EXPECT_EQ(calls, std::vector<std::string>{"flag KEEP=1"});

  // The 1,023rd character is the last one kept.
  calls.clear();
  parse_command_line((std::string(1016, 'a') + " -fAB=1").c_str());
  EXPECT_EQ(calls, std::vector<std::string>{"flag AB=1"});
  calls.clear();
  parse_command_line((std::string(1017, 'a') + " -fAB=1").c_str());
  EXPECT_TRUE(calls.empty());
}

// The "-s" copy holds 255 characters: a longer token keeps only those, and
// nothing is written past the 256-byte copy.
TEST_F(CommandLineTest, LongStringOptionsAreCutAtTheirBuffer) {
  std::string value(600, 'v');
  std::string token = "-sKEY=" + value;
  parse_command_line(token.c_str());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "text KEY=" + std::string(255 - 6, 'v'));

  calls.clear();
  std::string long_key = "-s" + std::string(300, 'k') + "=value";  // the "=" lies past the copy
  parse_command_line(long_key.c_str());
  EXPECT_TRUE(calls.empty());
}

}  // namespace
