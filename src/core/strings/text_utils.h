// Small text and word helpers shared across the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Allocates a copy of text from the default heap with A-Z lowered and stores
// the pointer in the holder's first word (a null text stores null).
void lower_case_copy(void* holder, const char* text);

// In place through the C library's tolower / toupper; return the text.
char* c_string_to_lower(char* text);
char* c_string_to_upper(char* text);

// Copies src with its terminating zero into dst, which has room for
// capacity bytes: a longer text is cut to capacity - 1 characters (and
// reported), a null src copies as empty, capacity 0 writes nothing. dst.
char* copy_text(char* dst, size_t capacity, const char* src);

// A small list of words: up to 30 of them, their count after them.
inline constexpr int32_t small_word_array_capacity = 30;
struct small_word_array {
  uint32_t words[small_word_array_capacity];
  int32_t count;
};
static_assert(sizeof(small_word_array) == 124);
// Whether value is among the first count words; a count below 1 holds
// nothing and one above 30 reads only the 30 words there are.
bool array_contains(const small_word_array& array, uint32_t value);

// Sets two consecutive 32-bit words to 0.
void zero_pair_reset(void* pair);

// Platform 0 and 2 store the two bytes swapped; 1 (the PC) and any other
// index store the value unchanged.
void store_u16_for_platform(uint16_t* destination, uint16_t value, int platform);

// The words of a line of text: runs of characters between spaces, tabs and
// carriage returns (a file written on another system keeps its line ends).
std::vector<std::string> split_words(const std::string& line);

// Why a text of word lines was refused by for_each_word_line.
enum class word_lines_fault { none, zero_byte, bad_header, no_header, refused_by_caller };

// Walks a text of word lines (split_words): its first line must be the
// header (its words joined by single spaces), later lines that are blank or
// whose first word starts with '#' are skipped, and each other line is given
// to on_line with its number (counted from 1); on_line answers false to stop
// the walk. A line holding a zero byte stops it too. line_number is the line
// the walk stopped at (or the last line read).
word_lines_fault for_each_word_line(const char* text, size_t size, const char* header, uint32_t& line_number,
                                    const std::function<bool(const std::vector<std::string>& words)>& on_line);
