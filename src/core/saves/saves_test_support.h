// Shared by the save tests: a temporary user folder that `TWL` hands out as
// the save folder, and a scoped time zone.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/host_path.h"
#include "twl/twl_control.h"
#include "win32/kernel/kernel_control.h"

// Sets TZ for the life of the guard (the C library reads it on tzset).
class time_zone_scope {
 public:
  explicit time_zone_scope(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~time_zone_scope() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  time_zone_scope(const time_zone_scope&) = delete;
  time_zone_scope& operator=(const time_zone_scope&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

class user_folder_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvade_saves_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    twl_control_reset();
    twl_control_set_user_folder(folder);
  }
  void TearDown() override {
    platform::kernel_control::clear_file_faults();
    twl_control_reset();
    std::filesystem::remove_all(folder);
  }
  std::string host(const std::string& name) const { return folder + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
  // Sets a file's last-write time (seconds since 1970, UTC).
  void set_write_time(const std::string& name, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host(name).c_str(), times, 0), 0);
  }
  std::string folder;
};
