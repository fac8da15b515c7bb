/*
 * Keeps a scene's playback position as a fraction of its length. start rewinds it, advance moves
 * it only while instance is set, and stop clears instance but leaves the fraction and the finished
 * flag as they were.
 */
#include "anim/scene_anim.h"

#include <string>

#include "core/base/stub_log.h"

scene_anim::scene_anim(const mString& name_)
    : name(name_), id(0), finished(0), play_fraction(0.0f), length(0.0f), instance(nullptr) {}

scene_anim::~scene_anim() = default;

bool scene_anim::load() {
  stub_call("scene_anim::load", std::string(name.c_str()));
  return false;
}

void scene_anim::start(uint32_t new_id, int32_t mode, float blend) {
  id = new_id;
  finished = 0;
  play_fraction = 0.0f;
  // Stands for the playing instance until there is one.
  instance = this;
}

void scene_anim::stop() { instance = nullptr; }

void scene_anim::advance(float dt) {
  if (frame_trace_on()) stub_call("scene_anim::advance", std::string(name.c_str()) + " " + stub_arg(dt));
  if (instance == nullptr) return;
  float time = current_time() + dt;
  if (time < 0.0f) time = 0.0f;
  // While length is 0 even a time of 0 ends here, so the division below never sees a zero length.
  if (time >= length) {
    play_fraction = 1.0f;
    finished = 1;
    return;
  }
  play_fraction = time / length;
}
