/*
 * Exercises the load-time checks on records built in memory by the test writers. One test shows
 * that undamaged records pass without a report, and two tables damage a fresh record in one place
 * per row and look for the matching words in the captured debug output. The last test follows a
 * refused animation into playback and expects a pose with no valid elements.
 */
#include "anim/nal/nal_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "anim/nal/nal_decoder.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace nal_test;

// The capture is created before the checks run, so its count of 0 shows that accepted records
// print nothing.
TEST(NalChecks, WrittenRecordsPassAndBind) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton s = write_skeleton(desc);
  debug_capture capture;
  EXPECT_TRUE(nal_skeleton_check(s.skeleton(), extent_of(s.image)));
  nal_anim_desc a = all_animated(desc, "ok");
  a.frames = random_frames(nal_anim_channel_count(desc, a), 3, 1);
  bound_anims anims = write_and_bind(desc, s, {a});
  EXPECT_EQ(anims.anim()->skeleton, s.skeleton());
  EXPECT_EQ(capture.count(), 0u);
}

// The checks stop at the first fault, so each row must get past all earlier tests to reach the one
// it names.
TEST(NalChecks, EachDamagedAnimationIsRefusedAndLeftWithoutSkeleton) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton s = write_skeleton(desc);
  // Many values sit just past a limit: 0x80000000 frames is INT32_MAX + 1, and 1025 channels is
  // one too many. A duration of 1.17e-40 is above zero but below the smallest normal float, about
  // 1.18e-38. Setting the top bit of provided[12] marks element 12 * 32 + 31 = 415. In the
  // decreasing row, a first insert of 0 makes the second wrap to 65535, which is refused with the
  // same report.
  struct row {
    const char* name;
    std::function<void(nalAnim*)> damage;
    const char* report;
  } rows[] = {
      {"no frames", [](nalAnim* a) { a->frame_count = 0; }, "no frames"},
      {"more frames than an index reaches", [](nalAnim* a) { a->frame_count = 0x80000000u; }, "more frames"},
      {"subnormal duration", [](nalAnim* a) { a->duration = 1.17e-40f; }, "duration"},
      {"negative subnormal duration", [](nalAnim* a) { a->duration = -1.17e-40f; }, "duration"},
      {"negative duration", [](nalAnim* a) { a->duration = -1.0f; }, "duration"},
      {"infinite duration", [](nalAnim* a) { a->duration = INFINITY; }, "duration"},
      {"NaN duration", [](nalAnim* a) { a->duration = NAN; }, "duration"},
      {"too many channels", [](nalAnim* a) { a->channel_count = 1025; }, "1024 channels"},
      {"m above n", [](nalAnim* a) { a->word_only_count = uint16_t(a->channel_count + 1); }, "word-only"},
      {"inserts decreasing",
       [](nalAnim* a) { const_cast<uint16_t*>(a->inserts)[1] = uint16_t(a->inserts[0] - 1); }, "out of order"},
      {"insert past the regular channels",
       [](nalAnim* a) { const_cast<uint16_t*>(a->inserts)[a->word_only_count - 1] = 60000; }, "out of order"},
      {"n differs", [](nalAnim* a) { a->channel_count -= 1; }, "channel count"},
      {"mask outside the layout", [](nalAnim* a) { a->provided[12] = 0x80000000u; }, "masks"},
      {"word stream too long", [](nalAnim* a) { a->word_stream_words = 0x40000000u; }, "word stream"},
      {"frame data past its stream", [](nalAnim* a) { a->frame_data_offset = a->word_stream_words * 32 + 1; },
       "frame data"},
      {"parallel offset past its area", [](nalAnim* a) { a->parallel_offsets[7] = a->parallel_words * 16 + 16; },
       "parallel"},
      {"multiplier outside the pose", [](nalAnim* a) { const_cast<nalMultiplier*>(a->multipliers)[0].offset = 1u << 20; },
       "multiplier"},
      {"root id names no bone",
       [](nalAnim* a) {
         // Relies on the root record being the first extra. The id 5 is one past the bones 0 to 4
         // of the five-bone skeleton.
         auto* root = reinterpret_cast<nalAnimRootRecord*>(a->extras);
         const_cast<uint32_t*>(root->correction_ids)[0] = 5;
       },
       "root id"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Written anew for every row, so one row's damage cannot reach the next.
    nal_anim_desc a = all_animated(desc, "damaged");
    // The rows need something to damage: word-only channels with inserts, parallel streams, a
    // multiplier and a root record with correction ids.
    a.layout = nal_channel_layout::mixed;
    a.multipliers = {{2.0f, 0}};
    a.root_record = true;
    a.correction_ids = {1, 2};
    a.frames = random_frames(nal_anim_channel_count(desc, a), 5, 2);
    nal_memory_image image = nal_write_anims(desc, {a});
    nalAnim* anim = image.at<nalAnim>(image.record);
    // Guards the damage itself: one row writes inserts[1], and the offset row would have no effect
    // with a null parallel base.
    ASSERT_GE(anim->word_only_count, 2u);
    ASSERT_NE(anim->parallel_base, nullptr);
    r.damage(anim);
    // Set beforehand so that the null expected below proves that the refusal cleared it.
    anim->skeleton = s.skeleton();
    debug_capture capture;
    EXPECT_FALSE(nal_anim_bind_checked(anim, s.skeleton(), extent_of(image)));
    EXPECT_EQ(anim->skeleton, nullptr);
    // Matching the report shows that the intended test refused the record, not some other one.
    EXPECT_TRUE(capture.contains(r.report)) << capture.text();
  }
}

TEST(NalChecks, EachDamagedSkeletonIsRefused) {
  // The casts are needed because the records point to their parts as const. A data size of 8208 is
  // 16 bytes over the limit, and valid[5] = 1 marks element 5 * 32 = 160, past this layout's
  // total. In the last row the subtraction counts whole layouts, so the pointer moves 8 * 208 =
  // 1664 bytes before the skeleton record.
  struct row {
    const char* name;
    std::function<void(nalSkeleton*)> damage;
    const char* report;
  } rows[] = {
      {"more than 416 elements", [](nalSkeleton* s) { const_cast<nalPoseLayout*>(s->layout)->total = 417; }, "416"},
      {"pose above 8 KB", [](nalSkeleton* s) { const_cast<nalPoseLayout*>(s->layout)->data_size = 8208; }, "8 KB"},
      {"field outside the pose",
       [](nalSkeleton* s) { const_cast<nalPoseLayout*>(s->layout)->offsets[10] = 8000; }, "field data"},
      {"field bits outside the layout",
       [](nalSkeleton* s) { const_cast<nalPoseLayout*>(s->layout)->first_bits[7] = 400; }, "field bits"},
      {"default mask outside",
       [](nalSkeleton* s) { const_cast<nalPoseLayout*>(s->layout)->default_pose.valid[5] = 1; }, "default mask"},
      {"parent after child",
       [](nalSkeleton* s) { const_cast<nalBone*>(nal_skeleton_bone_table(s)->bones)[1].parent = 3; }, "parent"},
      {"partner out of range",
       [](nalSkeleton* s) { const_cast<uint16_t*>(nal_skeleton_bone_table(s)->mirror_partners)[2] = 9; }, "partner"},
      {"element bone out of range",
       [](nalSkeleton* s) { const_cast<uint16_t*>(nal_skeleton_bone_table(s)->quaternion_bones)[0] = 5; },
       "element bones"},
      {"bone element out of range",
       [](nalSkeleton* s) { const_cast<int16_t*>(nal_skeleton_bone_table(s)->axis_elements)[0] = 2; },
       "bone elements"},
      {"root bone out of range", [](nalSkeleton* s) { const_cast<nalBoneTable*>(nal_skeleton_bone_table(s))->root_bone = 5; },
       "root bone"},
      {"trajectory bone out of range",
       [](nalSkeleton* s) { const_cast<nalBoneTable*>(nal_skeleton_bone_table(s))->trajectory_bone = 5; }, "trajectory"},
      {"layout outside the resource", [](nalSkeleton* s) { s->layout = reinterpret_cast<const nalPoseLayout*>(s) - 8; },
       "layout outside"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new skeleton for each row, because the damage is written into its image.
    bound_skeleton s = write_skeleton(five_bone_skeleton());
    r.damage(s.skeleton());
    debug_capture capture;
    EXPECT_FALSE(nal_skeleton_check(s.skeleton(), extent_of(s.image)));
    EXPECT_TRUE(capture.contains(r.report)) << capture.text();
  }
}

}  // namespace

namespace {

TEST(NalChecks, ARefusedAnimationPlaysNothing) {
  using namespace nal_test;
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton s = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "refused");
  a.frames = random_frames(nal_anim_channel_count(desc, a), 3, 4);
  nal_memory_image image = nal_write_anims(desc, {a});
  nalAnim* anim = image.at<nalAnim>(image.record);
  // Enough for a refusal, which leaves the animation without a skeleton.
  anim->frame_count = 0;
  debug_capture capture;
  ASSERT_FALSE(nal_anim_bind_checked(anim, s.skeleton(), extent_of(image)));
  // The holder has to cope with an animation whose skeleton is null; the expected result is an
  // instance without a decoder.
  instance_holder holder(anim);
  nalChannelDecoder* const decoder = holder.instance.decoder;  // a copy: the record is packed
  EXPECT_EQ(decoder, nullptr);
  nalPose pose;
  nalPoseInit(&pose, s.layout(), nullptr);
  // Set by hand so that the later test can tell a cleared mask from one that was never filled.
  nal_mask_set(pose.valid, 3);
  // With a null decoder the evaluation clears the mask and returns before it follows the
  // animation's null skeleton pointer.
  nalAnimInstanceEvaluateFrame(&holder.instance, 0, &pose);
  EXPECT_FALSE(nal_mask_test(pose.valid, 3));
  nalPoseRelease(&pose);
}

}  // namespace
