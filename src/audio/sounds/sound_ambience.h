#pragma once
// The city's ambience from the region audio box sets (sound_resources.h):
// the boxes around the hero, the dominant one by a cross-fade along the line
// between overlapping boxes, and the "ENVIRONMENT" ambience switched to its
// events for the act and the listener's altitude band; the "time_of_day"
// state kept with the game clock; and the sound emitters, each playing its
// event from the point of its box nearest the listener.
//
// The regions are the world's: the caller hands in the ones that may hold
// the point (bounds, loaded, their set), so nothing here reads above the
// layer. The box pick runs on the main thread after the previous sound job
// has been waited for; the ambience's frame and the emitters' update run in
// the sound job. Emitter sets join and leave (region load and unload, on
// the main thread, while a job may run) and scripts turn emitters on and
// off, all under the sound lock, which the job's update takes too.

#include <cstdint>
#include <vector>

#include "audio/sound_resources.h"
#include "core/math/vector3d.h"

// A region as the box pick sees it.
struct audio_box_region {
  vector3d min, max;  // its bounds
  bool loaded;
  const region_audio_box_set* set;  // null: none
};

// The boxes of the smallest loaded region with a box holding the point,
// smallest volume first (ties in tree order); boxes of larger overlapping
// regions are left out. `out` is cleared first.
void audio_box_collect(std::vector<audio_box*>& out, const vector3d& point, const audio_box_region* regions,
                       uint32_t count);
// The first box with the largest summed share over the list; null for none.
audio_box* audio_box_pick_dominant(const vector3d& point, const std::vector<audio_box*>& boxes);
// The shares of A and B at P, cross-fading along the line between the faces
// that face each other; 1 and 1 for one box, 0.5 and 0.5 when the line
// cannot be made.
void audio_box_crossfade_shares(const vector3d& point, const audio_box& a, const audio_box& b, float* share_a,
                                float* share_b);
// The leaves' world-box volumes, smaller first.
bool audio_box_volume_less(const void* leaf_a, const void* leaf_b);

// What the ambience keeps of a box: its words 1 to 9, values per act.
struct sound_ambience_record {
  uint32_t copied[3];
  uint32_t start_low[3], start_high[3], stop_low[3], stop_high[3], fifth[3];
  audio_box_act_record records[3];
};
// A box's record (absent arrays read 0).
sound_ambience_record sound_ambience_record_of(const audio_box& box);

inline constexpr float sound_altitude_high = 80.0f;

struct sound_ambience {
  sound_ambience_record record;
  uint32_t box_id;
  uint32_t start_event;
  uint32_t stop_event;
  uint32_t time_of_day;
  float hold;
  float unused;
  int32_t band;  // 0 low, 1 high, -1 at start

  void reset();
  // Switches to the box unless it already plays, another holds (3 s), or
  // its start event for the act and band is the one playing; a forced band
  // (0 or 1) switches to that band's events at once. Acts outside 0 to 2
  // (-1 before the first) have no per-act events.
  void select(uint32_t id, const sound_ambience_record& from, int32_t forced_band, int32_t act,
              const vector3d& listener);
  // The sound frame: the hold runs down, a band change re-selects, and
  // the hour (0 to 23; negative: no clock) sets "time_of_day". Nothing while
  // the "common" bank is not loaded.
  void frame_advance(float dt, int32_t act, int32_t hour, const vector3d& listener);
};

// The process-wide record (made by game_sound_init).
sound_ambience& sound_ambience_state();
void sound_ambience_select_box(const audio_box& box, int32_t act, const vector3d& listener);

// The box pick of a game frame at the point (the hero, or the camera while
// a cut scene plays), over the regions given; nothing while the "common"
// bank is not loaded.
void sound_stream_region_audio(const vector3d& point, const audio_box_region* regions, uint32_t count,
                               int32_t act);

// ---- emitters ----

// Emitters play on ids of a range of their own, apart from the global and
// entity counters, one id per emitter while its set is loaded.
inline constexpr uint32_t sound_first_emitter_object_id = 0x20000000;
inline constexpr uint32_t sound_emitter_object_range = 0x10000000;

// A set's emitters start at the listener's nearest point and join the
// loaded sets (region activation); the second call for a set does nothing.
void region_emitters_attach(region_audio_box_set* set, void* region);
// Its emitters stop and unregister and it leaves the loaded sets; nothing
// for a set not among them.
void region_emitters_detach(region_audio_box_set* set);
// Every loaded emitter to its box's point nearest the listener.
void sound_emitters_update(const vector3d& listener);
// The first loaded emitter of that name (sets in load order); null for none.
sound_emitter* sound_emitter_find(uint32_t name);
// The emitter's game object while its set is loaded; 0 when not loaded.
uint32_t sound_emitter_object(const sound_emitter* emitter);
// Scripts: off stops and unregisters, on starts again at the listener.
void sound_emitter_on(uint32_t name);
void sound_emitter_off(uint32_t name);
uint32_t sound_loaded_emitter_set_count();
