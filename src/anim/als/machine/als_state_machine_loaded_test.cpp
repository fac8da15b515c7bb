// The machines over definitions written by the .ALS writer and loaded in
// place: scripted states and categories, their transition groups and rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "fixtures/anim_data/als_writer.h"

namespace {

using namespace als;

// Hashes at run time with compute_string_hash, the form in which the tests compare names with
// those in the loaded definition.
uint32_t h(const char* s) { return compute_string_hash(s); }

// Rule kinds of the stored lists: 0 equal, 4 greater than, of a stored float.
als_rule_desc equals(uint32_t variable, float value) { return als_rule_desc(0, {variable, value}); }
als_rule_desc above(uint32_t variable, float value) { return als_rule_desc(4, {variable, value}); }

// Builds one rule group with a single transition. As the scenario uses them, kind 0 aims at a
// state, 1 at a category and 4 leaves the layer; the last passes a null target, which leaves the
// target list empty.
als_entry_desc set_of(als_rules_desc rules, uint16_t kind, const char* target, int32_t order = 0) {
  als_entry_desc e;
  e.rules = std::move(rules);
  e.priority = order;
  als_transition_desc t;
  t.kind = kind;
  if (target) t.targets.push_back({h(target), 1.0f});
  e.transitions.push_back(t);
  return e;
}

// A category's way in: a group without rules that leads straight to one state, so a machine sent
// to the category reaches that state without any variable being set.
als_entry_desc entry_block(const char* target) {
  als_entry_desc e = set_of({}, 0, target);
  e.word = 0;  // from anywhere
  return e;
}

als_state_desc state_of(const char* name, const char* category, uint32_t flags = 0) {
  als_state_desc s;
  s.name = name;
  s.category = category;
  s.flags = flags;
  s.anim_name = std::string(name) + "_A";
  return s;
}

// Base: Idle (start, Ground) goes to the category Move while float 5 is
// above 0.5; Move enters Walk; Walk returns to Idle when float 5 is 0; Jump
// (Air) is reached by force. Layer 2: Gesture enters Wave, which leaves the
// layer while float 7 is above 0.
als_definition_desc scenario() {
  als_definition_desc d;
  als_machine_desc& base = d.base;
  als_state_desc idle = state_of("Idle", "Ground", INITIAL_STATE);
  // An unwritten float reads 0, so this rule fails until a frame writes variable 5; the value 1
  // used by the frames passes it.
  idle.entries.longs.push_back(set_of({above(5, 0.5f)}, 1, "Move"));
  als_state_desc walk = state_of("Walk", "Move");
  // An expired variable satisfies this exact comparison: once the written 1 is gone from both
  // blocks the read gives 0, and Walk goes back to Idle without a further write.
  walk.entries.longs.push_back(set_of({equals(5, 0.0f)}, 0, "Idle"));
  walk.params.present = true;
  // Walk carries a speed and Idle has no parameters, which lets the second test see both the
  // fallback and the stored value.
  walk.params.values.push_back(als_param_desc::of_float("playback_speed", 1.2f));
  base.states = {idle, walk, state_of("Jump", "Air")};
  als_category_desc ground{"Ground"}, move{"Move"}, air{"Air"};
  move.entry_blocks.push_back(entry_block("Walk"));
  base.categories = {ground, move, air};

  als_machine_desc layer;
  layer.layer_id = 2;
  als_state_desc wave = state_of("Wave", "Gesture");
  wave.base_layer = false;
  wave.entries.longs.push_back(set_of({above(7, 0.0f)}, 4, nullptr));
  layer.states = {wave};
  als_category_desc gesture{"Gesture"};
  gesture.entry_blocks.push_back(entry_block("Wave"));
  layer.categories = {gesture};
  d.layers.push_back(layer);
  return d;
}

class AlsLoadedMachines : public ::testing::Test {
 protected:
  void SetUp() override { als_bind_definition_classes(); }
};

TEST_F(AlsLoadedMachines, FramesOfRequestsAndVariablesGiveStatesAndFlags) {
  // Declared before the system and the machines, so it is destroyed after them; they hold pointers
  // into its definition.
  als_loaded_definition als(als_write_definition(scenario()));
  ASSERT_NE(als.definition, nullptr);
  ASSERT_NE(als.definition->base, nullptr);
  ASSERT_EQ(als.definition->layers.count, 1u);
  animation_logic_system system;
  system.definition = als.definition;
  base_state_machine base(&system);
  layer_state_machine layer(&system);
  system.base = &base;
  system.add_layer(&layer);
  // The base begins in its start state at once, while the layer gets its definition but stays
  // inactive until something enters it.
  base.init_started(&system, als.definition->base);
  layer.init_idle(&system, als.definition->layers.data[0]);
  EXPECT_EQ(layer.get_layer_id(), 2u);

  // The rows run in order on the same two machines, and a row starts from what the one before it
  // left. Float 5 is written in the second row, still read in the third and gone in the fourth, so
  // moving or removing a row changes the results of later ones.
  struct frame_step {
    const char* what;
    int base_float_5;  // -1: not written
    int layer_float_7;
    const char* layer_request;
    const char* base_forced;
    const char* base_state;
    const char* layer_state;  // null: inactive
    bool base_changed;
    bool layer_by_request;
  } frames[] = {
      {"start", -1, -1, nullptr, nullptr, "Idle", nullptr, false, false},
      {"float 5 set: through Move to Walk", 1, -1, nullptr, nullptr, "Walk", nullptr, true, false},
      {"still read from the other block", -1, -1, nullptr, nullptr, "Walk", nullptr, false, false},
      {"float 5 now reads 0: back to Idle", -1, -1, nullptr, nullptr, "Idle", nullptr, true, false},
      {"a category request starts the layer", -1, -1, "Gesture", nullptr, "Idle", "Wave", false, true},
      {"float 7 set: the layer leaves", -1, 1, nullptr, nullptr, "Idle", nullptr, false, false},
      {"a forced entry", -1, -1, nullptr, "Jump", "Jump", nullptr, true, false},
  };
  for (const frame_step& f : frames) {
    // Writes and requests have to come before update_machines, which evaluates them and then
    // latches; made after it they would count for the next row.
    if (f.base_float_5 >= 0) base.set_float_variable(5, static_cast<float>(f.base_float_5));
    if (f.layer_float_7 >= 0) layer.set_float_variable(7, static_cast<float>(f.layer_float_7));
    if (f.layer_request) layer.request(h(f.layer_request), &system, false);
    if (f.base_forced) base.force_request(h(f.base_forced), 0);
    system.update_machines();
    string_hash name;
    EXPECT_EQ(base.get_state_name(&name)->value, h(f.base_state)) << f.what;
    EXPECT_EQ(layer.is_active(), f.layer_state != nullptr) << f.what;
    EXPECT_EQ(layer.get_state_name(&name)->value, f.layer_state ? h(f.layer_state) : 0u) << f.what;
    EXPECT_EQ(base.is_state_changed(), f.base_changed) << f.what;
    EXPECT_EQ(layer.was_entered_by_request(), f.layer_by_request) << f.what;
  }
}

TEST_F(AlsLoadedMachines, LoadedParametersGiveThePlaybackSpeed) {
  als_loaded_definition als(als_write_definition(scenario()));
  ASSERT_NE(als.definition, nullptr);
  animation_logic_system system;
  base_state_machine base(&system);
  system.base = &base;
  base.init_started(&system, als.definition->base);
  EXPECT_EQ(base.get_playback_speed(), 1.0f) << "Idle has no parameters";
  // Forcing goes past the rules: float 5 is not set, so Idle's own transition would not lead to
  // Walk. Walk's rule for going back already holds, but it is not applied in the update that
  // enters the state.
  base.force_request(h("Walk"), 0);
  system.update_machines();
  ASSERT_EQ(base.get_current_state()->name, h("Walk"));
  // 1.2 is further than 0.0001 from 1, so it is returned as stored and the random bounds are not
  // looked up.
  EXPECT_FLOAT_EQ(base.get_playback_speed(), 1.2f);
  EXPECT_TRUE(base.has_param(h("playback_speed")));
  EXPECT_EQ(base.get_current_category(), als.definition->base->find_category(h("Move")));
}

}  // namespace
