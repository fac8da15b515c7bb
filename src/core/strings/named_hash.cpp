/*
 * Gives a hash its own lower-cased text for display, one heap block per object, so that copies can
 * be destroyed in any order. When no text is held, because none was given or the allocation
 * failed, c_str prints the hash instead.
 */
#include "core/strings/named_hash.h"

#include <cstdio>
#include <cstring>

#include "core/strings/text_heap.h"
#include "core/strings/text_utils.h"

namespace {

char* copy_text(const char* text) {
  if (!text) return nullptr;
  size_t size = std::strlen(text) + 1;
  char* block = static_cast<char*>(strings_detail::text_alloc(size));
  if (block) std::memcpy(block, text, size);
  return block;
}

}  // namespace

named_hash::named_hash(const char* name) : text(nullptr), hash(name) {
  // text has to stay the first member: lower_case_copy writes the pointer to the first word at
  // this.
  if (name) lower_case_copy(this, name);
}

named_hash::named_hash(const named_hash& other) : text(copy_text(other.text)), hash(other.hash) {}

named_hash::~named_hash() { strings_detail::text_free(text); }

named_hash& named_hash::operator=(const named_hash& other) {
  if (this == &other) return *this;
  strings_detail::text_free(text);
  text = nullptr;
  hash = other.hash;
  text = copy_text(other.text);
  return *this;
}

const char* named_hash::c_str() const {
  if (text) return text;
  static char buffers[16][11];
  static unsigned next = 0;
  char* buffer = buffers[next];
  next = (next + 1) % 16;
  std::snprintf(buffer, sizeof buffers[0], "0x%08X", hash.value);
  return buffer;
}
