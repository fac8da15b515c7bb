/*
 * Builds skeletons, animation chains and scenes in memory, damages some of them, and checks what
 * loading, binding and unloading make of them. Most tests write images, add them to an apk_writer,
 * open the built package through loaded_package and then ask the key lookups what became findable.
 * The handlers and the lookups are shared by the whole process, so nal_init has to run before a
 * package opens, and packages open at the same time see each other's records. Load order matters:
 * the newest copy of a name wins, and animations take their skeleton when they load. The last
 * tests skip the package and read the written records directly, down to the bytes.
 */
#include "anim/nal/nal_handlers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "anim/controller/animation_controller.h"
#include "anim/controller/animation_signals.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/controller/controller_test_support.h"
#include "anim/nal.h"
#include "anim/scene/scene_anim.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_test_support.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

using namespace nal_test;

// Fills both halves of the key. The hash alone is enough for a lookup, as the tests that pass a
// null name show.
nalResourceKey key(const char* name) { return {name, compute_string_hash(name)}; }

// The skeleton name is only a key to look up at load, so it may name one that is not loaded. The
// frames come last because their size follows from the channel count of the finished description.
nal_anim_desc small_anim(const nal_skeleton_desc& s, const char* name, const char* skeleton) {
  nal_anim_desc a = all_animated(s, name);
  a.skeleton_name = skeleton;
  uint32_t n = nal_anim_channel_count(s, a);
  a.frames = random_frames(n, 3, 7);
  return a;
}

// A loaded merged package, closed (and its records forgotten) at the end.
struct loaded_package {
  // Memory from aligned_alloc has to go back through std::free, not delete. As a member it is
  // freed after the destructor's body has run, so apk_release still finds the records in place.
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  apk_directory* dir = nullptr;
  explicit loaded_package(const apk_writer& w) {
    std::vector<uint8_t> built = w.build();
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: 100 bytes become 115 & ~15 = 112. apk_open is still given the unrounded size.
    bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (built.size() + 15) & ~size_t{15})));
    std::memcpy(bytes.get(), built.data(), built.size());
    dir = apk_open(bytes.get(), static_cast<uint32_t>(built.size()));
  }
  // dir is null when the open failed or when unload_and_reuse has already released the package;
  // releasing is then skipped.
  ~loaded_package() {
    if (dir) apk_release(dir);
  }
};

// Unloads the package and hands its memory on as a pack slot's buffer is
// handed to the next pack, so that a reader left behind finds other bytes.
void unload_and_reuse(std::unique_ptr<loaded_package>& p, size_t bytes) {
  // The order counts: the release comes while the records are still intact, the null dir keeps the
  // destructor from releasing again, and the fill comes before the memory is freed. The byte count
  // must not exceed the package's buffer; callers pass the built size of the same writer.
  apk_release(p->dir);
  p->dir = nullptr;
  std::memset(p->bytes.get(), 0xFF, bytes);
  p.reset();
}

class NalHandlers : public ::testing::Test {
 protected:
  // Runs before each test of the fixture; repeated calls are fine because registration happens
  // once.
  void SetUp() override { nal_init(); }
  nal_skeleton_desc desc = five_bone_skeleton();
};

// The versions are written out rather than taken from the header's constants, so a changed
// constant shows up here. 0x20202, one below the animation version, finds nothing: a handler is
// not found for an older version.
TEST_F(NalHandlers, RegisteredForTheirTagsAndVersions) {
  EXPECT_NE(apk_find_block_handler(apk_writer::tag("ASKL"), 0x20117), nullptr);
  EXPECT_NE(apk_find_block_handler(apk_writer::tag("ANIM"), 0x20203), nullptr);
  EXPECT_NE(apk_find_block_handler(apk_writer::tag("SANM"), 0x20104), nullptr);
  EXPECT_EQ(apk_find_block_handler(apk_writer::tag("ANIM"), 0x20202), nullptr);
  // A second start-up registers nothing twice.
  apk_block_handler* first = apk_find_block_handler(apk_writer::tag("ANIM"), 0x20203);
  nal_init();
  EXPECT_EQ(apk_find_block_handler(apk_writer::tag("ANIM"), 0x20203), first);
}

// Follows one package from load to release. Two of its five animations name skeletons that are not
// there, which must neither stop the load nor hide their records.
TEST_F(NalHandlers, PackageBindsAnimationsAndScenesAndForgetsThemOnRelease) {
  nal_memory_image skeleton = nal_write_skeleton(desc);
  nal_memory_image anims = nal_write_anims(
      desc, {small_anim(desc, "idle", "test_skel"), small_anim(desc, "lost", "no_such_skel")});
  nal_memory_image scene = nal_write_scene_anim(
      desc, "cutscene", {small_anim(desc, "one", "test_skel"), small_anim(desc, "two", "other_skel"),
                         small_anim(desc, "three", "test_skel")});
  apk_writer w;
  nal_package_add(w, {{"ASKL", "test_skel", &skeleton}, {"ANIM", "anims", &anims}, {"SANM", "cutscene", &scene}});
  // Capturing starts ahead of the load because the missing skeletons are reported while the
  // package opens.
  debug_capture capture;
  {
    // The inner scope ends the package's life before the last three lookups, which expect to find
    // nothing.
    loaded_package p(w);
    ASSERT_NE(p.dir, nullptr);
    const nalSkeleton* skel = nalFindSkeleton(key("test_skel"));
    ASSERT_NE(skel, nullptr);
    EXPECT_EQ(skel->key_hash, compute_string_hash("test_skel"));
    nalAnim* idle = nalFindAnim(key("idle"));
    nalAnim* lost = nalFindAnim({nullptr, compute_string_hash("lost")});  // hashes only
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(idle->skeleton, skel);
    EXPECT_EQ(lost->skeleton, nullptr);
    // The bound bit and word say that binding has visited the animation, not that it found a
    // skeleton: "lost" carries both with a null skeleton.
    for (const nalAnim* a : {idle, lost}) {
      EXPECT_NE(a->flags & nal_anim_bound, 0u);
      EXPECT_EQ(a->bound, 1u);
    }
    EXPECT_NE(capture.text().find("NAL2 error: TransportList not found in the directory. Please report to "
                                  "animation programmer."),
              std::string::npos);
    EXPECT_NE(capture.text().find("Skeleton (transport list) other_skel not present in the directory. "
                                  "Requested by cutscene cutscene"),
              std::string::npos);
    EXPECT_EQ(nalFindAnim(key("absent")), nullptr);

    const nalSceneAnim* s = nalFindSceneAnim(key("cutscene"));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->anims, nullptr);
    EXPECT_EQ(s->anims->skeleton, skel);
    // A member without a skeleton stays in the scene's chain with a null one, so code that walks
    // the chain has to expect that.
    EXPECT_EQ(s->anims->next->skeleton, nullptr);
    nalSceneAnimPlayback* playback = nalSceneAnimCreateInstances(s);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->scene, s);
    EXPECT_EQ(playback->time, 0.0f);
    // The instances run opposite to the scene's chain: one, two, three gives three, two, one.
    // "two" gets an instance although it has no skeleton.
    const char* order[] = {"three", "two", "one"};
    const nalAnimInstance* i = playback->instances;
    for (const char* name : order) {
      ASSERT_NE(i, nullptr);
      EXPECT_EQ(i->anim->key_hash, compute_string_hash(name)) << name;
      i = i->next;
    }
    EXPECT_EQ(i, nullptr);
    // This empties the instance list but leaves the playback record itself, which the caller then
    // frees.
    nalSceneAnimDestroyInstances(playback);
    EXPECT_EQ(playback->instances, nullptr);
    heap_free(playback);

    // The world's scene animation plays through the same chain.
    scene_anim played(mString("cutscene"));
    ASSERT_TRUE(played.load());
    EXPECT_EQ(played.length, 1.0f);
    played.start(1, 0, 0.0f);
    ASSERT_NE(played.playback, nullptr);
    EXPECT_EQ(played.instance, played.playback);
    // Each advance moves the old time to previous_time and adds the step: 0 becomes 0.25, then
    // previous_time is 0.25 and time 0.5.
    played.advance(0.25f);
    EXPECT_FLOAT_EQ(played.playback->time, 0.25f);
    played.advance(0.25f);
    EXPECT_FLOAT_EQ(played.playback->previous_time, 0.25f);
    EXPECT_FLOAT_EQ(played.playback->time, 0.5f);
    played.stop();
    EXPECT_EQ(played.playback, nullptr);
  }
  EXPECT_EQ(nalFindSkeleton(key("test_skel")), nullptr);
  EXPECT_EQ(nalFindAnim(key("idle")), nullptr);
  EXPECT_EQ(nalFindSceneAnim(key("cutscene")), nullptr);
}

// The hero carries "walk"; a district that loads later carries its own
// "walk" (the newest copy of a name is the one found) and a "run" the hero
// lacks. The hero plays both; then the district unloads.
class NalPackUnload : public entity_test::world_fixture {
 protected:
  // The list of raised events is shared between tests, so it is emptied before the listener for
  // the three signals is made.
  void SetUp() override {
    world_fixture::SetUp();
    nal_init();
    controller_test::raised_events().clear();
    listener_ = std::make_unique<controller_test::listening_owner>(
        std::vector<const char*>{"HERO_STEP", "DISTRICT_STEP", "RUN_STEP"});
  }
  void TearDown() override {
    // The listener goes first, while the world it was created in still stands.
    listener_.reset();
    world_fixture::TearDown();
  }
  // The signal's fields are name, frame, value type and value, so this one sits on frame 1 and
  // carries no value.
  nal_anim_desc signalled(const char* name, const char* signal) {
    nal_anim_desc a = small_anim(desc, name, "test_skel");
    a.signals = {{signal, 1, 0, 0}};
    return a;
  }
  // Turns the recorded hashes back into names, in the order raised and separated by spaces. A
  // signal raised twice appears twice, so comparing with one name also rules out repeats; hashes
  // outside the three names are left out.
  std::string raised() {
    std::string out;
    for (const auto& r : controller_test::raised_events())
      for (const char* t : {"HERO_STEP", "DISTRICT_STEP", "RUN_STEP"})
        if (r.name == compute_string_hash(t)) out += std::string(out.empty() ? "" : " ") + t;
    return out;
  }
  nal_skeleton_desc desc = five_bone_skeleton();
  std::unique_ptr<controller_test::listening_owner> listener_;
};

// Both animations play from the district's memory when it is unloaded and overwritten. One has
// another loaded copy to fall back on, the other has none, and the controller must end up with the
// right answer for each.
TEST_F(NalPackUnload, PlayersOfAnUnloadedAnimationTakeTheCopyStillLoadedOrNone) {
  nal_memory_image skeleton = nal_write_skeleton(desc);
  nal_memory_image hero_anims = nal_write_anims(desc, {signalled("walk", "HERO_STEP")});
  nal_memory_image district_anims =
      nal_write_anims(desc, {signalled("walk", "DISTRICT_STEP"), signalled("run", "RUN_STEP")});
  apk_writer hero_writer, district_writer;
  nal_package_add(hero_writer, {{"ASKL", "test_skel", &skeleton}, {"ANIM", "hero_anims", &hero_anims}});
  // The district brings no skeleton of its own; its animations name the one in the hero's package,
  // which is loaded before it.
  nal_package_add(district_writer, {{"ANIM", "district_anims", &district_anims}});
  loaded_package hero(hero_writer);
  const size_t district_bytes = district_writer.build().size();
  auto district = std::make_unique<loaded_package>(district_writer);
  ASSERT_NE(hero.dir, nullptr);
  ASSERT_NE(district->dir, nullptr);

  const nalAnim* district_walk = nalFindAnim(key("walk"));
  ASSERT_NE(district_walk, nullptr);
  const uint8_t* district_begin = district->bytes.get();
  // The record found lies inside the district's own buffer. This proves that the newer copy wins
  // and that records are used in place, so they vanish with the buffer.
  ASSERT_TRUE(reinterpret_cast<const uint8_t*>(district_walk) >= district_begin &&
              reinterpret_cast<const uint8_t*>(district_walk) < district_begin + district_bytes);
  animation_controller_handle h{};
  h.create(&listener_->owner, nullptr, 0);
  ASSERT_NE(h.controller, nullptr);
  // The walk goes on layer 0 and the run on layer 1, so the outcome of each can be read separately
  // after the unload.
  h.start_animation(district_walk, nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  h.start_animation(nalFindAnim(key("run")), nullptr, 0.0f, 0.0f, 0, 0, 1, nullptr, nullptr, 0);
  ASSERT_EQ(h.get_layer_anim(0), district_walk);

  debug_capture capture;
  // From here district_walk may only be compared as an address, not followed: its memory has been
  // overwritten and freed.
  unload_and_reuse(district, district_bytes);

  // The next signal pass reads the copies in force: the walk goes on with
  // the hero's own copy, the run has none left.
  for (uint32_t layer : {0u, 1u}) {
    layer_anim_entry* track = h.controller->layers[layer].tracks[0];
    // The phases are set by hand so that the pass sweeps from 0 to 0.9, a stretch that contains
    // the signal on frame 1. No time has to be advanced.
    track->previous_phase = 0.0f;
    track->phase = 0.9f;
    scan_track_signals(track, &listener_->owner);
  }
  // Exactly one signal is expected: DISTRICT_STEP would mean the old walk was still read, RUN_STEP
  // that the run went on without an animation.
  EXPECT_EQ(raised(), "HERO_STEP");
  const nalAnim* hero_walk = nalFindAnim(key("walk"));
  ASSERT_NE(hero_walk, nullptr);
  EXPECT_NE(hero_walk, district_walk);
  EXPECT_EQ(h.get_layer_anim(0), hero_walk);
  // A layer whose animation has no copy left reports null, and its float value reads as 0.
  EXPECT_EQ(h.get_layer_anim(1), nullptr);
  EXPECT_EQ(h.get_layer_anim_float(1), 0.0f);
  EXPECT_NE(capture.text().find("NAL: animation run is unloaded while it plays"), std::string::npos);
  // The controller was created for the listener's owner, which TearDown destroys, so it is
  // released while that owner still exists.
  h.release();
}

// A pack of animations without a skeleton binds to the newest loaded copy of
// the one they name, a district's; the district unloads while one plays, and
// then the last copy goes too.
TEST_F(NalPackUnload, AnimationsBoundToAnUnloadedSkeletonTakeTheCopyStillLoadedOrNone) {
  nal_memory_image base_skeleton = nal_write_skeleton(desc);
  nal_memory_image district_skeleton = nal_write_skeleton(desc);
  nal_memory_image moves = nal_write_anims(desc, {small_anim(desc, "jump", "test_skel")});
  apk_writer base_writer, district_writer, moves_writer;
  nal_package_add(base_writer, {{"ASKL", "test_skel", &base_skeleton}});
  nal_package_add(district_writer, {{"ASKL", "test_skel", &district_skeleton}});
  nal_package_add(moves_writer, {{"ANIM", "moves", &moves}});
  auto base = std::make_unique<loaded_package>(base_writer);
  // Has to be asked before the district loads; afterwards the same key finds the district's copy.
  const nalSkeleton* base_skel = nalFindSkeleton(key("test_skel"));
  const size_t district_bytes = district_writer.build().size();
  auto district = std::make_unique<loaded_package>(district_writer);
  const nalSkeleton* district_skel = nalFindSkeleton(key("test_skel"));
  // Loads last because binding happens at load: jump takes the newest test_skel of that moment,
  // the district's. This package stays open to the end, so jump itself remains valid while its
  // skeletons go.
  loaded_package moves_package(moves_writer);
  nalAnim* jump = nalFindAnim(key("jump"));
  ASSERT_NE(jump, nullptr);
  ASSERT_NE(base_skel, district_skel);
  ASSERT_EQ(jump->skeleton, district_skel);

  // The instance is made while jump is bound to the district's skeleton, so the unload has to put
  // both the animation and its running instance right.
  nalAnimInstance* playing = anim_instance_create(jump, nullptr, 0, 0);
  ASSERT_NE(playing, nullptr);
  debug_capture capture;
  unload_and_reuse(district, district_bytes);
  // Unloading a skeleton rewrites the animations bound to it, even those that live in another
  // package.
  EXPECT_EQ(jump->skeleton, base_skel);
  // The instance is packed: its fields are read by value.
  const nalAnim* played = playing->anim;
  const nalChannelDecoder* decoder = playing->decoder;
  EXPECT_EQ(played, jump);
  ASSERT_NE(decoder, nullptr);
  // Moving to another loaded copy goes unreported; the message is kept for the case where no copy
  // is left.
  EXPECT_EQ(capture.text().find("is unloaded while it plays"), std::string::npos);
  // It decodes against the copy in force.
  nalPose* pose = anim_pose_create(const_cast<nalSkeleton*>(base_skel));
  ASSERT_NE(pose, nullptr);
  nalAnimInstanceEvaluate(playing, 0.5f, 0.0f, pose, nal_skeleton_bone_table(base_skel));
  // A nonzero valid word shows that the evaluation really wrote to the pose, so the decoder works
  // with the remaining skeleton.
  EXPECT_NE(pose->valid[0], 0u);
  anim_pose_release(pose);

  const size_t base_bytes = base_writer.build().size();
  // Now the last copy goes. The animation's skeleton and the instance's decoder both become null,
  // so a user of either must check for that.
  unload_and_reuse(base, base_bytes);
  EXPECT_EQ(jump->skeleton, nullptr);
  decoder = playing->decoder;
  EXPECT_EQ(decoder, nullptr);
  EXPECT_NE(capture.text().find("NAL: skeleton test_skel of animation jump is unloaded while it plays"),
            std::string::npos);
  // The instance outlives its decoder and still has to be destroyed by whoever created it.
  anim_instance_destroy(playing);
}

// A packaged animation's skeleton word is bound at load; a word the file
// brings (no loaded skeleton, not even a word-aligned address) is reported
// and the animation is bound by its skeleton key, in a scene as in a chain.
TEST_F(NalHandlers, SkeletonWordsOfThePackageAreNotFollowed) {
  nal_memory_image skeleton = nal_write_skeleton(desc);
  nal_memory_image anims = nal_write_anims(desc, {small_anim(desc, "stray", "test_skel")});
  nal_memory_image scene = nal_write_scene_anim(desc, "stray_scene", {small_anim(desc, "member", "test_skel")});
  for (nal_memory_image* image : {&anims, &scene}) {
    // The value is not null, so it looks like a skeleton already set, which nalAnimResolve would
    // keep. 0x2D is 45, one past a multiple of 4, so no word-aligned record can start there.
    const uint32_t bogus = 0x2D;
    // The pointer field is 32 bits wide, and copying the bytes stores the raw number without
    // making a pointer of it. Record 0 is the only animation of each image.
    std::memcpy(&image->at<nalAnim>(image->records[0])->skeleton, &bogus, sizeof bogus);
  }
  apk_writer w;
  nal_package_add(w, {{"ASKL", "test_skel", &skeleton}, {"ANIM", "stray_anims", &anims}, {"SANM", "stray_scene", &scene}});
  debug_capture capture;
  loaded_package p(w);
  ASSERT_NE(p.dir, nullptr);
  const nalSkeleton* skel = nalFindSkeleton(key("test_skel"));
  ASSERT_NE(skel, nullptr);
  nalAnim* stray = nalFindAnim(key("stray"));
  const nalSceneAnim* s = nalFindSceneAnim(key("stray_scene"));
  ASSERT_NE(stray, nullptr);
  ASSERT_TRUE(s != nullptr && s->anims != nullptr);
  EXPECT_EQ(stray->skeleton, skel);
  EXPECT_EQ(s->anims->skeleton, skel);
  // The report names the resource, not the animation inside it: stray_anims rather than stray.
  for (const char* resource : {"stray_anims", "stray_scene"})
    EXPECT_NE(capture.text().find(std::string("NAL: ") + resource +
                                  ": an animation names a skeleton that is not loaded; it is bound by its skeleton key"),
              std::string::npos)
        << resource;
}

// A scene's chain that runs on past its resource is cut there at load: the
// player makes instances of the animations inside it only.
TEST_F(NalHandlers, ASceneChainLeavingItsResourceIsCutAtLoad) {
  nal_memory_image skeleton = nal_write_skeleton(desc);
  nal_memory_image scene = nal_write_scene_anim(
      desc, "long_scene", {small_anim(desc, "first", "test_skel"), small_anim(desc, "second", "test_skel")});
  const uint32_t beyond = 0x27F00003;
  // The last record's next normally ends the chain. Pointing it outside the image leaves both
  // animations good and only the link after them bad.
  std::memcpy(&scene.at<nalAnim>(scene.records.back())->next, &beyond, sizeof beyond);
  apk_writer w;
  nal_package_add(w, {{"ASKL", "test_skel", &skeleton}, {"SANM", "long_scene", &scene}});
  debug_capture capture;
  loaded_package p(w);
  ASSERT_NE(p.dir, nullptr);
  const nalSceneAnim* s = nalFindSceneAnim(key("long_scene"));
  ASSERT_NE(s, nullptr);
  nalSceneAnimPlayback* playback = nalSceneAnimCreateInstances(s);
  ASSERT_NE(playback, nullptr);
  // Both members count, because the chain is cut behind the last animation inside the resource,
  // not before it.
  uint32_t instances = 0;
  for (const nalAnimInstance* i = playback->instances; i != nullptr; i = i->next) ++instances;
  EXPECT_EQ(instances, 2u);
  nalSceneAnimDestroyInstances(playback);
  heap_free(playback);
  EXPECT_NE(capture.text().find("NAL: scene animation long_scene: its animation chain leaves the resource; the rest "
                                "is not played"),
            std::string::npos);
}

// Calls nalAnimResolve directly, where a skeleton set by the caller is kept, unlike the skeleton
// word of a packaged animation. The named skeleton is not loaded, so a lookup would report a
// missing TransportList; the absence of that text shows that none was made.
TEST_F(NalHandlers, PresetSkeletonIsNotLookedUpButStillMarked) {
  bound_skeleton s = write_skeleton(desc);
  nal_memory_image image = nal_write_anims(desc, {small_anim(desc, "idle", "not_loaded")});
  nalAnim* a = image.at<nalAnim>(image.record);
  a->skeleton = s.skeleton();
  debug_capture capture;
  nalAnimResolve(a, extent_of(image));
  EXPECT_EQ(a->skeleton, s.skeleton());
  EXPECT_NE(a->flags & nal_anim_bound, 0u);
  EXPECT_EQ(a->bound, 1u);
  EXPECT_EQ(capture.text().find("TransportList"), std::string::npos);
}

// Damaged records in a package are refused at load: an animation of no
// frames, a signal naming no entry of its name table, a skeleton whose bone
// precedes its parent.
TEST_F(NalHandlers, DamagedRecordsAreRefusedAtLoad) {
  nal_memory_image skeleton = nal_write_skeleton(desc);
  nal_anim_desc good = small_anim(desc, "good", "test_skel");
  good.signals = {{"FOOTSTEP", 1, 0, 0}};
  // Copied from the good one after its signal was added, so the two differ only in name until the
  // index is changed below.
  nal_anim_desc bad_signal = good;
  bad_signal.name = "bad_signal";
  nal_anim_desc no_frames = small_anim(desc, "no_frames", "test_skel");
  nal_memory_image anims = nal_write_anims(desc, {good, bad_signal, no_frames});
  // The records follow the order of the descriptions: 0 is good, 1 is bad_signal and 2 is
  // no_frames.
  anims.at<nalAnim>(anims.records[2])->frame_count = 0;
  auto* list = reinterpret_cast<nalSignalList*>(anims.at<nalAnim>(anims.records[1])->extras);
  // The list has a single name, so 0 is the only valid index and 1 is the first one past the end.
  const_cast<nalSignalEntry*>(list->entries)[0].name_index = 1;
  apk_writer w;
  nal_package_add(w, {{"ASKL", "test_skel", &skeleton}, {"ANIM", "anims", &anims}});
  debug_capture capture;
  loaded_package p(w);
  ASSERT_NE(p.dir, nullptr);
  // A refused animation is still found by key, but without a skeleton, and the others in its chain
  // are bound as usual. Finding an animation is therefore no proof that it can be played.
  EXPECT_NE(nalFindAnim(key("good"))->skeleton, nullptr);
  EXPECT_EQ(nalFindAnim(key("bad_signal"))->skeleton, nullptr);
  EXPECT_EQ(nalFindAnim(key("no_frames"))->skeleton, nullptr);
  EXPECT_NE(capture.text().find("a signal names no entry of the name table"), std::string::npos);

  nal_skeleton_desc broken = desc;
  // The new name matters because test_skel from the first package is still loaded, and a lookup by
  // that name would find it.
  broken.name = "broken_skel";
  nal_memory_image bad_skeleton = nal_write_skeleton(broken);
  auto* table = const_cast<nalBoneTable*>(nal_skeleton_bone_table(bad_skeleton.at<nalSkeleton>(0)));
  // A parent must have a lower index than its child. Bone 1 with parent 3 breaks that rule.
  const_cast<nalBone*>(table->bones)[1].parent = 3;
  apk_writer w2;
  nal_package_add(w2, {{"ASKL", "broken_skel", &bad_skeleton}});
  loaded_package p2(w2);
  ASSERT_NE(p2.dir, nullptr);
  // A refused skeleton cannot be found at all, unlike a refused animation, yet its package still
  // opens.
  EXPECT_EQ(nalFindSkeleton(key("broken_skel")), nullptr);
}

TEST(NalLookups, BonesExtrasAndKeyTexts) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton s = write_skeleton(desc);
  const nalBoneTable* table = nal_skeleton_bone_table(s.skeleton());
  // Starts at a value that is no answer, so both writes can be seen. A miss sets the index to 0,
  // which is also a real bone's index, so callers must go by the returned bool.
  uint32_t index = 99;
  EXPECT_TRUE(nalFindBone(table, {nullptr, compute_string_hash("arm_r")}, &index));
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(nalFindBone(table, {"tail", compute_string_hash("tail")}, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(nalSkeletonFindTable(s.skeleton(), 7), nullptr);

  nal_anim_desc a = all_animated(desc, "with_extras");
  a.frames = random_frames(nal_anim_channel_count(desc, a), 2, 1);
  a.root_record = true;
  // Three signals share two names. The name table holds each name once in order of first use, so
  // the entries get name indices 0, 1 and 0. The entries keep the order given here and are not
  // sorted by frame: the one on frame 0 stays second.
  a.signals = {{"PLAY_SOUND", 1, 1, 0xABCD}, {"FOOTSTEP", 0, 0, 0}, {"PLAY_SOUND", 1, 0, 0}};
  bound_anims anims = write_and_bind(desc, s, {a});
  ASSERT_NE(anims.anim()->skeleton, nullptr);
  EXPECT_TRUE(nalAnimHasExtra(anims.anim(), nal_extra_root));
  const nalSignalList* list = nal_anim_signals(anims.anim());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3u);
  ASSERT_EQ(list->name_count, 2u);
  EXPECT_EQ(list->entries[0].hash, compute_string_hash("PLAY_SOUND"));
  EXPECT_EQ(list->entries[0].value_type, 1u);
  EXPECT_EQ(list->entries[0].value, 0xABCDu);
  EXPECT_EQ(list->entries[2].name_index, 0u);
  EXPECT_EQ(list->entries[1].name_index, 1u);
  EXPECT_STREQ(list->names[1].text, "FOOTSTEP");

  // The name is used when there is one and the hash is then ignored. Without a name the hash is
  // printed as eight upper-case hex digits, padded with zeros: 0x1F gives 0x0000001F.
  EXPECT_STREQ(nal_key_text("named", 5), "named");
  EXPECT_STREQ(nal_key_text(nullptr, 0xABCDEF01u), "0xABCDEF01");
  EXPECT_STREQ(nal_key_text(nullptr, 0x1Fu), "0x0000001F");
}

// The signal list pinned by hand: kind 1, next, count, records, name count,
// names; a record is hash, frame, name index, value type, value.
TEST(NalLookups, SignalListBytesByHand) {
  nal_skeleton_desc desc = five_bone_skeleton();
  nal_anim_desc a = all_animated(desc, "pinned");
  a.frames = random_frames(nal_anim_channel_count(desc, a), 2, 1);
  a.signals = {{"HIT", 7, 2, 0x3F800000u}};
  a.signal_name_texts = false;
  nal_memory_image image = nal_write_anims(desc, {a});
  // Reads the list as plain 32-bit words, so a moved field or a changed width fails here even if
  // the writer and the struct changed together.
  const auto* list = reinterpret_cast<const uint32_t*>(image.at<nalAnim>(image.record)->extras);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], 1u);
  EXPECT_EQ(list[1], 0u);
  EXPECT_EQ(list[2], 1u);
  EXPECT_EQ(list[4], 1u);
  // The records' address is stored in one 32-bit word and widened to the host's pointer size
  // before use.
  const auto* record = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list[3]));
  // The expected record, low byte first: the hash at 0, frame 7 at 4, value type 2 at 8 and the
  // value at 12. 0x3F800000 is stored as 00 00 80 3F, so only bytes 14 and 15 are set. The name
  // index is 0 and adds no byte.
  uint8_t hand[16] = {};
  uint32_t hash = compute_string_hash("HIT");
  std::memcpy(hand, &hash, 4);
  hand[4] = 7;
  hand[8] = 2;
  hand[14] = 0x80;
  hand[15] = 0x3F;
  EXPECT_EQ(std::memcmp(record, hand, 16), 0);
  const auto* name = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(list[5]));
  EXPECT_EQ(name[0], hash);
  EXPECT_EQ(name[1], 0u);  // written without texts
}

}  // namespace

namespace {

// The controller reads a loaded animation's signal list as its channel and
// makes instances with the owner's transport directory.
TEST(NalLookups, ControllerReadsSignalsAndMakesInstances) {
  nal_skeleton_desc desc = five_bone_skeleton();
  bound_skeleton s = write_skeleton(desc);
  nal_anim_desc a = all_animated(desc, "signalled");
  a.frames = random_frames(nal_anim_channel_count(desc, a), 4, 3);
  // The second signal sits on frame 3, the last of four when counted from 0.
  a.signals = {{"FOOTSTEP", 1, 4, 7}, {"PLAY_SOUND", 3, 1, 0x1234}};
  bound_anims anims = write_and_bind(desc, s, {a});
  anim_signal_channel channel{};
  ASSERT_TRUE(anim_signals(anims.anim(), &channel));
  ASSERT_EQ(channel.record_count, 2u);
  ASSERT_EQ(channel.name_count, 2u);
  EXPECT_TRUE(anim_signal_channel_valid(channel));
  EXPECT_EQ(channel.records[1].frame, 3u);
  EXPECT_EQ(channel.records[1].value_type, 1u);
  EXPECT_EQ(channel.records[0].value, 7u);
  EXPECT_STREQ(channel.names[channel.records[1].name_index].text, "PLAY_SOUND");
  // An animation without a list carries no signals.
  nal_anim_desc plain = all_animated(desc, "plain");
  plain.frames = random_frames(nal_anim_channel_count(desc, plain), 2, 3);
  bound_anims other = write_and_bind(desc, s, {plain});
  // The channel still holds the earlier animation's signals at this point, so only the returned
  // bool counts.
  EXPECT_FALSE(anim_signals(other.anim(), &channel));

  nalTransportDirectory directory{};
  // The directory's address goes in as a 32-bit word and comes back as a pointer; comparing it
  // with the original shows that no bits were lost.
  nalAnimInstance* instance = anim_instance_create(
      anims.anim(), nullptr, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&directory)));
  ASSERT_NE(instance, nullptr);
  // The fields are copied out first because EXPECT_EQ takes its arguments by reference, which does
  // not work for members of a packed struct.
  const nalTransportDirectory* given = instance->directory;
  uint32_t flags = instance->flags;
  EXPECT_EQ(given, &directory);
  EXPECT_EQ(flags, 1u);
  anim_instance_destroy(instance);
}

}  // namespace
