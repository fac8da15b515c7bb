// The settings store behind `TWL`: what the text file holds, and where it is.
// Internal to platform/twl.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::twl {

struct store {
  std::mutex lock;
  bool loaded = false;
  std::string path;        // the file; empty = memory only
  bool keep_in_memory = false;

  std::string title = "Ruvade";
  std::string language = "en";
  int init_result = 13;
  std::string user_folder;  // host path; empty = the default folder

  // Keyed by the lower-case name; the value keeps the name as first written.
  std::map<std::string, std::pair<std::string, float>> numbers;
  std::map<std::string, std::pair<std::string, std::u16string>> strings;

  int forced_init_result = 0;
  bool terminate_exits = true;
  std::vector<int> error_messages;
  std::vector<std::string> launched_modules;
  std::vector<int> terminations;
};

// Never destroyed. The first use finds and reads the file.
store& the_store();
// Lock held for both.
void ensure_loaded(store& s);
void reset_settings(store& s);
// Reads `s.path` into the settings (after reset_settings). Lock held.
void load_file(store& s);
// Writes the settings to `path` through a temporary file. Lock held.
bool save_file(const store& s, const std::string& path);

std::string lower_ascii(const std::string& text);
std::u16string utf8_to_utf16(const std::string& text);

}  // namespace platform::twl
