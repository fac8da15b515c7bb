/*
 * Checks what ini_load_file leaves in a set of development options after it reads small files
 * written into a temporary host root. The options are global, so they are reset around each test
 * and again before each row of a table. Rows pair a text with the values or the report expected
 * afterwards, and debug_capture shows what was reported.
 */
#include "core/options/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/host_path.h"
#include "core/debug/host_file.h"
#include "core/options/development_option.h"
#include "core/options/ini_test_support.h"
#include "core/options/program_options.h"
#include "fixtures/support/debug_capture.h"

namespace {

development_option<bool> ini_flag("IniTest", "", "FLAG", "", false);
development_option<int32_t> ini_count("IniTest", "", "COUNT", "", 7);
development_option<float> ini_scale("IniTest", "", "SCALE", "", 1.0f);
development_option<mString> ini_name("IniTest", "", "NAME", "", "default");
// Shares the key COUNT with ini_count, so a lookup that ignored the section would change the wrong
// option.
development_option<int32_t> other_count("IniOther", "", "COUNT", "", 0);
// Reached through the legacy key table only.
development_option<bool> show_fps("SHOW", "", "FPS", "", false);
development_option<float> light_sun("Graphics", "", "LIGHT_SUN", "", 0.0f);
development_option<bool> all_arenas("unlockables", "", "ALL_ARENAS", "", false);
development_option<int32_t> anim_target("Animation", "", "INFO_TARGET", "", 0);

void reset_test_options() {
  ini_flag.value = false;
  ini_count.value = 7;
  ini_scale.value = 1.0f;
  ini_name.value = "default";
  other_count.value = 0;
  show_fps.value = false;
  light_sun.value = 0.0f;
  all_arenas.value = false;
  anim_target.value = 0;
  // These options belong to the program and are defined in program_options.cpp; the values here
  // repeat the defaults given there.
  option_volume_master.value = 100.0f;
  option_volume_music.value = 100.0f;
  option_volume_sfx.value = 100.0f;
  option_enable_auto_save.value = true;
  option_starting_act.value = 2;
  option_lookaround_camera_invert_lr.value = false;
}

// A temporary folder presented to the engine as the host root.
class IniFileTest : public ini_test::host_folder_fixture {
 protected:
  void reset_options() override { reset_test_options(); }
};

// What a case expects to read afterwards; unnamed values keep their defaults.
struct expected_values {
  // These values must agree with reset_test_options. A row with an empty {} then says that its
  // text changes none of the watched options.
  bool flag = false;
  int32_t count = 7;
  float scale = 1.0f;
  const char* name = "default";
  int32_t other = 0;
  float volume_master = 100.0f;
  bool auto_save = true;
  int32_t starting_act = 2;
  bool show_fps = false;
  float light_sun = 0.0f;
  bool all_arenas = false;
  int32_t anim_target = 0;
  bool invert_lr = false;
};

// Some rows turn on where a token ends. In "NAME = x | COUNT = 5" the bar ends the value and is
// then skipped, so COUNT is read as a key on the same line. "COUNT 5" is one token, blank
// included; it names no option, and the count stays 7. In "COUNT\nSCALE = 2" the line end closes
// COUNT, and SCALE, which is not "=", is pushed back and read as a key.
TEST_F(IniFileTest, TextsSetOptions) {
  struct {
    const char* text;
    expected_values expected;
  } cases[] = {
      // section and key match without regard to case
      {"[Audio]\nvolume_master = 55\n", {.volume_master = 55.0f}},
      {"[aUdIo]\r\nVOLUME_MASTER=12.5\r\n", {.volume_master = 12.5f}},
      {"[IniTest]\nFLAG = on\nCOUNT = 3\nSCALE = 0.5\nNAME = here\n",
       {.flag = true, .count = 3, .scale = 0.5f, .name = "here"}},
      // legacy keys before the first section header
      {"ENABLE_AUTO_SAVE = off\n", {.auto_save = false}},
      {"[Misc]\nENABLE_AUTO_SAVE = off\n", {}},
      {"SHOW_FPS = 1\nGRAPHOPTS_LIGHT_SUN = 0.5\nunlock_all_arenas = TRUE\nRENDER_ANIM_INFO_TARGET = 4\n",
       {.show_fps = true, .light_sun = 0.5f, .all_arenas = true, .anim_target = 4}},
      {"LOOKAROUND_CAMERA_INVERT_LR = 1\n", {.invert_lr = true}},
      {"FPS = 1\nCOUNT = 3\n", {}},  // only legacy keys count before a section
      {"[IniTest]\nSHOW_FPS = 1\n", {}},
      // comments and what ends a value
      {"[MissionManager]\nSTARTING_ACT = 3 ; the third act\n", {.starting_act = 3}},
      {"; one\n# two\n// three\n[IniTest] ; header\nCOUNT = 4 # four\n", {.count = 4}},
      {"[IniTest]\nNAME = a//b\n", {.name = "a"}},
      {"[IniTest]\nNAME = a/b\n", {.name = "a/b"}},
      {"[IniTest]\nNAME =   big city   \n", {.name = "big city"}},
      {"[IniTest]\nNAME = [Upper]\n", {.name = "[upper]"}},
      {"[IniTest]\nNAME = x | COUNT = 5\n", {.count = 5, .name = "x"}},
      {"[IniTest]\nNAME =\nnext line\n", {.name = "next line"}},
      {"[IniTest]\n  COUNT\n  =\n  6", {.count = 6}},
      // a bool that is not one of the six words keeps its value
      {"[IniTest]\nFLAG = yes\n", {}},
      // a key without "=": its next token is read again as a key
      {"[IniTest]\nCOUNT 5\n", {}},
      {"[IniTest]\nCOUNT\nSCALE = 2\n", {.scale = 2.0f}},
      // a key that names no option: its value is taken as the next key
      {"[IniTest]\nUNKNOWN = COUNT = 5\n", {.count = 5}},
      // the section picks between options of one key
      {"[IniOther]\nCOUNT = 9\n", {.other = 9}},
      {"[IniTest]\n|=\n= COUNT = 1\n", {.count = 1}},
      // a lone "[" is the empty section: keys after it go to the legacy table
      {"[IniTest]\n[\nCOUNT = 5\nENABLE_AUTO_SAVE = 0\n", {.auto_save = false}},
      {"[]\nCOUNT = 5\n", {}},
      {"", {}},
      {"\n\n   \n", {}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // SetUp resets the options once per test, not per row, so without this a value set by one row
    // would show up in the next.
    reset_options();
    std::string name = "case" + std::to_string(index++) + ".ini";
    write(name, c.text);
    // True for the empty texts too: a file without any setting is still read whole.
    EXPECT_TRUE(ini_load_file(name.c_str()));
    const expected_values& e = c.expected;
    EXPECT_EQ(ini_flag.value, e.flag);
    EXPECT_EQ(ini_count.value, e.count);
    EXPECT_FLOAT_EQ(ini_scale.value, e.scale);
    // Both sides are C strings, so the characters are compared and not the pointers.
    EXPECT_STREQ(ini_name.value.c_str(), e.name);
    EXPECT_EQ(other_count.value, e.other);
    EXPECT_FLOAT_EQ(option_volume_master.value, e.volume_master);
    EXPECT_EQ(option_enable_auto_save.value, e.auto_save);
    EXPECT_EQ(option_starting_act.value, e.starting_act);
    EXPECT_EQ(show_fps.value, e.show_fps);
    EXPECT_FLOAT_EQ(light_sun.value, e.light_sun);
    EXPECT_EQ(all_arenas.value, e.all_arenas);
    EXPECT_EQ(anim_target.value, e.anim_target);
    EXPECT_EQ(option_lookaround_camera_invert_lr.value, e.invert_lr);
  }
}

TEST_F(IniFileTest, AMissingFileIsNotAnError) {
  debug_capture capture;
  EXPECT_TRUE(ini_load_file("no_such.ini"));
  // A missing file leaves no report either, unlike a name that is refused.
  EXPECT_EQ(debug_capture::text(), "");
  // A null name returns before anything is measured or opened.
  EXPECT_TRUE(ini_load_file(nullptr));
}

TEST_F(IniFileTest, AnIncludeIsReadAtOnceInAStateOfItsOwn) {
  // The include stands in the middle of the Audio section, so volume_music after it shows whether
  // the section survived the nested read.
  write("main.ini", "[Audio]\ninclude = other.ini\nvolume_music = 20\n[IniTest]\nCOUNT = 1\n");
  // Its section does not carry over to the lines after the include; the
  // including file's section does not carry into it.
  write("other.ini", "volume_sfx = 30\n[IniTest]\nNAME = from other\nCOUNT = 11\n");
  EXPECT_TRUE(ini_load_file("main.ini"));
  // NAME is set only by the included file, which proves that it was read.
  EXPECT_STREQ(ini_name.value.c_str(), "from other");
  EXPECT_FLOAT_EQ(option_volume_music.value, 20.0f);
  // volume_sfx comes before any header in other.ini. There it is tried as a legacy key and not as
  // a key of Audio, so the volume keeps its default.
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 100.0f);
  // COUNT becomes 11 inside the include and then 1 when the including file goes on.
  EXPECT_EQ(ini_count.value, 1) << "the line after the include comes later";
}

TEST_F(IniFileTest, IncludeNamesResolveAgainstTheHostRoot) {
  // The include repeats DEBUG although its own file lies in that folder: names start at the host
  // root, not at the folder of the including file.
  write("DEBUG/HOST.INI", "include = DEBUG\\more.ini\n[IniTest]\nFLAG = 1\n");
  write("DEBUG/more.ini", "[IniTest]\nCOUNT = 21\n");
  EXPECT_TRUE(ini_load_file("DEBUG\\HOST.INI"));
  EXPECT_TRUE(ini_flag.value);
  EXPECT_EQ(ini_count.value, 21);
}

TEST_F(IniFileTest, IncludeWithoutEqualsLeavesTheNextTokenToTheFile) {
  // The bare include takes no file name. "[IniTest]" is pushed back and read as a header, which
  // the COUNT line needs. The second include, in capitals, names a missing file, and the reading
  // goes on to SCALE.
  write("a.ini", "include\n[IniTest]\nCOUNT = 2\nINCLUDE = missing.ini\nSCALE = 3\n");
  EXPECT_TRUE(ini_load_file("a.ini"));
  EXPECT_EQ(ini_count.value, 2);
  EXPECT_FLOAT_EQ(ini_scale.value, 3.0f);
}

// In the pair, a.ini opens b.ini, which sets COUNT to 3 and is refused a.ini. Control then returns
// to a.ini, whose own lines set NAME.
TEST_F(IniFileTest, IncludeCyclesStopAtTheFileAlreadyBeingRead) {
  struct {
    const char* first;
    const char* first_text;
    const char* second;
    const char* second_text;
  } cases[] = {
      {"self.ini", "[IniTest]\nCOUNT = 3\ninclude = self.ini\nNAME = after\n", nullptr, nullptr},
      {"a.ini", "include = b.ini\n[IniTest]\nNAME = after\n", "b.ini", "[IniTest]\nCOUNT = 3\ninclude = a.ini\n"},
      // Two self-includes per level would otherwise be read 2^16 times.
      {"twice.ini", "[IniTest]\nCOUNT = 3\ninclude = TWICE.ini\ninclude = twice.ini\nNAME = after\n", nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    reset_options();
    write(c.first, c.first_text);
    if (c.second != nullptr) write(c.second, c.second_text);
    debug_capture capture;
    // The refusal is returned to read_include, which drops it, so the outermost call still
    // succeeds.
    EXPECT_TRUE(ini_load_file(c.first));
    EXPECT_TRUE(capture.contains("already being read"));
    EXPECT_EQ(ini_count.value, 3);
    EXPECT_STREQ(ini_name.value.c_str(), "after") << "every level finishes its own lines";
  }
  {
    // A chain of distinct files still stops at the depth limit.
    reset_options();
    // Files chain0 to chain15 fill the 16 levels and chain16 is refused. Each file includes the
    // next one before its own COUNT line, so the values are set on the way back, from 15 down to
    // 0.
    for (int i = 0; i < 20; ++i) {
      write("chain" + std::to_string(i) + ".ini",
            "include = chain" + std::to_string(i + 1) + ".ini\n[IniTest]\nCOUNT = " + std::to_string(i) + "\n");
    }
    debug_capture capture;
    EXPECT_TRUE(ini_load_file("chain0.ini"));
    EXPECT_TRUE(capture.contains("includes nest deeper than 16 files"));
    EXPECT_EQ(ini_count.value, 0) << "the first file's own line comes last";
  }
  // The limit is a depth, not a count: a file may include many siblings.
  write("top.ini", "include = leaf.ini\ninclude = leaf.ini\ninclude = leaf.ini\n");
  write("leaf.ini", "[IniTest]\nCOUNT = 8\n");
  reset_options();
  debug_capture capture;
  EXPECT_TRUE(ini_load_file("top.ini"));
  // No report shows that three reads of leaf.ini are not taken for a cycle: each has left the list
  // of open files before the next begins.
  EXPECT_EQ(debug_capture::text(), "");
  EXPECT_EQ(ini_count.value, 8);
}

// Each row breaks one thing and sets something else as well, so the table shows both the report
// and how far the damage reaches. A value of 7, 1.0 or "default" means that the option was not
// touched.
TEST_F(IniFileTest, BrokenLinesAreReportedAndTheRestIsRead) {
  std::string long_token(300, 'K');
  // Cut to 31 characters, the name matches no section, so the COUNT line after it has no effect.
  // "[IniTest" without its bracket ends the same way: the last character is dropped regardless,
  // which leaves "inites".
  std::string long_section = "[" + std::string(40, 's') + "]";
  std::string zero_byte = "[IniTest]\nCOUNT = 5\n";
  // Appended on its own, since a literal with a zero inside would end there when converted to
  // std::string. The header line and the COUNT line are 10 characters each, which puts the zero at
  // offset 20 and SCALE beyond the end of the text.
  zero_byte += '\0';
  zero_byte += "\nSCALE = 2\n";
  struct {
    std::string text;
    const char* report;
    int32_t count;
    float scale;
    std::string name;
  } cases[] = {
      {"[IniTest]\n" + long_token + " = 1\nCOUNT = 4\n", "a token of 300 characters is cut to 255", 4, 1.0f,
       "default"},
      {"[IniTest]\nNAME = " + long_token + "\nCOUNT = 4\n", "a token of 300 characters is cut to 255", 4, 1.0f,
       std::string(255, 'K')},
      {long_section + "\nCOUNT = 4\n[IniTest]\nSCALE = 2\n", "is cut to 31 characters", 7, 2.0f, "default"},
      {"[IniTest\nCOUNT = 4\n[IniTest]\nSCALE = 2\n", "has no closing ]", 7, 2.0f, "default"},
      {"[IniTest]\nCOUNT =", "COUNT = has no value", 7, 1.0f, "default"},
      {"[IniTest]\nCOUNT = 5\ninclude =   ", "include = has no file name", 5, 1.0f, "default"},
      {zero_byte, "a zero byte at offset 20 ends the text", 5, 1.0f, "default"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    reset_options();
    std::string name = "broken" + std::to_string(index++) + ".ini";
    write(name, c.text);
    debug_capture capture;
    // A report alone does not make the call fail; the file was still read to its end or to its
    // zero byte.
    EXPECT_TRUE(ini_load_file(name.c_str()));
    EXPECT_TRUE(capture.contains(c.report)) << debug_capture::text();
    EXPECT_EQ(ini_count.value, c.count);
    EXPECT_FLOAT_EQ(ini_scale.value, c.scale);
    // The right side is a std::string, so this compares text.
    EXPECT_EQ(ini_name.value.c_str(), c.name);
  }
}

TEST_F(IniFileTest, AnOverlongFileNameIsRefused) {
  debug_capture capture;
  std::string name(300, 'n');
  // The length is checked before the file is looked for, so the result is false and not the true
  // of a missing file.
  EXPECT_FALSE(ini_load_file(name.c_str()));
  EXPECT_TRUE(capture.contains("a file name of more than 255 characters is not read"));
}

// Nothing is reset between the two reads. COUNT goes from 1 to 2, while SCALE, named only in the
// first file, stays 4.
TEST_F(IniFileTest, TheSecondFileWins) {
  write("game_shared.ini", "[IniTest]\nCOUNT = 1\nSCALE = 4\n");
  write("DEBUG/HOST.INI", "[IniTest]\nCOUNT = 2\n");
  EXPECT_TRUE(ini_load_file("game_shared.ini"));
  EXPECT_TRUE(ini_load_file("DEBUG\\HOST.INI"));
  EXPECT_EQ(ini_count.value, 2);
  EXPECT_FLOAT_EQ(ini_scale.value, 4.0f);
}

}  // namespace
