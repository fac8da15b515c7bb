// The sound index, the tables of contents, the sound map and the region
// audio box sets as their installed handlers load and release them.

#include "audio/sound_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/loaded_resource.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

// Tests compare the loaded fields with this hash because the resources hold names, kinds and
// languages as hashes, not text.
uint32_t h(const char* text) { return compute_string_hash(text); }

class SoundResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler table outlives a test, so it is reset on both sides: each test starts with the
    // sound handlers newly installed, and TearDown leaves none behind for other suites.
    resource_handler_table_reset();
    install_sound_resource_handlers();
  }
  void TearDown() override { resource_handler_table_reset(); }

  // The returned holder owns the loaded resource. A test ends it early with release() or lets it
  // go out of scope, and object() answers null when the load was refused.
  std::unique_ptr<loaded_resource> load(uint32_t type, const std::vector<uint8_t>& image, const char* name) {
    return std::make_unique<loaded_resource>(type, image, name);
  }
};

// A single entry always passes the order check, whose loop starts at the second entry. The id only
// tells one index from another.
sound_index_writer one_entry_index(uint32_t id) {
  sound_index_writer w;
  w.add("event", "play", id);
  return w;
}

TEST_F(SoundResources, HandLaidIndexLiesWhereItsBytesSay) {
  // Header, the 20-byte object at 16 (junk the reader rewrites), two
  // entries inline at 36, then the prefix stream: the count.
  byte_writer b;
  // The second word is the object's offset and the third the end of the data, where the prefix
  // stream starts: 16 + 20 + 2 * 12 = 60, padded to 64.
  b.u32(0);
  b.u32(16);
  b.u32(64);
  b.u32(0);
  // Were the count or the data pointer left as stored, they would read 0xEEEEEEEE, so the values
  // checked below can only come from the unmash.
  for (int i = 0; i < 20; ++i) b.u8(0xEE);
  // The names are the plain numbers 5 and 9 instead of hashes, which makes it plain that they
  // ascend as check_loaded demands.
  for (uint32_t w : {h("event"), 5u, 0x100u, h("rpcp"), 9u, 0x200u}) b.u32(w);
  b.zeros(4);  // to 64
  b.u32(2);
  loaded_resource r(sound_index_resource_type, b.bytes, "sounds");
  const sound_index* index = r.object<sound_index>();
  ASSERT_NE(index, nullptr);
  // post_unmash sets the name to 0, and the loader stores the key's name afterwards, so this also
  // checks the order of those two steps.
  EXPECT_EQ(index->name, h("sounds"));
  ASSERT_EQ(index->entries.count, 2u);
  // The entries are used where they lie in the pack: they start right behind the 20-byte object,
  // not in a separate copy.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(index->entries.data), reinterpret_cast<const uint8_t*>(index) + 20);
  EXPECT_EQ(index->entries.data[1].kind, h("rpcp"));
  EXPECT_EQ(index->entries.data[1].name, 9u);
  EXPECT_EQ(index->entries.data[1].id, 0x200u);
  EXPECT_EQ(sound_index_current(), index);
  r.release();
  EXPECT_EQ(sound_index_current(), nullptr);
}

TEST_F(SoundResources, TheLastLoadedIndexIsCurrentAndUnloadingTheCurrentOneLeavesNone) {
  auto first = load(sound_index_resource_type, one_entry_index(1).finish(), "first");
  auto second = load(sound_index_resource_type, one_entry_index(2).finish(), "second");
  EXPECT_EQ(sound_index_current(), second->object<sound_index>());
  // The release clears the current pointer only if it still points at the index being released.
  // Here it points at the second, so the exchange fails and changes nothing.
  first->release();
  EXPECT_EQ(sound_index_current(), second->object<sound_index>());

  auto third = load(sound_index_resource_type, one_entry_index(3).finish(), "third");
  ASSERT_EQ(sound_index_current(), third->object<sound_index>());
  // Only one pointer is kept, with no list of earlier indexes, so there is nothing to fall back
  // to.
  third->release();
  // The second is still loaded, yet it does not become current again.
  EXPECT_EQ(sound_index_current(), nullptr);
}

TEST_F(SoundResources, WriterSortsByNameAndKeepsOneNameKindsTogether) {
  sound_index_writer w;
  w.add("event", "zeta", 1);
  w.add("state", "alpha", 2);
  w.add("event", "alpha", 3);
  auto r = load(sound_index_resource_type, w.finish(), "idx");
  const sound_index* index = r->object<sound_index>();
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->entries.count, 3u);
  // Equal neighbours are allowed, since one name may have several kinds; check_loaded refuses only
  // a name strictly below the one before it.
  for (uint32_t i = 1; i < 3; ++i) EXPECT_LE(index->entries.data[i - 1].name, index->entries.data[i].name);
  // The two entries of "alpha" lie next to each other in the order given.
  uint32_t at = index->entries.data[0].name == h("alpha") ? 0 : 1;
  // Which hash is lower decides whether the pair sits at 0 and 1 or at 1 and 2. Ids 2 then 3 show
  // that the writer's sort keeps the order of equal names.
  EXPECT_EQ(index->entries.data[at].id, 2u);
  EXPECT_EQ(index->entries.data[at + 1].id, 3u);
}

TEST_F(SoundResources, AnUnsortedIndexIsRefusedWithAReport) {
  sound_index_writer w;
  w.add_hashed(h("event"), 50, 1);
  w.add_hashed(h("event"), 10, 2);
  // Keeps 50 ahead of 10 in the image, so check_loaded fails at entry 1 because 10 < 50.
  w.unsorted = true;
  debug_capture capture;
  auto r = load(sound_index_resource_type, w.finish(), "bad");
  EXPECT_EQ(r->object<sound_index>(), nullptr);
  // A refused index must not be published, or lookups would search unsorted names.
  EXPECT_EQ(sound_index_current(), nullptr);
  EXPECT_TRUE(capture.contains("is below the one before it")) << capture.text();
}

TEST_F(SoundResources, ACutIndexIsReportedAndNotCurrent) {
  std::vector<uint8_t> image = one_entry_index(1).finish();
  image.resize(image.size() - 4);  // the prefix stream's count is gone
  debug_capture capture;
  auto r = load(sound_index_resource_type, image, "cut");
  EXPECT_EQ(r->object<sound_index>(), nullptr);
  EXPECT_EQ(sound_index_current(), nullptr);
  EXPECT_GT(capture.count(), 0u);
}

// Takes explicit ids so that tests can put the same id in two tables; every file is
// language-neutral.
std::vector<uint8_t> toc_of(const std::vector<std::pair<uint32_t, std::string>>& files) {
  sound_toc_writer w;
  for (const auto& [id, name] : files) w.add_file(id, name, "none");
  return w.finish();
}

TEST_F(SoundResources, HandLaidTableLiesWhereItsBytesSay) {
  // The 28-byte table at 16, its one slot at 44, the 40-byte entry at 48,
  // its name "a.bnk" at 88 (the second name empty); then the prefix stream:
  // the count and the two lengths. Pointer words hold junk.
  byte_writer b;
  // The offsets add up as 16 + 28 = 44 for the slot, + 4 = 48 for the entry, + 40 = 88 for the
  // name, and + 8 with padding = 96, where the prefix stream begins.
  b.u32(0);
  b.u32(16);
  b.u32(96);
  b.u32(0);
  for (int i = 0; i < 28; ++i) b.u8(0xEE);
  b.u32(0xDEADBEEF);
  b.u32(0x1234);  // file id
  // Covers both strings, 12 bytes each, which puts the language at byte 4 + 24 = 28 of the entry.
  for (int i = 0; i < 24; ++i) b.u8(0xEE);
  b.u32(h("none"));
  b.u32(7);
  b.u32(8);
  b.raw("a.bnk", 6);
  b.zeros(2);
  b.u32(1);
  // The length leaves out the terminator, though the data holds all 6 bytes of the name.
  b.u32(5);
  b.u32(0);
  loaded_resource r(sound_toc_resource_type, b.bytes, "hand");
  const sound_toc* toc = r.object<sound_toc>();
  ASSERT_NE(toc, nullptr);
  // The object sits 16 bytes into the image, so stepping back gives the image's start and the
  // offsets above can be compared directly.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(toc) - 16;
  // The table went to the front of an empty list, so it has no successor. A table left loaded by
  // another test would show up here.
  EXPECT_EQ(toc->next, nullptr);
  ASSERT_EQ(toc->files.count, 1u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(toc->files.data), base + 44);
  const sound_toc_file* f = toc->files.data[0];
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(f), base + 48);
  EXPECT_EQ(f->file_id, 0x1234u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(f->file_name.c_str()), base + 88);
  EXPECT_STREQ(f->file_name.c_str(), "a.bnk");
  EXPECT_TRUE(f->second_name.empty());
  EXPECT_EQ(f->language, h("none"));
  EXPECT_EQ(sound_toc_find_file(0x1234), f);
}

TEST_F(SoundResources, TableEntriesReadAsWritten) {
  // Counts are compared with this starting value, as strings from elsewhere may be alive.
  const uint32_t live = mString::live_count();
  {
    sound_toc_writer w;
    w.add_bank("common");
    w.add_file(77, "voice_77.wem", "fr");
    auto r = load(sound_toc_resource_type, w.finish(), "tbl");
    const sound_toc* toc = r->object<sound_toc>();
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->name, h("tbl"));
    ASSERT_EQ(toc->files.count, 2u);
    EXPECT_EQ(toc->files.data[0]->file_id, h("common"));
    EXPECT_STREQ(toc->files.data[0]->file_name.c_str(), "common.bnk");
    EXPECT_EQ(toc->files.data[0]->language, h("none"));
    EXPECT_EQ(toc->files.data[1]->language, h("fr"));
    EXPECT_EQ(sound_toc_find_file(77), toc->files.data[1]);
    // Two files with two strings each make 4: post_unmash counts the second name too, even though
    // nothing reads its text.
    EXPECT_EQ(mString::live_count(), live + 4);
  }
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(sound_toc_find_file(77), nullptr);
}

TEST_F(SoundResources, ReleasingOneOfThreeTablesKeepsTheOthersReachable) {
  // 0 the first loaded, 2 the last.
  for (int released : {0, 1, 2}) {
    SCOPED_TRACE(released);
    // Declared inside the loop so that each pass unloads its remaining tables; otherwise the next
    // pass would not find exactly 3 loaded.
    std::unique_ptr<loaded_resource> tocs[3];
    for (int i = 0; i < 3; ++i)
      tocs[i] = load(sound_toc_resource_type, toc_of({{100u + i, "f" + std::to_string(i)}}),
                     ("t" + std::to_string(i)).c_str());
    ASSERT_EQ(sound_toc_loaded_count(), 3u);
    // Tables are pushed at the front, so the list runs 2, 1, 0. The three passes therefore unlink
    // its tail, its middle and its head.
    tocs[released]->release();
    EXPECT_EQ(sound_toc_loaded_count(), 2u);
    for (int i = 0; i < 3; ++i) {
      const sound_toc_file* f = sound_toc_find_file(100u + i);
      if (i == released) {
        EXPECT_EQ(f, nullptr);
      } else {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->file_name.c_str(), "f" + std::to_string(i));
      }
    }
  }
  EXPECT_EQ(sound_toc_loaded_count(), 0u);
}

TEST_F(SoundResources, AnIdInTwoTablesResolvesToTheLastLoaded) {
  auto older = load(sound_toc_resource_type, toc_of({{5, "old.bnk"}, {6, "six.bnk"}}), "older");
  // Id 5 is in the second slot here, so the lookup must go through this whole table before turning
  // to the older one. Id 6 is found only after this table is exhausted.
  auto newer = load(sound_toc_resource_type, toc_of({{7, "seven.bnk"}, {5, "new.bnk"}}), "newer");
  sound_toc_file_info info{};
  ASSERT_TRUE(sound_toc_find_file_copy(5, &info));
  EXPECT_STREQ(info.file_name, "new.bnk");
  EXPECT_EQ(info.language, h("none"));
  ASSERT_TRUE(sound_toc_find_file_copy(6, &info));
  EXPECT_STREQ(info.file_name, "six.bnk");
  // A failed lookup returns before it writes anything, so info keeps the result of the previous
  // call.
  EXPECT_FALSE(sound_toc_find_file_copy(8, &info));
  newer->release();
  ASSERT_TRUE(sound_toc_find_file_copy(5, &info));
  EXPECT_STREQ(info.file_name, "old.bnk");
}

TEST_F(SoundResources, StandardMapGroupsAndTheirBanks) {
  const uint32_t live = mString::live_count();
  {
    sound_map_writer w = sound_map_writer::standard();
    w.add_group("act2", {"late"});  // a second "act2": the first counts
    // Gives the first group two banks, so the array is read with more than one element.
    w.groups[0].banks.push_back("menus");
    auto r = load(sound_map_resource_type, w.finish(), "standard");
    const sound_map* map = r->object<sound_map>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name, h("standard"));
    ASSERT_EQ(map->groups.count, 5u);
    const sound_map_group* common = map->find_group("common");
    ASSERT_NE(common, nullptr);
    ASSERT_EQ(common->bank_names.count, 2u);
    EXPECT_STREQ(common->bank_names[0]->c_str(), "common");
    EXPECT_STREQ(common->bank_names[1]->c_str(), "menus");
    const sound_map_group* act2 = map->find_group("act2");
    ASSERT_NE(act2, nullptr);
    ASSERT_EQ(act2->bank_names.count, 1u);
    EXPECT_STREQ(act2->bank_names[0]->c_str(), "act2");
    EXPECT_EQ(map->find_group("act4"), nullptr);
    // 5 group names and 6 bank names.
    EXPECT_EQ(mString::live_count(), live + 11);
  }
  // The bank names go too, because the unmash marks their array as owning its elements.
  EXPECT_EQ(mString::live_count(), live);
}

TEST_F(SoundResources, TheMapIsFoundByNameInTheCurrentPack) {
  pack_writer w;
  w.add_hashed(h("standard"), sound_map_resource_type, sound_map_writer::standard().finish());
  pack_test::loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  {
    resource_context_scope load(&pack.slot);
    while (pack.slot.load_step(nullptr)) {
    }
  }
  const sound_map* in_context = nullptr;
  {
    resource_context_scope scope(&pack.slot);
    // With the pack's context current, the resource search itself can answer; the list of loaded
    // maps is only the fallback.
    in_context = sound_map_find(h("standard"));
    ASSERT_NE(in_context, nullptr);
    EXPECT_NE(in_context->find_group("act3"), nullptr);
    EXPECT_EQ(sound_map_find(h("other")), nullptr);
  }
  // The global pack's map is found from a context whose search does not
  // reach it (a level's, or none), as the session's start needs.
  EXPECT_EQ(sound_map_find(h("standard")), in_context);
  EXPECT_EQ(sound_map_find(h("other")), nullptr);
  // Unloading must take the map off the loaded list, or the search by name below would read memory
  // of a pack that is gone.
  while (pack.slot.unload_step(nullptr)) {
  }
  EXPECT_EQ(sound_map_find(h("standard")), nullptr);
}

TEST_F(SoundResources, AudioBoxSetReadsBoxesAndEmittersAndBindsItsRegion) {
  region_audio_box_writer w;
  region_audio_box_writer::box a;
  a.id = 11;
  a.copied[1] = 0x55;
  a.start_low = {h("amb_a1"), h("amb_a2"), h("amb_a3")};
  a.stop_high = {1, 2, 3};
  a.with_records = true;
  // The last word of the last act's record, which reads back correctly only if all three records
  // are placed at the right stride.
  a.records[2][4] = 0x99;
  a.centre = {10, 0, 10};
  a.half = {5, 5, 5};
  region_audio_box_writer::box b;
  b.id = 12;
  b.fifth = {7, 8, 9};
  b.centre = {-40, 2, 0};
  b.yaw = 0.3f;
  w.boxes = {a, b};
  w.emitter_names = {h("fountain"), h("bells")};
  auto r = load(region_audio_box_set_resource_type, w.finish(), "district_boxes");
  region_audio_box_set* set = r->object<region_audio_box_set>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name, h("district_boxes"));
  EXPECT_EQ(set->region, nullptr);
  ASSERT_EQ(set->boxes.count, 2u);
  const audio_box* first = set->boxes.data[0];
  EXPECT_EQ(first->id, 11u);
  EXPECT_EQ(first->copied[1], 0x55u);
  ASSERT_NE(first->start_low, nullptr);
  EXPECT_EQ(first->start_low[2], h("amb_a3"));
  // An array that box a does not set is stored as a presence byte of 0 alone, and the reader turns
  // that into null.
  EXPECT_EQ(first->start_high, nullptr);
  ASSERT_NE(first->stop_high, nullptr);
  EXPECT_EQ(first->stop_high[1], 2u);
  ASSERT_NE(first->records, nullptr);
  EXPECT_EQ(first->records[2]->words[4], 0x99u);
  const audio_box* second = set->boxes.data[1];
  EXPECT_EQ(second->start_low, nullptr);
  EXPECT_EQ(second->records, nullptr);
  ASSERT_NE(second->fifth, nullptr);
  EXPECT_EQ(second->fifth[0], 7u);
  ASSERT_EQ(set->emitters.count, 2u);
  EXPECT_EQ(set->emitters.data[1]->name, h("bells"));
  EXPECT_EQ(set->emitter_region(), nullptr);

  EXPECT_EQ(first->leaf, nullptr);

  int region = 0;
  region_audio_box_set_attach(set, &region);
  EXPECT_EQ(set->region, &region);
  // The region is kept twice, in the set's own field and in the word behind the emitter vector,
  // and attach has to fill both.
  EXPECT_EQ(set->emitter_region(), &region);
  region_audio_box_set_attach(nullptr, &region);  // a pack without a set

  // Attached: box i's leaf is the tree's leaf i, whose user word points
  // back at box i; the leaves are the written boxes.
  ASSERT_EQ(subdivision_leaf_count(set->tree), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const audio_box* box = set->boxes.data[i];
    ASSERT_NE(box->leaf, nullptr) << i;
    EXPECT_EQ(box->leaf, subdivision_leaf_at(set->tree, i)) << i;
    uint32_t back;
    // The user word sits at byte 16 of the leaf. It holds the box's address in 4 bytes, which
    // works because pointers are 32 bits on the target.
    std::memcpy(&back, static_cast<const uint8_t*>(box->leaf) + 16, 4);
    EXPECT_EQ(back, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(box))) << i;
  }
  EXPECT_EQ(leaf_node_centre(second->leaf).x, -40.0f);
  // Box a reaches from 5 to 15 in x and z and from -5 to 5 in y, so this point lies just inside,
  // near a corner.
  EXPECT_TRUE(leaf_node_contains_point(first->leaf, vector3d(14, 4, 6)));
  // The tree hands on the first box's leaf at a point inside it.
  struct collect : subdivision_visitor {
    std::vector<void*> seen;
    uint32_t visit(void* leaf) override {
      seen.push_back(leaf);
      // Going on after each hit lets the query report every leaf it reaches, which the check that
      // the second leaf is absent depends on.
      return visit_go_on;
    }
  } v;
  environment_box_tree_query_point(set->tree, vector3d(12, 1, 12), v);
  EXPECT_NE(std::find(v.seen.begin(), v.seen.end(), first->leaf), v.seen.end());
  EXPECT_EQ(std::find(v.seen.begin(), v.seen.end(), second->leaf), v.seen.end());
}

TEST_F(SoundResources, AnAudioBoxSetWithADamagedTreeLoadsWithoutLeaves) {
  region_audio_box_writer w;
  w.boxes.resize(2);
  w.emitter_names = {h("fountain")};
  std::vector<uint8_t> image = w.finish();
  // The tree record sits at 8 in the set (the set at 16): its leaf count
  // (word 4) past the tree's bytes.
  const uint32_t count_at = 16 + 8 + 16;
  // 16 + 8 + 16 = 40 is the count's low byte. Checking it first makes a changed layout fail here
  // instead of damaging some other field.
  ASSERT_EQ(image[count_at], 2u);
  // Sets the third byte of the little-endian count, turning 2 into 0x00100002, or 1048578 leaves.
  image[count_at + 2] = 0x10;
  debug_capture capture;
  auto r = load(region_audio_box_set_resource_type, image, "damaged");
  region_audio_box_set* set = r->object<region_audio_box_set>();
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(capture.contains("region audio box set: its subdivision tree"));
  EXPECT_EQ(set->boxes.count, 2u);
  EXPECT_EQ(set->emitters.data[0]->name, h("fountain"));  // the rest still reads
  int region = 0;
  set->attach(&region);
  // The damaged tree counts as having 0 leaves, so both boxes lie past the end and stay unbound,
  // and attach reports it.
  EXPECT_EQ(set->boxes.data[0]->leaf, nullptr);
  EXPECT_EQ(set->boxes.data[1]->leaf, nullptr);
  EXPECT_TRUE(capture.contains("2 boxes but 0 tree leaves"));
}

TEST_F(SoundResources, ACutAudioBoxSetIsLeftOut) {
  region_audio_box_writer w;
  region_audio_box_writer::box a;
  a.start_low = {1, 2, 3};
  w.boxes = {a};
  std::vector<uint8_t> image = w.finish();
  // Cut inside the data stream: the per-act words no longer fit.
  const uint32_t data_end = image[8] | image[9] << 8;
  // Removes the last 16 bytes of data but leaves the prefix stream whole, so the reader still
  // learns that start_low is present and fails only when it takes the words.
  image.erase(image.begin() + data_end - 16, image.begin() + data_end);
  // The header's data end has to move with the cut, or the reader would look for the prefix stream
  // 16 bytes too late.
  image[8] = static_cast<uint8_t>(data_end - 16);
  debug_capture capture;
  auto r = load(region_audio_box_set_resource_type, image, "cut");
  EXPECT_EQ(r->object<region_audio_box_set>(), nullptr);
  EXPECT_GT(capture.count(), 0u);
}

}  // namespace
