#pragma once
// An environment's record of the frame: its colours, colour transforms and
// fog of the time of day and act, its lights built and culled into the
// record's light lists, and the drawing of the sky with the camera's
// environment. environment_frame_record_get (outdoors.h) lists each
// environment once per frame and fills its record through these.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/lights/object_lighting.h"
#include "render/world_data/environment.h"

// Where the record's values go (the engine's record, not the file's):
//   ambient_lo / ambient_hi   colours 1 (second halves of the colour key
//                             records) / colours 2 (first halves)
//   the three colour matrices C·A, B·A and D; day.colour_matrix_e E
//   fog_block_scalar          -2.0
//   ambient_gradient          the four values at +24
//   ambient_direction         (0, 1, 0, 0)
//   fog_normal                normalise(H - G), w 0
//   fog_positions             curves G and H
//   fog_colour, depthfog_colour   step table 19 squared (x², y², z², 0)
//   fog_values, day.steps     step tables 1 to 4, and 1 to 16
//   depthfog_start / _end / _third   tables 20 / 21 / max(22, 1)
//   fog_density               0
//   day                       the rest: tables 17, 18, the time of day,
//                             curves I, J (at most 1) and F, no-outdoors

// The cubic closed curve of 48-byte matrix keys (x, y, z and translation
// rows of three floats; as matrices each row gets w 0 and the fourth column
// is (0, 0, 0, 1)) at t. Fewer than one key leaves out as it was.
void cyclic_curve_sample_matrix(matrix4x4& out, const mash_vector<plain_bytes<48>>& keys, int32_t n, float t);

// Fills the time-of-day part of r (everything but the lights and the sky's
// own words) at day fraction `day` for `act`. An act outside 0..2 reads no
// step tables (their defaults), with a report. With zoom_map the near and
// far distances are 8000 and 20000 and curve F's default 0.
void environment_evaluate_at(const Environment& e, environment_state& r, float day, int32_t act, bool zoom_map);
// The same at the mission clock's time of day and act, and whether the
// zoom map is showing.
void environment_evaluate(const Environment& e, environment_state& r);

// Builds the environment's lights into r's light lists from the frame
// arena: lights of range 0 (or less) are global and never culled; the
// others are local, skipped when outside a view plane or (with cull)
// hidden. Local list 2 holds every visible local light, list 3 those whose
// projector word is set (flag A), list 0 those whose byte at +40 is clear
// (not flag B), list 1 those of list 0 with flag A. Each light record is
// seeded with light_sort_key of the light. A full arena leaves the lists
// empty.
void environment_lights_build(const Environment& e, environment_state& r, bool cull);

// The record answered for a null environment or when no record could be
// had: white colours, identity transforms, the default distances, no
// lights and no sky.
const environment_state& environment_neutral_record();

// Draws an Outdoors' sun and moon and its cloud layers (the sky path
// objects) around the current camera with record.
void outdoors_draw(const Outdoors& o, const environment_state* record);
// Once per frame from the game's render pass: the sky of the camera's
// environment, drawn once.
void environment_render_sky();
