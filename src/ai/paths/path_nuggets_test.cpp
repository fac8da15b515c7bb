#include "ai/paths/path_nuggets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/queries/box_world_fixture_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "fixtures/roads/path_nugget_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"
#include "entity/handles/entity_handle.h"
#include "script/calls/script_calls.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

loco_nugget_desc loco(const char* cls, float x, float y, float z, uint8_t wants) {
  loco_nugget_desc d;
  d.class_name = cls;
  d.position[0] = x, d.position[1] = y, d.position[2] = z;
  d.wants_navigation = wants;
  return d;
}

// node 0: an AI-parameter nugget; node 1: a multi-mode nugget whose
// connections lead to nodes 2 (by a jump), 3 (no nugget) and 99 (beyond the
// graph, by a zip); node 2: an edge nugget with a loaded reference; node 3:
// a plain path nugget; node 4: a loco nugget whose reference byte is not
// the marker.
path_graph_writer nugget_graph() {
  path_graph_writer w;
  w.name = "nugget_route";
  for (int i = 0; i < 5; ++i) w.add_node(10.0f * static_cast<float>(i), 0.0f, 0.0f);
  w.connect(0, 1, 0xFF);

  ai_params_nugget_desc params;
  params.state_name = hash_of("patrol_wait");
  param_list_desc list;
  list.values.push_back(param_desc::of_float(hash_of("linger"), 2.5f));
  params.param_lists.push_back(list);
  params.script_name = "on_arrive";
  w.nodes[0].nugget_body = [params](mash_writer& m) { write_ai_params_nugget(m, params); };

  multi_mode_nugget_desc hub;
  hub.name = "hub";
  multi_mode_connection_desc to_two;
  to_two.target_index = 2;
  to_two.crossing = loco("jump_nugget", 4, 4, 4, 1);
  to_two.crossing->navigation_ref = nugget_navigation_ref_desc{0xBEEF, 7};
  multi_mode_connection_desc to_three;
  to_three.target_index = 3;
  multi_mode_connection_desc to_nowhere;
  to_nowhere.target_index = 99;
  to_nowhere.crossing = loco("zip_nugget", 8, 8, 8, 0);
  hub.connections = {to_two, to_three, to_nowhere};
  w.nodes[1].nugget_body = [hub](mash_writer& m) { write_multi_mode_nugget(m, hub); };

  loco_nugget_desc edge = loco("edge_nugget", 1, 2, 3, 0);
  edge.navigation_ref = nugget_navigation_ref_desc{0x1234, 5};
  w.nodes[2].nugget_body = [edge](mash_writer& m) { write_loco_nugget(m, edge); };
  w.nodes[3].nugget_body = [](mash_writer& m) { write_path_nugget(m); };
  loco_nugget_desc unmarked = loco("loco_nugget", 0, 0, 0, 1);
  unmarked.navigation_ref = nugget_navigation_ref_desc{0x55, 6};
  unmarked.presence_byte = 0x42;
  w.nodes[4].nugget_body = [unmarked](mash_writer& m) { write_loco_nugget(m, unmarked); };
  return w;
}

class PathNuggets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_param_mash_classes();
    bind_path_nugget_mash_classes();
    register_mash_classes();
  }
  template <class T>
  T* at(const loaded_graph& g, int node) {
    nugget* n = g.node(node)->attached;
    EXPECT_NE(n, nullptr);
    EXPECT_TRUE(n != nullptr && n->is_a(T::mash_class_hash)) << "node " << node;
    return static_cast<T*>(n);
  }
};

// A nugget is ready only once its post-load step has run: a loaded one
// (the table above) is, a newly made one is not until then.
TEST(PathNugget, ANewNuggetIsReadyOnlyAfterItsPostLoadStep) {
  path_nugget n;
  EXPECT_FALSE(n.is_in_place());
  n.post_unmash();
  EXPECT_TRUE(n.is_in_place());
  n.release_members();
  EXPECT_TRUE(n.is_in_place()) << "releasing keeps the flag";
}

// A layer that keeps what the request gave it.
class kept_request_layer : public loco_inode {
 public:
  resource_key get_machine_id() const override { return resource_key(hash_of("walk_graph"), 85); }
};

// A state whose success follow-up is a named node, and which notes the code
// it was asked for.
class follow_up_state : public enhanced_state {
 public:
  void resolve_exit(state_exit_record& out, float, uint32_t code) override {
    asked = code;
    out = state_exit_record{};
    out.kind = state_exit_record::kind_goto;
    out.target = hash_of("next_node");
    out.code = code;
  }
  uint32_t asked = 0;
};

// A node whose nugget is a plain path nugget is walked to as a node without
// one: at the speed and radius given, not strafing, a straight goto allowed
// as fallback, and the state's own success follow-up handed back.
class ChosenNode : public entity_test::world_fixture {};

TEST_F(ChosenNode, AChosenNodeSendsTheActorAndAnswersTheStatesSuccessFollowUp) {
  ai_test::ai_actor walker("patroller");
  walker.core->owner = &walker;
  kept_request_layer layer;
  walker.core->locomotion_layer = &layer;
  state_machine machine(walker.core, nullptr, resource_key());
  follow_up_state state;
  state.activate(&machine, nullptr, nullptr, 0);
  path_graph_node node{};
  node.position = vector3d(12.0f, 0.0f, 4.0f);

  path_nugget n;
  n.post_unmash();
  state_exit_record out;
  EXPECT_EQ(n.on_node_chosen(&out, &state, &node, 2.5f, 0.75f), &out);
  ASSERT_EQ(layer.goal_points.size(), 1u);
  EXPECT_EQ(layer.get_final_destination().x, 12.0f);
  EXPECT_EQ(layer.get_final_destination().z, 4.0f);
  EXPECT_FLOAT_EQ(layer.goto_speed, 2.5f);
  EXPECT_FLOAT_EQ(layer.get_goto_radius(), 0.75f);
  EXPECT_FALSE(layer.strafe);
  EXPECT_TRUE(layer.allow_nonpath_fallback);
  EXPECT_FALSE(layer.direct_goto);
  EXPECT_TRUE(layer.goto_requested);
  EXPECT_EQ(walker.core->locomotion_result, ai_no_exit_code);
  EXPECT_EQ(state.asked, static_cast<uint32_t>(EXIT_WITH_SUCCESS));
  EXPECT_EQ(out.kind, static_cast<uint32_t>(state_exit_record::kind_goto));
  EXPECT_EQ(out.target, hash_of("next_node"));

  // A state outside any machine has no actor to send; the follow-up is
  // still its own.
  follow_up_state loose;
  state_exit_record none;
  n.on_node_chosen(&none, &loose, &node, 1.0f, 1.0f);
  EXPECT_EQ(loose.asked, static_cast<uint32_t>(EXIT_WITH_SUCCESS));
  EXPECT_EQ(none.target, hash_of("next_node"));
  walker.core->locomotion_layer = nullptr;
}

TEST_F(PathNuggets, TheWriterLaysOutTheClassesFields) {
  using namespace path_nugget_schema;
  EXPECT_EQ(loco_size, sizeof(loco_nugget));
  EXPECT_EQ(loco_position, offsetof(loco_nugget, position));
  EXPECT_EQ(loco_wants_navigation, offsetof(loco_nugget, wants_navigation_));
  EXPECT_EQ(navigation_ref_size, sizeof(nugget_navigation_ref));
  EXPECT_EQ(params_size, sizeof(ai_params_nugget));
  EXPECT_EQ(params_state_name, offsetof(ai_params_nugget, state_name));
  EXPECT_EQ(multi_mode_size, sizeof(multi_mode_nugget));
  EXPECT_EQ(multi_mode_word, offsetof(multi_mode_nugget, word));
  EXPECT_EQ(connection_size, sizeof(multi_mode_nugget_connection));
  EXPECT_EQ(connection_target_index, offsetof(multi_mode_nugget_connection, target_index));

  // A jump nugget at (1, 2, 3) wanting navigation, with its reference: by
  // hand, the header, the 28-byte object at 16, the 8-byte reference right
  // behind it at 44, the data padded to 64 where the prefix stream begins
  // with its one marker byte.
  byte_writer b;
  b.u32(0), b.u32(16), b.u32(64), b.u32(0);
  b.u32(hash_of("jump_nugget")), b.u32(0);
  b.f32(1), b.f32(2), b.f32(3);
  b.u8(1), b.u8(0), b.u8(0), b.u8(0);
  b.u32(0);
  b.u32(0xBEEF), b.u32(7);
  b.zeros(12);  // to 64
  b.u8(0xAF);
  loco_nugget_desc d = loco("jump_nugget", 1, 2, 3, 1);
  d.navigation_ref = nugget_navigation_ref_desc{0xBEEF, 7};
  EXPECT_EQ(nugget_image(d), b.bytes);

  fixture_buffer image(b);
  auto* n = mash_fixup_resource<jump_nugget>(image.data(), image.size());
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->get_navigation_ref(), nullptr);
  EXPECT_EQ(n->get_navigation_ref()->element_id, 7u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(n->get_navigation_ref()), image.data() + 44);
  EXPECT_EQ(n->wants_navigation(), 1);
  n->release_members();  // a loaded reference is only dropped
  EXPECT_EQ(n->get_navigation_ref(), nullptr);
}

TEST_F(PathNuggets, EachNuggetLoadsInPlaceAsItsOwnClass) {
  loaded_graph g(nugget_graph());
  ASSERT_NE(g.graph, nullptr);
  struct row {
    int node;
    const char* name;
    const char* base;
  };
  const row rows[] = {{0, "ai_params_nugget", "path_nugget"},
                      {1, "multi_mode_nugget", "nugget"},
                      {2, "edge_nugget", "loco_nugget"},
                      {3, "path_nugget", "nugget"},
                      {4, "loco_nugget", "nugget"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    nugget* n = g.node(r.node)->attached;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->get_class_hash(), hash_of(r.name));
    EXPECT_TRUE(n->derives_from(hash_of(r.base)));
    EXPECT_TRUE(n->derives_from(hash_of("mash_virtual_base")));
    EXPECT_FALSE(n->derives_from(hash_of("multi_mode_nugget_connection")));
    EXPECT_TRUE(n->is_in_place());
    EXPECT_TRUE(n->first_check(nullptr, nullptr, nullptr));
    EXPECT_TRUE(n->second_check(n, nullptr, n));
  }
  EXPECT_EQ(at<loco_nugget>(g, 2)->get_size(), 28u);
  EXPECT_EQ(at<multi_mode_nugget>(g, 1)->get_size(), 44u);
}

TEST_F(PathNuggets, StoredFieldsAreReadWhereTheyLie) {
  loaded_graph g(nugget_graph());
  ASSERT_NE(g.graph, nullptr);
  auto* params = at<ai_params_nugget>(g, 0);
  EXPECT_EQ(params->state_name, hash_of("patrol_wait"));
  ASSERT_EQ(params->param_lists.count, 1u);
  EXPECT_EQ(params->param_lists.data[0]->get_float(hash_of("linger"), 0.0f, nullptr), 2.5f);
  EXPECT_STREQ(params->script_name.c_str(), "on_arrive");

  auto* edge = at<edge_nugget>(g, 2);
  // The graph tells a node's nugget where it stands: a loco nugget on a
  // node takes the node's position over the stored one.
  vector3d p;
  edge->get_position(&p);
  EXPECT_EQ(p.x, 20.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(edge->wants_navigation(), 0);
  ASSERT_NE(edge->get_navigation_ref(), nullptr);
  EXPECT_EQ(edge->get_navigation_ref()->region_name, 0x1234u);
  EXPECT_EQ(edge->get_navigation_ref()->element_id, 5u);
  // Only 0xAF announces a reference.
  EXPECT_EQ(at<loco_nugget>(g, 4)->get_navigation_ref(), nullptr);

  auto* hub = at<multi_mode_nugget>(g, 1);
  EXPECT_STREQ(hub->node_name(), "hub");
  EXPECT_EQ(hub->link_count(), 3u);
}

TEST_F(PathNuggets, ConnectionsFindTheirNodesAndCarryTheirCrossing) {
  loaded_graph g(nugget_graph());
  ASSERT_NE(g.graph, nullptr);
  auto* hub = at<multi_mode_nugget>(g, 1);
  EXPECT_EQ(hub->link_target(0), g.node(2));
  EXPECT_EQ(hub->link_target(1), g.node(3));
  EXPECT_EQ(hub->link_target(2), nullptr);  // index 99: no such node
  EXPECT_EQ(hub->link_target(3), nullptr);

  loco_nugget* jump = hub->find_connection_nugget(g.node(2));
  ASSERT_NE(jump, nullptr);
  EXPECT_TRUE(jump->is_a(hash_of("jump_nugget")));
  EXPECT_EQ(hub->find_connection_nugget(g.node(3)), nullptr);  // a connection without a nugget
  EXPECT_EQ(hub->find_connection_nugget(g.node(0)), nullptr);
  EXPECT_EQ(hub->find_connection_nugget(nullptr), nullptr);

  // Loading bound the connections: without a surface below the node, the
  // crossing lands on the zero point; outside any region its loaded
  // reference stays as it was.
  vector3d p;
  jump->get_position(&p);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  ASSERT_NE(jump->get_navigation_ref(), nullptr);
  EXPECT_EQ(jump->get_navigation_ref()->region_name, 0xBEEFu);
  // The connection that leads nowhere placed nothing.
  hub->connections.data[2]->crossing->get_position(&p);
  EXPECT_EQ(p.x, 8.0f);
}

// Nuggets over a static world the surface probe can hit.
class PathNuggetsOverStatic : public static_world_test::box_world_fixture {
 protected:
  PathNuggetsOverStatic() : box_world_fixture(60.0f) {}
  static void SetUpTestSuite() {
    bind_param_mash_classes();
    bind_path_nugget_mash_classes();
    register_mash_classes();
  }
};

TEST_F(PathNuggetsOverStatic, AConnectionsCrossingLandsOnTheSurfaceBelowItsNodeWithinReach) {
  // Node 2 stands at (20, 0, 0); its crossing lands on the best point seen
  // straight down from it (with no surface, on the zero point: above).
  struct row {
    float floor_top;
    vector3d landing;
  };
  for (const row r : {row{-3.0f, {20, -3, 0}}, row{-7.0f, {20, -7, 0}}}) {
    SCOPED_TRACE(r.floor_top);
    load({static_world_test::box_leaf(vector3d(-40, r.floor_top - 1, -40), vector3d(40, r.floor_top, 40))});
    loaded_graph g(nugget_graph());
    ASSERT_NE(g.graph, nullptr);
    nugget* n = g.node(1)->attached;
    ASSERT_TRUE(n != nullptr && n->is_a(multi_mode_nugget::mash_class_hash));
    auto* hub = static_cast<multi_mode_nugget*>(n);
    loco_nugget* jump = hub->find_connection_nugget(g.node(2));
    ASSERT_NE(jump, nullptr);
    vector3d p;
    jump->get_position(&p);
    EXPECT_NEAR(p.x, r.landing.x, 1e-3f);
    EXPECT_NEAR(p.y, r.landing.y, 1e-3f);
    EXPECT_NEAR(p.z, r.landing.z, 1e-3f);
  }
}

TEST_F(PathNuggets, TheNavigationReferenceNamesTheNearestElementOfALoadedRegion) {
  region_kit kit;
  region* docks = kit.add("docks");
  qp_graph data;
  data.navmeshes.push_back(qp_grid_floor(4, 4, 1.0f, {0, 0, 0}, hash_of("docks"), 7));
  ASSERT_NE(kit.load_and_bind(data, docks), nullptr);

  struct row {
    const char* what;
    uint8_t wants;
    vector3d at;
    bool made;
    uint32_t name, id;
  };
  const row rows[] = {
      {"near the floor", 1, {1.5f, 0.5f, 1.5f}, true, hash_of("docks"), 7},
      {"too high above it: made empty", 1, {1.5f, 5.0f, 1.5f}, true, 0, 0},
      {"not wanted", 0, {1.5f, 0.5f, 1.5f}, false, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    loco_nugget n;
    n.wants_navigation_ = r.wants;
    n.bind_to_navigation(&r.at);
    ASSERT_EQ(n.get_navigation_ref() != nullptr, r.made);
    if (r.made) {
      EXPECT_EQ(n.get_navigation_ref()->region_name, r.name);
      EXPECT_EQ(n.get_navigation_ref()->element_id, r.id);
    }
  }
  // A region that is not loaded leaves a reference as it was.
  loco_nugget n;
  n.wants_navigation_ = 1;
  const vector3d near(1.5f, 0.5f, 1.5f);
  n.bind_to_navigation(&near);
  region_kit::set_loaded(docks, false);
  n.navigation_ref->element_id = 99;
  n.bind_to_navigation(&near);
  EXPECT_EQ(n.get_navigation_ref()->element_id, 99u);
}

TEST_F(PathNuggets, AnEdgeNuggetResetsUnlessKept) {
  edge_nugget e;
  e.position = vector3d(1, 2, 3);
  e.navigation_ref = new nugget_navigation_ref{1, 2};
  e.ref_made = 1;
  e.reset(true);
  EXPECT_EQ(e.position.y, 2.0f);
  EXPECT_NE(e.get_navigation_ref(), nullptr);
  e.reset(false);
  EXPECT_EQ(e.wants_navigation(), 1);
  EXPECT_EQ(e.get_navigation_ref(), nullptr);  // freed: the sanitizer build sees a leak otherwise
  EXPECT_EQ(e.position.x, 0.0f);
  EXPECT_EQ(e.position.z, 0.0f);
}

TEST_F(PathNuggets, AWalkToANodeHandsOnItsRecordUnlessTheNuggetNamesAState) {
  const state_exit_record given{state_exit_record::kind_back, 0x77, 1, 5};
  struct row {
    const char* what;
    uint32_t state;
    uint32_t code;
    state_exit_record want;
  };
  const row rows[] = {
      {"no names", 0, 1, given},
      {"a state, after success", hash_of("guard"), 1, {state_exit_record::kind_goto, hash_of("guard"), NO_EXIT, 0}},
      {"a state, after failure", hash_of("guard"), 2, {state_exit_record::kind_goto, hash_of("guard"), NO_EXIT, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_params_nugget n;
    n.state_name = r.state;
    state_exit_record out{};
    EXPECT_EQ(n.resolve_exit(&out, nullptr, &given, r.code), &out);
    EXPECT_EQ(out.kind, r.want.kind);
    EXPECT_EQ(out.target, r.want.target);
    EXPECT_EQ(out.code, r.want.code);
    EXPECT_EQ(out.hand_over, r.want.hand_over);
  }
  path_nugget plain;
  state_exit_record out{};
  plain.resolve_exit(&out, nullptr, &given, 2);
  EXPECT_EQ(out.target, 0x77u);
}

// The script name runs the actor's function "<name>()" at once; an actor
// without one gets nothing run. The global script object stands in for the
// actor's script here (a machine without an actor).
const char* const arrival_source = R"asm(
executable arrivals
native wait_runs 0 0
native record 0 2
object world global size=4
function world(uint) args=4 ctor
  return
function on_arrive() args=4
  push.1 num 7
  call_native native record
  return
globals world
)asm";

TEST_F(PathNuggets, TheScriptNameRunsItsFunctionBeforeTheStateIsChosen) {
  entity_handle_table_init();
  destroy_script_library();
  auto machine = std::make_unique<script_machine>();
  ASSERT_TRUE(register_script_test_natives());
  machine->load_master_vars();
  std::string error;
  ASSERT_NE(machine->load_source(arrival_source, &error), nullptr) << error;
  script_object* world = script_find_object(hash_of("world"), "arrivals");
  ASSERT_NE(world, nullptr);
  script_set_global_object(world, world->global_instance);

  ai_params_nugget n;
  n.script_name = "on_arrive";
  n.state_name = hash_of("guard");
  const state_exit_record given{};
  state_exit_record out{};
  n.resolve_exit(&out, nullptr, &given, 1);
  EXPECT_EQ(script_test_recorded_numbers(), std::vector<float>{7.0f});
  EXPECT_EQ(out.target, hash_of("guard"));

  n.script_name = "no_such_function";
  n.resolve_exit(&out, nullptr, &given, 1);
  EXPECT_EQ(script_test_recorded_numbers().size(), 1u);

  script_clear_global_object();
  machine.reset();
  destroy_script_library();
  entity_handle_table_free();
}

}  // namespace
