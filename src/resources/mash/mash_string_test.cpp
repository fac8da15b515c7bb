#include "resources/mash/mash_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"

namespace {

// What a read left: its answer, the string, both cursors and the report.
struct string_read {
  bool ok;
  const char* text;
  int length;
  uint32_t cursor0, cursor1;
  std::string report;
};

bool operator==(const string_read& a, const string_read& b) {
  return a.ok == b.ok && a.text == b.text && a.length == b.length && a.cursor0 == b.cursor0 &&
         a.cursor1 == b.cursor1 && a.report == b.report;
}

std::ostream& operator<<(std::ostream& o, const string_read& r) {
  return o << (r.ok ? "ok " : "refused ") << r.length << " bytes at " << static_cast<const void*>(r.text)
           << ", cursors " << r.cursor0 << " " << r.cursor1 << ", report '" << r.report << "'";
}

// The helper reads as mString::unmash_from does over the cursor's own
// fields, on a cursor measured from the streams' starts and on one measured
// from the origin (whose bases are no object's address): the same answer,
// string, cursors and report. Stream 0 is the image's first 32 bytes at
// most, stream 1 from byte 32; unwritten bytes are 'x', so a text lacks its
// terminator unless a row gives one.
TEST(MashString, ReadsAsUnmashFromOverTheStreamsWhateverTheyAreMeasuredFrom) {
  struct row {
    const char* what;
    uint32_t size0, size1, cursor0, cursor1, prefix_section, text_section;
    uint32_t length_at;  // offset in the image of the length word
    int32_t length;
    uint32_t text_at;  // offset in the image of the text and its terminator
    const char* text;
    bool ok;
  };
  const row rows[] = {
      {"length in stream 1, text in stream 0", 32, 32, 0, 0, 1, 0, 32, 4, 0, "ring", true},
      {"cursors off 4-alignment", 32, 32, 1, 1, 1, 0, 36, 4, 1, "ring", true},
      {"both in stream 0 through one cursor", 32, 32, 0, 0, 0, 0, 0, 3, 4, "arc", true},
      {"both in stream 1 through one cursor", 32, 32, 0, 0, 1, 1, 32, 3, 36, "arc", true},
      {"empty string", 32, 32, 0, 0, 1, 0, 32, 0, 0, nullptr, true},
      {"text without terminator", 32, 32, 0, 0, 1, 0, 32, 4, 0, nullptr, false},
      {"terminator past the text's stream", 4, 32, 0, 0, 1, 0, 32, 4, 0, "ring", false},
      {"length cut short", 32, 2, 0, 0, 1, 0, 32, 4, 0, "ring", false},
      {"text cursor past its stream", 32, 32, 40, 0, 1, 0, 32, 4, 0, "ring", false},
  };
  for (const row& r : rows) {
    std::vector<uint8_t> bytes(64, 'x');
    std::memcpy(&bytes[r.length_at], &r.length, 4);
    if (r.text != nullptr) std::memcpy(&bytes[r.text_at], r.text, std::strlen(r.text) + 1);
    fixture_buffer buf(bytes);
    mash_info source(2, buf.data(), r.size0, false);
    source.set_section(1, buf.data() + 32, r.size1);
    source.cursor[0] = r.cursor0;
    source.cursor[1] = r.cursor1;
    auto finish = [](bool ok, const mString& s, const mash_info& at, debug_capture& log) {
      return string_read{ok, s.c_str(), s.length(), at.cursor[0], at.cursor[1], log.text()};
    };

    string_read expected;
    {
      debug_capture log;
      mash_info plain = source;
      mString s(mString::in_place_tag{});
      const uint32_t p = r.prefix_section, t = r.text_section;
      const bool ok = s.unmash_from(plain.base[p], plain.size[p], plain.cursor[p], plain.base[t], plain.size[t],
                                    plain.cursor[t]);
      expected = finish(ok, s, plain, log);
    }
    EXPECT_EQ(expected.ok, r.ok) << r.what;
    for (bool from_origin : {false, true}) {
      debug_capture log;
      mash_info info = source;
      // A cursor past its stream cannot be measured from the origin.
      if (from_origin && !mash_move_to_origin(info)) {
        EXPECT_GT(r.cursor0, r.size0) << r.what;
        continue;
      }
      mString s(mString::in_place_tag{});
      const bool ok = mash_unmash_string_from(s, info, r.prefix_section, r.text_section);
      mash_move_from_origin(info, source);
      EXPECT_EQ(finish(ok, s, info, log), expected) << r.what << (from_origin ? ", from the origin" : "");
      EXPECT_TRUE(info.ok()) << r.what;
    }
  }
}

// A section that no stream has is refused as a fault of the cursor, with the
// string left empty and nothing read.
TEST(MashString, ASectionOtherThanZeroOrOneIsAFault) {
  fixture_buffer buf(std::vector<uint8_t>(32, 'x'));
  for (uint32_t sections : {0x20u, 0x02u}) {
    mash_info info(2, buf.data(), 32, false);
    const mash_info before = info;
    debug_capture log;
    mString s(mString::in_place_tag{});
    EXPECT_FALSE(mash_unmash_string_from(s, info, sections >> 4, sections & 15u));
    EXPECT_EQ(info.fault, mash_fault_bad_section);
    EXPECT_EQ(info.cursor[0], before.cursor[0]);
    EXPECT_EQ(info.cursor[1], before.cursor[1]);
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.c_str(), "");
  }
}

}  // namespace
