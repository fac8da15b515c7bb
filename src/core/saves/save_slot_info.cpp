/*
 * Implements a text that owns one heap block or holds null. Copy assignment goes through assign,
 * while a move hands the pointer over and leaves the source null.
 */
#include "core/saves/save_slot_info.h"

#include <cstring>

#include "core/memory/heap.h"

template <class Char>
owned_text<Char>& owned_text<Char>::operator=(const owned_text& other) {
  if (this != &other) assign(other.text_);
  return *this;
}

template <class Char>
owned_text<Char>& owned_text<Char>::operator=(owned_text&& other) noexcept {
  if (this != &other) {
    release();
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

template <class Char>
void owned_text<Char>::assign(const Char* text) {
  Char* copy = nullptr;
  // Null and "" both skip the allocation, so an empty text needs no block.
  if (text != nullptr && text[0] != 0) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    copy = static_cast<Char*>(heap_alloc((length + 1) * sizeof(Char)));
    std::memcpy(copy, text, (length + 1) * sizeof(Char));
  }
  // The old block is freed only after copying, because the new text may lie inside it.
  release();
  text_ = copy;
}

template <class Char>
const Char* owned_text<Char>::c_str() const {
  static const Char empty_text[1] = {0};
  return text_ != nullptr ? text_ : empty_text;
}

template <class Char>
void owned_text<Char>::release() {
  if (text_ != nullptr) heap_free(text_);
  text_ = nullptr;
}

template class owned_text<char>;
template class owned_text<char16_t>;
