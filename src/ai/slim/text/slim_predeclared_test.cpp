#include "ai/slim/text/slim_predeclared.h"

#include <gtest/gtest.h>

namespace {

int command_a, sense_b;

const slim_function_row functions[] = {
    {"slim::slim_commands::print", 0, &command_a},
    {"slim::slim_senses::always", 1, &sense_b},
};
const slim_constant_row constants[] = {
    {"ai_target::TARGET_LOS", 0x40},
    {"ai_target::TARGET_AUTO_PICKUP_MANIP_OBJ", static_cast<int32_t>(0x80000000u)},
    {"::NULL", 0},
    {"::EXIT_WITH_SUCCESS", 1},
    {"::EXIT_WITH_SUCCESS", 99},  // a repeat keeps the first
    {"slim::slim_probe_sense::FROM_ROOT", 2},
};

slim_symbol* declaration_handler(slim_parser&) { return nullptr; }

TEST(SlimPredeclared, FunctionsAndConstants) {
  symbol_table t;
  register_predeclared(t, {functions, 2}, {constants, 6});
  // Functions come first in the definition order.
  ASSERT_EQ(t.symbols().size(), 7u);
  EXPECT_EQ(t.symbols()[0]->kind, SYM_FUNCTION);
  EXPECT_EQ(t.symbols()[1]->kind, SYM_FUNCTION);
  EXPECT_EQ(t.lookup_kind(SYM_FUNCTION, "slim::slim_commands::print")->address, &command_a);
  EXPECT_EQ(t.lookup_kind(SYM_FUNCTION, "slim::slim_senses::always")->address, &sense_b);

  struct row {
    const char* name;
    bool found;
    int32_t value;
  };
  t.enter_scope("guard");
  const row rows[] = {
      {"ai_target::TARGET_LOS", true, 0x40},
      {"ai_target::TARGET_AUTO_PICKUP_MANIP_OBJ", true, INT32_MIN},
      {"NULL", true, 0},
      {"EXIT_WITH_SUCCESS", true, 1},
      {"FROM_ROOT", false, 0},  // from a machine it needs its qualifier
      {"slim::slim_probe_sense::FROM_ROOT", true, 2},
  };
  for (const row& r : rows) {
    const slim_symbol* s = t.lookup_kind(SYM_ENUM_VALUE, r.name);
    ASSERT_EQ(s != nullptr, r.found) << r.name;
    if (s) {
      EXPECT_EQ(s->value, r.value) << r.name;
    }
  }
  EXPECT_EQ(t.lookup_kind(SYM_ENUM_VALUE, "EXIT_WITH_SUCCESS")->scope, &t.root());
}

// The table of a main package load holds the system's own vocabulary once
// the AI has installed it.
TEST(SlimPredeclared, TheLoadsTableHoldsTheSystemsVocabulary) {
  install_slim_predeclared_vocabulary();
  symbol_table& t = symbol_table::create();
  const slim_table<slim_constant_row> constants = slim_constant_table();
  const slim_table<slim_function_row> functions = slim_function_table();
  ASSERT_GT(constants.count, 0u);
  ASSERT_GT(functions.count, 0u);
  EXPECT_NE(t.lookup_kind(SYM_FUNCTION, functions.rows[0].name), nullptr) << functions.rows[0].name;
  for (size_t i = 0; i < constants.count; ++i) {
    const slim_symbol* s = t.lookup_kind(SYM_ENUM_VALUE, constants.rows[i].name);
    ASSERT_NE(s, nullptr) << constants.rows[i].name;
  }
  EXPECT_EQ(t.lookup_kind(SYM_ENUM_VALUE, "EXIT_WITH_SUCCESS")->value, 1);
  symbol_table::destroy();
  symbol_table::set_predeclared(nullptr);
}

TEST(SlimPredeclared, TypesCollectTheirKinds) {
  symbol_table t;
  slim_symbol* a = register_type(t, "float_option_var_t", SLIM_FLOAT, declaration_handler);
  slim_symbol* b = register_type(t, "float_option_var_t", SLIM_STRING, nullptr);
  slim_symbol* c = register_type(t, "slim::string_hash", SLIM_STRING, declaration_handler);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->handler, &declaration_handler);
  EXPECT_EQ(a->scope, &t.root());
  ASSERT_EQ(a->values.size(), 2u);
  EXPECT_STREQ(a->values[0].text.c_str(), "FLOAT");
  EXPECT_EQ(a->values[0].data, static_cast<uint32_t>(SLIM_FLOAT));
  EXPECT_EQ(a->values[0].kind, SLIM_ENUM);
  EXPECT_STREQ(a->values[1].text.c_str(), "STRING");
  EXPECT_EQ(c->scope, t.root().child("slim"));
  EXPECT_EQ(register_type(t, nullptr, SLIM_INT, nullptr), nullptr);
}

}  // namespace
