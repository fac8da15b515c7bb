/*
 * Checks that a lip-movement stream loads from an image built in memory, that one claiming too
 * many samples is refused, and that a morph interface reports its track finished only past the
 * length. The loaded_stream fixture takes the first two through loading and release; the last
 * fills a stream by hand.
 */
#include "interfaces/morph/viseme_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/anim_data/viseme_writer.h"
#include "interfaces/morph/morph_interface.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

namespace {

struct loaded_stream {
  fixture_buffer buffer;
  resource_entry entry{};
  VisemeStream* object = nullptr;

  explicit loaded_stream(const std::vector<uint8_t>& bytes) : buffer(bytes) {
    entry.name = compute_string_hash("hello_lips");
    entry.type = viseme_stream_resource_type;
    entry.size = buffer.size();
    entry.data = buffer.data();
    // The object lies inside the buffer, 16 bytes from its start, so the buffer must outlive it.
    entry.object = buffer.data() + 16;
    object = unmash_resource<VisemeStream>(&entry);
  }
  ~loaded_stream() {
    // A refused image leaves object null, and then there is nothing to release.
    if (object != nullptr) release_resource<VisemeStream>(&entry);
  }
};

TEST(VisemeStream, LoadsInPlaceWithItsNameSamplesAndLengthAndReleasesToEmpty) {
  loaded_stream s(viseme_stream_image(viseme_stream_of_length(1.25f, {3, 65535, 7})));
  ASSERT_NE(s.object, nullptr);
  EXPECT_EQ(s.object->name, compute_string_hash("hello_lips"));
  ASSERT_EQ(s.object->samples.size(), 3u);
  EXPECT_EQ(s.object->samples[1], 65535);
  EXPECT_EQ(s.object->samples[2], 7);
  EXPECT_TRUE(s.object->samples.lies_in_place(s.object->samples.data));
  EXPECT_FLOAT_EQ(s.object->length(), 1.25f);
  // object stays non-null, so the fixture's destructor releases once more, this time an emptied
  // stream.
  s.object->release_members();
  EXPECT_EQ(s.object->samples.data, nullptr);
  EXPECT_EQ(s.object->samples.count, 0u);
}

TEST(VisemeStream, SamplesClaimedPastTheImageAreRefused) {
  std::vector<uint8_t> bytes = viseme_stream_image(viseme_stream_of_length(1.0f, {1, 2}));
  byte_writer w{bytes};
  // The prefix stream's first word is the sample count.
  const uint32_t prefix = w.read_u32(8);
  // Claims 100000 samples where the image holds 2.
  w.patch_u32(prefix, 100000);
  debug_capture capture;
  loaded_stream s(w.bytes);
  EXPECT_EQ(s.object, nullptr);
  EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
}

TEST(VisemeStream, AMorphInterfacesStreamFinishesPastItsLength) {
  VisemeStream stream{};
  const float length = 2.0f;
  std::memcpy(stream.stream_data, &length, sizeof(length));
  morph_interface morph;
  EXPECT_FALSE(morph.viseme_stream_finished());  // no stream
  morph.track = &stream;
  morph.track_time = 2.0f;
  // Exactly at the length, 2.0 against 2.0, is not yet finished: the comparison is strict.
  EXPECT_FALSE(morph.viseme_stream_finished());
  morph.track_time = 2.01f;
  EXPECT_TRUE(morph.viseme_stream_finished());
  morph.track = nullptr;
}

}  // namespace
