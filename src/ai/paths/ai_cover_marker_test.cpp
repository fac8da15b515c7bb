/*
 * Checks how cover markers enter and leave their list. One test loads entities from written images
 * and follows the process-wide list through load and release. Another drives append and unlink on
 * a private list, and the last has reader threads check every link while the main thread keeps
 * changing the list. The process-wide list outlives each test, so a test has to leave it empty for
 * the next.
 */
#include "ai/paths/ai_cover_marker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/roads/path_nugget_writer.h"

namespace {

class CoverMarkers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    bind_cover_marker_mash_classes();
    world_fixture::SetUp();
  }
  void TearDown() override {
    // Markers still listed leave the process-wide list here, while the world they were loaded into
    // still stands. Tests that release an entity themselves must first or then take it out of
    // loaded_, or it would be released twice.
    for (entity_base* e : loaded_) e->release_members();
    loaded_.clear();
    world_fixture::TearDown();
  }
  entity_base* load(bool cover, uint32_t id) {
    // The image stays in images_ beyond the load, so what the entity still refers to in it remains
    // valid. Holding it by unique_ptr keeps the buffer at one address when the vector grows.
    images_.push_back(std::make_unique<fixture_buffer>(entity_image_write(marker_image_contents(cover, id))));
    fixture_buffer& buf = *images_.back();
    entity_base* e = create_entity_from_image(0, &buf[0], buf.size(), nullptr, nullptr, 0);
    EXPECT_NE(e, nullptr);
    if (e != nullptr) loaded_.push_back(e);
    return e;
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<entity_base*> loaded_;
};

TEST_F(CoverMarkers, ALoadedCoverMarkerIsListedUntilItIsReleased) {
  cover_marker_list& list = ai_cover_markers();
  ASSERT_EQ(list.count, 0u);
  entity_base* plain = load(false, 0x501);
  entity_base* first = load(true, 0x502);
  entity_base* second = load(true, 0x503);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(plain->get_size(), 164u);
  EXPECT_FALSE(plain->is_ai_cover_marker());
  // Three 4-byte link fields and the cover kind's word bring the plain marker's 164 bytes to 180.
  EXPECT_EQ(first->get_size(), 180u);
  EXPECT_TRUE(first->is_ai_cover_marker());
  EXPECT_TRUE(first->derives_from(mash_name_hash("marker")));
  EXPECT_TRUE(first->derives_from(mash_name_hash("entity_base")));

  // In load order, the plain marker in none.
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.head, first);
  EXPECT_EQ(list.tail, second);
  auto* a = static_cast<ai_cover_marker*>(first);
  EXPECT_EQ(a->list, &list);
  EXPECT_EQ(a->next, second);

  first->release_members();
  // Index 1 is the first cover marker, as the plain one was loaded before it.
  loaded_.erase(loaded_.begin() + 1);
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.head, second);
  EXPECT_EQ(static_cast<ai_cover_marker*>(second)->prev, nullptr);
  second->release_members();
  loaded_.pop_back();
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
}

TEST_F(CoverMarkers, UnlinkingHandsBackTheNeighbourAskedFor) {
  // Declared before the markers, so it is destroyed after them: a marker still linked at the end
  // would unlink itself from a live list.
  cover_marker_list list{nullptr, nullptr, 0, {}};
  ai_cover_marker a(string_hash("a"), 0), b(string_hash("b"), 0), c(string_hash("c"), 0);
  list.append(&a);
  list.append(&b);
  list.append(&c);
  EXPECT_EQ(list.unlink(&b, true), &a);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.prev, &a);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(b.list, nullptr);
  EXPECT_EQ(list.unlink(&a, false), &c);
  EXPECT_EQ(list.head, &c);
  // The only marker: the list is empty after it.
  EXPECT_EQ(list.unlink(&c, false), nullptr);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0u);
}

TEST_F(CoverMarkers, ReadersSeeAWholeListWhileAWriterChangesIt) {
  cover_marker_list& list = ai_cover_markers();
  constexpr int pool = 16;
  std::vector<std::unique_ptr<ai_cover_marker>> markers;
  for (int i = 0; i < pool; ++i) markers.push_back(std::make_unique<ai_cover_marker>(string_hash(0x700u + i), 0));

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> walks{0};
  auto reader = [&] {
    while (!stop.load(std::memory_order_relaxed)) {
      list.lock.lock_read();
      uint32_t seen = 0;
      const ai_cover_marker* previous = nullptr;
      // The bound ends the walk even if broken links formed a loop: it stops after 17 steps, which
      // cannot match a count of at most 16.
      for (const ai_cover_marker* m = list.head; m != nullptr && seen <= pool; m = m->next, ++seen) {
        if (m->prev != previous || m->list != &list) ++torn;
        previous = m;
      }
      if (seen != list.count || list.tail != previous) ++torn;
      list.lock.unlock_read();
      walks.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> readers;
  for (int k = 0; k < 3; ++k) readers.emplace_back(reader);
  // Bounded both ways: enough rounds for the readers to have walked the
  // list while it changed, and never more than the cap.
  for (int round = 0; round < 400000 && (round < 3000 || walks.load(std::memory_order_relaxed) < 3000); ++round) {
    // Each marker is toggled every 16 rounds: marker 1 is appended in round 1 and unlinked in
    // round 17. Were round 3000 the end, 187 full passes would leave all listed and 8 more rounds
    // would unlink markers 0 to 7, leaving 8.
    ai_cover_marker* m = markers[static_cast<size_t>(round % pool)].get();
    recursive_rw_write_guard held(&list.lock);
    if (m->list != nullptr)
      list.unlink(m, (round & 1) != 0);
    else
      list.append(m);
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(walks.load(), 0);
  // Destroying a listed marker takes it out.
  markers.clear();
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.head, nullptr);
}

}  // namespace
