/*
 * Reads and writes packed box nodes as raw bytes. decode() turns each supported kind into one
 * frame of unit axes and half extents, and the scaled axes, bounds, corners, volume and point
 * tests are worked out from that frame. The two init functions go the other way through
 * init_header, and a transform is a decode followed by a large oriented write. The level test at
 * the end gets a leaf from the query's callback and counts its lowest corners.
 */
#include "physics/collision/subdivision/box_leaf.h"

#include <cmath>
#include <cstring>

#include "entity/model/entity_base.h"

// decode() sets this and does not clear it, so it tells that some node was bad since the last
// clear, not which one.
bool leaf_node_bad_kind_seen = false;

namespace {

constexpr uint32_t centre_at = 20;
constexpr uint32_t surface_at = 32;
constexpr uint32_t aabb_half_at = 44;
// Three 12-byte axes from 40 end at 76, where the half extents begin; the small kind's three
// 6-byte axes end at 58 in the same way.
constexpr uint32_t obb_axes_at = 40;
constexpr uint32_t obb_half_at = 76;
constexpr uint32_t small_aabb_half_at = 42;
constexpr uint32_t small_obb_axes_at = 40;
constexpr uint32_t small_obb_half_at = 58;

vector3d read_vector(const void* node, uint32_t at) {
  vector3d v;
  // Copying the bytes puts no alignment demand on the node and avoids reading it through a foreign
  // type.
  std::memcpy(&v, static_cast<const uint8_t*>(node) + at, sizeof v);
  return v;
}
void write_vector(void* node, uint32_t at, const vector3d& v) {
  std::memcpy(static_cast<uint8_t*>(node) + at, &v, sizeof v);
}

vector3d scale(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// 16-bit half extents: 65535 is 70 units.
vector3d small_half_extents(const void* node, uint32_t at) {
  uint16_t h[3];
  std::memcpy(h, static_cast<const uint8_t*>(node) + at, sizeof h);
  // One step is 70 / 65535, about 0.00107 units, which is the finest size difference a small box
  // can hold.
  return vector3d(h[0] * box_small_extent_range / 65535.0f, h[1] * box_small_extent_range / 65535.0f,
                  h[2] * box_small_extent_range / 65535.0f);
}

box_leaf_frame decode(const void* node) {
  box_leaf_frame f;
  // The axis-aligned kinds replace only the half extents of these defaults, and an unknown kind
  // keeps them all, so callers get a usable frame in every case.
  f.rotated = false;
  f.half = vector3d(0, 0, 0);
  f.axis[0] = vector3d(1, 0, 0);
  f.axis[1] = vector3d(0, 1, 0);
  f.axis[2] = vector3d(0, 0, 1);
  switch (leaf_node_kind(node)) {
    case box_kind_aabb_small:
      f.half = small_half_extents(node, small_aabb_half_at);
      break;
    case box_kind_obb_small:
      f.rotated = true;
      for (uint32_t i = 0; i < 3; ++i) {
        int16_t c[3];
        std::memcpy(c, static_cast<const uint8_t*>(node) + small_obb_axes_at + 6 * i, sizeof c);
        // -32768 gives exactly -1, but the largest positive value, 32767, gives about 0.99997, so
        // a decoded axis can be slightly shorter than 1.
        f.axis[i] = vector3d(c[0] / 32768.0f, c[1] / 32768.0f, c[2] / 32768.0f);
      }
      f.half = small_half_extents(node, small_obb_half_at);
      break;
    case box_kind_aabb_large:
      f.half = read_vector(node, aabb_half_at);
      break;
    case box_kind_obb_large:
    case 8:
    case 9:
      f.rotated = true;
      for (uint32_t i = 0; i < 3; ++i) f.axis[i] = read_vector(node, obb_axes_at + 12 * i);
      f.half = read_vector(node, obb_half_at);
      break;
    default:
      leaf_node_bad_kind_seen = true;
      break;
  }
  return f;
}

void init_header(void* node, uint8_t kind, uint32_t user_word, uint16_t leaf_flags, const uint8_t* surface,
                 const vector3d& centre) {
  auto* b = static_cast<uint8_t*>(node);
  b[0] = kind;
  std::memcpy(b + 2, &leaf_flags, 2);
  std::memset(b + 4, 0, 12);
  std::memcpy(b + 16, &user_word, 4);
  write_vector(node, centre_at, centre);
  // Cleared first so that a null record reads as zeros. The record must not point into this same
  // node, or it would be wiped before the copy.
  std::memset(b + surface_at, 0, 6);
  if (surface != nullptr) std::memcpy(b + surface_at, surface, 6);
}

}  // namespace

uint8_t leaf_node_kind(const void* node) { return static_cast<const uint8_t*>(node)[0] & 0x7F; }

box_leaf_frame leaf_node_decode(const void* node) { return decode(node); }

bool leaf_node_is_excluded(const void* node) {
  uint16_t flags;
  std::memcpy(&flags, static_cast<const uint8_t*>(node) + 2, 2);
  return (flags & 0x01) != 0;
}

bool leaf_node_is_decoded_box(const void* node) {
  uint8_t k = leaf_node_kind(node);
  return k >= box_kind_aabb_small && k <= 9;
}

uint32_t leaf_node_box_bytes(uint8_t kind) {
  // Masked like leaf_node_kind, so a node's raw first byte may be passed: 0x87 gives 88.
  switch (kind & 0x7F) {
    case box_kind_aabb_small:
      return 48;
    case box_kind_aabb_large:
      return 56;
    case box_kind_obb_small:
      return 64;
    case box_kind_obb_large:
    case 8:
    case 9:
      return 88;
    default:
      return 0;
  }
}

bool leaf_node_touches_sphere(const void* node, const vector3d& centre, float radius) {
  // Has to come first: for an excluded leaf the closest point is the given point itself, so the
  // distance would be zero and the sphere would seem to touch.
  if (leaf_node_is_excluded(node)) return false;
  const vector3d q = leaf_node_closest_point(node, centre);
  const vector3d d = sub(centre, q);
  return dot(d, d) <= radius * radius;
}

bool aabb_large_leaf_init(void* node, uint32_t user_word, uint16_t leaf_flags, const uint8_t* surface,
                          const vector3d& centre, const vector3d& half_extents) {
  init_header(node, box_kind_aabb_large, user_word, leaf_flags, surface, centre);
  std::memset(static_cast<uint8_t*>(node) + 40, 0, 4);
  write_vector(node, aabb_half_at, half_extents);
  return true;
}

bool obb_large_leaf_init(void* node, uint32_t user_word, uint16_t leaf_flags, const uint8_t* surface,
                         const vector3d& centre, const vector3d& axis_x, const vector3d& axis_y,
                         const vector3d& axis_z) {
  init_header(node, box_kind_obb_large, user_word, leaf_flags, surface, centre);
  const vector3d* axes[3] = {&axis_x, &axis_y, &axis_z};
  float half[3];
  for (uint32_t i = 0; i < 3; ++i) {
    // An axis of (0, 3, 4) is stored as the half extent 5 and the unit axis (0, 0.6, 0.8). The
    // test for zero avoids a division by zero.
    half[i] = axes[i]->length();
    vector3d unit = half[i] > 0.0f ? scale(*axes[i], 1.0f / half[i]) : vector3d(0, 0, 0);
    write_vector(node, obb_axes_at + 12 * i, unit);
  }
  write_vector(node, obb_half_at, vector3d(half[0], half[1], half[2]));
  return true;
}

vector3d leaf_node_centre(const void* node) { return read_vector(node, centre_at); }

bool leaf_node_get_box_frame(const void* node, vector4& half, vector4 rows[3]) {
  const box_leaf_frame f = decode(node);
  half = vector4(f.half.x, f.half.y, f.half.z, 0.0f);
  // The half extents are already written here, so they are valid whichever value is returned.
  if (!f.rotated) return false;
  // With d the offset from the centre, rows[0] * d.x + rows[1] * d.y + rows[2] * d.z gives all
  // three local coordinates at once.
  rows[0] = vector4(f.axis[0].x, f.axis[1].x, f.axis[2].x, 0.0f);
  rows[1] = vector4(f.axis[0].y, f.axis[1].y, f.axis[2].y, 0.0f);
  rows[2] = vector4(f.axis[0].z, f.axis[1].z, f.axis[2].z, 0.0f);
  return true;
}

void leaf_node_get_matrix(const void* node, matrix4x4& out, vector3d& extents) {
  vector3d s[3];
  leaf_node_get_axes(node, s[0], s[1], s[2]);
  float length[3];
  for (uint32_t i = 0; i < 3; ++i) {
    // The length is taken before normalize() discards it. An axis with a zero half extent arrives
    // as a zero vector, so its direction is already lost.
    length[i] = s[i].length();
    s[i].normalize();
  }
  matrix4x4_from_vectors(out, s[0], s[1], s[2], leaf_node_centre(node));
  extents = vector3d(length[0], length[1], length[2]);
}

bool leaf_node_transform(const void* node, const matrix4x4& t, void* out) {
  // Applies only the upper 3x3 part, with points as row vectors. The axes are directions and must
  // not pick up the translation, which is added to the centre alone.
  auto turn = [&](const vector3d& v) {
    return vector3d(v.x * t.m[0][0] + v.y * t.m[1][0] + v.z * t.m[2][0],
                    v.x * t.m[0][1] + v.y * t.m[1][1] + v.z * t.m[2][1],
                    v.x * t.m[0][2] + v.y * t.m[1][2] + v.z * t.m[2][2]);
  };
  vector3d s[3];
  leaf_node_get_axes(node, s[0], s[1], s[2]);
  const vector3d c = add(turn(leaf_node_centre(node)), vector3d(t.m[3][0], t.m[3][1], t.m[3][2]));
  const auto* b = static_cast<const uint8_t*>(node);
  uint16_t flags;
  uint32_t user_word;
  uint8_t surface[6];
  // These fields are copied out before the write, so out may be the node itself if it has room for
  // 88 bytes.
  std::memcpy(&flags, b + 2, 2);
  std::memcpy(&user_word, b + 16, 4);
  std::memcpy(surface, b + surface_at, 6);
  // A scale in the transform ends up in the half extents, because the init splits each turned axis
  // into length and direction: a half extent of 3 under a scale of 2 is stored as 6.
  return obb_large_leaf_init(out, user_word, flags, surface, c, turn(s[0]), turn(s[1]), turn(s[2]));
}

uint8_t leaf_node_surface_byte(const void* node, uint32_t i) {
  return i < 6 ? static_cast<const uint8_t*>(node)[surface_at + i] : 0;
}

float environment_box_volume(const void* node) {
  const vector3d h = decode(node).half;
  // Edges are twice the half extents: (1, 2, 3) gives 2 x 4 x 6 = 48.
  return 8.0f * h.x * h.y * h.z;
}

void leaf_node_get_axes(const void* node, vector3d& x, vector3d& y, vector3d& z) {
  box_leaf_frame f = decode(node);
  x = scale(f.axis[0], f.half.x);
  y = scale(f.axis[1], f.half.y);
  z = scale(f.axis[2], f.half.z);
}

void leaf_node_get_obb(const void* node, float out[9]) {
  vector3d s[3];
  leaf_node_get_axes(node, s[0], s[1], s[2]);
  // Nine floats, axis after axis: x at 0 to 2, y at 3 to 5, z at 6 to 8. This relies on vector3d
  // being three packed floats.
  std::memcpy(out, s, sizeof s);
}

void oriented_box_bounds(const vector3d& centre, const vector3d& a, const vector3d& b, const vector3d& d,
                         vector3d& min, vector3d& max) {
  // On each world axis some corner has all three signs in its favour, so the absolute values add
  // up: (3,4,0), (-4,3,0) and (0,0,1) reach (7,7,1).
  const vector3d reach(std::fabs(a.x) + std::fabs(b.x) + std::fabs(d.x), std::fabs(a.y) + std::fabs(b.y) + std::fabs(d.y),
                       std::fabs(a.z) + std::fabs(b.z) + std::fabs(d.z));
  min = sub(centre, reach);
  max = add(centre, reach);
}

void leaf_node_get_world_aabb(const void* node, vector3d& min, vector3d& max) {
  vector3d a, b, c;
  leaf_node_get_axes(node, a, b, c);
  oriented_box_bounds(leaf_node_centre(node), a, b, c, min, max);
}

void leaf_node_get_corners(const void* node, vector3d out[8]) {
  // The first four corners go round the +Sy face, each differing from the next in one sign; corner
  // i + 4 is corner i mirrored to the -Sy face.
  static constexpr float signs[8][3] = {{1, 1, 1},  {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},
                                        {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}};
  vector3d s[3];
  leaf_node_get_axes(node, s[0], s[1], s[2]);
  vector3d centre = leaf_node_centre(node);
  for (uint32_t i = 0; i < 8; ++i)
    out[i] = add(add(add(centre, scale(s[0], signs[i][0])), scale(s[1], signs[i][1])), scale(s[2], signs[i][2]));
}

void leaf_node_world_to_local(const void* node, const vector3d& point, vector3d& local) {
  box_leaf_frame f = decode(node);
  vector3d d = sub(point, leaf_node_centre(node));
  // Dot products undo the rotation because the axes are perpendicular and of unit length; the
  // result stays in world units, ready to compare with the half extents.
  local = f.rotated ? vector3d(dot(f.axis[0], d), dot(f.axis[1], d), dot(f.axis[2], d)) : d;
}

bool leaf_node_contains_point(const void* node, const vector3d& point) {
  box_leaf_frame f = decode(node);
  vector3d d = sub(point, leaf_node_centre(node));
  vector3d l = f.rotated ? vector3d(dot(f.axis[0], d), dot(f.axis[1], d), dot(f.axis[2], d)) : d;
  return std::fabs(l.x) <= f.half.x && std::fabs(l.y) <= f.half.y && std::fabs(l.z) <= f.half.z;
}

uint32_t leaf_node_bottom_corner_count(const void* node) {
  vector3d corners[8];
  leaf_node_get_corners(node, corners);
  vector3d min, max;
  leaf_node_get_world_aabb(node, min, max);
  // Height is y. A box lying flat gives 4, one clearly tipped onto an edge 2 and one standing on a
  // corner 1. A flat box less than 0.01 high gives 8, which the level test does not accept.
  uint32_t count = 0;
  for (const vector3d& c : corners)
    if (std::fabs(c.y - min.y) < leaf_level_tolerance) ++count;
  return count;
}

bool collision_leaf_is_level(const collision_leaf_query& query) {
  matrix4x4 at;
  at.set_identity();
  vector3d p = query.offset;
  if (entity_base* e = entity_base_from_handle(query.entity)) {
    // Only the rotation rows of this matrix survive, as its translation row is overwritten below.
    if (e->world_po != nullptr) at = *e->world_po;
    vector3d position;
    e->get_abs_position(position);
    // The offset is added along the world axes; it does not turn with the entity.
    p = vector3d(position.x + query.offset.x, position.y + query.offset.y, position.z + query.offset.z);
  }
  at.m[3][0] = p.x;
  at.m[3][1] = p.y;
  at.m[3][2] = p.z;
  if (query.lookup.leaf_at == nullptr) return false;
  // The lookup is handed to its own callback so that it can reach its context. Only kind 7 is
  // asked for.
  const void* leaf = query.lookup.leaf_at(&query.lookup, at, box_kind_obb_large);
  if (leaf == nullptr) return false;
  return leaf_node_bottom_corner_count(leaf) == 4;
}
