/*
 * Checks how the teleporting layer claims poles, dashes to them, hops along the ground and reacts
 * to damage. Apart from the test that runs the layer through loco_kit, a test builds a teleporter,
 * places poles with make_pole, sets layer parameters, and then either calls the layer directly or
 * steps frame_advance with a fixed time step. Results are read back from the pole claims, the
 * core's integer parameters, the actor's position and flags, and the recorded events. take_events
 * empties the record, so an expectation covers what was raised since the previous call. The frame
 * counts and distances follow from the recharge time, speed and step chosen in the test.
 */
#include "ai/locomotion/teleporting_layer_inode.h"

#include <gtest/gtest.h>

#include "entity/interface_tables/entity_interface_table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/events/event.h"
#include "entity/model/entity_names.h"
#include "hero/player/hero_queries_link.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* name) { return mash_name_hash(name); }

const vector3d origin(0.0f, 0.0f, 0.0f);

// A teleporting actor: its core with the layer and the animation module on a
// scripted base layer (in a pole idle state, so dashes may run), the actor
// in a region so events reach it, physics and standing interfaces, and a
// path request of its own. The core frees the layer (its parameters, and
// any pole it still holds) with the actor.
class teleporter {
 public:
  // Wires the actor by hand: the core learns its owner and the interfaces exist before the layer
  // is added and given its owner. The scripted base state starts as the pole idle, so a test that
  // needs another state overwrites anim.base.current after construction.
  explicit teleporter(const char* name = "teleporter") : a(name) {
    a.core->owner = &a;
    a.flags |= entity_base::flag_collisions;
    entity_test::add_entity(&place_region, &a);
    physics = create_physical_interface_on_demand(&a);
    standing = create_standing_interface_on_demand(&a);
    als = new als_inode();
    a.core->add_inode(als);
    als->system = &anim.system;
    anim.base.current = string_hash("Pole_Idle_Walk_Run").value;
    layer = new teleporting_layer_inode();
    a.core->add_inode(layer);
    layer->set_owner(a.core);
    a.core->path = &path;
    place(origin);
    a.set_visible(true, false);
    // The object's own address travels as the callback's data word and on_event turns it back into
    // a pointer. The teleporter must therefore stay where it was built, which is why copying is
    // deleted.
    for (uint32_t e : {event_id::TELEPORTING_ENABLED, event_id::TELEPORTING_DISABLED, event_id::TELEPORT_STARTED,
                       event_id::TELEPORT_FINISHED})
      listeners.push_back({e, a.add_callback(e, &on_event, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)),
                                             false)});
  }
  // The callbacks go first because they carry this object's address. The path and the animation
  // system are members here, so the core and the animation module are made to forget them before
  // the members are destroyed.
  ~teleporter() {
    for (const auto& [e, id] : listeners) a.remove_callback(id, e);
    a.core->path = nullptr;
    als->system = nullptr;
    entity_test::remove_entity(&place_region, &a);
  }
  teleporter(const teleporter&) = delete;
  teleporter& operator=(const teleporter&) = delete;

  // Facing is fixed along +z with +y up, so placing changes the position and leaves the actor
  // unrotated.
  void place(const vector3d& at) {
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), at);
    a.set_abs_po(m);
  }
  vector3d position() const {
    vector3d p;
    a.get_abs_position(p);
    return p;
  }
  bool visible() const { return a.is_visible_now(); }
  // The default of -1 keeps a parameter that was never set apart from one that was set to 0, so an
  // expected 0 proves that something wrote it.
  int32_t core_int(const char* name) const { return a.core->params.get_int(h(name), -1, nullptr); }
  bool collisions_on() const { return (a.flags & entity_base::flag_collisions) != 0; }
  // The events raised since the last call.
  std::vector<uint32_t> take_events() { return std::exchange(events, {}); }

  static void on_event(event* e, uint32_t, uint32_t data) {
    if (e != nullptr) reinterpret_cast<teleporter*>(static_cast<uintptr_t>(data))->events.push_back(e->name);
  }

  als_stand_in::scripted_system anim;  // outlives the actor's modules
  test_district place_region;
  ai_path path;
  // Declared after the animation system, the region and the path, so it is destroyed before them:
  // members go in reverse order of declaration.
  ai_test::ai_actor a;
  physical_interface* physics = nullptr;
  standing_interface* standing = nullptr;
  als_inode* als = nullptr;
  teleporting_layer_inode* layer = nullptr;
  std::vector<uint32_t> events;
  // Pairs of event and callback id. remove_callback takes them the other way round, id first.
  std::vector<std::pair<uint32_t, uint32_t>> listeners;
};

// Reads the enabled bit of the actor's physical interface, which teleporting mode clears and sets
// again.
bool physics_on(const teleporter& t) { return (t.physics->flags & physical_interface::flag_enabled) != 0; }

// The layer's pole search is the hero's, over a small hand-placed world.
class TeleportingLayer : public anchor_test::fixture {
 protected:
  // The hero services are filled in on a copy of the installed set, and hero_answers swaps that
  // copy in for the length of the test. TearDown undoes the steps in reverse.
  void SetUp() override {
    anchor_test::fixture::SetUp();
    world = std::make_unique<anchor_test::world>();
    player_interface_setup_services hero = player_interface_setup();
    hero_query_answers(hero);
    hero_answers = std::make_unique<scoped_install<player_interface_setup_services>>(player_interface_setup, hero);
  }
  void TearDown() override {
    hero_answers.reset();
    world.reset();
    anchor_test::fixture::TearDown();
  }

  // An electrical pole: a conglomerate whose "PoleTip" marker stands at p;
  // the tip is its member, so the claim lands on the conglomerate.
  struct pole_entities {
    conglomerate* pole;
    marker* tip;
  };
  // Builds the pole as a marker inside a conglomerate and returns both, because the layer binds
  // the tip while the claim and the collision exemption concern the conglomerate. With claimed
  // set, the mark is written straight into the flags, so the pole looks held by someone else
  // although no layer in the test owns it.
  pole_entities make_pole(const vector3d& p, bool claimed = false) {
    marker* tip = made.make<marker>(p);
    tip->id = h("PoleTip");
    conglomerate* c = made.conglomerate_of({tip}, p);
    c->conglomerate_flags = conglomerate_electrical_flag | (claimed ? pole_claim_mark : 0u);
    tip->flags |= entity_base::flag_member;
    tip->parent = c;
    // Being listed in the world is what lets the layer's search find the pole. Tests that loop
    // over cases clear this list so that one case's poles do not turn up in the next.
    world->nodes.push_back({c});
    return {c, tip};
  }

  std::unique_ptr<anchor_test::world> world;
  std::unique_ptr<scoped_install<player_interface_setup_services>> hero_answers;
};

// Follows one pole through bind, repeated bind and release. The tip stands at y = 10 so that the
// target position is visibly different before the release (10) and after it (0).
TEST_F(TeleportingLayer, SetPoleBindsAndReleasesAPoleAndIgnoresItsOwnPole) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 10, 5));
  // Made before the bind because the bind marks the pole's damage interface: the tested bit is
  // expected to be set while the pole is held and clear once it is released.
  damage_interface* owner_damage = create_damage_interface_on_demand(p.pole);
  ASSERT_NE(owner_damage, nullptr);

  ASSERT_TRUE(t.layer->set_pole(p.tip->handle));
  EXPECT_TRUE(pole_is_claimed(p.tip->handle));
  EXPECT_EQ(t.layer->get_teleport_target_pos().y, 10.0f);
  EXPECT_EQ(t.core_int("pole_locomotion"), 1);
  EXPECT_EQ(t.core_int("pole_topmount"), 1) << "a marker tip is a top mount";
  EXPECT_FALSE(t.a.can_collide_with(p.pole->handle, false)) << "the actor passes through the pole it holds";
  EXPECT_NE(owner_damage->flags & 0x10000000u, 0u);

  // The same pole again: no new facing draw, nothing reset.
  t.a.core->params.set_int(h("pole_facing"), 7);
  EXPECT_TRUE(t.layer->set_pole(p.tip->handle));
  EXPECT_EQ(t.core_int("pole_facing"), 7);
  EXPECT_TRUE(pole_is_claimed(p.tip->handle));

  // A handle of 0 means no pole: it releases the held one and undoes what the bind set, namely the
  // claim, the locomotion flag, the target position, the collision exemption and the damage bit.
  t.layer->set_pole(0);
  EXPECT_FALSE(pole_is_claimed(p.tip->handle));
  EXPECT_EQ(t.core_int("pole_locomotion"), 0);
  EXPECT_EQ(t.layer->get_teleport_target_pos().y, 0.0f);
  EXPECT_TRUE(t.a.can_collide_with(p.pole->handle, false));
  EXPECT_EQ(owner_damage->flags & 0x10000000u, 0u);
  EXPECT_TRUE(t.take_events().empty()) << "binding a pole raises no event";
  // The kit frees its entities without tearing them down: the interface
  // table made here goes with the test.
  entity_interface_table* table = p.pole->interfaces;
  // The pole's pointer is cleared before the table is deleted, so the entity never refers to a
  // freed table while the fixture still holds it.
  p.pole->interfaces = nullptr;
  table->clear();
  delete table;
}

// A refused bind has to leave no trace. The tip is at z = 5, so a target still at z = 0 shows that
// the position was not taken over before the claim failed.
TEST_F(TeleportingLayer, APoleHeldByAnotherActorIsNotBound) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 0, 5), true);
  EXPECT_FALSE(t.layer->set_pole(p.tip->handle));
  EXPECT_EQ(t.layer->pole, 0u);
  EXPECT_EQ(t.layer->get_teleport_target_pos().z, 0.0f);
  EXPECT_TRUE(pole_is_claimed(p.tip->handle)) << "the other actor's claim stays";
  EXPECT_EQ(t.layer->find_pole_tip(p.pole->handle), 0u) << "a claimed pole offers no tip";
}

// The candidates in search order; the focus is the actor at the origin. The
// search itself offers no claimed pole, but another actor may claim one
// between the search and the choice.
TEST_F(TeleportingLayer, ThePoleNearestTheFocusAmongUnclaimedLaterCandidatesIsTaken) {
  // The first candidate sets the distance to beat even when it is claimed; later ones count if
  // they are free and nearer. In the first case 10 is the mark, 20 fails and 5 wins, giving index
  // 2. In the second, 20 does not beat 5, so the claimed first pole stays the best and its claim
  // cannot be had. The last pole, 41 away, is outside the target radius.
  const struct {
    const char* name;
    std::vector<std::pair<vector3d, bool>> poles;  // position, claimed; in candidate order
    int taken;                                     // index, -1: none
  } cases[] = {
      {"claimed first at 10, free at 20 and 5: the third",
       {{{0, 0, 10}, true}, {{20, 0, 0}, false}, {{0, 0, -5}, false}}, 2},
      {"claimed first at 5, free at 20: the first stays the best, nothing taken",
       {{{0, 0, 5}, true}, {{20, 0, 0}, false}}, -1},
      {"free first at 10, free at 20: the first", {{{0, 0, 10}, false}, {{20, 0, 0}, false}}, 0},
      {"the nearest beyond the target radius: nothing", {{{0, 0, -41}, false}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    teleporter t;
    std::vector<pole_entities> poles;
    std::vector<uint32_t> candidates;
    for (const auto& [at, claimed] : c.poles) {
      poles.push_back(make_pole(at, claimed));
      candidates.push_back(poles.back().tip->handle);
    }
    // Any non-zero value would do: it makes the reset to 0 visible, including in the cases where
    // no pole is taken.
    t.layer->recharge_timer = 7.0f;
    t.layer->choose_pole_among(candidates);
    if (c.taken < 0) {
      EXPECT_EQ(t.layer->pole, 0u);
      // A choice that ends with nothing must neither strip another actor's claim nor leave one
      // behind on a free pole, so every pole is compared with its row in the table.
      for (size_t i = 0; i < poles.size(); ++i)
        EXPECT_EQ(pole_is_claimed(poles[i].tip->handle), c.poles[i].second) << "claims unchanged";
    } else {
      EXPECT_EQ(t.layer->pole, poles[static_cast<size_t>(c.taken)].tip->handle);
      EXPECT_NE(t.layer->in_transit, 0) << "teleporting mode comes on with the pole";
    }
    EXPECT_EQ(t.layer->recharge_timer, 0.0f) << "the timer restarts whenever there were candidates";
  }
}

// The frame's search runs around "teleport_base_position" when asked to,
// finds the free poles there and takes the one nearest the focus; the
// current pole is kept while it stays within the target radius.
TEST_F(TeleportingLayer, TheFrameSearchesAroundItsCentreAndKeepsAPoleNearTheFocus) {
  teleporter t;
  // The search centre is z = 40 with radius 30. This pole is 5 from it and the one at z = 12 is 28
  // from it, so both are found. The choice then measures from the focus, the actor at the origin,
  // where 12 beats 35.
  const pole_entities near_base = make_pole(vector3d(0, 0, 35));
  const pole_entities near_actor = make_pole(vector3d(0, 0, 12));
  param_list& p = t.layer->params();
  p.set_int(h("teleporting_enabled"), 1);
  p.set_int(h("teleport_use_base_position"), 1);
  p.set_vector3d(h("teleport_base_position"), vector3d(0, 0, 40));
  p.set_float(h("teleport_search_radius"), 30.0f);
  // One frame of 5 seconds fills the whole default recharge time, so the choice happens in this
  // single call.
  t.layer->frame_advance(5.0f);
  EXPECT_EQ(t.layer->pole, near_actor.tip->handle);
  EXPECT_FALSE(pole_is_claimed(near_base.tip->handle));

  // Closer to the focus now, but the held pole is within the radius: kept.
  const pole_entities closer = make_pole(vector3d(0, 0, 2));
  // Another full recharge time passes here. A pole 2 away would win a fresh choice, so it is the
  // held pole's distance of 12 that stops the change and not a timer still running.
  t.layer->frame_advance(5.0f);
  EXPECT_EQ(t.layer->pole, near_actor.tip->handle);
  EXPECT_FALSE(pole_is_claimed(closer.tip->handle));
}

// find_pole_tip takes a conglomerate or a clone of one and returns the tip's handle, or 0 for
// other input. The clone stands at x = 50, far from its source, yet it resolves to the source's
// tip at z = 30.
TEST_F(TeleportingLayer, AnOverridePoleIsReachedThroughItsTipOrItsClonesSource) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 0, 30));
  conglomerate_clone* clone = made.clone_of(p.pole, vector3d(50, 0, 0));
  EXPECT_EQ(t.layer->find_pole_tip(p.pole->handle), p.tip->handle);
  EXPECT_EQ(t.layer->find_pole_tip(clone->handle), p.tip->handle);
  EXPECT_EQ(t.layer->find_pole_tip(p.tip->handle), 0u) << "a marker is not a pole conglomerate";

  param_list& params = t.layer->params();
  params.set_int(h("teleporting_enabled"), 1);
  // The parameter names the clone, but the layer ends up holding the source's tip: the override
  // goes through the same resolution as find_pole_tip before it is bound.
  params.set_entity(h("teleport_override_pole"), clone->handle);
  t.layer->frame_advance(5.0f);
  EXPECT_EQ(t.layer->pole, p.tip->handle);
}

// A pole 100 units up the z axis at 50 units a second in frames of 0.05.
TEST_F(TeleportingLayer, ADashStartsWithAnEventOnlyFrameMovesFortyStepsAndLands) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 0, 100));
  param_list& params = t.layer->params();
  params.set_int(h("teleporting_enabled"), 1);
  params.set_float(h("teleport_recharge_time"), 0.0f);
  params.set_entity(h("teleport_override_pole"), p.pole->handle);

  // With a recharge time of 0 the pole is bound, the mode enabled and the dash started within this
  // one frame, hence two events in that order.
  t.layer->frame_advance(0.05f);
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORTING_ENABLED, event_id::TELEPORT_STARTED}));
  EXPECT_EQ(t.position().z, 0.0f) << "the first frame does not move";
  EXPECT_EQ(t.core_int("pole_in_transit"), 1);
  EXPECT_FALSE(t.collisions_on());
  EXPECT_FALSE(physics_on(t));

  // A step is 50 * 0.05 = 2.5 units, so frame 1 ends at 2.5 and frame 40 at 100. Multiples of 2.5
  // in this range are exact floats, which allows an exact comparison.
  for (int frame = 1; frame <= 40; ++frame) {
    t.layer->frame_advance(0.05f);
    ASSERT_EQ(t.position().z, 2.5f * static_cast<float>(frame)) << "moving frame " << frame;
    ASSERT_TRUE(t.take_events().empty());
  }
  // The actor already stood at 100 after the fortieth step without any event. Landing is a frame
  // of its own: it raises the finish event, clears the transit flag and turns collisions back on.
  t.layer->frame_advance(0.05f);
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORT_FINISHED}));
  EXPECT_EQ(t.position().z, 100.0f);
  EXPECT_EQ(t.core_int("pole_in_transit"), 0);
  EXPECT_TRUE(t.collisions_on());
  EXPECT_EQ(t.standing->flags & standing_interface::flag_allow_manage, 0u) << "a perched actor manages no standing";

  t.layer->frame_advance(0.05f);
  EXPECT_TRUE(t.take_events().empty()) << "perched: no second landing";
}

TEST_F(TeleportingLayer, ADashThatCannotMoveNeverProducesAStartOrANonFinitePosition) {
  // The third case has zero distance and zero time, where a direction or a ratio could come out as
  // 0/0. In the fourth a step of 50 * 0.05 = 2.5 is longer than the 1 unit left, so the actor is
  // put on the pole without a start or finish event.
  const struct {
    const char* name;
    vector3d pole;
    float speed, dt;
    vector3d expected;
    bool started;
  } cases[] = {
      {"no speed: no transit", {0, 0, 100}, 0.0f, 0.05f, {0, 0, 0}, false},
      {"negative speed: no transit", {0, 0, 100}, -50.0f, 0.05f, {0, 0, 0}, false},
      {"already at the pole in a frame of no time: arrived", {0, 0, 0}, 50.0f, 0.0f, {0, 0, 0}, false},
      {"shorter than a step: placed at once", {0, 0, 1}, 50.0f, 0.05f, {0, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's pole before the new actor is built, so the frames below can find
    // no pole but their own.
    world->nodes.clear();
    teleporter t;
    const pole_entities p = make_pole(c.pole);
    ASSERT_TRUE(t.layer->set_pole(p.tip->handle));
    param_list& params = t.layer->params();
    params.set_int(h("teleporting_enabled"), 1);
    params.set_float(h("teleport_speed"), c.speed);
    // More than one frame is run so that a start, a move or a landing put off to a later frame
    // would show up as well.
    for (int i = 0; i < 3; ++i) t.layer->frame_advance(c.dt);
    const vector3d at = t.position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_EQ(at.z, c.expected.z);
    const std::vector<uint32_t> events = t.take_events();
    EXPECT_EQ(std::count(events.begin(), events.end(), event_id::TELEPORT_STARTED), c.started ? 1 : 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), event_id::TELEPORT_FINISHED), 0);
  }
}

// During a dash the actor turns to its target (an actor in target slot 2),
// except in "Combat", where the animation keeps its own facing.
TEST_F(TeleportingLayer, ADashFacesTheTargetOutsideCombat) {
  for (const char* state : {"Pole_Idle_Walk_Run", "Combat"}) {
    SCOPED_TRACE(state);
    teleporter t;
    // The target lies along +x and the pole along +z. A desired forward of (1, 0, 0) therefore
    // proves that the actor faces its target and not its direction of travel.
    ai_test::ai_actor target("target");
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(30, 0, 0));
    target.set_abs_po(m);
    auto* basic = static_cast<ai_basic_inode*>(t.a.core->add_inode(new ai_basic_inode()));
    ASSERT_NE(basic, nullptr);
    basic->set_target_entity(2, &target);
    EXPECT_EQ(t.layer->get_teleport_focus().x, 30.0f);

    const pole_entities p = make_pole(vector3d(0, 0, 40));
    ASSERT_TRUE(t.layer->set_pole(p.tip->handle));
    t.layer->params().set_int(h("teleporting_enabled"), 1);
    t.anim.base.current = string_hash(state).value;
    // Forgets the writes made while setting up, so that a facing found below was written by this
    // one frame.
    t.anim.base.vector_writes.clear();
    t.layer->frame_advance(0.05f);
    bool faced = false;
    for (const auto& [index, v] : t.anim.base.vector_writes)
      if (index == als_var::DESIRED_FORWARD_VECTOR) {
        faced = true;
        EXPECT_NEAR(v.x, 1.0f, 1e-5f);
        EXPECT_NEAR(v.z, 0.0f, 1e-5f);
      }
    EXPECT_EQ(faced, std::string(state) != "Combat");
    // The target is declared after the teleporter and so is destroyed first. Clearing the slot
    // keeps the module from referring to an actor that is gone.
    basic->clear_target(2);
  }
}

// The timer counts up to the 5 second recharge time. From 0 that takes 5 / 0.25 = 20 frames;
// damage sets it to -10, so the next choice needs 15 / 0.25 = 60.
TEST_F(TeleportingLayer, DamageDropsThePoleAndDelaysTheNextChoiceByTheRecoveryTime) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 0, 10));
  param_list& params = t.layer->params();
  params.set_int(h("teleporting_enabled"), 1);
  int frames = 0;
  // The frame limit ends the loop when no pole is ever bound; the count check that follows then
  // fails instead of the test hanging.
  while (t.layer->pole == 0 && frames < 100) {
    t.layer->frame_advance(0.25f);
    ++frames;
  }
  EXPECT_EQ(frames, 20) << "the first choice after the 5 s recharge";
  t.layer->frame_advance(0.25f);
  t.take_events();

  // The reaction is immediate: pole, claim, mode and timer are all checked without another frame
  // in between. Earlier events were emptied just before, so the single disable event stands alone.
  t.a.raise_event(event_id::DAMAGED);
  EXPECT_EQ(t.layer->pole, 0u);
  EXPECT_FALSE(pole_is_claimed(p.tip->handle));
  EXPECT_EQ(t.layer->in_transit, 0);
  EXPECT_EQ(t.layer->recharge_timer, -10.0f);
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORTING_DISABLED}));

  frames = 0;
  while (t.layer->pole == 0 && frames < 200) {
    t.layer->frame_advance(0.25f);
    ++frames;
  }
  EXPECT_EQ(frames, 60) << "15 s after the damage";
}

TEST_F(TeleportingLayer, TeleportingModeRaisesItsEventsOnceAndTogglesPhysicsAndStanding) {
  teleporter t;
  // Starting outside the pole states forces the switch into teleporting mode to ask the animation
  // for the pole idle state.
  t.anim.base.current = string_hash("Idle_Walk_Run").value;
  t.layer->set_in_transit(true);
  t.layer->set_in_transit(true);
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORTING_ENABLED}));
  EXPECT_FALSE(physics_on(t));
  EXPECT_EQ(t.standing->flags & standing_interface::flag_allow_manage, 0u);
  ASSERT_FALSE(t.anim.base.requests.empty());
  EXPECT_EQ(t.anim.base.requests.back().name, string_hash("Pole_Idle_Walk_Run").value);

  // Puts the actor in the condition of an interrupted dash, so that leaving the mode has to clear
  // the transit flag and restore collisions itself.
  t.a.core->params.set_int(h("pole_in_transit"), 1);
  t.a.enable_collisions(0, 1);
  t.layer->set_in_transit(false);
  t.layer->set_in_transit(false);
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORTING_DISABLED}));
  EXPECT_TRUE(physics_on(t));
  EXPECT_NE(t.standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_EQ(t.core_int("pole_in_transit"), 0);
  EXPECT_TRUE(t.collisions_on());
}

TEST_F(TeleportingLayer, TheBaseAnimationStateDecidesWhetherThePoleIsKept) {
  const struct {
    const char* state;
    bool keeps;
  } cases[] = {
      {"Pole_Idle_Walk_Run", true}, {"Pole_Wounded", true}, {"Combat", true},
      {"Idle_Walk_Run", true},      {"Falling", true},      {"Webcast_React_Air_to_Air_Approach", true},
      {"Run_Away", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    world->nodes.clear();
    teleporter t;
    const pole_entities p = make_pole(vector3d(0, 0, 20));
    t.anim.base.current = string_hash(c.state).value;
    param_list& params = t.layer->params();
    params.set_int(h("teleporting_enabled"), 1);
    ASSERT_TRUE(t.layer->set_pole(p.tip->handle));
    t.layer->set_in_transit(true);
    EXPECT_EQ(t.layer->als_allows_teleport(), c.keeps);
    // The frame acts on the answer als_allows_teleport gave above. In a state that refuses, the
    // pole is dropped and its claim with it, leaving the pole free for others.
    t.layer->frame_advance(0.05f);
    EXPECT_EQ(t.layer->pole != 0, c.keeps);
    EXPECT_EQ(pole_is_claimed(p.tip->handle), c.keeps);
  }
}

// teleporting_enabled is never set here, so the layer runs with its default. A pole bound by a
// direct call is then given up by the first frame.
TEST_F(TeleportingLayer, TeleportingSwitchedOffReleasesTheBoundPoleEveryFrame) {
  teleporter t;
  const pole_entities p = make_pole(vector3d(0, 0, 20));
  ASSERT_TRUE(t.layer->set_pole(p.tip->handle));
  t.layer->set_in_transit(true);
  t.take_events();
  t.layer->frame_advance(0.05f);
  EXPECT_EQ(t.layer->pole, 0u);
  EXPECT_FALSE(pole_is_claimed(p.tip->handle));
  EXPECT_EQ(t.take_events(), (std::vector<uint32_t>{event_id::TELEPORTING_DISABLED}));
  // 200 frames of 0.05 are 10 seconds, twice the default recharge time, so a waiting timer cannot
  // be what keeps the pole unbound.
  for (int i = 0; i < 200; ++i) t.layer->frame_advance(0.05f);
  EXPECT_EQ(t.layer->pole, 0u) << "never binds while switched off";
}

// The hop heads for the path request's current point, not the layer's
// final goal (which lies further on).
TEST_F(TeleportingLayer, AGroundHopReachesAPoint29AwayAndStopsAt30ShortOfOne31Away) {
  // A hop covers at most 30 units: a point 29 away is reached, one 31 away leaves the actor at 30.
  const struct {
    float current_point;
    float first_hop_end;
  } cases[] = {{29.0f, 29.0f}, {31.0f, 30.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current_point);
    teleporter t;
    param_list& params = t.layer->params();
    params.set_int(h("teleporting_enabled"), 1);
    params.set_int(h("teleporting_on_ground"), 1);
    params.set_float(h("teleport_recharge_time"), 0.0f);
    // The goal lies in the same direction as the path point but further on. A hop aimed at it
    // would end at 30 in both cases, so the 29 in the first shows that the path point is used.
    t.layer->set_destination(vector3d(0, 0, 100));
    t.path.current_point = vector3d(0, 0, c.current_point);

    t.layer->frame_advance(0.1f);
    ASSERT_NE(t.layer->hop_pending, 0);
    EXPECT_FALSE(t.visible()) << "the hop is invisible";
    EXPECT_FALSE(t.collisions_on());
    EXPECT_EQ(params.get_int(h("ignore_gravity"), 0, nullptr), 1);
    // Starts at 1 because the frame that began the hop has already run; the limit of 100 ends the
    // loop if the hop never finishes.
    int frames = 1;
    while (t.layer->hop_pending != 0 && frames < 100) {
      t.layer->frame_advance(0.1f);
      ++frames;
    }
    EXPECT_NEAR(t.position().z, c.first_hop_end, 1e-4f);
    EXPECT_NEAR(t.position().x, 0.0f, 1e-4f);
    EXPECT_TRUE(t.collisions_on());
    EXPECT_TRUE(t.visible());
    EXPECT_EQ(params.get_int(h("ignore_gravity"), 1, nullptr), 0);
    EXPECT_TRUE(t.take_events().empty()) << "ground hops raise no pole events";
  }
}

// The ground variant's walker is followed every frame, hop or no hop: one
// that stands at its region's exit edge asks for a new plan (and the edge
// mark is spent); the pole variant has no walker to follow.
TEST_F(TeleportingLayer, TheGroundWalkerAtItsRegionsExitAsksForANewPlan) {
  for (const int32_t on_ground : {1, 0}) {
    SCOPED_TRACE(on_ground);
    teleporter t;
    param_list& params = t.layer->params();
    params.set_int(h("teleporting_enabled"), 1);
    params.set_int(h("teleporting_on_ground"), on_ground);
    // Far longer than the frames run here, so no hop begins and the walker is followed on its own.
    params.set_float(h("teleport_recharge_time"), 1000.0f);
    t.layer->repath_requested = 0;
    t.layer->frame_advance(0.1f);
    EXPECT_EQ(t.layer->repath_requested, 0) << "a walker off every cell has nothing to follow";
    // Writes the edge mark by hand. The ground variant consumes it, leaving -1, and requests a
    // plan; the pole variant leaves the 0 in place and requests nothing.
    t.path.corridor_index[1] = 0;
    t.layer->frame_advance(0.1f);
    EXPECT_EQ(t.layer->repath_requested, on_ground);
    EXPECT_EQ(t.path.corridor_index[1], on_ground != 0 ? -1 : 0);
  }
}

// Two actors' layers reach for one free pole at the same moment, many times
// over: each time exactly one holds it.
TEST_F(TeleportingLayer, TwoThreadsClaimingOnePoleLeaveOneWinner) {
  teleporter first("first"), second("second");
  const pole_entities p = make_pole(vector3d(0, 0, 10));
  constexpr int rounds = 200;
  for (int round = 0; round < rounds; ++round) {
    // Each thread counts itself in and then waits for the other, so the two calls to set_pole
    // start as close together as possible and really compete for the claim.
    std::atomic<int> ready{0};
    bool won[2] = {false, false};
    auto reach = [&](teleporting_layer_inode* layer, bool* out) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      *out = layer->set_pole(p.tip->handle);
    };
    std::thread a(reach, first.layer, &won[0]);
    std::thread b(reach, second.layer, &won[1]);
    // Both threads are joined before won or the layers' poles are read; the plain bools need no
    // further synchronisation.
    a.join();
    b.join();
    ASSERT_NE(won[0], won[1]) << "round " << round;
    ASSERT_EQ((first.layer->pole != 0) + (second.layer->pole != 0), 1) << "round " << round;
    // Both layers are told to release, since the winner differs from round to round. The pole must
    // be free again before the next round or neither could win it.
    first.layer->set_pole(0);
    second.layer->set_pole(0);
    ASSERT_FALSE(pole_is_claimed(p.tip->handle));
  }
}

// The core runs the layer as any other: made active by its name, its
// machine built from the "teleporting_layer" graph when a request comes,
// its frame in the module pass, and the damage it hears through the actor.
TEST_F(TeleportingLayer, TheCoreRunsTheLayerMachineAndTheLayerHearsDamage) {
  // The kit's biped layer is left out and the teleporting layer is put in the locomotion slot by
  // hand, so the navigation request ends up in this layer's machine.
  loco_kit_options o;
  o.with_biped_layer = false;
  loco_kit kit(o);
  auto* layer = new teleporting_layer_inode();
  ASSERT_EQ(kit.core->add_inode(layer), layer);
  EXPECT_EQ(find_teleporting_layer(kit.core), layer);
  kit.core->locomotion_layer = layer;
  layer->make_active();
  EXPECT_EQ(layer->get_locomotion_state_name(), string_hash("Pole_Idle_Walk_Run"));
  EXPECT_EQ(layer->params().get_int(h("loco_inode_type"), 0, nullptr), 8);
  EXPECT_TRUE(layer->wants_frame(0));

  ASSERT_TRUE(kit.navigate_to(vector3d(0, 0, 20)));
  const auto running_state = [&]() -> enhanced_state* {
    state_machine* m = kit.core->locomotion_machine;
    return m != nullptr ? m->get_current_state() : nullptr;
  };
  // The machine does not exist until a frame has handled the request. The loop gives it at most
  // five frames and stops as soon as a state is running.
  for (int i = 0; i < 5 && running_state() == nullptr; ++i) kit.frame(0.05f);
  enhanced_state* running = running_state();
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(running->is_a(teleporting_locomotion_state::mash_class_hash));
  std::vector<uint32_t> needs;
  running->collect_required_inodes(needs);
  EXPECT_NE(std::find(needs.begin(), needs.end(), teleporting_layer_inode::mash_class_hash), needs.end());

  // Damage overwrites the planted 3 with -10. After the callback is released the same event leaves
  // a freshly planted 3 alone, so the change can only come from that callback.
  layer->recharge_timer = 3.0f;
  kit.actor.raise_event(event_id::DAMAGED);
  EXPECT_EQ(layer->recharge_timer, -10.0f);
  layer->release_damage_callback();
  layer->recharge_timer = 3.0f;
  kit.actor.raise_event(event_id::DAMAGED);
  EXPECT_EQ(layer->recharge_timer, 3.0f) << "no longer listening";
  kit.core->locomotion_layer = nullptr;
}

// A layer that goes while its actor stays takes its "DAMAGED" callback with
// it: the actor's next damage reaches nothing freed (the sanitizer build
// sees a use after free otherwise).
TEST_F(TeleportingLayer, ALayerThatGoesLeavesNoDamageCallbackBehind) {
  // The second layer gets its owner through set_owner alone, which is enough to register its
  // damage callback. The core never owns it, so the test deletes it.
  teleporter t;
  auto* loose = new teleporting_layer_inode();
  loose->set_owner(t.a.core);
  // Without a registered callback the deletion below would prove nothing, so this is asserted
  // first.
  ASSERT_NE(loose->damage_callback, 0u);
  delete loose;
  t.a.raise_event(event_id::DAMAGED);
  EXPECT_EQ(t.layer->recharge_timer, -10.0f) << "the core's own layer still hears it";
}

}  // namespace
