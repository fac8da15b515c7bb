#pragma once
// Collision geometry: the base of the shapes an entity collides with, the
// capsule of characters and the triangle mesh of props and buildings, with
// the statics of the contact geometry (support shapes for GJK), set up by
// the app constructor and released by its destructor.
//
// TODO(physics): the statics themselves; the other operations of the
// geometry classes (clone, data binding, snapshots, segment and sphere
// tests, the hull's support shape); the binding of the classes into the
// class registry together with the actor's physics services
// (actor_services.h), which read geometry through them.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/keys/resource_key.h"

class entity_base;

void collision_geometry_init();
void collision_geometry_term();

class collision_geometry : public mash_virtual_base {
  MASH_CLASS(collision_geometry, "collision_geometry", mash_virtual_base)

 public:
  collision_geometry() {}
  // After loading: no longer dirty.
  void post_unmash() override;

  // The key of the data the geometry was loaded with; empty when it has none.
  virtual resource_key get_resource_key() const { return resource_key(); }
  // The bounding sphere, in the owner's frame; the origin and 0 without
  // bounds of its own.
  virtual vector3d get_centre() const { return vector3d(0, 0, 0); }
  virtual float get_radius() const { return 0.0f; }
  // The geometry was made at run time (clones and capsules), not loaded.
  virtual bool is_runtime_created() const { return dirty != 0; }

  entity_base* owner;  // 4: the entity whose geometry it is
  uint8_t byte_8;      // 8: 0 at construction
  uint8_t dirty;       // 9: 1 after construction, cleared after loading
  uint8_t pad_10[2];
  uint32_t geometry_flags;  // 12
};
static_assert(sizeof(collision_geometry) == 16);
static_assert(offsetof(collision_geometry, owner) == 4);
static_assert(offsetof(collision_geometry, dirty) == 9);
static_assert(offsetof(collision_geometry, geometry_flags) == 12);

// The flag that a capsule's clone copies from the capsule it is made from.
inline constexpr uint32_t collision_capsule_clone_flag = 0x80000;
inline constexpr uint32_t collision_capsule_initial_flags = 18;

class collision_capsule : public collision_geometry {
  MASH_CLASS(collision_capsule, "collision_capsule", collision_geometry)

 public:
  // Owner, byte 0, dirty, flags 18; then the set-up from the owner and the
  // clone flag.
  explicit collision_capsule(entity_base* owner);
  // A new capsule (from the heap) for the given owner whose clone flag is
  // this capsule's.
  collision_capsule* clone(entity_base* new_owner) const;

  // The midpoint of the end points, and the sphere about it that holds both
  // end caps.
  vector3d get_centre() const override;
  float get_radius() const override;

  // The capsule in its owner's space: two end points and a radius.
  vector3d end_a;  // 16
  vector3d end_b;  // 28
  float radius;    // 40
};
static_assert(sizeof(collision_capsule) == 44);

// Sizes and places a new capsule from its owner.
// TODO(physics): the capsule set-up from the owner's bounds and skeleton.
void collision_capsule_setup(collision_capsule* capsule);

// ---- the triangle mesh ----

// The mesh data a cg_mesh points to: a tag whose fourth byte is 'A' when
// the data was allocated from the default heap (not lying in a pack), the
// leaf table (per leaf a 16-bit first index and a 16-bit index count), kept
// in bytes the loaded block leaves to the tools, and the mesh's box.
// TODO(physics): the rest of the mesh block (tree, indices, vertices).
struct cg_mesh_data {
  char tag[4];
  uint32_t leaf_count;
  const uint16_t* leaf_ranges;  // 2 x leaf_count
  vector3d box_min;             // 12: in the mesh's frame
  vector3d box_max;             // 24
};
static_assert(offsetof(cg_mesh_data, leaf_count) == 4);
static_assert(offsetof(cg_mesh_data, leaf_ranges) == 8);
static_assert(offsetof(cg_mesh_data, box_min) == 12);
static_assert(offsetof(cg_mesh_data, box_max) == 24);
inline constexpr char cg_mesh_heap_tag = 'A';

// A triangle near a query sphere (112 bytes from the query's scratch).
class cg_mesh;
struct mesh_query_hit {
  uint8_t kind;  // mesh_query_hit_kind
  uint8_t pad_1;
  uint16_t filter;  // the caller's filter word
  uint32_t pad_4[3];
  matrix4x4 transform;  // 16: the query's transform
  const cg_mesh* mesh;  // 80
  uint32_t leaf;        // 84
  uint32_t first_index;  // 88: index of the triangle's first vertex index
  uint32_t pad_92[5];
};
static_assert(sizeof(mesh_query_hit) == 112);
inline constexpr uint8_t mesh_query_hit_kind = 18;

// A link of a query's hit chain (12 bytes from the query's scratch).
struct query_hit_node {
  query_hit_node* next;
  void* hit;
  uint32_t zero;
};
static_assert(sizeof(query_hit_node) == 12);

// A local collision query's scratch: fixed-size records handed out for the
// query's life and released with it.
struct query_scratch {
  void* (*take)(query_scratch* self, uint32_t bytes);
  void* context;
};

// The collision library's mesh queries that cg_mesh::query_triangles runs.
// TODO(physics): the library installs the tree walk and the triangle test;
// by default a mesh has no leaves.
struct cg_mesh_query_services {
  // The tree walk (query_primitives_visitor_t): hands `visit` each leaf
  // whose bounds overlap the box [min, max], in visiting order.
  void (*visit_leaves_in_box)(const cg_mesh* mesh, const vector3d& min, const vector3d& max,
                              void (*visit)(void* context, uint32_t leaf), void* context);
  // True when the triangle at first_index touches the sphere.
  bool (*sphere_triangle)(const matrix4x4& transform, const vector3d& centre, float radius, const cg_mesh* mesh,
                          uint32_t leaf, uint32_t first_index);
};
extern service_table<cg_mesh_query_services> cg_mesh_queries;

class cg_mesh : public collision_geometry {
  MASH_CLASS(cg_mesh, "cg_mesh", collision_geometry)

 public:
  // Frees mesh data allocated from the heap (never data in a pack), forgets
  // it either way, then releases the base.
  void release_members() override;
  // The triangles near the sphere (centre by the transform, radius), as a
  // chain of hit nodes, newest first; null when none.
  query_hit_node* query_triangles(const vector3d& centre, float radius, const matrix4x4& transform,
                                  uint16_t filter, query_scratch& scratch) const;

  resource_key get_resource_key() const override { return data_key; }
  // The centre of the mesh's box and half its diagonal; the base's answers
  // while no data is bound.
  vector3d get_centre() const override;
  float get_radius() const override;

  resource_key data_key;  // 16: key of the loaded data
  cg_mesh_data* mesh;     // 24: the bound data; null until bound
};
static_assert(sizeof(cg_mesh) == 28);
static_assert(offsetof(cg_mesh, data_key) == 16);
static_assert(offsetof(cg_mesh, mesh) == 24);

// ---- the convex hull ----

// The hull block a cg_convex_hull points to: its bounding sphere.
// TODO(physics): the rest of the block, which the hull's support shape reads.
struct cg_convex_hull_data {
  uint8_t support_head[16];
  vector3d centre;  // 16
  float radius;     // 28
};
static_assert(offsetof(cg_convex_hull_data, centre) == 16);
static_assert(offsetof(cg_convex_hull_data, radius) == 28);

// TODO(physics): the hull's unmash and post-load binding (the block found in
// a merged package), clone and snapshots.
class cg_convex_hull : public collision_geometry {
  MASH_CLASS(cg_convex_hull, "cg_convex_hull", collision_geometry)

 public:
  // A hull made at run time (a clone's): no owner yet, made at run time, the
  // initial flags, no key and no block.
  cg_convex_hull();

  resource_key get_resource_key() const override { return data_key; }
  // The sphere stored in the hull block; the base's answers while no block
  // is bound.
  vector3d get_centre() const override;
  float get_radius() const override;

  resource_key data_key;      // 16: key of the loaded data
  cg_convex_hull_data* hull;  // 24: the bound block; null until bound
};
static_assert(sizeof(cg_convex_hull) == 28);
static_assert(offsetof(cg_convex_hull, data_key) == 16);
static_assert(offsetof(cg_convex_hull, hull) == 24);
