/*
 * Checks the fight director from activation to target assignment, against live groups rather than
 * mocks. Most tests build a director on the stack and let a fight_group_writer activate a group
 * and fill it with actors; they then drive the group directly and read back its member records,
 * request list, controller and module. The assignment tests follow the order the squad command
 * uses: reset, add requests, assign. The last two tests go through update_fight_group_controllers,
 * which runs the module's frame and applies calls queued by other threads.
 */
#include "ai/framework/fight_director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/ai_job_types.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "fixtures/crowd_kit/fight_group_writer.h"

namespace {

class FightDirector : public slim_test::slim_world {};

// One request: the target (index into the row's targets), its capacity and
// the squared distance the command measured.
struct request_row {
  // A negative index stands for a target that is gone: the assignment test then passes handle
  // 0x7ffff instead of a target's. The sorting test uses the number itself as the handle.
  int target;
  int32_t capacity;
  // Orders the requests only. It need not agree with the positions in the row, and choosing
  // members goes by their own distance to the target.
  float distance_squared;
};

// A member's outcome: "E0" engaged on target 0, "S1" supporting target 1,
// "-" left free.
struct assignment_row {
  const char* what;
  std::vector<float> targets_x;  // targets on the x axis
  std::vector<float> members_x;  // members on the x axis, in the order added
  // Indexes into members_x. The extra records go to the end of the group's list, so outcome holds
  // members_x.size() + added_twice.size() entries.
  std::vector<int> added_twice;  // members added once more after all the others
  std::vector<request_row> requests;
  std::vector<std::string> outcome;  // per member record
};

// Combines two sources: the engaged and supporting bytes come from the member record, the target
// index from the actor's own target slot. A "?" means the slot names an entity outside the row,
// and "free but targeted" exposes a slot left set on a member nobody chose.
std::string outcome_of(const fight_group_member& m, const fixtures::fight_group_actor& a,
                       const std::vector<entity_base*>& targets) {
  entity_base* t = a.slot_target();
  std::string index = "?";
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i] == t) index = std::to_string(i);
  if (m.engaged != 0) return "E" + index;
  if (m.supporting != 0) return "S" + index;
  return t == nullptr ? "-" : "free but targeted " + index;
}

TEST_F(FightDirector, targets_go_to_the_nearest_free_members_engage_pass_first) {
  // In the first row, target 0 (capacity 3) is served before target 1 although its request is
  // farther, and takes the members at 1, 2 and 3. Target 1 then takes 97, which is 3 away, over 5,
  // which is 95 away. The member at 5 is left for the support pass. In the next two rows the
  // single member at 50 is equally far from both targets, so only the order of the requests
  // decides.
  const assignment_row rows[] = {
      {"capacities 3 and 1: the larger is served first, the spare member supports it",
       {0.0f, 100.0f},
       {1.0f, 2.0f, 3.0f, 5.0f, 97.0f},
       {},
       {{1, 1, 10.0f}, {0, 3, 50.0f}},
       {"E0", "E0", "E0", "S0", "E1"}},
      {"equal capacities: the nearer request is served first",
       {0.0f, 100.0f},
       {50.0f},
       {},
       {{1, 1, 90.0f}, {0, 1, 10.0f}},
       {"E0"}},
      {"identical requests keep their order",
       {0.0f, 100.0f},
       {50.0f},
       {},
       {{1, 1, 10.0f}, {0, 1, 10.0f}},
       {"E1"}},
      {"a member added twice is chosen twice, pushing the farther one to support",
       {0.0f},
       {4.0f, 1.0f},
       {1},
       {{0, 2, 0.0f}},
       {"S0", "E0", "E0"}},
      {"capacity 0 still takes its nearest free member",
       {0.0f},
       {3.0f, 1.0f, 2.0f},
       {},
       {{0, 0, 0.0f}},
       {"-", "E0", "-"}},
      {"a request whose target is gone chooses no one",
       {0.0f},
       {1.0f},
       {},
       {{-1, 2, 0.0f}},
       {"-"}},
  };
  for (const assignment_row& r : rows) {
    // A new director per row keeps assignments from leaking into the next one. It is declared
    // before the writer, which refers to it, so it is destroyed after it.
    fight_director director;
    fixtures::fight_group_writer w(director);
    ASSERT_TRUE(w.activate("squad_test_machine"));
    std::vector<entity_base*> targets;
    for (float x : r.targets_x) targets.push_back(&w.target(vector3d(x, 0.0f, 0.0f)));
    for (float x : r.members_x) w.member(vector3d(x, 0.0f, 0.0f));
    for (int i : r.added_twice) w.member_again(static_cast<uint32_t>(i));
    // Has to come before the requests are added, because a reset also empties the request list.
    w.group->reset_assignments();
    for (const request_row& q : r.requests)
      w.group->add_target_request(q.target >= 0 ? targets[q.target]->handle : 0x7ffffu, q.capacity, q.distance_squared);
    w.group->assign_targets();
    std::vector<std::string> got;
    for (const fight_group_member* m : w.group->members) {
      // Records are matched to actors by handle, not by index: with a member added twice there are
      // three records but only two actors.
      const fixtures::fight_group_actor* owner = nullptr;
      for (const auto& a : w.members)
        if (a->a.handle == m->actor) owner = a.get();
      got.push_back(outcome_of(*m, *owner, targets));
    }
    EXPECT_EQ(got, r.outcome) << r.what;
    // Engaged members carry the engage flag; supporters do not.
    for (const fight_group_member* m : w.group->members)
      for (const auto& a : w.members)
        if (a->a.handle == m->actor && m->engaged != 0) {
          EXPECT_TRUE(a->engage_flag()) << r.what;
        }
  }
}

// In the support pass a request's list still holds its attackers, so
// members nearer than one of them go in before it, and once this pass's own
// additions pass the capacity the last of the list drops off: an attacker
// dropped so stays engaged on its target. Two members join between the
// passes, both nearer than the attacker.
TEST_F(FightDirector, the_support_pass_can_push_an_attacker_off_the_list_and_it_stays_engaged) {
  struct row {
    const char* what;
    int32_t capacity;
    std::vector<float> joiners_x;
    std::vector<std::string> outcome;  // attacker, then the joiners
    size_t listed;
  };
  // Capacity 1: the list starts as [5]; 1 goes in front, giving [1, 5] with one addition; 2 makes
  // it [1, 2, 5], and the second addition exceeds 1, so 5 drops off and two remain. Capacity 0:
  // adding 1 already exceeds it, so [1, 5] becomes [1]; 9 is farther than 1 and could only be
  // appended, which capacity 0 does not allow.
  const row rows[] = {
      {"capacity 1: the second insertion drops the attacker", 1, {1.0f, 2.0f}, {"E0", "S0", "S0"}, 2},
      {"capacity 0: an insertion drops it, appending adds no one", 0, {1.0f, 9.0f}, {"E0", "S0", "-"}, 1},
  };
  for (const row& r : rows) {
    fight_director director;
    fixtures::fight_group_writer w(director);
    ASSERT_TRUE(w.activate("squad_test_machine"));
    std::vector<entity_base*> targets{&w.target(vector3d(0.0f, 0.0f, 0.0f))};
    w.member(vector3d(5.0f, 0.0f, 0.0f));
    w.group->add_target_request(targets[0]->handle, r.capacity, 0.0f);
    fight_target_request* request = w.group->target_requests.front();
    // The passes are called one by one because assign_targets would run both with no gap for the
    // joiners. Had they been present for the engage pass, the member at 1 would have been nearest
    // and become the attacker.
    w.group->assign_request(request, true);
    for (float x : r.joiners_x) w.member(vector3d(x, 0.0f, 0.0f));
    w.group->assign_request(request, false);
    std::vector<std::string> got;
    for (size_t i = 0; i < w.group->members.size(); ++i)
      got.push_back(outcome_of(*w.group->members[i], *w.members[i], targets));
    EXPECT_EQ(got, r.outcome) << r.what;
    EXPECT_EQ(request->chosen.size(), r.listed) << r.what;
    // Being engaged and being listed are separate facts: the attacker still reads "E0" above while
    // the request no longer holds it. Code that needs the attackers has to look at the member
    // records, not at chosen.
    EXPECT_EQ(std::count(request->chosen.begin(), request->chosen.end(), w.group->members[0]), 0) << r.what;
    EXPECT_TRUE(w.members[0]->engage_flag()) << r.what;
  }
}

TEST_F(FightDirector, requests_sort_by_capacity_then_distance_in_order_of_arrival) {
  fight_director director;
  fight_group& g = director.groups[0];
  // Capacity 3 comes first: 2 and 4 tie at distance 9 and stay in order of arrival. Then capacity
  // 1: 3 at distance 2, followed by 1 and 5, which tie at 5. The result is 2, 4, 3, 1, 5.
  const request_row adds[] = {{1, 1, 5.0f}, {2, 3, 9.0f}, {3, 1, 2.0f}, {4, 3, 9.0f}, {5, 1, 5.0f}};
  for (const request_row& a : adds) g.add_target_request(static_cast<entity_handle>(a.target), a.capacity, a.distance_squared);
  std::vector<entity_handle> order;
  for (const fight_target_request* q : g.target_requests) order.push_back(q->target);
  EXPECT_EQ(order, (std::vector<entity_handle>{2, 4, 3, 1, 5}));
  g.reset_assignments();
  EXPECT_TRUE(g.target_requests.empty());
}

TEST_F(FightDirector, fifty_groups_then_none_and_a_released_slot_is_taken_first) {
  // Both machines are registered before any activation, since a name that is not loaded would
  // leave the controller without a root machine.
  slim_register_machine("squad_a");
  slim_machine* b = slim_register_machine("squad_b");
  fight_director director;
  std::vector<entity_handle> handles;
  for (uint32_t i = 0; i < fight_director::group_count; ++i) {
    const entity_handle h = director.activate_fight_group("unused", "squad_a");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h, director.groups[i].handle) << "slot order";
    EXPECT_EQ(director.groups[i].controller->get_subgroup(), i);
    handles.push_back(h);
  }
  EXPECT_EQ(director.activate_fight_group("unused", "squad_a"), 0u);

  fight_group* seventh = fight_group_from_handle(handles[7]);
  ASSERT_EQ(seventh, &director.groups[7]);
  ai_test::ai_actor someone("someone");
  seventh->add_actor(someone.handle, 4);
  seventh->add_target_request(someone.handle, 2, 1.0f);
  seventh->module->set_target_entity(0, &someone);
  // Members, a request and a module target were set just before, so the checks below show that
  // release drops them and not that they were never there.
  seventh->release();
  EXPECT_EQ(seventh->flags, 0u);
  EXPECT_TRUE(seventh->members.empty());
  EXPECT_TRUE(seventh->target_requests.empty());
  EXPECT_EQ(seventh->module->get_target_type(0), 0u) << "the module was rebound";
  // The other 49 groups are still in use, so slot 7 is the only candidate. The handle belongs to
  // the slot and comes back unchanged, which is why a holder of an old handle cannot tell the two
  // activations apart by it.
  EXPECT_EQ(director.activate_fight_group("unused", "squad_b"), handles[7]);
  EXPECT_EQ(seventh->controller->machine, b);
  EXPECT_EQ(seventh->flags, fight_group::flag_in_use);

  EXPECT_EQ(fight_group_from_handle(someone.handle), nullptr) << "an actor is no group";
  EXPECT_TRUE(seventh->is_fight_group());
}

TEST_F(FightDirector, member_flags_change_on_the_first_record_of_the_actor_only) {
  fight_director director;
  fixtures::fight_group_writer w(director);
  ASSERT_TRUE(w.activate("squad_test_machine"));
  w.member(vector3d(1.0f, 0.0f, 0.0f), 0x1);
  w.member_again(0);
  // The first record goes from 0x1 to 0x7 and, after the clear, to 0x6. The second record of the
  // same actor stays at 0, and the unknown handle 0x7ffff changes neither.
  w.group->set_actor_flags(w.members[0]->a.handle, 0x6);
  w.group->clear_actor_flags(w.members[0]->a.handle, 0x1);
  w.group->set_actor_flags(0x7ffffu, 0xff);
  EXPECT_EQ(w.group->member_sub_groups(0), 0x6u);
  EXPECT_EQ(w.group->member_sub_groups(1), 0x0u);
  EXPECT_EQ(w.group->member_controller(0), w.members[0]->main.get());
  EXPECT_EQ(w.group->member_count(), 2u);
}

TEST_F(FightDirector, the_group_module_keeps_five_machines_and_five_targets) {
  slim_machine* idle = slim_register_machine("default_squad_idle_machine");
  slim_machine* hive = slim_register_machine("default_fd_ground_minihive_active_machine");
  slim_machine* over = slim_register_machine("override_machine");
  ai_fd_inode m;
  EXPECT_STREQ(m.get_string_param(mash_name_hash("default_values_top_level")), "dvx_generic_fd_defaults");
  EXPECT_EQ(m.get_machine(0), idle);
  EXPECT_EQ(m.get_machine(1), nullptr) << "none loaded under that name";
  EXPECT_EQ(m.get_machine(4), hive);
  EXPECT_EQ(m.get_machine(5), nullptr);
  EXPECT_EQ(m.get_machine(-1), nullptr);
  m.override_machines[0] = over;
  EXPECT_EQ(m.get_machine(0), over);
  EXPECT_FALSE(m.registers_for_pass(0));
  EXPECT_FALSE(m.registers_for_pass(1));
  EXPECT_EQ(m.get_owner(), nullptr);

  ai_test::ai_actor someone("someone");
  m.set_target_entity(4, &someone);
  // Valid slots run from 0 to 4, so this call is ignored and slot 5 reads as type 0 below.
  m.set_target_entity(5, &someone);
  EXPECT_EQ(m.get_target_entity(4), &someone);
  EXPECT_EQ(m.get_target_type(5), 0u);
  ai_simple_target* held = m.get_target(4);
  m.set_target_entity(4, nullptr);
  // Reads the array directly: get_target would free a target aimed at nothing, and the checks that
  // the object is reused could not follow.
  EXPECT_EQ(m.targets[4], held) << "the entity target takes the new handle in place";
  m.set_target_entity(4, &someone);
  EXPECT_EQ(m.targets[4], held) << "the same target object, re-aimed";
  m.set_target_entity(4, nullptr);
  EXPECT_EQ(m.get_target(4), nullptr) << "aimed at nothing it reads as gone";
  EXPECT_EQ(m.targets[4], nullptr) << "and reading it as gone frees it";
  m.set_target_location(4, vector3d(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.get_target_type(4), static_cast<uint32_t>(ai_target_location)) << "a position replaces the entity";
  m.clear_target(4);
  m.clear_target(9);
  EXPECT_EQ(m.get_target(4), nullptr);
  m.rebind();
  EXPECT_EQ(m.get_machine(0), idle) << "a rebind drops the override";
}

// The group's module has no actor and stays out of the module passes; its
// frame runs from the fight-group update: dead targets go, stop requests
// reach the controller.
TEST_F(FightDirector, the_group_update_runs_the_module_frame) {
  slim_machine* squad = slim_register_machine("squad_test_machine");
  fight_director director;
  fixtures::fight_group_writer w(director);
  ASSERT_TRUE(w.activate("squad_test_machine"));
  fixtures::fight_group_actor& member = w.member(vector3d(1.0f, 0.0f, 0.0f));
  actor& t = w.target(vector3d(0.0f, 0.0f, 0.0f));
  w.group->module->set_target_entity(1, &t);
  // Held by a unique_ptr so the actor can be destroyed while the module still aims at it.
  auto target = std::make_unique<ai_test::ai_actor>("short_lived");
  w.group->module->set_target_entity(2, target.get());
  target.reset();
  // Stop requests are indexed by machine type: the request in slot 3 reaches the controller
  // because its machine is marked as type 3.
  w.group->controller->machine_type = 3;
  w.group->module->stop_requests[3] = 1;
  update_fight_group_controllers(&director, 0.1f);
  // Looks at the array, not through get_target, which frees dead targets itself and would hide
  // whether the frame had done so.
  EXPECT_EQ(w.group->module->targets[2], nullptr) << "a target that is gone is deleted";
  EXPECT_NE(w.group->module->targets[1], nullptr);
  EXPECT_EQ(w.group->module->stop_requests[3], 0u);
  EXPECT_EQ(w.group->controller->machine, nullptr) << "the stop reached the controller";
  (void)squad;
  (void)member;
}

// A call made on another thread is queued; the next fight-group update
// applies it on the main thread.
TEST_F(FightDirector, a_call_from_another_thread_waits_for_the_next_update) {
  fight_director director;
  fixtures::fight_group_writer w(director);
  ASSERT_TRUE(w.activate("squad_test_machine"));
  ai_test::ai_actor recruit("recruit");
  fight_group* group = w.group;
  const entity_handle h = recruit.handle;
  // Starts as true so that the false checked below must have come from the job thread.
  bool ok_there = true;
  std::thread job([&] {
    ok_there = fight_groups_thread_ok();
    // The inner lambda copies the group pointer and the handle, because it runs after the thread
    // that made it has ended.
    fight_groups_call([group, h] { group->add_actor(h, 0x2); });
  });
  job.join();
  EXPECT_FALSE(ok_there);
  EXPECT_EQ(fight_groups_queued_count(), 1u);
  EXPECT_TRUE(group->members.empty());
  update_fight_group_controllers(&director, 0.1f);
  // The queue is not part of the director, so a call left in it would outlast this test and keep a
  // pointer to a destroyed group.
  EXPECT_EQ(fight_groups_queued_count(), 0u);
  ASSERT_EQ(group->members.size(), 1u);
  EXPECT_EQ(group->members[0]->actor, h);
  // On the main thread the call runs at once.
  fight_groups_call([group] { group->set_actor_flags(group->members[0]->actor, 0x4); });
  // 0x2 from the queued add plus 0x4 gives 0x6, with no update in between.
  EXPECT_EQ(group->members[0]->group_flags, 0x6u);
}

}  // namespace
