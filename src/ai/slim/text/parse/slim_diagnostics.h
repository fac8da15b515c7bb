// What a behaviour-script text got wrong, explained beside the parse. The
// readers never change what they read because of a diagnostic: a malformed
// text parses exactly as it would without anyone listening. A reader given a
// sink records each finding there (for tools and tests) and also writes it
// to the debug reporter, so a user loading a bad text sees why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Codes are stable: tools and tests match on them. Codes 1-19 belong to the
// grammar (17 to the builder's argument check); the readers of tokens and
// literals use 20 and up.
enum slim_diagnostic_code : int32_t {
  SLIM001_UNKNOWN_STATEMENT_WORD = 1,   // skipped with the parentheses after it
  SLIM002_UNMATCHED_CLOSE_BRACE = 2,    // ignored
  SLIM003_END_OUTSIDE_MACHINE = 3,      // ignored
  SLIM004_SCOPE_LEFT_OPEN = 4,          // the scope stack is put back at the file's end
  SLIM005_MACHINE_NOT_ENDED = 5,        // the machine ends with the text
  SLIM006_LIST_NOT_CLOSED = 6,          // an enumeration or array ends with the text
  SLIM007_REFERENCE_TO_NOTHING = 7,     // '&' names nothing declared before it
  SLIM009_RULE_WITHOUT_CONDITION = 9,   // the rule is skipped
  SLIM010_NO_OVERLOAD_FITS = 10,        // the instance is skipped
  SLIM011_NO_TYPE_FOR_DECLARATION = 11, // the statement is skipped
  SLIM012_OPEN_PAREN_EXPECTED = 12,
  SLIM013_TOO_MANY_ARGUMENTS = 13,
  SLIM014_UNKNOWN_VALUE_WORD = 14,      // the value is empty
  SLIM015_DEFAULT_NAMES_NOTHING = 15,   // class defaults read before the names they use
  SLIM017_WRONG_SYMBOL_KIND = 17,       // the builder leaves the argument empty
  SLIM018_NESTING_TOO_DEEP = 18,
  SLIM020_TOKEN_CUT = 20,
  SLIM021_UNTERMINATED_STRING = 21,
  SLIM022_UNTERMINATED_GROUP = 22,
  SLIM023_UNTERMINATED_STATEMENT = 23,
  SLIM024_DIVISION_BY_ZERO = 24,
  SLIM025_UNKNOWN_CONSTANT = 25,
  SLIM026_STRING_CUT = 26,
};

struct slim_diagnostic {
  int32_t code = 0;
  std::string file;
  uint32_t line = 0;    // from 1
  uint32_t column = 0;  // from 1, in bytes
  std::string message;
};

class slim_diagnostics {
 public:
  // Past this many findings only the count grows: a damaged file can hold
  // millions of them.
  static constexpr size_t max_kept = 1000;

  void add(slim_diagnostic d);

  const std::vector<slim_diagnostic>& list() const { return kept_; }
  uint32_t count() const { return count_; }
  bool has(int32_t code) const;
  void clear();

  // "SLIM021 file:3:7: message"
  static std::string format(const slim_diagnostic& d);

 private:
  std::vector<slim_diagnostic> kept_;
  uint32_t count_ = 0;
};
