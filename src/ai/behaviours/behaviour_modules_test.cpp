/*
 * Checks the slave and path-graph modules through a real ai_core, and the class hashes of all
 * three modules against their kinds. The slave tests compare list contents and owner flags, first
 * on lists built at run time and then on one laid out in memory as the loader would leave it. The
 * patrol tests share a fixture that installs a registry of two small graphs and reads the chosen
 * nodes back as indices. Progress is kept in the module between selections, so the order of calls
 * within a patrol test matters.
 */
#include "ai/behaviours/behaviour_modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "core/base/service_table.h"
#include "crt/crt.h"
#include "fixtures/roads/path_graph_writer.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t enslaved = ai_core_flags::slave;
constexpr uint32_t pop_request = ai_core_flags::pop_slave;

// Copies the list out through the public accessors, so the tests can walk it with a range loop.
std::vector<slave_master_entry> entries(const slave_inode& s) {
  std::vector<slave_master_entry> out;
  for (uint32_t i = 0; i < s.master_count(); ++i) out.push_back(s.master_at(i));
  return out;
}

TEST(BehaviourModules, EachClassIsTheModuleKindOfItsName) {
  struct row {
    uint32_t class_hash;
    const char* name;
    uint32_t kind;
  };
  const row rows[] = {{slave_inode::mash_class_hash, "slave_inode", 27},
                      {search_inode::mash_class_hash, "search_inode", 26},
                      {path_graph_inode::mash_class_hash, "path_graph_inode", 24}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The class hash must equal the hash of the spelled-out name, and the kind is then derived
    // from that hash.
    EXPECT_EQ(r.class_hash, mash_name_hash(r.name));
    EXPECT_EQ(kind_from_class_hash(r.class_hash), r.kind);
  }
}

TEST(BehaviourModules, TheCoreFindsItsSlaveModuleByKind) {
  ai_core core;
  EXPECT_EQ(find_slave_module(&core), nullptr);
  EXPECT_EQ(find_slave_module(nullptr), nullptr);
  // The module goes to the core by raw pointer, and add_inode() returns the same pointer when it
  // accepts it.
  auto* slaves = new slave_inode();
  ASSERT_EQ(core.add_inode(slaves), slaves);
  EXPECT_EQ(find_slave_module(&core), slaves);
  EXPECT_EQ(slaves->get_owner(), &core);
}

TEST(SlaveModule, MastersAreFoundByTheirIdAndTheFirstEntryMarksTheOwner) {
  ai_core core;
  auto* slaves = static_cast<slave_inode*>(core.add_inode(new slave_inode()));
  ASSERT_NE(slaves, nullptr);
  // Starts with a pop pending and one unrelated bit set, so the check after the first add shows
  // which bits change and which survive.
  core.flags = pop_request | 0x1u;
  EXPECT_FALSE(slaves->has_master(3));
  EXPECT_EQ(slaves->find_master(3), nullptr);

  ASSERT_TRUE(slaves->add_master(0x111, 3));
  EXPECT_EQ(core.flags, enslaved | 0x1u) << "enslaved, the pending pop withdrawn, other bits kept";
  ASSERT_TRUE(slaves->add_master(0x222, 5));
  // Reuses id 3 with another master, so the lookup below has two candidates and must return the
  // earlier one.
  ASSERT_TRUE(slaves->add_master(0x333, 3));
  EXPECT_TRUE(slaves->has_master(5));
  EXPECT_FALSE(slaves->has_master(0x111)) << "looked up by id, not by master";
  slave_master_entry* first = slaves->find_master(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->master, 0x111u) << "the first entry of that id";
}

TEST(SlaveModule, RemovingAMasterKeepsTheOrderAndTheLastOneAsksForAPop) {
  // Each row builds a list, removes one master and gives the masters and flags expected
  // afterwards.
  struct row {
    const char* what;
    std::vector<uint32_t> masters;  // ids are 10 + the index
    uint32_t remove;
    std::vector<uint32_t> left;
    uint32_t flags_after;  // from enslaved
  };
  const row rows[] = {
      {"the middle one", {1, 2, 3}, 2, {1, 3}, enslaved},
      {"only the first of two equal", {4, 4}, 4, {4}, enslaved},
      {"one not listed", {1, 2}, 9, {1, 2}, enslaved},
      {"the only one", {7}, 7, {}, pop_request},
      {"from an empty list", {}, 7, {}, pop_request},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_core core;
    auto* slaves = static_cast<slave_inode*>(core.add_inode(new slave_inode()));
    ASSERT_NE(slaves, nullptr);
    for (uint32_t i = 0; i < r.masters.size(); ++i) ASSERT_TRUE(slaves->add_master(r.masters[i], 10 + i));
    // Set after the adds, so every row starts from the same flags, even the one whose list is
    // empty, and the result comes from remove_master() alone.
    core.flags = enslaved;
    slaves->remove_master(r.remove);
    std::vector<uint32_t> left;
    for (const slave_master_entry& e : entries(*slaves)) left.push_back(e.master);
    EXPECT_EQ(left, r.left);
    EXPECT_EQ(core.flags, r.flags_after);
  }
  // The ids travel with their masters when later entries move up.
  ai_core core;
  auto* slaves = static_cast<slave_inode*>(core.add_inode(new slave_inode()));
  slaves->add_master(1, 10);
  slaves->add_master(2, 20);
  slaves->add_master(3, 30);
  // Removing the first entry shifts both of the others, so ids 20 and 30 must now be at indices 0
  // and 1.
  slaves->remove_master(1);
  ASSERT_EQ(slaves->master_count(), 2u);
  EXPECT_EQ(slaves->master_at(0).id, 20u);
  EXPECT_EQ(slaves->master_at(1).id, 30u);
}

TEST(SlaveModule, TheCoreEndsASlaveLinkThroughItsModule) {
  // A core without a slave module must take both calls and keep its flags.
  ai_core bare;
  bare.flags = enslaved;
  bare.end_slave(1, 0);  // no module: nothing changes
  bare.slave_command(1, 2);
  EXPECT_EQ(bare.flags, enslaved);

  ai_core core;
  auto* slaves = static_cast<slave_inode*>(core.add_inode(new slave_inode()));
  slaves->add_master(0x40, 2);
  slaves->add_master(0x50, 3);
  core.end_slave(0x40, 2);
  // The mask limits the check to the two slave bits. One master is left, so the actor is still
  // enslaved; after the second call the list is empty and the bits swap.
  EXPECT_EQ(core.flags & (enslaved | pop_request), enslaved);
  core.end_slave(0x50, 3);
  EXPECT_EQ(core.flags & (enslaved | pop_request), pop_request);
  EXPECT_EQ(slaves->master_count(), 0u);
}

// A module as the loader leaves it: its master list pointing into the bytes
// it was read from, right behind the module.
struct loaded_slave {
  // Module and entries share one buffer because the list recognises in-place storage by its
  // distance from itself. The size is 80 + 3 * 8 = 104 bytes.
  alignas(8) unsigned char bytes[sizeof(slave_inode) + 3 * sizeof(slave_master_entry)];
  slave_inode* module;
  slave_master_entry* stored;

  loaded_slave() {
    std::memset(bytes, 0, sizeof bytes);
    // Built by placement new inside the buffer, so tests end it with an explicit destructor call
    // and never with delete.
    module = new (bytes) slave_inode();
    stored = reinterpret_cast<slave_master_entry*>(bytes + sizeof(slave_inode));
    const slave_master_entry read[3] = {{0xA, 1}, {0xB, 2}, {0xC, 3}};
    std::memcpy(stored, read, sizeof read);
    // Points the list at the stored entries by hand, with the capacity equal to the count so that
    // the next append has to grow.
    module->masters.data = stored;
    module->masters.count = 3;
    module->masters.capacity = 3;
    // The extent runs from the list itself to the end of the buffer: the list is at offset 64 of
    // 104 bytes, which gives 40, or 16 for the list's own fields and 24 for the entries.
    module->masters.in_place_extent =
        static_cast<uint32_t>(bytes + sizeof bytes - reinterpret_cast<unsigned char*>(&module->masters));
  }
};

TEST(SlaveModule, AListReadFromThePackIsNeverFreed) {
  loaded_slave l;
  // Confirms the set-up first; were the entries not seen as in place, the rest would test the
  // wrong path.
  ASSERT_TRUE(l.module->masters.lies_in_place(l.stored));
  EXPECT_TRUE(l.module->has_master(2));
  // Tearing down frees nothing of the read entries (the sanitizer build
  // would report a free of the module's own bytes) and empties the list.
  l.module->release_members();
  EXPECT_EQ(l.module->master_count(), 0u);
  EXPECT_EQ(l.stored[1].master, 0xBu) << "the read bytes are left as they were";
  // Runs after release_members(), so it also shows that releasing twice is harmless.
  l.module->~slave_inode();
}

TEST(SlaveModule, GrowingAReadListMovesItToTheHeapAndLeavesThePackAlone) {
  loaded_slave l;
  ai_core core;
  // The owner is set directly instead of through add_inode(), because the module lives in the
  // test's buffer.
  l.module->set_owner(&core);
  // The fourth entry does not fit a capacity of 3, so the list must move.
  ASSERT_TRUE(l.module->add_master(0xD, 4));
  EXPECT_EQ(core.flags & enslaved, 0u) << "not the first entry: the owner is already enslaved by the read ones";
  EXPECT_FALSE(l.module->masters.lies_in_place(l.module->masters.data));
  EXPECT_EQ(l.module->masters.capacity, 8u) << "3 rounded down to 8, plus 8";
  ASSERT_EQ(l.module->master_count(), 4u);
  EXPECT_EQ(l.module->master_at(0).master, 0xAu);
  EXPECT_EQ(l.module->master_at(3).master, 0xDu);
  // Shifts entries in the heap copy; had the list still pointed at the buffer, stored[0] would now
  // hold 0xB.
  l.module->remove_master(0xA);
  EXPECT_EQ(l.stored[0].master, 0xAu) << "changes go to the moved copy";
  l.module->~slave_inode();  // frees the grown copy only
}

TEST(PathGraphModule, ALoadedModuleStartsWithoutPatrolProgress) {
  path_graph_inode m;
  // Made-up addresses that differ from null. They are never followed, as post_unmash() only
  // overwrites them.
  m.graph = reinterpret_cast<path_graph*>(0x10);
  m.current_node = reinterpret_cast<path_graph_node*>(0x20);
  m.previous_node = reinterpret_cast<path_graph_node*>(0x30);
  m.post_unmash();
  EXPECT_EQ(m.graph, nullptr);
  EXPECT_EQ(m.current_node, nullptr);
  EXPECT_EQ(m.previous_node, nullptr);
  m.release_members();
}

// Two patrol graphs in the world's registry and a core whose module walks
// them.
class PatrolProgress : public ::testing::Test {
 protected:
  // Nodes 0, 1 and 2 lie at x = 0, 10 and 20, linked 0 to 1, 1 to 2 and 2 back to 1. The two
  // graphs differ in name and z alone.
  static path_graph_writer line(const char* name, float z) {
    path_graph_writer w;
    w.name = name;
    for (int i = 0; i < 3; ++i) w.add_node(static_cast<float>(i) * 10.0f, 0, z);
    w.add_edge(0, 1, 0xFF);
    w.add_edge(1, 2, 0xFF);
    w.add_edge(2, 1, 0xFF);
    return w;
  }
  void SetUp() override {
    registry_ = &registry;
    registry.add(yard.graph);
    // Both graphs are registered, so switching the name in a test finds the other without further
    // set-up.
    registry.add(roof.graph);
    services.world_path_graphs = [] { return registry_; };
    // Installed before the module is asked anything, since binding a graph goes through the
    // registry.
    install.emplace(ai_world, services);
    module = static_cast<path_graph_inode*>(core.add_inode(new path_graph_inode()));
    ASSERT_NE(module, nullptr);
  }
  void name_graph(const char* name) { core.params.set_string(mash_name_hash("PATH_GRAPH"), name); }
  // The nodes chosen by successive selections (-1: none chosen), made
  // without an actor (the nearest node is then the one nearest the origin).
  std::vector<int> picks(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
      vector3d p(-1, -1, -1);
      const bool chosen = module->select_next_patrol_node(nullptr, &p);
      out.push_back(chosen ? static_cast<int>(p.x / 10.0f) : -1);
    }
    return out;
  }

  // Static because the service lambda captures nothing and so cannot reach the fixture object.
  static inline path_graph_ref* registry_ = nullptr;
  // Members are destroyed in reverse order: the core goes first, then the installation, and the
  // registry and graphs last, so nothing outlives what it points to.
  loaded_graph yard{line("yard", 0.0f)};
  loaded_graph roof{line("roof", 50.0f)};
  path_graph_ref registry;
  ai_world_services services = ai_world();
  std::optional<scoped_install<ai_world_services>> install;
  ai_core core;
  path_graph_inode* module = nullptr;
};

TEST_F(PatrolProgress, TheFirstPickIsTheStartNodeOrTheNearestAndThenTheGraphLeads) {
  name_graph("yard");
  EXPECT_EQ(picks(3), (std::vector<int>{0, 1, 2})) << "nearest the origin first";
  EXPECT_EQ(module->graph, yard.graph);
  EXPECT_EQ(module->current_node, yard.node(2));
  EXPECT_EQ(module->previous_node, yard.node(1));

  // Without this the module would have a current node, and the start node is consulted only for a
  // first pick.
  module->clear_patrol();
  EXPECT_EQ(module->graph, nullptr);
  EXPECT_EQ(module->current_node, nullptr);
  core.params.set_int(mash_name_hash("PATH_GRAPH_START_NODE"), 1);
  EXPECT_EQ(picks(2), (std::vector<int>{1, 2}));

  module->clear_patrol();
  // One past the last index, 2. The failed pick leaves no current node, so the second attempt
  // tries the same start and fails as well.
  core.params.set_int(mash_name_hash("PATH_GRAPH_START_NODE"), 3);
  EXPECT_EQ(picks(2), (std::vector<int>{-1, -1})) << "a start outside the graph chooses nothing";
}

// The non-combat idle's question: a patrol is ready once the core names a
// loaded graph (bound on asking) with a node to start from, and then while
// the current node leads on; a disabled patrol is never ready and loses its
// progress.
TEST_F(PatrolProgress, APatrolIsReadyWhileTheNamedGraphLeadsOn) {
  EXPECT_FALSE(module->has_patrol_graph(nullptr)) << "no graph named";
  name_graph("not_loaded");
  EXPECT_FALSE(module->has_patrol_graph(nullptr));
  name_graph("yard");
  // Succeeds after the failed lookup because a graph that was not found leaves nothing bound, and
  // the new name is looked up on this call.
  EXPECT_TRUE(module->has_patrol_graph(nullptr));
  EXPECT_EQ(module->graph, yard.graph);
  // Selection still begins at node 0, so the earlier question bound the graph without using up the
  // first pick.
  EXPECT_EQ(picks(2), (std::vector<int>{0, 1}));
  EXPECT_TRUE(module->has_patrol_graph(nullptr)) << "node 1 leads on to node 2";
  EXPECT_EQ(module->current_node, yard.node(1)) << "asking picks nothing";

  module->params().set_int(mash_name_hash("enable_patrol"), 0);
  // Being asked is enough to clear the progress of a disabled patrol; no selection is needed.
  EXPECT_FALSE(module->has_patrol_graph(nullptr));
  EXPECT_EQ(module->graph, nullptr);
  EXPECT_EQ(module->current_node, nullptr);
}

TEST_F(PatrolProgress, ANewGraphNameRestartsAndDisablingOrNoNameChoosesNothing) {
  name_graph("yard");
  EXPECT_EQ(picks(2), (std::vector<int>{0, 1}));
  // The module still stands on node 1 of the first graph, so an answer of 0 below means the walk
  // began again.
  name_graph("roof");
  EXPECT_EQ(picks(1), (std::vector<int>{0}));
  EXPECT_EQ(module->graph, roof.graph);
  EXPECT_EQ(module->previous_node, nullptr) << "the progress restarted";

  module->params().set_int(mash_name_hash("enable_patrol"), 0);
  EXPECT_EQ(picks(2), (std::vector<int>{-1, -1}));
  EXPECT_EQ(module->graph, nullptr);
  // Enabling it again finds the graph by name once more and starts at node 0, not where the patrol
  // stopped.
  module->params().set_int(mash_name_hash("enable_patrol"), 1);
  EXPECT_EQ(picks(1), (std::vector<int>{0}));

  // An empty name counts as no name: the key no longer matches the bound graph, which is let go.
  name_graph("");
  EXPECT_EQ(picks(1), (std::vector<int>{-1}));
  name_graph("not_loaded");
  EXPECT_EQ(picks(1), (std::vector<int>{-1}));
  EXPECT_EQ(module->graph, nullptr);
}

TEST_F(PatrolProgress, WithoutANameTheSelectionFails) {
  // The parameter was never set here, unlike the empty name above.
  EXPECT_EQ(picks(1), (std::vector<int>{-1}));
  EXPECT_EQ(module->graph, nullptr);
}

}  // namespace
