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
// grammar; the readers of tokens and literals use 20 and up.
enum slim_diagnostic_code : int32_t {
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
