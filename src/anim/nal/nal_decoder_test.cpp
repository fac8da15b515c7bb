#include "anim/nal/nal_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"
#include "core/strings/string_hash.h"

namespace {

using namespace nal_test;

// A skeleton with one morph slider: one channel per animated frame.
nal_skeleton_desc one_slider() {
  nal_skeleton_desc s;
  s.name = "slider";
  s.counts[NAL_POSE_FIELD_MORPH_SLIDERS] = 1;
  s.scales[NAL_POSE_FIELD_MORPH_SLIDERS] = {1.0f};
  return s;
}

const uint32_t pinned_words[2] = {0x668A0444u, 0x00000001u};

// The 224-byte record, filled by hand: one word-only channel, five frames.
struct hand_anim {
  alignas(16) uint8_t bytes[224] = {};
  uint16_t inserts[1] = {0};
  void put(size_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
  void put_ptr(size_t at, const void* p) { put(at, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }
  explicit hand_anim(const nalSkeleton* skeleton) {
    put(4, 0xA11A0001u);           // key hash
    put(20, 2);                    // word-stream words
    put_ptr(28, skeleton);
    put(48, 5);                    // frames
    put(56, 1);                    // n
    put_ptr(68, pinned_words);
    put(108, 23);                  // frame data offset
    put_ptr(112, inserts);
    bytes[116] = 1;                // m
    put(120, 1u << 0);             // provided: the slider's bit (bit 0 of the layout)
  }
  nalAnim* anim() { return reinterpret_cast<nalAnim*>(bytes); }
};

TEST(NalDecoder, PinnedWordsDecodeToTheirValuesEndingAtBit34) {
  bound_skeleton skeleton = write_skeleton(one_slider());
  hand_anim hand(skeleton.skeleton());
  instance_holder holder(hand.anim());
  nalChannelDecoder* const decoder = holder.instance.decoder;  // a copy: the record is packed
  ASSERT_NE(decoder, nullptr);
  const int32_t expected[5] = {3, 3, 1, 9, 17};
  for (uint32_t f = 0; f < 5; ++f) {
    int32_t v = 0;
    nalDecoderGetFrame(&holder.instance, f, &v);
    EXPECT_EQ(v, expected[f]) << f;
  }
  EXPECT_EQ(holder.instance.decoder->words.position(), 34u);
}

TEST(NalDecoder, WriterEmitsThePinnedWords) {
  nal_skeleton_desc s = one_slider();
  nal_anim_desc a;
  a.name = "pin";
  a.skeleton_name = s.name;
  a.provided = {true};
  a.constant = {false};
  a.frames = {{3}, {3}, {1}, {9}, {17}};
  a.layout = nal_channel_layout::word_only;
  std::vector<nal_anim_encoding> enc;
  nal_memory_image image = nal_write_anims(s, {a}, &enc);
  const nalAnim* anim = image.at<nalAnim>(image.record);
  ASSERT_EQ(anim->word_stream_words, 2u);
  EXPECT_EQ(anim->word_stream[0], pinned_words[0]);
  EXPECT_EQ(anim->word_stream[1], pinned_words[1]);
  EXPECT_EQ(anim->frame_data_offset, 23u);
  EXPECT_EQ(anim->word_only_count, 1u);
  EXPECT_EQ(enc[0].codes, std::vector<uint8_t>{5});
  // The writer's record against the hand-filled one, pointers aside.
  bound_skeleton skeleton = write_skeleton(s);
  hand_anim hand(skeleton.skeleton());
  const uint8_t* written = image.data() + image.record;
  for (size_t at : {20u, 48u, 56u, 108u, 116u, 120u, 172u})
    EXPECT_EQ(std::memcmp(written + at, hand.bytes + at, 4), 0) << at;
  EXPECT_EQ(anim->key_hash, compute_string_hash("pin"));
}

TEST(NalDecoder, ReorderPutsWordOnlyChannelsAtTheirInserts) {
  alignas(16) nalAnim anim{};
  uint16_t inserts[2] = {3, 17};
  anim.channel_count = 19;
  anim.word_only_count = 2;
  anim.inserts = inserts;
  nalAnimInstance instance{};
  instance.anim = &anim;
  int32_t values[19];
  for (int i = 0; i < 19; ++i) values[i] = i;
  nalChannelReorder(&instance, values);
  const int32_t expected[19] = {0, 8, 1, 17, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 16, 18};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

TEST(NalDecoder, BitReaderMovesOnExactlyAtAWordBoundary) {
  uint32_t words[2] = {0xFFFFFFFFu, 0x1u};
  nal_bit_reader<uint32_t> r{words, 2};
  r.read(31);
  EXPECT_EQ(r.index, 0u);
  EXPECT_EQ(r.read(1), 1u);
  EXPECT_EQ(r.index, 1u);  // landing on the boundary moves on
  EXPECT_EQ(r.bit, 0u);
  EXPECT_EQ(r.read(2), 1u);
  // Past the last word the reader yields zeros and stays put.
  r.seek(60);
  EXPECT_EQ(r.read(8), 0u);
  EXPECT_EQ(r.index, 2u);
}

TEST(NalDecoder, InactiveCodes) {
  uint32_t words[1] = {0xFFFFFFFFu};
  nal_bit_reader<uint32_t> w{words, 1};
  for (uint32_t code = 0; code < 4; ++code) EXPECT_EQ(nal_decode_word_value(w, code), 0);
  EXPECT_EQ(w.position(), 0u);  // no bit consumed
  uint16_t halves[2] = {0x0000, 0x0000};
  nal_bit_reader<uint16_t> p{halves, 2};
  EXPECT_EQ(nal_decode_parallel_value(p, 0), 0);
  EXPECT_EQ(p.position(), 0u);
  EXPECT_EQ(nal_decode_parallel_value(p, 1), 0);  // a code of 1 reads its nz bit
  EXPECT_EQ(p.position(), 1u);
}

TEST(NalDecoder, TruncatedStreamStopsAtTheRecordsEnd) {
  bound_skeleton skeleton = write_skeleton(one_slider());
  hand_anim hand(skeleton.skeleton());
  hand.put(20, 1);  // only the first word belongs to the record
  instance_holder holder(hand.anim());
  int32_t v[5];
  for (uint32_t f = 0; f < 5; ++f) nalDecoderGetFrame(&holder.instance, f, &v[f]);
  // Bit 32 reads as 0 now: 8 + 0 + 1 = 9 residual, then a zero residual.
  EXPECT_EQ(v[3], 8);
  EXPECT_EQ(v[4], 15);
  EXPECT_LE(holder.instance.decoder->words.index, 1u);
}

class NalRoundTrip : public ::testing::TestWithParam<nal_channel_layout> {};

TEST_P(NalRoundTrip, IntegerChannelsComeBackForwardAndAfterRewinds) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "walk");
  a.layout = GetParam();
  uint32_t n = nal_anim_channel_count(desc, a);
  a.frames = random_frames(n, 40, 7);
  bound_anims anims = write_and_bind(desc, skeleton, {a});
  ASSERT_EQ(anims.anim()->skeleton, skeleton.skeleton());
  const nal_anim_encoding& enc = anims.encodings[0];
  if (GetParam() == nal_channel_layout::word_only) {
    EXPECT_EQ(enc.word_only.size(), n);
  }
  if (GetParam() != nal_channel_layout::word_only) {
    EXPECT_TRUE(enc.has_parallel);
    // The wide channel cannot ride a 16-bit stream.
    EXPECT_NE(std::find(enc.word_only.begin(), enc.word_only.end(), 2u), enc.word_only.end());
  }
  instance_holder holder(anims.anim());
  std::vector<int32_t> values(n);
  for (uint32_t f = 0; f < 40; ++f) {
    nalDecoderGetFrame(&holder.instance, f, values.data());
    ASSERT_EQ(values, a.frames[f]) << "forward frame " << f;
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) {
    uint32_t f = rng() % 40;
    nalDecoderGetFrame(&holder.instance, f, values.data());
    ASSERT_EQ(values, a.frames[f]) << "frame " << f << " after rewinds";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, NalRoundTrip,
                         ::testing::Values(nal_channel_layout::word_only, nal_channel_layout::parallel,
                                           nal_channel_layout::mixed));

// The frames of an animation read value by value with the single-value
// readers, in record order: the header, then each record's groups of eight
// parallel values and its word-stream values.
std::vector<std::vector<int32_t>> value_by_value(const nalAnimInstance* instance, uint32_t frames) {
  const nalAnim* anim = instance->anim;
  uint32_t n = anim->channel_count;
  uint32_t groups = (n - anim->word_only_count) / 8;
  nal_bit_reader<uint32_t> words{anim->word_stream, anim->word_stream_words};
  nal_bit_reader<uint16_t> streams[8];
  for (int k = 0; k < 8 && anim->parallel_base != nullptr; ++k) {
    streams[k] = {anim->parallel_base, anim->parallel_words};
    streams[k].seek(anim->parallel_offsets[k]);
  }
  std::vector<uint32_t> prev(n), cur(n), code(n);
  for (auto& v : prev) v = uint32_t(nal_decode_word_value(words, words.read(6)));
  for (uint32_t i = 0; i < n; ++i) cur[i] = prev[i] + uint32_t(nal_decode_word_value(words, words.read(6)));
  for (auto& c : code) c = words.read(6);
  words.seek(anim->frame_data_offset);
  std::vector<std::vector<int32_t>> out;
  for (uint32_t f = 0; f < frames; ++f) {
    if (f >= 2) {
      for (uint32_t i = 0; i < n; ++i) {
        int32_t e = 0;
        if (i < 8 * groups)
          e = anim->parallel_base != nullptr ? nal_decode_parallel_value(streams[i % 8], code[i]) : 0;
        else
          e = nal_decode_word_value(words, code[i]);
        uint32_t next = uint32_t(e) + 2u * cur[i] - prev[i];
        prev[i] = cur[i];
        cur[i] = next;
      }
    }
    const std::vector<uint32_t>& held = f == 0 ? prev : cur;
    std::vector<int32_t> values(held.begin(), held.end());
    nalChannelReorder(instance, values.data());
    out.push_back(values);
  }
  return out;
}

TEST(NalDecoder, FrameRecordsDecodeAsValueByValueEvenWhenCutShort) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "cut");
  a.layout = nal_channel_layout::mixed;
  uint32_t n = nal_anim_channel_count(desc, a);
  // Residuals of every size up to 14 bits, a third of them zero: short and
  // wide values at every bit position of the streams.
  std::mt19937 rng(13);
  a.frames.assign(30, std::vector<int32_t>(n));
  for (uint32_t c = 0; c < n; ++c) {
    uint32_t v = rng() % 2000, step = 0;
    for (uint32_t f = 0; f < 30; ++f) {
      int32_t r = rng() % 3 == 0 ? 0 : int32_t(rng() % (2u << (rng() % 14))) - int32_t(1u << (rng() % 14));
      step += uint32_t(r);
      v += step;
      a.frames[f][c] = int32_t(v);
    }
  }
  bound_anims anims = write_and_bind(desc, skeleton, {a});
  ASSERT_TRUE(anims.encodings[0].has_parallel);
  nalAnim* anim = anims.anim();
  const uint32_t parallel_words = anim->parallel_words, stream_words = anim->word_stream_words;
  // Whole, then both streams cut at a range of lengths so that each reader
  // meets the end of its words at a different place in a value.
  for (uint32_t cut = 0; cut < 40; cut += 3) {
    anim->parallel_words = parallel_words > cut * 5 ? parallel_words - cut * 5 : 0;
    anim->word_stream_words = stream_words > cut ? stream_words - cut : 0;
    instance_holder holder(anim);
    std::vector<std::vector<int32_t>> expected = value_by_value(&holder.instance, 30);
    if (cut == 0) {
      for (uint32_t f = 0; f < 30; ++f) ASSERT_EQ(expected[f], a.frames[f]) << "frame " << f;
    }
    std::vector<int32_t> values(n);
    for (uint32_t f = 0; f < 30; ++f) {
      nalDecoderGetFrame(&holder.instance, f, values.data());
      ASSERT_EQ(values, expected[f]) << "cut " << cut << ", frame " << f;
    }
  }
}

// A frame count far beyond what the streams hold (the count is the data's
// own word): once every stream a record reads is spent, each later frame
// goes on in a straight line from the last two, as record by record, and
// reaching a frame a billion on, or rewinding to one, costs no more than the
// bits the animation holds.
TEST(NalDecoder, FramesPastTheEndOfTheStreamsGoOnInAStraightLine) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton = write_skeleton(desc);
  struct row {
    const char* name;
    nal_channel_layout layout;
    bool drop_parallel;  // no parallel streams: the regular channels read nothing
    uint32_t cut;        // words taken off the end of each stream
  } rows[] = {
      {"whole, mixed", nal_channel_layout::mixed, false, 0},
      {"cut short, mixed", nal_channel_layout::mixed, false, 6},
      {"word stream only", nal_channel_layout::word_only, false, 0},
      {"no parallel streams", nal_channel_layout::parallel, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    nal_anim_desc a = all_animated(desc, "long");
    a.layout = r.layout;
    uint32_t n = nal_anim_channel_count(desc, a);
    a.frames = random_frames(n, 12, 17);
    bound_anims anims = write_and_bind(desc, skeleton, {a});
    nalAnim* anim = anims.anim();
    if (r.drop_parallel) anim->parallel_base = nullptr;
    anim->parallel_words = anim->parallel_words > r.cut * 5 ? anim->parallel_words - r.cut * 5 : 0;
    anim->word_stream_words = anim->word_stream_words > r.cut ? anim->word_stream_words - r.cut : 0;
    anim->frame_count = 1000000000u;
    instance_holder holder(anim);
    // Every record reads at least a bit of each stream it reads until that
    // stream ends: past this many frames the data is spent.
    const uint32_t spent = anim->word_stream_words * 32 + anim->parallel_words * 16 + 4;
    std::vector<std::vector<int32_t>> expected = value_by_value(&holder.instance, spent);
    const std::vector<int32_t>& last = expected[spent - 1];
    const std::vector<int32_t>& before = expected[spent - 2];
    auto far = [&](uint32_t f) {
      std::vector<int32_t> v(n);
      for (uint32_t c = 0; c < n; ++c) {
        const uint32_t step = uint32_t(last[c]) - uint32_t(before[c]);
        v[c] = int32_t(uint32_t(last[c]) + (f - (spent - 1)) * step);
      }
      return v;
    };
    std::vector<int32_t> values(n);
    for (uint32_t f : {2u, 11u, spent - 2, spent - 1}) {
      nalDecoderGetFrame(&holder.instance, f, values.data());
      ASSERT_EQ(values, expected[f]) << "frame " << f;
    }
    for (uint32_t f : {999999999u, 999999998u, 600000001u, spent + 1, 400000000u}) {
      nalDecoderGetFrame(&holder.instance, f, values.data());
      ASSERT_EQ(values, far(f)) << "frame " << f;
    }
    nalDecoderGetFrame(&holder.instance, 5, values.data());
    EXPECT_EQ(values, expected[5]) << "a rewind decodes the records again";
  }
}

TEST(NalDecoder, FirstFramesComeFromTheHeaderAndRewindsRestart) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "idle");
  uint32_t n = nal_anim_channel_count(desc, a);
  a.frames = random_frames(n, 10, 3);
  bound_anims anims = write_and_bind(desc, skeleton, {a});
  instance_holder holder(anims.anim());
  nalChannelDecoder* d = holder.instance.decoder;
  std::vector<int32_t> v(n);
  nalDecoderGetFrame(&holder.instance, 0, v.data());
  EXPECT_EQ(v, a.frames[0]);
  EXPECT_EQ(d->words.position(), anims.anim()->frame_data_offset);  // no frame record read
  nalDecoderGetFrame(&holder.instance, 1, v.data());
  EXPECT_EQ(v, a.frames[1]);
  EXPECT_EQ(d->f_cur, 1u);
  nalDecoderGetFrame(&holder.instance, 6, v.data());
  EXPECT_EQ(d->f_cur, 6u);
  nalDecoderGetFrame(&holder.instance, 5, v.data());  // one behind: still held
  EXPECT_EQ(d->f_cur, 6u);
  EXPECT_EQ(v, a.frames[5]);
  nalDecoderGetFrame(&holder.instance, 3, v.data());  // further back: rewinds
  EXPECT_EQ(d->f_cur, 3u);
  EXPECT_EQ(v, a.frames[3]);
}

TEST(NalDecoder, WithoutParallelStreamsRegularChannelsExtrapolate) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "run");
  a.layout = nal_channel_layout::parallel;
  uint32_t n = nal_anim_channel_count(desc, a);
  a.frames = random_frames(n, 6, 5);
  bound_anims anims = write_and_bind(desc, skeleton, {a});
  ASSERT_TRUE(anims.encodings[0].has_parallel);
  anims.anim()->parallel_base = nullptr;
  instance_holder holder(anims.anim());
  std::vector<int32_t> v(n);
  nalDecoderGetFrame(&holder.instance, 5, v.data());
  const auto& enc = anims.encodings[0];
  uint32_t regular = 0;
  for (uint32_t c = 0; c < n; ++c) {
    bool word_only = std::find(enc.word_only.begin(), enc.word_only.end(), c) != enc.word_only.end();
    if (word_only) {
      EXPECT_EQ(v[c], a.frames[5][c]) << c;
      continue;
    }
    ++regular;
    uint32_t groups_end = ((n - uint32_t(enc.word_only.size())) / 8) * 8;
    if (regular > groups_end) continue;  // a leftover regular channel, in the word stream
    int32_t step = int32_t(uint32_t(a.frames[1][c]) - uint32_t(a.frames[0][c]));
    EXPECT_EQ(v[c], int32_t(uint32_t(a.frames[0][c]) + 5u * uint32_t(step))) << c;
  }
}

TEST(NalFrames, TimeToFrames) {
  alignas(16) nalAnim anim{};
  anim.frame_count = 10;
  struct row {
    bool looping;
    float t;
    int32_t a, b;
    float fraction;
  } rows[] = {
      {false, 0.5f, 4, 5, 0.5f}, {false, 1.0f, 9, 9, 0.0f}, {false, 0.0f, 0, 1, 0.0f},
      {true, 0.95f, 9, 0, 0.5f}, {true, 0.0f, 0, 1, 0.0f},  {true, 0.5f, 5, 6, 0.0f},
  };
  for (const row& r : rows) {
    int32_t a, b;
    float fraction = nalFrameSelect(&anim, r.t, r.looping, &a, &b);
    EXPECT_EQ(a, r.a) << r.t;
    EXPECT_EQ(b, r.b) << r.t;
    EXPECT_NEAR(fraction, r.fraction, 1e-4f) << r.t;
  }
  // The largest count a frame index reaches: the last frame is its own.
  anim.frame_count = uint32_t(INT32_MAX);
  {
    int32_t a, b;
    nalFrameSelect(&anim, 1.0f, false, &a, &b);
    EXPECT_EQ(a, INT32_MAX - 1);
    EXPECT_EQ(b, INT32_MAX - 1);
  }
  anim.frame_count = 1;  // a single frame holds for all time
  int32_t a, b;
  nalFrameSelect(&anim, 0.7f, false, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  nalFrameSelect(&anim, 0.7f, true, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST(NalFrames, LoopCountsAndWrappedTimes) {
  alignas(16) nalAnim anim{};
  anim.frame_count = 10;
  anim.flags = nal_anim_looping;
  struct row {
    float previous, t;
    int32_t loops;
    float wrapped;
  } rows[] = {{0.9f, 1.1f, 1, 0.1f}, {1.1f, 0.9f, -1, 0.9f}, {0.5f, -0.5f, 1, 0.5f}, {0.2f, 0.4f, 0, 0.4f},
              {-0.5f, -1.5f, 1, 0.5f},
              // A phase grown past every count (a scene of a tiny length):
              // the count stops at the end of its range, and a phase that
              // overflowed plays the start.
              {0.0f, 3e38f, INT32_MAX, 0.0f}, {0.0f, INFINITY, 0, 0.0f}, {0.0f, NAN, 0, 0.0f}};
  for (const row& r : rows) {
    float t = r.t;
    EXPECT_EQ(nalFrameTimes(&anim, r.previous, &t, false), r.loops) << r.previous << " -> " << r.t;
    EXPECT_NEAR(t, r.wrapped, 1e-5f);
  }
  anim.flags = 0;
  float t = 1.4f;
  EXPECT_EQ(nalFrameTimes(&anim, 0.9f, &t, false), 0);
  EXPECT_EQ(t, 1.0f);
  t = 1.4f;
  EXPECT_EQ(nalFrameTimes(&anim, 0.9f, &t, true), 1);  // forced looping
}

}  // namespace

namespace {

using namespace nal_test;

struct evaluated_fixture {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton skeleton;
  nal_anim_desc a;
  bound_anims anims;
  uint32_t n = 0;
  nal_layout_shape shape;
  evaluated_fixture() {
    desc.scales[NAL_POSE_FIELD_FK_POSITION] = {0.5f, 0.25f, 1.0f, 1.0f, 1.0f};
    desc.defaults[NAL_POSE_FIELD_FLOOR_OFFSET] = {7.5f};
    desc.has_default[NAL_POSE_FIELD_FLOOR_OFFSET] = {true};
    skeleton = write_skeleton(desc);
    shape = nal_layout_of(desc);
    a = all_animated(desc, "eval");
    a.constant[shape.first_bits[NAL_POSE_FIELD_FLOOR_OFFSET]] = true;  // from the default pose
    a.provided[shape.first_bits[NAL_POSE_FIELD_FK_AXIS1_ROTATION] + 1] = false;  // never set
    a.root_record = true;
    a.correction_ids = {2, 4};
    a.multipliers = {{3.0f, uint32_t(shape.offsets[NAL_POSE_FIELD_MORPH_SLIDERS])}};
    n = nal_anim_channel_count(desc, a);
    a.frames = random_frames(n, 12, 21);
    anims = write_and_bind(desc, skeleton, {a});
  }
};

TEST(NalEvaluateFrame, DequantisesDefaultsAndPostDecodes) {
  evaluated_fixture fx;
  instance_holder holder(fx.anims.anim());
  nalPose pose;
  nalPoseInit(&pose, fx.skeleton.layout(), nullptr);
  nalAnimInstanceEvaluateFrame(&holder.instance, 4, &pose);
  const std::vector<int32_t>& ch = fx.a.frames[4];
  // Bone 1's position: channels 3..5 at scale 0.25, w = 0.
  const float* p1 = nal_pose_element(&pose, NAL_POSE_FIELD_FK_POSITION, 1);
  EXPECT_FLOAT_EQ(p1[0], float(ch[3]) * 0.25f);
  EXPECT_FLOAT_EQ(p1[2], float(ch[5]) * 0.25f);
  EXPECT_EQ(p1[3], 0.0f);
  // Quaternions come out unit length.
  const float* q = nal_pose_element(&pose, NAL_POSE_FIELD_FK_QUATERNION, 3);
  EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
  // The constant floor offset is the skeleton's default.
  EXPECT_EQ(*nal_pose_element(&pose, NAL_POSE_FIELD_FLOOR_OFFSET, 0), 7.5f);
  // Corrections take their ids from the root record.
  uint32_t id;
  std::memcpy(&id, nal_pose_element(&pose, NAL_POSE_FIELD_FK_ERROR_CORRECTION, 1) + 3, 4);
  EXPECT_EQ(id, 4u);
  // The multiplier scales the slider (the last channel).
  EXPECT_FLOAT_EQ(*nal_pose_element(&pose, NAL_POSE_FIELD_MORPH_SLIDERS, 0), float(ch[fx.n - 1]) / 1024.0f * 3.0f);
  // An element neither provided nor constant stays invalid.
  EXPECT_FALSE(nal_mask_test(pose.valid, fx.shape.first_bits[NAL_POSE_FIELD_FK_AXIS1_ROTATION] + 1));
  EXPECT_TRUE(nal_mask_test(pose.valid, fx.shape.first_bits[NAL_POSE_FIELD_FK_AXIS1_ROTATION]));
  nalPoseRelease(&pose);
}

TEST(NalEvaluateFrame, ThreeFrameCacheServesWithoutDecoding) {
  evaluated_fixture fx;
  instance_holder holder(fx.anims.anim());
  nalChannelDecoder* d = holder.instance.decoder;
  nalPose pose, again;
  nalPoseInit(&pose, fx.skeleton.layout(), nullptr);
  nalPoseInit(&again, fx.skeleton.layout(), nullptr);
  nalAnimInstanceEvaluateFrame(&holder.instance, 5, &pose);
  nalAnimInstanceEvaluateFrame(&holder.instance, 4, &again);
  nalAnimInstanceEvaluateFrame(&holder.instance, 0, &again);  // rewinds the decoder
  EXPECT_EQ(d->f_cur, 1u);
  nalAnimInstanceEvaluateFrame(&holder.instance, 5, &again);  // cached: the decoder stays put
  EXPECT_EQ(d->f_cur, 1u);
  EXPECT_EQ(std::memcmp(pose.data, again.data, fx.skeleton.layout()->data_size), 0);
  EXPECT_EQ(std::memcmp(pose.valid, again.valid, sizeof pose.valid), 0);
  // Slots hold 5, 4, 0; frame 1 replaces 5, the one furthest from it.
  nalAnimInstanceEvaluateFrame(&holder.instance, 1, &again);
  int32_t held[3] = {d->cache[0].frame, d->cache[1].frame, d->cache[2].frame};
  EXPECT_EQ(held[0], 1);
  EXPECT_EQ(held[1], 4);
  EXPECT_EQ(held[2], 0);
  nalAnimInstanceEvaluateFrame(&holder.instance, 5, &again);
  EXPECT_EQ(d->f_cur, 5u);  // decoded again
  EXPECT_EQ(std::memcmp(pose.data, again.data, fx.skeleton.layout()->data_size), 0);
  nalPoseRelease(&pose);
  nalPoseRelease(&again);
}

}  // namespace
