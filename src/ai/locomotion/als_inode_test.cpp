/*
 * Checks how an als_inode carries state requests, queries and variable writes from AI code to the
 * animation layer machines. With scripted_rig a test sets what a layer reports, calls the inode,
 * then compares its answer or the calls the layer recorded. With real_rig the same inode drives a
 * real base machine, where a request stays pending until update_machines handles it. Both rigs
 * point the inode at a logic system by hand, so neither needs an actor. The last test also
 * replaces a combat_hero callback to watch number writes.
 */
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/locomotion/als_inode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "anim/als/machine/als_blank_states.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "core/base/service_table.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

using als_stand_in::scripted_system;

// The scripted system holds a base under layer id 0 and one more layer under id 3. The tests use
// ids 5 and 6 for a layer that does not exist. als is declared before inode, so the system
// outlives the inode that points at it.
struct scripted_rig {
  scripted_system als;
  als_inode inode;
  scripted_rig() { inode.system = &als.system; }
};

}  // namespace

// The core has no actor here, so adding the inode must work with no logic system to bind. The kind
// is also the key under which get_inode finds it.
TEST(als_inode, is_module_kind_10_and_binds_no_system_without_an_actor) {
  ai_core core;
  auto* inode = new als_inode();
  ASSERT_EQ(core.add_inode(inode), inode);
  EXPECT_EQ(inode->get_kind(), 10u);
  EXPECT_EQ(core.get_inode(10), inode);
  EXPECT_EQ(inode->get_owner(), &core);
  EXPECT_EQ(inode->get_system(), nullptr);
  EXPECT_FALSE(inode->registers_for_pass(0));
  EXPECT_FALSE(inode->registers_for_pass(1));
}

// The rows cover each pairing of forced or not with same or other state. Only an unforced request
// for the state already playing is held back.
TEST(als_inode, requests_reach_the_layer_unless_the_state_already_plays_and_force_is_clear) {
  struct row {
    const char* what;
    uint32_t current;
    const char* requested;
    bool force;
    bool reaches;
  } rows[] = {
      {"unforced, current state", h("idle"), "idle", false, false},
      {"forced, current state: restarts it", h("idle"), "idle", true, true},
      {"unforced, another state", h("idle"), "walk", false, true},
      {"forced, another state", h("idle"), "walk", true, true},
  };
  for (const row& r : rows) {
    scripted_rig rig;
    rig.als.layer.current = r.current;
    rig.inode.request_state(string_hash(h(r.requested)), 3, 7, true, r.force, 0);
    ASSERT_EQ(rig.als.layer.requests.size(), r.reaches ? 1u : 0u) << r.what;
    if (r.reaches) {
      EXPECT_EQ(rig.als.layer.requests[0].name, h(r.requested)) << r.what;
      EXPECT_EQ(rig.als.layer.requests[0].forced, r.force) << r.what;
      // For a plain request the recorded option is its flag as 0 or 1, for a forced one it is the
      // word. Both are expected to be 0, so neither the 7 nor the true passed above may show up
      // here.
      EXPECT_EQ(rig.als.layer.requests[0].option, 0u) << r.what;
    }
    EXPECT_TRUE(rig.als.base.requests.empty()) << r.what << ": only the addressed layer";
  }
  scripted_rig rig;
  // Forced, so the check for an already playing state cannot be the reason that nothing is
  // recorded.
  rig.inode.request_state(string_hash(h("idle")), 5, 0, false, true, 0);  // no layer 5: nothing breaks
  EXPECT_TRUE(rig.als.layer.requests.empty());
}

// The order of the steps decides the answer. A missing or inactive non-base layer has left the
// state, and so has a machine that reports leaving it. If the state is current, the time left
// decides, unless the caller stays. Otherwise the state counts as left unless a request for it is
// pending. The rows place the end threshold between 0.008 and 0.009 seconds.
TEST(als_inode, layer_leaving_state_follows_its_four_steps) {
  const uint32_t jump = h("jump"), land = h("land");
  struct row {
    const char* what;
    int32_t layer;  // 3: the scripted layer; 6: a layer that does not exist
    bool running;
    uint32_t current, leaving, pending;
    bool looping;
    float time_left;
    // The scripted layer reports -1 as the time left of a looping animation unless looping is
    // allowed. The looping row with 0.001 left therefore expects false when cycles do not count: a
    // negative time must not be taken for the end.
    bool cycle_ends_loops, stay;
    bool expected;
  } rows[] = {
      {"missing non-base layer", 6, true, jump, 0, 0, false, 1.0f, false, false, true},
      {"inactive non-base layer", 3, false, jump, 0, 0, false, 1.0f, false, false, true},
      {"the machine is leaving it", 3, true, land, jump, 0, false, 1.0f, false, false, true},
      {"current, time left", 3, true, jump, 0, 0, false, 0.5f, false, false, false},
      {"current, at its end", 3, true, jump, 0, 0, false, 0.008f, false, false, true},
      {"current, just before the threshold", 3, true, jump, 0, 0, false, 0.009f, false, false, false},
      {"current, at its end, staying", 3, true, jump, 0, 0, false, 0.0f, false, true, false},
      {"looping, cycles do not count", 3, true, jump, 0, 0, true, 0.001f, false, false, false},
      {"looping, cycles count: near the end of a cycle", 3, true, jump, 0, 0, true, 0.001f, true, false, true},
      {"looping, cycles count: mid cycle", 3, true, jump, 0, 0, true, 0.4f, true, false, false},
      {"another state current, ours requested", 3, true, land, 0, jump, false, 1.0f, false, false, false},
      {"another state current, nothing pending", 3, true, land, 0, 0, false, 1.0f, false, false, true},
      {"another state current, another pending", 3, true, land, 0, land, false, 1.0f, false, false, true},
  };
  for (const row& r : rows) {
    scripted_rig rig;
    rig.als.layer.running = r.running;
    rig.als.layer.current = r.current;
    rig.als.layer.leaving = r.leaving;
    rig.als.layer.pending = r.pending;
    rig.als.layer.looping = r.looping;
    rig.als.layer.time_left = r.time_left;
    EXPECT_EQ(rig.inode.layer_leaving_state(string_hash(jump), r.layer, r.cycle_ends_loops, r.stay), r.expected)
        << r.what;
  }
  // A category name: its states count as current, the time test included.
  struct category_row {
    const char* what;
    uint32_t current_category;
    float time_left;
    bool stay;
    bool expected;
  } category_rows[] = {
      {"a state of the category plays", jump, 0.5f, false, false},
      {"a state of the category ends", jump, 0.001f, false, true},
      {"a state of the category ends, staying", jump, 0.0f, true, false},
      {"a state of another category", land, 0.5f, false, true},
  };
  for (const category_row& r : category_rows) {
    scripted_rig rig;
    // The state's own name differs from the name asked about, so "jump" can match only through
    // current_category.
    rig.als.layer.current = h("jump_loop");
    rig.als.layer.current_category = r.current_category;
    rig.als.layer.time_left = r.time_left;
    EXPECT_EQ(rig.inode.layer_leaving_state(string_hash(jump), 3, false, r.stay), r.expected) << r.what;
  }
  // The base layer is asked even while its machine reports no activity.
  scripted_rig rig;
  // An inactive layer 3 counts as having left the state in the table above. Layer 0 is exempt from
  // that step, so the state being current still decides and the answer is false.
  rig.als.base.running = false;
  rig.als.base.current = jump;
  EXPECT_FALSE(rig.inode.layer_leaving_state(string_hash(jump), 0, false, true));
}

TEST(als_inode, queries_forward_to_the_layer_and_answer_defaults_without_one) {
  scripted_rig rig;
  als_stand_in::scripted_layer& l = rig.als.layer;
  l.current = h("attack");
  l.length = 2.0f;
  // Three whole cycles and a quarter of the fourth. The cycle time drops the whole cycles: 0.25 of
  // a length of 2.0 gives 0.5.
  l.progress = 3.25f;
  l.floats[h("EARLY_EXIT_SWITCH_TIME")] = 0.0f;
  l.floats[h("MOVE_END")] = 0.4f;
  l.ints[h("ready_for_attack")] = 1;
  l.event_times[h("ATTACK_BEGIN")] = 0.2f;

  string_hash name;
  EXPECT_EQ(rig.inode.get_state_name(&name, 3)->value, h("attack"));
  EXPECT_EQ(rig.inode.get_state_name(&name, 6)->value, 0u);
  EXPECT_TRUE(rig.inode.has_immediate_early_exit(3));
  // Only a switch time of zero counts as immediate. The value being present is not enough, and a
  // missing layer answers false.
  l.floats[h("EARLY_EXIT_SWITCH_TIME")] = 0.1f;
  EXPECT_FALSE(rig.inode.has_immediate_early_exit(3));
  EXPECT_FALSE(rig.inode.has_immediate_early_exit(6));

  EXPECT_FLOAT_EQ(rig.inode.get_layer_anim_duration(3), 2.0f);
  EXPECT_FLOAT_EQ(rig.inode.get_layer_anim_progress(3), 3.25f);
  EXPECT_FLOAT_EQ(rig.inode.get_layer_anim_cycle_time(3), 0.5f) << "length x the fraction of the progress";
  EXPECT_EQ(rig.inode.get_layer_anim_progress(6), 0.0f);

  bool found = false;
  EXPECT_FLOAT_EQ(rig.inode.get_state_float_param(h("MOVE_END"), 3, -1.0f, &found, 0), 0.4f);
  EXPECT_TRUE(found);
  EXPECT_FLOAT_EQ(rig.inode.get_state_float_param(h("MISSING"), 3, -1.0f, &found, 0), -1.0f);
  EXPECT_FALSE(found);
  // Set to true first, so the false expected below must have been written by the call and cannot
  // be left over from the lookup before it.
  found = true;
  EXPECT_FLOAT_EQ(rig.inode.get_state_float_param(h("MOVE_END"), 6, -2.0f, &found, 0), -2.0f);
  EXPECT_FALSE(found) << "no layer: the default, not found";
  EXPECT_EQ(rig.inode.get_int_param(h("ready_for_attack"), 3, 0, &found), 1);
  EXPECT_FLOAT_EQ(rig.inode.get_state_event_time(h("ATTACK_BEGIN"), 3, -1.0f, &found, 0), 0.2f);
  EXPECT_TRUE(found);
  EXPECT_FLOAT_EQ(rig.inode.get_state_event_time(h("ATTACK_END"), 3, -1.0f, &found, 0), -1.0f);
  EXPECT_FALSE(found);

  rig.inode.set_float_param(0, 3.5f, 3);
  rig.inode.set_vector_param(143, vector3d(0, 0, 1), 3);
  rig.inode.set_float_param(0, 9.0f, 6);  // no layer: dropped
  // One entry, although two floats were written: the write to layer 6 must not land on layer 3.
  ASSERT_EQ(l.float_writes.size(), 1u);
  EXPECT_EQ(l.float_writes[0].first, 0u);
  EXPECT_EQ(l.float_writes[0].second, 3.5f);
  ASSERT_EQ(l.vector_writes.size(), 1u);
  EXPECT_EQ(l.vector_writes[0].first, 143u);

  // The return value is the machine that was asked to exit, or null when the layer does not exist.
  EXPECT_EQ(rig.inode.stop_layer(3), &l);
  EXPECT_EQ(l.exit_requests, 1u);
  EXPECT_EQ(rig.inode.stop_layer(6), nullptr);
}

// ---- one real machine ----

namespace {

// A base machine over two blank states whose transitions never fire.
struct real_rig {
  als::state_machine_shared def{mash_in_place};
  std::vector<std::unique_ptr<als::blank_state>> states;
  std::unique_ptr<als::blank_category> ground;
  als::animation_logic_system system;
  als::base_state_machine base{&system};
  als_inode inode;

  // With a controller handle, the machine's animation timing reads its
  // newest track (set before the machine starts: it takes the handle then).
  explicit real_rig(animation_controller_handle* controller = nullptr) {
    system.controller_handle = controller;
    // The lists are zeroed before anything is pushed. groups gets no entry in this rig and stays
    // zeroed.
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
    states.push_back(std::make_unique<als::blank_state>(h("idle"), h("ground"), als::INITIAL_STATE));
    states.push_back(std::make_unique<als::blank_state>(h("walk"), h("ground"), 0));
    std::vector<als::state*> sorted;
    for (auto& s : states) sorted.push_back(s.get());
    // The states go into the definition in ascending order of name hash, not of text or creation.
    // Either one may come first, so the starting state is marked by INITIAL_STATE and not by its
    // position.
    std::sort(sorted.begin(), sorted.end(), [](als::state* a, als::state* b) { return a->name < b->name; });
    for (als::state* s : sorted) def.states.push_back(s);
    ground = std::make_unique<als::blank_category>(h("ground"));
    def.categories.push_back(ground.get());
    system.base = &base;
    base.init_started(&system, &def);
    inode.system = &system;
  }
  // Members are destroyed in reverse order after this body runs, so def goes last, when the states
  // and the category are already freed. Emptying its lists here leaves it no pointers to them.
  ~real_rig() {
    def.states.clear();
    def.categories.clear();
  }
  uint32_t current() const { return base.current_state ? base.current_state->name : 0; }
};

}  // namespace

// The current name is "idle" before and after a restart, so it cannot show one. is_state_changed
// after an update tells a fresh entry from a state that simply played on.
TEST(als_inode, on_a_real_machine_only_a_forced_request_restarts_the_playing_state) {
  real_rig r;
  ASSERT_EQ(r.current(), h("idle"));
  r.inode.request_state(string_hash(h("idle")), 0, 0, false, false, 0);
  EXPECT_FALSE(r.base.request_pending) << "the playing state is not asked for again";
  r.system.update_machines();
  EXPECT_FALSE(r.base.is_state_changed());

  r.inode.request_state(string_hash(h("idle")), 0, 0, false, true, 0);
  EXPECT_TRUE(r.base.request_pending);
  r.system.update_machines();
  EXPECT_TRUE(r.base.is_state_changed()) << "entered again";
  EXPECT_EQ(r.current(), h("idle"));
}

TEST(als_inode, on_a_real_machine_a_requested_state_not_yet_current_is_not_left) {
  real_rig r;
  // Asked for within the frame, before the machine's update takes it: the
  // layer has not finished with the state it is about to enter.
  r.inode.request_state(string_hash(h("walk")), 0, 0, false, false, 0);
  EXPECT_EQ(r.current(), h("idle"));
  EXPECT_TRUE(r.base.is_request_pending_for(h("walk")));
  EXPECT_FALSE(r.inode.layer_leaving_state(string_hash(h("walk")), 0, false, false));
  // "run" is neither current nor requested, so it counts as left at the same moment that the
  // pending request holds "walk".
  EXPECT_TRUE(r.inode.layer_leaving_state(string_hash(h("run")), 0, false, false)) << "nothing holds it";
  // The blank states' transitions do not take a plain request: the update
  // drops it, and nothing holds "walk" any more.
  r.system.update_machines();
  EXPECT_EQ(r.current(), h("idle"));
  EXPECT_TRUE(r.inode.layer_leaving_state(string_hash(h("walk")), 0, false, false));
}

TEST(als_inode, on_a_real_machine_a_looping_animation_ends_only_when_cycles_count) {
  animation_controller_handle handle{nullptr};
  handle.create(nullptr, nullptr, 0);
  ASSERT_NE(handle.controller, nullptr);
  {
    // The machine took the controller handle when it started, so the rig sits in its own block and
    // is gone before handle.release() runs.
    real_rig r(&handle);
    const string_hash idle(h("idle"));
    struct row {
      bool loops;
      float phase;
      bool cycle_ends_loops;
      bool expected;
    } rows[] = {
        {true, 0.998f, false, false},  // 2 ms left of the cycle: a loop never ends by itself
        {true, 0.998f, true, true},
        {true, 0.5f, true, false},
        {false, 0.998f, false, true},  // a one-shot ends whatever the flag
        {false, 0.5f, false, false},
    };
    for (const row& k : rows) {
      // The animation is 1.0 long, so phase 0.998 leaves 0.002, which is below the end threshold,
      // and phase 0.5 leaves 0.5, far above it.
      controller_test::fake_anim anim{1.0f, k.loops};
      handle.start_animation(controller_test::as_nal(anim), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
      // The phase is set after the start so that it applies to the animation just started. The rig
      // reads the newest track, so one rig can serve each row in turn.
      handle.set_layer_phase(0, k.phase);
      EXPECT_EQ(r.inode.layer_leaving_state(idle, 0, k.cycle_ends_loops, false), k.expected)
          << k.loops << " " << k.phase << " " << k.cycle_ends_loops;
      EXPECT_FALSE(r.inode.layer_leaving_state(idle, 0, k.cycle_ends_loops, true)) << "staying";
    }
  }
  handle.release();
}

namespace {

// The callback below captures nothing and reaches its log through this function. The log is static
// and outlives a test, so it must be cleared before each check.
std::vector<std::pair<uint32_t, float>>& watched_floats() {
  static std::vector<std::pair<uint32_t, float>> log;
  return log;
}

}  // namespace

// A run of writes is that many single writes: the watcher sees each in
// order, and the machine holds each; without a machine only the watcher
// sees them.
TEST(als_inode, a_run_of_number_writes_is_seen_and_stored_one_by_one) {
  scripted_rig rig;
  // A copy of the current services in which only float_written is replaced.
  combat_hero_services shown = combat_hero();
  shown.float_written = [](const als_inode*, uint32_t index, float value, int32_t) {
    watched_floats().push_back({index, value});
  };
  scoped_install<combat_hero_services> watching{combat_hero, shown};
  watched_floats().clear();
  // Index 7 appears twice with different values. A run that merged writes to one index, or
  // reordered them, would not match the expected list.
  const als_inode::float_write run[] = {{7, 1.5f}, {3, -2.0f}, {7, 0.25f}};
  rig.inode.set_float_params_on(rig.inode.get_layer_machine(3), run, 3, 3);
  const std::vector<std::pair<uint32_t, float>> expected{{7, 1.5f}, {3, -2.0f}, {7, 0.25f}};
  EXPECT_EQ(watched_floats(), expected);
  EXPECT_EQ(rig.als.layer.float_writes, expected);
  watched_floats().clear();
  // The count is 2 of the three entries, so the second write to index 7 must not be seen. The
  // layer's own log stays at the three writes from the first run.
  rig.inode.set_float_params_on(nullptr, run, 2, 6);
  EXPECT_EQ(watched_floats(), (std::vector<std::pair<uint32_t, float>>{{7, 1.5f}, {3, -2.0f}}));
  EXPECT_EQ(rig.als.layer.float_writes.size(), 3u);
}
