// The headless runner: presents a data folder as the game's executable
// folder and runs the Windows entry with a game command line.
//
//   ruvade --data <folder> [--frames N] [--step S] [--walk X:Z,X:Z,...]
//          [--workers W] [--pause-at F] [--checksum-log FILE] [--frame-times]
//          [--job-times] [--alternate-workers A,B] [--seams] [--continue]
//          [game command line words...]
//
// --help (anywhere on the line) lists every option and exits 0. The runner
// reads the whole line before anything starts and refuses, with one line on
// stderr and exit code 2, an unknown option, an option without its value or
// with one out of range, a word the game's own command line would not read
// (only "pack"/"repack" words and well-formed -f, -i and -s options go on to
// it), a --data folder that does not exist (nothing is created) and one whose
// path the game's MAX_PATH buffer would cut. Pack mode runs as the game
// would and says so. Ctrl-C ends the run at the end of its frame, as --frames
// does, with the summary, and exit code 130; a second Ctrl-C ends it at once.
// With --pause-at the pause control is pressed on the keyboard on rendered
// world frame F of play, and the pause menu stays open to the end.
// Every debug text goes to stderr and to "ruvade.log" in the data folder.
// With --frames the window is closed after N passes of the message loop.
// The game clock is driven: each frame moves it on by S seconds (1/60 unless
// --step says otherwise), so a run of N frames is N × S seconds of game time
// however fast the machine is, and runs repeat exactly: with --workers 0
// the job queue starts no worker threads and every job runs on the main
// thread in the order queued, and a run with workers gives that run's
// results. Time-outs that a person would wait for (the video-mode
// confirmation) stay in real time.
// At the end a summary goes to stdout: the game-flow states in the order they
// ran with the frame each began, the world frames, the frames ticked and
// rendered, the simulated seconds and the exit code, after a line that
// counts the districts bound and unbound (the session's end unbinds those
// still loaded), the entity draws the visibility pass asked for, the mesh
// sections the renderer drew through their effects, what the post-process
// chain did (frames through it, its passes, colour copies without it), what
// the actors' logic systems did (how many, their state changes, how far root
// motion moved their actors), what the pooled peds did (how many came into
// play, how many wander at the end, how far they walked, how often one came
// back, the most impostors in the crowd), one with the frames
// the device presented and its calls per frame, and the state checksum
// folded over every world frame ("state checksum: 0x... over N world
// frames"), which tells apart two runs that took different paths, and what
// the game could not load of what it needs to start ("start-up: no
// failure", or the count and the first; any makes the exit code 1); with
// --checksum-log its value after each world frame goes to FILE, one line a
// frame, to find the frame two runs part on. --frame-times adds two last
// lines: the real time the world frame and its parts took, and the whole
// frame; then each of the frame's numbered steps by its own step timers
// (app/demo/reports/engine/frame_time_report.h): the machine's figures, so runs
// that are compared leave it off. --job-times is --frame-times with a third
// line, the world thread's time in job callbacks (every job's, with no
// workers) by job type; the callbacks' timing costs a little of the frame.
// --alternate-workers A,B starts max(A, B) workers and lets A of them take
// jobs in the even world frames, B in the odd ones (0: the world thread runs
// every job), and all of them between world frames (the render), so two
// counts of the world frame are compared within one run, under the same
// load from the machine's other tenants; with --frame-times each half gets
// its own lines in place of the run's, each begun "alternate workers N: ".
// The state checksum does not depend on the count, so such a run gives a
// plain run's.
// --seams ends the run once the world has loaded (the end of the first
// world frame; or when the frames end, if sooner) and prints, after the
// summary, each service-table member play left at its default ("open
// <library> <table>.<member>"), each declared default ("declared <library>
// <table>.<member>: <reason>") and their counts ("seams: N open, M
// declared"); every summary has the count line. --seams-members does the
// same and adds "seams members: N" and a line "member <library>
// <table>.<member> installed|default|declared" for every member.
// Every 60 rendered world frames a line tells what the city's visibility did
// in that frame ("city view: frame N, visible regions ..., occluder quads
// ..., legos drawn ..., entities culled ...").
// Every 30 world frames with a placed hero a line check runs down from the
// hero through the line-check queue, and its result is printed ("hero
// ground probe: hit static leaf at y=0.00").
// Once the hero is placed the demo's twenty crates drop, and the frame they
// have all come to rest a line says so ("demo crates: 20 dropped, 20 at rest
// after N world frames").
// With --walk the hero, once placed, walks from point to point (x and z of
// each) on his own legs: the pad's left stick is pushed toward the next
// point as the camera sees it (app/demo/drives/demo_walk.h). --place-walk
// places him along the points instead, 10 m above the street at 100 units a
// second, for runs that test the world streaming round a moving point.
// Either way each district that loads or unloads is printed as it happens
// ("district loaded: NAME"). --walk-after S holds the walk back for S
// seconds of world time after the hero is placed.
// A data folder with a "pad_script.txt" has pad 0 plugged in from the start
// and plays the script on it, one frame per frame of the hero's controller;
// the summary then tells what the controller saw ("player controller: N
// frames, X pressed as JUMP on frame a, ..., average speed s").
// A data folder with a "capacity_scene.txt" (tools/capacity_data) keeps the
// pools it names full once the hero is placed (app/demo/drives/capacity_scene.h);
// every run's summary gives each fixed pool's high-water mark and limit
// ("pool particles: at most N of 3072 (...)").
// All of these watch the game from the frame's observer points, installed
// here before the entry runs (app/demo/demo_observers.h), never from inside
// its steps; the summary is printed from what they saw.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "core/base/process_flags.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "app/app.h"
#include "app/demo/reports/city/city_view_report.h"
#include "app/demo/drives/capacity_scene.h"
#include "app/demo/drives/demo_crate_drop.h"
#include "app/demo/demo_observers.h"
#include "app/demo/drives/demo_pad_script.h"
#include "app/demo/drives/demo_pause.h"
#include "app/demo/demo_summary.h"
#include "app/demo/reports/engine/frame_time_report.h"
#include "app/demo/reports/engine/run_checksum.h"
#include "app/demo/drives/demo_front_end.h"
#include "app/demo/drives/demo_walk.h"
#include "app/demo/drives/hero_ground_probe.h"
#include "app/city_links/district_streaming_link.h"
#include "app/game/game.h"
#include "app/game/start_up_failures.h"
#include "app/seams/seam_report.h"
#include "core/base/service_table.h"
#include "app/world_frame/frame_observers.h"
#include "core/debug/debug.h"
#include "core/debug/platform_hooks.h"
#include "core/jobs/job_queue.h"
#include "shell/command_line.h"
#include "shell/shell.h"
#include "twl/twl_control.h"
#include "win32/kernel/kernel_control.h"
#include "win32/user/user_control.h"
#include "win32/windows.h"
#include "xinput/xinput_control.h"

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

// Every option the runner reads, with its value's name and one line of
// help; --help prints them in this order.
struct runner_option {
  const char* name;
  const char* value;  // null: the option takes none
  const char* help;
};
constexpr runner_option runner_options[] = {
    {"--data", "<folder>", "the data folder, presented as the game's own (required; it must exist)"},
    {"--frames", "<N>", "close the window after N passes of the message loop (1 to 2147483647)"},
    {"--step", "<seconds>", "game time each frame moves the clock on (0.0001 to 1; default 1/60)"},
    {"--walk", "<X:Z,X:Z,...>", "once placed, the hero runs through these points on his own legs (the pad's stick)"},
    {"--place-walk", "<X:Z,X:Z,...>", "once placed, the hero is placed along these points at 100 units a second"},
    {"--walk-after", "<seconds>", "hold the walk back this long after the hero is placed (0 or more)"},
    {"--workers", "<0-3>", "the job queue's worker threads (default: one a processor, at most 3); 0 runs every job on the main thread"},
    {"--pause-at", "<F>", "press pause on rendered world frame F of play (1 or more)"},
    {"--checksum-log", "<file>", "write the state checksum after each world frame to the file"},
    {"--frame-times", nullptr, "add the real time of the world frame and its steps to the summary"},
    {"--job-times", nullptr, "--frame-times and the world thread's time in job callbacks by type"},
    {"--alternate-workers", "<A,B>", "A workers in even world frames and B in odd ones (0 to 3 each)"},
    {"--seams", nullptr, "end once the world has loaded and list the service-table members at their defaults"},
    {"--seams-members", nullptr, "--seams and every service-table member with its state"},
    {"--continue", nullptr, "take the main menu's continue (load the autosave) in place of new game"},
    {"--help", nullptr, "print this list and exit"},
};

void print_help(FILE* out) {
  fprintf(out, "usage: ruvade --data <folder> [options] [game words]\n");
  for (const runner_option& o : runner_options) {
    char left[48];
    snprintf(left, sizeof left, "%s%s%s", o.name, o.value != nullptr ? " " : "", o.value != nullptr ? o.value : "");
    fprintf(out, "  %-30s %s\n", left, o.help);
  }
  fprintf(out, "game words, passed on to the game:\n");
  fprintf(out, "  %-30s %s\n", "pack..., repack...", "pack mode: the services start without the renderer, no frame runs");
  fprintf(out, "  %-30s %s\n", "-f<KEY>=0|1", "set a boolean development option");
  fprintf(out, "  %-30s %s\n", "-i<KEY>=<number>", "set an integer development option");
  fprintf(out, "  %-30s %s\n", "-s<KEY>=<text>", "set a string development option (# stands for a space)");
  fprintf(out, "Ctrl-C ends the run at the end of the frame, with its summary (exit code 130).\n");
}

const runner_option* find_option(const char* word) {
  for (const runner_option& o : runner_options)
    if (strcmp(o.name, word) == 0) return &o;
  return nullptr;
}

// One line on stderr and the exit code of a command line refused.
int refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("ruvade: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  return 2;
}

// A whole decimal number from low to high, else false.
bool parse_count(const char* text, long long low, long long high, long long* out) {
  if (text[0] == '\0' || isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

// "X:Z,X:Z,...": at least two points of two numbers each.
bool parse_walk(const char* text, std::vector<vector3d>& out) {
  out.clear();
  const char* p = text;
  while (*p != '\0') {
    char* end = nullptr;
    float x = strtof(p, &end);
    if (end == p || *end != ':') return false;
    p = end + 1;
    float z = strtof(p, &end);
    if (end == p || (*end != ',' && *end != '\0') || !std::isfinite(x) || !std::isfinite(z)) return false;
    out.push_back(vector3d(x, 10.0f, z));
    p = *end == ',' ? end + 1 : end;
  }
  return out.size() >= 2;
}

// "A,B": two worker counts from 0 to 3.
bool parse_worker_pair(const char* text, int32_t (&out)[2]) {
  for (int i = 0; i < 2; ++i) {
    if (text[0] < '0' || text[0] > '3') return false;
    out[i] = text[0] - '0';
    text += 1;
    if (*text != (i == 0 ? ',' : '\0')) return false;
    text += i == 0 ? 1 : 0;
  }
  return true;
}

// --alternate-workers: the counts of the even and the odd world frames, set
// as each world frame begins (ahead of the frame times' marks), with the
// frame times' half to match.
int32_t alternate_workers[2] = {0, 0};
uint32_t alternate_frames = 0;
void alternate_at_begin(world*, float) {
  const uint32_t half = alternate_frames++ % 2;
  jq_set_active_workers(alternate_workers[half]);
  frame_time_report_use_half(half);
}
// Every worker is let in again as each world frame ends, for the render and
// the shut-down: with none let in, a queued job runs only when the world
// thread waits for its own type, and a wait for one type cannot reach past
// a job of another queued ahead of it, which a frame's end may leave.
void alternate_at_end(world*, float) { jq_set_active_workers(jq_all_workers); }

constexpr float walk_speed = 100.0f;

// How often the city's visibility is reported while the world renders.
constexpr uint32_t city_view_report_frames = 60;
constexpr uint32_t hero_ground_probe_frames = 30;

// The longest step a frame may take: the game caps a frame's time at 0.05 s
// (0.5 s in a cut scene) anyway, and a longer step only hides a mistake on
// the command line. The shortest is 1,000 ticks of the game clock: below a
// tick a frame would not move the clock at all, and the game would stand.
constexpr double longest_step = 1.0;
constexpr double shortest_step = 0.0001;
// The game counts frames in 32 bits; the frame limit stays within a signed
// count so that no count wraps.
constexpr long max_frames = 2147483647L;

// The pad script of the data folder, when it has one: pad 0 is plugged in
// from the start and plays it.
// A steering walk's stick goes over the script's own, whichever of the two
// changed last.
pad_script_frame last_pad_frame = {};
void apply_pad_frame(const pad_script_frame& f) {
  last_pad_frame = f;
  xinput_control_set_gamepad(0, pad_script_gamepad(demo_walk_steered(f)));
}
void refresh_pad_frame() { apply_pad_frame(last_pad_frame); }

// Once the seams are taken a --seams run has what it came for.
void close_after_seams() { user_control_close(); }

void load_pad_script(const std::string& data_folder) {
  if (demo_pad_script_load(data_folder + "/pad_script.txt", &apply_pad_frame)) xinput_control_set_connected(0, true);
}

// Ctrl-C: the signal is kept from every thread of the game (blocked before
// any starts) and taken by one watcher, which asks the window to close as
// --frames does, so the frame under way ends, the game shuts down and the
// summary is printed. A second Ctrl-C ends the process at once.
std::atomic<bool> interrupted{false};
std::atomic<bool> run_over{false};

void watch_interrupts(sigset_t signals) {
  const timespec period = {0, 20 * 1000 * 1000};
  while (!run_over.load()) {
    if (sigtimedwait(&signals, nullptr, &period) != SIGINT) continue;
    if (interrupted.exchange(true)) _exit(130);
    // Before the window exists there is nothing to close: ask again.
    while (!run_over.load() && !user_control_close()) nanosleep(&period, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_folder;
  long frames = 0;
  double step = 1.0 / 60.0;
  std::string command_line;
  std::string checksum_log;
  bool frame_times = false;
  bool job_times = false;
  bool seams = false;
  bool seams_members = false;  // --seams-members
  bool continue_game = false;
  float walk_after = 0.0f;  // --walk-after
  bool walking = false;     // --walk (not --place-walk)
  bool alternate = false;
  // --help wins wherever it stands, even among words that are refused.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      print_help(stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    const runner_option* option = find_option(argv[i]);
    if (option == nullptr) {
      // What the runner does not read goes to the game, but only a word the
      // game reads: any other it would pass over without a word, and a
      // mistyped option would run with no limit.
      if (word.rfind("--", 0) == 0) return refuse("unknown option %s (ruvade --help lists them)", argv[i]);
      if (!command_line_word_recognised(argv[i]))
        return refuse("%s is neither an option nor a game word (ruvade --help lists both)", argv[i]);
      if (!command_line.empty()) command_line += ' ';
      command_line += word;
      continue;
    }
    const char* value = nullptr;
    if (option->value != nullptr) {
      // Every option with a value needs one, and none begins as an option
      // does: "--checksum-log --frames 60" lost its file name.
      if (i + 1 >= argc || strncmp(argv[i + 1], "--", 2) == 0)
        return refuse("%s needs a value: %s %s", option->name, option->name, option->value);
      value = argv[++i];
    }
    long long number = 0;
    if (word == "--data") {
      data_folder = value;
    } else if (word == "--frames") {
      if (!parse_count(value, 1, max_frames, &number))
        return refuse("--frames needs a whole number from 1 to %ld, not %s", max_frames, value);
      frames = static_cast<long>(number);
    } else if (word == "--step") {
      char* end = nullptr;
      step = strtod(value, &end);
      if (end == value || *end != '\0' || !(step >= shortest_step) || step > longest_step)
        return refuse("--step needs a number of seconds from %g to %g, not %s", shortest_step, longest_step, value);
    } else if (word == "--workers") {
      // The job queue's worker threads; 0 runs every job on the main thread
      // in the order queued, so a run at a fixed step repeats exactly.
      if (!parse_count(value, 0, 3, &number)) return refuse("--workers needs a number from 0 to 3, not %s", value);
      app_worker_limit = static_cast<int32_t>(number);
    } else if (word == "--pause-at") {
      if (!parse_count(value, 1, max_frames, &number))
        return refuse("--pause-at needs a positive frame number up to %ld, not %s", max_frames, value);
      demo_pause_drive_set(static_cast<uint32_t>(number));
    } else if (word == "--alternate-workers") {
      if (!parse_worker_pair(value, alternate_workers))
        return refuse("--alternate-workers needs two worker counts from 0 to 3, as A,B, not %s", value);
      alternate = true;
    } else if (word == "--frame-times") {
      frame_times = true;
    } else if (word == "--job-times") {
      frame_times = job_times = true;
    } else if (word == "--seams") {
      seams = true;
    } else if (word == "--seams-members") {
      seams = seams_members = true;
    } else if (word == "--continue") {
      // The front end's way in takes the main menu's continue, which loads
      // the autosave's slot, in place of new game.
      continue_game = true;
    } else if (word == "--checksum-log") {
      if (value[0] == '\0') return refuse("--checksum-log needs a file name");
      checksum_log = value;
    } else if (word == "--walk" || word == "--place-walk") {
      std::vector<vector3d> points;
      if (!parse_walk(value, points))
        return refuse("%s needs two or more points X:Z separated by commas, not %s", word.c_str(), value);
      walking = word == "--walk";
      demo_walk_set(points, walking ? demo_walk_mode::steer : demo_walk_mode::place, walk_speed);
      demo_walk_set_wait(walk_after);
      district_streaming_print_changes(true);
    } else if (word == "--walk-after") {
      char* end = nullptr;
      walk_after = strtof(value, &end);
      if (end == value || *end != '\0' || !std::isfinite(walk_after) || walk_after < 0.0f)
        return refuse("--walk-after needs a number of seconds, 0 or more, not %s", value);
      demo_walk_set_wait(walk_after);
    }
  }
  // The game's own buffer takes the line whole or cuts it.
  if (command_line.size() >= static_cast<size_t>(command_line_buffer_size))
    return refuse("the game words come to %zu characters; the game reads at most %d", command_line.size(),
                  command_line_buffer_size - 1);
  if (data_folder.empty()) return refuse("--data <folder> is required (ruvade --help lists the options)");
  // The entry makes the executable's folder the current folder and then
  // resolves names against it, so a relative folder would be taken twice.
  data_folder = std::filesystem::absolute(data_folder).lexically_normal().string();
  while (data_folder.size() > 1 && data_folder.back() == '/') data_folder.pop_back();
  // The game reads its folder from the executable's path in a buffer of
  // MAX_PATH characters: a longer path would be cut at its last whole
  // folder, and the game would play that folder's data.
  const std::string module_path = data_folder + "/ruvade.exe";
  if (module_path.size() >= static_cast<size_t>(MAX_PATH))
    return refuse("--data path is %zu characters; with \"/ruvade.exe\" the game's path buffer holds at most %zu",
                  data_folder.size(), static_cast<size_t>(MAX_PATH) - 1 - (module_path.size() - data_folder.size()));
  // The run writes its log and the game its settings there; a folder made
  // for a mistyped name would hide the mistake.
  std::error_code folder_error;
  if (!std::filesystem::is_directory(data_folder, folder_error))
    return refuse("--data folder %s does not exist or is not a folder", data_folder.c_str());

  std::string log_path = data_folder + "/ruvade.log";
  log_file = fopen(log_path.c_str(), "w");
  if (log_file == nullptr) fprintf(stderr, "ruvade: cannot write %s\n", log_path.c_str());

  // The data folder stands where the game expects its executable; the
  // porting library reads its settings from there too.
  platform::kernel_control::set_module_path(module_path);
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
  platform::game_clock_set_driven(true, 0);
  platform::game_clock_set_real_sleeps(true);
  set_fixed_frame_step(step);
  city_view_report_set_period(city_view_report_frames);
  hero_ground_probe_set_period(hero_ground_probe_frames);
  demo_crate_drop_enable(true);
  load_pad_script(data_folder);
  // The walk steers through the pad, which is plugged in for it with or
  // without a script.
  demo_walk_set_pad_refresh(walking ? &refresh_pad_frame : nullptr);
  if (walking) {
    xinput_control_set_connected(0, true);
    refresh_pad_frame();
  }
  // A capacity scene's folder asks for the fills its data cannot make yet.
  if (capacity_scene_load(data_folder + "/capacity_scene.txt")) debug_printf("ruvade: capacity scene");
  if (!checksum_log.empty() && !run_checksum_log_open(checksum_log.c_str()))
    fprintf(stderr, "ruvade: cannot write %s\n", checksum_log.c_str());
  if (frame_times) frame_time_report_install_first();
  demo_observers_install();
  // The game's tables each have one installer, or are listed as still
  // assembled from several files: any other install over a table already
  // installed is refused and told.
  service_table_entry::refuse_second_installer(true);
  seam_report_watch(seams ? &close_after_seams : nullptr);
  if (alternate) {
    // The queue starts the larger count; each frame lets in its own.
    app_worker_limit = std::max(alternate_workers[0], alternate_workers[1]);
    // Armed before the workers start, so that no look of theirs escapes a fall.
    jq_set_active_workers(jq_all_workers);
    frame_observer_add(frame_point_world_frame_begin, alternate_at_begin);
    frame_observer_add(frame_point_world_frame_end, alternate_at_end);
  }
  if (frame_times) frame_time_report_install_last();
  jq_callback_times_enable(job_times);
  // The run passes the front end by pressing start: the start screen, then
  // the main menu's "new game".
  demo_front_end_drive_enable(true);
  demo_front_end_drive_continue(continue_game);

  sigset_t interrupt_signals;
  sigemptyset(&interrupt_signals);
  sigaddset(&interrupt_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt_signals, nullptr);
  std::thread interrupt_watcher(watch_interrupts, interrupt_signals);

  std::string arguments = command_line;
  int exit_code = WinMain(GetModuleHandleA(nullptr), nullptr, arguments.data(), SW_SHOWNORMAL);
  // The entry's own failures come back as its result; a game that could not
  // load what it needs says so through its exit code.
  if (exit_code == 0) exit_code = start_up_exit_code();
  if (interrupted.load()) exit_code = 130;
  if (pack_mode) {
    // Pack mode brings the services up without the renderer and runs no
    // frame; its work step builds nothing in this program.
    printf("ruvade: pack mode (a game word began \"pack\" or \"repack\"): the game started without its "
           "renderer, ran no frame, built no pack and shut down\n");
  }
  if (interrupted.load()) printf("ruvade: interrupted (Ctrl-C): the run ended at the end of its frame\n");

  demo_summary_print(step, exit_code);
  if (seams) {
    if (const seam_report* report = seam_report_taken()) {
      seam_report_print(*report, stdout);
      if (seams_members) seam_report_print_members(*report, stdout);
    } else {
      // The world never loaded: every table as the run left it, with its
      // count, which the summary could not give.
      const seam_report now = seam_report_take();
      seam_report_print(now, stdout);
      char line[128];
      seam_report_count_line(now, line, sizeof line);
      printf("%s (as the run left them)\n", line);
      if (seams_members) seam_report_print_members(now, stdout);
    }
    fflush(stdout);
  }
  if (!run_checksum_log_close()) fprintf(stderr, "ruvade: cannot write %s\n", checksum_log.c_str());
  capacity_scene_clear();
  if (frame_times) {
    char line[512];
    char steps[2048];
    char jobs[2048];
    // An alternating run's lines are its halves', each under its count.
    const uint32_t tallies = alternate ? frame_time_report_halves : 1;
    for (uint32_t half = 0; half < tallies; ++half) {
      char prefix[32] = "";
      if (alternate) {
        frame_time_report_use_half(half);
        snprintf(prefix, sizeof prefix, "alternate workers %d: ", static_cast<int>(alternate_workers[half]));
      }
      frame_time_report_line(line, sizeof line);
      printf("%s%s\n", prefix, line);
      frame_time_report_step_line(steps, sizeof steps);
      printf("%s%s\n", prefix, steps);
      if (job_times) {
        frame_time_report_job_line(jobs, sizeof jobs, frame_time_report_job_name);
        printf("%s%s\n", prefix, jobs);
      }
    }
    fflush(stdout);
    frame_time_report_remove();
  }
  jq_callback_times_enable(false);
  if (alternate) {
    frame_observer_remove(alternate_at_begin);
    frame_observer_remove(alternate_at_end);
  }
  demo_front_end_drive_enable(false);
  demo_observers_remove();
  seam_report_unwatch();
  run_over.store(true);
  interrupt_watcher.join();
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (log_file != nullptr) fclose(log_file);
    log_file = nullptr;
  }
  return exit_code;
}
