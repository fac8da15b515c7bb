#pragma once
// The movie manager, created by the app and deleted with its managers: it
// opens a movie by name ("movies\\<name>.bik"), plays it frame by frame and
// closes it.
//
// TODO(ui): decoding and drawing the frames with their sound track, the
// exclusive flag and the device resources. Until there is a decoder a movie
// that opens ends at its first frame.

#include <cstdint>

#include "core/strings/mstring.h"

class movie_manager {
 public:
  enum : uint32_t {
    state_idle = 0,
    state_playing = 1,
    state_finished = 2,
    state_stopped = 3,
    state_failed = 4,  // the movie could not be opened
  };

  movie_manager();
  ~movie_manager();

  // Opens the movie of that name; the state tells how it went.
  void open(const char* name, int flag);
  void frame(float dt);
  void close();
  // Draws the movie's current frame into the current scene.
  // TODO(ui): the decoded frame.
  void draw_frame();

  uint32_t state;
  // While set, a playing movie is all the frame shows.
  bool exclusive;
  mString current;  // the movie opened last
};

extern movie_manager* g_movie_manager;
