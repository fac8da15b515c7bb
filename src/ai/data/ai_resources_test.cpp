#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ai/data/ai_resource_handlers.h"
#include "ai/data/core_ai_resource.h"
#include "ai/data/default_values.h"
#include "ai/data/state_graph.h"
#include "core/strings/string_hash.h"
#include "fixtures/ai_data/ai_resource_layouts.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

// The writers and the readers agree on every size and offset.
static_assert(sizeof(state_graph) == ai_layout::state_graph);
static_assert(offsetof(state_graph, nodes) == ai_layout::state_graph_nodes);
static_assert(offsetof(state_graph, start) == ai_layout::state_graph_start);
static_assert(sizeof(state_graph_node) == ai_layout::node);
static_assert(offsetof(state_graph_node, name) == ai_layout::node_name);
static_assert(offsetof(state_graph_node, flags) == ai_layout::node_flags);
static_assert(offsetof(state_graph_node, class_hash) == ai_layout::node_class);
static_assert(offsetof(state_graph_node, transitions) == ai_layout::node_transitions);
static_assert(sizeof(core_ai_resource) == ai_layout::core_ai_resource);
static_assert(offsetof(core_ai_resource, module_block_size) == ai_layout::core_module_block_size);
static_assert(offsetof(core_ai_resource, module_block_second_size) == ai_layout::core_module_block_second_size);
static_assert(offsetof(core_ai_resource, light) == ai_layout::core_light);
static_assert(sizeof(default_values) == ai_layout::default_values);
static_assert(sizeof(param_list) == ai_layout::param_list);
static_assert(sizeof(mash_ptr_vector<>) == ai_layout::ptr_vector_header);

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// Little-endian words laid by hand at given offsets.
struct hand_bytes {
  std::vector<uint8_t> b;
  explicit hand_bytes(size_t n) : b(n, 0) {}
  void u32(size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
  void u8(size_t at, uint8_t v) { b[at] = v; }
};

class AiResources : public ::testing::Test {
 protected:
  void SetUp() override {
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
  }
  void TearDown() override { resource_handler_table_reset(); }
};

// Loads a pack holding the resources and keeps it current for look-ups.
struct current_pack {
  // As the streamer loads a slot: the slot current while its step runs.
  explicit current_pack(const pack_writer& w) : pack(w) {
    resource_context_scope scope(&pack.slot);
    loaded = pack.slot.directory != nullptr && !pack.slot.load_step(nullptr);
  }
  ~current_pack() { pack.slot.unload_step(nullptr); }
  pack_test::loaded_pack pack;
  bool loaded;
};

// Nodes 0x10, 0x80000000 and 0xFFFFFFF0 (the last with one transition
// word), and the start node again behind its marker, written out by hand.
std::vector<uint8_t> hand_graph() {
  hand_bytes g(336 + 36);
  g.u32(4, 16);   // root offset
  g.u32(8, 336);  // end of the data stream
  // 16: the 36-byte graph; 52: three node slots; nodes 8-aligned from 64.
  g.u32(64 + 32, 0x10);
  g.u32(64 + 40, h("biped_idle_state"));
  g.u32(128 + 32, 0x80000000u);
  g.u32(128 + 36, 1);  // interrupt
  g.u32(192 + 32, 0xFFFFFFF0u);
  g.u32(256, 0xDEADBEEFu);  // its transition word, 4-aligned behind it
  g.u32(264 + 32, 0x10);    // the start node, 8-aligned
  g.u32(264 + 40, h("biped_idle_state"));
  // The prefix stream: node count; per node the parameters' presence byte
  // and its transition count (4-aligned); the start marker; the start node's.
  const size_t c = 336;
  g.u32(c + 0, 3);
  g.u8(c + 4, 0x00);
  g.u32(c + 8, 0);
  g.u8(c + 12, 0x00);
  g.u32(c + 16, 0);
  g.u8(c + 20, 0x00);
  g.u32(c + 24, 1);
  g.u8(c + 28, 0xAF);
  g.u8(c + 29, 0x00);
  g.u32(c + 32, 0);
  return g.b;
}

const char* const hand_graph_text =
    ">0x10: class=biped_idle_state\n"
    "0xFFFFFFF0: trans=[0xDEADBEEF]   # written out of order: the builder sorts\n"
    "0x80000000: interrupt\n";

}  // namespace

TEST_F(AiResources, TheBuilderWritesTheHandWrittenGraph) {
  EXPECT_EQ(state_graph_image_from_text(hand_graph_text), hand_graph());
}

TEST_F(AiResources, AGraphLoadsThroughItsPackAndFindsNodesInUnsignedOrder) {
  pack_writer w;
  w.add("hand.ASG", state_graph_resource_type, hand_graph());
  current_pack p(w);
  ASSERT_TRUE(p.loaded);
  auto* graph = find_state_graph(resource_key(h("HAND"), state_graph_resource_type), &p.pack.slot);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->name, h("HAND"));  // the loader's word
  EXPECT_EQ(graph->nodes.count, 3u);
  for (uint32_t name : {0x10u, 0x80000000u, 0xFFFFFFF0u}) {
    const state_graph_node* node = graph->find_node(name);
    ASSERT_NE(node, nullptr) << std::hex << name;
    EXPECT_EQ(node->name, name);
  }
  EXPECT_EQ(graph->find_node(0x7FFFFFFFu), nullptr);
  EXPECT_EQ(graph->find_node(0), nullptr);
  EXPECT_EQ(graph->find_node(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(graph->find_node(0x80000000u)->flags, state_graph_node::flag_interrupt);
  const state_graph_node* last = graph->find_node(0xFFFFFFF0u);
  ASSERT_EQ(last->transitions.list.count, 1u);
  EXPECT_EQ(last->transitions.list[0], 0xDEADBEEFu);
  ASSERT_NE(graph->start, nullptr);
  EXPECT_EQ(graph->start->name, 0x10u);
  EXPECT_EQ(graph->start->class_hash, h("biped_idle_state"));
  // Another type word names no graph.
  EXPECT_EQ(find_state_graph(resource_key(h("HAND"), 86), &p.pack.slot), nullptr);
}

TEST_F(AiResources, TheTextFormWritesTypedExitRecords) {
  pack_writer w;
  w.add("biped.ASG", state_graph_resource_type,
        state_graph_image_from_text("idle: class=biped_idle_state on_damaged=wounded trans=[damaged,death]\n"
                                    "wounded: class=wounded_state layer_failure=-1 timeout_success=2.5 "
                                    "event_activate=hit int:own=7\n"));
  current_pack p(w);
  ASSERT_TRUE(p.loaded);
  resource_context_scope scope(&p.pack.slot);
  state_graph* graph = find_state_graph(resource_key(h("BIPED"), state_graph_resource_type), nullptr);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->start, nullptr);  // no marker
  const state_graph_node* idle = graph->find_node(h("idle"));
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->class_hash, h("biped_idle_state"));
  uint32_t to = 0;
  bool found = false;
  idle->params.get_hash(&to, h("to_state_on_damaged"), 0, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(to, h("wounded"));
  EXPECT_EQ(idle->params.get_kind(h("to_state_on_damaged")), static_cast<uint32_t>(PARAM_HASH));
  ASSERT_EQ(idle->transitions.list.count, 2u);
  EXPECT_EQ(idle->transitions.list[0], h("damaged"));
  EXPECT_EQ(idle->transitions.list[1], h("death"));
  const state_graph_node* wounded = graph->find_node(h("wounded"));
  ASSERT_NE(wounded, nullptr);
  EXPECT_EQ(wounded->params.get_int(h("exit_layer_on_failure"), 0, nullptr), -1);
  EXPECT_FLOAT_EQ(wounded->params.get_float(h("timeout_with_success"), 0.0f, nullptr), 2.5f);
  EXPECT_EQ(wounded->params.get_kind(h("raise_event_on_activate")), static_cast<uint32_t>(PARAM_HASH));
  EXPECT_EQ(wounded->params.get_int(h("own"), 0, nullptr), 7);
}

TEST_F(AiResources, TheTextFormReportsBadLines) {
  state_graph_desc graph;
  std::string error;
  EXPECT_FALSE(state_graph_parse("idle class=x\n", &graph, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(state_graph_parse("# fine\nidle: colour=red\n", &graph, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  EXPECT_FALSE(state_graph_parse(">a: class=x\n>b: class=y\n", &graph, &error));
  EXPECT_TRUE(state_graph_parse("a: class=x interrupt\n\n", &graph, &error));
  EXPECT_EQ(graph.nodes.size(), 1u);
}

// A damaged block is refused with one report and never found; the
// well-formed resource beside it still loads.
TEST_F(AiResources, DamagedImagesAreRefusedAndNeverSearched) {
  struct damage {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
  };
  std::vector<damage> cases;
  {
    state_graph_desc g;
    g.raw = true;
    g.nodes.resize(2);
    g.nodes[0].name = 0x80000000u;
    g.nodes[1].name = 0x10;  // unsigned order broken
    cases.push_back({"nodes out of order", state_graph_resource_type, state_graph_image(g)});
    g.nodes[1].name = 0x80000000u;
    cases.push_back({"two nodes of one name", state_graph_resource_type, state_graph_image(g)});
    g.nodes[1].name = 0x90000000u;
    g.nodes[0].params = {als_param_desc::of_int("b", 1), als_param_desc::of_int("a", 2)};
    if (h("a") > h("b")) std::swap(g.nodes[0].params[0], g.nodes[0].params[1]);
    cases.push_back({"node parameters out of order", state_graph_resource_type, state_graph_image(g)});
  }
  {
    std::vector<uint8_t> cut = hand_graph();
    cut.resize(336 + 20);  // the prefix stream ends inside the third node's counts
    cases.push_back({"truncated", state_graph_resource_type, cut});
    std::vector<uint8_t> huge = hand_graph();
    const uint32_t count = 0x40000000u;  // slots far past the block
    std::memcpy(&huge[336], &count, 4);
    cases.push_back({"node count past the block", state_graph_resource_type, huge});
    std::vector<uint8_t> lying = hand_graph();
    const uint32_t transitions = 1000;  // transition words past the block
    std::memcpy(&lying[336 + 24], &transitions, 4);
    cases.push_back({"transition count past the block", state_graph_resource_type, lying});
  }
  {
    core_ai_resource_desc r;
    r.raw_params = true;
    r.params = {als_param_desc::of_int("b", 1), als_param_desc::of_int("a", 2)};
    if (h("a") > h("b")) std::swap(r.params[0], r.params[1]);
    cases.push_back({"core parameters out of order", core_ai_resource_type, core_ai_resource_image(r)});
    std::vector<uint8_t> big = core_ai_resource_image(core_ai_resource_desc{});
    const uint32_t block = 0x10000;  // a module block larger than the image
    std::memcpy(&big[big.size() - 12], &block, 4);
    cases.push_back({"module block past the block", core_ai_resource_type, big});
  }
  {
    std::vector<als_param_desc> v = {als_param_desc::of_int("b", 1), als_param_desc::of_int("a", 2)};
    if (h("a") > h("b")) std::swap(v[0], v[1]);
    cases.push_back({"default values out of order", default_values_resource_type, default_values_image(v, true)});
  }
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    pack_writer w;
    w.add("bad", d.type, d.bytes);
    w.add("good", d.type,
          d.type == state_graph_resource_type ? hand_graph()
          : d.type == core_ai_resource_type   ? core_ai_resource_image(core_ai_resource_desc{})
                                              : default_values_image({als_param_desc::of_int("a", 1)}));
    debug_capture capture;
    {
      current_pack p(w);
      ASSERT_TRUE(p.loaded);
      resource_context_scope scope(&p.pack.slot);
      EXPECT_EQ(resource_find(resource_key(h("BAD"), d.type), nullptr, nullptr), nullptr);
      EXPECT_NE(resource_find(resource_key(h("GOOD"), d.type), nullptr, nullptr), nullptr);
    }
    size_t reports = 0;
    for (size_t at = capture.text().find("left out"); at != std::string::npos;
         at = capture.text().find("left out", at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << capture.text();
  }
}

TEST_F(AiResources, TheBuilderWritesTheHandWrittenCoreResource) {
  // No parameters, one base machine, no locomotion, no modules, light set.
  hand_bytes r(144 + 24);
  r.u32(4, 16);
  r.u32(8, 144);
  r.u8(16 + 100, 1);
  r.u32(124, 0xAAAA0001u);  // the id behind its one slot (120)
  r.u32(128, 85);
  const size_t c = 144;  // presence 0, base count 1, locomotion 0, sizes 0 0, the skipped word
  r.u32(c + 4, 1);
  core_ai_resource_desc d;
  d.base_machines = {{0xAAAA0001u, 85}};
  d.light = 1;
  EXPECT_EQ(core_ai_resource_image(d), r.b);
}

TEST_F(AiResources, ACoreResourceLoadsWithItsListsAndModuleBlock) {
  core_ai_resource_desc d;
  d.params = {als_param_desc::of_float("sight", 30.0f), als_param_desc::of_int("hp", 100)};
  d.base_machines = {{h("base_a"), 85}, {h("base_b"), 85}};
  d.locomotion = {{h("biped_layer"), 0}};
  ai_module_desc m;
  m.class_name = "info_node";
  m.kind = 10;
  m.params = {als_param_desc::of_int("force_non_registration_for_frame_advance", 1)};
  d.modules = {m, m};
  const ai_module_block block = ai_module_block_image(d.modules);
  pack_writer w;
  w.add("cop.BAI", core_ai_resource_type, core_ai_resource_image(d));
  current_pack p(w);
  ASSERT_TRUE(p.loaded);
  core_ai_resource* r = find_core_ai_resource(h("COP"), &p.pack.slot);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, h("COP"));
  EXPECT_EQ(r->pack_context, &p.pack.slot);
  EXPECT_FLOAT_EQ(r->params.get_float(h("sight"), 0.0f, nullptr), 30.0f);
  EXPECT_EQ(r->params.get_int(h("hp"), 0, nullptr), 100);
  // Both words of the id count.
  EXPECT_TRUE(r->allows_base_machine(resource_key(h("base_b"), 85)));
  EXPECT_FALSE(r->allows_base_machine(resource_key(h("base_b"), 86)));
  EXPECT_FALSE(r->allows_base_machine(resource_key(h("base_c"), 85)));
  EXPECT_EQ(r->default_base_machine().name, h("base_a"));
  EXPECT_EQ(r->default_locomotion().name, h("biped_layer"));
  EXPECT_EQ(r->light, 0);
  // The module blocks are placed 16-aligned, their bytes as written.
  ASSERT_EQ(r->module_block_size, block.first.size());
  ASSERT_EQ(r->module_block_second_size, block.second.size());
  ASSERT_NE(r->module_block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r->module_block) & 15u, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r->module_block_second) & 15u, 0u);
  EXPECT_EQ(std::memcmp(r->module_block, block.first.data(), block.first.size()), 0);
  EXPECT_EQ(std::memcmp(r->module_block_second, block.second.data(), block.second.size()), 0);
}

TEST_F(AiResources, ACoreResourceWithoutModulesHasNoBlock) {
  pack_writer w;
  w.add("plain", core_ai_resource_type, core_ai_resource_image(core_ai_resource_desc{}));
  current_pack p(w);
  core_ai_resource* r = find_core_ai_resource(h("PLAIN"), &p.pack.slot);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->module_block_size, 0u);
  EXPECT_EQ(r->module_block, nullptr);
  EXPECT_EQ(r->default_base_machine().name, 0u);
  EXPECT_FALSE(r->allows_base_machine(resource_key()));
}

TEST_F(AiResources, TheWriterWritesTheHandWrittenDefaultValues) {
  hand_bytes v(96 + 8);
  v.u32(4, 16);
  v.u32(8, 96);
  // 16: the 40-byte record; 56: the vector header; 76: one slot; 80: the value.
  v.u32(80, h("param_int"));
  v.u32(84, PARAM_INT);
  v.u32(88, h("hp"));
  v.u32(92, 250);
  v.u8(96, 0xAF);
  v.u32(96 + 4, 1);
  EXPECT_EQ(default_values_image({als_param_desc::of_int("hp", 250)}), v.b);
}

TEST_F(AiResources, DefaultValuesLoadAndAnswerWithMissingFlags) {
  pack_writer w;
  w.add("dvx_generic_actor_defaults", default_values_resource_type,
        default_values_image({als_param_desc::of_float("run", 4.5f), als_param_desc::of_int("is_slim_actor", 0),
                              als_param_desc::of_string("voice", "gruff"), als_param_desc::of_vector("o", 1, 2, 3),
                              als_param_desc::of_hash("team", 0x1234)}));
  current_pack p(w);
  ASSERT_TRUE(p.loaded);
  EXPECT_EQ(find_default_values(h("DVX_GENERIC_ACTOR_DEFAULTS")), nullptr);  // no context current
  resource_context_scope scope(&p.pack.slot);
  default_values* d = find_default_values(h("dvx_generic_actor_defaults"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, h("DVX_GENERIC_ACTOR_DEFAULTS"));
  bool missing = true;
  EXPECT_FLOAT_EQ(d->get_float(h("run"), &missing), 4.5f);
  EXPECT_FALSE(missing);
  EXPECT_EQ(d->get_int(h("is_slim_actor"), &missing), 0);
  EXPECT_FALSE(missing);
  EXPECT_STREQ(d->get_string(h("voice"), &missing), "gruff");
  EXPECT_EQ(d->get_vector3d(h("o")).z, 3.0f);
  EXPECT_EQ(d->get_hash(h("team")), 0x1234u);
  EXPECT_EQ(d->get_int(h("absent"), &missing), 0);
  EXPECT_TRUE(missing);
  EXPECT_STREQ(d->get_string(h("absent"), &missing), "");
  EXPECT_TRUE(missing);
  EXPECT_EQ(d->get_hash(h("absent"), nullptr), 0u);
}

// What grew at run time is freed on unload; what lies in the block is not
// (the address sanitiser's build checks both).
TEST_F(AiResources, ReleaseFreesOnlyRunTimeStorage) {
  pack_writer w;
  w.add("hand", state_graph_resource_type, hand_graph());
  w.add("still", state_graph_resource_type, hand_graph());
  current_pack p(w);
  ASSERT_TRUE(p.loaded);
  resource_context_scope scope(&p.pack.slot);
  state_graph* grown = find_state_graph(resource_key(h("HAND"), 85), nullptr);
  state_graph* still = find_state_graph(resource_key(h("STILL"), 85), nullptr);
  ASSERT_NE(grown, nullptr);
  ASSERT_NE(still, nullptr);
  auto* node = const_cast<state_graph_node*>(grown->find_node(0x10));
  ASSERT_NE(node->transitions.list.push_back(0x55u), nullptr);  // its words move to the heap
  EXPECT_FALSE(node->transitions.list.lies_in_place(node->transitions.list.data));
  node->params.set_int(h("added"), 1);  // the parameters gain run-time storage
  auto* extra = new state_graph_node();
  extra->name = 0xFFFFFFFFu;
  extra->params.set_int(h("x"), 1);
  ASSERT_NE(grown->index, nullptr);
  ASSERT_NE(grown->nodes.push_back(extra), nullptr);  // the slot array moves too
  // The index describes the array as it was: the grown graph is searched.
  EXPECT_EQ(grown->find_node(0xFFFFFFFFu), extra);
  EXPECT_EQ(grown->find_node(0x80000000u), grown->nodes.data[1]);
  EXPECT_EQ(grown->find_node(0x7FFFFFFFu), nullptr);
  p.pack.slot.unload_step(nullptr);
  EXPECT_EQ(grown->nodes.count, 0u);
  EXPECT_EQ(grown->nodes.data, nullptr);
  EXPECT_EQ(grown->start, nullptr);
  EXPECT_EQ(grown->index, nullptr);
  EXPECT_EQ(still->nodes.count, 0u);
  EXPECT_EQ(still->index, nullptr);
}

// Graphs of many sizes whose names crowd the index (small consecutive
// numbers from 0, numbers evenly spaced over the unsigned range) or spread
// over it with both ends: the index answers what the binary search answers,
// for every name and for absent ones. The empty member's bytes in the data
// are no pointer to load or free.
TEST_F(AiResources, TheNodeIndexAgreesWithTheBinarySearch) {
  std::mt19937 rng(34);
  for (uint32_t count : {1u, 2u, 3u, 5u, 8u, 13u, 31u, 64u, 65u, 200u, 777u}) {
    for (int family = 0; family < 3; ++family) {
      SCOPED_TRACE(testing::Message() << count << " nodes, family " << family);
      std::set<uint32_t> names;
      if (family == 2) names = {0u, 0xFFFFFFFFu};  // both ends (two nodes at least)
      for (uint32_t i = 0; names.size() < count; ++i)
        names.insert(family == 0 ? i : family == 1 ? i * (0xFFFFFFFFu / count) : static_cast<uint32_t>(rng()));
      state_graph_desc desc;
      for (uint32_t n : names) {
        state_graph_node_desc node;
        node.name = n;
        desc.nodes.push_back(node);
      }
      std::vector<uint8_t> image = state_graph_image(desc);
      uint32_t root = 0;
      std::memcpy(&root, &image[4], 4);
      std::memset(&image[root + 4], 0xCD, 8);  // the empty member
      pack_writer w;
      w.add("many", state_graph_resource_type, image);
      current_pack p(w);
      ASSERT_TRUE(p.loaded);
      const state_graph* graph = find_state_graph(resource_key(h("MANY"), 85), &p.pack.slot);
      ASSERT_NE(graph, nullptr);
      ASSERT_NE(graph->index, nullptr);
      ASSERT_EQ(graph->nodes.count, names.size());
      std::vector<uint32_t> absent = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
      for (uint32_t n : names) {
        const state_graph_node* found = graph->find_node(n);
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(found->name, n);
        EXPECT_EQ(found, graph->search_nodes(n));
        absent.push_back(n + 1);
        absent.push_back(n - 1);
      }
      for (int i = 0; i < 500; ++i) absent.push_back(static_cast<uint32_t>(rng()));
      for (uint32_t n : absent) {
        if (names.count(n) != 0) continue;
        EXPECT_EQ(graph->find_node(n), nullptr) << n;
        EXPECT_EQ(graph->search_nodes(n), nullptr) << n;
      }
    }
  }
}

// A graph whose names do not ascend (the loader's check refuses it; here
// its steps run without the check) gets no index: two nodes of one name
// could be answered differently by a table and by the search.
TEST_F(AiResources, AGraphOutOfOrderGetsNoIndexAndIsSearched) {
  state_graph_desc desc;
  desc.raw = true;
  for (uint32_t n : {0x30u, 0x10u, 0x20u, 0x20u}) {
    state_graph_node_desc node;
    node.name = n;
    desc.nodes.push_back(node);
  }
  fixture_buffer image(state_graph_image(desc));  // aligned as a pack's block is
  mash_info info(2, image.data(), image.size(), true);
  auto* graph = reinterpret_cast<state_graph*>(info.take(0, 4, sizeof(state_graph)));
  ASSERT_NE(graph, nullptr);
  graph->unmash(info, nullptr, 0);
  ASSERT_TRUE(info.ok());
  graph->post_load();
  EXPECT_EQ(graph->index, nullptr);
  for (uint32_t n : {0x10u, 0x20u, 0x30u, 0x40u}) EXPECT_EQ(graph->find_node(n), graph->search_nodes(n)) << n;
  graph->release();
}
