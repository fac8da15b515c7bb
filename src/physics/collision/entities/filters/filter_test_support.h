#pragma once
// Entity stand-ins for the filter and bounds tests: actors that carry a
// capsule, a mesh or a hull, and can answer as a conglomerate, a vehicle or
// a dead actor.

#include <gtest/gtest.h>

#include <cstring>

#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"

namespace filter_test {

// The overridden virtuals answer from the public fields, so a test changes what the entity claims
// to be by setting a field.
class stand_in : public actor {
 public:
  stand_in() : actor(string_hash("filter_stand_in"), 0) {}
  // This body runs before the destructors of the base classes, which therefore find null pointers
  // and can't release objects the tests own.
  ~stand_in() override {
    colgeom = nullptr;
    ai_holder = nullptr;
    interfaces = nullptr;
    parent = nullptr;
  }
  bool is_conglomerate() const override { return conglomerate; }
  bool is_vehicle() const override { return vehicle; }
  bool is_alive() const override { return alive; }
  float get_collision_radius() override { return bound_radius; }
  void get_collision_centre(vector3d& out) override { out = bound_centre; }

  // The identity comes first, so a rotation set earlier is lost; tests that turn an entity must do
  // so after placing it.
  void place(const vector3d& position) {
    world_po->set_identity();
    world_po->m[3][0] = position.x;
    world_po->m[3][1] = position.y;
    world_po->m[3][2] = position.z;
  }

  bool conglomerate = false;
  bool vehicle = false;
  bool alive = true;
  vector3d bound_centre{0, 0, 0};
  float bound_radius = 0.0f;
};

// A capsule standing along y: ends (0, -1, 0) and (0, 1, 0), radius 0.5
// (bounding sphere about the origin).
struct capsule_geometry {
  collision_capsule capsule{nullptr};
  capsule_geometry() {
    // The order is first end, second end, radius. The bounding radius is 1 + 0.5 = 1.5.
    const float shape[7] = {0, -1, 0, 0, 1, 0, 0.5f};
    capsule.set_shape(shape);
  }
};

// A mesh whose block holds only its box.
struct mesh_geometry {
  collision_mesh_block block{};
  cg_mesh mesh{mash_in_place};
  mesh_geometry(const vector3d& lo, const vector3d& hi) {
    std::memset(&block, 0, sizeof(block));
    block.box_min[0] = lo.x, block.box_min[1] = lo.y, block.box_min[2] = lo.z;
    block.box_max[0] = hi.x, block.box_max[1] = hi.y, block.box_max[2] = hi.z;
    // The mesh points into this same object, so a copy of the struct would still refer to the
    // original's block.
    mesh.mesh = &block;
    mesh.geometry_flags = 0;
  }
  // Unbound here because the members are destroyed after this body, and the block belongs to this
  // struct.
  ~mesh_geometry() { mesh.mesh = nullptr; }
};

// The cube [-1, 1]^3: its eight corners and six planes.
struct hull_geometry {
  convex_hull_face faces[6]{};
  float vertices[24] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
  cg_convex_hull_data data{};
  cg_convex_hull hull;
  hull_geometry() {
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
      // The normals point outwards, and each face lies where the dot product of normal and point
      // is 1.
      std::memcpy(faces[i].normal, normals[i], sizeof(normals[i]));
      faces[i].d = 1.0f;
    }
    data.vertices = vertices;
    data.vertex_count = 8;
    data.faces = faces;
    data.face_count = 6;
    data.centre = vector3d(0, 0, 0);
    // The distance from the centre to a corner, the square root of 3.
    data.radius = 1.7320508f;
    for (int i = 0; i < 3; ++i) data.box_min[i] = -1, data.box_max[i] = 1;
    hull.hull = &data;
    hull.geometry_flags = 0;
  }
  ~hull_geometry() { hull.hull = nullptr; }
};

// Sets just the flag and the fields of its own shape; the rest stays as the query's constructor
// leaves it.
inline local_collision_query segment_query(const vector3d& a, const vector3d& b) {
  local_collision_query q;
  q.flags = local_collision_query::flag_segment;
  q.segment_start = a;
  q.segment_end = b;
  return q;
}

inline local_collision_query sphere_query(const vector3d& c, float r) {
  local_collision_query q;
  q.flags = local_collision_query::flag_sphere;
  q.sphere_centre = c;
  q.radius = r;
  return q;
}

class fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global and is kept between tests, so it is created once.
    if (g_entity_handle_table.slots == nullptr) entity_handle_table_init();
  }
};

}  // namespace filter_test
