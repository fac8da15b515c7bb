// A beam: a straight glowing ray from the entity's position along its z axis,
// cut short where it meets the world.
//
// TODO(world): the beam lists and their links, the per-frame line checks and
// events, the material and the drawing, the setters, the fix-up, and binding
// the class to the class registry once those exist.
#pragma once

#include <cstdint>

#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "entity/model/entity.h"

class pcuv_material;

class beam : public entity {
  MASH_CLASS_GLUE(beam, "beam", entity)

 public:
  beam(string_hash id, uint32_t initial_flags);
  explicit beam(mash_in_place_t t) : entity(t) {}

  bool is_beam() const override { return true; }
  uint32_t get_flavor() const override { return 12; }  // "BEAM"

  // The length worked out this frame.
  virtual float get_length() const { return length; }
  virtual float get_half_length() const { return length * 0.5f; }
  // Halfway along the ray: the world position plus the z axis times half the
  // length.
  virtual vector3d get_midpoint() const;

  beam* next;
  beam* previous;
  float thickness;
  float max_length;
  float near_distance;
  float extra_shader_value;
  color32 start_colour;
  color32 end_colour;
  uint32_t beam_flags;
  vector3d end_point;
  float length;
  float visible_length;
  vector3d impact_point;
  vector3d impact_normal;
  float texture_speed[2];
  float texture_start[2];
  float texture_end[2];
  float tiles_per_metre;
  uint8_t additive;
  uint8_t texture_scrolls;
  uint8_t pad_[2];
  pcuv_material* material;
};
