#pragma once
// Blend-shape weights of a morphed conglomerate, gathered each frame it is
// drawn from its animation, a morph animation object (a timed blink among
// them) or a morph animation track, and handed to the renderer as
// mesh_param_morph.
//
// The morph interface keeps these fields; the drawing reads a copy of them
// through render_game().morph_source.

#include <cstdint>

#include "render/ngl/meshes/ngl_morph.h"

class actor;
struct mesh_instance_params;

// The renderer's morph set and the instance's morph data it reads: one
// record each (render/ngl/meshes/ngl_morph.h).
using morph_target_set = nglMorphSet;
using morph_weights_record = nglMorphWeights;

// A morph animation track: frame-major u16 samples, s / 65535 × 5.0.
struct morph_track {
  int32_t targets_per_frame;
  int32_t frame_count;
  int32_t frame_rate;
  const uint16_t* samples;
};

// The morph interface's fields that drawing uses, in its order.
struct morph_draw_source {
  actor* owner;
  morph_target_set* targets;
  const char* name;          // the morph name ("" when none)
  morph_track* track;
  float track_time;
  void* primary_animation;
  const char* blink_name;    // "" when none
  void* blink_animation;
  float blink_amount;
  float blink_pause;
  uint8_t active;
  // Where the drawing also stores the active byte it decides, when the
  // fields are a copy of the interface's (null: nowhere else).
  uint8_t* active_out = nullptr;
};

// Sets mesh_param_morph when the interface is active.
void morph_build_render_weights(morph_draw_source* m, mesh_instance_params* params);
// Fills the record from the track at the interface's time; a finished track
// is cleared.
void morph_sample_weights(morph_draw_source* m, morph_weights_record* record);
// The blink's timing, each frame.
void morph_update_blink(morph_draw_source* m, float dt);
// Replaces the blink animation object (none for a name hash of 0).
void morph_set_blink_animation(morph_draw_source* m, uint32_t name_hash, float amount);

// What the morph weights read of the animation (the owner's morph channel,
// a morph animation object evaluated, the animation objects made and
// unmade) is render_game_services' (render/render_game_services.h).
