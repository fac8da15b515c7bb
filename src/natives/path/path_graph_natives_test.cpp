/*
 * Checks the path graph natives against a small graph of three nodes with known distances, and
 * again with no graph at all. SetUp builds the graph, names it, registers it and swaps in a
 * service that hands out the registry. The tests then call natives by script name with raw
 * argument words and compare the words returned.
 */
#include "natives/path/path_graph_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "core/base/service_table.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Lives at namespace scope because the lambda that hands it out captures nothing; SetUp and
// TearDown reset it, since it outlives each fixture.
path_graph_ref graphs;

// A graph "yard": a (0,0,0) - b (10,0,0) both ways, a - c (0,0,10) one way.
class PathGraphNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Nodes get indices in the order added: a is 0, b is 1, c is 2, and the expected answers below
    // rely on that.
    a = w.add_node(0, 0, 0);
    b = w.add_node(10, 0, 0);
    c = w.add_node(0, 0, 10);
    w.connect(a, b, 0xFF);
    w.add_edge(a, c, 0xFF);
    g = std::make_unique<loaded_graph>(w);
    ASSERT_NE(g->graph, nullptr);
    resource_key::from_file_name(g->graph->identity.key, "yard", path_graph_resource_type);
    graphs = path_graph_ref{};
    graphs.add(g->graph);
    // Starts from a copy of the services in force, so the others stay as the base fixture left
    // them.
    ai_world_services s = ai_world();
    s.world_path_graphs = []() -> path_graph_ref* { return &graphs; };
    world = std::make_unique<scoped_install<ai_world_services>>(ai_world, s);
  }
  // Undone in reverse: the service goes first, then the registry, then the graph the registry
  // refers to, and the world beneath them last.
  void TearDown() override {
    world.reset();
    graphs = path_graph_ref{};
    g.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(path_graph_natives(), name, std::span<const uint32_t>(args));
  }
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }

  path_graph_writer w;
  int16_t a = 0, b = 0, c = 0;
  std::unique_ptr<loaded_graph> g;
  std::unique_ptr<scoped_install<ai_world_services>> world;
};

TEST_F(PathGraphNatives, NodesEdgesAndNearestPoints) {
  const uint32_t yard = text_word("yard"), cellar = text_word("cellar");
  EXPECT_EQ(num("slf__get_path_graph_num_nodes__str__t", {yard}), 3.0f);
  EXPECT_EQ(num("slf__get_path_graph_num_nodes__str__t", {cellar}), 0.0f);

  const char* closest = "slf__get_path_graph_closest_node__str__vector3d__num__t";
  // From (9,0,1) the squared distance is 2 to b and 82 to a, so index 1 wins; from (1,0,8) it is 5
  // to c and 65 to a, giving 2.
  EXPECT_EQ(num(closest, {yard, num_word(9), num_word(0), num_word(1), num_word(0)}), 1.0f);
  EXPECT_EQ(num(closest, {yard, num_word(1), num_word(0), num_word(8), num_word(1)}), 2.0f) << "line of sight: all clear";
  EXPECT_EQ(num(closest, {cellar, num_word(1), num_word(0), num_word(8), num_word(0)}), -1.0f);

  EXPECT_EQ(call("slf__get_path_graph_node_pos__str__num__t", {yard, num_word(1.9f)}),
            (std::vector<uint32_t>{num_word(10), num_word(0), num_word(0)}));
  EXPECT_EQ(call("slf__get_path_graph_node_pos__str__num__t", {yard, num_word(3)}),
            (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(num("slf__get_path_graph_node_num_edges__str__num__t", {yard, num_word(0)}), 2.0f);
  EXPECT_EQ(num("slf__get_path_graph_node_num_edges__str__num__t", {yard, num_word(-1)}), 0.0f);

  // The point (4,0,3) lies 3 from edge a-b and 4 from edge a-c, so the answer is (4,0,0) on a-b.
  const std::vector<uint32_t> on_edge =
      call("slf__find_nearest_position_on_path_graph__str__vector3d__t", {yard, num_word(4), num_word(0), num_word(3)});
  ASSERT_EQ(on_edge.size(), 3u);
  EXPECT_NEAR(word_float(on_edge[0]), 4.0f, 1e-5f);
  EXPECT_NEAR(word_float(on_edge[2]), 0.0f, 1e-5f);
  EXPECT_EQ(call("slf__find_nearest_position_on_path_graph__str__vector3d__t", {cellar, num_word(4), num_word(0), num_word(3)}),
            (std::vector<uint32_t>{0, 0, 0}));
}

// The rows name no graph, so the fallbacks show: even a query point of 1 2 3 comes back as the
// zero vector.
const char* const rows = R"(
get_path_graph_num_nodes__str | str none | empty | num 0 | - | 1
get_path_graph_closest_node__str__vector3d__num | str none vec 0 0 0 num 1 | empty | num -1 | - | 1
get_path_graph_node_pos__str__num | str none num 0 | empty | vec 0 0 0 | - | 1
get_path_graph_node_num_edges__str__num | str none num 0 | empty | num 0 | - | 1
find_nearest_position_on_path_graph__str__vector3d | str none vec 1 2 3 | empty | vec 0 0 0 | - | 1
can_path_between_points__vector3d__vector3d | vec 0 0 0 vec 5 0 0 | empty | any1 | - | 1
get_best_surface_pos__vector3d__num__line_info__vector3d__num__num | vec 0 0 0 num 2 word 4660 vec 0 -1 0 num 1 num 0 | empty | num 0 | - | 1
)";

TEST(PathGraphNativeRows, WithoutAGraphEachNativeTakesItsArguments) { native_case_run_table(rows, path_graph_natives()); }

}  // namespace
