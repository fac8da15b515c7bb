/*
 * Checks the Tolvo::Win calls for settings, text, paths, input names and process control, using
 * the twl_control functions to set up and inspect the state behind them. Tests in the `Twl`
 * fixture start from reset state with a temporary folder of their own, so a settings file written
 * by one cannot reach the next. A test feeds values in through a setter, a control function or a
 * hand-written file, then compares what the calls return or what the file holds. The death test
 * stays outside the fixture and does its own reset, because its statement runs in a child process
 * that is meant to end early.
 */
#include "twl/twl.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/call_log.h"
#include "dinput8/dinput8.h"
#include "twl/twl_control.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that two snapshots can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The settings are shared by the whole process, so they are reset on both sides of a test: before,
// against whatever ran earlier, and after, so nothing points at the deleted folder.
class Twl : public ::testing::Test {
 protected:
  void SetUp() override {
    twl_control_reset();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ruvade_twl_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    twl_control_reset();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(Twl, DefaultsWithoutAFile) {
  EXPECT_EQ(Tolvo::Win::Init(), 13);
  char title[100];
  Tolvo::Win::GetTitle(title, 100);
  EXPECT_STREQ(title, "Ruvade");
  char16_t wide[100];
  Tolvo::Win::GetTitle(wide, 100);
  EXPECT_EQ(std::u16string(wide), u"Ruvade");
  char language[6];
  Tolvo::Win::GetLanguage(language, 6);
  EXPECT_STREQ(language, "en");
  // With nothing stored, the caller's fallback comes back unchanged, through both the narrow and
  // the wide form of the name.
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoW", 800), 800.0f);
  EXPECT_EQ(Tolvo::Win::GetConfigNumber(u"MouseMinSens", 0.00075f), 0.00075f);
  char16_t text[200];
  EXPECT_TRUE(Tolvo::Win::GetLocalString("GameVideoModeChanged", text, 200));
  EXPECT_GT(std::u16string(text).size(), 10u);
  // An unknown text returns false but still fills the buffer, with the name itself, so a caller
  // that ignores the result has something to show.
  EXPECT_FALSE(Tolvo::Win::GetLocalString("NoSuchText", text, 200));
  EXPECT_EQ(std::u16string(text), u"NoSuchText");
}

TEST_F(Twl, InitFailsOnRequest) {
  // The forced result wins over the default of 13 that the test above sees.
  twl_control_set_init_result(4);
  EXPECT_EQ(Tolvo::Win::Init(), 4);
  Tolvo::Win::ShowErrorMessage(4);
  EXPECT_EQ(twl_control_error_messages(), std::vector<int>{4});
}

TEST_F(Twl, LanguageIsOneOfFiveElseEnglish) {
  const struct {
    const char* stored;
    const char* read;
  } rows[] = {{"fr", "fr"}, {"DE", "de"}, {"es", "es"}, {"it", "it"}, {"en", "en"}, {"pl", "en"}, {"", "en"}};
  for (const auto& r : rows) {
    twl_control_set_language(r.stored);
    // Filled with junk first, so a call that wrote nothing would fail the comparison.
    char language[6] = "xxxxx";
    Tolvo::Win::GetLanguage(language, 6);
    EXPECT_STREQ(language, r.read) << r.stored;
  }
}

TEST_F(Twl, TitleIsCutToTheBufferWithoutSplittingCharacters) {
  twl_control_set_title("Ruvad\xC3\xA9");  // 7 bytes, 6 characters
  // Six bytes fit beside the terminator, but the sixth is the first half of the two-byte last
  // character, so the cut falls back to five.
  char narrow[7];
  Tolvo::Win::GetTitle(narrow, 7);
  EXPECT_STREQ(narrow, "Ruvad");
  // Wide sizes count char16_t units: three characters and the terminator.
  char16_t wide[4];
  Tolvo::Win::GetTitle(wide, 4);
  EXPECT_EQ(std::u16string(wide), u"Ruv");
  char16_t full[100];
  Tolvo::Win::GetTitle(full, 100);
  EXPECT_EQ(std::u16string(full), u"Ruvad\u00e9");
}

TEST_F(Twl, NumbersPersistThroughTheFile) {
  // The `config` folder does not exist yet, so saving has to create it.
  fs::path file = folder / "config" / "twl.ini";
  twl_control_use_file(file.string());
  // A stored zero must stay distinct from a missing entry: it is read back below with a fallback
  // of 5 and has to give 0.
  Tolvo::Win::SetConfigNumber("VideoDesiredW", 0);
  Tolvo::Win::SetConfigNumber("VideoW", 1280);
  Tolvo::Win::SetConfigNumber(u"ActionJump", 0x139);
  Tolvo::Win::SetConfigNumber(u"MouseMinSens", 0.00075f);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // The next run reads what this one wrote; names compare without case.
  twl_control_reset();
  twl_control_use_file(file.string());
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("videow", 800), 1280.0f);
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoDesiredW", 5), 0.0f);
  EXPECT_EQ(static_cast<int>(Tolvo::Win::GetConfigNumber(u"ActionJump", 0)), 0x139);
  // Compared for exact equality, so the text in the file must carry enough digits to give back the
  // same float.
  EXPECT_EQ(Tolvo::Win::GetConfigNumber(u"MouseMinSens", 1), 0.00075f);
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoH", 600), 600.0f);
}

TEST_F(Twl, KeptInMemoryLeavesTheFileAlone) {
  fs::path file = folder / "twl.ini";
  twl_control_use_file(file.string());
  Tolvo::Win::SetConfigNumber("VideoW", 1024);
  // Taken after a normal save, so the comparison at the end shows that the later change to 640
  // reached memory and not the file.
  std::string before = read_file(file);
  twl_control_keep_in_memory(true);
  Tolvo::Win::SetConfigNumber("VideoW", 640);
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoW", 0), 640.0f);
  EXPECT_EQ(read_file(file), before);
}

TEST_F(Twl, ReadsAHandWrittenFileAndSkipsBadLines) {
  fs::path file = folder / "twl.ini";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below. The content mixes a byte order mark, a comment, spaces around
  // the equals sign, a bad number, a line without a sign, a backslash-n escape, an invalid UTF-8
  // byte and an unknown section.
  std::ofstream(file) << "\xEF\xBB\xBF; settings\n"
                         "[app]\n"
                         "title = Ruvade Demo\n"
                         "language=fr\n"
                         "init_result=13\n"
                         "[config]\n"
                         "Windowed=1\n"
                         "VideoW=abc\n"
                         "no equals sign\n"
                         "VideoHz = 50\n"
                         "[strings]\n"
                         "GameVideoModeChanged=Mode vid\xC3\xA9o chang\xC3\xA9.\\nGarder ?\n"
                         "Broken=\xFF!\n"
                         "[other]\n"
                         "x=1\n";
  twl_control_use_file(file.string());
  char title[100];
  Tolvo::Win::GetTitle(title, 100);
  EXPECT_STREQ(title, "Ruvade Demo");
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("Windowed", 0), 1.0f);
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoW", 800), 800.0f);  // bad value ignored
  EXPECT_EQ(Tolvo::Win::GetConfigNumber("VideoHz", 60), 50.0f);
  char16_t text[200];
  ASSERT_TRUE(Tolvo::Win::GetLocalString("GameVideoModeChanged", text, 200));
  EXPECT_EQ(std::u16string(text), u"Mode vid\u00e9o chang\u00e9.\nGarder ?");
  // The lone 0xFF byte becomes one replacement character and the rest of the text survives.
  ASSERT_TRUE(Tolvo::Win::GetLocalString("Broken", text, 200));
  EXPECT_EQ(std::u16string(text), u"\uFFFD!");
  char16_t small[5];
  Tolvo::Win::GetLocalString("GameVideoModeChanged", small, 5);
  EXPECT_EQ(std::u16string(small), u"Mode");
}

TEST_F(Twl, InitResultFromTheFile) {
  fs::path file = folder / "twl.ini";
  std::ofstream(file) << "[app]\ninit_result=7\n";
  twl_control_use_file(file.string());
  EXPECT_EQ(Tolvo::Win::Init(), 7);
}

TEST_F(Twl, UserFolderIsCreatedAndWindowsShaped) {
  fs::path user = folder / "data" / "ruvade";
  // The trailing slash must be gone from the answer, and both missing levels, `data` and `ruvade`,
  // must be created.
  twl_control_set_user_folder(user.string() + "/");
  char path[260];
  ASSERT_TRUE(Tolvo::Win::GetPathUserVisible(path, 260));
  std::string expected = user.string();
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(path), expected);
  EXPECT_TRUE(fs::is_directory(user));
  // Unlike a title, a path that does not fit is not cut: the call fails and leaves an empty
  // string, since a shortened path would name another place.
  char tiny[8];
  EXPECT_FALSE(Tolvo::Win::GetPathUserVisible(tiny, 8));
  EXPECT_STREQ(tiny, "");
}

TEST_F(Twl, DirectInputObjectNames) {
  IDirectInput8A* input = nullptr;
  ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<void**>(&input),
                               nullptr),
            DI_OK);
  IDirectInputDevice8A *keyboard = nullptr, *mouse = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  // Keyboard offsets are DirectInput key codes. Mouse offsets are byte positions in the mouse
  // state: three 4-byte axes fill 0 to 11, then eight button bytes follow, so 12 is button 0 and
  // 19 is button 7.
  const struct {
    IDirectInputDevice8A* device;
    int offset;
    const char* name;
  } rows[] = {{keyboard, 0x01, "Escape"},     {keyboard, 0x0B, "0"},        {keyboard, 0x1C, "Enter"},
              {keyboard, 0x1E, "A"},          {keyboard, 0x2A, "Left Shift"}, {keyboard, 0x36, "Right Shift"},
              {keyboard, 0x39, "Space"},      {keyboard, 0x58, "F12"},      {keyboard, 0xC8, "Up"},
              {keyboard, 0xD3, "Delete"},     {keyboard, 0x9D, "Right Ctrl"}, {mouse, 12, "Left Button"},
              {mouse, 13, "Right Button"},    {mouse, 19, "Button 7"},      {mouse, 0, "X Axis"}};
  for (const auto& r : rows) {
    char name[64];
    EXPECT_TRUE(Tolvo::Win::GetDirectInputObjectName(r.device, r.offset, name, 64));
    EXPECT_STREQ(name, r.name) << r.offset;
  }
  // Starts non-empty to show that a failed lookup clears the buffer.
  char name[64] = "x";
  EXPECT_FALSE(Tolvo::Win::GetDirectInputObjectName(keyboard, 0x00, name, 64));
  EXPECT_STREQ(name, "");
  // Offset 20 is the first one past the eight button bytes.
  EXPECT_FALSE(Tolvo::Win::GetDirectInputObjectName(mouse, 20, name, 64));
  EXPECT_FALSE(Tolvo::Win::GetDirectInputObjectName(nullptr, 0x39, name, 64));
  mouse->Release();
  keyboard->Release();
  input->Release();
}

TEST_F(Twl, TerminateReturnsOnTheMainThreadAndUnderTests) {
  // Drops entries logged earlier, so that the exact list compared below holds just this test's
  // calls.
  platform::call_log_clear();
  Tolvo::Win::TerminateProcess(0);
  std::thread other([] { Tolvo::Win::TerminateProcess(2); });
  // Joining before the lists are read makes the order certain: 0 from this thread, then 2 from the
  // other.
  other.join();
  EXPECT_EQ(twl_control_terminations(), (std::vector<int>{0, 2}));
  EXPECT_EQ(platform::call_log_calls("twl"), (std::vector<std::string>{"TerminateProcess", "TerminateProcess"}));
  EXPECT_TRUE(Tolvo::Win::LaunchGameModule("Launcher"));
  EXPECT_EQ(twl_control_launched_modules(), std::vector<std::string>{"Launcher"});
}

// Not a fixture test: the child process of a death test never runs TearDown.
TEST(TwlDeath, TerminateFromAnotherThreadEndsTheProcess) {
  // This style runs the test binary afresh for the child instead of continuing from a bare fork,
  // which suits a statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If TerminateProcess returned, the child would reach `_exit(0)` and the expected code 5 would
  // not match.
  EXPECT_EXIT(
      {
        twl_control_reset();
        twl_control_set_terminate_exits(true);
        std::thread other([] { Tolvo::Win::TerminateProcess(5); });
        other.join();
        _exit(0);
      },
      ::testing::ExitedWithCode(5), "");
}

}  // namespace
