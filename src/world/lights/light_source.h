#pragma once
// light_source: a world entity that carries one light (its kind, two
// colours, an attenuation range and a flag mask). The world's light pass
// turns it into a point, spot or directional light of the frame.
//
// In a pack the light's record follows the entity's tail: a tag byte (175,
// the presence mark) in the prefix stream, then the 80-byte record aligned
// to 4 in the data stream, taken where it lies.

#include <cstddef>
#include <cstdint>

#include "entity/model/entity.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_names.h"

// Light kinds as the light pass reads them.
enum : uint32_t {
  light_kind_point = 0,
  light_kind_spot = 1,
  light_kind_directional = 2,  // no position
};

// A light's properties: 80 bytes, 4-byte aligned.
struct light_properties {
  uint32_t kind;         // 0
  float color[4];        // 4
  float color2[4];       // 20
  float near_range;      // 36
  float far_range;       // 40
  float inverse_range;   // 44: 1 / (far - near); 1e10 when they are equal
  float extra[2];        // 48: a spot light's two cone angles in degrees (0 otherwise)
  uint32_t flags;        // 56: bit i is flag i + 1; a new record has 1
  uint32_t reserved[2];  // 60
  uint32_t word68;       // 68
  uint32_t word72;       // 72
  float value76;         // 76
};
static_assert(sizeof(light_properties) == 80);
static_assert(offsetof(light_properties, extra) == 48);
static_assert(offsetof(light_properties, flags) == 56);

// A new record: the arguments, extra and reserved 0, flags 1 and the
// inverse range. word68, word72 and value76 are the renderer's; a new record
// leaves them 0.
light_properties light_properties_make(uint32_t kind, const float (&color)[4], const float (&color2)[4],
                                       float near_range, float far_range);
// 1 / (far - near) in single precision; 1e10 when the span is 0, so an
// unattenuated light never divides by zero.
float light_inverse_range(float near_range, float far_range);
// The record copy: every field of `from` but word72, which `to` keeps.
void light_properties_copy(light_properties& to, const light_properties& from);

// The tag byte in front of a packed light record.
inline constexpr uint8_t light_record_tag = 175;

struct mash_info;
struct nglTexture;

// The texture a light's properties name, as it lies in the loaded image:
// the name's hash and, once bound, the renderer's texture of that name.
struct light_texture_ref {
  uint32_t name_hash;
  nglTexture* texture;
};
static_assert(sizeof(light_texture_ref) == 8);

// The properties' part of the light source's unmash: the record at the
// cursor (aligned to 4) taken in place and its texture bound, null for the
// empty name. Null, the fault reported, when the image ends first.
light_texture_ref* light_properties_unmash(mash_info& info, uint32_t section);

class light_source : public entity {
  MASH_CLASS_GLUE(light_source, "light_source", entity)

 public:
  explicit light_source(mash_in_place_t t) : entity(t) {}
  // A run-time light: owns a copy of the properties; under the parent when
  // one is given.
  light_source(const light_properties& properties, entity_base* parent, string_hash id);
  // Frees the owned copy (a light inside pack memory is never deleted).
  ~light_source() override;

  // The entity's tail, then the tag: 175 takes the record in place; any
  // other value leaves the light without one.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Out of every region and sector list; forgets the properties (a block
  // inside pack memory is not freed) and runs the entity's release.
  void release_members() override;

  bool is_light_source() const override { return true; }
  uint32_t get_flavor() const override { return flavor_light_source; }
  // The reach the light pass gives a point light: the far range.
  float get_visual_radius() override;

  // ---- virtual operations (all on the record; a light without one answers
  // null or 0 and ignores the setters) ----
  virtual float* get_color();
  virtual float* set_color(float r, float g, float b, float a);
  virtual float* get_color2();
  virtual float* set_color2(float r, float g, float b, float a);
  virtual float get_near_range();
  virtual void set_near_range(float range);  // the inverse range follows
  virtual float get_far_range();
  virtual void set_far_range(float range);  // the inverse range follows
  // How far the sphere's surface lies beyond the light: d - radius when the
  // light is outside the sphere, else 0. A directional light (no position)
  // answers 0.
  virtual float get_distance_outside_sphere(float x, float y, float z, float radius);
  virtual float get_distance_to_point(const vector3d& point);
  // Flag numbers are 1-based: n sets or clears bit n - 1; 0 does nothing.
  virtual void set_flag(uint32_t n);
  virtual void clear_flag(uint32_t n);

  light_properties* properties;  // 160: null when none
};
static_assert(sizeof(light_source) == 164);
static_assert(offsetof(light_source, properties) == 160);
