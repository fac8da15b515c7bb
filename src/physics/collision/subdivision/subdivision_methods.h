#pragma once
// The node kinds of the collision world and the methods object that serves
// each. A methods object has no state: every operation takes the node as its
// first argument, and subdivision_methods_of finds the object of a node's
// kind (kind = first byte & 0x7F). Kinds 0 and 13, and any kind past the
// table, are harmless: their walks stop (3) and their tests miss.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/static_world/region_lists.h"

// The collision code's shared zero vector.
extern const vector3d collision_zero_vector;

struct collision_capsule_shape {
  vector3d a;
  vector3d b;
  float radius;
};

// What closest_features finds: up to three points of the node, each with
// the node's outward normal there, and their count.
struct closest_features_record {
  struct entry {
    vector3d point;
    vector3d normal;
  };
  entry entries[3];
  uint32_t count;
};

class subdivision_methods {
 public:
  virtual ~subdivision_methods() = default;
  virtual uint32_t visit_segment(void* node, const vector3d& p0, const vector3d& p1, subdivision_visitor& visitor) = 0;
  virtual uint32_t visit_sphere(void* node, const vector3d& centre, float radius, subdivision_visitor& visitor) = 0;
  virtual uint32_t visit_point(void* node, const vector3d& point, subdivision_visitor& visitor) = 0;
  virtual uint32_t visit_all(void* node, subdivision_visitor& visitor, uint32_t flag) = 0;
  virtual void grow_bounds(const void* node, vector3d& min, vector3d& max) = 0;
  virtual void fix_up(void* node, int32_t mode) = 0;
  virtual vector3d get_node_centre(const void* node);
  virtual bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                           float* depth);
  virtual bool sphere_overlaps(const void* node, const vector3d& centre, float radius);
  virtual bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point,
                            vector3d& normal, float* fraction, bool start_inside);
  virtual bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1);
  virtual bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out);
  virtual bool closest_features(const void* node, const vector3d& p0, const vector3d& p1,
                                closest_features_record& out);
  virtual bool is_snapshot() const;
  virtual void release(void* node);
};

// Kinds 0 and 13, and the base of the leaf kinds: every walk stops, nothing
// is grown or fixed up.
class undefined_subdivision_methods : public subdivision_methods {
 public:
  uint32_t visit_segment(void* node, const vector3d& p0, const vector3d& p1, subdivision_visitor& visitor) override;
  uint32_t visit_sphere(void* node, const vector3d& centre, float radius, subdivision_visitor& visitor) override;
  uint32_t visit_point(void* node, const vector3d& point, subdivision_visitor& visitor) override;
  uint32_t visit_all(void* node, subdivision_visitor& visitor, uint32_t flag) override;
  void grow_bounds(const void* node, vector3d& min, vector3d& max) override;
  void fix_up(void* node, int32_t mode) override;
};

// The six box kinds share one set of bodies (box_leaf_methods.cpp); an
// excluded leaf (flag 0x01) misses every test.
class obb_base_methods : public undefined_subdivision_methods {
 public:
  vector3d get_node_centre(const void* node) override;
  bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                   float* depth) override;
  bool sphere_overlaps(const void* node, const vector3d& centre, float radius) override;
  bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point, vector3d& normal,
                    float* fraction, bool start_inside) override;
  bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1) override;
  bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out) override;
  bool closest_features(const void* node, const vector3d& p0, const vector3d& p1,
                        closest_features_record& out) override;
};

class aabb_leaf_node_methods final : public obb_base_methods {};
class aabb_large_leaf_node_methods final : public obb_base_methods {};
class obb_leaf_node_methods final : public obb_base_methods {};
class obb_large_leaf_node_methods final : public obb_base_methods {};
class audio_obb_leaf_node_methods final : public obb_base_methods {};
class environment_obb_leaf_node_methods final : public obb_base_methods {};
// The list and map kinds (proximity map 1, static leaf list 2, dynamic list 3,
// lego list 11, region list 12): their walks are the collision world's node
// walks (subdivision_node_visit_*, proximity_map.h); they hold no geometry.
class list_node_methods final : public undefined_subdivision_methods {
 public:
  uint32_t visit_segment(void* node, const vector3d& p0, const vector3d& p1, subdivision_visitor& visitor) override;
  uint32_t visit_sphere(void* node, const vector3d& centre, float radius, subdivision_visitor& visitor) override;
  uint32_t visit_point(void* node, const vector3d& point, subdivision_visitor& visitor) override;
  uint32_t visit_all(void* node, subdivision_visitor& visitor, uint32_t flag) override;
};
// Lego and building leaves carry no collision tests of their own.
class lego_leaf_node_methods final : public undefined_subdivision_methods {};
class building_leaf_node_methods final : public undefined_subdivision_methods {};

inline constexpr uint32_t subdivision_kind_count = 19;

// One methods object per kind, for the whole run.
extern subdivision_methods* const subdivision_methods_by_kind[subdivision_kind_count];

inline uint8_t subdivision_node_kind(const void* node) { return static_cast<const uint8_t*>(node)[0] & 0x7F; }
subdivision_methods& subdivision_methods_of(const void* node);

// Kinds 4 to 9.
bool subdivision_node_is_box(const void* node);
// 0 for offset 0, else visit_point of the child at node + offset.
uint32_t subdivision_child_visit_point(void* node, uint32_t offset, const vector3d& point, subdivision_visitor& visitor);
