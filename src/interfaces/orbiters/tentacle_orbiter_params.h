// The parameter block of an orbiter spawner effect (464 bytes in the effect
// library data, loaded in place), and the same layout as the reward orbs'
// shared block. Only the fields named here are read; the gaps keep the
// library's words where they lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace Ise {

// A (base, random range) pair: a strand draws base + r x range.
struct orbiter_range {
  float base;
  float range;
};

// The strand layer block: what every tube layer of a strand is set up from.
struct orbiter_layer_block {
  float width;
  float width_range;
  float coord_step;
  float coord_step_range;
  float scale;         // above 0.0001: the layer's texture transform is scaled by 1 / scale
  float scale_offset;
  uint32_t word_24;    // not read
  float pointed_tip;   // not 0: the last two points get no width
  // The layer's share of the tube radius and of each point's own width in
  // the widths it draws.
  float radius_factor;
  float width_factor;
};
static_assert(sizeof(orbiter_layer_block) == 40);

struct ise_tentacle_orbiter_params {
  uint32_t class_word;            // 0
  uint32_t unread_4[3];           // 4
  vector3d orbit_axis_hint;       // 16: zero selects the default basis
  uint32_t unread_28;
  vector3d attach_offset_a;       // 32: in attach entity a's frame
  uint32_t unread_44;
  vector3d attach_offset_b;       // 48: in attach entity b's frame
  uint32_t unread_60;
  vector3d up_axis;               // 64
  uint32_t unread_76;
  float angle_min_deg;            // 80
  float angle_max_deg;            // 84
  // Group A minimum, group A maximum, group B minimum, group B maximum; each
  // three colour values and an intensity.
  float colour_ranges[16];        // 88
  // Straight speed start/end, straight gain start/end, turn rate start/end
  // (degrees per second), minimum turn angle start/end (degrees).
  orbiter_range steering[8];      // 152
  float chase_start;              // 216
  orbiter_range travel_time;      // 220
  orbiter_range start_delay;      // 228
  orbiter_range linger_time;      // 236
  uint8_t tube_setting;           // 244: copied into each strand tube
  uint8_t collide;                // 245
  uint8_t pad_246[2];
  uint32_t layer_count;           // 248
  uint32_t render_kind_a;         // 252
  uint32_t render_kind_b;         // 256
  uint8_t chase;                  // 260
  uint8_t pad_261[3];
  float overtime;                 // 264
  float capture;                  // 268: a squared distance
  orbiter_range follow_start;     // 272
  orbiter_range follow_end;       // 280
  uint8_t trail;                  // 288
  uint8_t pad_289[3];
  string_hash third_member;       // 292: "entity_is_parent" = the orbited entity
  uint8_t tip;                    // 296
  uint8_t pad_297[3];
  int32_t point_budget;           // 300
  int32_t point_budget_range;     // 304
  orbiter_range start_width;      // 308
  orbiter_range orbit_rate;       // 316
  orbiter_range travel_speed_start;  // 324
  orbiter_range travel_speed_end;    // 332
  float angle2_min_deg;           // 340
  float angle2_max_deg;           // 344
  uint8_t frame_byte;             // 348
  uint8_t taper;                  // 349
  uint8_t pad_350[2];
  orbiter_range end_width;        // 352
  uint8_t width_pass_1;           // 360
  uint8_t width_pass_2;           // 361
  uint8_t pad_362[2];
  float layer_width_scale;        // 364
  uint8_t width_growth;           // 368
  uint8_t pad_369[3];
  uint32_t unread_372[2];
  uint8_t entity_follow;          // 380
  uint8_t blend;                  // 381
  uint8_t reverse;                // 382
  uint8_t pad_383;
  orbiter_layer_block layer;      // 384
  uint32_t unread_424;
  uint8_t layer_flags[3];         // 428
  uint8_t pad_431;
  uint32_t unread_432;
  uint8_t persistent;             // 436
  uint8_t endless;                // 437
  uint8_t pad_438[2];
  uint32_t unread_440;
  uint32_t strand_count;          // 444: strands a spawner asks for
  uint32_t render_data_word;      // 448: copied into each strand tube
  string_hash orbit_entity_id;    // 452: orbited instead of the owner
  uint8_t fixed_step;             // 456
  uint8_t pad_457[7];
};

static_assert(sizeof(ise_tentacle_orbiter_params) == 464);
static_assert(offsetof(ise_tentacle_orbiter_params, orbit_axis_hint) == 16);
static_assert(offsetof(ise_tentacle_orbiter_params, attach_offset_a) == 32);
static_assert(offsetof(ise_tentacle_orbiter_params, attach_offset_b) == 48);
static_assert(offsetof(ise_tentacle_orbiter_params, up_axis) == 64);
static_assert(offsetof(ise_tentacle_orbiter_params, angle_min_deg) == 80);
static_assert(offsetof(ise_tentacle_orbiter_params, colour_ranges) == 88);
static_assert(offsetof(ise_tentacle_orbiter_params, steering) == 152);
static_assert(offsetof(ise_tentacle_orbiter_params, chase_start) == 216);
static_assert(offsetof(ise_tentacle_orbiter_params, travel_time) == 220);
static_assert(offsetof(ise_tentacle_orbiter_params, start_delay) == 228);
static_assert(offsetof(ise_tentacle_orbiter_params, linger_time) == 236);
static_assert(offsetof(ise_tentacle_orbiter_params, tube_setting) == 244);
static_assert(offsetof(ise_tentacle_orbiter_params, collide) == 245);
static_assert(offsetof(ise_tentacle_orbiter_params, layer_count) == 248);
static_assert(offsetof(ise_tentacle_orbiter_params, render_kind_a) == 252);
static_assert(offsetof(ise_tentacle_orbiter_params, render_kind_b) == 256);
static_assert(offsetof(ise_tentacle_orbiter_params, chase) == 260);
static_assert(offsetof(ise_tentacle_orbiter_params, overtime) == 264);
static_assert(offsetof(ise_tentacle_orbiter_params, capture) == 268);
static_assert(offsetof(ise_tentacle_orbiter_params, follow_start) == 272);
static_assert(offsetof(ise_tentacle_orbiter_params, follow_end) == 280);
static_assert(offsetof(ise_tentacle_orbiter_params, trail) == 288);
static_assert(offsetof(ise_tentacle_orbiter_params, third_member) == 292);
static_assert(offsetof(ise_tentacle_orbiter_params, tip) == 296);
static_assert(offsetof(ise_tentacle_orbiter_params, point_budget) == 300);
static_assert(offsetof(ise_tentacle_orbiter_params, point_budget_range) == 304);
static_assert(offsetof(ise_tentacle_orbiter_params, start_width) == 308);
static_assert(offsetof(ise_tentacle_orbiter_params, orbit_rate) == 316);
static_assert(offsetof(ise_tentacle_orbiter_params, travel_speed_start) == 324);
static_assert(offsetof(ise_tentacle_orbiter_params, travel_speed_end) == 332);
static_assert(offsetof(ise_tentacle_orbiter_params, angle2_min_deg) == 340);
static_assert(offsetof(ise_tentacle_orbiter_params, frame_byte) == 348);
static_assert(offsetof(ise_tentacle_orbiter_params, taper) == 349);
static_assert(offsetof(ise_tentacle_orbiter_params, end_width) == 352);
static_assert(offsetof(ise_tentacle_orbiter_params, width_pass_1) == 360);
static_assert(offsetof(ise_tentacle_orbiter_params, width_pass_2) == 361);
static_assert(offsetof(ise_tentacle_orbiter_params, layer_width_scale) == 364);
static_assert(offsetof(ise_tentacle_orbiter_params, width_growth) == 368);
static_assert(offsetof(ise_tentacle_orbiter_params, entity_follow) == 380);
static_assert(offsetof(ise_tentacle_orbiter_params, blend) == 381);
static_assert(offsetof(ise_tentacle_orbiter_params, reverse) == 382);
static_assert(offsetof(ise_tentacle_orbiter_params, layer) == 384);
static_assert(offsetof(ise_tentacle_orbiter_params, layer_flags) == 428);
static_assert(offsetof(ise_tentacle_orbiter_params, persistent) == 436);
static_assert(offsetof(ise_tentacle_orbiter_params, endless) == 437);
static_assert(offsetof(ise_tentacle_orbiter_params, strand_count) == 444);
static_assert(offsetof(ise_tentacle_orbiter_params, render_data_word) == 448);
static_assert(offsetof(ise_tentacle_orbiter_params, orbit_entity_id) == 452);
static_assert(offsetof(ise_tentacle_orbiter_params, fixed_step) == 456);

// The defaults the reward code writes into its shared block before use.
ise_tentacle_orbiter_params default_tentacle_orbiter_params();

}  // namespace Ise
