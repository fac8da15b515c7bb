/*
 * Exercises capsules, triangle meshes and convex hulls, from construction and cloning through
 * bounds and snapshots to binding against loaded packs. A mesh block follows one path: a writer
 * lays out its bytes, a check accepts or refuses them while they are still raw, and a fix-up turns
 * the fourth magic letter into 'Z' before a segment is tested against it. The binding tests take
 * that path through post_unmash, which finds the block by its key in the pack of the current
 * resource_context_scope. Snapshot pools and fake owners outlive a single test, so a test that
 * changes a pool must put it back.
 */
#include "physics/collision_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/memory/heap.h"
#include "entity/model/entity.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/collision/subdivision/snapshot_nodes.h"

namespace {

// Owners the capsule's construction can ask for their bounds: plain
// entities at the origin with no radius, one per number, kept to the end.
entity_base* fake_owner(uintptr_t n) {
  // The map is never deleted, so an owner's address holds for the whole run and the same number
  // gives the same pointer. Tests rely on that when they compare an owner field with a second
  // call.
  static auto* owners = new std::map<uintptr_t, entity*>();
  entity*& e = (*owners)[n];
  if (e == nullptr) e = new entity(string_hash(static_cast<uint32_t>(n)), 0);
  return e;
}

// An owner with the visual sphere of the test.
class visual_owner : public filter_test::stand_in {
 public:
  // The radius is handed out as set, sign included, so a negative one reaches the capsule's
  // constructor.
  float get_visual_radius() override { return visual_radius; }
  void get_visual_centre(vector3d& out) override { out = visual_centre; }
  float visual_radius = 0.0f;
  vector3d visual_centre{0, 0, 0};
};

// The sphere's radius counts by magnitude. The ends stand 1/8 and 5/8 of it above the centre and
// the capsule radius is 1/4 of it: a radius of -4 at height 10 gives ends at 10.5 and 12.5 and
// radius 1. A zero radius collapses both ends onto the centre.
TEST(collision_capsule, the_first_shape_stands_on_the_owners_collision_or_visual_sphere) {
  const struct {
    bool has_colgeom;
    float collision_radius, visual_radius;
    vector3d collision_centre, visual_centre;
    vector3d end_a, end_b;
    float radius;
  } cases[] = {
      // visual radius -2: h = 2, ends 0.25 and 1.25 above the centre, radius 0.5
      {false, 8.0f, -2.0f, vector3d(9, 9, 9), vector3d(1, 2, 3), vector3d(1, 2.25f, 3), vector3d(1, 3.25f, 3), 0.5f},
      // with collision geometry the collision sphere wins
      {true, -4.0f, 2.0f, vector3d(0, 10, 0), vector3d(1, 2, 3), vector3d(0, 10.5f, 0), vector3d(0, 12.5f, 0), 1.0f},
      {false, 0.0f, 0.0f, vector3d(0, 0, 0), vector3d(5, 6, 7), vector3d(5, 6, 7), vector3d(5, 6, 7), 0.0f},
  };
  for (const auto& c : cases) {
    visual_owner owner;
    filter_test::capsule_geometry existing;
    // Which sphere is used hangs on this pointer alone. The first row has a collision radius of 8
    // that must be ignored, because no geometry is attached.
    if (c.has_colgeom) owner.colgeom = &existing.capsule;
    owner.bound_radius = c.collision_radius;
    owner.bound_centre = c.collision_centre;
    owner.visual_radius = c.visual_radius;
    owner.visual_centre = c.visual_centre;
    collision_capsule capsule(&owner);
    EXPECT_FLOAT_EQ(capsule.end_a.x, c.end_a.x);
    EXPECT_FLOAT_EQ(capsule.end_a.y, c.end_a.y);
    EXPECT_FLOAT_EQ(capsule.end_a.z, c.end_a.z);
    EXPECT_FLOAT_EQ(capsule.end_b.x, c.end_b.x);
    EXPECT_FLOAT_EQ(capsule.end_b.y, c.end_b.y);
    EXPECT_FLOAT_EQ(capsule.end_b.z, c.end_b.z);
    EXPECT_FLOAT_EQ(capsule.radius, c.radius);
  }
  // With no owner there is no sphere to ask for, and the shape must come out as zeros.
  collision_capsule ownerless(nullptr);
  EXPECT_EQ(ownerless.end_b.y, 0.0f);
  EXPECT_EQ(ownerless.radius, 0.0f);
}

// A new capsule starts dirty, and post_unmash clears that mark.
TEST(collision_capsule, construction_sets_the_fields_and_the_clone_flag) {
  collision_capsule c(fake_owner(0x1000));
  EXPECT_EQ(c.owner, fake_owner(0x1000));
  EXPECT_EQ(c.transform_marked, 0);
  EXPECT_EQ(c.dirty, 1);
  EXPECT_EQ(c.geometry_flags, 18u | collision_capsule_clone_flag);
  c.post_unmash();
  EXPECT_EQ(c.dirty, 0);
}

TEST(collision_capsule, a_clone_has_the_new_owner_and_copies_only_the_clone_flag) {
  collision_capsule with(fake_owner(0x1000));
  // An extra bit the clone must not inherit: its flags come from its own construction, 18 plus the
  // clone flag, not from a copy of the source's word.
  with.geometry_flags |= 0x40;
  collision_capsule* a = with.clone(fake_owner(0x2000));
  EXPECT_EQ(a->owner, fake_owner(0x2000));
  EXPECT_EQ(a->dirty, 1);
  EXPECT_EQ(a->geometry_flags, 18u | collision_capsule_clone_flag);
  delete a;

  collision_capsule without(fake_owner(0x1000));
  // Construction sets the clone flag, so clone has to take it away again when the source lacks it.
  // That leaves exactly 18.
  without.geometry_flags &= ~collision_capsule_clone_flag;
  collision_capsule* b = without.clone(fake_owner(0x3000));
  EXPECT_EQ(b->geometry_flags, 18u);
  delete b;
}

// A capsule answers the default key, while a mesh and a hull answer their data_key. The calls
// through a base reference show that the answer follows the object's real class.
TEST(collision_geometry, resource_keys_by_class) {
  collision_capsule capsule(fake_owner(0x1000));
  EXPECT_EQ(capsule.get_resource_key(), resource_key());

  cg_mesh mesh{mash_in_place};
  mesh.mesh = nullptr;  // an image's block pointer; on the stack it is whatever was there
  mesh.data_key = resource_key(0x12345678u, 9);
  const collision_geometry& as_mesh = mesh;
  EXPECT_EQ(as_mesh.get_resource_key(), resource_key(0x12345678u, 9));

  cg_convex_hull hull;
  EXPECT_EQ(hull.get_resource_key(), resource_key());
  hull.data_key = resource_key(0xCAFEu, 3);
  const collision_geometry& as_hull = hull;
  EXPECT_EQ(as_hull.get_resource_key(), resource_key(0xCAFEu, 3));
}

// A hull built in code counts as runtime created until post_unmash runs. From then on it counts as
// loaded, and its block is whatever the key finds.
TEST(collision_geometry, a_hull_answers_the_sphere_of_its_block_and_a_loaded_one_binds_again) {
  cg_convex_hull hull;
  EXPECT_TRUE(hull.is_runtime_created());
  EXPECT_EQ(hull.get_radius(), 0.0f);  // no block yet

  cg_convex_hull_data block{};
  block.centre = vector3d(5.0f, -2.0f, 0.5f);
  block.radius = 7.25f;
  // The block lives on the stack and is only lent to the hull. The later post_unmash replaces the
  // pointer with null, so the hull does not hold it when the test ends.
  hull.hull = &block;
  const collision_geometry& g = hull;
  const vector3d c = g.get_centre();
  EXPECT_EQ(c.x, 5.0f);
  EXPECT_EQ(c.y, -2.0f);
  EXPECT_EQ(c.z, 0.5f);
  EXPECT_EQ(g.get_radius(), 7.25f);
  EXPECT_EQ(g.get_geometry_kind(), colgeom_kind_convex_hull);
  // Loading binds by key: with nothing to find, no block.
  hull.post_unmash();
  EXPECT_FALSE(g.is_runtime_created());
  EXPECT_EQ(hull.hull, nullptr);
}

// The centre is the midpoint of the ends and the radius is half their distance plus the cap
// radius: ends at 0 and 4 with radius 0.5 give height 2 and 4 / 2 + 0.5 = 2.5.
TEST(collision_capsule, the_bounding_sphere_holds_both_end_caps) {
  collision_capsule c(fake_owner(0x1000));
  c.end_a = vector3d(0, 0, 0);
  c.end_b = vector3d(0, 4, 0);
  c.radius = 0.5f;
  EXPECT_FLOAT_EQ(c.get_centre().y, 2.0f);
  EXPECT_FLOAT_EQ(c.get_radius(), 2.5f);
  // Equal end points: the sphere is the capsule's own.
  c.end_b = c.end_a;
  EXPECT_FLOAT_EQ(c.get_radius(), 0.5f);
}


matrix4x4 identity_matrix() {
  matrix4x4 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// A flat 2 by 2 square at height 0, cut along the edge from b to c. Both triangles are wound to
// face up by the rule (C - A) x (B - A), so a segment coming down hits either one from the front.
// They use four distinct corners, which the damaged index below counts on.
std::vector<std::array<vector3d, 3>> two_floor_triangles() {
  const vector3d a(0, 0, 0), b(2, 0, 0), c(0, 0, 2), d(2, 0, 2);
  return {{a, b, c}, {b, d, c}};
}

TEST(collision_capsule, a_snapshot_forces_the_fourth_column_and_gives_its_element_back_without_a_node) {
  collision_capsule c(fake_owner(0x1000));
  // The order is the first end, the second end, then the radius.
  const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
  c.set_shape(shape);
  EXPECT_FLOAT_EQ(c.get_capsule_radius(), 0.5f);
  matrix4x4 t = identity_matrix();
  // Row 3 holds the translation, since points are row vectors. The first end at x = 0 therefore
  // lands at x = 10 in the snapshot.
  t.m[3][0] = 10;
  t.m[0][3] = 7;  // not (0, 0, 0, 1)
  primitive2_list_t* list = c.create_snapshots(vector3d(0, 0, 0), 0, t, 0x55);
  EXPECT_EQ(t.m[0][3], 0.0f);  // the caller's matrix shows the forced column
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  auto* node = static_cast<capsule_snapshot*>(list->node);
  EXPECT_EQ(node->kind, capsule_snapshot_kind);
  EXPECT_EQ(node->flags, 0x55);
  EXPECT_FLOAT_EQ(node->a.x, 10.0f);
  EXPECT_FLOAT_EQ(node->b.y, 2.0f);
  EXPECT_FLOAT_EQ(node->radius, 0.5f);
  // Releasing the list must return the snapshots as well as the list elements, so both pools are
  // counted afterwards.
  primitive2_list_release(list);
  EXPECT_EQ(capsule_snapshot_pool().in_use(), 0u);
  EXPECT_EQ(primitive2_list_pool().in_use(), 0u);

  // No snapshot to be had: the element goes back and the answer is null.
  std::vector<void*> held;
  // Growth has to be off before the pool is drained. A pool that grows would keep handing out
  // nodes and the loop below would not end.
  capsule_snapshot_pool().set_grows(false);
  while (void* n = capsule_snapshot_pool().take()) held.push_back(n);
  EXPECT_EQ(c.create_snapshots(vector3d(0, 0, 0), 0, t, 0), nullptr);
  // The list element was available and only the snapshot was not, so a count other than zero here
  // would mean an element lost on the failure path.
  EXPECT_EQ(primitive2_list_pool().in_use(), 0u);
  for (void* n : held) capsule_snapshot_pool().give_back(n);
  // The pool is shared with the tests that follow, so its nodes and its growth setting are both
  // restored.
  capsule_snapshot_pool().set_grows(true);
}

TEST(cg_mesh, snapshots_are_the_touched_triangles_last_hit_first_and_null_when_none) {
  // Two patches (they face apart, so they are not one convex piece).
  std::vector<std::array<vector3d, 3>> t;
  // The first triangle faces up and the second down: (C - A) x (B - A) is (0,0,1) x (1,0,0) =
  // (0,1,0) for the one and (1,0,0) x (0,0,1) = (0,-1,0) for the other.
  t.push_back({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1)});
  t.push_back({vector3d(1, 0, 0), vector3d(1, 0, 1), vector3d(2, 0, 0)});
  mesh_block_desc d;
  d.triangles = t;
  test_mesh m(d);
  ASSERT_EQ(m.layout.leaf_count, 2u);
  matrix4x4 tr = identity_matrix();
  // The query sphere is given in world space. At height 5.2 it lies 0.2 above the moved mesh, well
  // within its radius of 0.5.
  tr.m[3][1] = 5;  // the mesh 5 up
  // A sphere over the shared edge touches both (the second from behind:
  // snapshots take both sides).
  primitive2_list_t* list = m.mesh.create_snapshots(vector3d(1, 5.2f, 0.2f), 0.5f, tr, 3);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->next, nullptr);
  const auto* first = static_cast<tri_snapshot*>(list->node);
  const auto* second = static_cast<tri_snapshot*>(list->next->node);
  EXPECT_EQ(first->kind, tri_snapshot_kind);
  // Triangles may be reordered when the block is written, so the layout's tables translate the
  // number given to the writer into a leaf and an index position.
  EXPECT_EQ(first->leaf, m.layout.leaf_of[1]);  // tested last, listed first
  EXPECT_EQ(first->first_index, m.layout.position_of[1]);
  EXPECT_EQ(second->leaf, m.layout.leaf_of[0]);
  EXPECT_EQ(first->mesh, &m.mesh);
  EXPECT_EQ(first->flags, 3);
  // A patch snapshot's centre is the plain sum of its three vertices.
  const vector3d sum = subdivision_methods_of(second).get_node_centre(second);
  EXPECT_FLOAT_EQ(sum.x, 1.0f);
  // The translation is applied once to the finished sum. Moving each vertex first would give 15.
  EXPECT_FLOAT_EQ(sum.y, 5.0f);  // 0 + 0 + 0, moved by the transform
  EXPECT_FLOAT_EQ(sum.z, 1.0f);
  primitive2_list_release(list);
  EXPECT_EQ(tri_snapshot_pool().in_use(), 0u);
  // At height 9 the sphere is 4 above the mesh, so nothing is touched and there is no list to
  // release.
  EXPECT_EQ(m.mesh.create_snapshots(vector3d(1, 9, 0.2f), 0.5f, tr, 0), nullptr);
}

TEST(cg_mesh, the_box_gives_centre_and_radius_and_release_frees_only_owned_blocks) {
  test_mesh m(mesh_block_desc{two_floor_triangles()});
  const vector3d c = m.mesh.get_centre();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.z, 1.0f);
  // The radius is half the box diagonal. The box is 2 by 0 by 2, so the diagonal is the square
  // root of 8.
  EXPECT_FLOAT_EQ(m.mesh.get_radius(), std::sqrt(8.0f) * 0.5f);
  EXPECT_EQ(m.mesh.get_geometry_kind(), colgeom_kind_mesh);
  m.mesh.release_members();
  EXPECT_EQ(m.mesh.mesh, nullptr);  // pack data: forgotten, not freed

  auto* owned = static_cast<collision_mesh_block*>(heap_alloc(sizeof(collision_mesh_block)));
  // The magic decides ownership: release_members frees a block marked "CVXA" and merely drops the
  // pointer to pack data. The block must come from heap_alloc to be freed that way.
  std::memcpy(owned->magic, "CVXA", 4);
  m.mesh.mesh = owned;
  m.mesh.release_members();  // freed (the sanitizer build reports a leak otherwise)
  EXPECT_EQ(m.mesh.mesh, nullptr);
  // A mesh without a block still answers, with radius zero.
  EXPECT_EQ(m.mesh.get_radius(), 0.0f);
}

// The clone points at the same block instead of a copy, takes the marked byte along, and gets the
// owner passed in.
TEST(cg_mesh, a_clone_shares_the_block_and_copies_the_marked_byte) {
  test_mesh m(mesh_block_desc{two_floor_triangles()});
  m.mesh.mark(0);
  cg_mesh* copy = m.mesh.clone(fake_owner(0x2000));
  EXPECT_EQ(copy->mesh, m.mesh.mesh);
  EXPECT_EQ(copy->transform_marked, 1);
  EXPECT_EQ(copy->owner, fake_owner(0x2000));
  EXPECT_EQ(copy->data_key, resource_key());
  // The block still belongs to m, so the copy lets go of it before it is deleted.
  copy->mesh = nullptr;
  delete copy;
}

// Offsets in a block's header count bytes from the start of the block, not from the field that
// holds them.
uint8_t* at_offset(collision_mesh_block* b, uint32_t offset) { return reinterpret_cast<uint8_t*>(b) + offset; }

// Damaged blocks, one field at a time: each is refused with its reason.
TEST(cg_mesh, the_first_bind_check_refuses_damaged_blocks_one_field_at_a_time) {
  mesh_block_desc tree_form{two_floor_triangles()};
  tree_form.max_patch_triangles = 1;  // two leaves
  mesh_block_desc flat_form = tree_form;
  flat_form.tree = false;
  struct row {
    const char* what;
    bool tree;
    // The size is passed by reference so that a row can shorten the stated size without touching
    // the bytes, or place an array relative to the block's end.
    void (*damage)(collision_mesh_block* b, uint32_t& size);
    // Null means the block must be accepted. Otherwise this is a fragment the reported reason must
    // contain, which makes sure the block is refused for the intended fault and not for another
    // one.
    const char* reason;
  };
  const row rows[] = {
      {"sound (tree)", true, [](collision_mesh_block*, uint32_t&) {}, nullptr},
      {"sound (flat)", false, [](collision_mesh_block*, uint32_t&) {}, nullptr},
      {"short", true, [](collision_mesh_block*, uint32_t& s) { s = 100; }, "shorter"},
      {"vertices outside", true, [](collision_mesh_block* b, uint32_t& s) { b->vertex_offset = s - 8; }, "vertex"},
      {"vertex count", true, [](collision_mesh_block* b, uint32_t&) { b->vertex_count = 60000; }, "vertex"},
      {"leaves outside", true, [](collision_mesh_block* b, uint32_t&) { b->leaf_count = 5000; }, "leaf"},
      {"index too large", true,
       [](collision_mesh_block* b, uint32_t&) {
         // The four vertices are numbered 0 to 3, so 4 is the first index out of range.
         reinterpret_cast<uint16_t*>(at_offset(b, b->index_offset))[1] = 4;
       },
       "index"},
      {"run outside", true,
       [](collision_mesh_block* b, uint32_t&) {
         reinterpret_cast<collision_mesh_leaf*>(at_offset(b, b->leaf_offset))[1].first_index = 40000;
       },
       "run"},
      {"partial triangle", true,
       [](collision_mesh_block* b, uint32_t&) {
         // An index run must be a multiple of three, and two indices make no triangle.
         reinterpret_cast<collision_mesh_leaf*>(at_offset(b, b->leaf_offset))[0].index_count = 2;
       },
       "whole"},
      {"hull run outside", true,
       [](collision_mesh_block* b, uint32_t&) {
         reinterpret_cast<collision_mesh_leaf*>(at_offset(b, b->leaf_offset))[0].hull_vertex_count = 9000;
       },
       "run"},
      {"no tree, no boxes", false, [](collision_mesh_block* b, uint32_t&) { b->leaf_box_offset = 0; }, "neither"},
      {"boxes outside", false, [](collision_mesh_block* b, uint32_t& s) { b->leaf_box_offset = s - 4; }, "boxes"},
      {"node array misaligned", true, [](collision_mesh_block* b, uint32_t&) { b->tree.node_array_offset += 4; },
       "aligned"},
      {"node array outside", true, [](collision_mesh_block* b, uint32_t& s) { b->tree.node_array_offset = s; },
       "node"},
      {"node array over the header", true, [](collision_mesh_block* b, uint32_t&) { b->tree.node_array_offset = 0; },
       "overlaps its header"},
      {"tree size past the block", true, [](collision_mesh_block* b, uint32_t&) { b->tree.tree_size = 3211264; },
       "node array"},
      {"tree size negative", true, [](collision_mesh_block* b, uint32_t&) { b->tree.tree_size = -128; }, "negative"},
      {"leaf number past the count", true,
       [](collision_mesh_block* b, uint32_t&) {
         auto* node = reinterpret_cast<subdivision_tree_node*>(at_offset(b, b->tree.node_array_offset));
         // With two leaves the valid numbers are 0 and 1, so 2 is the smallest that must be
         // refused.
         node->child[0].reference = 2;
       },
       "leaf number"},
      {"leaf depth", true, [](collision_mesh_block* b, uint32_t&) { b->tree.leaf_depth = 40; }, "depth"},
      // The fix-up writes the tree's pointers into the header: indices read
      // from there would name vertices far outside the array.
      {"indices over the header", true, [](collision_mesh_block* b, uint32_t&) { b->index_offset = 120; },
       "overlaps its header"},
      {"vertices over the header", false, [](collision_mesh_block* b, uint32_t&) { b->vertex_offset = 0; },
       "overlaps its header"},
  };
  for (const row& r : rows) {
    // Each row gets a new mesh, so damage from one row cannot reach the next.
    test_mesh m(r.tree ? tree_form : flat_form);
    // The check is meant for raw blocks, so the writer's bytes are copied back in before the
    // damage is done.
    std::memcpy(m.memory, m.bytes.data(), m.size);  // before any fix-up
    uint32_t size = m.size;
    r.damage(m.block(), size);
    const char* why = nullptr;
    const bool ok = collision_mesh_block_check(m.block(), size, &why);
    EXPECT_EQ(ok, r.reason == nullptr) << r.what;
    if (!ok && r.reason != nullptr) {
      ASSERT_NE(why, nullptr) << r.what;
      EXPECT_NE(std::string(why).find(r.reason), std::string::npos) << r.what << ": " << why;
    }
  }
}

// One small flat block written by hand from the block's table: one
// triangle (0,0,0) (1,0,0) (0,0,1) facing up, one leaf with its box.
std::vector<uint8_t> golden_cvxl() {
  // The parts follow each other without gaps: 3 vertices of 12 bytes run from 160 to 196, 6
  // indices of 2 bytes to 208, one leaf of 8 bytes to 216 and one box of 24 bytes to 240. Adding a
  // vertex or an index shifts every later offset.
  std::vector<uint8_t> b(240, 0);
  auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto f32 = [&](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  std::memcpy(&b[0], "CVXL", 4);
  f32(12, 0), f32(16, 0), f32(20, 0);  // box minimum
  f32(24, 1), f32(28, 0), f32(32, 1);  // box maximum
  u32(52, 160);                        // vertices
  u32(56, 196);                        // indices
  u32(60, 208);                        // leaves
  u32(64, 216);                        // leaf boxes
  u16(68, 3);                          // vertex count
  u16(70, 7);                          // material id
  u16(72, 1);                          // leaf count
  // tree size (144) 0: no tree
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(&b[160], v, sizeof v);
  const uint16_t idx[6] = {0, 1, 2, 0, 1, 2};  // triangle run, hull run
  std::memcpy(&b[196], idx, sizeof idx);
  // The triangle run takes indices 0 to 2 and the hull run indices 3 to 5.
  const uint16_t leaf[4] = {0, 3, 3, 3};
  std::memcpy(&b[208], leaf, sizeof leaf);
  const float box[6] = {0, 0, 0, 1, 0, 1};
  std::memcpy(&b[216], box, sizeof box);
  return b;
}

TEST(cg_mesh, the_hand_written_block_is_accepted_walked_and_hit) {
  const std::vector<uint8_t> bytes = golden_cvxl();
  // The fix-up writes into the block, so it works on an aligned copy. The original bytes stay raw
  // for the comparison with the writer's output at the end.
  alignas(16) uint8_t memory[240];
  std::memcpy(memory, bytes.data(), bytes.size());
  auto* block = reinterpret_cast<collision_mesh_block*>(memory);
  ASSERT_TRUE(collision_mesh_block_check(block, sizeof memory, nullptr));
  collision_mesh_block_fix_up(block);
  EXPECT_EQ(block->magic[3], 'Z');
  EXPECT_EQ(block->material_id, 7);
  cg_mesh mesh;
  mesh.mesh = block;
  vector3d p, n;
  // The segment drops through (0.25, 0.25), which is inside the triangle because x + z stays below
  // 1. The block has no tree, so the hit is found through the flat leaf boxes.
  ASSERT_TRUE(segment_mesh_test(vector3d(0.25f, 1, 0.25f), vector3d(0.25f, -1, 0.25f), &mesh, p, n));
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_FLOAT_EQ(n.y, 1.0f);  // (C - A) x (B - A) = (0,0,1) x (1,0,0) = (0,1,0)
  mesh.mesh = nullptr;

  // The writer's flat form of the same triangle matches the hand-written
  // bytes field for field.
  mesh_block_desc d;
  d.triangles = {{vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1)}};
  d.tree = false;
  d.material_id = 7;
  // Comparing whole vectors also covers the bytes left at zero, so a change to the writer's layout
  // has to be made in the hand-written block too.
  EXPECT_EQ(mesh_block_write(d), bytes);
}

// Visits past the limit are dropped and stored leaves stay as they are. Of 1100 visits the last 76
// are lost, yet they cause a single report and not 76.
TEST(query_primitives_visitor_t, stops_at_1024_leaves_with_one_report) {
  debug_capture capture;
  auto* v = new query_primitives_visitor_t;
  // The pointer only carries a leaf number and points at nothing.
  for (uintptr_t i = 0; i < 1100; ++i) v->visit(reinterpret_cast<void*>(i));
  EXPECT_EQ(v->count, 1024u);
  EXPECT_EQ(v->leaves[1023], 1023u);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("more than 1024 leaves"));
  delete v;
}
}  // namespace

#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "core/strings/string_hash.h"

namespace {

// A resource key joins a name's hash with a type number, so the number given to the pack writer
// must also be the one in the key.
constexpr uint32_t collision_mesh_type = 94;
constexpr uint32_t convex_hull_type = 27;

mesh_block_desc floor_desc() {
  mesh_block_desc d;
  d.triangles = two_floor_triangles();
  return d;
}

// Binding looks at the fourth magic letter to tell whether a block was already fixed up. Meshes
// that share a block must not repeat the work.
TEST(cg_mesh_binding, a_block_is_fixed_up_once_for_every_mesh_and_again_after_a_reload) {
  for (int load = 0; load < 2; ++load) {  // the second load is a fresh block in state 'L'
    pack_writer w;
    w.add("crate_mesh", collision_mesh_type, mesh_block_write(floor_desc()));
    pack_test::loaded_pack pack(w);
    ASSERT_NE(pack.slot.directory, nullptr);
    pack.load_in_steps();
    // post_unmash looks its key up in the current context, so the scope must be in place before
    // any mesh binds.
    resource_context_scope scope(&pack.slot);
    cg_mesh a, b;
    a.data_key = b.data_key = resource_key(compute_string_hash("crate_mesh"), collision_mesh_type);
    a.post_unmash();
    ASSERT_NE(a.mesh, nullptr) << load;
    EXPECT_EQ(a.mesh->magic[3], 'Z');
    const uint32_t root = a.mesh->tree.root;
    // The root is stored as a 32-bit value: the low half of the block's address, where addresses
    // are wider, plus the node array's offset.
    EXPECT_EQ(root, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a.mesh)) + a.mesh->tree.node_array_offset);
    a.mesh->tree.root = 0x1234;  // the second binding sees 'Z' and leaves the header alone
    b.post_unmash();
    EXPECT_EQ(b.mesh, a.mesh);
    EXPECT_EQ(b.mesh->tree.root, 0x1234u);
    // The real root goes back before the segment test, since the marker value does not lead to the
    // block's nodes.
    a.mesh->tree.root = root;
    vector3d p, n;
    EXPECT_TRUE(segment_mesh_test(vector3d(0.5f, 1, 0.5f), vector3d(0.5f, -1, 0.5f), &b, p, n));
    a.mesh = b.mesh = nullptr;  // pack data: never freed by a mesh
  }
}

// The first three letters of the magic are not compared. Binding accepts the block without a
// report and overwrites only the fourth letter.
TEST(cg_mesh_binding, a_block_with_another_magic_is_taken_as_a_mesh_block) {
  mesh_block_desc d = floor_desc();
  std::memcpy(d.magic, "QQQQ", 4);
  pack_writer w;
  w.add("odd_mesh", collision_mesh_type, mesh_block_write(d));
  pack_test::loaded_pack pack(w);
  pack.load_in_steps();
  resource_context_scope scope(&pack.slot);
  debug_capture capture;
  cg_mesh m;
  m.data_key = resource_key(compute_string_hash("odd_mesh"), collision_mesh_type);
  m.post_unmash();
  ASSERT_NE(m.mesh, nullptr);
  EXPECT_EQ(std::string(m.mesh->magic, 4), "QQQZ");
  EXPECT_EQ(capture.count(), 0u);
  m.mesh = nullptr;
}

TEST(cg_mesh_binding, a_damaged_block_stays_unbound_with_one_report_and_a_missing_one_is_null) {
  std::vector<uint8_t> bytes = mesh_block_write(floor_desc());
  uint16_t bad = 60000;
  // Byte 72 holds the 16-bit leaf count, as in the hand-written block above.
  std::memcpy(&bytes[72], &bad, 2);  // leaf count far past the block
  pack_writer w;
  w.add("broken_mesh", collision_mesh_type, bytes);
  pack_test::loaded_pack pack(w);
  pack.load_in_steps();
  resource_context_scope scope(&pack.slot);
  // Capturing starts after the pack has loaded, so only reports made while binding are counted.
  debug_capture capture;
  cg_mesh m;
  m.data_key = resource_key(compute_string_hash("broken_mesh"), collision_mesh_type);
  m.post_unmash();
  EXPECT_EQ(m.mesh, nullptr);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("refused"));
  cg_mesh missing;
  missing.data_key = resource_key(compute_string_hash("no_such_mesh"), collision_mesh_type);
  missing.post_unmash();
  EXPECT_EQ(missing.mesh, nullptr);
  // The count has not moved: a key that finds nothing gives null silently, unlike a block that is
  // found and refused.
  EXPECT_EQ(capture.count(), 1u);
}

TEST(cg_convex_hull_binding, a_hull_binds_through_its_package_and_a_damaged_one_is_refused) {
  hull_desc d;
  // The bits of i choose x, y and z, so i = 5 gives (2, -1, 1). The eight points are the corners
  // of a box centred on (1, 0, 0).
  for (int i = 0; i < 8; ++i) d.points.push_back(vector3d(i & 1 ? 2.f : 0.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
  d.points.push_back(vector3d(1, 0, 0));  // inside: dropped
  d.material = 0xABCD;
  hull_layout layout;
  std::vector<uint8_t> good = hull_package_write(d, "crate_hull", &layout);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> bad = good;
  uint32_t faces = 5000;
  // The writer's layout says where the hull's section starts inside the package, so the damage
  // hits the face count and leaves the wrapping intact.
  std::memcpy(&bad[layout.section_data + 12], &faces, 4);  // face count past the section
  pack_writer w;
  w.add("crate_hull", convex_hull_type, good);
  w.add("broken_hull", convex_hull_type, bad);
  pack_test::loaded_pack pack(w);
  pack.load_in_steps();
  resource_context_scope scope(&pack.slot);
  cg_convex_hull hull;
  hull.data_key = resource_key(compute_string_hash("crate_hull"), convex_hull_type);
  hull.post_unmash();
  ASSERT_NE(hull.hull, nullptr);
  EXPECT_EQ(hull.hull->vertex_count, 8u);
  // Six sides of two triangles each make twelve faces.
  EXPECT_EQ(hull.hull->face_count, 12u);
  EXPECT_EQ(hull.hull->material, 0xABCDu);
  EXPECT_FLOAT_EQ(hull.get_centre().x, 1.0f);
  EXPECT_FLOAT_EQ(hull.hull->box_max[0], 2.0f);
  debug_capture capture;
  cg_convex_hull broken;
  broken.data_key = resource_key(compute_string_hash("broken_hull"), convex_hull_type);
  broken.post_unmash();
  EXPECT_EQ(broken.hull, nullptr);
  EXPECT_EQ(capture.count(), 1u);
  cg_convex_hull* copy = hull.clone(fake_owner(0x3000));
  // Cloning a hull shares the block, as it does for a mesh.
  EXPECT_EQ(copy->hull, hull.hull);
  delete copy;
}

}  // namespace

namespace {

// Both ends go through the matrix (here a quarter turn about y and a move),
// the radius stays, and the matrix given keeps its axes and position but
// has its fourth column forced to (0, 0, 0, 1).
TEST(collision_capsule, to_world_moves_both_ends_and_forces_the_fourth_column) {
  collision_capsule c(nullptr);
  c.end_a = vector3d(1, 0, 0);
  c.end_b = vector3d(0, 2, 0);
  c.radius = 0.25f;
  matrix4x4 m;
  // The first end is row 0 plus the position, (0,0,-1) + (10,20,30) = (10,20,29). The second is
  // twice row 1 plus the position, (10,22,30). The last entries 3, 4, 5 and 2 are there to be
  // overwritten.
  m.from_rows(vector4(0, 0, -1, 3), vector4(0, 1, 0, 4), vector4(1, 0, 0, 5), vector4(10, 20, 30, 2));
  float out[7];
  capsule_to_world(out, c, m);
  const float expected[7] = {10, 20, 29, 10, 22, 30, 0.25f};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(m.m[0][3], 0.0f);
  EXPECT_EQ(m.m[1][3], 0.0f);
  EXPECT_EQ(m.m[2][3], 0.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[0][2], -1.0f);
  EXPECT_EQ(m.m[3][1], 20.0f);
}

}  // namespace
