#pragma once
// The lighting side of the world data: environments with their lights, the
// outdoor settings, the day and night sky colour curves, effect containers
// and cloud tweaks, as the resource handlers load them in place. Each class
// is the image's layout; the steps here only fix members up, resolve the
// named references and release what lies outside the block.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "render/lights/qn3_light.h"
#include "render/world_data/world_data_members.h"

struct mash_info;

// An environment's step tables of one act (384 bytes): 24 key vectors read
// at the key of the time of day without blending. Their element sizes are
// environment_act_element_sizes (tables 17 to 19 hold vector4 keys, the
// others f32); every table is walked and released by that one list.
inline constexpr uint32_t environment_act_table_count = 24;
extern const uint8_t environment_act_element_sizes[environment_act_table_count];

struct environment_act_block {
  mash_vector<float> tables[environment_act_table_count];

  // Table i, whatever its element size (the vector's layout is the same).
  template <class T>
  const mash_vector<T>& table(uint32_t i) const {
    return *reinterpret_cast<const mash_vector<T>*>(&tables[i]);
  }
};
static_assert(sizeof(environment_act_block) == 384);

// Key types of the outdoor tables: four floats of a colour and the three of
// a direction.
struct outdoors_colour_key {
  float r, g, b, a;
};
static_assert(sizeof(outdoors_colour_key) == 16);

// The keys of one act (112 bytes): each table is read at the nearest lower
// key of the time of day.
struct outdoors_act_block {
  mash_vector<outdoors_colour_key> colour;     // 0: r, g, b used
  mash_vector<float> scale;                    // 16
  mash_vector<vector3d> direction;             // 32
  mash_vector<outdoors_colour_key> colours[4]; // 48, 64, 80, 96: colours 1 to 4
};
static_assert(sizeof(outdoors_act_block) == 112);
static_assert(offsetof(outdoors_act_block, direction) == 32);
static_assert(offsetof(outdoors_act_block, colours) == 48);

// A sky body (80 bytes): its day colour and intensity curves, its mesh and
// its direction curve over the day.
struct outdoors_mesh_block {
  mash_vector<outdoors_colour_key> day_colour;  // 0
  mash_vector<float> day_intensity;             // 16
  named_reference mesh;                         // 32
  uint8_t plain40[24];
  mash_vector<vector3d> day_direction;          // 64
};
static_assert(sizeof(outdoors_mesh_block) == 80);
static_assert(offsetof(outdoors_mesh_block, mesh) == 32);
static_assert(offsetof(outdoors_mesh_block, day_direction) == 64);

// Type 30: 1504 bytes.
struct Environment {
  uint32_t name;
  mash_record_vector<plain_bytes<256>> records;  // 4
  uint8_t plain24[16];
  mash_vector<plain_bytes<48>> tables[5];  // 40, 56, 72, 88, 104
  named_reference outdoors;                // 120
  mash_record_vector<qn3_light> lights;    // 128
  mash_vector<float> words;                // 148: curve F, f32 keys
  float scale;                             // 164: curve F's period in days, 1.0 once loaded
  mash_vector<vector3d> curve_g;           // 168
  mash_vector<vector3d> curve_h;           // 184
  mash_vector<float> curve_i;              // 200
  mash_vector<float> curve_j;              // 216
  uint8_t plain232[96];
  environment_act_block acts[3];           // 328, 712, 1096
  uint32_t plain1480;
  mash_record_vector<named_reference> environments;  // 1484

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(Environment) == 1504);
static_assert(offsetof(Environment, tables) == 40);
static_assert(offsetof(Environment, outdoors) == 120);
static_assert(offsetof(Environment, lights) == 128);
static_assert(offsetof(Environment, words) == 148);
static_assert(offsetof(Environment, scale) == 164);
static_assert(offsetof(Environment, curve_g) == 168);
static_assert(offsetof(Environment, curve_j) == 216);
static_assert(offsetof(Environment, acts) == 328);
static_assert(offsetof(Environment, acts[2]) == 1096);
static_assert(offsetof(Environment, plain1480) == 1480);
static_assert(offsetof(Environment, environments) == 1484);

// A sky path object of the outdoor settings (64 bytes): a mesh that travels
// a looping path once per period (in days), drawn at its box's point
// nearest the camera plus the path offset.
struct outdoors_mesh_record {
  named_reference mesh;
  float value;       // 8: the instance's four-float value (v, v, v, 0)
  float period;      // 12: in days
  float path_scale;  // 16
  float lead_time;   // 20: seconds ahead on the path the object faces
  vector3d lower;    // 24: the anchor box
  vector3d upper;    // 36
  mash_vector<vector3d> points;  // 48: the path keys
};
static_assert(sizeof(outdoors_mesh_record) == 64);
static_assert(offsetof(outdoors_mesh_record, value) == 8);
static_assert(offsetof(outdoors_mesh_record, lead_time) == 20);
static_assert(offsetof(outdoors_mesh_record, lower) == 24);
static_assert(offsetof(outdoors_mesh_record, upper) == 36);
static_assert(offsetof(outdoors_mesh_record, points) == 48);
using sky_path_object = outdoors_mesh_record;

// Type 46: 684 bytes.
struct Outdoors {
  uint32_t name;
  outdoors_act_block acts[3];               // 4, 116, 228
  outdoors_mesh_block mesh_blocks[2];       // 340, 420: the sky bodies
  // 548, 564, 580, 596: day colours 2 and 3, day direction 2, day colour 4
  // (vectors16[3] to [6]); the first three are the sky's.
  mash_vector<outdoors_colour_key> vectors16[7];  // 500, 516 ... 596
  mash_vector<plain_bytes<8>> vector8;      // 612: the day pair curve
  mash_record_vector<outdoors_mesh_record> mesh_records;  // 628: sky path objects
  uint32_t plain648;
  float sun_size;                           // 652
  uint8_t plain656[12];
  // Their resolved targets are the two sky words the sky box needs.
  named_reference day_sky;    // 668
  named_reference night_sky;  // 676

  const mash_vector<outdoors_colour_key>& day_colour2() const { return vectors16[3]; }
  const mash_vector<outdoors_colour_key>& day_colour3() const { return vectors16[4]; }
  const mash_vector<outdoors_colour_key>& day_direction2() const { return vectors16[5]; }
  const mash_vector<outdoors_colour_key>& day_colour4() const { return vectors16[6]; }

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(Outdoors) == 684);
static_assert(offsetof(Outdoors, acts) == 4);
static_assert(offsetof(Outdoors, acts[1]) == 116);
static_assert(offsetof(Outdoors, acts[2]) == 228);
static_assert(offsetof(Outdoors, sun_size) == 652);
static_assert(offsetof(Outdoors, mesh_blocks) == 340);
static_assert(offsetof(Outdoors, vectors16) == 500);
static_assert(offsetof(Outdoors, vector8) == 612);
static_assert(offsetof(Outdoors, mesh_records) == 628);
static_assert(offsetof(Outdoors, day_sky) == 668);
static_assert(offsetof(Outdoors, night_sky) == 676);

// A sky colour curve set: vectors of 4-byte and 16-byte elements at fixed
// places, plain words between them. One layout table per class drives the
// walk and the release.
struct sky_vector_slot {
  uint16_t offset;
  uint16_t element_size;  // 4 or 16
};

template <uint32_t Size>
struct sky_color_curves {
  uint32_t name;
  uint8_t body[Size - 4];

  // The vector at a byte offset of the object.
  template <class T>
  mash_vector<T>& vector_at(uint32_t offset) {
    return *reinterpret_cast<mash_vector<T>*>(reinterpret_cast<uint8_t*>(this) + offset);
  }
};

// Type 47: 624 bytes.
struct daySkyColor : sky_color_curves<624> {
  static const sky_vector_slot layout[];
  static const uint32_t layout_count;
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash() { name = 0; }
  void release_members();
};
static_assert(sizeof(daySkyColor) == 624);

// Type 48: 292 bytes.
struct nightSkyColor : sky_color_curves<292> {
  static const sky_vector_slot layout[];
  static const uint32_t layout_count;
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash() { name = 0; }
  void release_members();
};
static_assert(sizeof(nightSkyColor) == 292);

// Type 33: 32 bytes.
struct EffectContainer {
  uint32_t name;
  mash_record_vector<qn3_light> lights;
  uint8_t plain24[8];

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(EffectContainer) == 32);

struct cloud_tweak_group {
  mash_record_vector<plain_bytes<32>> items;
};
static_assert(sizeof(cloud_tweak_group) == 20);

// Type 38: 24 bytes.
struct CloudTweak {
  uint32_t name;
  mash_record_vector<cloud_tweak_group> groups;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash() { name = 0; }
  void release_members();
};
static_assert(sizeof(CloudTweak) == 24);
