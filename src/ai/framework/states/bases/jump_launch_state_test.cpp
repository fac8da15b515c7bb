// The AI jump: the take-off waits for the animation's action moment, the
// flight lands by the standing interface or a floor contact and marks the
// first descending position.
#include <gtest/gtest.h>

#include <memory>
#include <cmath>
#include <string>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/packs/pack_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

// Drives the jump's launch and flight states frame by frame against a scripted animation system,
// with no real animation or physics step running. The fixture loads a state graph from a pack and
// builds one actor with its animation module, jump layer, physical and standing interfaces. A test
// then enters a state directly, scripts what the animation or the body reports, and calls
// frame_advance. Results are read from the exit code, the jump layer's positions, the pending
// velocity change and the recorded animation requests and writes.
uint32_t h(const char* s) { return mash_name_hash(s); }

class JumpStates : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    loco_graphs_add(w);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // The pack's slot is the resource context only while it loads; the later graph lookup names
      // the slot explicitly.
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    graph = find_state_graph(resource_key(h("jump_layer"), state_graph_resource_type), &pack->slot);
    ASSERT_NE(graph, nullptr);

    jumper = std::make_unique<ai_test::ai_actor>("jumper");
    jumper->core->owner = jumper.get();
    jumper->core->alive = 1;
    entity_test::add_entity(&place_region, jumper.get());
    als_module = new als_inode();
    ASSERT_EQ(jumper->core->add_inode(als_module), als_module);
    // The module points at the fixture's own scripted system, so what a test writes into `als` is
    // what the states read back.
    als_module->system = &als.system;
    layer = new jump_layer_inode();
    ASSERT_EQ(jumper->core->add_inode(layer), layer);
    physical = create_physical_interface_on_demand(jumper.get());
    // With a mass of 1, an impulse and a velocity change have the same numbers, so the launch
    // velocity can be compared directly.
    physical->mass = 1.0f;
    standing = create_standing_interface_on_demand(jumper.get());
    place_at(vector3d(0.0f, 10.0f, 0.0f));
    machine = std::make_unique<state_machine>(jumper->core, graph,
                                              resource_key(h("jump_layer"), state_graph_resource_type));
  }
  // Order matters: the machine uses the actor's core and the graph, so it goes first. The module
  // is detached from the fixture's animation system before its actor is destroyed, and the pack
  // holding the graph is unloaded only after both users are gone.
  void TearDown() override {
    machine.reset();
    als_module->system = nullptr;
    entity_test::remove_entity(&place_region, jumper.get());
    jumper.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  void place_at(const vector3d& p) {
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), p);
    jumper->set_abs_po(m);
  }
  // Activates the state by hand on the named node, with no previous node. The machine does not run
  // it, so an exit code comes back to the test instead of moving the graph on.
  template <class S>
  std::unique_ptr<S> enter(const char* name) {
    auto s = std::make_unique<S>();
    s->activate(machine.get(), graph->find_node(h(name)), nullptr, 0);
    return s;
  }
  // Sets what layer 0 reports: the playing state and the seconds left until its action moment. The
  // time stays set until it is overwritten or cleared.
  void plays(const char* state, float action_in) {
    als.base.current = h(state);
    als.base.event_times[static_cast<uint32_t>(event_id::ANIM_ACTION)] = action_in;
  }

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  state_graph* graph = nullptr;
  std::unique_ptr<ai_test::ai_actor> jumper;
  als_stand_in::scripted_system als;
  als_inode* als_module = nullptr;
  jump_layer_inode* layer = nullptr;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<state_machine> machine;
};

// The take-off is asked for (not forced) at activation, the jump's start
// recorded with no peak, and the launch velocity is added only in the frame
// whose span reaches the action moment, for either take-off animation.
TEST_F(JumpStates, TheLaunchWaitsForTheActionMomentOfEitherTakeOff) {
  for (const char* take_off : {"jump", "double_jump"}) {
    SCOPED_TRACE(take_off);
    als.base.requests.clear();
    als.base.current = 0;
    // The first round leaves 6 in y here, which would fail the second round's check that nothing
    // is pending before the action moment.
    physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    // A non-zero peak makes the reset on activation visible.
    layer->set_jump_peak_pos(vector3d(1.0f, 1.0f, 1.0f));
    layer->set_launch_velocity(vector3d(1.0f, 6.0f, 2.0f));
    auto s = enter<jump_launch_state>("launch");
    ASSERT_FALSE(als.base.requests.empty());
    EXPECT_EQ(als.base.requests.front().name, h("jump"));
    EXPECT_FALSE(als.base.requests.front().forced);
    EXPECT_EQ(layer->get_jump_start_pos().y, 10.0f);
    EXPECT_EQ(layer->get_jump_peak_pos().x, 0.0f);

    // The action moment is already due at 0.0, so only the state's name holds the launch back.
    plays("idle", 0.0f);
    EXPECT_EQ(s->frame_advance(0.1f), NO_EXIT) << "not yet in a take-off";
    plays(take_off, 0.25f);
    EXPECT_EQ(s->frame_advance(0.1f), NO_EXIT);
    EXPECT_EQ(physical->pending_velocity_change.y, 0.0f);
    // The limit is inclusive: 0.25 s ahead is beyond a 0.1 s frame, while exactly 0.1 s ahead
    // launches in it.
    plays(take_off, 0.1f);
    EXPECT_EQ(s->frame_advance(0.1f), EXIT_WITH_SUCCESS);
    EXPECT_EQ(physical->pending_velocity_change.y, 6.0f);
    EXPECT_EQ(physical->pending_velocity_change.z, 2.0f);
  }
}

// A take-off that never comes keeps the state waiting; after 2 s the wait
// is reported once.
TEST_F(JumpStates, ALaunchThatNeverComesKeepsWaitingAndSaysSoOnce) {
  auto s = enter<jump_launch_state>("launch");
  plays("jump", 0.0f);
  als.base.event_times.clear();  // no action moment in this animation
  debug_capture capture;
  // Nineteen frames of 0.1 s reach about 1.9 s, short of the 2 s limit. The next twenty run to
  // about 3.9 s, so the crossing falls well inside them whatever the rounding, and the later
  // frames show that the message is not repeated.
  for (int i = 0; i < 19; ++i) ASSERT_EQ(s->frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(debug_capture::messages(), 0u);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(s->frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(debug_capture::messages(), 1u);
  EXPECT_NE(debug_capture::text().find("ANIM_ACTION"), std::string::npos);
  EXPECT_EQ(physical->pending_velocity_change.y, 0.0f);
}

// Landing rules: standing lands with EXIT_WITH_LAND; a contact whose normal
// is above 0.7 up is a floor (the fall speed reaches the animation but the
// flight goes on without a splat); exactly 0.7 is a wall.
TEST_F(JumpStates, TheFlightLandsOnFloorsAndTreatsY07AsAWall) {
  struct row {
    bool standing;
    float normal_y;
    uint32_t code;
  };
  const row rows[] = {{true, 0.0f, EXIT_WITH_LAND}, {false, 0.71f, NO_EXIT}, {false, 0.7f, NO_EXIT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.normal_y);
    auto s = enter<jump_fly_state>("fly");
    // Cleared after activation, so only writes made by the frame itself count.
    als.base.float_writes.clear();
    standing->set_bit(standing_interface::flag_standing, r.standing);
    physical->set_bit(physical_interface::flag_attached_5, !r.standing);
    // The z part keeps the normal at unit length: 0.71 up gives about 0.704 sideways, and 0.7
    // gives about 0.714.
    physical->held_contact_normal = vector3d(0.0f, r.normal_y, std::sqrt(1.0f - r.normal_y * r.normal_y));
    // The body is already at rest on contact, so a fall speed of 12 can only come from the last
    // velocity, with its sign turned.
    physical->last_velocity = vector3d(0.0f, -12.0f, 0.0f);
    physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->frame_advance(0.1f), r.code);
    const bool floor = r.standing || r.normal_y > 0.7f;
    bool fall_speed_written = false;
    for (const auto& w : als.base.float_writes)
      if (w.second == 12.0f) fall_speed_written = true;
    EXPECT_EQ(fall_speed_written, floor);
  }
}

// The flight's peak is the first position at which the actor moves down,
// recorded once.
TEST_F(JumpStates, ThePeakIsTheFirstDescendingPositionOnly) {
  auto s = enter<jump_fly_state>("fly");
  EXPECT_EQ(als.base.requests.back().name, h("jump"));
  physical->set_velocity(vector3d(0.0f, 3.0f, 0.0f));
  s->frame_advance(0.1f);
  // The actor stands at a height of 10, so a peak taken too early would read 10 here, not 0.
  EXPECT_EQ(layer->get_jump_peak_pos().y, 0.0f) << "still rising";
  place_at(vector3d(0.0f, 12.0f, 0.0f));
  physical->set_velocity(vector3d(0.0f, -1.0f, 0.0f));
  s->frame_advance(0.1f);
  EXPECT_EQ(layer->get_jump_peak_pos().y, 12.0f);
  // Still descending, now at 11: a peak recorded anew on each falling frame would drop from 12 to
  // 11.
  place_at(vector3d(0.0f, 11.0f, 0.0f));
  s->frame_advance(0.1f);
  EXPECT_EQ(layer->get_jump_peak_pos().y, 12.0f);
}

}  // namespace
