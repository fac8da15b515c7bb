#include "ai/slim/text/parse/slim_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser_test_support.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/slim_signature_table.h"
#include "ai/slim/text/parse/slim_text_services.h"
#include "core/base/service_table.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "common/game_clock.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

// The runtime-numbered target types, as the game's first force-included
// text declares them at the root.
constexpr const char* target_types = R"(
enum eAITargetType { AI_TARGET_SELF = -2, AI_TARGET_HERO, AI_TARGET_ATTACK, AI_TARGET_CAPTURE,
  AI_TARGET_VEHICLE, AI_TARGET_SCRATCH, AI_TARGET_NAVIGATION, AI_TARGET_SLAVE, AI_TARGET_COUNT = 24 };
)";

// A table with the system's predeclared vocabulary, and the findings of
// every file parsed into it.
struct slim_fixture {
  symbol_table table;
  slim_diagnostics diagnostics;

  slim_fixture() { register_predeclared(table, slim_function_table(), slim_constant_table()); }

  // The target types declared and the classes registered, as for every
  // file after the first of a load; no findings kept.
  void ready() {
    parse("targets", target_types);
    parse("warm", "slim_state warm( \"w\" );");
    diagnostics.clear();
  }

  bool parse(const char* name, const char* text) {
    slim_parser p(table, text, -1, name, &diagnostics);
    return p.file_was_new();
  }
  slim_symbol* find(int32_t kind, const char* name) { return table.lookup_kind(kind, name); }
  std::string dump(const char* file) { return dump_symbol_table(table, file); }
  std::string codes() const {
    std::string out;
    for (const slim_diagnostic& d : diagnostics.list()) {
      char code[16];
      std::snprintf(code, sizeof code, "%sSLIM%03d", out.empty() ? "" : " ", static_cast<int>(d.code));
      out += code;
    }
    return out;
  }
};

std::string signature_of(const slim_symbol* s) {
  return s && s->signature ? std::string(s->signature->name.c_str()) : std::string("<none>");
}

// Hand-written texts and the canonical dump of what each defines.
TEST(SlimParser, GoldenTextsGiveTheirTables) {
  struct golden {
    const char* name;
    const char* text;
    const char* dump;
  };
  const golden goldens[] = {
#include "ai/slim/text/parse/testdata/slim_parser_goldens.inc"
  };
  for (const golden& g : goldens) {
    slim_fixture f;
    f.ready();
    f.parse(g.name, g.text);
    EXPECT_EQ(f.dump(g.name), g.dump) << g.name;
    EXPECT_EQ(f.table.scope_depth(), 1u) << g.name;
  }
}

TEST(SlimParser, GuardMachineHasItsOneStateInItsScope) {
  slim_fixture f;
  f.parse("guard", R"(
#pragma once
SLIM_MACHINE( guard )
  slim_state idle( "idle_anim" );
END_SLIM_MACHINE( guard )
)");
  slim_symbol* guard = f.find(SYM_MACHINE, "guard");
  ASSERT_NE(guard, nullptr);
  ASSERT_EQ(guard->members.size(), 1u);
  slim_symbol* idle = guard->members[0];
  EXPECT_EQ(idle->kind, SYM_STATE);
  EXPECT_TRUE(idle->name == "idle");
  EXPECT_EQ(idle->scope->name, "guard");
  EXPECT_EQ(signature_of(idle), "slim_state");
  // One given argument, then the three defaults: a name nothing declared
  // stays empty, the two "false" are BOOL.
  ASSERT_EQ(idle->values.size(), 4u);
  EXPECT_EQ(idle->values[0].kind, SLIM_STRING);
  EXPECT_TRUE(idle->values[0].text == "idle_anim");
  EXPECT_EQ(idle->values[1].kind, SLIM_NO_VALUE);
  EXPECT_EQ(idle->values[2].kind, SLIM_BOOL);
  EXPECT_EQ(idle->values[3].kind, SLIM_BOOL);
  EXPECT_EQ(f.table.scope_depth(), 1u);
}

// Every instance that takes a class default gets its text, one copy of it
// in the table for all of them, and the class keeps its default as read.
TEST(SlimParser, InstancesTakingADefaultShareItsText) {
  slim_fixture f;
  f.ready();
  slim_symbol* keyword = f.find(SYM_KEYWORD, "slim_clear_target_command");
  ASSERT_NE(keyword, nullptr);
  ASSERT_EQ(keyword->values.size(), 4u);
  const std::string text(keyword->values[3].text.c_str());
  const uint32_t data = keyword->values[3].data;
  ASSERT_FALSE(text.empty());
  f.parse("user", "slim_clear_target_command a( AI_TARGET_ATTACK ); slim_clear_target_command b( AI_TARGET_HERO );");
  slim_symbol* a = f.find(SYM_COMMAND, "a");
  slim_symbol* b = f.find(SYM_COMMAND, "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->values.size(), 4u);
  ASSERT_EQ(b->values.size(), 4u);
  for (const slim_symbol* s : {keyword, a, b}) {
    EXPECT_EQ(std::string(s->values[3].text.c_str()), text);
    EXPECT_EQ(s->values[3].data, data);
    EXPECT_EQ(s->values[3].kind, SLIM_ENUM);
  }
  EXPECT_EQ(a->values[3].text.c_str(), b->values[3].text.c_str());
  EXPECT_EQ(a->values[3].text.c_str(), keyword->values[3].text.c_str());
}

// float_option_var has four forms; the first whose kinds fit is taken.
TEST(SlimParser, OverloadsArePickedByArgumentKind) {
  slim_fixture f;
  f.parse("targets", target_types);
  const struct {
    const char* text;
    const char* overload;
  } cases[] = {
      {"float_option_var( 2.0f )", "float_option_var"},
      {"float_option_var( \"speed\" )", "float_option_var_2"},
      {"float_option_var( 2 )", "float_option_var_3"},
      {"float_option_var( AI_TARGET_SELF )", "float_option_var_4"},
      {"float_option_var( )", "float_option_var"},
      {"string_hash( 7 )", "string_hash_2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "pick" + std::to_string(n++);
    const std::string text = "slim_container_command " + name + "( " + c.text + " );";
    f.parse(c.text, text.c_str());
    slim_symbol* pick = f.find(SYM_COMMAND, name.c_str());
    ASSERT_NE(pick, nullptr);
    ASSERT_FALSE(pick->values.empty());
    EXPECT_EQ(pick->values[0].kind, SLIM_SYMBOL) << c.text;
    EXPECT_EQ(signature_of(pick->values[0].symbol), c.overload) << c.text;
  }
  // Nothing fits a vector form given a number: the instance is skipped.
  f.parse("no form", "slim_container_command pick( vector3d_option_var( 3 ) );");
  slim_symbol* pick = f.find(SYM_COMMAND, "pick");
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->values[0].kind, SLIM_NO_VALUE);  // the default of the first parameter: none
  EXPECT_TRUE(f.diagnostics.has(SLIM010_NO_OVERLOAD_FITS));
}

// An enumerator after the largest value wraps to the smallest, as the
// processor's add does, instead of overflowing.
TEST(SlimParser, AnEnumeratorAfterTheLargestValueWrapsToTheSmallest) {
  slim_fixture f;
  f.parse("wrap", "enum { TOP = 2147483647, NEXT, AFTER }");
  const struct {
    const char* name;
    int32_t value;
  } values[] = {{"TOP", 2147483647}, {"NEXT", INT32_MIN}, {"AFTER", INT32_MIN + 1}};
  for (const auto& v : values) {
    slim_symbol* s = f.find(SYM_ENUM_VALUE, v.name);
    ASSERT_NE(s, nullptr) << v.name;
    EXPECT_EQ(s->value, v.value) << v.name;
  }
}

TEST(SlimParser, SignaturesRegisterAtTheFirstUnknownWordAndSeeEarlierNames) {
  slim_fixture f;
  f.parse("enums", R"(
namespace slim { enum eWeapon { _AI_WEAPON_DRAWN = 3 } }
enum { A, B = 5, C, D = (B << 1), E = F }
)");
  // Enumerations and namespaces alone do not need the classes.
  EXPECT_FALSE(f.table.signatures_registered);
  EXPECT_EQ(f.find(SYM_KEYWORD, "slim_state"), nullptr);
  const struct {
    const char* name;
    int32_t value;
  } values[] = {{"A", 0}, {"B", 5}, {"C", 6}, {"D", 10}, {"E", 11}, {"F", 12}, {"slim::_AI_WEAPON_DRAWN", 3}};
  for (const auto& v : values) {
    slim_symbol* s = f.find(SYM_ENUM_VALUE, v.name);
    ASSERT_NE(s, nullptr) << v.name;
    EXPECT_EQ(s->value, v.value) << v.name;
  }

  f.parse("targets", target_types);
  f.parse("user", "slim_clear_target_command clear( AI_TARGET_ATTACK ); slim_weapon_status_sense w( AI_TARGET_SELF );");
  EXPECT_TRUE(f.table.signatures_registered);
  EXPECT_EQ(f.table.scope_depth(), 1u);
  slim_symbol* clear = f.find(SYM_COMMAND, "clear");
  ASSERT_NE(clear, nullptr);
  ASSERT_EQ(clear->values.size(), 4u);
  EXPECT_EQ(clear->values[0].kind, SLIM_ENUM);
  EXPECT_EQ(clear->values[0].data, 0u);
  // The class's own default, parsed at registration from the earlier text.
  EXPECT_EQ(clear->values[3].kind, SLIM_ENUM);
  EXPECT_EQ(clear->values[3].data, static_cast<uint32_t>(-2));
  // A default in scope "slim" resolves from "slim::<class>".
  slim_symbol* w = f.find(SYM_SENSE, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->values[1].kind, SLIM_ENUM);
  EXPECT_EQ(w->values[1].data, 3u);
  // A default value object is made once, in the class's own scope.
  slim_symbol* team = f.find(SYM_KEYWORD, "slim_set_target_from_team_command");
  ASSERT_NE(team, nullptr);
  ASSERT_EQ(team->values.size(), 11u);
  EXPECT_EQ(team->values[6].kind, SLIM_ENUM);
  EXPECT_EQ(team->values[6].data, 0x10000u | 0x10u | 0x20000000u);
  ASSERT_EQ(team->values[4].kind, SLIM_SYMBOL);
  EXPECT_EQ(team->values[4].symbol->kind, SYM_VALUE_OBJECT);
  EXPECT_EQ(team->values[4].symbol->scope->name, "slim_set_target_from_team_command");
  EXPECT_EQ(team->values[4].symbol->scope->parent->name, "slim");
  // A default whose constructor fits no form (its constant is not visible
  // from the class's scope) is no default: an empty value, not a null object.
  EXPECT_EQ(team->values[9].kind, SLIM_NO_VALUE);
  EXPECT_TRUE(team->values[10].text == "true");
}

// A typo before the force-included enumerations registers the classes
// too early: their defaults naming the target types stay empty for the
// whole load, and the finding says so.
TEST(SlimParser, AnEarlyTypoFreezesDefaultsAsEmpty) {
  slim_fixture f;
  f.parse("typo", "slim_stat( );");
  EXPECT_EQ(f.codes(), "SLIM015 SLIM001");
  f.parse("targets", target_types);
  f.parse("user", "slim_clear_target_command clear( AI_TARGET_ATTACK );");
  slim_symbol* clear = f.find(SYM_COMMAND, "clear");
  ASSERT_NE(clear, nullptr);
  ASSERT_EQ(clear->values.size(), 4u);
  EXPECT_EQ(clear->values[3].kind, SLIM_NO_VALUE);
  ASSERT_FALSE(f.diagnostics.list().empty());
  EXPECT_NE(f.diagnostics.list()[0].message.find("AI_TARGET_SELF"), std::string::npos);
}

TEST(SlimParser, DefaultsCompleteInstancesFromTheirClass) {
  slim_fixture f;
  f.ready();
  f.parse("user", R"(
slim_set_flag_command set( "a", 1, 2 );
slim_metastate meta( &set );
slim_set_flag_command full( "a", 1, 2, false );
)");
  slim_symbol* set = f.find(SYM_COMMAND, "set");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->values.size(), 4u);
  EXPECT_EQ(set->values[3].kind, SLIM_BOOL);
  EXPECT_EQ(set->values[3].data, 1u);
  slim_symbol* full = f.find(SYM_COMMAND, "full");
  ASSERT_EQ(full->values.size(), 4u);
  EXPECT_EQ(full->values[3].data, 0u);
  // No defaults: the missing second argument is a value without a kind.
  // "&" at a value names states and functions only, so the command is no
  // value either.
  slim_symbol* meta = f.find(SYM_STATE, "meta");
  ASSERT_NE(meta, nullptr);
  ASSERT_EQ(meta->values.size(), 2u);
  EXPECT_EQ(meta->values[1].kind, SLIM_NO_VALUE);
}

TEST(SlimParser, UnnamedInstancesAreNamedAfterTheirClass) {
  slim_fixture f;
  f.ready();
  f.parse("m", R"(
SLIM_MACHINE( m )
  new slim_clear_target_command( AI_TARGET_ATTACK );
  new slim_clear_target_command( AI_TARGET_ATTACK );
  new slim_clear_target_command( AI_TARGET_SELF );
  slim_container_command box( new slim_set_flag_command( "f", 1, 2 ), new slim_simple_command( 1, 2 ) );
END_SLIM_MACHINE( m )
)");
  slim_symbol* m = f.find(SYM_MACHINE, "m");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->members.size(), 4u);
  const char* names[] = {"slim_clear_target_command", "slim_clear_target_command-0001",
                         "slim_clear_target_command-0002", "box"};
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(m->members[i]->name == names[i]) << i;
  ASSERT_EQ(m->members[0]->values.size(), 4u);
  EXPECT_EQ(m->members[0]->values[3].data, static_cast<uint32_t>(-2));
  // Each "new" adds no argument of its own; the instance it marks is one.
  slim_symbol* box = m->members[3];
  ASSERT_EQ(box->values.size(), 2u);
  ASSERT_EQ(box->values[0].kind, SLIM_SYMBOL);
  EXPECT_TRUE(box->values[0].symbol->name == "slim_set_flag_command");
  EXPECT_EQ(box->values[0].symbol->values[3].kind, SLIM_BOOL);
  EXPECT_TRUE(box->values[1].symbol->name == "slim_simple_command");
}

// "new" marks the instance after it however many times it is written, and a
// "new" that nothing follows in the machine adds no member of its own.
TEST(SlimParser, NewMarksTheNextInstanceOnly) {
  slim_fixture f;
  f.ready();
  f.parse("m", R"(
SLIM_MACHINE( m )
  new new slim_clear_target_command( AI_TARGET_ATTACK );
  slim_state s( "s" );
  new
END_SLIM_MACHINE( m )
)");
  EXPECT_EQ(f.codes(), "");
  slim_symbol* m = f.find(SYM_MACHINE, "m");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->members.size(), 2u);
  EXPECT_TRUE(m->members[0]->name == "slim_clear_target_command");
  EXPECT_TRUE(m->members[1]->name == "s");
  EXPECT_EQ(m->members[1]->kind, SYM_STATE);
}

TEST(SlimParser, AmpersandListsExistingStatesOnly) {
  slim_fixture f;
  f.ready();
  f.parse("m", R"(
slim_state shared( "s" );
SLIM_MACHINE( m )
  &shared;
  &later;
  slim_state own( "o" );
END_SLIM_MACHINE( m )
slim_state later( "l" );
SLIM_MACHINE( n )
  &later;
  &m::own;
END_SLIM_MACHINE( n )
)");
  slim_symbol* m = f.find(SYM_MACHINE, "m");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->members.size(), 2u);
  EXPECT_EQ(m->members[0], f.find(SYM_STATE, "shared"));
  EXPECT_TRUE(m->members[1]->name == "own");
  EXPECT_EQ(f.codes(), "SLIM007");
  EXPECT_EQ(f.diagnostics.list()[0].line, 5u);
  slim_symbol* n = f.find(SYM_MACHINE, "n");
  ASSERT_EQ(n->members.size(), 2u);
  EXPECT_EQ(n->members[0], f.find(SYM_STATE, "later"));
  EXPECT_EQ(n->members[1], m->members[1]);
}

TEST(SlimParser, NestedMachinesAreMembersOfTheirParent) {
  slim_fixture f;
  f.ready();
  f.parse("outer", R"(
SLIM_MACHINE( outer )
  slim_state a( "a" );
  SLIM_MACHINE( inner )
    slim_state b( "b" );
  END_SLIM_MACHINE( inner )
  slim_state c( "c" );
END_SLIM_MACHINE( outer )
)");
  slim_symbol* outer = f.find(SYM_MACHINE, "outer");
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->members.size(), 3u);
  EXPECT_EQ(outer->members[1]->kind, SYM_MACHINE);
  EXPECT_EQ(outer->members[1]->scope->name, "outer");
  ASSERT_EQ(outer->members[1]->members.size(), 1u);
  EXPECT_EQ(outer->members[1]->members[0]->scope->name, "inner");
  EXPECT_EQ(outer->members[1]->members[0]->scope->parent->name, "outer");
  EXPECT_TRUE(outer->members[2]->name == "c");
  EXPECT_EQ(f.codes(), "");
}

TEST(SlimParser, RulesKeepTheirArgumentsAndAreNamedByTheirCondition) {
  slim_fixture f;
  f.ready();
  f.parse("r", R"(
slim_state s( "s" );
slim_rule( "dead", &s, EXIT_WITH_SUCCESS );
slim_rule( "dead", &s, EXIT_WITH_SUCCESS, 2 );
slim_rule( "ai_target::TARGET_LOS == 1", &s, EXIT_WITH_SUCCESS );
slim_rule( 3, &s );
)");
  slim_symbol* three = f.find(SYM_RULE, "dead");
  slim_symbol* four = f.find(SYM_RULE, "dead-0001");
  ASSERT_NE(three, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(three->values.size(), 3u);
  ASSERT_EQ(four->values.size(), 4u);
  EXPECT_EQ(four->values[1].kind, SLIM_SYMBOL);
  EXPECT_EQ(four->values[1].symbol, f.find(SYM_STATE, "s"));
  EXPECT_EQ(four->values[3].kind, SLIM_INT);
  // A qualified name inside a condition selects no scope.
  EXPECT_NE(f.find(SYM_RULE, "TARGET_LOS == 1"), nullptr);
  EXPECT_EQ(f.codes(), "SLIM009");
}

TEST(SlimParser, OrChainsAndCastsInArguments) {
  slim_fixture f;
  f.ready();
  f.parse("o", R"(
slim_container_command c( ai_target::TARGET_LOS | ai_target::TARGET_ALIVE, (float)AI_TARGET_COUNT, (u32)-1, (s8)100 );
)");
  slim_symbol* c = f.find(SYM_COMMAND, "c");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->values.size(), 4u);
  EXPECT_EQ(c->values[0].kind, SLIM_ENUM);
  EXPECT_EQ(c->values[0].data, 0x50u);
  EXPECT_TRUE(c->values[0].text == "ai_target::TARGET_LOS | ai_target::TARGET_ALIVE");
  EXPECT_EQ(c->values[1].kind, SLIM_FLOAT);
  EXPECT_EQ(c->values[1].as_float(), 24.0f);
  EXPECT_EQ(c->values[2].kind, SLIM_UINT);
  EXPECT_EQ(c->values[2].data, 0xffffffffu);
  EXPECT_EQ(c->values[3].kind, SLIM_INT8);
}

TEST(SlimParser, ConstMarksSensesAndSkipsLinesOfOtherWords) {
  slim_fixture f;
  f.ready();
  f.parse("c", R"(
const slim_dead_sense dead( AI_TARGET_SELF );
const slim_clear_target_command clear( AI_TARGET_SELF );
const float speed = 2.0f; slim_dead_sense lost( AI_TARGET_SELF );
float pace = 3.0f;
float weights[3] = { 1.0f, 2.0f, 3.0f };
slim::float_option_var * mark = 1.5f;
)");
  ASSERT_NE(f.find(SYM_SENSE, "dead"), nullptr);
  EXPECT_EQ(f.find(SYM_SENSE, "dead")->const_mark, 1);
  ASSERT_NE(f.find(SYM_COMMAND, "clear"), nullptr);
  EXPECT_EQ(f.find(SYM_COMMAND, "clear")->const_mark, 0);
  // "const" before a word that is no keyword skips the rest of the line.
  EXPECT_EQ(f.find(SYM_VARIABLE, "speed"), nullptr);
  EXPECT_EQ(f.find(SYM_SENSE, "lost"), nullptr);
  slim_symbol* pace = f.find(SYM_VARIABLE, "pace");
  ASSERT_NE(pace, nullptr);
  ASSERT_EQ(pace->values.size(), 1u);
  EXPECT_EQ(pace->values[0].kind, SLIM_FLOAT);
  EXPECT_TRUE(pace->signature->name == "float");
  slim_symbol* weights = f.find(SYM_VARIABLE, "weights");
  ASSERT_NE(weights, nullptr);
  EXPECT_EQ(weights->values.size(), 3u);
  slim_symbol* mark = f.find(SYM_VARIABLE, "mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->pointer_mark, 1);
  EXPECT_EQ(f.codes(), "");
}

TEST(SlimParser, AFileRegisteredBeforeIsNotReadAgain) {
  slim_fixture f;
  EXPECT_TRUE(f.parse("Guard", "enum { ONCE = 1 }"));
  EXPECT_FALSE(f.parse("GUARD", "enum { TWICE = 2 }"));
  EXPECT_NE(f.find(SYM_ENUM_VALUE, "ONCE"), nullptr);
  EXPECT_EQ(f.find(SYM_ENUM_VALUE, "TWICE"), nullptr);
}

// Each malformed text: the finding, where it is, and what the text still
// parses to.
TEST(SlimParser, MalformedTextsAreExplainedAndParseAsBefore) {
  struct row {
    const char* text;
    const char* codes;
    uint32_t line, column;  // of the first finding
    int32_t kind;           // a symbol the text still defines (SYM_NONE: none checked)
    const char* name;
  };
  const row rows[] = {
      {"bogus( 1, 2 );\nenum { X }", "SLIM001", 1, 1, SYM_ENUM_VALUE, "X"},
      {"}\nenum { X }", "SLIM002", 1, 1, SYM_ENUM_VALUE, "X"},
      {"END_SLIM_MACHINE( m )\nenum { X }", "SLIM003", 1, 20, SYM_ENUM_VALUE, "X"},
      {"namespace open {\n  enum { X }", "SLIM004", 2, 13, SYM_ENUM_VALUE, "open::X"},
      {"SLIM_MACHINE( m )\n  slim_state s( \"s\" );", "SLIM005 SLIM004", 2, 23, SYM_MACHINE, "m::m"},
      {"enum { X, Y", "SLIM006", 1, 12, SYM_ENUM_VALUE, "Y"},
      {"float v[2] = { 1.0f, 2.0f;\nenum { X }", "SLIM006", 1, 27, SYM_VARIABLE, "v"},
      {"SLIM_MACHINE( m )\n  &nothing;\nEND_SLIM_MACHINE( m )", "SLIM007", 2, 11, SYM_MACHINE, "m"},
      {"slim_rule( 1, 2 );", "SLIM009", 1, 18, SYM_NONE, ""},
      {"slim_container_command c( vector3d_option_var( 3 ) );", "SLIM010", 1, 53, SYM_COMMAND, "c"},
      {"float_option_var f = 1;", "SLIM011", 1, 17, SYM_NONE, ""},
      {"slim_state s { \"s\" );", "SLIM012", 1, 14, SYM_STATE, "s"},
      {"slim_metastate s( 1, 2, 3 );", "SLIM013", 1, 28, SYM_STATE, "s"},
      {"slim_metastate s( nothing, 2 );", "SLIM014", 1, 31, SYM_STATE, "s"},
      // Read where it lies in the file, a list's findings are still placed
      // where the file's reading stands, past its ')'.
      {"slim_metastate s(\n  nothing,\n  2 );", "SLIM014", 3, 6, SYM_STATE, "s"},
  };
  for (const row& r : rows) {
    slim_fixture f;
    f.ready();
    f.parse("bad.slim", r.text);
    EXPECT_EQ(f.codes(), r.codes) << r.text;
    ASSERT_FALSE(f.diagnostics.list().empty()) << r.text;
    const slim_diagnostic& d = f.diagnostics.list()[0];
    EXPECT_EQ(d.file, "bad.slim");
    EXPECT_EQ(d.line, r.line) << r.text;
    EXPECT_EQ(d.column, r.column) << r.text;
    if (r.kind != SYM_NONE) {
      EXPECT_NE(f.find(r.kind, r.name), nullptr) << r.text;
    }
    EXPECT_EQ(f.table.scope_depth(), 1u) << r.text;
  }
}

// Texts cut off inside every construct, or nesting far past any real one,
// end with the scope stack and the cursor stack as they were.
TEST(SlimParser, CutAndDeepTextsEnd) {
  std::vector<std::string> texts = {"SLIM_MACHINE(", "SLIM_MACHINE( m", "enum", "enum {", "enum E { A = (",
                                    "namespace", "namespace n", "slim_state", "slim_state s", "slim_state s(",
                                    "slim_state s( \"", "slim_rule(", "float", "float f", "float f[", "float f[2] = {",
                                    "const", "&", "new", "slim_container_command c( new", "pragma"};
  std::string inline_new, machines, casts;
  for (int i = 0; i < 200; ++i) inline_new += "slim_container_command c( new slim_container_command( ";
  for (int i = 0; i < 200; ++i) machines += "SLIM_MACHINE( m ) ";
  casts = "slim_container_command deep( ";
  for (int i = 0; i < 200; ++i) casts += "(float)";
  casts += "1 );";
  texts.push_back(inline_new);
  texts.push_back(machines);
  texts.push_back(casts);
  for (const std::string& text : texts) {
    slim_fixture f;
    f.parse("targets", target_types);
    slim_parser p(f.table, text.data(), static_cast<int32_t>(text.size()), "cut", &f.diagnostics);
    EXPECT_EQ(p.reader().depth(), 0u) << text;
    EXPECT_EQ(p.reader().nesting(), 0) << text;
    // The nesting cap keeps nested reads inside the cursors reserved at the start.
    EXPECT_EQ(p.reader().cursors().capacity(), slim_reader::reserved_cursors) << text.substr(0, 40);
    EXPECT_EQ(f.table.scope_depth(), 1u) << text.substr(0, 40);
  }
  slim_fixture f;
  f.parse("targets", target_types);
  f.parse("deep", inline_new.c_str());
  EXPECT_TRUE(f.diagnostics.has(SLIM018_NESTING_TOO_DEEP));
  f.diagnostics.clear();
  f.parse("deeper", machines.c_str());
  EXPECT_TRUE(f.diagnostics.has(SLIM018_NESTING_TOO_DEEP));
}

// Seeded damage: byte flips and splices of keywords and marks over the
// golden texts. Every damaged text parses to its end with the scopes back
// at the root and only well-formed symbols (under the sanitizer build, with
// nothing read or written out of bounds).
TEST(SlimParser, DamagedTextsParseToTheirEnd) {
  std::vector<std::string> seeds;
  struct golden {
    const char* name;
    const char* text;
    const char* dump;
  };
  const golden goldens[] = {
#include "ai/slim/text/parse/testdata/slim_parser_goldens.inc"
  };
  for (const golden& g : goldens) seeds.emplace_back(g.text);
  const char* const splices[] = {"(", ")", "{", "}", "&", "\"", "[", "]", "=", "*", "|", "::", "-", ";",
                                 "new ", "const ", "enum ", "namespace ", "class ", "pragma ", "SLIM_MACHINE ",
                                 "END_SLIM_MACHINE ", "slim_rule ", "slim_state ", "float_option_var ",
                                 "location_option_var ", "float ", "AI_TARGET_SELF", "(float)", "\n"};
  uint32_t seed = 20261229;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 214013u + 2531011u;
    return bound ? (seed >> 8) % bound : 0;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text = seeds[static_cast<size_t>(i) % seeds.size()];
    for (uint32_t edits = 1 + next(6); edits > 0; --edits) {
      if (!text.empty() && next(3) == 0) {
        text[next(static_cast<uint32_t>(text.size()))] = static_cast<char>(next(256));
      } else {
        const char* splice = splices[next(sizeof splices / sizeof splices[0])];
        text.insert(next(static_cast<uint32_t>(text.size()) + 1), splice);
      }
    }
    ASSERT_TRUE(slim_parse_checked(text.data(), text.size())) << i << ": " << text;
  }
}

TEST(SlimParser, NamespacesNestAndCloseWithTheirBraces) {
  slim_fixture f;
  f.parse("n", R"(
namespace outer { namespace inner { enum { DEEP = 4 } } enum { SHALLOW = (inner::DEEP + 1) } }
enum { TOP = (outer::SHALLOW * 2) }
)");
  ASSERT_NE(f.find(SYM_ENUM_VALUE, "outer::inner::DEEP"), nullptr);
  EXPECT_EQ(f.find(SYM_ENUM_VALUE, "outer::SHALLOW")->value, 5);
  EXPECT_EQ(f.find(SYM_ENUM_VALUE, "TOP")->value, 10);
  EXPECT_EQ(f.table.scope_depth(), 1u);
  EXPECT_EQ(f.codes(), "");
}

// Every class the system declares is a keyword once the classes are
// registered, each internal overload name too.
TEST(SlimParser, RegistrationMakesEveryClassAKeyword) {
  slim_fixture f;
  f.parse("targets", target_types);
  f.parse("warm", "slim_state warm( \"w\" );");
  const slim_table<slim_signature_row> rows = slim_signature_table();
  for (size_t i = 0; i < rows.count; ++i) {
    slim_symbol* k = f.table.root().find(SYM_KEYWORD, rows.rows[i].internal_name);
    ASSERT_NE(k, nullptr) << rows.rows[i].internal_name;
    EXPECT_EQ(k->values.size(), rows.rows[i].param_count) << rows.rows[i].internal_name;
    EXPECT_EQ(k->address, &rows.rows[i]);
  }
  // float_option_var heads its chain, the later forms in reverse order.
  std::string chain;
  for (slim_symbol* s = f.table.root().find(SYM_KEYWORD, "float_option_var"); s; s = s->signature)
    chain += std::string(s->name.c_str()) + " ";
  EXPECT_EQ(chain, "float_option_var float_option_var_4 float_option_var_3 float_option_var_2 ");
  EXPECT_NE(f.table.lookup_kind(SYM_TYPE, "slim::float_option_var"), nullptr);
  EXPECT_NE(f.table.lookup_kind(SYM_TYPE, "float"), nullptr);
}

// ---- loading through the packs ---------------------------------------------

std::vector<std::string> built_machines;

// Stands in for the builder: takes each machine that has nothing built,
// in definition order, once.
void record_new_machines(symbol_table& table) {
  static int made;
  for (slim_symbol* s : table.symbols()) {
    if (s->kind != SYM_MACHINE || s->built_object) continue;
    built_machines.push_back(s->name.c_str());
    s->built_object = &made;
  }
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class SlimLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::game_clock_set_driven(true, 1000000000);
    resource_handler_table_reset();
    slim_text_fill_resource_services(services_);
    handlers_.emplace(resource_handler, services_);
    built_machines.clear();
    set_slim_machine_builder(record_new_machines);
    install_slim_predeclared_vocabulary();
  }
  void TearDown() override {
    set_slim_machine_builder(nullptr);
    symbol_table::destroy();
    symbol_table::set_predeclared({});
    handlers_.reset();
    resource_handler_table_reset();
    platform::game_clock_set_driven(false);
  }
  resource_handler_services services_ = {};
  std::optional<scoped_install<resource_handler_services>> handlers_;
  debug_capture capture;
};

// The lists of one pack: "force_include" is read before the list that comes
// first, a file two lists name is parsed once, and every file sees what the
// files before it declared.
TEST_F(SlimLoad, ListsParseEachFileOnceWithForceIncludeFirst) {
  symbol_table& table = symbol_table::create();
  pack_writer w;
  w.add("guards.SLIMLIST", 83, bytes("# the guards\r\nai\\shared.slim\r\nai\\guard.slim\r\n"));
  w.add("thieves.SLIMLIST", 83, bytes("shared.SLIM\nthief\n\nai\\thief.slim"));
  w.add("force_include.SLIMLIST", 83, bytes("ai\\targets.slim\n"));
  w.add("targets.SLIM", 82, bytes(target_types));
  w.add("shared.SLIM", 82, bytes("SLIM_MACHINE( shared ) slim_state post( \"p\" ); END_SLIM_MACHINE( shared )"));
  w.add("guard.SLIM", 82,
        bytes("SLIM_MACHINE( guard ) &shared::post; new slim_clear_target_command( AI_TARGET_ATTACK ); "
              "END_SLIM_MACHINE( guard )"));
  w.add("thief.SLIM", 82,
        bytes("SLIM_MACHINE( thief ) &shared::post; new slim_clear_target_command( AI_TARGET_SELF ); "
              "END_SLIM_MACHINE( thief )"));
  pack_test::loaded_pack pack(w);
  resource_context_scope scope(&pack.slot);
  EXPECT_FALSE(pack.slot.load_step(nullptr));

  // The pack's order decides which list goes first; "shared" comes first
  // in both, and only once.
  ASSERT_EQ(built_machines.size(), 3u);
  EXPECT_EQ(built_machines[0], "shared");
  std::sort(built_machines.begin() + 1, built_machines.end());
  EXPECT_EQ(built_machines, (std::vector<std::string>{"shared", "guard", "thief"}));
  for (const char* name : {"targets", "shared", "guard", "thief"}) EXPECT_TRUE(table.is_file_registered(name)) << name;
  slim_symbol* guard = table.lookup_kind(SYM_MACHINE, "guard");
  slim_symbol* thief = table.lookup_kind(SYM_MACHINE, "thief");
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(thief, nullptr);
  ASSERT_EQ(guard->members.size(), 2u);
  ASSERT_EQ(thief->members.size(), 2u);
  EXPECT_EQ(guard->members[0], thief->members[0]);
  // Whichever list came first, the class defaults were read after the
  // force-included target types.
  for (slim_symbol* m : {guard, thief}) {
    EXPECT_EQ(m->members[1]->values[3].kind, SLIM_ENUM);
    EXPECT_EQ(m->members[1]->values[3].data, static_cast<uint32_t>(-2));
  }
  EXPECT_EQ(table.scope_depth(), 1u);

  // Loaded again by name, a file is not read a second time.
  load_slim_file("GUARD");
  EXPECT_EQ(built_machines.size(), 3u);
  load_slim_file("missing");
  EXPECT_TRUE(capture.contains("missing is not in the loaded packs"));
}

TEST_F(SlimLoad, NothingIsParsedWithoutTheTableOfTheMainPackageLoad) {
  const char text[] = "SLIM_MACHINE( early ) END_SLIM_MACHINE( early )";
  slim_load_text(text, sizeof text - 1, "early");
  EXPECT_TRUE(built_machines.empty());
  EXPECT_TRUE(capture.contains("early is read only while the main package loads"));
  symbol_table& table = symbol_table::create();
  slim_load_text(text, sizeof text - 1, "early");
  EXPECT_EQ(built_machines, std::vector<std::string>{"early"});
  EXPECT_TRUE(table.is_file_registered("early"));
}

}  // namespace
