#pragma once
// The lego records of a region's lego map: the city's building blocks.
//
// Small records (32 bytes) come first in the lego array, large ones (144
// bytes) after them. Every record starts like a leaf node: kind in the low
// seven bits of byte 0 (10 a sphere lego, 14 a box lego; any kind but 14 is
// drawn as a sphere), byte 1 = 255 for a lego of a district that held the
// hero when its block was bound.
//
// Sphere lego: u16 flags at 2, six u16 visit stamps at 4, user word at 16,
// the render object's address at 20 (0 in a pack; the binding sets it),
// position x, y, z as i16 world units at 24.
// Box lego (a building): size bytes a, b, c at 10, 11, 12 (2.5-unit steps
// across, 5-unit steps in height), yaw (f32, radians) at 124, position
// 3 x f32 at 128; the facade tables and flags the building draw reads lie
// between them.

#include <cstdint>
#include <cstring>

#include "core/math/vector3d.h"

inline constexpr uint32_t lego_user_word_at = 16;
inline constexpr uint32_t lego_render_object_at = 20;
inline constexpr uint32_t sphere_lego_position_at = 24;
inline constexpr uint32_t box_lego_sizes_at = 10;
inline constexpr uint32_t box_lego_yaw_at = 124;
inline constexpr uint32_t box_lego_position_at = 128;

inline uint8_t lego_kind(const void* record) { return static_cast<const uint8_t*>(record)[0] & 0x7F; }

inline uint32_t lego_user_word(const void* record) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(record) + lego_user_word_at, 4);
  return word;
}

inline void* sphere_lego_render_object(const void* record) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(record) + lego_render_object_at, 4);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}
inline vector3d sphere_lego_position(const void* record) {
  int16_t p[3];
  std::memcpy(p, static_cast<const uint8_t*>(record) + sphere_lego_position_at, sizeof p);
  return vector3d(p[0], p[1], p[2]);
}

struct box_lego_shape {
  uint8_t a, b, c;
  float yaw;
  vector3d position;
};
inline box_lego_shape box_lego_read(const void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  box_lego_shape s;
  s.a = r[box_lego_sizes_at];
  s.b = r[box_lego_sizes_at + 1];
  s.c = r[box_lego_sizes_at + 2];
  std::memcpy(&s.yaw, r + box_lego_yaw_at, 4);
  std::memcpy(&s.position, r + box_lego_position_at, 12);
  return s;
}
