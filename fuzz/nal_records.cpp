// Skeleton and animation records ("ASKL", "ANIM"): a written skeleton and a
// written animation, whose numbers (counts, offsets, masks, bone tables,
// stream words) the input overwrites word by word; pointers stay as the
// loader fixed them. What passes the load checks is then decoded forward and
// with rewinds, evaluated into poses, blended and mirrored, so the decoder and
// the pose operations run over whatever the checks let through.
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_decoder.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_ops.h"
#include "fixtures/anim_data/nal_writer.h"
#include "fuzz_support.h"

namespace {

// Four bones in one chain, since each parent is b - 1: the root gets -1, arm_l hangs from spine
// and arm_r from arm_l. Only the two arms, bones 2 and 3, get axis_rotation.
nal_skeleton_desc skeleton_desc() {
  nal_skeleton_desc s;
  s.name = "fuzz_skel";
  const char* names[4] = {"root", "spine", "arm_l", "arm_r"};
  for (int b = 0; b < 4; ++b) {
    nal_bone_desc bone;
    bone.name = names[b];
    bone.parent = b - 1;
    bone.axis_rotation = b >= 2;
    s.bones.push_back(bone);
  }
  // Root and spine are their own mirror partners, while arm_l names arm_r.
  s.bones[0].mirror_partner = "root";
  s.bones[1].mirror_partner = "spine";
  s.bones[2].mirror_partner = "arm_r";
  s.counts[3] = 2;
  s.counts[4] = 1;
  s.counts[5] = 1;
  s.counts[7] = 2;
  s.trajectory_bone = 0;
  return s;
}

// Holds both written images, a copy of their bytes, and pointers into the live images. Those
// pointers last for the whole run, so the images must stay where they are once the constructor has
// collected them.
struct records {
  nal_memory_image skeleton, anim;
  std::vector<uint8_t> skeleton_bytes, anim_bytes;
  std::vector<uint32_t*> words;  // the words the input may overwrite

  void add(const void* p, size_t bytes) {
    auto* w = static_cast<uint32_t*>(const_cast<void*>(p));
    for (size_t i = 0; i < bytes / 4; ++i) words.push_back(w + i);
  }
  // Rounds 16-bit entries up to whole words: 2 entries give 4 bytes, 3 give 6 and so 8, which
  // takes in the two bytes after the last entry.
  void add16(const void* p, size_t count) { add(p, (count * 2 + 3) & ~size_t{3}); }

  records() {
    nal_skeleton_desc sd = skeleton_desc();
    skeleton = nal_write_skeleton(sd);
    nal_layout_shape shape = nal_layout_of(sd);
    nal_anim_desc a;
    a.name = "fuzz_anim";
    a.skeleton_name = sd.name;
    a.provided.assign(shape.total, true);
    a.constant.assign(shape.total, false);
    a.constant[shape.first_bits[5]] = true;
    a.multipliers = {{2.0f, shape.offsets[7]}};
    a.root_record = true;
    a.correction_ids = {1, 3};
    uint32_t n = nal_anim_channel_count(sd, a);
    for (uint32_t f = 0; f < 12; ++f) {
      std::vector<int32_t> frame(n);
      // Values stay within -450 to 449. Channels whose index divides by 5 hold still and the
      // others move faster with each frame: channel 6 at frame 3 gives 222 + 9 - 450 = -219.
      for (uint32_t c = 0; c < n; ++c) frame[c] = int32_t((c * 37 + f * f * (c % 5)) % 900) - 450;
      a.frames.push_back(frame);
    }
    anim = nal_write_anims(sd, {a});
    auto* s = skeleton.at<nalSkeleton>(skeleton.record);
    auto* layout = const_cast<nalPoseLayout*>(s->layout);
    add(layout->default_pose.valid, 52);
    add(&layout->data_size, 4);
    add(layout->counts, 68);
    const nalBoneTable* t = nal_skeleton_bone_table(s);
    add(&t->bone_count, 4);
    add(&t->root_position_element, 12);
    add(&t->root_bone, 4);
    // The bone count is still the written one here, as no input has been applied yet.
    for (uint32_t b = 0; b < t->bone_count; ++b) add(&t->bones[b].parent, 4);
    for (const void* p : {static_cast<const void*>(t->position_bones), static_cast<const void*>(t->quaternion_bones)})
      add16(p, 4);
    add16(t->axis_bones, 2);
    for (const void* p : {static_cast<const void*>(t->mirror_partners), static_cast<const void*>(t->position_elements),
                          static_cast<const void*>(t->quaternion_elements), static_cast<const void*>(t->axis_elements)})
      add16(p, 4);
    auto* r = anim.at<nalAnim>(anim.record);
    add(&r->word_stream_words, 8);
    add(&r->flags, 4);
    add(&r->frame_count, 4);
    add(&r->channel_count, 8);
    add(r->parallel_offsets, 36);
    add(&r->word_only_count, 4);
    add(r->provided, 104);
    add(r->word_stream, r->word_stream_words * 4);
    if (r->parallel_base) add16(r->parallel_base, r->parallel_words);
    if (r->inserts) add16(r->inserts, r->word_only_count);
    add(r->multipliers, 8);
    // The extras are read as a root record because root_record was set in the description above.
    auto* root = reinterpret_cast<const nalAnimRootRecord*>(r->extras);
    add(&root->correction_id_count, 4);
    add(root->correction_ids, 8);
    // Taken before any patch, so these copies are the state that restore() goes back to.
    skeleton_bytes.assign(skeleton.data(), skeleton.data() + skeleton.size);
    anim_bytes.assign(anim.data(), anim.data() + anim.size);
  }
  // Copies in place rather than writing the records anew, which keeps every pointer in words
  // valid.
  void restore() {
    std::memcpy(skeleton.data(), skeleton_bytes.data(), skeleton.size);
    std::memcpy(anim.data(), anim_bytes.data(), anim.size);
  }
};

// Expects a pair that passed both load checks, with at least one frame, because the random picks
// divide by the frame count.
void play(nalAnim* anim, const nalSkeleton* skeleton, fuzz_input& in) {
  nalAnimInstance instance{};
  nalAnimInstanceCreate(&instance, anim, 0, nullptr);
  nalPose a, b;
  nalPoseInit(&a, skeleton->layout, nullptr);
  nalPoseInit(&b, skeleton->layout, nullptr);
  // The cap of 64 bounds the work when a patched frame count is huge.
  uint32_t frames = anim->frame_count < 64 ? anim->frame_count : 64;
  for (uint32_t f = 0; f < frames; ++f) nalAnimInstanceEvaluateFrame(&instance, f, &a);
  // A pick below the previous one makes the instance go back.
  for (int i = 0; i < 8; ++i) nalAnimInstanceEvaluateFrame(&instance, in.byte() % frames, &b);
  // The blend's output is also its first input.
  nalPoseBlend(&a, 0.5f, &a, &b);
  nalPoseMirror(&instance, &a);
  nalPoseRelease(&a);
  nalPoseRelease(&b);
  nalAnimInstanceDestroy(&instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz_quiet(), true);
  (void)quiet;
  static records r;
  // Undoes the previous input's patches and whatever binding or playback wrote, so a result
  // depends on this input alone.
  r.restore();
  fuzz_input in{data, size};
  // Patches of five bytes: which word, then its new value.
  while (in.size >= 5) {
    // The index follows the order of the add calls, so reordering them changes what saved inputs
    // mean. Bytes 03 02 01 00 00 store 0x102 in words[3].
    uint32_t which = in.byte();
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(in.byte()) << (8 * i);
    // The marker's four value bytes are already consumed, so playback starts with the byte after
    // them.
    if (which == 0xFF) break;  // the rest steers the playback
    *r.words[which % r.words.size()] = value;
  }
  auto* skeleton = r.skeleton.at<nalSkeleton>(r.skeleton.record);
  auto* anim = r.anim.at<nalAnim>(r.anim.record);
  // The skeleton is checked first, and the animation is bound only to one that passed.
  if (nal_skeleton_check(skeleton, {r.skeleton.data(), r.skeleton.size}) &&
      nal_anim_bind_checked(anim, skeleton, {r.anim.data(), r.anim.size}))
    play(anim, skeleton, in);
  return 0;
}
