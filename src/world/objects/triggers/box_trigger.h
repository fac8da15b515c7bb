#pragma once
// A box trigger: an oriented box about the trigger's centre. Fixed in the
// world, or following an owner entity: then the centre is the owner's
// position plus a world-space offset, and the box turns with the owner.
//
// The box is held as three unit axes and half extents about the local
// origin; its bounding radius (half the diagonal of the box's axis-aligned
// bounds) files it in the manager's indexes and is the first, strict test of
// every point. A box whose frame was never set has radius 0 and holds nothing.
//
// TODO(collision): the box becomes the collision leaf box (kind 7) once the
// collision area has it; the tests below are the leaf box's.

#include <cstdint>

#include "world/objects/triggers/trigger.h"

class box_trigger : public trigger {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("box_trigger");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(box_trigger); }

  // Fixed at the position; no box yet.
  box_trigger(string_hash trigger_id, const vector3d& position);
  // Follows the owner (offset 0); marks the owner as carrying a trigger box
  // (entity flag 0x400) and links into its chain.
  box_trigger(string_hash trigger_id, uint32_t owner_handle);
  // Leaves the owner's chain first.
  ~box_trigger() override;

  bool is_box_trigger() const override { return true; }

  bool segment_test(const vector3d& a, const vector3d& b) const override;
  bool contains_point(const vector3d& p) const override;
  bool still_contains_point(const vector3d& p) const override { return contains_point(p); }
  float get_radius() const override { return bounding_radius; }
  vector3d get_abs_position() const override { return centre; }
  void set_position(const vector3d& position) override;
  void update_position() override;
  bool has_owner() const override { return owner != 0; }
  uint32_t get_owner() const override { return owner; }

  // Whether a sphere meets the box (the water query's test).
  bool sphere_test(const vector3d& sphere_centre, float radius) const;

  // The box from three half-axis vectors (each one's direction an axis, its
  // length the half extent), the bounding radius from it; then refiled.
  void set_frame_axes(const vector3d& a, const vector3d& b, const vector3d& c);
  void set_frame(const vector3d* axes) { set_frame_axes(axes[0], axes[1], axes[2]); }
  // The three half-axis vectors.
  void get_frame(vector3d* out) const;
  // The top of the box's axis-aligned bounds above the centre.
  float get_top_height() const;

  // The height of the water surface above the point, for a water box's
  // trigger: the top of an axis-aligned box, else its top face's height at
  // the point's x and z.
  float water_height(const vector3d& p) const;

  // The point in the box's frame: relative to the centre, in the owner's
  // axes when it has one.
  vector3d to_local(const vector3d& p) const;

  uint32_t owner;
  vector3d offset;
  vector3d centre;
  vector3d axes[3];  // unit axes
  float half[3];     // half extents
  float bounding_radius;
};

// The water surface height at a point for a water box's trigger (its
// water_height); with no trigger, the point's own height.
float water_box_trigger_height(const box_trigger* water, const vector3d& p);

