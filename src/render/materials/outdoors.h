#pragma once
// The outdoor light of the time of day and the act: an `Outdoors` evaluated
// into its daylight record once per frame, the three per-frame caches of the
// lighting environments (regions, environments, skies) that start every
// frame empty, and the sky path objects that travel over the day.
//
// The caches are each guarded by their own recursive lock. A record is
// published to the cache before it is evaluated and marked ready after, so
// the evaluation runs outside the lock and a second requester waits for the
// flag instead of evaluating again. Only the reset takes more than one lock,
// always in the order region -> environment -> sky.

#include <atomic>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/object_lighting.h"
#include "render/world_data/environment.h"


// Acts the outdoor tables hold.
inline constexpr int32_t outdoors_act_count = 3;

// The mission clock's time of day: seconds / 3600 / 24 (0 midnight, 0.5
// noon), and the story's act.
float outdoors_day_fraction();
int32_t outdoors_current_act();

// Fills every field of out for day fraction f and act (clamped into 0..2,
// with a report when it was outside). A lit day-light colour is published as
// the process-wide day tints.
void outdoors_evaluate_at(const Outdoors& o, environment_daylight& out, float f, int32_t act);
// The same at the current time of day and act.
void outdoors_evaluate(const Outdoors& o, environment_daylight& out);
// The looping cubic of the sky body's direction keys at f (default
// (0, -1, 0, 0)), normalised, w 0. Returns out.
vector4& outdoors_day_direction(const Outdoors& o, vector4& out, float f);

// The Outdoors' daylight of this frame: evaluated by the first requester,
// then shared. Null for a null Outdoors.
const environment_daylight* outdoors_daylight_get(const Outdoors* o);

// ---- the per-frame caches ----

inline constexpr uint32_t environment_cache_capacity = 40;

enum environment_cache_id : uint32_t { cache_region = 0, cache_environment = 1, cache_sky = 2 };

// A key's value of this frame: the first requester publishes an entry and
// builds the value into it outside the lock, later requesters wait for its
// ready flag. Past the capacity entries are still kept (in a second store)
// so every request this frame gets one value per key.
// Entries this frame (tests).
uint32_t environment_cache_entry_count(environment_cache_id cache);
// How many values each cache built this frame (tests).
uint32_t environment_cache_build_count(environment_cache_id cache);

// The region's value (a record pointer) of this frame, built by `build`.
environment_state* environment_region_cache_get(const void* key, environment_state* (*build)(const void* key));

// The environment's record of this frame, evaluated by its first requester
// (environment_record.h: the time of day, the lights, with cull also
// against the occluders); its sky draw words, colour and daylight come
// from the environment's Outdoors. A null environment, or no memory for
// one, answers the neutral record. Past the capacity an environment is
// evaluated into a record of its own for each request (reported once a
// frame).
environment_state* environment_frame_record_get(const Environment* e, bool cull);

// Under the sky cache's lock: draws (with record) the listed Outdoors whose
// daylight is the record's, else the first listed one; nothing when none is
// listed.
void environment_sky_draw(const environment_state* record, void (*draw)(const Outdoors&, const environment_state*));

// Empties the three caches at the start of a frame's rendering, before any
// scene is drawn. Main thread, outside any job (asserted).
void environment_frame_caches_reset();

// ---- sky path objects ----

// The object's placement at day fraction f seen from the camera: rows
// (X, 0), (Y, 0), (Z, 0) facing along its path towards where it will be
// after its lead time, and its anchor box's point nearest the camera plus
// the path offset. False when it is not drawn: a period of zero or less, or
// no movement over the lead time.
bool sky_path_object_place(const sky_path_object& o, float f, const vector4& camera, matrix4x4& out);
// Adds its mesh to the current scene at that placement, with the record and
// the object's own seed.
void sky_path_object_draw(const sky_path_object& o, float f, const vector4& camera, float unused,
                          const environment_state* record);
// Every path object of the Outdoors at the current time of day (its cloud
// layers, drawn by outdoors_draw after the sky bodies).
void outdoors_sky_paths_draw(const Outdoors& o, const vector4& camera, const environment_state* record);
