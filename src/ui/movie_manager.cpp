/*
 * Tracks a movie's state without decoding it: open looks for the file on the host, frame moves on
 * from playing and close returns to idle.
 */
#include "ui/movie_manager.h"

#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/host_file.h"
#include "render/ngl/frame/ngl_record.h"

movie_manager* g_movie_manager = nullptr;

movie_manager::movie_manager() : state(state_idle), exclusive(false) {
  platform::call_log_record("engine", "movie_manager::movie_manager");
}
movie_manager::~movie_manager() { platform::call_log_record("engine", "movie_manager::~movie_manager"); }

void movie_manager::open(const char* name, int flag) {
  stub_call("movie_manager::open", std::string(name));
  current = name;
  mString path(0, "movies\\%s.bik", name);
  // A missing file leaves state_failed, while current already holds the new name.
  state = host_file_exists(path.c_str()) ? state_playing : state_failed;
}

void movie_manager::frame(float dt) {
  frame_trace("movie_manager::frame", dt);
  // A failed, finished or idle movie stays as it is until the next open or close.
  if (state == state_playing) state = state_finished;
}

void movie_manager::close() {
  stub_call("movie_manager::close");
  state = state_idle;
}

void movie_manager::draw_frame() { ngl_record_call("movie_manager::draw_frame"); }
