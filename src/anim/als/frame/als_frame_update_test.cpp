/*
 * Steps logic systems over definitions built in memory and compares the controller's tracks, the
 * motion compensator log and the physics calls with the frame rules. A test sets up its
 * frame_world first, then the definition, then the system_rig, because the rig needs the world's
 * fakes and keeps pointers into the definition; destruction then runs the other way. A request
 * made with go takes effect in the next update, which enters the state and starts its animation.
 * The als_frame_steps tests call the frame's helper functions directly, without stepping a frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim/als/definition/als_blends.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/frame/als_frame_test_support.h"
#include "anim/jobs/animation_frame.h"
#include "fixtures/support/debug_capture.h"
#include "resources/params/param_list.h"

namespace als_frame_test {
namespace {

// The expected times are rounded to five decimals, and the measured ones are rebuilt from a phase
// or window times a track length, so exact comparison would fail.
constexpr float tolerance = 0.0001f;

// The blend and start rules: (previous state's flags, next state's flags,
// parameters) -> the next animation's blend and start, both animations 1 s
// long unless the case says otherwise.
TEST(als_frame_update, an_entered_state_starts_its_animation_by_the_blend_rules) {
  // A negative input leaves the parameter or event out, which is not the same as 0: an override of
  // 0 would count as found and end the search for a blend time.
  struct blend_case {
    const char* what;
    // An exit kind here replaces the entry kind in next_flags, so QUICK_BLEND_OUT before
    // MEDIUM_BLEND gives 0.13333 and not 0.26666.
    uint32_t previous_flags;
    uint32_t next_flags;
    float next_length;
    float custom_blend;       // < 0: none
    float blend_override;     // < 0: none
    float start_time;         // < 0: none
    float offset_override;    // < 0: none
    float blend_in_complete;  // < 0: no event
    // Seconds. A custom blend of 2 s exceeds the 1 s animation, so it is cut to 1 - 0.03334 =
    // 0.96666.
    float blend;
    // Seconds, and it may be negative. With a blend of 0.26666 and the event at 0.1, the start
    // becomes 0 - (0.26666 - 0.1) = -0.16666, so the blend ends just as the animation reaches 0.1.
    // An event at 0.2 comes after a blend of 0.13333 and moves nothing.
    float start;
  } cases[] = {
      {"a medium entry", 0, MEDIUM_BLEND, 1.0f, -1, -1, -1, -1, -1, 0.26666f, 0.0f},
      {"quick exit beats medium entry", QUICK_BLEND_OUT, MEDIUM_BLEND, 1.0f, -1, -1, -1, -1, -1, 0.13333f, 0.0f},
      {"no-blend exit", NO_BLEND_OUT, LONG_BLEND, 1.0f, -1, -1, -1, -1, -1, 0.0f, 0.0f},
      {"long entry on 1 s", 0, LONG_BLEND, 1.0f, -1, -1, -1, -1, -1, 0.2f, 0.0f},
      {"cloned animation", 0, CLONED_ANIM | MEDIUM_BLEND, 1.0f, -1, -1, -1, -1, -1, 0.0f, 0.0f},
      {"custom blend", 0, MEDIUM_BLEND, 1.0f, 0.4f, -1, -1, -1, -1, 0.4f, 0.0f},
      {"blend longer than the animation", 0, 0, 1.0f, 2.0f, -1, -1, -1, -1, 0.96666f, 0.0f},
      {"override beats custom", 0, MEDIUM_BLEND, 1.0f, 0.4f, 0.05f, -1, -1, -1, 0.05f, 0.0f},
      {"start time and offset", 0, QUICK_BLEND, 1.0f, -1, -1, 0.25f, 0.1f, -1, 0.13333f, 0.35f},
      {"blend-in complete moves the start", 0, MEDIUM_BLEND, 1.0f, -1, -1, -1, -1, 0.1f, 0.26666f, -0.16666f},
      {"blend-in complete after the blend", 0, QUICK_BLEND, 1.0f, -1, -1, -1, -1, 0.2f, 0.13333f, 0.0f},
  };
  // A fresh world and system for each case keep tracks and parameters of one case out of the next.
  for (const blend_case& k : cases) {
    SCOPED_TRACE(k.what);
    frame_world world;
    world.lib.add("idle_anim", 1.0f);
    world.lib.add("walk_anim", k.next_length);
    definition d;
    d.base.add("idle", INITIAL_STATE | k.previous_flags, "idle_anim");
    frame_state* walk = d.base.add("walk", k.next_flags, "walk_anim");
    param_list params;
    if (k.custom_blend >= 0) params.set_float(h("custom_blend_time"), k.custom_blend);
    if (k.blend_override >= 0) params.set_float(h("blend_time_override"), k.blend_override);
    if (k.start_time >= 0) params.set_float(h("start_time"), k.start_time);
    if (k.offset_override >= 0) params.set_float(h("start_time_offset_override"), k.offset_override);
    walk->parameters = &params;
    animation_event complete;
    complete.name = h("BLEND_IN_COMPLETE_TIME");
    complete.time = k.blend_in_complete;
    // The state stores a pointer to the event, so the event is a local that lives as long as the
    // rig's frames.
    if (k.blend_in_complete >= 0) walk->events.push_back(&complete);

    system_rig r(d);
    // The base machine has not started an animation yet, so this frame starts the initial state's
    // even though no state change is reported.
    r.frame();
    ASSERT_EQ(r.tracks(), 1u) << "the initial state's animation";
    // This only files the request; the machine enters the state when the next frame steps it.
    r.go("walk");
    r.frame();
    ASSERT_EQ(r.state_name(), h("walk"));
    // The old animation stays on the layer to be blended from, and the new one sits above it,
    // where the rig's newest finds it.
    ASSERT_EQ(r.tracks(), 2u);
    EXPECT_NEAR(r.blend_seconds(), k.blend, tolerance);
    EXPECT_NEAR(r.start_seconds(), k.start, tolerance);
    // The parameters are declared after the definition and so die before the state that points to
    // them.
    walk->parameters = nullptr;
  }
}

// The entered state's blends list: its entry for the previous animation,
// else its defaults, else the state's own blend kind.
TEST(als_frame_update, the_blends_list_gives_the_blend_and_start_offset_by_the_previous_animation) {
  // Blend time and start offset are looked up separately, so a case can take one from the entry
  // and the other from the defaults. In the third case the blend is the list's 0.5 while the start
  // is still the entry's 0.2.
  struct list_case {
    const char* from;  // the previous state
    float entry_blend;
    float default_blend;
    float default_offset;
    float blend;
    float start;
  } cases[] = {
      {"idle", 0.0f, 0.5f, 0.05f, 0.0f, 0.2f},        // the entry's time 0 cuts, with its offset
      {"run", 0.0f, 0.5f, 0.05f, 0.5f, 0.05f},        // no entry for "run_anim": the defaults
      {"idle", -1.0f, 0.5f, 0.05f, 0.5f, 0.2f},       // the entry gives no time: the list's
      {"run", 0.0f, -1.0f, 0.0f, 0.26666f, 0.0f},     // a default of -1 is ignored
  };
  for (const list_case& k : cases) {
    SCOPED_TRACE(k.from);
    frame_world world;
    world.lib.add("idle_anim", 1.0f);
    world.lib.add("run_anim", 1.0f);
    world.lib.add("walk_anim", 1.0f);
    definition d;
    d.base.add("idle", INITIAL_STATE, "idle_anim");
    d.base.add("run", 0, "run_anim");
    frame_state* walk = d.base.add("walk", MEDIUM_BLEND, "walk_anim");
    animation_blends_list list;
    list.default_blend_time = k.default_blend;
    list.default_start_offset = k.default_offset;
    auto* blend = new animation_blend();
    // Entries are matched by the animation name of the previous state, not by the state's own
    // name, hence idle_anim and not idle.
    hashed_name from("idle_anim");
    std::memcpy(&blend->from_anim, &from, sizeof from);
    blend->blend_time = k.entry_blend;
    blend->start_offset = 0.2f;
    list.blends.push_back(blend);
    walk->blends = &list;
    system_rig r(d);
    r.frame();
    // The list is searched for the state being left, so the run cases must pass through run before
    // walk is entered.
    if (std::strcmp(k.from, "run") == 0) {
      r.go("run");
      r.frame();
    }
    r.go("walk");
    r.frame();
    // Holds for the run cases too, where three animations have been started by now.
    ASSERT_EQ(r.tracks(), 2u);
    EXPECT_NEAR(r.start_seconds(), k.start, tolerance);
    if (k.blend > 0.0f) {
      EXPECT_NEAR(r.blend_seconds(), k.blend, tolerance);
    }
    // A cut must give a window of exactly no width, so this compares for equality and not within
    // the tolerance.
    if (k.blend == 0.0f) {
      EXPECT_EQ(r.newest()->window_end, r.newest()->window_start) << "a cut";
    }
    // The list also dies before the state that points to it.
    walk->blends = nullptr;
  }
}

// With this flag the update compares the two animation names. Equal names leave the running track
// untouched, so the entered state's own blend kind has no effect; different names start a new
// track at the time the machine had reached when the frame began.
TEST(als_frame_update, the_previous_animation_keeps_running_for_the_same_name_with_prev_start_time) {
  frame_world world;
  world.lib.add("loop_anim", 2.0f);
  world.lib.add("other_anim", 2.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "loop_anim");
  d.base.add("same", USE_PREV_ANIM_START_TIME | MEDIUM_BLEND, "loop_anim");
  d.base.add("other", USE_PREV_ANIM_START_TIME, "other_anim");
  system_rig r(d);
  r.frame();
  // Kept to show by address that the track itself survives, since a count of one would also fit a
  // replaced track.
  layer_anim_entry* first = r.newest();
  // On a 2 s animation this is a phase of 0.25, which start_seconds turns back into 0.5.
  r.handle.set_layer_time(0, 0.5f);
  r.go("same");
  r.frame();
  EXPECT_EQ(r.state_name(), h("same"));
  EXPECT_EQ(r.tracks(), 1u) << "nothing new started";
  EXPECT_EQ(r.newest(), first);
  // The time is still 0.5 after the frame because the update only queues the controller's advance
  // for the animation jobs, which this test does not run.
  EXPECT_NEAR(r.start_seconds(), 0.5f, tolerance) << "and its time goes on";
  // Another animation with the flag starts where the machine's animation was.
  r.go("other");
  r.frame();
  EXPECT_EQ(r.tracks(), 2u);
  // The offset comes from the old animation's time, not from the start time parameters, which are
  // not consulted with this flag.
  EXPECT_NEAR(r.start_seconds(), 0.5f, tolerance);
}

// The controller is disabled on two different paths: when the lookup returns neither an animation
// nor a meta animation, and when the base state is flagged as not animated. In both the machine
// has already moved to the new state, so the state name changes while the tracks do not.
TEST(als_frame_update, a_state_without_a_findable_animation_disables_the_controller_but_is_entered) {
  frame_world world;
  world.lib.add("idle_anim", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "idle_anim");
  d.base.add("lost", 0, "no_such_anim");
  d.base.add("still", NON_ANIMATED, nullptr);
  system_rig r(d);
  r.frame();
  EXPECT_EQ(r.handle.controller->update_disabled, 0);
  r.go("lost");
  r.frame();
  EXPECT_EQ(r.state_name(), h("lost"));
  // The failed lookup starts nothing, and the idle track is left in place.
  EXPECT_EQ(r.tracks(), 1u);
  EXPECT_EQ(r.handle.controller->update_disabled, 1);
  r.go("idle");
  r.frame();
  EXPECT_EQ(r.handle.controller->update_disabled, 0) << "an animated entry enables it again";
  r.go("still");
  r.frame();
  EXPECT_EQ(r.handle.controller->update_disabled, 1) << "a non-animated base state without sync slaves";
}

// The resumed mark makes the loop treat a machine as if it had just entered its state. The first
// machine handled clears it, and the base comes first in the list, so the layer behind it sees no
// mark and goes on with its running track.
TEST(als_frame_update, resuming_restarts_only_the_first_active_machines_animation_once) {
  frame_world world;
  world.lib.add("idle_anim", 1.0f);
  world.lib.add("wave_anim", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "idle_anim");
  // The id 2 names the controller layer that tracks(2) reads, while the machine itself is the
  // system's first layer and so is reached as layers[0].
  layer_definition* arms = d.add_layer(2);
  arms->add("wave", 0, "wave_anim");
  system_rig r(d);
  // The layer has no initial state, so it is active only after a request.
  r.system->layers[0]->force_request(h("wave"), 0);
  r.frame();
  ASSERT_EQ(r.tracks(0), 1u);
  ASSERT_EQ(r.tracks(2), 1u);
  r.frame();
  EXPECT_EQ(r.tracks(0), 1u) << "no entry, no restart";

  r.system->set_suspended(true);
  r.frame();
  EXPECT_EQ(r.tracks(0), 1u) << "a suspended system does nothing";
  // The mark is raised only by going from suspended to running, so a repeated suspend must leave
  // it at 0.
  r.system->set_suspended(true);
  EXPECT_EQ(r.system->resumed, 0) << "suspending again raises nothing";
  r.system->set_suspended(false);
  EXPECT_EQ(r.system->resumed, 1);
  r.frame();
  // The restart adds a second track of the same animation instead of rewinding the first.
  EXPECT_EQ(r.tracks(0), 2u) << "the base animation restarted";
  EXPECT_EQ(r.tracks(2), 1u) << "the layer's did not";
  EXPECT_EQ(r.system->resumed, 0);
  r.frame();
  EXPECT_EQ(r.tracks(0), 2u);
}

// The freeze answer starts as true and is cleared by the first active machine whose state lacks
// SUSPENDED. With no active machine nothing clears it, so the system suspends just as if its
// states had asked for it.
TEST(als_frame_update, without_an_active_machine_or_with_every_state_suspended_the_system_suspends_itself) {
  frame_world world;
  world.lib.add("idle_anim", 1.0f);
  {
    definition d;
    d.base.add("idle", 0, "idle_anim");  // no initial state: the base stays inactive
    debug_capture capture;
    system_rig r(d);
    r.frame();
    EXPECT_TRUE(r.system->is_suspended());
  }
  {
    definition d;
    d.base.add("idle", INITIAL_STATE | SUSPENDED, "idle_anim");
    system_rig r(d);
    r.frame();
    EXPECT_TRUE(r.system->is_suspended());
    // The freeze answer is worked out after the animations are started, so the state gets its
    // track before the system stops.
    EXPECT_EQ(r.tracks(), 1u) << "its animation was started first";
  }
  {
    definition d;
    d.base.add("idle", INITIAL_STATE | INITIALLY_SUSPENDED, "idle_anim");
    system_rig r(d);
    EXPECT_TRUE(r.system->is_suspended()) << "suspended as it is built";
    EXPECT_EQ(r.handle.controller->update_disabled, 1);
    r.frame();
    // The system was suspended before its first frame, so the update returned before it reached
    // the animation start.
    EXPECT_EQ(r.tracks(), 0u);
  }
}

// A state of the same class keeps the current compensator and activates it again, unless the state
// forces a new one or the class asks for a fresh instance. That is why activated rises at each
// step below while constructed stays at 1 for walk.
TEST(als_frame_update, the_motion_compensator_is_kept_for_the_same_class_and_replaced_otherwise) {
  const uint32_t walker = walker_class;
  const uint32_t direct = fresh_class;
  const uint32_t unknown = h("als::no_such_mocomp");
  frame_world world;
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a", walker);
  d.base.add("walk", 0, "a", walker);
  d.base.add("forced", FORCE_MO_COMP_INIT, "a", walker);
  d.base.add("direct", 0, "a", direct);
  d.base.add("direct2", 0, "a", direct);
  d.base.add("nothing", 0, "a", unknown);
  system_rig r(d);
  EXPECT_EQ(world.mocomps.constructed, 1) << "the base state's, as the system is built";
  EXPECT_EQ(world.mocomps.activated, 1);
  r.frame();
  // The compensator was made during the build, and the first frame reports no state change, so
  // nothing is chosen again; the frame only prepares the one already there.
  EXPECT_EQ(world.mocomps.constructed, 1) << "the first frame enters nothing";
  EXPECT_EQ(world.mocomps.activated, 1);
  EXPECT_EQ(world.mocomps.pre_updates, 1);

  // Running totals since the rig was built, not counts per step.
  struct step {
    const char* state;
    int constructed;
    int activated;
    uint32_t mocomp_class;
  } steps[] = {{"walk", 1, 2, walker},
               {"forced", 2, 3, walker},
               {"direct", 3, 4, direct},
               {"direct2", 4, 5, direct},
               {"walk", 5, 6, walker}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.state);
    r.go(s.state);
    r.frame();
    EXPECT_EQ(world.mocomps.constructed, s.constructed);
    // The single buffer holds one compensator at a time, so the old one must be destroyed whenever
    // a new one is built.
    EXPECT_EQ(world.mocomps.destroyed, s.constructed - 1);
    EXPECT_EQ(world.mocomps.activated, s.activated);
    motion_compensator* m = r.system->get_motion_compensator();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<void*>(m), r.system->motion_compensator_buffer) << "built in the system's buffer";
    EXPECT_EQ(m->get_class_hash(), s.mocomp_class);
    EXPECT_EQ(r.system->mocomp_class, s.mocomp_class);
    EXPECT_EQ(m->als, r.system.get()) << "initialised for this system";
  }
  int pre_updates = world.mocomps.pre_updates;
  r.go("nothing");
  r.frame();
  EXPECT_EQ(r.system->get_motion_compensator(), nullptr) << "an unknown class leaves none";
  EXPECT_EQ(world.mocomps.pre_updates, pre_updates) << "nothing prepared";
  // Taken after the change to nothing, which itself may have deactivated the previous compensator.
  int deactivated = world.mocomps.deactivated;
  r.frame();
  r.go("walk");
  r.frame();
  EXPECT_EQ(world.mocomps.deactivated, deactivated) << "nothing to deactivate";
  EXPECT_NE(r.system->get_motion_compensator(), nullptr);
}

TEST(als_frame_update, the_factorys_classes_are_built_in_the_buffer_and_an_unknown_class_is_reported_once) {
  frame_world world;
  // Reports of unknown classes are remembered beyond one test, and the test above names the same
  // class, so without this the single report could already be used up.
  mocomp_reset_unknown_reports();
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a", h("als::use_anim_only"));
  d.base.add("odd", 0, "a", h("als::no_such_mocomp"));
  system_rig r(d);
  motion_compensator* m = r.system->get_motion_compensator();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(static_cast<void*>(m), r.system->motion_compensator_buffer);
  EXPECT_EQ(m->get_class_hash(), use_anim_only::mash_class_hash);
  EXPECT_EQ(m->als, r.system.get());
  debug_capture capture;
  r.go("odd");
  r.frame();
  EXPECT_EQ(r.system->get_motion_compensator(), nullptr);
  r.go("idle");
  r.frame();
  EXPECT_NE(r.system->get_motion_compensator(), nullptr);
  // A second entry to the unknown class, with a known one in between, shows that the report is
  // limited per class and not merely per change.
  r.go("odd");
  r.frame();
  const std::string text = capture.text();
  // The second search starts one character further on, so it can only find another report.
  size_t first = text.find("is unknown");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("is unknown", first + 1), std::string::npos) << "reported once";
}

struct physics_log {
  bool running = false;
  int starts = 0;
  int mocomp_starts = 0;
  int stops = 0;
};
// The service lambdas capture nothing, so they reach the running test's log through this pointer.
// Each test sets it before use and clears it before its log goes out of scope.
physics_log* g_physics = nullptr;

// With a physical interface, entering the state itself starts or stops physics. Before a start the
// compensator is run once on the spot, so that the body leaves with the animation's velocity, and
// BIPED_PHYS_NO_VELOCITY skips that step.
TEST(als_frame_update, a_biped_physics_state_hands_the_body_to_physics_and_an_animated_one_takes_it_back) {
  frame_world world;
  physics_log physics;
  g_physics = &physics;
  // Copied after the world is made, so the world's fake lookup and pack answers stay in force
  // beside the four physics answers replaced here.
  als_owner_services s = als_owner();
  s.has_physical_interface = [](actor*) { return true; };
  s.biped_physics_running = [](actor*) { return g_physics->running; };
  s.start_biped_physics = [](animation_logic_system*, state_machine**, uint32_t, bool from_mocomp) {
    ++g_physics->starts;
    g_physics->mocomp_starts += from_mocomp ? 1 : 0;
    g_physics->running = true;
  };
  s.stop_biped_physics = [](actor*) {
    ++g_physics->stops;
    g_physics->running = false;
  };
  scoped_install<als_owner_services> owner(als_owner, s);
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a", walker_class);
  d.base.add("ragdoll", BIPED_PHYSICS_STATE, "a", walker_class);
  d.base.add("limp", BIPED_PHYSICS_STATE | BIPED_PHYS_NO_VELOCITY | BIPED_PHYSICS_BLEND_ANIM, "a", walker_class);
  system_rig r(d);
  r.frame();
  int pre_updates = world.mocomps.pre_updates;
  r.go("ragdoll");
  r.frame();
  EXPECT_EQ(physics.starts, 1);
  EXPECT_EQ(world.mocomps.updates, 1) << "one direct step before physics takes the body";
  // The one extra call belongs to the direct step. A physics state without
  // BIPED_PHYSICS_BLEND_ANIM ends the update before the usual preparation, which would have made
  // it two.
  EXPECT_EQ(world.mocomps.pre_updates, pre_updates + 1) << "and no frame work after it";
  r.go("idle");
  r.frame();
  EXPECT_EQ(physics.stops, 1);
  EXPECT_FALSE(physics.running);
  r.go("limp");
  r.frame();
  EXPECT_EQ(physics.starts, 2);
  // Later frames do queue the compensator, but queued work runs only when jobs are submitted, so
  // the count shows direct steps alone.
  EXPECT_EQ(world.mocomps.updates, 1) << "no velocity: no direct step";
  g_physics = nullptr;
}

// Without a physical interface the state's entry leaves the body alone: a
// biped physics state hands it to physics only through a biped physics
// motion compensator, without the direct step (the compensator drives it).
TEST(als_frame_update, a_biped_physics_motion_compensator_hands_the_body_to_physics_without_a_direct_step) {
  struct mocomp_case {
    const char* what;
    uint32_t mocomp;
    int starts;
  } cases[] = {{"a biped physics class", biped_class, 1}, {"another class", walker_class, 0}};
  for (const mocomp_case& k : cases) {
    SCOPED_TRACE(k.what);
    frame_world world;
    physics_log physics;
    g_physics = &physics;
    als_owner_services s = als_owner();
    // This answer turns off the start on state entry, which leaves the compensator's class as the
    // only way into physics.
    s.has_physical_interface = [](actor*) { return false; };
    s.biped_physics_running = [](actor*) { return g_physics->running; };
    s.start_biped_physics = [](animation_logic_system*, state_machine**, uint32_t, bool from_mocomp) {
      ++g_physics->starts;
      g_physics->mocomp_starts += from_mocomp ? 1 : 0;
      g_physics->running = true;
    };
    scoped_install<als_owner_services> owner(als_owner, s);
    world.lib.add("a", 1.0f);
    definition d;
    d.base.add("idle", INITIAL_STATE, "a", walker_class);
    d.base.add("ragdoll", BIPED_PHYSICS_STATE, "a", k.mocomp);
    system_rig r(d);
    r.frame();
    r.go("ragdoll");
    r.frame();
    ASSERT_NE(r.system->get_motion_compensator(), nullptr);
    EXPECT_EQ(r.system->get_motion_compensator()->get_class_hash(), k.mocomp);
    EXPECT_EQ(physics.starts, k.starts);
    // Equal counts prove that each start carried the from_mocomp argument, which is also what
    // suppresses the direct step.
    EXPECT_EQ(physics.mocomp_starts, k.starts) << "started for the motion compensator";
    EXPECT_EQ(physics.running, k.starts > 0);
    EXPECT_EQ(world.mocomps.updates, 0) << "no direct step";
    g_physics = nullptr;
  }
}

// Checks the decision on a bare system without machines or a controller, since it depends only on
// the state and the compensator in place.
TEST(als_frame_update, mocomp_keep_rule) {
  const uint32_t a = walker_class;
  const uint32_t direct = fresh_class;
  frame_world world;
  frame_state plain("s", 0, "x", a);
  frame_state forced("s", FORCE_MO_COMP_INIT, "x", a);
  frame_state other("s", 0, "x", direct);
  animation_logic_system system;
  EXPECT_FALSE(system.keeps_motion_compensator(&plain)) << "nothing to keep";
  ASSERT_NE(system.create_motion_compensator(&plain, 0), nullptr);
  EXPECT_TRUE(system.keeps_motion_compensator(&plain));
  EXPECT_FALSE(system.keeps_motion_compensator(&forced));
  EXPECT_FALSE(system.keeps_motion_compensator(&other));
  EXPECT_FALSE(system.keeps_motion_compensator(nullptr));
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&plain, 0), mocomp_choice::kept);
  EXPECT_EQ(world.mocomps.constructed, 1);
  // Creating it activated it once, and keeping it did so again.
  EXPECT_EQ(world.mocomps.activated, 2) << "a kept one is activated again";
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&other, 0), mocomp_choice::created);
  ASSERT_NE(system.get_motion_compensator(), nullptr);
  EXPECT_EQ(system.get_motion_compensator()->get_class_hash(), direct);
  // The class matches the current one here, so the refusal comes from the class asking for a fresh
  // instance.
  EXPECT_FALSE(system.keeps_motion_compensator(&other)) << "a direct mocomp is always new";
  EXPECT_EQ(world.mocomps.destroyed, 1);
  EXPECT_EQ(world.mocomps.deactivated, 1);
}

// The choice runs from the last active machine down to the base. A layer takes over on entering a
// state with USE_THIS_LAYERS_MOCOMP and holds on while that flag stays; once it is gone, the
// search reaches the base, which takes over because the owning layer is not 0.
TEST(als_frame_update, a_layer_with_its_own_mocomp_takes_it_and_the_base_takes_it_back) {
  const uint32_t walker = walker_class;
  const uint32_t arms = arms_class;
  frame_world world;
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a", walker);
  layer_definition* layer = d.add_layer(1);
  layer->add("grab", USE_THIS_LAYERS_MOCOMP, "a", arms);
  layer->add("hold", 0, "a", arms);
  system_rig r(d);
  r.frame();
  EXPECT_EQ(r.system->mocomp_layer, 0u);
  r.system->layers[0]->force_request(h("grab"), 0);
  r.frame();
  EXPECT_EQ(r.system->mocomp_layer, 1u);
  EXPECT_EQ(r.system->mocomp_class, arms);
  r.frame();
  EXPECT_EQ(r.system->mocomp_layer, 1u) << "the layer keeps it while its state asks";
  // The new state names the same class but lacks the flag, so the class alone does not let the
  // layer keep its compensator.
  r.system->layers[0]->force_request(h("hold"), 0);
  r.frame();
  EXPECT_EQ(r.system->mocomp_layer, 0u) << "the base takes it back";
  EXPECT_EQ(r.system->mocomp_class, walker);
}

TEST(als_frame_update, the_frame_queues_the_controller_and_the_motion_compensator) {
  frame_world world;
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a", walker_class);
  system_rig r(d);
  // The fake animations cannot be posed: the controller is driven from
  // outside as far as the pose step is concerned.
  int driver = 0;
  r.handle.controller->external_driver = &driver;
  // Empties the queue so that the count below covers this frame only.
  animation_manager_clear();
  r.frame();
  EXPECT_EQ(animation_manager_controller_count(), 1u);
  // The frame itself has only prepared the compensator; its update happens here, when the queued
  // work is run.
  animation_submit_jobs(false);
  EXPECT_EQ(world.mocomps.updates, 1) << "the queued motion compensator was updated";
}

// The updated mark tells that a forced update has run, and the next ordinary frame clears it. A
// refused call must leave both the tracks and the mark as they were.
TEST(als_frame_update, a_forced_update_is_refused_before_the_frames_pass_unless_forced) {
  frame_world world;
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a");
  system_rig r(d);
  int driver = 0;
  r.handle.controller->external_driver = &driver;  // the fake animations cannot be posed
  // This is a global, so the test sets it for each half and puts it back to false at the end for
  // the tests that follow.
  animation_step_done = false;
  EXPECT_FALSE(als_force_update(r.system.get(), 0.1f, false));
  EXPECT_EQ(r.tracks(), 0u) << "nothing changed";
  EXPECT_EQ(r.system->updated, 0);
  EXPECT_TRUE(als_force_update(r.system.get(), 0.1f, true));
  EXPECT_EQ(r.tracks(), 1u);
  EXPECT_EQ(r.system->updated, 1);
  animation_step_done = true;
  r.go("idle");
  EXPECT_TRUE(als_force_update(r.system.get(), 0.1f, false));
  r.frame();
  EXPECT_EQ(r.system->updated, 0) << "cleared by the next update";
  animation_step_done = false;
}

TEST(als_frame_update, a_definition_of_more_than_fifteen_layers_builds_fifteen_with_a_report) {
  frame_world world;
  definition d;
  d.base.add("idle", INITIAL_STATE, nullptr);
  for (uint32_t i = 0; i < 17; ++i) d.add_layer(i + 1);
  debug_capture capture;
  system_rig r(d);
  // The base is not counted among these, so the frame has to hold sixteen machines in all.
  EXPECT_EQ(r.system->layer_count, als_max_layer_machines);
  EXPECT_TRUE(capture.contains("only the first 15"));
  // Number 0 is the base and the layers follow from 1, so 15 is the last one built.
  EXPECT_NE(r.system->get_layer_machine(15), nullptr);
  EXPECT_EQ(r.system->get_layer_machine(16), nullptr);
  EXPECT_EQ(r.system->get_layer_machine(0), r.system->base);
  r.frame();  // fits the frame's lists
}

// Where flags are combined, NO_BLEND and CLONED_ANIM win over the timed kinds, and QUICK_BLEND
// wins over LONG_BLEND. The long kind grows with the animation, 0.1 for 0.5 s and 0.2 for 1 s, but
// stops at 0.26666 for 2 s, where the same share would give 0.4.
TEST(als_frame_steps, default_blend_time_by_flags_and_length) {
  struct blend_case {
    uint32_t flags;
    float length;
    float blend;
  } cases[] = {
      {NO_BLEND | QUICK_BLEND, 1.0f, 0.0f}, {CLONED_ANIM | MEDIUM_BLEND, 1.0f, 0.0f}, {QUICK_BLEND | LONG_BLEND, 1.0f, 0.13333f},
      {MEDIUM_BLEND, 1.0f, 0.26666f},       {LONG_BLEND, 1.0f, 0.2f},                  {LONG_BLEND, 2.0f, 0.26666f},
      {LONG_BLEND, 0.5f, 0.1f},             {0, 5.0f, 0.0f},
  };
  for (const blend_case& k : cases)
    EXPECT_NEAR(default_blend_time(k.flags, k.length), k.blend, 1e-6f) << k.flags << " " << k.length;
}

// The update calls this between machines so that one machine's values are not read for the next,
// while values that do not depend on a machine stay cached for the frame. Every mark is set first,
// so both a missed and an extra clearing show up.
TEST(als_frame_steps, forgetting_machine_values_clears_only_the_machine_dependent_marks) {
  als_variable_cache cache;
  als_variable_cache_clear(&cache);
  std::memset(cache.float_set, 1, sizeof cache.float_set);
  std::memset(cache.hash_set, 1, sizeof cache.hash_set);
  std::memset(cache.vector_set, 1, sizeof cache.vector_set);
  forget_machine_values(&cache);
  for (uint32_t id = 161; id <= 254; ++id) {
    bool forgotten = (id >= 161 && id <= 167) || id == 191 || id == 192 || (id >= 199 && id <= 202) || id == 218 ||
                     id == 219;
    // The float marks are indexed from id 161, so id 191 is element 30; the hash marks below start
    // at 261 in the same way.
    EXPECT_EQ(cache.float_set[id - 161], forgotten ? 0 : 1) << id;
  }
  for (uint32_t id = 261; id <= 274; ++id) EXPECT_EQ(cache.hash_set[id - 261], id >= 263 && id <= 266 ? 0 : 1) << id;
  for (uint8_t b : cache.vector_set) EXPECT_EQ(b, 1);
}

TEST(als_frame_steps, a_reaction_is_picked_by_combat_id_then_group_then_default) {
  // Each entry begins with a name hash, 0 meaning unnamed, followed by its data. The pick returns
  // a pointer past the hash, which is why the first word read back is 10.
  uint32_t unnamed[] = {0, 10};
  uint32_t grouped[] = {h("thugs"), 20};
  uint32_t other[] = {h("other"), 30};
  // The unnamed entry is placed second, so picking simply the first entry would fail.
  const void* list[] = {other, unnamed, grouped};
  EXPECT_EQ(static_cast<const uint32_t*>(pick_state_reaction(list, 3, nullptr))[0], 10u)
      << "without an owner the unnamed entry is the default";
  const void* none[] = {other};
  // A named entry is not used as a fallback: without an owner to match it, the answer is null.
  EXPECT_EQ(pick_state_reaction(none, 1, nullptr), nullptr);
  EXPECT_EQ(pick_state_reaction(nullptr, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace als_frame_test

namespace als_frame_test {
namespace {

// The steps share one system and build on each other, so their order matters: each expected value
// depends on what the calls before it left behind.
TEST(als_frame_steps, animation_level_of_detail_follows_visibility_and_resets) {
  frame_world world;
  definition d;
  d.base.add("idle", INITIAL_STATE, nullptr);
  system_rig r(d);
  animation_controller* c = r.handle.controller;
  struct step {
    bool animate;
    bool force;
    bool invalidate;
    uint8_t lod_reduced;
    uint8_t visible;
  } steps[] = {
      {false, false, false, 0, 1},  // a pending reset restores full animation first
      {false, false, false, 1, 0},  // going invisible reduces it
      {false, false, false, 1, 0},
      {true, false, false, 0, 1},   // visible again: the saved byte comes back
      {false, true, false, 0, 1},   // forced: full
      {false, false, true, 0, 1},   // invalidated: the next call resets
      {false, false, false, 1, 0},
  };
  int i = 0;
  for (const step& s : steps) {
    SCOPED_TRACE(i++);
    // Invalidating only marks the state; the reset happens in the next call, which restores full
    // animation even though animate is false, and the call after that reduces it again.
    if (s.invalidate) r.system->invalidate_lod_state();
    update_animation_lod(r.system.get(), s.animate, s.force);
    EXPECT_EQ(c->lod_reduced, s.lod_reduced);
    EXPECT_EQ(r.system->visible, s.visible);
  }
}

}  // namespace
}  // namespace als_frame_test

namespace als_frame_test {
namespace {

TEST(als_frame_steps, a_definitions_meta_animations_get_one_shared_wrapper_each) {
  als_meta_linear_blend walk;
  als_meta_linear_blend run;
  walk.name = hashed_name("walk_blend");
  run.name = hashed_name("run_blend");
  animation_set set;
  // Zeroing leaves the set's lists empty before the first push.
  std::memset(static_cast<void*>(&set), 0, sizeof set);
  set.meta_anims.push_back(&walk);
  set.meta_anims.push_back(&run);
  definition d;
  // The definition starts zeroed, so it has no animation set at this point.
  EXPECT_EQ(build_meta_anim_wrappers(&d.shared), nullptr) << "no meta animations, no wrappers";
  d.shared.anim_set = &set;
  const meta_anim_wrapper_list* list = build_meta_anim_wrappers(&d.shared);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->pointers[1]->target, &run);
  EXPECT_EQ(std::memcmp(&list->pointers[1]->name, &run.name, sizeof run.name), 0) << "the name copied";
  EXPECT_EQ(build_meta_anim_wrappers(&d.shared), list) << "built once per definition";
  // The search returns the shared wrapper itself, not a copy, so addresses can be compared.
  EXPECT_EQ(find_meta_anim(list->pointers, list->count, hashed_name("run_blend"), nullptr), list->pointers[1]);
  EXPECT_EQ(find_meta_anim(list->pointers, list->count, hashed_name("swim_blend"), nullptr), nullptr);
  release_meta_anim_wrappers(&d.shared);
  release_meta_anim_wrappers(&d.shared);  // twice is harmless
  // The two blends are locals of this test, so the list must not delete them when it is cleared.
  set.meta_anims.owns_elements = 0;
  set.meta_anims.clear();
}

}  // namespace
}  // namespace als_frame_test
