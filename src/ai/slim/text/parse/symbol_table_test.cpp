#include "ai/slim/text/parse/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

slim_symbol with_value(int32_t v) {
  slim_symbol s;
  s.value = v;
  return s;
}

slim_symbol with_argument(const char* text) {
  slim_symbol s;
  parse_value v;
  v.text = text;
  v.kind = SLIM_STRING;
  s.values.push_back(v);
  return s;
}

TEST(SymbolTable, FirstDefinitionWins) {
  symbol_table t;
  slim_symbol* first = t.define(SYM_STATE, "idle", with_argument("first"));
  slim_symbol* second = t.define(SYM_STATE, "idle", with_argument("second"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  ASSERT_EQ(first->values.size(), 1u);
  EXPECT_STREQ(first->values[0].text.c_str(), "first");
  EXPECT_EQ(t.symbols().size(), 1u);
  // Another kind of the same name is a symbol of its own.
  EXPECT_NE(t.define(SYM_COMMAND, "idle", slim_symbol{}), first);
  EXPECT_EQ(first->kind, SYM_STATE);
  EXPECT_STREQ(first->name.c_str(), "idle");
  EXPECT_EQ(first->scope, &t.root());
  EXPECT_EQ(first->built_kind, symbol_built_nothing);
}

TEST(SymbolTable, KeywordsLiveInTheRoot) {
  symbol_table t;
  t.enter_scope("guard");
  slim_symbol* k = t.define(SYM_KEYWORD, "slim_state", slim_symbol{});
  slim_symbol* state = t.define(SYM_STATE, "slim_state", slim_symbol{});
  EXPECT_EQ(k->scope, &t.root());
  EXPECT_EQ(state->scope, &t.current_scope());
  // Kinds are tried in code order: the keyword wins over the local state.
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_STATE), "slim_state"), k);
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_STATE), "slim_state"), state);
  t.enter_scope("inner");
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD), "slim_state"), k);
  // A qualified keyword lands in its scope: unqualified lookups miss it,
  // qualified ones over several kinds find it and not the root's.
  slim_symbol* elsewhere = t.define(SYM_KEYWORD, "ns::word", slim_symbol{});
  slim_symbol* local = t.define(SYM_STATE, "word", slim_symbol{});
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_STATE), "word"), local);
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_STATE), "ns::word"), elsewhere);
  slim_symbol* root_word = t.define(SYM_KEYWORD, "word", slim_symbol{});
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_STATE), "word"), root_word);
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_STATE), "ns::word"), elsewhere);
}

TEST(SymbolTable, LookupQualifiedThenUpTheParents) {
  symbol_table t;
  t.define(SYM_ENUM_VALUE, "ai_target::TARGET_LOS", with_value(0x40));
  t.define(SYM_ENUM_VALUE, "::AI_TARGET_SELF", with_value(-2));
  t.define(SYM_VALUE_OBJECT, "slim::float_option_var::FROM_ROOT", slim_symbol{});
  t.enter_scope("guard");
  t.define(SYM_STATE, "idle", slim_symbol{});
  t.leave_scope();
  t.enter_scope("thief");
  t.enter_scope("nested");
  const uint32_t constant = symbol_kind_bit(SYM_ENUM_VALUE);

  struct row {
    uint32_t mask;
    const char* name;
    bool found;
  };
  const row rows[] = {
      {constant, "ai_target::TARGET_LOS", true},
      {constant, "TARGET_LOS", false},  // it lives in a child of the root, not on the chain
      {constant, "AI_TARGET_SELF", true},
      {constant, "::AI_TARGET_SELF", true},
      {constant, "nowhere::TARGET_LOS", false},
      {symbol_kind_bit(SYM_VALUE_OBJECT), "FROM_ROOT", false},
      {symbol_kind_bit(SYM_VALUE_OBJECT), "slim::float_option_var::FROM_ROOT", true},
      {symbol_kind_bit(SYM_VALUE_OBJECT), "float_option_var::FROM_ROOT", false},
      // A sibling machine's state, through the parent's children.
      {symbol_kind_bit(SYM_STATE), "guard::idle", true},
      {symbol_kind_bit(SYM_STATE), "idle", false},
      // A component naming the scope reached so far stays there.
      {constant, "nested::AI_TARGET_SELF", true},
  };
  for (const row& r : rows) EXPECT_EQ(t.lookup(r.mask, r.name) != nullptr, r.found) << r.name;
  EXPECT_EQ(t.lookup(constant, "ai_target::TARGET_LOS")->value, 0x40);

  // Inside the option variable's own scope the bare name is found.
  t.restore_scope_depth(1);
  t.enter_scope("slim");
  t.enter_scope("float_option_var");
  EXPECT_NE(t.lookup(symbol_kind_bit(SYM_VALUE_OBJECT), "FROM_ROOT"), nullptr);
  // A failed lookup made no scope.
  t.restore_scope_depth(1);
  t.lookup(constant, "made_up::X");
  EXPECT_EQ(t.root().child("made_up"), nullptr);
}

// The nearest scope of the name wins: a child of the current scope before a
// child of an ancestor. A qualified define walks the same way, so it reaches
// an existing scope up the chain rather than making a new one here.
TEST(SymbolTable, NearestQualifierScopeWins) {
  symbol_table t;
  t.define(SYM_ENUM_VALUE, "mode::A", with_value(1));
  t.enter_scope("machine");
  EXPECT_EQ(t.define(SYM_ENUM_VALUE, "mode::A", with_value(3))->value, 1);
  EXPECT_EQ(t.current_scope().child("mode"), nullptr);
  t.enter_scope("mode");
  t.define(SYM_ENUM_VALUE, "A", with_value(2));
  t.leave_scope();
  EXPECT_EQ(t.lookup_kind(SYM_ENUM_VALUE, "mode::A")->value, 2);
  EXPECT_EQ(t.define(SYM_ENUM_VALUE, "mode::A", with_value(4))->value, 2);
  t.leave_scope();
  EXPECT_EQ(t.lookup_kind(SYM_ENUM_VALUE, "mode::A")->value, 1);
}

TEST(SymbolTable, ScopesAreReusedAndTheRootNeverLeft) {
  symbol_table t;
  slim_scope& a = t.enter_scope("guard");
  t.leave_scope();
  EXPECT_EQ(&t.enter_scope("guard"), &a);
  EXPECT_EQ(&t.enter_scope("Guard") == &a, false);  // names compare exactly
  t.leave_scope();
  t.leave_scope();
  t.leave_scope();
  t.leave_scope();
  EXPECT_EQ(t.scope_depth(), 1u);
  EXPECT_EQ(&t.current_scope(), &t.root());
  EXPECT_TRUE(t.root().name.empty());
}

TEST(SymbolTable, UniqueNames) {
  symbol_table t;
  const char* base = "slim_clear_target_command";
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string n = t.make_unique_name(SYM_COMMAND, base);
    t.define(SYM_COMMAND, n, slim_symbol{});
    names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{base, std::string(base) + "-0001", std::string(base) + "-0002"}));
  // Other kinds and other scopes count on their own.
  EXPECT_EQ(t.make_unique_name(SYM_SENSE, base), base);
  t.enter_scope("guard");
  EXPECT_EQ(t.make_unique_name(SYM_COMMAND, base), base);
}

TEST(SymbolTable, UniqueNamesNeverLandOnAnExistingSymbol) {
  struct row {
    std::vector<std::string> existing;
    std::string expected;
  };
  const row rows[] = {
      {{"x", "x-0007"}, "x-0008"},
      // "x-10000" sorts before "x-9999": past 9999 the count goes on.
      {{"x", "x-9999"}, "x-10000"},
      {{"x", "x-9999", "x-10000"}, "x-10001"},
      // A name the text wrote itself, sorting after the numbered ones.
      {{"x", "x-0001", "xZ"}, "x-0002"},
      {{"x", "x-"}, "x-0001"},
  };
  for (const row& r : rows) {
    symbol_table t;
    for (const std::string& n : r.existing) t.define(SYM_RULE, n, slim_symbol{});
    EXPECT_EQ(t.make_unique_name(SYM_RULE, "x"), r.expected) << r.existing.back();
  }
  symbol_table t;
  t.define(SYM_RULE, "ns::x", slim_symbol{});
  EXPECT_EQ(t.make_unique_name(SYM_RULE, "ns::x"), "x-0001");
}

// A long run of unnamed instances of one base, each placed as it is made:
// the numbers count on through every carry (0009, 0099, 0999) and past
// 9999, where the number gains a digit.
TEST(SymbolTable, UniqueNamesCountOnThroughEveryCarry) {
  symbol_table t;
  const std::string base = "slim_set_flag_command";
  EXPECT_EQ(t.make_unique_name(SYM_COMMAND, base), base);
  t.define(SYM_COMMAND, base, slim_symbol{});
  std::string name;
  for (unsigned n = 1; n <= 10002; ++n) {
    t.make_unique_name(SYM_COMMAND, base, name);
    char expected[16];
    std::snprintf(expected, sizeof expected, "-%04u", n);
    ASSERT_EQ(name, base + expected);
    t.define(SYM_COMMAND, name, slim_symbol{});
  }
}

// A table that has made names of a base before must give what a fresh table
// holding the same symbols gives, whatever was defined in between.
TEST(SymbolTable, UniqueNamesAfterNamesTheTextWroteItselfMatchAFreshTable) {
  struct step {
    const char* defined;  // a name the text wrote, or null: define a unique "x"
  };
  const step steps[] = {{"x"},       {nullptr}, {nullptr},  {"x-0050"}, {nullptr}, {"xZ"},    {nullptr},
                        {"x-"},      {nullptr}, {"x-9999"}, {nullptr},  {nullptr}, {"x-0400"}, {nullptr},
                        {"x_0001"},  {nullptr}, {"y"},      {nullptr},  {"x-20000"}, {nullptr}};
  symbol_table t;
  std::vector<std::string> defined;
  for (const step& s : steps) {
    std::string name = s.defined ? s.defined : t.make_unique_name(SYM_RULE, "x");
    if (!s.defined) {
      symbol_table fresh;
      for (const std::string& d : defined) fresh.define(SYM_RULE, d, slim_symbol{});
      EXPECT_EQ(name, fresh.make_unique_name(SYM_RULE, "x")) << "after " << defined.back();
    }
    t.define(SYM_RULE, name, slim_symbol{});
    defined.push_back(name);
    // Names of other bases in between share the hints.
    t.make_unique_name(SYM_RULE, "y");
    t.make_unique_name(SYM_COMMAND, "x");
  }
}

// A base that is itself a name made from another base, asked when new bases
// have taken over the hints in any number, gives what a fresh table holding
// the same symbols gives.
TEST(SymbolTable, UniqueNamesOfAMadeNameMatchAFreshTable) {
  for (int others = 0; others < 40; ++others) {
    symbol_table t;
    std::vector<std::string> defined;
    auto define = [&t, &defined](std::string name) {
      t.define(SYM_RULE, name, slim_symbol{});
      defined.push_back(std::move(name));
    };
    define("x");
    define(t.make_unique_name(SYM_RULE, "x"));
    for (int i = 0; i < others; ++i) {
      const std::string base = "b" + std::to_string(i);
      define(base);
      define(t.make_unique_name(SYM_RULE, base));
    }
    const std::string made = defined[1];
    symbol_table fresh;
    for (const std::string& d : defined) fresh.define(SYM_RULE, d, slim_symbol{});
    EXPECT_EQ(t.make_unique_name(SYM_RULE, made), fresh.make_unique_name(SYM_RULE, made)) << others << " other bases";
  }
}

TEST(SymbolTable, UniqueNamesIntoAReusedBufferMatchTheReturnedOnes) {
  symbol_table t;
  std::string buffer = "left over from an earlier, longer name";
  for (int i = 0; i < 3; ++i) {
    t.make_unique_name(SYM_COMMAND, "cmd", buffer);
    EXPECT_EQ(buffer, t.make_unique_name(SYM_COMMAND, "cmd"));
    t.define(SYM_COMMAND, buffer, slim_symbol{});
  }
  EXPECT_EQ(buffer, "cmd-0002");
  // A base that is the buffer's own text.
  buffer = "ns::cmd";
  t.make_unique_name(SYM_COMMAND, buffer, buffer);
  EXPECT_EQ(buffer, "cmd");
  t.make_unique_name(SYM_COMMAND, std::string_view(buffer).substr(0, 3), buffer);
  EXPECT_EQ(buffer, "cmd-0003");
}

TEST(SymbolTable, FileRegistryMatchesNamesWithoutCase) {
  symbol_table t;
  EXPECT_EQ(t.current_file(), nullptr);
  EXPECT_TRUE(t.register_file("Guard.SLIM"));
  const slim_file_entry* guard = t.current_file();
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(guard->hash.value, compute_string_hash("guard.slim"));
  slim_symbol* s = t.define(SYM_MACHINE, "guard", slim_symbol{});
  EXPECT_EQ(s->file, guard);

  for (const char* variant : {"Guard.SLIM", "guard.slim", "GUARD.Slim"}) {
    EXPECT_TRUE(t.is_file_registered(variant)) << variant;
    EXPECT_FALSE(t.register_file(variant)) << variant;
  }
  EXPECT_EQ(t.current_file(), guard);
  EXPECT_FALSE(t.is_file_registered("thief.slim"));
  EXPECT_TRUE(t.register_file("thief.slim"));
  EXPECT_NE(t.current_file(), guard);
}

TEST(SymbolTable, SymbolsInDefinitionOrder) {
  symbol_table t;
  t.define(SYM_STATE, "b", slim_symbol{});
  t.define(SYM_MACHINE, "m1", slim_symbol{});
  t.enter_scope("m1");
  t.define(SYM_STATE, "a", slim_symbol{});
  t.define(SYM_STATE, "b", slim_symbol{});
  t.leave_scope();
  t.define(SYM_STATE, "b", slim_symbol{});  // kept first: not listed again
  t.define(SYM_MACHINE, "m0", slim_symbol{});
  std::vector<std::string> machines, states;
  t.for_each_symbol_of_kind(SYM_MACHINE, [&](slim_symbol& s) { machines.emplace_back(s.name.c_str()); });
  t.for_each_symbol_of_kind(SYM_STATE, [&](slim_symbol& s) { states.emplace_back(s.name.c_str()); });
  EXPECT_EQ(machines, (std::vector<std::string>{"m1", "m0"}));
  EXPECT_EQ(states, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(t.symbols().size(), 5u);
}

TEST(SymbolTable, OneTableForTheMainPackageLoad) {
  int registered = 0;
  symbol_table::set_predeclared([&registered](symbol_table& t) {
    ++registered;
    t.define(SYM_ENUM_VALUE, "::AI_TARGET_SELF", with_value(-2));
  });
  EXPECT_EQ(symbol_table::current(), nullptr);
  symbol_table& t = symbol_table::create();
  EXPECT_EQ(symbol_table::current(), &t);
  EXPECT_EQ(registered, 1);
  EXPECT_FALSE(t.signatures_registered);
  EXPECT_GE(t.symbols().capacity(), symbol_table::reserved_symbols);
  EXPECT_EQ(t.lookup_kind(SYM_ENUM_VALUE, "AI_TARGET_SELF")->value, -2);
  // A machine's members point at symbols the table owns; an object built
  // from it is the builder's and outlives the table.
  static int built = 7;
  slim_symbol machine;
  machine.members.push_back(t.lookup_kind(SYM_ENUM_VALUE, "AI_TARGET_SELF"));
  machine.built_object = &built;
  t.define(SYM_MACHINE, "guard", machine);
  symbol_table::destroy();
  EXPECT_EQ(symbol_table::current(), nullptr);
  EXPECT_EQ(built, 7);
  symbol_table::set_predeclared(nullptr);
}

// The tree search visits a scope, then its later siblings with everything
// under them, and only then its own children: a name under the second
// machine is met before the same name under the first.
TEST(SymbolTable, TreeSearchOrder) {
  symbol_table t;
  t.define(SYM_STATE, "a::x::s", with_value(1));
  t.define(SYM_STATE, "b::y::s", with_value(2));
  t.define(SYM_STATE, "a::only_in_a", with_value(3));
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_STATE), "s")->value, 2);
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_STATE), "s", t.root().child("a"))->value, 2);
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_STATE), "s", t.root().child("a")->child("x"))->value, 1);
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_STATE), "only_in_a")->value, 3);
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_COMMAND), "s"), nullptr);
  EXPECT_EQ(t.find_in_tree(symbol_kind_bit(SYM_STATE), "only_in_a", t.root().child("b")), nullptr);
}

TEST(SymbolTable, CanonicalDump) {
  symbol_table t;
  t.define(SYM_ENUM_VALUE, "ai_target::TARGET_LOS", with_value(0x40));
  slim_symbol* keyword = t.define(SYM_KEYWORD, "slim_state", slim_symbol{});
  t.enter_scope("guard");
  slim_symbol idle = with_argument("idle");
  idle.signature = keyword;
  slim_symbol* state = t.define(SYM_STATE, "idle", idle);
  t.leave_scope();
  slim_symbol machine;
  machine.members.push_back(state);
  t.define(SYM_MACHINE, "guard", machine);
  EXPECT_EQ(dump_symbol_table(t),
            "scope ::\n"
            "  SYM_KEYWORD slim_state\n"
            "  SYM_MACHINE guard {idle}\n"
            "scope ai_target\n"
            "  SYM_ENUM_VALUE TARGET_LOS = 64\n"
            "scope guard\n"
            "  SYM_STATE idle : slim_state (STRING(\"idle\")=0x00000000)\n");
}

// Seeded runs of scope moves, definitions and unique names over names with
// odd qualifiers ("", "::x", "a::", "a::::b"): whatever a definition
// returns, a lookup of the same kind and name from the same scope finds,
// and a unique name is never one the scope holds.
TEST(SymbolTable, SeededOperationsKeepTheirPromises) {
  const char* const names[] = {"a", "b", "idle", "", "::", "::x", "a::", "a::b", "a::::b", "b::a::idle",
                               "guard::idle", "x-0001", "x", "x_"};
  const size_t name_count = sizeof names / sizeof names[0];
  uint32_t seed = 1;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 214013u + 2531011u;
    return (seed >> 8) % bound;
  };
  symbol_table t;
  for (int i = 0; i < 20000; ++i) {
    const char* name = names[next(name_count)];
    const int32_t kind = static_cast<int32_t>(next(symbol_kind_count));
    switch (next(5)) {
      case 0: t.enter_scope(name); break;
      case 1: t.leave_scope(); break;
      case 2: {
        slim_symbol* d = t.define(kind, name, slim_symbol{});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(t.lookup_kind(kind, name), d) << i << " " << name;
        EXPECT_EQ(std::string(d->name.c_str()), std::string(last_component(name)));
        EXPECT_GE(d->kind, 0);
        EXPECT_LT(d->kind, symbol_kind_count);
        break;
      }
      case 3: {
        // Defined where the base's qualifier leads, the unique name is new.
        std::string unique = t.make_unique_name(kind, name);
        std::string qualified = has_scope_operator(name) ? std::string(qualifier_of(name)) + "::" + unique : unique;
        size_t count = t.symbols().size();
        t.define(kind, qualified, slim_symbol{});
        EXPECT_EQ(t.symbols().size(), count + 1) << i << " " << qualified;
        break;
      }
      default: t.lookup(all_symbol_kinds, name); break;
    }
    ASSERT_GE(t.scope_depth(), 1u);
  }
}

// Root keywords found by name are remembered by a few of the name's bytes:
// names alike in those bytes, and words of other kinds, still find their own.
TEST(SymbolTable, KeywordLookupsOfAlikeNamesFindTheirOwn) {
  symbol_table t;
  slim_symbol* first = t.define(SYM_KEYWORD, "aXbYc", slim_symbol{});
  slim_symbol* second = t.define(SYM_KEYWORD, "aYbXc", slim_symbol{});
  t.enter_scope("m");
  slim_symbol* type = t.define(SYM_TYPE, "aZbZc", slim_symbol{});
  const uint32_t statement_words = symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_TYPE);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(t.lookup(statement_words, "aXbYc"), first) << round;
    EXPECT_EQ(t.lookup(statement_words, "aYbXc"), second) << round;
    EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_KEYWORD), "aXbYc"), first) << round;
    EXPECT_EQ(t.lookup(statement_words, "aZbZc"), type) << round;
    EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_TYPE), "aXbYc"), nullptr) << round;
    EXPECT_EQ(t.lookup(statement_words, "aXbY"), nullptr) << round;
  }
}

// The only symbol of a name, in the root, found once is found again until a
// second one of that name is placed: from the scope that holds it, that one.
TEST(SymbolTable, ARootNameFoundAloneGivesWayToANearerOne) {
  symbol_table t;
  slim_symbol* in_root = t.define(SYM_ENUM_VALUE, "X", slim_symbol{});
  const uint32_t value_words = symbol_kind_bit(SYM_KEYWORD) | symbol_kind_bit(SYM_ENUM_VALUE) |
                               symbol_kind_bit(SYM_VARIABLE);
  t.enter_scope("m");
  EXPECT_EQ(t.lookup(value_words, "X"), in_root);
  EXPECT_EQ(t.lookup(value_words, "X"), in_root);
  EXPECT_EQ(t.lookup(symbol_kind_bit(SYM_VARIABLE), "X"), nullptr);
  slim_symbol* nearer = t.define(SYM_ENUM_VALUE, "X", slim_symbol{});
  EXPECT_EQ(t.lookup(value_words, "X"), nearer);
  t.leave_scope();
  EXPECT_EQ(t.lookup(value_words, "X"), in_root);
}

// Lookups over several kinds take shortcuts through the name index (the
// only symbol of a name, the latest one); whatever the shortcut, the answer
// is the walk's: kinds in code order, each up the chain from the current
// scope (keywords from the root only).
TEST(SymbolTable, SeededLookupsMatchAWalkOfTheScopes) {
  // Names holding a '-' as unique names do, and as a text's own names may.
  const char* const names[] = {"idle", "s0", "s1", "busy", "x", "idle-0001", "s-1", "ns::idle", "guard::s0",
                               "ns::idle-0001"};
  const char* const scopes[] = {"guard", "ns", "inner", "other"};
  uint32_t seed = 7;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  auto walk = [](symbol_table& t, uint32_t mask, std::string_view name) -> slim_symbol* {
    for (int32_t kind = 0; kind < symbol_kind_count; ++kind) {
      if (!(mask & symbol_kind_bit(kind))) continue;
      for (slim_scope* s = kind == SYM_KEYWORD ? &t.root() : &t.current_scope(); s; s = s->parent)
        if (slim_symbol* found = s->find(kind, name)) return found;
    }
    return nullptr;
  };
  const int32_t kinds[] = {SYM_KEYWORD, SYM_COMMAND, SYM_ENUM_VALUE, SYM_STATE, SYM_VARIABLE};
  symbol_table t;
  for (int i = 0; i < 5000; ++i) {
    switch (next(6)) {
      case 0: t.enter_scope(scopes[next(4)]); break;
      case 1: t.leave_scope(); break;
      case 2:
      case 3: t.define(kinds[next(5)], names[next(10)], slim_symbol{}); break;
      default: {
        const char* name = names[next(7)];  // unqualified ones
        uint32_t mask = symbol_kind_bit(kinds[next(5)]) | symbol_kind_bit(kinds[next(5)]);
        if (next(2)) mask |= symbol_kind_bit(kinds[next(5)]);
        EXPECT_EQ(t.lookup(mask, name), walk(t, mask, name)) << i << " " << name << " mask " << mask;
        break;
      }
    }
  }
}

// The name index grows past its first room with every name still found
// (lookups over several kinds go through it), the empty name among them.
TEST(SymbolTable, ManyNamesStayFound) {
  symbol_table t;
  std::vector<slim_symbol*> defined;
  for (int i = 0; i < 3000; ++i) defined.push_back(t.define(SYM_STATE, "state_" + std::to_string(i), slim_symbol{}));
  slim_symbol* empty = t.define(SYM_COMMAND, "", slim_symbol{});
  const uint32_t mask = symbol_kind_bit(SYM_COMMAND) | symbol_kind_bit(SYM_STATE);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(t.lookup(mask, "state_" + std::to_string(i)), defined[i]) << i;
  EXPECT_EQ(t.lookup(mask, ""), empty);
  EXPECT_EQ(t.lookup(mask, "state_3000"), nullptr);
}

// A scope's names of a kind stay in their order, each once, however they
// arrive: at the end, before the others, or right after a base's numbered
// variants where a unique name goes (several bases of one scope sharing
// prefixes, the texts writing numbered names of their own in between), and
// every symbol stays where it was made.
TEST(SymbolTable, SeededDefinitionsKeepEachScopeInNameOrder) {
  const char* const words[] = {"x", "x-", "x-0050", "x-9999", "xZ", "x_1", "cmd", "cmd-", "cmd-0001", "cm",
                               "a", "zz", "", "cmd_", "y"};
  const char* const bases[] = {"x", "cmd", "cmd-", "y", "cm"};
  const char* const scopes[] = {"guard", "inner"};
  uint32_t seed = 3;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 214013u + 2531011u;
    return (seed >> 8) % bound;
  };
  symbol_table t;
  std::map<std::pair<const slim_scope*, int32_t>, std::set<std::string>> expected;
  std::vector<std::pair<slim_symbol*, std::string>> made;
  for (int i = 0; i < 4000; ++i) {
    const int32_t kind = next(3) ? SYM_COMMAND : SYM_RULE;
    std::string name;
    const size_t before = t.symbols().size();
    slim_symbol* s = nullptr;
    switch (next(7)) {
      case 0: t.enter_scope(scopes[next(2)]); continue;
      case 1: t.leave_scope(); continue;
      case 2: name = words[next(sizeof words / sizeof words[0])]; break;
      case 3: name = std::to_string(next(100000)); break;
      case 4: {
        // Made and placed in one step.
        bool fresh = false;
        s = t.define_unique_in_place(kind, bases[next(sizeof bases / sizeof bases[0])], name, fresh);
        ASSERT_TRUE(fresh) << name;
        break;
      }
      default: name = t.make_unique_name(kind, bases[next(sizeof bases / sizeof bases[0])]); break;
    }
    if (!s) s = t.define(kind, name, slim_symbol{});
    ASSERT_NE(s, nullptr);
    if (t.symbols().size() > before) made.emplace_back(s, name);
    expected[{&t.current_scope(), kind}].insert(name);
  }
  for (const auto& [where, names] : expected) {
    const slim_symbol_map& map = where.first->maps[where.second];
    std::vector<std::string> held;
    for (const slim_symbol_map::entry& e : map) held.emplace_back(e.name());
    ASSERT_EQ(held, std::vector<std::string>(names.begin(), names.end())) << where.first->name;
  }
  for (const auto& [s, name] : made) {
    EXPECT_EQ(std::string(s->name.c_str()), name);
    EXPECT_EQ(s->scope->find(s->kind, name), s) << name;
  }
}

// The maps' order is byte-wise on unsigned bytes, a prefix first.
TEST(SymbolTable, NameOrderIsByteWise) {
  const std::string names[] = {"",     "a",     "ab",        "abc",  "abcd", "abcde",     "abcdefgh", "abcdefghi",
                               "b",    "B",     "_",         "-",    "x-0001", "x-9999", "x-10000", "x_",
                               "\x7f", "\x80", "\xff\x01", "\xff", "slim_set_flag_command-0012",
                               "slim_set_flag_command-0013", "slim_set_flag_command"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      const int want = std::string_view(a).compare(b);
      const int got = compare_symbol_names(a, b);
      EXPECT_EQ(got < 0, want < 0) << '"' << a << "\" \"" << b << '"';
      EXPECT_EQ(got == 0, want == 0) << '"' << a << "\" \"" << b << '"';
      EXPECT_EQ(symbol_name_less{}(a, b), want < 0);
    }
  }
}

// Names are compared, matched and searched for ':' in steps of sixteen and
// four bytes, the last step overlapping: a difference (or a ':') at any
// place of any length is seen, and nothing past either name is read as
// part of it (the copies end where the names do, in room of their own).
TEST(SymbolTable, NameStepsSeeEveryPlace) {
  for (size_t length = 0; length <= 40; ++length) {
    const std::string base = std::string("slim_set_flag_command-0012-abcdefghijklmnop").substr(0, length);
    for (size_t at = 0; at < length; ++at) {
      for (const char other : {'\x01', ':', '\xff'}) {
        std::string changed = base;
        if (changed[at] == other) continue;
        changed[at] = other;
        const std::unique_ptr<char[]> a(new char[length]), b(new char[length]);
        std::memcpy(a.get(), base.data(), length);
        std::memcpy(b.get(), changed.data(), length);
        const std::string_view x(a.get(), length), y(b.get(), length);
        const int want = x.compare(y);
        EXPECT_EQ(compare_symbol_names(x, y) < 0, want < 0) << length << " " << at;
        EXPECT_EQ(compare_symbol_names(y, x) < 0, want > 0) << length << " " << at;
        EXPECT_FALSE(same_name_bytes(a.get(), b.get(), length)) << length << " " << at;
        EXPECT_EQ(holds_colon(b.get(), length), other == ':') << length << " " << at;
      }
    }
    const std::unique_ptr<char[]> a(new char[length + 1]), b(new char[length + 1]);
    std::memcpy(a.get(), base.data(), length);
    std::memcpy(b.get(), base.data(), length);
    EXPECT_TRUE(same_name_bytes(a.get(), b.get(), length)) << length;
    EXPECT_EQ(compare_symbol_names({a.get(), length}, {b.get(), length}), 0) << length;
    EXPECT_FALSE(holds_colon(a.get(), length)) << length;
    // A prefix sorts first, however long the shared part.
    a[length] = 'z';
    EXPECT_LT(compare_symbol_names({b.get(), length}, {a.get(), length + 1}), 0) << length;
    EXPECT_GT(compare_symbol_names({a.get(), length + 1}, {b.get(), length}), 0) << length;
  }
}

TEST(SymbolTable, QualifiedNameHelpers) {
  EXPECT_TRUE(has_scope_operator("a::b"));
  EXPECT_FALSE(has_scope_operator("a:b"));
  EXPECT_EQ(leading_scope("a::b::c"), "a");
  EXPECT_EQ(qualifier_of("a::b::c"), "a::b");
  EXPECT_EQ(last_component("a::b::c"), "c");
  EXPECT_EQ(last_component("c"), "c");
  EXPECT_EQ(qualifier_of("c"), "");
}

TEST(SymbolTable, KindNames) {
  EXPECT_STREQ(symbol_kind_name(SYM_KEYWORD), "SYM_KEYWORD");
  EXPECT_STREQ(symbol_kind_name(SYM_VARIABLE), "SYM_VARIABLE");
  EXPECT_STREQ(symbol_kind_name(11), "SYM_NONE");
  symbol_table t;
  EXPECT_EQ(t.define(11, "x", slim_symbol{}), nullptr);
  EXPECT_EQ(t.define(-1, "x", slim_symbol{}), nullptr);
  EXPECT_EQ(t.lookup_kind(11, "x"), nullptr);
}

}  // namespace

// Kept texts are cut from shared chunks: none may run into the next, across
// chunk ends and for texts up to the longest a token can be.
TEST(SymbolTable, KeptTextsStayWholeAcrossChunks) {
  symbol_table t;
  std::vector<std::pair<const char*, std::string>> kept;
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = i % 500 == 0 ? 4095 : (seed >> 16) % 40;
    std::string text(length, static_cast<char>('a' + i % 26));
    kept.emplace_back(t.keep_text(text.data(), text.size()), text);
  }
  for (const auto& [at, text] : kept) ASSERT_EQ(std::string(at), text);
}

// Short kept texts are copied in overlapping steps: every byte lands in
// its place at every length of each step's range, and the text ends where
// it should.
TEST(SymbolTable, KeptTextsKeepEveryByteInPlace) {
  symbol_table t;
  for (size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i);
    const char* at = t.keep_text(text.data(), text.size());
    EXPECT_EQ(std::string_view(at, length), text) << length;
    EXPECT_EQ(at[length], '\0') << length;
  }
}
