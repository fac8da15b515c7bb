/*
 * Plays Bink movies through textures that the engine owns. play sets the shared settings and calls
 * open, which opens the file and has restore_frame_buffers create the textures and register their
 * memory with the decoder. Each update reads the skip buttons and decodes into the next
 * system-memory buffer; render then copies the current buffer to the display textures and draws
 * them as one quad, with the credits roll on top when it is active. stop closes the movie and
 * frees the textures, and finish does so after presenting black.
 */
#include "ui/movies/movie_manager.h"

#include <cstring>
#include <string>

#include "audio/game_sound_objects.h"
#include "common/call_log.h"
#include "core/debug/debug.h"
#include "core/debug/host_file.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "hero/player_interface/controls/player_interface_input.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/ngl.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/packs/resource_system.h"
#include "resources/text/language.h"
#include "ui/front_end_input.h"
#include "ui/movies/credits_roll.h"
#include "ui/root/ui_game_links.h"

movie_manager* g_movie_manager = nullptr;
// Kept outside the manager, so the sound system choice, the full-screen flag and the last button
// values carry over from one movie to the next. The values go by position and must follow the
// order of the struct's fields.
movie_settings g_movie_settings = {false, false, false, {0, 0, 0, 0}, 0, false, 0.0f, false, {0, 0, 0}};

namespace {

constexpr uint32_t music_sound_object = 0x10000004u;
constexpr uint32_t format_a8 = 28;
constexpr uint32_t plane_y = 0, plane_cr = 1, plane_cb = 2, plane_alpha = 3;
// Input slots read for every device together: confirm, cancel, START.
constexpr int input_slots[3] = {1, 3, 11};
constexpr int all_devices = 11;

BINKFRAMEPLANE& plane_of(BINKFRAMEPLANESET& set, uint32_t plane) {
  switch (plane) {
    case plane_cr: return set.cRPlane;
    case plane_cb: return set.cBPlane;
    case plane_alpha: return set.APlane;
    default: return set.YPlane;
  }
}

// "flashback" carries one sound track per language; every other movie
// plays track 0 alone.
uint32_t sound_track_for(const char* name) {
  if (std::strcmp(name, "flashback") != 0) return 0;
  switch (language_index_select()) {
    case LANGUAGE_FRENCH: return 1;
    case LANGUAGE_GERMAN: return 2;
    case LANGUAGE_SPANISH: return 4;
    case LANGUAGE_ITALIAN: return 3;
    default: return 0;
  }
}

void post_music(const char* event) { sound_post_event(compute_string_hash(event), music_sound_object); }

}  // namespace

movie_manager::movie_manager() : state(state_idle), skip_mode(MOVIE_SKIP_CONFIRM_OR_CANCEL), movie(nullptr) {
  // Null tables and zero counts let destroy_movie_textures run before a movie has been opened, as
  // the first open does.
  std::memset(&buffers, 0, sizeof buffers);
  std::memset(staging, 0, sizeof staging);
  std::memset(display, 0, sizeof display);
  std::memset(picture, 0, sizeof picture);
  platform::call_log_record("engine", "movie_manager::movie_manager");
}

movie_manager::~movie_manager() {
  // The movie closes before its textures go, because the decoder holds pointers into their memory.
  if (movie != nullptr) BinkClose(movie);
  movie = nullptr;
  destroy_movie_textures();
  platform::call_log_record("engine", "movie_manager::~movie_manager");
}

void movie_manager::play(const char* name, bool full_screen) {
  movie_settings& s = g_movie_settings;
  // Bink wants its sound system set before a movie is opened. While sound is off the choice stays
  // unmade, so a later play can still make it.
  if (!s.sound_system_chosen && !sound_system_off) {
    BinkSetSoundSystem(BinkOpenWaveOut, 0);
    s.sound_system_chosen = true;
  }
  s.full_screen = full_screen;
  // This replaces the constructor's mode on each play, so a caller that wants another mode must
  // set it afterwards.
  skip_mode = MOVIE_SKIP_CONFIRM;
  s.letterbox_fit = true;
  s.loop = false;
  s.dest[0] = s.dest[1] = 0.0f;
  s.dest[2] = 640.0f;
  s.dest[3] = 480.0f;
  // A failed open returns before the music is muted or the present interval changed.
  if (!open(name)) {
    state = state_failed;
    return;
  }
  if (full_screen) {
    post_music("ui_mute_music");
    nglSetPresentInterval(1);
  }
  state = state_playing;
}

bool movie_manager::open(const char* name) {
  if (movie != nullptr) BinkClose(movie);
  movie = nullptr;
  destroy_movie_textures();
  // Must come before sound_track_for and the comparison below, which pass the name to strcmp.
  if (name == nullptr) name = "";
  current = name;
  movie_settings& s = g_movie_settings;
  s.language_track = sound_track_for(name);
  // The track list applies to the next BinkOpen with BINKSNDTRACK, so it has to be set first.
  BinkSetSoundTrack(1, &s.language_track);
  s.credits_active = std::strcmp(name, "credits") == 0;
  if (s.credits_active) s.credits_clock = 0.0f;
  mString relative(0, "movies\\%s.bik", name);
  const char* r = relative.c_str();
  // A path from the root of a drive or with a drive letter stands as it is.
  mString path = (r[0] == '\\' || (r[0] != 0 && r[1] == ':')) ? relative : host_resolve_path(r);
  // BINKNOFRAMEBUFFERS leaves the frame memory to the caller, so nothing can be decoded until
  // restore_frame_buffers has registered its own.
  movie = BinkOpen(path.c_str(), BINKSNDTRACK | BINKNOFRAMEBUFFERS);
  if (movie == nullptr) {
    debug_printf("movie_manager: cannot open the movie \"%s\"\n", resource_path_shown(path.c_str()).c_str());
    return false;
  }
  return restore_frame_buffers();
}

bool movie_manager::restore_frame_buffers() {
  // Expects empty texture tables, since create_movie_textures overwrites their entries without
  // freeing them; open and release_frame_textures empty them. With no movie there is nothing to
  // restore, which counts as success.
  if (movie == nullptr) return true;
  // Read before the seeks below, which change it.
  const uint32_t before = movie->FrameNum;
  BinkGetFrameBuffersInfo(movie, &buffers);
  // The tables hold two frame buffers; a movie that wants more cannot play.
  if (buffers.TotalFrames < 1 || buffers.TotalFrames > BINKMAXFRAMEBUFFERS) {
    debug_printf("movie_manager: \"%s\" wants %d frame buffers; at most %d play\n", current.c_str(),
                 int(buffers.TotalFrames), BINKMAXFRAMEBUFFERS);
    BinkClose(movie);
    movie = nullptr;
    destroy_movie_textures();
    return false;
  }
  if (!create_movie_textures()) {
    BinkClose(movie);
    movie = nullptr;
    destroy_movie_textures();
    return false;
  }
  // Registered only now that create_movie_textures has filled in the plane pointers and pitches.
  buffers.FrameNum = 0;
  BinkRegisterFrameBuffers(movie, &buffers);
  // The decoder refills the buffers from the frame that was current.
  BinkGoto(movie, 1, 0);
  BinkGoto(movie, before, 0);
  return true;
}

void movie_manager::release_frame_textures() {
  // The movie stays open and keeps its position, so restore_frame_buffers can go on from the same
  // frame. Default-pool textures have to be released before a Direct3D 9 device reset.
  if (movie != nullptr) destroy_movie_textures();
}

bool movie_manager::create_movie_textures() {
  static constexpr uint32_t order[4] = {plane_y, plane_alpha, plane_cr, plane_cb};
  for (uint32_t i = 0; i < uint32_t(buffers.TotalFrames); ++i) {
    picture[i] = false;
    for (uint32_t plane : order) {
      BINKFRAMEPLANE& p = plane_of(buffers.Frames[i], plane);
      // A plane the movie does not use gets no textures, and its table entries stay null.
      if (!p.Allocate) continue;
      const bool luma = plane == plane_y || plane == plane_alpha;
      const uint32_t w = luma ? buffers.YABufferWidth : buffers.cRcBBufferWidth;
      const uint32_t h = luma ? buffers.YABufferHeight : buffers.cRcBBufferHeight;
      nglTexture* t = nglCreateTexture(ngl_texture_system_memory, format_a8, w, h, 1, 1);
      staging[i][plane] = t;
      p.Buffer = nullptr;
      p.BufferPitch = 0;
      // The pointer is kept after UnlockRect and the decoder writes through it later. This relies
      // on the system-memory texture staying at its address, and it is why render has to mark the
      // texture dirty itself.
      if (t != nullptr && t->d3d_texture != nullptr) {
        auto* tex = static_cast<IDirect3DTexture9*>(t->d3d_texture);
        D3DLOCKED_RECT locked{};
        if (tex->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
          p.Buffer = locked.pBits;
          p.BufferPitch = uint32_t(locked.Pitch);
          tex->UnlockRect(0);
        }
      }
      // A plane without memory (no device) is left for the decoder to skip;
      // its frames are simply not shown.
      if (i == 0) display[plane] = nglCreateTexture(ngl_texture_default_pool, format_a8, w, h, 1, 1);
    }
  }
  return true;
}

void movie_manager::destroy_movie_textures() {
  // Walks the full tables and not TotalFrames, which may be zero or, when restore_frame_buffers
  // refuses a movie, larger than the tables. The plane pointers are cleared too, as they point
  // into the textures just destroyed.
  for (uint32_t plane = 0; plane < 4; ++plane) {
    nglDestroyTexture(display[plane]);
    display[plane] = nullptr;
    for (uint32_t i = 0; i < BINKMAXFRAMEBUFFERS; ++i) {
      nglDestroyTexture(staging[i][plane]);
      staging[i][plane] = nullptr;
      buffers.Frames[i].YPlane.Buffer = buffers.Frames[i].cRPlane.Buffer = nullptr;
      buffers.Frames[i].cBPlane.Buffer = buffers.Frames[i].APlane.Buffer = nullptr;
    }
  }
  picture[0] = picture[1] = false;
}

void movie_manager::next_buffer() {
  // Two buffers alternate 0, 1, 0; with one, next is 1, not below TotalFrames, and falls back to
  // 0. A buffer without a Y texture also sends it back to 0.
  uint32_t next = buffers.FrameNum + 1;
  if (next >= uint32_t(buffers.TotalFrames) || next >= BINKMAXFRAMEBUFFERS || staging[next][plane_y] == nullptr)
    next = 0;
  buffers.FrameNum = next;
}

void movie_manager::update(float dt) {
  if (state != state_playing || movie == nullptr) return;
  movie_settings& s = g_movie_settings;
  BinkSetVolume(movie, 0, 32768);
  BinkSetVolume(movie, s.language_track, 32768);
  if (s.credits_active) s.credits_clock += dt;

  float now[3] = {0, 0, 0};
  if (g_input_mgr != nullptr) {
    ui_write_input_keys();
    hero_write_input_keys();
    g_input_mgr->poll_devices();
    for (int i = 0; i < 3; ++i) now[i] = input_frame_slot_value(input_slots[i], all_devices, false);
  }
  bool pressed[3];
  for (int i = 0; i < 3; ++i) {
    // Only the change from up to down counts: 0 then 1 is a press, 1 then 1 is not. As the old
    // values outlive the movie, a button still held from the last one does not skip the next.
    pressed[i] = now[i] > 0.5f && s.previous_input[i] < 0.5f;
    s.previous_input[i] = now[i];
  }
  const bool skip = (skip_mode == MOVIE_SKIP_CONFIRM && pressed[0]) ||
                    (skip_mode == MOVIE_SKIP_CONFIRM_OR_CANCEL && (pressed[0] || pressed[1]));
  // START and a quit request end the movie in both confirm modes, but MOVIE_SKIP_NONE holds off
  // even these. The movie stays open until stop.
  if (skip_mode != MOVIE_SKIP_NONE && (skip || pressed[2] || ui_game_links().quit_requested())) {
    state = state_stopped;
    return;
  }

  BinkPause(movie, 0);
  // The codec paces the loop to the movie; on a driven clock it never waits.
  while (BinkWait(movie) != 0) {
  }
  // The decoder writes to the buffer that FrameNum names in the registered set, so the index moves
  // on before the decode and afterwards names the newest picture for render.
  next_buffer();
  BinkDoFrame(movie);
  picture[buffers.FrameNum] = true;
  // When playback is late, frames are still decoded but not shown, because later frames build on
  // earlier ones.
  while (BinkShouldSkip(movie) != 0) {
    BinkNextFrame(movie);
    next_buffer();
    BinkDoFrame(movie);
    picture[buffers.FrameNum] = true;
  }
  // Tested before BinkNextFrame, which moves FrameNum on.
  if (!s.loop && movie->FrameNum == movie->Frames) state = state_finished;
  BinkNextFrame(movie);
}

// The scene's set-up callback, before its lists draw: the chroma planes go
// to stages 1 and 2 (clamped) and the colour rows to c0-c3 for the movie
// shader, so nothing drawn in between can take the stages first.
void movie_manager::bind_chroma(void* data) {
  // render passes this as data, and the callback runs only when the scene is drawn, so the manager
  // and its display textures must live until then.
  const movie_manager* m = static_cast<const movie_manager*>(data);
  if (m == nullptr || nglDevice == nullptr) return;
  constexpr uint32_t linear_clamped = 0x31;
  if (m->display[plane_cr] != nullptr) nglBindTexture(1, m->display[plane_cr], linear_clamped, 0);
  if (m->display[plane_cb] != nullptr) nglBindTexture(2, m->display[plane_cb], linear_clamped, 0);
  nglDevice->SetPixelShaderConstantF(0, &ngl_movie_yuv_rows[0][0], 4);
}

void movie_manager::render() {
  if (state != state_playing) return;
  ngl_record_call("movie_manager::render");
  if (movie == nullptr) return;
  const movie_settings& s = g_movie_settings;
  nglListBeginScene(0);
  nglSetSceneName("bink movie");
  // A movie that is not full screen clears nothing and keeps what is already drawn around it.
  nglSetClearFlags(s.full_screen ? 7 : 0);

  // The three planes the picture is formed from go to the display textures.
  const uint32_t cur = buffers.FrameNum < BINKMAXFRAMEBUFFERS ? buffers.FrameNum : 0;
  for (uint32_t plane : {plane_y, plane_cr, plane_cb}) {
    nglTexture* from = staging[cur][plane];
    nglTexture* to = display[plane];
    if (from == nullptr || to == nullptr || nglDevice == nullptr) continue;
    // UpdateTexture copies only the dirty parts of its source, and the decoder's writes do not
    // mark any.
    static_cast<IDirect3DTexture9*>(from->d3d_texture)->AddDirtyRect(nullptr);
    nglDevice->UpdateTexture(from->d3d_texture, to->d3d_texture);
  }

  float x0 = s.dest[0], y0 = s.dest[1], x1 = s.dest[2], y1 = s.dest[3];
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadZ(&quad, 100.0f);
  if (s.letterbox_fit && !nglIsWidescreen()) {
    // For the full 480 lines the bar is 480 * 3 / 12 / 2 = 60, which leaves 640 by 360 for the
    // picture, a 16:9 shape.
    const float bar = (y1 - y0) * 3.0f / 12.0f * 0.5f;
    nglSetQuadColor(&quad, ngl_color32(0xFF000000u));
    nglSetQuadRect(&quad, x0, y0, x1, y0 + bar);
    nglListAddQuad(&quad);
    nglSetQuadRect(&quad, x0, y1 - bar, x1, y1);
    nglListAddQuad(&quad);
    y0 += bar;
    y1 -= bar;
  }
  // Starts afresh, or the picture would take on the black of the bars.
  nglInitQuad(&quad);
  nglSetQuadZ(&quad, 100.0f);
  nglSetQuadUV(&quad, 0.0f, 0.0f, 1.0f, 1.0f);
  nglSetQuadRect(&quad, x0, y0, x1, y1);
  nglSetQuadTexture(&quad, display[plane_y]);
  // False until update has decoded into this buffer; the quad then has colour 0 and no movie
  // shader, so undecoded memory is not shown as a picture.
  if (picture[cur]) {
    nglSetSceneCallback(1, &movie_manager::bind_chroma, this);
    nglSetQuadPixelShader(&quad, ngl_builtin_pixel_shader(ngl_ps_movie_yuv));
  } else {
    nglSetQuadColor(&quad, ngl_color32(0));
  }
  nglListAddQuad(&quad);
  if (s.credits_active) credits_roll_draw(s.credits_clock);
  nglListEndScene();
}

void movie_manager::stop() {
  // Overwrites stopped and failed as well, so a caller that needs to know how the movie ended must
  // read state first.
  state = state_finished;
  if (movie != nullptr) BinkClose(movie);
  movie = nullptr;
  destroy_movie_textures();
  // The setting outlives the movie, so each later stop does this again.
  if (g_movie_settings.full_screen) {
    nglSetPresentInterval(ngl_current_settings().present_interval);
    post_music("ui_unmute_music");
  }
}

void movie_manager::finish() {
  // Both black scenes are presented while the movie is still open, so the present interval and the
  // music change only after the picture has gone.
  for (int i = 0; i < 2; ++i) {
    nglListBeginScene(0);
    nglSetSceneName("movie black");
    nglSetClearFlags(7);
    nglSetClearColor(0, 0, 0, 0);
    nglListEndScene();
    nglPresent();
  }
  stop();
}
