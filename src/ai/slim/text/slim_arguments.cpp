/*
 * Reads an argument list's text into values appended to a caller's vector, and tops such a vector
 * up from defaults.
 */
#include "ai/slim/text/slim_arguments.h"

#include <memory>

void parse_argument_list(slim_reader& reader, std::string_view text, std::vector<parse_value>& arguments,
                         const slim_value_reader& read_value) {
  auto token = std::make_unique<slim_buffer>();
  reader.push_text(text.data(), static_cast<int32_t>(text.size()));
  const size_t depth = reader.depth();
  while (!reader.at_end()) {
    parse_value value;
    const uint32_t before = reader.top().position;
    reader.read_token(*token);
    if (read_value) read_value(reader, *token, value);
    // A value reader that pushed without popping must not leave this loop
    // reading someone else's text.
    while (reader.depth() > depth) reader.pop_text();
    // Depth is tested first, as top() is another text once ours is popped; a round that consumed
    // nothing would repeat forever, so it ends the loop and its value is dropped.
    if (reader.depth() < depth || reader.top().position <= before) break;
    if (value.kind == SLIM_SYMBOL && value.symbol == nullptr) continue;
    arguments.push_back(std::move(value));
  }
  if (reader.depth() == depth) reader.pop_text();
}

// Matches by position: one argument against three defaults gains copies of defaults[1] and
// defaults[2].
void append_default_arguments(std::vector<parse_value>& arguments, const std::vector<parse_value>& defaults) {
  for (size_t i = arguments.size(); i < defaults.size(); ++i) arguments.push_back(defaults[i]);
}
