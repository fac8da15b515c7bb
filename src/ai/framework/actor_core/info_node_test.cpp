#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_block_test_support.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/actor_core/module_passes.h"
#include "core/strings/string_hash.h"
#include "fixtures/ai_data/ai_resource_layouts.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_values.h"

static_assert(sizeof(info_node) == ai_layout::info_node);
static_assert(offsetof(info_node, param_storage) == ai_layout::info_node_params);
static_assert(offsetof(info_node, kind) == ai_layout::info_node_kind);
static_assert(offsetof(info_node, owner) == ai_layout::info_node_owner);

namespace {

// A module of a given kind's class that asks for the passes it is told to.
class test_module : public info_node {
 public:
  test_module(const char* class_name, bool frame, bool post) : hash(compute_string_hash(class_name)) {
    wants[0] = frame;
    wants[1] = post;
  }
  uint32_t get_class_hash() const override { return hash; }
  bool registers_for_pass(uint32_t pass) const override { return pass < 2 && wants[pass]; }
  uint32_t hash;
  bool wants[2];
};

size_t kind_lists(uint32_t pass) { return module_pass_sets[pass] ? module_pass_sets[pass]->size() : 0; }

}  // namespace

TEST(ModuleKinds, ClassNamesNumberTheKinds) {
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("ai_action_processor_inode")), 0u);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("cpu_combat_inode")), 3u);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("ai_mutation_inode")), 5u);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("als_inode")), 10u);
  // The class, not the short name scripts use ("weapon").
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("ai_weapon_inode")), 32u);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("weapon")), module_kind_none);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("teleporting_layer_inode")), 42u);
  EXPECT_EQ(kind_from_class_hash(compute_string_hash("info_node")), module_kind_none);
  EXPECT_EQ(kind_from_class_hash(0), module_kind_none);
  for (uint32_t k = 0; k < module_kind_count; ++k)
    EXPECT_EQ(kind_from_class_hash(compute_string_hash(module_kind_class_name(k))), k);
}

TEST(InfoNode, BaseAnswers) {
  info_node n;
  EXPECT_EQ(n.get_class_hash(), compute_string_hash("info_node"));
  EXPECT_EQ(n.get_size(), 48u);
  EXPECT_TRUE(n.is_a(compute_string_hash("mash_virtual_base")));
  EXPECT_TRUE(n.yes_query());
  EXPECT_TRUE(n.may_run_as_job());
  EXPECT_FALSE(n.registers_for_pass(0));
  EXPECT_EQ(n.get_owner(), nullptr);
  EXPECT_EQ(n.get_kind(), module_kind_none);
  ai_core core;
  n.set_owner(&core);
  n.rebind();
  EXPECT_EQ(n.get_owner(), &core);
}

TEST(ModulePasses, KindListsKeepTheOrderOfFirstRegistration) {
  test_module a("als_inode", true, false), b("cpu_combat_inode", true, false), c("als_inode", true, false);
  a.kind = 10;
  b.kind = 3;
  c.kind = 10;
  a.register_frame_lists();
  b.register_frame_lists();
  c.register_frame_lists();
  c.register_frame_lists();  // again: no second entry
  ASSERT_NE(module_pass_sets[0], nullptr);
  ASSERT_EQ(kind_lists(0), 2u);
  EXPECT_EQ((*module_pass_sets[0])[0]->modules, (std::vector<info_node*>{&a, &c}));
  EXPECT_EQ((*module_pass_sets[0])[1]->modules, (std::vector<info_node*>{&b}));
  EXPECT_EQ(module_pass_sets[1], nullptr);  // nobody asked for the post-frame pass
  // The only module of kind 3 takes its list with it; the last module frees the set.
  b.unregister_frame_lists();
  EXPECT_EQ(kind_lists(0), 1u);
  a.unregister_frame_lists();
  EXPECT_EQ(kind_lists(0), 1u);
  c.unregister_frame_lists();
  EXPECT_EQ(module_pass_sets[0], nullptr);
}

TEST(ModulePasses, ForceNonRegistrationKeepsAModuleOut) {
  struct row {
    int32_t force_frame, force_post;
    bool in_frame, in_post;
  };
  for (const row& r : {row{0, 0, true, true}, row{1, 0, false, true}, row{0, 1, true, false}, row{1, 1, false, false}}) {
    test_module m("als_inode", true, true);
    m.kind = 10;
    if (r.force_frame) m.params().set_int(compute_string_hash("force_non_registration_for_frame_advance"), 1);
    if (r.force_post) m.params().set_int(compute_string_hash("force_non_registration_for_post_frame_advance"), 1);
    m.register_frame_lists();
    EXPECT_EQ(module_pass_set_contains(0, &m), r.in_frame);
    EXPECT_EQ(module_pass_set_contains(1, &m), r.in_post);
  }  // each module's destructor takes it out again
  EXPECT_EQ(module_pass_sets[0], nullptr);
  EXPECT_EQ(module_pass_sets[1], nullptr);
}

// A job thread that registers a module while the main thread holds a pass
// open must not wait for the lock: the registration joins at the close.
TEST(ModulePasses, ARegistrationDuringAnOpenPassIsQueuedUntilItCloses) {
  test_module early("als_inode", true, false), late("als_inode", true, true), gone("loco_inode", true, false);
  early.kind = late.kind = 10;
  gone.kind = 23;
  early.register_frame_lists();
  {
    module_pass_scope pass(0);
    auto done = std::async(std::launch::async, [&] {
      late.register_frame_lists();
      gone.register_frame_lists();
    });
    // Bounded: a registration that waited for the lock would never finish.
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned);
    if (!returned) {
      module_pass_close(0);  // lets the stuck thread through, then fails
      done.wait();
      module_pass_open(0);
    }
    EXPECT_EQ(module_pass_queued_count(), 3u);  // late into both sets, gone into one
    EXPECT_FALSE(module_pass_set_contains(0, &late));
    gone.unregister_frame_lists();  // withdrawn from the queue: never added
    EXPECT_EQ(module_pass_queued_count(), 2u);
    // The pass's own thread registers at once.
    test_module mine("search_inode", true, false);
    mine.kind = 26;
    mine.register_frame_lists();
    EXPECT_TRUE(module_pass_set_contains(0, &mine));
    mine.unregister_frame_lists();
  }
  EXPECT_EQ(module_pass_queued_count(), 0u);
  EXPECT_EQ((*module_pass_sets[0])[0]->modules, (std::vector<info_node*>{&early, &late}));
  EXPECT_TRUE(module_pass_set_contains(1, &late));
  EXPECT_FALSE(module_pass_set_contains(0, &gone));
  early.unregister_frame_lists();
  late.unregister_frame_lists();
  EXPECT_EQ(module_pass_sets[0], nullptr);
  EXPECT_EQ(module_pass_sets[1], nullptr);
}

TEST(AiCore, AddInodeSortsByKindAndRefusesASecondOfAKind) {
  ai_core core;
  auto* mutation = new test_module("ai_mutation_inode", false, true);
  ASSERT_EQ(core.add_inode(mutation), mutation);
  ASSERT_NE(core.modules, nullptr);
  EXPECT_TRUE(core.owns_module_table);
  EXPECT_EQ(mutation->kind, 5u);
  EXPECT_EQ(mutation->get_owner(), &core);
  EXPECT_EQ(core.get_inode(5), mutation);
  EXPECT_TRUE(module_pass_set_contains(1, mutation));
  auto* als = new test_module("als_inode", false, false);
  auto* combat = new test_module("cpu_combat_inode", false, false);
  EXPECT_EQ(core.add_inode(als), als);
  EXPECT_EQ(core.add_inode(combat), combat);
  EXPECT_EQ(core.module_mask, (uint64_t{1} << 3) | (uint64_t{1} << 5) | (uint64_t{1} << 10));
  ASSERT_EQ(core.modules->count, 3u);
  EXPECT_EQ((*core.modules)[0], combat);
  EXPECT_EQ((*core.modules)[1], mutation);
  EXPECT_EQ((*core.modules)[2], als);
  EXPECT_EQ(core.get_inode(10), als);
  EXPECT_EQ(core.get_inode(4), nullptr);
  EXPECT_TRUE(core.has_inode(3));
  EXPECT_FALSE(core.has_inode(64));
  test_module second("als_inode", false, false);
  EXPECT_EQ(core.add_inode(&second), nullptr);  // the caller keeps it
  EXPECT_EQ(core.modules->count, 3u);
  EXPECT_EQ(second.get_owner(), nullptr);
}

// Kinds on both sides of the mask's word boundary are found at their place in
// the table; a module kept across frames is looked up again whenever the
// generation moves, so every add moves it and a refused add does not.
TEST(AiCore, ModulesAcrossTheMasksWordBoundaryAndTheGenerationOfEachAdd) {
  ai_core core;
  ai_core other;
  uint32_t seen = core.module_generation;
  const struct {
    const char* class_name;
    uint32_t kind;
  } added[] = {{"swift_flight_layer_inode", 40}, {"voice_box_inode", 31}, {"ai_action_processor_inode", 0},
               {"ai_weapon_inode", 32},          {"ai_basic_inode", 36}};
  std::vector<test_module*> modules;
  for (const auto& a : added) {
    auto* m = new test_module(a.class_name, false, false);
    ASSERT_EQ(core.add_inode(m), m) << a.class_name;
    EXPECT_EQ(m->kind, a.kind);
    EXPECT_NE(core.module_generation, seen) << a.class_name;
    seen = core.module_generation;
    modules.push_back(m);
  }
  for (size_t i = 0; i < modules.size(); ++i) EXPECT_EQ(core.get_inode(added[i].kind), modules[i]) << added[i].kind;
  for (uint32_t absent : {1u, 30u, 33u, 39u, 41u, 63u, 64u, 200u}) EXPECT_EQ(core.get_inode(absent), nullptr) << absent;
  test_module second("ai_weapon_inode", false, false);
  EXPECT_EQ(core.add_inode(&second), nullptr);
  EXPECT_EQ(core.module_generation, seen);
  other.add_inode(new test_module("ai_weapon_inode", false, false));
  EXPECT_NE(other.module_generation, core.module_generation);
}

// A module of the block as the core AI resource writer lays it out, read
// and fixed up in place by the class registry.
TEST(InfoNode, LoadsInPlaceFromAModuleBlock) {
  bind_param_mash_classes();
  bind_ai_core_mash_classes();
  register_mash_classes();
  ai_module_desc d;
  d.class_name = "info_node";
  d.kind = 12;
  d.params = {als_param_desc::of_int("speed", 3)};
  const ai_module_block block = ai_module_block_image({d});
  // The hand-written first word and kind pin the 48-byte record.
  ASSERT_GE(block.first.size(), 48u);
  uint32_t word0, kind;
  std::memcpy(&word0, &block.first[0], 4);
  std::memcpy(&kind, &block.first[40], 4);
  EXPECT_EQ(word0, compute_string_hash("info_node"));
  EXPECT_EQ(kind, 12u);
  ai_test::loaded_module_block image(block);
  ASSERT_TRUE(image.ok);
  info_node* node = image.node;
  EXPECT_EQ(node->get_kind(), 12u);
  EXPECT_EQ(node->params().get_int(compute_string_hash("speed"), 0, nullptr), 3);
  EXPECT_EQ(node->get_class_hash(), compute_string_hash("info_node"));
  node->release_members();
}
