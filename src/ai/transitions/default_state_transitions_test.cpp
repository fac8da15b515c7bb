/*
 * Checks transition classes by driving them by hand instead of through a running state machine.
 * The first tests build transitions directly or from name hashes, and the later ones attach
 * modules, layers or interfaces to a test actor and ask for a state with chosen exit codes routed.
 * From there the usual path is evaluate, which looks up what the transition needs, then condition
 * once per simulated frame, then get_exit_code. Many checks depend on that order, because
 * transitions and modules carry counts, pending codes and requests from one call to the next.
 */
#include "ai/transitions/default_state_transitions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/actor_core/module_kind_test_support.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "ai/names/state_exit_code.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using loco_test::flying_layer;

// A loaded transition has not been evaluated, whatever class: its result
// byte is cleared after loading.
TEST(DefaultStateTransitions, ALoadedTransitionOfEveryClassIsNotEnabled) {
  const char* const classes[] = {
      "agility_test_default_state_trans", "block_default_state_trans",        "car_combat_default_state_trans",
      "car_default_state_trans",          "civilian_default_state_trans",     "cpu_combat_default_state_trans",
      "crawl_reset_default_state_trans",  "death_default_state_trans",        "dodge_default_state_trans",
      "fear_default_state_trans",         "hybrid_reset_default_state_trans", "plr_combat_default_state_trans",
      "puppet_default_state_trans",       "rappel_default_state_trans",       "brombo_ride_state_trans",
      "slingshot_point_default_state_trans", "strength_test_default_state_trans", "stunned_default_state_trans",
      "surprise_default_state_trans",     "swim_default_state_trans",         "web_tie_default_state_trans",
  };
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    // Creation goes by hash alone, so a class whose name is not registered shows up here as null,
    // and the assert stops the test before the pointer is used.
    std::unique_ptr<default_state_transition> t(create_state_transition_from_hash(mash_name_hash(name)));
    ASSERT_NE(t, nullptr);
    // Set by hand first, so that the zero expected below can only come from post_unmash and not
    // from the constructor.
    t->enabled = 1;
    t->post_unmash();
    EXPECT_EQ(t->enabled, 0);
  }
}

}  // namespace

namespace {

// A player interface with its three challenge requests as plain flags.
class requesting_player : public player_interface {
 public:
  // A test raises these to post a request. The clear calls lower the matching flag, so a test can
  // read the flag itself to see whether a detach consumed the request.
  bool strength = false, named = false, trigger = false, sling = false, forced = false, agility = false;
  int strength_cleared = 0, agility_cleared = 0;
  bool is_strength_test_active() const override { return strength; }
  bool is_strength_test_named() const override { return named; }
  bool is_strength_test_flag() const override { return trigger; }
  void* clear_strength_test() override {
    strength = false;
    ++strength_cleared;
    return nullptr;
  }
  bool is_slingshot_test_active() const override { return sling; }
  bool is_slingshot_test_forced() const override { return forced; }
  bool is_agility_test_active() const override { return agility; }
  void* clear_agility_test() override {
    agility = false;
    ++agility_cleared;
    return nullptr;
  }
};

TEST(DefaultStateTransitions, ChallengeRequestsFireTheirTransitionsByTheirRules) {
  requesting_player pi;
  strength_test_default_state_trans strength;
  slingshot_point_default_state_trans sling;
  agility_test_default_state_trans agility;
  // All three share one player and skip evaluate, since the binding is set directly. The
  // conditions, exit codes and detaches used here are called with a null state, so they have to
  // work from the binding alone.
  strength.binding = sling.binding = agility.binding = &pi;
  // A strength test needs the active flag plus at least one of named or trigger. The first row has
  // both qualifiers but no active request and must not fire; the last has active and trigger
  // without a name and must.
  const struct {
    bool active, named, trigger, fires;
  } strength_rows[] = {
      {false, true, true, false},  // nothing pending
      {true, false, false, false},  // an opponent only: the standing and crawl states take it
      {true, true, false, true},
      {true, false, true, true},
  };
  for (const auto& r : strength_rows) {
    pi.strength = r.active;
    pi.named = r.named;
    pi.trigger = r.trigger;
    EXPECT_EQ(strength.condition(nullptr, 0.1f), r.fires) << r.active << r.named << r.trigger;
  }
  EXPECT_EQ(strength.get_exit_code(nullptr), uint32_t{EXIT_WITH_STRENGTH_TEST});
  strength.detach(nullptr);
  EXPECT_FALSE(pi.strength);

  // Forced is still false here, so an active request alone is tried before the forced one.
  pi.sling = true;
  EXPECT_FALSE(sling.condition(nullptr, 0.1f)) << "only a forced request";
  pi.forced = true;
  EXPECT_TRUE(sling.condition(nullptr, 0.1f));
  sling.detach(nullptr);
  EXPECT_TRUE(pi.sling) << "the slingshot's request outlives the state";

  EXPECT_FALSE(agility.condition(nullptr, 0.1f));
  pi.agility = true;
  EXPECT_TRUE(agility.condition(nullptr, 0.1f));
  EXPECT_EQ(agility.get_exit_code(nullptr), uint32_t{EXIT_WITH_AGILITY_TEST});
  agility.detach(nullptr);
  EXPECT_EQ(pi.agility_cleared, 1);

  // Without a player interface bound nothing fires or is cleared.
  strength.binding = agility.binding = nullptr;
  // Both flags are raised again so that the false results below come from the null binding and not
  // from an absent request.
  pi.strength = pi.agility = true;
  EXPECT_FALSE(strength.condition(nullptr, 0.1f));
  EXPECT_FALSE(agility.condition(nullptr, 0.1f));
  strength.detach(nullptr);
  EXPECT_TRUE(pi.strength);
}

}  // namespace

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/transitions/transition_test_support.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using transition_test::subject;

// Module parameters are keyed by string hash; this keeps the lookups below short.
uint32_t h(const char* s) { return compute_string_hash(s); }

using ai_test::kind_module;

class TransitionBodies : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the world exists only if it is called explicitly.
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
  }
};

// The fall fires on the second consecutive falling frame, whatever the
// frame time, with a swift surface layer present too; a frame on the floor
// starts the count again.
TEST_F(TransitionBodies, FallFiresOnTheSecondFrameInTheAir) {
  subject s;
  standing_interface* si = s.add_standing(standing_interface::flag_allow_manage);
  kind_module* surface = new kind_module(37);
  ASSERT_EQ(s.a.core->add_inode(surface), surface);
  auto st = s.state({});
  fall_default_state_trans t;
  ASSERT_TRUE(t.evaluate(st.get())) << "kept with a standing interface alone";
  // Two frames of 0.001 add up to just 0.002 of frame time, yet the second fires: frames are
  // counted, not elapsed time.
  EXPECT_FALSE(t.condition(st.get(), 0.001f));
  EXPECT_TRUE(t.condition(st.get(), 0.001f));
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_FALL});
  // The fallback passed to get_float is 0, so reading 100 proves that the parameter was written
  // while the fall fired.
  EXPECT_EQ(surface->params().get_float(h("time_since_last_transition"), 0.0f, nullptr), 100.0f);

  fall_default_state_trans again;
  ASSERT_TRUE(again.evaluate(st.get()));
  EXPECT_FALSE(again.condition(st.get(), 0.033f));
  // The sequence is air, floor, air, air. Had the floor frame not reset the count, the third call
  // would already be the second airborne frame and would fire.
  si->flags |= standing_interface::flag_standing;
  EXPECT_FALSE(again.condition(st.get(), 0.033f));
  si->flags &= ~standing_interface::flag_standing;
  EXPECT_FALSE(again.condition(st.get(), 0.033f)) << "the floor frame restarted the count";
  EXPECT_TRUE(again.condition(st.get(), 0.033f));
}

// What keeps an actor in the air from counting as falling.
TEST_F(TransitionBodies, FallIgnoresActorsThatMayHangInTheAir) {
  // For layer type 6 the ignore_gravity parameter decides, not the layer's class: a flying layer
  // with 0 falls, while a plain layer with 1 does not. Other types go by the class.
  struct row {
    const char* what;
    uint32_t standing_flags;
    uint32_t actor_flags2;
    int loco;  // 0 none, 1 plain layer, 2 flying layer
    int32_t loco_type;
    int32_t ignore_gravity;
    bool falls;
  } rows[] = {
      {"managed, off the floor", 0x1, 0, 0, 0, 0, true},
      {"not managed", 0x0, 0, 0, 0, 0, false},
      {"on the floor", 0x3, 0, 0, 0, 0, false},
      {"flags2 0x20000", 0x1, 0x20000, 0, 0, 0, false},
      {"flags2 0x40000", 0x1, 0x40000, 0, 0, 0, false},
      {"a walking layer", 0x1, 0, 1, 0, 0, true},
      {"a flying layer", 0x1, 0, 2, 0, 0, false},
      {"the stationary surface layer with gravity", 0x1, 0, 2, 6, 0, true},
      {"the stationary surface layer ignoring gravity", 0x1, 0, 1, 6, 1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    s.add_standing(r.standing_flags);
    s.a.flags2 |= r.actor_flags2;
    loco_inode walker;
    flying_layer flier;
    loco_inode* layer = r.loco == 1 ? &walker : r.loco == 2 ? static_cast<loco_inode*>(&flier) : nullptr;
    if (layer != nullptr) {
      layer->params().set_int(h("loco_inode_type"), r.loco_type);
      layer->params().set_int(h("ignore_gravity"), r.ignore_gravity);
    }
    // Installed before evaluate, which is where the transition picks up its layer.
    s.a.core->locomotion_layer = layer;
    auto st = s.state({});
    fall_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    // The result is dropped because the first airborne frame never fires; only the second call
    // tells the rows apart.
    t.condition(st.get(), 0.033f);
    EXPECT_EQ(t.condition(st.get(), 0.033f), r.falls);
    // The layers are locals declared after the subject, so they are destroyed before it. Without
    // this reset the core would be left pointing at a dead layer during its own teardown.
    s.a.core->locomotion_layer = nullptr;
  }
}

// An engaged rope holds the actor up; a rope only held (its tip flying, or
// let go) does not.
TEST_F(TransitionBodies, FallWaitsWhileTheActorHangsOnAnEngagedRope) {
  for (const bool engaged : {true, false}) {
    SCOPED_TRACE(engaged ? "engaged" : "held only");
    subject s;
    s.add_standing(standing_interface::flag_allow_manage);
    auto* rappel = static_cast<ai_rappel_inode*>(s.a.core->add_inode(new ai_rappel_inode()));
    ASSERT_NE(rappel, nullptr);
    // Both passes have a rope, so the attached flag is the only difference between hanging and
    // falling.
    rappel->make_held_rope()->attached = engaged ? 1 : 0;
    auto st = s.state({});
    fall_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    EXPECT_EQ(t.rappel, rappel);
    t.condition(st.get(), 0.033f);
    EXPECT_EQ(t.condition(st.get(), 0.033f), !engaged);
  }
}

// The car module's request by where the actor sits; one the state cannot
// route stays pending.
TEST_F(TransitionBodies, CarRequestsByWhereTheActorSits) {
  // Requests 1, 2 and 3 are enter, drive and exit. A request that does not fit where the actor
  // sits ends at 0 with NO_EXIT, while a fitting one without a route keeps its value to be tried
  // again.
  struct row {
    const char* what;
    uint32_t request;
    bool in_car;
    bool car_there;
    bool routed;
    uint32_t code;
    uint32_t request_after;
  } rows[] = {
      {"enter from outside", 1, false, true, true, EXIT_WITH_ENTER_CAR, 0},
      {"enter, unrouted: stays pending", 1, false, true, false, NO_EXIT, 1},
      {"enter from inside: dropped", 1, true, true, true, NO_EXIT, 0},
      {"drive inside", 2, true, true, true, EXIT_WITH_DRIVE_CAR, 0},
      {"drive outside: dropped", 2, false, true, true, NO_EXIT, 0},
      {"exit inside", 3, true, true, true, EXIT_WITH_EXIT_CAR, 0},
      {"exit without the car: dropped", 3, true, false, true, NO_EXIT, 0},
      {"an unknown request: dropped", 7, true, true, true, NO_EXIT, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    actor car(string_hash("car"), 0);
    ai_car_inode* module = new ai_car_inode();
    ASSERT_EQ(s.a.core->add_inode(module), module);
    module->car_request = r.request;
    module->in_car = r.in_car ? 1 : 0;
    // The module refers to the car by handle, and 0 stands for no car.
    module->car = r.car_there ? car.handle : 0;
    // The exit code is routed in every row, so evaluate keeps the transition even where entering
    // and driving are not routed.
    auto st = s.state({EXIT_WITH_EXIT_CAR});
    if (r.routed) {
      st->route(EXIT_WITH_ENTER_CAR);
      st->route(EXIT_WITH_DRIVE_CAR);
    }
    car_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    // Any pending request makes the condition true, even one that yields NO_EXIT, so a true result
    // here does not promise a state change.
    EXPECT_TRUE(t.condition(st.get(), 0.033f));
    EXPECT_EQ(t.get_exit_code(st.get()), r.code);
    EXPECT_EQ(module->car_request, r.request_after);
    // Only the unrouted enter still holds 1 and reports true again; the other rows are back at 0
    // and report false.
    EXPECT_EQ(t.condition(st.get(), 0.033f), r.request_after != 0);
  }
}

// An AI actor in water swims as from any state other than the hero's
// crawl and jump: no player interface reads as hero state 0.
TEST_F(TransitionBodies, AnAiActorInDeepWaterSwims) {
  subject s;
  // In water; the handle names no water box, so the surface is at the
  // actor's own height.
  s.a.core->water_boxes.push_back(s.a.handle);
  auto st = s.state({EXIT_WITH_SWIM});
  swim_default_state_trans t;
  ASSERT_TRUE(t.evaluate(st.get()));
  // No condition has run yet, so there is no swim code to report.
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{NO_EXIT});
  EXPECT_TRUE(t.condition(st.get(), 0.033f));
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_SWIM});

  // The same transition is reused without another evaluate. The condition has to check the route
  // of the state it is given and replace the swim code left by the previous call with NO_EXIT.
  auto unrouted = s.state({});
  EXPECT_FALSE(t.condition(unrouted.get(), 0.033f));
  EXPECT_EQ(t.get_exit_code(unrouted.get()), uint32_t{NO_EXIT});

  // A floor within the swim depth below: wading.
  static_world_test::loaded_world floor(std::vector<static_box_leaf_desc>{
      static_world_test::box_leaf(vector3d(-5.0f, -3.0f, -5.0f), vector3d(5.0f, -1.0f, 5.0f))});
  // With the surface at height 0, the top of the box at -1 lies 1 below it, less than the
  // swim_depth of 1.48. If the floor failed to load, the water would still count as deep, so
  // loading is asserted first.
  ASSERT_TRUE(floor.ok());
  EXPECT_FALSE(t.condition(st.get(), 0.033f));

  s.a.core->water_boxes.clear();
  EXPECT_FALSE(t.condition(st.get(), 0.033f)) << "out of the water";
}

}  // namespace
