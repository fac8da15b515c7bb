/*
 * Checks how an argument text becomes values, how casts convert and nest, and how defaults
 * complete a list. The small value reader here stands in the parser's place: parse_argument_list
 * calls it for each token, and it calls read_cast, which calls it back for the operand.
 */
#include "ai/slim/text/parse/slim_arguments.h"

#include "ai/slim/text/parse/slim_diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A value reader as small as these tests need: numbers, strings, "new"
// (a symbol reference without a symbol) and nothing else.
void read_value(slim_reader& reader, const slim_buffer& token, parse_value& out);

// The name hides the four-file-wide overload inside this namespace, so the call in the body finds
// that one through its argument types. Passing read_value along is what lets a cast contain
// another cast.
void read_cast(slim_reader& reader, const slim_buffer&, parse_value& out) { read_cast(reader, out, read_value); }

void read_value(slim_reader& reader, const slim_buffer& token, parse_value& out) {
  switch (token_class(token.view())) {
    case slim_token_number:
      out.text.assign(token.text, static_cast<int>(token.length));
      parse_number_literal(out);
      break;
    case slim_token_quote: {
      slim_buffer literal;
      reader.read_string_literal(literal);
      out.text.assign(literal.text, static_cast<int>(literal.length));
      out.kind = SLIM_STRING;
      break;
    }
    case slim_token_open_paren:
      read_cast(reader, token, out);
      break;
    case slim_token_identifier:
      if (token.view() == "new") out.set_symbol(nullptr);
      break;  // an unknown word leaves the value unset
    default: break;
  }
}

// The text "outer" lies under the list, so the last checks can tell that the list's own text was
// popped and that nothing of the one beneath was consumed.
TEST(SlimArguments, ValuesOfAnArgumentText) {
  slim_reader reader;
  reader.push_text("outer", -1);
  std::vector<parse_value> args;
  parse_argument_list(reader, "1, \"a\" \"b\", new 2.5, unknown, 7", args, read_value);
  std::vector<int32_t> kinds;
  for (const parse_value& v : args) kinds.push_back(v.kind);
  // "new" adds nothing; the unknown word is a value without a kind, not a
  // second 2.5.
  EXPECT_EQ(kinds, (std::vector<int32_t>{SLIM_INT, SLIM_STRING, SLIM_FLOAT, SLIM_NO_VALUE, SLIM_INT}));
  EXPECT_STREQ(args[1].text.c_str(), "ab");
  EXPECT_EQ(args[3].data, 0u);
  EXPECT_EQ(args[4].data, 7u);
  EXPECT_EQ(reader.depth(), 1u);
  slim_buffer b;
  reader.read_token(b);
  EXPECT_EQ(b.view(), "outer");
}

TEST(SlimArguments, Casts) {
  // The bits of a float, since a value's data holds a FLOAT as its raw 32 bits.
  auto f = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  struct row {
    const char* text;  // an argument text
    int32_t kind;
    uint32_t data;
    size_t count;
  };
  // In "(float)(int)2.5" the inner cast runs first: 2.5 becomes 2, then 2.0f. The unknown "double"
  // loses the kind but keeps the data 1, and the 4 after it is still read as a second value.
  const row rows[] = {
      {"(float)3", SLIM_FLOAT, f(3.0f), 1},
      {"(int)-2.7", SLIM_INT, static_cast<uint32_t>(-2), 1},
      {"(s8)200", SLIM_INT8, 200, 1},
      {"(unsigned int) 7", SLIM_UINT, 7, 1},
      {"(float)(int)2.5", SLIM_FLOAT, f(2.0f), 1},
      {"(double)1, 4", SLIM_NO_VALUE, 1, 2},
  };
  for (const row& r : rows) {
    slim_reader reader;
    std::vector<parse_value> args;
    parse_argument_list(reader, r.text, args, read_value);
    ASSERT_EQ(args.size(), r.count) << r.text;
    EXPECT_EQ(args[0].kind, r.kind) << r.text;
    EXPECT_EQ(args[0].data, r.data) << r.text;
  }
  // Casts of casts stop at the nesting cap: the innermost operand is left
  // without a value and the reader's count comes back to 0.
  std::string deep;
  // Enough casts to pass the cap. The skipped operand has data 0 and no kind, so the casts around
  // it only set the kind to FLOAT, which gives 0.0f rather than 1.0f.
  for (int i = 0; i < 80; ++i) deep += "(float)";
  deep += "1";
  slim_diagnostics d;
  slim_reader reader(&d);
  std::vector<parse_value> args;
  parse_argument_list(reader, deep, args, read_value);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].kind, SLIM_FLOAT);
  EXPECT_EQ(args[0].data, f(0.0f));
  EXPECT_TRUE(d.has(SLIM018_NESTING_TOO_DEEP));
  EXPECT_EQ(reader.nesting(), 0);
  EXPECT_EQ(reader.depth(), 0u);
}

TEST(SlimArguments, DefaultsFillThePositionsNotGiven) {
  // Four parameters, the last two with defaults.
  std::vector<parse_value> defaults(4);
  defaults[2].kind = SLIM_INT;
  defaults[2].data = 20;
  defaults[3].kind = SLIM_BOOL;
  defaults[3].data = 1;
  struct row {
    size_t given;
    std::vector<int32_t> kinds;
  };
  // The given arguments are all FLOAT, so INT and BOOL mark the positions filled from the
  // defaults. With five given, more than there are parameters, nothing is added or removed.
  const row rows[] = {
      {0, {SLIM_NO_VALUE, SLIM_NO_VALUE, SLIM_INT, SLIM_BOOL}},
      {2, {SLIM_FLOAT, SLIM_FLOAT, SLIM_INT, SLIM_BOOL}},
      {3, {SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT, SLIM_BOOL}},
      {4, {SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT}},
      {5, {SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT, SLIM_FLOAT}},
  };
  for (const row& r : rows) {
    std::vector<parse_value> args(r.given);
    for (parse_value& v : args) v.kind = SLIM_FLOAT;
    append_default_arguments(args, defaults);
    std::vector<int32_t> kinds;
    for (const parse_value& v : args) kinds.push_back(v.kind);
    EXPECT_EQ(kinds, r.kinds) << r.given;
  }
}

}  // namespace
