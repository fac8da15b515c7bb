// A combat state's targets, its own sync and its throw target.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/computed/als_computed_sources.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/standing_interface.h"

namespace {

using namespace move_test;

class CombatTargets : public fixture {
 protected:
  // A combo move that starts the actor's own sync, sending partners to the
  // state category on layer 0.
  void sync_move(combo_move_data& m, const char* category) {
    m.flags[1] |= 1u << 3;  // 2.3
    m.flags[3] |= 1u << 4;  // 4.4: the actor keeps its lean
    if (category != nullptr) m.params().set_hash(h("target_sync_category"), string_hash(category).value);
  }
  resource_key react_key(entity_base* e) {
    resource_key k;
    get_sync_react_machine_key(&k, e);
    return k;
  }
  std::string layer0_state(uint32_t i) {
    string_hash name;
    als(i)->get_state_name(&name, 0);
    return name.value == string_hash(combat_kit_layout::ready).value ? combat_kit_layout::ready : "other";
  }
};

TEST_F(CombatTargets, targets_are_added_asked_and_released_into_the_previous_list) {
  combat_state& s = state(0);
  EXPECT_FALSE(s.is_target(fighter(1)->handle));
  EXPECT_FALSE(s.is_target(0));
  s.add_target(fighter(0)->handle);  // the actor itself
  s.add_target(0);
  s.add_target(fighter(1)->handle);
  s.add_target(fighter(2)->handle);
  EXPECT_EQ(s.copy_targets(), (std::vector<entity_handle>{fighter(1)->handle, fighter(2)->handle}));
  EXPECT_TRUE(s.is_target(fighter(2)->handle));
  EXPECT_EQ(s.tracked_target_present, 0);
  combat_detail::array_push_word(s.contact_list, fighter(1)->handle);

  s.release_targets();
  EXPECT_TRUE(s.targets_empty());
  EXPECT_TRUE(dynamic_array_is_empty(s.contact_list));
  EXPECT_EQ(combat_detail::array_count(s.previous_target_list), 2u);
  EXPECT_FALSE(s.is_target(fighter(1)->handle));
  s.release_targets();
  EXPECT_TRUE(s.targets_empty());
  EXPECT_TRUE(dynamic_array_is_empty(s.previous_target_list));
}

TEST_F(CombatTargets, the_hero_as_a_target_is_marked_until_the_release) {
  fighter(1)->set_hero(true);
  state(0).add_target(fighter(1)->handle);
  EXPECT_EQ(state(0).tracked_target_present, 1);
  state(0).release_targets();
  EXPECT_EQ(state(0).tracked_target_present, 0);
  fighter(1)->set_hero(false);
}

TEST_F(CombatTargets, another_fighter_never_sees_a_list_half_changed_under_the_combat_lock) {
  combat_state& s = state(0);
  const entity_handle a = fighter(1)->handle;
  const entity_handle b = fighter(2)->handle;
  std::atomic<bool> stop{false};
  std::atomic<int> half_seen{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // The owner changes the list only inside one hold of the lock, which
      // it leaves with the list empty again.
      if (s.is_target(a) || s.is_target(b) || !s.targets_empty()) half_seen.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000 || reads.load() < 100; ++i) {
    recursive_lock_guard hold(combat_lock());
    s.add_target(a);
    s.add_target(b);
    s.release_targets();
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(half_seen.load(), 0);
}

// A fighter's own frame holds its machine lock and reads its list past a
// combat lock that another fighter's job holds; a thread without the
// machine lock reads through the combat lock and waits for it.
TEST_F(CombatTargets, the_own_frame_reads_its_targets_past_a_held_combat_lock_and_other_threads_wait_for_it) {
  combat_state& s = state(0);
  s.add_target(fighter(1)->handle);
  s.add_target(fighter(2)->handle);
  const std::vector<entity_handle> both{fighter(1)->handle, fighter(2)->handle};
  recursive_lock* machine = kit->fighters[0].body->ai->machine_lock;
  ASSERT_NE(machine, nullptr);

  std::atomic<bool> held{false};
  std::atomic<bool> let_go{false};
  std::thread holder([&] {
    recursive_lock_guard hold(combat_lock());
    held.store(true);
    while (!let_go.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();

  std::vector<entity_handle> own_read;
  entity_handle own_first = 0;
  bool own_empty = true;
  std::atomic<bool> own_done{false};
  std::thread own_frame([&] {
    recursive_lock_guard frame(machine);
    own_read = own_targets(s);
    own_first = own_first_target(s);
    own_empty = own_targets_empty(s);
    own_done.store(true);
  });
  // Reads that took the combat lock would wait here until the holder lets
  // go; the holder is let go after 5 s at most so that the test ends.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!own_done.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_TRUE(own_done.load()) << "the own frame waited for the combat lock";

  std::vector<entity_handle> other_read;
  std::atomic<bool> other_done{false};
  std::thread other([&] {
    other_read = own_targets(s);
    other_done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_done.load()) << "a thread without the machine lock read past the combat lock";
  let_go.store(true);
  holder.join();
  own_frame.join();
  other.join();
  EXPECT_EQ(own_read, both);
  EXPECT_EQ(own_first, fighter(1)->handle);
  EXPECT_FALSE(own_empty);
  EXPECT_EQ(other_read, both);
}

TEST_F(CombatTargets, one_partner_is_taken_passing_over_a_target_already_held_in_a_sync) {
  combat_state& s = state(0);
  // Fighter 1 already runs the reaction machine a sync would push.
  state_machine held(kit->fighters[1].body->ai, pack->graph(), react_key(fighter(1)));
  kit->fighters[1].body->ai->machines.push_back(ai_machine_entry{&held, 0});
  s.add_target(fighter(1)->handle);
  s.add_target(fighter(2)->handle);
  EXPECT_TRUE(s.gather_sync_partners());
  EXPECT_EQ(combat_detail::array_count(s.sync_partners), 1u);
  EXPECT_EQ(combat_detail::array_word(s.sync_partners, 0), fighter(2)->handle);
  auto& list = kit->fighters[1].body->ai->machines;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const ai_machine_entry& e) { return e.machine == &held; }),
             list.end());
}

TEST_F(CombatTargets, a_layer_that_asks_for_several_partners_takes_every_target) {
  play(0, moves::sync_many);
  combat_state& s = state(0);
  s.add_target(fighter(1)->handle);
  s.add_target(fighter(2)->handle);
  EXPECT_TRUE(s.gather_sync_partners());
  EXPECT_EQ(combat_detail::array_count(s.sync_partners), 2u);
}

TEST_F(CombatTargets, the_own_sync_sends_the_partners_to_the_category_and_its_end_lets_them_go) {
  combat_state& s = state(0);
  s.add_target(fighter(1)->handle);
  combo_move_data m;
  sync_move(m, combat_kit_layout::ready);
  s.begin_self_sync(&m);
  EXPECT_EQ(s.self_sync_active, 1);
  EXPECT_EQ(layer0_state(1), combat_kit_layout::ready) << "the partner's layer was updated at once";
  EXPECT_EQ(combat_detail::array_count(s.sync_partners), 1u);

  // A keeping end changes nothing; the real end empties the partners.
  s.end_self_sync(true);
  EXPECT_EQ(s.self_sync_active, 1);
  kit->fighters[0].body->standing->flags |= standing_interface::flag_allow_manage;
  s.end_self_sync(false);
  EXPECT_EQ(s.self_sync_active, 0);
  EXPECT_TRUE(dynamic_array_is_empty(s.sync_partners));
}

TEST_F(CombatTargets, a_sync_without_category_or_targets_does_nothing) {
  combat_state& s = state(0);
  combo_move_data none;
  sync_move(none, nullptr);
  s.add_target(fighter(1)->handle);
  s.begin_self_sync(&none);
  EXPECT_EQ(s.self_sync_active, 0);
  EXPECT_TRUE(dynamic_array_is_empty(s.sync_partners));
  s.release_targets();
  combo_move_data lonely;
  sync_move(lonely, combat_kit_layout::ready);
  s.begin_self_sync(&lonely);
  EXPECT_EQ(s.self_sync_active, 0);
  // A move that does not start a sync.
  combo_move_data plain;
  s.add_target(fighter(1)->handle);
  s.begin_self_sync(&plain);
  EXPECT_EQ(s.self_sync_active, 0);
}

TEST_F(CombatTargets, the_throw_target_is_searched_within_the_layer_s_radius) {
  // Fighter 1 stands 15 ahead of fighter 0; fighter 2 out of the arc. The
  // throw searches enemies: fighter 0's team hates theirs.
  ai_team_set_hates(1, 2);
  ai_team_set_hates(1, 3);
  vector3d at;
  fighter(0)->get_abs_position(at);
  fighter(1)->set_abs_position(vector3d(at.x, at.y, at.z + 15.0f));
  moved_entity_list_process();
  combat_state& s = state(0);
  s.compute_throw_target(nullptr, als(0));
  EXPECT_EQ(s.throw_target, fighter(1)->handle) << "the default radius 20 reaches it";
  play(0, moves::throw_near);
  s.compute_throw_target(nullptr, als(0));
  EXPECT_EQ(s.throw_target, 0u) << "radius 12 does not";
  // A target of the move is not thrown at.
  play(0, combat_kit_layout::ready);
  s.add_target(fighter(1)->handle);
  s.compute_throw_target(nullptr, als(0));
  EXPECT_EQ(s.throw_target, 0u);
  ai_team_relations_init();
}

}  // namespace

namespace {

// What the animation variables of "the current AI state's target" read,
// answered by the AI's installer: the running machine's current state must
// be a combat state, and its first target must still be there.
TEST_F(CombatTargets, the_running_combat_states_first_target_is_the_ai_states_target) {
  std::optional<scoped_install<als_ai_source_services>> answer;
  als_ai_source_services targets = als_ai_source();
  targets.state_target = ai_state_first_target;
  answer.emplace(als_ai_source, targets);
  ai_core* core = kit->fighters[0].body->ai;
  state_machine* kept = core->base_machine;
  state_machine& running = *machines[0];
  core->base_machine = &running;
  uint32_t handle = 77;
  EXPECT_FALSE(als_ai_source().state_target(core, &handle)) << "no state runs yet";
  running.tick(0.0f);
  enhanced_state* current = running.get_current_state();
  ASSERT_NE(current, nullptr);
  ASSERT_TRUE(current->is_combat_state());
  EXPECT_FALSE(als_ai_source().state_target(core, &handle)) << "no target";
  auto* fighting = static_cast<combat_state*>(current);
  fighting->add_target(fighter(2)->handle);
  fighting->add_target(fighter(1)->handle);
  EXPECT_TRUE(als_ai_source().state_target(core, &handle));
  EXPECT_EQ(handle, fighter(2)->handle);
  EXPECT_FALSE(als_ai_source().state_target(nullptr, &handle));
  fighting->release_targets();
  core->base_machine = kept;
  answer.reset();
  EXPECT_FALSE(als_ai_source().state_target(core, &handle)) << "the default answers nothing";
}

}  // namespace
