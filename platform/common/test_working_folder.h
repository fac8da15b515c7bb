// For tests that write files by relative name: a fresh folder under /tmp
// that is the current folder while the object lives, removed after.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace platform {

class test_working_folder {
 public:
  explicit test_working_folder(const char* prefix = "ruvade") : previous_(std::filesystem::current_path()) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~test_working_folder() {
    std::filesystem::current_path(previous_);
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  test_working_folder(const test_working_folder&) = delete;
  test_working_folder& operator=(const test_working_folder&) = delete;

  // Empty when the folder could not be made (the test should fail then).
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace platform
