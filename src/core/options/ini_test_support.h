// Shared by the ini tests: a temporary folder presented to the engine as the
// host root, files written into it, and the tests' options reset around each
// test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/host_path.h"
#include "core/debug/host_file.h"
#include "core/strings/mstring.h"

namespace ini_test {

class host_folder_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvade_ini_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    saved_root = host_root_path;
    host_root_path = (platform::windows_path_from_host(folder) + "\\").c_str();
    reset_options();
  }
  void TearDown() override {
    host_root_path = saved_root;
    std::filesystem::remove_all(folder);
    reset_options();
  }
  // Puts the options the test reads back to their defaults.
  virtual void reset_options() = 0;

  // Writes `text` as the file `name` (folders made as needed) of the folder.
  void write(const std::string& name, const std::string& text) {
    std::filesystem::path path = std::filesystem::path(folder) / name;
    std::filesystem::create_directories(path.parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
  std::string folder;
  mString saved_root;
};

}  // namespace ini_test
