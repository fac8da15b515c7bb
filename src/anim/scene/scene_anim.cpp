#include "anim/scene/scene_anim.h"

#include <string>

#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/base/stub_log.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"

scene_anim::scene_anim(const mString& name_)
    : name(name_), id(0), finished(0), play_fraction(0.0f), length(0.0f), instance(nullptr) {}

scene_anim::~scene_anim() { stop(); }

bool scene_anim::load() {
  stub_call("scene_anim::load", std::string(name.c_str()));
  record = nalFindSceneAnim({name.c_str(), compute_string_hash(name.c_str())});
  if (record == nullptr) return false;
  // The scene's phase counts in lengths of its last animation (the head of
  // the chain its player makes).
  length = 0.0f;
  for (const nalAnim* a = record->anims; a != nullptr; a = a->next) length = a->duration;
  return true;
}

void scene_anim::start(uint32_t new_id, int32_t mode, float blend) {
  id = new_id;
  finished = 0;
  play_fraction = 0.0f;
  stop();
  // Looked up again by the player: the package found at load may have gone
  // since. The world's start gives no start offset.
  if (record != nullptr) {
    player.path = name;
    record = player.start(new_id, static_cast<uint16_t>(mode), 0.0f) ? player.scene : nullptr;
    playback = player.playback;
  }
  // Without a loaded resource the animation only keeps its time.
  instance = playback != nullptr ? static_cast<void*>(playback) : this;
}

void scene_anim::stop() {
  // A stopped scene gives its members back at once.
  player.end();
  playback = nullptr;
  instance = nullptr;
}

void scene_anim::advance(float dt) {
  if (frame_trace_on()) stub_call("scene_anim::advance", std::string(name.c_str()) + " " + stub_arg(dt));
  if (instance == nullptr || held != 0) return;
  if (playback != nullptr) {
    scene_animation_update(player, dt);
    length = scene_animation_length(playback);
    // The world reads a fraction of [0, 1]; the scene's own phase runs on.
    const float phase = playback->time;
    play_fraction = phase < 0.0f ? 0.0f : phase > 1.0f ? 1.0f : phase;
    if (phase >= 1.0f || length <= 0.0f) finished = 1;
    return;
  }
  float time = current_time() + dt;
  if (time < 0.0f) time = 0.0f;
  if (time >= length) {
    play_fraction = 1.0f;
    finished = 1;
  } else {
    play_fraction = time / length;
  }
}
