// Cutting a behaviour-script text into tokens and reading literal values from
// them. The reader keeps a stack of cursors: the file's text at the bottom
// and, above it while they are read, the texts of argument lists, default
// arguments, initialisers and expressions, each read as if it were a file of
// its own. Every read works on the top cursor and is total: what a text
// cannot express is read otherwise, never refused. Findings worth telling a
// user go to the reader's diagnostics, when it has any.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/slim/text/parse/slim_value.h"

class slim_diagnostics;
class symbol_table;

// One text being read. `length` already stops at the text's first NUL.
struct text_cursor {
  const char* text = nullptr;
  uint32_t length = 0;
  uint32_t position = 0;
  // A part of the text below it read in place (see push_view): findings in
  // it are placed where that text's reading stands, as those in a copy are.
  bool placed_below = false;
};

// Tokens and bracketed texts are copied into buffers of this size: at most
// 4095 characters and a terminator.
inline constexpr uint32_t slim_buffer_size = 4096;
inline constexpr uint32_t slim_max_token_length = slim_buffer_size - 1;
// Nested reads (parenthesised expressions, casts, inline objects) each hold
// buffers of their own on the stack; past this depth they are refused.
inline constexpr int slim_max_nesting = 64;

struct slim_buffer {
  char text[slim_buffer_size];
  uint32_t length = 0;

  slim_buffer() { text[0] = 0; }
  std::string_view view() const { return {text, length}; }
  bool empty() const { return length == 0; }
  // Copies at most 4095 characters; returns false when it had to cut.
  bool assign(const char* from, size_t count);
};

enum slim_token_class : uint8_t {
  slim_token_other = 0,
  slim_token_identifier,
  slim_token_number,
  slim_token_minus,
  slim_token_quote,
  slim_token_open_paren,
  slim_token_close_paren,
  slim_token_open_bracket,
  slim_token_close_bracket,
  slim_token_open_brace,
  slim_token_close_brace,
  slim_token_ampersand,
  slim_token_bar,
  slim_token_equals,
  slim_token_star,
  slim_token_slash,
  slim_token_plus,
  slim_token_less,
  slim_token_greater,
};

namespace slim_lexer_detail {
constexpr std::array<slim_token_class, 256> make_token_classes() {
  std::array<slim_token_class, 256> c{};
  for (int i = 'A'; i <= 'Z'; ++i) c[i] = slim_token_identifier;
  for (int i = 'a'; i <= 'z'; ++i) c[i] = slim_token_identifier;
  c['_'] = slim_token_identifier;
  for (int i = '0'; i <= '9'; ++i) c[i] = slim_token_number;
  c['.'] = slim_token_number;
  c['"'] = slim_token_quote;
  c['('] = slim_token_open_paren;
  c[')'] = slim_token_close_paren;
  c['['] = slim_token_open_bracket;
  c[']'] = slim_token_close_bracket;
  c['{'] = slim_token_open_brace;
  c['}'] = slim_token_close_brace;
  c['&'] = slim_token_ampersand;
  c['|'] = slim_token_bar;
  c['='] = slim_token_equals;
  c['*'] = slim_token_star;
  c['/'] = slim_token_slash;
  c['+'] = slim_token_plus;
  c['<'] = slim_token_less;
  c['>'] = slim_token_greater;
  c['-'] = slim_token_minus;
  return c;
}
// By character, looked up in line: the parser asks the class of nearly
// every token it reads.
inline constexpr std::array<slim_token_class, 256> token_classes = make_token_classes();
}  // namespace slim_lexer_detail

// The class of one character ('-' is minus here). NUL is "other": a text
// ends before its first NUL, so no token starts with one.
inline slim_token_class token_class(char c) { return slim_lexer_detail::token_classes[static_cast<uint8_t>(c)]; }
// The class of a token: its first character's, except that a '-' followed by
// a digit or '.' makes a number. The empty token (end of text) is "other".
inline slim_token_class token_class(std::string_view token) {
  if (token.empty()) return slim_token_other;
  if (token[0] == '-' && token.size() > 1 && token_class(token[1]) == slim_token_number) return slim_token_number;
  return token_class(token[0]);
}

class slim_reader {
 public:
  // Room reserved once, so nested reads do not reallocate in practice.
  static constexpr size_t reserved_cursors = 128;

  // Without a sink of the caller's, findings go to one the reader owns
  // (and to the debug reporter either way).
  explicit slim_reader(slim_diagnostics* diagnostics = nullptr, std::string file_name = {});
  ~slim_reader();
  slim_reader(const slim_reader&) = delete;
  slim_reader& operator=(const slim_reader&) = delete;

  // Pushes a text that ends at `length` bytes or at its first NUL, whichever
  // comes first; a length of -1 reads up to the NUL. The bytes must outlive
  // the cursor.
  void push_text(const char* text, int32_t length);
  // Pushes a part of the top text (what read_bracketed_view gave) to be
  // read in place rather than from a copy: it holds no NUL, and its findings
  // are placed as a copy's would be.
  void push_view(std::string_view part) {
    text_cursor c;
    c.text = part.data() ? part.data() : "";
    c.length = static_cast<uint32_t>(part.size());
    c.placed_below = true;
    cursors_.push_back(c);
  }
  void pop_text();
  size_t depth() const { return cursors_.size(); }
  const std::vector<text_cursor>& cursors() const { return cursors_; }
  text_cursor& top() { return cursors_.back(); }
  const text_cursor& top() const { return cursors_.back(); }

  // Whether only separators are left in the top text (skips them).
  bool at_end();

  // The next token (empty at the end of the text).
  void read_token(slim_buffer& out);
  // Reads past the next token when it is '(', as read_token would, and
  // returns true; else reads nothing. Instances and rules open their
  // arguments so, and a copy of the token would be read once and dropped.
  bool read_open_paren();
  // The next token, leaving the position where it was.
  void peek_token(slim_buffer& out);
  // Past the next line feed, or to the end of the text without one.
  void skip_line();
  // Right after a quote token: the literal, joined with the literals that
  // follow it across blanks only.
  void read_string_literal(slim_buffer& out);
  // The same literal as a part of the top text, when it is one piece that
  // a quote closes, within a buffer's length, and no literal joins: true,
  // the position moved as read_string_literal moves it. Else false and
  // nothing read: read_string_literal reads it.
  bool read_plain_string_literal(std::string_view& out);
  // Right after '(' ('['): the text up to the matching ')' (']'), quoted
  // parts skipped whole; the position moves past the match.
  void read_bracketed_text(slim_buffer& out);
  void read_square_bracketed_text(slim_buffer& out);
  // The same text as read_bracketed_text, cut the same way, as a part of
  // the top text: valid while that text is.
  std::string_view read_bracketed_view() { return read_group_view('(', ')'); }
  // The text up to the next ';' outside brackets, parentheses and quotes;
  // the position moves past that ';'.
  void read_statement_text(slim_buffer& out);

  // Nesting of reads that hold buffers of their own. enter_nesting returns
  // false (and reports it) at the cap; only a true return is to be left.
  bool enter_nesting();
  void leave_nesting() { --nesting_; }
  int nesting() const { return nesting_; }

  slim_diagnostics* diagnostics() const { return diagnostics_; }
  const std::string& file_name() const { return file_name_; }
  void set_file_name(std::string name) { file_name_ = std::move(name); }
  // Records a finding at the current place of the file's text: the top
  // cursor's position when its text lies inside the file's, else the file
  // cursor's (the nested text was a copy read from just before there).
  void report(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The same at a given position of the top text (the start of a construct).
  void report_at(uint32_t position, int32_t code, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // 1-based line and column of the current place, as report uses it.
  void current_place(uint32_t& line, uint32_t& column) const;

 private:
  void read_group(slim_buffer& out, char open, char close);
  std::string_view read_group_view(char open, char close);
  void place_of(uint32_t position, uint32_t& line, uint32_t& column) const;
  void add_report(uint32_t position, int32_t code, const char* format, va_list args);

  std::vector<text_cursor> cursors_;
  std::unique_ptr<slim_diagnostics> own_diagnostics_;
  slim_diagnostics* diagnostics_;
  std::string file_name_;
  int nesting_ = 0;
  bool quiet_ = false;
  // Where the last place was found, so a run of findings counts lines once.
  mutable const char* place_text_ = nullptr;
  mutable uint32_t place_offset_ = 0;
  mutable uint32_t place_line_ = 1;
  mutable uint32_t place_line_start_ = 0;
};

// Holds one nesting level for a scope; ok() is false when the cap refused it.
class slim_nesting_guard {
 public:
  explicit slim_nesting_guard(slim_reader& reader) : reader_(reader), ok_(reader.enter_nesting()) {}
  ~slim_nesting_guard() {
    if (ok_) reader_.leave_nesting();
  }
  slim_nesting_guard(const slim_nesting_guard&) = delete;
  slim_nesting_guard& operator=(const slim_nesting_guard&) = delete;
  bool ok() const { return ok_; }

 private:
  slim_reader& reader_;
  bool ok_;
};

// A signed integer as the C library's strtol reads it into 32 bits (leading
// blanks, a sign, digits up to the first other character, saturating on
// overflow), after a "0x"/"0X" prefix in base 16, else in base 10.
int32_t parse_int_text(std::string_view text);
// The same read unsigned (strtoul: saturating at 0xffffffff, a minus sign
// negating modulo 2^32).
uint32_t parse_uint_text(std::string_view text);

// Reads a number token: FLOAT when it holds a '.', INT when it holds a '-',
// else INT below 0x80000000 and UINT from there. Decimal floats only, read
// without regard to the locale; the trailing 'f' ends the number.
void parse_number_literal(const char* text, size_t length, uint32_t& data, int32_t& kind);
inline void parse_number_literal(std::string_view text, uint32_t& data, int32_t& kind) {
  // As two words: see symbol_table::lookup_text.
  parse_number_literal(text.data(), text.size(), data, kind);
}
// The same on a value whose text holds the token.
void parse_number_literal(parse_value& value);

// The literal kind a cast's type name selects ("float", "u32",
// "unsigned int", "i32", "s8", "int"), or -1.
int32_t cast_kind(std::string_view type_name);
// Converts a value in place for a cast; afterwards it carries `kind`
// (-1 for a type name no cast knows), whatever its data was.
void convert_value(parse_value& value, int32_t kind);

// A constant expression, read strictly left to right with no precedence:
// names are looked up as named constants in `table` (none without one),
// numbers count when they are integers, parenthesised parts recurse.
int32_t evaluate_constant_expression(slim_reader& reader, std::string_view text, const symbol_table* table);

// After a named constant's value: while bar and constant name alternate, ors
// each further constant into the value's data and joins the names and bars
// into its text with single blanks. Stops before the first token that breaks
// the alternation, leaving it unread.
void read_constant_or_chain(slim_reader& reader, parse_value& value, const symbol_table& table);
