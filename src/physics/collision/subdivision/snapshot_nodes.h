#pragma once
// Leaves of the collision world that point at real collision geometry: the
// static convex hull leaf (kind 15) and the snapshots of moving geometry
// made by the geometry classes, a capsule held by value (16), a convex hull
// (17) and one triangle of a mesh patch (18) under a transform. Snapshots
// come from their pools and go back through their kind's release.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "physics/collision/subdivision/subdivision_methods.h"

class cg_mesh;
struct cg_convex_hull_data;

inline constexpr uint8_t convex_hull_leaf_kind = 15;
inline constexpr uint8_t capsule_snapshot_kind = 16;
inline constexpr uint8_t convex_hull_snapshot_kind = 17;
inline constexpr uint8_t tri_snapshot_kind = 18;

struct convex_hull_leaf {
  uint8_t kind;
  uint8_t pad_1;
  uint16_t flags;
  uint16_t stamps[6];
  uint32_t reserved_16;
  const cg_convex_hull_data* hull;  // 20
};
static_assert(sizeof(void*) != 4 || sizeof(convex_hull_leaf) == 24);

struct alignas(16) capsule_snapshot {
  uint8_t kind;
  uint8_t pad_1;
  uint16_t flags;
  uint16_t stamps[6];
  uint32_t name_hash;  // 16
  vector3d a;          // 20
  vector3d b;          // 32
  float radius;        // 44
};
static_assert(sizeof(capsule_snapshot) == 48);

struct alignas(16) hull_snapshot {
  uint8_t kind;
  uint8_t pad_1;
  uint16_t flags;
  uint16_t stamps[6];
  uint32_t name_hash;  // 16
  uint32_t pad_20[3];
  matrix4x4 transform;               // 32
  const cg_convex_hull_data* hull;   // 96
  uint32_t pad_100[3];
};
static_assert(sizeof(void*) != 4 || sizeof(hull_snapshot) == 112);

struct alignas(16) tri_snapshot {
  uint8_t kind;
  uint8_t pad_1;
  uint16_t flags;
  uint16_t stamps[6];
  uint32_t name_hash;  // 16
  uint32_t pad_20[3];
  matrix4x4 transform;  // 32
  const cg_mesh* mesh;  // 96
  uint32_t leaf;        // 100
  uint32_t first_index;  // 104: of the triangle in the mesh's index array
  uint32_t pad_108;
};
static_assert(sizeof(void*) != 4 || sizeof(tri_snapshot) == 112);

capsule_snapshot* capsule_snapshot_alloc();
void capsule_snapshot_free(capsule_snapshot* node);
// Kind, flags, empty name and the capsule {a, b, radius}.
capsule_snapshot* capsule_snapshot_init(capsule_snapshot* node, const float capsule[7], uint16_t flags);
hull_snapshot* convex_hull_snapshot_alloc();
void convex_hull_snapshot_free(hull_snapshot* node);
void hull_snapshot_init(hull_snapshot* node, uint16_t flags, const matrix4x4& transform,
                        const cg_convex_hull_data* hull);
tri_snapshot* tri_snapshot_alloc();
void tri_snapshot_free(tri_snapshot* node);
void tri_snapshot_init(tri_snapshot* node, uint16_t flags, const matrix4x4& transform, const cg_mesh* mesh,
                       uint32_t leaf, uint32_t first_index);

// The fraction of p0-p1 at a hit point: 0 for a segment shorter than 0.0001.
float segment_hit_fraction(const vector3d& p0, const vector3d& p1, const vector3d& hit);

class convex_hull_leaf_methods final : public undefined_subdivision_methods {
 public:
  vector3d get_node_centre(const void* node) override;
  bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                   float* depth) override;
  bool sphere_overlaps(const void* node, const vector3d& centre, float radius) override;
  bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point, vector3d& normal,
                    float* fraction, bool start_inside) override;
  bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1) override;
  bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out) override;
  // p1 is read as the direction v: faces turned towards it are candidates.
  bool closest_features(const void* node, const vector3d& p0, const vector3d& v,
                        closest_features_record& out) override;
};

class capsule_snapshot_methods final : public undefined_subdivision_methods {
 public:
  vector3d get_node_centre(const void* node) override;
  bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                   float* depth) override;
  bool sphere_overlaps(const void* node, const vector3d& centre, float radius) override;
  bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point, vector3d& normal,
                    float* fraction, bool start_inside) override;
  bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1) override;
  bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out) override;
  bool is_snapshot() const override { return true; }
  void release(void* node) override;
};

class convex_hull_snapshot_methods final : public undefined_subdivision_methods {
 public:
  vector3d get_node_centre(const void* node) override;
  bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                   float* depth) override;
  bool sphere_overlaps(const void* node, const vector3d& centre, float radius) override;
  bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point, vector3d& normal,
                    float* fraction, bool start_inside) override;
  bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1) override;
  bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out) override;
  bool is_snapshot() const override { return true; }
  void release(void* node) override;
};

class tri_snapshot_methods final : public undefined_subdivision_methods {
 public:
  // The sum of the triangle's three vertices (not divided by three) under
  // the snapshot's transform: a reference point of the node.
  vector3d get_node_centre(const void* node) override;
  bool sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point, vector3d& normal,
                   float* depth) override;
  bool sphere_overlaps(const void* node, const vector3d& centre, float radius) override;
  bool segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point, vector3d& normal,
                    float* fraction, bool start_inside) override;
  bool segment_hits(const void* node, const vector3d& p0, const vector3d& p1) override;
  bool capsule_test(const void* node, const collision_capsule_shape& capsule, closest_points_pair_t* out) override;
  bool is_snapshot() const override { return true; }
  void release(void* node) override;
};

extern convex_hull_leaf_methods convex_hull_leaf_node_methods;
extern capsule_snapshot_methods capsule_snapshot_node_methods;
extern convex_hull_snapshot_methods convex_hull_snapshot_node_methods;
extern tri_snapshot_methods tri_snapshot_node_methods;
