/*
 * Runs both fix-ups on resources written byte by byte and on images from the writers, then queries
 * the results and compares the leaves or legos handed on with the expected ones. Damage tests
 * change a few bytes of a good block and expect a refusal, a message and untouched bytes; the
 * scrambling test also allows acceptance, provided the walk stays inside the block. A fixed-up
 * block holds its own addresses, so it is queried where it was fixed up. Lego walks need the lego
 * table set before them, and each test releases it afterwards.
 */
#include "physics/collision/static_world/static_collision_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/support/seeded_noise.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"
#include "resources/packs/pack_test_support.h"

namespace {

// A written image as the pack loader leaves it: data() is the root object,
// size() the bytes from it to the end.
struct written_image {
  // Holds the whole image, including the collision_image_root bytes in front of the root object
  // that data() and size() leave out.
  fixture_buffer image;
  written_image(const std::vector<uint8_t>& bytes, size_t alignment) : image(bytes, alignment) {}
  uint8_t* data() { return image.data() + collision_image_root; }
  uint32_t size() const { return image.size() - collision_image_root; }
  // Takes an offset from the root object, as the layouts give them, and not one from the start of
  // the image.
  void set_u32(size_t at, uint32_t v) { image.set_u32(collision_image_root + at, v); }
};

// Keeps the leaves in the order of the visits and keeps repeats, so a test can see a leaf that was
// handed on twice.
struct collecting_visitor : subdivision_visitor {
  std::vector<void*> seen;
  uint32_t visit(void* leaf) override {
    seen.push_back(leaf);
    return visit_go_on;
  }
};

// ---- the tree, from hand-written bytes ----

// Root words, the header at 16 (origin 0, scale 1, leaf depth 0), one node at
// 96 with one child box [10, 20] x [0, 5] x [-4, 4], and a kind-5 leaf at 224.
std::vector<uint8_t> hand_tree() {
  byte_writer w;
  w.u32(0);
  w.u32(0);
  // Counted from the root object: the header fills 16 to 95, the node 96 to 223 and the leaf 224
  // to 279.
  w.u32(16);  // tree header
  w.u32(0);
  for (float f : {0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f}) w.f32(f);  // 16: origin, 32: scale
  // The writer stores the frame's half extents here. Zeros pass, because the check looks only at
  // the origin and the scale.
  w.zeros(16);
  w.u32(96);   // 64: root
  w.u32(96);   // node base
  w.u32(224);  // leaf base
  w.i32(0);    // leaf depth
  // Tree size: one node of 8 children at 16 bytes each. The next word is the offset of the node
  // array, which is this same node.
  w.i32(128);
  w.u32(96);
  w.zeros(8);
  EXPECT_EQ(w.size(), 96u);
  // Each axis is a pair, the lower bound negated and then the upper bound as it is: x from 10 to
  // 20 gives -10, 20 and z from -4 to 4 gives 4, 4.
  for (int16_t v : {-10, 20, 0, 5, 4, 4}) w.u16(static_cast<uint16_t>(v));
  w.u32(0);  // the leaf at leaf base + 0
  // Each round writes twelve zero bytes, patches the first lane, which starts 12 bytes back, and
  // adds the reference. The patch has to come before the reference moves the end.
  for (int c = 1; c < 8; ++c) w.fill(12, 0x00), w.patch_u16(w.size() - 12, 0x8000), w.u32(0);
  // Children 1-7 hold -32768 in their first lane: never overlapped.
  EXPECT_EQ(w.size(), 224u);
  // A kind-5 record: centre at byte 20, half extents at byte 44. Centre (15, 2.5, 0) with halves
  // (5, 2.5, 4) fills the same box as the node's child 0.
  w.u8(5);
  w.zeros(19);
  for (float f : {15.f, 2.5f, 0.f}) w.f32(f);
  w.zeros(12);
  for (float f : {5.f, 2.5f, 4.f}) w.f32(f);
  return w.bytes;
}

TEST(StaticCollisionData, HandWrittenTreeIsFixedUpAndQueriedByBox) {
  fixture_buffer b(hand_tree(), 128);
  ASSERT_TRUE(static_colgeom_root_fix_up(b.data(), b.size()));
  const subdivision_tree_header* tree = static_colgeom_root_tree(b.data());
  ASSERT_NE(tree, nullptr);
  // The stored offset 96 has become the address of that byte in this buffer.
  EXPECT_EQ(tree->root, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.data() + 96)));
  struct row {
    vector3d lo, hi;
    bool hit;
  } rows[] = {
      {{20, 0, 0}, {30, 1, 1}, true},          // touches the face x = 20
      {{20.9f, 0, 0}, {30, 1, 1}, true},       // lo truncates to 20
      {{21, 0, 0}, {30, 1, 1}, false},
      {{30, 1, 1}, {20, 0, 0}, true},          // corners the wrong way round
      {{0, 0, 0}, {9.5f, 1, 1}, false},        // hi 9.5 truncates to 9
      {{-3.7f, -3.7f, -3.7f}, {10.2f, 0, -3.9f}, true},  // z corners swapped: [-3, -3]
      {{-3.7f, -3.7f, -9}, {10.2f, 0, -4.1f}, true},     // -4.1 truncates to -4: still touches
      {{-3.7f, -3.7f, -9}, {10.2f, 0, -5.1f}, false},
  };
  // The scale is 1 and the origin 0, so a query corner is cut to a whole number and compared with
  // the child's lanes directly.
  for (const row& r : rows) {
    collecting_visitor v;
    subdivision_query_box(r.lo, r.hi, tree, v);
    ASSERT_EQ(v.seen.size(), r.hit ? 1u : 0u) << r.lo.x << " " << r.hi.x;
    if (r.hit) {
      // The visitor gets the leaf's place in the block itself, not a copy.
      EXPECT_EQ(v.seen[0], b.data() + 224);
    }
  }
  // A second fix-up of the same block changes nothing.
  std::vector<uint8_t> before(b.data(), b.data() + b.size());
  // The state word makes this call return early; adding the base a second time would spoil the
  // addresses, which the byte comparison would show.
  EXPECT_TRUE(static_colgeom_root_fix_up(b.data(), b.size()));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), b.data()));
}

TEST(StaticCollisionData, DamagedRootsAreRefusedAndLeftAlone) {
  // Each row overwrites one 32-bit word of a good tree, so a row tests one kind of damage. The
  // first row writes a 0 over a 0 and differs only in the size passed.
  struct row {
    const char* what;
    uint32_t at;
    uint32_t value;
    uint32_t size;  // 0: the whole block
  } rows[] = {
      {"too short", 0, 0, 8},
      {"tree header outside", 8, 4000, 0},
      {"state word", 4, 7, 0},
      {"root outside", 64, 4096, 0},
      {"root unaligned", 64, 100, 0},
      {"leaf depth", 76, 17, 0},
      {"leaf outside", 108, 200, 0},          // child 0's reference
      {"scale not finite", 32, 0x7FC00000, 0},
      {"leaf of kind 0", 224, 0, 0},
      {"leaf on the root node", 72, 96, 0},  // leaf base
      {"tree header on the root words", 8, 4, 0},
      {"no node array", 80, 0, 0},                   // tree size
      {"node array past the end", 80, 4096, 0},
      {"root outside its node array", 84, 224, 0},   // node array offset
  };
  for (const row& r : rows) {
    std::vector<uint8_t> bytes = hand_tree();
    std::memcpy(&bytes[r.at], &r.value, 4);
    fixture_buffer b(bytes, 128);
    const uint32_t size = r.size != 0 ? r.size : b.size();
    std::vector<uint8_t> before(b.data(), b.data() + b.size());
    debug_capture capture;
    EXPECT_FALSE(static_colgeom_root_fix_up(b.data(), size)) << r.what;
    EXPECT_TRUE(capture.contains("static collision: the")) << r.what;
    // Compares the full block, so an offset turned into an address before the refusal would be
    // seen.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b.data())) << r.what;
    // The state word does not hold the root's address after a refusal, so the getter gives null.
    EXPECT_EQ(static_colgeom_root_tree(b.data()), nullptr) << r.what;
  }
}

TEST(StaticCollisionData, ANodeMetAtTwoDepthsIsRefused) {
  // Two levels: the root's child 0 leads back to the root.
  std::vector<uint8_t> bytes = hand_tree();
  // With leaf depth 1 the root's child 0 is read as a node: node base 96 + reference 0 is the root
  // again. Its slot holds depth 0 while the walk expects 1, hence the message about two depths.
  const int32_t depth = 1;
  std::memcpy(&bytes[76], &depth, 4);
  debug_capture capture;
  fixture_buffer b(bytes, 128);
  EXPECT_FALSE(static_colgeom_root_fix_up(b.data(), b.size()));
  EXPECT_TRUE(capture.contains("two depths"));
}

// ---- the tree, from the writer ----

TEST(StaticCollisionData, WrittenTreeFindsEveryLeafThatOverlapsABox) {
  // A fixed seed gives the same leaves and queries on each run, so a failure can be repeated.
  seeded_word_noise noise(7);
  static_colgeom_desc desc;
  for (int i = 0; i < 300; ++i) {
    static_box_leaf_desc d;
    // Covers the box kinds 4 to 9; the yaw below goes from 0 to 6.27, about one full turn.
    d.kind = static_cast<uint8_t>(4 + noise.below(6));
    d.centre = vector3d(float(noise.below(2000)) - 1000, float(noise.below(100)), float(noise.below(2000)) - 1000);
    d.half = vector3d(1 + noise.below(30), 1 + noise.below(30), 1 + noise.below(30));
    d.yaw = float(noise.below(628)) / 100.0f;
    desc.leaves.push_back(d);
  }
  static_colgeom_layout layout;
  written_image b(static_colgeom_write(desc, &layout), 128);
  ASSERT_TRUE(static_colgeom_root_fix_up(b.data(), b.size()));
  const subdivision_tree_header* tree = static_colgeom_root_tree(b.data());
  ASSERT_NE(tree, nullptr);
  // Leaf depth 1 would hold 8 * 8 = 64 leaves, too few for 300; depth 2 holds 512.
  EXPECT_EQ(tree->leaf_depth, 2);  // 300 leaves: 8^3 room
  for (int q = 0; q < 40; ++q) {
    vector3d lo(float(noise.below(2400)) - 1200, float(noise.below(120)) - 10, float(noise.below(2400)) - 1200);
    // Adds sizes of 0 or more to lo, so the corners are in order, as the overlap tests below need.
    vector3d hi(lo.x + noise.below(300), lo.y + noise.below(60), lo.z + noise.below(300));
    collecting_visitor v;
    subdivision_query_box(lo, hi, tree, v);
    std::set<void*> seen(v.seen.begin(), v.seen.end());
    EXPECT_EQ(seen.size(), v.seen.size()) << "a leaf was handed on twice";
    // Goes through all leaves without the tree and compares in both directions: an overlapping
    // leaf must be found, and a found leaf must at least be near.
    for (size_t i = 0; i < desc.leaves.size(); ++i) {
      uint8_t* leaf = b.data() + layout.leaf_offsets[i];
      vector3d mn, mx;
      leaf_node_get_world_aabb(leaf, mn, mx);
      // Touching counts as overlapping, hence <= on every face.
      const bool overlaps = mn.x <= hi.x && lo.x <= mx.x && mn.y <= hi.y && lo.y <= mx.y && mn.z <= hi.z && lo.z <= mx.z;
      // Quantisation only ever grows boxes, by less than one unit here.
      const float slack = 1.0f;
      const bool near = mn.x <= hi.x + slack && lo.x - slack <= mx.x && mn.y <= hi.y + slack &&
                        lo.y - slack <= mx.y && mn.z <= hi.z + slack && lo.z - slack <= mx.z;
      if (overlaps) {
        EXPECT_TRUE(seen.count(leaf)) << "leaf " << i << " query " << q;
      }
      if (seen.count(leaf)) {
        EXPECT_TRUE(near) << "leaf " << i << " query " << q;
      }
    }
  }
}

TEST(StaticCollisionData, WedgeWalkHandsOnLeavesWhoseCentresLieInIt) {
  static_colgeom_desc desc;
  // Seen from the origin towards +z with a reach of 250, the second centre lies behind, the third
  // about 80 degrees to the side and the last too far away. The first and the fourth remain.
  const vector3d centres[] = {{0, 0, 50}, {0, 0, -50}, {60, 0, 10}, {5, 0, 240}, {0, 0, 300}};
  for (const vector3d& c : centres) {
    static_box_leaf_desc d;
    d.centre = c;
    d.half = vector3d(4, 4, 4);
    desc.leaves.push_back(d);
  }
  static_colgeom_layout layout;
  written_image b(static_colgeom_write(desc, &layout), 128);
  ASSERT_TRUE(static_colgeom_root_fix_up(b.data(), b.size()));
  ground_wedge w;
  wedge_build(w, vector3d(0, 0, 0), vector3d(0, 0, 1), 1.0f);
  collecting_visitor v;
  subdivision_visit_wedge(static_colgeom_root_tree(b.data()), w, 250, v);
  std::set<void*> seen(v.seen.begin(), v.seen.end());
  // Compared as sets, so neither the order of the visits nor a repeat matters here.
  EXPECT_EQ(seen, (std::set<void*>{b.data() + layout.leaf_offsets[0], b.data() + layout.leaf_offsets[3]}));
}

TEST(StaticCollisionData, WriterEncodesEveryBoxKindAsTheLeavesDecodeIt) {
  static_colgeom_desc desc;
  for (uint8_t kind = 4; kind <= 9; ++kind) {
    static_box_leaf_desc d;
    d.kind = kind;
    d.flags = 0x10;
    // A different word per kind, so a leaf written at another leaf's offset would be noticed.
    d.user_word = 0xABCD0000u + kind;
    d.centre = vector3d(kind * 10.0f, 1, 2);
    d.half = vector3d(1.5f, 2, 3);
    d.yaw = 0.5f;
    desc.leaves.push_back(d);
  }
  static_colgeom_layout layout;
  std::vector<uint8_t> bytes = static_colgeom_write(desc, &layout);
  for (uint8_t kind = 4; kind <= 9; ++kind) {
    // bytes is the raw image, so the root's place in it has to be added to the layout's offset.
    const uint8_t* leaf = bytes.data() + collision_image_root + layout.leaf_offsets[kind - 4];
    EXPECT_EQ(leaf[0], kind);
    uint32_t user;
    std::memcpy(&user, leaf + 16, 4);
    EXPECT_EQ(user, 0xABCD0000u + kind);
    vector3d x, y, z;
    // The axes come back scaled by the half extents, so their lengths are compared with 1.5 and 3.
    leaf_node_get_axes(leaf, x, y, z);
    // Kinds 4 and 6 store half extents as 16-bit steps of 70 / 65535, about 0.0011, so they need
    // the wider tolerance; the other kinds store floats.
    const float tolerance = kind == 4 || kind == 6 ? 2e-3f : 1e-5f;
    EXPECT_NEAR(x.length(), 1.5f, tolerance) << int(kind);
    EXPECT_NEAR(z.length(), 3.0f, tolerance) << int(kind);
    // Kinds 4 and 5 have no axes in their record, so the yaw is lost and x stays 1.5. From kind 6
    // on, x.x is 1.5 * cos(0.5), about 1.316.
    const float expect_x = kind >= 6 ? 1.5f * std::cos(0.5f) : 1.5f;
    EXPECT_NEAR(x.x, expect_x, tolerance) << int(kind);
  }
}

// ---- golden bytes of the writer ----

// The common header of a hand-written leaf up to byte 40.
void leaf_header(byte_writer& w, uint8_t kind, uint16_t flags, uint32_t user, float cx, float cy, float cz,
                 const uint8_t surface[6]) {
  // Offsets: kind 0, flags 2, stamps 4, user word 16, centre 20, surface bytes 32, and padding
  // from 38 to 40. What follows depends on the kind.
  w.u8(kind);
  w.u8(0);
  w.u16(flags);
  w.zeros(12);  // the six visit stamps
  w.u32(user);
  w.f32(cx);
  w.f32(cy);
  w.f32(cz);
  for (int i = 0; i < 6; ++i) w.u8(surface[i]);
  w.zeros(2);
}

TEST(StaticCollisionData, GoldenBytesOfEveryBoxKind) {
  // Six different bytes, so a swapped pair would show in the comparison.
  const uint8_t surface[6] = {0x44, 0x33, 0x22, 0x11, 0x02, 0x01};
  const uint8_t none[6] = {};
  static_colgeom_desc desc;
  auto leaf = [&](uint8_t kind, vector3d half, float yaw, bool with_surface) {
    static_box_leaf_desc d;
    d.kind = kind;
    d.flags = 0x0231;
    d.user_word = 0xC0DE0000u + kind;
    d.centre = vector3d(kind, -kind, 0.5f);
    d.half = half;
    d.yaw = yaw;
    if (with_surface) std::memcpy(d.surface, surface, 6);
    desc.leaves.push_back(d);
  };
  // 70 is the largest half extent that 16 bits can hold here, so this leaf tests the top of the
  // range, a value rounded down and one rounded up.
  leaf(4, vector3d(70, 1, 35), 0, true);
  leaf(5, vector3d(1.5f, 2, 0.25f), 0, false);
  leaf(6, vector3d(70, 35, 1), 3.14159265f, true);  // turned half round: axes x and z reversed
  leaf(7, vector3d(1, 2, 3), 0, false);
  leaf(8, vector3d(1, 2, 3), 0, true);
  leaf(9, vector3d(1, 2, 3), 0, false);
  static_colgeom_layout layout;
  const std::vector<uint8_t> bytes = static_colgeom_write(desc, &layout);

  std::vector<byte_writer> expected(6);
  {
    byte_writer& w = expected[0];  // 48 bytes
    leaf_header(w, 4, 0x0231, 0xC0DE0004u, 4, -4, 0.5f, surface);
    w.zeros(2);
    for (uint16_t h : {65535, 936, 32768}) w.u16(h);  // 70 -> 65535; 1 -> 936.2; 35 -> 32767.5
  }
  {
    byte_writer& w = expected[1];  // 56 bytes
    // Four zero bytes after the common header bring the float half extents to byte 44.
    leaf_header(w, 5, 0x0231, 0xC0DE0005u, 5, -5, 0.5f, none);
    w.zeros(4);
    for (float h : {1.5f, 2.0f, 0.25f}) w.f32(h);
  }
  {
    byte_writer& w = expected[2];  // 64 bytes
    leaf_header(w, 6, 0x0231, 0xC0DE0006u, 6, -6, 0.5f, surface);
    // The x, y and z axes in turn. The range of int16_t is uneven, so -1 is stored as -32768 but
    // +1 as 32767.
    for (int16_t a : {-32768, 0, 0, 0, 32767, 0, 0, 0, -32768}) w.u16(static_cast<uint16_t>(a));
    for (uint16_t h : {65535, 32768, 936}) w.u16(h);
  }
  // Kinds 7 to 9 share one layout, nine axis floats and three half extents; only kind 8 is given
  // surface bytes here.
  for (uint8_t kind = 7; kind <= 9; ++kind) {
    byte_writer& w = expected[kind - 4];  // 88 bytes
    leaf_header(w, kind, 0x0231, 0xC0DE0000u + kind, kind, -float(kind), 0.5f, kind == 8 ? surface : none);
    for (float a : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) w.f32(a);
    for (float h : {1.f, 2.f, 3.f}) w.f32(h);
  }
  for (uint32_t i = 0; i < 6; ++i) {
    const byte_writer& w = expected[i];
    // Ties the written length to leaf_node_box_bytes, the size that the tree check claims for a
    // box leaf.
    ASSERT_EQ(w.size(), leaf_node_box_bytes(static_cast<uint8_t>(4 + i)));
    const uint8_t* at = bytes.data() + collision_image_root + layout.leaf_offsets[i];
    for (size_t k = 0; k < w.size(); ++k) ASSERT_EQ(at[k], w.bytes[k]) << "kind " << 4 + i << " byte " << k;
  }
  // The extremes decode exactly: 65535 is 70.0, -32768 is -1.0.
  const uint8_t* k4 = bytes.data() + collision_image_root + layout.leaf_offsets[0];
  const uint8_t* k6 = bytes.data() + collision_image_root + layout.leaf_offsets[2];
  vector3d x, y, z;
  leaf_node_get_axes(k4, x, y, z);
  EXPECT_EQ(x.x, 70.0f);
  leaf_node_get_axes(k6, x, y, z);
  EXPECT_EQ(x.x, -70.0f);
  // A half extent of 1 is stored as 936 steps and reads back as 936 * 70 / 65535, about 0.9998, so
  // the expected value repeats that sum instead of using 1.
  EXPECT_EQ(z.z, -1.0f * (936 * 70 / 65535.0f));
  EXPECT_EQ(leaf_node_surface_byte(k4, 0), 0x44);
  EXPECT_EQ(leaf_node_surface_byte(k4, 5), 0x01);
}

// Two leaves over [-11, 11]^3: the frame's half extents are 31 on every
// axis, so the scale is 32767 / 31 = 1057 exactly and every quantised bound
// can be written down.
TEST(StaticCollisionData, GoldenBytesOfASmallTree) {
  // Leaf a covers x from -11 to -1 and leaf b x from 1 to 11, which leaves a gap around 0 for the
  // queries at the end.
  static_colgeom_desc desc;
  static_box_leaf_desc a;
  a.kind = 5;
  a.flags = 0x0010;
  a.user_word = 0x11223344u;
  a.centre = vector3d(-6, 0, 0);
  a.half = vector3d(5, 11, 11);
  const uint8_t surface[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(a.surface, surface, 6);
  static_box_leaf_desc b;
  b.kind = 4;
  b.user_word = 7;
  b.centre = vector3d(6, 0, 0);
  b.half = vector3d(5, 11, 11);
  desc.leaves = {a, b};
  const std::vector<uint8_t> bytes = static_colgeom_write(desc);

  byte_writer w;
  for (uint32_t v : {0u, 16u, 384u, 0u}) w.u32(v);  // image header: root at 16, data ends at 384
  w.u32(0);   // root: name hash
  w.u32(0);   // state word
  w.u32(48);  // the tree header, from the root
  // The root's three words and these zeros make 48 bytes, where the tree header starts.
  w.zeros(36);
  for (float f : {0.f, 0.f, 0.f, 0.f}) w.f32(f);               // origin
  for (float f : {1057.f, 1057.f, 1057.f, 0.f}) w.f32(f);      // scale
  for (float f : {31.f, 31.f, 31.f, 0.f}) w.f32(f);            // half extents
  // Offsets from the root, not from the image: 48 + 80 bytes of header give the node at 128, and
  // its 128 bytes end at the first leaf, 256.
  for (uint32_t v : {128u, 128u, 256u, 0u, 128u, 128u}) w.u32(v);  // root, node base, leaf base, depth, size, array
  w.zeros(8);
  // The root node: its children are the leaves.
  auto child = [&](std::initializer_list<int16_t> lanes, uint32_t reference) {
    for (int16_t v : lanes) w.u16(static_cast<uint16_t>(v));
    w.u32(reference);
  };
  // Bounds are moved outwards by one step: -11 * 1057 = -11627 becomes -11628, stored negated, and
  // -1 * 1057 = -1057 becomes -1056.
  child({11628, -1056, 11628, 11628, 11628, 11628}, 0);   // x in [-11628, -1056]
  child({-1056, 11628, 11628, 11628, 11628, 11628}, 64);  // x in [1056, 11628]
  for (int c = 2; c < 8; ++c) child({-32768, -32768, -32768, -32768, -32768, -32768}, 0);
  leaf_header(w, 5, 0x0010, 0x11223344u, -6, 0, 0, surface);
  w.zeros(4);
  for (float h : {5.f, 11.f, 11.f}) w.f32(h);
  // The kind-5 record has 56 bytes, so 8 more put the second leaf at 64, the reference of child 1.
  w.zeros(8);  // to 16
  const uint8_t none[6] = {};
  leaf_header(w, 4, 0, 7, 6, 0, 0, none);
  w.zeros(2);
  // 5 / 70 * 65535 = 4681.07 and 11 / 70 * 65535 = 10298.4, both rounded to the nearest step.
  for (uint16_t h : {4681, 10298, 10298}) w.u16(h);
  ASSERT_EQ(w.size(), 384u);
  ASSERT_EQ(bytes.size(), w.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], w.bytes[i]) << "byte " << i;

  // And the fixed-up tree answers by the quantised bounds.
  written_image image(bytes, 128);
  ASSERT_TRUE(static_colgeom_root_fix_up(image.data(), image.size()));
  const subdivision_tree_header* tree = static_colgeom_root_tree(image.data());
  collecting_visitor v;
  // -1055 is greater than the left box's upper bound of -1056, so the query misses by one step.
  subdivision_query_box(vector3d(-0.999f, 0, 0), vector3d(-0.999f, 0, 0), tree, v);  // -1055.9 -> -1055
  EXPECT_TRUE(v.seen.empty());
  subdivision_query_box(vector3d(-0.9f, 0, 0), vector3d(0.9f, 0, 0), tree, v);
  EXPECT_TRUE(v.seen.empty());  // [-951, 951] lies between the two
  // -1057 and 1057 reach past -1056 and 1056, so both boxes are hit, in the order of the node's
  // children. The leaves lie at 256 + 0 and 256 + 64.
  subdivision_query_box(vector3d(-1.0f, 0, 0), vector3d(1.0f, 0, 0), tree, v);
  EXPECT_EQ(v.seen, (std::vector<void*>{image.data() + 256, image.data() + 320}));
}

TEST(StaticCollisionData, ANodeReachedTwiceIsRefused) {
  // Two interior children of the root lead to one node.
  static_colgeom_desc desc;
  // Sixteen leaves do not fit in one node of 8, so the root gets interior children, which the
  // damage below needs.
  for (int i = 0; i < 16; ++i) {
    static_box_leaf_desc d;
    d.centre = vector3d(float(i * 10), 0, 0);
    desc.leaves.push_back(d);
  }
  static_colgeom_layout layout;
  std::vector<uint8_t> bytes = static_colgeom_write(desc, &layout);
  const size_t root = collision_image_root + layout.nodes;
  uint32_t first;
  // A child is 16 bytes with its reference after the six lanes, at byte 12. With the same
  // reference in two children, the second one finds depth 1 already in the node's slot.
  std::memcpy(&first, &bytes[root + 12], 4);
  std::memcpy(&bytes[root + 16 + 12], &first, 4);  // child 1 refers to child 0's node
  written_image image(bytes, 128);
  debug_capture capture;
  EXPECT_FALSE(static_colgeom_root_fix_up(image.data(), image.size()));
  EXPECT_TRUE(capture.contains("reached twice"));
  EXPECT_EQ(static_colgeom_root_tree(image.data()), nullptr);
}

// ---- the lego map ----

// A written lego map's image and its root.
struct written_map {
  // Must stay declared before block: members are initialised in this order, and the initialiser of
  // block writes into layout.
  lego_map_layout layout;
  written_image block;
  explicit written_map(const lego_map_desc& d) : block(lego_map_write(d, &layout), 16) {}
  lego_map_root_node* root() { return reinterpret_cast<lego_map_root_node*>(block.data()); }
};

TEST(StaticCollisionData, LegoMapIsFixedUpAndWalkedUnderAPolygon) {
  lego_map_desc d;
  // 80 units in 8 cells make cells of 10. The first sphere lies within cell 0 on both axes; the
  // second, from 25 to 55, spans cells 2 to 5.
  d.cells = 8;
  d.min = vector3d(0, 0, 0);
  d.max = vector3d(80, 50, 80);
  d.spheres.push_back({vector3d(5, 1, 5), 2});
  d.spheres.push_back({vector3d(40, 1, 40), 15});  // over several cells
  d.boxes.push_back({4, 2, 3, 0.25f, vector3d(75, 7.5f, 75)});
  written_map m(d);
  // A render object word left in the data is never trusted.
  m.block.set_u32(m.layout.legos + 32 + lego_render_object_at, 0xDEADBEEF);
  ASSERT_TRUE(lego_map_fix_up(m.block.data(), m.block.size()));
  const proximity_map* map = lego_map_proximity_map(m.root());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->n, 8);
  EXPECT_EQ(sphere_lego_render_object(m.block.data() + m.layout.legos + 32), nullptr);

  const uint8_t* legos = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(m.root()->legos));
  EXPECT_EQ(legos, m.block.data() + m.layout.legos);
  ground_polygon p{};
  // The square from 20 to 79 stays clear of the first sphere's cell and covers the cells of the
  // other two legos.
  for (auto [x, z] : {std::pair{20.f, 20.f}, {79.f, 20.f}, {79.f, 79.f}, {20.f, 79.f}}) ground_polygon_add(p, x, z);
  convex_polygon_finalize(p);
  collecting_visitor v;
  // The cells hold only ids, so the walk needs the table to turn them into records: all legos, the
  // small ones among them, and the array's address.
  lego_table_set(m.root()->small_count + m.root()->large_count, m.root()->small_count, legos);
  subdivision_visit_polygon(map, p, v);
  lego_table_release();
  ASSERT_EQ(v.seen.size(), 2u);  // the big sphere once, the box; not the sphere at (5, 5)
  std::set<void*> seen(v.seen.begin(), v.seen.end());
  EXPECT_TRUE(seen.count(const_cast<uint8_t*>(legos + 32)));
  // The large records follow the small ones, so the box comes after two spheres of 32 bytes.
  const uint8_t* box = legos + 64;
  EXPECT_TRUE(seen.count(const_cast<uint8_t*>(box)));
  const box_lego_shape shape = box_lego_read(box);
  EXPECT_EQ(lego_kind(box), lego_kind_box);
  EXPECT_EQ(shape.a, 4);
  EXPECT_EQ(shape.b, 2);
  EXPECT_EQ(shape.c, 3);
  EXPECT_FLOAT_EQ(shape.yaw, 0.25f);
  EXPECT_FLOAT_EQ(shape.position.z, 75);
  const vector3d at = sphere_lego_position(legos + 32);
  EXPECT_EQ(at.x, 40);
  EXPECT_EQ(at.y, 1);
}

// A hand-written map: one cell, one sphere lego at (3, -2, 7).
std::vector<uint8_t> hand_lego_map() {
  byte_writer w;
  w.u32(0);
  w.u32(0);
  w.u32(64);   // extra block
  // 96 bytes of map, 4 of cell table and 8 of list.
  w.u32(108);  // its size: the map, the one-cell table, a one-lego list
  w.u32(1);    // small legos
  w.u32(0);    // large legos
  w.u32(32);   // lego array
  w.zeros(4);
  w.u8(10);
  w.zeros(19);
  w.u32(0);
  // A sphere's position is stored as three signed 16-bit whole numbers, so -2 goes through a cast
  // to keep its bits.
  w.u16(3);
  w.u16(static_cast<uint16_t>(-2));
  w.u16(7);
  w.zeros(2);
  EXPECT_EQ(w.size(), 64u);
  w.u32(1);
  w.u32(0);
  w.u32(96);  // cell table
  for (float f : {0.f, 0.f, 0.f, 10.f, 10.f, 10.f}) w.f32(f);
  w.zeros(48);  // derived fields: made again by the fix-up
  w.u32(1);     // N
  w.zeros(8);
  // From the start of the map block, as is the table's 96 above: the list follows the one-cell
  // table directly.
  w.u32(100);  // the cell's list
  // Kind 11, a count of 1, two bytes of padding and then the id 0 of the only lego.
  w.u8(11);
  w.u8(1);
  w.zeros(2);
  w.u32(0);
  EXPECT_EQ(w.size(), 64u + 108u);
  return w.bytes;
}

TEST(StaticCollisionData, HandWrittenLegoMap) {
  fixture_buffer b(hand_lego_map(), 16);
  ASSERT_TRUE(lego_map_fix_up(b.data(), b.size()));
  auto* root = reinterpret_cast<lego_map_root_node*>(b.data());
  const proximity_map* map = lego_map_proximity_map(root);
  ASSERT_EQ(reinterpret_cast<const uint8_t*>(map), b.data() + 64);
  // The derived fields were written as zeros, so these values can only come from the fix-up.
  EXPECT_FLOAT_EQ(map->limit[0], 5.0f);
  EXPECT_FLOAT_EQ(map->inverse_size[2], 0.1f);
  collecting_visitor v;
  lego_table_set(1, 1, b.data() + 32);
  ground_polygon p{};
  // A single corner far outside the bounds still leads the walk to the map's only cell and its
  // lego.
  ground_polygon_add(p, -100, -100);
  convex_polygon_finalize(p);
  subdivision_visit_polygon(map, p, v);
  lego_table_release();
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_EQ(v.seen[0], b.data() + 32);
  const vector3d at = sphere_lego_position(v.seen[0]);
  EXPECT_EQ(at.y, -2);
  EXPECT_EQ(at.z, 7);
}

TEST(StaticCollisionData, DamagedLegoMapsAreRefusedAndLeftAlone) {
  // Offsets from 64 on lie in the map block. For the list that runs past the end, a count of 2
  // needs 100 + 12 = 112 bytes where the map block has 108.
  struct row {
    const char* what;
    uint32_t at;
    uint32_t value;
    uint32_t size;
  } rows[] = {
      {"too short", 0, 0, 20},
      {"state word", 4, 1, 0},
      {"extra block outside", 8, 128, 0},
      {"extra block unaligned", 8, 60, 0},
      {"extra block too small", 12, 90, 0},
      {"legos outside", 16, 9, 0},
      {"not a map", 64, 2, 0},
      {"N not a power of two", 64 + 84, 3, 0},
      {"N above 32", 64 + 84, 64, 0},
      {"bounds not finite", 64 + 24, 0x7F800000, 0},
      {"bounds reversed", 64 + 24, 0xC1200000, 0},  // max x -10
      {"cell table outside", 64 + 8, 106, 0},
      {"cell outside", 64 + 96, 200, 0},
      {"cell not a list", 64 + 100, 12, 0},
      {"list runs past the end", 64 + 100, 0x0200 | 11, 0},
      {"unknown lego", 64 + 104, 1, 0},
      {"legos on the map", 24, 64, 0},
      {"list in the cell table", 64 + 96, 96, 0},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> bytes = hand_lego_map();
    std::memcpy(&bytes[r.at], &r.value, 4);
    fixture_buffer b(bytes, 16);
    std::vector<uint8_t> before(b.data(), b.data() + b.size());
    debug_capture capture;
    EXPECT_FALSE(lego_map_fix_up(b.data(), r.size != 0 ? r.size : b.size())) << r.what;
    EXPECT_TRUE(capture.contains("lego map: the")) << r.what;
    // Also shows that the derived fields were not made again before the refusal.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b.data())) << r.what;
    EXPECT_EQ(lego_map_proximity_map(reinterpret_cast<lego_map_root_node*>(b.data())), nullptr) << r.what;
  }
}

TEST(StaticCollisionData, ScrambledResourcesAreRefusedOrWalkedInBounds) {
  static_colgeom_desc tree;
  for (int i = 0; i < 70; ++i) {
    static_box_leaf_desc d;
    d.kind = static_cast<uint8_t>(4 + i % 6);
    d.centre = vector3d(i * 7.0f, 0, (i % 9) * 5.0f);
    tree.leaves.push_back(d);
  }
  lego_map_desc legos;
  legos.cells = 4;
  for (int i = 0; i < 12; ++i) legos.spheres.push_back({vector3d(i * 6.0f, 0, i * 3.0f), 4});
  legos.boxes.push_back({2, 3, 4, 0.5f, vector3d(20, 5, 10)});
  // Index 0 is the tree and 1 the lego map; which picks the bytes, the alignment and the walk
  // below.
  const std::vector<uint8_t> clean[2] = {static_colgeom_write(tree), lego_map_write(legos)};
  seeded_word_noise noise(21);
  debug_capture quiet;
  int accepted[2] = {0, 0};
  for (int round = 0; round < 4000; ++round) {
    const int which = round % 2;
    std::vector<uint8_t> bytes = clean[which];
    // One to four places are changed, each to a new byte or by flipping one bit. The same place
    // may be hit twice.
    for (uint32_t k = 1 + noise.below(4); k > 0; --k) {
      const uint32_t at = noise.below(static_cast<uint32_t>(bytes.size()));
      bytes[at] = noise.chance(3) ? static_cast<uint8_t>(noise.next()) : static_cast<uint8_t>(bytes[at] ^ (1u << noise.below(8)));
    }
    const uint32_t size = noise.chance(8) ? noise.below(static_cast<uint32_t>(bytes.size())) : static_cast<uint32_t>(bytes.size());
    // The block ends where the size says: a walk reading past it would read
    // these guard bytes' neighbours, which the check must never lead to.
    const size_t from = collision_image_root;
    // Holds only the bytes from the root up to size, so the buffer ends where the checked block
    // ends. A size before the root gives an empty range instead of a reversed one.
    fixture_buffer b(std::vector<uint8_t>(bytes.begin() + std::min(from, bytes.size()), bytes.begin() + std::max<size_t>(size, from)),
                     which == 0 ? 128 : 16);
    collecting_visitor v;
    if (which == 0) {
      if (!static_colgeom_root_fix_up(b.data(), b.size())) continue;
      // Far larger than the tree, so that the walk has many leaves to hand on.
      subdivision_query_box(vector3d(-1e6f, -1e6f, -1e6f), vector3d(1e6f, 1e6f, 1e6f), static_colgeom_root_tree(b.data()), v);
    } else {
      if (!lego_map_fix_up(b.data(), b.size())) continue;
      auto* root = reinterpret_cast<lego_map_root_node*>(b.data());
      ground_polygon p{};
      for (auto [x, z] : {std::pair{-1e5f, -1e5f}, {1e5f, -1e5f}, {1e5f, 1e5f}, {-1e5f, 1e5f}}) ground_polygon_add(p, x, z);
      convex_polygon_finalize(p);
      // The counts are read from the damaged block itself, after the fix-up has checked the ids
      // and the array against them.
      lego_table_set(root->small_count + root->large_count, root->small_count,
                     reinterpret_cast<const void*>(static_cast<uintptr_t>(root->legos)));
      subdivision_visit_polygon(lego_map_proximity_map(root), p, v);
      lego_table_release();
    }
    ++accepted[which];
    for (void* item : v.seen) {
      const uint8_t* at = static_cast<uint8_t*>(item);
      // 32 bytes is the least a leaf must have in the tree check, and the size of a small lego.
      ASSERT_TRUE(at >= b.data() && at + 32 <= b.data() + b.size()) << "round " << round;
    }
  }
  // Most single-byte damage lands in data no check can judge (a centre, a
  // bound): such blocks are walked.
  EXPECT_GT(accepted[0], 100);
  EXPECT_GT(accepted[1], 100);
}

TEST(StaticCollisionData, WrittenImagesLoadThroughAPackAndFixUp) {
  static_colgeom_desc tree;
  static_box_leaf_desc leaf;
  leaf.centre = vector3d(5, 1, 5);
  tree.leaves = {leaf, leaf};
  tree.leaves[1].centre = vector3d(50, 1, 50);
  lego_map_desc legos;
  legos.spheres.push_back({vector3d(5, 0, 5), 2});
  pack_writer w;
  w.add("collision.SCGPC", 74, static_colgeom_write(tree));
  w.add("legos.LEGO_MAPPC", 75, lego_map_write(legos));
  pack_test::loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  // The entries' data is used only after this has run.
  pack.load_in_steps();
  const pack_directory* d = pack.slot.directory;
  resource_entry* root74 = d->entries[d->first_index[74]];
  resource_entry* root75 = d->entries[d->first_index[75]];
  ASSERT_NE(root74->get_data(), nullptr);
  ASSERT_NE(root75->get_data(), nullptr);
  // The size runs from the root object to the entry's end, not the entry's whole size, because the
  // image has bytes in front of its root.
  ASSERT_TRUE(static_colgeom_root_fix_up(root74->get_data(), collision_resource_bytes(*root74)));
  ASSERT_TRUE(lego_map_fix_up(root75->get_data(), collision_resource_bytes(*root75)));
  collecting_visitor v;
  // Reaches the leaf at (5, 1, 5) and stays far from the one at (50, 1, 50).
  subdivision_query_box(vector3d(0, 0, 0), vector3d(10, 10, 10), static_colgeom_root_tree(root74->get_data()), v);
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_FLOAT_EQ(leaf_node_centre(v.seen[0]).x, 5);
  EXPECT_NE(lego_map_proximity_map(reinterpret_cast<lego_map_root_node*>(root75->get_data())), nullptr);
}

}  // namespace
