/*
 * Plays movies from memory: BinkOpen loads and checks the whole file, and later calls index into
 * those bytes relying on its checks. Decoding copies the current frame's planes into the buffer
 * the application registered; moving to another frame is a separate call. Pacing compares the game
 * clock with due times counted from a start tick, which goto, resume and looping move. Settings
 * and counts shared by all movies sit behind one mutex, but a movie's own fields do not, so its
 * calls must not overlap.
 */
#include "bink/bink.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bink/bink_control.h"
#include "bink/bink_format.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "common/host_path.h"

namespace {

constexpr uint32_t max_side = 4096;
constexpr uint32_t max_tracks = 16;

// The movie behind a handle: the public record first, so the handle is its
// address.
struct movie {
  BINK pub;
  platform::movie_file_header header;
  std::vector<uint32_t> tracks;
  std::vector<uint8_t> bytes;  // the whole file
  size_t frames_at = 0;        // offset of frame 1
  // Owned by the application and never freed here; it must stay valid for as long as decodes can
  // happen.
  BINKFRAMEBUFFERS* buffers = nullptr;
  // The tick at which frame 1 is, or would have been, due.
  int64_t start_ticks = 0;
  // Tick at which the pause began, or -1 while running.
  int64_t paused_at = -1;
  std::map<uint32_t, int32_t> volumes;
};

struct state {
  std::mutex lock;
  bool never_wait = false;
  // Kept across opens until the next BinkSetSoundTrack or a reset.
  std::vector<uint32_t> chosen_tracks;
  std::vector<uint32_t> last_tracks;
  bool sound_system = false;
  int open = 0;
  uint32_t waits = 0;
};
state& st() {
  static state s;
  return s;
}

movie* of(HBINK b) { return reinterpret_cast<movie*>(b); }

// Takes the state lock, which is not recursive, so callers must have released it.
bool never_waits() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().never_wait || platform::game_clock_is_driven();
}

// The tick at which a 1-based frame is due. At rate 10 and rate_div 1, frame 2 falls a tenth of a
// second after start_ticks. Multiplying before dividing, and counting from frame 1 each time,
// keeps rounding from adding up over a long movie. Frame must be at least 1, since frame - 1 is
// unsigned.
int64_t due_ticks(const movie* m, uint32_t frame) {
  return m->start_ticks + int64_t(frame - 1) * platform::game_clock_frequency * m->header.rate_div / m->header.rate;
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(f);
    return false;
  }
  out->resize(size_t(size));
  // An empty file counts as read; BinkOpen then refuses it as shorter than a header.
  const bool ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  return ok;
}

HBINK refuse(const char* name, const char* why) {
  platform::call_log_record("bink", "BinkOpen!", std::string(name) + ": " + why);
  return nullptr;
}

// Source rows are packed w bytes apart, target rows BufferPitch apart. With w 2 and pitch 4, row 1
// goes from offset 2 to offset 4 and the two bytes between rows stay untouched.
void copy_plane(const uint8_t* from, uint32_t w, uint32_t h, const BINKFRAMEPLANE& to) {
  if (!to.Allocate || to.Buffer == nullptr) return;
  uint8_t* dst = static_cast<uint8_t*>(to.Buffer);
  if (to.BufferPitch == w) {
    std::memcpy(dst, from, size_t(w) * h);
    return;
  }
  for (uint32_t row = 0; row < h; ++row) std::memcpy(dst + size_t(row) * to.BufferPitch, from + size_t(row) * w, w);
}

void decode(movie* m) {
  BINKFRAMEBUFFERS* set = m->buffers;
  // The application writes FrameNum at will, so it is checked before it indexes Frames.
  if (set == nullptr || set->FrameNum >= BINKMAXFRAMEBUFFERS) return;
  const platform::movie_file_header& h = m->header;
  const uint32_t cw = platform::movie_chroma_size(h.width), ch = platform::movie_chroma_size(h.height);
  // Frames have one fixed size, so the offset is a plain product. A 2 x 2 movie without alpha
  // takes 4 + 1 + 1 = 6 bytes a frame; with two track ids frame 1 starts at 44 + 8 = 52 and frame
  // 2 at 58.
  const uint8_t* p =
      m->bytes.data() + m->frames_at + size_t(m->pub.FrameNum - 1) * platform::movie_frame_bytes(h.width, h.height, h.has_alpha);
  const BINKFRAMEPLANESET& planes = set->Frames[set->FrameNum];
  copy_plane(p, h.width, h.height, planes.YPlane);
  // Advances even when copy_plane skipped the plane, because the file still holds it.
  p += size_t(h.width) * h.height;
  copy_plane(p, cw, ch, planes.cRPlane);
  p += size_t(cw) * ch;
  copy_plane(p, cw, ch, planes.cBPlane);
  p += size_t(cw) * ch;
  if (h.has_alpha) copy_plane(p, h.width, h.height, planes.APlane);
}

}  // namespace

HBINK BinkOpen(const char* name, uint32_t flags) {
  platform::call_log_record("bink", "BinkOpen", name != nullptr ? name : "");
  if (name == nullptr) return refuse("", "no name");
  auto m = std::make_unique<movie>();
  if (!read_file(platform::host_path_from_windows(name), &m->bytes)) return refuse(name, "cannot read the file");
  platform::movie_file_header& h = m->header;
  if (m->bytes.size() < sizeof h) return refuse(name, "shorter than a movie header");
  std::memcpy(&h, m->bytes.data(), sizeof h);
  if (h.magic != platform::movie_file_magic || h.version != platform::movie_file_version)
    return refuse(name, "not a movie file");
  // The zero checks protect later arithmetic: rate is a divisor in due_ticks, and FrameNum starts
  // at 1, so at least one frame must exist.
  if (h.width == 0 || h.height == 0 || h.width > max_side || h.height > max_side || h.frame_count == 0 ||
      h.rate == 0 || h.rate_div == 0 || h.track_count > max_tracks || h.buffer_count == 0 || h.has_alpha > 1)
    return refuse(name, "bad header values");
  // Summed in 64 bits; the limits on sides and tracks keep it from wrapping even at the largest
  // frame count. Extra bytes after the last frame are accepted.
  const uint64_t need = sizeof h + uint64_t(h.track_count) * 4 +
                        uint64_t(h.frame_count) * platform::movie_frame_bytes(h.width, h.height, h.has_alpha);
  if (need > m->bytes.size()) return refuse(name, "frames run past the end of the file");
  // Frame times are game-clock ticks: a movie whose length in ticks does not
  // fit them (with room for the clock's own count) cannot be timed.
  int64_t length_ticks = 0;
  // Leaves out the division by rate, because due_ticks forms this product before it divides.
  if (__builtin_mul_overflow(int64_t(h.frame_count), platform::game_clock_frequency * int64_t(h.rate_div),
                             &length_ticks) ||
      length_ticks > INT64_MAX / 4)
    return refuse(name, "bad header values");
  m->tracks.resize(h.track_count);
  if (h.track_count) std::memcpy(m->tracks.data(), m->bytes.data() + sizeof h, h.track_count * 4u);
  m->frames_at = sizeof h + size_t(h.track_count) * 4;
  m->pub = BINK{h.width, h.height, h.frame_count, 1, h.rate, h.rate_div};
  m->start_ticks = platform::game_clock_now();
  {
    std::lock_guard<std::mutex> g(st().lock);
    // Reached only by a successful open, so a refused one leaves the previous list in place.
    st().last_tracks.clear();
    if (flags & BINKSNDTRACK) st().last_tracks = st().chosen_tracks;
    ++st().open;
  }
  // The caller owns the movie from here until BinkClose; on every earlier return the unique_ptr
  // frees it.
  return &m.release()->pub;
}

void BinkClose(HBINK bink) {
  platform::call_log_record("bink", "BinkClose");
  if (bink == nullptr) return;
  delete of(bink);
  std::lock_guard<std::mutex> g(st().lock);
  --st().open;
}

void BinkGetFrameBuffersInfo(HBINK bink, BINKFRAMEBUFFERS* set) {
  if (bink == nullptr || set == nullptr) return;
  const movie* m = of(bink);
  // Also sets FrameNum to 0 and clears pointers and pitches, so the application must fill in its
  // planes after this call.
  std::memset(set, 0, sizeof *set);
  set->TotalFrames = int32_t(m->header.buffer_count);
  set->YABufferWidth = m->header.width;
  set->YABufferHeight = m->header.height;
  set->cRcBBufferWidth = platform::movie_chroma_size(m->header.width);
  set->cRcBBufferHeight = platform::movie_chroma_size(m->header.height);
  // A movie asking for 3 buffers reports 3 in TotalFrames but gets 2 described.
  const uint32_t described = m->header.buffer_count < BINKMAXFRAMEBUFFERS ? m->header.buffer_count : BINKMAXFRAMEBUFFERS;
  for (uint32_t i = 0; i < described; ++i) {
    BINKFRAMEPLANESET& p = set->Frames[i];
    p.YPlane.Allocate = p.cRPlane.Allocate = p.cBPlane.Allocate = 1;
    p.APlane.Allocate = int32_t(m->header.has_alpha);
  }
}

void BinkRegisterFrameBuffers(HBINK bink, BINKFRAMEBUFFERS* set) {
  platform::call_log_record("bink", "BinkRegisterFrameBuffers");
  // A null set detaches the buffers, and decode then does nothing.
  if (bink != nullptr) of(bink)->buffers = set;
}

int32_t BinkGoto(HBINK bink, uint32_t frame, int32_t flags) {
  platform::call_log_record("bink", "BinkGoto", std::to_string(frame) + "," + std::to_string(flags));
  if (bink == nullptr) return 0;
  movie* m = of(bink);
  // Clamped before due_ticks sees it: frame 0 would wrap around in frame - 1.
  if (frame < 1) frame = 1;
  if (frame > m->pub.Frames) frame = m->pub.Frames;
  m->pub.FrameNum = frame;
  // Shifts the start so that the target frame is due right now. At 10 frames a second, going to
  // frame 11 puts the start one second in the past.
  m->start_ticks = platform::game_clock_now() - (due_ticks(m, frame) - m->start_ticks);
  decode(m);
  return 1;
}

void BinkSetSoundTrack(uint32_t count, const uint32_t* track_ids) {
  std::string args;
  std::lock_guard<std::mutex> g(st().lock);
  // A null pointer gives an empty list whatever the count says.
  st().chosen_tracks.assign(track_ids, track_ids + (track_ids != nullptr ? count : 0));
  for (uint32_t id : st().chosen_tracks) args += (args.empty() ? "" : ",") + std::to_string(id);
  platform::call_log_record("bink", "BinkSetSoundTrack", args);
}

int32_t BinkSetSoundSystem(BINKSNDSYSOPEN open, uintptr_t param) {
  platform::call_log_record("bink", "BinkSetSoundSystem");
  if (open == nullptr) return 0;
  // Called before the lock is taken, so the callback may itself use functions that lock the state.
  open(param);
  std::lock_guard<std::mutex> g(st().lock);
  st().sound_system = true;
  return 1;
}

// There is no sound output headless: the tracks are handed over and kept.
void* BinkOpenWaveOut(uintptr_t) { return reinterpret_cast<void*>(uintptr_t(1)); }

void BinkSetVolume(HBINK bink, uint32_t track_id, int32_t volume) {
  if (bink != nullptr) of(bink)->volumes[track_id] = volume;
}

int32_t BinkPause(HBINK bink, int32_t pause) {
  if (bink == nullptr) return 0;
  movie* m = of(bink);
  const int64_t now = platform::game_clock_now();
  // A repeated pause keeps the first tick, so the whole pause is made up for on resume. Paused at
  // tick 100 and resumed at 150, the start moves 50 later.
  if (pause && m->paused_at < 0) m->paused_at = now;
  if (!pause && m->paused_at >= 0) {
    m->start_ticks += now - m->paused_at;  // the pause does not count as late
    m->paused_at = -1;
  }
  return pause;
}

int32_t BinkWait(HBINK bink) {
  {
    // Null handles count too. The scope ends before never_waits, which locks the same mutex.
    std::lock_guard<std::mutex> g(st().lock);
    ++st().waits;
  }
  if (bink == nullptr || never_waits()) return 0;
  const movie* m = of(bink);
  if (m->paused_at >= 0) return 0;
  return platform::game_clock_now() < due_ticks(m, m->pub.FrameNum) ? 1 : 0;
}

int32_t BinkDoFrame(HBINK bink) {
  if (bink == nullptr) return 0;
  // Does not advance: a second call decodes the same frame again until BinkNextFrame or BinkGoto
  // moves on.
  decode(of(bink));
  return 1;
}

int32_t BinkShouldSkip(HBINK bink) {
  if (bink == nullptr || never_waits()) return 0;
  const movie* m = of(bink);
  // The last frame has no successor to catch up with, so it never asks for a skip.
  if (m->paused_at >= 0 || m->pub.FrameNum >= m->pub.Frames) return 0;
  return platform::game_clock_now() >= due_ticks(m, m->pub.FrameNum + 1) ? 1 : 0;
}

void BinkNextFrame(HBINK bink) {
  if (bink == nullptr) return;
  movie* m = of(bink);
  if (m->pub.FrameNum >= m->pub.Frames) {
    m->pub.FrameNum = 1;
    // Looping restarts the schedule. The other branch leaves start_ticks alone, so a late movie
    // stays late until it catches up.
    m->start_ticks = platform::game_clock_now();
  } else {
    ++m->pub.FrameNum;
  }
}

namespace platform {

void bink_control_set_never_wait(bool never_wait) {
  std::lock_guard<std::mutex> g(st().lock);
  st().never_wait = never_wait;
}
int bink_control_open_count() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().open;
}
std::vector<uint32_t> bink_control_last_tracks() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().last_tracks;
}
int32_t bink_control_volume(const void* bink, uint32_t track_id) {
  if (bink == nullptr) return -1;
  const movie* m = reinterpret_cast<const movie*>(bink);
  auto it = m->volumes.find(track_id);
  // A volume that was set to -1 reads the same as one never set.
  return it == m->volumes.end() ? -1 : it->second;
}
bool bink_control_sound_system_set() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().sound_system;
}
uint32_t bink_control_wait_calls() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().waits;
}
void bink_control_reset() {
  // The open count is left alone, since movies still open will lower it when they close.
  std::lock_guard<std::mutex> g(st().lock);
  st().never_wait = false;
  st().chosen_tracks.clear();
  st().last_tracks.clear();
  st().sound_system = false;
  st().waits = 0;
}

}  // namespace platform
