/*
 * Exercises the controllers against small machines built with machine_kit, mostly on a fake actor.
 * A typical test binds a machine, runs step and then frame_update, and checks command run counts,
 * the current state or the actor's state graph request record. host_frame plays the part of the
 * hosting AI state, so the handshake between machine and state graph can be followed frame by
 * frame. Two things outlive a single case and have to be put back by hand: the count of deleted
 * controllers and the process-wide debug name.
 */
#include "ai/slim/runtime/controllers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/fight_director.h"
#include "ai/framework/ai_job_types.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/controller_test_support.h"

namespace {

using namespace slim;
using slim_test::fake_fight_group;
using slim_test::machine_kit;
using slim_test::recording_command;
using slim_test::slim_actor;

// Adds nothing to the base fixture; it gives the suite its name.
class controllers : public slim_test::slim_world {};

// A command that counts its runs and tells the controller it ran on.
recording_command* quiet(recording_command* c) {
  // Hands back the same pointer, so the call can wrap the kit call that makes the command.
  c->log_to_runner = false;
  return c;
}

// Shared by all counted controllers, so a case has to zero it before the action it measures.
int g_deleted = 0;
class counted_controller : public slim_actor_controller {
 public:
  using slim_actor_controller::slim_actor_controller;
  // Counts before the base destructor deletes the child, so a parent is counted ahead of what
  // hangs below it.
  ~counted_controller() override { ++g_deleted; }
};

// Covers readiness first, then what a child takes over. An actor controller needs its owner node,
// a host and an animation node before its machine enters a state.
TEST_F(controllers, a_controller_waits_for_node_host_and_animation_node_and_its_child_follows_it) {
  machine_kit kit("m");
  slim_actor s("thug");
  kit.state("idle");
  recording_command* enter = quiet(kit.command("enter", SLIM_PHASE_ENTER));
  slim_actor_controller c("", &s.a, 0, nullptr);
  c.set_machine(kit.prepare());
  auto run = [&] {
    c.step(0.1f, 0);
    c.frame_update(0.1f);
  };
  // The three runs up to the check have nothing, then the node, then node and host. The animation
  // node is still missing, so none of them may enter the state.
  run();
  c.set_owner_node(s.basic, true);
  run();
  c.host = slim_test::fake_host();
  run();
  EXPECT_EQ(enter->runs, 0);
  EXPECT_EQ(c.current_state, nullptr);
  c.als_node = slim_test::fake_als_node();
  run();
  EXPECT_EQ(enter->runs, 1);

  slim_actor_controller strategy("*STRATEGY*", &s.a, 0, nullptr);
  // Has to be set before the child is made, because the role flags are copied in the constructor.
  strategy.role_flags |= slim_role_strategy;
  strategy.set_owner_node(s.basic, false);
  strategy.host = slim_test::fake_host();
  strategy.als_node = slim_test::fake_als_node();
  // Creating a child does not link it to its parent, so the test owns both through unique_ptr. The
  // grandchild is destroyed first and the strategy controller last.
  std::unique_ptr<slim_generic_controller> child(strategy.create_child_controller());
  std::unique_ptr<slim_generic_controller> grandchild(child->create_child_controller());
  EXPECT_STREQ(child->name.c_str(), "*STRATEGY**sub*");
  EXPECT_STREQ(grandchild->name.c_str(), "*STRATEGY**sub**sub*");
  EXPECT_EQ(child->name_hash.value, compute_string_hash("*STRATEGY**sub*"));
  // Depth counts from the root: 0 for the strategy controller, 1 for the child, 2 here.
  EXPECT_EQ(grandchild->depth, 2u);
  EXPECT_EQ(grandchild->root, &strategy);
  EXPECT_EQ(grandchild->role_flags, slim_role_strategy);
  EXPECT_TRUE(grandchild->is_background());
  EXPECT_EQ(grandchild->kind, SLIM_CONTROLLER_ACTOR);
  EXPECT_EQ(grandchild->owner_node, s.basic);
  EXPECT_TRUE(grandchild->is_ready());
  EXPECT_EQ(static_cast<slim_actor_controller*>(grandchild.get())->owner, &s.a);
}

// Machines are compared by address: the same pointer returns early, a different one exits the
// state and resets.
TEST_F(controllers, setting_the_same_machine_keeps_the_state_and_another_starts_over) {
  machine_kit first("first"), second("second");
  slim_actor s("thug");
  slim_state* idle = first.state("idle");
  quiet(first.command("leave", SLIM_PHASE_EXIT));
  second.state("other");
  s.main->set_machine(first.prepare());
  s.main->step(0.1f, 0);
  ASSERT_EQ(s.main->current_state, idle);
  s.main->set_machine(first.machine());
  EXPECT_EQ(s.main->current_state, idle);
  s.main->set_machine(second.prepare());
  // The new machine's first state is not entered by set_machine; that waits for the next step.
  EXPECT_EQ(s.main->current_state, nullptr);
  // These are the values of a rebuilt cache, which shows that the reset reached it and did not
  // only clear the state.
  EXPECT_EQ(s.main->cache_generation, 0);
  EXPECT_EQ(s.main->cache_previous_generation, 0xFF);
}

// Builds a main controller of type 0 with child A of type 3 and, in most rows, grandchild B of
// type 5, then stops one type from the top.
TEST_F(controllers, stopping_a_machine_type_walks_the_chain_and_deletes_the_children_that_handled_it) {
  machine_kit kit("m");
  slim_actor s("thug");
  kit.state("idle");
  const slim_machine* m = kit.prepare();
  struct stop_case {
    const char* what;
    int32_t type;
    bool with_b;
    bool answer;
    bool a_deleted;
    int deleted;           // controllers deleted in all
    bool main_cleared;     // the main was reset with no machine
  };
  // For type 5, B answers true, A deletes it and answers true, and the main deletes A: 2 in all.
  // For type 3, A matches without asking B, and B goes with A's destructor, again 2. For type 9
  // without B, A has no child and answers false, so it survives, while the main still answers true
  // because it has a child.
  const stop_case cases[] = {
      {"the grandchild's type", 5, true, true, true, 2, false},
      {"the child's type", 3, true, true, true, 2, false},
      // A reports true whenever it has a child, so the main deletes it.
      {"a type nobody runs", 9, true, true, true, 2, false},
      {"a type nobody runs, no grandchild", 9, false, true, false, 0, false},
      {"the main's own type", 0, true, true, false, 0, true},
  };
  for (const stop_case& k : cases) {
    SCOPED_TRACE(k.what);
    // Does nothing while the main still holds this machine, and restores it if a stop cleared it.
    s.main->set_machine(m);
    auto* a = new counted_controller("*sub*", &s.a, 1, s.main.get());
    a->machine_type = 3;
    a->set_machine(m);
    // From here the main owns A, which is why the raw pointer is not deleted in the test.
    s.main->set_child(a);
    if (k.with_b) {
      auto* b = new counted_controller("*sub**sub*", &s.a, 2, s.main.get());
      b->machine_type = 5;
      b->set_machine(m);
      a->set_child(b);
    }
    // Zeroed after the set-up and read before the clean-up below, so only deletions made by the
    // stop are counted.
    g_deleted = 0;
    EXPECT_EQ(s.main->stop_machine_type(k.type), k.answer);
    EXPECT_EQ(s.main->child() == nullptr, k.a_deleted);
    EXPECT_EQ(g_deleted, k.deleted);
    EXPECT_EQ(s.main->machine == nullptr, k.main_cleared);
    // Frees A and B in the rows where they survived; with no child left it returns at once.
    s.main->delete_child(false);
  }
}

// Checks the request record before and after a state is entered, with the hosting state's type
// fixed at 1.
TEST_F(controllers, entering_and_leaving_states_asks_the_state_graph_for_their_types) {
  slim_actor s("thug");
  slim_actor_controller other("", &s.a, 0, nullptr);
  struct enter_case {
    const char* what;
    int32_t type;
    bool force;
    bool background;
    uint32_t flags_before;
    int32_t requested_before;
    slim_generic_controller* requester_before;
    uint32_t flags_after;
    int32_t requested_after;
    slim_generic_controller* requester_after;
  };
  slim_generic_controller* me = s.main.get();
  // A request becomes pending when the state's type differs from 1 or the state forces it. With a
  // matching type and nothing held or pending, the controller only becomes the requester. A
  // request already pending keeps its requester unless it is a restore, which is taken over and
  // loses the restore bit.
  const enter_case cases[] = {
      {"same type, nothing pending", 1, false, false, 0, 1, &other, 0, 1, me},
      {"same type while held", 1, false, false, slim_asg_held, 1, &other, slim_asg_held, 1, &other},
      {"same type forced", 1, true, false, 0, 1, &other, slim_asg_pending, 1, me},
      {"another type", 2, false, false, 0, 1, nullptr, slim_asg_pending, 2, me},
      {"pending: the type changes, the requester stays", 0, false, false, slim_asg_pending, 2, &other,
       slim_asg_pending, 0, &other},
      {"pending restore: taken over", 0, false, false, slim_asg_pending | slim_asg_restore, 2, &other,
       slim_asg_pending, 0, me},
      {"a hub asks nothing", ASG_STATE_TYPE_HUB, false, false, 0, 1, nullptr, 0, 1, nullptr},
      {"don't care asks nothing", ASG_STATE_TYPE_DONT_CARE, true, false, 0, 1, nullptr, 0, 1, nullptr},
      {"a background controller asks nothing", 2, false, true, 0, 1, nullptr, 0, 1, nullptr},
  };
  for (const enter_case& k : cases) {
    SCOPED_TRACE(k.what);
    slim_asg_request& r = s.asg();
    r.flags = k.flags_before;
    r.requested_type = k.requested_before;
    r.current_type = 1;
    r.requester = k.requester_before;
    s.main->role_flags = k.background ? slim_role_tactics : 0;
    // The third argument marks a state that restores the saved type on exit and is off here; the
    // fourth is the force flag.
    const slim_state state("s", k.type, false, k.force);
    s.main->on_state_enter(&state);
    EXPECT_EQ(r.flags, k.flags_after);
    EXPECT_EQ(r.requested_type, k.requested_after);
    EXPECT_EQ(r.requester, k.requester_after);
  }
  s.main->role_flags = 0;
  s.asg().requester = nullptr;
}

// Leaving the fight state first asks to go back to the saved type, and entering the next state in
// the same frame must replace that request.
TEST_F(controllers, leaving_a_restoring_state_for_another_type_requests_that_type) {
  // The machine outlives the actor, whose controller leaves its state.
  machine_kit kit("m");
  auto* fight = new slim_state("fight", ASG_STATE_TYPE_COMBAT, true, false);
  auto* sync = new slim_state("sync", ASG_STATE_TYPE_SYNC_ANIM, false, false);
  std::unique_ptr<slim_state> own_fight(fight), own_sync(sync);
  slim_actor s("thug");
  kit.sense("go")->value = true;
  kit.rule("fight_sync", fight, sync, "go");
  kit.place(fight);
  kit.place(sync);
  slim_asg_request& r = s.asg();
  // Matches the fight state's type, so entering it raises no request and the only one seen later
  // comes from leaving it.
  r.current_type = ASG_STATE_TYPE_COMBAT;
  r.saved_type = ASG_STATE_TYPE_BIPED_IDLE;
  s.main->set_machine(kit.prepare());
  s.main->step(0.1f, 0);
  // Entered in its own type: the controller becomes the requester.
  ASSERT_EQ(r.requester, s.main.get());
  EXPECT_EQ(r.flags, 0u);
  // The rule fires here. Leaving "fight" asks for saved type 0 as a pending restore; entering
  // "sync" needs type 2 while 1 is current, so it takes the request over and the restore bit goes.
  s.main->frame_update(0.1f);
  ASSERT_EQ(s.main->current_state, sync);
  // The restore request for the saved type turned into one for type 2.
  EXPECT_EQ(r.flags, slim_asg_pending | slim_asg_state_left);
  EXPECT_EQ(r.requested_type, ASG_STATE_TYPE_SYNC_ANIM);
  EXPECT_EQ(r.requester, s.main.get());
  EXPECT_EQ(s.main->get_requested_asg_type(), ASG_STATE_TYPE_SYNC_ANIM);
}

// The frame of a generic slim AI state as the state graph runs it: its own
// work yields `own`, and a pending request for type 0, 1 or 2 leaves it
// with 22, 15 or 44.
uint32_t host_frame(slim_actor_controller& c, const slim_machine* m, uint32_t own, float dt) {
  // Has an effect only on the first frame, since the same machine is ignored afterwards.
  c.set_machine(m);
  c.step(dt, 0);
  // Set between the step and the update, so senses in the update see this frame's code. It also
  // fills return_value, which a command in the update can still replace.
  c.set_ancestor_value(own);
  c.frame_update(dt);
  switch (c.get_requested_asg_type()) {
    case 0:
      return 22;
    case 1:
      return 15;
    case 2:
      return 44;
    default:
      // Reached when no request for type 0, 1 or 2 is pending. Only such a frame is marked as run;
      // a frame that leaves for another host is not, and the later invalidation depends on that
      // difference.
      c.mark_frame_ran();
      return c.return_value;
  }
}

// Follows one change of host: idle runs, the machine asks for combat, the idle host ends, and the
// combat host picks up the state already entered.
TEST_F(controllers, a_hosting_state_follows_the_machine_from_idle_to_combat) {
  machine_kit kit("m");
  slim_actor s("thug");
  // The rule needs both states, so they are made first and placed after it.
  slim_state* idle = kit.unplaced_state("idle", ASG_STATE_TYPE_BIPED_IDLE);
  slim_state* fight = kit.unplaced_state("fight", ASG_STATE_TYPE_COMBAT);
  slim_test::recording_sense* angry = kit.sense("angry");
  kit.rule("idle_fight", idle, fight, "angry");
  kit.place(idle);
  kit.place(fight);
  const slim_machine* m = kit.prepare();
  slim_asg_request& r = s.asg();

  s.main->begin_asg_state(ASG_STATE_TYPE_BIPED_IDLE);
  EXPECT_EQ(r.current_type, ASG_STATE_TYPE_BIPED_IDLE);
  EXPECT_EQ(r.saved_type, -1);
  // Entering "idle" matches the host's type, so no request is raised and the host's own code comes
  // back unchanged.
  EXPECT_EQ(host_frame(*s.main, m, slim_no_exit, 0.1f), slim_no_exit);
  EXPECT_EQ(r.flags, slim_asg_ran);
  EXPECT_EQ(r.requester, s.main.get());

  angry->value = true;
  slim_test::slim_world::next_frame();
  // The rule moves the machine to "fight", which needs type 1. The pending request makes the host
  // leave with 15, and the ran bit of the previous frame is gone.
  EXPECT_EQ(host_frame(*s.main, m, slim_no_exit, 0.1f), 15u);
  EXPECT_EQ(r.flags, slim_asg_pending | slim_asg_state_left);
  // The idle host ends without having marked this frame: the type stays.
  s.main->invalidate_asg_state_if_ran();
  EXPECT_EQ(r.current_type, ASG_STATE_TYPE_BIPED_IDLE);

  s.main->begin_asg_state(ASG_STATE_TYPE_COMBAT);
  // The machine has been in "fight" since the previous frame; a host of the matching type keeps it
  // there and does not restart it.
  EXPECT_EQ(s.main->current_state, fight);
  EXPECT_EQ(r.current_type, ASG_STATE_TYPE_COMBAT);
  EXPECT_EQ(r.saved_type, ASG_STATE_TYPE_BIPED_IDLE);
  // The pending request is now held, and idle is saved as the type to return to. The state-left
  // bit stays until the next frame update clears it.
  EXPECT_EQ(r.flags, slim_asg_held | slim_asg_state_left);
  slim_test::slim_world::next_frame();
  EXPECT_EQ(host_frame(*s.main, m, slim_no_exit, 0.1f), slim_no_exit);
  EXPECT_EQ(r.flags, slim_asg_held | slim_asg_ran);
  // A host that ends after the machine ran leaves the type unknown.
  s.main->invalidate_asg_state_if_ran();
  EXPECT_EQ(r.current_type, -3);
}

// The opposite of the previous test: the new host has type 2 while the running state needs type 1,
// so the machine cannot stay in it.
TEST_F(controllers, a_host_of_another_type_restarts_a_machine_whose_state_needs_its_own) {
  machine_kit kit("m");
  slim_actor s("thug");
  kit.state("fight", ASG_STATE_TYPE_COMBAT);
  recording_command* leave = quiet(kit.command("leave", SLIM_PHASE_EXIT));
  const slim_machine* m = kit.prepare();
  // Makes the host match the state, so the first frame enters "fight" without a request.
  s.asg().current_type = ASG_STATE_TYPE_COMBAT;
  host_frame(*s.main, m, slim_no_exit, 0.1f);
  // Set by hand, so the check below shows that binding the new host really clears it.
  s.asg().flags |= slim_asg_held;
  s.main->begin_asg_state(ASG_STATE_TYPE_SYNC_ANIM);
  // Its exit commands ran once; the machine starts over at the next step.
  EXPECT_EQ(leave->runs, 1);
  EXPECT_EQ(s.main->current_state, nullptr);
  EXPECT_EQ(s.asg().current_type, ASG_STATE_TYPE_SYNC_ANIM);
  EXPECT_EQ(s.asg().saved_type, -1);
  EXPECT_EQ(s.asg().flags & slim_asg_held, 0u);
  EXPECT_EQ(s.main->ancestor_value, slim_no_exit);
}

// The host's code is kept in two places: ancestor_value, which the machine reads, and
// return_value, which the host gets back. Suppressing changes only the second.
TEST_F(controllers, a_suppressed_exit_code_keeps_the_host_while_the_machine_sees_it) {
  machine_kit kit("m");
  slim_state* wait = kit.unplaced_state("wait");
  auto finished = std::make_unique<slim_ancestor_return_value_sense>("finished", 1, flag_option_var(true));
  kit.place(finished.get());
  // Has no target state, so the machine stays in "wait" when the rule fires.
  kit.rule("saw_it", wait, nullptr, "finished");
  recording_command* saw = quiet(kit.command("saw"));
  kit.place(wait);
  // Replaces a code of 1 with slim_no_exit and leaves other codes alone.
  auto keep = std::make_unique<slim_suppress_ancestor_value_command>("keep", SLIM_PHASE_UPDATE, 1, slim_no_exit,
                                                                     flag_option_var(false));
  kit.place(keep.get());
  const slim_machine* m = kit.prepare();
  // Declared after the machine's parts, so the actor and its controller are destroyed first.
  slim_actor s("thug");
  // A child in the chain hands back the replacement too.
  EXPECT_EQ(host_frame(*s.main, m, slim_no_exit, 0.1f), slim_no_exit);
  auto* child = static_cast<slim_actor_controller*>(s.main->create_child_controller());
  // The main controller owns the child from here on and frees it.
  s.main->set_child(child);
  slim_test::slim_world::next_frame();
  // The host's own logic finishes with 1 (EXIT_WITH_SUCCESS).
  EXPECT_EQ(host_frame(*s.main, m, 1, 0.1f), slim_no_exit);
  EXPECT_EQ(saw->runs, 1);
  EXPECT_EQ(s.main->ancestor_value, 1u);
  EXPECT_EQ(child->ancestor_value, 1u);
  EXPECT_EQ(child->return_value, slim_no_exit);
  // Another code is handed back as it is.
  slim_test::slim_world::next_frame();
  // Neither the sense nor the suppressing command matches 2, so the host gets its own code and
  // "saw" stays at one run.
  EXPECT_EQ(host_frame(*s.main, m, 2, 0.1f), 2u);
  EXPECT_EQ(saw->runs, 1);
}

// Covers both ways out: clearing the machine, and then deletion with a command queued in between.
TEST_F(controllers, a_controller_going_away_leaves_no_request_and_no_queued_command_behind) {
  machine_kit kit("m");
  slim_actor s("thug");
  recording_command* later = quiet(kit.command("later"));
  slim_manager* manager = slim_manager::instance();
  auto* doomed = new slim_actor_controller("", &s.a, 0, nullptr);
  doomed->set_owner_node(s.basic, false);
  s.asg().requester = doomed;
  // Once on cancel, repeating, and plain.
  for (uint32_t options : {1u, 3u, 0u}) manager->schedule_delayed_command({later, doomed, 1.0f, 1.0f, options});
  doomed->reset_and_clear_machine();
  // The two marked to run on cancel ran on the live controller, with dt 0.
  EXPECT_EQ(later->runs, 2);
  EXPECT_EQ(later->last_controller, doomed);
  EXPECT_EQ(later->last_dt, 0.0f);
  EXPECT_EQ(later->last_phase, SLIM_PHASE_DELAYED);
  EXPECT_EQ(manager->delayed_count(), 0u);
  // Queued after the clear, so only the destructor is left to cancel it; that brings the count
  // from 2 to 3.
  manager->schedule_delayed_command({later, doomed, 1.0f, 1.0f, 1u});
  delete doomed;
  EXPECT_EQ(later->runs, 3);
  EXPECT_EQ(manager->delayed_count(), 0u);
  // A requester left in place would point to the deleted controller.
  EXPECT_EQ(s.asg().requester, nullptr);
  // Goes well past the 1.0 delay, so an entry that had survived would run now and raise the count.
  manager->tick_delayed_commands(2.0f);
  EXPECT_EQ(later->runs, 3);
}

// Slot 3 holds an actor, slot 4 a location, and slot 5 is never set; only the first leads to a
// controller.
TEST_F(controllers, a_target_resolves_to_the_actor_main_controller) {
  slim_actor s("thug"), victim("victim");
  s.basic->set_target_entity(3, &victim.a);
  s.basic->set_target_location(4, vector3d{1.0f, 2.0f, 3.0f});
  EXPECT_EQ(s.main->resolve_target_controller(-2), s.main.get());
  EXPECT_EQ(s.main->resolve_target_controller(3), victim.main.get());
  EXPECT_EQ(s.main->resolve_target_controller(4), nullptr);
  EXPECT_EQ(s.main->resolve_target_controller(5), nullptr);
  // Has no owner node, so slots cannot be looked up, while -2 still works because it needs no
  // node.
  slim_actor_controller loose("", &s.a, 0, nullptr);
  EXPECT_EQ(loose.resolve_target_controller(3), nullptr);
  EXPECT_EQ(loose.resolve_target_controller(-2), &loose);
}

// Runs one group's controller through the director's update, then checks what a director's child
// takes over.
TEST_F(controllers, the_fight_directors_update_steps_each_running_groups_controller) {
  fight_director director;
  fake_fight_group group;
  machine_kit kit("fd");
  kit.state("plan");
  // Listens to two phases, so a single frame that both enters and updates the state counts 2 runs.
  recording_command* think = quiet(kit.command("think", SLIM_PHASE_ENTER | SLIM_PHASE_UPDATE));
  slim_fight_director_controller fd("unused_fdc", &group, 0, nullptr);
  fight_group& running = director.groups[3];
  running.controller->set_machine(kit.prepare());
  running.flags = fight_group::flag_in_use;
  update_fight_group_controllers(&director, 0.1f);
  // Entered at the step, updated in the same frame.
  EXPECT_EQ(think->runs, 2);
  // The group stays in use; the paused bit alone must keep its controller from being stepped, so
  // the count stays at 2.
  running.flags |= fight_group::flag_paused;
  update_fight_group_controllers(&director, 0.1f);
  EXPECT_EQ(think->runs, 2);
  // The kit is declared after the director and so destroyed before it. The controller has to leave
  // its state and drop the machine while the machine still exists.
  running.controller->reset_and_clear_machine();

  std::unique_ptr<slim_generic_controller> child(fd.create_child_controller());
  EXPECT_EQ(child->kind, SLIM_CONTROLLER_FIGHT_DIRECTOR);
  EXPECT_EQ(static_cast<slim_fight_director_controller*>(child.get())->host, &group);
  // Changed between the two creations: the first child keeps the default of -1 and the second
  // copies 4.
  fd.set_subgroup(4);
  std::unique_ptr<slim_generic_controller> second(fd.create_child_controller());
  EXPECT_EQ(static_cast<slim_fight_director_controller*>(second.get())->get_subgroup(), 4u);
  EXPECT_EQ(static_cast<slim_fight_director_controller*>(child.get())->get_subgroup(), static_cast<uint32_t>(-1));
}

// The traffic record is the condition for running, so the first frame without it must leave the
// command at 0 runs.
TEST_F(controllers, a_vehicle_controller_runs_once_its_traffic_record_is_set) {
  machine_kit kit("base_vehicle_brain");
  kit.state("drive");
  recording_command* drive = quiet(kit.command("drive", SLIM_PHASE_UPDATE));
  ai_test::ai_actor car("car");
  slim_vehicle_controller v("", &car, 0, nullptr);
  v.set_machine(kit.prepare());
  v.step(0.1f, 0);
  v.frame_update(0.1f);
  EXPECT_EQ(drive->runs, 0);
  // Only the address matters: the controller checks that its host is not null, and this stands for
  // a record without building one.
  static char record;
  v.host = reinterpret_cast<ai_vehicle_record*>(&record);
  v.step(0.1f, 0);
  v.frame_update(0.1f);
  EXPECT_EQ(drive->runs, 1);
  std::unique_ptr<slim_generic_controller> child(v.create_child_controller());
  // Ready without any further set-up, because the child copied the host of its parent.
  EXPECT_TRUE(child->is_ready());
  EXPECT_EQ(static_cast<slim_vehicle_controller*>(child.get())->owner, &car);
}

// Moves the selection from the main controller to the tactics one and then to nobody, watching the
// flags and the mode of slot 0.
TEST_F(controllers, the_debug_selection_follows_the_configured_name_and_arms_the_watch_slots) {
  machine_kit kit("m");
  kit.state("idle");
  const slim_machine* m = kit.prepare();
  slim_actor s("thug");
  slim_actor_controller tactics("*TACTICS*", &s.a, 0, nullptr);
  tactics.set_owner_node(s.basic, false);
  tactics.host = slim_test::fake_host();
  tactics.als_node = slim_test::fake_als_node();
  slim_manager::instance()->set_watch_names(0, "sense_a", "sense_b");
  struct select_case {
    const char* configured;
    uint32_t main_flags;
    uint32_t tactics_flags;
    uint32_t slot_mode;
  };
  const select_case cases[] = {
      {"", slim_debug_selected | slim_debug_watched, 0, SLIM_WATCH_ARMED},
      {"*TACTICS*", 0, slim_debug_selected | slim_debug_watched, SLIM_WATCH_ARMED},
  };
  for (const select_case& k : cases) {
    SCOPED_TRACE(k.configured);
    set_debug_controller_name(k.configured);
    // The main goes first on purpose of the second row: it loses the selection and resets the
    // slots, then tactics gains it and arms them. In the reverse order the reset would come last.
    for (slim_actor_controller* c : {s.main.get(), &tactics}) {
      // Setting the same machine again would be ignored, so null in between forces a restart for
      // the row.
      c->set_machine(nullptr);
      c->set_machine(m);
      // Cleared so that the step refreshes the debug flags under the newly configured name.
      c->debug_stamp = 0;
      c->step(0.1f, 0);
    }
    EXPECT_EQ(s.main->debug_flags, k.main_flags);
    EXPECT_EQ(tactics.debug_flags, k.tactics_flags);
    EXPECT_EQ(slim_manager::instance()->watch_slot(0).mode, k.slot_mode);
  }
  // A controller selected before resets the slots once it is not.
  set_debug_controller_name("nobody");
  // Only tactics was selected in the last row, so its refresh is the one that resets the slots.
  tactics.debug_stamp = 0;
  tactics.step(0.1f, 0);
  EXPECT_EQ(slim_manager::instance()->watch_slot(0).mode, static_cast<uint32_t>(SLIM_WATCH_IDLE));
  // The name is shared by the whole process; the empty default is put back for the tests that
  // follow.
  set_debug_controller_name("");
  tactics.reset_and_clear_machine();
}

// Plain numbers are used, so the test pins the enum values from -2 to 2 along with their texts; 3
// falls through to the default.
TEST_F(controllers, asg_type_names) {
  EXPECT_STREQ(asg_state_type_name(-2), "asg state hub");
  EXPECT_STREQ(asg_state_type_name(-1), "asg state don't care");
  EXPECT_STREQ(asg_state_type_name(0), "generic_slim_biped_idle_state");
  EXPECT_STREQ(asg_state_type_name(1), "generic_slim_combat_state");
  EXPECT_STREQ(asg_state_type_name(2), "generic_slim_sync_anim_state");
  EXPECT_STREQ(asg_state_type_name(3), "unknown asg state type");
}

}  // namespace
