#include "ai/slim/text/parse/slim_arguments.h"

#include <memory>
#include <vector>

namespace {

// Token buffers for the argument readers, kept for the next list: lists
// nest (an inline "new" or a cast inside an argument) only as deep as the
// reader's nesting cap, each level with buffers of its own, and a file has
// tens of thousands of lists.
class buffer_lease {
 public:
  buffer_lease() {
    // Leases end in the reverse order they are taken: the buffers are a
    // stack, the next one in use past the last taken.
    pool& p = pool_;
    if (p.used == p.buffers.size()) add_buffer(p);
    buffer_ = p.buffers[p.used++].get();
  }
  ~buffer_lease() { --pool_.used; }
  buffer_lease(const buffer_lease&) = delete;
  buffer_lease& operator=(const buffer_lease&) = delete;
  slim_buffer& operator*() { return *buffer_; }

 private:
  struct pool {
    std::vector<std::unique_ptr<slim_buffer>> buffers;
    size_t used = 0;
  };
  // Out of line, so that a lease stays in line.
  [[gnu::noinline]] static void add_buffer(pool& p) { p.buffers.push_back(std::make_unique<slim_buffer>()); }

  slim_buffer* buffer_;
  static thread_local pool pool_;
};

thread_local buffer_lease::pool buffer_lease::pool_;

// The values of the text the caller pushed, which this pops. `read_value`
// is a slim_value_reader or a slim_value_read (see parse_argument_view).
template <class read_function>
void read_pushed_arguments(slim_reader& reader, std::vector<parse_value>& arguments,
                           const read_function& read_value) {
  buffer_lease token;
  const size_t depth = reader.depth();
  // Most classes take a handful of arguments; a list the caller gave room
  // of its own keeps just that.
  if (arguments.capacity() == 0) arguments.reserve(8);
  for (;;) {
    // The empty token: only separators were left.
    reader.read_token(*token);
    if ((*token).empty()) break;
    const uint32_t before = reader.top().position - (*token).length;
    // Read in its place at the end of the list, and taken off again when
    // it is not kept.
    arguments.emplace_back();
    if (read_value) read_value(reader, *token, arguments.back());
    // A value reader that pushed without popping must not leave this loop
    // reading someone else's text.
    while (reader.depth() > depth) reader.pop_text();
    if (reader.depth() < depth || reader.top().position <= before) {
      arguments.pop_back();
      break;
    }
    const parse_value& value = arguments.back();
    if (value.kind == SLIM_SYMBOL && value.symbol == nullptr) arguments.pop_back();
  }
  if (reader.depth() == depth) reader.pop_text();
}

}  // namespace

void parse_argument_list(slim_reader& reader, std::string_view text, std::vector<parse_value>& arguments,
                         const slim_value_reader& read_value) {
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  read_pushed_arguments(reader, arguments, read_value);
}

void parse_argument_view(slim_reader& reader, std::string_view list, std::vector<parse_value>& arguments,
                         const slim_value_reader& read_value) {
  reader.push_view(list);
  read_pushed_arguments(reader, arguments, read_value);
}

void parse_argument_view(slim_reader& reader, std::string_view list, std::vector<parse_value>& arguments,
                         slim_value_read read_value) {
  reader.push_view(list);
  read_pushed_arguments(reader, arguments, read_value);
}

void read_cast(slim_reader& reader, parse_value& out, const slim_value_reader& read_value) {
  buffer_lease type_buffer, token_buffer;
  slim_buffer& type = *type_buffer;
  slim_buffer& token = *token_buffer;
  reader.read_bracketed_text(type);
  slim_nesting_guard guard(reader);
  reader.read_token(token);
  out = parse_value();
  if (!guard.ok()) {
    // Skip the operand without nesting further: the casts stacked on it,
    // then its first token (a whole string literal), so it does not spill
    // into the values that follow.
    while (token_class(token.view()) == slim_token_open_paren) {
      reader.read_bracketed_text(type);
      reader.read_token(token);
    }
    if (token_class(token.view()) == slim_token_quote) reader.read_string_literal(type);
    return;
  }
  if (read_value) read_value(reader, token, out);
  convert_value(out, cast_kind(type.view()));
}

void append_default_arguments(std::vector<parse_value>& arguments, const std::vector<parse_value>& defaults) {
  if (defaults.size() > arguments.size()) arguments.reserve(defaults.size());
  for (size_t i = arguments.size(); i < defaults.size(); ++i) arguments.push_back(defaults[i]);
}
