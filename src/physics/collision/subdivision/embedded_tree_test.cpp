/*
 * Builds a small three-box tree in memory, takes it through unmash, post-load, lookup, point
 * query, binding and release, and checks each outcome. A test writes an image, lays it out as a
 * record plus a data stream, may damage the parts or the record, and only then lets the unmash
 * read them. A refused tree is judged by its report, its cleared record and where the cursor ends.
 * Damage has to come before the unmash, because the record's words are offsets only until the
 * fix-up turns them into addresses.
 */
#include "physics/collision/subdivision/embedded_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "resources/mash/mash_info.h"

namespace {

// Keeps the leaves in the order the walk hands them on. Answering visit_go_on each time keeps the
// walk from ending early, so a leaf missing from the list was not offered.
struct collecting_visitor : subdivision_visitor {
  std::vector<void*> seen;
  uint32_t visit(void* leaf) override {
    seen.push_back(leaf);
    return visit_go_on;
  }
};

// Three boxes: a hall, a cupboard inside it, and a shed far off.
static_colgeom_desc three_boxes() {
  static_colgeom_desc d;
  static_box_leaf_desc hall, cupboard, shed;
  hall.centre = {0, 0, 0};
  hall.half = {10, 10, 10};
  // The cupboard spans 1 to 3 in x and z and 0 to 2 in y, wholly inside the hall's -10 to 10, so a
  // point in it must yield both leaves.
  cupboard.centre = {2, 1, 2};
  cupboard.half = {1, 1, 1};
  shed.kind = 8;
  // Before its yaw the shed spans 197 to 203 in x, far outside the hall, so queries near the
  // origin can demand that it stays away.
  shed.centre = {200, 0, -150};
  shed.half = {3, 2, 3};
  shed.yaw = 0.5f;
  d.leaves = {hall, cupboard, shed};
  return d;
}

// An embedded record and the data stream its unmash reads: 12 bytes of
// something before the parts (the cursor lands off 16), the parts at the next
// 16-byte boundary, and a trailing word the owner would read next.
struct loaded_tree {
  // The record has to be declared before the stream. Members are initialised in this order, and
  // layout, called while the stream is built, fills the record; a later record{} would wipe that
  // out.
  embedded_subdivision_tree record{};
  fixture_buffer stream;
  mash_info info;
  uint32_t parts_at;

  explicit loaded_tree(const embedded_tree_image& image,
                       const std::function<void(std::vector<uint8_t>& parts, embedded_subdivision_tree& r)>& damage = {})
      : stream(layout(image, damage, record), 16), info(2, stream.data(), stream.size(), false), parts_at(16) {
    // Starting at 12 makes the unmash skip 4 bytes to reach the parts at 16. A cursor that was
    // already aligned would not show that step.
    info.cursor[0] = 12;
  }
  static std::vector<uint8_t> layout(const embedded_tree_image& image,
                                     const std::function<void(std::vector<uint8_t>&, embedded_subdivision_tree&)>& damage,
                                     embedded_subdivision_tree& record) {
    // The record is copied before the damage runs, so a damage function can change its words as
    // well as the parts. The image stays untouched and can serve many cases.
    std::memcpy(&record, image.record, sizeof record);
    std::vector<uint8_t> parts = image.parts;
    if (damage) damage(parts, record);
    std::vector<uint8_t> bytes(16, 0xEE);
    bytes.insert(bytes.end(), parts.begin(), parts.end());
    for (int i = 0; i < 4; ++i) bytes.push_back(0x77);
    return bytes;
  }
  const uint8_t* parts() { return stream.data() + parts_at; }
};

vector3d centre_of(const void* leaf) { return leaf_node_centre(leaf); }

TEST(EmbeddedSubdivisionTree, AWrittenTreeIsFixedUpAndItsLeavesFoundByIndexAndByPoint) {
  const embedded_tree_image image = embedded_tree_write(three_boxes());
  loaded_tree t(image);
  debug_capture capture;
  embedded_subdivision_tree_unmash(t.record, t.info, 0, "test set");
  ASSERT_TRUE(t.info.ok());
  EXPECT_EQ(capture.count(), 0u);
  // The cursor moved past the parts, onto the word after them.
  EXPECT_EQ(t.info.cursor[0], 16u + image.parts.size());
  embedded_subdivision_tree_post_load(t.record);
  ASSERT_NE(embedded_subdivision_tree_header(t.record), nullptr);
  ASSERT_EQ(subdivision_leaf_count(t.record), 3u);

  // Leaf i is the i-th box written, wherever the writer put it.
  const vector3d centres[] = {{0, 0, 0}, {2, 1, 2}, {200, 0, -150}};
  for (uint32_t i = 0; i < 3; ++i) {
    const void* leaf = subdivision_leaf_at(t.record, i);
    ASSERT_NE(leaf, nullptr) << i;
    // The address must be the stream's own byte at the written offset: the leaves are used in
    // place, not copied.
    EXPECT_EQ(static_cast<const uint8_t*>(leaf), t.parts() + image.layout.leaf_offsets[i]) << i;
    EXPECT_EQ(centre_of(leaf).x, centres[i].x) << i;
    EXPECT_EQ(centre_of(leaf).z, centres[i].z) << i;
  }
  EXPECT_EQ(subdivision_leaf_at(t.record, 3), nullptr);
  // The largest index would wrap to 0 if one were added to it before the bounds check.
  EXPECT_EQ(subdivision_leaf_at(t.record, 0xFFFFFFFFu), nullptr);

  // The walk hands on the leaves filed in the cells that hold the point.
  struct row {
    vector3d point;
    std::vector<uint32_t> must;      // leaves that hold the point
    std::vector<uint32_t> must_not;  // leaves far from it
  } rows[] = {
      {{2.5f, 1.5f, 2.5f}, {0, 1}, {2}},
      {{-8, 0, 0}, {0}, {2}},
      {{200, 1, -150}, {2}, {0, 1}},
      {{600, 600, 600}, {}, {0, 1, 2}},
  };
  // A leaf in neither list is left unchecked. At (-8, 0, 0) the cupboard does not hold the point,
  // but the walk goes by cells and may still hand it on.
  for (const row& r : rows) {
    collecting_visitor v;
    environment_box_tree_query_point(t.record, r.point, v);
    auto has = [&](uint32_t i) {
      return std::find(v.seen.begin(), v.seen.end(), subdivision_leaf_at(t.record, i)) != v.seen.end();
    };
    for (uint32_t i : r.must) EXPECT_TRUE(has(i)) << r.point.x << " leaf " << i;
    for (uint32_t i : r.must_not) EXPECT_FALSE(has(i)) << r.point.x << " leaf " << i;
  }

  // Binding writes the owner's record into the leaf's user word.
  int box = 0;
  void* leaf = subdivision_leaf_bind(t.record, 1, &box);
  ASSERT_EQ(leaf, subdivision_leaf_at(t.record, 1));
  uint32_t word;
  std::memcpy(&word, static_cast<uint8_t*>(leaf) + 16, 4);
  // The user word is 32 bits wide, so the pointer is cut to its low 32 bits before the comparison.
  EXPECT_EQ(word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&box)));
  EXPECT_EQ(subdivision_leaf_bind(t.record, 3, &box), nullptr);

  // Released: nothing is reachable any more.
  embedded_subdivision_tree_release(t.record);
  EXPECT_EQ(embedded_subdivision_tree_header(t.record), nullptr);
  EXPECT_EQ(subdivision_leaf_at(t.record, 0), nullptr);
  collecting_visitor v;
  environment_box_tree_query_point(t.record, vector3d(0, 0, 0), v);
  EXPECT_TRUE(v.seen.empty());
}

TEST(EmbeddedSubdivisionTree, PostLoadClearsTheLeavesStampsAndUserWords) {
  static_colgeom_desc d = three_boxes();
  d.leaves[0].user_word = 0xDEADBEEF;
  loaded_tree t(embedded_tree_write(d), [](std::vector<uint8_t>& parts, embedded_subdivision_tree& r) {
    // This runs before the fix-up, so r.leaves is still an offset into the parts, and the word
    // found there is the offset of leaf 0.
    uint32_t at;
    std::memcpy(&at, &parts[r.leaves], 4);
    std::memset(&parts[at + 4], 0x5A, 12);  // stale stamps
  });
  embedded_subdivision_tree_unmash(t.record, t.info, 0, "test set");
  embedded_subdivision_tree_post_load(t.record);
  const uint8_t* leaf = static_cast<const uint8_t*>(subdivision_leaf_at(t.record, 0));
  ASSERT_NE(leaf, nullptr);
  // Bytes 4 to 15 were filled with stale stamps and 16 to 19 hold the user word, so this range
  // covers both and leaves out the kind at the front.
  EXPECT_TRUE(std::all_of(leaf + 4, leaf + 20, [](uint8_t b) { return b == 0; }));
}

TEST(EmbeddedSubdivisionTree, DamagedTreesAreRefusedWithAReportAndTheCursorStillPassesThem) {
  const embedded_tree_image image = embedded_tree_write(three_boxes());
  using damage_fn = std::function<void(std::vector<uint8_t>&, embedded_subdivision_tree&)>;
  auto word = [](std::vector<uint8_t>& p, uint32_t at, uint32_t v) { std::memcpy(&p[at], &v, 4); };
  const uint32_t parts = static_cast<uint32_t>(image.parts.size());
  // The why text is a piece of the expected report, so a row passes only when its tree is refused
  // for that reason. The wrapping count shows why the size needs care: 0x40000001 offsets of 4
  // bytes take 0x100000004 bytes, which is just 4 in 32 bits. A leaf array at parts - 8 has room
  // for two offsets where three are listed.
  struct row {
    const char* what;
    damage_fn damage;
    const char* why;
  } rows[] = {
      {"leaf count past the data", [](auto&, auto& r) { r.leaf_count = 100000; }, "leaf array runs past"},
      {"leaf count that wraps", [](auto&, auto& r) { r.leaf_count = 0x40000001u; }, "leaf array runs past"},
      {"leaf array past the data", [=](auto&, auto& r) { r.leaves = parts - 8; }, "leaf array runs past"},
      {"listed leaf past the data",
       [=](auto& p, auto& r) { word(p, r.leaves + 4, parts + 64); }, "lies outside"},
      {"listed leaf runs past the end",
       [=](auto& p, auto& r) {
         // From here only 4 bytes remain before the end of the parts, while the kind written next
         // calls for 56.
         word(p, r.leaves + 8, parts - 4);  // within the last leaf's bytes
         p[parts - 4] = 5;                  // a 56-byte box kind
       },
       "runs past its parts"},
      {"listed leaf on the tree header",
       [=](auto& p, auto& r) {
         // Entry 0 is pointed at the header and the header's first byte made a box kind, so the
         // kind check has nothing to object to and the overlap is what gets it refused.
         word(p, r.leaves, r.tree);
         p[r.tree] = 5;  // reads as a box kind, but it is the header
       },
       "overlaps the tree"},
      {"two listed leaves on one",
       [&](auto& p, auto& r) { word(p, r.leaves + 4, image.layout.leaf_offsets[0]); }, "overlap"},
      {"listed leaf that is no box", [&](auto& p, auto&) { p[image.layout.leaf_offsets[1]] = 11; }, "not a box"},
      {"tree header past the data", [=](auto&, auto& r) { r.tree = parts - 8; }, "tree header lies outside"},
      {"tree root past the node array",
       [&](auto& p, auto& r) { word(p, r.tree + 48, parts + 4096); }, "root lies outside"},
      {"the tree files a leaf the list leaves out", [](auto&, auto& r) { r.leaf_count = 2; },
       "leaf number is out of range"},
      {"damaged state word", [](auto&, auto& r) { r.fixed_at = 0x1234; }, "state word"},
  };
  for (const row& r : rows) {
    // Each row works on a fresh copy of the parts and the record, so its damage does not carry
    // over to the next.
    loaded_tree t(image, r.damage);
    debug_capture capture;
    embedded_subdivision_tree_unmash(t.record, t.info, 0, "test set");
    EXPECT_TRUE(t.info.ok()) << r.what;  // the owner still loads, without a tree
    // A refused tree must still be passed over, or the owner's next read would start inside its
    // parts.
    EXPECT_EQ(t.info.cursor[0], 16u + parts) << r.what;
    EXPECT_EQ(capture.count(), 1u) << r.what;
    EXPECT_TRUE(capture.contains("test set")) << r.what;
    EXPECT_TRUE(capture.contains(r.why)) << r.what << ": " << capture.text();
    embedded_subdivision_tree_post_load(t.record);
    EXPECT_EQ(embedded_subdivision_tree_header(t.record), nullptr) << r.what;
    EXPECT_EQ(subdivision_leaf_count(t.record), 0u) << r.what;
    EXPECT_EQ(subdivision_leaf_at(t.record, 0), nullptr) << r.what;
  }
}

TEST(EmbeddedSubdivisionTree, PartsLongerThanTheStreamStopTheLoad) {
  const embedded_tree_image image = embedded_tree_write(three_boxes());
  // The stream holds just 4 bytes after the parts, so 4096 more run past its end. Unlike a damaged
  // tree, this leaves a fault on the stream and the owner's load stops.
  loaded_tree t(image, [](auto&, auto& r) { r.parts_bytes += 4096; });
  debug_capture capture;
  embedded_subdivision_tree_unmash(t.record, t.info, 0, "test set");
  EXPECT_FALSE(t.info.ok());
  EXPECT_EQ(t.info.fault, static_cast<uint32_t>(mash_fault_overrun));
  EXPECT_GE(capture.count(), 1u);
  EXPECT_EQ(subdivision_leaf_at(t.record, 0), nullptr);
}

TEST(EmbeddedSubdivisionTree, NoTreeTakesNothingAndATreeNamedWithoutPartsIsRefused) {
  embedded_tree_image none = embedded_tree_write({});
  loaded_tree t(none);
  debug_capture capture;
  embedded_subdivision_tree_unmash(t.record, t.info, 0, "test set");
  EXPECT_TRUE(t.info.ok());
  // With no parts to read there is no alignment step either: the cursor stays at 12 and does not
  // move to 16.
  EXPECT_EQ(t.info.cursor[0], 12u);
  EXPECT_EQ(capture.count(), 0u);
  EXPECT_EQ(subdivision_leaf_count(t.record), 0u);
  EXPECT_EQ(embedded_subdivision_tree_header(t.record), nullptr);

  // The count of 2 is the only change to an empty record, so it alone must bring the refusal. The
  // capture opened above is still active and picks up this report.
  loaded_tree u(none, [](auto&, auto& r) { r.leaf_count = 2; });
  embedded_subdivision_tree_unmash(u.record, u.info, 0, "test set");
  EXPECT_TRUE(capture.contains("names parts it does not carry"));
  EXPECT_EQ(subdivision_leaf_at(u.record, 0), nullptr);
}

}  // namespace
