// The engine's string. Its text is either owned (a heap block of exactly
// length + 1 bytes) or lies inside loaded pack data, where it is read in place
// and never freed; the mark word tells the two apart. Empty strings share one
// process-wide empty text, so they cost no allocation.
#pragma once

#include <cstdint>

class mString {
 public:
  // Mark of a text that lies inside loaded data and is not owned.
  static constexpr uint32_t mashed_text_mark = 0xFFFFFFF1u;
  // Longest text the formatting constructor produces.
  static constexpr int max_formatted_length = 65533;

  // Selects the constructor used for a string that already lies in loaded
  // bytes: it counts the string and touches none of its fields.
  struct in_place_tag {};

  // In line, as are the moves, the destructor, assign_unowned and the
  // copy assignment: scripts and loaded data make and move strings by the
  // hundred thousand, and each call would cost more than its body.
  mString() : length_(0), text_(empty_text_), mark_(0) { ++live_strings_; }
  mString(const char* text);
  mString(const mString& other);
  // Takes the other's text, owned or in loaded data, and leaves it empty:
  // values that move through containers keep their one block.
  mString(mString&& other) noexcept : length_(other.length_), text_(other.text_), mark_(other.mark_) {
    ++live_strings_;
    other.init_empty();
  }
  explicit mString(int number);
  explicit mString(float number);
  // printf-style. The tag only tells this form from the text constructor
  // (callers pass 0); it is not read. Results longer than
  // max_formatted_length are cut.
  mString(int tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  mString(const mString& first, const mString& second);
  mString(const char* first, const mString& second);
  mString(const mString& first, const char* second);
  // Substring of source from pos; len -1, or one reaching past the end,
  // takes the rest.
  mString(const mString& source, int pos, int len);
  explicit mString(in_place_tag) { ++live_strings_; }
  ~mString() { finalize(); }

  // Releases the text and uncounts the string, as the destructor does.
  void finalize() {
    release_text();
    --live_strings_;
  }
  // Counts a string that was fixed up in place after loading.
  void count_instance() { ++live_strings_; }

  // len -1 means up to the terminator.
  void assign(const char* text, int len);
  // Points the string at a terminated text it does not own, as a loaded
  // one: never freed or written, copies own theirs, a move takes the
  // pointer. The caller keeps the text alive for as long as this string and
  // any string moved from it (an arena that frees its texts all at once).
  // A null text or a length below 1 gives the empty string.
  void assign_unowned(const char* text, int len) {
    release_text();
    if (!text || len < 1) return;
    text_ = const_cast<char*>(text);
    length_ = len;
    mark_ = mashed_text_mark;
  }
  void append(const char* text, int len);

  mString& operator=(const mString& other) {
    if (this != &other) assign(other.text_, other.length_);
    return *this;
  }
  mString& operator=(mString&& other) noexcept {
    if (this != &other) {
      release_text();
      length_ = other.length_;
      text_ = other.text_;
      mark_ = other.mark_;
      other.init_empty();
    }
    return *this;
  }
  mString& operator=(const char* text);
  mString& operator+=(const mString& other);
  mString& operator+=(const char* text);
  mString& operator+=(char c);

  // printf-style text into this string (owned).
  void format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void clear();

  int find(const char* needle, int start = 0) const;
  int find(char c, int start = 0) const;
  // start -1 searches from the last character.
  int rfind(char c, int start = -1) const;

  // 1 when this string sorts before other, -1 after, 0 equal.
  int compare(const char* other) const;
  // Equality with a C string over at most the first 65535 characters (texts
  // that first differ further on compare equal); a null text counts as "".
  static constexpr int max_compared_length = 65535;
  bool operator==(const char* other) const;

  mString& to_upper();
  mString& to_lower();

  mString substr(int pos, int len) const;
  // Characters from start up to, not including, end; negative positions
  // count from the length (-1 is the last character).
  mString slice(int start, int end) const;
  void trim_left(const char* set);
  void trim_right(const char* set);

  // Fixes a string member of a loaded object up where it lies: the length
  // is the next prefix; a length of 1 or more takes that many bytes and a
  // terminator from the given section, whose cursor then moves to the next
  // 4-aligned address. The text is used in place and never freed. Info is the
  // mash read cursor (resources/mash/mash_info.h), whose moves are checked
  // against their streams; a fault there leaves the string empty.
  template <class Info>
  void unmash(Info& info, void* owner, uint32_t section) {
    // The image's words mean nothing until fixed, and nothing reads them
    // while the cursors move, so the string is only written once.
    int32_t length = static_cast<int32_t>(info.read_prefix());
    uint8_t* text = nullptr;
    if (length >= 1) {
      // A cursor that can take the text and step to the next 4-aligned
      // address in one move saves a second pass over its checks.
      if constexpr (requires { info.take_text(section, 1u); }) {
        text = info.take_text(section, static_cast<uint32_t>(length));
      } else {
        text = info.take(section, 1, static_cast<uint32_t>(length) + 1);
        if (text) info.align(section, 4);
      }
    }
    if (!text) {
      init_empty();
      return;
    }
    if (text[length] == 0) {
      length_ = length;
      text_ = reinterpret_cast<char*>(text);
      mark_ = mashed_text_mark;
      return;
    }
    init_empty();
    adopt_loaded_text(reinterpret_cast<char*>(text), length);  // reports the missing terminator
  }

  // The same over plain streams, for readers without a mash cursor: the
  // length at the next 4-aligned address of the prefix stream, the text at
  // the text stream's cursor (the two cursors may be the same variable).
  // Returns false, leaving the string empty and both cursors as they were,
  // when the bytes do not hold a complete, terminated string.
  bool unmash_from(uint8_t* prefix_base, uint32_t prefix_size, uint32_t& prefix_cursor,
                   uint8_t* text_base, uint32_t text_size, uint32_t& text_cursor);

  const char* c_str() const { return text_; }
  int length() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool is_mashed() const { return mark_ == mashed_text_mark; }

  // Strings constructed and not yet destroyed; diagnostics only.
  static uint32_t live_count() { return live_strings_; }

 private:
  void init_empty() {
    length_ = 0;
    text_ = empty_text_;
    mark_ = 0;
  }
  // Only an owned block goes back to the heap: loaded texts and the shared
  // empty text are never freed.
  void release_text() {
    if (mark_ != mashed_text_mark && text_ != empty_text_) release_owned_text();
    init_empty();
  }
  void release_owned_text();
  // Points the string at text + terminator inside loaded bytes; a text whose
  // terminator is missing is reported and refused (the string stays empty),
  // so no reader runs past it.
  bool adopt_loaded_text(char* text, int32_t length);

  int32_t length_;
  char* text_;
  uint32_t mark_;

  // Every empty string points here; it is never freed and never written.
  static inline char empty_text_[1] = {0};
  static inline uint32_t live_strings_ = 0;
};

static_assert(sizeof(mString) == 12);

// Whether two strings differ: a sorts before b's text, or the texts differ
// within their first 65535 characters.
bool mString_differs(const mString& a, const mString& b);
