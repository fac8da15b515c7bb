/*
 * Checks the reader, the literal and cast conversions, the constant expressions and the
 * diagnostics list, mostly through tables of rows that each give a text and what must come of it.
 * A case pushes its text on a reader, calls the one read under test, then reads the next token or
 * looks at the position to prove where the read stopped. The reader points into the pushed bytes
 * and does not own them, so the row's string has to outlive the reader. Where findings matter, the
 * case passes its own sink. Two in-place reads are compared with their buffered twins, and the
 * last test runs damaged texts through the readers together.
 */
#include "ai/slim/text/parse/slim_lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_lexer_test_support.h"
#include "ai/slim/text/parse/symbol_table.h"

namespace {

// Splits a whole text with a reader of its own. With no sink given, findings go to the one the
// reader owns, so callers pass `d` only when they want to inspect them.
std::vector<std::string> tokens_of(const std::string& text, slim_diagnostics* d = nullptr) {
  slim_reader r(d);
  r.push_text(text.data(), static_cast<int32_t>(text.size()));
  std::vector<std::string> out;
  slim_buffer b;
  for (;;) {
    r.read_token(b);
    // Separators are skipped before a token starts, so an empty token can only mean the end of the
    // text.
    if (b.empty()) break;
    // The view points into `b`, which the next read overwrites, so the token is copied out here.
    out.emplace_back(b.view());
  }
  return out;
}

using tokens = std::vector<std::string>;

// Blanks, ',', ';' and '#' only separate and leave no token. Operators come one character at a
// time, which is why "<<" arrives as two "<" and whoever reads a shift has to pair them.
TEST(SlimLexer, Tokens) {
  struct row {
    std::string text;
    tokens expected;
  };
  // A number takes letters only in narrow cases: "1.0f" keeps its 'f' and "0xff" its lower-case
  // digits, but "1e5" breaks before the 'e' and "0x1A" before the capital. A '-' joins the number
  // only when it touches it, so "- 1" is two tokens.
  const row rows[] = {
      {"a,b;c#d", {"a", "b", "c", "d"}},
      {"a , b ; c #d", {"a", "b", "c", "d"}},
      {"ai_target::TARGET_LOS|ai_target::TARGET_ALIVE", {"ai_target::TARGET_LOS", "|", "ai_target::TARGET_ALIVE"}},
      {"slim::slim_state idle(", {"slim::slim_state", "idle", "("}},
      {"-1.0f", {"-1.0f"}},
      {"- 1", {"-", "1"}},
      {"-12.5f", {"-12.5f"}},
      {"1e5", {"1", "e5"}},
      {"0xff", {"0xff"}},
      {"0xAB", {"0x", "AB"}},
      {"0x1A", {"0x1", "A"}},
      {"-0x5", {"-0x5"}},
      // "::" joins only with a character behind it in the text.
      {"a::", {"a", ":", ":"}},
      {"a::b", {"a::b"}},
      {"a:: b", {"a::", "b"}},
      {"x=(B<<1)", {"x", "=", "(", "B", "<", "<", "1", ")"}},
      {"{&new}", {"{", "&", "new", "}"}},
      {"\"q\"", {"\"", "q", "\""}},
      {"", {}},
      {" \t\r\n,;#", {}},
  };
  for (const row& r : rows) EXPECT_EQ(tokens_of(r.text), r.expected) << r.text;
}

// A text ends at its length or its first NUL, whichever is first.
TEST(SlimLexer, TextEndsAtFirstNul) {
  // The size less one leaves seven bytes, "abc", the NUL and "def". The string must be built with
  // that count, since from the bare pointer it would end at the NUL and the case would prove
  // nothing.
  const char text[] = "abc\0def";
  EXPECT_EQ(tokens_of(std::string(text, sizeof text - 1)), tokens{"abc"});
  slim_reader r;
  r.push_text("abcdef", 3);
  EXPECT_EQ(r.top().length, 3u);
  // This text goes on top of the first one, so top() now describes it. With -1 the length is found
  // by looking for the NUL: two characters.
  r.push_text("ab\0cd", -1);
  EXPECT_EQ(r.top().length, 2u);
}

TEST(SlimLexer, TokenClasses) {
  struct row {
    const char* token;
    slim_token_class expected;
  };
  // Only '-' needs a second character to be classed: "-1" and "-.5" are numbers, "-x" and a lone
  // "-" are minus.
  const row rows[] = {
      {"abc", slim_token_identifier}, {"_x", slim_token_identifier}, {"12", slim_token_number},
      {".5", slim_token_number},      {"-1", slim_token_number},     {"-.5", slim_token_number},
      {"-", slim_token_minus},        {"-x", slim_token_minus},      {"\"", slim_token_quote},
      {"(", slim_token_open_paren},   {")", slim_token_close_paren}, {"[", slim_token_open_bracket},
      {"]", slim_token_close_bracket}, {"{", slim_token_open_brace}, {"}", slim_token_close_brace},
      {"&", slim_token_ampersand},    {"|", slim_token_bar},         {"=", slim_token_equals},
      {"*", slim_token_star},         {"/", slim_token_slash},       {"+", slim_token_plus},
      {"<", slim_token_less},         {">", slim_token_greater},     {":", slim_token_other},
      {"", slim_token_other},
  };
  for (const row& r : rows) EXPECT_EQ(token_class(std::string_view(r.token)), r.expected) << r.token;
  // The empty token is "other" by an early return, while a NUL character gets there through the
  // table. Both paths are checked.
  EXPECT_EQ(token_class('\0'), slim_token_other);
}

// An overlong token is handed out in pieces of at most 4095 characters, and no character is lost
// between them.
TEST(SlimLexer, LongTokensAreCutAndTheRestReadNext) {
  struct row {
    char fill;
    size_t length;
  };
  for (const row& r : {row{'a', 4095}, row{'a', 4096}, row{'7', 4095}, row{'7', 5000}, row{'a', 9000}}) {
    slim_diagnostics d;
    std::string text(r.length, r.fill);
    tokens got = tokens_of(text + " z", &d);
    std::string joined;
    // Stops before the last token, the "z". Written as `i + 1 < size` because `size - 1` would
    // wrap round on an empty list.
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_LE(got[i].size(), slim_max_token_length);
      joined += got[i];
    }
    EXPECT_EQ(joined, text) << r.length;
    EXPECT_EQ(got.back(), "z");
    // The length divided by 4095 and rounded up, plus one for "z": 4096 gives 8190 / 4095 = 2
    // pieces and 3 tokens, 9000 gives 3 pieces and 4 tokens.
    EXPECT_EQ(got.size(), (r.length + 4094) / 4095 + 1) << r.length;
    // Exactly 4095 characters fill the buffer without a cut, so nothing may be reported there; one
    // more must be.
    EXPECT_EQ(d.has(SLIM020_TOKEN_CUT), r.length > 4095) << r.length;
  }
}

TEST(SlimLexer, StringLiterals) {
  struct row {
    std::string text;  // after the opening quote
    std::string literal;
    std::string next_token;
  };
  // Only blanks may stand between literals that join. In the third row a comma comes between, so
  // the literal ends at "abc" and the next token is the quote that opens "def". An empty next
  // token means the text was used up.
  const row rows[] = {
      {"abc\" \"def\" x", "abcdef", "x"},
      {"ab\"\n\t\r \"cd\"", "abcd", ""},
      {"abc\", \"def\"", "abc", "\""},
      {"a\\\" b", "a\\", "b"},  // no escapes: a backslash is a character
      {"abc\"", "abc", ""},
      {"abc\"   ", "abc", ""},
      {"a\"\"b\" c", "ab", "c"},
  };
  for (const row& r : rows) {
    slim_reader reader;
    reader.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    slim_buffer b;
    reader.read_string_literal(b);
    EXPECT_EQ(b.view(), r.literal) << r.text;
    reader.read_token(b);
    EXPECT_EQ(b.view(), r.next_token) << r.text;
  }
}

// The in-place literal reader takes exactly the literals the buffered one
// reads as one piece, giving the same text and leaving the same position,
// and declines the rest without reading or reporting anything; the closing
// quote lands at every offset of a 16-byte block.
TEST(SlimLexer, PlainStringLiteralsReadAsTheBufferedReaderDoes) {
  struct row {
    std::string text;  // after the opening quote
    bool plain;
  };
  // A literal that another one follows cannot be a single part of the text, so it is declined, as
  // is one that never closes. The last two rows sit on the limit: 4095 characters still pass, 4096
  // do not.
  std::vector<row> rows = {
      {"abc\" x", true},
      {"abc\"   ", true},
      {"abc\", \"def\"", true},
      {"\" x", true},
      {"abc\" \"def\" x", false},
      {"ab\"\n\t\r \"cd\"", false},
      {"a\"\"b\" c", false},
      {"open to the end", false},
      {std::string(slim_max_token_length, 'a') + "\" x", true},
      {std::string(slim_max_token_length + 1, 'a') + "\" x", false},
  };
  // The comma after the quote keeps the literal from joining, so each of these rows stays plain.
  // Forty lengths carry the quote through two whole 16-byte blocks and into a third.
  for (size_t pad = 0; pad < 40; ++pad) rows.push_back({std::string(pad, 'q') + "\", next", true});
  for (const row& r : rows) {
    // Each reader has its own sink, so a cut or an open string reported by the buffered read
    // cannot be taken for a finding of the plain one.
    slim_diagnostics plain_findings, buffered_findings;
    slim_reader plain(&plain_findings), buffered(&buffered_findings);
    plain.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    buffered.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    slim_buffer b;
    buffered.read_string_literal(b);
    std::string_view literal;
    // Stops the test on a mismatch, because `literal` means something only when the read returned
    // true.
    ASSERT_EQ(plain.read_plain_string_literal(literal), r.plain) << r.text;
    EXPECT_TRUE(plain_findings.list().empty()) << r.text;
    if (r.plain) {
      EXPECT_EQ(literal, b.view()) << r.text;
      // Comparing addresses shows that the view lies in the text itself and is not a copy with
      // equal characters.
      EXPECT_EQ(literal.data(), r.text.data()) << r.text;
      EXPECT_EQ(plain.top().position, buffered.top().position) << r.text;
    } else {
      // A refusal must leave the position at the start, since the caller then lets
      // read_string_literal read the same literal from there.
      EXPECT_EQ(plain.top().position, 0u) << r.text;
    }
  }
}

// A bracketed text read in place is the text the buffered read copies, cut
// at the same length with the same findings, and the reading goes on from
// the same place.
TEST(SlimLexer, BracketedViewsHoldTheBufferedText) {
  // The last two rows lie on both sides of the cut: 4095 characters fit, 4995 lose 900 in both
  // reads.
  const std::string rows[] = {
      "a, \"x)\", g(b)) rest",
      ") x",
      "(1)) x",
      "no close at all",
      std::string(slim_max_token_length, 'a') + ") x",
      std::string(slim_max_token_length + 900, 'a') + ") x",
  };
  for (const std::string& text : rows) {
    slim_diagnostics view_findings, buffer_findings;
    slim_reader in_place(&view_findings), copied(&buffer_findings);
    in_place.push_text(text.data(), static_cast<int32_t>(text.size()));
    copied.push_text(text.data(), static_cast<int32_t>(text.size()));
    slim_buffer b;
    copied.read_bracketed_text(b);
    const std::string_view group = in_place.read_bracketed_view();
    EXPECT_EQ(group, b.view()) << text;
    EXPECT_EQ(in_place.top().position, copied.top().position) << text;
    // The sizes have to agree before the loop below, which uses one index for both lists.
    ASSERT_EQ(view_findings.list().size(), buffer_findings.list().size()) << text;
    for (size_t i = 0; i < view_findings.list().size(); ++i) {
      EXPECT_EQ(view_findings.list()[i].code, buffer_findings.list()[i].code) << text;
      // The rows hold no line feed, so everything is on the first line and the column alone tells
      // the places apart.
      EXPECT_EQ(view_findings.list()[i].column, buffer_findings.list()[i].column) << text;
    }
  }
}

TEST(SlimLexer, UnterminatedStringRunsToTheEndAndIsReported) {
  slim_diagnostics d;
  slim_reader reader(&d, "guard.slim");
  std::string text = "x\n  \"open to the end";
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  slim_buffer b;
  // The first read takes "x", the second the quote. read_string_literal expects the position right
  // after that quote.
  reader.read_token(b);
  reader.read_token(b);
  ASSERT_EQ(b.view(), "\"");
  reader.read_string_literal(b);
  EXPECT_EQ(b.view(), "open to the end");
  EXPECT_TRUE(reader.at_end());
  ASSERT_EQ(d.list().size(), 1u);
  EXPECT_EQ(d.list()[0].code, SLIM021_UNTERMINATED_STRING);
  EXPECT_EQ(d.list()[0].line, 2u);
  EXPECT_EQ(d.list()[0].column, 3u);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // formatted finding begins with its code, file and place.
  EXPECT_EQ(slim_diagnostics::format(d.list()[0]).rfind("SLIM021 guard.slim:2:3: ", 0), 0u);
}

// The limit holds for the joined literal, not for each piece: 3000 'a' leave room for 1095 of the
// 3000 'b'. The rest is still read past, so the next token is "next" and not a run of 'b'.
TEST(SlimLexer, JoinedStringsAreCutAt4095InAll) {
  std::string text = "\"" + std::string(3000, 'a') + "\" \"" + std::string(3000, 'b') + "\" next";
  slim_diagnostics d;
  slim_reader reader(&d);
  // Starts one character in, behind the opening quote, as if its token had already been read.
  reader.push_text(text.data() + 1, static_cast<int32_t>(text.size() - 1));
  slim_buffer b;
  reader.read_string_literal(b);
  EXPECT_EQ(b.length, slim_max_token_length);
  // Five characters on each side of the seam at 3000: neither the quotes nor the blank between the
  // pieces get into the result.
  EXPECT_EQ(b.view().substr(2995, 10), "aaaaabbbbb");
  EXPECT_TRUE(d.has(SLIM026_STRING_CUT));
  reader.read_token(b);
  EXPECT_EQ(b.view(), "next");
}

TEST(SlimLexer, BracketedTexts) {
  struct row {
    std::string text;  // after the opening bracket
    bool square;
    std::string group;
    std::string next_token;
  };
  // The closing bracket is consumed but not part of the result, while nested pairs and quoted
  // parts stay in it, quotes included.
  const row rows[] = {
      {"a, \"x)\", g(b)) rest", false, "a, \"x)\", g(b)", "rest"},
      // The only ')' before the real one is quoted, with or without a later '('.
      {"\"a)\") tail", false, "\"a)\"", "tail"},
      {"\"a)\") tail(x)", false, "\"a)\"", "tail"},
      {"(1)) x", false, "(1)", "x"},
      {") x", false, "", "x"},
      {"3] = {1}", true, "3", "="},
      {"a[\"]\"]] b", true, "a[\"]\"]", "b"},
  };
  for (const row& r : rows) {
    slim_reader reader;
    reader.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    slim_buffer b;
    if (r.square) reader.read_square_bracketed_text(b);
    else reader.read_bracketed_text(b);
    EXPECT_EQ(b.view(), r.group) << r.text;
    reader.read_token(b);
    EXPECT_EQ(b.view(), r.next_token) << r.text;
  }
}

// The closing bracket, a nested pair and a quoted closer at every place of
// a long text, so that each lands at every offset of a 16-byte block, on a
// block's end, across one and in the tail past the last whole block.
TEST(SlimLexer, BracketedTextsMatchAtEveryPlace) {
  for (size_t pad = 0; pad < 40; ++pad) {
    const std::string fill(pad, 'x');
    struct row {
      std::string text;
      std::string group;
    };
    // The third row puts ")(" in quotes in that order on purpose: if quoted brackets counted, its
    // ')' would close the group at once, and the '(' could not make up for it.
    const row rows[] = {
        {fill + ") rest", fill},
        {fill + "(a)b) rest", fill + "(a)b"},
        {fill + "\"q)(\"y) rest", fill + "\"q)(\"y"},
        {"\"" + fill + ")\") rest", "\"" + fill + ")\""},
        {fill + "(" + fill + "(" + fill + "))" + fill + ") rest", fill + "(" + fill + "(" + fill + "))" + fill},
    };
    for (const row& r : rows) {
      slim_reader reader;
      reader.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
      slim_buffer b;
      reader.read_bracketed_text(b);
      EXPECT_EQ(b.view(), r.group) << r.text;
      reader.read_token(b);
      EXPECT_EQ(b.view(), "rest") << r.text;
    }
    // Unclosed: the whole text, however long, and the end of it.
    const std::string open = fill + "(" + fill;
    slim_reader reader;
    reader.push_text(open.data(), static_cast<int32_t>(open.size()));
    slim_buffer b;
    reader.read_bracketed_text(b);
    EXPECT_EQ(b.view(), open);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(SlimLexer, UnclosedGroupsAndStatementsRunToTheEnd) {
  struct row {
    std::string text;
    // Chooses the read below; a square-bracketed read is not among the choices.
    int which;  // 0 parenthesis, 1 statement
    std::string result;
    int32_t code;
  };
  // An opener left open hides what would have ended the read. In the second row the ')' falls
  // inside the unclosed quote, and in the last the ';' falls inside the unclosed parenthesis, so
  // both run to the end of the text.
  const row rows[] = {
      {"a, (b", 0, "a, (b", SLIM022_UNTERMINATED_GROUP},
      {"a, \"b)", 0, "a, \"b)", SLIM022_UNTERMINATED_GROUP},
      {"1, 2", 1, "1, 2", SLIM023_UNTERMINATED_STATEMENT},
      {"f(1;2", 1, "f(1;2", SLIM023_UNTERMINATED_STATEMENT},
  };
  for (const row& r : rows) {
    slim_diagnostics d;
    slim_reader reader(&d);
    reader.push_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    slim_buffer b;
    if (r.which == 0) reader.read_bracketed_text(b);
    else reader.read_statement_text(b);
    EXPECT_EQ(b.view(), r.result) << r.text;
    EXPECT_TRUE(reader.at_end()) << r.text;
    EXPECT_TRUE(d.has(r.code)) << r.text;
  }
}

// The semicolons in the call, in the string and in the square brackets are passed over. The one
// after the closing brace ends the statement; it is consumed but left out of the result.
TEST(SlimLexer, StatementTextEndsAtTheSemicolonOutsideGroupsAndQuotes) {
  std::string text = "x[2] = { f(1; 2), \"a;b\", [;] }; next";
  slim_reader reader;
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  slim_buffer b;
  reader.read_statement_text(b);
  EXPECT_EQ(b.view(), "x[2] = { f(1; 2), \"a;b\", [;] }");
  reader.read_token(b);
  EXPECT_EQ(b.view(), "next");
}

// Cutting limits what is kept, not how far the read goes. If the position stopped at the cut, the
// next token would be the remaining 905 'a' and the closing ')' would be left for the caller to
// trip over.
TEST(SlimLexer, OverlongGroupIsCutButReadPastWhole) {
  std::string text = std::string(5000, 'a') + ") after";
  slim_diagnostics d;
  slim_reader reader(&d);
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  slim_buffer b;
  reader.read_bracketed_text(b);
  EXPECT_EQ(b.length, slim_max_token_length);
  EXPECT_TRUE(d.has(SLIM020_TOKEN_CUT));
  reader.read_token(b);
  EXPECT_EQ(b.view(), "after");
}

TEST(SlimLexer, SkipLine) {
  std::string text = "once x\nnext\n";
  slim_reader reader;
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  slim_buffer b;
  reader.read_token(b);
  reader.skip_line();
  reader.read_token(b);
  EXPECT_EQ(b.view(), "next");
  // The position is still before the line feed that ends "next", so this call takes it and reaches
  // the end of the text. The second call then finds no line feed at all.
  reader.skip_line();
  reader.skip_line();  // without a line feed: to the end, and no further
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.top().position, reader.top().length);
}

TEST(SlimLexer, PeekLeavesThePosition) {
  slim_reader reader;
  reader.push_text("alpha beta", -1);
  slim_buffer b;
  reader.peek_token(b);
  EXPECT_EQ(b.view(), "alpha");
  reader.read_token(b);
  EXPECT_EQ(b.view(), "alpha");
}

// Nested texts are read on their own and the one below continues where it
// was; the 128 cursors reserved at the start hold without reallocating.
TEST(SlimLexer, CursorStack) {
  slim_reader reader;
  // Taken before the first push, so that the comparison after 128 pushes shows whether the vector
  // had to grow.
  const size_t capacity = reader.cursors().capacity();
  EXPECT_GE(capacity, slim_reader::reserved_cursors);
  std::vector<std::string> texts;
  // The list is complete before a pointer into it is taken. Pushing texts while it still grew
  // could move the strings and leave cursors pointing at freed bytes.
  for (int i = 0; i < 128; ++i) texts.push_back("t" + std::to_string(i) + " rest");
  for (const std::string& t : texts) reader.push_text(t.data(), static_cast<int32_t>(t.size()));
  EXPECT_EQ(reader.cursors().capacity(), capacity);
  EXPECT_EQ(reader.depth(), 128u);
  slim_buffer b;
  // Reads from the top down. Each text must still be at its own start, untouched by the reads
  // above it.
  for (int i = 127; i >= 0; --i) {
    reader.read_token(b);
    EXPECT_EQ(b.view(), "t" + std::to_string(i));
    reader.pop_text();
  }
  // Deeper stacks still work; popping an empty stack does nothing.
  for (int i = 0; i < 300; ++i) reader.push_text("x", -1);
  // One pop more than there were pushes. After it, reading from the empty stack must give the
  // empty token, just as the end of a text does.
  for (int i = 0; i < 301; ++i) reader.pop_text();
  EXPECT_EQ(reader.depth(), 0u);
  reader.read_token(b);
  EXPECT_TRUE(b.empty());
}

TEST(SlimNumbers, Literals) {
  struct row {
    const char* text;
    int32_t kind;
    uint32_t data;
  };
  // Gives the bits of a float, since `data` holds them as an unsigned word. Comparing words makes
  // the check exact, with no tolerance.
  auto f = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  // A '.' decides before a '-', so "-1.0f" is FLOAT. A '-' then makes INT wherever it stands, as
  // in "5-", and keeps the kind INT even when the value saturates at 0x80000000. Without either,
  // size decides: 2147483647 is INT, 2147483648 is UINT.
  const row rows[] = {
      {"1.5", SLIM_FLOAT, f(1.5f)},
      {"-1.0f", SLIM_FLOAT, f(-1.0f)},
      {".25", SLIM_FLOAT, f(0.25f)},
      {"1.0.0", SLIM_FLOAT, f(1.0f)},
      {"0x1.8", SLIM_FLOAT, f(0.0f)},  // no hexadecimal floats
      {".", SLIM_FLOAT, f(0.0f)},
      {"-3", SLIM_INT, static_cast<uint32_t>(-3)},
      {"42", SLIM_INT, 42},
      {"0x10", SLIM_INT, 16},
      {"0xff", SLIM_INT, 255},
      {"2147483647", SLIM_INT, 0x7FFFFFFF},
      {"2147483648", SLIM_UINT, 0x80000000u},
      {"0xffffffff", SLIM_UINT, 0xFFFFFFFFu},
      {"4294967295", SLIM_UINT, 0xFFFFFFFFu},
      {"3000000000", SLIM_UINT, 3000000000u},
      {"99999999999", SLIM_UINT, 0xFFFFFFFFu},  // saturates
      {"-99999999999", SLIM_INT, 0x80000000u},
      {"-0x5", SLIM_INT, 0},  // a minus sign makes it decimal: "-0"
      {"5-", SLIM_INT, 5},
      {"0x", SLIM_INT, 0},
      {"-", SLIM_INT, 0},
      {"0xf-", SLIM_INT, 15},
      {"12f", SLIM_INT, 12},
  };
  for (const row& r : rows) {
    parse_value v;
    v.text = r.text;
    parse_number_literal(v);
    EXPECT_EQ(v.kind, r.kind) << r.text;
    EXPECT_EQ(v.data, r.data) << r.text;
  }
  // Past the float range: infinity above, zero below, as the C library.
  uint32_t data;
  int32_t kind;
  // Sixty nines are about 1e60, far above the largest float, near 3.4e38. The second text is
  // 1e-61, below the smallest one above zero.
  parse_number_literal(std::string(60, '9') + ".0", data, kind);
  EXPECT_EQ(data, f(std::numeric_limits<float>::infinity()));
  parse_number_literal("0." + std::string(60, '0') + "1", data, kind);
  EXPECT_EQ(data, f(0.0f));
}

TEST(SlimCasts, KindsAndConversions) {
  // Names match exactly, case included: "Float" is as unknown as "double", and both give
  // SLIM_NO_VALUE.
  EXPECT_EQ(cast_kind("float"), SLIM_FLOAT);
  EXPECT_EQ(cast_kind("u32"), SLIM_UINT);
  EXPECT_EQ(cast_kind("unsigned int"), SLIM_UINT);
  EXPECT_EQ(cast_kind("i32"), SLIM_INT);
  EXPECT_EQ(cast_kind("s8"), SLIM_INT8);
  EXPECT_EQ(cast_kind("int"), SLIM_INT);
  EXPECT_EQ(cast_kind("double"), SLIM_NO_VALUE);
  EXPECT_EQ(cast_kind("Float"), SLIM_NO_VALUE);

  auto f = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  struct row {
    int32_t from_kind;
    uint32_t from_data;
    const char* type;
    int32_t kind;
    uint32_t data;
  };
  // The source kind decides how the bits are read: 0xFFFFFFFF as UINT becomes 4294967296.0, the
  // nearest float. Floats are cut toward zero, so -2.7 gives -2, and -1.5 to "u32" gives -1, which
  // is 0xFFFFFFFF. A cast to "s8" does not narrow: 200 stays 200. An unknown type changes the kind
  // and leaves the data.
  const row rows[] = {
      {SLIM_INT, 3, "float", SLIM_FLOAT, f(3.0f)},
      {SLIM_INT, static_cast<uint32_t>(-3), "float", SLIM_FLOAT, f(-3.0f)},
      {SLIM_ENUM, 7, "float", SLIM_FLOAT, f(7.0f)},
      {SLIM_UINT, 0xFFFFFFFFu, "float", SLIM_FLOAT, f(4294967296.0f)},
      {SLIM_BOOL, 1, "float", SLIM_FLOAT, f(1.0f)},
      {SLIM_BOOL, 0x100, "float", SLIM_FLOAT, f(0.0f)},  // the low byte only
      {SLIM_FLOAT, f(2.7f), "int", SLIM_INT, 2},
      {SLIM_FLOAT, f(-2.7f), "int", SLIM_INT, static_cast<uint32_t>(-2)},
      {SLIM_FLOAT, f(3e10f), "int", SLIM_INT, 0x80000000u},  // no 32-bit result
      {SLIM_BOOL, 1, "u32", SLIM_UINT, 1},
      {SLIM_FLOAT, f(-1.5f), "u32", SLIM_UINT, 0xFFFFFFFFu},
      {SLIM_FLOAT, f(3e9f), "u32", SLIM_UINT, 3000000000u},
      {SLIM_INT, 5, "s8", SLIM_INT8, 5},
      {SLIM_INT, 200, "s8", SLIM_INT8, 200},
      {SLIM_ENUM, 9, "int", SLIM_INT, 9},
      {SLIM_STRING, 0, "float", SLIM_FLOAT, 0},
      {SLIM_INT, 5, "double", SLIM_NO_VALUE, 5},
  };
  for (const row& r : rows) {
    parse_value v;
    v.kind = r.from_kind;
    v.data = r.from_data;
    convert_value(v, cast_kind(r.type));
    EXPECT_EQ(v.kind, r.kind) << r.from_kind << " " << r.from_data << " to " << r.type;
    EXPECT_EQ(v.data, r.data) << r.from_kind << " " << r.from_data << " to " << r.type;
  }
}

// Named constants the expressions below read.
struct constants {
  symbol_table table;
  constants() {
    // Defines one named constant as an enum value, the symbol type that the expressions and
    // or-chains are tested with.
    auto value = [this](const char* name, int32_t v) {
      slim_symbol s;
      s.value = v;
      table.define(SYM_ENUM_VALUE, name, s);
    };
    // The two target flags and 5 share no bits, so an or of them shows which ones took part: 0x40
    // | 0x10 is 0x50, and with B it is 0x55.
    value("B", 5);
    value("ai_target::TARGET_ALIVE", 0x10);
    value("ai_target::TARGET_LOS", 0x40);
    value("DIRECTION_COUNT", 4);
  }
};

TEST(SlimExpressions, StrictlyLeftToRight) {
  constants c;
  struct row {
    const char* text;
    int32_t expected;
  };
  // Each operator applies to the total so far: "1 + 2 * 3" is (1 + 2) * 3 = 9. An operand with no
  // operator before it resets the total to 0, so "1 = 2 + 3" goes 1, 0, 3. A leading minus
  // subtracts from 0. Shift counts are masked, 33 & 31 = 1, and overflow wraps round.
  const row rows[] = {
      {"1 + 2 * 3", 9},
      {"2 + 3 * 4", 20},
      {"(1 << 4) | 2", 18},
      {"8 >> 1", 4},
      {"1 < 2", 1},
      {"3 > 5", 0},
      {"7 / 2", 3},
      {"-7 / 2", -3},
      {"-8 >> 1", -4},
      {"B << 1", 10},
      {"(B << 1)", 10},
      {"ai_target::TARGET_LOS | ai_target::TARGET_ALIVE", 0x50},
      {"DIRECTION_COUNT - 1", 3},
      {"4 5", 0},              // two operands without an operator
      {"1 + 2 3", 0},
      {"1.5 + 2", 2},          // a float operand counts as 0
      {"0xffffffff + 1", 1},   // so does an unsigned one
      {"1 << 33", 2},          // shift counts use their low 5 bits
      {"2147483647 + 1", std::numeric_limits<int32_t>::min()},
      {"-2147483648 / -1", std::numeric_limits<int32_t>::min()},
      {"1 = 2 + 3", 3},        // "=" is ignored, so 2 follows 1 with no operator
      {"- 5", -5},
      {"", 0},
  };
  for (const row& r : rows) {
    slim_reader reader;
    EXPECT_EQ(evaluate_constant_expression(reader, r.text, &c.table), r.expected) << r.text;
    // The evaluator pushes the expression on the reader and has to pop it again on each path, the
    // empty text included, or the caller would go on reading the wrong text.
    EXPECT_EQ(reader.depth(), 0u) << r.text;
  }
}

TEST(SlimExpressions, OddOperandsAreReportedAndCountAsZero) {
  constants c;
  struct row {
    const char* text;
    int32_t expected;
    int32_t code;
  };
  // A finding does not stop the evaluation: the unknown name counts as 0 and 3 is still added, and
  // the unclosed group is read to the end of the text and gives 1 + 2.
  const row rows[] = {
      {"6 / 0", 0, SLIM024_DIVISION_BY_ZERO},
      {"UNKNOWN + 3", 3, SLIM025_UNKNOWN_CONSTANT},
      {"(1 + 2", 3, SLIM022_UNTERMINATED_GROUP},
  };
  for (const row& r : rows) {
    slim_diagnostics d;
    slim_reader reader(&d);
    EXPECT_EQ(evaluate_constant_expression(reader, r.text, &c.table), r.expected) << r.text;
    EXPECT_TRUE(d.has(r.code)) << r.text;
  }
  // Without a table every name is 0.
  slim_reader reader;
  EXPECT_EQ(evaluate_constant_expression(reader, "B + 1", nullptr), 1);
}

// Each nested level holds its own buffers, so nesting stops at 64 levels:
// the level past the cap reads as 0 and the nesting count comes back to 0.
TEST(SlimExpressions, NestingIsCappedAt64Levels) {
  struct row {
    int parentheses;
    int32_t expected;
    bool refused;
  };
  // The expression itself takes a level before its first parenthesis. So 63 parentheses use up the
  // 64 levels, and the 64th asks for one more, is refused, and its 0 is handed back out through
  // the levels around it.
  for (const row& r : {row{63, 7, false}, row{64, 0, true}, row{500, 0, true}}) {
    std::string text = std::string(r.parentheses, '(') + "7" + std::string(r.parentheses, ')');
    slim_diagnostics d;
    slim_reader reader(&d);
    EXPECT_EQ(evaluate_constant_expression(reader, text, nullptr), r.expected) << r.parentheses;
    EXPECT_EQ(d.has(SLIM018_NESTING_TOO_DEEP), r.refused) << r.parentheses;
    // A refused level was not entered and must not be left. If it were, the count would end below
    // 0 here and later reads could nest past the cap.
    EXPECT_EQ(reader.nesting(), 0);
    EXPECT_EQ(reader.depth(), 0u);
  }
}

TEST(SlimExpressions, OrChainOfConstants) {
  constants c;
  struct row {
    const char* rest;  // after the first constant
    uint32_t data;
    const char* text;
    const char* next;
  };
  // The text is rebuilt with single blanks round each bar, even where the source has none. In the
  // third row the comma is skipped as a separator, and B with no bar before it ends the chain and
  // stays unread.
  const row rows[] = {
      {"| ai_target::TARGET_ALIVE )", 0x50, "ai_target::TARGET_LOS | ai_target::TARGET_ALIVE", ")"},
      {"|ai_target::TARGET_ALIVE|B x", 0x55, "ai_target::TARGET_LOS | ai_target::TARGET_ALIVE | B", "x"},
      {", B", 0x40, "ai_target::TARGET_LOS", "B"},
      {"| 5", 0x40, "ai_target::TARGET_LOS", "5"},  // the bar is taken, the number left
      {"", 0x40, "ai_target::TARGET_LOS", ""},
  };
  for (const row& r : rows) {
    slim_reader reader;
    reader.push_text(r.rest, -1);
    parse_value v;
    // Sets the value up as it stands once the first constant has been read; the chain only adds to
    // its data and text and leaves the kind alone.
    v.text = "ai_target::TARGET_LOS";
    v.data = 0x40;
    v.kind = SLIM_ENUM;
    read_constant_or_chain(reader, v, c.table);
    EXPECT_EQ(v.data, r.data) << r.rest;
    EXPECT_STREQ(v.text.c_str(), r.text) << r.rest;
    EXPECT_EQ(v.kind, SLIM_ENUM);
    slim_buffer b;
    reader.read_token(b);
    EXPECT_EQ(b.view(), r.next) << r.rest;
  }
}

TEST(SlimValue, KindNames) {
  // Indexed by kind, so the order must be that of the kind numbers, and a new kind needs its name
  // added here because the loop runs up to slim_literal_kind_count.
  const char* names[] = {"INT", "INT8", "UINT", "FLOAT", "ENUM", "PTR", "BOOL", "VECTOR3D", "STRING", "SYMBOL"};
  for (int k = 0; k < slim_literal_kind_count; ++k) EXPECT_STREQ(slim_literal_kind_name(k), names[k]);
  EXPECT_STREQ(slim_literal_kind_name(-1), "NONE");
  EXPECT_STREQ(slim_literal_kind_name(10), "NONE");
}

TEST(SlimDiagnostics, KeepsAThousandAndCountsTheRest) {
  slim_diagnostics d;
  slim_reader reader(&d, "many.slim");
  reader.push_text("a\nb", -1);
  // Past the limit the list stops growing while the count goes on, so the earliest findings are
  // the ones kept and the total is still right.
  for (int i = 0; i < 1500; ++i) reader.report(SLIM020_TOKEN_CUT, "finding %d", i);
  EXPECT_EQ(d.list().size(), slim_diagnostics::max_kept);
  EXPECT_EQ(d.count(), 1500u);
  EXPECT_EQ(d.list()[0].message, "finding 0");
}

// Seeded damage: byte flips and splices of the words and marks the readers
// turn on, over machine-shaped texts. Every damaged text reads to its end
// with the readers inside it and the stacks as they were (under the
// sanitizer build, with nothing read or written out of bounds).
TEST(SlimLexer, DamagedTextsReadToTheirEnd) {
  symbol_table table;
  slim_define_test_constants(table);
  const std::string seeds[] = {
      "#pragma once\nenum mode { A, B = 5, C, D = (B << 1) };\nSLIM_MACHINE( guard )\n"
      "slim_state idle( \"idle\" \"_state\", (float)2, ai_target::TARGET_LOS | ai_target::TARGET_ALIVE );\n"
      "new slim_clear_target_command( AI_TARGET_SELF );\nfloat speed = -1.5f;\nint list[3] = { 0xff, 1, 2 };\n"
      "slim_rule( \"(a) && b\", &idle, \"x)\" );\nEND_SLIM_MACHINE( guard )\n",
      "x = (1 + 2 * 3); y = ((1 << 4) | 2); z = (6 / 0); (u32)-1.5 (s8)200 (unsigned int)7 \"open",
      "",
  };
  const char* const splices[] = {"(", ")", "\"", "[", "]", ";", "=", "|", "::", "pragma", "0x", "-", ".",
                                 "{", "}", "(float)", "<<", ">>", "ai_target::TARGET_LOS", "B", "\n", "99999999999.9"};
  // A fixed seed makes the same texts on each run, so the index printed with a failure is enough
  // to get that text again.
  uint32_t seed = 20261228;
  auto next = [&seed](uint32_t bound) {
    // The multiplication wraps modulo 2^32. The low eight bits are dropped because in such a
    // generator they repeat after short cycles. A bound of 0 gives 0 instead of dividing by it.
    seed = seed * 214013u + 2531011u;
    return bound ? (seed >> 8) % bound : 0;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[i % 3];
    for (uint32_t edits = 1 + next(6); edits > 0; --edits) {
      // An empty text has no byte to overwrite, so it always gets a splice; the third seed can
      // grow in no other way.
      if (!text.empty() && next(2) == 0) {
        // The new byte can be 0, which ends the text early, or 128 and above, which is negative
        // where char is signed.
        text[next(static_cast<uint32_t>(text.size()))] = static_cast<char>(next(256));
      } else {
        const char* splice = splices[next(sizeof splices / sizeof splices[0])];
        // One more than the size lets the splice land behind the last character too.
        text.insert(next(static_cast<uint32_t>(text.size()) + 1), splice);
      }
    }
    // Stops at the first text that fails, with its index and content in the message, rather than
    // going on through the rest of the 20000.
    ASSERT_TRUE(slim_read_all(text.data(), text.size(), table)) << i << ": " << text;
  }
  // And a few long ones: deep groups, long runs, unclosed marks.
  for (const std::string& text : {std::string(5000, '('), std::string(20000, '"'), std::string(9000, 'a') + "::",
                                  "=" + std::string(6000, '['), std::string(300, '(') + "1" + std::string(300, ')')})
    EXPECT_TRUE(slim_read_all(text.data(), text.size(), table)) << text.substr(0, 20);
}

}  // namespace
