#include "render/world/world_clock.h"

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
      sound_slowdown(0.0f) {}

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

void world_clock::frame_advance(float dt) {
  real_time += dt;
  float scale = global_time_scale();
  last_frame_time = dt;
  game_time = static_cast<float>(game_time + static_cast<double>(scale) * dt);
  // TODO(render): owner_scale from the time-source entity's time interface.
  ++frame_count;
  time_since_reset += dt;
}
