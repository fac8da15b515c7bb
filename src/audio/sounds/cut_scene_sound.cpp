/*
 * Drives cut-scene audio through one static response and a flag that remembers which kind of cut
 * scene was started. Start either posts a soundtrack through the response or only switches the
 * mix, and stop reads the flag to post the matching event. Reset and release bracket the
 * response's life.
 */
#include "audio/sounds/cut_scene_sound.h"

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise.h"

namespace {

constexpr uint32_t object_global = sound_global_object_first;
constexpr uint32_t object_cut_scene = sound_global_object_first + 3;

sound_response g_response{0, object_cut_scene};
bool g_own_soundtrack = false;

}  // namespace

sound_response& cut_scene_sound_response() { return g_response; }

void cut_scene_sound_reset() {
  g_response.clear();
  // clear() zeroes the object as well, so the response is rebuilt on the cut-scene object.
  g_response = sound_response(0, object_cut_scene);
  g_own_soundtrack = false;
  sound_cut_scene_playing = false;
}

void cut_scene_sound_release() {
  g_response.release();
  g_own_soundtrack = false;
  sound_cut_scene_playing = false;
}

void cut_scene_sound_start(bool own_soundtrack, uint32_t event_hash) {
  g_own_soundtrack = own_soundtrack;
  if (own_soundtrack) {
    // The post below overwrites the response's one playing id, so the old soundtrack is stopped
    // first.
    if (g_response.is_active()) sound_stop_all(object_cut_scene);
    sound_post_event(compute_string_hash("cutscene_start"), object_cut_scene);
    // A response cleared by an earlier release keeps the object it plays on.
    g_response.object = object_cut_scene;
    g_response.event = event_hash;
    g_response.post();
    sound_cut_scene_playing = g_response.is_active();
    return;
  }
  if (!g_response.is_active()) sound_post_event(compute_string_hash("cutscene_comp_on"), object_global);
}

// Leaves the response alone: it stays active until the kit's end-of-event callback, and its event
// stays readable.
void cut_scene_sound_stop() {
  if (g_own_soundtrack)
    sound_post_event(compute_string_hash("cutscene_stop"), object_cut_scene);
  else
    sound_post_event(compute_string_hash("cutscene_comp_off"), object_global);
  sound_cut_scene_playing = false;
}

bool cut_scene_sound_is_playing() { return g_response.is_active(); }

float cut_scene_sound_get_position() {
  AkTimeMs position = 0;
  if (AK::SoundEngine::GetSourcePlayPosition(g_response.playing_id, &position) != AK_Success) return 0.0f;
  // The kit reports milliseconds: 2500 becomes 2.5.
  return static_cast<float>(position) / 1000.0f;
}

uint32_t cut_scene_sound_get_event() { return g_response.event; }
