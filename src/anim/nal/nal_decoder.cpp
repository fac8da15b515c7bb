#include "anim/nal/nal_decoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_ops.h"
#include "anim/nal/nal_field_interfaces.h"
#include "core/memory/heap.h"

namespace {

constexpr uint32_t wide_bits[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 20, 30};

uint32_t value_width(uint32_t code, bool big) {
  return big ? wide_bits[(code >> 2) & 15] + 1 : (code & 3) + 3;
}

// Inlined into the frame loop, which reads several hundred values a frame.
// One look at the stream a value: the active bit, the size bit and the value
// bits come from a single peek.
[[gnu::always_inline]] inline int32_t word_value(nal_bit_reader<uint32_t>& r, uint32_t code) {
  if (code < 4) return 0;
  uint64_t p = r.peek();
  if ((p & 1) == 0) {
    r.skip(1);
    return 0;
  }
  bool big = ((p >> 1) & 1) != 0;
  uint32_t s = (code & 3) + 2;
  uint32_t w = value_width(code, big);
  uint32_t v = static_cast<uint32_t>(p >> 2) & ((1u << w) - 1u);
  r.skip(2 + w);
  uint32_t magnitude = (big ? 1u << s : 0u) + (v >> 1) + 1u;
  return static_cast<int32_t>((v & 1) ? 0u - magnitude : magnitude);
}

[[gnu::always_inline]] inline int16_t parallel_value(nal_bit_reader<uint16_t>& r, uint32_t code) {
  if (code == 0) return 0;
  uint64_t p = r.peek();
  if ((p & 1) == 0) {
    r.skip(1);
    return 0;
  }
  bool big = ((p >> 1) & 1) != 0;
  uint16_t s = static_cast<uint16_t>((code & 3) + 2);
  uint32_t w = value_width(code, big);
  uint16_t v = static_cast<uint16_t>(static_cast<uint32_t>(p >> 2) & ((1u << w) - 1u));
  r.skip(2 + w);
  uint16_t magnitude = static_cast<uint16_t>((big ? 1u << s : 0u) + (v >> 1) + 1u);
  return static_cast<int16_t>((v & 1) ? static_cast<uint16_t>(0u - magnitude) : magnitude);
}

}  // namespace

int32_t nal_decode_word_value(nal_bit_reader<uint32_t>& r, uint32_t code) { return word_value(r, code); }
int16_t nal_decode_parallel_value(nal_bit_reader<uint16_t>& r, uint32_t code) { return parallel_value(r, code); }

bool nalDecoderInit(nalChannelDecoder* d, const nalAnim* anim) {
  new (d) nalChannelDecoder{};
  d->anim = anim;
  d->frames = anim->frame_count;
  for (auto& slot : d->cache) slot.frame = -1;
  const nalPoseLayout* layout = anim->skeleton->layout;
  uint32_t n = anim->channel_count;
  uint32_t elements = 0;
  for (int k = 0; k < nal_field_count; ++k) elements += layout->counts[k];
  // One block: the element lists (each field's constant and animated lists
  // together hold at most its count), then prev, cur and code.
  size_t list_bytes = (elements * sizeof(uint16_t) + 15) & ~size_t{15};
  size_t bytes = list_bytes + n * 2 * sizeof(int32_t) + n * sizeof(uint16_t) + 16;
  d->block = aligned_alloc(bytes, 16, 0);
  if (d->block == nullptr) return false;
  uint16_t* lists = static_cast<uint16_t*>(d->block);
  for (int k = 0; k < nal_field_count; ++k) {
    uint16_t* constant = lists;
    uint16_t constants = 0, animated = 0;
    for (uint32_t e = 0; e < layout->counts[k]; ++e) {
      uint32_t bit = layout->first_bits[k] + e;
      if (nal_mask_test(anim->provided, bit) && nal_mask_test(anim->constant, bit)) constant[constants++] = e;
    }
    uint16_t* moving = constant + constants;
    for (uint32_t e = 0; e < layout->counts[k]; ++e) {
      uint32_t bit = layout->first_bits[k] + e;
      if (nal_mask_test(anim->provided, bit) && !nal_mask_test(anim->constant, bit)) moving[animated++] = e;
    }
    d->constant_elements[k] = constant;
    d->constant_count[k] = constants;
    d->animated_elements[k] = moving;
    d->animated_count[k] = animated;
    lists = moving + animated;
  }
  char* arrays = static_cast<char*>(d->block) + list_bytes;
  d->prev = reinterpret_cast<int32_t*>(arrays);
  d->cur = d->prev + n;
  d->code = reinterpret_cast<uint16_t*>(d->cur + n);
  for (auto& slot : d->cache) {
    slot.data = static_cast<float*>(aligned_alloc((layout->data_size + 15) & ~15u, 16, 0));
    if (slot.data == nullptr) {
      nalDecoderRelease(d);
      return false;
    }
  }
  nalDecoderRestart(d);
  return true;
}

void nalDecoderRelease(nalChannelDecoder* d) {
  for (auto& slot : d->cache) {
    aligned_free(slot.data);
    slot.data = nullptr;
    slot.frame = -1;
  }
  aligned_free(d->block);
  d->block = nullptr;
  d->anim = nullptr;
}

void nalDecoderRestart(nalChannelDecoder* d) {
  const nalAnim* anim = d->anim;
  for (int k = 0; k < 8; ++k) {
    d->parallel[k] = {};
    if (anim->parallel_base == nullptr) continue;
    d->parallel[k].words = anim->parallel_base;
    d->parallel[k].count = anim->parallel_words;
    d->parallel[k].seek(anim->parallel_offsets[k]);
  }
  d->words = {};
  d->words.words = anim->word_stream;
  d->words.count = anim->word_stream_words;
  uint32_t n = anim->channel_count;
  for (uint32_t i = 0; i < n; ++i) d->prev[i] = nal_decode_word_value(d->words, d->words.read(6));
  for (uint32_t i = 0; i < n; ++i)
    d->cur[i] = static_cast<int32_t>(static_cast<uint32_t>(d->prev[i]) +
                                     static_cast<uint32_t>(nal_decode_word_value(d->words, d->words.read(6))));
  for (uint32_t i = 0; i < n; ++i) d->code[i] = static_cast<uint16_t>(d->words.read(6));
  d->words.seek(anim->frame_data_offset);
  d->f_cur = 1;
  // A word-stream code below 4 and a parallel code of 0 read nothing.
  const uint32_t groups = (n - anim->word_only_count) / 8;
  uint32_t streams = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i < 8 * groups) {
      if (anim->parallel_base != nullptr && d->code[i] != 0) streams |= 1u << (i % 8);
    } else if (d->code[i] >= 4) {
      streams |= 1u << 8;
    }
  }
  d->streams_read = streams;
}

namespace {

// One parallel stream's residuals for a frame record, the reader's state in
// locals. Most values are short: their active bit, size bit and value bits
// lie in the two words at the read position, which need no 64-bit window;
// the rest, and reads near the end of the stream, take the reader's own path.
// The new values go into prev (then swapped with cur by the caller).
[[gnu::always_inline]] inline void decode_parallel_stream(nal_bit_reader<uint16_t>& stream, int32_t* prev,
                                                          const int32_t* cur, const uint16_t* code,
                                                          uint32_t first, uint32_t groups) {
  const uint16_t* words = stream.words;
  const uint32_t count = stream.count;
  uint32_t index = stream.index, bit = stream.bit;
  for (uint32_t i = first, end = first + 8 * groups; i < end; i += 8) {
    uint32_t c = code[i];
    uint32_t e = 0;
    if (c != 0) {
      if (index + 2 <= count) [[likely]] {
        uint32_t p = (static_cast<uint32_t>(words[index]) | static_cast<uint32_t>(words[index + 1]) << 16) >> bit;
        // Computed without a branch on the active bit, which the data leaves
        // unpredictable; an inactive value takes one bit and is zero.
        uint32_t active = p & 1;
        uint32_t big = (p >> 1) & 1;
        uint32_t w = value_width(c, big != 0);
        uint32_t v;
        if (2 + w <= 17) [[likely]] {
          // 32 - bit >= 17 bits of p are the stream's.
          v = (p >> 2) & ((1u << w) - 1u);
        } else {
          nal_bit_reader<uint16_t> r = stream;
          r.index = index;
          r.bit = bit;
          v = static_cast<uint32_t>(r.peek() >> 2) & ((1u << w) - 1u);
        }
        uint32_t vv = v & 0xFFFFu;
        uint32_t magnitude = ((big << ((c & 3) + 2)) + (vv >> 1) + 1u) & 0xFFFFu;
        uint32_t sign = 0u - (vv & 1u);
        // The 16-bit value, negated when its sign bit is set, widened with its sign.
        uint32_t value16 = ((magnitude ^ sign) - sign) & 0xFFFFu;
        e = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value16))) & (0u - active);
        bit += active ? 2 + w : 1u;
        index += bit >> 4;
        bit &= 15;
        // 2 + w <= 33 bits from bit <= 15 ends at most three words on; the
        // reader stops at the end of its words.
        if (index > count) index = count;
      } else {
        nal_bit_reader<uint16_t> r = stream;
        r.index = index;
        r.bit = bit;
        e = static_cast<uint32_t>(static_cast<int32_t>(parallel_value(r, c)));
        index = r.index;
        bit = r.bit;
      }
    }
    // Wraps in 32 bits, as the encoder's residuals do.
    prev[i] = static_cast<int32_t>(e + 2u * static_cast<uint32_t>(cur[i]) - static_cast<uint32_t>(prev[i]));
  }
  stream.index = index;
  stream.bit = bit;
}

// The word stream's channels of a frame record, the same way: a value that
// lies inside the current word is read from it alone.
[[gnu::always_inline]] inline void decode_word_channels(nal_bit_reader<uint32_t>& stream, int32_t* prev,
                                                        const int32_t* cur, const uint16_t* code, uint32_t first,
                                                        uint32_t end) {
  const uint32_t* words = stream.words;
  const uint32_t count = stream.count;
  uint32_t index = stream.index, bit = stream.bit;
  for (uint32_t i = first; i < end; ++i) {
    uint32_t c = code[i];
    uint32_t e = 0;
    if (c >= 4) {
      uint32_t p = index < count ? words[index] >> bit : 0u;
      uint32_t left = 32 - bit;
      bool done = false;
      if ((p & 1) == 0 && index < count) {
        bit += 1;
        done = true;
      } else if (left >= 2 && index < count) {
        bool big = ((p >> 1) & 1) != 0;
        uint32_t w = value_width(c, big);
        if (2 + w <= left) {
          uint32_t v = (p >> 2) & ((1u << w) - 1u);
          bit += 2 + w;
          uint32_t magnitude = (big ? 1u << ((c & 3) + 2) : 0u) + (v >> 1) + 1u;
          e = (v & 1) ? 0u - magnitude : magnitude;
          done = true;
        }
      }
      if (done) {
        // bit + 2 + w <= 32: at most onto the next word.
        index += bit >> 5;
        bit &= 31;
      } else {
        nal_bit_reader<uint32_t> r = stream;
        r.index = index;
        r.bit = bit;
        e = static_cast<uint32_t>(word_value(r, c));
        index = r.index;
        bit = r.bit;
      }
    }
    prev[i] = static_cast<int32_t>(e + 2u * static_cast<uint32_t>(cur[i]) - static_cast<uint32_t>(prev[i]));
  }
  stream.index = index;
  stream.bit = bit;
}

void decode_frame_record(nalChannelDecoder* d) {
  const nalAnim* anim = d->anim;
  uint32_t n = anim->channel_count;
  uint32_t regular = n - anim->word_only_count;
  uint32_t groups = regular / 8;
  // The new frame is written over the older one, then the two swap roles.
  int32_t* prev = d->prev;
  const int32_t* cur = d->cur;
  const uint16_t* code = d->code;
  // Each stream is read on its own: channel 8 j + k comes from stream k.
  if (anim->parallel_base != nullptr) {
    for (uint32_t k = 0; k < 8; ++k) decode_parallel_stream(d->parallel[k], prev, cur, code, k, groups);
  } else {
    for (uint32_t i = 0; i < 8 * groups; ++i)
      prev[i] = static_cast<int32_t>(2u * static_cast<uint32_t>(cur[i]) - static_cast<uint32_t>(prev[i]));
  }
  decode_word_channels(d->words, prev, cur, code, 8 * groups, n);
  d->prev = d->cur;
  d->cur = prev;
}

}  // namespace

namespace {

// True once every stream a record reads from stands at the end of its
// words: from there on each residual is 0 and no record moves a cursor.
bool records_read_nothing(const nalChannelDecoder* d) {
  const uint32_t streams = d->streams_read;
  if ((streams >> 8) != 0 && d->words.index < d->words.count) return false;
  for (uint32_t k = 0; k < 8; ++k)
    if ((streams >> k & 1u) != 0 && d->parallel[k].index < d->parallel[k].count) return false;
  return true;
}

// `steps` records of zero residuals at once: each channel goes on in a
// straight line (in 32-bit wrapping arithmetic, as record by record).
void extrapolate(nalChannelDecoder* d, uint32_t steps) {
  const uint32_t n = d->anim->channel_count;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t cur = static_cast<uint32_t>(d->cur[i]);
    const uint32_t step = cur - static_cast<uint32_t>(d->prev[i]);
    d->prev[i] = static_cast<int32_t>(cur + (steps - 1) * step);
    d->cur[i] = static_cast<int32_t>(cur + steps * step);
  }
}

}  // namespace

void nalDecoderAdvance(nalChannelDecoder* d, uint32_t frame) {
  if (frame < d->f_cur - 1) nalDecoderRestart(d);
  // The frame count is the data's word, not bounded by its streams: frames
  // past the data's end cost nothing to reach, so the walk is bounded by
  // the bits the animation holds.
  while (d->f_cur < frame) {
    if (records_read_nothing(d)) {
      extrapolate(d, frame - d->f_cur);
      d->f_cur = frame;
      return;
    }
    decode_frame_record(d);
    ++d->f_cur;
  }
}

void nalDecoderGetFrame(const nalAnimInstance* instance, uint32_t frame, int32_t* values) {
  nalChannelDecoder* d = instance->decoder;
  nalDecoderAdvance(d, frame);
  const int32_t* held = frame == d->f_cur - 1 ? d->prev : d->cur;
  std::memcpy(values, held, d->anim->channel_count * sizeof(int32_t));
  nalChannelReorder(instance, values);
}

void nalChannelReorder(const nalAnimInstance* instance, int32_t* values) {
  const nalAnim* anim = instance->anim;
  uint32_t n = anim->channel_count;
  uint32_t m = anim->word_only_count;
  uint32_t regular = n - m;
  uint32_t groups = regular / 8;
  int32_t ordered[nal_max_channels];
  // The regular channels: stream k's values in group order, stream by stream,
  // then the leftovers read from the word stream.
  uint32_t at = 0;
  for (uint32_t k = 0; k < 8 && groups > 0; ++k)
    for (uint32_t j = 0; j < groups; ++j) ordered[at++] = values[8 * j + k];
  for (uint32_t i = 8 * groups; i < regular; ++i) ordered[at++] = values[i];
  if (m == 0) {
    std::memcpy(values, ordered, n * sizeof(int32_t));
    return;
  }
  // The word-only channels go in among them: value j has insert[j] regular
  // channels before it.
  int32_t merged[nal_max_channels];
  uint32_t out = 0, taken = 0;
  for (uint32_t j = 0; j < m; ++j) {
    uint32_t before = anim->inserts[j] < regular ? anim->inserts[j] : regular;
    while (taken < before) merged[out++] = ordered[taken++];
    merged[out++] = values[regular + j];
  }
  while (taken < regular) merged[out++] = ordered[taken++];
  std::memcpy(values, merged, n * sizeof(int32_t));
}

namespace {

// The slot a new frame goes to: the first empty one, else the first whose
// frame is no longer one of the few around the play position.
int choose_cache_slot(const nalChannelDecoder* d, int32_t f) {
  for (int s = 0; s < 3; ++s)
    if (d->cache[s].frame == -1) return s;
  // In 64 bits: a damaged record's frame count may be near 2^32.
  const int64_t frames = d->frames;
  for (int s = 0; s < 3; ++s) {
    const int64_t c = d->cache[s].frame;
    int64_t d_frames;
    if (f > c)
      d_frames = f - c;
    else if (std::llabs(frames - c + f) < c - f)
      d_frames = frames - c + f;
    else
      d_frames = f - c;
    if (d_frames < -1 || d_frames > 2) return s;
  }
  return 0;
}

}  // namespace

void nalAnimInstanceEvaluateFrame(nalAnimInstance* instance, uint32_t frame, nalPose* pose) {
  const nalAnim* anim = instance->anim;
  nalChannelDecoder* d = instance->decoder;
  if (d == nullptr) {
    // Nothing could be decoded: the pose keeps its values but none is valid.
    std::memset(pose->valid, 0, sizeof pose->valid);
    return;
  }
  const nalPoseLayout* layout = anim->skeleton->layout;
  bool remap = pose->layout->key_hash != layout->key_hash;
  alignas(16) float buffer[nal_max_pose_bytes / sizeof(float)];
  nalPose temporary;
  nalPose* target = pose;
  if (remap) {
    nalPoseInit(&temporary, layout, buffer);
    target = &temporary;
  }
  const nal_frame_cache_slot* hit = nullptr;
  for (const auto& slot : d->cache)
    if (slot.frame == static_cast<int32_t>(frame)) hit = &slot;
  if (hit != nullptr) {
    std::memcpy(target->data, hit->data, layout->data_size);
    std::memcpy(target->valid, hit->mask, sizeof target->valid);
    target->layout = hit->layout;
  } else {
    int32_t values[nal_max_channels];
    nalDecoderGetFrame(instance, frame, values);
    std::memcpy(target->valid, anim->provided, sizeof target->valid);
    const nalPose& defaults = layout->default_pose;
    const int32_t* channel = values;
    for (int k = 0; k < nal_field_count; ++k) {
      int slot_floats = nal_field_slot_floats[k];
      for (uint32_t i = 0; i < d->constant_count[k]; ++i) {
        uint32_t e = d->constant_elements[k][i];
        std::memcpy(nal_pose_element(target, k, e), nal_pose_element(&defaults, k, e), slot_floats * sizeof(float));
      }
      int stored = nal_field_stored_channels[k];
      if (stored == 0) continue;
      for (uint32_t i = 0; i < d->animated_count[k]; ++i) {
        uint32_t e = d->animated_elements[k][i];
        float* out = nal_pose_element(target, k, e);
        float scale = layout->scales[k][e];
        for (int c = 0; c < stored; ++c) out[c] = static_cast<float>(*channel++) * scale;
        // The id word of a correction or scale element; post-decode sets it
        // from the root record.
        if (stored < slot_floats) out[stored] = 0.0f;
      }
    }
    for (uint32_t i = 0; i < anim->multiplier_count; ++i) {
      const nalMultiplier& mul = anim->multipliers[i];
      reinterpret_cast<float*>(reinterpret_cast<char*>(target->data) + mul.offset)[0] *= mul.factor;
    }
    for (int k = 0; k < nal_field_count; ++k)
      nal_field_interfaces[k]->post_decode(target, anim, d->animated_count[k], d->animated_elements[k]);
    nal_frame_cache_slot& slot = d->cache[choose_cache_slot(d, static_cast<int32_t>(frame))];
    slot.frame = static_cast<int32_t>(frame);
    std::memcpy(slot.data, target->data, layout->data_size);
    std::memcpy(slot.mask, target->valid, sizeof slot.mask);
    slot.layout = target->layout;
  }
  if (remap) nalPoseRemap(instance, target, pose);
}

namespace {

// A float made a whole number of int32 range: toward zero, the ends of the
// range for values past them, 0 for NaN. A frame index or a pass count far
// out of range (a damaged record's count, a phase grown huge) stays defined.
int32_t whole_in_range(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483648.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(x);
}

}  // namespace

float nalFrameSelect(const nalAnim* anim, float t, bool force_loop, int32_t* frame_a, int32_t* frame_b) {
  int32_t frames = static_cast<int32_t>(anim->frame_count);
  bool looping = (anim->flags & nal_anim_looping) != 0 || force_loop;
  float x;
  int32_t a, b;
  if (!looping) {
    x = static_cast<float>(frames - 1) * t;
    a = whole_in_range(x);
    if (a > frames - 1) a = frames - 1;
    if (a < 0) a = 0;
    b = a + 1 > frames - 1 ? frames - 1 : a + 1;
  } else {
    x = static_cast<float>(frames) * t;
    a = whole_in_range(x);
    if (a >= frames || a < 0) a = 0;
    b = a + 1 >= frames ? 0 : a + 1;
  }
  *frame_a = a;
  *frame_b = b;
  return x - static_cast<float>(a);
}

namespace {
int64_t passes(float x) {
  const int64_t whole = whole_in_range(std::trunc(x));
  return x >= 0.0f ? whole : 1 - whole;
}
}  // namespace

int32_t nalFrameTimes(const nalAnim* anim, float previous_t, float* t, bool force_loop) {
  bool looping = (anim->flags & nal_anim_looping) != 0 || force_loop;
  float x = *t;
  // A time that is no number (a phase that overflowed) plays the start.
  if (!std::isfinite(x)) {
    *t = 0.0f;
    return 0;
  }
  if (!looping) {
    *t = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return 0;
  }
  *t = x >= 0.0f ? x - std::trunc(x) : x + (1.0f - std::trunc(x));
  const int64_t count = passes(x) - passes(previous_t);
  return count > INT32_MAX ? INT32_MAX : (count < INT32_MIN ? INT32_MIN : static_cast<int32_t>(count));
}
