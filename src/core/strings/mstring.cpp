/*
 * Implements a string that holds a length, a text pointer and a mark telling heap text from text
 * inside a loaded image. Nearly all changes go through assign and append, where a negative length
 * means "up to the terminator". Both fill a new block before releasing the old one, so a string
 * can be built from its own text. unmash_from takes the other path: it points the string at text
 * in the image without copying it.
 */
#include "core/strings/mstring.h"

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/text_heap.h"

using strings_detail::text_alloc;
using strings_detail::text_free;

namespace {

// 'a'..'z' and 0xE0..0xFE (but not 0xF7, the division sign) map to their
// upper-case byte; 0 means "leave the byte alone".
struct upper_case_table {
  unsigned char entry[256];
  constexpr upper_case_table() : entry{} {
    for (int c = 'a'; c <= 'z'; ++c) entry[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFF; ++c)
      if (c != 0xF7) entry[c] = static_cast<unsigned char>(c - 0x20);
  }
};
constexpr upper_case_table upper_case;

}  // namespace

void mString::release_owned_text() {
  // Loaded images hold strings in this layout.
  static_assert(offsetof(mString, length_) == 0);
  static_assert(offsetof(mString, text_) == 4);
  static_assert(offsetof(mString, mark_) == 8);
  text_free(text_);
}

mString::mString(const char* text) : mString() {
  if (text) assign(text, -1);
}

mString::mString(const mString& other) : mString() { assign(other.text_, -1); }

mString::mString(int number) : mString() {
  // The longest int, -2147483648, takes 11 characters and a terminator.
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "%d", number);
  assign(buffer, n);
}

mString::mString(float number) : mString() {
  // FLT_MAX prints 39 digits before the point; the buffer holds it all.
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(number));
  // snprintf returns the length it wanted to write, which may exceed what the buffer holds.
  if (n >= static_cast<int>(sizeof buffer)) n = sizeof buffer - 1;
  assign(buffer, n < 0 ? 0 : n);
}

namespace {

// Formats with a bound: a short text goes through a small stack buffer, a
// long one through a heap block of the (cut) result size, so no caller's
// stack has to hold the whole 64 KB limit.
void assign_formatted(mString& out, const char* format, va_list args) {
  if (!format) {
    out.assign("", 0);
    return;
  }
  char small[256];
  va_list again;
  // The first vsnprintf uses args up, so a second pass needs its own copy.
  va_copy(again, args);
  // Returns the full length even when the text is cut: 255 characters still fit beside the
  // terminator, 256 go to the heap.
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    out.assign("", 0);
  } else if (n < static_cast<int>(sizeof small)) {
    out.assign(small, n);
  } else {
    int kept = n > mString::max_formatted_length ? mString::max_formatted_length : n;
    char* block = static_cast<char*>(text_alloc(static_cast<size_t>(kept) + 1));
    if (block) {
      std::vsnprintf(block, static_cast<size_t>(kept) + 1, format, again);
      out.assign(block, kept);
      text_free(block);
    } else {
      out.assign("", 0);
    }
  }
  va_end(again);
}

}  // namespace

// The int is not used; it only selects this constructor.
mString::mString(int, const char* format, ...) : mString() {
  va_list args;
  va_start(args, format);
  assign_formatted(*this, format, args);
  va_end(args);
}

void mString::format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  assign_formatted(*this, format, args);
  va_end(args);
}

mString::mString(const mString& first, const mString& second) : mString() {
  assign(first.text_, -1);
  append(second.text_, -1);
}

mString::mString(const char* first, const mString& second) : mString() {
  if (first) assign(first, -1);
  append(second.text_, -1);
}

mString::mString(const mString& first, const char* second) : mString() {
  assign(first.text_, -1);
  append(second, -1);
}

mString::mString(const mString& source, int pos, int len) : mString() {
  // A position outside the source gives the empty string rather than
  // reading outside its text.
  if (pos < 0 || pos > source.length_) return;
  int rest = source.length_ - pos;
  // For "hello" with pos 3 and len 10, rest is 2 and the result is "lo".
  if (len < 0 || len > rest) len = rest;
  assign(source.text_ + pos, len);
}

void mString::assign(const char* text, int len) {
  if (!text) {
    text = "";
    len = 0;
  }
  if (len < 0) len = static_cast<int>(std::strlen(text));
  if (len == 0) {
    release_text();
    return;
  }
  // No capacity is stored, so the current length is the only room known to exist. A text that is
  // no longer is written in place; a longer one, or one replacing image text, gets a new block.
  if (len > length_ || is_mashed()) {
    // The block is filled before the old text goes, so a source inside the
    // old text stays readable.
    char* block = static_cast<char*>(text_alloc(static_cast<size_t>(len) + 1));
    if (!block) {
      release_text();
      return;
    }
    std::memcpy(block, text, static_cast<size_t>(len));
    release_text();
    text_ = block;
  } else {
    // The source may overlap the target, as when a string is assigned its own text from the second
    // character on.
    std::memmove(text_, text, static_cast<size_t>(len));
  }
  text_[len] = 0;
  length_ = len;
}

void mString::append(const char* text, int len) {
  if (!text) return;
  if (len < 0) len = static_cast<int>(std::strlen(text));
  if (len == 0) return;
  // Copying stops at the source's terminator, and the length counts only
  // what was copied.
  size_t added = strnlen(text, static_cast<size_t>(len));
  if (added == 0) return;
  size_t old_length = static_cast<size_t>(length_);
  char* block = static_cast<char*>(text_alloc(old_length + added + 1));
  // A failed allocation leaves the string as it was, whereas assign releases the old text.
  if (!block) return;
  std::memcpy(block, text_, old_length);
  std::memcpy(block + old_length, text, added);
  block[old_length + added] = 0;
  // Released only after both copies, since text may point into the old block. Appending "ab" to
  // itself copies 2 and 2 characters into a block of 5 bytes.
  release_text();
  text_ = block;
  length_ = static_cast<int32_t>(old_length + added);
}

mString& mString::operator=(const char* text) {
  assign(text, -1);
  return *this;
}

mString& mString::operator+=(const mString& other) {
  append(other.text_, -1);
  return *this;
}

mString& mString::operator+=(const char* text) {
  append(text, -1);
  return *this;
}

mString& mString::operator+=(char c) {
  // The character has no terminator after it; the length of 1 keeps append from reading further.
  if (c != 0) append(&c, 1);
  return *this;
}

// Cuts the text in place and keeps the block; a string that is already empty is not written to.
void mString::clear() {
  if (length_ != 0) {
    text_[0] = 0;
    length_ = 0;
  }
}

int mString::find(const char* needle, int start) const {
  // A start equal to the length is allowed and looks at the terminator, where only an empty needle
  // matches.
  if (!needle || start < 0 || start > length_) return -1;
  const char* hit = std::strstr(text_ + start, needle);
  return hit ? static_cast<int>(hit - text_) : -1;
}

int mString::find(char c, int start) const {
  if (start < 0 || start > length_) return -1;
  for (int i = start; text_[i] != 0; ++i)
    if (text_[i] == c) return i;
  return -1;
}

int mString::rfind(char c, int start) const {
  if (length_ == 0) return -1;
  // Here -1 means the last character, and a start past the end is pulled back to it. Any other
  // negative start skips the loop and finds nothing.
  if (start == -1 || start >= length_) start = length_ - 1;
  for (int i = start; i >= 0; --i)
    if (text_[i] == c) return i;
  return -1;
}

// Gives 1 when the other text is the greater and -1 when it is the smaller, the reverse of
// strcmp's signs: "a" against "b" gives 1, "ab" against "a" gives -1. Characters compare as
// signed, so bytes from 0x80 up sort before ASCII.
int mString::compare(const char* other) const {
  if (!other) other = "";
  for (int i = 0; i < length_; ++i) {
    signed char o = static_cast<signed char>(other[i]);
    if (o == 0) return -1;
    signed char t = static_cast<signed char>(text_[i]);
    if (t != o) return o > t ? 1 : -1;
  }
  return other[length_] != 0 ? 1 : 0;
}

bool mString_differs(const mString& a, const mString& b) {
  if (a.compare(b.c_str()) == 1) return true;
  return !(a == b.c_str());
}

bool mString::operator==(const char* other) const {
  if (!other) other = "";
  return std::strncmp(text_, other, max_compared_length) == 0;
}

mString& mString::to_upper() {
  for (int i = 0; i < length_; ++i) {
    unsigned char mapped = upper_case.entry[static_cast<unsigned char>(text_[i])];
    if (mapped != 0) text_[i] = static_cast<char>(mapped);
  }
  return *this;
}

// Goes by the C locale through std::tolower, while to_upper uses its fixed table. The cast to
// unsigned char is required, as tolower is undefined for other negative values.
mString& mString::to_lower() {
  for (int i = 0; i < length_; ++i)
    text_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[i])));
  return *this;
}

mString mString::substr(int pos, int len) const {
  mString result;
  // Nothing outside the text is read: a position outside it or a negative
  // count gives the empty string.
  if (pos < 0 || pos > length_ || len <= 0) return result;
  int rest = length_ - pos;
  size_t count = strnlen(text_ + pos, static_cast<size_t>(len < rest ? len : rest));
  result.assign(text_ + pos, static_cast<int>(count));
  return result;
}

// Negative positions count from the end: slice(1, -1) of "hello" becomes substr(1, 3), which is
// "ell". An end at or before the start gives the empty string.
mString mString::slice(int start, int end) const {
  if (start < 0) start += length_;
  if (end < 0) end += length_;
  return substr(start, end - start);
}

void mString::trim_left(const char* set) {
  if (!set) return;
  // The length test must come before strchr, which also finds the terminator of set and would let
  // the scan run past the end.
  int first = 0;
  while (first < length_ && std::strchr(set, text_[first])) ++first;
  mString kept = slice(first, length_);
  assign(kept.text_, kept.length_);
}

void mString::trim_right(const char* set) {
  if (!set) return;
  int end = length_;
  while (end > 0 && std::strchr(set, text_[end - 1])) --end;
  // If every character is in the set, end reaches 0 and the result is empty.
  mString kept = slice(0, end);
  assign(kept.text_, kept.length_);
}

// Takes the pointer over without copying, so the image memory must last as long as the string uses
// it. The check reads text[length], so the caller must have made sure that length + 1 bytes are
// there.
bool mString::adopt_loaded_text(char* text, int32_t length) {
  if (text[length] != 0) {
    debug_printf("mString: loaded text of %d bytes is not terminated\n", length);
    return false;
  }
  text_ = text;
  length_ = length;
  mark_ = mashed_text_mark;
  return true;
}

namespace {

// Aligns the address, not the offset: with a base at address 2, cursor 3 and alignment 4, address
// 5 moves up to 8 and the cursor becomes 6.
uint32_t align_up_absolute(const uint8_t* base, uint32_t cursor, uint32_t alignment) {
  uintptr_t address = reinterpret_cast<uintptr_t>(base) + cursor;
  return cursor + static_cast<uint32_t>((alignment - address % alignment) % alignment);
}

}  // namespace

bool mString::unmash_from(uint8_t* prefix_base, uint32_t prefix_size, uint32_t& prefix_cursor,
                          uint8_t* text_base, uint32_t text_size, uint32_t& text_cursor) {
  // The image's fields are meaningless until fixed up: nothing is released.
  init_empty();
  uint32_t at = align_up_absolute(prefix_base, prefix_cursor, 4);
  // The first test catches a cursor that wrapped round, and the second keeps the subtraction in
  // the third from going below zero.
  if (at < prefix_cursor || at > prefix_size || prefix_size - at < 4) return false;
  int32_t length;
  std::memcpy(&length, prefix_base + at, 4);
  uint32_t prefix_before = prefix_cursor;
  prefix_cursor = at + 4;
  // A length below 1 has no text stored: the string stays empty and the text cursor is not moved
  // for it.
  if (length < 1) return true;
  // Read after the prefix cursor moved: both cursors may be the same one.
  uint32_t start = text_cursor;
  // The sum is made in 64 bits so that the largest length plus its terminator cannot overflow.
  if (start > text_size || static_cast<uint64_t>(length) + 1 > text_size - start ||
      !adopt_loaded_text(reinterpret_cast<char*>(text_base + start), length)) {
    // Undoes the one move made so far, so a failed call leaves both cursors where they were.
    prefix_cursor = prefix_before;
    return false;
  }
  // With an aligned base, 5 characters at 8 and their terminator end at 14, and the next text
  // starts at 16.
  text_cursor = align_up_absolute(text_base, start + static_cast<uint32_t>(length) + 1, 4);
  return true;
}
