#pragma once
// The impostor crowd: flat pictures of walkers (fake peds) that fill the
// sidewalks beyond the pooled peds. Each frame the ped frame runs
// fake_peds_frame on the main thread; it cuts the ready records into
// batches of 200 and runs fake_peds_job on each ("fake_ped_jqCallback"), on
// the workers while jobs are on, and waits for them all. A record is placed
// on a link of the far spawn search, fades in, walks from link to link,
// fades out beyond the crowd's radius or at a dead end, and near the camera
// a pooled ped of the matching sex takes its place (promotion). The render
// step (fake_peds_draw, ped_frame.h) draws the records the jobs marked.
//
// Shared state of the jobs: the placement and promotion counts are atomic;
// the segments' impostor counts and the spawn results are read and changed
// under road_counter_lock; the promotion frame and the search of the ped
// list run under the promotion lock. The frame vectors, dt and settings are
// written only by fake_peds_frame before the batch opens.

#include <atomic>
#include <cstdint>

#include "ai/civilian/sidewalk_link.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "core/strings/mstring.h"

// The three pictures of an impostor, by the axis it is seen across.
enum fake_ped_view : int32_t { fake_ped_view_side = 0, fake_ped_view_front = 1, fake_ped_view_top = 2 };
inline constexpr int32_t fake_ped_view_count = 3;
// Kinds 0 and 1 are male walkers, kind 2 female ones.
inline constexpr int32_t fake_ped_kind_count = 3;
inline constexpr int32_t fake_ped_kind_female = 2;

inline constexpr int32_t fake_ped_batch_size = 200;
inline constexpr int32_t fake_ped_inits_per_frame = 5;
inline constexpr int32_t fake_ped_placement_limit = 50;
inline constexpr int32_t fake_ped_promotion_limit = 40;
inline constexpr int8_t fake_ped_fade_in = 32;
inline constexpr int8_t fake_ped_fade_out = -32;

struct fake_ped {
  matrix4x4 transform;  // x axis, y axis (up), z axis (facing), position
  vector3d target;      // the point it walks to
  sidewalk_link* link;  // owned: made with the record, freed with it
  uint8_t alpha;        // 0: free
  uint8_t shade;        // grey level and walking-speed factor
  uint8_t drawn_alpha;
  int8_t fade_step;     // +32 fading in, -32 fading out, 0 steady
  uint8_t view_bits;    // this frame's pictures: 1 side, 2 front, 4 top
  uint8_t walk_state;   // fake_ped_walk's
  uint8_t kind;
  uint8_t visible;      // in view this frame
  // The record's own rand generator: its batch runs on whichever thread
  // takes it, and draws from this so it draws the same on any.
  uint32_t rand_state;
  // What the frame's batches leave for the frame to finish in record order
  // once they are all done (fake_ped_pending_*).
  uint8_t pending;

  fake_ped();
  ~fake_ped();
  fake_ped(const fake_ped&) = delete;
  // Everything but the drawn alpha and the visible byte; the link's fields
  // are copied into this record's own link.
  fake_ped& operator=(const fake_ped& other);
};

struct fake_ped_texture {
  mString name;
  int32_t frames = 0;  // pictures in the strip
};

// The settings scripts change.
struct fake_ped_settings {
  int32_t max_fake_peds;         // 128
  float tint;                    // 1.0: times each shade when drawn
  int32_t spawn_rate;            // 5: impostors per 20 units of segment
  float radius_inner;            // 300: crowd radius with the hero at height 0 or below
  float radius_outer;            // 750: from height_outer up
  float height_outer;            // 20
  float radius;                  // the frame's crowd radius; 500 before the first
};
extern fake_ped_settings g_fake_ped_settings;

struct fake_peds_state {
  fake_ped* records = nullptr;
  int32_t capacity = 0;
  int32_t ready_count = 0;  // records below it take part
  float frame_timer = 0.0f;
  int32_t animation_frame = 1;  // shared by every impostor
  int32_t placement_limit = fake_ped_placement_limit;
  uint8_t resize_hold = 0;  // set by a draw: the next resize waits a frame
  vector4 camera{0, 0, 0, 0};
  vector4 forward{0, 0, 1, 0};
  vector4 hero{0, 0, 0, 0};
  float dt = 0.0f;
  // What the batches change lies on lines of its own, apart from what every
  // record of every batch reads above: each change would otherwise take
  // those lines from the other processors.
  alignas(64) std::atomic<int32_t> placements{0};  // the tries the frame handed out
  alignas(64) std::atomic<int32_t> promotions{0};  // in promotion_frame
  uint32_t promotion_frame = 0;
  recursive_lock promotion_lock{};
  // The frame's first result slot (modulo the 8): a try takes the one its
  // record's place in the array puts it on from there.
  alignas(64) std::atomic<int32_t> placement_slot{0};
  alignas(64) char read_mostly_after = 0;  // keeps the texture tables off placement_slot's line
  // The names and counts as scripts set them (by view, then kind) and as
  // the render step reads them (by kind, then view).
  fake_ped_texture by_view[fake_ped_view_count][fake_ped_kind_count];
  fake_ped_texture by_kind[fake_ped_kind_count][fake_ped_view_count];

  fake_peds_state();  // the default textures
};
extern fake_peds_state g_fake_peds;

// What the frame hands a record's batch, and what the batch leaves for the
// frame to finish: a free record that may try a placement this frame; a
// spawn point found for it (in its transform, target, link and kind), to be
// taken if its segment still has room; or a promotion to a pooled ped.
inline constexpr uint8_t fake_ped_pending_none = 0;
inline constexpr uint8_t fake_ped_pending_place = 1;
inline constexpr uint8_t fake_ped_pending_promote = 2;
inline constexpr uint8_t fake_ped_pending_try = 3;

// Once per frame on the main thread, after the ped and vendor batches.
void fake_peds_frame(float dt, const vector3d& hero, const vector3d& camera, const vector3d& camera_forward);
// "fake_ped_jqCallback": payload word 0 the first record, word 3 the count.
void fake_peds_job(jq_job* job);

// The body of "peds_set_fake_ped_{side,front,top}_texture": both tables
// take the name and the count; every record is initialised again.
void fake_peds_set_texture(int32_t view, int32_t kind, const char* name, int32_t frames);
void fake_peds_resize(int32_t capacity);
void fake_peds_free();
// Back to the first frame's state: records freed, settings and textures as
// at start-up.
void fake_peds_restore_defaults();

bool fake_ped_place(fake_ped& record, const vector3d& camera, const vector3d& camera_forward);
void fake_ped_move(fake_ped& record, float dt);
void fake_ped_promote(fake_ped& record, const vector3d& camera, const vector3d& camera_forward);
void fake_ped_reset(fake_ped& record);
void fake_peds_init_some();

// How many impostors a segment from a to b takes with the camera at c: the
// spawn rate per 20 units of its length, the length shrunk by the cube of
// (midpoint distance / minimum radius) inside that radius; at most 255.
int32_t fake_ped_segment_capacity(const vector3d& a, const vector3d& b, const vector3d& camera);

// What the last draw handed the renderer: one list per kind, picture and
// bin (opaque when the drawn alpha is above 254), in that order, empty
// lists left out.
struct fake_ped_instance {
  vector4 position;
  float grey;   // shade times tint, 0 .. 1
  float alpha;  // drawn alpha, 0 .. 1
};
struct fake_ped_draw_list {
  int32_t kind;
  int32_t view;
  bool opaque;
  const fake_ped_texture* texture;
  int32_t animation_frame;
  uint32_t count;
  const fake_ped_instance* instances;
};
uint32_t fake_peds_last_draw(const fake_ped_draw_list** lists);
