#include "ai/framework/actor_core/ai_core.h"

#include <gtest/gtest.h>

#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/states/state_machine_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/core_ai_resource.h"
#include "ai/data/state_graph.h"
#include "ai/framework/ai_job_types.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/entity_image.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/ai_holder_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/ai_resource_layouts.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/world_pack_stack.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
machine_id id(const char* graph) { return machine_id(h(graph), state_graph_resource_type); }
// A node name as the test states log it.
std::string tag(const char* node) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", h(node));
  return b;
}

using machine_test::the_script;

struct graph_entry {
  const char* name;
  const char* text;
};
const graph_entry graphs[] = {
    {"base_a", ">a: class=machine_test_state\n"},
    {"base_b", ">b: class=machine_test_state on_attack=b2 layer_block=1\nb2: class=machine_test_state\n"},
    {"base_c", ">c: class=machine_test_state\n"},
    {"disabled", ">off: class=machine_test_state\n"},
    {"slave", ">held: class=machine_test_state\n"},
    {"car", ">seat: class=machine_test_state int:inside_car_ai_state=1\n"},
    {"flee_layer", ">flee: class=machine_test_state\n"},
    {"layer", ">run: class=machine_test_state layer_success=1 layer_failure=0\n"},
    {"biped_layer", ">walk: class=machine_test_state layer_success=1 layer_failure=0\n"},
    {"unlisted", ">u: class=machine_test_state\n"},
    {"unmoving_layer", ">stand: class=unmoving_state\n"},
    {"jump_layer", ">hop: class=machine_test_state\n"},
    {"reader_a", ">read: class=route_reader_state\n"},
    {"reader_b", ">read: class=route_reader_state\n"},
};

ai_module_desc module(uint32_t kind, std::vector<als_param_desc> params = {}) {
  ai_module_desc m;
  m.class_name = "info_node";
  m.kind = kind;
  m.params = std::move(params);
  return m;
}

// A module of a kind, answering that kind's class; counts what the core asks.
class kind_module : public info_node {
 public:
  explicit kind_module(uint32_t kind) : hash(compute_string_hash(module_kind_class_name(kind))) {}
  uint32_t get_class_hash() const override { return hash; }
  void frame_advance(float) override { ++frames; }
  void reset() override { ++resets; }
  void set_owner(ai_core* core) override {
    ++binds;
    info_node::set_owner(core);
  }
  uint32_t hash;
  int frames = 0, resets = 0, binds = 0;
};

// The biped layer: a locomotion layer that runs the "biped_layer" graph
// (or the graph a test names) and records what it is asked.
class test_layer : public loco_inode {
 public:
  uint32_t get_class_hash() const override { return h("biped_layer_inode"); }
  bool derives_from(uint32_t hash) const override {
    return hash == loco_inode::mash_class_hash || loco_inode::derives_from(hash);
  }
  resource_key get_machine_id() const override { return graph; }
  void make_active() override { ++activations; }
  resource_key graph = id("biped_layer");
  int activations = 0;
};

// The unmoving layer's module answering to the kind a test gives it.
class still_test_layer : public test_layer {
 public:
  uint32_t get_class_hash() const override { return h("unmoving_layer_inode"); }
};

// What a goto does with its route every frame: it reads every point of the
// route the layer holds. The points of one request are all equal, so a read
// that sees two different values saw a route being replaced under it.
class route_reader_state : public enhanced_state {
  MASH_CLASS(route_reader_state, "route_reader_state", enhanced_state)

 public:
  route_reader_state() {}
  uint32_t frame_advance(float dt) override {
    const uint32_t code = enhanced_state::frame_advance(dt);
    const ai_core* core = get_ai_core();
    const loco_inode* layer = core != nullptr ? core->locomotion_layer : nullptr;
    if (layer != nullptr && layer->goal_points.size() > 0) {
      const float first = layer->goal_points[0].x;
      for (uint32_t i = 1; i < layer->goal_points.size(); ++i)
        if (layer->goal_points[i].x != first) ++torn;
      ++reads;
    }
    return code;
  }
  static inline std::atomic<int> reads{0};
  static inline std::atomic<int> torn{0};
};

// The basic module's AI flags, until the basic module class holds them.
std::map<ai_core*, ai_flag_set>& flag_sets() {
  static std::map<ai_core*, ai_flag_set> sets;
  return sets;
}
ai_flag_set* test_flags(ai_core* core) { return &flag_sets()[core]; }

class AiCoreOfActor : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    bind_unmoving_state_class();
    bind_jump_layer_inode_mash_class();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    machine_test::bind_test_states();
    bind_test_state_class<route_reader_state>();
    the_script().reset();
    the_script().logging = false;
    ai_set_basic_flags_lookup(test_flags);
    pack_writer w;
    for (const graph_entry& g : graphs)
      w.add(std::string(g.name) + ".ASG", state_graph_resource_type, state_graph_image_from_text(g.text));
    core_ai_resource_desc cop;
    cop.params = {als_param_desc::of_int("team", 4), als_param_desc::of_float("sight", 30.0f)};
    cop.base_machines = {{h("base_a"), 85}, {h("base_b"), 85}, {h("base_c"), 85}, {h("disabled"), 85},
                         {h("slave"), 85},  {h("car"), 85},    {h("flee_layer"), 85}};
    cop.locomotion = {{h("biped_layer"), 85}, {h("unmoving_layer"), 85}, {h("jump_layer"), 85},
                      {h("reader_a"), 85},    {h("reader_b"), 85}};
    cop.modules = {module(10), module(30, {als_param_desc::of_int("thirty", 30)}), module(36)};
    w.add("cop.BAI", core_ai_resource_type, core_ai_resource_image(cop));
    core_ai_resource_desc bad = cop;
    bad.modules = {module(10), module(30)};
    bad.modules[1].class_name = "no_such_module_class";
    w.add("bad.BAI", core_ai_resource_type, core_ai_resource_image(bad));
    core_ai_resource_desc twice = cop;
    twice.modules = {module(10), module(10, {als_param_desc::of_int("second", 1)}), module(36)};
    w.add("twice.BAI", core_ai_resource_type, core_ai_resource_image(twice));
    core_ai_resource_desc stray = cop;
    stray.modules = {module(3), module(36)};
    stray.modules[0].owner_word = 0x24200000u;
    stray.modules[1].owner_word = 0xA1A1A1A1u;
    w.add("stray_owner.BAI", core_ai_resource_type, core_ai_resource_image(stray));
    // The hero's modules: the animation module and the jump layer, with a
    // module after them; and the same with the layer's record cut short of
    // its own stream (its point vectors and its jump data's presence byte).
    core_ai_resource_desc jumper = cop;
    jumper.modules = {module(10), jump_layer_inode_desc(), module(36)};
    w.add("jumper.BAI", core_ai_resource_type, core_ai_resource_image(jumper));
    core_ai_resource_desc cut = jumper;
    cut.modules[1].stream_tail = nullptr;
    w.add("cut_jumper.BAI", core_ai_resource_type, core_ai_resource_image(cut));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope scope(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    owner = new actor(string_hash("ai_owner"), 0);
  }
  void TearDown() override {
    cores.clear();
    flag_sets().clear();
    ai_set_basic_flags_lookup(nullptr);
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    delete owner;
    resource_handler_table_reset();
    state_factory_clear_test_classes();
    entity_test::world_fixture::TearDown();
  }

  core_ai_resource* resource(const char* name) { return find_core_ai_resource(h(name), &pack->slot); }
  ai_core* make(const char* name = "cop", const param_list* instance = nullptr) {
    core_ai_resource* r = resource(name);
    EXPECT_NE(r, nullptr) << name;
    cores.push_back(std::make_unique<ai_core>(r, instance, owner));
    return cores.back().get();
  }
  static uint32_t running(const ai_core* core) {
    return core->base_machine != nullptr ? core->base_machine->get_id().name : 0;
  }
  static std::vector<uint32_t> stack(const ai_core* core) {
    std::vector<uint32_t> out;
    for (const machine_id& m : core->base_stack) out.push_back(m.name);
    return out;
  }
  uint32_t count_event(event_callback_ref& ref, const char* name) {
    ref.add(owner->handle, h(name), event_count_callback, 0);
    return h(name);
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  bool loaded = false;
  actor* owner = nullptr;
  std::vector<std::unique_ptr<ai_core>> cores;
};

// Modules are used where they lie in the core's block, and their class needs
// 8-byte alignment: the writer places each on it, and a block that puts one
// off it is refused rather than used.
TEST(AiCore, EveryCoreHasItsOwnPathRequestUntilItGoes) {
  const uint32_t before = ai_path_registry_count();
  {
    ai_core core;
    ASSERT_NE(core.path, nullptr);
    EXPECT_TRUE(ai_path_registry_holds(core.path));
    EXPECT_EQ(ai_path_registry_count(), before + 1);
    // A path lent in place of it is not the core's to delete.
    ai_path lent;
    core.path = &lent;
  }
  EXPECT_EQ(ai_path_registry_count(), before);
}

TEST_F(AiCoreOfActor, ModulesLieOnTheirClassAlignment) {
  ASSERT_TRUE(loaded);
  ai_core* core = make("cop", nullptr);
  ASSERT_NE(core->modules, nullptr);
  for (uint32_t i = 0; i < core->modules->count; ++i)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(core->modules->data[i]) % alignof(info_node), 0u) << i;

  alignas(16) uint8_t block[128] = {};
  std::memset(block, 0xA1, 4);  // fill before a module placed 4 past an 8-aligned start
  const uint32_t hash = compute_string_hash("ai_root_inode");
  std::memcpy(block + 4, &hash, sizeof hash);
  mash_info info(2, block, sizeof block, false);
  info.set_section(0, block, sizeof block);
  debug_capture capture;
  EXPECT_EQ(mash_read_object<info_node>(info, nullptr, 0), nullptr);
  EXPECT_EQ(info.fault, mash_fault_misaligned);
}

TEST_F(AiCoreOfActor, IsBuiltFromItsResourceWithItsOwnCopyOfTheModules) {
  ASSERT_TRUE(loaded);
  param_list instance;
  instance.set_int(h("team"), 7);
  instance.set_float(h("reach"), 2.5f);
  const uint32_t active_before = ai_active_list.count;
  ai_core* core = make("cop", &instance);
  core_ai_resource* r = resource("cop");
  // Kinds 10, 30 and 36: 36 lies above the low mask word, at index 2.
  EXPECT_EQ(core->module_mask, (uint64_t{1} << 10) | (uint64_t{1} << 30) | (uint64_t{1} << 36));
  ASSERT_NE(core->get_inode(36), nullptr);
  EXPECT_EQ(core->get_inode(36), core->modules->data[2]);
  EXPECT_EQ(core->get_inode(36)->get_kind(), 36u);
  EXPECT_EQ(core->get_inode(30)->params().get_int(h("thirty"), 0, nullptr), 30);
  EXPECT_EQ(core->get_inode(31), nullptr);
  EXPECT_EQ(core->get_inode(64), nullptr);
  // The modules live in the core's own 16-aligned block, not the resource's.
  ASSERT_NE(core->module_block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(core->module_block) & 15u, 0u);
  const uint8_t* m = reinterpret_cast<const uint8_t*>(core->get_inode(10));
  EXPECT_TRUE(m >= core->module_block && m < core->module_block + r->module_block_size);
  // Parameters: the resource's, then the instance's over them.
  EXPECT_FLOAT_EQ(core->params.get_float(h("sight"), 0, nullptr), 30.0f);
  EXPECT_FLOAT_EQ(core->params.get_float(h("reach"), 0, nullptr), 2.5f);
  EXPECT_EQ(core->team, 7u);
  EXPECT_EQ(core->get_actor(), owner);
  // The default base machine runs, and the core joined the active list.
  EXPECT_EQ(running(core), h("base_a"));
  EXPECT_EQ(core->find_machine(id("base_a")), core->base_machine);
  EXPECT_EQ(core->locomotion_result, 1u);
  EXPECT_EQ(ai_active_list.count, active_before + 1);
  EXPECT_EQ(ai_active_list.tail->core, core);
  cores.clear();
  EXPECT_EQ(ai_active_list.count, active_before);
}

TEST_F(AiCoreOfActor, ADamagedOrDoubledModuleBlockIsReportedAndNeverMisread) {
  {
    debug_capture capture;
    ai_core* core = make("bad");
    EXPECT_TRUE(capture.contains("module block"));
    EXPECT_EQ(core->modules, nullptr);
    EXPECT_EQ(core->module_mask, 0u);
    EXPECT_EQ(running(core), h("base_a"));  // the rest of the core stands
  }
  {
    debug_capture capture;
    ai_core* core = make("twice");
    EXPECT_TRUE(capture.contains("kind 10 twice"));
    // The second kind-10 module is left out, so kind 36 is still found.
    ASSERT_NE(core->get_inode(36), nullptr);
    EXPECT_EQ(core->get_inode(36)->get_kind(), 36u);
    EXPECT_EQ(core->get_inode(10)->params().get_int(h("second"), 0, nullptr), 0);
  }
}

// The owner words a pack holds are no cores: a core destroyed before it
// bound its modules (the destructor rebinds kind 3) must not follow them.
TEST_F(AiCoreOfActor, ALoadedModuleHasNoOwnerUntilItsCoreBindsIt) {
  ASSERT_TRUE(loaded);
  ai_core* core = make("stray_owner");
  for (uint32_t kind : {3u, 36u}) {
    ASSERT_NE(core->get_inode(kind), nullptr) << kind;
    ASSERT_EQ(core->get_inode(kind)->get_owner(), nullptr) << kind;
  }
  make("stray_owner")->bind_modules();
  EXPECT_EQ(cores.back()->get_inode(36)->get_owner(), cores.back().get());
  cores.clear();
}

static_assert(sizeof(biped_layer_inode) == ai_layout::biped_layer_inode);
static_assert(sizeof(jump_layer_inode) == ai_layout::jump_layer_inode);

// The jump layer loads from its module block as the launch states find it,
// by its kind, with no jump data of its own; a layer's record without its
// stream is a damaged block, never a layer read from the next module's
// bytes.
TEST_F(AiCoreOfActor, TheJumpLayerLoadsFromItsBlockAndACutRecordIsRefused) {
  ASSERT_TRUE(loaded);
  {
    debug_capture capture;
    ai_core* core = make("jumper");
    EXPECT_FALSE(capture.contains("module block"));
    EXPECT_EQ(core->module_mask, (uint64_t{1} << 10) | (uint64_t{1} << 22) | (uint64_t{1} << 36));
    jump_layer_inode* layer = find_jump_layer(core);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->get_kind(), 22u);
    EXPECT_EQ(layer->get_type(), 4);
    EXPECT_EQ(layer->get_jump_info(), nullptr);
    EXPECT_EQ(layer->goal_points.size(), 0u);
    EXPECT_EQ(layer->path_points.size(), 0u);
    ASSERT_NE(core->get_inode(36), nullptr);
    EXPECT_EQ(core->get_inode(36)->get_kind(), 36u);
  }
  {
    debug_capture capture;
    ai_core* core = make("cut_jumper");
    EXPECT_TRUE(capture.contains("module block"));
    EXPECT_EQ(core->modules, nullptr);
    EXPECT_EQ(find_jump_layer(core), nullptr);
  }
}

// Scripts of base-machine operations: each step's answer, and the running
// machine, the pending state and the stack after each.
TEST_F(AiCoreOfActor, BaseMachinePushesAndPopsFollowTheirScript) {
  enum op_kind { push, pop, set, frame };
  struct step {
    op_kind op;
    const char* graph;
    bool immediate;
    bool answer;
    const char* running;
    uint32_t pending;
    std::vector<const char*> stack;
  };
  struct script {
    const char* what;
    std::vector<step> steps;
  };
  const std::vector<script> scripts = {
      {"two pushes then two pops return to the first",
       {{push, "base_b", true, true, "base_b", 0, {"base_a"}},
        {push, "base_c", true, true, "base_c", 0, {"base_b", "base_a"}},
        {pop, "base_c", true, true, "base_b", 0, {"base_a"}},
        {pop, "base_b", true, true, "base_a", 0, {}}}},
      {"popping the middle id only takes it off the stack",
       {{push, "base_b", true, true, "base_b", 0, {"base_a"}},
        {push, "base_c", true, true, "base_c", 0, {"base_b", "base_a"}},
        {pop, "base_b", true, true, "base_c", 0, {"base_a"}},
        {pop, "base_b", true, false, "base_c", 0, {"base_a"}}}},
      {"a push while a switch is pending remembers the pending id; popping it cancels",
       {{push, "base_b", false, true, "base_a", 1, {"base_a"}},
        {push, "base_c", false, true, "base_a", 1, {"base_b", "base_a"}},
        {pop, "base_c", false, true, "base_a", 0, {"base_a"}},
        {frame, nullptr, false, true, "base_a", 0, {"base_a"}}}},
      {"a switch that is not immediate happens over the next frame",
       {{set, "base_b", false, true, "base_a", 1, {}},
        {frame, nullptr, false, true, "base_b", 0, {}}}},
      {"ids the resource does not list, or never pushed, change nothing",
       {{set, "unlisted", true, false, "base_a", 0, {}},
        {push, "unlisted", true, false, "base_a", 0, {}},
        {pop, "base_a", true, false, "base_a", 0, {}},
        {push, "base_b", true, true, "base_b", 0, {"base_a"}},
        {pop, "base_c", true, false, "base_b", 0, {"base_a"}}}},
  };
  for (const script& s : scripts) {
    SCOPED_TRACE(s.what);
    ai_core* core = make();
    for (size_t i = 0; i < s.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const step& st = s.steps[i];
      bool answer = true;
      switch (st.op) {
        case push: answer = core->push_base_machine(id(st.graph), st.immediate); break;
        case pop: answer = core->pop_base_machine(id(st.graph), st.immediate); break;
        case set: answer = core->set_base_machine(id(st.graph), st.immediate); break;
        case frame: core->frame_advance(0.1f); break;
      }
      EXPECT_EQ(answer, st.answer);
      EXPECT_EQ(running(core), h(st.running));
      EXPECT_EQ(core->pending_state, st.pending);
      std::vector<uint32_t> expected;
      for (const char* g : st.stack) expected.push_back(h(g));
      EXPECT_EQ(stack(core), expected);
      // Only the running machine is left alive.
      EXPECT_EQ(core->machines.size(), 1u);
    }
    cores.clear();
  }
}

TEST_F(AiCoreOfActor, DisableNestsAndRaisesEachEventOnce) {
  ai_core* core = make();
  event_callback_ref disabled, enabled;
  count_event(disabled, "AI_DISABLED");
  count_event(enabled, "AI_ENABLED");
  core->push_ai_disable();
  core->push_ai_disable();
  EXPECT_EQ(running(core), h("disabled"));
  EXPECT_EQ(disabled.count, 1u);
  core->pop_ai_disable();
  EXPECT_TRUE(core->is_disabled());
  EXPECT_EQ(running(core), h("disabled"));
  EXPECT_EQ(enabled.count, 0u);
  core->pop_ai_disable();
  EXPECT_FALSE(core->is_disabled());
  EXPECT_EQ(running(core), h("base_a"));
  EXPECT_EQ(enabled.count, 1u);
  // Below zero clamps and pops nothing.
  core->pop_ai_disable();
  EXPECT_EQ(core->disable_count, 0);
  EXPECT_EQ(enabled.count, 1u);
  EXPECT_EQ(running(core), h("base_a"));
  disabled.remove(owner->handle, h("AI_DISABLED"));
  enabled.remove(owner->handle, h("AI_ENABLED"));
}

TEST_F(AiCoreOfActor, ThirtyTwoTimersRunAndTheThirtyThirdIsRefused) {
  ai_core* core = make();
  ai_flag_set* flags = ai_core_basic_flags(core);
  ASSERT_NE(flags, nullptr);
  const slim::float_option_var one(1.0f), two(2.0f);
  // Names of the dictionary whose flags start clear.
  auto name = [](int i) { return h(ai_flag_names[20 + i]); };
  auto index = [&](int i) { return ai_flag_dictionary::instance()->find(name(i)); };
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(core->activate_timer(name(i), one, 0)) << i;
  EXPECT_EQ(core->timer_slots_in_use, ~0u);
  EXPECT_TRUE(flags->get(index(31)));
  {
    // Refused quietly: the timers report nothing.
    debug_capture capture;
    EXPECT_FALSE(core->activate_timer(name(32), one, 0));
    EXPECT_EQ(capture.count(), 0u);
  }
  EXPECT_FALSE(flags->get(index(32)));
  EXPECT_EQ(core->active_timers.size(), 32u);
  // Activating a running timer restarts it from its own duration and takes
  // no slot.
  core->advance_timers(0.5f);
  EXPECT_TRUE(core->activate_timer(name(3), two, 0));
  EXPECT_EQ(core->timers[3].value, 1.0f);
  EXPECT_EQ(core->timers[4].value, 0.5f);
  // A stopped timer frees its slot and flag; the next takes the lowest slot.
  core->deactivate_timer(name(5));
  EXPECT_FALSE(flags->get(index(5)));
  EXPECT_EQ(core->timer_slots_in_use, ~(1u << 5));
  EXPECT_EQ(core->timers[5].slot, -1);
  EXPECT_TRUE(core->activate_timer(name(32), two, 0));
  EXPECT_EQ(core->active_timers.back(), &core->timers[5]);
  EXPECT_EQ(core->timers[5].name, name(32));
  EXPECT_EQ(core->timers[5].slot, 5);
  EXPECT_TRUE(flags->get(index(32)));
}

TEST_F(AiCoreOfActor, WithoutABasicModuleTimersAndFlagsDoNothing) {
  ai_core core;
  core.owner = owner;
  EXPECT_FALSE(core.activate_timer(h(ai_flag_names[20]), slim::float_option_var(1.0f), 0));
  EXPECT_EQ(core.timer_slots_in_use, 0u);
  ai_set_ai_flag(owner, h(ai_flag_names[20]), true);
  EXPECT_FALSE(ai_get_ai_flag(owner, h(ai_flag_names[20])));
}

TEST_F(AiCoreOfActor, ThePreFrameStepRunsTimersThenStrategyAndTheFrameRunsTacticsWhenAllowed) {
  ai_core* core = make();
  ASSERT_NE(core->base_machine, nullptr);
  ai_flag_set* flags = ai_core_basic_flags(core);
  ASSERT_NE(flags, nullptr);
  // One machine for both background controllers; its update command notes
  // which controller ran and how many timers were still running then.
  slim_test::machine_kit kit("background");
  kit.state("think");
  slim_test::recording_command* think = kit.command("think", slim::SLIM_PHASE_UPDATE);
  think->log_to_runner = false;
  struct sight {
    slim::slim_generic_controller* controller;
    size_t timers;
    uint32_t debug_flags;
  };
  std::vector<sight> seen;
  think->action = [&](slim::slim_generic_controller* c, float, uint32_t) {
    seen.push_back({c, core->active_timers.size(), c->debug_flags});
  };
  entity_test::g_frame = 5;
  const slim::slim_machine* m = kit.prepare();
  ai_basic_inode node;
  int host = 0;
  auto make_controller = [&](const char* name, uint32_t role) {
    auto* c = new slim::slim_actor_controller(name, owner, 0, nullptr);
    c->role_flags = role;
    c->set_owner_node(&node, false);
    c->host = reinterpret_cast<enhanced_state*>(&host);
    c->als_node = reinterpret_cast<info_node*>(&host);
    c->set_machine(m);
    return c;
  };
  core->main_controller = make_controller("", 0);
  core->strategy_controller = make_controller("*STRATEGY*", slim::slim_role_strategy);
  core->tactics_controller = make_controller("*TACTICS*", slim::slim_role_tactics);
  core->main_controller->debug_flags = slim::slim_debug_watched;
  // A timer that ends at its first step.
  ASSERT_TRUE(core->activate_timer(h(ai_flag_names[20]), slim::float_option_var(0.001f), 0));

  submit_pre_ai_core_jobs(1.0f);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].controller, core->strategy_controller);
  EXPECT_EQ(seen[0].timers, 0u);
  // From the second frame the debug bit copied from the main controller
  // stays (the first step refreshes the controller's own selection).
  submit_pre_ai_core_jobs(1.0f);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].debug_flags & slim::slim_debug_watched, 0u);

  const int32_t allowed = ai_flag_dictionary::instance()->find(h("allowed_to_tactics"));
  flags->set(allowed, false);
  core->frame_advance(0.1f);
  EXPECT_EQ(seen.size(), 2u);
  flags->set(allowed, true);
  core->frame_advance(0.1f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].controller, core->tactics_controller);
  core->clear_slim_setup();
  EXPECT_EQ(core->strategy_controller, nullptr);
}

TEST_F(AiCoreOfActor, AFinishedLayersExitCodeIsReadableUntilTheEndOfTheNextFrame) {
  ai_core* core = make();
  state_machine* layer = core->create_machine(core->base_machine, id("layer"), nullptr);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->get_parent(), core->base_machine);
  // One machine per graph.
  EXPECT_EQ(core->create_machine(nullptr, id("layer"), nullptr), nullptr);
  EXPECT_EQ(core->create_machine(nullptr, id("no_such_graph"), nullptr), nullptr);
  EXPECT_EQ(find_child_machine(core->base_machine, id("layer")), layer);
  core->frame_advance(0.1f);  // the layer starts
  the_script().queue(h("run"), EXIT_WITH_SUCCESS);
  core->frame_advance(0.1f);  // ... and ends
  EXPECT_EQ(core->find_machine(id("layer")), nullptr);
  EXPECT_EQ(find_child_machine(core->base_machine, id("layer")), nullptr);
  EXPECT_EQ(core->get_finished_exit(id("layer")), 1u);
  core->frame_advance(0.1f);
  EXPECT_EQ(core->get_finished_exit(id("layer")), ai_no_exit_code);
  EXPECT_EQ(running(core), h("base_a"));
}

TEST_F(AiCoreOfActor, StopChildMachineAsksOnceAndForgetTreeLeavesTheMachinesRunning) {
  ai_core* core = make();
  state_machine* layer = core->create_machine(core->base_machine, id("layer"), nullptr);
  EXPECT_FALSE(stop_child_machine(core->base_machine, id("flee_layer")));
  EXPECT_TRUE(stop_child_machine(core->base_machine, id("layer")));
  EXPECT_EQ(layer->get_state(), uint32_t{state_machine::state_shutdown_requested});
  EXPECT_TRUE(stop_child_machine(core->base_machine, id("layer")));
  core->forget_machine_tree(core->base_machine);
  EXPECT_TRUE(core->machines.empty());
  EXPECT_EQ(core->find_machine(id("base_a")), nullptr);
  // The tree is the test's now.
  state_machine* base = core->base_machine;
  core->base_machine = nullptr;
  core->destroy_machine(base);
}

TEST_F(AiCoreOfActor, StatusBitsFollowTheRunningState) {
  struct row {
    const char* graph;
    bool flee_layer;
    uint32_t bits;
    const char* state;
  };
  const row rows[] = {
      {"base_a", false, 0, "a"},
      {"base_b", false, ai_core_flags::handles_attack | ai_core_flags::handles_block, "b"},
      {"car", false, ai_core_flags::inside_car, "seat"},
      {"base_a", true, ai_core_flags::fleeing, "a"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.graph);
    ai_core* core = make();
    auto* puppet = new std_puppet_inode();
    ASSERT_EQ(core->add_inode(puppet), puppet);
    ASSERT_TRUE(core->set_base_machine(id(r.graph), true));
    if (r.flee_layer) core->create_machine(core->base_machine, id("flee_layer"), nullptr);
    core->flags |= ai_core_flags::status_bits;
    core->update_status(0.1f);
    EXPECT_EQ(core->flags & ai_core_flags::status_bits, r.bits);
    EXPECT_EQ(core->current_state_name, h(r.state));
    // The puppet module hears the state's name.
    uint32_t told = 0;
    puppet->params().get_hash(&told, h("current_state"), 0, nullptr);
    EXPECT_EQ(told, h(r.state));
    cores.clear();
  }
}

TEST_F(AiCoreOfActor, TheFramesOwnSteps) {
  ai_core* core = make();
  auto* driver = new kind_module(41);
  core->path_location = driver;
  core->created_path_location = 1;
  core->frame_advance(0.1f);
  EXPECT_EQ(driver->frames, 1);
  core->params.set_int(h("disable_path_location_inode"), 1);
  core->frame_advance(0.1f);
  EXPECT_EQ(driver->frames, 1);
  // The slave module's request pops "slave" over the next frames.
  ASSERT_TRUE(core->push_base_machine(id("slave"), true));
  core->flags |= ai_core_flags::pop_slave;
  core->frame_advance(0.1f);
  EXPECT_EQ(core->flags & ai_core_flags::pop_slave, 0u);
  EXPECT_EQ(core->pending_state, ai_pending_none);
  EXPECT_EQ(running(core), h("base_a"));
}

// Attaching to a master pushes "slave" over the running machine at once;
// ending the last link pops it at the next frame.
TEST_F(AiCoreOfActor, ASlaveRunsTheSlaveMachineWhileItHasAMaster) {
  ai_core* core = make();
  core->frame_advance(0.1f);
  ASSERT_EQ(running(core), h("base_a"));
  actor master(string_hash("ai_master"), 0);
  EXPECT_FALSE(core->attach_to_master(master.handle, 2)) << "no slave module";
  auto* slaves = static_cast<slave_inode*>(core->add_inode(new slave_inode()));
  ASSERT_NE(slaves, nullptr);
  EXPECT_FALSE(core->attach_to_master(master.handle, 2)) << "no animation system";
  als_stand_in::scripted_system logic;
  als_holder holder{};
  holder.object = &logic.system;
  owner->ensure_extension()->als = &holder;
  EXPECT_FALSE(core->attach_to_master(0, 2)) << "no master entity";

  ASSERT_TRUE(core->attach_to_master(master.handle, 2));
  EXPECT_EQ(running(core), h("slave")) << "pushed at once";
  EXPECT_EQ(stack(core), std::vector<uint32_t>{h("base_a")});
  EXPECT_NE(core->flags & ai_core_flags::slave, 0u);
  EXPECT_TRUE(slaves->has_master(2));
  EXPECT_EQ(core->controlling, nullptr) << "control was given back";
  EXPECT_FALSE(core->attach_to_master(master.handle, 2)) << "the layer is held";
  ASSERT_TRUE(core->attach_to_master(master.handle, 5));
  EXPECT_EQ(stack(core), std::vector<uint32_t>{h("base_a")}) << "a second master pushes nothing";

  core->end_slave(master.handle, 2);
  EXPECT_NE(core->flags & ai_core_flags::slave, 0u) << "one master left";
  core->end_slave(master.handle, 5);
  EXPECT_EQ(core->flags & ai_core_flags::slave, 0u);
  EXPECT_EQ(running(core), h("slave")) << "popped by the next frame, not at once";
  core->frame_advance(0.1f);
  EXPECT_EQ(core->flags & ai_core_flags::pop_slave, 0u);
  EXPECT_EQ(running(core), h("base_a"));
  owner->extension->als = nullptr;
}

TEST_F(AiCoreOfActor, ResetRestartsTheBaseMachineAndRebindsTheModules) {
  ai_core* core = make();
  auto* m = new kind_module(3);
  core->add_inode(m);
  core->frame_advance(0.1f);  // the first state starts
  the_script().logging = true;
  core->reset();
  EXPECT_NE(core->base_machine, nullptr);
  EXPECT_EQ(running(core), h("base_a"));
  // The state was left and entered again.
  const std::vector<std::string>& log = the_script().log;
  const std::vector<std::string> expected = {"deactivate " + tag("a") + " 0", "activate " + tag("a") + " 0",
                                             "frame " + tag("a") + " 106"};
  EXPECT_EQ(log, expected);
  the_script().logging = false;
  EXPECT_EQ(m->resets, 1);
  // With the base machine gone and nothing pending, ten tiny frames bring
  // none: only the modules are rebound.
  core->destroy_machine(core->base_machine);
  core->reset();
  EXPECT_EQ(core->base_machine, nullptr);
  EXPECT_EQ(m->resets, 2);
}

// Refusal reasons of take_control, walking the pairs held.
TEST_F(AiCoreOfActor, ControlPairsRefuseWithTheirReasons) {
  ai_core a, b, c, d;
  uint32_t reason = 99;
  ASSERT_TRUE(ai_core::take_control(&a, &b, &reason));
  EXPECT_EQ(reason, 1u);
  ASSERT_TRUE(ai_core::take_control(&a, &b, &reason));  // the same pair again
  EXPECT_EQ(b.control_count, 2u);
  EXPECT_EQ(b.controlling, &a);
  struct row {
    ai_core* controller;
    ai_core* target;
    uint32_t reason;
  };
  const row rows[] = {
      {&c, &a, 4},  // a controls another
      {&b, &c, 2},  // the controller b is controlled
      {&b, &a, 3},  // a, the target, controls the controller b
      {&c, &b, 5},  // b is controlled by another
      {&a, &c, 0},  // a already controls another
  };
  for (const row& r : rows) {
    reason = 99;
    EXPECT_FALSE(ai_core::take_control(r.controller, r.target, &reason));
    EXPECT_EQ(reason, r.reason);
  }
  ai_core::release_control(&a, &b);
  EXPECT_EQ(b.control_count, 1u);
  EXPECT_EQ(b.controlling, &a);
  ai_core::release_control(&a, &b);
  EXPECT_EQ(b.control_count, 0u);
  EXPECT_EQ(b.controlling, nullptr);
  // Releasing what was never taken leaves the lock alone.
  ai_core::release_control(&a, &b);
  EXPECT_EQ(b.machine_lock->count, 0u);
  EXPECT_TRUE(ai_core::take_control(&d, &c, &reason));
  ai_core::release_control(&d, &c);
}

// A take that waits for its target's machine lock does not hold the pair
// list meanwhile: the thread holding that lock (inside the target's frame)
// can still ask for control of another core, and one of the two wins.
TEST_F(AiCoreOfActor, ATakeWaitingForTheTargetsLockLeavesThePairListFree) {
  ai_core a, b, c, d;
  std::atomic<int> phase{0};
  std::atomic<bool> outer_done{false};
  bool inner = false;
  std::thread frame([&] {
    recursive_lock_enter(b.machine_lock);
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    // Until the other take has listed its pair (then it is waiting for
    // this lock), a probe of the pair list succeeds; it could only block
    // here if the waiting take held the list. No fixed sleep: on a loaded
    // machine the other thread may take any time to get there.
    while (!outer_done) {
      uint32_t why = 0;
      if (!ai_core::take_control(&d, &b, &why)) {
        if (why == 5) break;
      } else {
        ai_core::release_control(&d, &b);
      }
      std::this_thread::yield();
    }
    inner = ai_core::take_control(&b, &c, nullptr);
    if (inner) ai_core::release_control(&b, &c);
    recursive_lock_release(b.machine_lock);
  });
  while (phase != 1) std::this_thread::yield();
  phase = 2;
  const bool outer = ai_core::take_control(&a, &b, nullptr);
  outer_done = true;
  frame.join();
  EXPECT_NE(outer, inner);
  if (outer) ai_core::release_control(&a, &b);
  EXPECT_EQ(b.control_count, 0u);
}

TEST_F(AiCoreOfActor, PushCheckedTakesAndGivesBackControl) {
  ai_core* core = make();
  ai_core other;
  ASSERT_TRUE(ai_core::take_control(&other, core, nullptr));
  // Another core holds control: refused, nothing pushed.
  EXPECT_FALSE(core->push_base_machine_checked(nullptr, id("base_b"), true));
  EXPECT_EQ(running(core), h("base_a"));
  EXPECT_TRUE(core->push_base_machine_checked(&other, id("base_b"), true));
  EXPECT_EQ(running(core), h("base_b"));
  ai_core::release_control(&other, core);
  // True even when the push itself fails.
  EXPECT_TRUE(core->push_base_machine_checked(nullptr, id("unlisted"), true));
  EXPECT_EQ(core->control_count, 0u);
}

TEST_F(AiCoreOfActor, SetUpChoosesTheLocomotionLayerAndItsMachineFollows) {
  ai_core* core = make();
  auto* layer = new test_layer();
  core->add_inode(layer);
  ASSERT_EQ(core->get_inode(12), layer);
  core->complete_setup();
  EXPECT_EQ(core->locomotion_layer, layer);
  EXPECT_EQ(layer->activations, 1);
  EXPECT_EQ(core->locomotion_request, 0u);
  // Nothing runs yet: stopping has nothing to stop.
  EXPECT_FALSE(core->stop_locomotion());
  // A navigation request asks for the machine; the frame makes it.
  core->locomotion_request = 2;
  core->frame_advance(0.1f);
  ASSERT_NE(core->locomotion_machine, nullptr);
  EXPECT_EQ(core->locomotion_machine->get_id(), id("biped_layer"));
  EXPECT_TRUE(core->stop_locomotion());
  core->frame_advance(0.1f);
  EXPECT_EQ(core->locomotion_machine, nullptr);
  // It ended by request: the layer's failure exit.
  EXPECT_EQ(core->locomotion_result, 2u);
  EXPECT_EQ(core->get_finished_exit(id("biped_layer")), 2u);
  // Facing hands the layer the turn rate (no goto runs now).
  ASSERT_NE(owner->world_po, nullptr);
  owner->set_abs_position(vector3d(1, 0, 2));
  EXPECT_TRUE(core->face_point(vector3d(4, 0, 6), 5.0f));
  EXPECT_FLOAT_EQ(layer->turn_rate, 5.0f);
}

TEST_F(AiCoreOfActor, LocomotionLayersAreCheckedAndAMissingMachineIsReported) {
  ai_core* core = make();
  EXPECT_FALSE(core->face_point(vector3d(1, 0, 0), 0.0f));
  EXPECT_TRUE(core->stop_locomotion());  // no layer: nothing to stop
  auto* layer = new test_layer();
  core->add_inode(layer);
  EXPECT_FALSE(core->set_locomotion_layer(h("crawl_layer")));  // no such module
  EXPECT_FALSE(core->set_locomotion_layer(h("als")));          // a module, not a layer
  layer->graph = id("layer");                                  // not an allowed graph
  EXPECT_FALSE(core->set_locomotion_layer(h("biped_layer")));
  EXPECT_EQ(core->locomotion_layer, nullptr);
  layer->graph = id("biped_layer");
  ASSERT_TRUE(core->set_locomotion_layer(h("biped_layer")));
  // The layer's graph goes missing: the request ends with a failure.
  layer->graph = id("no_such_graph");
  core->locomotion_request = 2;
  core->frame_advance(0.1f);
  EXPECT_EQ(core->locomotion_machine, nullptr);
  EXPECT_EQ(core->locomotion_result, 2u);
  EXPECT_EQ(core->locomotion_request, 0u);
  // A waiting request is cancelled by a stop.
  core->locomotion_request = 2;
  core->locomotion_result = 106;
  EXPECT_TRUE(core->stop_locomotion());
  EXPECT_EQ(core->locomotion_request, 0u);
  EXPECT_EQ(core->locomotion_result, 2u);
}

// The names a layer change takes are the module kinds' names, which for the
// jump layer is not its machine's name; a module must be a kind of layer,
// and its machine one the actor's resource lists.
TEST_F(AiCoreOfActor, ALayerChangeTakesTheKindNamesOfLayerModules) {
  ai_core* core = make();
  auto* jump = new jump_layer_inode();
  core->add_inode(jump);
  core->add_inode(new loco_inode());
  auto* unlisted = new test_layer();
  unlisted->graph = id("unlisted");
  core->add_inode(unlisted);
  struct row {
    const char* name;
    loco_inode* layer;  // the active layer afterwards; null: refused
  };
  const row rows[] = {
      {"jump_layer", nullptr},   // the machine's name, not a kind name
      {"jump_layer_inode", jump},
      {"loco_inode", nullptr},   // a plain loco_inode has no machine of its own
      {"biped_layer", nullptr},  // a layer whose machine the resource does not list
      {"no_such_layer", nullptr},
  };
  for (const row& r : rows) {
    core->locomotion_layer = nullptr;
    EXPECT_EQ(core->set_locomotion_layer(h(r.name)), r.layer != nullptr) << r.name;
    EXPECT_EQ(core->locomotion_layer, r.layer) << r.name;
  }
  EXPECT_EQ(jump->get_machine_id().name, h("jump_layer"));
}

TEST_F(AiCoreOfActor, TheUnmovingLayerStandsInItsStateUntilStopped) {
  ai_core* core = make();
  auto* still = new unmoving_layer_inode();
  core->add_inode(still);
  ASSERT_TRUE(core->set_locomotion_layer(h("unmoving_layer")));
  EXPECT_EQ(core->locomotion_layer, still);
  ASSERT_TRUE(core->navigate_to(vector3d(5, 0, 0), 1.0f, 1.0f, false, false, false, false));
  core->frame_advance(0.1f);  // the machine is made
  core->frame_advance(0.1f);  // and enters its state
  ASSERT_NE(core->locomotion_machine, nullptr);
  EXPECT_EQ(core->locomotion_machine->get_id(), id("unmoving_layer"));
  const enhanced_state* standing = core->locomotion_machine->get_current_state();
  ASSERT_NE(standing, nullptr);
  EXPECT_EQ(standing->get_class_hash(), h("unmoving_state"));
  EXPECT_EQ(core->state_category, 1u);  // idle while it stands
  std::vector<uint32_t> required;
  const_cast<enhanced_state*>(standing)->collect_required_inodes(required);
  EXPECT_EQ(required, std::vector<uint32_t>{h("als_inode")});
  // Nothing in the state ends it: the goto stays pending.
  for (int i = 0; i < 20; ++i) core->frame_advance(0.1f);
  EXPECT_EQ(core->locomotion_machine->get_current_state(), standing);
  EXPECT_EQ(core->locomotion_result, ai_no_exit_code);
  // A stop ends the machine, and the idle category goes with the state.
  EXPECT_TRUE(core->stop_locomotion());
  core->frame_advance(0.1f);
  EXPECT_EQ(core->locomotion_machine, nullptr);
  EXPECT_EQ(core->locomotion_result, 2u);
  EXPECT_EQ(core->state_category, 0u);
}

// Two other actors' jobs send this actor requests and switch its layer while
// its own job runs its frames, whose goto reads the route each frame. The
// owner's frame holds the core's lock for its machine ticks, and requests
// take the same lock, so no route is replaced (or freed, which the
// address-sanitizer build would catch) under a running read.
TEST_F(AiCoreOfActor, CrossActorRequestsNeverReplaceARouteUnderTheOwnersFrame) {
  ai_core* core = make();
  auto* walk = new test_layer();
  walk->graph = id("reader_a");
  auto* stand = new still_test_layer();
  stand->graph = id("reader_b");
  core->add_inode(walk);
  core->add_inode(stand);
  ASSERT_TRUE(core->set_locomotion_layer(h("biped_layer")));
  route_reader_state::reads = 0;
  route_reader_state::torn = 0;

  std::atomic<int> running{2};
  auto requester = [&](int seed) {
    vector3d points[8];
    for (int i = 0; i < 10000; ++i) {
      if (i % 64 == 63) {
        core->set_locomotion_layer(h(((i / 64) + seed) % 2 == 0 ? "biped_layer" : "unmoving_layer"));
        continue;
      }
      const uint32_t count = 1 + static_cast<uint32_t>((i + seed) % 8);
      for (uint32_t k = 0; k < count; ++k) points[k] = vector3d(static_cast<float>(i * 2 + seed), 0, 0);
      core->request_navigation(points, count, 1.0f, 1.0f, false, false, false, false);
    }
    --running;
  };
  std::thread first(requester, 0);
  std::thread second(requester, 1);
  while (running > 0) core->frame_advance(0.02f);
  first.join();
  second.join();
  // The last request's goto runs on: its machine starts and reads.
  for (int i = 0; i < 5; ++i) core->frame_advance(0.02f);
  EXPECT_GT(route_reader_state::reads.load(), 0);
  EXPECT_EQ(route_reader_state::torn.load(), 0);
}

TEST_F(AiCoreOfActor, StopLocomotionGivesUpWhenAnotherThreadHoldsTheMachineLock) {
  ai_core* core = make();
  core->add_inode(new test_layer());
  ASSERT_TRUE(core->set_locomotion_layer(h("biped_layer")));
  core->locomotion_request = 2;
  std::atomic<int> phase{0};
  std::thread holder([&] {
    recursive_lock_enter(core->machine_lock);
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    recursive_lock_release(core->machine_lock);
  });
  while (phase != 1) std::this_thread::yield();
  EXPECT_FALSE(core->stop_locomotion());
  EXPECT_EQ(core->locomotion_request, 2u);
  phase = 2;
  holder.join();
  EXPECT_TRUE(core->stop_locomotion());
}

// A core made, or a disable-all asked, while the AI frame is open on
// another thread is queued (the maker does not wait for the frame) and
// applied when the frame closes.
TEST_F(AiCoreOfActor, RequestsMadeWhileTheFrameIsOpenElsewhereWaitForItToClose) {
  ai_core* before = make();
  ai_frame_open();
  std::unique_ptr<ai_core> made;
  std::thread job([&] {
    made = std::make_unique<ai_core>(resource("cop"), nullptr, owner);
    ai_push_ai_disable_all();
  });
  job.join();  // no hang: nothing waited on the frame
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->link->list, nullptr);
  EXPECT_EQ(ai_frame_queued_count(), 2u);
  EXPECT_FALSE(before->is_disabled());
  // The frame's own thread is not queued.
  ai_core* inside = make();
  EXPECT_EQ(inside->link->list, &ai_active_list);
  ai_frame_close();
  EXPECT_EQ(ai_frame_queued_count(), 0u);
  EXPECT_EQ(made->link->list, &ai_active_list);
  EXPECT_TRUE(before->is_disabled());
  EXPECT_TRUE(made->is_disabled());
  ai_pop_ai_disable_all();
  EXPECT_FALSE(made->is_disabled());
  made.reset();
  // A queued core that goes before the frame closes leaves the queue.
  ai_frame_open();
  std::unique_ptr<ai_core> quick_core;
  std::thread quick([&] { quick_core = std::make_unique<ai_core>(); });
  quick.join();
  EXPECT_EQ(ai_frame_queued_count(), 1u);
  quick_core.reset();
  EXPECT_EQ(ai_frame_queued_count(), 0u);
  ai_frame_close();
}

TEST_F(AiCoreOfActor, CoresMadeAndDestroyedOnJobsWhileFramesOpenAndCloseStayListed) {
  const uint32_t baseline = ai_active_list.count;
  std::atomic<bool> stop{false};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 3; ++t)
    jobs.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ai_core* core = new ai_core();
        std::this_thread::yield();
        delete core;
      }
    });
  std::thread frames([&] {
    while (!stop) {
      ai_frame_open();
      std::this_thread::yield();
      ai_frame_close();
    }
  });
  for (std::thread& j : jobs) j.join();
  stop = true;
  frames.join();
  EXPECT_EQ(ai_active_list.count, baseline);
  EXPECT_EQ(ai_frame_queued_count(), 0u);
}

// The holder as it lies in an actor's image: the key, the parameter list's
// 32-byte record inside the holder, then its marker in the second stream.
TEST(AiHolderWriter, WritesTheHandWrittenHolder) {
  mash_writer w;
  ai_holder_write(w, ai_holder_desc{0x1234ABCDu, 86, {}});
  std::vector<uint8_t> expected(16 + 48, 0);
  const uint32_t words[] = {0, 16, 64, 0, 0x1234ABCDu, 86};
  std::memcpy(expected.data(), words, sizeof(words));
  expected.push_back(0x00);  // no parameters: no marker
  EXPECT_EQ(w.finish(), expected);
}

TEST_F(AiCoreOfActor, AnActorBuildsItsCoreFromItsHolderAndDestroysItWithItself) {
  install_actor_ai_services();
  entity_image_contents c;
  c.class_name = "actor";
  c.ai_holder = true;
  c.ai_name = h("COP");
  c.ai_type = core_ai_resource_type;
  c.ai_params = {als_param_desc::of_int("team", 9), als_param_desc::of_int("keep_at_water_level", 1)};
  fixture_buffer image(entity_image_write(c));
  const uint32_t listed = ai_active_list.count;
  world_push_pack(&pack->slot);
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  world_pop_pack();
  ASSERT_NE(e, nullptr);
  ai_core* core = ai_core_of(e);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->get_actor(), e);
  EXPECT_EQ(core->team, 9u);
  EXPECT_EQ(core->get_inode(36)->get_actor(), e);  // bound at set-up
  EXPECT_EQ(running(core), h("base_a"));
  EXPECT_EQ(ai_active_list.count, listed + 1);
  // The physical and standing interfaces ask the core: it has one, its
  // actor is in no region, and it keeps its parameter's water rule.
  EXPECT_EQ(interfaces_ai().ai_core_region_state(e), 2u);
  EXPECT_TRUE(interfaces_ai().has_ai_core(e));
  EXPECT_EQ(interfaces_ai().keep_at_water_level(e), 1);
  EXPECT_EQ(interfaces_ai().ai_core_region_state(owner), 0u) << "no core";
  EXPECT_FALSE(interfaces_ai().has_ai_core(owner));
  EXPECT_EQ(interfaces_ai().keep_at_water_level(owner), 0);
  e->release_members();
  EXPECT_EQ(ai_active_list.count, listed);
  // A holder whose key is not of a core AI resource gets no core, whatever
  // the resource of that name is.
  c.ai_name = h("BASE_A");
  c.ai_type = state_graph_resource_type;
  fixture_buffer wrong(entity_image_write(c));
  debug_capture capture;
  world_push_pack(&pack->slot);
  entity_base* other = create_entity_from_image(0, wrong.data(), wrong.size(), nullptr, nullptr, 0);
  world_pop_pack();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ai_core_of(other), nullptr);
  EXPECT_TRUE(capture.contains("not a core AI resource"));
  other->release_members();
  actor_ai.reset();
  interfaces_ai.reset();
}

TEST_F(AiCoreOfActor, AMachineWaitingForItsLayerGoesOnOnceTheLayerIsDestroyed) {
  ai_core* core = make();
  core->frame_advance(0.1f);
  state_machine* base = core->base_machine;
  state_machine* layer = core->create_machine(base, id("layer"), nullptr);
  base->wait(layer);
  EXPECT_EQ(base->get_state(), uint32_t{state_machine::state_waiting});
  core->frame_advance(0.1f);  // the layer starts; the base still waits
  EXPECT_EQ(base->get_state(), uint32_t{state_machine::state_waiting});
  the_script().queue(h("run"), EXIT_WITH_FAILURE);
  core->frame_advance(0.1f);  // the layer ends and is destroyed
  EXPECT_EQ(base->get_awaited_child(), nullptr);
  EXPECT_TRUE(base->get_children().empty());
  EXPECT_EQ(core->get_finished_exit(id("layer")), 2u);
  core->frame_advance(0.1f);
  EXPECT_EQ(base->get_state(), uint32_t{state_machine::state_running});
}

// The animation module's first layer hears the combat mode and the end of a
// locomotion machine, and its state says whether the actor can be attacked.
TEST_F(AiCoreOfActor, TheAnimationLayerHearsTheStatusAndTheEndOfLocomotion) {
  ai_core core;
  core.owner = owner;
  als_stand_in::scripted_system als;
  auto* inode = new als_inode();
  ASSERT_EQ(core.add_inode(inode), inode);
  inode->system = &als.system;
  core.update_status(0.1f);
  const std::vector<std::pair<uint32_t, float>> combat_mode = {{96u, 0.0f}};
  EXPECT_EQ(als.base.float_writes, combat_mode);
  EXPECT_NE(core.flags & ai_core_flags::can_be_attacked, 0u);  // "can_be_attacked" defaults to 1
  als.base.ints[h("can_be_attacked")] = 0;
  core.update_status(0.1f);
  EXPECT_EQ(core.flags & ai_core_flags::can_be_attacked, 0u);
  // The combat mode is on only while the combat-target module is engaged
  // with a target that is still there.
  auto* combat = new combat_target_inode();
  ASSERT_EQ(core.add_inode(combat), combat);
  struct mode_case {
    const char* what;
    uint32_t status;
    bool target;
    float mode;
  };
  const mode_case modes[] = {
      {"engaged", combat_target_inode::status_in_combat, true, 1.0f},
      {"engaged and seen", combat_target_inode::status_seen, true, 1.0f},
      {"lost", combat_target_inode::status_lost, true, 0.0f},
      {"engaged, no target", combat_target_inode::status_in_combat, false, 0.0f},
  };
  for (const mode_case& m : modes) {
    SCOPED_TRACE(m.what);
    combat->get_target()->init(m.target ? owner->handle : 0);
    combat->target_status = m.status;
    als.base.float_writes.clear();
    core.update_status(0.1f);
    const std::vector<std::pair<uint32_t, float>> written = {{96u, m.mode}};
    EXPECT_EQ(als.base.float_writes, written);
  }
  // A finished locomotion machine stops the layer's desired speed.
  als.base.float_writes.clear();
  core.resource = resource("cop");
  ASSERT_NE(core.create_machine(nullptr, id("biped_layer"), &core.locomotion_machine), nullptr);
  core.mark_machine_finished(core.locomotion_machine);
  core.release_finished_machines();
  EXPECT_EQ(core.locomotion_machine, nullptr);
  const std::vector<std::pair<uint32_t, float>> stopped = {{0u, 0.0f}};
  EXPECT_EQ(als.base.float_writes, stopped);
  inode->system = nullptr;
}

}  // namespace

// Layers set up before they join a core (listed for the passes under the
// kind they had then) end in one list of their kind, and leave no trace in
// the pass lists when they go.
TEST(AiCoreModules, ModulesListedBeforeTheyJoinACoreKeepOneListOfTheirKind) {
  auto lists_holding = [](const info_node* m) {
    uint32_t n = 0;
    if (module_pass_sets[module_frame_pass] != nullptr)
      for (const module_kind_list* l : *module_pass_sets[module_frame_pass])
        n += static_cast<uint32_t>(std::count(l->modules.begin(), l->modules.end(), m));
    return n;
  };
  std::vector<const info_node*> gone;
  {
    ai_core a, b;
    for (ai_core* core : {&a, &b}) {
      auto* layer = new biped_layer_inode();
      layer->post_unmash();
      ASSERT_EQ(core->add_inode(layer), layer);
      gone.push_back(layer);
    }
    for (const info_node* layer : gone) EXPECT_EQ(lists_holding(layer), 1u);
  }
  // Only the addresses are compared: the modules went with their cores.
  for (const info_node* layer : gone) EXPECT_EQ(lists_holding(layer), 0u) << "nothing left behind";
}

// Kinds 32 and above live in the upper word of the presence mask.
TEST(AiCoreModules, HasInodeReadsTheKindsBitOfTheWholeMask) {
  ai_core core;
  EXPECT_FALSE(core.has_inode(40));
  core.module_mask = uint64_t{1} << 40;
  EXPECT_TRUE(core.has_inode(40));
  EXPECT_FALSE(core.has_inode(8)) << "bit 8 of the upper word, not of the lower";
  EXPECT_FALSE(core.has_inode(64));
  core.module_mask = 0;
}
