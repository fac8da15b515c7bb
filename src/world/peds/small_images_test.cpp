// The two small mission-data images (types 2 and 4) as their installed
// handlers load and release them, one hand-written image pinning the
// terrain list's bytes, and cut-short images refused with a report.

#include "world/peds/small_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/small_image_writers.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/resource_handler.h"

namespace {

// A resource entry over a 16-aligned copy of an image, loaded and released
// through the handler the table holds for its type.
struct loaded_image {
  loaded_image(uint32_t type, const std::vector<uint8_t>& image, const char* name) : bytes(image, 16) {
    install_small_image_resource_handlers();
    handler.reset(resource_handler_table_get(type)(nullptr, type));
    entry.name = compute_string_hash(name);
    entry.type = type;
    entry.size = bytes.size();
    entry.data = bytes.data();
    entry.object = bytes.data() + 16;
    handler->process_entry(0, &entry, nullptr);
  }
  ~loaded_image() { handler->process_entry(1, &entry, nullptr); }
  // The object when the load kept it (a refused block loses its data).
  template <class T>
  T* object() const {
    return entry.data != nullptr ? static_cast<T*>(entry.object) : nullptr;
  }
  fixture_buffer bytes;
  resource_entry entry{};
  std::unique_ptr<resource_handler_base> handler;
};

TEST(SmallImages, SinContainerLoadsInPlaceAndReleases) {
  const uint32_t live = mString::live_count();
  {
    sin_container_desc d;
    d.first_name = "harbour";
    d.second_name = "";
    d.stored = 0xC0FFEE;
    d.records.push_back({"alpha", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    d.records.push_back({"b", {}});
    d.records.back().stored[11] = 0x7F;
    loaded_image img(sin_container_resource_type, sin_container_image(d), "docks");
    auto* sin = img.object<sin_container>();
    ASSERT_NE(sin, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(sin), img.bytes.data() + 16);
    EXPECT_EQ(sin->name_word, compute_string_hash("docks"));
    EXPECT_STREQ(sin->first_name.c_str(), "harbour");
    EXPECT_TRUE(sin->second_name.empty());
    EXPECT_EQ(sin->stored, 0xC0FFEEu);
    ASSERT_EQ(sin->records.count, 2u);
    EXPECT_EQ(sin->records.capacity, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      // Each record lies in the loaded bytes, 4-aligned.
      const auto* at = reinterpret_cast<const uint8_t*>(sin->records[i]);
      EXPECT_TRUE(at > img.bytes.data() && at + 24 <= img.bytes.data() + img.bytes.size());
      EXPECT_EQ(reinterpret_cast<uintptr_t>(at) & 3u, 0u);
    }
    EXPECT_STREQ(sin->records[0]->name.c_str(), "alpha");
    EXPECT_EQ(sin->records[0]->stored[0], 1);
    EXPECT_EQ(sin->records[0]->stored[11], 12);
    EXPECT_STREQ(sin->records[1]->name.c_str(), "b");
    EXPECT_EQ(sin->records[1]->stored[11], 0x7F);
    EXPECT_EQ(mString::live_count(), live + 4);  // two names and two record names
  }
  EXPECT_EQ(mString::live_count(), live);
}

TEST(SmallImages, SinContainerWithoutRecordsHasNoSlots) {
  sin_container_desc d;
  d.first_name = "a";
  d.second_name = "b";
  loaded_image img(sin_container_resource_type, sin_container_image(d), "none");
  auto* sin = img.object<sin_container>();
  ASSERT_NE(sin, nullptr);
  EXPECT_EQ(sin->records.data, nullptr);
  EXPECT_EQ(sin->records.count, 0u);
  EXPECT_EQ(sin->records.capacity, 0u);
  EXPECT_STREQ(sin->second_name.c_str(), "b");
}

// One name, "MUD", written out by hand: header, the 24-byte root at 16,
// its slot at 40, the 12-byte string at 44, its text at 56; then the
// prefixes (the count 1, the length 3).
std::vector<uint8_t> hand_terrain_mud() {
  byte_writer b;
  b.zeros(64 + 8);
  b.patch_u32(4, 16);  // root offset
  b.patch_u32(8, 64);  // end of the data stream (padded to 16)
  std::memcpy(b.bytes.data() + 56, "MUD", 4);
  b.patch_u32(64, 1);
  b.patch_u32(68, 3);
  return b.bytes;
}

TEST(SmallImages, TerrainTypesSetLoadsItsNames) {
  EXPECT_EQ(terrain_types_set_image({"MUD"}), hand_terrain_mud());
  const uint32_t live = mString::live_count();
  {
    loaded_image img(terrain_types_set_resource_type, hand_terrain_mud(), "terrain_types");
    auto* set = img.object<terrain_types_set>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name_word, compute_string_hash("terrain_types"));
    ASSERT_EQ(set->names.count, 1u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(set->names.data), img.bytes.data() + 40);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(set->names[0]), img.bytes.data() + 44);
    EXPECT_STREQ(set->names[0]->c_str(), "MUD");
    EXPECT_EQ(mString::live_count(), live + 1);
  }
  EXPECT_EQ(mString::live_count(), live);
  loaded_image three(terrain_types_set_resource_type, terrain_types_set_image({"grass", "", "asphalt"}), "t");
  auto* set = three.object<terrain_types_set>();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->names.count, 3u);
  EXPECT_STREQ(set->names[2]->c_str(), "asphalt");
  EXPECT_TRUE(set->names[1]->empty());
}

// Cut short anywhere, below the base image included, an image is refused
// with one report and its entry keeps no object; nothing is read
// past its end (the sanitiser build checks the reads).
TEST(SmallImages, CutShortImagesAreRefusedWithOneReport) {
  sin_container_desc d;
  d.first_name = "first";
  d.second_name = "second";
  d.records.push_back({"rec", {}});
  struct row {
    uint32_t type;
    std::vector<uint8_t> image;
  } rows[] = {{sin_container_resource_type, sin_container_image(d)},
              {terrain_types_set_resource_type, terrain_types_set_image({"grass", "sand"})}};
  for (const row& r : rows) {
    const uint32_t header_end = reinterpret_cast<const uint32_t*>(r.image.data())[2];
    for (size_t cut : {size_t{4}, size_t{12}, size_t{r.image.size() - 4}, size_t{header_end}, size_t{24}}) {
      SCOPED_TRACE(testing::Message() << "type " << r.type << " cut to " << cut);
      std::vector<uint8_t> shorter(r.image.begin(), r.image.begin() + cut);
      debug_capture capture;
      const uint32_t live = mString::live_count();
      {
        loaded_image img(r.type, shorter, "cut");
        EXPECT_EQ(img.entry.data, nullptr);
      }
      // The reader may say where it stopped; the load's report is one.
      const std::string& text = capture.text();
      EXPECT_EQ(text.find("left out"), text.rfind("left out")) << text;
      EXPECT_TRUE(capture.contains("left out")) << text;
      EXPECT_EQ(mString::live_count(), live);
    }
  }
}

}  // namespace
