/*
 * Runs the navigation commands on an actor standing at (1, 0, 1) and reads two records: the routes
 * its locomotion layer receives and the vector parameters written to its scripted animation base
 * layer. Tests call execute directly with a chosen phase, so no state machine decides when a
 * command runs. Target slot 1 holds the destination and slot 3 the facing location; both start
 * empty and are filled by the tests that need them.
 */
#include "ai/slim/classes/motion/slim_navigation_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using loco_test::recording_layer;

using namespace slim;

constexpr uint32_t flag_stop_movement = mash_name_hash("flag_stop_movement");
constexpr uint32_t jump_forced = mash_name_hash("jump_forced");
constexpr uint32_t default_goto_speed = mash_name_hash("default_goto_speed");
constexpr uint32_t override_slim_facing = mash_name_hash("override_slim_facing");
constexpr uint32_t facing_target = 3;

// The wall or flight layer, known to the core by its class name.
class swift_layer : public info_node {
 public:
  // The class hash comes from the given name, which lets one type stand for either the wall or the
  // flight layer.
  explicit swift_layer(const char* class_name) : class_hash(mash_name_hash(class_name)) {}
  uint32_t get_class_hash() const override { return class_hash; }
  uint32_t class_hash;
};

class NavigationCommands : public slim_test::slim_world {
 protected:
  // The base SetUp and the actor services come before the walker, which is built on them. The
  // layer and the ALS node are then attached by hand, since the commands reach them through the
  // core and the controller.
  void SetUp() override {
    slim_world::SetUp();
    install_actor_ai_services();
    walker = std::make_unique<slim_test::slim_actor>("walker");
    walker->a.core->alive = 1;
    walker->a.set_abs_position(vector3d(1.0f, 0.0f, 1.0f));
    layer = static_cast<recording_layer*>(walker->a.core->add_inode(new recording_layer(resource_key(0, loco_graph_resource_type))));
    // Makes the recording layer the one that receives the core's navigation requests.
    walker->a.core->locomotion_layer = layer;
    // The speed a negative goto speed falls back to, seen as 2.5 in the cases below.
    layer->params().set_float(default_goto_speed, 2.5f);
    als = static_cast<als_inode*>(walker->a.core->add_inode(new als_inode()));
    als->system = &anim.system;
    // The commands read the ALS node from the controller, not from the core, so adding it to the
    // core is not enough.
    walker->main->als_node = als;
  }
  void TearDown() override {
    // The walker goes first, while the world it was built in is still set up.
    walker.reset();
    slim_world::TearDown();
  }
  // The layer starts stopped, so a test can tell whether a command released it.
  swift_layer* add_layer(const char* class_name) {
    auto* l = static_cast<swift_layer*>(walker->a.core->add_inode(new swift_layer(class_name)));
    l->params().set_int(flag_stop_movement, 1);
    return l;
  }
  slim_generic_controller* c() { return walker->main.get(); }
  ai_basic_inode* node() { return walker->basic; }
  // Each entry is a parameter number with the vector written, in order of writing, and entries
  // stay for the whole test.
  const std::vector<std::pair<uint32_t, vector3d>>& facing_writes() const { return anim.base.vector_writes; }

  // Defaults to no facing location and a negative radius, so a test names just what it is about.
  // The path flag comes third here, as in the command's constructor.
  static slim_navigate_to_target_command go(float speed, float movement, bool path, uint32_t facing = ai_target_count,
                                            bool away = false, float radius = -1.0f) {
    return slim_navigate_to_target_command("go", float_option_var(speed), float_option_var(movement),
                                           flag_option_var(path), location_option_var(facing),
                                           flag_option_var(away), float_option_var(radius));
  }

  // Members are destroyed in reverse order, so being declared before walker keeps this system
  // alive while als still points to it.
  als_stand_in::scripted_system anim{3};  // outlives the walker's modules
  std::unique_ptr<slim_test::slim_actor> walker;
  recording_layer* layer = nullptr;
  als_inode* als = nullptr;
};

// With slot 1 empty the command returns before it clears the stop flag, so the flag keeps the 1
// that add_layer gave it.
TEST_F(NavigationCommands, AnEmptyNavigationSlotRequestsNothingAndLeavesTheLayersStopped) {
  swift_layer* surface = add_layer("swift_surface_layer_inode");
  for (uint32_t phase : {1u, 2u}) go(-1.0f, 0.0f, true).execute(c(), 0.0f, phase);
  EXPECT_TRUE(layer->routes.empty());
  EXPECT_EQ(surface->params().get_int(flag_stop_movement, 0, nullptr), 1);
}

TEST_F(NavigationCommands, AStandardMoveGoesOnUpdateWithTheLayersDefaults) {
  swift_layer* surface = add_layer("swift_surface_layer_inode");
  swift_layer* flight = add_layer("swift_flight_layer_inode");
  node()->set_target_location(1, vector3d(10.0f, 0.0f, 5.0f));

  go(-1.0f, 0.0f, true).execute(c(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(layer->routes.empty()) << "a standard move waits for the update";
  // Both layers may move again, whatever the phase.
  EXPECT_EQ(surface->params().get_int(flag_stop_movement, 1, nullptr), 0);
  // The fallback passed is 1, so reading 0 shows that the command really wrote the parameter.
  EXPECT_EQ(flight->params().get_int(flag_stop_movement, 1, nullptr), 0);

  // Each case gives the arguments and the speed and radius the layer should report. Negative
  // values take the defaults, 2.5 and 1.5; a radius of 0.1 is raised to 0.25, while 4.0 passes
  // unchanged. Movement types 2 and 7 must behave like 0.
  struct {
    float speed, radius;
    bool path;
    float movement;
    float want_speed, want_radius;
  } cases[] = {
      {-1.0f, -1.0f, true, 0.0f, 2.5f, 1.5f},  // the layer's speed parameter, its radius default
      {3.0f, 0.1f, false, 2.0f, 3.0f, 0.25f},  // the radius floor; a zip moves as standard
      {-1.0f, 4.0f, true, 7.0f, 2.5f, 4.0f},   // an unknown movement type too
  };
  for (const auto& k : cases) {
    // Routes pile up across executions, so they are cleared for the count of one to hold in each
    // case.
    layer->routes.clear();
    go(k.speed, k.movement, k.path, ai_target_count, false, k.radius).execute(c(), 0.0f, SLIM_PHASE_UPDATE);
    ASSERT_EQ(layer->routes.size(), 1u);
    EXPECT_EQ(layer->routes[0].x, 10.0f);
    EXPECT_EQ(layer->routes[0].z, 5.0f);
    EXPECT_FLOAT_EQ(layer->get_goto_speed(), k.want_speed);
    EXPECT_FLOAT_EQ(layer->get_goto_radius(), k.want_radius);
    EXPECT_EQ(layer->strafe, 0) << "no facing location";
    // The path flag ends up as the layer's direct_goto, true as 1 and false as 0.
    EXPECT_EQ(layer->direct_goto, k.path ? 1 : 0);
    EXPECT_EQ(layer->allow_nonpath_fallback, 1);
    EXPECT_EQ(layer->goto_requested, 1);
  }
  EXPECT_TRUE(facing_writes().empty());
}

// Runs the jump first without a wall layer and then with one, because only the second can make a
// request on enter.
TEST_F(NavigationCommands, AJumpIsForcedOnlyOnEnterOfTheWallLayer) {
  node()->set_target_location(1, vector3d(4.0f, 2.0f, 0.0f));
  // Without the wall layer: no enter request; the update still moves.
  go(-1.0f, 1.0f, false).execute(c(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(layer->routes.empty());
  go(-1.0f, 1.0f, false, facing_target).execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(layer->routes.size(), 1u);
  EXPECT_EQ(layer->direct_goto, 0);
  EXPECT_EQ(layer->strafe, 0);

  swift_layer* surface = add_layer("swift_surface_layer_inode");
  layer->routes.clear();
  go(-1.0f, 1.0f, false).execute(c(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(surface->params().get_int(jump_forced, 0, nullptr), 1);
  EXPECT_EQ(surface->params().get_int(flag_stop_movement, 1, nullptr), 0);
  ASSERT_EQ(layer->routes.size(), 1u);
  // The flag passed is false, so the 1 comes from the enter branch itself.
  EXPECT_EQ(layer->direct_goto, 1) << "the jump asks for the path whatever the flag";

  // Reset by hand so that a later phase forcing the jump again would show up as 1.
  surface->params().set_int(jump_forced, 0);
  for (uint32_t phase : {uint32_t{SLIM_PHASE_UPDATE}, uint32_t{SLIM_PHASE_EXIT}, uint32_t{SLIM_PHASE_RULE}})
    go(-1.0f, 1.0f, false).execute(c(), 0.0f, phase);
  EXPECT_EQ(surface->params().get_int(jump_forced, 0, nullptr), 0);
  // One route came from the enter above and one from the update in the loop, which also brings
  // direct_goto back to the false flag.
  EXPECT_EQ(layer->routes.size(), 2u) << "the update moves; exit and rule phases do nothing";
  EXPECT_EQ(layer->direct_goto, 0);
}

// The walker is at (1, 0, 1). A facing location at (1, 0, 5) lies 4 along z, which becomes the
// unit vector (0, 0, 1), or (0, 0, -1) when facing away.
TEST_F(NavigationCommands, AFacingLocationTurnsTheActorWhileItGoes) {
  node()->set_target_location(1, vector3d(10.0f, 0.0f, 0.0f));
  // Empty facing slot: the facing is dropped, the move still made.
  go(-1.0f, 0.0f, true, facing_target).execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(layer->routes.size(), 1u);
  EXPECT_EQ(layer->strafe, 0);
  EXPECT_TRUE(facing_writes().empty());

  node()->set_target_location(facing_target, vector3d(1.0f, 0.0f, 5.0f));
  go(-1.0f, 0.0f, true, facing_target).execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  go(-1.0f, 0.0f, true, facing_target, true).execute(c(), 0.0f, SLIM_PHASE_UPDATE);
  // The layer's strafe is the facing argument of the request; it was 0 above, while the facing
  // slot was empty.
  EXPECT_EQ(layer->strafe, 1);
  ASSERT_EQ(facing_writes().size(), 2u);
  EXPECT_EQ(facing_writes()[0].first, slim_facing_vector_param);
  EXPECT_FLOAT_EQ(facing_writes()[0].second.z, 1.0f);
  EXPECT_FLOAT_EQ(facing_writes()[0].second.x, 0.0f);
  EXPECT_FLOAT_EQ(facing_writes()[1].second.z, -1.0f) << "facing away points from the location to the owner";
}

// Goes through the turn command's outcomes in order: no location, a normal turn, an override, and
// a location at the owner's own position. The count of writes shows which of them wrote.
TEST_F(NavigationCommands, TurnToTargetWritesTheUnitDirectionUnlessTheAnimationOverrides) {
  const slim_turn_to_target_command turn("turn", 2, location_option_var(facing_target));
  turn.execute(c(), 0.0f, 2);
  EXPECT_TRUE(facing_writes().empty()) << "nothing to turn to";

  // Straight above the walker: the difference (0, 7, 0) becomes (0, 1, 0), so height is kept in
  // the direction.
  node()->set_target_location(facing_target, vector3d(1.0f, 7.0f, 1.0f));
  turn.execute(c(), 0.0f, 2);
  ASSERT_EQ(facing_writes().size(), 1u);
  EXPECT_EQ(facing_writes()[0].first, slim_facing_vector_param);
  EXPECT_FLOAT_EQ(facing_writes()[0].second.x, 0.0f);
  EXPECT_FLOAT_EQ(facing_writes()[0].second.y, 1.0f);
  EXPECT_FLOAT_EQ(facing_writes()[0].second.z, 0.0f);

  // While the override is 1 the count stays at 1; once it is back at 0 the next turn writes again.
  anim.base.ints[override_slim_facing] = 1;
  turn.execute(c(), 0.0f, 2);
  EXPECT_EQ(facing_writes().size(), 1u);
  anim.base.ints[override_slim_facing] = 0;
  // The walker's own position. The turn is not skipped: a second write is made, holding the zero
  // vector.
  node()->set_target_location(facing_target, vector3d(1.0f, 0.0f, 1.0f));
  turn.execute(c(), 0.0f, 2);
  ASSERT_EQ(facing_writes().size(), 2u);
  EXPECT_FLOAT_EQ(facing_writes()[1].second.y, 0.0f) << "on the owner itself: the zero vector";
}

// Both slots are filled, so the two commands would act under the walker's own controller.
TEST_F(NavigationCommands, NothingUnderAControllerThatIsNotAnActors) {
  node()->set_target_location(1, vector3d(10.0f, 0.0f, 0.0f));
  node()->set_target_location(facing_target, vector3d(1.0f, 7.0f, 1.0f));
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("fd", &group, 0, nullptr);
  // The director gets the walker's node, so the targets can be reached and the kind of controller
  // is what stops the commands.
  fd.set_owner_node(node(), false);
  go(-1.0f, 0.0f, true, facing_target).execute(&fd, 0.0f, SLIM_PHASE_UPDATE);
  slim_turn_to_target_command("turn", 2, location_option_var(facing_target)).execute(&fd, 0.0f, 2);
  EXPECT_TRUE(layer->routes.empty());
  EXPECT_TRUE(facing_writes().empty());
}

}  // namespace
