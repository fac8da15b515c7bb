/*
 * Ties one effect's value to one request in the shared mixer, adding it when the value becomes
 * large enough and removing it when it drops. init must run first, and it forgets a held request
 * without releasing it.
 */
#include "render/postprocess/requests/screen_effect_request.h"

#include "render/postprocess/requests/post_process_mixer.h"

namespace {
constexpr float least_value = 0.0001f;
}

void screen_effect_request::init(uint32_t channel_id, float value) {
  instance = 0;
  channel = channel_id;
  default_value = value;
}

void screen_effect_request::set(float value) {
  if (value < least_value) {
    release();
    return;
  }
  post_process_mixer& mixer = post_process_mixer_get();
  // A full channel leaves instance at 0; set_weight then does nothing, and the next set tries
  // again.
  if (instance == 0) instance = mixer.add_request(channel, default_value, 0, nullptr);
  mixer.set_weight(channel, value, instance);
}

void screen_effect_request::release() {
  if (instance == 0) return;
  post_process_mixer_get().remove_request(channel, instance);
  instance = 0;
}
