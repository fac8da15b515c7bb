#pragma once
// The convex shapes the rigid-body engine's GJK query and contact gathering
// talk to. Each is a convex core plus a margin radius (the surface is the
// core inflated by the margin); support points and gathered points lie on
// the core, in the shape's own frame. No shape owns memory: most point into
// collision geometry owned elsewhere, the rest hold a few values of their
// own, and their creators place them in pools or on the stack (so there is
// no virtual destructor).

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"

class cg_mesh;
struct cg_convex_hull_data;
struct collision_mesh_leaf;
struct convex_hull_face;

// ---- contact gathering ----

// One gathered point, in the collector's arena: its offset from the witness
// origin (all four components), the in-plane measure 1 - s^2/L (s the offset
// along the normal, L its squared length; 2 for a point on the origin) and L.
struct alignas(16) gjk_contact_candidate {
  vector4 offset;
  float in_plane;
  float length_squared;
  float pad[2];
};
static_assert(sizeof(gjk_contact_candidate) == 32);

// The bump arena the candidates come from: each takes the next 32-byte slot
// below the end.
struct gjk_candidate_arena {
  uint8_t* cursor;
  uint8_t* end;
  // The furthest the cursor has been: what a build needed of the room, so a
  // build made in another arena is known to fit this one.
  uint8_t* high = nullptr;
};
// Moves the cursor forward to `to`, keeping `high`.
inline void gjk_arena_advance(gjk_candidate_arena& arena, uint8_t* to) {
  arena.cursor = to;
  if (to > arena.high) arena.high = to;
}
// Whether one more candidate fits at the cursor.
inline bool gjk_arena_holds_candidate(const gjk_candidate_arena& arena) {
  return arena.cursor <= arena.end && static_cast<size_t>(arena.end - arena.cursor) >= sizeof(gjk_contact_candidate);
}

// What gather_contact_points fills: the manifold builder sets the witness
// origin, the unit contact normal, the acceptance limits and the arena, and
// reads the candidates back from `first`.
struct gjk_contact_point_collector {
  vector4 witness;  // the point on this shape that GJK returned
  vector4 normal;   // gathered points are pushed against it by the margin
  // A point is kept when its offset along the normal is at most the
  // threshold, or when cone_limit * |offset|^2 >= (offset along normal)^2.
  float plane_threshold;
  float cone_limit;
  int32_t degenerate_count;  // kept points that lay on the witness origin
  gjk_candidate_arena* arena;
  gjk_contact_candidate* first;  // the arena cursor when gathering began
  int32_t candidate_count;
  // Accepted points that found the arena full: they are not stored, and the
  // builder sees here that its arena was too small.
  int32_t dropped_count;
};
static_assert(offsetof(gjk_contact_point_collector, plane_threshold) == 32);
static_assert(offsetof(gjk_contact_point_collector, arena) == 44);

// Starts a gathering: the first candidate is the arena's cursor rounded up
// to 16 bytes; the counts are cleared.
void gjk_contact_collector_begin(gjk_contact_point_collector& collector, gjk_candidate_arena* arena);
// Offers one point to the collector.
void add_contact_point(gjk_contact_point_collector& collector, const vector4& point);

// ---- the shapes ----

enum phys_gjk_kind : int32_t {
  phys_gjk_kind_cg_mesh = 0,
  phys_gjk_kind_convex_patch = 1,
  phys_gjk_kind_double_sphere = 2,
  phys_gjk_kind_obb = 3,
  phys_gjk_kind_capsule = 4,
  phys_gjk_kind_convex_hull = 5,
  phys_gjk_kind_sphere = 6,
};

class phys_gjk_geom {
 public:
  // The core point farthest along the direction (which need not be unit);
  // clears the empty flag unless the shape has no point at all.
  virtual vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const = 0;
  // A point inside the core.
  virtual vector4& get_centre(vector4& out) const = 0;
  // Feeds every extreme point, moved by the margin against the collector's
  // normal, to add_contact_point.
  virtual void gather_contact_points(gjk_contact_point_collector& collector) const = 0;
  virtual float get_margin() const = 0;
  // Axis-aligned bounds of the whole shape, margin included, after the
  // transform.
  virtual void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const = 0;
  // The first hit of the segment with the shape: the point and the unit
  // surface normal.
  virtual bool intersect_segment(const vector4& start, const vector4& end, vector4& point,
                                 vector4& normal) const = 0;
  virtual int32_t get_kind() const = 0;

 protected:
  phys_gjk_geom() = default;
  phys_gjk_geom(const phys_gjk_geom&) = default;
  phys_gjk_geom& operator=(const phys_gjk_geom&) = default;
  ~phys_gjk_geom() = default;
};

class phys_gjk_geom_qn3_base : public phys_gjk_geom {
 protected:
  phys_gjk_geom_qn3_base() = default;
};

// Every vertex of a collision mesh.
class phys_gjk_geom_cg_mesh final : public phys_gjk_geom_qn3_base {
 public:
  explicit phys_gjk_geom_cg_mesh(const cg_mesh* m) : mesh(m) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return 0.0f; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_cg_mesh; }

  const cg_mesh* mesh;
};
static_assert(sizeof(phys_gjk_geom_cg_mesh) == 8);

// The hull vertices of one leaf (a convex patch) of a collision mesh.
class phys_gjk_geom_convex_patch final : public phys_gjk_geom_qn3_base {
 public:
  phys_gjk_geom_convex_patch(const cg_mesh* m, const collision_mesh_leaf* l) : mesh(m), leaf(l) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return 0.0f; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_convex_patch; }

  const cg_mesh* mesh;
  const collision_mesh_leaf* leaf;
};
static_assert(sizeof(phys_gjk_geom_convex_patch) == 12);

// One sphere, or two of different radii joined by their hull (a swept
// sphere whose radius changes along it). After finalize_radii sphere 1 is
// the smaller, the margin is its radius and extra_2 what sphere 2 adds.
class phys_gjk_geom_double_sphere final : public phys_gjk_geom_qn3_base {
 public:
  phys_gjk_geom_double_sphere() = default;
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return margin; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_double_sphere; }

  // The creator stores each sphere's full radius in extra_1 and extra_2 and
  // then calls this once.
  void finalize_radii();

  vector4 centre_1;
  vector4 centre_2;
  float extra_1;
  float extra_2;
  float margin;
  int32_t sphere_count;  // 1 or 2
};
static_assert(offsetof(phys_gjk_geom_double_sphere, centre_1) == 16);
static_assert(offsetof(phys_gjk_geom_double_sphere, extra_1) == 48);
static_assert(sizeof(phys_gjk_geom_double_sphere) == 64);

// A box: centre plus or minus the half extents (w of the half extents is a
// fourth extent that the corners carry through).
class phys_gjk_geom_obb final : public phys_gjk_geom_qn3_base {
 public:
  phys_gjk_geom_obb() = default;
  phys_gjk_geom_obb(const vector4& half, const vector4& centre) : half_extents(half), centre(centre) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return 0.0f; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_obb; }

  vector4 half_extents;
  vector4 centre;
};
static_assert(offsetof(phys_gjk_geom_obb, half_extents) == 16);
static_assert(sizeof(phys_gjk_geom_obb) == 48);

// A capsule over a capsule shape block: end A, end B, radius (seven floats,
// as a collision capsule keeps them). The core is the segment A-B.
class phys_gjk_geom_capsule final : public phys_gjk_geom_qn3_base {
 public:
  explicit phys_gjk_geom_capsule(const float* shape_block) : shape(shape_block) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return shape[6]; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_capsule; }

  const float* shape;  // a x, y, z; b x, y, z; radius
};
static_assert(sizeof(phys_gjk_geom_capsule) == 8);

// The vertices of a convex hull block.
class phys_gjk_geom_convex_hull final : public phys_gjk_geom_qn3_base {
 public:
  explicit phys_gjk_geom_convex_hull(const cg_convex_hull_data* block) : hull(block) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override;
  float get_margin() const override { return 0.0f; }
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override;
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override;
  int32_t get_kind() const override { return phys_gjk_kind_convex_hull; }

  const cg_convex_hull_data* hull;
};
static_assert(sizeof(phys_gjk_geom_convex_hull) == 8);

// A sphere about the origin: its core is the origin, its margin the radius.
class phys_gjk_geom_sphere final : public phys_gjk_geom_qn3_base {
 public:
  explicit phys_gjk_geom_sphere(float r) : radius(r) {}
  vector4& get_support_point(vector4& out, const vector4& direction, bool& empty) const override;
  vector4& get_centre(vector4& out) const override;
  void gather_contact_points(gjk_contact_point_collector& collector) const override {}
  float get_margin() const override { return radius; }
  // A sphere is never given bounds: min and max stay as they are.
  void get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const override {}
  bool intersect_segment(const vector4& start, const vector4& end, vector4& point, vector4& normal) const override {
    return false;
  }
  int32_t get_kind() const override { return phys_gjk_kind_sphere; }

  float radius;
};
static_assert(sizeof(phys_gjk_geom_sphere) == 8);

// ---- what the shapes read of the collision geometry ----

// The arrays of a bound collision mesh block: vertices (three floats each),
// the u16 index array and the leaf records (four u16 each: first triangle
// index, triangle index count, first hull-vertex index, hull-vertex count).
// A mesh without a bound block has no vertices.
struct gjk_mesh_arrays {
  const float* vertices;
  const uint16_t* indices;
  const uint16_t* leaves;
  uint32_t vertex_count;
};
gjk_mesh_arrays gjk_mesh_arrays_of(const cg_mesh* mesh);

// The head of a convex hull block: the vertex array (three floats each) and
// count, the face array and count; the centre and radius follow.
struct gjk_hull_arrays {
  const float* vertices;
  uint32_t vertex_count;
  const convex_hull_face* faces;
  uint32_t face_count;
};
gjk_hull_arrays gjk_hull_arrays_of(const cg_convex_hull_data* hull);
