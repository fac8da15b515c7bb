#include "render/city/world_clock.h"

#include "entity/model/services/game_state.h"

namespace {

// The kind of value and the value the slow-down request starts with.
constexpr uint32_t slowdown_request_kind = 6;
constexpr float slowdown_request_start = 0.5f;

}  // namespace

world_clock::world_clock()
    : factor_a(1.0f),
      dilation(1.0f),
      factor_c(1.0f),
      factor_d(1.0f),
      real_time(0.0f),
      game_time(0.0f),
      time_since_reset(0.0f),
      frame_count(0),
      owner(nullptr),
      owner_scale(1.0f),
      last_frame_time(-999.0f),
      paused(0),
      slowdown_request{0, slowdown_request_kind, slowdown_request_start},
      sound_slowdown(0.0f) {}

world_clock::~world_clock() {
  // TODO(audio): how the sound layer's value service takes a request back is
  // not known, and it hands out no handles, so only the handle is cleared.
  if (slowdown_request.handle != 0) slowdown_request.handle = 0;
}

float world_clock::global_time_scale() const {
  double product = static_cast<double>(factor_d) * dilation * owner_scale * factor_a;
  float scale = static_cast<float>(static_cast<double>(static_cast<float>(product)) * factor_c);
  // Written so that a scale that is not a number fails the test too.
  if (!(scale >= 0.01f)) scale = 0.01f;
  return scale;
}

float world_clock::scaled(float dt) const {
  return static_cast<float>(static_cast<double>(dt) * global_time_scale());
}

void world_clock::frame_advance(float dt, float next_owner_scale, bool paused_now) {
  real_time += dt;
  float scale = global_time_scale();
  last_frame_time = dt;
  game_time = static_cast<float>(game_time + static_cast<double>(scale) * dt);
  // The owner's factor is read after the frame's time: it scales the next one.
  owner_scale = next_owner_scale;
  ++frame_count;
  time_since_reset += dt;
  paused = paused_now ? 1 : 0;
}

void world_clock_reset_dilation(world_clock* clock) {
  if (clock == nullptr) return;
  clock->dilation = 1.0f;
  // TODO(audio): what reads or sets the sound layer's own slow-down flag (a
  // byte of its manager) is not known, so the clock's copy is cleared.
  clock->sound_slowdown = 0.0f;
}

float game_time_scale() { return g_game_state.clock != nullptr ? g_game_state.clock->global_time_scale() : 1.0f; }
float world_game_time() { return g_game_state.clock != nullptr ? g_game_state.clock->game_time : 0.0f; }
