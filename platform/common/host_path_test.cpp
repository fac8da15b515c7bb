/*
 * Checks the path mapping against a real folder tree that is made afresh for each test and removed
 * after it. The table test uses names that are expected to be absent, so the separator, drive and
 * dot rules act alone. The matching tests depend on the mixed-case names made in SetUp and on a
 * file system that tells cases apart.
 */
#include "common/host_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace platform;
namespace fs = std::filesystem;

class HostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ruvade_host_path_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/Data/Packs");
    std::ofstream(root_ + "/Data/Packs/City.pck") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(HostPath, SeparatorsDrivesAndDotsAreMapped) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"C:\\nowhere\\a\\b.txt", "/nowhere/a/b.txt"},
      {"\\nowhere\\x", "/nowhere/x"},
      {"nowhere\\x\\", "nowhere/x"},
      {"nowhere\\.\\x\\..\\y", "nowhere/y"},
      {"..\\..\\nowhere", "../../nowhere"},
      {"\\..\\nowhere", "/nowhere"},
      {"d:nowhere\\f", "nowhere/f"},
      {"\\", "/"},
  };
  for (const row& r : rows) EXPECT_EQ(host_path_from_windows(r.in), r.out) << r.in;
}

TEST_F(HostPath, MissingComponentsMatchIgnoringCase) {
  std::string windows = windows_path_from_host(root_);
  EXPECT_EQ(host_path_from_windows(windows + "\\data\\PACKS\\city.PCK"), root_ + "/Data/Packs/City.pck");
  // A file to be made keeps its name; the folders still match.
  EXPECT_EQ(host_path_from_windows(windows + "\\DATA\\packs\\New.pck"), root_ + "/Data/Packs/New.pck");
  // Below a missing folder nothing is matched.
  EXPECT_EQ(host_path_from_windows(windows + "\\gone\\packs"), root_ + "/gone/packs");
  // Exact names win over other cases.
  fs::create_directories(root_ + "/data");
  // Both "Data" and "data" exist now; the exact check runs before the folder scan, so the listing
  // order cannot matter.
  EXPECT_EQ(host_path_from_windows(windows + "\\data"), root_ + "/data");
}

TEST_F(HostPath, RelativePathsMatchInTheCurrentFolder) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(host_path_from_windows("DATA\\packs\\CITY.pck"), "Data/Packs/City.pck");
  // No "x" exists in Data, which shows that ".." is resolved from the text without consulting the
  // disk.
  EXPECT_EQ(host_path_absolute("Data/x/../Packs"), root_ + "/Data/Packs");
  // The current folder belongs to the whole process, so it is restored before TearDown removes
  // root_.
  ASSERT_EQ(chdir(saved), 0);
}

TEST_F(HostPath, OutwardPathsAreWindowsShaped) {
  EXPECT_EQ(windows_path_from_host("/home/u/g/x"), "\\home\\u\\g\\x");
  EXPECT_EQ(windows_path_from_host("a/b"), "a\\b");
  // And they come back unchanged.
  EXPECT_EQ(host_path_from_windows(windows_path_from_host(root_ + "/Data")), root_ + "/Data");
}

}  // namespace
