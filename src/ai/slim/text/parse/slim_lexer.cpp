/*
 * Reads script text from a stack of cursors as tokens, string literals, bracketed groups and
 * statements, and turns such pieces into numbers, casts and constant values. Reading moves the
 * position of the top cursor; a nested text is pushed, read and popped, after which the text
 * beneath goes on where it stopped. Cursors point into the caller's text, which has to outlive
 * them. Malformed input is cut or runs to the end of its text, and the finding is reported with a
 * line and column in the bottom text.
 */
#include "ai/slim/text/parse/slim_lexer.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "core/math/scalar/saturating_trunc.h"

namespace {

// The first '"' at or after `p` (below `length`); `length` when there is
// none. In line, sixteen bytes a step: quoted texts are short and many, and
// a library call costs more than the scan.
inline uint32_t next_quote(const char* t, uint32_t p, uint32_t length) {
  const __m128i quote = _mm_set1_epi8('"');
  // The subtraction is unsigned, so p must not be past length; the test also keeps each 16-byte
  // load inside the text.
  while (length - p >= 16) {
    const uint32_t mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p)), quote)));
    // Bit i of the mask stands for byte p + i, so the lowest set bit is the first match: a quote
    // five bytes on gives the mask 0x20 and the result p + 5.
    if (mask) return p + static_cast<uint32_t>(__builtin_ctz(mask));
    p += 16;
  }
  for (; p < length; ++p)
    if (t[p] == '"') return p;
  return length;
}

// The position after the quoted text that opens at `open` (the text's end
// when no quote closes it): brackets inside quotes do not count.
uint32_t past_quoted(const char* t, uint32_t open, uint32_t length) {
  const uint32_t q = next_quote(t, open + 1, length);
  return q < length ? q + 1 : length;
}

// The first place at or after `p` (below `length`) holding '"', `open` or
// `close`; `length` when there is none. Sixteen bytes a step: argument
// lists are read whole before their values are, and most of their bytes
// are none of the three.
uint32_t next_group_char(const char* t, uint32_t p, uint32_t length, char open, char close) {
  // Same scheme as next_quote, with three comparisons merged into one mask; p must not be past
  // length here either.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i opens = _mm_set1_epi8(open);
  const __m128i closes = _mm_set1_epi8(close);
  while (length - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, opens)),
                                     _mm_cmpeq_epi8(block, closes));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hit));
    if (mask) return p + static_cast<uint32_t>(__builtin_ctz(mask));
    p += 16;
  }
  for (; p < length; ++p)
    if (t[p] == '"' || t[p] == open || t[p] == close) return p;
  return length;
}

// Flags combine: a digit may continue an identifier, and may start or continue a number. A byte
// with no flag, such as '(' or '|', becomes a token of one character.
enum char_flag : uint8_t {
  separator = 1,
  blank = 2,
  identifier_start = 4,
  identifier_char = 8,
  number_start = 16,
  number_char = 32,
};

constexpr std::array<uint8_t, 256> make_flags() {
  std::array<uint8_t, 256> f{};
  auto mark = [&f](const char* set, uint8_t flag) {
    for (const char* c = set; *c; ++c) f[static_cast<uint8_t>(*c)] |= flag;
  };
  // Commas, semicolons and '#' separate like blanks do, but are not blank: string literals join
  // across blanks only.
  mark(" \t\r\n,;#", separator);
  mark(" \t\r\n", blank);
  mark("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_", identifier_start);
  mark("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", identifier_char);
  mark("0123456789.-", number_start);
  mark("0123456789.fxX-", number_char);
  return f;
}
constexpr std::array<uint8_t, 256> flags = make_flags();

// The cast to an unsigned byte matters where char is signed: a byte from 0x80 up would otherwise
// index before the table.
inline bool has(char c, uint8_t flag) { return (flags[static_cast<uint8_t>(c)] & flag) != 0; }

}  // namespace

// Copies at most slim_max_token_length bytes and ends them with a zero, so text needs room for one
// byte more than that. Returns false when the input was cut, which callers use to report it.
bool slim_buffer::assign(const char* from, size_t count) {
  bool whole = count <= slim_max_token_length;
  if (!whole) count = slim_max_token_length;
  // An empty view may carry a null pointer, which must not reach memcpy.
  if (count) std::memcpy(text, from, count);
  text[count] = 0;
  length = static_cast<uint32_t>(count);
  return whole;
}

// ---- the reader --------------------------------------------------------------

slim_reader::slim_reader(slim_diagnostics* diagnostics, std::string file_name)
    : diagnostics_(diagnostics), file_name_(std::move(file_name)) {
  // A reader without a sink gets one of its own, so the rest of the code can use diagnostics_
  // without testing it.
  if (!diagnostics_) {
    own_diagnostics_ = std::make_unique<slim_diagnostics>();
    diagnostics_ = own_diagnostics_.get();
  }
  cursors_.reserve(reserved_cursors);
}

slim_reader::~slim_reader() = default;

// Puts a text on top of the stack without copying it. A negative length means a zero-terminated
// text; with a given length, a zero byte inside still ends the text early.
void slim_reader::push_text(const char* text, int32_t length) {
  text_cursor c;
  c.text = text ? text : "";
  if (length < 0) {
    c.length = static_cast<uint32_t>(std::strlen(c.text));
  } else {
    const void* nul = std::memchr(c.text, 0, static_cast<size_t>(length));
    c.length = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - c.text) : static_cast<uint32_t>(length);
  }
  cursors_.push_back(c);
}

void slim_reader::pop_text() {
  if (!cursors_.empty()) cursors_.pop_back();
}

// Also moves the position past separators, so a false result leaves it on the first byte of the
// next token.
bool slim_reader::at_end() {
  if (cursors_.empty()) return true;
  text_cursor& c = top();
  while (c.position < c.length && has(c.text[c.position], separator)) ++c.position;
  return c.position >= c.length;
}

// An empty result means that only separators were left. Any other result moves the position by at
// least one byte, which is what ends the loops that read token by token.
void slim_reader::read_token(slim_buffer& out) {
  out.length = 0;
  out.text[0] = 0;
  if (at_end()) return;
  text_cursor& c = top();
  const char* t = c.text;
  const uint32_t len = c.length;
  const uint32_t start = c.position;
  uint32_t end = start;
  // Scanning stops one past the cut: what follows cannot change the part kept.
  const uint32_t scan_limit = len - start > slim_max_token_length ? start + slim_max_token_length + 1 : len;
  char first = t[start];
  if (has(first, identifier_start)) {
    while (end < scan_limit && has(t[end], identifier_char)) ++end;
    // Qualified names are one token: "a::b" is read whole. At least one byte has to follow the
    // colons, so "a::" at the end of the text gives "a", ":" and ":".
    while (end < scan_limit && len - end >= 3 && t[end] == ':' && t[end + 1] == ':') {
      end += 2;
      while (end < scan_limit && has(t[end], identifier_char)) ++end;
    }
  } else if (has(first, number_start)) {
    while (end < scan_limit && has(t[end], number_char)) ++end;
  } else {
    end = start + 1;
  }
  // The step over "::" can pass the scan limit by more than one byte, so the end is brought back
  // before copying.
  if (end > scan_limit) end = scan_limit;
  if (!out.assign(t + start, end - start)) {
    report_at(start, SLIM020_TOKEN_CUT, "a token longer than %u characters is cut; its rest is read as the next token",
           static_cast<unsigned>(slim_max_token_length));
  }
  // Advances by what was kept, not by what was scanned, so the rest of a cut token is read next.
  c.position = start + out.length;
  if (c.position > len) c.position = len;
}

// Consumes a '(' if it is the next byte past the separators. Otherwise the position stays as it
// was, which at_end would not ensure.
bool slim_reader::read_open_paren() {
  if (cursors_.empty()) return false;
  text_cursor& c = top();
  uint32_t p = c.position;
  while (p < c.length && has(c.text[p], separator)) ++p;
  if (p >= c.length || c.text[p] != '(') return false;
  c.position = p + 1;
  return true;
}

// Reads a token and puts the position back, separators included, so the next read_token returns
// the same one.
void slim_reader::peek_token(slim_buffer& out) {
  if (cursors_.empty()) {
    read_token(out);
    return;
  }
  uint32_t saved = top().position;
  // A peek is a first look at a token read again later: no finding twice.
  bool was_quiet = quiet_;
  quiet_ = true;
  read_token(out);
  quiet_ = was_quiet;
  top().position = saved;
}

// Moves past the next newline, or to the end when the last line has none.
void slim_reader::skip_line() {
  if (cursors_.empty()) return;
  text_cursor& c = top();
  if (c.position >= c.length) return;
  const void* nl = std::memchr(c.text + c.position, '\n', c.length - c.position);
  c.position = nl ? static_cast<uint32_t>(static_cast<const char*>(nl) - c.text) + 1 : c.length;
}

// Reads from just after an opening quote to the closing one and joins literals that follow across
// blanks: "a" "b" gives ab, while "a", "b" stops at the comma and leaves the second for the next
// read.
void slim_reader::read_string_literal(slim_buffer& out) {
  out.length = 0;
  out.text[0] = 0;
  if (cursors_.empty()) return;
  text_cursor& c = top();
  const char* t = c.text;
  bool cut = false;
  // The opening quote was the token just read.
  const uint32_t opened = c.position > 0 ? c.position - 1 : 0;
  for (;;) {
    uint32_t from = c.position < c.length ? c.position : c.length;
    const uint32_t close = next_quote(t, from, c.length);
    const bool q = close < c.length;
    uint32_t room = slim_max_token_length - out.length;
    uint32_t n = close - from;
    // The copy is cut to the room left, but the scan has already found the closing quote, so the
    // position stays right however long the literal is. Once the buffer is full, later joined
    // pieces add nothing.
    if (n > room) {
      n = room;
      cut = true;
    }
    std::memcpy(out.text + out.length, t + from, n);
    out.length += n;
    out.text[out.length] = 0;
    if (!q) {
      c.position = c.length;
      report_at(opened, SLIM021_UNTERMINATED_STRING, "a string literal has no closing quote; it runs to the end of the text");
      break;
    }
    c.position = close + 1;
    // Joined with a literal that follows across blanks only; any other
    // separator (a comma) makes the next one a value of its own.
    uint32_t p = c.position;
    while (p < c.length && has(t[p], separator)) ++p;
    // With only separators left, the position stays right after the closing quote.
    if (p >= c.length) break;
    p = c.position;
    while (p < c.length && has(t[p], blank)) ++p;
    c.position = p;
    if (p < c.length && t[p] == '"') {
      // Starts the next round just inside the joined literal, as the first round started after its
      // opening quote.
      c.position = p + 1;
      continue;
    }
    break;
  }
  if (cut) report_at(opened, SLIM026_STRING_CUT, "a string literal longer than %u characters is cut",
                  static_cast<unsigned>(slim_max_token_length));
}

// Returns the text up to the bracket matching one that was already read, as a view into the
// cursor's text. After the '(' of "(a(b)c) d" the view is "a(b)c" and the position is on the blank
// before d.
std::string_view slim_reader::read_group_view(char open, char close) {
  if (cursors_.empty()) return {};
  text_cursor& c = top();
  const char* t = c.text;
  const uint32_t start = c.position < c.length ? c.position : c.length;
  // The opening bracket is already consumed, so the matching close is the one that takes the depth
  // below 0.
  int32_t depth = 0;
  uint32_t p = start;
  bool matched = false;
  for (;;) {
    p = next_group_char(t, p, c.length, open, close);
    if (p >= c.length) break;
    char ch = t[p];
    if (ch == '"') {
      p = past_quoted(t, p, c.length);
      continue;
    }
    if (ch == open) {
      ++depth;
    } else if (--depth < 0) {
      matched = true;
      break;
    }
    ++p;
  }
  const uint32_t opened = start > 0 ? start - 1 : 0;
  uint32_t length = p - start;
  // Only the view is shortened: the position still moves past the real closing bracket, so the cut
  // part is skipped and not read as further tokens.
  if (length > slim_max_token_length) {
    length = slim_max_token_length;
    report_at(opened, SLIM020_TOKEN_CUT, "a bracketed text longer than %u characters is cut",
              static_cast<unsigned>(slim_max_token_length));
  }
  if (matched) {
    c.position = p + 1;
  } else {
    c.position = c.length;
    report_at(opened, SLIM022_UNTERMINATED_GROUP, "no '%c' closes this '%c'; the text runs to the end", close, open);
  }
  return {t + start, length};
}

// The quick way for one literal that fits and stands alone: it gives a view without copying. On
// false the position has not moved, so the caller can read the same literal with
// read_string_literal.
bool slim_reader::read_plain_string_literal(std::string_view& out) {
  if (cursors_.empty()) return false;
  text_cursor& c = top();
  const char* t = c.text;
  const uint32_t from = c.position < c.length ? c.position : c.length;
  const uint32_t close = next_quote(t, from, c.length);
  // Unterminated or too long: read_string_literal tells of it.
  if (close >= c.length || close - from > slim_max_token_length) return false;
  // Where read_string_literal would leave the position, unless a literal
  // joins this one.
  uint32_t p = close + 1;
  while (p < c.length && has(t[p], separator)) ++p;
  uint32_t after = close + 1;
  if (p < c.length) {
    p = close + 1;
    while (p < c.length && has(t[p], blank)) ++p;
    if (p < c.length && t[p] == '"') return false;
    after = p;
  }
  c.position = after;
  out = std::string_view(t + from, close - from);
  return true;
}

void slim_reader::read_group(slim_buffer& out, char open, char close) {
  // The view is cut to what a buffer holds, and its text outlives the copy.
  const std::string_view group = read_group_view(open, close);
  out.assign(group.data(), group.size());
}

void slim_reader::read_bracketed_text(slim_buffer& out) { read_group(out, '(', ')'); }

void slim_reader::read_square_bracketed_text(slim_buffer& out) { read_group(out, '[', ']'); }

// Reads up to the ';' that ends a statement and moves past it. A ';' inside quotes, parentheses or
// square brackets belongs to the statement, as in "f(a; b);", which is read as "f(a; b)".
void slim_reader::read_statement_text(slim_buffer& out) {
  out.length = 0;
  out.text[0] = 0;
  if (cursors_.empty()) return;
  text_cursor& c = top();
  const char* t = c.text;
  const uint32_t start = c.position < c.length ? c.position : c.length;
  int32_t brackets = 0;
  int32_t parens = 0;
  uint32_t p = start;
  bool ended = false;
  while (p < c.length) {
    char ch = t[p];
    if (ch == '"') {
      p = past_quoted(t, p, c.length);
      continue;
    }
    if (ch == '[') ++brackets;
    else if (ch == ']') --brackets;
    else if (ch == '(') ++parens;
    else if (ch == ')') --parens;
    else if (ch == ';' && brackets <= 0 && parens <= 0) {
      ended = true;
      break;
    }
    ++p;
  }
  if (!out.assign(t + start, p - start))
    report_at(start, SLIM020_TOKEN_CUT, "a statement longer than %u characters is cut",
           static_cast<unsigned>(slim_max_token_length));
  if (ended) {
    c.position = p + 1;
  } else {
    c.position = c.length;
    report_at(start, SLIM023_UNTERMINATED_STATEMENT, "no ';' ends this statement; it runs to the end of the text");
  }
}

// Takes one level of nesting, or reports and returns false without counting it. A level that was
// refused must therefore not be given back.
bool slim_reader::enter_nesting() {
  if (nesting_ >= slim_max_nesting) {
    report(SLIM018_NESTING_TOO_DEEP, "nesting deeper than %d levels is not read", slim_max_nesting);
    return false;
  }
  ++nesting_;
  return true;
}

void slim_reader::current_place(uint32_t& line, uint32_t& column) const {
  place_of(cursors_.empty() ? 0 : top().position, line, column);
}

// Turns a position in the top text into a line and column of the bottom one, both from 1. When the
// top text lies inside the bottom one, its distance from the start is added; otherwise the bottom
// text's own position is used, the nearest place known.
void slim_reader::place_of(uint32_t position, uint32_t& line, uint32_t& column) const {
  line = 1;
  column = 1;
  if (cursors_.empty()) return;
  const text_cursor& file = cursors_.front();
  const text_cursor& here = cursors_.back();
  uint32_t offset = file.position;
  if (&file == &here) {
    offset = position;
  } else if (!here.placed_below && here.text >= file.text && here.text <= file.text + file.length) {
    offset = static_cast<uint32_t>(here.text - file.text) + position;
  }
  if (offset > file.length) offset = file.length;
  if (place_text_ != file.text || offset < place_offset_) {
    place_text_ = file.text;
    place_offset_ = 0;
    place_line_ = 1;
    place_line_start_ = 0;
  }
  for (uint32_t i = place_offset_; i < offset; ++i) {
    if (file.text[i] == '\n') {
      ++place_line_;
      place_line_start_ = i + 1;
    }
  }
  place_offset_ = offset;
  line = place_line_;
  column = offset - place_line_start_ + 1;
}

// The shared end of report and report_at. Past the kept limit the finding is passed on without
// place or message, since the list then only counts it.
void slim_reader::add_report(uint32_t position, int32_t code, const char* format, va_list args) {
  if (quiet_) return;
  slim_diagnostic d;
  d.code = code;
  d.file = file_name_;
  // Past the kept ones only the count moves, so skip the place's cost.
  if (diagnostics_->list().size() < slim_diagnostics::max_kept) {
    place_of(position, d.line, d.column);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    d.message = text;
  }
  diagnostics_->add(std::move(d));
}

void slim_reader::report(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  add_report(cursors_.empty() ? 0 : top().position, code, format, args);
  va_end(args);
}

void slim_reader::report_at(uint32_t position, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  add_report(position, code, format, args);
  va_end(args);
}

// ---- numbers -----------------------------------------------------------------

namespace {

bool starts_hex(std::string_view text) { return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Letters count from 10 in either case, and a digit not below the base gives -1: 'f' is 15 in base
// 16 but ends a number in base 10.
int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

// strtol/strtoul over a view: blanks, a sign, digits; the magnitude saturates.
bool read_magnitude(std::string_view text, int base, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  magnitude = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    int d = digit_value(text[i], base);
    if (d < 0) break;
    any = true;
    // Stops growing once past 32 bits. The largest step, 0xFFFFFFFF * 16 + 15, fits in 64 bits, so
    // the product cannot wrap back into range.
    if (magnitude <= 0xFFFFFFFFull) magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (magnitude > 0xFFFFFFFFull) magnitude = 0x100000000ull;  // beyond every 32-bit range
  return any;
}

}  // namespace

// Reads a signed number and saturates: "3000000000" gives 2147483647. Text without digits gives 0.
int32_t parse_int_text(std::string_view text) {
  int base = 10;
  if (starts_hex(text)) {
    text.remove_prefix(2);
    base = 16;
  }
  bool negative;
  uint64_t m;
  if (!read_magnitude(text, base, negative, m)) return 0;
  // The magnitude 2^31 has no positive int32_t, so it is answered before the negation, which would
  // overflow.
  if (negative) return m >= 0x80000000ull ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(m);
  return m > 0x7FFFFFFFull ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(m);
}

// Reads an unsigned number: too large a magnitude gives 0xFFFFFFFF whatever its sign, and a
// smaller negative one wraps, so "-1" also gives 0xFFFFFFFF.
uint32_t parse_uint_text(std::string_view text) {
  int base = 10;
  if (starts_hex(text)) {
    text.remove_prefix(2);
    base = 16;
  }
  bool negative;
  uint64_t m;
  if (!read_magnitude(text, base, negative, m)) return 0;
  if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  uint32_t v = static_cast<uint32_t>(m);
  return negative ? 0u - v : v;
}

// Picks the kind from the spelling: a '.' makes a FLOAT, anything else is an integer. "12f" has no
// point and reads as INT 12, and "3000000000" does not fit INT and becomes UINT.
void parse_number_literal(const char* characters, size_t length, uint32_t& data, int32_t& kind) {
  const std::string_view text(characters, length);
  // Most numbers of a text are a few decimal digits: below 2^31 they read
  // as INT of their value, as the general path below would give.
  if (!text.empty() && text.size() <= 9) {
    // Nine digits reach at most 999999999, so v cannot overflow. Any other character stops the
    // loop early and leaves the text to the code below.
    uint32_t v = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    if (i == text.size()) {
      data = v;
      kind = SLIM_INT;
      return;
    }
  }
  if (text.find('.') != std::string_view::npos) {
    // Decimal only and locale-free; the trailing 'f' (or anything else that
    // is not part of a decimal number) ends it.
    float f = 0.0f;
    auto r = std::from_chars(text.data(), text.data() + text.size(), f, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large gives infinity and too small zero, as the C library does.
      bool negative = !text.empty() && text[0] == '-';
      // from_chars gives one error for both directions, so the digits before the point decide: a
      // nonzero one means too large, none means too small.
      bool large = false;
      for (char ch : text) {
        if (ch == '.') break;
        if (ch >= '1' && ch <= '9') large = true;
      }
      f = large ? std::numeric_limits<float>::infinity() : 0.0f;
      if (negative) f = -f;
    } else if (r.ec != std::errc()) {
      f = 0.0f;
    }
    std::memcpy(&data, &f, sizeof f);
    kind = SLIM_FLOAT;
    return;
  }
  if (text.find('-') != std::string_view::npos) {
    data = static_cast<uint32_t>(parse_int_text(text));
    kind = SLIM_INT;
    return;
  }
  uint32_t u = parse_uint_text(text);
  if (u < 0x80000000u) {
    // Without a '-' the signed read gives the same magnitude, and below
    // 2^31 nothing saturates: the value is u.
    data = u;
    kind = SLIM_INT;
  } else {
    data = u;
    kind = SLIM_UINT;
  }
}

void parse_number_literal(parse_value& value) {
  parse_number_literal(std::string_view(value.text.c_str(), static_cast<size_t>(value.text.length())), value.data,
                       value.kind);
}

// ---- casts -------------------------------------------------------------------

int32_t cast_kind(std::string_view type_name) {
  struct row {
    const char* name;
    int32_t kind;
  };
  static const row rows[] = {
      {"float", SLIM_FLOAT}, {"u32", SLIM_UINT}, {"unsigned int", SLIM_UINT},
      {"i32", SLIM_INT},     {"s8", SLIM_INT8},  {"int", SLIM_INT},
  };
  // The whole name has to match, blanks included. Names outside the table, such as "double", give
  // SLIM_NO_VALUE.
  for (const row& r : rows)
    if (type_name == r.name) return r.kind;
  return SLIM_NO_VALUE;
}

namespace {

// Truncation toward zero as the processor's converting instruction does it:
// a value with no 32-bit (64-bit) result gives the "indefinite" integer, the
// lowest one, rather than undefined behaviour.
int32_t truncate_to_i32(float f) { return truncate_like_x86(f); }

uint32_t truncate_to_u32(float f) {
  // The bounds let through just the floats an int64_t can hold, from -2^63 to below 2^63; written
  // this way, NaN fails the test too.
  if (!(f > -9223373136366403584.0f && f < 9223372036854775808.0f)) return 0;  // low word of the indefinite
  // Going through 64 bits keeps the low word: -1.0f gives 0xFFFFFFFF and 4294967296.0f gives 0.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f)));
}

}  // namespace

// Changes data only where the two kinds store a number differently, then sets the new kind. A
// value without a kind or a string cast to a number keeps its data bits.
void convert_value(parse_value& value, int32_t kind) {
  const int32_t from = value.kind;
  const bool boolean = from == SLIM_BOOL;
  // Only the low byte of a BOOL counts, and any nonzero value in it becomes 1.
  const uint32_t bool_bit = (value.data & 0xFFu) != 0 ? 1u : 0u;
  switch (kind) {
    case SLIM_INT:
      if (from == SLIM_FLOAT) value.data = static_cast<uint32_t>(truncate_to_i32(value.as_float()));
      else if (boolean) value.data = bool_bit;
      break;
    case SLIM_UINT:
      if (from == SLIM_FLOAT) value.data = truncate_to_u32(value.as_float());
      else if (boolean) value.data = bool_bit;
      break;
    case SLIM_FLOAT: {
      float f;
      bool converted = true;
      if (from == SLIM_INT || from == SLIM_INT8 || from == SLIM_ENUM) f = static_cast<float>(static_cast<int32_t>(value.data));
      else if (from == SLIM_UINT) f = static_cast<float>(value.data);
      else if (boolean) f = bool_bit ? 1.0f : 0.0f;
      else converted = false;
      if (converted) std::memcpy(&value.data, &f, sizeof f);
      break;
    }
    default: break;  // INT8 keeps its data; an unknown cast only loses the kind
  }
  value.kind = kind < 0 || kind >= slim_literal_kind_count ? SLIM_NO_VALUE : kind;
}

// ---- constant expressions ----------------------------------------------------

namespace {

// The operator waiting for its right operand: take before the first operand, none right after one.
enum class pending_op { take, none, bit_or, mul, div, add, sub, less, greater, shl, sar };

int32_t combine(slim_reader& reader, pending_op op, int32_t acc, int32_t operand) {
  // Sums, products and left shifts are done unsigned, where overflow wraps; in signed arithmetic
  // it would be undefined.
  const uint32_t a = static_cast<uint32_t>(acc);
  const uint32_t b = static_cast<uint32_t>(operand);
  switch (op) {
    case pending_op::take: return operand;
    case pending_op::none: return 0;  // two operands in a row
    case pending_op::bit_or: return static_cast<int32_t>(a | b);
    case pending_op::mul: return static_cast<int32_t>(a * b);
    case pending_op::add: return static_cast<int32_t>(a + b);
    case pending_op::sub: return static_cast<int32_t>(a - b);
    case pending_op::div:
      if (operand == 0) {
        reader.report(SLIM024_DIVISION_BY_ZERO, "division by zero in a constant expression gives 0");
        return 0;
      }
      // The lowest integer divided by -1 has no 32-bit result and would trap on x86.
      if (acc == std::numeric_limits<int32_t>::min() && operand == -1) return acc;  // wraps
      return acc / operand;
    case pending_op::less: return acc < operand ? 1 : 0;
    case pending_op::greater: return acc > operand ? 1 : 0;
    // The count is taken modulo 32, so a shift by 33 shifts by 1; a larger count would be
    // undefined in C++.
    case pending_op::shl: return static_cast<int32_t>(a << (b & 31u));
    case pending_op::sar: return acc >> (b & 31u);
  }
  return acc;
}

// The buffers of one level, off the recursion's frames where they can be.
struct expression_level {
  slim_buffer token;
  slim_buffer group;
};

}  // namespace

// Evaluates strictly from left to right, without precedence: "1 + 2 * 3" gives 9, and parentheses
// are needed for 7. An empty text gives 0, and so does one past the nesting cap.
int32_t evaluate_constant_expression(slim_reader& reader, std::string_view text, const symbol_table* table) {
  slim_nesting_guard guard(reader);
  if (!guard.ok()) return 0;
  // Each level needs buffers of its own, because the nested call reads its text directly out of
  // this level's group.
  auto level = std::make_unique<expression_level>();
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  int32_t acc = 0;
  pending_op op = pending_op::take;
  for (;;) {
    reader.read_token(level->token);
    if (level->token.empty()) break;
    std::string_view tok = level->token.view();
    bool operand_read = false;
    int32_t operand = 0;
    switch (token_class(tok)) {
      case slim_token_identifier: {
        const slim_symbol* s = table ? table->lookup_kind(SYM_ENUM_VALUE, tok) : nullptr;
        if (s) operand = s->value;
        else reader.report(SLIM025_UNKNOWN_CONSTANT, "'%s' names no constant; it counts as 0", level->token.text);
        operand_read = true;
        break;
      }
      case slim_token_number: {
        uint32_t data;
        int32_t kind;
        parse_number_literal(tok, data, kind);
        operand = kind == SLIM_INT || kind == SLIM_INT8 || kind == SLIM_ENUM ? static_cast<int32_t>(data) : 0;
        operand_read = true;
        break;
      }
      case slim_token_open_paren:
        // The group is consumed before the recursion, so even when the nesting cap refuses it,
        // this level goes on after the ')'.
        reader.read_bracketed_text(level->group);
        operand = evaluate_constant_expression(reader, level->group.view(), table);
        operand_read = true;
        break;
      case slim_token_bar: op = pending_op::bit_or; break;
      case slim_token_star: op = pending_op::mul; break;
      case slim_token_slash: op = pending_op::div; break;
      case slim_token_plus: op = pending_op::add; break;
      case slim_token_minus: op = pending_op::sub; break;
      // Shifts arrive as two tokens: in "1 << 3" the first '<' sets less, the second turns it into
      // shl, and the result is 8. Otherwise a new operator replaces the one waiting.
      case slim_token_less: op = op == pending_op::less ? pending_op::shl : pending_op::less; break;
      case slim_token_greater: op = op == pending_op::greater ? pending_op::sar : pending_op::greater; break;
      default: break;  // every other token is ignored
    }
    if (operand_read) {
      acc = combine(reader, op, acc, operand);
      op = pending_op::none;
    }
  }
  reader.pop_text();
  return acc;
}

// Extends a constant already in value with the ones joined to it by bars. With A = 1 in value and
// "| B | C" next, where B = 2 and C = 4, data becomes 7 and the text "A | B | C".
void read_constant_or_chain(slim_reader& reader, parse_value& value, const symbol_table& table) {
  if (reader.depth() == 0) return;
  {
    // Most constants stand alone: a chain goes on only where the next
    // token is a bar, which is where the next byte past the separators is.
    const text_cursor& c = reader.top();
    uint32_t p = c.position;
    while (p < c.length && has(c.text[p], separator)) ++p;
    if (p >= c.length || c.text[p] != '|') return;
  }
  slim_buffer token;
  // Made at the first bar: most constants stand alone.
  std::string joined;
  bool extended = false;
  for (;;) {
    reader.peek_token(token);
    if (token_class(token.view()) != slim_token_bar) break;
    // Kept so that a bar without a name after it can be read again alone, leaving the position
    // right behind the bar.
    uint32_t before_bar = reader.top().position;
    reader.read_token(token);
    reader.read_token(token);
    if (token_class(token.view()) != slim_token_identifier) {
      // The bar fits the alternation; the word after it breaks it and is
      // left for the next read.
      reader.top().position = before_bar;
      reader.read_token(token);
      break;
    }
    const slim_symbol* s = table.lookup_kind(SYM_ENUM_VALUE, token.view());
    if (s) value.data |= static_cast<uint32_t>(s->value);
    else reader.report(SLIM025_UNKNOWN_CONSTANT, "'%s' names no constant; it adds nothing to the or-chain", token.text);
    // The first constant's text is copied once, before the first name is added. A name the table
    // lacks still joins the text, though it adds no bits.
    if (!extended) joined.assign(value.text.c_str(), static_cast<size_t>(value.text.length()));
    joined += " | ";
    joined += token.view();
    extended = true;
  }
  if (extended) value.text = joined.c_str();
}
