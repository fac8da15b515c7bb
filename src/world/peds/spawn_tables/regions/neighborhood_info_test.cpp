// The neighbourhood resource (type 63) as its handler loads it: the sets
// and their definitions fixed up in place, the definitions' region matching,
// bad images refused with a report, and the release on unload.

#include "world/peds/spawn_tables/regions/neighborhood_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/spawn/neighborhood_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/spawn_tables/spawn_record_test_support.h"

namespace {

neighborhood_definition_desc district(const std::string& name, std::vector<std::string> regions) {
  return {"district_neighborhood_definition", name, std::move(regions)};
}
neighborhood_definition_desc strip(const std::string& name, std::vector<std::string> regions) {
  return {"strip_neighborhood_definition", name, std::move(regions)};
}

// A loaded image held as a pack entry holds it, released when it goes.
struct loaded_hoods {
  explicit loaded_hoods(const std::vector<uint8_t>& image) : bytes(image) {
    spawn_record_classes_ready();
    entry.name = compute_string_hash("neighborhoods");
    entry.type = neighborhood_interface_resource_type;
    entry.size = bytes.size();
    entry.data = bytes.data();
    entry.object = bytes.data() + 16;
    hoods = unmash_resource<neighborhood_interface>(&entry);
  }
  ~loaded_hoods() { release_resource<neighborhood_interface>(&entry); }
  const neighborhood_set* set(uint32_t i) const {
    return hoods != nullptr && i < hoods->sets.count ? hoods->sets[i] : nullptr;
  }
  fixture_buffer bytes;
  resource_entry entry{};
  neighborhood_interface* hoods = nullptr;
};

// One set, "default", no meta definitions and one district definition
// "hood_a" listing "D1", without a condition, written out by hand.
std::vector<uint8_t> hand_one_set() {
  byte_writer b;
  b.zeros(224 + 36);
  b.patch_u32(4, 16);    // root offset
  b.patch_u32(8, 224);   // end of the data stream (padded to 16)
  b.patch_u8(36, 1);     // 16: root {name, set vector {extent, count, data, capacity, owns}}
  // 40: one set slot; 44: the 84-byte set; its vectors own their elements.
  b.patch_u8(44 + 56, 1);
  b.patch_u8(44 + 76, 1);
  b.patch(128, "default", 8);  // the set's name
  // 136: one definition slot; 140: the 52-byte definition.
  b.patch_u32(140, compute_string_hash("district_neighborhood_definition"));
  b.patch_u8(140 + 48, 1);  // its region list owns its strings
  b.patch(192, "hood_a", 7);
  // 200: one name slot; 204: the 12-byte string record; 216: its text.
  b.patch(216, "D1", 3);
  // The prefix stream: set count, the two name lengths, the two definition
  // counts, the definition's name length, its list's count and the string's
  // length; then the condition's presence byte (none).
  const size_t c = 224;
  const uint32_t prefixes[] = {1, 7, 0, 0, 1, 6, 1, 2};
  for (size_t i = 0; i < 8; ++i) b.patch_u32(c + 4 * i, prefixes[i]);
  b.patch_u8(c + 32, 0x00);
  b.bytes.resize(c + 33);
  return b.bytes;
}

TEST(NeighborhoodInfo, TheWriterWritesTheHandWrittenSet) {
  neighborhood_set_desc set{"default", ""};
  set.definitions = {district("hood_a", {"D1"})};
  EXPECT_EQ(neighborhood_info_image({set}), hand_one_set());
}

TEST(NeighborhoodInfo, SetsAndDefinitionsLoadInPlaceAndReleaseWhatTheyCounted) {
  neighborhood_set_desc first{"default", "day"};
  first.meta_definitions = {district("uptown", {"D1", "D2"})};
  // A plain definition (32 bytes) between two listing ones (52): each
  // advances the cursor by its own size.
  neighborhood_definition_desc plain{"neighborhood_definition", "centre_only"};
  plain.value = 7;
  plain.center = {1.0f, 2.0f, 3.0f};
  first.definitions = {strip("harbour_strip", {"dock road"}), plain, district("hood_a", {"D1"})};
  neighborhood_set_desc second{"night", ""};
  second.condition_marker = 0x42;  // not 0xAF: no condition

  spawn_record_classes_ready();
  const uint32_t live = mString::live_count();
  {
    loaded_hoods loaded(neighborhood_info_image({first, second}));
    ASSERT_NE(loaded.hoods, nullptr);
    EXPECT_EQ(loaded.hoods->name_word, compute_string_hash("neighborhoods"));
    ASSERT_EQ(loaded.hoods->sets.count, 2u);
    const neighborhood_set* a = loaded.set(0);
    EXPECT_STREQ(a->name.c_str(), "default");
    EXPECT_STREQ(a->second_name.c_str(), "day");
    EXPECT_EQ(a->condition, nullptr);
    ASSERT_EQ(a->meta_definitions.count, 1u);
    EXPECT_STREQ(a->meta_definitions[0]->name.c_str(), "uptown");
    ASSERT_EQ(a->definitions.count, 3u);
    EXPECT_TRUE(a->definitions[0]->is_strip());
    EXPECT_EQ(a->definitions[1]->get_class_hash(), neighborhood_definition::mash_class_hash);
    EXPECT_EQ(a->definitions[1]->value, 7u);
    EXPECT_EQ(a->definitions[1]->center.z, 3.0f);
    const auto* hood = static_cast<const district_neighborhood_definition*>(a->definitions[2]);
    EXPECT_FALSE(hood->is_strip());
    EXPECT_STREQ(hood->name.c_str(), "hood_a");
    ASSERT_EQ(hood->region_names.count, 1u);
    EXPECT_STREQ(hood->region_names[0]->c_str(), "D1");
    EXPECT_STREQ(loaded.set(1)->name.c_str(), "night");
    EXPECT_EQ(loaded.set(1)->condition, nullptr);
  }
  EXPECT_EQ(mString::live_count(), live);
}

TEST(NeighborhoodInfo, ListingMatchesStripsByHashAndDistrictsByExactText) {
  neighborhood_set_desc set{"default", ""};
  set.definitions = {strip("waterfront", {"Harbour Road"}), district("hood_a", {"D1", "D2"}),
                     district("hood_b", {"D2"}), district("shouty", {"d1"})};
  set.meta_definitions = {district("uptown", {"D1"})};
  loaded_hoods loaded(neighborhood_info_image({set}));
  ASSERT_NE(loaded.hoods, nullptr);
  const neighborhood_set* s = loaded.set(0);
  const uint32_t harbour = compute_string_hash("Harbour Road");

  struct {
    const char* region;
    uint32_t strip_hash;
    const char* hood;  // null: none
  } cases[] = {
      {"D1", 0, "hood_a"},
      {"D2", 0, "hood_b"},             // two list it: the later one
      {"D1", harbour, "hood_a"},       // a district match after the strip's
      {"Harbour Road", 0, nullptr},    // a strip never matches the region's own name
      {"X9", harbour, "waterfront"},   // only by the strip hash
      {"d1", 0, "shouty"},             // case-sensitive both ways
      {"D", 0, nullptr},               // no prefix matches
      {"D12", 0, nullptr},
  };
  for (const auto& c : cases) {
    const neighborhood_definition* d = neighborhood_set_find_neighborhood(s, c.region, c.strip_hash);
    if (c.hood == nullptr)
      EXPECT_EQ(d, nullptr) << c.region;
    else
      EXPECT_STREQ(d != nullptr ? d->name.c_str() : "(none)", c.hood) << c.region;
  }
  const neighborhood_definition* meta = neighborhood_set_find_meta_neighborhood(s, "D1", 0);
  EXPECT_STREQ(meta != nullptr ? meta->name.c_str() : "(none)", "uptown");
  EXPECT_EQ(neighborhood_set_find_meta_neighborhood(s, "D2", 0), nullptr);
  EXPECT_EQ(neighborhood_set_find_neighborhood(nullptr, "D1", 0), nullptr);
}

// Replaces every occurrence of one 4-byte word in the data stream.
void replace_word(std::vector<uint8_t>& image, uint32_t from, uint32_t to) {
  for (size_t i = 0; i + 4 <= image.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, &image[i], 4);
    if (w == from) std::memcpy(&image[i], &to, 4);
  }
}

TEST(NeighborhoodInfo, CutAndDamagedImagesAreRefusedWithAReport) {
  neighborhood_set_desc set{"default", "day"};
  set.meta_definitions = {district("uptown", {"D1"})};
  set.definitions = {district("hood_a", {"D1", "D2"}), strip("waterfront", {"Harbour Road"})};
  const std::vector<uint8_t> good = neighborhood_info_image({set, set});
  uint32_t data_end;
  std::memcpy(&data_end, &good[8], 4);

  struct {
    const char* what;
    size_t keep;  // bytes kept
    bool unknown_class;
  } cases[] = {
      {"only the header", 16, false},
      {"cut inside the root", 30, false},
      {"cut inside the first set", 100, false},
      {"cut inside the definitions", 170, false},
      {"data stream whole, prefixes cut", data_end + 20, false},
      {"last prefix byte missing", good.size() - 1, false},
      {"unknown definition class", good.size(), true},
  };
  spawn_record_classes_ready();
  for (const auto& c : cases) {
    std::vector<uint8_t> image(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
    if (c.keep < good.size() && c.keep >= 16) {
      // The header keeps naming the whole data stream, so the cut shows as
      // reads past the end rather than as a bad header.
      const uint32_t end = static_cast<uint32_t>(std::min<size_t>(data_end, c.keep));
      std::memcpy(&image[8], &end, 4);
    }
    if (c.unknown_class)
      replace_word(image, compute_string_hash("strip_neighborhood_definition"), compute_string_hash("no_such_class"));
    debug_capture report;
    loaded_hoods loaded(image);
    EXPECT_EQ(loaded.hoods, nullptr) << c.what;
    EXPECT_TRUE(report.contains("left out")) << c.what << ": " << report.text();
    EXPECT_EQ(loaded.entry.data, nullptr) << c.what;
  }
}

TEST(NeighborhoodInfo, AConditionMarkerIsReadAndTheSetStillLoadsWithoutOne) {
  // The marker byte alone decides: 0xAF would put a tree here.
  neighborhood_set_desc set{"default", ""};
  set.definitions = {district("hood_a", {"D1"})};
  for (uint8_t marker : {0x00, 0x01, 0xAE, 0xFF}) {
    set.condition_marker = marker;
    loaded_hoods loaded(neighborhood_info_image({set}));
    ASSERT_NE(loaded.hoods, nullptr) << int(marker);
    EXPECT_EQ(loaded.set(0)->condition, nullptr) << int(marker);
    EXPECT_TRUE(loaded.set(0)->holds()) << int(marker);
  }
}

}  // namespace
