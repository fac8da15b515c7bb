#pragma once
// Collision geometry: the base of the shapes an entity collides with, the
// capsule of characters, the triangle mesh of props and buildings and the
// convex hull, with the statics of the contact geometry set up by the app
// constructor and released by its destructor. Meshes and hulls are loaded
// in place and bind their data block by key after loading; every geometry
// builds, on request, the world-space snapshot nodes through which queries
// and contacts see it.
//
// The actors read their geometry through the collision area's answers to
// actor_services.h (physics/actor_collision_services.h).
// TODO(physics): which statics collision_geometry_init sets up and
// collision_geometry_term releases is not known, so both only record the call.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/geometry/segment_geometry.h"
#include "core/math/vector3d.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/subdivision/subdivision_tree.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/resource_key.h"

class entity_base;

void collision_geometry_init();
void collision_geometry_term();
// The loaded geometry classes (meshes and hulls bind their blocks after
// loading; capsules are made at run time) into the class registry.
void bind_collision_geometry_mash_classes();

inline constexpr uint32_t colgeom_kind_capsule = 1;
inline constexpr uint32_t colgeom_kind_mesh = 2;
inline constexpr uint32_t colgeom_kind_convex_hull = 3;

class collision_geometry : public mash_virtual_base {
  MASH_CLASS(collision_geometry, "collision_geometry", mash_virtual_base)

 public:
  collision_geometry() {}
  // After loading: no longer made at run time.
  void post_unmash() override;

  // A new geometry of the same kind for another owner (from the heap).
  virtual collision_geometry* clone(entity_base* new_owner) const { (void)new_owner; return nullptr; }
  // The key of the data the geometry was loaded with; empty when it has none.
  virtual resource_key get_resource_key() const { return resource_key(); }
  // Finds and binds the data block by key (meshes and hulls).
  virtual void bind_data() {}
  virtual void mark(uint32_t) { transform_marked = 1; }
  // The owner's collision radius (0 without an owner that has one).
  virtual float get_owner_collision_radius() const;
  // The bounding sphere, in the owner's frame; the origin and 0 without
  // bounds of its own.
  virtual vector3d get_centre() const { return vector3d(0, 0, 0); }
  virtual float get_radius() const { return 0.0f; }
  virtual float get_capsule_radius() const { return 0.0f; }
  // The position row of the owner's world transform (the origin without one).
  virtual vector3d get_owner_position() const;
  virtual vector3d get_reference_point() const { return vector3d(0, 0, 0); }
  // colgeom_kind_capsule, _mesh or _convex_hull.
  virtual uint32_t get_geometry_kind() const { return 0; }
  virtual bool flag_query() const { return false; }
  // The geometry was made at run time (clones and capsules), not loaded.
  virtual bool is_runtime_created() const { return dirty != 0; }
  // The world-space snapshot nodes of the geometry under `transform` near
  // the sphere (centre, radius), as a list of elements; null when none. The
  // caller gives the elements and nodes back (primitive2_list_release).
  virtual primitive2_list_t* create_snapshots(const vector3d& centre, float radius, matrix4x4& transform,
                                              uint16_t flags) const;

  // Geometry made at run time: the owner, not marked, made at run time, the
  // initial flags.
  void set_runtime_fields(entity_base* owner_entity);

  entity_base* owner;  // 4: the entity whose geometry it is
  uint8_t transform_marked;      // 8: 0 at construction; 1 once marked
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
  collision_capsule* clone(entity_base* new_owner) const override;
  // The seven floats in order: end a, end b, radius (owner's frame).
  void set_shape(const float shape[7]);

  // The midpoint of the end points, and the sphere about it that holds both
  // end caps.
  vector3d get_centre() const override;
  float get_radius() const override;
  float get_capsule_radius() const override { return radius; }
  uint32_t get_geometry_kind() const override { return colgeom_kind_capsule; }
  // One capsule snapshot; the transform's fourth column is forced to
  // (0, 0, 0, 1) in place. A list element without a snapshot is given back.
  primitive2_list_t* create_snapshots(const vector3d& centre, float radius, matrix4x4& transform,
                                      uint16_t flags) const override;
  // The capsule-only slot: nothing.
  virtual void capsule_slot() {}

  // The capsule in its owner's space: two end points and a radius.
  vector3d end_a;  // 16
  vector3d end_b;  // 28
  float radius;    // 40
};
static_assert(sizeof(collision_capsule) == 44);

// The capsule in world space: out = (m x end a, m x end b, radius). The
// matrix's fourth column is first forced to (0, 0, 0, 1) in place, so a
// position row carrying a stray w cannot scale the points.
void capsule_to_world(float out[7], const collision_capsule& c, matrix4x4& m);

// Sizes and places a new capsule from its owner: with h its collision radius
// about its collision centre b (an owner with collision geometry) or else
// its visual radius about its visual centre, the ends are b + (0, h/8, 0)
// and h/2 above that, the radius h/4. No owner gives a point at the origin.
void collision_capsule_setup(collision_capsule* capsule);

// A local collision query's scratch: fixed-size records handed out for the
// query's life and released with it.
struct query_scratch {
  void* (*take)(query_scratch* self, uint32_t bytes);
  void* context;
};

// ---- the triangle mesh ----

// One convex patch of a mesh: two runs of the block's index array, its
// triangles (three entries each) and its hull vertices.
struct collision_mesh_leaf {
  uint16_t first_index;
  uint16_t index_count;
  uint16_t first_hull_vertex;
  uint16_t hull_vertex_count;
};
static_assert(sizeof(collision_mesh_leaf) == 8);

// The mesh data a cg_mesh points to, as it lies in a pack (152-byte header,
// arrays as offsets from the block start). The fourth magic byte is the
// state: 'L' or 'B' as stored, 'Z' once fixed up, 'A' for a block the mesh
// owns on the default heap.
struct collision_mesh_block {
  char magic[4];
  uint8_t tools_4[8];
  float box_min[3];  // 12: mesh frame
  float box_max[3];  // 24
  // 36: offset of one u8 material per leaf; 0 = every patch has the mesh's.
  uint32_t patch_material_offset;
  uint8_t tools_40[12];
  uint32_t vertex_offset;    // 52: f32 x, y, z each
  uint32_t index_offset;     // 56: u16 vertex numbers
  uint32_t leaf_offset;      // 60: collision_mesh_leaf each
  uint32_t leaf_box_offset;  // 64: 6 f32 per leaf; 0 = none (only with a tree or no leaves)
  uint16_t vertex_count;     // 68
  uint16_t material_id;      // 70
  uint16_t leaf_count;       // 72
  uint8_t tools_74[6];
  subdivision_tree_header tree;  // 80; tree_size 0: no tree

  const float* vertices() const { return reinterpret_cast<const float*>(bytes() + vertex_offset); }
  const uint16_t* indices() const { return reinterpret_cast<const uint16_t*>(bytes() + index_offset); }
  const collision_mesh_leaf* leaves() const {
    return reinterpret_cast<const collision_mesh_leaf*>(bytes() + leaf_offset);
  }
  const float* leaf_boxes() const {
    return leaf_box_offset == 0 ? nullptr : reinterpret_cast<const float*>(bytes() + leaf_box_offset);
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(collision_mesh_block) == 152);
static_assert(offsetof(collision_mesh_block, box_min) == 12);
static_assert(offsetof(collision_mesh_block, box_max) == 24);
static_assert(offsetof(collision_mesh_block, vertex_offset) == 52);
static_assert(offsetof(collision_mesh_block, leaf_box_offset) == 64);
static_assert(offsetof(collision_mesh_block, vertex_count) == 68);
static_assert(offsetof(collision_mesh_block, material_id) == 70);
static_assert(offsetof(collision_mesh_block, leaf_count) == 72);
static_assert(offsetof(collision_mesh_block, tree) == 80);
static_assert(offsetof(collision_mesh_block, tree) + offsetof(subdivision_tree_header, tree_size) == 144);
static_assert(offsetof(collision_mesh_block, tree) + offsetof(subdivision_tree_header, node_array_offset) == 148);
// The name the physics shapes know the block by.
using cg_mesh_data = collision_mesh_block;
inline constexpr char cg_mesh_heap_tag = 'A';
inline constexpr char cg_mesh_fixed_tag = 'Z';

// Checks a mesh block of `size` bytes lying at `block` before its first
// fix-up: every array inside the block, indices below the vertex count, leaf
// runs inside the index array, the node array 16-aligned in memory, the
// tree sound with leaf numbers below the leaf count, no leaf boxes only with
// a tree or without leaves. False with the reason in *why.
bool collision_mesh_block_check(const collision_mesh_block* block, uint32_t size, const char** why);

// The embedded tree's addresses from the block's own address, and the 'Z'
// state byte.
void collision_mesh_block_fix_up(collision_mesh_block* block);

// Collects leaf numbers from a walk, at most 1024: past that it says so
// once and stops the walk.
struct query_primitives_visitor_t : subdivision_visitor {
  static constexpr uint32_t capacity = 1024;
  uint32_t visit(void* item) override;
  uint32_t leaves[capacity];
  uint32_t count = 0;
  bool overflowed = false;
};

class cg_mesh : public collision_geometry {
  MASH_CLASS(cg_mesh, "cg_mesh", collision_geometry)

 public:
  // A mesh made at run time (a clone's): no owner yet, made at run time, the
  // initial flags, no key and no block.
  cg_mesh();
  ~cg_mesh() override;
  // After loading: made at run time no more, no block, then the binding.
  void post_unmash() override;
  // Frees mesh data allocated from the heap (never data in a pack), forgets
  // it either way, then releases the base.
  void release_members() override;
  void release_data();
  cg_mesh* clone(entity_base* new_owner) const override;
  void bind_data() override;

  resource_key get_resource_key() const override { return data_key; }
  // The centre of the mesh's box and half its diagonal; the base's answers
  // while no data is bound.
  vector3d get_centre() const override;
  float get_radius() const override;
  uint32_t get_geometry_kind() const override { return colgeom_kind_mesh; }
  // A patch snapshot for every triangle that the sphere touches, the last
  // hit first.
  primitive2_list_t* create_snapshots(const vector3d& centre, float radius, matrix4x4& transform,
                                      uint16_t flags) const override;

  resource_key data_key;        // 16: key of the loaded data
  collision_mesh_block* mesh;   // 24: the bound data; null until bound
};
static_assert(sizeof(cg_mesh) == 28);
static_assert(offsetof(cg_mesh, data_key) == 16);
static_assert(offsetof(cg_mesh, mesh) == 24);

// ---- the convex hull ----

// The hull block a cg_convex_hull points to (addresses once the package is
// open; as stored, package fix-ups).
struct cg_convex_hull_data {
  const float* vertices;  // 0: x, y, z each
  uint32_t vertex_count;  // 4
  const convex_hull_face* faces;  // 8
  uint32_t face_count;    // 12
  vector3d centre;        // 16
  float radius;           // 28
  float box_min[3];       // 32: hull frame
  float box_max[3];       // 44
  uint32_t material;      // 56
  uint32_t spare;         // 60
};
static_assert(sizeof(void*) != 4 || sizeof(cg_convex_hull_data) == 64);
static_assert(offsetof(cg_convex_hull_data, centre) == 16);
static_assert(offsetof(cg_convex_hull_data, radius) == 28);

inline constexpr uint32_t cg_convex_hull_image_tag = 0x00474D49;  // "IMG"
inline constexpr uint32_t cg_convex_hull_block_tag = 0x00585643;  // "CVX"

// Checks a hull block whose data may reach `size` bytes from its start and
// whose arrays lie in [lo, hi): at least one vertex, the arrays inside,
// face indices below the vertex count.
bool cg_convex_hull_data_check(const cg_convex_hull_data* hull, uint32_t size, const uint8_t* lo, const uint8_t* hi,
                               const char** why);

class cg_convex_hull : public collision_geometry {
  MASH_CLASS(cg_convex_hull, "cg_convex_hull", collision_geometry)

 public:
  // A hull made at run time (a clone's): no owner yet, made at run time, the
  // initial flags, no key and no block.
  cg_convex_hull();
  void post_unmash() override;
  cg_convex_hull* clone(entity_base* new_owner) const override;
  void bind_data() override;

  resource_key get_resource_key() const override { return data_key; }
  // The sphere stored in the hull block; the base's answers while no block
  // is bound.
  vector3d get_centre() const override;
  float get_radius() const override;
  uint32_t get_geometry_kind() const override { return colgeom_kind_convex_hull; }
  primitive2_list_t* create_snapshots(const vector3d& centre, float radius, matrix4x4& transform,
                                      uint16_t flags) const override;

  resource_key data_key;      // 16: key of the loaded data
  cg_convex_hull_data* hull;  // 24: the bound block; null until bound
};
static_assert(sizeof(cg_convex_hull) == 28);
static_assert(offsetof(cg_convex_hull, data_key) == 16);
static_assert(offsetof(cg_convex_hull, hull) == 24);
