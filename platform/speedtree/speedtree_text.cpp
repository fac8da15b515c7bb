/*
 * Cuts a text into lines of tokens and turns a token into a finite float; each call moves the
 * reader past one line and replaces the caller's tokens.
 */
#include "speedtree/speedtree_text.h"

#include <cmath>
#include <cstdlib>

bool speedtree_text_reader::next_line(std::vector<std::string>& tokens) {
  tokens.clear();
  if (at_ >= size_) return false;
  ++line_;
  uint32_t end = at_;
  while (end < size_ && text_[end] != '\n') ++end;
  std::string token;
  for (uint32_t i = at_; i < end && text_[i] != '#'; ++i) {
    const char c = text_[i];
    if (c == '\0') {
      end = size_;  // nothing past a terminator is text
      break;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  at_ = end + 1;
  return true;
}

bool speedtree_text_number(const std::string& token, float* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(token.c_str(), &end);
  // strtof stops at the first character it cannot use, so "1.5x" ends early and is refused with
  // *out unchanged.
  if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}
