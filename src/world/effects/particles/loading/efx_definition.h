#pragma once
// A particle effect definition as an "EFXB" section holds it, used in place
// once the package loader has fixed its pointers up. Only the bytes the
// runtime reads are named; the rest is padding here.

#include <cstddef>
#include <cstdint>

struct FxEffect;

// A reference by name: the resolved pointer (null until resolved), then the
// name hash (0: no reference).
struct FxReference {
  void* pointer;
  uint32_t hash;
};
static_assert(sizeof(FxReference) == 8);

namespace fx_element_flags {
constexpr uint32_t visibility_test = 0x00000004;
constexpr uint32_t seeded_random = 0x00001000;
constexpr uint32_t has_references = 0x00400000;
constexpr uint32_t unresolved = 0x00800000;
// Drawing's.
constexpr uint32_t spinning = 0x00008000;  // discs and tubes turn as meshes do
constexpr uint32_t facing_turn = 0x00010000;
constexpr uint32_t texture_scrolling = 0x00020000;
constexpr uint32_t partial_disc = 0x00040000;
constexpr uint32_t quad_pivot = 0x00080000;
constexpr uint32_t texture_flip = 0x00100000;
constexpr uint32_t separate_height = 0x10000000;
constexpr uint32_t centred_tube = 0x20000000;
constexpr uint32_t mesh_faces_camera = 0x40000000;
}  // namespace fx_element_flags

// Element types the directory treats apart: a mesh visual names a renderer
// mesh, a nested effect's visuals name definitions.
constexpr uint8_t fx_element_mesh = 8;
constexpr uint8_t fx_element_nested_effect = 13;

struct FxElement {
  uint32_t flags;
  int32_t rate;
  int32_t count;
  uint8_t bytes_0c[0x14 - 0x0C];  // not read here; what they hold is not known
  // Distance fade: fully visible up to near_fade_start, then fading out
  // over near_fade_range; invisible up to far_fade_start, then fading in
  // over far_fade_range. A range of 0 turns its side off.
  float near_fade_start;
  float near_fade_range;
  float far_fade_start;
  float far_fade_range;
  uint8_t bytes_24[0x30 - 0x24];  // not read here; what they hold is not known
  int32_t life_min;  // ms
  int32_t life_range;
  uint8_t bytes_38[0x60 - 0x38];  // not read here; what they hold is not known
  // The facing direction of types 1, 10 and 12 (flag 0x10000) with the
  // quad's pivot (flag 0x80000) between; a mesh's initial angles about x,
  // y and z with their ranges in the same words.
  float facing_x;  // mesh: initial x angle
  float pivot_x;   // mesh: its range
  float facing_y;  // mesh: initial y angle
  float pivot_y;   // mesh: its range
  float facing_z;  // mesh: initial z angle
  float angle_z_range;
  // Angular speeds about x, y, z (radians per ms), each base and range.
  float spin[6];
  float rotation_start;  // radians
  float rotation_start_range;
  uint8_t bytes_98[0xA8 - 0x98];  // not read here; what they hold is not known
  // Bits 0-1 the first frame (0 fixed, 1 random, 2 and 3 the emission
  // index), bit 2 play once over the life, bit 3 stop at the last frame.
  uint8_t atlas_flags;
  uint8_t atlas_start_frame;
  uint8_t atlas_fps;  // 0: no frame rate
  uint8_t atlas_loop_count;
  uint8_t atlas_column_bits;  // log2 of the columns (low 4 bits)
  uint8_t atlas_row_bits;     // log2 of the rows (low 4 bits)
  int16_t atlas_frame_count;  // 1, or a power of two
  uint8_t type;
  uint8_t visual_count;  // 0: nothing is drawn
  uint8_t velocity_interval_count;
  uint8_t visual_interval_count;  // n, with n + 1 visual samples
  void* velocity_samples;
  float* visual_samples;  // 12 words each
  // One reference inline when visual_count is 1, else FxReference* in the
  // first word.
  FxReference visuals;
  float collision_min[3];
  float collision_max[3];
  FxReference collision_effect;
  FxReference death_effect;
  FxReference path_effect;
  uint8_t bytes_f4[0x108 - 0xF4];
  uint8_t sort_layer;
  uint8_t disc_segments;
  uint8_t texture_flip_bits;  // flag 0x100000: k0..k7
  uint8_t seed_offset;
  // Flag 0x20000: base and range of the u scale, u offset, u speed, v scale,
  // v offset and v speed (speeds in texture units per ms).
  float texture_scroll[12];
  // A partial disc's arc (radians), base and range; these words are the
  // attractor's for the other types.
  float disc_arc;
  float disc_arc_range;
  uint8_t bytes_144[332 - 0x144];  // not read here; what they hold is not known

  // The visual references, inline or out of line.
  FxReference* visual_list() {
    return visual_count == 1 ? &visuals : static_cast<FxReference*>(visuals.pointer);
  }
};
static_assert(sizeof(FxElement) == 332);
static_assert(offsetof(FxElement, near_fade_start) == 0x14);
static_assert(offsetof(FxElement, far_fade_range) == 0x20);
static_assert(offsetof(FxElement, life_min) == 0x30);
static_assert(offsetof(FxElement, facing_x) == 0x60);
static_assert(offsetof(FxElement, facing_z) == 0x70);
static_assert(offsetof(FxElement, spin) == 0x78);
static_assert(offsetof(FxElement, rotation_start) == 0x90);
static_assert(offsetof(FxElement, atlas_flags) == 0xA8);
static_assert(offsetof(FxElement, atlas_frame_count) == 0xAE);
static_assert(offsetof(FxElement, visual_interval_count) == 0xB3);
static_assert(offsetof(FxElement, visual_samples) == 0xB8);
static_assert(offsetof(FxElement, sort_layer) == 0x108);
static_assert(offsetof(FxElement, texture_flip_bits) == 0x10A);
static_assert(offsetof(FxElement, texture_scroll) == 0x10C);
static_assert(offsetof(FxElement, disc_arc) == 0x13C);
static_assert(offsetof(FxElement, type) == 0xB0);
static_assert(offsetof(FxElement, velocity_samples) == 0xB4);
static_assert(offsetof(FxElement, visuals) == 0xBC);
static_assert(offsetof(FxElement, collision_effect) == 0xDC);
static_assert(offsetof(FxElement, death_effect) == 0xE4);
static_assert(offsetof(FxElement, path_effect) == 0xEC);

struct FxEffect {
  const char* name;
  uint32_t hash;
  uint32_t word_08;  // not read here; what it holds is not known
  int32_t duration_ms;
  uint32_t group_a;
  uint32_t group_b;
  uint32_t group_c;
  FxElement* elements;
  uint32_t bounds_tag;
  uint8_t bounds_flags;
  uint8_t bytes_25[0x34 - 0x25];  // not read here; what they hold is not known
  float bounds_centre[3];
  float bounds_radius;

  uint32_t element_count() const { return group_a + group_b + group_c; }
};
static_assert(offsetof(FxEffect, duration_ms) == 0x0C);
static_assert(offsetof(FxEffect, elements) == 0x1C);
static_assert(offsetof(FxEffect, bounds_centre) == 0x34);
static_assert(sizeof(FxEffect) == 0x44);
