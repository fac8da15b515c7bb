/*
 * Helpers that copy, fold, split and bound text, plus a few for raw words. for_each_word_line cuts
 * a buffer into lines, passes them through split_words, matches the first against the header and
 * hands the later useful ones to the callback. lower_case_copy makes a new heap block that the
 * holder owns, while copy_text fills room the caller provides.
 */
#include "core/strings/text_utils.h"

#include <cctype>
#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/text_heap.h"

void lower_case_copy(void* holder, const char* text) {
  char* copy = nullptr;
  if (text) {
    size_t size = std::strlen(text) + 1;
    copy = static_cast<char*>(strings_detail::text_alloc(size));
    if (copy) {
      for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        copy[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
    }
  }
  // Reached on every path, so a null text or a failed allocation leaves null in the holder.
  std::memcpy(holder, &copy, sizeof copy);
}

char* c_string_to_lower(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

char* c_string_to_upper(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

void zero_pair_reset(void* pair) {
  const uint32_t zero[2] = {0, 0};
  std::memcpy(pair, zero, sizeof zero);
}

void store_u16_for_platform(uint16_t* destination, uint16_t value, int platform) {
  // 0x1234 gives 0x12 | 0x123400, and the cast to 16 bits leaves 0x3412.
  if (platform == 0 || platform == 2) value = static_cast<uint16_t>((value >> 8) | (value << 8));
  *destination = value;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Separators at the end of a line leave i equal to start; this test keeps empty words out,
    // which the words[0][0] check in for_each_word_line relies on.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

word_lines_fault for_each_word_line(const char* text, size_t size, const char* header, uint32_t& line_number,
                                    const std::function<bool(const std::vector<std::string>& words)>& on_line) {
  line_number = 0;
  if (text == nullptr) size = 0;
  size_t at = 0;
  bool saw_header = false;
  while (at < size) {
    const char* newline = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    const size_t end = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    const std::string line(text + at, end - at);
    // Steps over the newline, so a text ending in one gives no extra empty line; without one, at
    // passes size and the loop ends.
    at = end + 1;
    ++line_number;
    if (line.find('\0') != std::string::npos) return word_lines_fault::zero_byte;
    const std::vector<std::string> words = split_words(line);
    // A blank or '#' line ahead of the header is not skipped; it is compared like any other first
    // line.
    if (!saw_header) {
      std::string joined;
      for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
      if (joined != header) return word_lines_fault::bad_header;
      saw_header = true;
      continue;
    }
    if (words.empty() || words[0][0] == '#') continue;
    if (!on_line(words)) return word_lines_fault::refused_by_caller;
  }
  return saw_header ? word_lines_fault::none : word_lines_fault::no_header;
}

char* copy_text(char* dst, size_t capacity, const char* src) {
  if (dst == nullptr || capacity == 0) return dst;
  if (src == nullptr) src = "";
  size_t length = 0;
  while (length < capacity - 1 && src[length] != '\0') {
    dst[length] = src[length];
    ++length;
  }
  dst[length] = '\0';
  // The loop stops at the terminating zero or at capacity - 1, so this byte is still within src.
  // With capacity 4, "abcd" stops at 'd' and is reported, while "abc" stops at its zero.
  if (src[length] != '\0')
    debug_printf("copy_text: a text longer than %u characters was cut to fit\n", static_cast<unsigned>(capacity - 1));
  return dst;
}

bool array_contains(const small_word_array& array, uint32_t value) {
  int32_t count = array.count;
  if (count > small_word_array_capacity) count = small_word_array_capacity;
  for (int32_t i = 0; i < count; ++i)
    if (array.words[i] == value) return true;
  return false;
}
