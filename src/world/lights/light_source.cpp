/*
 * Builds, loads and edits the one property record behind a light, and measures distances from the
 * light. The record is either a heap copy made by the constructor or a block inside a loaded
 * image, and the same pointer serves both, so how a light ends matters: the destructor deletes the
 * block, while release_members only drops the pointer. Every accessor checks that pointer first,
 * and both range setters refresh the stored inverse range.
 */
#include "world/lights/light_source.h"

#include <cmath>
#include <new>

#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/mash/mash_info.h"

light_properties light_properties_make(uint32_t kind, const float (&color)[4], const float (&color2)[4],
                                       float near_range, float far_range) {
  light_properties p = {};
  p.kind = kind;
  for (int i = 0; i < 4; ++i) {
    p.color[i] = color[i];
    p.color2[i] = color2[i];
  }
  p.near_range = near_range;
  p.far_range = far_range;
  p.inverse_range = light_inverse_range(near_range, far_range);
  p.flags = 1;
  return p;
}

// Ranges 2 and 6 give 1 / 4 = 0.25; ranges 3 and 3 give 1e10 in place of an infinity. The test is
// exact, so a tiny span other than zero is still divided.
float light_inverse_range(float near_range, float far_range) {
  const float span = far_range - near_range;
  return span == 0.0f ? 1e10f : 1.0f / span;
}

void light_properties_copy(light_properties& to, const light_properties& from) {
  // The assignment overwrites the whole record, so the word is saved first and put back after it.
  const uint32_t kept = to.word72;
  to = from;
  to.word72 = kept;
}

// If the allocation fails the light still exists, only without a record, and its accessors then
// answer null or 0.
light_source::light_source(const light_properties& source, entity_base* parent, string_hash id)
    : entity(id, 0), properties(new (std::nothrow) light_properties()) {
  // A fresh block (word72 0), then the copy, which leaves word72 alone.
  if (properties != nullptr) light_properties_copy(*properties, source);
  if (parent != nullptr) set_parent(parent);
}

void light_source::unmash(mash_info& info, void* owner, uint32_t section) {
  // The entity's part comes first in the image, so it has to be read before the cursor stands at
  // the light's mark.
  entity::unmash(info, owner, section);
  // The pointer word of an image holds nothing usable.
  properties = nullptr;
  if (!info.read_presence()) return;
  properties = reinterpret_cast<light_properties*>(info.take(section, 4, sizeof(light_properties)));
}

light_source::~light_source() {
  // After release_members the pointer is null and this delete does nothing.
  delete properties;
  properties = nullptr;
}

void light_source::release_members() {
  remove_from_all_regions(true);
  properties = nullptr;
  entity::release_members();
}

float light_source::get_visual_radius() { return properties != nullptr ? properties->far_range : 0.0f; }

namespace {
float* store_color(float* to, float r, float g, float b, float a) {
  to[0] = r;
  to[1] = g;
  to[2] = b;
  to[3] = a;
  return to;
}
}  // namespace

float* light_source::get_color() { return properties != nullptr ? properties->color : nullptr; }

float* light_source::set_color(float r, float g, float b, float a) {
  return properties != nullptr ? store_color(properties->color, r, g, b, a) : nullptr;
}

float* light_source::get_color2() { return properties != nullptr ? properties->color2 : nullptr; }

float* light_source::set_color2(float r, float g, float b, float a) {
  return properties != nullptr ? store_color(properties->color2, r, g, b, a) : nullptr;
}

float light_source::get_near_range() { return properties != nullptr ? properties->near_range : 0.0f; }

void light_source::set_near_range(float range) {
  if (properties == nullptr) return;
  properties->near_range = range;
  // Recomputed from both stored ranges, so near and far may be set in either order and the last
  // call leaves the right value.
  properties->inverse_range = light_inverse_range(properties->near_range, properties->far_range);
}

float light_source::get_far_range() { return properties != nullptr ? properties->far_range : 0.0f; }

void light_source::set_far_range(float range) {
  if (properties == nullptr) return;
  properties->far_range = range;
  properties->inverse_range = light_inverse_range(properties->near_range, properties->far_range);
}

namespace {
// Single-precision squared distance from the light's place (its world
// matrix's translation row) to a point.
float squared_distance_from(const light_source& light, float x, float y, float z) {
  vector3d at;
  light.get_world_po_position(at);
  const float dx = x - at.x, dy = y - at.y, dz = z - at.z;
  return dx * dx + dy * dy + dz * dz;
}
}  // namespace

float light_source::get_distance_outside_sphere(float x, float y, float z, float radius) {
  if (properties == nullptr || properties->kind == light_kind_directional) return 0.0f;
  const float d2 = squared_distance_from(*this, x, y, z);
  // Comparing squares spares the root for points inside or on the sphere. At distance 5 with
  // radius 2, 25 > 4 and the answer is 5 - 2 = 3.
  if (!(d2 > radius * radius)) return 0.0f;
  return std::sqrt(d2) - radius;
}

float light_source::get_distance_to_point(const vector3d& point) {
  if (properties == nullptr || properties->kind == light_kind_directional) return 0.0f;
  return std::sqrt(squared_distance_from(*this, point.x, point.y, point.z));
}

void light_source::set_flag(uint32_t n) {
  // The bounds keep the shift within 0 to 31, since shifting a 32-bit value by 32 or more is
  // undefined; n = 0 would wrap round to a huge count.
  if (properties == nullptr || n == 0 || n > 32) return;
  properties->flags |= 1u << (n - 1);
}

void light_source::clear_flag(uint32_t n) {
  if (properties == nullptr || n == 0 || n > 32) return;
  properties->flags &= ~(1u << (n - 1));
}

light_texture_ref* light_properties_unmash(mash_info& info, uint32_t section) {
  auto* ref = reinterpret_cast<light_texture_ref*>(info.take(section, 4, sizeof(light_texture_ref)));
  if (ref == nullptr) return nullptr;
  // The image's pointer word is overwritten on both paths, so no stale value survives the load.
  ref->texture = ref->name_hash != compute_string_hash("") ? nglGetTexture(ref->name_hash) : nullptr;
  return ref;
}
