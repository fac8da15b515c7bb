// The argument lists of class instances: the text between a constructor's
// parentheses read into values, and the completion of those values with the
// class's defaults.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "ai/slim/text/parse/slim_lexer.h"

// Reads one value starting at `token` (reading further tokens as it needs);
// the parser's value reader.
using slim_value_reader = std::function<void(slim_reader& reader, const slim_buffer& token, parse_value& out)>;
// The same as a function and the object it reads for, called directly:
// every value of every argument list goes through it.
struct slim_value_read {
  void (*read)(void* reader_owner, slim_reader& reader, const slim_buffer& token, parse_value& out) = nullptr;
  void* reader_owner = nullptr;
  explicit operator bool() const { return read != nullptr; }
  void operator()(slim_reader& reader, const slim_buffer& token, parse_value& out) const {
    read(reader_owner, reader, token, out);
  }
};

// Pushes the text, reads values until only separators are left, and pops
// it. Each value starts empty (kind -1), so a value the reader leaves unset
// is appended as a value without a kind, never as a repeat of the one
// before; a SYMBOL value without a symbol (what "new" and "class" leave) is
// dropped. Each value is read in its place at the end of `arguments`, so
// the value reader must not add to that list itself.
void parse_argument_list(slim_reader& reader, std::string_view text, std::vector<parse_value>& arguments,
                         const slim_value_reader& read_value);
// The same for a list the reader's read_bracketed_view gave, read in place
// from the top text rather than from a copy: every instance and rule of a
// text has one.
void parse_argument_view(slim_reader& reader, std::string_view list, std::vector<parse_value>& arguments,
                         const slim_value_reader& read_value);
void parse_argument_view(slim_reader& reader, std::string_view list, std::vector<parse_value>& arguments,
                         slim_value_read read_value);

// A cast, right after its '(': reads the type name up to the ')', then one
// value from the next token, and converts it to the cast's kind (-1 for a
// type name no cast knows). Casts nest through the value reader; past the
// nesting cap the operand (its own casts and its first token) is skipped,
// giving no value, and the casts around it convert that.
void read_cast(slim_reader& reader, parse_value& out, const slim_value_reader& read_value);

// Appends the defaults of the positions past the given arguments (one
// default per parameter, kind -1 where a parameter has none).
void append_default_arguments(std::vector<parse_value>& arguments, const std::vector<parse_value>& defaults);
