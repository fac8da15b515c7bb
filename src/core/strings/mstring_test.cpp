/*
 * Checks the string through its public interface: tables of inputs and expected texts for the
 * value operations, and address comparisons of c_str() where it matters whether a block was kept,
 * shared or replaced. Loaded strings are imitated with plain byte buffers, which reach unmash
 * through a small two-stream cursor, or unmash_from directly as base, size and cursor. The tests
 * on already loaded strings build one fixture whose string lives in raw storage, so they must end
 * its life by an explicit destructor call. Live counts are compared with a value taken at the
 * start of a test, because strings that are deliberately not destroyed stay counted.
 */
#include "core/strings/mstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bytes standing in for loaded pack data. A text pointed into them must
// never be freed (the sanitizer build, whose heap is the system allocator,
// reports it) nor be written by an assignment.
struct loaded_bytes {
  // The 16-byte alignment makes an offset into the buffer and its address agree modulo 4, so the
  // tests can state the expected cursors as plain numbers.
  alignas(16) uint8_t bytes[64];
};

// The read cursor of loaded data as the string's fix-up uses it: two
// streams, moves checked against their ends, alignment of absolute addresses.
struct test_cursor {
  // Index 0 is the text stream and index 1 the prefix stream, the order in which the constructor
  // takes them.
  uint8_t* base[2];
  uint32_t size[2];
  // Offsets from base, not addresses. They must not exceed size, since the remaining room is
  // computed as an unsigned size - cursor.
  uint32_t cursor[2] = {0, 0};
  // Once false it stays false, and take then hands out nothing more from either stream.
  bool ok = true;

  test_cursor(uint8_t* data, uint32_t data_size, uint8_t* prefix, uint32_t prefix_size)
      : base{data, prefix}, size{data_size, prefix_size} {}

  // Pads the address rather than the offset. With a base 2 bytes past an aligned address and a
  // cursor of 4, the address is 6 modulo 8, the pad is 2 and the cursor becomes 6.
  void align(uint32_t section, uint32_t alignment) {
    uintptr_t at = reinterpret_cast<uintptr_t>(base[section]) + cursor[section];
    // The outer modulo turns a pad of 4 into 0 when the address is already aligned.
    uint32_t pad = static_cast<uint32_t>((alignment - at % alignment) % alignment);
    // Padding that would leave the stream stops at its end without clearing ok; the next take of
    // at least one byte then fails.
    cursor[section] = size[section] - cursor[section] < pad ? size[section] : cursor[section] + pad;
  }
  // There is no take_text here, so the string's unmash compiles its other branch: a take of length
  // + 1 bytes, then an align to 4.
  uint8_t* take(uint32_t section, uint32_t alignment, uint32_t bytes) {
    if (!ok) return nullptr;
    align(section, alignment);
    // Compares against the room left instead of adding to the cursor, so a huge count cannot wrap.
    // For length INT32_MAX the request is 0x80000000 bytes, more than the 64 available.
    if (size[section] - cursor[section] < bytes) {
      ok = false;
      return nullptr;
    }
    uint8_t* at = base[section] + cursor[section];
    cursor[section] += bytes;
    return at;
  }
  // A failed read yields 0, which the string takes as an empty length, so no text is requested
  // after it.
  uint32_t read_prefix() {
    uint8_t* at = take(1, 4, 4);
    uint32_t value = 0;
    if (at) std::memcpy(&value, at, 4);
    return value;
  }
};

// The length is signed so that tests can store negative ones. The offset needs 4 bytes of room
// within the buffer.
void put_length(loaded_bytes& stream, uint32_t offset, int32_t length) {
  std::memcpy(stream.bytes + offset, &length, 4);
}

// An mString fixed up over loaded bytes whose text is "hello".
struct mashed_string {
  loaded_bytes prefix{};
  loaded_bytes text{};
  // Raw bytes, so no destructor runs by itself when the fixture goes away. A test that leaves an
  // owned block in the string has to destroy it through s.
  alignas(mString) uint8_t storage[sizeof(mString)];
  mString* s;

  mashed_string() {
    put_length(prefix, 0, 5);
    // Six bytes: the five characters and the terminator, without which unmash would refuse the
    // text.
    std::memcpy(text.bytes, "hello", 6);
    // Garbage in the fields beforehand shows that unmash sets all of them and reads none.
    std::memset(storage, 0xCD, sizeof storage);
    s = new (storage) mString(mString::in_place_tag{});
    test_cursor info(text.bytes, sizeof text.bytes, prefix.bytes, sizeof prefix.bytes);
    // Section 0 is the text stream. Until this call returns, the fields are garbage and the string
    // must be neither read nor destroyed.
    s->unmash(info, nullptr, 0);
    EXPECT_TRUE(s->is_mashed());
  }
};

TEST(MString, DefaultIsSharedEmpty) {
  mString a, b;
  EXPECT_EQ(a.length(), 0);
  EXPECT_STREQ(a.c_str(), "");
  // Compares addresses, not characters: both strings point at the one shared empty text.
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_FALSE(a.is_mashed());
}

// Pins the order of the three words: length, text pointer, mark. The 12-byte size leaves 4 bytes
// for the pointer, hence the comparison through a 32-bit word.
TEST(MString, Layout) {
  mString s("abc");
  uint32_t words[3];
  std::memcpy(words, &s, sizeof words);
  EXPECT_EQ(words[0], 3u);
  EXPECT_EQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[1])), s.c_str());
  EXPECT_EQ(words[2], 0u);
}

TEST(MString, Constructors) {
  struct ctor_case {
    mString value;
    const char* expected;
  };
  const mString ab("ab");
  // Floats print with three decimals. -0.0625 lies exactly between -0.062 and -0.063 and goes to
  // the even digit. For substrings, position 5 of "hello" is its end and 6 is beyond it; both give
  // the empty string.
  const ctor_case cases[] = {
      {mString(static_cast<const char*>(nullptr)), ""},
      {mString("text"), "text"},
      {mString(ab), "ab"},
      {mString(42), "42"},
      {mString(-7), "-7"},
      {mString(1.5f), "1.500"},
      {mString(-0.0625f), "-0.062"},
      {mString(2.5f), "2.500"},
      // A negative value that rounds to zero keeps its sign.
      {mString(-0.0004f), "-0.000"},
      {mString(0, "%s-%d", "x", 3), "x-3"},
      {mString(ab, mString("cd")), "abcd"},
      {mString("x", ab), "xab"},
      {mString(static_cast<const char*>(nullptr), ab), "ab"},
      {mString(ab, "!"), "ab!"},
      {mString(ab, static_cast<const char*>(nullptr)), "ab"},
      {mString(mString("hello"), 1, 3), "ell"},
      {mString(mString("hello"), 2, -1), "llo"},
      {mString(mString("hello"), 2, 100), "llo"},
      {mString(mString("hello"), 5, 2), ""},
      {mString(mString("hello"), 6, 2), ""},   // past the end: nothing read
      {mString(mString("hello"), -1, 2), ""},  // before the start: nothing read
  };
  for (const ctor_case& c : cases) {
    EXPECT_STREQ(c.value.c_str(), c.expected);
    // The length is stored apart from the text, so a right text with a wrong length would pass the
    // check above.
    EXPECT_EQ(c.value.length(), static_cast<int>(std::strlen(c.expected))) << c.expected;
  }
}

TEST(MString, FormatCutsLongResults) {
  std::string big(70000, 'q');
  mString s(0, "%s", big.c_str());
  EXPECT_EQ(s.length(), mString::max_formatted_length);
  EXPECT_EQ(std::strlen(s.c_str()), static_cast<size_t>(mString::max_formatted_length));
  // Exactly at the limit, nothing is cut.
  mString exact(0, "%s", big.substr(0, 65533).c_str());
  EXPECT_EQ(exact.length(), 65533);
  // 1000 characters and one digit; the '7' at index 1000 shows that the end of a longer result
  // arrives intact.
  mString medium(0, "%s%d", big.substr(0, 1000).c_str(), 7);
  EXPECT_EQ(medium.length(), 1001);
  EXPECT_EQ(medium.c_str()[1000], '7');
}

TEST(MString, FormatMember) {
  mString s("old text that is long");
  s.format("0x%08x_%s_%d", 0xABu, "cls", 12);
  EXPECT_STREQ(s.c_str(), "0x000000ab_cls_12");
}

TEST(MString, LiveCount) {
  uint32_t before = mString::live_count();
  {
    mString a;
    mString b("x");
    mString c(a, b);
    EXPECT_EQ(mString::live_count(), before + 3);
    // Stands for a string counted without a constructor call, so the count is one above the real
    // number of strings until finalize takes it back.
    c.count_instance();
    EXPECT_EQ(mString::live_count(), before + 4);
    // Leaves c empty, so its destructor at the end of the scope frees nothing a second time and
    // only lowers the count again: before + 3 falls to before with a, b and c.
    c.finalize();
    EXPECT_EQ(mString::live_count(), before + 3);
  }
  EXPECT_EQ(mString::live_count(), before);
}

TEST(MString, InPlaceConstructorTouchesNoField) {
  alignas(mString) uint8_t storage[sizeof(mString)];
  std::memset(storage, 0x5A, sizeof storage);
  // The string made below stays counted after this test, which is why counts are checked as
  // differences.
  uint32_t before = mString::live_count();
  new (storage) mString(mString::in_place_tag{});
  EXPECT_EQ(mString::live_count(), before + 1);
  for (uint8_t b : storage) EXPECT_EQ(b, 0x5A);
  // Its fields are garbage until fixed up, so it is never destroyed here.
}

TEST(MString, ShorterAssignKeepsBuffer) {
  mString s("abcdef");
  const char* buffer = s.c_str();
  s = "xyz";
  // The same address means the six-character block was reused for three characters.
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_STREQ(s.c_str(), "xyz");
  EXPECT_EQ(s.length(), 3);
  // Same length again: still the same block.
  s = "uvw";
  EXPECT_EQ(s.c_str(), buffer);
  // Longer: a new block holding the whole text.
  s = "a much longer text";
  EXPECT_STREQ(s.c_str(), "a much longer text");
  EXPECT_EQ(s.length(), 18);
}

TEST(MString, AssignEmptyReleasesToSharedBuffer) {
  mString empty;
  mString s("abc");
  s = "";
  // Assigning an empty text gives the block up and returns to the shared one, whereas clear()
  // keeps the block.
  EXPECT_EQ(s.c_str(), empty.c_str());
  EXPECT_EQ(s.length(), 0);
  s = "again";
  EXPECT_STREQ(s.c_str(), "again");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.c_str(), empty.c_str());
}

TEST(MString, AssignWithLength) {
  mString s;
  // The source has no terminator after its third character, so assign must write its own.
  s.assign("abcdef", 3);
  EXPECT_STREQ(s.c_str(), "abc");
  s.assign("abcdef", -1);
  EXPECT_STREQ(s.c_str(), "abcdef");
}

TEST(MString, AssignFromInsideOwnText) {
  mString s("abcdef");
  // The source lies inside the block being assigned to. Freeing or clearing that block before the
  // copy would destroy the text; here "cdef" moves down two places over itself.
  s.assign(s.c_str() + 2, -1);
  EXPECT_STREQ(s.c_str(), "cdef");
  mString t("xy");
  // Growing needs more room while the source is the old block, so the old text must stay readable
  // until both copies are made.
  t.append(t.c_str(), -1);
  EXPECT_STREQ(t.c_str(), "xyxy");
}

TEST(MString, SelfAssignmentChangesNothing) {
  mString s("same");
  const char* buffer = s.c_str();
  mString& alias = s;
  s = alias;
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_STREQ(s.c_str(), "same");
}

TEST(MString, Append) {
  mString s;
  s += "ab";
  s += mString("cd");
  s += 'e';
  s += '\0';  // appending the character 0 changes nothing
  // Takes only "fg" of the three characters, so the text ends as "ab", "cd", "e", "fg": seven
  // characters.
  s.append("fgh", 2);
  s.append("", -1);
  s.append(nullptr, -1);
  EXPECT_STREQ(s.c_str(), "abcdefg");
  EXPECT_EQ(s.length(), 7);
}

TEST(MString, AppendStopsAtSourceTerminator) {
  // A count longer than the source copies only the source; the length says
  // what the text really holds.
  mString s("ab");
  s.append("cd", 10);
  EXPECT_STREQ(s.c_str(), "abcd");
  EXPECT_EQ(s.length(), 4);
}

TEST(MString, ClearKeepsBuffer) {
  mString s("abc");
  const char* buffer = s.c_str();
  s.clear();
  EXPECT_EQ(s.length(), 0);
  // An empty string may thus still own a block, so emptiness must be told by the length and not by
  // the address of the text.
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_STREQ(s.c_str(), "");
  mString empty;
  empty.clear();  // the shared buffer is not written
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(MString, Find) {
  const mString s("abcabc");
  struct find_case {
    const char* needle;
    int start;
    int expected;
  };
  // A start equal to the length is valid, so the empty needle is found at 6. A start of 7 or -1 is
  // refused rather than clamped, and "bc" from 5 fails because only "c" is left.
  const find_case cases[] = {
      {"bc", 0, 1}, {"bc", 2, 4}, {"bc", 5, -1}, {"x", 0, -1}, {"abc", 3, 3},
      {"", 6, 6},   {"a", 7, -1}, {"a", 100, -1}, {"a", -1, -1}, {nullptr, 0, -1},
  };
  for (const find_case& c : cases) EXPECT_EQ(s.find(c.needle, c.start), c.expected) << c.start;
}

TEST(MString, FindChar) {
  const mString s("abcabc");
  EXPECT_EQ(s.find('c', 0), 2);
  EXPECT_EQ(s.find('c', 3), 5);
  EXPECT_EQ(s.find('a', 1), 3);
  EXPECT_EQ(s.find('a', 6), -1);  // start at the terminator
  EXPECT_EQ(s.find('a', 50), -1);  // past the text: nothing read
  EXPECT_EQ(s.find('z', 0), -1);
  // The terminator is not part of the text, although a zero byte does lie at index 6.
  EXPECT_EQ(s.find('\0', 0), -1);
}

TEST(MString, RFind) {
  const mString s("abcabc");
  EXPECT_EQ(s.rfind('a'), 3);
  // The start itself is included: indexes 2, 1 and 0 are tried and 'a' is at 0.
  EXPECT_EQ(s.rfind('a', 2), 0);
  // A start past the end is brought back to the last character, unlike in find, which gives -1.
  EXPECT_EQ(s.rfind('c', 50), 5);
  EXPECT_EQ(s.rfind('z'), -1);
  // An empty string has no last character to start from, so the search must end before it reads
  // index -1.
  EXPECT_EQ(mString().rfind('a'), -1);
  EXPECT_EQ(mString().rfind('\0'), -1);
}

TEST(MString, Compare) {
  struct compare_case {
    const char* self;
    const char* other;
    int expected;
  };
  // The sign is the reverse of strcmp: "a" against "b" gives 1. A text that is the beginning of
  // the other sorts before it, and a null other counts as empty.
  const compare_case cases[] = {
      {"a", "b", 1},   {"b", "a", -1}, {"ab", "a", -1}, {"a", "ab", 1}, {"abc", "abc", 0},
      {"", "", 0},     {"", "a", 1},   {"a", "", -1},   {"A", "a", 1},  // case matters
      {"\xE9", "a", 1},  // bytes compare as signed: 0xE9 is negative
      {"a", nullptr, -1},
  };
  for (const compare_case& c : cases)
    EXPECT_EQ(mString(c.self).compare(c.other), c.expected) << c.self << " vs " << (c.other ? c.other : "(null)");
}

TEST(MString, EqualsCString) {
  EXPECT_TRUE(mString("slim_state") == "slim_state");
  EXPECT_FALSE(mString("slim_state") == "slim_stat");
  EXPECT_FALSE(mString("slim") == "slim_state");
  EXPECT_FALSE(mString("Idle") == "idle");
  EXPECT_TRUE(mString() == "");
  EXPECT_TRUE(mString() == nullptr);
  EXPECT_FALSE(mString("a") == nullptr);
}

// Only the first 65535 characters take part: a difference at the 65535th
// still counts, one further on does not.
TEST(MString, EqualsCStringLooksAtMost65535Characters) {
  const int n = mString::max_compared_length;
  std::string base(n + 10, 'a');
  mString self(base.c_str());
  std::string late = base;
  // Index n holds the 65536th character, the first one that is not compared.
  late[n] = 'b';
  EXPECT_TRUE(self == late.c_str());
  std::string last_counted = base;
  // Index n - 1 holds the last character that is compared.
  last_counted[n - 1] = 'b';
  EXPECT_FALSE(self == last_counted.c_str());
  // The comparison ends before it reaches this text's terminator at index n, so it equals a string
  // ten characters longer. One character less puts the terminator at n - 1, where it counts as a
  // difference.
  EXPECT_TRUE(self == std::string(n, 'a').c_str());
  EXPECT_FALSE(self == std::string(n - 1, 'a').c_str());
}

TEST(MString, ToUpperTable) {
  struct upper_case_row {
    unsigned char in;
    unsigned char out;
  };
  // Upper case subtracts 0x20, also for high bytes: 0xE0 becomes 0xC0 and 0xFF becomes 0xDF. 0xF7
  // lies between them and stays, as do 0xDF and 0x80.
  const upper_case_row rows[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'0', '0'}, {'{', '{'}, {0xE0, 0xC0},
      {0xE9, 0xC9}, {0xF7, 0xF7}, {0xFF, 0xDF}, {0xDF, 0xDF}, {0x80, 0x80},
  };
  for (const upper_case_row& r : rows) {
    char text[2] = {static_cast<char>(r.in), 0};
    mString s(text);
    s.to_upper();
    // Through unsigned char, since a plain char may be signed and 0xC0 would then compare as a
    // negative number.
    EXPECT_EQ(static_cast<unsigned char>(s.c_str()[0]), r.out) << int(r.in);
  }
}

// Only the ASCII letters change. The byte 0xC9 stays, though to_upper produces it from 0xE9, so
// to_lower does not undo to_upper for high bytes.
TEST(MString, ToLower) {
  mString s("AbC\xC9z");
  s.to_lower();
  EXPECT_STREQ(s.c_str(), "abc\xC9z");
}

TEST(MString, SubstrAndSlice) {
  const mString s("hello world");
  struct cut_case {
    mString value;
    const char* expected;
  };
  // A length of -1 gives an empty substr, while the substring constructor takes the rest for it.
  // In slice the length 11 is added to negative positions: (6, -1) is 6 up to 10, "worl", and -30
  // becomes -19, still before the start.
  const cut_case cases[] = {
      {s.substr(0, 5), "hello"},
      {s.substr(6, 100), "world"},
      {s.substr(11, 3), ""},
      {s.substr(12, 3), ""},   // past the end: nothing read
      {s.substr(-3, 3), ""},   // before the start: nothing read
      {s.substr(2, 0), ""},
      {s.substr(2, -1), ""},
      {s.slice(0, 5), "hello"},
      {s.slice(6, -1), "worl"},
      {s.slice(-5, 11), "world"},
      {s.slice(-1, 11), "d"},
      {s.slice(4, 2), ""},
      {s.slice(-30, 3), ""},   // still before the start after the conversion
      {s.slice(3, 400), "lo world"},
  };
  for (const cut_case& c : cases) {
    EXPECT_STREQ(c.value.c_str(), c.expected);
    EXPECT_EQ(c.value.length(), static_cast<int>(std::strlen(c.expected)));
  }
}

TEST(MString, Trim) {
  struct trim_case {
    const char* text;
    const char* set;
    const char* left;
    const char* right;
  };
  // The set is a list of single characters, not a prefix, and trimming stops at the first
  // character outside it. A null or empty set removes nothing.
  const trim_case cases[] = {
      {"  ab  ", " ", "ab  ", "  ab"},
      {"\t x\t ", " \t", "x\t ", "\t x"},
      {"    ", " ", "", ""},
      {"", " ", "", ""},
      {"abc", nullptr, "abc", "abc"},
      {"abc", "", "abc", "abc"},
      {"xxaxx", "x", "axx", "xxa"},
  };
  for (const trim_case& c : cases) {
    mString l(c.text);
    l.trim_left(c.set);
    EXPECT_STREQ(l.c_str(), c.left) << c.text;
    // A fresh string, since trimming changes the string itself and l has already lost its left
    // end.
    mString r(c.text);
    r.trim_right(c.set);
    EXPECT_STREQ(r.c_str(), c.right) << c.text;
  }
}

TEST(MStringUnmash, ReadsLengthAndTextInPlace) {
  loaded_bytes prefix{}, text{};
  put_length(prefix, 4, 5);
  std::memcpy(text.bytes + 8, "hello", 6);
  test_cursor info(text.bytes, 64, prefix.bytes, 64);
  info.cursor[1] = 1;  // the prefix cursor is aligned up to 4 first
  info.cursor[0] = 8;
  mString s(mString::in_place_tag{});
  s.unmash(info, nullptr, 0);
  EXPECT_TRUE(info.ok);
  // From 1 the cursor is padded to 4, and the four bytes of the length bring it to 8.
  EXPECT_EQ(info.cursor[1], 8u);
  EXPECT_EQ(info.cursor[0], 16u);  // 8 + 6, aligned up to 4
  EXPECT_EQ(s.length(), 5);
  // The same address as in the buffer: the text was not copied.
  EXPECT_EQ(s.c_str(), reinterpret_cast<const char*>(text.bytes + 8));
  EXPECT_TRUE(s.is_mashed());
  uint32_t mark;
  // The mark is the third word, 8 bytes in, after the length and the pointer.
  std::memcpy(&mark, reinterpret_cast<uint8_t*>(&s) + 8, 4);
  EXPECT_EQ(mark, 0xFFFFFFF1u);
  // Destroyed at the end of the test: the loaded bytes must not be freed.
}

TEST(MStringUnmash, AlignmentIsOfAbsoluteAddresses) {
  loaded_bytes prefix{}, text{};
  // Streams that start 2 bytes into their buffers: cursor 2 is the aligned
  // address (offset 4 of the buffers).
  put_length(prefix, 4, 3);
  std::memcpy(text.bytes + 2, "abc", 4);
  // Both streams lose the two skipped bytes, so their size is 62.
  test_cursor info(text.bytes + 2, 62, prefix.bytes + 2, 62);
  mString s(mString::in_place_tag{});
  s.unmash(info, nullptr, 0);
  // Cursor 0 is buffer offset 2, padded to 4; the length ends at offset 8, which is cursor 6.
  // Aligning the cursor instead of the address would have read the length at offset 2.
  EXPECT_EQ(info.cursor[1], 6u);
  EXPECT_EQ(info.cursor[0], 6u);  // address 2 + 4 = 6 moves to 8: cursor 6
  EXPECT_STREQ(s.c_str(), "abc");
}

TEST(MStringUnmash, EmptyLengthsConsumeNoText) {
  const int32_t lengths[] = {0, -1, INT32_MIN};
  for (int32_t length : lengths) {
    loaded_bytes prefix{}, text{};
    put_length(prefix, 0, length);
    // No zero byte is left in the text stream, so a terminator cannot be found there by accident.
    std::memset(text.bytes, 'x', sizeof text.bytes);
    test_cursor info(text.bytes, 64, prefix.bytes, 64);
    // Starts away from 0, so a cursor that was reset would show as well as one that moved on.
    info.cursor[0] = 4;
    mString s(mString::in_place_tag{});
    s.unmash(info, nullptr, 0);
    EXPECT_EQ(info.cursor[1], 4u);
    EXPECT_EQ(info.cursor[0], 4u);
    EXPECT_EQ(s.length(), 0);
    // The temporary is gone after this statement, but its text is the shared empty one, which
    // outlives it.
    EXPECT_EQ(s.c_str(), mString().c_str());
    EXPECT_FALSE(s.is_mashed());
  }
}

TEST(MStringUnmash, TextInThePrefixSection) {
  // Section 1 given: length and text come from the same stream.
  loaded_bytes stream{};
  put_length(stream, 0, 2);
  std::memcpy(stream.bytes + 4, "hi", 3);
  loaded_bytes unused{};
  test_cursor info(unused.bytes, 64, stream.bytes, 64);
  mString s(mString::in_place_tag{});
  // The length moves the cursor to 4 and the text starts there: three bytes to 7, then aligned to
  // 8.
  s.unmash(info, nullptr, 1);
  EXPECT_STREQ(s.c_str(), "hi");
  EXPECT_EQ(info.cursor[1], 8u);
  EXPECT_EQ(info.cursor[0], 0u);
}

TEST(MStringUnmash, UnterminatedTextIsRefused) {
  // The text's own terminator byte is not 0: readers of the string would run
  // on into the next data, so the string stays empty; the walk goes on after
  // the bytes the string occupies.
  std::vector<uint8_t> prefix(4), text(8, 'x');
  int32_t length = 5;
  std::memcpy(prefix.data(), &length, 4);
  test_cursor info(text.data(), 8, prefix.data(), 4);
  mString s(mString::in_place_tag{});
  s.unmash(info, nullptr, 0);
  EXPECT_EQ(s.length(), 0);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_FALSE(s.is_mashed());
  // The refused text still takes its 5 + 1 bytes, and aligning moves 6 to 8.
  EXPECT_EQ(info.cursor[0], 8u);
}

TEST(MStringUnmash, TruncatedBytesLeaveTheStringEmpty) {
  struct truncated_case {
    const char* what;
    uint32_t prefix_size;
    int32_t length;
    uint32_t text_size;
  };
  // The terminator needs room too: a length of 8 asks for 9 bytes of a stream of 8, and a length
  // of 10 asks for 11.
  const truncated_case cases[] = {
      {"prefix stream ends before the length", 3, 5, 64},
      {"text longer than its stream", 4, 10, 8},
      {"terminator outside the stream", 4, 8, 8},
      {"huge length", 4, INT32_MAX, 64},
  };
  for (const truncated_case& c : cases) {
    // Blocks of exactly the stream sizes, so a read past them is caught.
    std::vector<uint8_t> prefix(c.prefix_size, 0), text(c.text_size, 'x');
    // A block of 3 bytes cannot take the length; writing it would run past the end.
    if (c.prefix_size >= 4) std::memcpy(prefix.data(), &c.length, 4);
    test_cursor info(text.data(), c.text_size, prefix.data(), c.prefix_size);
    mString s(mString::in_place_tag{});
    s.unmash(info, nullptr, 0);
    EXPECT_FALSE(info.ok) << c.what;
    EXPECT_EQ(s.length(), 0) << c.what;
    EXPECT_STREQ(s.c_str(), "") << c.what;
  }
}

TEST(MStringUnmashFrom, ReadsPlainStreams) {
  loaded_bytes prefix{}, text{};
  put_length(prefix, 4, 5);
  std::memcpy(text.bytes + 8, "hello", 6);
  mString s(mString::in_place_tag{});
  // The length is read at 4, leaving 8; the text takes 6 bytes from 8 to 14, aligned to 16.
  uint32_t pc = 1, tc = 8;
  ASSERT_TRUE(s.unmash_from(prefix.bytes, 64, pc, text.bytes, 64, tc));
  EXPECT_EQ(pc, 8u);
  EXPECT_EQ(tc, 16u);
  EXPECT_EQ(s.c_str(), reinterpret_cast<const char*>(text.bytes + 8));
  EXPECT_TRUE(s.is_mashed());

  // One stream through one cursor.
  loaded_bytes stream{};
  put_length(stream, 0, 2);
  std::memcpy(stream.bytes + 4, "hi", 3);
  mString t(mString::in_place_tag{});
  uint32_t cursor = 0;
  // Both cursor parameters refer to the same variable, so the text must start where the length
  // ended, at 4.
  ASSERT_TRUE(t.unmash_from(stream.bytes, 64, cursor, stream.bytes, 64, cursor));
  EXPECT_STREQ(t.c_str(), "hi");
  EXPECT_EQ(cursor, 8u);
}

TEST(MStringUnmashFrom, BadBytesAreRefusedWithoutReadingPastThem) {
  struct bad_case {
    const char* what;
    uint32_t prefix_size;
    uint32_t prefix_cursor;
    int32_t length;
    uint32_t text_size;
    uint32_t text_cursor;
    bool terminated;
  };
  // In two rows the cursor starts beyond its stream (12 of 8, 9 of 8), where an unsigned size -
  // cursor would wrap to a huge room. A cursor of 5 is inside, but aligned to 8 it leaves no
  // bytes.
  const bad_case cases[] = {
      {"prefix stream ends before the length", 3, 0, 5, 64, 0, true},
      {"prefix cursor past its stream", 8, 12, 5, 64, 0, true},
      {"aligned prefix cursor past its stream", 8, 5, 5, 64, 0, true},
      {"text longer than its stream", 64, 0, 10, 8, 0, true},
      {"terminator just outside the stream", 64, 0, 8, 8, 0, true},
      {"text cursor past its stream", 64, 0, 1, 8, 9, true},
      {"huge length", 64, 0, INT32_MAX, 64, 0, true},
      {"text without terminator", 64, 0, 5, 64, 0, false},
  };
  for (const bad_case& c : cases) {
    // Blocks of exactly the stream sizes, so a read past them is caught.
    std::vector<uint8_t> prefix(c.prefix_size, 0), text(c.text_size, 'x');
    // The rows with another prefix cursor keep a stream of zeros. A length of 0 is a valid empty
    // string, so those rows are refused for their cursor and not for their length.
    if (c.prefix_size >= 4 && c.prefix_cursor == 0) std::memcpy(prefix.data(), &c.length, 4);
    uint64_t end = uint64_t(c.text_cursor) + uint64_t(c.length);
    // Writes the terminator only where it falls inside the block. In the row whose prefix is too
    // short the text is thus complete, and the refusal can come only from the prefix.
    if (c.terminated && c.length > 0 && end < c.text_size) text[end] = 0;
    mString s(mString::in_place_tag{});
    uint32_t pc = c.prefix_cursor, tc = c.text_cursor;
    EXPECT_FALSE(s.unmash_from(prefix.data(), c.prefix_size, pc, text.data(), c.text_size, tc)) << c.what;
    // Stricter than the mash cursor, which may already have moved when a take fails.
    EXPECT_EQ(pc, c.prefix_cursor) << c.what;
    EXPECT_EQ(tc, c.text_cursor) << c.what;
    EXPECT_EQ(s.length(), 0) << c.what;
    EXPECT_STREQ(s.c_str(), "") << c.what;
  }
}

TEST(MStringMashed, AssignNeverFreesOrWritesLoadedText) {
  mashed_string m;
  m.s->assign("abc", -1);  // shorter, but the loaded text is not reused
  EXPECT_STREQ(m.s->c_str(), "abc");
  EXPECT_FALSE(m.s->is_mashed());
  // "abc" would fit into the loaded bytes, so only the address shows that a block of its own was
  // made.
  EXPECT_NE(m.s->c_str(), reinterpret_cast<const char*>(m.text.bytes));
  EXPECT_STREQ(reinterpret_cast<const char*>(m.text.bytes), "hello");
  m.s->~mString();  // frees its own block only
}

TEST(MStringMashed, AppendNeverFreesLoadedText) {
  mashed_string m;
  *m.s += " there";
  EXPECT_STREQ(m.s->c_str(), "hello there");
  EXPECT_FALSE(m.s->is_mashed());
  EXPECT_STREQ(reinterpret_cast<const char*>(m.text.bytes), "hello");
  m.s->~mString();
}

TEST(MStringMashed, AssignEmptyAndDestroyNeverFree) {
  mashed_string m;
  *m.s = "";
  EXPECT_EQ(m.s->c_str(), mString().c_str());
  m.s->~mString();
  // A second fixture, because the assignment above already made m let go of its loaded text; n is
  // destroyed while it still points at it.
  mashed_string n;
  n.s->~mString();  // straight destruction of a loaded string
  EXPECT_STREQ(reinterpret_cast<const char*>(n.text.bytes), "hello");
}

TEST(MStringMashed, CopyOfLoadedStringIsOwned) {
  mashed_string m;
  mString copy(*m.s);
  EXPECT_FALSE(copy.is_mashed());
  // The mark does not travel with a copy: the copy has a block of its own and can outlive the
  // loaded bytes.
  EXPECT_NE(copy.c_str(), m.s->c_str());
  EXPECT_STREQ(copy.c_str(), "hello");
  mString assigned;
  assigned = *m.s;
  EXPECT_STREQ(assigned.c_str(), "hello");
  EXPECT_FALSE(assigned.is_mashed());
  m.s->~mString();
}

TEST(MStringUnowned, KeepsTheCallersTextAndCopiesOwnTheirs) {
  // The zero at index 5 ends the text inside the array, so a write running past it would change
  // the bytes behind it.
  char kept[] = "arena\0text";
  {
    mString s("an owned text first");  // released, not leaked, by the switch
    s.assign_unowned(kept, 5);
    EXPECT_EQ(s.c_str(), kept);
    EXPECT_EQ(s.length(), 5);
    EXPECT_TRUE(s.is_mashed());
    mString copy(s);
    EXPECT_NE(copy.c_str(), kept);
    EXPECT_STREQ(copy.c_str(), "arena");
    EXPECT_FALSE(copy.is_mashed());
    // The move passes on the pointer together with the mark, so moved does not free the caller's
    // array either.
    mString moved(std::move(s));
    EXPECT_EQ(moved.c_str(), kept);
    moved.assign("xy", 2);  // shorter, yet the kept text is not written
    EXPECT_NE(moved.c_str(), kept);
  }  // destroying the strings frees nothing of the caller's
  // Compares all 11 bytes; a string comparison would stop at the zero in the middle.
  EXPECT_EQ(std::memcmp(kept, "arena\0text", sizeof kept), 0);
  mString empty;
  empty.assign_unowned(kept, 0);
  EXPECT_EQ(empty.c_str(), mString().c_str());
  empty.assign_unowned(nullptr, 3);
  EXPECT_EQ(empty.length(), 0);
}

TEST(MString, DiffersAnswersWhetherTheTextsDiffer) {
  const struct {
    const char* a;
    const char* b;
    bool differ;
  } cases[] = {
      {"lamp", "lamp", false},
      {"lamp", "lamq", true},  // equal length, the last character apart
      {"lamq", "lamp", true},
      {"lamp", "lamps", true},
      {"", "", false},
      {"a", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mString_differs(mString(c.a), mString(c.b)), c.differ) << c.a << "/" << c.b;
  // Texts that agree over the first 65535 characters compare as the same.
  std::string long_a(70000, 'x'), long_b(70000, 'x');
  long_b.back() = 'y';
  // Both have 70000 characters and differ only at index 69999, beyond the compared range, so the
  // answer is that they do not differ.
  EXPECT_FALSE(mString_differs(mString(long_b.c_str()), mString(long_a.c_str())));
}

}  // namespace
