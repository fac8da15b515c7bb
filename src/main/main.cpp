// The headless runner: presents a data folder as the game's executable
// folder and runs the Windows entry with a game command line.
//
//   ruvade --data <folder> [--frames N] [game command line words...]
//
// Every debug text goes to stderr and to "ruvade.log" in the data folder.
// With --frames the window is closed after N passes of the message loop.
// At the end a one-line frame summary is printed to stdout.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "app/app.h"
#include "core/debug/debug.h"
#include "core/debug/platform_hooks.h"
#include "shell/shell.h"
#include "twl/twl_control.h"
#include "win32/kernel_control.h"
#include "win32/user_control.h"
#include "win32/windows.h"

namespace {

std::mutex log_mutex;
FILE* log_file = nullptr;

// Debug texts come from any thread; each arrives whole on both outputs.
void write_debug_text(const char* text) {
  std::lock_guard<std::mutex> lock(log_mutex);
  size_t length = strlen(text);
  bool ends_line = length > 0 && text[length - 1] == '\n';
  fputs(text, stderr);
  if (!ends_line) fputc('\n', stderr);
  if (log_file != nullptr) {
    fputs(text, log_file);
    if (!ends_line) fputc('\n', log_file);
    fflush(log_file);
  }
}

void usage() {
  fprintf(stderr, "usage: ruvade --data <folder> [--frames N] [game command line words...]\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_folder;
  long frames = 0;
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--data" && i + 1 < argc) {
      data_folder = argv[++i];
    } else if (word == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      frames = strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || frames <= 0) {
        fprintf(stderr, "ruvade: --frames needs a positive number\n");
        return 2;
      }
    } else {
      if (!command_line.empty()) command_line += ' ';
      command_line += word;
    }
  }
  if (data_folder.empty()) {
    usage();
    return 2;
  }
  // The entry makes the executable's folder the current folder and then
  // resolves names against it, so a relative folder would be taken twice.
  data_folder = std::filesystem::absolute(data_folder).lexically_normal().string();
  while (data_folder.size() > 1 && data_folder.back() == '/') data_folder.pop_back();

  std::string log_path = data_folder + "/ruvade.log";
  log_file = fopen(log_path.c_str(), "w");
  if (log_file == nullptr) fprintf(stderr, "ruvade: cannot write %s\n", log_path.c_str());

  // The data folder stands where the game expects its executable; the
  // porting library reads its settings from there too.
  platform::kernel_control::set_module_path(data_folder + "/ruvade.exe");
  twl_control_use_file(data_folder + "/twl.ini");

  // Before start-up installs the hooks, texts go straight out; start-up
  // copies the default table, which carries the same output.
  platform_default_hooks.message_output = write_debug_text;
  platform_hooks.message_output = write_debug_text;
  debug_printf("ruvade: data folder %s", data_folder.c_str());

  // Nobody reads the call log in a run; keep it small however long it goes.
  platform::call_log_set_capacity(10000);
  platform::game_clock_set_main_thread();
  if (frames > 0) user_control_set_frame_limit(static_cast<uint32_t>(frames));

  std::string arguments = command_line;
  int exit_code = WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);

  printf("frames ticked %u, frames rendered %u, simulated seconds %.3f, exit code %d\n", app_stats.ticks,
         app_stats.renders, app_stats.simulated_seconds, exit_code);
  fflush(stdout);
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (log_file != nullptr) fclose(log_file);
    log_file = nullptr;
  }
  return exit_code;
}
