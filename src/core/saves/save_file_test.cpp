/*
 * Checks slot paths, a write followed by a read, and the check of an open file, using files in the
 * test's user folder. Results are compared with what save_writer reads or writes directly, so an
 * error shared by save_file_write and save_file_read would still show.
 */
#include "core/saves/save_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/saves/saves_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/save_writer.h"
#include "win32/windows.h"

namespace {

class SaveFileTest : public user_folder_test {
 protected:
  std::string path_of(uint32_t slot) {
    char path[save_path_capacity];
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow.
    EXPECT_TRUE(save_file_path(slot, path, sizeof path));
    return path;
  }
};

TEST_F(SaveFileTest, SlotFilesAreNamedFromOneInTheUserFolder) {
  std::string windows_folder = platform::windows_path_from_host(folder);
  EXPECT_EQ(path_of(0), windows_folder + "\\Save 1");
  EXPECT_EQ(path_of(2), windows_folder + "\\Save 3");
  EXPECT_EQ(path_of(9), windows_folder + "\\Save 10");
  // The "\Save 1" part and its terminator fill all eight bytes, so no folder fits in front of it.
  char tiny[8];
  EXPECT_FALSE(save_file_path(0, tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "");
}

TEST_F(SaveFileTest, AFolderTooLongForThePathLimitGivesNoPath) {
  std::string deep = folder;
  while (deep.size() < save_folder_capacity + 10) deep += "/abcdefghijklmnopqrstuvwxyz";
  twl_control_set_user_folder(deep);
  debug_capture capture;
  // This buffer has 32 bytes more than the folder limit, so the refusal comes from the folder
  // lookup.
  char path[save_path_capacity];
  EXPECT_FALSE(save_file_path(0, path, sizeof path));
  EXPECT_TRUE(capture.contains("Save folder unknown"));
}

TEST_F(SaveFileTest, WriteThenReadTheImage) {
  save_writer w;
  w.pattern(123);
  std::vector<uint8_t> image = w.file();
  ASSERT_TRUE(save_file_write(path_of(0).c_str(), image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(save_writer::read(host("Save 1")), image);
  EXPECT_FALSE(exists("Save 1.tmp"));

  std::vector<uint8_t> buffer(20004, 0xEE);
  // A value the read must replace, as 99 is not the payload length.
  uint32_t length = 99;
  EXPECT_EQ(save_file_read(path_of(0).c_str(), buffer.data(), 20004, &length), save_read_result::loaded);
  EXPECT_EQ(length, 123u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin()));
}

TEST_F(SaveFileTest, CheckOfAnOpenFile) {
  save_writer w;
  w.pattern(6);
  // The intact file is 10 bytes long: a word of 7 misses its payload of 6 by one, and the last two
  // cases cannot hold a word at all.
  struct {
    std::vector<uint8_t> bytes;
    save_read_result expected;
  } cases[] = {
      {w.file(), save_read_result::loaded},
      {w.file_with_length(7), save_read_result::corrupt},
      {w.short_file(3), save_read_result::corrupt},
      {{}, save_read_result::corrupt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_writer::write(host("Save 1"), c.bytes));
    HANDLE file = CreateFileA(path_of(0).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A new capture for each case keeps one case's report from satisfying the next.
    debug_capture capture;
    EXPECT_EQ(save_file_check(file, "Save 1", 20004), c.expected) << c.bytes.size();
    EXPECT_EQ(capture.contains("damaged"), c.expected == save_read_result::corrupt);
    CloseHandle(file);
  }
}

}  // namespace
