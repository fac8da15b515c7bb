// A beam: a straight glowing ray from the entity's position along its z axis,
// cut short where it meets the world.
//
// TODO(world): the beam lists and their links, the per-frame line checks and
// events, the material's default texture and the drawing, the script
// setters, the fix-up, and binding the class to the class registry once
// those exist.
#pragma once

#include <cstdint>

#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "entity/model/entity.h"

struct pcuv_material;
struct nglTexture;

class beam : public entity {
  MASH_CLASS_GLUE(beam, "beam", entity)

 public:
  beam(string_hash id, uint32_t initial_flags);
  explicit beam(mash_in_place_t t) : entity(t) {}
  // A beam the program made owns the material its texture setter made.
  ~beam() override;

  bool is_beam() const override { return true; }
  uint32_t get_flavor() const override { return 12; }  // "BEAM"

  // The length worked out this frame.
  virtual float get_length() const { return length; }
  virtual float get_half_length() const { return length * 0.5f; }
  // Halfway along the ray: the world position plus the z axis times half the
  // length.
  virtual vector3d get_midpoint() const;

  // Bits of the collision flag word (beam_flags).
  static constexpr uint32_t flag_no_clip_at_hero = 0x8;
  static constexpr uint32_t flag_not_beamable = 0x40;
  static constexpr uint32_t flag_no_clip_at_world = 0x80;
  // What the script's set_no_collision sets.
  static constexpr uint32_t no_collision_mask = flag_no_clip_at_hero | flag_not_beamable | flag_no_clip_at_world;

  void set_thickness(float value) { thickness = value; }
  // A negative length is 0.
  void set_max_length(float value) { max_length = value < 0.0f ? 0.0f : value; }
  // Both ends.
  void set_color(color32 colour) {
    start_colour = colour;
    end_colour = colour;
  }
  // Into the beam's material, made on first use.
  void set_texture(nglTexture* texture);
  // Places the beam at a, its z axis turned onto b − a and its max length
  // |b − a|; the line checks run again.
  void set_point_to_point(const vector3d& a, const vector3d& b);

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
