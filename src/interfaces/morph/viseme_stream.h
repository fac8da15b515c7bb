#pragma once
// A lip-movement stream (resource type 73, ".LIP"), loaded in place and
// played by a conglomerate's morph interface: a name key, the stream's own
// 20 bytes and its 16-bit samples.
//
// TODO(interfaces): how the 20 bytes and the samples drive the morph
// targets is not known, so nothing plays the visemes; the stream's length in
// seconds is read from the first f32 of the stream data.

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_vector.h"

struct VisemeStream {
  uint32_t name;              // the resource's name hash once loaded
  uint8_t stream_data[20];    // read by the playback
  mash_vector<uint16_t> samples;

  // The samples in place: their count, then 2-byte elements.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // The name key cleared (the loader then stores the resource name).
  void post_unmash();
  // The samples' storage freed unless it lies in loaded data.
  void release_members();

  float length() const;
};
static_assert(sizeof(VisemeStream) == 40);
static_assert(offsetof(VisemeStream, stream_data) == 4);
static_assert(offsetof(VisemeStream, samples) == 24);

inline constexpr uint32_t viseme_stream_resource_type = 73;

// Before the resource system makes its pack slots.
void install_viseme_stream_resource_handler();
