#pragma once
// The two shapes of zone that keep spawning out of part of the city: a
// sphere and a polygon in the ground plane. They load in place from packs
// (the no-spawn sets of the spawn tables) and are made at run time by the
// scripts (spawn_zone_registries.h keeps those); each carries a name.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

class no_spawn_base : public mash_virtual_base {
  MASH_CLASS_GLUE(no_spawn_base, "no_spawn_base", mash_virtual_base)

 public:
  no_spawn_base() : name() {}
  explicit no_spawn_base(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // Loading counts the name as live; releasing uncounts it.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  virtual bool contains(const vector3d& point) const { return false; }
  virtual void reserved_zone_op() {}

  mString name;
};

class no_spawn_point : public no_spawn_base {
  MASH_CLASS_GLUE(no_spawn_point, "no_spawn_point", no_spawn_base)

 public:
  no_spawn_point(const vector3d& centre, float radius) : centre(centre), radius(radius) {}
  explicit no_spawn_point(mash_in_place_t t) : no_spawn_base(t) {}

  // Strictly inside the sphere: a point at the radius is outside.
  bool contains(const vector3d& point) const override;

  vector3d centre;
  float radius;
};

class no_spawn_quad : public no_spawn_base {
  MASH_CLASS_GLUE(no_spawn_quad, "no_spawn_quad", no_spawn_base)

 public:
  no_spawn_quad() : outline{} {}
  explicit no_spawn_quad(mash_in_place_t t) : no_spawn_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  // The even-odd crossing test in the x-z plane; height is ignored. Fewer
  // than three points contain nothing.
  bool contains(const vector3d& point) const override;

  mash_vector<vector3d> outline;
};

// Binds the zone classes to the class registry (before it is filled).
void bind_no_spawn_zone_mash_classes();
