#pragma once
// The tree kit stand-in's text formats (trees and wind) share their lines:
// a key and its values separated by spaces or tabs, "#" starting a comment,
// a terminator or the given size ending the text.

#include <cstdint>
#include <string>
#include <vector>

class speedtree_text_reader {
 public:
  speedtree_text_reader(const char* text, uint32_t size) : text_(text), size_(text != nullptr ? size : 0) {}
  // The tokens of the next line (none for a blank or comment line); false
  // once the text has no more lines.
  bool next_line(std::vector<std::string>& tokens);
  uint32_t line_number() const { return line_; }

 private:
  const char* text_;
  uint32_t size_;
  uint32_t at_ = 0;
  uint32_t line_ = 0;
};

// A finite decimal number filling the whole token.
bool speedtree_text_number(const std::string& token, float* out);
