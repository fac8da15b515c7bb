/*
 * Exercises the state machines on definitions built in memory, with states and categories whose
 * transition answers are set by the test instead of being evaluated from rules. A rig joins a base
 * machine and a layer machine to one logic system; a test adds states, calls start, then writes
 * variables or makes requests and runs a frame. A frame is an update, which evaluates and enters
 * states, followed by a latch, which swaps the variable blocks and drops requests, and some tests
 * call the two apart to look in between. The timing fixture adds an animation controller with fake
 * animations, so that phases, loops and event times can be set exactly.
 */
#include "anim/als/machine/als_state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/machine/als_blank_states.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "core/strings/mstring.h"
#include "entity/actor/actor.h"
#include "crt/crt.h"
#include "fixtures/support/debug_capture.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"

using namespace als;

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// A state whose transitions answer what the test sets: a result, fired only
// while the float variable `when` reads non-zero (when it is set).
class test_state : public blank_state {
 public:
  test_state(uint32_t state_name, uint32_t category_name, uint32_t state_flags)
      : blank_state(state_name, category_name, state_flags) {}
  // Gives the prepared result if when is negative or its variable reads non-zero, and a cleared
  // one otherwise. Reading through the machine makes the answer depend on the block handling under
  // test.
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system*,
                                          state_machine* machine) const override {
    ++evaluations;
    out->clear();
    if (when < 0 || machine->number_variable(static_cast<uint32_t>(when)) != 0.0f) *out = on_evaluate;
    // Only a result that did not fire carries the state's wish to have its category consulted; a
    // fired one goes out as the test prepared it.
    if (!out->fired) out->check_category = check_category;
    return out;
  }
  // Answers a request for one particular name, targeted_name, and ignores variables. Any other
  // name gives a result that has not fired.
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system*, state_machine*,
                                                   uint32_t requested) const override {
    out->clear();
    if (requested == targeted_name) *out = on_targeted;
    if (!out->fired) out->check_category = check_category;
    return out;
  }

  transition_result on_evaluate{};
  transition_result on_targeted{};
  uint32_t targeted_name = 0;
  int32_t when = -1;
  uint8_t check_category = 1;
  mutable int evaluations = 0;
};

// A category that hands out prepared results without conditions. It counts the calls to
// choose_entry_state and keeps the last flag passed, so a test can tell whether and how it was
// asked; an entry left at its default has not fired and so chooses nothing.
class test_category : public blank_category {
 public:
  explicit test_category(uint32_t category_name) : blank_category(category_name) {}
  transition_result* evaluate_transitions(transition_result* out, animation_logic_system*,
                                          state_machine*) const override {
    *out = on_evaluate;
    return out;
  }
  transition_result* evaluate_targeted_transitions(transition_result* out, animation_logic_system*, state_machine*,
                                                   uint32_t) const override {
    *out = on_targeted;
    return out;
  }
  transition_result* choose_entry_state(transition_result* out, animation_logic_system*, state_machine*,
                                        bool transition) const override {
    ++chooses;
    last_choose_flag = transition;
    *out = entry;
    return out;
  }
  transition_result on_evaluate{};
  transition_result on_targeted{};
  transition_result entry{};
  mutable int chooses = 0;
  mutable bool last_choose_flag = false;
};

transition_result to_state(const char* target) {
  transition_result r{};
  r.fired = 1;
  r.target = h(target);
  return r;
}
transition_result to_category(const char* target) {
  transition_result r = to_state(target);
  r.to_category = 1;
  return r;
}
// Fires with target 0: leaving the layer needs no destination, so the exit flag is what tells it
// from a transition to a state.
transition_result exit_layer() {
  transition_result r{};
  r.fired = 1;
  r.exit_layer = 1;
  return r;
}

// A machine definition over test states and categories, sorted by unsigned
// name hash as loaded ones are.
template <class shared>
struct test_definition {
  shared def{mash_in_place};
  std::vector<std::unique_ptr<test_state>> states;
  std::vector<std::unique_ptr<test_category>> categories;

  // The three lists are zeroed by hand after the in-place constructor, because rebuild clears and
  // fills them and has to start from empty ones.
  test_definition() {
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
  }
  // Members are destroyed in reverse order, so the states and categories go before def. Clearing
  // the lists first keeps def from holding pointers to freed objects.
  ~test_definition() {
    def.states.clear();
    def.categories.clear();
  }
  // Adds the category on first use, so naming one is enough to have it. The returned pointer stays
  // good as more states are added, because the vector holds owning pointers and not the objects
  // themselves.
  test_state* add_state(const char* name, const char* category_name, uint32_t flags = 0) {
    states.push_back(std::make_unique<test_state>(h(name), h(category_name), flags));
    if (!find_category(category_name)) add_category(category_name);
    rebuild();
    return states.back().get();
  }
  // Does not look for an existing category of that name; add_state does so before calling it.
  test_category* add_category(const char* name) {
    categories.push_back(std::make_unique<test_category>(h(name)));
    rebuild();
    return categories.back().get();
  }
  test_state* find_state(const char* name) {
    for (auto& s : states)
      if (s->name == h(name)) return s.get();
    return nullptr;
  }
  test_category* find_category(const char* name) {
    for (auto& c : categories)
      if (c->name == h(name)) return c.get();
    return nullptr;
  }
  // Fills both lists again from the owning vectors after an addition. The order is by unsigned
  // hash and not by insertion, which decides which of several start states comes first.
  void rebuild() {
    def.states.clear();
    def.categories.clear();
    std::vector<state*> s;
    for (auto& x : states) s.push_back(x.get());
    std::sort(s.begin(), s.end(), [](state* a, state* b) { return a->name < b->name; });
    for (state* x : s) def.states.push_back(x);
    std::vector<category*> c;
    for (auto& x : categories) c.push_back(x.get());
    std::sort(c.begin(), c.end(), [](category* a, category* b) { return a->name < b->name; });
    for (category* x : c) def.categories.push_back(x);
  }
};

struct layer_definition : test_definition<layer_state_machine_shared> {
  explicit layer_definition(uint32_t id) {
    def.word_64 = 0;
    def.layer_id = id;
  }
};

// One logic system with a base machine and (optionally) a layer machine.
struct rig {
  // The definitions come before the system and the machines and so outlive them. The machines take
  // the address of the system, which is declared ahead of them.
  test_definition<state_machine_shared> base_def;
  layer_definition layer_def{3};
  animation_logic_system system;
  base_state_machine base{&system};
  layer_state_machine layer{&system};

  // Only registers the machines; the definitions are still empty here and are attached by start.
  rig() {
    system.base = &base;
    system.add_layer(&layer);
  }
  // Call this after the states are added, since the base machine picks its start state here. The
  // layer only gets its definition and stays inactive.
  void start() {
    base.init_started(&system, &base_def.def);
    layer.init_idle(&system, &layer_def.def);
  }
  void frame() { system.update_machines(); }
  // No current state reads as 0, which lets tests compare a stopped machine in the same way as a
  // running one.
  uint32_t base_state() const { return base.current_state ? base.current_state->name : 0; }
  uint32_t layer_state() const { return layer.current_state ? layer.current_state->name : 0; }
};

TEST(als_state_machine, a_new_machine_is_zero_with_the_first_block_current_and_no_binding) {
  base_state_machine m;
  EXPECT_EQ(m.variables, &m.blocks[0]);
  EXPECT_EQ(m.other_variables, &m.blocks[1]);
  EXPECT_FALSE(m.is_active());
  EXPECT_TRUE(m.accepts_requests()) << "an inactive machine takes requests";
  EXPECT_EQ(m.fn_activate, -1);
  EXPECT_EQ(m.fn_frame_advance, -1);
  EXPECT_EQ(m.fn_deactivate, -1);
  EXPECT_EQ(m.fn_change_state, -1);
  EXPECT_TRUE(m.is_valid());
  for (uint8_t b : m.blocks[0].number_set) EXPECT_EQ(b, 0);
}

// Two states carry the initial flag, and the sort order decides between them. Which hash is
// smaller is worked out in the test rather than assumed.
TEST(als_state_machine, the_base_machine_starts_in_the_first_sorted_state_with_the_initial_flag) {
  rig r;
  r.base_def.add_state("idle", "ground", 0);
  r.base_def.add_state("walk", "ground", INITIAL_STATE);
  r.base_def.add_state("run", "ground", INITIAL_STATE | UNINTERRUPTABLE);
  r.start();
  // Of the two start states, the one with the smaller unsigned name hash.
  uint32_t expected = std::min(h("walk"), h("run"));
  EXPECT_EQ(r.base_state(), expected);
  EXPECT_TRUE(r.base.is_active());
  EXPECT_EQ(r.base.current_category, r.base_def.find_category("ground"));
  // Of the two candidates only run is uninterruptable, so the machine accepts requests exactly
  // when walk was picked.
  EXPECT_EQ(r.base.accepts_requests(), expected == h("walk"));
  EXPECT_FALSE(r.base.is_state_changed()) << "no entry is made by the start";
  EXPECT_FALSE(r.layer.is_active());
}

TEST(als_state_machine, a_base_definition_without_a_start_state_stays_inactive_with_a_report) {
  rig r;
  r.base_def.add_state("idle", "ground", 0);
  // The capture has to exist before start, because the report is made while the base machine looks
  // for its start state.
  debug_capture capture;
  r.start();
  EXPECT_FALSE(r.base.is_active());
  EXPECT_EQ(r.base.current_state, nullptr);
  EXPECT_TRUE(capture.contains("no initial state"));
  r.frame();  // nothing to evaluate, nothing breaks
  EXPECT_FALSE(r.base.is_active());
  // A forced entry can still start it.
  r.base.force_request(h("idle"), 0);
  r.frame();
  EXPECT_EQ(r.base_state(), h("idle"));
}

// Indices up to 140 are floats, 141 to 155 vectors and 156 to 160 hashes. The writes aim just
// outside the range of their kind or far beyond it, and comparing the whole block with zeros also
// shows a write that landed in a neighbouring variable.
TEST(als_state_machine, variables_out_of_range_or_of_the_wrong_kind_are_not_stored_and_read_zero) {
  base_state_machine m;
  m.set_float_variable(141, 5.0f);  // a vector index
  m.set_float_variable(100000, 5.0f);
  m.set_vector_variable(140, vector3d(1, 2, 3));
  m.set_vector_variable(156, vector3d(1, 2, 3));
  m.set_hash_variable(155, 7);
  m.set_hash_variable(161, 7);
  m.set_hash_variable(0xFFFFFFFFu, 7);
  variable_block zero{};
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  EXPECT_EQ(std::memcmp(m.variables, &zero, sizeof zero), 0) << "nothing was written anywhere";
  EXPECT_EQ(m.number_variable(141), 0.0f);
  EXPECT_EQ(m.hash_variable(140), 0u);
  EXPECT_EQ(m.vector_variable(161).x, 0.0f);
  EXPECT_FALSE(m.is_variable_set(161));
  // The edges of each range are stored.
  m.set_float_variable(140, 1.5f);
  m.set_vector_variable(155, vector3d(1, 2, 3));
  m.set_hash_variable(160, 9);
  EXPECT_EQ(m.number_variable(140), 1.5f);
  EXPECT_EQ(m.vector_variable(155).z, 3.0f);
  EXPECT_EQ(m.hash_variable(160), 9u);
  EXPECT_TRUE(m.is_variable_set(155));
  EXPECT_TRUE(m.is_variable_set(160));
  // Vectors and hashes share one array of set flags that begins at index 141, so variable 160 has
  // the flag 160 - 141 = 19.
  EXPECT_EQ(m.variables->vector_hash_set[19], 1);
}

// A value lives for two frames. It is written to the current block in frame 0, the latch swaps the
// blocks, frame 1 reads it from the other one, and after the next latch it is gone, so frame 2
// reads 0. The write in frame 3 shows that the blocks can be used again.
TEST(als_state_machine, a_variable_is_read_in_its_frame_and_the_next_then_reads_zero) {
  rig r;
  r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.start();
  struct frame_case {
    bool write;
    float read_before_latch;
    bool set_before_latch;
  } frames[] = {{true, 2.0f, true}, {false, 2.0f, true}, {false, 0.0f, false}, {true, 2.0f, true}};
  int n = 0;
  for (const frame_case& f : frames) {
    if (f.write) {
      r.base.set_float_variable(7, 2.0f);
      r.base.set_vector_variable(150, vector3d(0, 4, 0));
      r.base.set_hash_variable(158, 77);
    }
    // Update and latch are called apart because the reads belong between them; after the latch
    // they would already show the next frame.
    r.base.update(&r.system);
    EXPECT_EQ(r.base.number_variable(7), f.read_before_latch) << "frame " << n;
    // The stored y is 4, twice the float's 2, so one table column serves both: 2 * 2 while set and
    // 0 * 2 once expired.
    EXPECT_EQ(r.base.vector_variable(150).y, f.read_before_latch * 2.0f) << "frame " << n;
    EXPECT_EQ(r.base.hash_variable(158), f.set_before_latch ? 77u : 0u) << "frame " << n;
    EXPECT_EQ(r.base.is_variable_set(7), f.set_before_latch) << "frame " << n;
    r.base.latch(&r.system);
    ++n;
  }
}

// Shows that a state that takes no requests holds on to the values that led into it. The 3.0 from
// frame 0 stays readable for as long as busy lasts, whereas the 9.0 written in later frames is not
// seen and does not pile up.
TEST(als_state_machine, without_accepting_requests_the_blocks_stay_and_new_writes_are_dropped) {
  rig r;
  test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
  test_state* busy = r.base_def.add_state("busy", "ground", UNINTERRUPTABLE);
  idle->on_evaluate = to_state("busy");
  idle->when = 1;
  r.start();
  // Frame 0: accepting; 3.0 written, the transition fires on it.
  r.base.set_float_variable(7, 3.0f);
  // Variable 1 is the one idle waits for; variable 7 is just the value whose lifetime is followed.
  r.base.set_float_variable(1, 1.0f);
  r.frame();
  EXPECT_EQ(r.base_state(), h("busy"));
  EXPECT_FALSE(r.base.accepts_requests());
  // The latch swapped (it accepted before): the rules read 3.0 from the
  // other block. Values written now are never seen and are dropped.
  for (int frame = 1; frame <= 3; ++frame) {
    r.base.set_float_variable(7, 9.0f);
    EXPECT_EQ(r.base.number_variable(7), 3.0f) << "frame " << frame;
    r.base.update(&r.system);
    r.base.latch(&r.system);
    EXPECT_EQ(r.base.number_variable(7), 3.0f) << "frame " << frame;
    // Checks the flag in the current block directly, because number_variable reads the kept 3.0
    // and would not show whether the 9.0 was left behind.
    EXPECT_EQ(r.base.variables->number_set[7], 0) << "dropped at the latch";
  }
  (void)busy;
}

// The blocking state sits on the layer, yet the base stops accepting too. The plain
// uninterruptable flag is tested elsewhere on its own machine; this one reaches across the logic
// system.
TEST(als_state_machine, a_super_uninterruptable_state_on_any_machine_stops_every_machine_accepting) {
  rig r;
  r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.layer_def.add_state("grab", "upper", SUPER_UNINTERRUPTABLE);
  r.start();
  // The layer is inactive and has no start state, so a forced entry brings it into grab.
  r.layer.force_request(h("grab"), 0);
  r.frame();
  EXPECT_TRUE(r.layer.is_active());
  EXPECT_FALSE(r.base.accepts_requests());
  EXPECT_FALSE(r.layer.accepts_requests());
}

TEST(als_state_machine, requests_table) {
  // (what is requested before one update) -> the state, how it was entered.
  struct request_case {
    const char* what;
    void (*make)(rig&);
    const char* state;
    bool by_request;
    bool with_flag;
  } cases[] = {
      {"forced then normal: the forced one is served",
       [](rig& r) {
         r.base.force_request(h("jump"), 0);
         r.base.request(h("fall"), &r.system, true);
       },
       "jump", true, false},
      {"normal then forced: the forced one wins",
       [](rig& r) {
         r.base.request(h("fall"), &r.system, false);
         r.base.force_request(h("jump"), 0);
       },
       "jump", true, false},
      {"forced to a missing state stops the machine",
       [](rig& r) { r.base.force_request(h("nowhere"), 0); }, nullptr, true, false},
      {"a state name is left to the transitions",
       [](rig& r) { r.base.request(h("fall"), &r.system, true); }, "fall", false, true},
      {"a category request enters through the targeted transition",
       [](rig& r) { r.base.request(h("air"), &r.system, true); }, "jump", true, true},
  };
  // A new rig for each row keeps requests and states of one case out of the next.
  for (const request_case& k : cases) {
    rig r;
    test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
    r.base_def.add_state("jump", "air");
    r.base_def.add_state("fall", "air");
    // Idle can leave in two ways, which tells the cases apart: to fall when variable 3 is set, or
    // to jump when the category air is asked for. The entry state shows which path the machine
    // took.
    idle->on_evaluate = to_state("fall");
    idle->when = 3;  // fires only on the variable
    idle->on_targeted = to_state("jump");
    idle->targeted_name = h("air");
    r.start();
    k.make(r);
    // The row is recognised by words in its description, so rewording that text takes away the
    // variable and the expected move to fall with it.
    if (std::strstr(k.what, "left to the transitions")) r.base.set_float_variable(3, 1.0f);
    r.frame();
    EXPECT_EQ(r.base_state(), k.state ? h(k.state) : 0u) << k.what;
    EXPECT_EQ(r.base.is_active(), k.state != nullptr) << k.what;
    // Forcing a missing state still counts as entered by request, although the machine ends up
    // without a state. In the row with the plain state name, idle's own transition makes the move,
    // so this is false while the flag given with the request is kept.
    EXPECT_EQ(r.base.was_entered_by_request(), k.by_request) << k.what;
    EXPECT_EQ(r.base.entered_with_flag != 0, k.with_flag) << k.what;
    EXPECT_FALSE(r.base.request_pending) << k.what << ": the latch drops the request";
  }
}

// A request by state name works through the transitions of the current state. An inactive machine
// has none to ask, so the request has no effect, and the latch drops it instead of keeping it for
// later.
TEST(als_state_machine, a_state_name_request_to_an_inactive_machine_evaluates_nothing) {
  rig r;
  r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.layer_def.add_state("wave", "gesture");
  r.start();
  r.layer.request(h("wave"), &r.system, false);
  r.frame();
  EXPECT_FALSE(r.layer.is_active()) << "only forced entries and category requests start it";
  EXPECT_FALSE(r.layer.is_state_changed());
  EXPECT_FALSE(r.layer.request_pending);
}

TEST(als_state_machine, a_category_request_starts_an_inactive_machine_in_the_entry_state) {
  rig r;
  r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.layer_def.add_state("wave", "gesture");
  test_category* gesture = r.layer_def.find_category("gesture");
  // The category has to name its entry state; with the default entry it would choose nothing and
  // the layer would stay inactive.
  gesture->entry = to_state("wave");
  r.start();
  r.layer.request(h("gesture"), &r.system, false);
  // Only the update runs, without a latch, so the result is looked at as the update left it.
  r.layer.update(&r.system);
  EXPECT_EQ(r.layer_state(), h("wave"));
  EXPECT_TRUE(r.layer.was_entered_by_request());
  EXPECT_EQ(r.layer.result.fired, 1);
  EXPECT_EQ(r.layer.result.target, 0u) << "the result is left fired with target 0";
  EXPECT_FALSE(gesture->last_choose_flag);
  EXPECT_TRUE(r.layer.is_layer_playing(&r.system));
}

// A category request that leads nowhere does not use up the update. Air is asked once and gives no
// state, then idle's own transition takes the machine to walk, and that does not count as entered
// by request.
TEST(als_state_machine, a_category_that_chooses_nothing_leaves_the_machine_to_its_normal_evaluation) {
  rig r;
  test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.base_def.add_state("walk", "ground");
  r.base_def.add_category("air");  // chooses nothing
  idle->on_evaluate = to_state("walk");
  r.start();
  r.base.request(h("air"), &r.system, false);
  r.frame();
  EXPECT_EQ(r.base_state(), h("walk")) << "the normal evaluation ran in the same update";
  EXPECT_FALSE(r.base.was_entered_by_request());
  EXPECT_EQ(r.base_def.find_category("air")->chooses, 1);
}

// While the machine does not accept requests, the targeted transition of the current state is
// passed over and the category chooses directly. Idle's targeted answer points back to idle, so
// ending in jump proves that it was not used.
TEST(als_state_machine, a_category_request_on_a_machine_that_does_not_accept_goes_to_the_entry_state) {
  rig r;
  test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE | UNINTERRUPTABLE);
  r.base_def.add_state("jump", "air");
  idle->on_targeted = to_state("idle");  // must not be asked
  idle->targeted_name = h("air");
  r.base_def.find_category("air")->entry = to_state("jump");
  r.start();
  ASSERT_FALSE(r.base.accepts_requests());
  r.base.request(h("air"), &r.system, false);
  r.frame();
  EXPECT_EQ(r.base_state(), h("jump"));
  EXPECT_TRUE(r.base.was_entered_by_request());
}

// The two kinds of missing target end differently. A missing category cancels the transition and
// idle stays, with no change reported; a missing state is entered as no state at all, which stops
// the machine and does count as a change.
TEST(als_state_machine, transitions_to_categories_and_missing_names) {
  struct target_case {
    const char* what;
    transition_result fire;
    const char* state;  // after one update; null: inactive
    bool changed;
  } cases[] = {
      {"to a state", to_state("walk"), "walk", true},
      {"to a category: its entry state", to_category("air"), "jump", true},
      {"to a missing category: no transition", to_category("water"), "idle", false},
      {"to a missing state: the machine stops", to_state("nowhere"), nullptr, true},
  };
  for (const target_case& k : cases) {
    rig r;
    test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
    r.base_def.add_state("walk", "ground");
    r.base_def.add_state("jump", "air");
    r.base_def.find_category("air")->entry = to_state("jump");
    idle->on_evaluate = k.fire;
    r.start();
    r.base.update(&r.system);
    EXPECT_EQ(r.base_state(), k.state ? h(k.state) : 0u) << k.what;
    EXPECT_EQ(r.base.is_state_changed(), k.changed) << k.what;
    EXPECT_FALSE(r.base.was_entered_by_request()) << k.what;
  }
}

// Idle has no transition of its own that fires, so the outcome rests on check_category: with 1 the
// category's transition moves the machine to walk, with 0 the category is not asked and idle
// stays.
TEST(als_state_machine, the_category_is_consulted_only_when_the_state_asks_for_it) {
  for (uint8_t check : {0, 1}) {
    rig r;
    test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
    r.base_def.add_state("walk", "ground");
    idle->check_category = check;
    r.base_def.find_category("ground")->on_evaluate = to_state("walk");
    r.start();
    r.frame();
    EXPECT_EQ(r.base_state(), check ? h("walk") : h("idle")) << int(check);
  }
}

// Gives the same category for any actor and does not look at the pointer, so the rig can do
// without an actor.
uint32_t locomotion_of_everyone(actor*) { return compute_string_hash("crouch_loco"); }

// The category name default_ai_loco_category stands in for a choice made per actor. With a
// locomotion source installed the machine goes to the category that the source names; without one
// the name is taken literally and its own entry state, stand, is used.
TEST(als_state_machine, default_ai_loco_category_goes_to_the_actors_locomotion_category) {
  for (bool with_ai : {false, true}) {
    rig r;
    test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
    r.base_def.add_state("crouch", "crouch_loco");
    r.base_def.add_state("stand", "default_ai_loco_category");
    r.base_def.find_category("crouch_loco")->entry = to_state("crouch");
    r.base_def.find_category("default_ai_loco_category")->entry = to_state("stand");
    idle->on_evaluate = to_category("default_ai_loco_category");
    // Starts from a copy of the current services and replaces one function, leaving the others as
    // they were.
    als_ai_source_services ai = als_ai_source();
    ai.locomotion_category = locomotion_of_everyone;
    // The pointer lets one pass run without the installation. It is declared inside the loop body,
    // so the replacement's lifetime ends with its pass.
    std::unique_ptr<scoped_install<als_ai_source_services>> install;
    if (with_ai) install = std::make_unique<scoped_install<als_ai_source_services>>(als_ai_source, ai);
    r.start();
    r.frame();
    EXPECT_EQ(r.base_state(), with_ai ? h("crouch") : h("stand"));
  }
}

TEST(als_state_machine, entering_a_state_keeps_the_bookkeeping) {
  rig r;
  test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
  test_state* jump = r.base_def.add_state("jump", "air");
  test_state* keep = r.base_def.add_state("keep", "air", USE_PREV_ANIM);
  r.start();
  // Calls enter_state directly, without requests or transitions, so what follows is the
  // bookkeeping of the entry alone.
  r.base.enter_state(&r.system, jump, true);
  EXPECT_EQ(r.base.previous_state, idle);
  EXPECT_EQ(r.base.current_category, r.base_def.find_category("air"));
  EXPECT_EQ(r.base.previous_category_name, h("ground"));
  EXPECT_EQ(r.base.events, &jump->events);
  EXPECT_EQ(r.base.pre_events, &jump->pre_events);
  // Leaving is judged by comparing the previous category with the current one: ground was left for
  // air, while air is the category the machine is now in.
  EXPECT_TRUE(r.base.is_leaving_category(h("ground")));
  EXPECT_FALSE(r.base.is_leaving_category(h("air")));
  string_hash name;
  EXPECT_EQ(r.base.get_state_name(&name)->value, h("jump"));
  EXPECT_EQ(r.base.get_category_name(&name)->value, h("air"));
  EXPECT_EQ(r.base.get_state_value_count(), 0u);
  EXPECT_EQ(r.base.get_state_value(5), nullptr) << "out of range: the default";
  EXPECT_EQ(r.base.pick_state_reaction(false, nullptr), nullptr);
  // Keep has no events of its own to offer the machine: with its flag set, the pointer to jump's
  // list stays, although the current state is now keep.
  r.base.enter_state(&r.system, keep, true);
  EXPECT_EQ(r.base.events, &jump->events) << "bit 27 keeps the previous event lists";
  // Entering null is how a machine stops: it becomes inactive, its state name reads 0 and the kept
  // event pointer is cleared as well.
  r.base.enter_state(&r.system, nullptr, true);
  EXPECT_FALSE(r.base.is_active());
  EXPECT_EQ(r.base.events, nullptr);
  EXPECT_EQ(r.base.get_state_name(&name)->value, 0u);
  mString text;
  r.base.describe_last_transition(&text);
  // For mString a failed find gives -1, so this only asks that the heading and the first label
  // occur somewhere in the text.
  EXPECT_NE(text.find("Last Transition\nFrom State: "), -1);
  base_state_machine fresh;
  fresh.describe_last_transition(&text);
  EXPECT_EQ(text.compare("Last Transition\n<N/A>\n"), 0);
}

// Runs the two ways out of a layer through the same checks. Leaving keeps the state and category
// as the previous ones, zeroes the current variable block and clears the started animation, while
// the base machine goes on.
TEST(als_state_machine, an_exit_request_or_transition_deactivates_the_layer) {
  for (bool by_transition : {false, true}) {
    rig r;
    r.base_def.add_state("idle", "ground", INITIAL_STATE);
    test_state* wave = r.layer_def.add_state("wave", "gesture");
    wave->on_evaluate = exit_layer();
    r.start();
    r.layer.force_request(h("wave"), 0);
    r.layer.set_float_variable(2, 1.0f);
    r.frame();
    // Wave's exit transition is already prepared when the state is forced, yet the layer is still
    // active here: an entered state is first evaluated in the next update.
    ASSERT_TRUE(r.layer.is_active());
    if (!by_transition) {
      // Without this the prepared transition would end the layer as well, and the pass could not
      // show that request_exit does it.
      wave->on_evaluate = {};
      r.layer.request_exit();
    }
    // Written again so that the current block has something in it for the exit to clear.
    r.layer.set_float_variable(2, 1.0f);
    r.layer.update(&r.system);
    EXPECT_FALSE(r.layer.is_active()) << by_transition;
    EXPECT_EQ(r.layer.current_state, nullptr);
    EXPECT_EQ(r.layer.previous_state, wave);
    EXPECT_EQ(r.layer.previous_category_name, h("gesture"));
    EXPECT_TRUE(r.layer.is_state_changed());
    EXPECT_EQ(r.layer.variables->number_set[2], 0) << "the current block is zeroed";
    EXPECT_EQ(r.layer.animation_started, 0);
    EXPECT_TRUE(r.base.is_active()) << "the base machine is another layer";
  }
}

// The request itself ends the suspension; no update runs between the call and the checks. The
// request is then pending for exactly the name that was asked for.
TEST(als_state_machine, a_request_resumes_a_suspended_logic_system) {
  rig r;
  r.base_def.add_state("idle", "ground", INITIAL_STATE);
  r.start();
  r.system.set_suspended(true);
  EXPECT_TRUE(r.system.is_suspended());
  r.base.request(h("idle"), &r.system, false);
  EXPECT_FALSE(r.system.is_suspended());
  EXPECT_EQ(r.system.resumed, 1);
  EXPECT_TRUE(r.base.is_request_pending_for(h("idle")));
  EXPECT_FALSE(r.base.is_request_pending_for(h("walk")));
}

// The definitions hold no states, because the identifiers come from the machines and their
// definitions and not from a state. The base answers for layer 0.
TEST(als_state_machine, layer_ids_and_the_logic_systems_machine_by_layer) {
  rig r;
  r.start();
  EXPECT_EQ(r.base.get_layer_id(), 0u);
  EXPECT_EQ(r.layer.get_layer_id(), 3u);
  EXPECT_EQ(r.system.get_layer_state_machine(0), &r.base);
  EXPECT_EQ(r.system.get_layer_state_machine(3), &r.layer);
  EXPECT_EQ(r.system.get_layer_state_machine(4), nullptr);
  // The new number goes into the definition itself, so it changes for whatever else uses that
  // definition. The lookup by layer follows it at once.
  r.layer.set_layer_id(5);
  EXPECT_EQ(r.layer_def.def.layer_id, 5u) << "written into its definition";
  EXPECT_EQ(r.system.get_layer_state_machine(5), &r.layer);
}

// The function slots are cleared in both passes, but the name of the executable stays after the
// first and goes after the second. The fields are set again at the top of each pass because
// unbinding resets them.
TEST(als_state_machine, ending_a_binding_clears_it_and_releases_the_executable_only_when_asked) {
  base_state_machine m;
  for (bool release : {false, true}) {
    m.script_exe_name = h("brain");
    m.script_exe_type = 9;
    m.script_instance = 0;  // the instance is already gone
    m.fn_activate = 1;
    m.fn_deactivate = 2;
    m.unbind_script(nullptr, release);
    EXPECT_EQ(m.fn_activate, -1);
    EXPECT_EQ(m.fn_deactivate, -1);
    EXPECT_EQ(m.script_instance, 0u);
    // The executable reference goes with a release even without an instance.
    EXPECT_EQ(m.script_exe_name, release ? 0u : h("brain"));
  }
}

// The state has an int "count" and the category a float one, so the same name gives 4 as an int
// and 7.5 as a float. The kind query sees only the first entry and answers int.
TEST(als_state_machine, named_parameters_come_from_the_state_then_its_category_by_kind) {
  rig r;
  test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
  param_list own;
  param_list shared;
  own.set_float(h("speed"), 2.5f);
  own.set_int(h("count"), 4);  // an int: a float read passes to the category
  own.set_string(h("script_obj"), "brain");
  shared.set_float(h("count"), 7.5f);
  shared.set_hash(h("kind"), 99);
  shared.set_vector3d(h("offset"), vector3d(1, 2, 3));
  idle->parameters = &own;
  r.base_def.find_category("ground")->parameters = &shared;
  base_state_machine idle_machine;
  EXPECT_EQ(idle_machine.get_float_param(h("speed")), 0.0f) << "nothing without a state";
  EXPECT_FALSE(idle_machine.has_param(h("speed")));
  r.start();
  bool found = false;
  EXPECT_EQ(r.base.get_float_param_or_default(h("speed"), 1.0f, &found), 2.5f);
  EXPECT_TRUE(found);
  EXPECT_EQ(r.base.get_float_param(h("count")), 7.5f) << "the state's int is not a float";
  EXPECT_EQ(r.base.get_int_param(h("count")), 4);
  uint32_t kind = 0;
  EXPECT_EQ(*r.base.get_hash_param(&kind, h("kind")), 99u);
  vector3d v(0, 0, 0);
  EXPECT_EQ(r.base.get_vector_param(&v, h("offset"))->y, 2.0f);
  EXPECT_STREQ(r.base.get_string_param(h("script_obj")), "brain");
  EXPECT_STREQ(r.base.get_string_param_text(h("missing")), "");
  // Found is still true from the earlier read, so the check below shows that a miss really writes
  // false.
  EXPECT_STREQ(r.base.get_string_param_or_default(h("missing"), "dflt", &found), "dflt");
  EXPECT_FALSE(found);
  EXPECT_EQ(r.base.get_int_param_or_default(h("speed"), -3, &found), -3) << "a float is no int";
  EXPECT_FALSE(found);
  EXPECT_TRUE(r.base.has_param(h("offset")));
  EXPECT_EQ(r.base.get_param_kind(h("count")), uint32_t{PARAM_INT}) << "the state's kind first";
  EXPECT_EQ(r.base.get_param_kind(h("offset")), uint32_t{PARAM_VECTOR3D});
  EXPECT_EQ(r.base.get_param_kind(h("missing")), param_kind_none);
  // The lists are locals declared after the rig and are destroyed before it, so the pointers are
  // taken back first.
  idle->parameters = nullptr;
  r.base_def.find_category("ground")->parameters = nullptr;
}

// The rows cover a missing speed, a stored speed that beats the bounds, one of 1.00005 that counts
// as 1 and lets the bounds in, bounds without a speed, and bounds so close to 1 that no draw is
// made.
TEST(als_state_machine, playback_speed_table) {
  struct speed_case {
    float speed;  // < 0: no "playback_speed"
    float low;    // < 0: no bound
    float high;
    bool random;
    float fixed;
  } cases[] = {
      {-1, -1, -1, false, 1.0f},      {1.2f, 0.5f, 1.5f, false, 1.2f}, {1.00005f, 0.5f, 1.5f, true, 0},
      {-1, 0.5f, 1.5f, true, 0},      {1.0f, 1.00005f, 0.99995f, false, 1.0f},
  };
  for (const speed_case& k : cases) {
    rig r;
    test_state* idle = r.base_def.add_state("idle", "ground", INITIAL_STATE);
    param_list list;
    if (k.speed >= 0) list.set_float(h("playback_speed"), k.speed);
    if (k.low >= 0) list.set_float(h("playback_speed_rnd_min"), k.low);
    if (k.high >= 0) list.set_float(h("playback_speed_rnd_max"), k.high);
    list.set_float(h("start_time"), 0.75f);
    idle->parameters = &list;
    r.start();
    EXPECT_EQ(r.base.get_start_time(), 0.75f);
    // Seeding twice with the same number lets the test know the first value in advance and then
    // leaves the generator just before it for the machine.
    srand(1);
    int first = rand();
    srand(1);
    float got = r.base.get_playback_speed();
    if (k.random) {
      // One draw of the run time's generator: min + (max - min) * r / 32767.
      EXPECT_FLOAT_EQ(got, 0.5f + 1.0f * (static_cast<float>(first) * 3.0518509447574615e-5f)) << k.speed;
      EXPECT_GE(got, 0.5f);
      EXPECT_LE(got, 1.5f);
      // The generator is now past its first value. In the other branch the next value must still
      // be that first one, which shows that nothing was drawn.
      EXPECT_NE(rand(), first) << "exactly one draw was taken";
    } else {
      EXPECT_FLOAT_EQ(got, k.fixed) << k.speed;
      EXPECT_EQ(rand(), first) << "no draw for a fixed speed";
    }
    // The list ends with this pass of the loop, before the rig does, so the state must not keep
    // pointing at it.
    idle->parameters = nullptr;
  }
}

// ---- timing and events over a controller with test animations ----

class als_state_machine_timing : public testing::Test {
 protected:
  // The controller is connected to the system before start. Idle is the one state present, and the
  // tests add their events to it afterwards.
  void SetUp() override {
    handle.create(nullptr, nullptr, 0);
    ASSERT_NE(handle.controller, nullptr);
    r.system.controller_handle = &handle;
    r.base_def.add_state("idle", "ground", INITIAL_STATE);
    r.start();
  }
  void TearDown() override { handle.release(); }
  // Starts the animation and then places it at a phase, a fraction of its length. The animation is
  // a local of the calling test, so the layer has to be released before that local goes away.
  void play(const controller_test::fake_anim& a, float phase) {
    handle.start_animation(controller_test::as_nal(a), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
    handle.set_layer_phase(0, phase);
  }
  // Kind 0 makes a plain event, and other kinds make one with a value. The state's list gets a
  // bare pointer while the fixture owns the object, in a separate vector for each type so that it
  // is deleted as the type it was created with.
  void add_event(test_state* s, bool pre, uint32_t name, float time, uint32_t kind = 0, uint32_t value = 0) {
    if (kind == 0) {
      auto* e = new animation_event();
      e->name = name;
      e->time = time;
      plain.emplace_back(e);
      (pre ? s->pre_events : s->events).push_back(e);
    } else {
      auto* e = new animation_event_with_param();
      e->name = name;
      e->time = time;
      e->kind = kind;
      e->value = value;
      valued.emplace_back(e);
      (pre ? s->pre_events : s->events).push_back(e);
    }
  }

  animation_controller_handle handle{nullptr};
  rig r;
  std::vector<std::unique_ptr<animation_event>> plain;
  std::vector<std::unique_ptr<animation_event_with_param>> valued;
};

TEST_F(als_state_machine_timing, queries_without_a_track_give_their_defaults) {
  EXPECT_EQ(r.base.get_anim_speed(), 1.0f);
  EXPECT_EQ(r.base.get_anim_speed_scale(), 1.0f);
  EXPECT_EQ(r.base.get_anim_phase(), 0.0f);
  EXPECT_FALSE(r.base.has_anim_looped());
  // Found and the value begin with contents that differ from the expected ones, so the checks show
  // that they are reset and not just left alone.
  bool found = true;
  event_value v{9, 9};
  EXPECT_EQ(r.base.get_time_to_event(h("FOOT"), &found, true, &v), -1.0f);
  EXPECT_FALSE(found);
  EXPECT_EQ(v.type, 0u);
  r.base.set_anim_speed(2.0f);  // nothing to set
}

// With a length of 2 seconds, phase 0.5 leaves 1 second, or 0.5 once divided by the speed of 2. A
// looping animation gives -1 unless looping is allowed, and a phase of 1 or beyond gives 0 instead
// of a negative time.
TEST_F(als_state_machine_timing, time_remaining_table) {
  struct remaining_case {
    bool loops;
    float phase;
    bool allow_looping;
    bool scaled;
    float expected;
  } cases[] = {
      {true, 0.5f, false, false, -1.0f}, {true, 0.5f, true, false, 1.0f},   {false, 0.5f, false, false, 1.0f},
      {false, 0.5f, false, true, 0.5f}, {false, 1.0f, false, false, 0.0f}, {false, 1.5f, true, true, 0.0f},
  };
  for (const remaining_case& k : cases) {
    controller_test::fake_anim a{2.0f, k.loops};
    play(a, k.phase);
    r.base.set_anim_speed(2.0f);
    r.base.set_anim_speed_scale(2.0f);
    r.base.set_anim_speed_scale(-1.0f);  // clamped to 0 ...
    EXPECT_EQ(r.base.get_anim_speed_scale(), 0.0f);
    r.base.set_anim_speed_scale(1.0f);  // ... and back
    EXPECT_FLOAT_EQ(r.base.get_time_remaining(k.allow_looping, k.scaled), k.expected)
        << k.loops << " " << k.phase << " " << k.allow_looping << " " << k.scaled;
    // Releases the layer while the local animation still exists, and leaves an empty one for the
    // next row.
    handle.release_layer(0);
  }
}

TEST_F(als_state_machine_timing, state_events_ahead_and_behind_table) {
  test_state* idle = r.base_def.find_state("idle");
  add_event(idle, false, h("FOOT"), 0.2f, animation_event_with_param::kind_int, 11);
  add_event(idle, false, h("FOOT"), 1.5f, animation_event_with_param::kind_hash, 22);
  add_event(idle, false, h("HAND"), 0.7f);
  add_event(idle, true, h("HIT_PAUSE"), 0.9f, animation_event_with_param::kind_float, 0x3F800000u);
  // Idle is entered again after its events are added, because entering is what points the machine
  // at the state's two event lists.
  r.base.enter_state(&r.system, idle, false);
  struct event_case {
    bool loops;
    float phase;  // of a 2-second animation
    const char* name;
    bool ahead;
    float expected;
    uint32_t type;
    uint32_t value;
  } cases[] = {
      {false, 0.5f, "FOOT", true, 0.5f, 1, 22},      // t 1.0: the 1.5 event
      {false, 0.5f, "FOOT", false, 0.8f, 4, 11},     // the 0.2 event lies behind
      {false, 0.9f, "FOOT", true, -1.0f, 4, 11},     // t 1.8: none ahead without looping
      {true, 0.9f, "FOOT", true, 0.4f, 4, 11},       // through the end of the loop
      {true, 0.05f, "FOOT", false, 0.6f, 1, 22},     // t 0.1: behind through the start
      {false, 0.1f, "HIT_PAUSE", true, 0.7f, 2, 0x3F800000u},  // from the second list
      {false, 0.1f, "HAND", true, 0.5f, 0, 0},
  };
  // Times are phase * 2. Phase 0.9 is 1.8, so the loop reaches the event at 0.2 after 0.2 + 0.2 =
  // 0.4. Phase 0.05 is 0.1, so going back through the start to the event at 1.5 takes 0.1 + 0.5 =
  // 0.6.
  for (const event_case& k : cases) {
    controller_test::fake_anim a{2.0f, k.loops};
    play(a, k.phase);
    bool found = false;
    event_value v{};
    float d = k.ahead ? r.base.get_time_to_event(h(k.name), &found, false, &v)
                      : r.base.get_time_since_event(h(k.name), &found, false, &v);
    EXPECT_NEAR(d, k.expected, 1e-5f) << k.name << " " << k.phase << " " << k.ahead;
    // Found means that the name has an event, not that one lies in the asked direction: at 1.8
    // without looping the distance is -1, yet found is true.
    EXPECT_TRUE(found) << k.name;
    EXPECT_EQ(v.type, k.type) << k.name << " " << k.phase;
    if (k.type) {
      EXPECT_EQ(v.value, k.value) << k.name << " " << k.phase;
    }
    handle.release_layer(0);
  }
  mString text;
  r.base.describe_event_times(&text, h("FOOT"), false);
  EXPECT_EQ(text.compare("0.20, 1.50"), 0);
  // The flag switches from seconds to frames, here at 30 per second: 0.2 * 30 = 6 and 1.5 * 30 =
  // 45.
  r.base.describe_event_times(&text, h("FOOT"), true);
  EXPECT_EQ(text.compare("6, 45"), 0);
}

TEST_F(als_state_machine_timing, channel_events_of_the_newest_animation_keep_at_most_one_hundred_records) {
  controller_test::fake_anim a{1.0f, false, 100};
  a.names.push_back({h("STEP"), nullptr});
  // 100 records at frame 90, then one at frame 50 that the working list has
  // no room for.
  for (int i = 0; i < 100; ++i) a.records.push_back({h("STEP"), 90, 0, 0, 0});
  a.records.push_back({h("STEP"), 50, 0, 4, 7});
  play(a, 0.1f);
  bool found = false;
  event_value v{};
  // The position is 0.1 seconds and the frame rate 100. The record at frame 50 would be 0.4 away,
  // but it is the 101st and is left out, so the answer is frame 90 at 0.9 - 0.1 = 0.8, with type
  // 0.
  EXPECT_NEAR(r.base.get_time_to_event(h("STEP"), &found, false, &v), 0.8f, 1e-5f);
  EXPECT_TRUE(found);
  EXPECT_EQ(v.type, 0u);
  EXPECT_EQ(r.base.get_time_to_event(h("NONE"), &found, false, &v), -1.0f);
  EXPECT_FALSE(found);
  // A valued record and the scaled distance.
  controller_test::fake_anim b{1.0f, true, 10};
  b.names.push_back({h("STEP"), nullptr});
  b.records.push_back({h("STEP"), 2, 0, 4, 7});
  handle.release_layer(0);
  play(b, 0.5f);
  r.base.set_anim_speed(2.0f);
  // Frame 2 at 10 frames a second is 0.2 seconds. From 0.5 the loop gets there after 0.5 + 0.2 =
  // 0.7, and the speed of 2 halves that to 0.35. The time since it, asked without scaling, is 0.5
  // - 0.2 = 0.3.
  EXPECT_NEAR(r.base.get_time_to_event(h("STEP"), &found, true, &v), 0.35f, 1e-5f);
  EXPECT_EQ(v.type, 4u);
  EXPECT_EQ(v.value, 7u);
  EXPECT_NEAR(r.base.get_time_since_event(h("STEP"), &found, false, &v), 0.3f, 1e-5f);
  mString text;
  r.base.describe_event_times(&text, h("STEP"), true);
  EXPECT_EQ(text.compare("2"), 0);
  handle.release_layer(0);
}

// The batched queries answer every name as the single queries do, to the
// bit, from either source of marks, ahead and behind, with and without a
// loop; names with no mark are not found.
TEST_F(als_state_machine_timing, batched_event_times_match_the_single_queries) {
  // STEP stands in the list twice to check that a repeated name is answered in both places, and
  // NONE at index 1 has no mark in any of the setups.
  const uint32_t names[] = {h("STEP"), h("NONE"), h("HAND"), h("STEP"), h("HIT_PAUSE")};
  constexpr uint32_t n = 5;
  const auto compare = [&](const char* where) {
    float ahead[n], behind[n];
    bool ahead_found[n], behind_found[n];
    // The flags begin as true, so a name that the batched query skips shows up as a wrong answer.
    std::fill(ahead_found, ahead_found + n, true);
    std::fill(behind_found, behind_found + n, true);
    r.base.get_times_to_events(names, n, ahead, ahead_found);
    r.base.get_times_since_events(names, n, behind, behind_found);
    for (uint32_t i = 0; i < n; ++i) {
      bool found = true;
      // Compares without a tolerance on purpose, since the two queries have to agree to the bit.
      EXPECT_EQ(ahead[i], r.base.get_time_to_event(names[i], &found, false, nullptr)) << where << " " << i;
      EXPECT_EQ(ahead_found[i], found) << where << " " << i;
      found = true;
      EXPECT_EQ(behind[i], r.base.get_time_since_event(names[i], &found, false, nullptr)) << where << " " << i;
      EXPECT_EQ(behind_found[i], found) << where << " " << i;
    }
    EXPECT_FALSE(ahead_found[1]) << where;
  };
  // Without an animation nothing is found.
  compare("no track");
  // The animation's records.
  for (bool loops : {false, true}) {
    controller_test::fake_anim a{1.5f, loops, 30};
    a.names.push_back({h("STEP"), nullptr});
    a.names.push_back({h("HAND"), nullptr});
    a.records.push_back({h("STEP"), 4, 0, 0, 0});
    a.records.push_back({h("HAND"), 20, 0, 0, 0});
    a.records.push_back({h("STEP"), 25, 0, 0, 0});
    // On 1.5 seconds these phases are 0.075, 0.75 and 1.425: before the first mark at 4 / 30,
    // between the marks, and after the last at 25 / 30. That makes the loop matter in both
    // directions.
    for (float phase : {0.05f, 0.5f, 0.95f}) {
      play(a, phase);
      compare(loops ? "channel, looping" : "channel");
      handle.release_layer(0);
    }
  }
  // The state's own marks, the pause in its second list.
  test_state* idle = r.base_def.find_state("idle");
  add_event(idle, false, h("STEP"), 0.2f);
  add_event(idle, false, h("HAND"), 1.1f);
  add_event(idle, true, h("HIT_PAUSE"), 0.9f);
  r.base.enter_state(&r.system, idle, false);
  // This animation has no records, so the marks can only come from the state entered above.
  controller_test::fake_anim b{2.0f, true};
  play(b, 0.3f);
  compare("state marks");
  handle.release_layer(0);
}

TEST_F(als_state_machine_timing, a_wrap_of_the_newest_track_counts_as_a_loop) {
  controller_test::fake_anim a{1.0f, true};
  play(a, 0.9f);
  // Moving from 0.9 to 1.1 passes the end, which counts as a loop for this step only. The next
  // move, to 1.2, stays within the same round, and the time read then is the part after the wrap,
  // 0.2 of the 1-second animation.
  handle.set_layer_phase(0, 1.1f);
  EXPECT_TRUE(r.base.has_anim_looped());
  handle.set_layer_phase(0, 1.2f);
  EXPECT_FALSE(r.base.has_anim_looped());
  EXPECT_NEAR(r.base.get_anim_time(), 0.2f, 1e-5f);
  handle.release_layer(0);
}

}  // namespace
