/*
 * Checks how file names turn into keys: where the name is cut, when the extension decides the
 * type, and what the search for the last separator returns. Expected names go through the same
 * compute_string_hash as the code under test, so the tests pin the text that is hashed, not
 * particular hash values.
 */
#include "resources/resource_key.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"

namespace {

uint32_t h(const std::string& s) { return compute_string_hash(s.c_str()); }

TEST(ResourceKey, FromFileName) {
  struct {
    const char* file;
    uint32_t type_in;
    const char* name;
    uint32_t type_out;
  } cases[] = {
      {"level.DESC", 0, "LEVEL", 1},
      {"a\\b/c.d.PCTEXTURE", 0, "C.D", 14},
      {"a/b\\c.PCSX", 0, "C", 9},
      {"level.DESC", 5, "LEVEL", 5},          // a given type stays
      {".DESC", 0, ".DESC", 0},               // a dot at the first character is no extension
      {"dir\\.DESC", 7, ".DESC", 7},
      {"plain", 0, "PLAIN", 0},
      {"noext.", 0, "NOEXT", 0},              // an empty extension names no type
      {"music.pcstoc", 0, "MUSIC", 99},       // lower-case extensions of the table are found
      {"sounds.SNDIDS", 0, "SOUNDS", 100},
      {"fx.json_ise", 0, "FX", 101},
      {"thing.UNKNOWN", 0, "THING", 0},
      {"", 0, "", 0},
  };
  for (const auto& c : cases) {
    resource_key k;
    resource_key::from_file_name(k, c.file, c.type_in);
    EXPECT_EQ(k.name, h(c.name)) << c.file;
    EXPECT_EQ(k.type, c.type_out) << c.file;
  }
  // The hash of the upper-cased name is the lower-case name's hash too.
  resource_key k;
  resource_key::from_file_name(k, "Name.DESC", 0);
  EXPECT_EQ(k, resource_key(h("name"), 1));
}

TEST(ResourceKey, LongNamesAreCutTo254Characters) {
  std::string base(300, 'q');
  resource_key k;
  // The type comes from the extension in the full text, so cutting 300 characters to 254 doesn't
  // lose ".TXT".
  resource_key::from_file_name(k, (base + ".TXT").c_str(), 0);
  EXPECT_EQ(k.name, h(std::string(254, 'Q')));
  EXPECT_EQ(k.type, 3u);
}

TEST(ResourceKey, KeyFromPathReturnsTheTypeItEndsWith) {
  // Zero asks for the type from the extension; another value would be kept and handed back.
  uint32_t type = 0;
  resource_key out;
  resource_key r = resource_key_from_path("x\\y.PCPACK", &out, &type);
  EXPECT_EQ(type, 95u);
  EXPECT_EQ(out, r);
  EXPECT_EQ(r, resource_key(h("Y"), 95));
  EXPECT_EQ(resource_key(), resource_key(0, 0));
}

TEST(ResourceKey, LastIndexOf) {
  // Limits the search to "a.b", so the dot at 3 is out of reach and the one at 1 is found.
  int32_t three = 3;
  EXPECT_EQ(last_index_of("a.b.c", '.', nullptr), 3);
  EXPECT_EQ(last_index_of("a.b.c", '.', &three), 1);
  EXPECT_EQ(last_index_of("abc", '.', nullptr), -1);
  EXPECT_EQ(last_index_of("", '.', nullptr), -1);
  EXPECT_EQ(last_index_of(nullptr, '.', nullptr), -1);
}

}  // namespace
