#pragma once
// The channel decoder: turns an animation's compressed integer channels into
// the channel values of one frame, and those into a pose.
//
// Channels are second-order predicted: each frame record holds residuals e
// and the new value is e + 2 cur - prev. Regular channels are spread over
// eight 16-bit parallel streams, read eight at a time; the rest come from the
// main word stream. Playing forward costs one frame record per frame; a
// request more than one frame behind rewinds to the header.

#include "anim/nal/nal_data.h"

// Reads bits least significant first from little-endian words of W; a read
// that would pass the last word gets zero bits, so a damaged record cannot
// lead the decoder out of its buffer.
template <class W>
struct nal_bit_reader {
  static constexpr uint32_t width = sizeof(W) * 8;
  const W* words = nullptr;
  uint32_t count = 0;  // words in the stream
  uint32_t index = 0;  // current word
  uint32_t bit = 0;    // 0 .. width - 1

  void seek(uint32_t bit_offset) {
    index = bit_offset / width;
    bit = bit_offset % width;
  }
  uint32_t position() const { return index * width + bit; }
  // The next bits from the current position without moving: at least 33 of
  // them (zero past the last word).
  uint64_t peek() const {
    constexpr uint32_t n = 64 / width;
    uint64_t v = 0;
    if (index + n <= count) {
      for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(words[index + i]) << (i * width);
    } else {
      for (uint32_t i = 0; i < n && index + i < count; ++i)
        v |= static_cast<uint64_t>(words[index + i]) << (i * width);
    }
    return v >> bit;
  }
  // Moves on k bits (k <= 33) as read(k) would.
  void skip(uint32_t k) {
    bit += k;
    index += bit / width;
    if (index > count) index = count;
    bit %= width;
  }
  // k in 0..31 bits; moves to the next word exactly when bit + k reaches the width.
  uint32_t read(uint32_t k) {
    // Most reads lie inside the current word and end before its last bit.
    if (bit + k < width && index < count) {
      uint32_t v = (static_cast<uint32_t>(words[index]) >> bit) & ((1u << k) - 1u);
      bit += k;
      return v;
    }
    uint32_t v = 0, got = 0;
    while (got < k) {
      uint32_t take = k - got < width - bit ? k - got : width - bit;
      uint32_t w = index < count ? static_cast<uint32_t>(words[index]) : 0u;
      uint32_t bits = (w >> bit) & (take >= 32 ? ~0u : (1u << take) - 1u);
      v |= bits << got;
      got += take;
      bit += take;
      if (bit == width) {
        bit = 0;
        if (index < count) ++index;
      }
    }
    return v;
  }
};

// One value with its 6-bit code: the word stream's form (active for codes of
// 4 and more) and the parallel streams' (active for any code but 0, 16-bit).
int32_t nal_decode_word_value(nal_bit_reader<uint32_t>& r, uint32_t code);
int16_t nal_decode_parallel_value(nal_bit_reader<uint16_t>& r, uint32_t code);

struct nal_frame_cache_slot {
  int32_t frame;  // -1 when empty
  float* data;    // the layout's data size
  uint32_t mask[nal_mask_words];
  const nalPoseLayout* layout;
};

struct nalChannelDecoder {
  const nalAnim* anim;
  uint32_t frames;
  uint32_t f_cur;  // values held: frames f_cur - 1 (prev) and f_cur (cur)
  nal_bit_reader<uint16_t> parallel[8];
  nal_bit_reader<uint32_t> words;
  uint16_t constant_count[nal_field_count];
  uint16_t animated_count[nal_field_count];
  uint16_t* constant_elements[nal_field_count];
  uint16_t* animated_elements[nal_field_count];
  int32_t* prev;
  int32_t* cur;
  uint16_t* code;
  nal_frame_cache_slot cache[3];
  void* block;  // the element lists and channel arrays
  // The streams a frame record reads bits from (bit k: parallel stream k,
  // bit 8: the word stream), known once the header's codes are read.
  uint32_t streams_read;
};

// Fills the decoder for a checked animation and rewinds it. False when an
// allocation failed (reported by the allocator); the decoder then holds
// nothing and nalDecoderRelease is still safe.
bool nalDecoderInit(nalChannelDecoder* decoder, const nalAnim* anim);
void nalDecoderRelease(nalChannelDecoder* decoder);
void nalDecoderRestart(nalChannelDecoder* decoder);
void nalDecoderAdvance(nalChannelDecoder* decoder, uint32_t frame);
// The channel values of a frame, in channel order (n of them).
void nalDecoderGetFrame(const nalAnimInstance* instance, uint32_t frame, int32_t* values);
// Stream order to channel order, in place.
void nalChannelReorder(const nalAnimInstance* instance, int32_t* values);

// The pose of one frame: from the cache, or decoded, dequantised, completed
// with the skeleton's defaults and post-decoded; remapped when the pose has
// another layout than the animation's skeleton. An instance without decoder
// leaves the pose with no valid element.
void nalAnimInstanceEvaluateFrame(nalAnimInstance* instance, uint32_t frame, nalPose* pose);

// The two frames around normalised time t and the fraction between them.
float nalFrameSelect(const nalAnim* anim, float t, bool force_loop, int32_t* frame_a, int32_t* frame_b);
// Brings *t into the animation's range (clamped, or wrapped by whole passes
// when looping) and returns how many passes lie between previous_t and t.
int32_t nalFrameTimes(const nalAnim* anim, float previous_t, float* t, bool force_loop);
