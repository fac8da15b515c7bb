/*
 * Checks name resolution and the life of a host_file against real files. The fixture makes a
 * temporary folder, points host_root_path at it and restores the old root afterwards, so the tests
 * open plain relative names while the helper writes the same files through the host's own path.
 * Stream fields are checked after each kind of open, read and close, because callers can see them
 * directly.
 */
#include "core/debug/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host_path.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

// A temporary folder presented to the engine as the host root.
class HostFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/ruvade_host_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    saved_root = host_root_path;
    // The backslash is added here because host_resolve_path joins root and name without a
    // separator.
    host_root_path = (platform::windows_path_from_host(folder) + "\\").c_str();
  }
  void TearDown() override {
    host_root_path = saved_root;
    platform::kernel_control::clear_file_faults();
    std::filesystem::remove_all(folder);
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  std::string folder;
  mString saved_root;
};

TEST(HostResolvePath, RelativeNamesFollowTheRootAndAbsoluteOnesStay) {
  // This test has no fixture, so it saves and restores the process-wide root itself.
  mString saved = host_root_path;
  host_root_path = "\\data\\game\\";
  struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"game_shared.ini", "\\data\\game\\game_shared.ini"},
      {"DEBUG\\HOST.INI", "\\data\\game\\DEBUG\\HOST.INI"},
      {"C:\\game\\ruvade.toc", "C:\\game\\ruvade.toc"},
      {"\\other\\file.ini", "\\other\\file.ini"},
      {"", "\\data\\game\\"},
  };
  for (const auto& c : cases) EXPECT_STREQ(host_resolve_path(c.name).c_str(), c.expected) << c.name;
  host_root_path = saved;
}

TEST_F(HostFileTest, ExistsOnlyForFiles) {
  write_file("present.ini", {1, 2, 3});
  mkdir((folder + "/sub").c_str(), 0755);
  EXPECT_TRUE(host_file_exists("present.ini"));
  EXPECT_FALSE(host_file_exists("missing.ini"));
  EXPECT_FALSE(host_file_exists("sub"));
}

TEST_F(HostFileTest, AFreshStreamIsClosed) {
  host_file file;
  EXPECT_FALSE(file.is_open);
  // The constructor sets at_end to false although position and size are both 0; the flag follows
  // the two only after open, read or close.
  EXPECT_FALSE(file.at_end);
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.position, 0u);
  EXPECT_EQ(file.size, 0u);
  EXPECT_TRUE(file.path.empty());
  EXPECT_EQ(file.get_size(), -1);
}

TEST_F(HostFileTest, ReadsAWholeFileAndStopsAtItsEnd) {
  write_file("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  host_file file;
  ASSERT_TRUE(file.open("ten.bin", host_file_read));
  EXPECT_EQ(file.get_size(), 10);
  EXPECT_FALSE(file.at_end);
  uint8_t buffer[32] = {};
  EXPECT_EQ(file.read(buffer, 4), 4u);
  EXPECT_EQ(file.position, 4u);
  EXPECT_FALSE(file.at_end);
  // Past the end only the bytes left come back.
  EXPECT_EQ(file.read(buffer + 4, 20), 6u);
  EXPECT_TRUE(file.at_end);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i);
  EXPECT_EQ(buffer[10], 0);
  EXPECT_EQ(file.read(buffer, 0), 0u);
  // At the end size - position is 0, so the count is cut to 0 and the call returns without
  // reaching ReadFile.
  EXPECT_EQ(file.read(buffer, 5), 0u);
}

// 5 MiB in one call goes through in 2-MiB pieces, each into the next part of
// the buffer.
TEST_F(HostFileTest, LargeReadsArriveWhole) {
  const uint32_t total = 5u * 1024 * 1024;
  std::vector<uint8_t> bytes(total);
  for (uint32_t i = 0; i < total; ++i) bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 12));
  write_file("big.bin", bytes);
  host_file file;
  ASSERT_TRUE(file.open("big.bin", host_file_read));
  // The 0xEE filling shows up any stretch the pieces failed to cover, and the 16 extra bytes show
  // whether the read wrote past the file's own length.
  std::vector<uint8_t> read_back(total + 16, 0xEE);
  EXPECT_EQ(file.read(read_back.data(), total + 16), total);
  EXPECT_TRUE(file.at_end);
  EXPECT_EQ(file.position, total);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read_back.begin()));
  EXPECT_EQ(read_back[total], 0xEE);
}

// The failed piece adds 0 bytes and breaks the loop, so neither the total nor the position moves.
TEST_F(HostFileTest, AFailedReadEndsTheRead) {
  write_file("faulty.bin", std::vector<uint8_t>(100, 5));
  host_file file;
  ASSERT_TRUE(file.open("faulty.bin", host_file_read));
  platform::kernel_control::fail_next_read(folder + "/faulty.bin", ERROR_READ_FAULT);
  uint8_t buffer[100];
  EXPECT_EQ(file.read(buffer, 100), 0u);
  EXPECT_EQ(file.position, 0u);
}

TEST_F(HostFileTest, AMissingFileLeavesTheStreamClosed) {
  host_file file;
  EXPECT_FALSE(file.open("missing.bin", host_file_read));
  EXPECT_FALSE(file.is_open);
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  uint8_t buffer[4];
  // Reading a closed stream is allowed: with size 0 nothing is left, so the invalid handle is not
  // used.
  EXPECT_EQ(file.read(buffer, 4), 0u);
  EXPECT_EQ(file.get_size(), -1);
}

TEST_F(HostFileTest, CloseResetsTheStream) {
  write_file("a.bin", {1, 2, 3});
  host_file file;
  ASSERT_TRUE(file.open("a.bin", host_file_read));
  EXPECT_FALSE(file.path.empty());
  file.close();
  EXPECT_FALSE(file.is_open);
  // Unlike a fresh stream, a closed one reports its end, so a loop that runs until at_end stops.
  EXPECT_TRUE(file.at_end);
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.position, 0u);
  EXPECT_EQ(file.size, 0u);
  EXPECT_TRUE(file.path.empty());
}

// Readers keep the stream on their stack and rely on the destructor.
TEST_F(HostFileTest, TheDestructorClosesTheHandle) {
  write_file("a.bin", {1, 2, 3});
  // The count is compared with its earlier value, not with zero, so file handles open elsewhere in
  // the process don't matter.
  size_t files_before = platform::kernel_control::open_handles("file");
  {
    host_file file;
    ASSERT_TRUE(file.open("a.bin", host_file_read));
    EXPECT_EQ(platform::kernel_control::open_handles("file"), files_before + 1);
  }
  EXPECT_EQ(platform::kernel_control::open_handles("file"), files_before);
}

// Each stream lives in a block of its own, so its destructor has closed the file before the test
// goes on to look at the folder or open the next one.
TEST_F(HostFileTest, WritingModes) {
  write_file("old.bin", {1, 2, 3, 4});
  {
    host_file file;
    ASSERT_TRUE(file.open("old.bin", host_file_write));
    EXPECT_EQ(file.size, 0u);  // the size is only taken for reading
    EXPECT_TRUE(file.at_end);
  }
  EXPECT_EQ(std::filesystem::file_size(folder + "/old.bin"), 0u);  // created anew

  write_file("both.bin", {1, 2, 3, 4});
  {
    host_file file;
    ASSERT_TRUE(file.open("both.bin", host_file_read_write));
    // OPEN_ALWAYS keeps the contents of an existing file, so the four bytes are still there to be
    // read, whereas host_file_write above emptied its file.
    EXPECT_EQ(file.size, 4u);
    EXPECT_FALSE(file.at_end);
  }
  {
    host_file file;
    ASSERT_TRUE(file.open("appended.bin", host_file_append));
    EXPECT_TRUE(std::filesystem::exists(folder + "/appended.bin"));
    // The append mode created the file, so its end is at offset 0.
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(file.size, 0u);
    EXPECT_TRUE(file.at_end);
  }
}

}  // namespace
