#include "anim/als/frame/als_frame_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "anim/als/frame/als_frame_test_support.h"
#include "anim/jobs/animation_jobs_test_support.h"

namespace als_frame_test {
namespace {

bool in_group(uint32_t group, const animation_logic_system* s) {
  auto members = als_registry_members(group);
  return std::find(members.begin(), members.end(), s) != members.end();
}

TEST(als_instance, an_empty_key_or_a_missing_resource_makes_no_system) {
  auto before = als_registry_members(als_group_plain).size();
  EXPECT_EQ(als_create_from_key(nullptr, resource_key{}), nullptr);
  EXPECT_EQ(als_create_from_key(nullptr, resource_key(string_hash("").value, 84)), nullptr);
  EXPECT_EQ(als_create_from_key(nullptr, resource_key(string_hash("no_such_als").value, 84)), nullptr);
  EXPECT_EQ(als_registry_members(als_group_plain).size(), before) << "nothing filed";
}

TEST(als_instance, a_system_is_filed_from_construction_to_destruction_by_its_dependants) {
  animation_controller_handle handle{nullptr};
  {
    animation_logic_system leader;
    animation_logic_system follower;
    EXPECT_TRUE(in_group(als_group_plain, &leader));
    leader.controller_handle = &handle;  // without a controller nothing has dependants
    follower.set_hook(&leader, 5);
    EXPECT_TRUE(in_group(als_group_dependants, &leader));
    EXPECT_FALSE(in_group(als_group_plain, &leader));
    EXPECT_TRUE(in_group(als_group_plain, &follower));
    follower.set_hook(nullptr, 0);
    EXPECT_TRUE(in_group(als_group_plain, &leader)) << "refiled when its last listener left";
  }
  EXPECT_TRUE(als_registry_members(als_group_dependants).empty());
}

TEST(als_instance, hook_and_listeners) {
  animation_controller_handle handle{nullptr};
  animation_logic_system a;
  a.controller_handle = &handle;
  auto b = std::make_unique<animation_logic_system>();
  auto c = std::make_unique<animation_logic_system>();
  b->set_hook(&a, 5);
  b->set_hook(&a, 9);
  EXPECT_EQ(b->get_hook_value(), 5u) << "the same hook keeps its word";
  a.add_listener(b.get());
  EXPECT_EQ(a.get_listeners().size(), 1u) << "one entry per listener";
  a.remove_listener(c.get());
  EXPECT_EQ(a.get_listeners().size(), 1u);
  c->set_hook(&a, 1);
  EXPECT_EQ(a.get_listeners().size(), 2u);
  EXPECT_EQ(c->get_hook_word(), 1u);
  // The hook goes first: both listeners are left without one.
  auto* leader = new animation_logic_system();
  leader->controller_handle = &handle;
  b->set_hook(leader, 2);
  c->set_hook(leader, 3);
  EXPECT_FALSE(a.has_listeners());
  delete leader;
  EXPECT_FALSE(b->has_hook());
  EXPECT_FALSE(c->has_hook());
  EXPECT_EQ(b->get_hook_value(), 0u);
  // A listener that goes first leaves its hook.
  c->set_hook(&a, 4);
  c.reset();
  EXPECT_FALSE(a.has_listeners());
}

TEST(als_instance, the_base_machine_answers_layer_zero_and_state_changes) {
  frame_world world;
  world.lib.add("a", 1.0f);
  definition d;
  d.base.add("idle", INITIAL_STATE, "a");
  d.base.add("walk", 0, "a");
  d.add_layer(4)->add("wave", 0, "a");
  system_rig r(d);
  EXPECT_EQ(r.system->get_layer_machine(0), r.system->base);
  EXPECT_TRUE(r.system->has_layer(4));
  EXPECT_FALSE(r.system->has_layer(5));
  r.frame();
  EXPECT_FALSE(r.system->any_state_changed());
  r.go("walk");
  r.frame();
  EXPECT_TRUE(r.system->any_state_changed());
  EXPECT_TRUE(r.system->any_entered_by_request()) << "the request entered it";
  r.frame();
  EXPECT_FALSE(r.system->any_state_changed());
}

// The pass over systems that run a callback in their update: each records
// that it was updated; the first destroys a second and makes a new system.
struct pass_rig {
  frame_world world;
  definition d;
  std::vector<std::unique_ptr<system_rig>> rigs;
  std::vector<std::unique_ptr<animation_logic_system>> made;
  std::mutex mutex;
  std::map<animation_logic_system*, int> updates;
  int driver = 0;

  explicit pass_rig(int count) {
    world.lib.add("a", 1.0f);
    d.base.add("idle", INITIAL_STATE, "a", walker_class);
    for (int i = 0; i < count; ++i) {
      rigs.push_back(std::make_unique<system_rig>(d));
      // The fake animations cannot be posed.
      rigs.back()->handle.controller->external_driver = &driver;
    }
  }
  ~pass_rig() {
    made.clear();
    rigs.clear();
  }
  animation_logic_system* system(int i) { return rigs[i]->system.get(); }
};

TEST(als_frame_pass, a_callback_that_destroys_a_later_system_inline_never_reaches_it) {
  pass_rig p(3);
  animation_logic_system* first = p.system(0);
  animation_logic_system* second = p.system(1);
  animation_logic_system* third = p.system(2);
  p.world.mocomps.on_pre_update = [&](animation_logic_system* s) {
    p.updates[s]++;
    if (s == first && p.rigs[1]->system) {
      p.rigs[1]->system->destroy_layers();
      p.rigs[1]->system.reset();
      p.made.push_back(std::make_unique<animation_logic_system>());
      als_registry_refile(first);
    }
  };
  ASSERT_EQ(als_registry_members(als_group_plain), (std::vector<animation_logic_system*>{first, second, third}));
  als_frame_pass(1.0f / 30.0f);
  EXPECT_EQ(p.updates[first], 1);
  EXPECT_EQ(p.updates.count(second), 0u) << "the destroyed system was not updated";
  EXPECT_EQ(p.updates[third], 1);
  auto members = als_registry_members(als_group_plain);
  EXPECT_EQ(members, (std::vector<animation_logic_system*>{third, first, p.made[0].get()}))
      << "the dead entry dropped, the refile and the new system applied when the pass ended";
  EXPECT_FALSE(als_frame_pass_running());
  als_frame_pass(1.0f / 30.0f);
  EXPECT_EQ(p.updates[first], 2);
}

TEST(als_frame_pass, with_jobs_a_callback_on_a_worker_changes_the_registry_without_waiting) {
  // One job for a short list; for a long one a job for each thread, each
  // taking its share of the list a few systems at a time.
  for (int count : {6, 61}) {
  SCOPED_TRACE(count);
  animation_job_queue_scope queue(4);
  pass_rig p(count);
  animation_logic_system* first = p.system(0);
  animation_logic_system* sleeper = p.system(1);
  sleeper->set_suspended(true);  // filed, but not updated by the pass
  p.world.mocomps.on_pre_update = [&](animation_logic_system* s) {
    std::lock_guard<std::mutex> guard(p.mutex);
    p.updates[s]++;
    if (s == first) {
      // The registry lock is the pass's: these must not wait for it.
      p.rigs[1]->system->destroy_layers();
      p.rigs[1]->system.reset();
      p.made.push_back(std::make_unique<animation_logic_system>());
      als_registry_refile(first);
    }
  };
  als_frame_pass(1.0f / 30.0f);
  EXPECT_EQ(p.updates.size(), static_cast<size_t>(count - 1)) << "every unsuspended system was updated once";
  for (auto& [system, n] : p.updates) EXPECT_EQ(n, 1);
  auto members = als_registry_members(als_group_plain);
  // The new system may take the destroyed one's address: the registry holds
  // exactly the live systems, each once.
  std::vector<animation_logic_system*> live{p.made[0].get()};
  for (auto& r : p.rigs)
    if (r->system) live.push_back(r->system.get());
  std::sort(members.begin(), members.end());
  std::sort(live.begin(), live.end());
  EXPECT_EQ(members, live);
  }
}

// A callback that destroys a system already updated in this pass: its
// queued animation work is dropped, and no animation job reaches its motion
// compensator or machines.
TEST(als_frame_pass, a_callback_that_destroys_an_updated_system_leaves_no_work_of_it_queued) {
  pass_rig p(6);
  animation_logic_system* victim = p.system(1);
  animation_logic_system* destroyer = p.system(4);
  std::vector<animation_logic_system*> updated;
  p.world.mocomps.on_update = [&](animation_logic_system* s) { updated.push_back(s); };
  p.world.mocomps.on_pre_update = [&](animation_logic_system* s) {
    if (s == destroyer && p.rigs[1]->system) {
      p.rigs[1]->system->destroy_layers();
      p.rigs[1]->system.reset();
    }
  };
  als_frame_pass(1.0f / 30.0f);
  EXPECT_EQ(updated.size(), 5u);
  EXPECT_EQ(std::count(updated.begin(), updated.end(), victim), 0) << "the destroyed system's mocomp did not run";
  EXPECT_EQ(als_registry_members(als_group_plain).size(), 5u);
}

// A forced update from inside the pass (a script callback) submits its own
// animation work at once, inline and from an `als` job alike, rather than
// leaving it with the pass's.
TEST(als_frame_pass, a_forced_update_from_a_callback_runs_its_animation_work_at_once) {
  for (int workers : {-1, 4}) {
    SCOPED_TRACE(workers);
    std::unique_ptr<animation_job_queue_scope> queue;
    if (workers > 0) queue = std::make_unique<animation_job_queue_scope>(workers);
    pass_rig p(20);
    animation_logic_system* first = p.system(0);
    animation_logic_system* forced = p.system(13);
    std::atomic<int> updates_of_forced{0};
    int forced_updates = -1;
    p.world.mocomps.on_update = [&](animation_logic_system* s) {
      if (s == forced) updates_of_forced.fetch_add(1);
    };
    p.world.mocomps.on_pre_update = [&](animation_logic_system* s) {
      if (s != first || forced_updates >= 0) return;
      EXPECT_TRUE(als_force_update(forced, 1.0f / 30.0f, true));
      forced_updates = updates_of_forced.load();
    };
    als_frame_pass(1.0f / 30.0f);
    // With jobs the pass's own work of the forced system may have reached
    // the lists already (another job updated it first) and run with it.
    EXPECT_GE(forced_updates, 1) << "the forced system's motion compensator ran before the callback returned";
  }
}

TEST(als_frame_pass, systems_with_dependants_are_updated_before_plain_ones) {
  pass_rig p(2);
  animation_logic_system* plain = p.system(0);
  animation_logic_system* leader = p.system(1);
  animation_logic_system follower;  // no definition: it suspends itself
  follower.set_hook(leader, 0);
  std::vector<animation_logic_system*> order;
  p.world.mocomps.on_pre_update = [&](animation_logic_system* s) { order.push_back(s); };
  als_frame_pass(1.0f / 30.0f);
  EXPECT_EQ(order, (std::vector<animation_logic_system*>{leader, plain}));
  EXPECT_TRUE(follower.is_suspended());
  follower.set_hook(nullptr, 0);
}

}  // namespace
}  // namespace als_frame_test
