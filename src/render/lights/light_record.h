#pragma once
// The frame's light records: what a light container's light (and a light
// animator's) becomes in render list 5, with the cheap rejections that keep
// lights out of view or too dark off the list.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct qn3_light;

// Render list and flags the light records go to.
inline constexpr int light_render_list = 5;
inline constexpr uint32_t light_render_list_flags = 0x01000000;

// A light as the renderer draws it (16-byte aligned, from the frame's
// render-list arena; released with the frame).
struct alignas(16) light_render_record {
  uint32_t flags;  // bit 0: first range value not 0; bits 1, 2: the light's second and third switch bytes
  uint32_t pad_4[3];
  matrix4x4 world;       // 16: the light's axes and position
  matrix4x4 projection;  // 80: local-to-projection for a projected light
  float colour[4];       // 144: the light's colour times its intensity
  void* projected;       // 160: the light's projected-light word
  float intensity;       // 164
  float range[2];        // 168: the second is the radius
  uint32_t params[6];    // 176: copied from the light
  float time;            // 200: the game clock's time; negative: not started
  uint32_t sort_key;     // 204: light_sort_key of the light's address
  uint32_t light_word;   // 208
  uint32_t argument;     // 212: the submission's argument: a light container's
                         // render region entry (visible_region_record), else 0
  uint32_t mode_codes[2];  // 216: the light's two mode numbers through the address-mode table
  uint32_t last_param;   // 224
};
static_assert(alignof(light_render_record) == 16);
static_assert(offsetof(light_render_record, world) == 16);
static_assert(offsetof(light_render_record, projection) == 80);
static_assert(offsetof(light_render_record, colour) == 144);
static_assert(offsetof(light_render_record, projected) == 160);
static_assert(offsetof(light_render_record, intensity) == 164);
static_assert(offsetof(light_render_record, range) == 168);
static_assert(offsetof(light_render_record, params) == 176);
static_assert(offsetof(light_render_record, time) == 200);
static_assert(offsetof(light_render_record, sort_key) == 204);
static_assert(offsetof(light_render_record, light_word) == 208);
static_assert(offsetof(light_render_record, argument) == 212);
static_assert(offsetof(light_render_record, mode_codes) == 216);
static_assert(offsetof(light_render_record, last_param) == 224);
static_assert(sizeof(light_render_record) == 240);

// The last row of every light's starting projection (process-wide light
// parameters); (0, 0, 0, 1) unless set.
extern vector4 light_projection_row;

// A hash of the light's address that orders light records: the first three
// tempering steps of the MT19937 generator, done twice. The same light gets
// the same key every frame.
uint32_t light_sort_key(const void* light);

// Fills everything of the record from the light but the sort key and the
// argument. A light with a projector (its behaviour, resolved as the light
// loads) hands the record to it, which runs the behaviour's flickers on it
// (see light_projector_forward).
void light_record_build(light_render_record& record, const qn3_light& light);

// The light's submission: allocates and builds the record, and adds it to
// render list 5 unless it is rejected (intensity not above 0; scaled colour
// darker than 0.01 squared; with a radius above 0, more than the radius
// outside a view plane; hidden by the occlusion test). Answers the record
// added, or null (rejected, or the arena is full). A rejected record stays
// in the frame's render memory unused.
light_render_record* light_submit(const qn3_light& light, uint32_t argument);

