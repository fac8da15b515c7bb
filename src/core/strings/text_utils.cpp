#include "core/strings/text_utils.h"

#include <cctype>
#include <cstring>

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
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}
