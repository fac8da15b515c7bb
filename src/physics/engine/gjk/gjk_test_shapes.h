#pragma once
// Test support for the GJK shapes: hand-built convex hull and collision mesh
// blocks, shapes described once and built both as engine shapes and as a
// double-precision support function, and the brute-force oracle of a pair's
// distance (or depth), normal and witness planes by dense direction sampling.
// Shared by the engine's tests, the Bullet reference test and the benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/math/geometry/segment_geometry.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_query.h"

namespace gjk_test {

struct dvec {
  double x, y, z;
};
inline dvec operator+(dvec a, dvec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline dvec operator-(dvec a, dvec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline dvec operator*(dvec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(dvec a, dvec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(dvec a) { return std::sqrt(dot(a, a)); }
inline dvec unit(dvec a) { return a * (1.0 / length(a)); }
inline dvec cross(dvec a, dvec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline dvec to_d(const vector4& v) { return {v.x, v.y, v.z}; }
inline dvec to_d(const vector3d& v) { return {v.x, v.y, v.z}; }

// The point of triangle a, b, c nearest to p (by its Voronoi regions).
inline dvec closest_on_triangle(dvec p, dvec a, dvec b, dvec c) {
  const dvec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const dvec bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const dvec cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double den = 1 / (va + vb + vc);
  return a + ab * (vb * den) + ac * (vc * den);
}

// ---- blocks ----

// Binds a block to a mesh or hull: both keep its address at byte 24.
inline void set_bound_block(collision_geometry& geometry, const void* block) {
  std::memcpy(reinterpret_cast<uint8_t*>(&geometry) + 24, &block, sizeof block);
}

// A convex hull block over its own arrays (faces optional: the supports read
// only the vertices, the segment test the faces): the vertex array's address
// and count, the face array's address and count, then zeros.
class hull_block {
 public:
  explicit hull_block(const std::vector<vector3d>& points, std::vector<convex_hull_face> faces = {})
      : faces_(std::move(faces)) {
    for (const vector3d& p : points) vertices_.insert(vertices_.end(), {p.x, p.y, p.z});
    const float* v = vertices_.data();
    const uint32_t n = static_cast<uint32_t>(points.size());
    const convex_hull_face* f = faces_.empty() ? nullptr : faces_.data();
    const uint32_t fn = static_cast<uint32_t>(faces_.size());
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, &v, 4);
    std::memcpy(bytes_ + 4, &n, 4);
    std::memcpy(bytes_ + 8, &f, 4);
    std::memcpy(bytes_ + 12, &fn, 4);
  }
  hull_block(const hull_block&) = delete;
  hull_block& operator=(const hull_block&) = delete;
  const cg_convex_hull_data* block() const { return reinterpret_cast<const cg_convex_hull_data*>(bytes_); }

 private:
  std::vector<float> vertices_;
  std::vector<convex_hull_face> faces_;
  alignas(16) uint8_t bytes_[64];
};

// The eight corners of the box [-h, h] about c and its twelve face triangles
// with their outward planes.
inline std::vector<vector3d> box_points(const vector3d& c, const vector3d& h) {
  std::vector<vector3d> p;
  for (int i = 0; i < 8; ++i)
    p.emplace_back(c.x + (i & 4 ? -h.x : h.x), c.y + (i & 2 ? -h.y : h.y), c.z + (i & 1 ? -h.z : h.z));
  return p;
}
inline std::vector<convex_hull_face> box_faces(const vector3d& c, const vector3d& h) {
  // Corner i has x minus when bit 2 is set, y minus for bit 1, z minus for bit 0.
  struct side {
    int axis;
    float sign;
    uint16_t quad[4];
  };
  const side sides[6] = {{0, 1, {0, 1, 3, 2}}, {0, -1, {4, 6, 7, 5}}, {1, 1, {0, 4, 5, 1}},
                         {1, -1, {2, 3, 7, 6}}, {2, 1, {0, 2, 6, 4}}, {2, -1, {1, 5, 7, 3}}};
  const float hc[3] = {h.x, h.y, h.z}, cc[3] = {c.x, c.y, c.z};
  std::vector<convex_hull_face> faces;
  for (const side& s : sides) {
    for (int t = 0; t < 2; ++t) {
      convex_hull_face f{};
      f.vertex[0] = s.quad[0];
      f.vertex[1] = s.quad[1 + t];
      f.vertex[2] = s.quad[2 + t];
      f.normal[s.axis] = s.sign;
      f.d = s.sign * cc[s.axis] + hc[s.axis];
      faces.push_back(f);
    }
  }
  return faces;
}

// The leaf record of a collision mesh block: first triangle index, triangle
// index count, first hull-vertex index, hull-vertex count.
struct mesh_leaf {
  uint16_t first_triangle, triangle_count, first_hull, hull_count;
};

// A collision mesh block in the packs' layout (header of 152 bytes; the
// array offsets at 52, 56, 60 and 64, the vertex count at 68, the leaf count
// at 72; no tree) and a mesh bound to it.
class mesh_block {
 public:
  mesh_block(const std::vector<vector3d>& points, const std::vector<uint16_t>& indices,
             const std::vector<mesh_leaf>& leaves)
      : mesh_(std::make_unique<cg_mesh>(mash_in_place)) {
    const uint32_t header = 152;
    const uint32_t vertex_offset = header;
    const uint32_t index_offset = vertex_offset + 12 * static_cast<uint32_t>(points.size());
    const uint32_t leaf_offset = (index_offset + 2 * static_cast<uint32_t>(indices.size()) + 3) & ~3u;
    const uint32_t box_offset = leaf_offset + 8 * static_cast<uint32_t>(leaves.size());
    const uint32_t size = box_offset + 24 * static_cast<uint32_t>(leaves.size());
    bytes_.assign(size + 16, 0);
    uint8_t* b = base();
    std::memcpy(b, "CVXL", 4);
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(b + at, &v, 4); };
    auto put16 = [&](uint32_t at, uint16_t v) { std::memcpy(b + at, &v, 2); };
    put32(52, vertex_offset);
    put32(56, index_offset);
    put32(60, leaf_offset);
    put32(64, leaves.empty() ? 0 : box_offset);
    put16(68, static_cast<uint16_t>(points.size()));
    put16(72, static_cast<uint16_t>(leaves.size()));
    for (size_t i = 0; i < points.size(); ++i) std::memcpy(b + vertex_offset + 12 * i, &points[i], 12);
    if (!indices.empty()) std::memcpy(b + index_offset, indices.data(), 2 * indices.size());
    if (!leaves.empty()) std::memcpy(b + leaf_offset, leaves.data(), 8 * leaves.size());
    // Each leaf's box holds its triangles' and its hull's vertices.
    for (size_t l = 0; l < leaves.size(); ++l) {
      float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
      auto widen = [&](uint16_t first, uint16_t count) {
        for (uint32_t i = first; i < static_cast<uint32_t>(first) + count && i < indices.size(); ++i) {
          const vector3d& p = points[indices[i]];
          const float c[3] = {p.x, p.y, p.z};
          for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], c[k]), box[3 + k] = std::max(box[3 + k], c[k]);
        }
      };
      widen(leaves[l].first_triangle, leaves[l].triangle_count);
      widen(leaves[l].first_hull, leaves[l].hull_count);
      std::memcpy(b + box_offset + 24 * l, box, sizeof box);
    }
    leaf_offset_ = leaf_offset;
    set_bound_block(*mesh_, b);
  }
  mesh_block(const mesh_block&) = delete;
  mesh_block& operator=(const mesh_block&) = delete;
  const cg_mesh* mesh() const { return mesh_.get(); }
  const collision_mesh_leaf* leaf(int i) const {
    return reinterpret_cast<const collision_mesh_leaf*>(base() + leaf_offset_ + 8 * i);
  }

 private:
  uint8_t* base() const {
    const uintptr_t p = reinterpret_cast<uintptr_t>(bytes_.data());
    return reinterpret_cast<uint8_t*>((p + 15) & ~uintptr_t(15));
  }
  mutable std::vector<uint8_t> bytes_;
  std::unique_ptr<cg_mesh> mesh_;
  uint32_t leaf_offset_ = 0;
};

// ---- shapes described once ----

enum class kind { sphere, box, capsule, hull, patch, double_sphere };
inline const char* kind_name(kind k) {
  static const char* names[] = {"sphere", "box", "capsule", "hull", "patch", "double_sphere"};
  return names[static_cast<int>(k)];
}

// A shape in its own frame: its description (double precision) and the
// engine shape built over it.
struct shape {
  kind k;
  std::vector<dvec> points;  // hull and patch vertices
  dvec a{0, 0, 0}, b{0, 0, 0};  // capsule ends, box centre and half extents, sphere centres
  double r1 = 0, r2 = 0;        // radii
  // engine side
  std::unique_ptr<hull_block> hull;
  std::unique_ptr<mesh_block> mesh;
  float capsule_block[7] = {};
  std::unique_ptr<phys_gjk_geom_sphere> sphere_geom;
  std::unique_ptr<phys_gjk_geom_obb> box_geom;
  std::unique_ptr<phys_gjk_geom_capsule> capsule_geom;
  std::unique_ptr<phys_gjk_geom_convex_hull> hull_geom;
  std::unique_ptr<phys_gjk_geom_convex_patch> patch_geom;
  std::unique_ptr<phys_gjk_geom_double_sphere> double_geom;
  const phys_gjk_geom* geom = nullptr;

  // The support value of the whole shape (margin included) along u, and the
  // point that gives it.
  double support(dvec u, dvec* at = nullptr) const {
    const double lu = length(u);
    const dvec n = lu > 0 ? u * (1.0 / lu) : dvec{0, 0, 0};
    switch (k) {
      case kind::sphere:
        if (at) *at = n * r1;
        return r1 * lu;
      case kind::box: {
        const dvec c{a.x + (u.x >= 0 ? b.x : -b.x), a.y + (u.y >= 0 ? b.y : -b.y), a.z + (u.z >= 0 ? b.z : -b.z)};
        if (at) *at = c;
        return dot(c, u);
      }
      case kind::capsule: {
        const dvec& e = dot(a, u) >= dot(b, u) ? a : b;
        if (at) *at = e + n * r1;
        return dot(e, u) + r1 * lu;
      }
      case kind::double_sphere: {
        const double s1 = dot(a, u) + r1 * lu, s2 = dot(b, u) + r2 * lu;
        if (at) *at = s1 >= s2 ? a + n * r1 : b + n * r2;
        return std::max(s1, s2);
      }
      case kind::hull:
      case kind::patch: {
        size_t best = 0;
        for (size_t i = 1; i < points.size(); ++i)
          if (dot(points[i], u) > dot(points[best], u)) best = i;
        if (at) *at = points[best];
        return dot(points[best], u);
      }
    }
    return 0;
  }
};

inline vector3d fv(dvec d) { return vector3d(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)); }

inline std::unique_ptr<shape> make_sphere(double r) {
  auto s = std::make_unique<shape>();
  s->k = kind::sphere;
  s->r1 = static_cast<float>(r);
  s->sphere_geom = std::make_unique<phys_gjk_geom_sphere>(static_cast<float>(r));
  s->geom = s->sphere_geom.get();
  return s;
}

inline std::unique_ptr<shape> make_box(dvec centre, dvec half) {
  auto s = std::make_unique<shape>();
  s->k = kind::box;
  s->a = to_d(fv(centre));
  s->b = to_d(fv(half));
  const vector3d c = fv(centre), h = fv(half);
  s->box_geom = std::make_unique<phys_gjk_geom_obb>(vector4(h), vector4(c));
  s->geom = s->box_geom.get();
  return s;
}

inline std::unique_ptr<shape> make_capsule(dvec a, dvec b, double r) {
  auto s = std::make_unique<shape>();
  s->k = kind::capsule;
  const vector3d fa = fv(a), fb = fv(b);
  s->a = to_d(fa);
  s->b = to_d(fb);
  s->r1 = static_cast<float>(r);
  const float block[7] = {fa.x, fa.y, fa.z, fb.x, fb.y, fb.z, static_cast<float>(r)};
  std::memcpy(s->capsule_block, block, sizeof block);
  s->capsule_geom = std::make_unique<phys_gjk_geom_capsule>(s->capsule_block);
  s->geom = s->capsule_geom.get();
  return s;
}

inline std::unique_ptr<shape> make_hull(const std::vector<vector3d>& points,
                                        std::vector<convex_hull_face> faces = {}) {
  auto s = std::make_unique<shape>();
  s->k = kind::hull;
  for (const vector3d& p : points) s->points.push_back(to_d(p));
  s->hull = std::make_unique<hull_block>(points, std::move(faces));
  s->hull_geom = std::make_unique<phys_gjk_geom_convex_hull>(s->hull->block());
  s->geom = s->hull_geom.get();
  return s;
}

// A patch: leaf 1 of a two-leaf mesh whose hull-vertex run names the given
// points through the index array (in reverse, after a decoy leaf).
inline std::unique_ptr<shape> make_patch(const std::vector<vector3d>& points) {
  auto s = std::make_unique<shape>();
  s->k = kind::patch;
  std::vector<vector3d> all{vector3d(100, 100, 100)};  // a vertex of the decoy leaf only
  all.insert(all.end(), points.begin(), points.end());
  std::vector<uint16_t> indices{0, 0, 0};
  const uint16_t first_hull = static_cast<uint16_t>(indices.size());
  for (size_t i = points.size(); i > 0; --i) indices.push_back(static_cast<uint16_t>(i));
  for (const vector3d& p : points) s->points.push_back(to_d(p));
  std::vector<mesh_leaf> leaves{{0, 3, 0, 1}, {0, 0, first_hull, static_cast<uint16_t>(points.size())}};
  s->mesh = std::make_unique<mesh_block>(all, indices, leaves);
  s->patch_geom = std::make_unique<phys_gjk_geom_convex_patch>(s->mesh->mesh(), s->mesh->leaf(1));
  s->geom = s->patch_geom.get();
  return s;
}

inline std::unique_ptr<shape> make_double_sphere(dvec c1, double r1, dvec c2, double r2) {
  auto s = std::make_unique<shape>();
  s->k = kind::double_sphere;
  const vector3d f1 = fv(c1), f2 = fv(c2);
  s->a = to_d(f1);
  s->b = to_d(f2);
  s->r1 = static_cast<float>(r1);
  s->r2 = static_cast<float>(r2);
  s->double_geom = std::make_unique<phys_gjk_geom_double_sphere>();
  phys_gjk_geom_double_sphere& g = *s->double_geom;
  g.centre_1 = vector4(f1);
  g.centre_2 = vector4(f2);
  g.extra_1 = static_cast<float>(r1);
  g.extra_2 = static_cast<float>(r2);
  g.sphere_count = 2;
  g.finalize_radii();
  s->geom = s->double_geom.get();
  return s;
}

// ---- random shapes and poses ----

inline std::vector<vector3d> random_cloud(std::mt19937& rng, int count, double scale) {
  std::normal_distribution<double> g(0, 1);
  std::uniform_real_distribution<double> u(0.4, 1.0);
  const dvec axes{scale * u(rng), scale * u(rng), scale * u(rng)};
  std::vector<vector3d> points;
  for (int i = 0; i < count; ++i) {
    const dvec d = unit({g(rng), g(rng), g(rng)});
    points.push_back(fv({d.x * axes.x, d.y * axes.y, d.z * axes.z}));
  }
  return points;
}

inline std::unique_ptr<shape> random_shape(std::mt19937& rng, kind k) {
  std::uniform_real_distribution<double> size(0.3, 1.5), off(-0.3, 0.3);
  switch (k) {
    case kind::sphere:
      return make_sphere(size(rng));
    case kind::box:
      return make_box({off(rng), off(rng), off(rng)}, {size(rng), size(rng), size(rng)});
    case kind::capsule:
      return make_capsule({off(rng), -size(rng), off(rng)}, {off(rng), size(rng), off(rng)}, 0.5 * size(rng));
    case kind::hull:
      return make_hull(random_cloud(rng, 24, 1.5 * size(rng)));
    case kind::patch: {
      // A flat-ish convex patch: a random polygon with a little thickness.
      std::vector<vector3d> p = random_cloud(rng, 10, 1.5 * size(rng));
      for (vector3d& v : p) v.y *= 0.1f;
      return make_patch(p);
    }
    case kind::double_sphere:
      return make_double_sphere({off(rng), -size(rng), off(rng)}, 0.5 * size(rng), {off(rng), size(rng), off(rng)},
                                0.5 * size(rng));
  }
  return nullptr;
}

// A random rotation (unit quaternion) at the position.
inline matrix4x4 random_pose(std::mt19937& rng, dvec position) {
  std::normal_distribution<double> g(0, 1);
  double q[4] = {g(rng), g(rng), g(rng), g(rng)};
  const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= l;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  matrix4x4 m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<float>(r[i][j]);
    m.m[i][3] = 0;
  }
  m.m[3][0] = static_cast<float>(position.x);
  m.m[3][1] = static_cast<float>(position.y);
  m.m[3][2] = static_cast<float>(position.z);
  m.m[3][3] = 1;
  return m;
}

inline matrix4x4 translation(dvec p) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = static_cast<float>(p.x);
  m.m[3][1] = static_cast<float>(p.y);
  m.m[3][2] = static_cast<float>(p.z);
  return m;
}

// Two random shapes of the kinds, randomly posed with their frames' origins
// `distance` apart (near 1 they mostly overlap, from 3 on mostly not).
struct posed_pair {
  std::unique_ptr<shape> a, b;
  matrix4x4 pa, pb;
};
inline posed_pair random_posed_pair(std::mt19937& rng, kind ka, kind kb, double distance) {
  std::uniform_real_distribution<double> spread(-1, 1);
  posed_pair p{random_shape(rng, ka), random_shape(rng, kb), {}, {}};
  p.pa = random_pose(rng, {spread(rng), spread(rng), spread(rng)});
  const dvec dir = unit({spread(rng), spread(rng), spread(rng)});
  const dvec origin{p.pa.m[3][0], p.pa.m[3][1], p.pa.m[3][2]};
  p.pb = random_pose(rng, {origin.x + dir.x * distance, origin.y + dir.y * distance, origin.z + dir.z * distance});
  return p;
}

// ---- poses in double ----

inline dvec to_world(const matrix4x4& m, dvec p) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
inline dvec rotate_to_world(const matrix4x4& m, dvec d) {
  return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0], d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
          d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}
inline dvec rotate_to_local(const matrix4x4& m, dvec d) {
  return {d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2], d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
          d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]};
}

// The support value of a posed shape along a world direction.
inline double world_support(const shape& s, const matrix4x4& pose, dvec u) {
  const dvec origin{pose.m[3][0], pose.m[3][1], pose.m[3][2]};
  return s.support(rotate_to_local(pose, u)) + dot(origin, u);
}

// ---- the brute-force oracle ----

// Direction i of n spread evenly over the unit sphere (a Fibonacci lattice).
inline dvec sphere_sample(int i, int n) {
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  const double y = 1.0 - 2.0 * (i + 0.5) / n;
  const double r = std::sqrt(1.0 - y * y);
  return {r * std::cos(golden * i), y, r * std::sin(golden * i)};
}

// g(u) = min over A of a.u - max over B of b.u for unit u: its maximum is the
// distance of separated shapes (at u = the unit normal from B to A) and minus
// the least penetration depth of overlapping ones.
struct oracle_answer {
  double separation;  // distance, or minus the depth
  dvec normal;        // from B towards A
};

inline oracle_answer oracle(const shape& sa, const matrix4x4& pa, const shape& sb, const matrix4x4& pb) {
  auto g = [&](dvec u) { return -world_support(sa, pa, u * -1.0) - world_support(sb, pb, u); };
  // Dense sampling over the sphere (Fibonacci), then local refinement of the
  // best few: g is concave over the ball when the shapes are apart, and the
  // best samples of overlapping shapes lie near their local maxima.
  const int samples = 3000;
  std::vector<std::pair<double, dvec>> best;
  for (int i = 0; i < samples; ++i) {
    const dvec u = sphere_sample(i, samples);
    best.push_back({g(u), u});
  }
  std::partial_sort(best.begin(), best.begin() + 6, best.end(),
                    [](const auto& l, const auto& r) { return l.first > r.first; });
  oracle_answer answer{-1e300, {0, 0, 0}};
  for (int c = 0; c < 6; ++c) {
    dvec u = best[c].second;
    double value = best[c].first;
    for (double step = 0.05; step > 1e-9; step *= 0.5) {
      bool moved = true;
      for (int moves = 0; moved && moves < 40; ++moves) {
        moved = false;
        // Sixteen ways round in the tangent plane, so that a ridge of g (an
        // edge or face of a polytope) does not stop the climb.
        const dvec e1 = unit(cross(u, std::fabs(u.x) < 0.9 ? dvec{1, 0, 0} : dvec{0, 1, 0}));
        const dvec e2 = cross(u, e1);
        for (int k = 0; k < 16; ++k) {
          const double angle = k * (M_PI / 8);
          const dvec t = e1 * std::cos(angle) + e2 * std::sin(angle);
          const dvec cand = unit(u + t * step);
          const double v = g(cand);
          if (v > value) value = v, u = cand, moved = true;
        }
      }
    }
    if (value > answer.separation) answer = {value, u};
  }
  return answer;
}

// How far a world point lies outside a posed shape (0 inside, up to the
// sampling): the largest excess of p.u over the support along sampled u.
inline double outside_by(const shape& s, const matrix4x4& pose, dvec p) {
  double worst = 0;
  const int samples = 800;
  for (int i = 0; i < samples; ++i) {
    const dvec u = sphere_sample(i, samples);
    worst = std::max(worst, dot(p, u) - world_support(s, pose, u));
  }
  return worst;
}

// ---- running the engine's query ----

struct query_answer {
  bool touching;
  dvec point_a, point_b, normal;  // world
  int32_t iterations;
};

inline query_answer run_query(const shape& sa, const matrix4x4& pa, const shape& sb, const matrix4x4& pb, float margin,
                              gjk_pair_cache* cache = nullptr, phys_gjk_state* state_in = nullptr) {
  phys_gjk_state local;
  phys_gjk_state& state = state_in != nullptr ? *state_in : local;
  phys_collision_pair pair{};
  pair.shape_a = sa.geom;
  pair.shape_b = sb.geom;
  pair.pose_a = &pa;
  pair.pose_b = &pb;
  pair.cache = cache;
  pair.state = &state;
  query_answer q{};
  q.touching = phys_gjk_query(state, pair, margin, false);
  q.iterations = state.iterations;
  if (q.touching) {
    q.point_a = to_world(pa, to_d(state.result.point_a));
    q.point_b = to_world(pa, to_d(state.result.point_b));
    q.normal = rotate_to_world(pa, to_d(state.result.normal));
  }
  return q;
}

}  // namespace gjk_test
