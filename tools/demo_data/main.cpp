// Writes the data folder the game expects today, so a headless run needs no
// files of the user's:
//
//   ruvade_demo_data <folder>
//
// "game_shared.ini" (the shared settings), an empty "DEBUG" folder (where a
// developer's "HOST.INI" would go) and "twl.ini", the porting library's
// settings and texts for the run. Later data (the table of contents, packs)
// joins here as the engine learns to read it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "twl/twl_control.h"

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = fclose(file) == 0 && ok;
  return ok;
}

const char* const game_shared_ini =
    "; Settings shared by every run of the game.\n"
    "[MissionManager]\n"
    "STARTING_ACT = 2\n"
    "\n"
    "[Audio]\n"
    "VOLUME_MASTER = 100\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ruvade_demo_data <folder>\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder / "DEBUG", error);
  if (error) {
    fprintf(stderr, "ruvade_demo_data: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  if (!write_text(folder / "game_shared.ini", game_shared_ini)) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "game_shared.ini").c_str());
    return 1;
  }

  // A windowed 800 x 600 mode with no pending change, so the run asks the
  // user nothing.
  twl_control_reset();
  twl_control_set_title("Ruvade");
  twl_control_set_language("en");
  twl_control_set_number("Windowed", 1.0f);
  twl_control_set_number("VideoW", 800.0f);
  twl_control_set_number("VideoH", 600.0f);
  twl_control_set_number("VideoDesiredW", 0.0f);
  twl_control_set_number("VideoDesiredH", 0.0f);
  twl_control_set_string("GameVideoModeChanged", "The video mode has changed. Keep the new mode?");
  std::filesystem::path twl_ini = folder / "twl.ini";
  if (!twl_control_save(twl_ini.string())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", twl_ini.c_str());
    return 1;
  }
  printf("demo data written to %s\n", folder.c_str());
  return 0;
}
