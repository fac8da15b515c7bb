// The rules' value sources: the two variable blocks, the computed-variable
// cache, the kinds of ids, vector selectors and the defaults of every
// missing piece.
#include "anim/als/rules/als_rule_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/als/als_variable_names.h"
#include "anim/als/rules/als_rule_classes.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/strings/string_hash.h"

namespace {

using namespace als;

// Whether any computed number is held in the logic system's cache.
bool any_number_computed(animation_logic_system& system) {
  const als_variable_cache* cache = system.get_cache();
  for (uint8_t set : cache->float_set)
    if (set != 0) return true;
  return false;
}

class RuleSources : public ::testing::Test {
 protected:
  void SetUp() override {
    als_variable_cache_clear(system.get_cache());
  }
  // What the machine's end-of-frame swap does to the blocks.
  void swap_blocks() {
    variable_block* old = machine.variables;
    machine.variables = machine.other_variables;
    machine.other_variables = old;
    std::memset(machine.variables, 0, sizeof *machine.variables);
  }
  animation_logic_system system;
  base_state_machine machine;
};

TEST_F(RuleSources, StoredValuesComeFromTheCurrentBlockThenTheOther) {
  machine.set_float_variable(10, 4.0f);
  machine.set_vector_variable(143, vector3d(1, 2, 3));
  machine.set_hash_variable(158, 77u);
  EXPECT_EQ(als_variable_float(&machine, 10), 4.0f);
  EXPECT_EQ(als_variable_vector(&machine, 143).y, 2.0f);
  EXPECT_EQ(als_variable_hash(&machine, 158), 77u);

  swap_blocks();  // the next frame: last frame's values, from the other block
  EXPECT_EQ(als_variable_float(&machine, 10), 4.0f);
  EXPECT_EQ(als_variable_vector_component(&machine, 143, 2), 3.0f);
  EXPECT_EQ(als_variable_hash(&machine, 158), 77u);

  swap_blocks();  // not written again: gone
  EXPECT_EQ(als_variable_float(&machine, 10), 0.0f);
  EXPECT_EQ(als_variable_vector_component(&machine, 143, 2), 0.0f);
  EXPECT_EQ(als_variable_hash(&machine, 158), 0u);
}

TEST_F(RuleSources, AMachineNotAcceptingRequestsReadsLastFramesValues) {
  machine.set_float_variable(10, 4.0f);
  swap_blocks();
  machine.active = 1;
  machine.accepts_requests_flag = 0;
  ASSERT_FALSE(machine.accepts_requests());
  machine.set_float_variable(10, 9.0f);
  machine.set_float_variable(11, 9.0f);
  EXPECT_EQ(als_variable_float(&machine, 10), 4.0f);  // last frame's
  EXPECT_EQ(als_variable_float(&machine, 11), 0.0f);  // not written last frame
  machine.accepts_requests_flag = 1;
  EXPECT_EQ(als_variable_float(&machine, 10), 9.0f);
}

TEST_F(RuleSources, IdsOfTheWrongKindReadZero) {
  machine.set_float_variable(140, 1.0f);
  machine.set_vector_variable(141, vector3d(3, 0, 4));
  machine.set_hash_variable(156, 5u);
  rule_context c{&system, &machine, 0};
  EXPECT_EQ(als_rule_variable_value(c.machine, c.system, 140), 1.0f);
  for (uint32_t id : {141u, 156u, 160u, 255u, 261u, 274u, 275u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(als_rule_variable_value(c.machine, c.system, id), 0.0f);
  }
  for (uint32_t id : {0u, 140u, 156u, 161u, 254u, 261u, 275u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(als_variable_vector_component_any(c.machine, c.system, id, 6), 0.0f);
  }
  EXPECT_EQ(als_variable_vector_component_any(c.machine, c.system, 141, 6), 5.0f);
  for (uint32_t id : {0u, 141u, 155u, 161u, 255u, 275u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(als_variable_hash_any(c.machine, c.system, id), 0u);
  }
  EXPECT_EQ(als_variable_hash_any(c.machine, c.system, 156), 5u);
  // None of the wrong-kind reads asked for a computed number.
  EXPECT_FALSE(any_number_computed(system));
}

// The computed distance from the (absent, so origin) owner to the stored
// destination: worked out at the first read of a frame, kept until the
// cache is cleared.
TEST_F(RuleSources, AComputedNumberIsComputedOnceAFrame) {
  const uint32_t distance = als_var::COMPUTED_DISTANCE;
  machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(3, 0, 4));
  EXPECT_EQ(als_rule_variable_value(&machine, &system, distance), 5.0f);
  machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(0, 0, 2));
  EXPECT_EQ(als_rule_variable_value(&machine, &system, distance), 5.0f);
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(als_rule_variable_value(&machine, &system, distance), 2.0f);
  // Without a logic system there is no cache and nothing is computed.
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(als_rule_variable_value(&machine, nullptr, distance), 0.0f);
  EXPECT_FALSE(any_number_computed(system));
}

TEST_F(RuleSources, VectorSelectors) {
  machine.set_vector_variable(141, vector3d(3, 0, 4));
  struct row {
    uint32_t selector;
    float value;
  };
  for (const row& r : {row{0, 3}, row{1, 0}, row{2, 4}, row{3, 0.6f}, row{4, 0}, row{5, 0.8f}, row{6, 5},
                       row{7, 25}, row{8, 5}, row{9, 25}, row{10, 0}, row{11, 0}, row{0xFFFFFFFF, 0}}) {
    SCOPED_TRACE(r.selector);
    EXPECT_FLOAT_EQ(als_variable_vector_component(&machine, 141, r.selector), r.value);
  }
  // An unset vector, and the zero vector, give 0 for the unit vector's parts.
  for (uint32_t selector = 0; selector <= 11; ++selector) {
    EXPECT_EQ(als_variable_vector_component(&machine, 142, selector), 0.0f) << selector;
    EXPECT_EQ(vector_component(vector3d(0, 0, 0), selector), 0.0f) << selector;
  }
  EXPECT_EQ(vector_component(vector3d(3, -4, 0), 10), 4.0f);
  EXPECT_EQ(vector_component(vector3d(3, -4, 0), 9), 9.0f);
}

TEST_F(RuleSources, MissingPiecesGiveTheTypedDefaults) {
  const uint32_t name = compute_string_hash("speed");
  // No machine, no state, no logic system, no owner, nothing installed.
  EXPECT_EQ(als_variable_float(nullptr, 3), 0.0f);
  EXPECT_EQ(als_variable_vector_component(nullptr, 141, 6), 0.0f);
  EXPECT_EQ(als_variable_hash(nullptr, 156), 0u);
  EXPECT_EQ(als_state_param_number(nullptr, name), 0.0f);
  EXPECT_EQ(als_state_param_number(&machine, name), 0.0f);  // no current state
  EXPECT_EQ(als_state_param_vector_component(&machine, name, 6), 0.0f);
  EXPECT_EQ(als_state_param_hash(&machine, name), 0u);
  EXPECT_EQ(ai_param_list(nullptr), nullptr);
  EXPECT_EQ(ai_param_list(&system), nullptr);  // no owner
  EXPECT_EQ(target_ai_param_list(&system), nullptr);
  EXPECT_EQ(inode_param_list(&system, 36), nullptr);
  EXPECT_EQ(param_list_number(nullptr, name), 0.0f);
  EXPECT_EQ(param_list_vector_component(nullptr, name, 6), 0.0f);
  EXPECT_EQ(param_list_hash(nullptr, name), 0u);
  EXPECT_EQ(ifc_param_number(&system, 1, name), 0.0f);
  EXPECT_EQ(ifc_param_vector_component(&system, 1, name, 6), 0.0f);
  EXPECT_EQ(ifc_param_hash(&system, 1, name), 0u);
  EXPECT_EQ(upgrade_value(name), 0.0f);

  // With an owner but nothing installed above animation: still the defaults.
  uint32_t owner_storage = 0;
  system.owner = reinterpret_cast<actor*>(&owner_storage);
  EXPECT_EQ(ai_param_list(&system), nullptr);
  EXPECT_EQ(target_ai_param_list(&system), nullptr);
  EXPECT_EQ(inode_param_list(&system, 36), nullptr);
  EXPECT_EQ(ifc_param_number(&system, 1, name), 0.0f);
  EXPECT_EQ(ifc_param_hash(&system, 1, name), 0u);
  system.owner = nullptr;
}

TEST(RuleTexts, ComponentOperatorNameAndSourceTexts) {
  EXPECT_STREQ(vector_component_text(3).c_str(), "->norm_x");
  EXPECT_STREQ(vector_component_text(0).c_str(), "->x");
  EXPECT_STREQ(vector_component_text(10).c_str(), "->y_length");
  EXPECT_STREQ(vector_component_text(11).c_str(), "");

  alignas(4) uint8_t bytes[24] = {};
  auto* ne = ::new (bytes) hash_param_not_equal_rule(mash_in_place);
  EXPECT_STREQ(ne->operator_text().c_str(), "neq");
  auto* ge = ::new (bytes) number_compare_greater_than_or_equal_to_rule(mash_in_place);
  EXPECT_STREQ(ge->operator_text().c_str(), ">=");
  auto* st = ::new (bytes) als_state_hash_not_equal_rule(mash_in_place);
  st->operand = 0xABCDEF01u;
  EXPECT_STREQ(st->operator_text().c_str(), "!=");
  EXPECT_STREQ(st->name_text().c_str(), "0xabcdef01");
  EXPECT_STREQ(st->source_text().c_str(), "als_state::");
  auto* up = ::new (bytes) upgrade_bounded_number_rule(mash_in_place);
  EXPECT_STREQ(up->source_text().c_str(), "upgrade::");
  auto* ifc = ::new (bytes) ifc_vector_component_bounded_number_rule(mash_in_place);
  ifc->component = 7;
  EXPECT_STREQ(ifc->component_text().c_str(), "->length_sq");
}

}  // namespace
