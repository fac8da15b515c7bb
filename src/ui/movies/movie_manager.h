#pragma once
// The movie player, one for the process: the app creates it at start-up and
// deletes it with its managers; every user tests the pointer. The game flow
// plays full-screen movies ("movies\\<name>.bik" under the data folder) and
// steps them each frame; a preview movie plays inside a rectangle of the
// pause menu. The codec decodes straight into staging textures of ours
// (two frame buffers at most); each drawn frame copies the Y, Cr and Cb
// planes into the display textures.

#include <cstdint>

#include "bink/bink.h"
#include "core/base/service_table.h"
#include "core/strings/mstring.h"

struct nglTexture;

enum movie_skip_mode : int32_t {
  MOVIE_SKIP_NONE = 0,
  MOVIE_SKIP_CONFIRM = 1,
  MOVIE_SKIP_CONFIRM_OR_CANCEL = 2,
};

class movie_manager {
 public:
  enum : uint32_t {
    state_idle = 0,  // nothing played yet
    state_playing = 1,
    state_finished = 2,  // stopped, or ended by itself
    state_stopped = 3,   // skipped by the player or cut short by a quit request
    state_failed = 4,    // the movie could not be opened
  };

  movie_manager();
  virtual ~movie_manager();

  // Starts a movie full screen (music muted, presented on each retrace) or
  // as a preview; the state is 1 then, or 4 when it could not be opened.
  void play(const char* name, bool full_screen);
  // Closes an open movie, picks the sound track and opens the named one.
  bool open(const char* name);
  // One frame: skip inputs, the codec's wait, decode, the end.
  void update(float dt);
  // Adds the playing movie's scene to the frame.
  void render();
  // State 2, the movie closed; after a full-screen movie the presentation
  // interval goes back and the music is unmuted (again on every stop).
  void stop();
  // Two black frames, then stop.
  void finish();
  // Around a device reset: the textures go, and come back registered anew.
  void release_frame_textures();
  bool restore_frame_buffers();

  // The frame buffer the last decode went to (always below 2).
  uint32_t current_buffer() const { return buffers.FrameNum; }
  bool buffer_has_picture(uint32_t i) const { return i < BINKMAXFRAMEBUFFERS && picture[i]; }
  nglTexture* staging_texture(uint32_t buffer, uint32_t plane) const { return staging[buffer][plane]; }
  nglTexture* display_texture(uint32_t plane) const { return display[plane]; }

  uint32_t state;
  int32_t skip_mode;
  HBINK movie;
  BINKFRAMEBUFFERS buffers;
  mString current;  // the movie opened last

 private:
  static void bind_chroma(void* data);
  bool create_movie_textures();
  void destroy_movie_textures();
  void next_buffer();

  // Planes in the description's order: Y, Cr, Cb, alpha.
  nglTexture* staging[BINKMAXFRAMEBUFFERS][4];
  nglTexture* display[4];
  bool picture[BINKMAXFRAMEBUFFERS];
};

extern movie_manager* g_movie_manager;

// The player's process-wide settings (pages set some of them directly).
struct movie_settings {
  bool full_screen;
  bool letterbox_fit;
  bool loop;
  float dest[4];  // x0, y0, x1, y1 on the 640 x 480 virtual screen
  uint32_t language_track;
  bool credits_active;
  float credits_clock;
  bool sound_system_chosen;
  float previous_input[3];  // confirm, cancel, START at the last update
};
extern movie_settings g_movie_settings;

// The player asks the game whether it has been asked to end through
// ui_game_links (ui/root/ui_game_links.h).
