// Collision geometry: the shape an entity collides with. Meshes and hulls
// are stored in packs in this layout and fixed up in place; capsules are
// made at run time.
//
// TODO(physics): construction, marking, data binding and the shapes' use by
// the collision queries, their fix-up, and binding the classes to the class
// registry once those exist.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/keys/resource_key.h"

class entity_base;

class collision_geometry : public mash_virtual_base {
  MASH_CLASS(collision_geometry, "collision_geometry", mash_virtual_base)

 public:
  collision_geometry() : owner(nullptr), marked(0), runtime_created(1), pad_{}, collision_flags(0x12) {}

  bool get_flag() const { return marked != 0; }
  // The key of the data the geometry is bound to; none of its own here.
  virtual resource_key get_resource_key() const { return resource_key(); }
  // The sphere around the geometry's data, in the geometry's frame; the base
  // has no data and answers a point at the origin.
  virtual vector3d get_bounding_centre() const { return vector3d(0.0f, 0.0f, 0.0f); }
  virtual float get_bounding_radius() const { return 0.0f; }

  entity_base* owner;
  uint8_t marked;
  uint8_t runtime_created;
  uint8_t pad_[2];
  uint32_t collision_flags;
};

class cg_mesh : public collision_geometry {
  MASH_CLASS(cg_mesh, "cg_mesh", collision_geometry)

 public:
  // Offsets in the bound mesh block of its bounding box.
  static constexpr uint32_t block_box_min = 12;
  static constexpr uint32_t block_box_max = 24;

  cg_mesh() : data_name(0), data_type(0), data(nullptr) {}

  resource_key get_resource_key() const override { return resource_key(data_name, data_type); }
  // The centre of the block's box; the origin while no block is bound.
  vector3d get_bounding_centre() const override;
  // Half the box's diagonal; 0 while no block is bound.
  float get_bounding_radius() const override;

  // The data key, kept as two words so the in-place construction leaves
  // the loaded key alone.
  uint32_t data_name;
  uint32_t data_type;
  const uint8_t* data;  // the bound mesh block, or null
};

class cg_convex_hull : public collision_geometry {
  MASH_CLASS(cg_convex_hull, "cg_convex_hull", collision_geometry)

 public:
  cg_convex_hull() : data_name(0), data_type(0), data(nullptr) {}

  // TODO(physics): the hull block's stored centre and radius, once its
  // layout is built.
  resource_key get_resource_key() const override { return resource_key(data_name, data_type); }

  uint32_t data_name;
  uint32_t data_type;
  const uint8_t* data;
};

class collision_capsule : public collision_geometry {
  MASH_CLASS(collision_capsule, "collision_capsule", collision_geometry)

 public:
  collision_capsule() : first_end(0.0f, 0.0f, 0.0f), second_end(0.0f, 0.0f, 0.0f), radius(0.0f) {}

  // In the owner's frame.
  vector3d first_end;
  vector3d second_end;
  float radius;
};
