/*
 * Checks the grid map's cell lookup, its rasterised polygon and wedge masks, and its list, sphere,
 * point and segment walks, along with the lego table, the traversal slots and the region lookups.
 * Two fixtures supply the maps: one packs header, cell table and lego lists into a byte buffer,
 * the other builds its cells at run time from a small stack and files recognisable keys in them.
 * Visitors record what a walk hands them and reply from a script, so a test can compare visiting
 * order as well as the result. Lego walks depend on shared table state, which is set before a walk
 * and released after it.
 */
#include "physics/collision/entities/proximity/proximity_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_walk.h"

namespace {

// A map of N x N cells over [0, 10 N] in x and z, each cell a lego list
// whose ids the test gives.
struct lego_grid {
  // The header takes bytes 0 to 95, then come n * n table entries of 4 bytes, then the lists.
  // Everything sits in one buffer because the map finds its cells by offsets from its own start.
  alignas(16) std::vector<uint8_t> bytes;
  proximity_map* map() { return reinterpret_cast<proximity_map*>(bytes.data()); }

  // Cells are given row by row, and a shorter vector leaves the remaining cells empty. The first
  // loop only makes room: all growth has to be over before map() is used, since a resize may move
  // the bytes.
  lego_grid(uint32_t n, const std::vector<std::vector<uint32_t>>& cells) : bytes(96 + 4 * n * n, 0) {
    for (const auto& ids : cells) {
      if (ids.empty()) continue;
      bytes.resize(bytes.size() + 4 + 4 * ids.size(), 0);
    }
    proximity_map_setup(map(), 0, n, vector3d(0, 0, 0), vector3d(10.0f * n, 50, 10.0f * n));
    // The set-up call does not write this offset, so the map cannot find its table without this
    // line.
    map()->cells_offset = 96;
    uint32_t at = 96 + 4 * n * n;
    for (uint32_t c = 0; c < cells.size(); ++c) {
      if (cells[c].empty()) continue;
      // Only filled cells get an offset; the others keep 0, which reads as empty. With n = 4 the
      // first list lands at 96 + 64 = 160, and one of two ids pushes the next to 172.
      std::memcpy(&bytes[96 + 4 * c], &at, 4);
      bytes[at] = lego_list_kind;
      // The count is a single byte, so a cell can list at most 255 ids. The ids start 4 bytes into
      // the list.
      bytes[at + 1] = static_cast<uint8_t>(cells[c].size());
      std::memcpy(&bytes[at + 4], cells[c].data(), 4 * cells[c].size());
      at += 4 + 4 * static_cast<uint32_t>(cells[c].size());
    }
  }
};

// Answering stop on every item is deliberate: the polygon tests expect several items after the
// first, so they fail if that walk starts to obey answers.
struct recording_visitor : subdivision_visitor {
  std::vector<void*> seen;
  uint32_t visit(void* item) override {
    seen.push_back(item);
    return visit_stop;  // the polygon walk reads no answers
  }
};

// The results of the adds are not looked at, so keep to fourteen points: a fifteenth is refused
// and would go missing unnoticed.
ground_polygon polygon(std::initializer_list<std::pair<float, float>> points) {
  ground_polygon p{};
  for (auto [x, z] : points) ground_polygon_add(p, x, z);
  convex_polygon_finalize(p);
  return p;
}

TEST(ProximityMap, CellsClampAtTheEdges) {
  lego_grid g(4, {});
  struct row {
    float at;
    // Cells are 10 wide and the limit is 40 - 5 = 35, so 39.9 is clamped to 35 and 35 * 4 / 40 =
    // 3.5 truncates to 3. The value 10 gives exactly 1, which puts a shared edge in the higher
    // cell.
    uint32_t cell;
  } rows[] = {{-5, 0}, {0, 0}, {9.99f, 0}, {10, 1}, {39.9f, 3}, {40, 3}, {1e30f, 3}, {NAN, 0}, {-INFINITY, 0}};
  for (const row& r : rows) EXPECT_EQ(proximity_map_cell(g.map(), 0, r.at), r.cell) << r.at;
  EXPECT_EQ(g.map()->shift, 2u);
  EXPECT_FLOAT_EQ(g.map()->limit[0], 35.0f);
}

// The mask is bounded from two sides: a cell whose centre is inside must be marked, and a marked
// cell must overlap the polygon. A cell that overlaps without its centre being inside may go
// either way.
TEST(ProximityMap, PolygonMarksEveryCellUnderItAndNoneOffIt) {
  lego_grid g(8, {});
  grid_cell_mask m;
  const ground_polygon tri = polygon({{15, 15}, {65, 15}, {15, 62}});
  proximity_map_polygon_cells(g.map(), tri, m);
  auto inside = [&](float x, float z) {
    // Left of every counter-clockwise edge.
    for (uint32_t i = 0; i < tri.count; ++i) {
      const float* a = tri.points[i];
      const float* b = tri.points[(i + 1) % tri.count];
      // The cross product of the edge and the vector to the point; zero passes, so points on an
      // edge count as inside. For the edge (15,15) to (65,15) and the point (25,25) it is 50 * 10
      // - 0 * 10 = 500.
      if ((b[0] - a[0]) * (z - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) return false;
    }
    return true;
  };
  uint32_t marked = 0;
  for (uint32_t z = 0; z < 8; ++z)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool is_marked = (m.rows[z] >> x) & 1u;
      marked += is_marked;
      if (inside(10.0f * x + 5, 10.0f * z + 5)) {
        EXPECT_TRUE(is_marked) << x << "," << z;
      }
      if (is_marked) {
        EXPECT_TRUE(polygon_overlaps_rect(tri, 10.0f * x, 10.0f * z, 10.0f * x + 10, 10.0f * z + 10)) << x << "," << z;
      }
    }
  // By rows, 6 + 4 + 3 + 2 + 1 = 16 cell centres lie in or on the triangle, so this also catches
  // an inside test that wrongly rejects points.
  EXPECT_GT(marked, 15u);
  // A single point marks one cell.
  proximity_map_polygon_cells(g.map(), polygon({{35, 45}}), m);
  // 35 / 10 truncates to column 3 and 45 / 10 to row 4; the other rows must have been cleared of
  // the triangle's bits.
  for (uint32_t z = 0; z < 8; ++z) EXPECT_EQ(m.rows[z], z == 4 ? 1u << 3 : 0u);
}

TEST(ProximityMap, PolygonWalkHandsEachLegoOnceAndAgainAfterTheNextSet) {
  // Lego 1 lies in two cells the polygon covers; lego 3 only in a cell it
  // does not.
  lego_grid g(4, {{0, 1}, {1, 2}, {}, {3}});
  alignas(16) uint8_t legos[4 * lego_small_bytes] = {};
  recording_visitor v;
  // Spans x 1 to 19 and z 1 to 9, which is cells 0 and 1 of row 0. Their lists name lego 1 twice,
  // yet three records are expected rather than four.
  const ground_polygon p = polygon({{1, 1}, {19, 1}, {19, 9}, {1, 9}});
  lego_table_set(4, 4, legos);
  proximity_map_visit_polygon(g.map(), p, v);
  lego_table_release();
  ASSERT_EQ(v.seen.size(), 3u);
  EXPECT_EQ(v.seen[0], legos + 0 * lego_small_bytes);
  EXPECT_EQ(v.seen[1], legos + 1 * lego_small_bytes);
  EXPECT_EQ(v.seen[2], legos + 2 * lego_small_bytes);
  // Setting the table again starts with fresh marks, so the same three legos are reported a second
  // time. This walk enters through the node's kind instead of the map's own function.
  lego_table_set(4, 4, legos);
  subdivision_visit_polygon(g.map(), p, v);
  lego_table_release();
  EXPECT_EQ(v.seen.size(), 6u);
  // A polygon without points visits nothing, and does so here with no lego table set.
  ground_polygon none{};
  subdivision_visit_polygon(g.map(), none, v);
  EXPECT_EQ(v.seen.size(), 6u);
}

// The second argument is the number of small records, which lie in front of the large ones. The
// returned values fit count / 64 + 1: 4 legos give 1 and 64 give 2.
TEST(ProximityMap, LegoTableAddressesSmallThenLargeRecords) {
  alignas(16) uint8_t legos[2 * lego_small_bytes + 2 * lego_large_bytes] = {};
  EXPECT_EQ(lego_table_set(4, 2, legos), 1u);
  EXPECT_EQ(lego_table_set(64, 2, legos), 2u);
  EXPECT_EQ(lego_table_record(1), legos + 32);
  // Id 3 is the second large record: two small ones of 32 bytes, then one large one of 144.
  EXPECT_EQ(lego_table_record(3), legos + 64 + 144);
  // Goes back to four legos; under the preceding count of 64, id 4 would still be in range.
  lego_table_set(4, 2, legos);
  EXPECT_EQ(lego_table_record(4), nullptr);
  // An id beyond the table is never handed on.
  lego_grid g(4, {{7, 3}});
  recording_visitor v;
  proximity_map_visit_polygon(g.map(), polygon({{5, 5}}), v);
  lego_table_release();
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_EQ(v.seen[0], legos + 64 + 144);
}

TEST(ProximityMap, WedgeMarksTheSectorAndNothingBehindTheApex) {
  lego_grid g(8, {});
  ground_wedge w;
  wedge_build(w, vector3d(40, 0, 5), vector3d(0, 0, 1), 1.5707964f);
  grid_cell_mask m;
  // The apex is at z 5 and the reach is 30, so the wedge ends at z 35, inside row 3. Row 5 starts
  // at z 50 and must stay empty; row 4 is not checked.
  proximity_map_wedge_cells(g.map(), w, 30, m);
  // The apex cell, the column ahead of it, and the far corners.
  EXPECT_TRUE(m.rows[0] & (1u << 4));
  EXPECT_TRUE(m.rows[3] & (1u << 4));
  EXPECT_TRUE(m.rows[2] & (1u << 2));
  EXPECT_TRUE(m.rows[2] & (1u << 6));
  // Nothing far to the sides or beyond the reach.
  EXPECT_FALSE(m.rows[0] & (1u << 0));
  EXPECT_FALSE(m.rows[0] & (1u << 7));
  EXPECT_EQ(m.rows[5], 0u);
}

TEST(SubdivisionNode, ListsAnswerAsTheirKindsDo) {
  struct scripted : subdivision_visitor {
    std::vector<uint32_t> answers;
    std::vector<void*> seen;
    uint32_t visit(void* item) override {
      seen.push_back(item);
      // The n-th visit gets the n-th answer, and go on once the script is used up. The index is
      // the size of seen, so each run needs a new visitor.
      return seen.size() <= answers.size() ? answers[seen.size() - 1] : visit_go_on;
    }
  };
  // A static leaf list of three children at offsets 16, 24, 32.
  alignas(16) uint8_t list[40] = {2, 3};
  // Offsets count from the start of the list itself, which is why the first child is expected at
  // list + 16.
  const uint32_t offsets[3] = {16, 24, 32};
  std::memcpy(list + 4, offsets, sizeof offsets);
  list[16] = list[24] = list[32] = 5;
  // Found is remembered while the remaining children are still visited, so it gives three visits.
  // Stop ends the walk at once and is passed up, whereas stopping the list also ends early but
  // reports go on to the caller.
  struct row {
    std::vector<uint32_t> answers;
    size_t visits;
    uint32_t result;
  } rows[] = {
      {{0, 0, 0}, 3, visit_go_on},
      {{0, visit_stop_list}, 2, visit_go_on},  // stops this list only
      {{visit_found}, 3, visit_found},
      {{0, visit_stop}, 2, visit_stop},
  };
  for (const row& r : rows) {
    scripted v;
    v.answers = r.answers;
    EXPECT_EQ(subdivision_node_visit_all(list, v), r.result);
    ASSERT_EQ(v.seen.size(), r.visits);
    EXPECT_EQ(v.seen[0], list + 16);
    scripted m;
    m.answers = r.answers;
    EXPECT_EQ(subdivision_methods_of(list).visit_all(list, m, 0), r.result) << "through the kind's methods";
    EXPECT_EQ(m.seen, v.seen);
  }
  // A dynamic list: its entries' keys in order.
  struct entry {
    void* key;
    entry* next;
  };
  int keys[2];
  entry second{&keys[1], nullptr}, first{&keys[0], &second};
  // The kind comes first and the head pointer follows at offset 4, so these eight bytes leave room
  // for a 4-byte pointer.
  alignas(8) uint8_t dynamic[8] = {3};
  entry* head = &first;
  std::memcpy(dynamic + 4, &head, sizeof head);
  scripted v;
  // Found on the first entry must not keep the second from being visited, as with the static list.
  v.answers = {visit_found};
  EXPECT_EQ(subdivision_node_visit_all(dynamic, v), visit_found);
  EXPECT_EQ(v.seen, (std::vector<void*>{&keys[0], &keys[1]}));
  // Kinds no node has stop the walk.
  alignas(16) uint8_t undefined[16] = {13};
  // The visitor's script is used up and it would answer go on, so the stop can only come from the
  // walk itself.
  EXPECT_EQ(subdivision_node_visit_all(undefined, v), visit_stop);
}

TEST(TraversalSlots, ExclusiveWalksTakeTheirOwnSlotAndStampsSkipZero) {
  const uint32_t a = subdivision_visit_begin(false);
  const uint32_t b = subdivision_visit_begin(true);
  EXPECT_NE(a, b);  // the least-used slot
  EXPECT_EQ(subdivision_slot_users(b), 1u);
  const uint32_t c = subdivision_visit_begin(false);
  EXPECT_NE(c, b);  // never a slot an exclusive walk holds
  alignas(16) uint8_t leaf[48] = {4};
  // The first call writes the slot's current stamp into the leaf; the second finds it there and
  // answers false. Stamps are kept per slot, so walks in different slots do not disturb each
  // other.
  EXPECT_TRUE(leaf_node_first_visit(leaf, b));
  EXPECT_FALSE(leaf_node_first_visit(leaf, b));
  EXPECT_EQ(*leaf_node_stamp(leaf, b), subdivision_slot_stamp(b));
  // Each end passes the same exclusive flag as its begin.
  subdivision_visit_end(c, false);
  subdivision_visit_end(b, true);
  subdivision_visit_end(a, false);
  EXPECT_EQ(subdivision_slot_users(b), 0u);
  // The next walk in a slot sees the leaf afresh.
  const uint32_t first = subdivision_visit_begin(true);
  EXPECT_EQ(first, 0u);  // every slot idle: the lowest
  EXPECT_TRUE(leaf_node_first_visit(leaf, first));
  EXPECT_FALSE(leaf_node_first_visit(leaf, first));
  subdivision_visit_end(first, true);
  const uint32_t second = subdivision_visit_begin(true);
  ASSERT_EQ(second, first);
  // Same slot and same leaf, and nothing cleared the leaf in between: the slot's new stamp alone
  // makes it count as unvisited.
  EXPECT_TRUE(leaf_node_first_visit(leaf, second));
  subdivision_visit_end(second, true);
  // Stamps run 1 to 65535.
  for (int i = 0; i < 70000; ++i) {
    const uint32_t s = subdivision_visit_begin(false);
    ASSERT_NE(subdivision_slot_stamp(s), 0u);
    subdivision_visit_end(s, false);
  }
}

}  // namespace

namespace {

// A run-time map of N x N cells over [0, 10 N] whose cells hold the keys a
// test files there by hand, and a visitor that records the keys and answers
// as told.
struct keyed_map {
  // Its pointers lead into this object's own memory array, so a copied fixture would still refer
  // to the original.
  dynamic_proximity_map_stack stack;
  // Holds the map and its cells. This size is what makes the 32 x 32 build fail in a later test.
  alignas(16) uint8_t memory[8192];
  dynamic_proximity_map* map;
  // 256 entries serve maps up to 16 x 16. The lists point straight into this vector, so it must
  // not be resized after fill().
  std::vector<dynamic_list_entry> entries;
  // False when the build was refused; check it before calling fill(), which uses the cell lists
  // without a null test.
  bool built;

  explicit keyed_map(uint32_t n) : entries(256) {
    // The stack has to be set up before the map is allocated from it, and the map initialised
    // before its cells are built.
    stack.base = stack.top = memory;
    map = static_cast<dynamic_proximity_map*>(stack.allocate(sizeof(dynamic_proximity_map)));
    proximity_map_init(map);
    built = proximity_map_build_cells(map, &stack, nullptr, n, vector3d(0, 0, 0), vector3d(10.0f * n, 10, 10.0f * n),
                                      dynamic_list_kind);
  }
  // The key of cell (ix, iz) is 1000 iz + ix + 1.
  void fill() {
    const uint32_t n = static_cast<uint32_t>(map->node.n);
    for (uint32_t iz = 0; iz < n; ++iz)
      for (uint32_t ix = 0; ix < n; ++ix) {
        auto* list = static_cast<dynamic_list_node*>(const_cast<void*>(proximity_map_cell_node(&map->node, ix, iz)));
        dynamic_list_entry& e = entries[iz * n + ix];
        e.key = key(ix, iz);
        e.next = nullptr;
        list->head = &e;
      }
  }
  // A number dressed as a pointer, to be compared and never dereferenced; cell (1, 2) gives 2002.
  // The + 1 keeps cell (0, 0) from being null, which a visitor uses for no stop at all.
  static void* key(uint32_t ix, uint32_t iz) { return reinterpret_cast<void*>(uintptr_t{1000} * iz + ix + 1); }
};

struct answering_visitor : subdivision_visitor {
  std::vector<void*> seen;
  // Null matches none of the keys, so by default every visit answers go on.
  void* stop_at = nullptr;
  uint32_t answer = visit_stop;
  uint32_t visit(void* item) override {
    seen.push_back(item);
    return item == stop_at ? answer : visit_go_on;
  }
};

using K = keyed_map;

TEST(ProximityMapWalks, PointSphereAndSegmentVisitTheirCellsInOrder) {
  keyed_map m(4);
  ASSERT_TRUE(m.built);
  m.fill();
  const proximity_map* map = &m.map->node;
  // Points use only a, spheres a and radius, segments a and b.
  struct row {
    const char* what;
    int kind;  // 0 point, 1 sphere, 2 segment
    vector3d a, b;
    float radius;
    std::vector<void*> cells;
  };
  // The column and row segments run downwards, yet their cells are expected in ascending order;
  // only the slanted walk follows the direction from p0. On the diagonal z reaches 10 at x = 21.5,
  // so the walk changes row inside column 2. The sphere of radius 0 spans x 19.99 to 20.01 and so
  // touches columns 1 and 2.
  const row rows[] = {
      {"point", 0, {15, 0, 25}, {}, 0, {K::key(1, 2)}},
      {"left of the map", 0, {-5, 0, 25}, {}, 0, {K::key(0, 2)}},
      {"beyond max x", 0, {45, 0, 25}, {}, 0, {K::key(3, 2)}},
      {"sphere of radius 0 reads 0.01 round it", 1, {20, 0, 15}, {}, 0, {K::key(1, 1), K::key(2, 1)}},
      {"sphere, x outer and z inner", 1, {20, 0, 20}, {}, 3, {K::key(1, 1), K::key(1, 2), K::key(2, 1), K::key(2, 2)}},
      {"column", 2, {15, 0, 35}, {15, 0, 5}, 0, {K::key(1, 0), K::key(1, 1), K::key(1, 2), K::key(1, 3)}},
      {"row", 2, {35, 0, 5}, {5, 0, 5}, 0, {K::key(0, 0), K::key(1, 0), K::key(2, 0), K::key(3, 0)}},
      {"diagonal from p0's cell", 2, {5, 0, 2}, {38, 0, 18}, 0,
       {K::key(0, 0), K::key(1, 0), K::key(2, 0), K::key(2, 1), K::key(3, 1)}},
      {"backwards", 2, {38, 0, 18}, {5, 0, 2}, 0,
       {K::key(3, 1), K::key(2, 1), K::key(2, 0), K::key(1, 0), K::key(0, 0)}},
  };
  for (const row& r : rows) {
    answering_visitor v;
    v.stop_at = nullptr;
    uint32_t answer = r.kind == 0   ? proximity_map_visit_point(map, r.a, v)
                      : r.kind == 1 ? proximity_map_visit_sphere(map, r.a, r.radius, v)
                                    : proximity_map_visit_segment(map, r.a, r.b, v);
    EXPECT_EQ(answer, visit_go_on) << r.what;
    EXPECT_EQ(v.seen, r.cells) << r.what;
    // The same through the node's kind.
    answering_visitor w;
    answer = r.kind == 0   ? subdivision_node_visit_point(map, r.a, w)
             : r.kind == 1 ? subdivision_node_visit_sphere(map, r.a, r.radius, w)
                           : subdivision_node_visit_segment(map, r.a, r.b, w);
    EXPECT_EQ(w.seen, r.cells) << r.what;
    // And through the kind's methods object.
    answering_visitor x;
    void* node = const_cast<proximity_map*>(map);
    subdivision_methods& methods = subdivision_methods_of(node);
    answer = r.kind == 0   ? methods.visit_point(node, r.a, x)
             : r.kind == 1 ? methods.visit_sphere(node, r.a, r.radius, x)
                           : methods.visit_segment(node, r.a, r.b, x);
    EXPECT_EQ(x.seen, r.cells) << r.what;
  }
  // The first cell whose list answers non-zero ends the walk with that answer.
  for (uint32_t answer : {visit_found, visit_stop}) {
    answering_visitor v;
    v.stop_at = K::key(1, 1);
    v.answer = answer;
    // The segment starts at z 35, but the column is walked upwards: cell (1, 0) first, then (1,
    // 1), which answers. The sphere below begins with (1, 1) and so stops after one visit.
    EXPECT_EQ(proximity_map_visit_segment(map, vector3d(15, 0, 35), vector3d(15, 0, 5), v), answer);
    EXPECT_EQ(v.seen.size(), 2u);
    answering_visitor s;
    s.stop_at = K::key(1, 1);
    s.answer = answer;
    EXPECT_EQ(proximity_map_visit_sphere(map, vector3d(20, 0, 20), 3, s), answer);
    EXPECT_EQ(s.seen.size(), 1u);
  }
}

TEST(ProximityMapWalks, BuildingCellsNeedsAPowerOfTwoUpToThirtyTwoAndRoom) {
  // 0 and 3 are not powers of two; 64 is one, but exceeds the 32 columns a mask row can hold.
  for (uint32_t n : {0u, 3u, 64u}) {
    keyed_map m(4);
    EXPECT_FALSE(proximity_map_build_cells(m.map, &m.stack, nullptr, n, vector3d(0, 0, 0), vector3d(1, 1, 1),
                                           dynamic_list_kind))
        << n;
    // The constructor has already run a 4 x 4 build on this map, so a refused rebuild has to leave
    // it marked as not ready.
    EXPECT_EQ(m.map->node.ready, 0u);
  }
  keyed_map m(32);  // 4 KB of table and 8 KB of cells do not fit an 8 KB stack
  EXPECT_FALSE(m.built);
  EXPECT_EQ(m.map->node.ready, 0u);
}

TEST(ProximityMapWalks, NotANumberQueriesReadTheFirstCell) {
  keyed_map m(4);
  ASSERT_TRUE(m.built);
  m.fill();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  answering_visitor v;
  proximity_map_visit_point(&m.map->node, vector3d(nan, 0, nan), v);
  EXPECT_EQ(v.seen, std::vector<void*>{K::key(0, 0)});
  answering_visitor s;
  // The centre alone would read cell (3, 3). The radius turns both ends of the range into NaN, and
  // each end then falls to cell 0.
  proximity_map_visit_sphere(&m.map->node, vector3d(35, 0, 35), nan, s);
  EXPECT_EQ(s.seen, std::vector<void*>{K::key(0, 0)});
}

TEST(ProximityMapWalks, ALegoCountBeyondTheArenaIsRefused) {
  alignas(16) uint8_t legos[2 * lego_small_bytes] = {};
  // Has to exist before the refused call below, whose message it collects.
  debug_capture capture;
  // 0x10000 bytes of marks hold 524287 legos.
  EXPECT_EQ(lego_table_set(524287, 2, legos), 8192u);
  EXPECT_EQ(lego_table_record(1), legos + 32);
  EXPECT_EQ(lego_table_set(524288, 2, legos), 0u);
  EXPECT_TRUE(capture.contains("lego table: 524288 legos"));
  // The refusal also drops the table set just before: id 0 has no record any more, and the walk
  // below hands out nothing.
  EXPECT_EQ(lego_table_record(0), nullptr);
  lego_grid g(4, {{0, 1}});
  recording_visitor v;
  proximity_map_visit_polygon(g.map(), polygon({{5, 5}}), v);
  EXPECT_TRUE(v.seen.empty());
  lego_table_release();
}

// The region map against a double-precision brute force: the regions a point
// lookup collects are those whose bounds hold the point, and a sphere walk
// those whose bounds grown by the radius hold the centre.
TEST(RegionMapOracle, PointAndSphereLookupsFindExactlyTheRegionsTheBoundsHold) {
  std::mt19937 gen(29);
  auto uniform = [&gen](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  struct box {
    float lo[3], hi[3];
  };
  std::vector<box> boxes;
  std::vector<region_bounds_record> items;
  // Only the addresses matter, as identities for the regions; the values are not read here.
  static int regions[60];
  for (int i = 0; i < 60; ++i) {
    box b;
    for (int k = 0; k < 3; ++k) {
      const double c = uniform(0, 1000), h = uniform(5, 60);
      // Rounded to float before use, so the map and the brute force start from identical bounds.
      b.lo[k] = float(c - h);
      b.hi[k] = float(c + h);
    }
    boxes.push_back(b);
    items.push_back({&regions[i], vector3d(b.lo[0], b.lo[1], b.lo[2]), vector3d(b.hi[0], b.hi[1], b.hi[2])});
  }
  alignas(16) static uint8_t memory[32768];
  region_list_block block{sizeof memory, 8, memory, memory};
  region_grid* map = region_grid_build(&block, items.data(), static_cast<uint32_t>(items.size()), 16);
  ASSERT_NE(map, nullptr);
  // Bounds are inclusive, and the radius grows each axis separately: the grown shape is a larger
  // box, without rounded corners.
  auto holds = [&](const box& b, double x, double y, double z, double r) {
    return double(b.hi[0]) + r >= x && x >= double(b.lo[0]) - r && double(b.hi[1]) + r >= y &&
           y >= double(b.lo[1]) - r && double(b.hi[2]) + r >= z && z >= double(b.lo[2]) - r;
  };
  int compared = 0;
  for (int q = 0; q < 2000; ++q) {
    // The range reaches 50 beyond the span of the box centres, so some queries fall near or past
    // the edge of the map.
    const float x = float(uniform(-50, 1050)), y = float(uniform(-50, 1050)), z = float(uniform(-50, 1050));
    // Even queries have radius exactly 0 and take the point lookup; odd ones take the sphere walk.
    const float r = q % 2 == 0 ? 0.0f : float(uniform(0, 80));
    std::set<void*> expected;
    for (int i = 0; i < 60; ++i)
      if (holds(boxes[i], x, y, z, r)) expected.insert(&regions[i]);
    if (expected.size() > 10) continue;  // past the simple visitor's room
    simple_region_visitor v(vector3d(x, y, z), true);
    // Acquire and release bracket the walk, one pair for each visitor.
    region_visitor_stack_acquire(&v);
    if (r == 0.0f)
      region_grid_visit_point(map, vector3d(x, y, z), &v);
    else
      subdivision_node_visit_sphere(map, vector3d(x, y, z), r, v);
    region_visitor_stack_release(&v);
    EXPECT_EQ(std::set<void*>(v.regions, v.regions + v.count), expected) << "query " << q;
    // The set above hides duplicates; comparing the raw count catches a region recorded twice.
    EXPECT_EQ(static_cast<size_t>(v.count), expected.size()) << "each region once";
    ++compared;
  }
  // Keeps the skip above from quietly emptying the test: over 1900 of the 2000 queries must really
  // have been compared.
  EXPECT_GT(compared, 1900);
}

}  // namespace

namespace {

// A lego map of 8 x 8 cells of 10 whose every cell lists lego 0, so that a
// walk's marked cells read back from the mask.
TEST(ProximityMapWalks, WedgesOfPiOrMoreAndDamagedPolygonsStayInBounds) {
  lego_grid g(8, std::vector<std::vector<uint32_t>>(64, std::vector<uint32_t>{0}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct row {
    float angle;
    float kept;
  };
  // Openings that are too wide are cut to the maximum, NaN and negative ones become 0, and an
  // ordinary one is kept as given.
  const row rows[] = {{3.2f, ground_wedge_max_angle}, {10.0f, ground_wedge_max_angle}, {nan, 0.0f}, {-1.0f, 0.0f},
                      {1.0f, 1.0f}};
  for (const row& r : rows) {
    ground_wedge w;
    view_wedge_build(w, vector3d(40, 0, 40), vector3d(0, 0, 1), r.angle);
    EXPECT_EQ(w.angle, r.kept) << r.angle;
    grid_cell_mask m;
    proximity_map_wedge_cells(g.map(), w, 20.0f, m);
    // Never a row behind the apex's, whatever the opening.
    for (int iz = 0; iz < 3; ++iz) EXPECT_EQ(m.rows[iz], 0u) << r.angle << " row " << iz;
    // The apex at z 40 falls in row 4, which must be marked even when the opening is 0.
    EXPECT_NE(m.rows[4], 0u) << r.angle;
  }
  // A polygon whose count was damaged walks its fourteen points, no more.
  ground_polygon p{};
  // Integer division makes z run from 5 to 8 in pairs while x alternates between 5 and 15, so the
  // points stay in cells 0 and 1 of row 0: mask 0x3.
  for (int i = 0; i < 14; ++i) ground_polygon_add(p, 5.0f + (i % 2) * 10, 5.0f + (i / 2) * 0.5f);
  EXPECT_FALSE(ground_polygon_add(p, 70, 70));
  // Written directly, since adding points cannot take the count past fourteen.
  p.count = 1000;
  grid_cell_mask m;
  proximity_map_polygon_cells(g.map(), p, m);
  EXPECT_EQ(m.rows[0], 0x3u);
  for (int iz = 1; iz < 8; ++iz) EXPECT_EQ(m.rows[iz], 0u);
}

}  // namespace

namespace {

TEST(ProximityMapWalks, HighestBitOfASixtyFourBitValue) {
  const struct {
    // Any bit in the high word outranks the low one: 5 with high 1 gives 32, and high 0x10 has bit
    // 4 set, giving 32 + 4 = 36.
    uint32_t low, high, index;
  } rows[] = {{0, 0, 0}, {1, 0, 0}, {0x80000000u, 0, 31}, {5, 1, 32}, {0, 0x80000000u, 63}, {0xFFFF, 0x10, 36}};
  for (const auto& r : rows) EXPECT_EQ(bit_index_highest(r.low, r.high), r.index) << r.low << " " << r.high;
}

}  // namespace
