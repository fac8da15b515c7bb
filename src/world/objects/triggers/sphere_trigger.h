#pragma once
// Sphere triggers: a sphere about the trigger's centre, fixed in the world or
// following an owner (centre = owner position + world-space offset). Both
// tests are strict, so a point on the surface is outside.
//
// A double sphere enters at its inner radius and keeps an occupant until it
// leaves the outer one, so a character standing at the edge does not flicker
// in and out.

#include <cstdint>

#include "world/objects/triggers/trigger.h"

class sphere_trigger : public trigger {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("sphere_trigger");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(sphere_trigger); }

  // Fixed at the centre.
  sphere_trigger(string_hash trigger_id, const vector3d& at, float sphere_radius);
  // Follows the owner with offset 0 and links into its chain.
  sphere_trigger(string_hash trigger_id, uint32_t owner_handle, float sphere_radius);
  // Leaves the owner's chain first.
  ~sphere_trigger() override;

  bool is_sphere_trigger() const override { return true; }

  // The segment's point nearest the centre, tested as a point.
  bool segment_test(const vector3d& a, const vector3d& b) const override;
  bool contains_point(const vector3d& p) const override;
  bool still_contains_point(const vector3d& p) const override { return contains_point(p); }
  float get_radius() const override { return radius; }
  vector3d get_abs_position() const override { return centre; }
  void set_position(const vector3d& position) override;
  void update_position() override;
  bool has_owner() const override { return owner != 0; }
  uint32_t get_owner() const override { return owner; }

  // The new radius, then refiled.
  void set_radius(float r);

  uint32_t owner;
  vector3d offset;
  vector3d centre;
  float radius;
};

class double_sphere_trigger : public sphere_trigger {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("double_sphere_trigger");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(double_sphere_trigger); }

  double_sphere_trigger(string_hash trigger_id, uint32_t owner_handle, float inner_radius, float outer);

  bool is_double_sphere_trigger() const override { return true; }
  bool still_contains_point(const vector3d& p) const override;

  float outer_radius;
};
