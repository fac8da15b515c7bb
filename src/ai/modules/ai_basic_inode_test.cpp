/*
 * Drives the basic module, its root and the manipulation watch at three depths: bare objects on
 * the stack for the queue and the parameters, modules added to a test actor's core for targets,
 * controllers and passes, and modules written as bytes and loaded in place. The fixture binds the
 * classes that loading needs and empties the slim machine registry around each test. Controllers
 * and event callbacks built on the stack are unhooked at the end of their tests, before they are
 * destroyed.
 */
#include "ai/modules/ai_basic_inode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_frame.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/ai_resource_layouts.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "ai/data/core_ai_resource.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// Loaded objects are fixed up in place over the fixture's bytes, so the classes must have the
// sizes the fixture writes.
static_assert(sizeof(ai_root_inode) == ai_layout::ai_root_inode);
static_assert(sizeof(ai_basic_inode) == ai_layout::ai_basic_inode);
static_assert(sizeof(manip_watch_inode) == ai_layout::manip_watch_inode);

// An entity whose life a test decides.
class mortal : public entity_base {
 public:
  // Lets an entity be dead while its object still exists, which deleting it could not show.
  bool is_alive() const override { return alive; }
  bool alive = true;
};

class BasicModule : public entity_test::world_fixture {
 protected:
  // Classes are bound before any load, and the machine registry is emptied here and in TearDown so
  // that a name registered by one test is not found by the next.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    bind_ai_module_mash_classes();
    register_mash_classes();
    slim_machines_reset();
  }
  void TearDown() override {
    slim_machines_reset();
    entity_test::world_fixture::TearDown();
  }

  // A module written by its schema, read and fixed up in place.
  info_node* load(const ai_module_desc& d) {
    // The image comes in two parts, laid end to end in one buffer and then handed to the reader as
    // sections 0 and 1. With a prefix of 64 bytes in a buffer of 300, section 1 starts at byte 64
    // and holds 236.
    const ai_module_block block = ai_module_block_image({d});
    bytes = block.first;
    const uint32_t prefix = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), block.second.begin(), block.second.end());
    buffer = std::make_unique<fixture_buffer>(bytes);
    mash_info info(2, buffer->data(), buffer->size(), false);
    info.set_section(0, buffer->data(), prefix);
    info.set_section(1, buffer->data() + prefix, buffer->size() - prefix);
    info_node* node = mash_read_object<info_node>(info, nullptr, 0);
    EXPECT_TRUE(info.ok());
    if (node != nullptr) mash_construct_loaded(node);
    return node;
  }

  // Kept as members because the loaded module lives inside the buffer. Each load replaces it, so a
  // module has to be released before the next one is loaded.
  std::vector<uint8_t> bytes;
  std::unique_ptr<fixture_buffer> buffer;
};

TEST_F(BasicModule, EachSchemaLoadsAsItsClass) {
  struct schema {
    ai_module_desc desc;
    uint32_t size;
  };
  const schema cases[] = {{ai_root_inode_desc(), 104}, {ai_basic_inode_desc(), 520}, {manip_watch_inode_desc(), 56}};
  for (const schema& c : cases) {
    SCOPED_TRACE(c.desc.class_name);
    info_node* node = load(c.desc);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_class_hash(), h(c.desc.class_name.c_str()));
    EXPECT_EQ(node->get_size(), c.size);
    EXPECT_EQ(node->get_kind(), c.desc.kind);
    // The node's memory belongs to the buffer, so its members are released but the node is not
    // deleted.
    node->release_members();
  }
}

// A core AI resource whose block holds the three modules: the core's own
// copy of the block is fixed up in place and each module set up, and they
// go with the core.
TEST_F(BasicModule, ACoreBuiltFromAResourceSetsUpItsModules) {
  // Registered before the core is built, since the module looks up its default machines during
  // set-up. The resource gives no brain_machine parameter, so type 0 falls back to action_machine.
  slim_machine* brain = slim_register_machine("action_machine");
  core_ai_resource_desc d;
  d.base_machines = {{0x10, 85}};
  d.modules = {ai_basic_inode_desc({als_param_desc::of_float("spread_factor", 2.0f)}), manip_watch_inode_desc()};
  fixture_buffer image(core_ai_resource_image(d));
  mash_info info(2, image.data(), image.size(), true);
  ASSERT_TRUE(info.ok());
  auto* r = reinterpret_cast<core_ai_resource*>(info.take(0, 4, sizeof(core_ai_resource)));
  ASSERT_NE(r, nullptr);
  r->unmash(info, nullptr, 0);
  ASSERT_TRUE(info.ok());
  char why[192];
  ASSERT_TRUE(r->check_loaded(why, sizeof why)) << why;
  r->post_load();
  {
    // The inner scope ends the core, and the modules with it, before the resource it was built
    // from is released.
    ai_core core(r, nullptr, nullptr);
    ai_basic_inode* basic = ai_get_basic_inode(&core);
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->get_spread_factor(), 2.0f);
    EXPECT_EQ(basic->get_machine_for_type(0), brain);
    EXPECT_NE(basic->get_patrol(), nullptr);
    EXPECT_EQ(ai_core_basic_flags(&core), basic->flags);
    EXPECT_NE(core.get_inode(38), nullptr);
    EXPECT_TRUE(module_pass_set_contains(module_frame_pass, basic));
    basic->set_target_location(1, vector3d{1, 2, 3});
  }
  r->release();
}

TEST_F(BasicModule, DefaultMachinesComeByNameFromTheLoadedOnes) {
  slim_machine* brain = slim_register_machine("my_brain");
  slim_machine* seek = slim_register_machine("default_seek_machine");
  slim_machine* tactics = slim_register_machine("flex_tactics_machine");
  // The first parameter renames type 0's machine. The second keeps type 8 from
  // flex_tactics_machine, though a machine of that name is registered.
  info_node* node = load(ai_basic_inode_desc({als_param_desc::of_string("brain_machine", "my_brain"),
                                              als_param_desc::of_string("tactics_machine", "")}));
  ai_basic_inode* basic = as_root_inode(node)->as_basic();
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(basic->get_machine_for_type(0), brain);
  EXPECT_EQ(basic->get_machine_for_type(2), seek);
  // Named by an empty parameter, or not loaded: no machine.
  EXPECT_EQ(basic->get_machine_for_type(8), nullptr);
  EXPECT_NE(tactics, nullptr);
  EXPECT_EQ(basic->get_machine_for_type(5), nullptr);
  EXPECT_STREQ(basic->get_default_machine_name(5), "machine_default_patrol");
  // 1 and 9 are the types without a parameter; 27 is the first number past the table.
  for (uint32_t none : {1u, 9u, 27u, 1000u}) EXPECT_STREQ(basic->get_default_machine_name(none), "") << none;
  // The set-up state.
  EXPECT_NE(basic->get_patrol(), nullptr);
  EXPECT_NE(basic->flags, nullptr);
  for (ai_simple_target* t : basic->target_slots) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(basic->behavior_request[0], 0u);
  EXPECT_EQ(basic->behavior_request[1], 0xFFFFFFFFu);
  EXPECT_EQ(basic->behavior_request[2], 0xFFFFFFFFu);
  EXPECT_EQ(basic->behavior_request[6], 0u);
  node->release_members();
}

TEST_F(BasicModule, MachineOverridesAreMarkedAndRestartOnce) {
  slim_machine* fight = slim_register_machine("street_fight");
  ai_test::ai_actor a("thug");
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  ASSERT_NE(basic, nullptr);
  // The main controller runs a sub-machine of type 6 and one of type 3.
  slim::slim_actor_controller main_controller("", &a, 0, nullptr);
  a.core->main_controller = &main_controller;
  // A child controller tagged with a type stands for a sub-machine of that type; no machine has to
  // run in it.
  auto add_child = [&](int32_t type) {
    auto* child = static_cast<slim::slim_actor_controller*>(main_controller.create_child_controller());
    child->machine_type = type;
    main_controller.set_child(child);
    return child;
  };
  add_child(6);

  EXPECT_EQ(basic->get_machine_for_type(27), nullptr);
  EXPECT_FALSE(basic->is_machine_default(27));
  basic->set_machine_for_type(27, fight);
  EXPECT_TRUE(basic->is_machine_default(6));
  basic->set_machine_for_type_by_name(6, "street_fight");
  EXPECT_FALSE(basic->is_machine_default(6));
  EXPECT_EQ(basic->get_machine_for_type(6), fight);
  // The next frame stops type 6 once: the child running it goes; a child
  // made afterwards is left alone by the following frame.
  basic->frame_advance(0.03f);
  EXPECT_EQ(main_controller.child(), nullptr);
  slim::slim_actor_controller* later = add_child(6);
  basic->frame_advance(0.03f);
  EXPECT_EQ(main_controller.child(), later);
  // A name that names no loaded machine overrides with none: the default rules.
  basic->set_machine_for_type_by_name(6, "not_loaded");
  EXPECT_TRUE(basic->is_machine_default(6));
  // The controller is a local declared after the actor and goes first, so the core must not keep
  // its address.
  a.core->main_controller = nullptr;
}

// The core's timers and AI flags live in its basic module's flag set; a
// module of kind 36 that is no basic module class holds none.
TEST_F(BasicModule, TheCoresFlagsAreTheBasicModules) {
  ai_test::ai_actor a("timer_owner");
  EXPECT_EQ(ai_core_basic_flags(a.core), nullptr);
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  EXPECT_EQ(ai_core_basic_flags(a.core), basic->flags);
  EXPECT_EQ(ai_get_basic_inode(a.core), basic);
  EXPECT_EQ(ai_get_basic_inode(static_cast<entity_base*>(&a)), basic);
}

TEST_F(BasicModule, AttackQueueHoldsEightAndRefusesMore) {
  ai_basic_inode basic;
  for (int32_t id = 1; id <= 7; ++id) EXPECT_TRUE(basic.push_attack(id));
  // The one free place is at the back; the insert shifts ids 1 to 7 into places 1 to 7 and puts
  // 100 in place 0.
  EXPECT_TRUE(basic.push_attack_front(100));
  EXPECT_FALSE(basic.push_attack(9));
  EXPECT_FALSE(basic.push_attack_front(9));
  EXPECT_EQ(basic.attack_count, 8u);
  const int32_t expect[8] = {100, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(basic.attack_queue, expect, sizeof expect), 0);
  // Only the count goes back to 0, so the next push writes place 0 over the old 100.
  basic.clear_attacks();
  EXPECT_TRUE(basic.push_attack(5));
  EXPECT_EQ(basic.attack_queue[0], 5);
}

TEST_F(BasicModule, FrameClearsDeadAndGoneEntityTargetsButKeepsWaypoints) {
  ai_test::ai_actor a("guard");
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  // Three fates: dead but still present, deleted, and alive. The first is cleared because its
  // entity answers that it is not alive; the deleted one has no entity to ask and has to be seen
  // by its target's invalid kind.
  mortal dying, living;
  auto* gone = new mortal();
  basic->set_target_entity(0, &dying);
  basic->set_target_entity(1, gone);
  basic->set_target_entity(2, &living);
  basic->set_target_location(3, vector3d{1, 2, 3});
  // The patrol names the dead entity too, yet the patrol's own kind is neither an entity nor
  // invalid, so the frame leaves slot 24 alone.
  basic->get_patrol()->add_waypoint_entity(&dying, 2.0f, 1);
  dying.alive = false;
  delete gone;
  basic->frame_advance(0.03f);
  EXPECT_EQ(basic->target_slots[0], nullptr);
  EXPECT_EQ(basic->target_slots[1], nullptr);
  EXPECT_NE(basic->target_slots[2], nullptr);
  EXPECT_NE(basic->target_slots[3], nullptr);
  EXPECT_EQ(basic->get_patrol()->size(), 1u);
  EXPECT_EQ(basic->get_target_type(24), static_cast<uint32_t>(ai_target_patrol));
}

// The conditional write answers whether it wrote, leaves a slot of another
// kind alone and refuses the slots outside the table.
TEST_F(BasicModule, ConditionalSlotWriteOnlyOverTheKindAskedFor) {
  ai_test::ai_actor a("guard");
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  mortal first, second;
  basic->set_target_location(3, vector3d{1, 2, 3});
  struct row {
    int32_t slot;
    uint32_t when;
    bool written;
  };
  // The rows run in order on one module and build on each other: the second finds slot 2 filled by
  // the first, and the fourth replaces the location that the third had to leave.
  const row rows[] = {
      {2, ai_target_invalid, true},    // an empty slot is taken
      {2, ai_target_invalid, false},   // now held: kept
      {3, ai_target_invalid, false},   // a location is not empty
      {3, ai_target_location, true},   // the kind asked for
      {-2, ai_target_invalid, false},  // the actor itself
      {24, ai_target_invalid, false},  // the patrol
      {-1, ai_target_invalid, false},  // the hero
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.slot);
    const uint32_t before = basic->get_target_type(r.slot);
    EXPECT_EQ(basic->set_target_entity_if_kind(r.slot, &first, r.when), r.written);
    EXPECT_EQ(basic->get_target_type(r.slot), r.written ? static_cast<uint32_t>(ai_target_entity) : before);
    if (r.written) {
      EXPECT_EQ(basic->get_target_entity(r.slot), &first);
    }
  }
  // Another entity this time, since a wrong write of first over first would not show.
  EXPECT_FALSE(basic->set_target_entity_if_kind(2, &second, ai_target_invalid));
  EXPECT_EQ(basic->get_target_entity(2), &first) << "the first write stands";
}

// Two owners racing to fill the same empty slot: exactly one write lands in
// every round, which a look and a write in two holds would not promise.
TEST_F(BasicModule, RacingConditionalWritesFillAnEmptySlotOnce) {
  ai_test::ai_actor a("guard");
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  mortal one, two;
  // A lost race shows only in some interleavings, hence the many rounds, each starting from an
  // empty slot.
  for (int round = 0; round < 2000; ++round) {
    basic->clear_target(2);
    std::atomic<int> go{0};
    bool wrote_one = false, wrote_two = false;
    std::thread t([&] {
      // Each thread counts itself in and spins until both are there, so the two writes start at
      // about the same time.
      go.fetch_add(1);
      while (go.load() < 2) {
      }
      wrote_two = basic->set_target_entity_if_kind(2, &two, ai_target_invalid);
    });
    go.fetch_add(1);
    while (go.load() < 2) {
    }
    wrote_one = basic->set_target_entity_if_kind(2, &one, ai_target_invalid);
    // wrote_two is a plain bool; the join makes the other thread's write to it visible and has to
    // come before the check.
    t.join();
    ASSERT_NE(wrote_one, wrote_two) << "round " << round;
    EXPECT_EQ(basic->get_target_entity(2), wrote_one ? &one : &two);
  }
}

// The AI frame's module passes run the modules: a dead target is gone after
// the frame pass, and a watch module hears its throw.
TEST_F(BasicModule, TheModulePassesAdvanceTheModules) {
  ai_test::ai_actor a("passer");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  auto* watch = static_cast<manip_watch_inode*>(a.core->add_inode(new manip_watch_inode()));
  EXPECT_TRUE(module_pass_set_contains(module_frame_pass, basic));
  EXPECT_TRUE(module_pass_set_contains(module_post_frame_pass, basic));
  EXPECT_TRUE(module_pass_set_contains(module_frame_pass, watch));
  mortal victim;
  basic->set_target_entity(7, &victim);
  victim.alive = false;
  // Seeded with 5, so the 0 read afterwards can only have been written during the pass.
  watch->params().set_int(h("has_incoming_object"), 5);
  ai_module_pass(0.03f, module_frame_pass);
  EXPECT_EQ(basic->target_slots[7], nullptr);
  EXPECT_EQ(watch->params().get_int(h("has_incoming_object"), -1, nullptr), 0);
}

TEST_F(BasicModule, NamedParametersAnswerTheirDefaults) {
  // Nothing has been loaded or set, so the getters have to give their own fallbacks.
  ai_basic_inode basic;
  EXPECT_EQ(basic.get_actual_car_seat(), -1.0f);
  EXPECT_EQ(basic.get_base_damage_scalar(), 1.0f);
  EXPECT_EQ(basic.get_spread_factor(), 1.0f);
  EXPECT_EQ(basic.get_attack_recovery_time(), 3.0f);
  EXPECT_EQ(basic.get_attack_recovery_time_var(), 1.0f);
  EXPECT_EQ(basic.get_blocked_attack_types(), 0);
  EXPECT_EQ(basic.get_currently_controlling_ai(), 0);
  EXPECT_STREQ(basic.get_grapple_react_category(3), "");
  basic.params().set_string(h("grapple_03_react_cat"), "heavy");
  EXPECT_STREQ(basic.get_grapple_react_category(3), "heavy");
  basic.set_actual_car_seat(2.0f);
  EXPECT_EQ(basic.get_actual_car_seat(), 2.0f);
  // The empty name is never stored.
  basic.set_float_param(0, 4.0f);
  EXPECT_FALSE(basic.params().has(0));
}

TEST_F(BasicModule, RebindRestoresTheSavedParametersAndResetsControllers) {
  ai_test::ai_actor a("boss");
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  slim::slim_actor_controller main_controller("", &a, 0, nullptr), strategy("*STRATEGY*", &a, 0, nullptr);
  a.core->main_controller = &main_controller;
  a.core->strategy_controller = &strategy;
  // Any state will do: it only makes current_state non-null, so that the reset in rebind can be
  // seen.
  const slim::slim_state running("running", slim::ASG_STATE_TYPE_DONT_CARE, false, false);
  main_controller.current_state = &running;
  strategy.current_state = &running;
  basic->set_float_param(h("rage"), 1.0f);
  basic->save_parameters();
  // Changed after the save: rebind has to bring back 1, not keep 9.
  basic->set_float_param(h("rage"), 9.0f);
  basic->set_target_location(4, vector3d{1, 1, 1});
  basic->rebind();
  EXPECT_EQ(basic->get_float_param(h("rage")), 1.0f);
  EXPECT_NE(basic->override_params, nullptr);
  EXPECT_EQ(basic->target_slots[4], nullptr);
  EXPECT_EQ(main_controller.current_state, nullptr);
  EXPECT_EQ(strategy.current_state, nullptr);
  // Both controllers are locals that go before the actor, so the core lets go of them first.
  a.core->main_controller = nullptr;
  a.core->strategy_controller = nullptr;
}

TEST_F(BasicModule, SenseCachesAreSizedAtSetUpAndClearedEachFrame) {
  // Registered before the root is built, since its caches take their size at set-up: two senses,
  // two entries.
  slim_register_cached_sense("can_see_hero");
  slim_register_cached_sense("is_hurt");
  ai_root_inode root;
  ASSERT_EQ(root.sense_computed.size(), 2u);
  root.sense_computed[1] = 1;
  root.frame_advance(0.03f);
  EXPECT_EQ(root.sense_computed[1], 0);
}

// ---- manipulation watch ----------------------------------------------------------------------

vector3d g_velocity{0, 0, 0};
// Answers g_velocity for whichever handle is asked about, so the test steers the throw by changing
// that one variable between frames.
bool test_velocity(uint32_t, vector3d* v) {
  *v = g_velocity;
  return true;
}

TEST_F(BasicModule, WatchRaisesOneEventWhenAThrowStartsAndOneWhenItEnds) {
  ai_set_thrown_velocity_source(test_velocity);
  ai_test::ai_actor a("watcher");
  a.core->owner = &a;
  a.set_abs_position(vector3d{0, 0, 0});
  auto* watch = static_cast<manip_watch_inode*>(a.core->add_inode(new manip_watch_inode()));
  ASSERT_NE(watch, nullptr);
  event_callback_ref incoming, not_incoming;
  incoming.add(a.handle, h("THROW_INCOMING"), event_count_callback, 0);
  not_incoming.add(a.handle, h("THROW_NOT_INCOMING"), event_count_callback, 0);
  entity_base rock;
  rock.set_abs_position(vector3d{10, 0, 0});
  g_velocity = vector3d{0, 0, 1};  // across the actor's line: the default angle passes it
  add_thrown_object(rock.handle);
  // The rock is 10 away, within the radius of 15, and its velocity is at right angles to the line
  // to the actor (dot product 0), which the default angle still lets through. The second frame
  // sees the same object and must not raise the event again.
  watch->frame_advance(0.03f);
  watch->frame_advance(0.03f);
  EXPECT_EQ(incoming.count, 1u);
  uint32_t seen = 0;
  watch->params().get_entity(&seen, h("incoming_object"), 0, nullptr);
  EXPECT_EQ(seen, rock.handle);
  EXPECT_EQ(watch->params().get_int(h("has_incoming_object"), -1, nullptr), 1);
  rock.set_abs_position(vector3d{20, 0, 0});  // out of the radius of 15
  // Again two frames for one event: only the change from incoming to not incoming counts.
  watch->frame_advance(0.03f);
  watch->frame_advance(0.03f);
  EXPECT_EQ(not_incoming.count, 1u);
  EXPECT_EQ(watch->params().get_int(h("has_incoming_object"), -1, nullptr), 0);
  // The last incoming object stays named.
  watch->params().get_entity(&seen, h("incoming_object"), 0, nullptr);
  EXPECT_EQ(seen, rock.handle);

  // With an angle of 0 even an object flying straight at the actor fails
  // (the dot product would have to exceed 1).
  watch->params().set_float(h("detect_angle"), 0.0f);
  // Well inside the radius and heading along the line to the actor, so the dot product is at its
  // highest, 1, and only the angle test can turn it down.
  rock.set_abs_position(vector3d{5, 0, 0});
  g_velocity = vector3d{-1, 0, 0};
  watch->frame_advance(0.03f);
  EXPECT_EQ(incoming.count, 1u);
  // Taken off the list while the rock still exists; the callbacks below go before the counters
  // they write to.
  remove_thrown_object(rock.handle);
  incoming.remove(a.handle, h("THROW_INCOMING"));
  not_incoming.remove(a.handle, h("THROW_NOT_INCOMING"));
  // Cleared so that later tests do not read velocities from this one.
  ai_set_thrown_velocity_source(nullptr);
}

}  // namespace

namespace {

// The grapple react categories (1 to 5, the module's own list) and the
// weapon names (slots 0 to 3); any other number reads the empty text.
TEST_F(BasicModule, GrappleReactCategoriesAndWeaponNamesByNumber) {
  ai_basic_inode basic;
  basic.set_string_param(compute_string_hash("grapple_01_react_cat"), "stagger");
  basic.set_string_param(compute_string_hash("grapple_05_react_cat"), "throw");
  basic.set_string_param(compute_string_hash("weapon_name_00"), "pistol");
  basic.set_string_param(compute_string_hash("weapon_name_03"), "rocket");
  // Categories count from 1 and weapon slots from 0, so one number can hit in one list and miss in
  // the other: 0 names only a weapon, 5 only a reaction. For 4 both are empty, the category
  // because it is unset, the weapon because slot 4 does not exist.
  const struct {
    int32_t number;
    const char* react;
    const char* weapon;
  } rows[] = {{-1, "", ""}, {0, "", "pistol"}, {1, "stagger", ""}, {3, "", "rocket"},
              {4, "", ""},  {5, "throw", ""},  {6, "", ""}};
  for (const auto& r : rows) {
    EXPECT_STREQ(basic.get_grapple_react_cat(r.number), r.react) << r.number;
    EXPECT_STREQ(basic.get_weapon_name(r.number), r.weapon) << r.number;
    EXPECT_EQ(basic.has_weapon_name(r.number), r.weapon[0] != '\0') << r.number;
  }
}

}  // namespace
