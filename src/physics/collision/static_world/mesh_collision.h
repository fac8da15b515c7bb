#pragma once
// Capsule, sphere and segment questions against the triangles of one
// collision mesh. The three visitors are handed each mesh leaf whose box
// overlaps the query box by the leaf walk and test the leaf's triangles
// (or the one triangle their selector names). A triangle A, B, C (index
// order) faces along N = (C - A) x (B - A): the capsule and sphere tests see
// its front only, the segment test both sides.
//
// Mesh-space queries take the primitive already in the mesh's frame; the
// per-leaf queries take the mesh's world transform (orthonormal rotation)
// and answer in world space.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/static_world/region_lists.h"

class cg_mesh;
struct collision_mesh_block;
struct collision_mesh_leaf;

// The whole visited leaf.
inline constexpr uint32_t mesh_selector_all = 0xFFFFFFFFu;

// Calls visitor.visit((void*)leaf) for every leaf of the block whose box
// overlaps [min, max]: through the block's own tree when it has one, else
// over its leaf boxes in leaf order (bounds inclusive).
void cg_mesh_visit_leaves_in_box(const vector3d& min, const vector3d& max, const collision_mesh_block* block,
                                 subdivision_visitor& visitor);

struct mesh_visitor_arrays {
  const collision_mesh_leaf* leaves;
  const float* vertices;
  const uint16_t* indices;
  uint32_t leaf_count;
};

class capsule_mesh_collision_helper_t : public subdivision_visitor {
 public:
  // capsule: end a, end b, radius.
  capsule_mesh_collision_helper_t(const float capsule[7], const cg_mesh* mesh, closest_points_pair_t** result);
  uint32_t visit(void* leaf) override;

  uint32_t spare = 0;
  uint32_t selector = mesh_selector_all;
  closest_points_pair_t** result;
  vector3d end_a, end_b;
  float radius;
  const cg_mesh* mesh;
  mesh_visitor_arrays arrays;
};

class sphere_mesh_collision_helper_t : public subdivision_visitor {
 public:
  sphere_mesh_collision_helper_t(const vector3d& centre, float best_squared, const cg_mesh* mesh, bool two_sided);
  uint32_t visit(void* leaf) override;

  uint32_t spare = 0;
  uint32_t selector = mesh_selector_all;
  uint8_t two_sided;
  uint8_t hit = 0;
  vector3d nearest;
  vector3d centre;
  float best;
  const cg_mesh* mesh;
  mesh_visitor_arrays arrays;
};

class line_mesh_collision_helper_t : public subdivision_visitor {
 public:
  line_mesh_collision_helper_t(const vector3d& start, const vector3d& end, const cg_mesh* mesh);
  uint32_t visit(void* leaf) override;

  uint32_t spare = 0;
  uint32_t selector = mesh_selector_all;
  uint8_t hit = 0;
  vector3d hit_normal;
  float best_t = 1.0f;
  vector3d direction, start, end;
  const cg_mesh* mesh;
  mesh_visitor_arrays arrays;
};

// Per-triangle tests.
bool capsule_triangle_test(const vector3d& end_a, const vector3d& end_b, float radius, const vector3d& v0,
                           const vector3d& v1, const vector3d& v2, vector3d& triangle_point, vector3d& separation,
                           vector3d& normal);
bool capsule_axis_edge_test(const vector3d& end_a, const vector3d& end_b, float radius_squared,
                            const vector3d& edge_start, const vector3d& edge_end, const vector3d& normal,
                            vector3d& edge_point, vector3d& separation);
bool segment_triangle_test(const vector3d& origin, const vector3d& direction, const vector3d& a, const vector3d& b,
                           const vector3d& c, vector3d& normal, float limit, float& t);

// Mesh space.
void capsule_mesh_contacts(const float capsule[7], const cg_mesh* mesh, closest_points_pair_t** result);
closest_points_pair_t* capsule_mesh_query(const float capsule[7], const cg_mesh* mesh);
bool sphere_mesh_nearest(const vector3d& centre, float radius, const cg_mesh* mesh, vector3d& point, vector3d& normal);
// A segment with a non-finite end, or one too long to cut into pieces,
// has no hit.
bool segment_mesh_test(const vector3d& start, const vector3d& end, const cg_mesh* mesh, vector3d& point,
                       vector3d& normal);

// World space, one leaf (or the triangle the selector names).
bool capsule_mesh_leaf_contact(const matrix4x4& transform, const vector3d& end_a, const vector3d& end_b, float radius,
                               const cg_mesh* mesh, uint32_t leaf, uint32_t selector, closest_points_pair_t& out);
bool sphere_mesh_leaf_nearest(const matrix4x4& transform, const vector3d& centre, float radius, const cg_mesh* mesh,
                              uint32_t leaf, uint32_t selector, vector3d* point);
bool segment_mesh_leaf_test(const matrix4x4& transform, const vector3d& start, const vector3d& end,
                            const cg_mesh* mesh, uint32_t leaf, uint32_t selector, vector3d* point, vector3d* normal,
                            float* t);
